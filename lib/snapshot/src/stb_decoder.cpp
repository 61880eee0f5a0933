#include "stb_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#ifndef __wasm__
#include <system_error>
#include <thread>
#endif

#include "base/panic.h"
#ifndef __wasm__
#include "base/parallel.h"
#endif

namespace {

// Working memory of the decoding in progress on this thread. Every block the
// decoder takes is counted against the budget. Small blocks carry their size
// in a header so that frees and reallocations give their bytes back; large
// ones are byte vectors listed by address, so that the one the decoder
// answers (the picture) moves into the result instead of being copied: for a
// page-sized picture the copy would fault in as much fresh memory again.
//
// While `mapped_planes` is set (a decoding that makes its output itself, so
// that every large block is a working plane), large blocks are mappings of
// their own instead: fresh from the kernel they are zero already, which
// spares clearing them again, and the ones of 2 MiB or more are advised into
// huge pages (a few faults instead of thousands).
struct MappedBlock {
  void* start;
  std::size_t size;
  void* mapping;
  std::size_t mapped_bytes;
};
struct Budget {
  std::size_t left = 0;
  bool exceeded = false;
  std::vector<std::vector<std::uint8_t>> large;
  bool mapped_planes = false;
  std::vector<MappedBlock> mapped;
};
// The engine module runs on one thread (and has no thread-exit hooks).
#ifdef __wasm__
Budget tls_budget;
#else
thread_local Budget tls_budget;
#endif

constexpr std::size_t kLargeBlock = std::size_t{64} << 10;

constexpr std::size_t kHeader = alignof(std::max_align_t) < sizeof(std::size_t) ? sizeof(std::size_t)
                                                                                 : alignof(std::max_align_t);

std::size_t& stored_size(void* block) { return *static_cast<std::size_t*>(block); }

// The large block at `p`, or none.
std::vector<std::uint8_t>* large_block(void* p) {
  for (std::vector<std::uint8_t>& block : tls_budget.large)
    if (block.data() == p) return &block;
  return nullptr;
}

void drop_large_block(std::vector<std::uint8_t>* block) {
  std::vector<std::vector<std::uint8_t>>& large = tls_budget.large;
  tls_budget.left += block->size();
  std::swap(*block, large.back());
  large.pop_back();
}

// A decoded page-sized picture spans thousands of pages of fresh memory;
// in huge pages its first touch costs a few faults instead of thousands.
// Only blocks that the C library maps on their own (it maps every block of
// 32 MiB or more) are advised: the advice stays with the address range, and
// on the shared heap it would reach blocks that later reuse the range.
void prefer_huge_pages(void* start, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kAlwaysMapped = std::size_t{32} << 20;
  if (size < kAlwaysMapped) return;
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

void* budget_malloc(std::size_t size) {
  Budget& b = tls_budget;
  if (size > b.left || size > SIZE_MAX - kHeader) {
    b.exceeded = true;
    return nullptr;
  }
  // Zeroed: the decoder does not initialise all of its state itself (its
  // Huffman tables, for one), and a damaged file must not read leftovers.
#if defined(__linux__)
  if (size >= kLargeBlock && b.mapped_planes) {
    // Blocks of a huge page or more start on a huge page's boundary.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const bool huge = size >= kHuge;
    const std::size_t mapped_bytes = huge ? size + kHuge : size;
    void* mapping = mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {  // out of memory: as over the budget
      b.exceeded = true;
      return nullptr;
    }
    void* block = mapping;
#if defined(MADV_HUGEPAGE)
    if (huge) {
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapping);
      block = reinterpret_cast<void*>((at + kHuge - 1) & ~std::uintptr_t{kHuge - 1});
      madvise(block, size, MADV_HUGEPAGE);
    }
#endif
    b.mapped.push_back(MappedBlock{block, size, mapping, mapped_bytes});
    b.left -= size;
    return block;
  }
#endif
  if (size >= kLargeBlock) {
    std::vector<std::uint8_t>& block = b.large.emplace_back();
    block.reserve(size);
    prefer_huge_pages(block.data(), size);
    block.resize(size);
    b.left -= size;
    return block.data();
  }
  void* block = std::calloc(1, size + kHeader);
  if (block == nullptr) return nullptr;
  stored_size(block) = size;
  b.left -= size;
  return static_cast<unsigned char*>(block) + kHeader;
}

// The mapped block at `p`, or none.
MappedBlock* mapped_block(void* p) {
  for (MappedBlock& block : tls_budget.mapped)
    if (block.start == p) return &block;
  return nullptr;
}

void drop_mapped_block(MappedBlock* block) {
#if defined(__linux__)
  munmap(block->mapping, block->mapped_bytes);
#endif
  tls_budget.left += block->size;
  *block = tls_budget.mapped.back();
  tls_budget.mapped.pop_back();
}

void budget_free(void* p) {
  if (p == nullptr) return;
  if (MappedBlock* block = mapped_block(p)) {
    drop_mapped_block(block);
    return;
  }
  if (std::vector<std::uint8_t>* block = large_block(p)) {
    drop_large_block(block);
    return;
  }
  void* block = static_cast<unsigned char*>(p) - kHeader;
  tls_budget.left += stored_size(block);
  std::free(block);
}

void* budget_realloc(void* p, std::size_t size) {
  if (p == nullptr) return budget_malloc(size);
  Budget& b = tls_budget;
  if (MappedBlock* block = mapped_block(p)) {
    // Into a fresh block; the old one counts until it is given back.
    const std::size_t old = block->size;
    void* grown = budget_malloc(size);
    if (grown == nullptr) return nullptr;
    block = mapped_block(p);
    std::memcpy(grown, p, std::min(old, size));
    drop_mapped_block(block);
    return grown;
  }
  std::vector<std::uint8_t>* large = large_block(p);
  void* const small = large != nullptr ? nullptr : static_cast<unsigned char*>(p) - kHeader;
  const std::size_t old = large != nullptr ? large->size() : stored_size(small);
  // Only growth counts against the budget, as the C library's realloc
  // would grow a block in place.
  if ((size > old && size - old > b.left) || size > SIZE_MAX - kHeader) {
    b.exceeded = true;
    return nullptr;
  }
  if (large == nullptr && size < kLargeBlock) {
    void* grown = std::realloc(small, size + kHeader);
    if (grown == nullptr) return nullptr;
    stored_size(grown) = size;
    b.left = b.left + old - size;
    return static_cast<unsigned char*>(grown) + kHeader;
  }
  // Into a fresh block (a large one, or a small one with its header),
  // then the old one given back.
  const std::ptrdiff_t index = large != nullptr ? large - b.large.data() : -1;
  b.left += old;
  void* grown = budget_malloc(size);
  if (grown == nullptr) {
    b.left -= old;
    return nullptr;
  }
  if (index >= 0) {
    std::vector<std::uint8_t>& from = b.large[static_cast<std::size_t>(index)];
    std::memcpy(grown, from.data(), std::min(old, size));
    b.left -= old;  // drop_large_block gives it back
    drop_large_block(&from);
  } else {
    std::memcpy(grown, p, std::min(old, size));
    std::free(small);
  }
  return grown;
}

}  // namespace

