// The text helpers of the HTML and RTF copies (Editor::selected_html,
// Editor::selected_rtf): numbers, escaping, list elements and the links and
// characters other programs may be handed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor_core {

// A length in points for HTML: within 0.005 of a whole number that number
// ("12", also for 12.004; "0" for -0.001), otherwise two decimals without
// trailing zeros ("12.5", "10.25"). The two decimals round the float's exact
// value to the nearest, an exact tie to the even digit (0.125 gives "0.12",
// 0.375 "0.38"). NaN and infinities count as 0; huge values are written in
// full, never cast.
std::string fmt_pt(float value);

// Text for element content, UTF-8: tab as "&#9;", line feeds and carriage
// returns dropped, the second and later spaces of a run as "&nbsp;", and
// "&", "<", ">" escaped. Characters an HTML parser refuses (C0 controls but
// tab, DEL, C1 controls, surrogates, noncharacters, values past U+10FFFF)
// become U+FFFD one for one.
std::string html_escape_pre(std::u32string_view text);
// An attribute value (UTF-8 in, UTF-8 out): "&", the double quote, "<" and
// ">" escaped, refused characters as above (and line feeds, carriage
// returns) as U+FFFD.
std::string html_escape_attr(std::string_view text);
// A font family as the text of a CSS string in single quotes: backslash and
// "'" escaped with a backslash, control characters dropped. Still to be
// attribute-escaped.
std::string css_string_body(std::string_view family);

// The link of a run as other programs may get it: the address without what
// URL parsers drop (outer spaces and controls, inner tabs and line breaks)
// when its scheme is http, https or mailto (any case) or it has none (no ":"
// before the first "/", "\", "?" or "#", as "www..." addresses are stored);
// none for every other scheme and for an empty address.
std::optional<std::string> exportable_link(std::string_view url);

// Closes the open list and opens the wanted one ("ul" or "ol") when they
// differ; the wanted one becomes the open one.
void sync_list(std::string& out, std::optional<std::string_view>& open, std::optional<std::string_view> wanted);

// x × scale rounded half away from zero as a signed 32-bit RTF parameter,
// saturating; NaN and infinities count as 0.
std::int32_t rtf_scaled(float x, double scale);

}  // namespace editor_core
