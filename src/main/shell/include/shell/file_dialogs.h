// The file dialogs the page asks for (pick_file, pick_save_path,
// pick_pdf_path, pick_image) and the folders they remember.
//
// The dialog itself is a FileChooser: the program's shows the toolkit's
// native chooser, tests put a scripted one in its place. A command answers
// when the chooser calls back (from the dialog's response, never from a
// nested main loop): the chosen path, or null when the user cancelled.
//
// Start folder of the document dialogs, first that exists as a folder: the
// folder of the window's current file, the folder remembered in
// last_dir.txt, the user's documents folder (XDG_DOCUMENTS_DIR of
// user-dirs.dirs), the home folder; else none. The picture dialog starts in
// the folder of last_image_dir.txt, else as a document dialog. Both files
// lie in the data folder and hold the folder's path as UTF-8 text alone.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/start_state.h"
#include "platform/process_start.h"

namespace tavrin_app {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
  bool operator==(const DialogFilter&) const = default;
};

enum class DialogKind { Open, Save };

// One dialog as it is to be shown.
struct DialogRequest {
  DialogKind kind = DialogKind::Open;
  std::string title;
  std::vector<DialogFilter> filters;
  std::optional<std::filesystem::path> folder;  // start folder; none: the chooser's own
  std::optional<std::string> proposed_name;     // save dialogs
};

// The path chosen (as text, invalid UTF-8 replaced by U+FFFD), or none when
// the dialog was cancelled or could not be shown.
using DialogDone = std::function<void(std::optional<std::string>)>;

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows the dialog for the caller's window and returns; `done` is called
  // once, on the main thread, when the dialog closes.
  virtual void show(const DialogRequest& request, const Context& caller, DialogDone done) = 0;
};

// Where the dialogs look and remember.
struct DialogPlaces {
  std::filesystem::path data_dir;
  const Environment* environment = nullptr;  // HOME, XDG_CONFIG_HOME
  const StartState* state = nullptr;         // the current file
};

// The process's places: the data folder, its environment, its start state.
DialogPlaces process_dialog_places();

std::filesystem::path last_dir_path(const DialogPlaces& places);
std::filesystem::path last_image_dir_path(const DialogPlaces& places);

// Sets the start folder of a document dialog (unchanged when no candidate
// exists).
void default_dialog_dir(const DialogPlaces& places, DialogRequest& request);

// Writes the folder of `chosen` into last_dir.txt (creating the data
// folder); failures are ignored.
void remember_last_dir(const DialogPlaces& places, std::string_view chosen);

// The dialog of each command, before its start folder is set.
DialogRequest pick_file_request(bool word);
DialogRequest pick_save_path_request(std::optional<std::string_view> default_name);
DialogRequest pick_pdf_path_request(std::optional<std::string_view> default_name);
DialogRequest pick_image_request();

// The four commands over `chooser`.
void register_dialog_commands(Dispatcher& dispatcher, std::shared_ptr<FileChooser> chooser, DialogPlaces places);

}  // namespace tavrin_app
