// The test build of the editor: the program with the test page, and two
// commands turned into probes: stash_doc also reports what it received
// (its SHA-256 and length on the trace channel), so that a test can compare
// the bytes the page sent, and open_external sends its "url" back to the
// calling page as the event "tn-test".
#include <glib.h>

#include <stdexcept>
#include <string>

#include "bridge/json_writer.h"
#include "platform/log.h"
#include "shell/app.h"
#include "shell/embedded_page.h"
#include "shell/window_commands.h"

namespace {

using namespace tavrin_app;

void must(base::Status<> status) {
  if (!status.ok()) throw std::logic_error(status.error());
}

void add_probes(Dispatcher& dispatcher) {
  must(dispatcher.set_body("stash_doc", [](const Call& call) {
    const auto bytes = call.body().byte_view();
    gchar* hash = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
    js_log("stash_doc " + std::string(hash) + " " + std::to_string(bytes.size()));
    g_free(hash);
    return Reply::of_uint(bytes.size());
  }));
  must(dispatcher.set_body("open_external", [](const Call& call) {
    std::string payload;
    json::append_string(payload, call.args().string("url"));
    if (auto* window = static_cast<WindowControl*>(call.context().window)) window->emit("tn-test", payload);
    return Reply::null();
  }));
}

}  // namespace

int main() { run_app({embedded_index_html(), embedded_main_js(), add_probes}); }
