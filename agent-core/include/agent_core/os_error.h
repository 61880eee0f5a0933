// The text that follows a Turkish step prefix when the operating system
// refused something: its own description and the error number, as in
// "No such file or directory (os error 2)". The description is always the
// untranslated one, so that texts do not change with the user's locale.
#pragma once

#include <string>

namespace agent_core {

std::string os_error_text(int error_number);

}  // namespace agent_core
