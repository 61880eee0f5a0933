#include "emf/session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "emf/protocol.h"
#include "helper_process.h"
#include "platform/process_start.h"
#include "snapshot/image_encoding.h"

namespace tavrin_app {
namespace {

using Clock = std::chrono::steady_clock;

// A helper that has worked this long is replaced before its next picture,
// so that the CPU limit of its whole life never cuts a picture short.
constexpr Clock::duration kRetireAfter = std::chrono::seconds(60);

// What the helper's libraries may need: the user's fonts and font cache.
// Nothing else of the editor's environment goes to the helper. GIO loads
// no modules (no D-Bus, no virtual file systems), and the renderer's
// filters run on one thread, so CPU time stays within wall time.
std::vector<std::string> helper_environment() {
  std::vector<std::string> env{"LANG=C.UTF-8", "GIO_USE_VFS=local", "GIO_MODULE_DIR=/nonexistent",
                               "RAYON_NUM_THREADS=1"};
  const Environment& process = process_environment();
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    if (auto value = process.text(name); value && !value->empty()) env.push_back(std::string(name) + "=" + *value);
  }
  return env;
}

}  // namespace

std::optional<std::filesystem::path> find_emf_helper() {
  std::error_code ec;
  if (auto named = process_environment().text("TAVRIN_EMF_HELPER"); named && !named->empty()) {
    auto path = path_from_text(*named);
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return std::move(path).value();
  }
  auto program = executable_path();
  if (!program) return std::nullopt;
  std::filesystem::path beside = program->parent_path() / "tavrin-emf";
  if (!std::filesystem::is_regular_file(beside, ec)) return std::nullopt;
  return beside;
}

EmfRasterSession::EmfRasterSession() : EmfRasterSession(Options{}) {}

EmfRasterSession::EmfRasterSession(Options options) : options_(std::move(options)) {
  unavailable_ = !options_.helper.has_value();
}

EmfRasterSession::~EmfRasterSession() { stop_helper(true); }

std::optional<pid_t> EmfRasterSession::helper_pid() const {
  if (pid_ <= 0) return std::nullopt;
  return pid_;
}

docx_import::MetafileRasterizer EmfRasterSession::rasterizer() {
  return [this](std::span<const std::uint8_t> metafile) { return to_png(metafile); };
}

std::optional<std::vector<std::uint8_t>> EmfRasterSession::to_png(std::span<const std::uint8_t> metafile) {
  auto canvas = render(metafile);
  if (!canvas) return std::nullopt;
  return snapshot::encode_png_rgb(*canvas);
}

std::optional<snapshot::Canvas> EmfRasterSession::render(std::span<const std::uint8_t> metafile) {
  const std::optional<FrameSize> size = emf_frame_size(metafile);
  if (!size || unavailable_ || failures_ >= options_.max_failures) return std::nullopt;
  if (busy_ >= kRetireAfter) stop_helper(true);
  if (!ensure_helper()) return std::nullopt;

  snapshot::Canvas canvas(size->width, size->height);
  const Clock::time_point start = Clock::now();
  const Outcome outcome = exchange(metafile, *size, canvas);
  busy_ += Clock::now() - start;
  switch (outcome) {
    case Outcome::picture:
      return canvas;
    case Outcome::refused:
      return std::nullopt;
    case Outcome::failed:
      break;
  }
  ++failures_;
  stop_helper(false);
  return std::nullopt;
}

bool EmfRasterSession::ensure_helper() {
  // A helper that ended between two pictures (it was asked nothing) is
  // replaced without blame.
  if (pid_ > 0 && emf_detail::has_ended(pid_)) {
    pid_ = -1;
    stop_helper(true);
  }
  if (pid_ > 0) return true;
  const emf_detail::Started started = emf_detail::start_helper(*options_.helper, helper_environment(), {});
  if (!started.ok) {
    if (started.error == emf_detail::StartError::unavailable) {
      unavailable_ = true;
    } else {
      ++failures_;
    }
    return false;
  }
  pid_ = started.process.pid;
  fd_ = started.process.fd;
  busy_ = {};
  ++started_;
  return true;
}

EmfRasterSession::Outcome EmfRasterSession::exchange(std::span<const std::uint8_t> metafile, FrameSize size,
                                                     snapshot::Canvas& canvas) {
  using emf_protocol::AnswerReader;
  const auto header = emf_protocol::request_header(size.width, size.height, metafile.size());
  const std::uint64_t total = header.size() + metafile.size();
  std::uint64_t sent = 0;
  AnswerReader reader(size.width, size.height, canvas.pixels());
  const Clock::time_point deadline = Clock::now() + options_.timeout;

  while (reader.state() == AnswerReader::State::reading) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Outcome::failed;
    pollfd p{fd_, static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return Outcome::failed;
    if (ready <= 0) continue;

    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const std::span<std::uint8_t> into = reader.next();
      const ssize_t got = recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
      if (got == 0) return Outcome::failed;  // the helper is gone
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Outcome::failed;
      if (got > 0) reader.advance(static_cast<std::size_t>(got));
    }
    if (sent < total && (p.revents & POLLOUT)) {
      const std::uint8_t* from = sent < header.size() ? header.data() + sent
                                                      : metafile.data() + (sent - header.size());
      const std::uint64_t count = sent < header.size() ? header.size() - sent : total - sent;
      const ssize_t put = send(fd_, from, count, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Outcome::failed;
      if (put > 0) sent += static_cast<std::uint64_t>(put);
    }
  }

  // An answer before the whole request was taken, or bytes after it, mean
  // the two sides no longer agree where a message begins.
  if (reader.state() == AnswerReader::State::invalid || sent < total) return Outcome::failed;
  std::uint8_t stray;
  const ssize_t after = recv(fd_, &stray, 1, MSG_DONTWAIT | MSG_PEEK);
  if (after > 0) return Outcome::failed;
  // A helper that ended after a whole answer is reaped, not blamed.
  if (after == 0) stop_helper(true);
  return reader.state() == AnswerReader::State::picture ? Outcome::picture : Outcome::refused;
}

void EmfRasterSession::stop_helper(bool graceful) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Closing the socket is the helper's signal to finish.
  emf_detail::reap_helper(pid_, graceful);
  pid_ = -1;
}

docx_import::MetafileRasterizer make_emf_session() { return make_emf_session(EmfRasterSession::Options{}); }

docx_import::MetafileRasterizer make_emf_session(EmfRasterSession::Options options) {
  // Shared, because the importer's callable type must be copyable.
  auto session = std::make_shared<EmfRasterSession>(std::move(options));
  return [session](std::span<const std::uint8_t> metafile) { return session->to_png(metafile); };
}

std::optional<std::vector<std::uint8_t>> emf_to_png(std::span<const std::uint8_t> metafile) {
  if (!emf_frame_size(metafile)) return std::nullopt;
  EmfRasterSession session;
  return session.to_png(metafile);
}

}  // namespace tavrin_app
