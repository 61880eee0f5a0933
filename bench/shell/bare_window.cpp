// The yardstick of the shell's benchmarks: a bare WebKitGTK window with a
// one-script page from a custom scheme and one message handler, nothing of
// the editor. It shows its window when the page says it is ready and prints
// "revealed <monotonic ms>"; in the mode "timings" the page then measures the
// same work as the editor's test page and prints its lines.
//
//   bench-bare-window [timings FILE FONT...]
//
// FILE is the file of the 8 MiB reply, the FONTs the nine files of the GETs.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The same markup as the editor's test page, so that both load the same
// fonts.
constexpr const char* kPage = R"html(<!doctype html>
<html lang="tr">
<head>
<meta charset="utf-8">
<style>
  html, body { margin: 0; height: 100%; background: #0e1112; color: #e6edf3; font: 16px sans-serif; }
  #note { position: absolute; left: 24px; top: 24px; }
  #frame { position: absolute; inset: 8px; border: 2px solid #3b82f6; pointer-events: none; }
</style>
<script>
  window.__TN_T0 = performance.now();
</script>
</head>
<body>
<div id="frame"></div>
<p id="note">Tavrin kabuk testi</p>
<script src="main.js"></script>
</body>
</html>
)html";

// The page's half of the exchange with on_message and serve. Each post is awaited until its reply
// comes, and the reply to 'ready' selects the mode. Twenty untimed calls warm up the path before
// the thousand timed ones, whose total in milliseconds is divided by 1000: 250 ms in all prints
// 0.25 per call. The nine GETs run at once, so their line gives the time until the last has
// arrived.
constexpr const char* kScript = R"js(
const post = (m) => window.webkit.messageHandlers.bare.postMessage(m);
const log = (text) => post({ cmd: 'log', text });
(async () => {
  const mode = await post({ cmd: 'ready' });
  if (mode === 'timings') {
    for (let i = 0; i < 20; i++) await post({ cmd: 'small' });
    let t = performance.now();
    for (let i = 0; i < 1000; i++) await post({ cmd: 'small' });
    await log('time small-command ' + (performance.now() - t) / 1000);
    const big = new Uint8Array(8 << 20);
    t = performance.now();
    await fetch('/ipc/stash', { method: 'POST', body: big }).then((r) => r.text());
    await log('time post-8mib ' + (performance.now() - t));
    t = performance.now();
    await fetch('/ipc/read', { method: 'POST', body: '{}' }).then((r) => r.arrayBuffer());
    await log('time reply-8mib ' + (performance.now() - t));
    t = performance.now();
    await Promise.all([...Array(9).keys()].map((i) => fetch('/blob/' + i).then((r) => r.arrayBuffer())));
    await log('time get-9-fonts ' + (performance.now() - t));
  }
  await post({ cmd: 'done' });
})();
)js";

// The monotonic clock is shared by all processes of the machine, so a launcher can subtract its
// own reading from the printed one. 12 s and 345,600,000 ns give 12345.6.
double monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Flushed at once, because output to a pipe is otherwise held back in a buffer while the program
// sits in its main loop.
void step(const char* name) {
  std::printf("step %s %.1f\n", name, monotonic_ms());
  std::fflush(stdout);
}

std::vector<std::uint8_t> read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an empty
  // vector, the same as an empty file.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files are read for every request, as the editor's commands and
// routes read theirs.
struct Bare {
  // Null until main() creates the window, which it does before loading the page, so on_message
  // finds it set.
  GtkWidget* window = nullptr;
  bool timings = false;
  // Path of the file that /ipc/read sends, not its content.
  std::string reply;
  // Paths again; the position in the list is the number in /blob/N.
  std::vector<std::string> blobs;
};

