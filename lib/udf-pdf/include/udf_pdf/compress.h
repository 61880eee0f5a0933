// Compression of every stream of an exported file: zlib data at the
// strongest level, and for image samples the smaller of plain zlib data and
// zlib data of PNG-filtered rows.
//
// The namespace is `export_` because `export` is a C++ keyword; the
// exporter's other parts (images, the document writer) live in it too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace udf_pdf::export_ {

// A zlib stream (2-byte header, deflate data at level 9, Adler-32) of the
// bytes. The same bytes always give the same stream.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes);

// Compressed image samples and whether they hold PNG-filtered rows (which a
// reader undoes with /Predictor 15).
struct PredictedData {
  std::vector<std::uint8_t> data;
  bool filtered = false;
};

// The samples, `channels` bytes a pixel and `width` pixels a row (the last
// row may be shorter), compressed twice: as they are, and with each row
// PNG-filtered by whichever of the five filters gives the smallest sum of
// its bytes taken as signed values (the first tried on a tie). The filtered
// form is answered only when it is strictly shorter. The two passes run side
// by side on two threads; the answer does not depend on that. With width 0
// (or channels 0) there are no rows and the plain form is answered.
PredictedData png_predict_deflate(std::span<const std::uint8_t> bytes, std::uint32_t channels, std::uint32_t width);

// The filtered rows alone (filter byte, then the filtered bytes), exposed so
// that tests can check the choice of filters.
std::vector<std::uint8_t> png_filter_rows(std::span<const std::uint8_t> bytes, std::uint32_t channels,
                                          std::uint32_t width);

}  // namespace udf_pdf::export_
