#include "snapshot/image_decode.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/number_text.h"
#include "base/panic.h"
#include "snapshot/base64.h"
#include "stb_decoder.h"

namespace snapshot {

namespace {

constexpr std::string_view kPrefix = "resim çözülemedi: ";

base::Err<std::string> fail(std::string_view cause) { return base::Err{std::string(kPrefix) + std::string(cause)}; }

std::uint32_t read_u32_be(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint16_t read_u16_be(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// The size check shared by both formats; the working-memory budget of the
// decoder follows from the pixel count: the output, the decoder's own planes
// (a 16-bit RGBA PNG holds its inflated rows, its 16-bit pixels and, when
// interlaced, a pass at once, up to 24 bytes a pixel; a progressive JPEG its
// coefficients and component planes, about 16), the compressed data that the
// PNG decoder gathers (in a buffer up to twice its size) and a margin for
// tables and small pictures.
base::Result<std::size_t> check_size(std::uint32_t w, std::uint32_t h, std::size_t input_size) {
  const std::uint64_t pixels = std::uint64_t{w} * h;
  if (w == 0 || h == 0) return fail("resim boyutu sıfır");
  if (w > kMaxImageSide || h > kMaxImageSide || pixels > kMaxImagePixels) {
    return fail("resim çok büyük (" + base::decimal(w) + " × " + base::decimal(h) + " piksel; en çok " +
                base::decimal(kMaxImageSide) + " piksellik kenar ve " + base::decimal(kMaxImagePixels >> 20) +
                " milyon piksel okunur)");
  }
  return static_cast<std::size_t>(pixels * 24 + std::uint64_t{input_size} * 2 + (std::uint64_t{16} << 20));
}

base::Err<std::string> decoder_failure(detail::StbOutcome outcome, std::string_view format) {
  if (outcome == detail::StbOutcome::over_budget) return fail(std::string(format) + " çözülürken bellek sınırı aşıldı");
  return fail(std::string(format) + " verisi bozuk veya eksik");
}

// What the markers of a JPEG tell: the first frame header, the Adobe colour
// transform and where the first scan starts.
struct JpegHeader {
  std::uint8_t sof = 0;  // the frame marker, 0xC0 to 0xCF
  std::uint8_t precision = 0;
  std::uint32_t width = 0, height = 0;
  std::uint8_t components = 0;
  std::optional<std::uint8_t> adobe_transform;
  std::size_t first_scan = 0;  // offset of the first SOS marker
};

// The Huffman tables of a DHT segment, read the way the decoder reads them:
// table after table while the declared length lasts. The decoder trusts the
// sixteen code counts, so a table of more than 256 codes would overrun its
// arrays; such a segment, or one whose tables do not end with it, is refused
// here, before the decoder sees it. So is a table of 256 codes none longer
// than 9 bits: the decoder's lookup of short codes takes symbol 255 for "no
// short code", and a code read that way fails its internal check, which
// ends the process (no encoder makes such a table: its last code would be
// all ones or nearly). Marks the tables it defines.
struct HuffmanTables {
  bool dc[4] = {false, false, false, false};
  bool ac[4] = {false, false, false, false};
};

bool read_huffman_tables(std::span<const std::uint8_t> b, std::size_t body, std::size_t length,
                         HuffmanTables& defined) {
  std::int64_t left = static_cast<std::int64_t>(length) - 2;
  std::size_t at = body;
  while (left > 0) {
    if (!base::range_fits(at, 17, b.size())) return false;
    const std::uint8_t table_class = b[at] >> 4, slot = b[at] & 15;
    if (table_class > 1 || slot > 3) return false;
    std::size_t codes = 0;
    std::size_t longest = 0;
    for (std::size_t i = 1; i <= 16; ++i) {
      codes += b[at + i];
      if (b[at + i] != 0) longest = i;
    }
    if (codes > 256) return false;
    constexpr std::size_t kDecoderShortCodeBits = 9;
    if (codes == 256 && longest <= kDecoderShortCodeBits) return false;
    (table_class == 0 ? defined.dc : defined.ac)[slot] = true;
    at += 17 + codes;
    left -= static_cast<std::int64_t>(17 + codes);
  }
  return left == 0;
}

// A scan may only use tables defined before it: the decoder would otherwise
// search a table that was never built and index past its arrays. Sequential
// scans use both tables of each component, progressive ones the DC table in
// DC scans and the AC table in the others.
bool scan_tables_defined(std::span<const std::uint8_t> scan, bool progressive, const HuffmanTables& defined) {
  if (scan.empty()) return false;
  const std::size_t components = scan[0];
  if (scan.size() < 1 + 2 * components + 3) return false;
  const bool dc_scan = scan[1 + 2 * components] == 0;  // spectral selection starts at 0
  for (std::size_t i = 0; i < components; ++i) {
    const std::uint8_t dc = scan[2 + 2 * i] >> 4, ac = scan[2 + 2 * i] & 15;
    if (dc > 3 || ac > 3) return false;
    if ((!progressive || dc_scan) && !defined.dc[dc]) return false;
    if ((!progressive || !dc_scan) && !defined.ac[ac]) return false;
  }
  return true;
}

// Walks every marker segment of the file, stepping over the entropy-coded
// data of each scan (where a marker is 0xFF followed by anything but 0x00,
// fill bytes or a restart marker), as the decoder meets them.
std::optional<JpegHeader> read_jpeg_markers(std::span<const std::uint8_t> b) {
  JpegHeader header;
  HuffmanTables tables;
  bool have_frame = false;
  std::size_t at = 2;
  while (at < b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) break;
    const std::uint8_t marker = b[at];
    const std::size_t marker_at = at - 1;
    ++at;
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0x00) return std::nullopt;
    if (!base::range_fits(at, 2, b.size())) break;
    const std::size_t length = read_u16_be(b, at);
    if (length < 2) return std::nullopt;
    if (marker == 0xC4 && !read_huffman_tables(b, at + 2, length, tables)) return std::nullopt;
    if (!base::range_fits(at, length, b.size())) break;
    const std::span<const std::uint8_t> body = b.subspan(at + 2, length - 2);
    at += length;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !have_frame) {
      if (body.size() < 6) return std::nullopt;
      header.sof = marker;
      header.precision = body[0];
      header.height = read_u16_be(body, 1);
      header.width = read_u16_be(body, 3);
      header.components = body[5];
      have_frame = true;
    } else if (marker == 0xEE && body.size() >= 12 && body[0] == 'A' && body[1] == 'd' && body[2] == 'o' &&
               body[3] == 'b' && body[4] == 'e') {
      if (header.first_scan == 0) header.adobe_transform = body[11];
    } else if (marker == 0xDA) {
      if (!have_frame || !scan_tables_defined(body, header.sof == 0xC2, tables)) return std::nullopt;
      if (header.first_scan == 0) header.first_scan = marker_at;
      // Entropy-coded data up to the next marker.
      while (at < b.size()) {
        if (b[at] != 0xFF) {
          ++at;
          continue;
        }
        std::size_t next = at + 1;
        while (next < b.size() && b[next] == 0xFF) ++next;
        if (next >= b.size()) {
          at = next;
          break;
        }
        if (b[next] == 0x00 || (b[next] >= 0xD0 && b[next] <= 0xD7)) {
          at = next + 1;
          continue;
        }
        break;  // `at` is on the marker's 0xFF
      }
    }
  }
  if (!have_frame || header.first_scan == 0) return std::nullopt;
  return header;
}

base::Result<RgbaImage> decode_jpeg_bytes(std::span<const std::uint8_t> bytes) {
  const std::optional<JpegHeader> header = read_jpeg_markers(bytes);
  if (!header) return fail("JPEG verisi bozuk veya eksik");
  if (header->sof > 0xC2) return fail("desteklenmeyen JPEG türü (kayıpsız, hiyerarşik veya aritmetik kodlu)");
  if (header->precision != 8) {
    return fail("desteklenmeyen JPEG türü (" + base::decimal(header->precision) + " bitlik örnekler)");
  }
  if (header->components != 1 && header->components != 3 && header->components != 4) {
    return fail("desteklenmeyen JPEG türü (" + base::decimal(header->components) + " renk bileşeni)");
  }
  const std::size_t budget = TRY(check_size(header->width, header->height, 0));

  // Four components are CMYK, or YCCK when an Adobe marker says so. Without
  // that marker (or with a transform that four components cannot have) the
  // decoder would read the first three as YCbCr and drop the fourth, so such
  // a file gets an Adobe marker in a copy: none means plain CMYK, anything
  // else YCCK, as common decoders read them.
  std::vector<std::uint8_t> patched;
  std::span<const std::uint8_t> input = bytes;
  const std::optional<std::uint8_t> t = header->adobe_transform;
  if (header->components == 4 && !(t && (*t == 0 || *t == 2))) {
    const std::uint8_t transform = t ? 2 : 0;
    const std::uint8_t adobe[] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, transform};
    patched.reserve(bytes.size() + sizeof adobe);
    patched.insert(patched.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header->first_scan));
    patched.insert(patched.end(), std::begin(adobe), std::end(adobe));
    patched.insert(patched.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header->first_scan), bytes.end());
    input = patched;
  }

  RgbaImage image;
  const detail::StbOutcome outcome = detail::stb_decode_rgba(input, budget, image);
  if (outcome != detail::StbOutcome::ok) return decoder_failure(outcome, "JPEG");
  return image;
}

