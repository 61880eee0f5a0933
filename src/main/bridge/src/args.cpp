// Argument decoding. The JSON reader's own conversions are not used for
// numbers: get<uint64_t>() turns -1 into 18446744073709551615 and
// get<int64_t>() turns 1.5 into 1. Each kind decides by the type in which
// the reader stored the number (unsigned, negative integer, or float: any
// number written with a fraction or an exponent).
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bridge/call.h"

namespace tavrin_app {
namespace {

using Json = nlohmann::json;
using value_t = Json::value_t;

// Formats either integer kind exactly. The branch on the stored type is needed because get_ref
// throws when asked for a type other than the stored one. 24 characters are enough: the longest
// texts, 18446744073709551615 and -9223372036854775808, take 20. to_chars writes no terminating
// zero, so the length comes from the returned end.
std::string integer_text(const Json& v) {
  char buf[24];
  const char* end = v.type() == value_t::number_unsigned
                        ? std::to_chars(buf, buf + sizeof buf, v.get_ref<const Json::number_unsigned_t&>()).ptr
                        : std::to_chars(buf, buf + sizeof buf, v.get_ref<const Json::number_integer_t&>()).ptr;
  return std::string(buf, static_cast<std::size_t>(end - buf));
}

// Shortest text that reads back as the same double. A whole number such as 2.0 comes out as "2",
// so ".0" is added to keep it from looking like an integer in the message; "1.5" and "1e+300"
// already show what they are.
std::string float_text(double d) {
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, d).ptr;
  std::string text(buf, static_cast<std::size_t>(end - buf));
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// What was found, for a detail. A string is named by its type only: its
// text may be a PIN or a private path, and details reach logs and dialogs.
std::string describe(const Json& v) {
  switch (v.type()) {
    case value_t::null: return "null";
    case value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case value_t::number_unsigned:
    case value_t::number_integer: return "integer `" + integer_text(v) + "`";
    case value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case value_t::string: return "a string";
    case value_t::array: return "a sequence";
    case value_t::object: return "a map";
    default: return "an unknown value";
  }
}

// An optional kind has the wording of its required form, since decode_args settles a null for it
// before any value is read.
std::string_view expected(ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
    case ArgKind::OptString: return "a string";
    case ArgKind::Bool:
    case ArgKind::OptBool: return "a boolean";
    case ArgKind::U64:
    case ArgKind::Index: return "u64";
    case ArgKind::U32:
    case ArgKind::OptU32: return "u32";
    case ArgKind::S64: return "i64";
    case ArgKind::F32:
    case ArgKind::OptF32: return "f32";
    case ArgKind::Strings: return "a sequence of strings";
    case ArgKind::Bytes: return "a sequence of u8";
    case ArgKind::U32s: return "a sequence of u32";
  }
  return "a value";
}

// For a JSON value of the wrong kind: 1.5 given for a u32 reads "invalid type: floating point
// `1.5`, expected u32".
base::Err<std::string> invalid_type(const Json& v, std::string_view want) {
  return base::Err{"invalid type: " + describe(v) + ", expected " + std::string(want)};
}

// For the right kind with a number out of range: -1 given for a u32 reads "invalid value: integer
// `-1`, expected u32".
base::Err<std::string> invalid_value(const Json& v, std::string_view want) {
  return base::Err{"invalid value: " + describe(v) + ", expected " + std::string(want)};
}

// An unsigned integer no larger than `max`.
base::Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view want) {
  switch (v.type()) {
    case value_t::number_unsigned: {
      const std::uint64_t n = v.get_ref<const Json::number_unsigned_t&>();
      if (n > max) return invalid_value(v, want);
      return n;
    }
    case value_t::number_integer: {
      // Stored signed only when written with a minus sign: "-0" is 0.
      const std::int64_t n = v.get_ref<const Json::number_integer_t&>();
      if (n != 0) return invalid_value(v, want);
      return std::uint64_t{0};
    }
    // Floats end here even when whole: 2.0 is refused as a type error, not converted to 2.
    default: return invalid_type(v, want);
  }
}

