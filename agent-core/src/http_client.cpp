/*
 * Makes HTTPS requests through one reusable libcurl handle. The factory sets the options that hold
 * for the client's whole life, get and post set what differs between them, and both end in
 * perform, which runs the transfer while on_body collects the body up to a limit. The handle, body
 * and error buffer are shared by successive requests, so a client can run only one at a time.
 * Options stay on the handle between calls, which is why each request sets its own again.
 */
#include "agent_core/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "agent_core/os_error.h"
#include "json_text.h"

namespace agent_core {

// libcurl keeps raw pointers to this object and to its error buffer. It lives on the heap so that
// those addresses stay the same when the HttpClient is moved.
struct HttpClient::State {
  CURL* handle = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  std::size_t max_body = 0;
  bool over_limit = false;

  ~State() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

namespace {

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<HttpClient::State*>(user);
  const std::size_t n = size * count;
  // With max_body 10, 8 bytes stored and 5 arriving, 2 are appended and the transfer is stopped;
  // perform then reports a cut body instead of an error.
  if (state->body.size() + n > state->max_body) {
    state->body.append(data, state->max_body - state->body.size());
    state->over_limit = true;
    return 0;  // stops the transfer
  }
  state->body.append(data, n);
  return n;
}

base::Status<> setting(CURLcode code) {
  if (code == CURLE_OK) return base::ok_status;
  return base::Err{std::string("libcurl ayarı kabul edilmedi: ") + curl_easy_strerror(code)};
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, as unique_ptr needs that to delete it. A
// moved-from client has no state and must not make requests.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

base::Result<HttpClient> http_client(long timeout_seconds, const Settings& settings) {
  static std::once_flag global_init;
  // The global setup has to precede the first handle, and call_once keeps concurrent first callers
  // from running it twice.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  if (!settings.ca_file.empty()) {
    // Checked here so that a wrong setting reads as such, not as a failed
    // handshake with every server.
    const int fd = ::open(settings.ca_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::Err{"CA dosyası okunamıyor (" + settings.ca_file + "): " + os_error_text(errno)};
    ::close(fd);
  }

  auto state = std::make_unique<HttpClient::State>();
  state->handle = curl_easy_init();
  if (state->handle == nullptr) return base::Err{"libcurl tanıtıcısı oluşturulamadı"};
  CURL* h = state->handle;
  // libcurl copies string options, so this local may go away after the setup.
  const std::string agent = user_agent();
  TRY(setting(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state->error)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str())));
  TRY(setting(curl_easy_setopt(h, CURLOPT_TIMEOUT, timeout_seconds)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L)));
  // Keeps libcurl from using signals for timeouts, which would disturb a process with several
  // threads.
  TRY(setting(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https")));
  // Redirects have a protocol list of their own; without it a redirect could leave https.
  TRY(setting(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https")));
  TRY(setting(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L)));
  // The value 2 requires the certificate to match the host name, beside the chain check above.
  TRY(setting(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L)));
  if (!settings.ca_file.empty()) {
    TRY(setting(curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_file.c_str())));
    // Clears the default certificate folder, so that the configured file is not merely added to
    // it.
    TRY(setting(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr)));
  }
  TRY(setting(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_WRITEDATA, state.get())));
  return HttpClient(std::move(state));
}

base::Result<HttpClient> http_client(long timeout_seconds) { return http_client(timeout_seconds, settings()); }

base::Result<HttpResponse> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                           std::size_t max_body) {
  CURL* h = state_->handle;
  // Also switches the handle back from an earlier post.
  TRY(setting(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L)));
  TRY(setting(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L)));
  return perform(url, headers, max_body);
}

base::Result<HttpResponse> HttpClient::post(const std::string& url, std::string_view content_type,
                                            std::string_view body, std::size_t max_body) {
  CURL* h = state_->handle;
  // A redirect answer to a post is returned as it stands, so the body is not sent on to another
  // address.
  TRY(setting(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L)));
  // Must come before COPYPOSTFIELDS, which copies this many bytes at once. Without it libcurl
  // would look for a NUL, which a string_view need not have.
  TRY(setting(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))));
  TRY(setting(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.data())));
  return perform(url, {"Content-Type: " + std::string(content_type)}, max_body);
}

base::Result<HttpResponse> HttpClient::perform(const std::string& url, const std::vector<std::string>& headers,
                                               std::size_t max_body) {
  CURL* h = state_->handle;
  curl_slist* list = nullptr;
  for (const std::string& header : headers) {
    curl_slist* next = curl_slist_append(list, header.c_str());
    // A failed append leaves the old list intact, so it is still ours to free; hence the separate
    // next pointer.
    if (next == nullptr) {
      curl_slist_free_all(list);
      return base::Err{std::string("libcurl ayarı kabul edilmedi: ") + curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
    }
    list = next;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, &curl_slist_free_all);
  TRY(setting(curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get())));
  TRY(setting(curl_easy_setopt(h, CURLOPT_URL, url.c_str())));

  state_->body.clear();
  state_->max_body = max_body;
  state_->over_limit = false;
  // An old message left here would otherwise be reported for a later failure that writes none.
  state_->error[0] = '\0';
  const CURLcode code = curl_easy_perform(h);
  // The list is freed on return, so the handle must not keep pointing to it.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(state_->body);
  response.body_over_limit = state_->over_limit;
  // A write error counts as a response only when on_body stopped at the limit. Statuses such as
  // 404 arrive here as responses too.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && state_->over_limit)) return response;

  std::string text = state_->error[0] != '\0' ? state_->error : curl_easy_strerror(code);
  // libcurl's own texts name hosts and ports, not whole addresses; should
  // one ever carry the address, its generic text is used instead.
  if (text.find(url) != std::string::npos ||
      (url.find('?') != std::string::npos && text.find(url.substr(url.find('?'))) != std::string::npos)) {
    text = curl_easy_strerror(code);
  }
  return base::Err{detail::excerpt(text, 256)};
}

}  // namespace agent_core
