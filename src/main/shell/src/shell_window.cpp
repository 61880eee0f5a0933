/*
 * Builds the undecorated GTK window around one WebKit view and carries traffic between page and
 * program. Script messages arrive as commands for the dispatcher or as window operations carried
 * out here, and events go back as evaluated script, only while the view shows the page's own
 * address. The window is realized but hidden at first; it can be laid out in that state, and
 * revealing it maximises it if that was not yet requested. Closing is a dialogue once the page
 * asks to watch it, with flags that a new load or a lost web process clears.
 */
#include "shell_window.h"

#include <cstring>
#include <thread>
#include <vector>

#include "bridge/json_writer.h"
#include "platform/named_events.h"
#include "shell/page_api.h"
#include "shell/program_commands.h"
#include "shell/startup_trace.h"

namespace tavrin_app {
namespace {

constexpr const char* kTitle = "Tavrin Editör — UDF Görüntüleyici";
constexpr const char* kSelfKey = "tavrin-shell-window";
// Upper bound for the wait in reveal_when_set, 20 seconds, so the window does not stay hidden for
// good if the event fails to come.
constexpr std::uint32_t kRevealWaitMs = 20000;

// The window icon: the product's initial, a white block "T", on #1E293B,
// 256 × 256, inside the box of columns 92-173 and rows 60-184.
GdkPixbuf* make_icon() {
  constexpr int kSize = 256;
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Both parts are centred on the same axis: columns 92-173 and 118-147 each have their middle
      // at 132.5. They overlap in rows 60-89, which does no harm as both are white.
      const bool bar = y >= 60 && y <= 89 && x >= 92 && x <= 173;
      const bool stem = y >= 60 && y <= 184 && x >= 118 && x <= 147;
      // Rows are stepped by the stride, since a pixbuf may pad them beyond 256 × 4 bytes.
      guchar* p = pixels + y * stride + x * 4;
      if (bar || stem) {
        p[0] = p[1] = p[2] = 0xFF;
      } else {
        p[0] = 0x1E;
        p[1] = 0x29;
        p[2] = 0x3B;
      }
      p[3] = 0xFF;
    }
  }
  // The caller holds the only reference and has to release it.
  return icon;
}

GdkRGBA rgba_of(Rgb colour) { return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0}; }