// Both integer kinds must be accepted, because the reader stores 5 as unsigned and -5 as signed.
base::Result<std::int64_t> read_signed(const Json& v) {
  switch (v.type()) {
    case value_t::number_integer: return static_cast<std::int64_t>(v.get_ref<const Json::number_integer_t&>());
    case value_t::number_unsigned: {
      const std::uint64_t n = v.get_ref<const Json::number_unsigned_t&>();
      // Tested before the cast: 9223372036854775808 would otherwise turn into the lowest negative
      // number.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return invalid_value(v, "i64");
      return static_cast<std::int64_t>(n);
    }
    default: return invalid_type(v, "i64");
  }
}

// The nearest float. Converting a double outside the float range is
// undefined behaviour, so the range is tested first: from the midpoint
// between FLT_MAX and 2^128 on, the nearest float is the infinity (the tie
// goes to the infinity, FLT_MAX's last bit being odd); below it FLT_MAX.
float nearest_float(double d) {
  // This is 2^128 - 2^103, halfway between FLT_MAX (2^128 - 2^104) and 2^128.
  constexpr double kToInfinity = 0x1.ffffffp127;
  const double magnitude = std::fabs(d);
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // A number too large for a float is not an error: 1e39 is passed on as infinity, so a handler
  // can receive a value that is not finite.
  if (magnitude >= kToInfinity) return d > 0 ? kInfinity : -kInfinity;
  if (magnitude > FLT_MAX) return d > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(d);
}

// Integers are accepted as well as floats, so 12 and 12.0 give the same result. They need no range
// test, the largest u64 being far below FLT_MAX, but may lose precision: 16777217 becomes
// 16777216.
base::Result<float> read_f32(const Json& v) {
  switch (v.type()) {
    case value_t::number_unsigned: return static_cast<float>(v.get_ref<const Json::number_unsigned_t&>());
    case value_t::number_integer: return static_cast<float>(v.get_ref<const Json::number_integer_t&>());
    case value_t::number_float: return nearest_float(v.get_ref<const Json::number_float_t&>());
    default: return invalid_type(v, "f32");
  }
}

base::Result<std::string> read_string(const Json& v, bool path) {
  if (!v.is_string()) return invalid_type(v, "a string");
  const std::string& text = v.get_ref<const std::string&>();
  // JSON can carry U+0000 as an escape, and system calls that take zero-terminated paths would
  // stop there and act on a shorter path. The message leaves out the text, as describe does.
  if (path && text.find('\0') != std::string::npos) {
    return base::Err{std::string("invalid value: a string containing U+0000, expected a path")};
  }
  return text;
}

// Reads an array with `read` for each element and gives up at the first bad one, so no partial
// list is returned. The index in the error counts from 0: [1, 300] read as bytes gives "element 1:
// invalid value: integer `300`, expected u8". An empty array gives an empty list.
template <class T, class Read>
base::Result<std::vector<T>> read_list(const Json& v, ArgKind kind, Read&& read) {
  if (!v.is_array()) return invalid_type(v, expected(kind));
  std::vector<T> items;
  items.reserve(v.size());
  std::size_t i = 0;
  for (const Json& element : v) {
    auto item = read(element);
    if (!item.ok()) return base::Err{"element " + std::to_string(i) + ": " + item.error()};
    items.push_back(std::move(item).value());
    ++i;
  }
  return items;
}

