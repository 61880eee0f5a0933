/*
 * Shows a desktop notification for an offered version and opens its download address on a click. A
 * version already on record is skipped; otherwise the session bus is checked, the notification is
 * built and shown, and the version is recorded only if that worked. The notification shown last
 * stays referenced in g_shown until it is closed or replaced. Clicks and closings arrive as GLib
 * signals, so a main loop has to run for them to be handled.
 */
#include "tavrin_agent/notification.h"

#include <gio/gio.h>
#include <libnotify/notify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "agent_core/atomic_write.h"
#include "agent_core/folders.h"
#include "agent_core/log.h"
#include "agent_core/log_text.h"
#include "tavrin_agent/autostart.h"
#include "text_file.h"

namespace tavrin_agent {
namespace {

constexpr int kLongMilliseconds = 25'000;
constexpr const char* kTitle = "Tavrin Editör güncellemesi";
constexpr const char* kReminder = "İndirme sayfasını açmak için tıklayın. Editörü açtığınızda da hatırlatılır.";
constexpr const char* kButton = "İndirme sayfası";

// Empty until set_url_opener fills it; while it is empty, addresses go to the desktop's default
// handler.
UrlOpener& opener() {
  static UrlOpener instance;
  return instance;
}

void open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    agent_core::log::write("indirme sayfasi acilamadi: " +
                           agent_core::log::excerpt(error != nullptr ? error->message : "", 256));
  }
  if (error != nullptr) g_error_free(error);
}

// The notification shown last, kept until the service closes it (its click
// would be lost with it) or a newer one replaces it. Only one is kept: a
// service that was restarted numbers its notifications anew, and an older
// kept one would answer the click on a newer one with the same number.
NotifyNotification* g_shown = nullptr;

// Called from the notification library: nothing may be thrown through it.
void on_action(NotifyNotification*, char*, gpointer url) {
  try {
    activate(static_cast<const char*>(url));
  } catch (const std::exception& error) {
    agent_core::log::write(std::string("indirme sayfasi acilamadi: ") + error.what());
  }
}

void drop_shown() {
  if (g_shown == nullptr) return;
  // The handler is found by its data pointer, &g_shown, which is why that address is passed when
  // connecting. It has to go before the reference does, so that a late "closed" from the old
  // notification cannot call on_closed.
  g_signal_handlers_disconnect_matched(g_shown, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &g_shown);
  g_object_unref(g_shown);
  g_shown = nullptr;
}

// The service is done with the notification: no click can come any more.
void on_closed(NotifyNotification* notification, gpointer) {
  if (notification == g_shown) drop_shown();
}

// When the service gives no answer the list is null, the loop does not run and the text is treated
// as plain.
bool server_takes_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

std::string plain_or_escaped(const std::string& text, bool markup) {
  // Escaping for a service that shows plain text would make "&" appear as "&amp;".
  if (!markup) return text;
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

void show_failed(const std::string& why) { agent_core::log::write("toast gösterilemedi: " + why); }

}  // namespace

void set_url_opener(UrlOpener open) { opener() = std::move(open); }

void activate(const std::string& url) {
  // Other schemes, such as file:, are dropped without a log line, so an offer can open nothing but
  // web addresses. The comparison is case-sensitive.
  if (!url.starts_with("https://") && !url.starts_with("http://")) return;
  if (opener()) {
    opener()(url);
  } else {
    open_with_default_handler(url);
  }
}

// Gives the reason when there is no bus to use, and none when one seems to be there. An empty
// variable counts as unset, and an "autolaunch:" address is refused because using it could start a
// new bus.
std::optional<std::string> session_bus_missing() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0') {
    if (std::strstr(address, "autolaunch:") != nullptr) {
      return "oturum veri yolu yok (DBUS_SESSION_BUS_ADDRESS bir veri yolu başlatmayı istiyor)";
    }
    return std::nullopt;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    // This shows only that the socket exists, not that something answers on it.
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return std::nullopt;
  }
  return "oturum veri yolu yok (DBUS_SESSION_BUS_ADDRESS ayarlı değil, $XDG_RUNTIME_DIR/bus yok)";
}

// True only after the service has accepted the notification; notify_once relies on this before it
// records the version.
bool show_update_toast(const agent_core::update::UpdateInfo& offer) {
  if (const auto missing = session_bus_missing()) {
    show_failed(*missing);
    return false;
  }
  if (!notify_is_initted() && !notify_init(std::string(kDisplayName).c_str())) {
    show_failed("bildirim kitaplığı başlatılamadı");
    return false;
  }
  const auto icon = ensure_toast_icon();
  const bool markup = server_takes_markup();
  const std::string body =
      plain_or_escaped("Yeni sürüm " + offer.version + " yayımlandı.", markup) + "\n" + kReminder;

  NotifyNotification* notification = notify_notification_new(kTitle, body.c_str(), nullptr);
  notify_notification_set_timeout(notification, kLongMilliseconds);
  // The hint names the desktop file that register_aumid writes, since both use kAppId.
  notify_notification_set_hint_string(notification, "desktop-entry", std::string(kAppId).c_str());
  if (icon) {
    // The hint is given as a URI, in which blanks and other special characters of the path are
    // encoded. If the conversion fails, the notification goes without an image.
    if (gchar* uri = g_filename_to_uri(icon->c_str(), nullptr, nullptr)) {
      notify_notification_set_hint_string(notification, "image-path", uri);
      g_free(uri);
    }
  }
  // The body and the button do the same; each holds its own copy of the
  // address.
  for (const char* action : {"default", "open"}) {
    notify_notification_add_action(notification, action, kButton, &on_action, g_strdup(offer.url.c_str()),
                                   &g_free);
  }

  GError* error = nullptr;
  // On failure the new notification is released and the previous one stays in g_shown, still able
  // to answer its click.
  if (!notify_notification_show(notification, &error)) {
    show_failed(agent_core::log::excerpt(error != nullptr ? error->message : "", 256));
    if (error != nullptr) g_error_free(error);
    g_object_unref(notification);
    return false;
  }
  // The old notification must go before g_shown is overwritten, or its reference and its handler
  // would be left behind.
  drop_shown();
  g_shown = notification;
  g_signal_connect(notification, "closed", G_CALLBACK(&on_closed), &g_shown);
  return true;
}

// A failed display leaves the record untouched, so the next call tries the same version again.
// Blanks around the recorded version are ignored.
void notify_once(const agent_core::update::UpdateInfo& offer) {
  const auto record = agent_core::data_dir() / "update_toasted.txt";
  if (const auto shown = detail::read_small(record, 4096)) {
    std::string_view text = *shown;
    while (!text.empty() && std::strchr(" \t\r\n\v\f", text.front()) != nullptr) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) text.remove_suffix(1);
    if (text == offer.version) return;
  }
  agent_core::log::write("güncelleme bildirimi (toast) gösteriliyor: " + agent_core::log::excerpt(offer.version));
  if (show_update_toast(offer)) (void)agent_core::write_atomic(record.string(), offer.version, 0600);
}

}  // namespace tavrin_agent
