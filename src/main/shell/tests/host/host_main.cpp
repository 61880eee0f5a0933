// tavrin-test-host [--port N] [--page DIR]
// Serves the page in DIR (index.html, main.js) with the program's commands
// and routes on http://127.0.0.1:N (N = 0 or absent: a free port), writes
// "port N" on standard output once it listens, and ends when its standard
// input is closed (so that it never outlives the test that started it).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bridge/editor_module.h"
#include "loopback_host.h"
#include "platform/process_start.h"
#include "shell/font_catalogue.h"
#include "shell/page_api.h"
#include "shell/program_commands.h"
#include "snapshot/background.h"

namespace {

std::vector<std::uint8_t> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin_app;
  ::signal(SIGPIPE, SIG_IGN);
  capture_process_start();
  std::uint16_t port = 0;
  std::filesystem::path page;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    if (option == "--page") page = argv[i + 1];
  }

  static std::vector<std::uint8_t> index_html;
  static std::vector<std::uint8_t> main_js;
  if (!page.empty()) {
    index_html = read_whole(page / "index.html");
    main_js = read_whole(page / "main.js");
  }

  LoopbackHost host(port);
  RouteSources& routes = host.routes();
  routes.wasm = editor_wasm_bytes();
  routes.index_html = index_html;
  routes.main_js = main_js;
  routes.content_security_policy =
      content_security_policy(std::string_view(reinterpret_cast<const char*>(index_html.data()), index_html.size()));
  routes.font_face = [](std::uint64_t index) { return catalogue_face_bytes(font_catalogue(), index); };
  routes.bg_module = [](std::string_view id) { return snapshot::bg_module_bytes(id); };
  register_program_commands(host.dispatcher(), process_environment());

  std::printf("port %u\n", static_cast<unsigned>(host.port()));
  std::fflush(stdout);
  std::thread([] {
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::_exit(0);
  }).detach();
  host.serve();
}
