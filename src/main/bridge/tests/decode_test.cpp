/*
 * Checks how a command's JSON body becomes typed arguments, and the exact error text when it does
 * not. One group of tests builds a one-argument command for each kind and compares its result,
 * flattened to a line of text, with a table of expectations. The other looks up real commands by
 * name and checks argument order, optional values, bytes payloads and secrecy of the error text.
 * Data goes from a body through decode_args to either an error or an argument set, which is then
 * read with the accessor that fits the declared kind. The expected texts are compared literally,
 * so a change of wording in the decoder shows up here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <limits>
#include <string>

#include "bridge/call.h"

namespace {
using namespace tavrin_app;

// Without a precision, to_chars writes the shortest text that reads back as the same float, so
// 595.28 shows as 595.28 and not with the digits of its binary neighbour. It adds no terminating
// NUL, hence the string is built from the start and end pointers.
std::string float_text(float f) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
}

// A decoded value in one line: "none", "s:abc", "b:true", "u64:5", "u32:5",
// "s64:-5", "f32:1.5", "[...]".
std::string show(const ArgValue& v) {
  // std::visit needs a matching overload for each alternative of ArgValue, so a new alternative
  // that none of these accepts stops the build here. The type tag in the output is what lets a
  // test tell a u32 5 from a u64 5.
  struct Visitor {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(const std::string& s) const { return "s:" + s; }
    std::string operator()(bool b) const { return b ? "b:true" : "b:false"; }
    std::string operator()(std::uint64_t n) const { return "u64:" + std::to_string(n); }
    std::string operator()(std::uint32_t n) const { return "u32:" + std::to_string(n); }
    std::string operator()(std::int64_t n) const { return "s64:" + std::to_string(n); }
    std::string operator()(float f) const { return "f32:" + float_text(f); }
    std::string operator()(const std::vector<std::string>& items) const {
      // A separator follows each item, also the last, so a list holding one empty string shows as
      // [;] and stays distinct from the empty list [].
      std::string out = "[";
      for (const auto& s : items) out += s + ";";
      return out + "]";
    }
    std::string operator()(const std::vector<std::uint8_t>& items) const {
      std::string out = "[";
      // to_string takes the byte as an int, so 255 prints as the number 255 and not as a
      // character.
      for (const auto n : items) out += std::to_string(n) + ";";
      return out + "]";
    }
    std::string operator()(const std::vector<std::uint32_t>& items) const {
      std::string out = "[";
      for (const auto n : items) out += std::to_string(n) + ";";
      return out + "]";
    }
  };
  return std::visit(Visitor{}, v);
}

// Decodes {"<key>": <value>} (or {} when value is null) for a one-argument
// command of `kind`, and answers "ok <value>" or "err <detail>".
std::string decode_one(ArgKind kind, const char* value, std::string_view key = "v") {
  CommandSpec spec;
  spec.name = "t";
  spec.args = {{key, kind}};
  // Key and value are pasted in unescaped. The value is therefore JSON text, with its own quotes
  // for a string, and the key must need no escaping.
  const std::string body = value == nullptr ? "{}" : "{\"" + std::string(key) + "\":" + value + "}";
  auto args = decode_args(spec, Body::json(body));
  if (!args.ok()) {
    // The leading part is the same for each failure of this command, so it is checked once here
    // and cut off. The tables then hold only the detail: a null for a string leaves "err invalid
    // type: null, expected a string".
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `t`: ";
    EXPECT_TRUE(args.error().starts_with(prefix)) << args.error();
    return "err " + args.error().substr(prefix.size());
  }
  // Read the value back through the typed accessor of its kind.
  const Args& a = *args;
  // Reading with the accessor of another kind throws, so the choice here must follow the declared
  // kind. Index shares the u64 accessor and its "u64:" tag.
  switch (kind) {
    case ArgKind::String: return "ok " + show(a.string(key));
    case ArgKind::Bool: return "ok " + show(a.boolean(key));
    case ArgKind::U64:
    case ArgKind::Index: return "ok " + show(a.u64(key));
    case ArgKind::U32: return "ok " + show(a.u32(key));
    case ArgKind::S64: return "ok " + show(a.s64(key));
    case ArgKind::F32: return "ok " + show(a.f32(key));
    // The optional accessors give an empty optional for both an absent key and a null, and both
    // end as "none".
    case ArgKind::OptString: {
      const auto v = a.optional_string(key);
      return "ok " + (v ? show(std::string(*v)) : std::string("none"));
    }
    case ArgKind::OptBool: {
      const auto v = a.optional_bool(key);
      return "ok " + (v ? show(*v) : std::string("none"));
    }
    case ArgKind::OptF32: {
      const auto v = a.optional_f32(key);
      return "ok " + (v ? show(*v) : std::string("none"));
    }
    case ArgKind::OptU32: {
      const auto v = a.optional_u32(key);
      return "ok " + (v ? show(*v) : std::string("none"));
    }
    case ArgKind::Strings: return "ok " + show(a.strings(key));
    case ArgKind::Bytes: return "ok " + show(a.bytes(key));
    case ArgKind::U32s: return "ok " + show(a.u32s(key));
  }
  // Reached only by a kind without a case above; no expectation matches "?", so such a kind fails
  // its row.
  return "?";
}

// One row of the table: a kind, the JSON given to it and the line decode_one must answer. The
// expected text is a std::string and not a C string because one row contains a NUL, and its
// length, 8, has to be given explicitly to keep the part after it.
struct KindCase {
  ArgKind kind;
  const char* value;  // JSON text; nullptr: the key is absent
  std::string expected;
};

// Whole numbers are judged by how the JSON text was stored. 18446744073709551616 is 2^64, fits no
// 64-bit integer and is stored as a double, so it is refused as floating point.
// 9223372036854775808 is 2^63 and still fits an unsigned integer, so for s64 it is an integer of
// invalid value. 1.0 and 1e2 stay floating point although they have no fraction. Only f32 takes
// integers and fractions alike.
TEST(Decode, EachKindAcceptsWhatItShouldAndNamesWhatItFound) {
  using K = ArgKind;
  // Kept apart because the required kinds share it: an absent key has its own text, while a null
  // is reported as a wrong type.
  const std::string missing = "err command t missing required key v";
  const KindCase cases[] = {
      // string
      {K::String, nullptr, missing},
      {K::String, "null", "err invalid type: null, expected a string"},
      {K::String, "5", "err invalid type: integer `5`, expected a string"},
      {K::String, "[\"a\"]", "err invalid type: a sequence, expected a string"},
      {K::String, "{\"a\":1}", "err invalid type: a map, expected a string"},
      {K::String, "\"\"", "ok s:"},
      {K::String, "\"a\\u0000b\"", std::string("ok s:a\0b", 8)},  // not a path key
      // bool
      {K::Bool, nullptr, missing},
      {K::Bool, "null", "err invalid type: null, expected a boolean"},
      {K::Bool, "1", "err invalid type: integer `1`, expected a boolean"},
      {K::Bool, "\"true\"", "err invalid type: a string, expected a boolean"},
      {K::Bool, "false", "ok b:false"},
      // u64: the stored number type decides, not a conversion
      {K::U64, nullptr, missing},
      {K::U64, "null", "err invalid type: null, expected u64"},
      {K::U64, "0", "ok u64:0"},
      {K::U64, "-0", "ok u64:0"},
      {K::U64, "18446744073709551615", "ok u64:18446744073709551615"},
      {K::U64, "18446744073709551616", "err invalid type: floating point `18446744073709551616.0`, expected u64"},
      {K::U64, "-1", "err invalid value: integer `-1`, expected u64"},
      {K::U64, "1.5", "err invalid type: floating point `1.5`, expected u64"},
      {K::U64, "1.0", "err invalid type: floating point `1.0`, expected u64"},
      {K::U64, "1e2", "err invalid type: floating point `100.0`, expected u64"},
      {K::U64, "\"1\"", "err invalid type: a string, expected u64"},
      {K::Index, "-1", "err invalid value: integer `-1`, expected u64"},
      {K::Index, "7", "ok u64:7"},
      // u32
      {K::U32, "4294967295", "ok u32:4294967295"},
      {K::U32, "4294967296", "err invalid value: integer `4294967296`, expected u32"},
      {K::U32, "-1", "err invalid value: integer `-1`, expected u32"},
      {K::U32, "2.5", "err invalid type: floating point `2.5`, expected u32"},
      {K::U32, "true", "err invalid type: boolean `true`, expected u32"},
      // s64
      {K::S64, "-9223372036854775808", "ok s64:-9223372036854775808"},
      {K::S64, "9223372036854775807", "ok s64:9223372036854775807"},
      {K::S64, "9223372036854775808", "err invalid value: integer `9223372036854775808`, expected i64"},
      {K::S64, "-9223372036854775809", "err invalid type: floating point `-9223372036854775808.0`, expected i64"},
      {K::S64, "1.5", "err invalid type: floating point `1.5`, expected i64"},
      {K::S64, "2e0", "err invalid type: floating point `2.0`, expected i64"},
      // f32: any number, to the nearest float
      {K::F32, nullptr, missing},
      {K::F32, "null", "err invalid type: null, expected f32"},
      {K::F32, "\"1\"", "err invalid type: a string, expected f32"},
      {K::F32, "12", "ok f32:12"},
      {K::F32, "-3", "ok f32:-3"},
      {K::F32, "595.28", "ok f32:595.28"},
      {K::F32, "2.5e1", "ok f32:25"},
      {K::F32, "18446744073709551615", "ok f32:1.8446744e+19"},
      {K::F32, "1e-50", "ok f32:0"},
      {K::F32, "3.4028235e38", "ok f32:3.4028235e+38"},  // FLT_MAX's own text
      // The midpoint between FLT_MAX and 2^128 rounds to the infinity (ties
      // to even), anything just below it to FLT_MAX.
      {K::F32, "3.4028235677973362e38", "ok f32:3.4028235e+38"},
      {K::F32, "3.4028235677973366e38", "ok f32:inf"},
      {K::F32, "1e39", "ok f32:inf"},
      {K::F32, "-1e39", "ok f32:-inf"},
      {K::F32, "-1.7976931348623157e308", "ok f32:-inf"},
      // optional kinds: absent and null are no value
      {K::OptString, nullptr, "ok none"},
      {K::OptString, "null", "ok none"},
      {K::OptString, "5", "err invalid type: integer `5`, expected a string"},
      {K::OptString, "\"x\"", "ok s:x"},
      {K::OptBool, nullptr, "ok none"},
      {K::OptBool, "null", "ok none"},
      {K::OptBool, "0", "err invalid type: integer `0`, expected a boolean"},
      {K::OptBool, "true", "ok b:true"},
      {K::OptF32, "null", "ok none"},
      {K::OptF32, "2", "ok f32:2"},
      {K::OptF32, "\"2\"", "err invalid type: a string, expected f32"},
      {K::OptU32, nullptr, "ok none"},
      {K::OptU32, "-1", "err invalid value: integer `-1`, expected u32"},
      {K::OptU32, "16711680", "ok u32:16711680"},
      // lists
      {K::Strings, nullptr, missing},
      {K::Strings, "[]", "ok []"},
      {K::Strings, "[\"a\",\"b\"]", "ok [a;b;]"},
      {K::Strings, "\"a\"", "err invalid type: a string, expected a sequence of strings"},
      {K::Strings, "[\"a\",1]", "err element 1: invalid type: integer `1`, expected a string"},
      {K::Strings, "[null]", "err element 0: invalid type: null, expected a string"},
      {K::Bytes, "[]", "ok []"},
      {K::Bytes, "[0,255]", "ok [0;255;]"},
      {K::Bytes, "[256]", "err element 0: invalid value: integer `256`, expected u8"},
      {K::Bytes, "[1,-1]", "err element 1: invalid value: integer `-1`, expected u8"},
      {K::Bytes, "[1.5]", "err element 0: invalid type: floating point `1.5`, expected u8"},
      {K::Bytes, "\"AAE=\"", "err invalid type: a string, expected a sequence of u8"},
      {K::Bytes, "{}", "err invalid type: a map, expected a sequence of u8"},
      {K::U32s, "[1,4294967295]", "ok [1;4294967295;]"},
      {K::U32s, "[4294967296]", "err element 0: invalid value: integer `4294967296`, expected u32"},
      {K::U32s, "[1,\"2\"]", "err element 1: invalid type: a string, expected u32"},
  };
  // EXPECT does not stop the loop, so one run reports each row that differs, with its kind and
  // JSON text.
  for (const KindCase& c : cases) {
    EXPECT_EQ(decode_one(c.kind, c.value), c.expected)
        << "kind " << static_cast<int>(c.kind) << " value " << (c.value ? c.value : "<absent>");
  }
}

TEST(Decode, PathKeysRefuseNul) {
  // C calls would cut the path at U+0000: "x.docx\0.txt" names "x.docx".
  const std::string refused = "err invalid value: a string containing U+0000, expected a path";
  EXPECT_EQ(decode_one(ArgKind::String, "\"x.docx\\u0000.txt\"", "path"), refused);
  EXPECT_EQ(decode_one(ArgKind::String, "\"\\u0000\"", "out_path"), refused);
  EXPECT_EQ(decode_one(ArgKind::String, "\"lib\\u0000.so\"", "dll"), refused);
  // Being optional lifts only the need for a value; a value that is given is held to the same
  // rule.
  EXPECT_EQ(decode_one(ArgKind::OptString, "\"a\\u0000\"", "path"), refused);
  // The element number goes between "err " and the detail, so the four characters of "err " are
  // cut from the shared text and put back in front. The good first element does not hide the bad
  // second one.
  EXPECT_EQ(decode_one(ArgKind::Strings, "[\"ok\",\"b\\u0000\"]", "paths"), "err element 1: " + refused.substr(4));
  // Letters outside ASCII are ordinary path characters and come through unchanged.
  EXPECT_EQ(decode_one(ArgKind::String, "\"/tmp/ça.udf\"", "path"), "ok s:/tmp/ça.udf");
}

// Decodes against the command's real row in the table, and unlike decode_one returns the error in
// full, with the argument and command it names. An unknown command gives its own text, so a
// renamed row fails a comparison and not through a null pointer.
std::string decode_row(std::string_view command, const std::string& json) {
  const CommandSpec* spec = find_command(command);
  if (spec == nullptr) return "no such command";
  auto args = decode_args(*spec, Body::json(json));
  return args.ok() ? "ok" : args.error();
}

// A row's order is a rule the callers can see: decoding goes through the declared arguments and
// reports the first bad one, whatever order the keys have in the JSON. In the doc_caret_point body
// x_pt and select are wrong too and are written earlier, yet page is named.
TEST(Decode, RowsOfTheTableDecodeInTheirOrder) {
  // An id is a whole number, written without fraction or sign.
  EXPECT_EQ(decode_row("doc_state", R"({"id":1})"), "ok");
  EXPECT_EQ(decode_row("doc_state", R"({"id":1.0})"),
            "invalid args `id` for command `doc_state`: invalid type: floating point `1.0`, expected u64");
  EXPECT_EQ(decode_row("doc_state", R"({"id":-1})"),
            "invalid args `id` for command `doc_state`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(decode_row("doc_state", R"({"id":null})"),
            "invalid args `id` for command `doc_state`: invalid type: null, expected u64");
  EXPECT_EQ(decode_row("open_doc", "{}"),
            "invalid args `path` for command `open_doc`: command open_doc missing required key path");

  // With several bad arguments the first in the row's order is named.
  EXPECT_EQ(decode_row("doc_caret_point", R"({"x_pt":"a","select":3,"page":-1,"id":1})"),
            "invalid args `page` for command `doc_caret_point`: invalid value: integer `-1`, expected u64");
  // from_pt is absent here as well, but it is optional, so the complaint is about align.
  EXPECT_EQ(decode_row("doc_set_tab", R"({"id":1,"position_pt":10,"align":1.5})"),
            "invalid args `align` for command `doc_set_tab`: invalid type: floating point `1.5`, expected i64");
  // path, dll and pin are valid, so decoding gets as far as slot; the error text repeats none of
  // their values.
  EXPECT_EQ(decode_row("sign_udf_file", R"({"path":"a.udf","dll":"p.so","pin":"1234","slot":-1})"),
            "invalid args `slot` for command `sign_udf_file`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(
      decode_row("write_file_bytes", R"({"path":"a.txt","bytes":[1,256]})"),
      "invalid args `bytes` for command `write_file_bytes`: element 1: invalid value: integer `256`, expected u8");

  // A body that is not a JSON object holds no keys.
  for (const char* body : {"not json", "[1,2]", "\"id\"", "", "{\"id\":1"}) {
    // Text that does not parse, or parses to an array or string, is treated like {}: the first
    // required key is missing. This holds for the cut-off {"id":1 too, so nothing is taken from a
    // half-read body.
    EXPECT_EQ(decode_row("doc_state", body),
              "invalid args `id` for command `doc_state`: command doc_state missing required key id")
        << body;
  }
  // Keys are compared exactly; keys nobody declared are ignored.
  EXPECT_EQ(decode_row("doc_state", R"({"ID":1,"Id":1,"extra":[1]})").substr(0, 21), "invalid args `id` for");
}

// Goes past the decoder's verdict and reads the values as a command body would. find_command gives
// null for an unknown name, so the names dereferenced in this test must stay in the table.
TEST(Decode, OptionalAndNumberEdgesReachTheBody) {
  const CommandSpec& save_path = *find_command("pick_save_path");
  // The camelCase key is ignored, not refused. Since default_name is optional, decoding succeeds
  // and the name given by the page is simply not there.
  auto camel = decode_args(save_path, Body::json(R"({"defaultName":"a.udf"})"));
  ASSERT_TRUE(camel.ok());
  EXPECT_EQ(camel->optional_string("default_name"), std::nullopt);

  const CommandSpec& tab = *find_command("doc_set_tab");
  for (const char* body :
       {R"({"id":1,"position_pt":10,"align":2})", R"({"id":1,"position_pt":10,"align":2,"from_pt":null})"}) {
    auto args = decode_args(tab, Body::json(body));
    ASSERT_TRUE(args.ok()) << body;
    // The two bodies, one without from_pt and one with null, must look the same to the command.
    EXPECT_EQ(args->optional_f32("from_pt"), std::nullopt);
    EXPECT_EQ(args->s64("align"), 2);
  }

  // size_pt is written as the integer 12 and still reads as a float; 12 is exact in binary, so
  // comparing for equality is sound.
  auto size = decode_args(*find_command("doc_font_size"), Body::json(R"({"id":3,"size_pt":12})"));
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->f32("size_pt"), 12.0f);
  EXPECT_EQ(size->u64("id"), 3u);

  // An empty list is a value in its own right: the required key is present, so this is no error.
  auto empty = decode_args(*find_command("write_file_bytes"), Body::json(R"({"path":"a.bin","bytes":[]})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->bytes("bytes").empty());

  // No value is distinct from false, so a body can tell an unset word from one set to false.
  for (const char* body : {"{}", R"({"word":null})"}) {
    auto word = decode_args(*find_command("pick_file"), Body::json(body));
    ASSERT_TRUE(word.ok());
    EXPECT_EQ(word->optional_bool("word"), std::nullopt);
  }
}

// A bytes payload has no keys, so the first declared argument is refused with a text of its own
// and not as a missing key.
TEST(Decode, BytesPayloadIsRefusedForTheFirstArgument) {
  auto args = decode_args(*find_command("doc_insert"), Body::bytes({1, 2, 3}));
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error(),
            "invalid args `id` for command `doc_insert`: command doc_insert expected a value for key id but the IPC "
            "call used a bytes payload");
  // Optional arguments too: the body is not an object.
  auto optional = decode_args(*find_command("pick_file"), Body::bytes({}));
  ASSERT_FALSE(optional.ok());
  EXPECT_NE(optional.error().find("bytes payload"), std::string::npos);
  // A command without arguments never reads its body.
  EXPECT_TRUE(decode_args(*find_command("app_info"), Body::bytes({9})).ok());
}

TEST(Decode, DetailsNeverQuoteAStringArgument) {
  // A PIN or a private path given where another kind was expected must not
  // reach the error text (it is shown and may be logged by the page).
  const std::string secret = "S3CRET-PIN-4711";
  for (const char* command : {"sign_udf_file", "doc_state", "print_with_settings", "recent_info"}) {
    const CommandSpec& spec = *find_command(command);
    std::string body = "{";
    for (const ArgSpec& arg : spec.args) {
      if (body.size() > 1) body += ',';
      body += "\"" + std::string(arg.key) + "\":";
      // Each argument gets a value of the wrong kind: string kinds get the number 1, the others
      // the secret as a string. Whichever argument the row puts first is therefore bad, and
      // decoding must fail for each command listed.
      body += arg.kind == ArgKind::String || arg.kind == ArgKind::OptString ? "1" : "\"" + secret + "\"";
    }
    body += "}";
    auto args = decode_args(spec, Body::json(body));
    // Without this check a row that decoded well would have no error text to search.
    ASSERT_FALSE(args.ok()) << command;
    EXPECT_EQ(args.error().find(secret), std::string::npos) << args.error();
  }
}

// Accessors throw for a mistake in the command's own code, unlike bad input from the page, which
// comes back as an error value.
TEST(Decode, ReadingAnUndeclaredKeyOrKindIsAProgrammingError) {
  auto args = decode_args(*find_command("doc_state"), Body::json(R"({"id":1})"));
  ASSERT_TRUE(args.ok());
  // id is declared, but as u64 and not as a string.
  EXPECT_THROW((void)args->string("id"), std::logic_error);
  // path is not declared by doc_state at all, so the key itself is unknown.
  EXPECT_THROW((void)args->u64("path"), std::logic_error);
}

}  // namespace
