#include "unicode_tables.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace base::unicode_tools {
namespace {

constexpr char32_t kCodeSpace = 0x110000;
// Characters below this bound are answered from one direct table.
constexpr char32_t kDirectEnd = 0x250;

// The number categories as base::unicode::NumberType counts them.
constexpr std::uint8_t kNd = 1, kNl = 2, kNo = 3;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(sep, from);
    out.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

bool parse_hex(std::string_view s, char32_t& out) {
  s = trim(s);
  if (s.empty() || s.size() > 6) return false;
  char32_t v = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    v = v * 16 + static_cast<char32_t>(d);
  }
  if (v >= kCodeSpace) return false;
  out = v;
  return true;
}

// A sequence of code points separated by spaces.
bool parse_sequence(std::string_view s, std::u32string& out) {
  out.clear();
  for (const std::string_view part : split(trim(s), ' ')) {
    if (trim(part).empty()) continue;
    char32_t c;
    if (!parse_hex(part, c)) return false;
    out.push_back(c);
  }
  return true;
}

bool read_lines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "okunamadı: " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return true;
}

struct Database {
  std::string version;
  std::vector<char32_t> simple_upper = std::vector<char32_t>(kCodeSpace, 0);
  std::vector<char32_t> simple_lower = std::vector<char32_t>(kCodeSpace, 0);
  std::map<char32_t, std::u32string> special_upper, special_lower;
  std::vector<std::uint8_t> number = std::vector<std::uint8_t>(kCodeSpace, 0);
  std::vector<bool> alphabetic = std::vector<bool>(kCodeSpace, false);

  std::u32string full(bool upper, char32_t c) const {
    const auto& special = upper ? special_upper : special_lower;
    if (const auto it = special.find(c); it != special.end()) return it->second;
    const char32_t simple = (upper ? simple_upper : simple_lower)[c];
    return std::u32string(1, simple != 0 ? simple : c);
  }
};

bool read_unicode_data(const std::string& folder, Database& db, std::string& error) {
  std::vector<std::string> lines;
  if (!read_lines(folder + "/UnicodeData.txt", lines, error)) return false;
  char32_t range_first = 0;
  bool in_range = false;
  for (const std::string& line : lines) {
    if (trim(line).empty()) continue;
    const auto f = split(line, ';');
    char32_t c;
    if (f.size() < 15 || !parse_hex(f[0], c)) {
      error = "UnicodeData.txt: bozuk satır: " + line;
      return false;
    }
    const std::string_view name = f[1];
    const std::string_view category = f[2];
    std::uint8_t kind = 0;
    if (category == "Nd") kind = kNd;
    if (category == "Nl") kind = kNl;
    if (category == "No") kind = kNo;
    if (name.size() > 8 && name.substr(name.size() - 8) == ", First>") {
      range_first = c;
      in_range = true;
      continue;
    }
    const char32_t first = in_range && name.size() > 7 && name.substr(name.size() - 7) == ", Last>" ? range_first : c;
    in_range = false;
    for (char32_t x = first; x <= c; ++x) db.number[x] = kind;
    char32_t m;
    if (!trim(f[12]).empty()) {
      if (!parse_hex(f[12], m)) {
        error = "UnicodeData.txt: bozuk büyük harf: " + line;
        return false;
      }
      db.simple_upper[c] = m;
    }
    if (!trim(f[13]).empty()) {
      if (!parse_hex(f[13], m)) {
        error = "UnicodeData.txt: bozuk küçük harf: " + line;
        return false;
      }
      db.simple_lower[c] = m;
    }
  }
  return true;
}

bool read_special_casing(const std::string& folder, Database& db, std::string& error) {
  std::vector<std::string> lines;
  if (!read_lines(folder + "/SpecialCasing.txt", lines, error)) return false;
  for (const std::string& line : lines) {
    const std::string_view body = trim(std::string_view(line).substr(0, line.find('#')));
    if (body.empty()) continue;
    const auto f = split(body, ';');
    // code; lower; title; upper; [conditions;] — only the entries without
    // conditions apply to every text.
    if (f.size() < 5) {
      error = "SpecialCasing.txt: bozuk satır: " + line;
      return false;
    }
    if (!trim(f[4]).empty()) continue;
    char32_t c;
    std::u32string lower, upper;
    if (!parse_hex(f[0], c) || !parse_sequence(f[1], lower) || !parse_sequence(f[3], upper)) {
      error = "SpecialCasing.txt: bozuk satır: " + line;
      return false;
    }
    db.special_lower[c] = lower;
    db.special_upper[c] = upper;
  }
  return true;
}

