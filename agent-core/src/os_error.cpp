#include "agent_core/os_error.h"

#include <locale.h>
#include <string.h>

namespace agent_core {

std::string os_error_text(int error_number) {
  // The GUI toolkit switches the process to the user's locale; descriptions
  // are taken from the C locale all the same.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char* message = c_locale != static_cast<locale_t>(nullptr)
                            ? strerror_l(error_number, c_locale)
                            : "Unknown error";
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace agent_core
