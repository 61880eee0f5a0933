// Named-style inheritance over the element tree.
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "element_tree.h"
#include "layout/style.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

using udf_model::CharStyle;
using udf_model::NamedStyle;

constexpr std::string_view kResolverKey = "resolver";

const NamedStyle* find_style(std::span<const NamedStyle> styles, std::string_view name) {
  for (const NamedStyle& s : styles) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string_view own_style_name(const udf_model::AttrMap& attrs, std::string_view fallback) {
  const auto it = attrs.find(kResolverKey);
  return it != attrs.end() ? std::string_view(it->second) : fallback;
}

// The keys a run or a paragraph takes from its style chain.
constexpr std::string_view kKeys[] = {
    "family",     "size",       "bold",      "italic",     "underline",       "strikethrough",
    "superscript", "subscript", "foreground", "background", "Alignment",      "LeftIndent",
    "RightIndent", "FirstLineIndent", "SpaceAbove", "SpaceBelow", "LineSpacing", "Hanging"};
constexpr std::size_t kKeyCount = std::size(kKeys);

constexpr std::size_t key_index(std::string_view key) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (kKeys[i] == key) return i;
  return kKeyCount;
}

// What each style name's chain gives for each key, looked up once per name
// and key: a document names few styles but has many runs.
class ChainValues {
 public:
  explicit ChainValues(std::span<const NamedStyle> styles) : styles_(styles) {}

  // The values of one name's chain.
  class Chain {
   public:
    const std::optional<std::string>& get(std::size_t key) {
      if (!known_[key]) {
        value_[key] = resolve_chain_attr(styles_, name_, kKeys[key]);
        known_[key] = true;
      }
      return value_[key];
    }

    // What the chain gives a run's unset fields, read once: a document has
    // many runs and few styles.
    struct RunFill {
      std::optional<std::string> family;
      std::optional<float> size;
      std::optional<bool> bold, italic, underline, strikethrough, superscript, subscript;
      std::optional<udf_model::Color> foreground, background;
    };
    const RunFill& run_fill();

   private:
    friend class ChainValues;
    std::span<const NamedStyle> styles_;
    std::string name_;
    std::array<std::optional<std::string>, kKeyCount> value_;
    std::array<bool, kKeyCount> known_{};
    std::optional<RunFill> run_fill_;
  };

  // Stays valid while the memo lives (map nodes do not move).
  Chain& of(std::string_view name) {
    if (last_ != nullptr && last_->name_ == name) return *last_;
    auto it = by_name_.find(name);
    if (it == by_name_.end()) {
      it = by_name_.emplace(std::string(name), Chain{}).first;
      it->second.styles_ = styles_;
      it->second.name_ = std::string(name);
    }
    last_ = &it->second;
    return *last_;
  }

 private:
  std::span<const NamedStyle> styles_;
  std::map<std::string, Chain, std::less<>> by_name_;
  Chain* last_ = nullptr;
};

// Fills `field` from the style chain's `key` while it still equals `unset`;
// `parse` turns the text into an optional value, and a text it refuses leaves
// the field alone. Non-finite lengths count as unreadable, as they do for
// attributes read from the file.
template <std::size_t Key, typename T, typename Parse>
void fill_unset(T& field, const T& unset, ChainValues::Chain& chain, Parse parse) {
  if (field != unset) return;
  if (const std::optional<std::string>& text = chain.get(Key)) {
    if (auto value = parse(*text)) field = std::move(*value);
  }
}

std::optional<bool> read_flag(std::string_view text) { return udf_model::parse_flag(text); }
std::optional<std::string> read_name(std::string text) { return text; }

// The value the chain gives `key`, parsed; none when it gives none or one
// that `parse` refuses.
template <std::size_t Key, typename Parse>
auto chain_value(ChainValues::Chain& chain, Parse parse) -> decltype(parse(std::string())) {
  if (const std::optional<std::string>& text = chain.get(Key)) return parse(*text);
  return std::nullopt;
}

