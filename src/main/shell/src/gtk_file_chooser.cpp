/*
 * Shows a native open or save dialog and gives the chosen path to a callback. show builds the
 * dialog and returns without waiting; the answer comes later through the response signal. A
 * heap-allocated Pending links the two and is freed, together with the dialog, from an idle
 * handler.
 */
#include "shell/gtk_file_chooser.h"

#include <gtk/gtk.h>

#include "base/utf8.h"
#include "shell_window.h"

namespace tavrin_app {
namespace {

// Holds the reference that creating the dialog returned, so the dialog lives until this is
// released.
struct Pending {
  GtkFileChooserNative* dialog = nullptr;
  DialogDone done;
};

// File names are plain bytes on Linux; ones that are not UTF-8 are decoded and encoded again
// before they reach the callback.
std::string valid_text(const char* bytes) {
  const std::string_view text(bytes);
  return base::is_valid_utf8(text) ? std::string(text) : base::encode_utf8(base::decode_utf8(text));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Stays empty when the user cancels or no local file name is available.
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = valid_text(name);
      g_free(name);
    }
  }
  // Moved out first, because a callback that runs the main loop could let the idle handler delete
  // pending before the callback returns.
  DialogDone done = std::move(pending->done);
  // The dialog goes once its signal has returned.
  g_idle_add(
      +[](gpointer owned) -> gboolean {
        auto* p = static_cast<Pending*>(owned);
        g_object_unref(p->dialog);
        delete p;
        return G_SOURCE_REMOVE;
      },
      pending);
  if (done) done(std::move(chosen));
}

class NativeFileChooser final : public FileChooser {
 public:
  void show(const DialogRequest& request, const Context& caller, DialogDone done) override {
    // Stays null if the caller's window is not a ShellWindow; the dialog then has no parent.
    GtkWindow* parent = nullptr;
    if (auto* window = dynamic_cast<ShellWindow*>(static_cast<WindowControl*>(caller.window))) {
      parent = window->window();
    }
    const bool save = request.kind == DialogKind::Save;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent,
                                    save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                    save ? "Kaydet" : "Aç", "Vazgeç");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    ::GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const DialogFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& extension : f.extensions) {
        // Both cases: "Dilekce.UDF" is a UDF file too.
        std::string lower = "*.", upper = "*.";
        for (char c : extension) {
          lower += static_cast<char>(g_ascii_tolower(c));
          upper += static_cast<char>(g_ascii_toupper(c));
        }
        gtk_file_filter_add_pattern(filter, lower.c_str());
        gtk_file_filter_add_pattern(filter, upper.c_str());
      }
      // The chooser takes ownership of the filter, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    // GTK accepts a proposed name only in save mode.
    if (save && request.proposed_name) gtk_file_chooser_set_current_name(chooser, request.proposed_name->c_str());

    auto* pending = new Pending{dialog, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
};

}  // namespace

std::shared_ptr<FileChooser> make_gtk_file_chooser() { return std::make_shared<NativeFileChooser>(); }

}  // namespace tavrin_app
