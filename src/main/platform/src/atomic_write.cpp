/*
 * Passes both forms of the write on to agent_core with mode 0666 less the start-up mask: a mask of
 * 022 gives 0644.
 */
#include "platform/atomic_write.h"

#include "platform/process_start.h"

namespace tavrin_app {

base::Status<> write_atomic(std::string_view target, std::span<const std::uint8_t> content) {
  return agent_core::write_atomic(target, content, 0666 & ~process_umask());
}

base::Status<> write_atomic(std::string_view target, std::string_view content) {
  return agent_core::write_atomic(target, content, 0666 & ~process_umask());
}

}  // namespace tavrin_app