#include "stb_options.h"
#define STBI_ASSERT(x) TAVRIN_ASSERT(x)
#define STBI_MALLOC(size) budget_malloc(size)
#define STBI_REALLOC(p, size) budget_realloc(p, size)
#define STBI_FREE(p) budget_free(p)

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#elif defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(__clang__)
#pragma clang diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == snapshot::kMaxImageSide);

namespace {

// ---- A baseline colour JPEG in stages ---------------------------------------
//
// stb's load_jpeg_image decodes the entropy-coded data into component planes
// (Huffman decoding and the inverse DCT, one block after another), then makes
// each output row from them: its chroma rows upsampled and the three
// components converted to RGBA. That second stage is about a third of the
// decoding of a page-sized background, and each of its rows depends on
// nothing but the finished planes. Here it is the same stb code, called row
// by row, natively in bands on a few threads; every row gets the very bytes
// stb's loop gives it, in the engine module (one band) as natively.
//
// Only the kind of file page backgrounds are, baseline with three
// components, takes this path; every other file (progressive, grey, CMYK,
// PNG ...) is stb's own stbi_load_from_memory.

enum class Staged { ok, corrupt, over_budget, not_staged };

// The decoding state of an stb_image JPEG: allocated as stb allocates it
// (zeroed, from the budget) and freed with its planes.
struct JpegDecoder {
  stbi__context context;
  stbi__jpeg* jpeg = nullptr;

