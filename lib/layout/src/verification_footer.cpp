// The verification footer: its QR code, text line and rule, the same on
// every page.
#include "layout/verification_footer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "layout/qr.h"
#include "layout/style.h"
#include "shape/shape.h"

// Build settings (see the top-level CMakeLists.txt).
#ifndef TAVRIN_CITIZEN_PORTAL_URL
#error "TAVRIN_CITIZEN_PORTAL_URL must be defined by the build"
#endif
#ifndef TAVRIN_VERIFICATION_URL
#error "TAVRIN_VERIFICATION_URL must be defined by the build"
#endif

namespace layout {

namespace {

// The portal address goes between this text and kTextAfterPortal, and the three are shaped as one
// piece; the id follows in its own font and size.
constexpr std::string_view kTextBefore = "UYAP Bilişim Sistemindeki bu dokümana ";
constexpr std::string_view kTextAfterPortal = " adresinden  ";
constexpr std::string_view kTextAfterId = "  ile erişebilirsiniz.";
constexpr std::string_view kTextFamily = "Times New Roman";
constexpr std::string_view kIdFamily = "Consolas";
constexpr float kTextSize = 7.0f;
constexpr float kIdSize = 10.0f;

// QR code: four light modules around the symbol and at least 51 pt a side,
// in whole points, kept 1.7 % of the page width from the right edge.
constexpr int kQuietModules = 4;
constexpr int kMinQrSide = 51;
constexpr float kQrRightShare = 17.0f / 1000.0f;
// The text's baseline and the rule above it, from the page bottom.
constexpr float kBaselineRise = 4.0f;
constexpr float kRuleRise = 13.0f;
constexpr float kRuleWidth = 1.0f;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct QrPlacement {
  std::vector<Fill> fills;
  // Stays at the largest float when there is no symbol, so no glyph is dropped and the rule runs
  // the full width of the text.
  float left = std::numeric_limits<float>::max();  // QX: glyphs end at or before it
};

// Works in whole points so that modules meet without gaps. A symbol of 21 modules needs 29 with
// its margin, so the side is 51, a module 1 and the inset (51 - 21) / 2 = 15. With 45 modules the
// side grows to 53 and the inset is 4.
QrPlacement place_qr(const qr::QrCode& code, float page_width, float page_height) {
  const int n = static_cast<int>(code.size);
  const int side = std::max(n + 2 * kQuietModules, kMinQrSide);
  const int module = side / (n + 2 * kQuietModules);
  const int inset = (side - module * n) / 2;
  QrPlacement out;
  const float s = static_cast<float>(side);
  // On a page 595 wide the margin is 10.115 cut to 10, so a side of 51 starts at 534.
  out.left = page_width - s - std::trunc(page_width * kQrRightShare);
  const float top = page_height - s;
  // The white square comes first, because the dark modules are painted over it.
  out.fills.push_back({out.left, top, s, s, kWhite});
  const float m = static_cast<float>(module);
  for (std::uint32_t r = 0; r < code.size; ++r) {
    std::uint32_t c = 0;
    // Neighbouring dark modules in a row merge into one rectangle: three in a row give a single
    // fill three modules wide.
    while (c < code.size) {
      if (!code.dark(r, c)) {
        ++c;
        continue;
      }
      const std::uint32_t c0 = c;
      while (c < code.size && code.dark(r, c)) ++c;
      out.fills.push_back({out.left + static_cast<float>(c0 * module + inset),
                           top + static_cast<float>(r * module + inset), static_cast<float>(c - c0) * m, m, kBlack});
    }
  }
  return out;
}

struct TextLine {
  std::vector<GlyphRun> runs;
  Rule rule;
};

// Shapes and measures all three parts first, since the centred start depends on their total width,
// then places the glyphs from left to right.
TextLine place_text(std::string_view web_id, std::string_view portal, const FontResolver& resolver, float page_width,
                    float page_height, float qr_left) {
  std::string first(kTextBefore);
  first += portal;
  first += kTextAfterPortal;
  const std::string id = collapse_space_pairs(web_id);
  // These are views into first and id, so both strings must stay unchanged until shaping is done.
  const struct {
    std::string_view text;
    std::string_view family;
    float size;
  } parts[] = {{first, kTextFamily, kTextSize}, {id, kIdFamily, kIdSize}, {kTextAfterId, kTextFamily, kTextSize}};

  struct Shaped {
    std::vector<shape::ShapedGlyph> glyphs;
    float scale = 0;
  };
  Shaped shaped[3];
  float total = 0;
  for (int i = 0; i < 3; ++i) {
    const font::Font& face = resolver.resolve(parts[i].family, false, false);
    shaped[i] = {shape::shape_run(face, parts[i].text), font_scale(face, parts[i].size)};
    for (const auto& g : shaped[i].glyphs) total += static_cast<float>(g.advance) * shaped[i].scale;
  }

  TextLine line;
  // Centred by the full width, even if glyphs are later left out: 300 of text on a page 595 wide
  // starts at 147.5.
  const float x0 = (page_width - total) * 0.5f;
  const float baseline = page_height - kBaselineRise;
  float pen = x0;
  for (int i = 0; i < 3; ++i) {
    GlyphRun run{std::string(parts[i].family), parts[i].size, kBlack, kNoHighlight, false, false, {}, baseline};
    for (const auto& g : shaped[i].glyphs) {
      const float advance = static_cast<float>(g.advance) * shaped[i].scale;
      // Glyphs that would reach into the QR code are left out.
      if (pen + advance <= qr_left) run.glyphs.push_back({kNoOffset, pen, advance, g.glyph});
      // The pen moves on past a dropped glyph too, so later glyphs keep their places and do not
      // slide into the gap.
      pen += advance;
    }
    // A part that lies wholly behind the QR code adds no run.
    if (!run.glyphs.empty()) line.runs.push_back(std::move(run));
  }
  const float rule_y = page_height - kRuleRise;
  line.rule = Rule{x0, rule_y, std::min(x0 + total, qr_left), rule_y, kRuleWidth, kBlack};
  return line;
}

}  // namespace

CourtAddresses build_court_addresses() { return {TAVRIN_CITIZEN_PORTAL_URL, TAVRIN_VERIFICATION_URL}; }

// A code that begins with http, in upper or lower case, is used as it stands; anything else,
// including a code under four characters, is appended to the verification address.
std::string verification_qr_text(std::string_view code, std::string_view verification_address) {
  bool is_address = code.size() >= 4;
  for (std::size_t i = 0; is_address && i < 4; ++i) {
    char c = code[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    is_address = c == "http"[i];
  }
  if (is_address) return std::string(code);
  std::string out(verification_address);
  out += code;
  return out;
}

// Each pair of spaces becomes one, in a single pass from the left, so longer stretches are halved
// rather than reduced to one: two spaces give one, three give two and four give two.
std::string collapse_space_pairs(std::string_view web_id) {
  std::string out;
  out.reserve(web_id.size());
  for (std::size_t i = 0; i < web_id.size(); ++i) {
    out += web_id[i];
    if (web_id[i] == ' ' && i + 1 < web_id.size() && web_id[i + 1] == ' ') ++i;
  }
  return out;
}

// The id and the code are independent: either alone draws its own part, and with neither the pages
// stay untouched. Everything is computed once and copied to each page, so all pages must share the
// given width and height.
void verification_footer(std::span<Page> pages, const udf_model::Document& document,
                         const FontResolver& resolver, float page_width, float page_height,
                         const CourtAddresses& addresses) {
  const std::optional<std::string> web_id = document.uyap_web_id();
  const std::optional<std::string> code = document.uyap_verification_code();
  if (!web_id && !code) return;

  // Placed before the text, which needs its left edge as a limit. If encoding yields no symbol,
  // the fills stay empty and the text is still drawn.
  QrPlacement qr;
  if (code) {
    if (const auto symbol = qr::encode(verification_qr_text(*code, addresses.verification))) {
      qr = place_qr(*symbol, page_width, page_height);
    }
  }
  std::optional<TextLine> line;
  if (web_id) line = place_text(*web_id, addresses.citizen_portal, resolver, page_width, page_height, qr.left);

  for (Page& page : pages) {
    if (line) {
      page.runs.insert(page.runs.end(), line->runs.begin(), line->runs.end());
      page.rules.push_back(line->rule);
    }
    page.overlays.insert(page.overlays.end(), qr.fills.begin(), qr.fills.end());
  }
}

}  // namespace layout
