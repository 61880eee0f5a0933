/*
 * Answers the page's four file dialog commands: opening a document, choosing a save path, choosing
 * a PDF path and inserting a picture. A command builds a DialogRequest, gives it a start folder
 * and hands it to the FileChooser; the reply is sent from the chooser's callback, null when
 * nothing was chosen. The folder of a choice is written to a small text file in the data folder,
 * from which a later dialog starts. Pictures have a file of their own, so browsing for them does
 * not move the document dialogs.
 */
#include "shell/file_dialogs.h"

#include <sys/stat.h>

#include <stdexcept>

#include "agent_core/folders.h"
#include "base/utf8.h"
#include "imgopt/imgopt.h"
#include "platform/atomic_write.h"
#include "shell/file_read.h"

namespace tavrin_app {
namespace {

namespace fs = std::filesystem;

// Pictures are inserted at most this wide.
constexpr float kImageMaxWidthPt = 500.0f;

// Follows symbolic links, so a link to a folder counts. An empty path or a failed stat is simply
// no folder.
bool is_folder(const fs::path& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Bytes that are not valid UTF-8 go through a decode and encode round trip, because remembered
// rejects a file that is not valid text.
std::string valid_text(std::string_view bytes) {
  return base::is_valid_utf8(bytes) ? std::string(bytes) : base::encode_utf8(base::decode_utf8(bytes));
}

std::string trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A remembered folder: the whole file valid UTF-8, trimmed, naming an
// existing folder.
std::optional<fs::path> remembered(const fs::path& file) {
  // A missing file, bad text and a folder deleted since all give none, which lets the caller go on
  // to its next candidate.
  auto bytes = read_regular_file(file.string());
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!base::is_valid_utf8(text)) return std::nullopt;
  const fs::path folder(trim(text));
  if (!is_folder(folder)) return std::nullopt;
  return folder;
}

// Stores the parent of the chosen path: "/home/a/x.udf" leaves "/home/a". A bare file name has no
// parent and leaves the old entry alone. Failures to create the folder or write the file are
// ignored, so the dialog's answer does not depend on them.
void remember(const DialogPlaces& places, const fs::path& file, std::string_view chosen) {
  const fs::path folder = fs::path(chosen).parent_path();
  if (folder.empty()) return;
  std::error_code ignored;
  fs::create_directories(places.data_dir, ignored);
  (void)write_atomic(file.string(), valid_text(folder.string()));
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: a quoted absolute path or one below
// "$HOME/".
std::optional<fs::path> documents_folder(const Environment& env, const fs::path& home) {
  fs::path config;
  // A relative XDG_CONFIG_HOME is passed over in favour of ".config" in the home folder; without a
  // home folder either, there is nowhere to look.
  if (const auto xdg = env.text("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    config = *xdg;
  } else if (!home.empty()) {
    config = home / ".config";
  } else {
    return std::nullopt;
  }
  auto bytes = read_regular_file((config / "user-dirs.dirs").string());
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // For a last line without a newline this steps past the end of the text, which ends the loop.
    at = end + 1;
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    // The key includes the opening quote, so this cuts out what stands between the quotes:
    // XDG_DOCUMENTS_DIR="$HOME/Belgeler" gives $HOME/Belgeler, and dropping the six characters of
    // "$HOME/" below leaves Belgeler to append to the home folder. A value of any other form is
    // skipped and the search goes on. Whether the folder exists is left to the caller.
    std::string_view value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME/")) {
      if (home.empty()) return std::nullopt;
      return home / std::string(value.substr(6));
    }
    if (value.starts_with('/')) return fs::path(std::string(value));
  }
  return std::nullopt;
}

// The responder and the answer function move into the callback, so they stay alive until the
// chooser reports, however long the dialog is open. The answer function runs just for a real
// choice; a cancelled dialog replies null without it.
void choose_and_answer(const std::shared_ptr<FileChooser>& chooser, const DialogRequest& request,
                       const Context& caller, Responder responder, std::function<Reply(std::string)> answer) {
  chooser->show(request, caller, [responder = std::move(responder), answer = std::move(answer)](auto chosen) {
    if (!chosen) {
      responder.reply(Reply::null());
      return;
    }
    responder.reply(answer(std::move(*chosen)));
  });
}

}  // namespace

// The two pointers refer to process-wide objects and are not owned, so copies of DialogPlaces may
// be kept in callbacks.
DialogPlaces process_dialog_places() {
  return DialogPlaces{agent_core::data_dir(), &process_environment(), &process_start_state()};
}

fs::path last_dir_path(const DialogPlaces& places) { return places.data_dir / "last_dir.txt"; }
fs::path last_image_dir_path(const DialogPlaces& places) { return places.data_dir / "last_image_dir.txt"; }

// Takes the first existing folder in this order: that of the current document, the last one used,
// the user's documents folder, the home folder. When none exists, request.folder stays as it came.
// Both state and environment may be null, which skips the candidates that need them.
void default_dialog_dir(const DialogPlaces& places, DialogRequest& request) {
  if (places.state) {
    if (const auto current = places.state->current_file(); current && !current->empty()) {
      const fs::path folder = fs::path(*current).parent_path();
      if (is_folder(folder)) {
        request.folder = folder;
        return;
      }
    }
  }
  if (auto folder = remembered(last_dir_path(places))) {
    request.folder = std::move(folder);
    return;
  }
  if (!places.environment) return;
  fs::path home;
  // A relative HOME leaves home empty, and is_folder then rejects it at the end.
  if (const auto text = places.environment->text("HOME"); text && fs::path(*text).is_absolute()) home = *text;
  if (const auto documents = documents_folder(*places.environment, home); documents && is_folder(*documents)) {
    request.folder = *documents;
    return;
  }
  if (is_folder(home)) request.folder = home;
}

void remember_last_dir(const DialogPlaces& places, std::string_view chosen) {
  remember(places, last_dir_path(places), chosen);
}

// The general form lists a combined filter first, ahead of the single formats; the Word form
// offers docx alone.
DialogRequest pick_file_request(bool word) {
  DialogRequest request;
  request.kind = DialogKind::Open;
  if (word) {
    request.title = "İçe aktarılacak Word belgesini seçin (.docx)";
    request.filters = {{"Word belgesi", {"docx"}}};
  } else {
    request.title = "Bir belge seçin (UDF veya Word .docx)";
    request.filters = {{"Belgeler", {"udf", "usf", "docx"}}, {"UYAP UDF", {"udf", "usf"}}, {"Word belgesi", {"docx"}}};
  }
  return request;
}

// The proposed name is copied into the request, which therefore does not depend on the caller's
// view. Without a default name the field keeps its initial value.
DialogRequest pick_save_path_request(std::optional<std::string_view> default_name) {
  DialogRequest request;
  request.kind = DialogKind::Save;
  request.title = "Farklı kaydet";
  request.filters = {{"UYAP UDF", {"udf"}}, {"PDF", {"pdf"}}};
  if (default_name) request.proposed_name = std::string(*default_name);
  return request;
}

DialogRequest pick_pdf_path_request(std::optional<std::string_view> default_name) {
  DialogRequest request;
  request.kind = DialogKind::Save;
  request.title = "PDF olarak dışa aktar";
  request.filters = {{"PDF", {"pdf"}}};
  if (default_name) request.proposed_name = std::string(*default_name);
  return request;
}

DialogRequest pick_image_request() {
  DialogRequest request;
  request.kind = DialogKind::Open;
  request.title = "Bir görsel seçin";
  request.filters = {{"Görsel", {"png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp"}}};
  return request;
}

// Registers deferred bodies, which reply through their responder after the dialog ends. The
// chooser is shared and places is copied into the bodies, so what its pointers refer to must
// outlive the dispatcher. A registration that fails throws std::logic_error.
void register_dialog_commands(Dispatcher& dispatcher, std::shared_ptr<FileChooser> chooser, DialogPlaces places) {
  const auto must = [](base::Status<> status) {
    if (!status.ok()) throw std::logic_error(status.error());
  };
  // A document dialog: its start folder, then the chosen path remembered
  // and answered.
  const auto document_dialog = [chooser, places](std::function<DialogRequest(const Call&)> build) {
    return [chooser, places, build = std::move(build)](const Call& call, Responder responder) {
      DialogRequest request = build(call);
      default_dialog_dir(places, request);
      // The callback takes its own copy of places, as it may run after this body has returned.
      choose_and_answer(chooser, request, call.context(), std::move(responder), [places](std::string chosen) {
        remember_last_dir(places, chosen);
        return Reply::of_text(chosen);
      });
    };
  };
  must(dispatcher.set_deferred_body("pick_file", document_dialog([](const Call& call) {
    // A missing "word" argument means the general document dialog.
    return pick_file_request(call.args().optional_bool("word").value_or(false));
  })));
  must(dispatcher.set_deferred_body("pick_save_path", document_dialog([](const Call& call) {
    return pick_save_path_request(call.args().optional_string("default_name"));
  })));
  must(dispatcher.set_deferred_body("pick_pdf_path", document_dialog([](const Call& call) {
    return pick_pdf_path_request(call.args().optional_string("default_name"));
  })));
  must(dispatcher.set_deferred_body("pick_image", [chooser, places](const Call& call, Responder responder) {
    DialogRequest request = pick_image_request();
    // Until a picture folder has been remembered, or once it is gone, the dialog starts where a
    // document dialog would.
    if (auto folder = remembered(last_image_dir_path(places))) {
      request.folder = std::move(folder);
    } else {
      default_dialog_dir(places, request);
    }
    choose_and_answer(chooser, request, call.context(), std::move(responder), [places](std::string chosen) {
      // Remembered before the file is read: an unusable picture still
      // leaves its folder for the next time.
      remember(places, last_image_dir_path(places), chosen);
      // An unreadable file and a picture that cannot be processed both reply null, the same as a
      // cancelled dialog, so the page cannot tell these cases apart.
      auto bytes = read_regular_file(chosen);
      if (!bytes) return Reply::null();
      const auto image = imgopt::optimize_image_bytes(*bytes, kImageMaxWidthPt);
      if (!image) return Reply::null();
      return Reply::of_record(InsertedImage{image->data_base64, image->w_pt, image->h_pt});
    });
  }));
}

}  // namespace tavrin_app
