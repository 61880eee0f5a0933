/*
 * Each picture function hands a drawing callback to one recorder, which opens a libEMF device
 * context on a scratch file, runs the callback, closes the metafile and returns the file's bytes.
 * A callback sets its mapping before it draws, because coordinates are read in the units in force
 * at that moment. The shapes are written anew for each mapping, so that the same rectangle and
 * disc reach the same millimetres by different routes.
 */
#include "libemf_pictures.h"

#include <functional>
#include <string>

#include "support.h"

// Last: its Windows headers define min and max as macros.
#include <libEMF/emf.h>
#undef min
#undef max

namespace emf_test {
namespace {

// libEMF's reference device: 1024 × 768 pixels on 320 × 240 mm.
constexpr double kDevicePerMm = 3.2;

// The sizes are in hundredths of a millimetre, so 10000 and 5000 give a frame of 100 × 50 mm. The
// static counter gives each recording in the process its own file name.
std::vector<std::uint8_t> record(LONG width_01mm, LONG height_01mm, const std::function<void(HDC)>& draw) {
  static int serial = 0;
  const auto path = scratch() / ("libemf-" + std::to_string(serial++) + ".emf");
  const RECT frame{0, 0, width_01mm, height_01mm};
  HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, "Tavrin test\0\0");
  draw(dc);
  // Closing completes the file, so it must come before the read. Deleting the handle frees the
  // metafile handle and leaves the file on disk.
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  return read_bytes(path);
}

// The mode comes first, since GDI ignores extents in its fixed mappings. For 100 × 50 mm the
// window is 1000 × 500 units and the viewport 320 × 160 pixels.
void tenth_mm_window(HDC dc, double width_mm, double height_mm) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, static_cast<INT>(width_mm * 10), static_cast<INT>(height_mm * 10), nullptr);
  SetViewportExtEx(dc, static_cast<INT>(width_mm * kDevicePerMm), static_cast<INT>(height_mm * kDevicePerMm), nullptr);
}

void no_outline(HDC dc) { SelectObject(dc, CreatePen(PS_NULL, 0, 0)); }

// The two shapes in 0.1 mm units with y downwards, scaled by k.
void draw_shapes(HDC dc, int k = 1) {
  no_outline(dc);
  SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
  Rectangle(dc, 100 * k, 100 * k, 400 * k, 300 * k);
  SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
  Ellipse(dc, 600 * k, 100 * k, 900 * k, 400 * k);
}

}  // namespace

std::string name(Mapping mapping) {
  switch (mapping) {
    case Mapping::anisotropic: return "anisotropic";
    case Mapping::text: return "text";
    case Mapping::lometric: return "lometric";
    case Mapping::himetric: return "himetric";
    case Mapping::scale_world: return "scale_world";
    case Mapping::turn_world: return "turn_world";
  }
  return "?";
}

std::vector<std::uint8_t> shapes_picture(Mapping mapping) {
  return record(10000, 5000, [mapping](HDC dc) {
    switch (mapping) {
      case Mapping::anisotropic:
        tenth_mm_window(dc, 100, 50);
        draw_shapes(dc);
        break;
      case Mapping::text:
        no_outline(dc);
        SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
        // At 3.2 pixels a millimetre, 32..128 is 10..40 mm and 32..96 is 10..30 mm.
        Rectangle(dc, 32, 32, 128, 96);
        SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
        Ellipse(dc, 192, 32, 288, 128);
        break;
      case Mapping::lometric:
      case Mapping::himetric: {
        const int k = mapping == Mapping::lometric ? 1 : 10;
        SetMapMode(dc, mapping == Mapping::lometric ? MM_LOMETRIC : MM_HIMETRIC);
        no_outline(dc);
        SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
        // With y upwards from the top left, everything below it is negative. In himetric, 100 * 10
        // units of 0.01 mm are again 10 mm.
        Rectangle(dc, 100 * k, -100 * k, 400 * k, -300 * k);
        SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
        Ellipse(dc, 600 * k, -100 * k, 900 * k, -400 * k);
        break;
      }
      case Mapping::scale_world: {
        tenth_mm_window(dc, 100, 50);
        // x' = 2x + 100, y' = 2y + 100.
        const XFORM twice{2, 0, 0, 2, 100, 100};
        SetWorldTransform(dc, &twice);
        no_outline(dc);
        SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
        // Doubled and moved by 100, the corner (0, 0) becomes (100, 100) and (150, 100) becomes
        // (400, 300).
        Rectangle(dc, 0, 0, 150, 100);
        SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
        Ellipse(dc, 250, 0, 400, 150);
        break;
      }
      case Mapping::turn_world: {
        tenth_mm_window(dc, 100, 50);
        // x' = -y, y' = x: the shapes are drawn turned the other way.
        const XFORM turn{0, 1, -1, 0, 0, 0};
        SetWorldTransform(dc, &turn);
        no_outline(dc);
        SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
        // The corner (100, -400) turns into (400, 100) and (300, -100) into (100, 300), which is
        // the upright rectangle again.
        Rectangle(dc, 100, -400, 300, -100);
        SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
        Ellipse(dc, 100, -900, 400, -600);
        break;
      }
    }
  });
}

std::vector<std::uint8_t> large_shapes_picture() {
  return record(100000, 50000, [](HDC dc) {
    tenth_mm_window(dc, 1000, 500);
    draw_shapes(dc, 10);
  });
}

std::vector<std::uint8_t> text_picture() {
  return record(10000, 5000, [](HDC dc) {
    tenth_mm_window(dc, 100, 50);
    // A negative height sets the size of the characters without their internal leading: 100 units
    // of 0.1 mm.
    HFONT font = CreateFontA(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Liberation Sans");
    SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    TextOutA(dc, 100, 200, "HHHH", 4);
    SelectObject(dc, CreatePen(PS_SOLID, 10, RGB(0, 128, 0)));
    MoveToEx(dc, 100, 400, nullptr);
    LineTo(dc, 900, 400);
  });
}

}  // namespace emf_test
