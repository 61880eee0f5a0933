// The agent's place in the desktop: its autostart entry, the desktop file
// that names the application behind its notifications, and their icon.
//
//   $XDG_CONFIG_HOME/autostart/com.tavrin.editor-agent.desktop
//       starts the agent at login; restored by every cycle; a copy that the
//       user turned off (Hidden=true, X-GNOME-Autostart-enabled=false) stays
//       off
//   $XDG_DATA_HOME/applications/com.tavrin.editor-agent.desktop
//       the app id: name "Tavrin Editör" and the icon, hidden from menus
//   <data folder>/toast_icon.png
//       the notification icon, the program's own bytes
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin_agent {

inline constexpr std::string_view kAppId = "com.tavrin.editor-agent";
inline constexpr std::string_view kDisplayName = "Tavrin Editör";

// The Exec value that starts the executable: its path in double quotes,
// with '"', '`', '$' and '\' escaped for the quoting, '%' doubled, and
// backslashes escaped once more for the file's string syntax. A path with
// '%' is started through /bin/sh (GLib checks the first word before it
// reads "%%"). None for a path a desktop file cannot hold (not UTF-8,
// control characters such as a line break).
std::optional<std::string> desktop_exec(std::string_view path);

// The whole autostart file for this executable, or none as above.
std::optional<std::string> autostart_entry(std::string_view executable);

// Whether `existing` says what `ours` says once blank lines and the user's
// on/off keys (Hidden, X-GNOME-Autostart-enabled) are set aside.
bool same_entry(std::string_view existing, std::string_view ours);

// The autostart file's path; none without a home folder.
std::optional<std::filesystem::path> autostart_file();

// The app id file's path.
std::filesystem::path app_id_file();

// Makes the autostart file start this executable, when it exists. An
// unchanged file is not touched; a changed or missing one is written
// ("autostart yazildi: <Exec value>", or "autostart YAZILAMADI: <error>"),
// keeping the user's on/off keys.
void ensure_autostart();
void ensure_autostart(const std::optional<std::string>& executable);

// Writes the app id file when it differs (failures are silent).
void register_aumid();

// The icon file, rewritten when it is not exactly the program's bytes;
// none when it cannot be written.
std::optional<std::filesystem::path> ensure_toast_icon();

// The icon's PNG bytes.
std::span<const unsigned char> toast_icon_bytes();

// Removes the autostart file and the app id file; failures are ignored.
void uninstall();

}  // namespace tavrin_agent
