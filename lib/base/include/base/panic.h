// Broken invariants stop the program. A value read from a file never reaches
// a panic: input errors are Result values.
#pragma once

#include <string_view>

namespace base {

// Receives the message before the process (or module) stops. The engine
// module installs one that forwards to the page; natively the default writes
// to standard error.
using PanicHandler = void (*)(std::string_view message);

void set_panic_handler(PanicHandler handler);

[[noreturn]] void panic(std::string_view message);

}  // namespace base

#define TAVRIN_STRINGIFY_INNER(x) #x
#define TAVRIN_STRINGIFY(x) TAVRIN_STRINGIFY_INNER(x)

// Checks an invariant of the program itself, never of input.
#define TAVRIN_ASSERT(cond)                                                       \
  do {                                                                            \
    if (!(cond))                                                                  \
      ::base::panic("varsayım bozuldu: " #cond " (" __FILE__ ":" TAVRIN_STRINGIFY( \
          __LINE__) ")");                                                         \
  } while (0)
