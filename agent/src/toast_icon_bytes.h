// The notification icon's PNG, drawn at build time by make_toast_icon.
#pragma once

#include <cstddef>

namespace tavrin_agent {

extern const unsigned char kToastIconBytes[];
extern const std::size_t kToastIconSize;

}  // namespace tavrin_agent
