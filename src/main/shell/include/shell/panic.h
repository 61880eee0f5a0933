// What happens to the editor on a failure it cannot go on from: one
// "PANİK: " line on standard error and in the program log, then exit 101.
// The line is written with plain system calls into memory prepared at
// start, so that it comes out even when the heap is what broke.
#pragma once

#include <string_view>

namespace tavrin_app {

inline constexpr int kPanicExitCode = 101;

// Installs the handler of std::terminate (an exception that nobody caught,
// a noexcept violation, a joinable thread destroyed) and prepares the log
// path. The handler writes "PANİK: " and what it knows of the exception.
void install_panic_hook();

// Writes the "PANİK: " line with `description` and ends the process with
// kPanicExitCode.
[[noreturn]] void panic_exit(std::string_view description);

}  // namespace tavrin_app
