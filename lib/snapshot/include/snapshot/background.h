// Page backgrounds: the eight built-in letterhead modules that documents name
// by a resource path ("resources/modules/<id>/1.png"), the per-thread module
// registry through which the engine module receives their bytes from the
// page, and backgrounds prepared at their pixel size with two small caches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/page.h"
#include "snapshot/image_decode.h"
#include "snapshot/image_scale.h"

namespace snapshot {

inline constexpr std::array<std::string_view, 8> kBgModuleIds = {
    "yargitay", "teftis", "dis", "adalet", "adalet/solust", "adlitip", "adalet/yuzuncuyil", "adalet/yuzuncuyil2",
};

// The module a reference names: blanks around it, leading "/", a leading
// "resources/modules/" and a trailing "/1.png", "/1.jpg", "/1_small.png" or
// "/1_small.jpg" are ignored; what remains must be one of the ids exactly
// (case matters). None otherwise.
std::optional<std::string_view> bg_module_id(std::string_view reference);

// The image bytes of the module a reference names: what this thread
// registered for it first, else the built-in image. The engine module has no
// built-in images, so there an unregistered module has no bytes. The bytes
// stay valid for the life of the thread (built-in ones for the process).
std::optional<std::span<const std::uint8_t>> bg_module_bytes(std::string_view reference);

// Registers image bytes for the module a reference names on this thread.
// False, and the bytes are dropped, when the reference names no module or the
// module is already registered here (the first registration stays).
bool register_bg_module(std::string_view reference, std::vector<std::uint8_t> bytes);

// A page background as the layout gives it: a module reference, or base64
// image data.
enum class BgKind { module, data };
struct BgSourceView {
  BgKind kind = BgKind::data;
  std::string_view text;
};

// The view of a laid-out page's background source: its shared data text, or
// its module reference as the document holds it.
BgSourceView bg_source_view(const layout::BgSource& source);

// FNV-1a 64 of the text; a module's key is XOR-ed with the ASCII letters
// "MODULE" so that a module and data of equal bytes never share a key.
std::uint64_t bg_source_key(BgSourceView source);

// The background at w × h pixels (both at least 1): straight RGBA, rows top
// first; or null when the source yields no picture or w × h exceeds
// kMaxImagePixels (only a damaged or hostile page size asks for that). A source that does not
// decode is remembered as such and not decoded again while it stays in the
// cache. Safe to call from several threads.
std::shared_ptr<const RgbaImage> scaled_bg_cached(BgSourceView source, std::uint32_t w, std::uint32_t h);
// Only the part `part` of the w × h background, made and kept as an image of
// the part's size (the renderer asks for the part on the page); its pixels
// are those of the whole background scaled. Null also when the part is
// empty.
std::shared_ptr<const RgbaImage> scaled_bg_cached(BgSourceView source, std::uint32_t w, std::uint32_t h,
                                                  BoxPart part);

// Resamples straight RGBA to w × h with the separable, normalised Lanczos-2
// filter, colours weighted by opacity; with `part`, only that part of the
// result is made (an image of the part's size).
RgbaImage lanczos_resample_rgba(const RgbaImage& source, std::uint32_t w, std::uint32_t h);
RgbaImage lanczos_resample_rgba(const RgbaImage& source, std::uint32_t w, std::uint32_t h, BoxPart part);

// Byte budgets of the two background caches, on top of their counts (9
// decoded, 3 prepared): one decoded module of 2480 × 3508 pixels (34.8 MB)
// fits the first, one A4 page prepared at 6 pixels a point (72.2 MB) the
// second, so that painting such a page strip by strip never decodes or
// resamples again. A cache that an entry would take over its budget is
// emptied first; the new entry is kept even when it alone is over.
inline constexpr std::uint64_t kBgDecodedBudget = std::uint64_t{48} << 20;
inline constexpr std::uint64_t kBgScaledBudget = std::uint64_t{80} << 20;

using BgCacheStats = PictureCacheStats;
BgCacheStats bg_cache_stats();
// Forgets every prepared background (for tests and low-memory handling).
void clear_bg_caches();

}  // namespace snapshot
