#include "stb_decoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/panic.h"

namespace {

// Working memory of the decoding in progress on this thread. Every block the
// decoder takes is counted against the budget; a block carries its size in a
// header so that frees and reallocations give their bytes back.
struct Budget {
  std::size_t left = 0;
  bool exceeded = false;
};
thread_local Budget tls_budget;

constexpr std::size_t kHeader = alignof(std::max_align_t) < sizeof(std::size_t) ? sizeof(std::size_t)
                                                                                 : alignof(std::max_align_t);

std::size_t& stored_size(void* block) { return *static_cast<std::size_t*>(block); }

void* budget_malloc(std::size_t size) {
  Budget& b = tls_budget;
  if (size > b.left || size > SIZE_MAX - kHeader) {
    b.exceeded = true;
    return nullptr;
  }
  // Zeroed: the decoder does not initialise all of its state itself (its
  // Huffman tables, for one), and a damaged file must not read leftovers.
  void* block = std::calloc(1, size + kHeader);
  if (block == nullptr) return nullptr;
  stored_size(block) = size;
  b.left -= size;
  return static_cast<unsigned char*>(block) + kHeader;
}

void budget_free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<unsigned char*>(p) - kHeader;
  tls_budget.left += stored_size(block);
  std::free(block);
}

void* budget_realloc(void* p, std::size_t size) {
  if (p == nullptr) return budget_malloc(size);
  Budget& b = tls_budget;
  void* block = static_cast<unsigned char*>(p) - kHeader;
  const std::size_t old = stored_size(block);
  if ((size > old && size - old > b.left) || size > SIZE_MAX - kHeader) {
    b.exceeded = true;
    return nullptr;
  }
  void* grown = std::realloc(block, size + kHeader);
  if (grown == nullptr) return nullptr;
  stored_size(grown) = size;
  b.left = b.left + old - size;
  return static_cast<unsigned char*>(grown) + kHeader;
}

}  // namespace

// Only the two formats documents carry, decoded from memory; the same scalar
// code natively and in the module, no stdio, no failure texts (errors are
// reported in Turkish by the caller).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_SIMD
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
  tls_budget = Budget{budget, false};
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  const bool exceeded = tls_budget.exceeded;
  if (pixels == nullptr) return exceeded ? StbOutcome::over_budget : StbOutcome::corrupt;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.pixels.assign(pixels, pixels + size);
  stbi_image_free(pixels);
  return StbOutcome::ok;
}

}  // namespace snapshot::detail
