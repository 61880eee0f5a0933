// tavrin-emf: draws EMF pictures for the Tavrin editor, one after another,
// as long as the editor keeps asking.
//
// Copyright (C) the Tavrin developers. This program is free software; you
// can redistribute it and/or modify it under the terms of the GNU General
// Public License version 2 as published by the Free Software Foundation.
// It is distributed WITHOUT ANY WARRANTY; see the GNU General Public License
// (on Debian: /usr/share/common-licenses/GPL-2) for more details.
//
// libemf2svg turns the metafile into SVG and librsvg draws that with cairo.
// The editor talks to this program only through its standard input and
// output:
//
//   request: "EMFQ", width, height (u32), length (u64), the metafile's bytes
//   answer:  "EMFA", status (u32: 0 picture, 1 refused), width, height (u32),
//            then for a picture width × height × 3 bytes, rows top down,
//            red, green, blue
//
// all numbers little-endian. A request is read whole before it is answered.
// A request that breaks the protocol ends the program; a metafile that
// cannot be drawn is refused. Nothing is ever written to standard output
// but answers: the libraries' output is sent to /dev/null.

#include <cairo.h>
#include <emf2svg.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kMaxSide = 2400;
constexpr std::uint32_t kStatusPicture = 0;
constexpr std::uint32_t kStatusRefused = 1;

int g_in = -1;
int g_out = -1;

// Reads exactly n bytes: 1 done, 0 end of input before the first byte,
// -1 end of input or error after it.
int read_full(void* into, std::size_t n) {
  auto* p = static_cast<unsigned char*>(into);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(g_in, p + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return got == 0 ? 0 : -1;
    }
  }
  return 1;
}

bool skip(std::uint64_t n) {
  unsigned char buffer[65536];
  while (n > 0) {
    const std::size_t chunk = n < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer;
    if (read_full(buffer, chunk) != 1) return false;
    n -= chunk;
  }
  return true;
}

bool write_full(const void* from, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(from);
  while (n > 0) {
    const ssize_t w = write(g_out, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::uint32_t u32_at(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::int32_t i32_at(const unsigned char* p) { return static_cast<std::int32_t>(u32_at(p)); }
void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool answer(std::uint32_t status, std::uint32_t width, std::uint32_t height, const unsigned char* rgb) {
  unsigned char h[16] = {'E', 'M', 'F', 'A'};
  put_u32(h + 4, status);
  put_u32(h + 8, width);
  put_u32(h + 12, height);
  if (!write_full(h, sizeof h)) return false;
  return status != kStatusPicture || write_full(rgb, std::size_t{width} * height * 3);
}

std::int32_t to_i32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

// Where the picture frame lies in the metafile's device units, and the
// matching clip rectangle written over the header's bounds.
struct Placement {
  double x0, y0, x1, y1;                  // the frame
  std::int32_t left, top, right, bottom;  // the bounds handed to libemf2svg
};

// The frame of the header (hundredths of a millimetre) in device units,
// through the reference device's size in pixels and millimetres.
bool place(const unsigned char* emf, std::size_t n, Placement& out) {
  if (n < 88 || u32_at(emf) != 1 || u32_at(emf + 4) < 88 || std::memcmp(emf + 40, " EMF", 4) != 0) return false;
  const double dev_cx = i32_at(emf + 72), dev_cy = i32_at(emf + 76);
  const double mm_cx = i32_at(emf + 80), mm_cy = i32_at(emf + 84);
  if (dev_cx <= 0 || dev_cy <= 0 || mm_cx <= 0 || mm_cy <= 0) return false;
  const double ux = dev_cx / (mm_cx * 100.0), uy = dev_cy / (mm_cy * 100.0);
  out.x0 = i32_at(emf + 24) * ux;
  out.y0 = i32_at(emf + 28) * uy;
  out.x1 = i32_at(emf + 32) * ux;
  out.y1 = i32_at(emf + 36) * uy;
  // libemf2svg puts the SVG's origin at the bounds' corner and clips to
  // them. Windows ignores the bounds when it plays a metafile, and writers
  // leave them empty or stale: they are replaced by the frame with a margin
  // of two units, so that only the bitmap's edges clip.
  out.left = to_i32(std::floor(std::fmin(out.x0, out.x1)) - 2);
  out.top = to_i32(std::floor(std::fmin(out.y0, out.y1)) - 2);
  out.right = to_i32(std::ceil(std::fmax(out.x0, out.x1)) + 2);
  out.bottom = to_i32(std::ceil(std::fmax(out.y0, out.y1)) + 2);
  return true;
}

char* to_svg(unsigned char* emf, std::size_t n, std::size_t& svg_length) {
  char no_namespace[] = "";
  generatorOptions options{};
  options.nameSpace = no_namespace;
  options.verbose = false;
  options.emfplus = false;  // Windows plays only the EMF records of dual files
  options.svgDelimiter = true;
  char* svg = nullptr;
  svg_length = 0;
  const int ok = emf2svg(reinterpret_cast<char*>(emf), n, &svg, &svg_length, &options);
  if (ok == 0 || svg == nullptr || svg_length == 0) {
    std::free(svg);
    return nullptr;
  }
  return svg;
}

// Draws the SVG with the frame stretched over the whole bitmap on white,
// as Windows plays a metafile into a rectangle.
bool draw(const char* svg, std::size_t svg_length, const Placement& at, std::uint32_t width,
          std::uint32_t height, unsigned char* rgb) {
  GInputStream* stream = g_memory_input_stream_new_from_data(svg, static_cast<gssize>(svg_length), nullptr);
  // No base file: nothing but data: addresses can be loaded. The size
  // limits of the XML parser are lifted because embedded bitmaps come as
  // long data: addresses; memory and time are bounded by the editor.
  RsvgHandle* handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, nullptr);
  g_object_unref(stream);
  if (handle == nullptr) return false;

  double svg_w = static_cast<double>(at.right) - at.left, svg_h = static_cast<double>(at.bottom) - at.top;
  double intrinsic_w = 0, intrinsic_h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &intrinsic_w, &intrinsic_h) && intrinsic_w > 0 &&
      intrinsic_h > 0) {
    svg_w = intrinsic_w;
    svg_h = intrinsic_h;
  }

  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Bitmap x = (device x − frame left) × width / frame width, where the
  // SVG's x is device x − bounds left. A frame without extent maps one
  // device unit to one pixel.
  const double fw = at.x1 - at.x0, fh = at.y1 - at.y0;
  cairo_scale(cr, fw != 0 ? width / fw : 1.0, fh != 0 ? height / fh : 1.0);
  cairo_translate(cr, at.left - at.x0, at.top - at.y0);
  const RsvgRectangle viewport{0, 0, svg_w, svg_h};
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height; ++y) {
      const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);  // 0x00RRGGBB in the machine's order
        *rgb++ = static_cast<unsigned char>(pixel >> 16);
        *rgb++ = static_cast<unsigned char>(pixel >> 8);
        *rgb++ = static_cast<unsigned char>(pixel);
      }
    }
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok;
}

