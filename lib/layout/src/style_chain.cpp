// Named-style inheritance over the element tree.
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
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

std::optional<bool> read_flag(std::string_view text) { return udf_model::parse_flag(text); }
std::optional<std::string> read_name(std::string text) { return text; }

// The value the chain gives `key`, parsed; none when it gives none or one
// that `parse` refuses.
template <typename Parse>
auto chain_value(ChainValues::Chain& chain, std::size_t key, Parse parse) -> decltype(parse(std::string())) {
  if (const std::optional<std::string>& text = chain.get(key)) return parse(*text);
  return std::nullopt;
}

const ChainValues::Chain::RunFill& ChainValues::Chain::run_fill() {
  if (!run_fill_) {
    RunFill f;
    f.family = chain_value(*this, key_index("family"), read_name);
    f.size = chain_value(*this, key_index("size"), udf_model::parse_length);
    f.bold = chain_value(*this, key_index("bold"), read_flag);
    f.italic = chain_value(*this, key_index("italic"), read_flag);
    f.underline = chain_value(*this, key_index("underline"), read_flag);
    f.strikethrough = chain_value(*this, key_index("strikethrough"), read_flag);
    f.superscript = chain_value(*this, key_index("superscript"), read_flag);
    f.subscript = chain_value(*this, key_index("subscript"), read_flag);
    f.foreground = chain_value(*this, key_index("foreground"), udf_model::Color::from_udf_int);
    f.background = chain_value(*this, key_index("background"), udf_model::Color::from_udf_int);
    run_fill_ = std::move(f);
  }
  return *run_fill_;
}

// What a paragraph and its runs take from their style chains: each field
// still at its unset value takes the chain's value, when the chain gives one
// that reads (non-finite lengths count as unreadable, as they do for
// attributes read from the file). The one list of fields is walked by an
// operation that either fills them or learns, without writing, whether
// filling would change any; `op(field, unset, value)` returns true to stop
// the walk, and `value()` gives the chain's value as an optional.
template <typename Run, typename Op>
bool walk_run(Run& run, ChainValues& chains, std::string_view para_style, const Op& op) {
  const ChainValues::Chain::RunFill& f = chains.of(own_style_name(run.attrs, para_style)).run_fill();
  auto& s = run.style;
  static const CharStyle base = CharStyle::default_style();
  const auto given = [](const auto& value) { return [&value]() -> const auto& { return value; }; };
  return op(s.family, base.family, given(f.family)) || op(s.size, base.size, given(f.size)) ||
         op(s.bold, base.bold, given(f.bold)) || op(s.italic, base.italic, given(f.italic)) ||
         op(s.underline, base.underline, given(f.underline)) ||
         op(s.strikethrough, base.strikethrough, given(f.strikethrough)) ||
         op(s.superscript, base.superscript, given(f.superscript)) ||
         op(s.subscript, base.subscript, given(f.subscript)) ||
         op(s.foreground, base.foreground, given(f.foreground)) ||
         op(s.background, base.background, given(f.background));
}

template <typename Paragraph, typename Op>
bool walk_paragraph(Paragraph& p, ChainValues& chains, std::string_view default_name, const Op& op) {
  const std::string_view name = own_style_name(p.attrs, default_name);
  ChainValues::Chain& chain = chains.of(name);
  // the chain's text for `key`, parsed only when a field asks for it
  const auto from = [&chain](std::size_t key, auto parse) {
    return [&chain, key, parse] { return chain_value(chain, key, parse); };
  };
  constexpr auto length = udf_model::parse_length;
  if (op(p.alignment, udf_model::Paragraph::kAlignLeft, from(key_index("Alignment"), udf_model::parse_alignment)) ||
      op(p.left_indent, 0.0f, from(key_index("LeftIndent"), length)) ||
      op(p.right_indent, 0.0f, from(key_index("RightIndent"), length)) ||
      op(p.first_line_indent, 0.0f, from(key_index("FirstLineIndent"), length)) ||
      op(p.space_above, 0.0f, from(key_index("SpaceAbove"), length)) ||
      op(p.space_below, 0.0f, from(key_index("SpaceBelow"), length)) ||
      op(p.line_spacing, 0.0f, from(key_index("LineSpacing"), length)) ||
      op(p.hanging, 0.0f, from(key_index("Hanging"), length))) {
    return true;
  }
  for (auto& in : p.inlines) {
    if (auto* run = in.run(); run != nullptr && walk_run(*run, chains, name, op)) return true;
  }
  return false;
}

// Whether filling `field` with `value` changes it; floats bit for bit, so
// that a chain's -0 still counts as a change of a 0.
template <typename T>
bool differs(const T& field, const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(field) != std::bit_cast<std::uint32_t>(value);
  } else {
    return !(field == value);
  }
}

// Fills every field still unset; never stops the walk.
constexpr auto fill_unset = [](auto& field, const auto& unset, const auto& value) {
  if (field != unset) return false;
  if (auto&& v = value()) field = std::move(*v);
  return false;
};

// Stops the walk at the first field that filling would change.
constexpr auto fill_changes = [](const auto& field, const auto& unset, const auto& value) {
  using T = std::remove_cvref_t<decltype(field)>;
  if (field != unset) return false;
  const auto& v = value();
  return v.has_value() && differs(field, static_cast<T>(*v));
};

void resolve_paragraph(udf_model::Paragraph& p, ChainValues& chains, std::string_view default_name) {
  walk_paragraph(p, chains, default_name, fill_unset);
}

// Whether resolve_paragraph would change anything of the paragraph.
bool paragraph_changes(const udf_model::Paragraph& p, ChainValues& chains, std::string_view default_name) {
  return walk_paragraph(p, chains, default_name, fill_changes);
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
  // Most elements take nothing from their styles: they are not copied.
  bool changes = false;
  visit_in_order(element, [&](const udf_model::Element& e) {
    const auto* p = e.paragraph();
    if (p != nullptr && !changes) changes = paragraph_changes(*p, *chains_, default_name_);
  });
  if (!changes) return element;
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
