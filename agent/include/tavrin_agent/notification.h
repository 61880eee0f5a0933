// The update notification (libnotify): one per offered version, with a
// button and a body click that open the download page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent_core/update.h"

namespace tavrin_agent {

using UrlOpener = std::function<void(const std::string& url)>;

// Who opens the download page on a click; empty: the user's default handler
// for the address (g_app_info_launch_default_for_uri), not waited for.
void set_url_opener(UrlOpener opener);

// The click handler: opens `url` when it begins with "https://" or
// "http://" (in these spellings); any other address is ignored.
void activate(const std::string& url);

// Why no session bus can be reached without starting one, or none. Without
// DBUS_SESSION_BUS_ADDRESS and $XDG_RUNTIME_DIR/bus the notification
// library would try to launch a bus of its own.
std::optional<std::string> session_bus_missing();

// Shows the notification for `offer`: "Tavrin Editör güncellemesi", "Yeni
// sürüm <version> yayımlandı." and the reminder line, the button "İndirme
// sayfası", 25 s, the icon and the app id as hints. True when the
// notification service took it; otherwise "toast gösterilemedi: <why>" is
// logged. The notification is kept until the service closes it, so that
// its click still arrives.
bool show_update_toast(const agent_core::update::UpdateInfo& offer);

// Shows the notification unless update_toasted.txt already names this
// version, and records the version once it was shown.
void notify_once(const agent_core::update::UpdateInfo& offer);

}  // namespace tavrin_agent