// The decoder copies each IDAT chunk into a buffer that it creates with the
// first non-empty one; an empty IDAT before that makes it copy zero bytes to
// a null pointer, which C leaves undefined. Such chunks (legal, and carrying
// nothing) are left out of a copy; other files go through untouched.
std::optional<std::vector<std::uint8_t>> without_leading_empty_idat(std::span<const std::uint8_t> png) {
  std::vector<std::pair<std::size_t, std::size_t>> empty;  // offset and size of each chunk to drop
  std::size_t at = 8;
  while (base::range_fits(at, 12, png.size())) {
    const std::uint32_t length = read_u32_be(png, at);
    const std::uint32_t type = read_u32_be(png, at + 4);
    if (type == 0x49444154u) {  // IDAT
      if (length != 0) break;
      empty.emplace_back(at, 12);
    }
    if (type == 0x49454E44u || !base::range_fits(at + 12, length, png.size())) break;  // IEND or cut short
    at += 12 + std::size_t{length};
  }
  if (empty.empty()) return std::nullopt;
  std::vector<std::uint8_t> copy;
  copy.reserve(png.size());
  std::size_t from = 0;
  for (const auto& [offset, size] : empty) {
    copy.insert(copy.end(), png.begin() + static_cast<std::ptrdiff_t>(from), png.begin() + static_cast<std::ptrdiff_t>(offset));
    from = offset + size;
  }
  copy.insert(copy.end(), png.begin() + static_cast<std::ptrdiff_t>(from), png.end());
  return copy;
}

}  // namespace

