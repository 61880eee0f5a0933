// The program's FileChooser: the toolkit's native file chooser (the desktop
// portal's dialog where the toolkit uses one), modal over the caller's
// window, answered from its response signal.
#pragma once

#include <memory>

#include "shell/file_dialogs.h"

namespace tavrin_app {

std::shared_ptr<FileChooser> make_gtk_file_chooser();

}  // namespace tavrin_app
