// What travels over the bridge: the body of a call, the reply, the
// caller's context, and the arguments decoded from the body.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "bridge/command_table.h"
#include "bridge/records.h"

namespace tavrin_app {

// The argument body as the page sent it: JSON text (an object of named
// arguments) or a byte array.
class Body {
 public:
  static Body json(std::string text) { return Body(std::move(text)); }
  static Body bytes(std::vector<std::uint8_t> data) { return Body(std::move(data)); }

  bool is_bytes() const { return std::holds_alternative<std::vector<std::uint8_t>>(data_); }
  // The JSON text; empty for a byte body.
  std::string_view json_text() const;
  // The bytes; empty for a JSON body.
  std::span<const std::uint8_t> byte_view() const;

 private:
  explicit Body(std::string text) : data_(std::move(text)) {}
  explicit Body(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

  std::variant<std::string, std::vector<std::uint8_t>> data_;
};

// One answer to one call: a JSON value, raw bytes, or an error text that the
// page receives as the rejection of its call.
class Reply {
 public:
  enum class Kind : std::uint8_t { Json, Bytes, Error };

  static Reply null() { return json("null"); }
  static Reply of_bool(bool value);
  static Reply of_int(std::int64_t value);
  static Reply of_uint(std::uint64_t value);
  static Reply of_text(std::string_view value);
  static Reply of_optional_text(const std::optional<std::string>& value);
  template <class Record>
  static Reply of_record(const Record& value) {
    return json(to_json(value));
  }
  // JSON text written by the caller with the writers of json_writer.h.
  static Reply json(std::string text) { return Reply(Kind::Json, std::move(text)); }
  static Reply bytes(std::vector<std::uint8_t> data);
  // The message goes to the page unchanged, except that invalid UTF-8 in it
  // becomes U+FFFD.
  static Reply error(std::string_view message);

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  // The JSON text, or the error message.
  const std::string& text() const { return text_; }
  const std::vector<std::uint8_t>& byte_data() const { return bytes_; }

 private:
  Reply(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::vector<std::uint8_t> bytes_;
};

// The origin of the page the program loads; the one allowed by default.
inline constexpr std::string_view kAppOrigin = "tavrin://app";

// What the shell knows about the caller.
struct Context {
  explicit Context(std::string origin_of_page = {}, void* window_handle = nullptr, void* app_handle = nullptr)
      : origin(std::move(origin_of_page)), window(window_handle), app(app_handle) {}

  // The origin of the calling page (scheme and host, "tavrin://app").
  std::string origin;
  // The shell's handles (the calling window, the application), for the
  // commands that declare them; opaque here.
  void* window = nullptr;
  void* app = nullptr;
};

// One decoded argument: none (an optional kind absent or null) or the value.
// Index and u64 share std::uint64_t.
using ArgValue = std::variant<std::monostate, std::string, bool, std::uint64_t, std::uint32_t, std::int64_t, float,
                              std::vector<std::string>, std::vector<std::uint8_t>, std::vector<std::uint32_t>>;

// The decoded arguments of one call, read by key. Asking for a key the
// command does not declare, or with the wrong kind, is a programming error
// and throws std::logic_error (the caller then answers an internal error).
class Args {
 public:
  Args() = default;
  Args(const CommandSpec& spec, std::vector<ArgValue> values) : spec_(&spec), values_(std::move(values)) {}

  const std::string& string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;  // u64 and index
  std::uint32_t u32(std::string_view key) const;
  std::int64_t s64(std::string_view key) const;
  float f32(std::string_view key) const;
  std::optional<std::string_view> optional_string(std::string_view key) const;
  std::optional<bool> optional_bool(std::string_view key) const;
  std::optional<float> optional_f32(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  const std::vector<std::string>& strings(std::string_view key) const;
  const std::vector<std::uint8_t>& bytes(std::string_view key) const;
  const std::vector<std::uint32_t>& u32s(std::string_view key) const;

 private:
  const ArgValue& at(std::string_view key, ArgKind a, ArgKind b) const;

  const CommandSpec* spec_ = nullptr;
  std::vector<ArgValue> values_;
};

// Decodes the arguments that `spec` declares from `body`, in the row's
// order; the first that fails gives the page's error text
// "invalid args `{key}` for command `{name}`: {detail}".
base::Result<Args> decode_args(const CommandSpec& spec, const Body& body);

}  // namespace tavrin_app
