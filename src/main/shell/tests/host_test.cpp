// The loopback test host: the program's routes and commands over HTTP, with
// the same policy header and the same refusals, for the page's browser
// tests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>

#include "bridge/editor_module.h"
#include "shell/page_api.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// One keep-alive connection to the host.
class Connection {
 public:
  // Opens one blocking TCP socket to the loopback address and keeps it for the object's life, so
  // that successive send() calls share it. Port and address go in network byte order.
  explicit Connection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  }
  ~Connection() { ::close(fd_); }

  // Writes one request, then reads exactly one answer, whose end is found from its Content-Length.
  // Whatever arrives past that end stays in buffer_ for the next call. Without a `referer` the
  // header is left out altogether, which is a different case from an empty one.
  Answer send(const std::string& method, const std::string& target, const std::string& body = {},
              const std::optional<std::string>& referer = std::nullopt) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (referer) request += "Referer: " + *referer + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // ::send may take just part of a large request, so the loop resumes at `done`. MSG_NOSIGNAL
    // turns a connection closed by the host into an error here; otherwise SIGPIPE would end the
    // test process.
    for (std::size_t done = 0; done < request.size();) {
      const ssize_t n = ::send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      done += static_cast<std::size_t>(n);
    }
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) receive();
    Answer answer;
    const std::string head = buffer_.substr(0, end);
    // The four bytes are the blank line's "\r\n\r\n". What is left in buffer_ is the start of the
    // body, which may have come in the same read as the head.
    buffer_.erase(0, end + 4);
    // "HTTP/1.1 " is nine characters, so the three digits of the status start at index 9.
    answer.status = std::stoi(head.substr(9, 3));
    for (const std::string& line : test_support::split_lines(head)) {
      const std::size_t colon = line.find(':');
      // The status line has no colon and is passed over here.
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      // A value of nothing but spaces gives npos, which erases it whole; hence the test for empty
      // before back() below.
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') value.pop_back();
      answer.headers[name] = value;
    }
    // An answer without Content-Length throws from at(), since its end could not be found.
    const std::size_t length = std::stoul(answer.headers.at("content-length"));
    while (buffer_.size() < length) receive();
    answer.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return answer;
  }

 private:
  void receive() {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Zero means that the host closed the connection. Throwing on it keeps the loops in send()
    // from waiting for bytes that cannot come.
    if (n <= 0) throw std::runtime_error("connection closed");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
  std::string buffer_;
};

class HostTest : public ::testing::Test {
 protected:
  // Starts the host as a child process for each test and waits for its "port <n>" line, so no test
  // connects before the host has announced its port. The number begins after the five characters
  // of "port ". page_ is the address that the tests give as Referer.
  HostTest()
      : host_({TAVRIN_TEST_HOST, "--page", SHELL_ARTEFACT_DIR "/page"},
              test_support::environment_with({{"TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype"}})) {
    const auto line = host_.line(20000);
    if (!line || !line->starts_with("port ")) throw std::runtime_error("the host did not start");
    port_ = std::stoi(line->substr(5));
    page_ = "http://127.0.0.1:" + std::to_string(port_) + "/index.html";
  }
  test_support::Child host_;
  int port_ = 0;
  std::string page_;
};

TEST_F(HostTest, ServesThePageAndRoutesAsTheScheme) {
  Connection connection(port_);
  const Answer index = connection.send("GET", "/index.html");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, test_support::read_file(SHELL_ARTEFACT_DIR "/page/index.html"));
  // The expected policy is computed from the body just received, so the header has to fit the very
  // page that was served.
  EXPECT_EQ(index.headers.at("content-security-policy"), tavrin_app::content_security_policy(index.body));

  const Answer module = connection.send("GET", "/wasm?v=1");
  EXPECT_EQ(module.status, 200);
  EXPECT_EQ(module.headers.at("content-type"), "application/wasm");
  const auto embedded = tavrin_app::editor_wasm_bytes();
  EXPECT_EQ(module.body, std::string(embedded.begin(), embedded.end()));

  EXPECT_EQ(connection.send("GET", "/font/0").headers.at("content-type"), "font/ttf");
  EXPECT_EQ(connection.send("GET", "/font/x").status, 404);

  const Answer api = connection.send("GET", "/tavrin-api.js");
  EXPECT_EQ(api.body, tavrin_app::page_api_script(tavrin_app::PageTransport::Http));
}

TEST_F(HostTest, AnswersCommandsFromThePageOnly) {
  TempDir dir;
  // 31 is odd, so i * 31 + 7 runs through all 256 byte values in each 256 bytes, zero, CR and LF
  // among them: text handling on the way would change the document. At 300000 bytes it is also
  // larger than one 65536-byte read of receive().
  std::string document(300000, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 31 + 7);
  test_support::write_file(dir / "a.udf", document);

  Connection connection(port_);
  const Answer json = connection.send("POST", "/ipc/startup_new?json", "{}", page_);
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.headers.at("content-type"), "application/json");
  EXPECT_EQ(json.body, "false");

  const Answer bytes =
      connection.send("POST", "/ipc/read_file_bytes?json", R"({"path":")" + (dir / "a.udf").string() + "\"}", page_);
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.headers.at("content-type"), "application/octet-stream");
  EXPECT_EQ(bytes.body, document);

  // Without "?json" the body goes to the command as raw bytes, and the answer is their count in
  // decimal.
  const Answer stashed = connection.send("POST", "/ipc/stash_doc", document, page_);
  EXPECT_EQ(stashed.status, 200);
  EXPECT_EQ(stashed.body, "300000");

  // The same command with "?json" gets the wrong kind of body. The request is admitted, so the
  // command's own error text comes back with 422, unlike the empty 403 of a refused caller below.
  const Answer refused = connection.send("POST", "/ipc/stash_doc?json", "{}", page_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body, "stash_doc ham gövde bekler");
  EXPECT_EQ(connection.send("POST", "/ipc/nope?json", "{}", page_).body, "Command nope not found");

  // One condition is broken at a time: the method, a missing Referer, another port, and the right
  // origin without the slash after it. All four go over the same connection, so a refusal must
  // also leave it usable for the next request.
  for (const auto& [method, referer] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"GET", page_},
           {"POST", std::nullopt},
           {"POST", "http://127.0.0.1:1/index.html"},
           {"POST", "http://127.0.0.1:" + std::to_string(port_)},
       }) {
    const Answer answer = connection.send(method, "/ipc/js_log?json", R"({"msg":"x"})", referer);
    EXPECT_EQ(answer.status, 403) << method << " " << referer.value_or("(no referer)");
    EXPECT_EQ(answer.body, "");
  }
}

}  // namespace
