#include "stb_decoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/panic.h"

namespace {

// Working memory of the decoding in progress on this thread. Every block the
// decoder takes is counted against the budget. Small blocks carry their size
// in a header so that frees and reallocations give their bytes back; large
// ones are byte vectors listed by address, so that the one the decoder
// answers (the picture) moves into the result instead of being copied: for a
// page-sized picture the copy would fault in as much fresh memory again.
struct Budget {
  std::size_t left = 0;
  bool exceeded = false;
  std::vector<std::vector<std::uint8_t>> large;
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

void budget_free(void* p) {
  if (p == nullptr) return;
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

// Only the two formats documents carry, decoded from memory, no stdio, no
// failure texts (errors are reported in Turkish by the caller). The JPEG
// decoder's SSE2 paths run (the inverse DCT, colour conversion and chroma
// upsampling), which give the very bytes of its scalar code: natively, and
// in the engine module through the same operations in WebAssembly SIMD.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#if defined(__wasm_simd128__)
#include "sse2_on_wasm.h"
#define STBI_SSE2
#elif !defined(__SSE2__)
#define STBI_NO_SIMD
#endif
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 16384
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

namespace snapshot::detail {

StbOutcome stb_decode_rgba(std::span<const std::uint8_t> bytes, std::size_t budget, RgbaImage& out) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return StbOutcome::over_budget;
  tls_budget.left = budget;
  tls_budget.exceeded = false;
  tls_budget.large.clear();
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
