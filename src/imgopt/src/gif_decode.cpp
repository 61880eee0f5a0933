// GIF through giflib, record by record up to the first image only: an
// animation's further frames are never read (slurping the whole file would
// hold every frame in memory at once).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "decoders.h"

namespace tavrin_app::imgopt::detail {

namespace {

// The read position over the file's bytes. It must outlive the giflib handle, which keeps a
// pointer to it.
struct GifSource {
  Bytes bytes;
  std::size_t at = 0;
};

int read_source(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (wanted <= 0) return 0;
  // The position never passes the end, so the subtraction cannot wrap. With 10 bytes left and 255
  // wanted, 10 are copied; at the end the answer is 0, which giflib sees as a short read.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(wanted), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The transparent colour index of a graphic control extension, or -1.
int transparent_index(const GifByteType* block) {
  // giflib puts the block's length in byte 0, so the data starts at byte 1 and index 4 needs a
  // length of at least 4.
  if (block == nullptr || block[0] < 4) return -1;
  // The lowest flag bit says whether the index counts: 4, 1, 10, 0, 7 gives 7, but with flags of 0
  // it gives -1.
  return (block[1] & 1) != 0 ? block[4] : -1;
}

}  // namespace

Decoded decode_gif(Bytes bytes, const DecodeOptions& options) {
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_source, &error));
  if (!gif) return base::Err{DecodeError::Damaged};

  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return base::Err{DecodeError::Damaged};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return base::Err{DecodeError::Damaged};
      // Only the control block just before the first image applies to it.
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(block);
      // The remaining sub-blocks must be read through to the null one before giflib can read the
      // next record type.
      while (block != nullptr)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return base::Err{DecodeError::Damaged};
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    return base::Err{DecodeError::Damaged};  // the end, or an unknown record, before any image
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return base::Err{DecodeError::Damaged};

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    return base::Err{DecodeError::Damaged};
  // A frame's own colour table takes precedence over the global one. The table belongs to the
  // giflib handle.
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return base::Err{DecodeError::Damaged};

  // The canvas is the logical screen, grown to hold the frame; what the frame
  // leaves uncovered is transparent.
  const std::uint32_t width = std::max<std::uint32_t>(gif->SWidth, std::uint32_t(frame.Left) + frame.Width);
  // A frame 50 high at top 70 on a screen 100 high gives a canvas of 120, so every row written
  // below lies inside it.
  const std::uint32_t height = std::max<std::uint32_t>(gif->SHeight, std::uint32_t(frame.Top) + frame.Height);
  const bool covers = frame.Left == 0 && frame.Top == 0 && std::uint32_t(frame.Width) == width &&
                      std::uint32_t(frame.Height) == height;
  Picture picture;
  picture.format = PictureFormat::Gif;
  // An alpha channel is needed for a transparent index and also for a frame that leaves part of
  // the canvas bare.
  picture.channels = transparent >= 0 || !covers ? 4 : 3;
  if (!fits(width, height, picture.channels, options.max_bytes)) return base::Err{DecodeError::TooLarge};
  picture.width = width;
  picture.height = height;
  // Zero fill makes the area outside the frame transparent, as its alpha stays 0.
  picture.pixels.assign(picture.row_bytes() * height, 0);

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  const auto put_row = [&](std::uint32_t y) {
    std::uint8_t* out = picture.pixels.data() + (static_cast<std::size_t>(frame.Top) + y) * picture.row_bytes() +
                        std::size_t{std::uint32_t(frame.Left)} * picture.channels;
    for (const GifPixelType index : line) {
      // An index past the colour table is drawn black instead of reading beyond the table.
      const bool in_map = index < map->ColorCount;
      const GifColorType colour = in_map ? map->Colors[index] : GifColorType{0, 0, 0};
      out[0] = colour.Red;
      out[1] = colour.Green;
      out[2] = colour.Blue;
      // Without a transparent index the value is -1, which no pixel index equals, so the whole
      // frame is opaque.
      if (picture.channels == 4) out[3] = index == transparent ? 0 : 255;
      out += picture.channels;
    }
  };
  const auto read_line = [&] { return DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_ERROR; };
  const std::uint32_t frame_height = static_cast<std::uint32_t>(frame.Height);
  // Interlaced rows arrive in four passes, and y is where each belongs. For a height of 10 the
  // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  if (frame.Interlace) {
    static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::uint32_t y = kStart[pass]; y < frame_height; y += kStep[pass]) {
        if (!read_line()) return base::Err{DecodeError::Damaged};
        put_row(y);
      }
  } else {
    for (std::uint32_t y = 0; y < frame_height; ++y) {
      // A failed row discards the whole picture, so a truncated file never yields a partly filled
      // one.
      if (!read_line()) return base::Err{DecodeError::Damaged};
      put_row(y);
    }
  }
  return picture;
}

}  // namespace tavrin_app::imgopt::detail
