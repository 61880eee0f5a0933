// The blocking HTTPS client of the agent and the editor's update check.
//
// One libcurl handle per client, made for one request: the user agent
// "tavrin-agent/<version>", a time-out for the whole request (connecting to
// the last byte of the answer), 5 s to connect, no signals; HTTPS only, for
// the request and for every redirect, with the server's certificate and
// host name verified against the system's certificates, or against the
// settings' CA file alone when one is given. Proxies from the environment
// are honoured, as libcurl does by default.
//
// Error texts never carry the request's address (a query may hold a key).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent_core/settings.h"
#include "base/result.h"

namespace agent_core {

struct HttpResponse {
  long status = 0;
  std::string body;
  // The answer's body was longer than the caller's limit: `body` holds its
  // first bytes and the transfer was stopped there.
  bool body_over_limit = false;
};

class HttpClient {
 public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // GET, following at most 10 redirects (HTTPS only). A failure to connect,
  // verify, send or receive (the time-out included) is the error: libcurl's
  // description of it.
  base::Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers,
                                 std::size_t max_body);

  // POST of `body` as `content_type`; redirects are not followed, so a 3xx
  // answer comes back as it is.
  base::Result<HttpResponse> post(const std::string& url, std::string_view content_type, std::string_view body,
                                  std::size_t max_body);

  struct State;  // the handle and the answer being received

 private:
  explicit HttpClient(std::unique_ptr<State> state);
  friend base::Result<HttpClient> http_client(long timeout_seconds, const Settings& settings);
  base::Result<HttpResponse> perform(const std::string& url, const std::vector<std::string>& headers,
                                     std::size_t max_body);
  std::unique_ptr<State> state_;
};

// A new client with the given time-out, or why none could be made (an
// unreadable CA file: "CA dosyası okunamıyor (<path>): <os error>").
base::Result<HttpClient> http_client(long timeout_seconds, const Settings& settings);
base::Result<HttpClient> http_client(long timeout_seconds);

}  // namespace agent_core
