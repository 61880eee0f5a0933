// The page's start-up questions: which document to open, whether the window
// starts with the welcome screen, theme, tab, document path, first page and
// zoom, the Word import report and the one-shot self-test edit script. They
// read the start-up environment, the command line and the window's
// StartState at the moment of the call, and never fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/records.h"
#include "bridge/start_state.h"
#include "platform/process_start.h"

namespace tavrin_app {

inline constexpr std::string_view kNativePathNotice =
    "TAVRIN_NATIVE=1: DONDURULMUŞ eski native yol (yeni özellikler yok; yalnız acil durum)";

struct StartupSources {
  const Environment* environment = nullptr;
  // The program path first, as the process received them.
  const std::vector<std::string>* arguments = nullptr;
  // The current folder at start: main leaves it before the page asks.
  std::filesystem::path starting_folder;
  StartState* state = nullptr;
  // Writes one line (the break is added) to standard error.
  std::function<void(std::string_view)> notice;
};

// The process's own environment, arguments, folder, state and standard error.
StartupSources process_startup_sources();

class StartupCommands {
 public:
  explicit StartupCommands(StartupSources sources) : s_(std::move(sources)) {}

  // The current file when one is set (none when it is blank), else
  // TAVRIN_OPEN when it is not blank (as it stands), else the first
  // argument unless it begins with "-": a relative one made absolute
  // against the starting folder, an empty one answered empty.
  std::optional<std::string> startup_file() const;
  // True: the window starts with the welcome screen.
  bool startup_empty() const;
  bool startup_new() const;
  // False when TAVRIN_NATIVE is "1", after the notice on standard error.
  bool startup_wasm() const;
  std::string startup_theme() const;
  std::string startup_tab() const;
  // TAVRIN_PAGE / TAVRIN_ZOOM trimmed and read as a signed 32-bit
  // decimal; 0 for anything else.
  std::int32_t startup_page() const;
  std::int32_t startup_zoom() const;
  // TAVRIN_EDIT on the first call of this or post_open_info, else "".
  std::string startup_edit() const;
  StartupInfo startup_info() const;
  PostOpenInfo post_open_info() const;

 private:
  std::string env_text(std::string_view name) const;
  std::int32_t env_number(std::string_view name) const;
  const std::string* first_argument() const;

  StartupSources s_;
};

// Whether `text` is empty or only Unicode white space.
bool is_blank(std::string_view text);

}  // namespace tavrin_app
