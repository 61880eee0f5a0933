/*
 * Reads a regular file, passes its bytes through a document opener that may add an import report,
 * and offers the result as a dispatcher command.
 */
#include "shell/file_read.h"

#include <stdexcept>

#include "bridge/start_state.h"
#include "docx/word_import.h"
#include "emf/session.h"
#include "platform/process_start.h"

namespace tavrin_app {

base::Result<std::vector<std::uint8_t>> read_file_bytes(std::string_view path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return bytes;
  // Each conversion gets a helper session of its own, ended with it.
  OpenedDocument opened =
      open_document_bytes(path, std::move(bytes).value(), [] { return make_emf_session(); });
  // The return value has room for bytes alone, so the report travels through process-wide state;
  // an opening without a report leaves that state untouched here.
  if (opened.report) process_start_state().set_import_report(std::move(*opened.report));
  return std::move(opened.bytes);
}

void register_file_commands(Dispatcher& dispatcher) {
  const auto status = dispatcher.set_body("read_file_bytes", [](const Call& call) {
    auto bytes = read_file_bytes(call.args().string("path"));
    if (!bytes) return Reply::error(bytes.error());
    return Reply::bytes(std::move(bytes).value());
  });
  if (!status.ok()) throw std::logic_error(status.error());
}

}  // namespace tavrin_app
