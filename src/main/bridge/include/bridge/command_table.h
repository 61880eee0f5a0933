// The page's named commands as data: for each command its exact name, the
// JSON arguments it declares (key and kind, in decoding order), what it
// takes from the call itself, where it runs, and whether it reads a raw
// byte body or answers one. The dispatcher reads nothing else about a
// command; bodies are registered against these rows by name.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace tavrin_app {

// What an argument accepts; the optional kinds take an absent key or null as
// "no value".
enum class ArgKind : std::uint8_t {
  String,
  Bool,
  U64,    // document ids
  Index,  // offsets, counts, page numbers, slot numbers: also 0..2^64-1
  U32,
  S64,
  F32,  // any number, rounded to the nearest float
  OptString,
  OptBool,
  OptF32,
  OptU32,
  Strings,
  Bytes,  // integers 0..255
  U32s,
};

bool is_optional(ArgKind kind);

struct ArgSpec {
  std::string_view key;
  ArgKind kind = ArgKind::String;
  // Keys that name files or libraries refuse U+0000: the C calls behind
  // them would silently cut the path there ("x.docx\0.txt" is "x.docx").
  bool path = false;

  constexpr ArgSpec() = default;
  constexpr ArgSpec(std::string_view k, ArgKind kd)
      : key(k), kind(kd), path(k == "path" || k == "out_path" || k == "dll" || k == "paths") {}
};

// A short fixed-capacity list, so that the whole table is constant data.
class ArgList {
 public:
  static constexpr std::size_t kCapacity = 10;

  constexpr ArgList() = default;
  constexpr ArgList(std::initializer_list<ArgSpec> args) {
    for (const ArgSpec& a : args) items_[size_++] = a;
  }

  constexpr const ArgSpec* begin() const { return items_.data(); }
  constexpr const ArgSpec* end() const { return items_.data() + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const ArgSpec& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::array<ArgSpec, kCapacity> items_{};
  std::size_t size_ = 0;
};

// What a body takes from the call rather than from the page's arguments.
namespace context_need {
inline constexpr std::uint8_t kState = 1;    // the application state
inline constexpr std::uint8_t kWindow = 2;   // the calling window
inline constexpr std::uint8_t kApp = 4;      // the application handle
inline constexpr std::uint8_t kRequest = 8;  // the whole request (raw body)
}  // namespace context_need

enum class Run : std::uint8_t {
  Inline,    // on the thread that delivers the call, before it returns
  Task,      // a worker task; the reply comes through the shell's executor
  Blocking,  // a task on the pool for file and network waits
};

enum class RawBody : std::uint8_t {
  None,   // JSON arguments
  Keyed,  // u32 key length, key, payload
  Whole,  // the bytes themselves
};

struct CommandSpec {
  std::string_view name;
  ArgList args;
  std::uint8_t context = 0;
  Run run = Run::Inline;
  RawBody raw = RawBody::None;
  // A raw-body command's answer to a JSON body.
  std::string_view raw_refusal;
  // The reply is the bytes themselves, not JSON.
  bool raw_reply = false;
};

// All commands, in a fixed order; a row's position is its index.
std::span<const CommandSpec> command_table();

// The row of exactly this name (byte for byte, case-sensitive), or nullptr.
const CommandSpec* find_command(std::string_view name);

}  // namespace tavrin_app
