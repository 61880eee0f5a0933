// TIFF through libtiff's RGBA interface, first directory only. The library
// delivers 8-bit RGBA whatever the file holds (16-bit samples are cut to 8
// bits); the layout is then narrowed back to what the file had: grey or
// colour, with or without alpha.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "decoders.h"

namespace tavrin_app::imgopt::detail {

namespace {

// Decodes a TIFF held in memory into a Picture. decode_tiff opens the data through callbacks that
// share one TiffSource: the I/O procedures move its position and the error handler sets its flag.
// The size is checked against the byte limit before the RGBA raster is allocated, and the raster
// is then narrowed pixel by pixel. The flag is tested after opening and after reading the raster,
// in addition to libtiff's own results.
struct TiffSource {
  Bytes bytes;
  // May lie past the end after a seek; read_proc then delivers nothing.
  std::uint64_t at = 0;
  bool failed = false;  // libtiff reported an error
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t wanted) {
  auto* source = static_cast<TiffSource*>(handle);
  if (wanted <= 0 || source->at >= source->bytes.size()) return 0;
  // A read near the end is cut short: with 10 bytes left, a request for 16 returns 10. The test
  // above keeps this subtraction from wrapping.
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<tmsize_t>(n);
}

// The source is read-only, so every write reports failure.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  else if (whence == SEEK_END) base = source->bytes.size();
  else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
  // Keeps base + offset from wrapping round to a small, valid-looking position.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  source->at = base + offset;
  return source->at;
}

// The source lives in decode_tiff's frame, so there is nothing to close.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Zero means no mapping is available, so libtiff uses read_proc.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<TiffSource*>(user)->failed = true;
  return 1;  // handled: nothing printed
}

// Leaves `failed` alone: a file that only causes warnings still decodes.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

Decoded decode_tiff(Bytes bytes, const DecodeOptions& options) {
  // Declared before `tiff` and so destroyed after it: closing the handle still passes this object
  // to close_proc.
  TiffSource source{bytes};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> open_options(TIFFOpenOptionsAlloc());
  if (!open_options) return base::Err{DecodeError::Damaged};
  // Caps each single allocation inside libtiff, so a damaged count in the file cannot ask for more
  // than the limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(open_options.get(), static_cast<tmsize_t>(options.max_bytes));
  TIFFOpenOptionsSetErrorHandlerExtR(open_options.get(), on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(open_options.get(), on_warning, &source);
  // "m": read through the procedures above, never a memory map.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &source, read_proc, write_proc, seek_proc,
                                                           close_proc, size_proc, map_proc, unmap_proc,
                                                           open_options.get()));
  if (!tiff || source.failed) return base::Err{DecodeError::Damaged};

  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      width == 0 || height == 0)
    return base::Err{DecodeError::Damaged};
  // Four bytes per pixel is the raster's size; the narrowed picture has at most 4 channels and is
  // never larger.
  if (!fits(width, height, 4, options.max_bytes)) return base::Err{DecodeError::TooLarge};
  char message[1024];
  // libtiff writes its reason here, so the buffer is required although the text is not used.
  if (!TIFFRGBAImageOK(tiff.get(), message)) return base::Err{DecodeError::Unsupported};

  std::uint16_t samples = 1, photometric = PHOTOMETRIC_RGB, extra_count = 0;
  std::uint16_t* extra_kinds = nullptr;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  // Only the first extra sample counts, and only when it is marked as alpha; one of unspecified
  // meaning adds no channel.
  const bool alpha = extra_count > 0 && extra_kinds != nullptr &&
                     (extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA || extra_kinds[0] == EXTRASAMPLE_UNASSALPHA);
  // One grey sample plus the extras: grey with alpha has samples 2 = 1 + 1. Palette pictures count
  // as colour.
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                    samples == 1 + extra_count;

  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  // Top-left orientation puts the top row first, where libtiff's plain RGBA call would start at
  // the bottom. The final 1 makes it stop at the first error.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1) || source.failed)
    return base::Err{DecodeError::Damaged};

  Picture picture;
  picture.format = PictureFormat::Tiff;
  picture.width = width;
  picture.height = height;
  picture.channels = static_cast<std::uint8_t>((grey ? 1 : 3) + (alpha ? 1 : 0));
  picture.pixels.resize(picture.row_bytes() * height);
  std::uint8_t* out = picture.pixels.data();
  for (const std::uint32_t abgr : raster) {
    std::uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
    const std::uint32_t a = TIFFGetA(abgr);
    // The RGBA interface premultiplies by alpha; PNG stores colours straight.
    if (alpha && a != 0 && a != 255) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    // For grey files libtiff sets red, green and blue alike, with white-is-zero files already
    // inverted, so red alone carries the value.
    if (grey) {
      *out++ = static_cast<std::uint8_t>(r);
    } else {
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
    }
    if (alpha) *out++ = static_cast<std::uint8_t>(a);
  }
  return picture;
}

}  // namespace tavrin_app::imgopt::detail
