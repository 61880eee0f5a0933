// The toolkit's real file chooser on a display of the test's own: shown by
// pick_save_path with its title, proposed name, start folder and filters,
// cancelled, and answered null from its response.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include "display_support.h"
#include "shell/gtk_file_chooser.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;

// What the timer reads from the open dialog, kept as copies so the test can check it after the
// main loop has ended.
struct Seen {
  std::string title;
  std::string name;
  std::string folder;
  std::vector<std::string> filters;
  bool modal = false;
};

// The mapped file chooser among the toplevels, or null while none is on screen; with several, the
// last in the list. The list is the caller's to free, the windows in it are not.
GtkFileChooserDialog* shown_chooser() {
  GList* all = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(l->data);
    }
  }
  g_list_free(all);
  return found;
}

// Takes over a string that GTK allocated: copies it, frees it, and turns null into an empty
// string.
std::string owned(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

TEST(GtkFileChooser, TheRealDialogShowsAndCancels) {
  const std::string display = display_support::Display::get().name();
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("GTK_USE_PORTAL", "0", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  // GTK opens the display in this call, so the variables above have to be set before it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  test_support::TempDir dir;
  fs::create_directories(dir / "ev");
  Environment environment({"HOME=" + (dir / "ev").string()});
  StartState state;
  // Holds pointers to environment and state, which are declared earlier and so outlive it.
  const DialogPlaces places{dir / "data", &environment, &state};
  Dispatcher dispatcher;
  register_dialog_commands(dispatcher, make_gtk_file_chooser(), places);

  std::optional<Reply> reply;
  // The callback runs later, from inside gtk_main, and ends that loop. An answer given during the
  // call itself would come before any loop runs, which the assertion below rules out.
  dispatcher.call("pick_save_path", Body::json(R"({"default_name":"Dilekçe ğü.udf"})"),
                  Context(std::string(kAppOrigin)), [&](Reply r) {
                    reply = std::move(r);
                    gtk_main_quit();
                  });
  ASSERT_FALSE(reply) << "answered before the dialog closed";

  Seen seen;
  // State for the timer callback, which has no captures because GLib takes a plain function
  // pointer. It lives on this stack frame, which gtk_main keeps alive.
  struct Poll {
    Seen* seen;
    int ticks = 0;
  } poll{&seen};
  g_timeout_add(
      20,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        // Gives up after 1000 ticks of 20 ms, about 20 seconds. The reply is then still empty and
        // the test fails instead of hanging.
        if (++p->ticks > 1000) {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        }
        GtkFileChooserDialog* dialog = shown_chooser();
        if (!dialog) return G_SOURCE_CONTINUE;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        p->seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
        p->seen->modal = gtk_window_get_modal(GTK_WINDOW(dialog));
        p->seen->name = owned(gtk_file_chooser_get_current_name(chooser));
        p->seen->folder = owned(gtk_file_chooser_get_current_folder(chooser));
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* f = filters; f != nullptr; f = f->next) {
          p->seen->filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        }
        // Frees the list alone; the filters belong to the chooser.
        g_slist_free(filters);
        // Sent after everything has been read, since the response may close the dialog.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
      },
      &poll);
  gtk_main();

  ASSERT_TRUE(reply) << "no answer from the dialog's response";
  EXPECT_EQ(reply->text(), "null");
  EXPECT_EQ(seen.title, "Farklı kaydet");
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.name, "Dilekçe ğü.udf");
  EXPECT_EQ(seen.folder, (dir / "ev").string());
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"UYAP UDF", "PDF"}));
  EXPECT_FALSE(fs::exists(last_dir_path(places))) << "a cancel remembers nothing";
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace
