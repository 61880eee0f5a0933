// Pictures of UDF documents kept small: every picture is stored at no more
// than 300 dots per inch of its displayed size, photographs as JPEG of
// quality 85, pictures with transparency or few colours as PNG, and a new
// encoding is used only when it is shorter than what was there.
//
// Two uses: a picture being inserted (`optimize_image_bytes`) and the pass
// that every save runs over a whole document (`compress_udf_images` over
// file bytes, `compress_document_images` over a document in memory). The
// pass never fails and never loses anything: in every doubtful case the
// document comes back as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "udf_io/error.h"
#include "udf_model/document.h"

namespace tavrin_app::imgopt {

// A picture ready to insert: the file to store (PNG, JPEG, or the input file
// itself when that is shorter) in standard base64, and its display size.
struct InsertedImage {
  std::string data_base64;
  float w_pt = 0.0f;
  float h_pt = 0.0f;
  bool operator==(const InsertedImage&) const = default;
};

// What one save pass did. Lengths count base64 characters of `imageData`.
struct ImageCompressReport {
  std::uint64_t total = 0;      // `image` elements carrying `imageData`
  std::uint64_t converted = 0;  // pictures whose `imageData` the answered bytes replace
  std::uint64_t before = 0;     // their lengths before the pass
  std::uint64_t after = 0;      // and after it
  bool skipped_signed = false;  // the archive is signed and was left untouched
  bool operator==(const ImageCompressReport&) const = default;
};

struct CompressedUdf {
  std::vector<std::uint8_t> bytes;
  ImageCompressReport report;
};

using UdfWriter =
    std::function<base::Result<std::vector<std::uint8_t>, udf_io::UdfError>(const udf_model::Document&)>;

struct PassOptions {
  // Pictures handled at once (1 to 4); the results are applied in document
  // order whatever the count, so the output does not depend on it.
  unsigned threads = 4;
  // Decoded pictures held at once stay within this many bytes (one picture
  // larger than it is still handled, alone).
  std::uint64_t memory_budget = 1u << 30;
  // Writes the changed document; none means udf_io::write::write_udf.
  // Tests put a failing or corrupting writer here.
  UdfWriter writer;
};

// The display size for a picture inserted at most `max_width_pt` wide, and
// the file to store. None when the bytes are no decodable picture or the
// new encoding fails.
std::optional<InsertedImage> optimize_image_bytes(std::span<const std::uint8_t> bytes, float max_width_pt);

// A shorter base64 text for a picture shown `display_width_pt` wide (1 point
// or less, or not a number: width unknown), or none when it stays as it is.
// Texts under 40 000 characters are left alone; a JPEG is re-encoded only
// when it must shrink.
std::optional<std::string> optimize_image_base64(std::string_view text, float display_width_pt);

// The save pass over UDF file bytes. A signed archive (one that holds a
// readable "sign.sgn") comes back byte for byte with `skipped_signed`.
CompressedUdf compress_udf_images(std::span<const std::uint8_t> bytes, const PassOptions& options = {});

// The same pass over a document held in memory, which it never changes:
// the bytes written are those that `compress_udf_images` gives for the
// document's plain serialisation. Fails only when the document cannot be
// serialised at all, with the writer's error.
base::Result<CompressedUdf, udf_io::UdfError> compress_document_images(const udf_model::Document& doc,
                                                                       const PassOptions& options = {});

// Re-encodes the pictures of `elements` in place (tables and containers at
// every depth) and counts them into `report`. Formula and barcode pictures
// are never touched. A picture with only one of `width` and `height` gets
// the other from its aspect ratio.
void compress_content_images(std::vector<udf_model::Element>& elements, ImageCompressReport& report,
                             const PassOptions& options = {});

// `image` element inlines at every depth, whatever their attributes.
std::uint64_t count_images(const std::vector<udf_model::Element>& elements);

// Base64 as pictures are stored: the standard alphabet, every other
// character skipped, decoding stops at the first "="; leftover bits are
// dropped.
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace tavrin_app::imgopt