const ChainValues::Chain::RunFill& ChainValues::Chain::run_fill() {
  if (!run_fill_) {
    RunFill f;
    f.family = chain_value<key_index("family")>(*this, read_name);
    f.size = chain_value<key_index("size")>(*this, udf_model::parse_length);
    f.bold = chain_value<key_index("bold")>(*this, read_flag);
    f.italic = chain_value<key_index("italic")>(*this, read_flag);
    f.underline = chain_value<key_index("underline")>(*this, read_flag);
    f.strikethrough = chain_value<key_index("strikethrough")>(*this, read_flag);
    f.superscript = chain_value<key_index("superscript")>(*this, read_flag);
    f.subscript = chain_value<key_index("subscript")>(*this, read_flag);
    f.foreground = chain_value<key_index("foreground")>(*this, udf_model::Color::from_udf_int);
    f.background = chain_value<key_index("background")>(*this, udf_model::Color::from_udf_int);
    run_fill_ = std::move(f);
  }
  return *run_fill_;
}

// A field still at its default takes the chain's value, when it has one.
template <typename T>
void fill_default(T& field, const T& unset, const std::optional<T>& value) {
  if (value && field == unset) field = *value;
}

void resolve_run(udf_model::Inline::Run& run, ChainValues& chains, std::string_view para_style) {
  const ChainValues::Chain::RunFill& f = chains.of(own_style_name(run.attrs, para_style)).run_fill();
  CharStyle& s = run.style;
  static const CharStyle base = CharStyle::default_style();
  fill_default(s.family, base.family, f.family);
  fill_default(s.size, base.size, f.size);
  fill_default(s.bold, base.bold, f.bold);
  fill_default(s.italic, base.italic, f.italic);
  fill_default(s.underline, base.underline, f.underline);
  fill_default(s.strikethrough, base.strikethrough, f.strikethrough);
  fill_default(s.superscript, base.superscript, f.superscript);
  fill_default(s.subscript, base.subscript, f.subscript);
  fill_default(s.foreground, base.foreground, f.foreground);
  fill_default(s.background, base.background, f.background);
}

void resolve_paragraph(udf_model::Paragraph& p, ChainValues& chains, std::string_view default_name) {
  const std::string_view name = own_style_name(p.attrs, default_name);
  ChainValues::Chain& chain = chains.of(name);
  fill_unset<key_index("Alignment")>(p.alignment, udf_model::Paragraph::kAlignLeft, chain,
                                     udf_model::parse_alignment);
  fill_unset<key_index("LeftIndent")>(p.left_indent, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("RightIndent")>(p.right_indent, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("FirstLineIndent")>(p.first_line_indent, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("SpaceAbove")>(p.space_above, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("SpaceBelow")>(p.space_below, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("LineSpacing")>(p.line_spacing, 0.0f, chain, udf_model::parse_length);
  fill_unset<key_index("Hanging")>(p.hanging, 0.0f, chain, udf_model::parse_length);
  for (udf_model::Inline& in : p.inlines) {
    if (auto* run = in.run()) resolve_run(*run, chains, name);
  }
}

}  // namespace

std::optional<std::string> resolve_chain_attr(std::span<const NamedStyle> styles, std::string_view name,
                                              std::string_view key) {
  std::string_view current = name;
  for (int step = 0; step < kMaxStyleChain; ++step) {
    const NamedStyle* style = find_style(styles, current);
    if (style == nullptr) return std::nullopt;
    if (const auto it = style->attrs.find(key); it != style->attrs.end()) return it->second;
    if (!style->resolver) return std::nullopt;
    current = *style->resolver;
  }
  return std::nullopt;
}

class ElementStyleResolver::Chains : public ChainValues {
 public:
  using ChainValues::ChainValues;
};

ElementStyleResolver::ElementStyleResolver(std::span<const NamedStyle> styles, std::string_view default_name)
    : chains_(std::make_unique<Chains>(styles)), default_name_(default_name) {}

ElementStyleResolver::~ElementStyleResolver() = default;

const udf_model::Element& ElementStyleResolver::resolved(const udf_model::Element& element) {
  scratch_ = element;
  visit_in_order(std::span<udf_model::Element>(&scratch_, 1), [&](udf_model::Element& e) {
    if (auto* p = e.paragraph()) resolve_paragraph(*p, *chains_, default_name_);
  });
  return scratch_;
}

void resolve_elements(std::vector<udf_model::Element>& elements, std::span<const NamedStyle> styles,
                      std::string_view default_name) {
  ChainValues chains(styles);
  visit_in_order(std::span<udf_model::Element>(elements), [&](udf_model::Element& element) {
    if (auto* p = element.paragraph()) resolve_paragraph(*p, chains, default_name);
  });
}

}  // namespace layout