// Returns a value only for a property that is a string; a missing one or one of another type gives
// nullopt. For a command this means that args must be JSON text, not an object.
std::optional<std::string> text_property(JSCValue* object, const char* key) {
  JSCValue* value = jsc_value_object_get_property(object, key);
  std::optional<std::string> text;
  if (value && jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  if (value) g_object_unref(value);
  return text;
}

// One pending reply to a script message, answered on the main thread.
class MessageReply {
 public:
  // Takes its own references to the reply and the context, so an answer can still be given after
  // the signal handler has returned. Copying is ruled out below because each reference is released
  // once.
  MessageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~MessageReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  MessageReply(const MessageReply&) = delete;
  MessageReply& operator=(const MessageReply&) = delete;

  // The JSON text itself, which the page API parses: a value converted by
  // the view on its way would lose the order of an object's keys.
  void json(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void error(const std::string& text) { webkit_script_message_reply_return_error_message(reply_, text.c_str()); }

  // A command answers through here with either its JSON text or its error text; a byte reply is
  // turned into an error, so the page's promise still settles.
  void send(const Reply& reply) {
    switch (reply.kind()) {
      case Reply::Kind::Json:
        json(reply.text());
        break;
      case Reply::Kind::Error:
        error(reply.text());
        break;
      case Reply::Kind::Bytes:
        // Bytes do not survive a script message; the page API sends these
        // commands to ipc/.
        error("bu komutun yanıtı bayt: ipc/ üzerinden çağrılmalı");
        break;
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::string size_json(int width, int height) {
  std::string out;
  json::ObjectWriter(out).s64("width", width).s64("height", height).end();
  return out;
}

}  // namespace

ShellWindow::ShellWindow(WebKitWebContext* context, Dispatcher& dispatcher, const std::string& page_api)
    : dispatcher_(dispatcher) {
  content_ = webkit_user_content_manager_new();
  // Injected at document start, so the page API exists before the page's own scripts run, and in
  // the top frame only.
  WebKitUserScript* script = webkit_user_script_new(page_api.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  // The handler's name is the signal's detail, so each callback sees only its own messages. The
  // signals are connected before the handlers are registered, so no message can arrive without a
  // receiver.
  const std::string command_signal = "script-message-with-reply-received::" + std::string(kCommandHandler);
  const std::string window_signal = "script-message-with-reply-received::" + std::string(kWindowHandler);
  g_signal_connect(content_, command_signal.c_str(), G_CALLBACK(on_command), this);
  g_signal_connect(content_, window_signal.c_str(), G_CALLBACK(on_window_op), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, std::string(kCommandHandler).c_str(),
                                                                         nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, std::string(kWindowHandler).c_str(),
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-back-forward-navigation-gestures", FALSE, nullptr);
  // The page is drawn without compositing: the engine hands finished pixels
  // to canvases in main memory, which gains nothing from the GPU.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                                       "settings", settings, nullptr));
  g_object_unref(settings);
  // Lets of_view find the object again from a bare view; the pointer is not owned by the view.
  g_object_set_data(G_OBJECT(view_), kSelfKey, this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // No second window of any kind.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);

  WindowLook look;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, kTitle);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, look.width, look.height);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GdkGeometry limits{};
  limits.min_width = look.min_width;
  limits.min_height = look.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = make_icon();
  gtk_window_set_icon(window_, icon);
  g_object_unref(icon);
  background_css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(background_css_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Needs both the CSS provider and the view, so it comes after both are made.
  set_background(look.background);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // Creates the native window without showing it. work_area can then ask which monitor it is on,
  // and the page can load and lay out before reveal.
  gtk_widget_realize(GTK_WIDGET(window_));
}

void ShellWindow::load_page() { webkit_web_view_load_uri(view_, std::string(kPageUri).c_str()); }

ShellWindow* ShellWindow::of_view(WebKitWebView* view) {
  return view ? static_cast<ShellWindow*>(g_object_get_data(G_OBJECT(view), kSelfKey)) : nullptr;
}

// The gate for events and window operations. It looks at the view's current address, so the answer
// changes with navigation.
bool ShellWindow::shows_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && std::string_view(uri).starts_with(kPagePrefix);
}

// For the page itself this is the prefix without its last character; for another address it is the
// full address, and empty when nothing is loaded.
std::string ShellWindow::caller_origin() const {
  if (shows_page()) return std::string(kPagePrefix.substr(0, kPagePrefix.size() - 1));
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

// An event is dropped, not queued, while another address or none is shown.
void ShellWindow::emit(std::string_view event, std::string_view payload_json) {
  if (!shows_page()) return;
  const std::string script = event_script(event, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean ShellWindow::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  static bool first = true;
  // The flag is static, so the trace marks the first command of the process, not of each window.
  if (std::exchange(first, false)) startup_trace("ilk komut");
  // Shared with the dispatcher's callback, which may answer after this handler has returned.
  // Returning TRUE tells WebKit that the message is handled and the reply may come later.
  auto pending = std::make_shared<MessageReply>(reply, jsc_value_get_context(value));
  const auto name = jsc_value_is_object(value) ? text_property(value, "name") : std::nullopt;
  auto args = jsc_value_is_object(value) ? text_property(value, "args") : std::nullopt;
  if (!name || !args) {
    pending->error("geçersiz komut çağrısı");
    return TRUE;
  }
  Context context(self->caller_origin(), static_cast<WindowControl*>(self));
  const bool taken = self->dispatcher_.call(*name, Body::json(std::move(*args)), std::move(context),
                                            [pending](Reply answer) { pending->send(answer); });
  // A false result means the dispatcher knows no such command, and the page gets an error in place
  // of a reply.
  if (!taken) pending->error(Dispatcher::not_found_text(*name));
  return TRUE;
}

gboolean ShellWindow::on_window_op(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Window operations finish within this call, so the reply can live on the stack. It holds its
  // own references and can still answer after "destroy" has taken the window down.
  MessageReply pending(reply, jsc_value_get_context(value));
  if (!self->shows_page()) {
    pending.error(std::string(kForeignOrigin));
    return TRUE;
  }
  const auto op = jsc_value_is_object(value) ? text_property(value, "op") : std::nullopt;
  if (!op) {
    pending.error("geçersiz pencere işlemi");
    return TRUE;
  }
  JSCValue* argument = jsc_value_object_get_property(value, "arg");
  bool failed = false;
  const std::string answer = self->window_op(*op, argument, failed);
  if (argument) g_object_unref(argument);
  if (failed) {
    pending.error(answer);
  } else {
    pending.json(answer);
  }
  return TRUE;
}

// Returns JSON text for the page: a value for the queries, "null" for the actions. An unknown name
// sets failed, and the returned text is then the error message. The names here are the whole list
// of what the page may do to the window.
std::string ShellWindow::window_op(std::string_view op, JSCValue* argument, bool& failed) {
  auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  if (op == "minimize") {
    gtk_window_iconify(window_);
  } else if (op == "maximize") {
    gtk_window_maximize(window_);
  } else if (op == "unmaximize") {
    gtk_window_unmaximize(window_);
  } else if (op == "toggleMaximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  } else if (op == "close") {
    // The close request, as the window manager's close button makes it.
    gtk_window_close(window_);
  } else if (op == "destroy") {
    // Skips the delete event, so on_delete cannot hold it back. This is how the page completes a
    // close that it was asked about.
    gtk_widget_destroy(GTK_WIDGET(window_));
  } else if (op == "watchClose") {
    close_watched_ = argument && jsc_value_to_boolean(argument);
  } else if (op == "closeKept") {
    // The page has decided to stay open; clearing the flag lets the next close request raise a new
    // event.
    close_pending_ = false;
  } else if (op == "startDragging") {
    // A script message carries no GDK event, so the pointer's position is read from the seat and
    // the drag starts as if button 1 were held there.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    }
  } else if (op == "setFullscreen") {
    if (argument && jsc_value_to_boolean(argument)) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  } else if (op == "isMaximized") {
    return flag(gtk_window_is_maximized(window_));
  } else if (op == "isFullscreen") {
    // Read from the last window-state event, so it changes when the window manager reports the new
    // state, not when it is requested.
    return flag(state_ & GDK_WINDOW_STATE_FULLSCREEN);
  } else if (op == "isMinimized") {
    return flag(state_ & GDK_WINDOW_STATE_ICONIFIED);
  } else if (op == "isVisible") {
    return flag(gtk_widget_get_mapped(GTK_WIDGET(window_)));
  } else if (op == "isFocused") {
    return flag(gtk_window_is_active(window_));
  } else if (op == "innerSize" || op == "outerSize") {
    // GTK sizes are in logical pixels and the page is told device pixels: a view 800 wide at scale
    // 2 is reported as 1600. Without a native window, outerSize falls back to the view's size.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    int width = 0, height = 0;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (op == "outerSize" && native) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(native, &frame);
      width = frame.width;
      height = frame.height;
    } else {
      width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
      height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    }
    return size_json(width * scale, height * scale);
  } else if (op == "scaleFactor") {
    std::string out;
    json::append_s64(out, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    return out;
  } else {
    failed = true;
    return "pencere işlemi izinli değil: " + std::string(op);
  }
  return "null";
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default handling, which is
// how responses of a supported type go on.
gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Only the page's own addresses: no http(s), data:, file:, or
      // about: page, in the window or in a frame.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && std::string_view(uri).starts_with(kPagePrefix)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is downloaded.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // FALSE lets GTK go on and destroy the window. That is the path when the page has not asked to
  // watch closing, or when a foreign address is shown that could not answer.
  if (!self->close_watched_ || !self->shows_page()) return FALSE;
  // Held until the page answers with "destroy" or "closeKept"; a request
  // made meanwhile joins the one being answered. The window is not
  // destroyed, so the exit watchdog does not run while the page asks.
  if (!std::exchange(self->close_pending_, true)) self->emit(kCloseEvent, "null");
  return TRUE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new page load has no handlers until it registers its own.
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* self = static_cast<ShellWindow*>(data);
  // If these stayed set, a close request would wait for an answer from a page that is no longer
  // there.
  self->close_watched_ = false;
  self->close_pending_ = false;
}

gboolean ShellWindow::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // Nobody is left to answer: the window closes as a plain window.
  auto* self = static_cast<ShellWindow*>(data);
  self->close_watched_ = false;
  self->close_pending_ = false;
  return FALSE;
}

gboolean ShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->state_ = event->new_window_state;
  // Leaving the maximised state for full screen or the taskbar is not a restore, so those states
  // are excluded; otherwise the rectangle would be used up too early.
  const bool left_maximized = (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
                              !(event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                                           GDK_WINDOW_STATE_ICONIFIED));
  if (left_maximized && self->restore_rect_) {
    // The first restore after the window was laid out maximised goes to
    // the restore rectangle, not to the work area it was placed on.
    const Rect rect = *self->restore_rect_;
    // Cleared before the window is moved, so the rectangle is applied once and later restores keep
    // the size the user chose.
    self->restore_rect_.reset();
    gtk_window_move(self->window_, rect.x, rect.y);
    gtk_window_resize(self->window_, rect.width, rect.height);
  }
  return FALSE;
}

gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // The event's size is logical and notify_size scales it. FALSE lets GTK do its own handling of
  // the event.
  self->notify_size(event->width, event->height);
  return FALSE;
}

void ShellWindow::notify_size(int width, int height) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  width *= scale;
  height *= scale;
  // Configure events also come when the window only moves; comparing with the last size sent keeps
  // those from reaching the page as resizes.
  if (width == notified_width_ && height == notified_height_) return;
  notified_width_ = width;
  notified_height_ = height;
  emit(kResizeEvent, size_json(width, height));
}

std::optional<Rect> ShellWindow::work_area() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // Tries the window's own monitor, then the primary one, then the first in the list. No monitor,
  // or one with an empty work area, gives nullopt, and the callers then leave the window as it is.
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Rect{area.x, area.y, area.width, area.height};
}

void ShellWindow::fit_to_work_area() {
  const auto area = work_area();
  if (!area) return;
  gtk_window_move(window_, area->x, area->y);
  gtk_window_resize(window_, std::max(area->width, 1), std::max(area->height, 1));
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    // An unmapped window keeps its old allocation until it is mapped; the
    // page must lay out at the final size before that.
    GtkAllocation allocation{0, 0, std::max(area->width, 1), std::max(area->height, 1)};
    gtk_widget_size_allocate(GTK_WIDGET(window_), &allocation);
  }
}

// Only stores the rectangle; on_state applies it at the first restore. Without a work area an
// earlier rectangle stays in place.
void ShellWindow::set_restore_placement() {
  if (const auto area = work_area()) restore_rect_ = restore_rect(*area);
}

// Prepares the window before it is mapped. The size is set first so that the page lays out at it,
// then maximising is requested for when the window appears.
void ShellWindow::lay_out_hidden() {
  fit_to_work_area();
  gtk_window_maximize(window_);
  // The window manager has not yet confirmed the state, so gtk_window_is_maximized may still say
  // no. This flag tells reveal that the request was already made.
  maximize_requested_ = true;
  set_restore_placement();
}

void ShellWindow::fit_when_degenerate() {
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Compares device pixels: 199 logical at scale 2 is 398 and is refitted, while 200 is 400 and
  // stays.
  if (width * gtk_widget_get_scale_factor(GTK_WIDGET(window_)) < 400) fit_to_work_area();
}

void ShellWindow::reveal(bool focus) {
  gtk_widget_show(GTK_WIDGET(window_));
  mark_window_revealed();
  const bool maximized = maximize_requested_ || gtk_window_is_maximized(window_);
  // The request counts for one reveal only; a later one goes by the window's actual state.
  maximize_requested_ = false;
  if (!maximized) {
    // Without a prior hidden layout the same steps are taken now, after showing: fill the work
    // area, maximise, and keep a rectangle for the first restore.
    fit_to_work_area();
    gtk_window_maximize(window_);
    set_restore_placement();
  }
  if (focus) gtk_window_present(window_);
}

void ShellWindow::reveal_when_set(std::string event) {
  // The wait blocks, so it gets a thread of its own. GTK may only be used from the main thread,
  // hence reveal is posted to the main loop as an idle call that runs once. The detached thread
  // holds a bare this, so the window object must outlive both the wait and that call.
  std::thread([this, event = std::move(event)] {
    wait_named_event(event, kRevealWaitMs);
    g_idle_add(
        +[](gpointer data) -> gboolean {
          static_cast<ShellWindow*>(data)->reveal(false);
          return G_SOURCE_REMOVE;
        },
        this);
  }).detach();
}

// Colours both layers, the GTK window and the web view, so that no other colour shows before the
// page has painted.
void ShellWindow::set_background(Rgb colour) {
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgb(%d, %d, %d); }", colour.red, colour.green,
                colour.blue);
  gtk_css_provider_load_from_data(background_css_, css, -1, nullptr);
  const GdkRGBA rgba = rgba_of(colour);
  webkit_web_view_set_background_color(view_, &rgba);
}

bool ShellWindow::set_fullscreen(bool on) {
  if (on) {
    // Saves the placement only on the first request; a repeated one would record the full-screen
    // size as the one to return to.
    if (!before_fullscreen_) {
      Saved saved;
      saved.maximized = gtk_window_is_maximized(window_);
      gtk_window_get_position(window_, &saved.rect.x, &saved.rect.y);
      gtk_window_get_size(window_, &saved.rect.width, &saved.rect.height);
      before_fullscreen_ = saved;
    }
    gtk_window_fullscreen(window_);
    return true;
  }
  gtk_window_unfullscreen(window_);
  // Takes the saved placement and clears it in one step, so the next full screen saves afresh. If
  // nothing was saved, leaving full screen is all that happens. A window that was maximised goes
  // back to that state and its saved rectangle is not used.
  if (const auto saved = std::exchange(before_fullscreen_, std::nullopt)) {
    if (saved->maximized) {
      gtk_window_maximize(window_);
    } else {
      gtk_window_unmaximize(window_);
      gtk_window_move(window_, saved->rect.x, saved->rect.y);
      gtk_window_resize(window_, saved->rect.width, saved->rect.height);
    }
  }
  return true;
}

}  // namespace tavrin_app