// Picks the reader for the declared kind and wraps the result in the variant type that the
// matching Args getter later asks for; the two must change together. A null arriving here belongs
// to a required argument and is refused as a type error.
base::Result<ArgValue> read_value(const Json& v, const ArgSpec& arg) {
  switch (arg.kind) {
    case ArgKind::String:
    case ArgKind::OptString: return ArgValue(TRY(read_string(v, arg.path)));
    case ArgKind::Bool:
    case ArgKind::OptBool:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      return ArgValue(v.get<bool>());
    case ArgKind::U64:
    case ArgKind::Index: return ArgValue(TRY(read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64")));
    case ArgKind::U32:
    case ArgKind::OptU32:
      // The limit is checked before the narrowing cast, so 4294967296 is an error and does not
      // become 0.
      return ArgValue(
          static_cast<std::uint32_t>(TRY(read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32"))));
    case ArgKind::S64: return ArgValue(TRY(read_signed(v)));
    case ArgKind::F32:
    case ArgKind::OptF32: return ArgValue(TRY(read_f32(v)));
    // The path rule of the argument applies to each string in the list.
    case ArgKind::Strings:
      return ArgValue(
          TRY(read_list<std::string>(v, arg.kind, [&](const Json& e) { return read_string(e, arg.path); })));
    case ArgKind::Bytes:
      return ArgValue(TRY(read_list<std::uint8_t>(v, arg.kind, [](const Json& e) -> base::Result<std::uint8_t> {
        // Bounded to 255 before the cast: 256 is refused where a bare cast would store 0.
        return static_cast<std::uint8_t>(TRY(read_unsigned(e, 255, "u8")));
      })));
    case ArgKind::U32s:
      return ArgValue(TRY(read_list<std::uint32_t>(v, arg.kind, [](const Json& e) -> base::Result<std::uint32_t> {
        return static_cast<std::uint32_t>(TRY(read_unsigned(e, std::numeric_limits<std::uint32_t>::max(), "u32")));
      })));
  }
  // Reached only by a kind that no case above names.
  return invalid_type(v, "a value");
}

// Puts the key and command in front of a detail, for example "invalid args `width_px` for command
// `recent_thumb`: invalid type: a string, expected u32".
std::string argument_error(const CommandSpec& spec, const ArgSpec& arg, std::string_view detail) {
  std::string text = "invalid args `";
  text += arg.key;
  text += "` for command `";
  text += spec.name;
  text += "`: ";
  text += detail;
  return text;
}

}  // namespace

// Finds a value by its key's position in the spec: values_ holds one entry per declared argument
// in the same order. `a` and `b` are the kinds the getter accepts, equal when it accepts just one.
// An unknown key or another kind throws, because it means that the handler and the command table
// disagree; bad input from the caller was already refused in decode_args.
const ArgValue& Args::at(std::string_view key, ArgKind a, ArgKind b) const {
  if (spec_ != nullptr) {
    for (std::size_t i = 0; i < spec_->args.size(); ++i) {
      const ArgSpec& arg = spec_->args[i];
      if (arg.key != key) continue;
      if (arg.kind != a && arg.kind != b) break;
      return values_.at(i);
    }
  }
  throw std::logic_error("argüman okunamadı: " + std::string(key));
}

// The reference points into this Args and must not be kept after it is gone. The same holds for
// the list getters below.
const std::string& Args::string(std::string_view key) const {
  return std::get<std::string>(at(key, ArgKind::String, ArgKind::String));
}
bool Args::boolean(std::string_view key) const { return std::get<bool>(at(key, ArgKind::Bool, ArgKind::Bool)); }
// Serves two declared kinds, since U64 and Index are both decoded to a 64-bit unsigned value.
std::uint64_t Args::u64(std::string_view key) const {
  return std::get<std::uint64_t>(at(key, ArgKind::U64, ArgKind::Index));
}
std::uint32_t Args::u32(std::string_view key) const {
  return std::get<std::uint32_t>(at(key, ArgKind::U32, ArgKind::U32));
}
std::int64_t Args::s64(std::string_view key) const {
  return std::get<std::int64_t>(at(key, ArgKind::S64, ArgKind::S64));
}
float Args::f32(std::string_view key) const { return std::get<float>(at(key, ArgKind::F32, ArgKind::F32)); }

// An absent key and an explicit null both give nullopt, while an empty string is a given value.
// The view points into this Args, so copy the text to keep it longer.
std::optional<std::string_view> Args::optional_string(std::string_view key) const {
  const ArgValue& v = at(key, ArgKind::OptString, ArgKind::OptString);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::string_view(std::get<std::string>(v));
}
// Keeps "not given" apart from a given false, so the handler can choose its own default.
std::optional<bool> Args::optional_bool(std::string_view key) const {
  const ArgValue& v = at(key, ArgKind::OptBool, ArgKind::OptBool);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::get<bool>(v);
}
std::optional<float> Args::optional_f32(std::string_view key) const {
  const ArgValue& v = at(key, ArgKind::OptF32, ArgKind::OptF32);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::get<float>(v);
}
std::optional<std::uint32_t> Args::optional_u32(std::string_view key) const {
  const ArgValue& v = at(key, ArgKind::OptU32, ArgKind::OptU32);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::get<std::uint32_t>(v);
}
const std::vector<std::string>& Args::strings(std::string_view key) const {
  return std::get<std::vector<std::string>>(at(key, ArgKind::Strings, ArgKind::Strings));
}
const std::vector<std::uint8_t>& Args::bytes(std::string_view key) const {
  return std::get<std::vector<std::uint8_t>>(at(key, ArgKind::Bytes, ArgKind::Bytes));
}
const std::vector<std::uint32_t>& Args::u32s(std::string_view key) const {
  return std::get<std::vector<std::uint32_t>>(at(key, ArgKind::U32s, ArgKind::U32s));
}

// Decodes the arguments in the order of the spec and stops at the first bad one, which the error
// names. Keys that the spec does not declare are ignored.
base::Result<Args> decode_args(const CommandSpec& spec, const Body& body) {
  // With nothing declared the body is not looked at, so bytes or broken JSON pass. Raw-body
  // commands depend on this, as their rows declare no arguments.
  if (spec.args.empty()) return Args(spec, {});
  if (body.is_bytes()) {
    // No key can be looked up in a bytes payload, so the first argument is blamed, even if it is
    // optional.
    const ArgSpec& first = spec.args[0];
    return base::Err{argument_error(spec, first,
                                    "command " + std::string(spec.name) + " expected a value for key " +
                                        std::string(first.key) + " but the IPC call used a bytes payload")};
  }
  // Text that is not JSON, and JSON that is not an object, hold no keys.
  const Json parsed = Json::parse(body.json_text(), nullptr, false);
  // Parsing runs with exceptions off, so bad text gives a discarded value to test here. A command
  // with only optional arguments, such as pick_file, still decodes from such a body, with its
  // values not given.
  const bool is_object = !parsed.is_discarded() && parsed.is_object();

  std::vector<ArgValue> values;
  values.reserve(spec.args.size());
  for (const ArgSpec& arg : spec.args) {
    const auto found = is_object ? parsed.find(arg.key) : parsed.end();
    if (!is_object || found == parsed.end()) {
      if (is_optional(arg.kind)) {
        // The empty entry must be stored: Args::at pairs values with arguments by index, and
        // skipping one would shift those after it.
        values.emplace_back();
        continue;
      }
      return base::Err{argument_error(
          spec, arg, "command " + std::string(spec.name) + " missing required key " + std::string(arg.key))};
    }
    // Only an optional argument may be null. For a required one the null goes on to read_value and
    // becomes "invalid type: null, expected ...".
    if (is_optional(arg.kind) && found->is_null()) {
      values.emplace_back();
      continue;
    }
    auto value = read_value(*found, arg);
    if (!value.ok()) return base::Err{argument_error(spec, arg, value.error())};
    values.push_back(std::move(value).value());
  }
  return Args(spec, std::move(values));
}

}  // namespace tavrin_app
