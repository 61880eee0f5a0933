#include "shell/app.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "agent_core/folders.h"
#include "bridge/editor_module.h"
#include "bridge/start_state.h"
#include "docx/word_import.h"
#include "platform/log.h"
#include "platform/process_start.h"
#include "platform/startup_gate.h"
#include "shell/agent_check.h"
#include "shell/file_read.h"
#include "shell/font_catalogue.h"
#include "shell/gtk_file_chooser.h"
#include "shell/ipc.h"
#include "shell/page_api.h"
#include "shell/panic.h"
#include "shell/program_commands.h"
#include "shell/scheme_routes.h"
#include "shell/startup_trace.h"
#include "shell_window.h"
#include "snapshot/background.h"
#include "snapshot/fontset.h"
#include "task_threads.h"

namespace tavrin_app {
namespace {

constexpr auto kExitWatchdog = std::chrono::milliseconds(150);
constexpr int kBuildFailedExitCode = 70;

void stderr_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// Runs a function on the main loop, whatever thread asks.
void on_main_loop(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Everything the scheme handler and the windows share; lives until the
// process ends.
struct Shell {
  explicit Shell(Environment& env) : environment(env) {}
  Environment& environment;
  std::unique_ptr<Dispatcher> dispatcher;
  RouteSources routes;
  TaskThreads file_tasks{4};
  std::unique_ptr<ShellWindow> window;
};

void finish(WebKitURISchemeRequest* request, SchemeAnswer answer) {
  const std::span<const std::uint8_t> view = answer.body.view();
  GBytes* bytes = g_bytes_new_with_free_func(
      view.data(), view.size(), +[](gpointer owner) { delete static_cast<std::shared_ptr<const void>*>(owner); },
      new std::shared_ptr<const void>(answer.body.owner()));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(view.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.headers.empty()) {
    // One header map with Content-Type first: a type set apart from the
    // other headers is dropped by the view, and wasm streaming then fails.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The whole body of a request, read on a worker: the view's body stream
// reads synchronously underneath (an asynchronous read would cross threads
// once for every chunk).
std::vector<std::uint8_t> read_body(GInputStream* stream) {
  std::vector<std::uint8_t> data;
  if (!stream) return data;
  std::size_t filled = 0;
  for (std::size_t room = 1 << 20;; room = std::max<std::size_t>(room, data.size())) {
    data.resize(filled + room);
    const gssize n = g_input_stream_read(stream, data.data() + filled, room, nullptr, nullptr);
    if (n <= 0) break;  // the end, or a broken stream: what arrived is all there is
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

void serve_ipc(Shell& shell, WebKitURISchemeRequest* request, std::string_view path) {
  ShellWindow* window = ShellWindow::of_view(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const auto call = ipc_call_of(method ? method : "GET", path,
                                referer ? std::optional<std::string_view>(referer) : std::nullopt, kPagePrefix);
  if (!window || !window->shows_page() || !call) {
    finish(request, ipc_refused());
    return;
  }
  g_object_ref(request);
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  shell.file_tasks.post([&shell, request, window, stream, call = *call] {
    auto data = std::make_shared<std::vector<std::uint8_t>>(read_body(stream));
    if (stream) g_object_unref(stream);
    on_main_loop([&shell, request, window, data, call] {
      Body body = call.json ? Body::json(std::string(data->begin(), data->end())) : Body::bytes(std::move(*data));
      auto answer = [request](Reply reply) {
        finish(request, ipc_answer(std::move(reply)));
        g_object_unref(request);
      };
      Context context(window->caller_origin(), static_cast<WindowControl*>(window));
      if (!shell.dispatcher->call(call.name, std::move(body), std::move(context), answer)) {
        answer(Reply::error(Dispatcher::not_found_text(call.name)));
      }
    });
  });
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  const std::string_view address = webkit_uri_scheme_request_get_uri(request);
  if (!address.starts_with(kPagePrefix)) {
    finish(request, scheme_not_found());
    return;
  }
  const std::string path(address.substr(kPagePrefix.size() - 1));
  if (is_ipc_path(without_query(path))) {
    serve_ipc(shell, request, path);
    return;
  }
  if (path == "/index.html") startup_trace("sayfa istendi");
  if (!route_reads_files(path)) {
    finish(request, route_scheme(path, shell.routes));
    return;
  }
  // Font files are read off the main thread; the answer is given there.
  g_object_ref(request);
  shell.file_tasks.post([&shell, request, path] {
    auto answer = std::make_shared<SchemeAnswer>(route_scheme(path, shell.routes));
    on_main_loop([request, answer] {
      finish(request, std::move(*answer));
      g_object_unref(request);
    });
  });
}

void exit_watchdog() {
  std::this_thread::sleep_for(kExitWatchdog);
  stderr_line("[iz] EMNIYET: olay döngüsü çıkmadı → process::exit");
  ::_exit(0);
}

void on_window_destroyed(GtkWidget*, gpointer) {
  startup_trace("pencere yok edildi");
  stderr_line("[iz] pencere yok edildi → uygulama kapatılıyor");
  gtk_main_quit();
  std::thread(exit_watchdog).detach();
}

gboolean setup(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  log_line("setup: girildi (pencere kuruldu)");
  if (shell.environment.is("TAVRIN_GATE_EARLY", "1")) release_startup_gate();
  log_line("setup: çıkıldı");
  return G_SOURCE_REMOVE;
}

WebKitWebContext* build_web_context(Shell& shell) {
  const std::string data = (agent_core::data_dir() / "webview").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", (data + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, "tavrin", serve_scheme, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tavrin");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tavrin");
  return context;
}

}  // namespace

void run_app(const AppParts& parts) {
  // Failures nothing can go on from end in one "PANİK: " line. A write
  // to a closed pipe or past the file-size limit answers an error instead
  // of ending the process.
  install_panic_hook();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  capture_process_start();

  // `--convert IN OUT`: the input read as the page's file reading reads it
  // (a Word file converted on the way), written to the output, and nothing
  // else of start-up. Relative paths are taken from the starting folder,
  // which is still the current one.
  if (const auto code = run_convert(process_arguments(),
                                    [](const std::string& path) { return read_file_bytes(path); })) {
    std::fflush(stderr);
    ::_exit(*code);
  }

  startup_trace("giriş");
  Environment& environment = process_environment();

  // A child window asked to start blank.
  if (environment.is("TAVRIN_BLANK_CHILD", "1")) process_start_state().set_current_file("");

  // The program's own folder is the working folder.
  if (const auto program = executable_path(); program && program->has_parent_path()) {
    if (::chdir(program->parent_path().c_str()) != 0) {
      // Going on in the folder we were started in.
    }
  }

  // Background work that overlaps with building the window.
  if (!environment.present("TAVRIN_NOAGENT") && !environment.present("TAVRIN_CHILD")) {
    std::thread(agent_watchdog).detach();
  }
  warm_font_catalogue();
  warm_wasm_stamp();

  // What the window is built from.
  static Shell shell(environment);

  // The start-up gate of this window slot.
  if (!environment.is("TAVRIN_NOSINGLE", "1")) {
    log_line("kapı: bekleniyor");
    if (acquire_startup_gate()) {
      log_line("kapı: alındı");
    } else {
      log_line("kapı: ZAMAN AŞIMI — sahipsiz devam (eşzamanlı kurulum riski)");
    }
    startup_trace("kapı");
  }

  // The system font set: without Times New Roman (or its stand-in)
  // nothing can be laid out.
  const auto& system_fonts = system_font_set();
  if (!system_fonts.ok()) panic_exit(system_fonts.error());
  startup_trace("yazı tipi takımı");

  // The scheme and the command handler with every body.
  shell.routes.wasm = editor_wasm_bytes();
  shell.routes.index_html = parts.index_html;
  shell.routes.main_js = parts.main_js;
  shell.routes.content_security_policy = content_security_policy(
      std::string_view(reinterpret_cast<const char*>(parts.index_html.data()), parts.index_html.size()));
  shell.routes.font_face = [](std::uint64_t index) { return catalogue_face_bytes(font_catalogue(), index); };
  shell.routes.bg_module = [](std::string_view id) { return snapshot::bg_module_bytes(id); };
  DispatcherOptions options;
  options.executor = on_main_loop;
  shell.dispatcher = std::make_unique<Dispatcher>(std::move(options));
  register_program_commands(*shell.dispatcher, environment);
  register_dialog_commands(*shell.dispatcher, make_gtk_file_chooser(), process_dialog_places());
  if (parts.extra_commands) parts.extra_commands(*shell.dispatcher);

  // The window.
  g_set_prgname("tavrin-app");
  g_set_application_name("Tavrin Editör");
  if (!gtk_init_check(nullptr, nullptr)) {
    log_line("BAŞLATILAMADI: ekran açılamadı (DISPLAY)");
    std::fflush(stderr);
    ::_exit(kBuildFailedExitCode);
  }
  startup_trace("gtk");
  WebKitWebContext* context = build_web_context(shell);
  shell.window = std::make_unique<ShellWindow>(context, *shell.dispatcher, page_api_script(PageTransport::ScriptMessages));
  g_signal_connect(shell.window->window(), "destroy", G_CALLBACK(on_window_destroyed), nullptr);
  shell.window->load_page();
  startup_trace("pencere");

  // The setup step runs first in the loop.
  g_idle_add_full(G_PRIORITY_HIGH, setup, &shell, nullptr);

  log_line("run: olay döngüsü başlıyor");
  gtk_main();
  startup_trace("döngü bitti");
  // Worker threads and the view's processes need no goodbye: nothing of
  // theirs is half-written (files are replaced atomically).
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace tavrin_app
