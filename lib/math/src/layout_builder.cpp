#include "layout_builder.h"

#include <cmath>
#include <cstring>

namespace math {

void MathLayout::append_into(float dx, float dy, MathLayout& target) const {
  if (&target == this) {  // appending to itself: copy first, the vectors grow as they are read
    const MathLayout copy = *this;
    copy.append_into(dx, dy, target);
    return;
  }
  const auto base = static_cast<std::uint32_t>(target.path_steps.size());
  target.path_steps.insert(target.path_steps.end(), path_steps.begin(), path_steps.end());
  target.glyphs.reserve(target.glyphs.size() + glyphs.size());
  for (GlyphItem g : glyphs) {
    g.x += dx;
    g.y += dy;
    target.glyphs.push_back(g);
  }
  target.rules.reserve(target.rules.size() + rules.size());
  for (Rule r : rules) {
    r.x += dx;
    r.y += dy;
    target.rules.push_back(r);
  }
  target.carets.reserve(target.carets.size() + carets.size());
  for (CaretStop c : carets) {
    c.path.offset += base;
    c.x += dx;
    c.top += dy;
    c.bottom += dy;
    target.carets.push_back(c);
  }
  target.slots.reserve(target.slots.size() + slots.size());
  for (SlotBox s : slots) {
    s.path.offset += base;
    s.x += dx;
    s.y += dy;
    target.slots.push_back(s);
  }
}

namespace detail {

namespace {

// Built-in constant record, in the order of font::MathConstants.
constexpr float kBuiltin[] = {0.73f,   0.6f,    0.2856f, 0.2041f, 0.3711f, 0.1563f, 0.3662f, 0.1167f,
                              0.2246f, 0.1465f, 0.3735f, 0.0649f, 0.2441f, 0.0649f, 0.6055f, 0.459f,
                              0.376f,  0.1953f, 0.5859f, 0.5029f, 0.0649f, 0.0649f, 0.0649f, 0.1685f,
                              0.0649f, 0.0649f, 0.0811f, 0.0649f, 0.0649f, 0.0649f, -0.3125f, 0.65f};
static_assert(sizeof(kBuiltin) == sizeof(font::MathConstants));

// The context's constants with every value that is not finite replaced by
// the built-in one, and a script scale outside (0, 1] too: a face's 0 % would
// make scripts vanish, a negative one mirror them, and 32 767 % grow them
// 327-fold a level.
font::MathConstants usable(const font::MathConstants& given) {
  float values[std::size(kBuiltin)];
  std::memcpy(values, &given, sizeof values);
  for (std::size_t i = 0; i < std::size(kBuiltin); ++i) {
    if (!std::isfinite(values[i])) values[i] = kBuiltin[i];
  }
  font::MathConstants out;
  std::memcpy(&out, values, sizeof values);
  if (!(out.script_percent_scale_down > 0 && out.script_percent_scale_down <= 1)) {
    out.script_percent_scale_down = kBuiltin[0];
  }
  return out;
}

}  // namespace

Builder::Builder(const MathContext& context, std::span<const PathStep> path)
    : context_(context), constants_(usable(context.constants)), path_(path.begin(), path.end()) {
  // Room for a formula of a few dozen atoms without regrowing.
  constexpr std::size_t kTypical = 64;
  nodes_.reserve(2 * kTypical);
  out_.glyphs.reserve(kTypical);
  glyph_nodes_.reserve(kTypical);
  out_.carets.reserve(kTypical);
  caret_nodes_.reserve(kTypical);
  pens_.reserve(kTypical);
  nodes_.push_back({});
}

std::uint32_t Builder::node(std::uint32_t parent) {
  nodes_.push_back({parent, 0, 0});
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void Builder::place(std::uint32_t node, float dx, float dy) {
  nodes_[node].dx = dx;
  nodes_[node].dy = dy;
}

void Builder::glyph(std::uint32_t node, const GlyphItem& item) {
  out_.glyphs.push_back(item);
  glyph_nodes_.push_back(node);
}

void Builder::rule(std::uint32_t node, const Rule& rule) {
  out_.rules.push_back(rule);
  rule_nodes_.push_back(node);
}

void Builder::caret(std::uint32_t at, PathRef path, std::uint32_t index, float x, float top, float bottom) {
  out_.carets.push_back({path, index, x, top, bottom});
  caret_nodes_.push_back(at);
}

void Builder::slot(std::uint32_t at, PathRef path, const SlotBox& box) {
  SlotBox s = box;
  s.path = path;
  out_.slots.push_back(s);
  slot_nodes_.push_back(at);
}

PathRef Builder::current_path() {
  const PathRef ref{static_cast<std::uint32_t>(out_.path_steps.size()), static_cast<std::uint32_t>(path_.size())};
  out_.path_steps.insert(out_.path_steps.end(), path_.begin(), path_.end());
  return ref;
}

void Builder::import(std::uint32_t node, const MathLayout& layout) {
  const std::size_t glyphs = out_.glyphs.size();
  const std::size_t rules = out_.rules.size();
  const std::size_t carets = out_.carets.size();
  const std::size_t slots = out_.slots.size();
  layout.append_into(0, 0, out_);
  glyph_nodes_.resize(glyphs + layout.glyphs.size(), node);
  rule_nodes_.resize(rules + layout.rules.size(), node);
  caret_nodes_.resize(carets + layout.carets.size(), node);
  slot_nodes_.resize(slots + layout.slots.size(), node);
}

MathLayout Builder::finish(Box box) {
  // Parents precede their children, so one forward pass turns offsets from
  // the parent into offsets from the root, in place.
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const Node& parent = nodes_[nodes_[i].parent];
    nodes_[i].dx += parent.dx;
    nodes_[i].dy += parent.dy;
  }
  struct Offset {
    float x, y;
  };
  const auto at = [this](std::uint32_t node) { return Offset{nodes_[node].dx, nodes_[node].dy}; };
  // Offsets start from +0, so adding them also turns every -0 coordinate
  // into +0; the other numbers get the same with `canonical`. Zeros must
  // agree in sign: the module's compiler may answer max(-0, 0) with +0 where
  // the native program keeps -0.
  auto canonical = [](float v) { return v + 0.0f; };
  for (std::size_t i = 0; i < out_.glyphs.size(); ++i) {
    GlyphItem& g = out_.glyphs[i];
    g.x += at(glyph_nodes_[i]).x;
    g.y += at(glyph_nodes_[i]).y;
    g.size = canonical(g.size);
    g.scale_y = canonical(g.scale_y);
    g.band = canonical(g.band);
  }
  for (std::size_t i = 0; i < out_.rules.size(); ++i) {
    Rule& r = out_.rules[i];
    r.x += at(rule_nodes_[i]).x;
    r.y += at(rule_nodes_[i]).y;
    r.width = canonical(r.width);
    r.height = canonical(r.height);
  }
  for (std::size_t i = 0; i < out_.carets.size(); ++i) {
    const Offset o = at(caret_nodes_[i]);
    out_.carets[i].x += o.x;
    out_.carets[i].top += o.y;
    out_.carets[i].bottom += o.y;
  }
  for (std::size_t i = 0; i < out_.slots.size(); ++i) {
    out_.slots[i].x += at(slot_nodes_[i]).x;
    out_.slots[i].y += at(slot_nodes_[i]).y;
  }
  out_.width = canonical(box.width);
  out_.ascent = canonical(box.ascent);
  out_.descent = canonical(box.descent);
  return std::move(out_);
}

}  // namespace detail

font::MathConstants builtin_math_constants() {
  font::MathConstants out;
  std::memcpy(&out, detail::kBuiltin, sizeof out);
  return out;
}

}  // namespace math
