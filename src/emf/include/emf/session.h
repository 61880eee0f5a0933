// EMF pictures of Word files as PNG images, drawn by a helper program.
//
// The metafile player (libemf2svg, then librsvg) is a separate program,
// tavrin-emf, that the editor starts and talks to over its standard input
// and output (see emf/protocol.h). A hostile metafile can crash it, hang it
// or make it allocate without bound; the editor only ever sees a picture or
// nothing. The helper runs with 1 GiB of address space, bounded CPU time and
// no core file, with no descriptor of the editor's but its pipe, a minimal
// environment and its error output sent to /dev/null.
//
// One session serves one conversion: the helper starts at the first EMF and
// serves every later one, so a document with many pictures pays for one
// start (make_emf_session below makes the session and its rasteriser in one). A picture that takes longer than the time-out, or a helper that
// dies or answers wrongly, costs that picture: the helper is killed and
// reaped and the next picture starts a new one. After three such failures
// the session answers nothing for the rest of the conversion. A metafile the
// helper refuses (a broken file) is no failure of the helper.
//
//   tavrin_app::EmfRasterSession emf;
//   const auto rasterizer = emf.rasterizer();
//   auto converted = docx_import::convert(bytes, &rasterizer);
//
// A session is used from one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "docx_import/convert.h"
#include "emf/frame_size.h"
#include "snapshot/canvas.h"

namespace tavrin_app {

// The helper program: the file named by TAVRIN_EMF_HELPER when that is set,
// else tavrin-emf in the running program's folder. None when there is no
// such file; a missing helper means EMF pictures are not converted.
std::optional<std::filesystem::path> find_emf_helper();

class EmfRasterSession {
 public:
  struct Options {
    // None: the session converts nothing.
    std::optional<std::filesystem::path> helper = find_emf_helper();
    // For one picture, from sending it to the last byte of the answer.
    std::chrono::milliseconds timeout{10'000};
    // Crashes, time-outs and wrong answers before the session gives up.
    unsigned max_failures = 3;
  };

  EmfRasterSession();
  explicit EmfRasterSession(Options options);
  // Ends the helper: it is asked to stop, killed if it does not, and reaped.
  ~EmfRasterSession();
  EmfRasterSession(const EmfRasterSession&) = delete;
  EmfRasterSession& operator=(const EmfRasterSession&) = delete;

  // The PNG image (8-bit RGB) of an EMF picture at emf_frame_size, or none:
  // not an EMF (WMF included), refused by the helper, no helper, a failure,
  // or the session gave up.
  std::optional<std::vector<std::uint8_t>> to_png(std::span<const std::uint8_t> metafile);
  // The same picture as pixels.
  std::optional<snapshot::Canvas> render(std::span<const std::uint8_t> metafile);

  // The session as the importer's rasteriser. The callable borrows the
  // session, which must outlive it.
  docx_import::MetafileRasterizer rasterizer();

  // Crashes, time-outs and wrong answers so far.
  unsigned failures() const { return failures_; }
  // The helper's process id while one runs, else none.
  std::optional<pid_t> helper_pid() const;
  // Helpers started so far.
  unsigned helpers_started() const { return started_; }

 private:
  enum class Outcome { picture, refused, failed };

  bool ensure_helper();
  Outcome exchange(std::span<const std::uint8_t> metafile, FrameSize size, snapshot::Canvas& canvas);
  void stop_helper(bool graceful);

  Options options_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool unavailable_ = false;
  unsigned failures_ = 0;
  unsigned started_ = 0;
  std::chrono::steady_clock::duration busy_{};
};

// The rasteriser of one conversion: a callable that owns a new session and
// ends its helper when the last copy of it is dropped. Made for the file
// reading's rasteriser factory:
//
//   open_document_bytes(path, std::move(bytes), tavrin_app::make_emf_session);
docx_import::MetafileRasterizer make_emf_session();
docx_import::MetafileRasterizer make_emf_session(EmfRasterSession::Options options);

// One picture in a session of its own: the editor's rasteriser where no
// conversion owns a session.
std::optional<std::vector<std::uint8_t>> emf_to_png(std::span<const std::uint8_t> metafile);

}  // namespace tavrin_app