bool render(unsigned char* emf, std::size_t n, std::uint32_t width, std::uint32_t height, unsigned char* rgb) {
  Placement at{};
  if (!place(emf, n, at)) return false;
  put_u32(emf + 8, static_cast<std::uint32_t>(at.left));
  put_u32(emf + 12, static_cast<std::uint32_t>(at.top));
  put_u32(emf + 16, static_cast<std::uint32_t>(at.right));
  put_u32(emf + 20, static_cast<std::uint32_t>(at.bottom));
  std::size_t svg_length = 0;
  char* svg = to_svg(emf, n, svg_length);
  if (svg == nullptr) return false;
  const bool ok = draw(svg, svg_length, at, width, height, rgb);
  std::free(svg);
  return ok;
}

// One request and its answer: 1 go on, 0 the editor is done, -1 stop.
int serve_one() {
  unsigned char h[20];
  const int got = read_full(h, sizeof h);
  if (got != 1) return got;
  const std::uint32_t width = u32_at(h + 4), height = u32_at(h + 8);
  const std::uint64_t length = u32_at(h + 12) | std::uint64_t{u32_at(h + 16)} << 32;
  if (std::memcmp(h, "EMFQ", 4) != 0 || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      length >= (std::uint64_t{1} << 32)) {
    return -1;
  }
  auto* emf = static_cast<unsigned char*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
  auto* rgb = static_cast<unsigned char*>(std::malloc(std::size_t{width} * height * 3));
  if (emf == nullptr || rgb == nullptr) {
    std::free(emf);
    std::free(rgb);
    return skip(length) && answer(kStatusRefused, width, height, nullptr) ? 1 : -1;
  }
  if (length > 0 && read_full(emf, static_cast<std::size_t>(length)) != 1) {
    std::free(emf);
    std::free(rgb);
    return -1;
  }
  const bool drawn = render(emf, static_cast<std::size_t>(length), width, height, rgb);
  std::free(emf);
  const bool sent = answer(drawn ? kStatusPicture : kStatusRefused, width, height, rgb);
  std::free(rgb);
  return sent ? 1 : -1;
}

}  // namespace

int main() {
  // The protocol moves to descriptors of its own; standard input and output
  // become /dev/null, so that no library can read a request or write into
  // an answer.
  g_in = fcntl(0, F_DUPFD_CLOEXEC, 3);
  g_out = fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (g_in < 0 || g_out < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) return 1;
  for (;;) {
    const int r = serve_one();
    if (r == 0) return 0;
    if (r < 0) return 2;
  }
}
