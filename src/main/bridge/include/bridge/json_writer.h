// Writing reply records as compact JSON text by hand: keys in the order the
// writer emits them, no blanks, and number and string forms fixed here
// rather than by a general-purpose library (which writes 595.28f as
// 595.280029296875 and throws on invalid UTF-8).
//
//   std::string out;
//   ObjectWriter(out).u64("id", 3).string("name", name).f32("w_pt", w).end();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin_app::json {

// Scalars into a buffer that has room: at most 20 characters for an
// integer, 24 for a float. Each returns the end of what it wrote.
char* put_u64(char* at, std::uint64_t value);
char* put_s64(char* at, std::int64_t value);
// The shortest decimal that reads back as the same float; a whole number
// keeps one decimal zero ("12.0"); NaN and the infinities are null.
char* put_f32(char* at, float value);

void append_null(std::string& out);
void append_bool(std::string& out, bool value);
void append_u64(std::string& out, std::uint64_t value);
void append_s64(std::string& out, std::int64_t value);
void append_f32(std::string& out, float value);

// A JSON string. Invalid UTF-8 (a file name that is not text) becomes
// U+FFFD, one per maximal invalid sequence; control characters are escaped.
void append_string(std::string& out, std::string_view value);

// A list, each element written by `write(out, element)`.
template <class T, class Write>
void append_list(std::string& out, const std::vector<T>& items, Write&& write) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    write(out, item);
  }
  out += ']';
}

// One object, written field by field. Keys are the writer's own constants
// (plain ASCII of at most 40 characters, written as they stand). A scalar
// field goes out in one append, its key and separators with it.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  ObjectWriter& boolean(std::string_view key, bool value) {
    char buf[kRoom];
    char* at = prefix(buf, key);
    at = value ? copy(at, "true") : copy(at, "false");
    return flush(buf, at);
  }
  ObjectWriter& u64(std::string_view key, std::uint64_t value) {
    char buf[kRoom];
    return flush(buf, put_u64(prefix(buf, key), value));
  }
  ObjectWriter& s64(std::string_view key, std::int64_t value) {
    char buf[kRoom];
    return flush(buf, put_s64(prefix(buf, key), value));
  }
  ObjectWriter& f32(std::string_view key, float value) {
    char buf[kRoom];
    return flush(buf, put_f32(prefix(buf, key), value));
  }
  ObjectWriter& optional_f32(std::string_view key, std::optional<float> value) {
    char buf[kRoom];
    char* at = prefix(buf, key);
    return flush(buf, value ? put_f32(at, *value) : copy(at, "null"));
  }
  ObjectWriter& string(std::string_view key, std::string_view value) {
    append_string(field(key), value);
    return *this;
  }
  ObjectWriter& optional_string(std::string_view key, const std::optional<std::string>& value) {
    if (value) return string(key, *value);
    char buf[kRoom];
    return flush(buf, copy(prefix(buf, key), "null"));
  }
  // A nested value: `write(out)` appends it.
  template <class Write>
  ObjectWriter& value(std::string_view key, Write&& write) {
    write(field(key));
    return *this;
  }
  template <class T, class Write>
  ObjectWriter& list(std::string_view key, const std::vector<T>& items, Write&& write) {
    append_list(field(key), items, write);
    return *this;
  }
  void end() {
    if (first_) {
      out_.append("{}", 2);
    } else {
      out_ += '}';
    }
  }

 private:
  static constexpr std::size_t kKeyRoom = 40;
  static constexpr std::size_t kRoom = kKeyRoom + 8 + 24;

  static char* copy(char* at, std::string_view text) {
    for (const char c : text) *at++ = c;
    return at;
  }
  // `{"key":` for the first field, `,"key":` after it.
  char* prefix(char* at, std::string_view key) {
    *at++ = first_ ? '{' : ',';
    first_ = false;
    *at++ = '"';
    at = copy(at, key.substr(0, kKeyRoom));
    *at++ = '"';
    *at++ = ':';
    return at;
  }
  ObjectWriter& flush(const char* buf, const char* end) {
    out_.append(buf, static_cast<std::size_t>(end - buf));
    return *this;
  }
  std::string& field(std::string_view key) {
    char buf[kRoom];
    flush(buf, prefix(buf, key));
    return out_;
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace tavrin_app::json
