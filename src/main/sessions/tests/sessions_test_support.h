// Helpers of the session tests: the Debian faces as the system font set, a
// scratch folder, documents written to files, and calls through the bridge.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "editor_core/editor.h"
#include "sessions/session_commands.h"
#include "udf_io/write.h"
#include "udf_model/document.h"

namespace sessions_test {

namespace fs = std::filesystem;
using namespace tavrin_app;

inline const snapshot::fontset::FontSet& fonts() {
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    auto built = snapshot::fontset::FontSet::system();
    if (!built) std::abort();
    return std::move(built).value();
  }();
  return set;
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = "/tmp/tavrin-sessions-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline std::string fixture(const std::string& name) { return std::string(TAVRIN_TEST_DATA_DIR) + "/udf/" + name; }

inline void write_udf_file(const std::string& path, const udf_model::Document& doc) {
  const auto bytes = udf_io::write::write_udf(doc).value();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A blank document with the paragraphs typed in, one per text.
inline udf_model::Document typed(const std::vector<std::u32string>& paragraphs) {
  editor_core::Editor editor(udf_model::Document::blank());
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) editor.press_enter();
    editor.insert(paragraphs[i]);
  }
  return std::move(editor.doc);
}

// A paragraph of `words` words, long enough to wrap at that count.
inline std::u32string prose(std::size_t words) {
  std::u32string out;
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) out += U' ';
    out += U"kelime";
  }
  return out;
}

// A session over `doc`, opened from a file so that the path is real.
inline std::uint64_t open(AppState& state, const udf_model::Document& doc, const TempFolder& dir,
                          const std::string& name = "belge.udf") {
  const std::string path = dir / name;
  write_udf_file(path, doc);
  auto info = open_doc(state, path);
  EXPECT_TRUE(info.ok()) << (info.ok() ? "" : info.error());
  return info.ok() ? info->id : 0;
}

// The body of a session run by hand, for setting up a case.
template <class Body>
void edit(AppState& state, std::uint64_t id, Body&& body) {
  auto done = state.with_session(id, [&](DocSession& s) {
    body(s);
    return 0;
  });
  ASSERT_TRUE(done.ok()) << done.error();
}

}  // namespace sessions_test
