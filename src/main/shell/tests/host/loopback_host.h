// The loopback test host: the program's command handler and scheme routes
// over HTTP/1.1 on 127.0.0.1, for tests that run the page in a browser.
// GET <route> answers as the `tavrin` scheme does (index.html with the same
// security policy); POST /ipc/<name> as the program's ipc/ (with the same
// Referer rule, the page's origin being http://127.0.0.1:<port>);
// GET /tavrin-api.js is the page API script that calls this host, for a
// test to install before the page's scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "shell/scheme_routes.h"

namespace tavrin_app {

class LoopbackHost {
 public:
  // Listens on 127.0.0.1:`port` (0: a free port). Throws when it cannot.
  explicit LoopbackHost(std::uint16_t port);
  ~LoopbackHost();
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;

  // What to serve; set before serve().
  RouteSources& routes() { return routes_; }
  Dispatcher& dispatcher() { return *dispatcher_; }

  // Accepts connections until the process ends, one thread for each.
  [[noreturn]] void serve();

 private:
  void connection(int fd);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  RouteSources routes_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::string api_script_;
};

}  // namespace tavrin_app
