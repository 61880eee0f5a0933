// The editor program: start-up, the window with its page, the event loop,
// the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "bridge/dispatcher.h"

namespace tavrin_app {

// What differs between the program and its test build: the page, and
// commands a test build adds over the program's (registered last, so that
// they may replace the program's bodies, the file dialogs among them).
struct AppParts {
  std::span<const std::uint8_t> index_html;
  std::span<const std::uint8_t> main_js;
  std::function<void(Dispatcher&)> extra_commands;
};

// The whole life of an editor process; ends the process itself. Exit codes:
// 0 after the window closed, 70 when the window cannot be built
// ("BAŞLATILAMADI: "), 101 on a failure nothing can go on from ("PANİK: ",
// among them no usable Times New Roman face). With `--convert IN OUT` the
// process only converts IN to OUT and ends with 0, 1 (not read or not
// written) or 2 (fewer than two paths after the flag).
[[noreturn]] void run_app(const AppParts& parts);

}  // namespace tavrin_app
