#include "udf_model/tab_stop.h"

#include "base/number_text.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace udf_model {
namespace {

// Splits off the text up to the next `separator` (or the end); returns none
// once the whole text has been taken.
class Fields {
 public:
  Fields(std::string_view text, char separator) : rest_(text), separator_(separator) {}

  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const auto cut = rest_.find(separator_);
    const auto field = rest_.substr(0, cut);
    if (cut == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(cut + 1);
    }
    return field;
  }

 private:
  std::string_view rest_;
  char separator_;
  bool done_ = false;
};

std::uint8_t align_code(std::string_view field) {
  const auto value = base::parse_int<std::int64_t>(trim_white_space(field));
  if (!value) return TabStop::kLeft;
  switch (*value) {
    case TabStop::kRight:
    case TabStop::kCentre:
    case TabStop::kDecimal:
    case TabStop::kBar:
      return static_cast<std::uint8_t>(*value);
    default:
      return TabStop::kLeft;
  }
}

}  // namespace

std::vector<TabStop> TabStop::parse_tab_set(std::string_view text) {
  std::vector<TabStop> stops;
  Fields items(text, ',');
  while (const auto item = items.next()) {
    Fields fields(*item, ':');
    // A position that is not finite would poison every comparison the layout
    // makes between stops, so such an item is dropped like an unreadable one.
    const auto position = parse_length(trim_white_space(*fields.next()));
    if (!position) continue;
    TabStop stop{.position = *position};
    if (const auto align = fields.next()) stop.align = align_code(*align);
    if (const auto leader = fields.next())
      stop.leader = base::parse_int<std::uint8_t>(trim_white_space(*leader)).value_or(0);
    stops.push_back(stop);
  }
  return stops;
}

void append_tab_set(std::string& out, std::span<const TabStop> stops) {
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) out += ',';
    append_number(out, stops[i].position);
    out += ':';
    append_decimal(out, stops[i].align);
    out += ':';
    append_decimal(out, stops[i].leader);
  }
}

std::string format_tab_set(std::span<const TabStop> stops) {
  std::string out;
  append_tab_set(out, stops);
  return out;
}

}  // namespace udf_model