base::Result<RgbaImage> decode_png_bytes(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The signature, then IHDR: length 13, type, width, height, bit depth,
  // colour type, compression, filter, interlace.
  if (bytes.size() < 33 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()) ||
      read_u32_be(bytes, 8) != 13 || read_u32_be(bytes, 12) != 0x49484452u) {
    return fail("PNG başlığı bozuk");
  }
  const std::uint32_t w = read_u32_be(bytes, 16);
  const std::uint32_t h = read_u32_be(bytes, 20);
  const std::uint32_t depth = bytes[24];
  const std::uint32_t colour_type = bytes[25];
  std::uint32_t channels = 0;
  switch (colour_type) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return fail("PNG başlığı bozuk (renk türü " + base::decimal(colour_type) + ")");
  }
  const std::size_t budget = TRY(check_size(w, h, bytes.size()));
  // The stored samples, one filter byte a row included.
  const std::uint64_t row_bytes = (std::uint64_t{w} * channels * depth + 7) / 8 + 1;
  if (row_bytes * h > kMaxPngSampleBytes) return fail("PNG verisi 64 MiB sınırını aşıyor");

  const std::optional<std::vector<std::uint8_t>> cleaned = without_leading_empty_idat(bytes);
  RgbaImage image;
  const detail::StbOutcome outcome =
      detail::stb_decode_rgba(cleaned ? std::span<const std::uint8_t>(*cleaned) : bytes, budget, image);
  if (outcome != detail::StbOutcome::ok) return decoder_failure(outcome, "PNG");
  return image;
}

base::Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
    return decode_png_bytes(bytes);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decode_jpeg_bytes(bytes);
  return fail("tanınmayan biçim (yalnızca PNG ve JPEG okunur)");
}

base::Result<RgbaImage> decode_base64_image(std::string_view text) {
  return decode_image_bytes(base64_decode(text));
}

RgbaImage box_shrink_rgba(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                          std::uint32_t fx, std::uint32_t fy) {
  TAVRIN_ASSERT(fx >= 1 && fy >= 1);
  TAVRIN_ASSERT(pixels.size() / 4 / (w == 0 ? 1 : w) >= h);
  RgbaImage out;
  out.width = std::max<std::uint32_t>(1, w / fx + (w % fx != 0));
  out.height = std::max<std::uint32_t>(1, h / fy + (h % fy != 0));
  out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
  for (std::uint32_t i = 0; i < out.height; ++i) {
    const std::uint32_t row_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(h, std::uint64_t{fy} * i + fy));
    for (std::uint32_t j = 0; j < out.width; ++j) {
      const std::uint32_t col_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(w, std::uint64_t{fx} * j + fx));
      float sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0;
      std::uint32_t n = 0;
      for (std::uint64_t y = std::uint64_t{fy} * i; y < row_end; ++y) {
        const std::uint8_t* p = pixels.data() + (y * w + std::uint64_t{fx} * j) * 4;
        for (std::uint64_t x = std::uint64_t{fx} * j; x < col_end; ++x, p += 4) {
          const float t = static_cast<float>(p[3]) / 255.0f;
          sum_a += t;
          ++n;
          sum_r += static_cast<float>(p[0]) * t;
          sum_g += static_cast<float>(p[1]) * t;
          sum_b += static_cast<float>(p[2]) * t;
        }
      }
      if (!(sum_a > 1e-6f)) continue;
      std::uint8_t* o = out.pixels.data() + (std::size_t{i} * out.width + j) * 4;
      const auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
      o[0] = channel(sum_r / sum_a);
      o[1] = channel(sum_g / sum_a);
      o[2] = channel(sum_b / sum_a);
      o[3] = channel(std::round(sum_a / static_cast<float>(n) * 255.0f));
    }
  }
  return out;
}

}  // namespace snapshot