void answer(WebKitURISchemeRequest* request, const char* type, const void* data, std::size_t size) {
  // The bytes are copied because the stream may be read after this function has returned, when the
  // caller's vector or string is gone. The stream frees the copy with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(data, size), static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  // The response takes over the headers, so they are not released here; response and stream are
  // still ours to unref below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  Bare& bare = *static_cast<Bare*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // Printed before the answer, so the figure marks the arrival of the request.
  if (path == "/index.html") step("page");
  if (path == "/index.html") return answer(request, "text/html", kPage, std::strlen(kPage));
  if (path == "/main.js") return answer(request, "text/javascript", kScript, std::strlen(kScript));
  if (path.rfind("/blob/", 0) == 0) {
    // Drops the six characters of "/blob/", so "/blob/4" gives 4. stoul throws on anything but a
    // number; the script asks for 0 to 8 only.
    const std::size_t i = std::stoul(path.substr(6));
    // An index past the list falls through to the not-found error. The page's Promise.all then
    // rejects, and neither the font timing nor "done" is printed, so "timings" needs all nine
    // fonts.
    if (i < bare.blobs.size()) {
      const auto bytes = read_whole(bare.blobs[i].c_str());
      return answer(request, "font/ttf", bytes.data(), bytes.size());
    }
  }
  if (path == "/ipc/read") {
    const auto bytes = read_whole(bare.reply.c_str());
    return answer(request, "application/octet-stream", bytes.data(), bytes.size());
  }
  if (path == "/ipc/stash") {
    // The whole body is read before the answer, as a command would need it.
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    std::vector<std::uint8_t> bytes;
    if (body) {
      std::vector<std::uint8_t> chunk(1 << 20);
      // Reads up to 1 MiB at a time, so the 8 MiB body takes at least eight rounds. The loop stops
      // at 0, the end of the body, and at a negative count, an error.
      for (gssize n; (n = g_input_stream_read(body, chunk.data(), chunk.size(), nullptr, nullptr)) > 0;) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
      }
      // The body stream was handed over with a reference of our own.
      g_object_unref(body);
    }
    const std::string size = std::to_string(bytes.size());
    // The byte count as text is a valid JSON number, 8388608 for the 8 MiB body.
    return answer(request, "application/json", size.data(), size.size());
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  // WebKit does not take over the error, so it is freed here.
  g_error_free(error);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Bare& bare = *static_cast<Bare*>(data);
  // A message without cmd yields undefined, which becomes the text "undefined", matches no branch
  // and is answered with null.
  JSCValue* cmd_value = jsc_value_object_get_property(value, "cmd");
  gchar* cmd = jsc_value_to_string(cmd_value);
  g_object_unref(cmd_value);
  const std::string command = cmd;
  g_free(cmd);
  JSCContext* context = jsc_value_get_context(value);
  // The default answer. Branches with another one release this value first, so exactly one result
  // is left to unref at the end.
  JSCValue* result = jsc_value_new_null(context);
  if (command == "ready") {
    step("first message");
    // main() leaves the window hidden, so it first appears once the page's script is running. The
    // time is printed after show and maximize have been requested, not after a frame was painted.
    gtk_widget_show(bare.window);
    gtk_window_maximize(GTK_WINDOW(bare.window));
    std::printf("revealed %.1f\n", monotonic_ms());
    std::fflush(stdout);
    g_object_unref(result);
    result = jsc_value_new_string(context, bare.timings ? "timings" : "plain");
  } else if (command == "small") {
    g_object_unref(result);
    result = jsc_value_new_string(context, "false");
  } else if (command == "log") {
    JSCValue* text = jsc_value_object_get_property(value, "text");
    gchar* line = jsc_value_to_string(text);
    std::printf("%s\n", line);
    std::fflush(stdout);
    g_free(line);
    g_object_unref(text);
  } else if (command == "done") {
    // Only reports; the program keeps running until its window is destroyed.
    std::printf("done\n");
    std::fflush(stdout);
  }
  // Reached for every command, since the page awaits each reply and would otherwise hang.
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  step("main");
  // Static because serve and on_message keep its address as their user data.
  static Bare bare;
  // Without a FILE argument the mode stays plain, and the page goes straight from 'ready' to
  // 'done'.
  bare.timings = argc >= 3 && std::string(argv[1]) == "timings";
  if (bare.timings) {
    bare.reply = argv[2];
    for (int i = 3; i < argc; ++i) bare.blobs.push_back(argv[i]);
  }
  gtk_init(nullptr, nullptr);
  step("gtk");
  WebKitWebContext* context = webkit_web_context_new();
  // Registered before the view loads its first address, which already uses this scheme.
  webkit_web_context_register_uri_scheme(context, "bare", serve, &bare, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                              "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The detail after "::" must equal the name registered on the next line and the one the script
  // uses in messageHandlers. Connecting first means no message can arrive unheard.
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message), &bare);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  // Context and content manager can be set only at construction, hence g_object_new with
  // properties.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(bare.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(bare.window), 1100, 850);
  gtk_container_add(GTK_CONTAINER(bare.window), view);
  // Shows the view alone; its window waits for on_message.
  gtk_widget_show(view);
  g_signal_connect(bare.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // serve looks only at the path, so "app" merely fills the host's place, and the script's
  // "/ipc/..." addresses resolve against it.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
  step("window");
  gtk_main();
  return 0;
}
