// The running editor processes of this executable, and raising a process's
// window.
#pragma once

#include <cstdint>

namespace tavrin_app {

// How many processes run this very executable file (same path, letter case
// included; a file replaced since it was started still counts), this one
// included; at least 1. Only executables whose file name begins with
// "tavrin-app" are counted: any other program answers 1.
std::uint32_t tavrin_instance_count();

// Brings the largest viewable window of process `pid` to the front and
// activates it (of two the same size, the upper one). Nothing happens
// without a display or without such a window.
void bring_process_to_front(std::uint32_t pid);

}  // namespace tavrin_app
