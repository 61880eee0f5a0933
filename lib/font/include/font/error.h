// The error of every fallible font operation. Callers put their own step
// prefix in front of message() ("font okunamadı: " + message()).
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace font {

struct FontError {
  enum class Kind : std::uint8_t {
    Truncated,     // a read would pass the end of the font data
    NotTrueType,   // the sfnt version is neither 0x00010000 nor 'true'
    MissingTable,  // detail: the table's tag
    Invalid,       // detail: what is wrong
  };

  Kind kind = Kind::Truncated;
  std::string detail;

  static FontError truncated() { return {Kind::Truncated, {}}; }
  static FontError not_truetype() { return {Kind::NotTrueType, {}}; }
  static FontError missing_table(std::string tag) { return {Kind::MissingTable, std::move(tag)}; }
  static FontError invalid(std::string what) { return {Kind::Invalid, std::move(what)}; }

  // The Turkish text shown to the user.
  std::string message() const;

  friend bool operator==(const FontError&, const FontError&) = default;
};

template <class T>
using FontResult = base::Result<T, FontError>;

}  // namespace font
