/*
 * Attaches the handlers for start-up questions, the window's document state, the document stash,
 * the log, the instance count and file identity. Each handler takes its arguments by key, asks its
 * source when called and wraps the answer in a Reply. Keys and kinds must agree with the command
 * table, because Args throws on a mismatch.
 */
#include "bridge/core_commands.h"

#include <stdexcept>

#include "bridge/editor_module.h"
#include "platform/file_identity.h"
#include "platform/log.h"
#include "platform/processes.h"

namespace tavrin_app {
namespace {

// Turns a refused registration into an exception, so that it cannot pass unnoticed.
void must(base::Status<> status) {
  if (!status.ok()) throw std::logic_error(status.error());
}

}  // namespace

CoreSources process_core_sources() { return CoreSources{process_startup_sources(), &process_document_stash()}; }

void register_core_commands(Dispatcher& d, const CoreSources& sources) {
  // The handlers capture copies of this object and of the two pointers below, so `sources` may go
  // away after registration, but what its pointers lead to must outlive the handlers. The copies
  // share one StartState, so startup_edit and post_open_info still compete for the same single
  // turn.
  const StartupCommands startup(sources.startup);
  StartState* state = sources.startup.state;
  DocumentStash* stash = sources.stash;

  must(d.set_body("startup_file", [=](const Call&) { return Reply::of_optional_text(startup.startup_file()); }));
  must(d.set_body("startup_empty", [=](const Call&) { return Reply::of_bool(startup.startup_empty()); }));
  must(d.set_body("startup_new", [=](const Call&) { return Reply::of_bool(startup.startup_new()); }));
  must(d.set_body("startup_wasm", [=](const Call&) { return Reply::of_bool(startup.startup_wasm()); }));
  must(d.set_body("startup_theme", [=](const Call&) { return Reply::of_text(startup.startup_theme()); }));
  must(d.set_body("startup_tab", [=](const Call&) { return Reply::of_text(startup.startup_tab()); }));
  must(d.set_body("startup_page", [=](const Call&) { return Reply::of_int(startup.startup_page()); }));
  must(d.set_body("startup_zoom", [=](const Call&) { return Reply::of_int(startup.startup_zoom()); }));
  must(d.set_body("startup_edit", [=](const Call&) { return Reply::of_text(startup.startup_edit()); }));
  must(d.set_body("startup_info", [=](const Call&) { return Reply::of_record(startup.startup_info()); }));
  must(d.set_body("post_open_info", [=](const Call&) { return Reply::of_record(startup.post_open_info()); }));

  must(d.set_body("wasm_stamp", [](const Call&) { return Reply::of_text(wasm_stamp_value()); }));

  must(d.set_body("set_current_file", [=](const Call& call) {
    state->set_current_file(call.args().string("path"));
    return Reply::null();
  }));
  must(d.set_body("close_document", [=](const Call&) {
    state->close_document();
    return Reply::null();
  }));
  // Taking the report empties it, so a second call answers null until another is set.
  must(d.set_body("last_import_report",
                  [=](const Call&) { return Reply::of_optional_text(state->take_import_report()); }));

  // The JSON form is refused by the dispatcher before a raw body runs.
  must(d.set_body("stash_doc",
                  [=](const Call& call) { return Reply::of_uint(stash->replace(call.body().byte_view())); }));

  must(d.set_body("js_log", [](const Call& call) {
    js_log(call.args().string("msg"));
    return Reply::null();
  }));
  must(d.set_body("tavrin_instance_count", [](const Call&) { return Reply::of_uint(tavrin_instance_count()); }));
  must(d.set_body("file_identity", [](const Call& call) {
    return Reply::of_optional_text(file_identity_of(call.args().string("path")));
  }));
  must(d.set_body("locate_renamed", [](const Call& call) {
    return Reply::of_optional_text(find_by_file_identity(call.args().string("path"), call.args().string("id")));
  }));
}

}  // namespace tavrin_app
