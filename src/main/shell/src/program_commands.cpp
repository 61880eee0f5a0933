#include "shell/program_commands.h"

#include <stdexcept>

#include "bridge/core_commands.h"
#include "shell/file_read.h"
#include "shell/font_catalogue.h"
#include "shell/window_commands.h"
#include "sign/sign_commands.h"

namespace tavrin_app {

void register_program_commands(Dispatcher& dispatcher, Environment& environment) {
  register_core_commands(dispatcher, process_core_sources());
  register_file_commands(dispatcher);
  register_font_commands(dispatcher, font_catalogue);
  register_window_commands(dispatcher, environment);
  if (const auto status = register_sign_commands(dispatcher); !status.ok()) throw std::logic_error(status.error());
}

}  // namespace tavrin_app
