// Unsigned integers as decimal text for error messages. std::to_string
// would do, but in the engine module it pulls in the C library's printf.
#pragma once

#include <cstdint>
#include <string>

namespace xml {

inline std::string decimal(std::uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string out;
  while (n > 0) out += digits[--n];
  return out;
}

}  // namespace xml