  JpegDecoder(std::span<const std::uint8_t> bytes) {
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
    jpeg = static_cast<stbi__jpeg*>(stbi__malloc(sizeof(stbi__jpeg)));
    if (jpeg == nullptr) return;
    jpeg->s = &context;
    stbi__setup_jpeg(jpeg);
  }
  ~JpegDecoder() {
    if (jpeg == nullptr) return;
    stbi__cleanup_jpeg(jpeg);
    STBI_FREE(jpeg);
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// The picture's size when the frame header names a baseline (or extended
// sequential) frame of three components; nothing is decoded.
struct FrameSize {
  std::uint32_t w = 0, h = 0;
};
std::optional<FrameSize> baseline_colour_frame(std::span<const std::uint8_t> bytes) {
  JpegDecoder probe(bytes);
  if (probe.jpeg == nullptr) return std::nullopt;
  probe.context.img_n = 0;  // the header may fail before naming the components
  if (!stbi__decode_jpeg_header(probe.jpeg, STBI__SCAN_header)) return std::nullopt;
  if (probe.jpeg->progressive || probe.context.img_n != 3) return std::nullopt;
  return FrameSize{probe.context.img_x, probe.context.img_y};
}

// The per-component upsamplers of stb's loop, as it sets them up for row 0.
void start_upsamplers(const stbi__jpeg* z, stbi__resample* res) {
  for (int k = 0; k < 3; ++k) {
    stbi__resample* r = &res[k];
    r->hs = z->img_h_max / z->img_comp[k].h;
    r->vs = z->img_v_max / z->img_comp[k].v;
    r->ystep = r->vs >> 1;
    r->w_lores = (z->s->img_x + r->hs - 1) / r->hs;
    r->ypos = 0;
    r->line0 = r->line1 = z->img_comp[k].data;
    if (r->hs == 1 && r->vs == 1) r->resample = resample_row_1;
    else if (r->hs == 1 && r->vs == 2) r->resample = stbi__resample_row_v_2;
    else if (r->hs == 2 && r->vs == 1) r->resample = stbi__resample_row_h_2;
    else if (r->hs == 2 && r->vs == 2) r->resample = z->resample_row_hv_2_kernel;
    else r->resample = stbi__resample_row_generic;
  }
}

// An upsampler moved on past one output row, as stb's loop moves it.
void next_row(const stbi__jpeg* z, int k, stbi__resample& r) {
  if (++r.ystep >= r.vs) {
    r.ystep = 0;
    r.line0 = r.line1;
    if (++r.ypos < z->img_comp[k].y) r.line1 += z->img_comp[k].w2;
  }
}

// Output rows y_from … y_to − 1 (RGBA) from the finished planes: stb's loop
// body for three components and four output channels. The upsamplers start
// from row 0 and are moved on to y_from first (a few integer steps a row).
void convert_rows(const stbi__jpeg* z, bool is_rgb, std::uint32_t y_from, std::uint32_t y_to, std::uint8_t* output,
                  std::uint8_t* const* linebuf) {
  stbi__resample res[3];
  start_upsamplers(z, res);
  for (int k = 0; k < 3; ++k)
    for (std::uint32_t y = 0; y < y_from; ++y) next_row(z, k, res[k]);
  const std::uint32_t w = z->s->img_x;
  for (std::uint32_t y = y_from; y < y_to; ++y) {
    std::uint8_t* out = output + std::size_t{w} * 4 * y;
    stbi_uc* coutput[3];
    for (int k = 0; k < 3; ++k) {
      stbi__resample& r = res[k];
      const bool y_bot = r.ystep >= (r.vs >> 1);
      coutput[k] = r.resample(linebuf[k], y_bot ? r.line1 : r.line0, y_bot ? r.line0 : r.line1, r.w_lores, r.hs);
      next_row(z, k, r);
    }
    if (is_rgb) {
      for (std::uint32_t i = 0; i < w; ++i, out += 4) {
        out[0] = coutput[0][i];
        out[1] = coutput[1][i];
        out[2] = coutput[2][i];
        out[3] = 255;
      }
    } else {
      z->YCbCr_to_RGB_kernel(out, coutput[0], coutput[1], coutput[2], static_cast<int>(w), 4);
    }
  }
}

#ifndef __wasm__
// Rows are made in bands on threads for pictures of at least this many
// pixels (a few milliseconds of work), at least this many rows to a band,
// and on at most as many threads as the resampler of backgrounds uses.
constexpr std::uint64_t kBandPixels = std::uint64_t{1} << 20;
constexpr std::uint32_t kBandRows = 64;
constexpr std::uint32_t kMaxBands = 4;

std::uint32_t band_count(std::uint32_t w, std::uint32_t h) {
  if (std::uint64_t{w} * h < kBandPixels) return 1;
  return base::worker_threads(h, kBandRows, kMaxBands);
}

// Starts `work` on a thread of its own, or leaves it undone when no thread
// can be started (the caller then does it itself).
struct Helper {
  std::thread thread;
  template <typename F>
  bool start(F&& work) {
    try {
      thread = std::thread(std::forward<F>(work));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
  ~Helper() { join(); }
};
#endif

// Blocks whose coefficients are all zero but the first (flat areas: most of
// a page background) come out of the inverse DCT as one value in all 64
// pixels. stb calls its transform through a pointer in its state; the one
// put in its place here fills such a block with that value, which it learns
// from stb's own transform run once on the very same coefficients (and uses
// only when that run did give one value throughout). Every other block goes
// to stb's transform. So the planes get the very bytes they would without.
class FlatBlocks {
 public:
  explicit FlatBlocks(stbi__jpeg* z) : z_(z), transform_(z->idct_block_kernel), known_(std::size_t{1} << 16, 0) {
    TAVRIN_ASSERT(current == nullptr);
    current = this;
    z->idct_block_kernel = &transform;
  }
  ~FlatBlocks() {
    z_->idct_block_kernel = transform_;
    current = nullptr;
  }
  FlatBlocks(const FlatBlocks&) = delete;
  FlatBlocks& operator=(const FlatBlocks&) = delete;

 private:
  static constexpr std::uint16_t kUnknown = 0, kNotFlat = 0xFFFF;

  static void transform(stbi_uc* out, int stride, short data[64]) { current->block(out, stride, data); }

  void block(stbi_uc* out, int stride, short* data) {
    // All but the first coefficient, four at a time.
    const auto word = [data](int i) {
      std::uint64_t w;
      std::memcpy(&w, data + 4 * i, sizeof(w));
      return w;
    };
    std::uint64_t rest = word(0) & ~std::uint64_t{0xFFFF};
    for (int i = 1; i < 16; ++i) rest |= word(i);
    if (rest != 0) {
      transform_(out, stride, data);
      return;
    }
    std::uint16_t& known = known_[static_cast<std::uint16_t>(data[0])];
    if (known == kUnknown) {
      STBI_SIMD_ALIGN(short, alone[64]) = {};
      alone[0] = data[0];
      stbi_uc pixels[64];
      transform_(pixels, 8, alone);
      known = std::all_of(pixels, pixels + 64, [&](stbi_uc p) { return p == pixels[0]; })
                  ? static_cast<std::uint16_t>(pixels[0] + 1)
                  : kNotFlat;
    }
    if (known == kNotFlat) {
      transform_(out, stride, data);
      return;
    }
    const std::uint64_t row = 0x0101010101010101u * static_cast<std::uint64_t>(known - 1);
    for (int y = 0; y < 8; ++y) std::memcpy(out + static_cast<std::ptrdiff_t>(y) * stride, &row, sizeof(row));
  }

#ifdef __wasm__
  static FlatBlocks* current;
#else
  static thread_local FlatBlocks* current;
#endif

  stbi__jpeg* const z_;
  void (*const transform_)(stbi_uc*, int, short*);
  // By the first coefficient: kUnknown, kNotFlat, or 1 + the block's value.
  std::vector<std::uint16_t> known_;
};
#ifdef __wasm__
FlatBlocks* FlatBlocks::current = nullptr;
#else
thread_local FlatBlocks* FlatBlocks::current = nullptr;
#endif

// The output picture: w × h RGBA bytes, zero-filled (every byte is written
// by the conversion, but a byte vector cannot be made without).
void make_output(std::vector<std::uint8_t>& pixels, std::size_t size) {
  pixels.reserve(size);
  prefer_huge_pages(pixels.data(), size);
  pixels.resize(size);
}

Staged decode_baseline_colour(std::span<const std::uint8_t> bytes, snapshot::RgbaImage& out) {
  const std::optional<FrameSize> frame = baseline_colour_frame(bytes);
  if (!frame) return Staged::not_staged;
  const auto failed = [] { return tls_budget.exceeded ? Staged::over_budget : Staged::corrupt; };
  // The output is held while the planes are, as in stb: it is counted
  // first. Natively it is made on a helper thread while this one decodes.
  const std::size_t size = std::size_t{frame->w} * frame->h * 4;
  if (size > tls_budget.left) {
    tls_budget.exceeded = true;
    return Staged::over_budget;
  }
  tls_budget.left -= size;
  std::vector<std::uint8_t> pixels;
#ifndef __wasm__
  const std::uint32_t bands = band_count(frame->w, frame->h);
  Helper output_maker;
  const bool made_aside = bands > 1 && output_maker.start([&pixels, size] { make_output(pixels, size); });
#else
  constexpr bool made_aside = false;
#endif

  JpegDecoder decoder(bytes);
  stbi__jpeg* const z = decoder.jpeg;
  if (z == nullptr) return failed();
  z->s->img_n = 0;  // stbi__cleanup_jpeg frees nothing until the frame is read
  const FlatBlocks flat_blocks(z);
  // The output is made here, so every large block stb takes is a plane.
  tls_budget.mapped_planes = true;
  const bool decoded = stbi__decode_jpeg_image(z) != 0;
  tls_budget.mapped_planes = false;
  if (!decoded) return failed();
  // The frame read again is the frame probed.
  TAVRIN_ASSERT(z->s->img_n == 3 && z->s->img_x == frame->w && z->s->img_y == frame->h);
  const bool is_rgb = z->rgb == 3 || (z->app14_color_transform == 0 && !z->jfif);

  // One line buffer per component and band, wide enough for upsampling off
  // the edges by up to 4, as stb's.
  const std::size_t line = std::size_t{frame->w} + 3;
#ifndef __wasm__
  output_maker.join();
#else
  constexpr std::uint32_t bands = 1;
#endif
  if (!made_aside) make_output(pixels, size);
  std::vector<std::uint8_t> lines(line * 3 * bands);
  const auto band = [&](std::size_t b) {
    std::uint8_t* const buf[3] = {lines.data() + line * 3 * b, lines.data() + line * (3 * b + 1),
                                  lines.data() + line * (3 * b + 2)};
    convert_rows(z, is_rgb, static_cast<std::uint32_t>(std::uint64_t{frame->h} * b / bands),
                 static_cast<std::uint32_t>(std::uint64_t{frame->h} * (b + 1) / bands), pixels.data(), buf);
  };
#ifndef __wasm__
  base::parallel_for(bands, bands, band);
#else
  band(0);
#endif
  out.width = frame->w;
  out.height = frame->h;
  out.pixels = std::move(pixels);
  return Staged::ok;
}

}  // namespace

namespace snapshot::detail {

StbOutcome stb_decode_rgba(std::span<const std::uint8_t> bytes, std::size_t budget, RgbaImage& out) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return StbOutcome::over_budget;
  // Each decoding starts from the whole budget and holds nothing.
  const auto start = [budget] {
    tls_budget.left = budget;
    tls_budget.exceeded = false;
    tls_budget.large.clear();
  };
  start();
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    switch (decode_baseline_colour(bytes, out)) {
      case Staged::ok: return StbOutcome::ok;
      case Staged::corrupt: return StbOutcome::corrupt;
      case Staged::over_budget: return StbOutcome::over_budget;
      case Staged::not_staged: break;
    }
    start();
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  const bool exceeded = tls_budget.exceeded;
  if (pixels == nullptr) return exceeded ? StbOutcome::over_budget : StbOutcome::corrupt;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  if (std::vector<std::uint8_t>* block = large_block(pixels); block != nullptr && block->size() >= size) {
    // The JPEG decoder's block has a spare byte at its end; shrinking keeps
    // the storage.
    block->resize(size);
    out.pixels = std::move(*block);
    tls_budget.large.clear();  // nothing else is held once the decoder has answered
  } else {
    out.pixels.assign(pixels, pixels + size);
    stbi_image_free(pixels);
  }
  return StbOutcome::ok;
}

}  // namespace snapshot::detail
