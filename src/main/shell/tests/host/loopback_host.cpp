#include "loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "shell/ipc.h"
#include "shell/page_api.h"

namespace tavrin_app {
namespace {

constexpr std::size_t kMaxHeader = 64 * 1024;
constexpr std::uint64_t kMaxBody = 512ull << 20;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

bool send_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    default:
      return "Bad Request";
  }
}

bool send_answer(int fd, const SchemeAnswer& answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
  return send_all(fd, head.data(), head.size()) && send_all(fd, answer.body.view().data(), answer.body.size());
}

SchemeAnswer plain(int status) {
  SchemeAnswer answer;
  answer.status = status;
  return answer;
}

struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::vector<std::uint8_t> body;
};

// Reads one request; none when the peer closed or sent something unusable
// (then `refusal` may say what to answer).
std::optional<Request> read_request(int fd, std::string& buffer, int& refusal) {
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeader) return std::nullopt;
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  Request request;
  std::string_view head(buffer.data(), end);
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t space1 = line.find(' ');
  const std::size_t space2 = line.find(' ', space1 + 1);
  if (space1 == std::string_view::npos || space2 == std::string_view::npos) return std::nullopt;
  request.method = std::string(line.substr(0, space1));
  request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view header = head.substr(pos, next - pos);
    if (const std::size_t colon = header.find(':'); colon != std::string_view::npos) {
      std::string_view value = header.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      request.headers[lower(header.substr(0, colon))] = std::string(value);
    }
    pos = next + 2;
  }
  buffer.erase(0, end + 4);

  if (request.headers.contains("transfer-encoding")) {
    refusal = 411;
    return std::nullopt;
  }
  std::uint64_t length = 0;
  if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
    length = std::strtoull(it->second.c_str(), nullptr, 10);
  }
  if (length > kMaxBody) {
    refusal = 413;
    return std::nullopt;
  }
  request.body.reserve(static_cast<std::size_t>(length));
  const std::size_t buffered = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(length));
  request.body.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(buffered));
  buffer.erase(0, buffered);
  request.body.resize(static_cast<std::size_t>(length));
  std::size_t filled = buffered;
  while (filled < length) {
    const ssize_t n = ::recv(fd, request.body.data() + filled, static_cast<std::size_t>(length) - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  return request;
}

}  // namespace

LoopbackHost::LoopbackHost(std::uint16_t port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
    throw std::runtime_error("bind 127.0.0.1:" + std::to_string(port));
  }
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);

  DispatcherOptions options;
  options.allowed_origin = origin();
  dispatcher_ = std::make_unique<Dispatcher>(std::move(options));
  api_script_ = page_api_script(PageTransport::Http);
}

LoopbackHost::~LoopbackHost() {
  if (listener_ >= 0) ::close(listener_);
}

std::string LoopbackHost::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHost::serve() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([this, fd] { connection(fd); }).detach();
  }
}

void LoopbackHost::connection(int fd) {
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const std::string page_prefix = origin() + "/";
  std::string buffer;
  for (;;) {
    int refusal = 0;
    auto request = read_request(fd, buffer, refusal);
    if (!request) {
      if (refusal != 0) send_answer(fd, plain(refusal));
      break;
    }
    const std::string_view path = without_query(request->target);
    SchemeAnswer answer;
    if (is_ipc_path(path)) {
      const auto referer_it = request->headers.find("referer");
      const auto call = ipc_call_of(request->method, request->target,
                                    referer_it == request->headers.end()
                                        ? std::nullopt
                                        : std::optional<std::string_view>(referer_it->second),
                                    page_prefix);
      if (!call) {
        answer = ipc_refused();
      } else {
        Body body = call->json ? Body::json(std::string(request->body.begin(), request->body.end()))
                               : Body::bytes(std::move(request->body));
        std::promise<Reply> reply;
        auto future = reply.get_future();
        auto sink = [holder = std::make_shared<std::promise<Reply>>(std::move(reply))](Reply r) {
          holder->set_value(std::move(r));
        };
        if (!dispatcher_->call(call->name, std::move(body), Context(origin()), sink)) {
          sink(Reply::error(Dispatcher::not_found_text(call->name)));
        }
        answer = ipc_answer(future.get());
      }
    } else if (request->method != "GET" && request->method != "HEAD") {
      answer = plain(404);
    } else if (path == "/tavrin-api.js") {
      answer.status = 200;
      answer.headers.emplace_back("Content-Type", "text/javascript; charset=utf-8");
      answer.body = AnswerBody::borrowed(
          {reinterpret_cast<const std::uint8_t*>(api_script_.data()), api_script_.size()});
    } else {
      answer = route_scheme(request->target, routes_);
    }
    if (request->method == "HEAD") answer.body = AnswerBody();
    if (!send_answer(fd, answer)) break;
  }
  ::close(fd);
}

}  // namespace tavrin_app
