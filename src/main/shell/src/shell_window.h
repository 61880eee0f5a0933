// The editor's one window: a frameless GTK window holding the web view
// that shows the page, the page's two message channels (commands and window
// operations), its navigation rules and the window commands' toolkit side.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "shell/window_commands.h"

namespace tavrin_app {

struct WindowLook {
  int width = 1100;
  int height = 850;
  int min_width = 600;
  int min_height = 500;
  Rgb background{0x0E, 0x11, 0x12};
};

class ShellWindow final : public WindowControl {
 public:
  // Builds the window realized but unmapped, with its view shown and the
  // page API script installed; nothing is loaded yet.
  ShellWindow(WebKitWebContext* context, Dispatcher& dispatcher, const std::string& page_api);
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void load_page();
  // Whether the view shows an address of the page (below tavrin://app/).
  bool shows_page() const;
  // The origin the bridge is told of: the page's, or whatever the view
  // shows, which the bridge refuses.
  std::string caller_origin() const;

  static ShellWindow* of_view(WebKitWebView* view);

  void lay_out_hidden() override;
  void fit_when_degenerate() override;
  void reveal(bool focus) override;
  void reveal_when_set(std::string event) override;
  void set_background(Rgb colour) override;
  bool set_fullscreen(bool on) override;
  void emit(std::string_view event, std::string_view payload_json) override;

 private:
  struct Saved {
    bool maximized = false;
    Rect rect;
  };

  static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_window_op(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  std::optional<Rect> work_area() const;
  void fit_to_work_area();
  void set_restore_placement();
  std::string window_op(std::string_view op, JSCValue* argument, bool& failed);
  void notify_size(int width, int height);

  Dispatcher& dispatcher_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkCssProvider* background_css_ = nullptr;
  // Asked for before the map, before the window manager could answer.
  bool maximize_requested_ = false;
  std::optional<Rect> restore_rect_;
  GdkWindowState state_ = GdkWindowState(0);
  std::optional<Saved> before_fullscreen_;
  int notified_width_ = -1;
  int notified_height_ = -1;
  // The page has a close-request handler; a close request then waits for
  // the page's answer (held, not destroyed) instead of closing at once.
  bool close_watched_ = false;
  bool close_pending_ = false;
};

}  // namespace tavrin_app