bool read_alphabetic(const std::string& folder, Database& db, std::string& error) {
  std::vector<std::string> lines;
  if (!read_lines(folder + "/DerivedCoreProperties.txt", lines, error)) return false;
  const std::string_view prefix = "# DerivedCoreProperties-";
  for (const std::string& line : lines) {
    if (db.version.empty() && line.rfind(prefix, 0) == 0) {
      const std::string_view rest = std::string_view(line).substr(prefix.size());
      db.version = std::string(rest.substr(0, rest.find(".txt")));
    }
    const std::string_view body = trim(std::string_view(line).substr(0, line.find('#')));
    if (body.empty()) continue;
    const auto f = split(body, ';');
    if (f.size() < 2 || trim(f[1]) != "Alphabetic") continue;
    const std::string_view range = trim(f[0]);
    char32_t first, last;
    const std::size_t dots = range.find("..");
    if (dots == std::string_view::npos) {
      if (!parse_hex(range, first)) {
        error = "DerivedCoreProperties.txt: bozuk satır: " + line;
        return false;
      }
      last = first;
    } else if (!parse_hex(range.substr(0, dots), first) || !parse_hex(range.substr(dots + 2), last) ||
               last < first) {
      error = "DerivedCoreProperties.txt: bozuk satır: " + line;
      return false;
    }
    for (char32_t x = first; x <= last; ++x) db.alphabetic[x] = true;
  }
  if (db.version.empty()) {
    error = "DerivedCoreProperties.txt: sürüm satırı yok";
    return false;
  }
  return true;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(c));
  return buf;
}

// Writes `items` comma-separated, `per_line` to a line.
void write_list(std::ostringstream& out, const std::vector<std::string>& items, std::size_t per_line) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    out << (i % per_line == 0 ? "    " : " ") << items[i] << ",";
    if (i % per_line == per_line - 1 || i + 1 == items.size()) out << "\n";
  }
}

// The case mappings from kDirectEnd on that are one character other than
// the character itself, as ranges: a run of consecutive characters with one
// delta (stride 1), or of every other character with one delta while the
// ones between have no mapping (stride 2, the alternating case pairs).
std::vector<std::string> case_ranges(const Database& db, bool upper) {
  std::vector<std::int64_t> delta(kCodeSpace, 0);
  for (char32_t c = kDirectEnd; c < kCodeSpace; ++c) {
    const std::u32string m = db.full(upper, c);
    if (m.size() == 1) delta[c] = static_cast<std::int64_t>(m[0]) - static_cast<std::int64_t>(c);
  }
  std::vector<std::string> out;
  for (char32_t c = kDirectEnd; c < kCodeSpace;) {
    const std::int64_t d = delta[c];
    if (d == 0) {
      ++c;
      continue;
    }
    char32_t last = c;
    unsigned stride = 1;
    if (c + 1 < kCodeSpace && delta[c + 1] == d) {
      while (last + 1 < kCodeSpace && delta[last + 1] == d) ++last;
    } else if (c + 2 < kCodeSpace && delta[c + 1] == 0 && delta[c + 2] == d) {
      stride = 2;
      while (last + 2 < kCodeSpace && delta[last + 1] == 0 && delta[last + 2] == d) last += 2;
    }
    out.push_back("{" + hex(c) + ", " + hex(last) + ", " + std::to_string(d) + ", " + std::to_string(stride) + "}");
    c = last + 1;
  }
  return out;
}

std::vector<std::string> expansions(const Database& db, bool upper) {
  std::vector<std::string> out;
  for (char32_t c = 0; c < kCodeSpace; ++c) {
    const std::u32string m = db.full(upper, c);
    if (m.size() <= 1) continue;
    std::string item = "{" + hex(c) + ", {";
    for (std::size_t i = 0; i < 3; ++i) item += (i ? ", " : "") + hex(i < m.size() ? m[i] : 0);
    item += "}, " + std::to_string(m.size()) + "}";
    out.push_back(item);
  }
  return out;
}

}  // namespace

std::string make_unicode_tables(const std::string& folder, std::string& error) {
  Database db;
  if (!read_unicode_data(folder, db, error) || !read_special_casing(folder, db, error) ||
      !read_alphabetic(folder, db, error))
    return {};
  for (const auto& [c, m] : db.special_upper) {
    if (m.empty() || m.size() > 3) {
      error = "SpecialCasing.txt: " + hex(c) + " büyük harfi 1-3 karakter değil";
      return {};
    }
  }
  for (const auto& [c, m] : db.special_lower) {
    if (m.empty() || m.size() > 3) {
      error = "SpecialCasing.txt: " + hex(c) + " küçük harfi 1-3 karakter değil";
      return {};
    }
  }

  std::ostringstream out;
  out << "// Generated by lib/base/tools/make_unicode_tables from the Unicode Character\n"
         "// Database "
      << db.version
      << " (Debian's unicode-data): do not edit. Included by unicode.cpp.\n\n"
         "inline constexpr std::string_view kDataVersion = \""
      << db.version << "\";\n\n";

  // Direct table: upper, lower (one character, or the character itself with
  // the expansion flag set), flags.
  std::vector<std::string> direct;
  for (char32_t c = 0; c < kDirectEnd; ++c) {
    const std::u32string up = db.full(true, c), low = db.full(false, c);
    unsigned flags = (db.alphabetic[c] ? 1u : 0u) | (static_cast<unsigned>(db.number[c]) << 1);
    char32_t u = c, l = c;
    if (up.size() == 1) {
      u = up[0];
    } else {
      flags |= 8u;
    }
    if (low.size() == 1) {
      l = low[0];
    } else {
      flags |= 16u;
    }
    if (u > 0xFFFF || l > 0xFFFF) {
      error = "U+" + hex(c) + " doğrudan tabloya sığmıyor";
      return {};
    }
    direct.push_back("{" + hex(u) + ", " + hex(l) + ", " + std::to_string(flags) + "}");
  }
  out << "inline constexpr DirectEntry kDirect[" << direct.size() << "] = {\n";
  write_list(out, direct, 4);
  out << "};\n\n";

  for (const bool upper : {true, false}) {
    const auto ranges = case_ranges(db, upper);
    out << "inline constexpr CaseRange k" << (upper ? "Upper" : "Lower") << "Ranges[" << ranges.size() << "] = {\n";
    write_list(out, ranges, 3);
    out << "};\n\n";
    const auto longer = expansions(db, upper);
    out << "inline constexpr Expansion k" << (upper ? "Upper" : "Lower") << "Expansions[" << longer.size()
        << "] = {\n";
    write_list(out, longer, 2);
    out << "};\n\n";
  }

  std::vector<std::string> alpha;
  for (char32_t c = kDirectEnd; c < kCodeSpace;) {
    if (!db.alphabetic[c]) {
      ++c;
      continue;
    }
    char32_t last = c;
    while (last + 1 < kCodeSpace && db.alphabetic[last + 1]) ++last;
    alpha.push_back("{" + hex(c) + ", " + hex(last) + "}");
    c = last + 1;
  }
  out << "inline constexpr Range kAlphabetic[" << alpha.size() << "] = {\n";
  write_list(out, alpha, 5);
  out << "};\n\n";

  std::vector<std::string> numbers;
  for (char32_t c = kDirectEnd; c < kCodeSpace;) {
    const std::uint8_t kind = db.number[c];
    if (kind == 0) {
      ++c;
      continue;
    }
    char32_t last = c;
    while (last + 1 < kCodeSpace && db.number[last + 1] == kind) ++last;
    numbers.push_back("{" + hex(c) + ", " + hex(last) + ", " + std::to_string(kind) + "}");
    c = last + 1;
  }
  out << "inline constexpr NumberRange kNumbers[" << numbers.size() << "] = {\n";
  write_list(out, numbers, 4);
  out << "};\n";
  return out.str();
}

}  // namespace base::unicode_tools
