// The autostart entry, the app id file and the icon: quoting that the
// desktop's own reader understands, what is restored and what is left
// alone, and the executable's path.
#include "tavrin_agent/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tavrin_agent/executable.h"
#include "kit.h"

namespace {
namespace fs = std::filesystem;
using tavrin_agent::autostart_entry;
using tavrin_agent::desktop_exec;

// Gives each test its own data and config folders, so the real autostart entry is not touched.
// config has to be declared before xdg_config, whose initialiser reads its path.
class Desktop : public ::testing::Test {
 protected:
  std::vector<std::string> log() const { return kit::log_messages(data / "agent.log"); }
  fs::path autostart() const { return config.path / "autostart" / "com.tavrin.editor-agent.desktop"; }
  // The applications folder lies beside the data folder, not in it, just as app_id_file works it
  // out.
  fs::path app_id() const { return data.tmp.path / "applications" / "com.tavrin.editor-agent.desktop"; }

  kit::DataFolder data;
  TempDir config;
  kit::EnvOverride xdg_config{"XDG_CONFIG_HOME", config.path.c_str()};
};

// The tests compare inode numbers to tell a file left alone from one that was replaced by a new
// write. A missing file gives 0.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What desktop-file-validate says about a file; empty when it is clean.
std::string validate(const fs::path& file) {
  const kit::Ran ran = kit::run({"desktop-file-validate", file.string()}, "/dev/stdout");
  // The status is part of the text on failure, so the result is not empty even when the validator
  // prints nothing. Output on success is returned too, so a mere warning also fails the
  // comparison.
  return ran.status == 0 ? ran.out : "status " + std::to_string(ran.status) + ": " + ran.out;
}

TEST(Executable, DebugFormOfThePath) {
  const struct {
    std::optional<std::string> path;
    std::string shown;
  } cases[] = {
      {std::nullopt, "None"},
      {"/opt/tavrin/tavrin-agent", R"(Some("/opt/tavrin/tavrin-agent"))"},
      {R"(/opt/a\b"c)", R"(Some("/opt/a\\b\"c"))"},
      {"/opt/a\nb\tc\r", R"(Some("/opt/a\nb\tc\r"))"},
      {"/opt/\x1b[31m", R"(Some("/opt/\u{1b}[31m"))"},
      {"/opt/\xff\xfe", R"(Some("/opt/\xFF\xFE"))"},
      {"/opt/Tavrin Editör/ağ", R"(Some("/opt/Tavrin Editör/ağ"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tavrin_agent::debug_form(c.path), c.shown);
}

TEST(Executable, PathOfTheRunningProgram) {
  EXPECT_EQ(tavrin_agent::executable_path(), fs::canonical("/proc/self/exe").string());

  // The kernel's mark of a replaced or removed file is dropped, unless a
  // file of that very name is the one the link leads to.
  TempDir dir;
  const fs::path named = dir / "tavrin-agent (deleted)";
  write_file(named, "x");
  const struct {
    std::string target;
    std::string expected;
  } cases[] = {
      {"/opt/tavrin/tavrin-agent (deleted)", "/opt/tavrin/tavrin-agent"},
      {"/opt/tavrin/tavrin-agent", "/opt/tavrin/tavrin-agent"},
      {named.string(), named.string()},
  };
  // The first two targets need not exist, as a symbolic link can point nowhere. For the third, the
  // link and the name lead to the same file, so " (deleted)" is part of the name and stays.
  for (const auto& c : cases) {
    const fs::path link = dir / "exe";
    // A symbolic link cannot be created over an existing name, so the one from the previous round
    // goes first.
    fs::remove(link);
    fs::create_symlink(c.target, link);
    EXPECT_EQ(tavrin_agent::executable_path(link.c_str()), c.expected);
  }
  // A link that cannot be read gives none, not an empty path.
  EXPECT_EQ(tavrin_agent::executable_path((dir / "no-link").c_str()), std::nullopt);
}

TEST(DesktopExec, QuotedForTheDesktopEntryReader) {
  const struct {
    std::string path;
    std::optional<std::string> exec;
  } cases[] = {
      {"/opt/Tavrin Editör/tavrin-agent", R"("/opt/Tavrin Editör/tavrin-agent")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a$HOME", R"("/a\\$HOME")"},
      {"/a`id`", R"("/a\\`id\\`")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/a%u%%", R"(/bin/sh -c "exec \\"\\$0\\"" "/a%%u%%%%")"},
      {"/it's", R"("/it's")"},
      {"/a\nExec=/bin/evil", std::nullopt},
      {"/a\tb", std::nullopt},
      {"/a\x7f", std::nullopt},
      {"/a\xff", std::nullopt},
  };
  // The expected values show both layers: a quote in the path turns into \" and then \\", and one
  // backslash becomes four. A "%" brings in the shell form with each "%" doubled. Line breaks,
  // tabs, 0x7F and invalid UTF-8 give none; the line break would otherwise add a second Exec line.
  for (const auto& c : cases) EXPECT_EQ(desktop_exec(c.path), c.exec) << c.path;
}

// Each entry passes the desktop's validator, and the desktop's own launcher
// starts the program at that very path.
TEST_F(Desktop, EntriesValidateAndLaunchTheProgram) {
  // Each name holds characters that the quoting or the reader treats specially; "per%cent %u"
  // takes the way through the shell.
  const std::string folders[] = {"with blank", "quote\"d", "dollar$HOME", "per%cent %u", "back\\slash",
                                 "ağaç ğüşİ", "it's `x`"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    TempDir dir;
    fs::create_directories(dir / folder);
    const fs::path program = dir / folder / "tavrin-agent";
    const fs::path out = dir / "started.txt";
    // The script records the path it was started by and its number of arguments. A path split at a
    // blank or an expanded field code would show up in one of the two.
    write_file(program, "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$#\" > '" + out.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);

    const auto entry = autostart_entry(program.string());
    ASSERT_TRUE(entry.has_value());
    const fs::path file = dir / "com.tavrin.editor-agent.desktop";
    write_file(file, *entry);
    EXPECT_EQ(validate(file), "");

    // GLib gives null when the first word of Exec names no existing program, so the script must be
    // in place and executable before this.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << error->message;
    g_object_unref(info);
    // The launch returns without waiting for the program, so its output is polled for up to 500
    // times 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && read_file(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(out), program.string() + "|0\n");
  }
}

// Follows one entry through its life: first written, then left alone while unchanged, restored
// after changes to its meaning, and untouched when only a switch was added.
TEST_F(Desktop, AutostartIsRestoredButNeverTurnedBackOn) {
  const std::string program = fs::canonical("/proc/self/exe").string();
  const std::string entry = *autostart_entry(program);
  const std::string written = "autostart yazildi: " + *desktop_exec(program);
  const auto ensure = [&] { tavrin_agent::ensure_autostart(program); };

  ensure();
  EXPECT_EQ(read_file(autostart()), entry);
  EXPECT_EQ(log(), std::vector<std::string>{written});
  EXPECT_EQ(validate(autostart()), "");

  // Unchanged: not written again, nothing logged.
  const ino_t first = inode(autostart());
  // The second call must return at the comparison, so both the inode and the single log line stay
  // as they were.
  ensure();
  EXPECT_EQ(inode(autostart()), first);
  EXPECT_EQ(log().size(), 1u);

  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  } cases[] = {
      {"deleted", std::nullopt, entry},
      {"another program", "[Desktop Entry]\nType=Application\nName=Tavrin Agent\nExec=/usr/bin/other\n", entry},
      {"letter case", "[Desktop Entry]\nType=Application\nName=Tavrin Agent\nexec=" + *desktop_exec(program) + "\n",
       entry},
      {"key added", entry + "Terminal=true\n", entry},
      // The user's switch survives a move of the program.
      {"off, then moved", "[Desktop Entry]\nType=Application\nName=Tavrin Agent\nExec=/old/place\nHidden=true\n",
       entry + "Hidden=true\n"},
  };
  // Every case here ends in a write. A lower-case "exec" is not the same line as "Exec", and an
  // added "Terminal=true" counts as a change, so both give way to the program's own entry; only
  // the Hidden line is carried over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is removed as well, so that the one expected line must come from this case.
    fs::remove(data / "agent.log");
    fs::remove(autostart());
    if (c.before) write_file(autostart(), *c.before);
    ensure();
    EXPECT_EQ(read_file(autostart()), c.after);
    EXPECT_EQ(log(), std::vector<std::string>{written});
  }

  // Turned off by the user (as GNOME and KDE do it): left alone.
  const std::string switched_off[] = {entry + "X-GNOME-Autostart-enabled=false\n", entry + "Hidden=true\n",
                                      "[Desktop Entry]\nHidden=true\n\n" + entry.substr(16) + "\n"};
  // The third text has the switch right below the header: substr(16) skips "[Desktop Entry]" and
  // its line break, 15 + 1 characters. Its extra empty lines do not count in the comparison
  // either.
  for (const std::string& before : switched_off) {
    fs::remove(data / "agent.log");
    write_file(autostart(), before);
    ensure();
    // Compared byte for byte: even the position of the switch and the empty lines must survive.
    EXPECT_EQ(read_file(autostart()), before);
    EXPECT_TRUE(log().empty());
  }
}

TEST_F(Desktop, AutostartSkipsPathsItCannotName) {
  TempDir dir;
  // Written as it is, this folder name would end the Exec line and start another one.
  const fs::path odd = dir / "a\nExec=evil";
  fs::create_directories(odd);
  write_file(odd / "tavrin-agent", "#!/bin/sh\n");
  // The file has to be executable, or the call would return silently before it reaches the check
  // of the path's characters.
  fs::permissions(odd / "tavrin-agent", fs::perms::owner_all);
  write_file(dir / "not-executable", "");

  tavrin_agent::ensure_autostart(std::nullopt);
  tavrin_agent::ensure_autostart((dir / "missing").string());
  tavrin_agent::ensure_autostart((dir / "not-executable").string());
  // None, a missing file and a file without the execute permission are turned down by
  // usable_executable, before an entry is built or anything is logged.
  EXPECT_FALSE(fs::exists(autostart()));
  EXPECT_TRUE(log().empty()) << "silent";

  tavrin_agent::ensure_autostart((odd / "tavrin-agent").string());
  EXPECT_FALSE(fs::exists(autostart()));
  // The line break of the path appears in the log as a backslash and "n", so the message stays on
  // one line.
  EXPECT_EQ(log(), std::vector<std::string>{"autostart atlandi: bu yol bir .desktop dosyasina yazilamaz: " +
                                            dir.path.string() + "/a\\nExec=evil/tavrin-agent"});

  // The folder cannot be made: logged, retried next time.
  fs::remove(data / "agent.log");
  // A regular file stands where the folder should be. make_folders reports nothing, so the failure
  // must surface in the write that follows.
  write_file(config.path / "autostart", "a file");
  tavrin_agent::ensure_autostart(fs::canonical("/proc/self/exe").string());
  const auto lines = log();
  // Checked with ASSERT because the next line reads lines[0], which does not exist in an empty
  // log.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("autostart YAZILAMADI: ")) << lines[0];
}

TEST_F(Desktop, AppIdFileAndIcon) {
  tavrin_agent::register_aumid();
  const fs::path icon = data / "toast_icon.png";
  const std::string program = fs::canonical("/proc/self/exe").string();
  // The whole text is compared, so the order of the lines matters too: Exec, then Icon, then
  // NoDisplay.
  EXPECT_EQ(read_file(app_id()), "[Desktop Entry]\nType=Application\nName=Tavrin Editör\nExec=" +
                                     *desktop_exec(program) + "\nIcon=" + icon.string() + "\nNoDisplay=true\n");
  EXPECT_EQ(validate(app_id()), "");
  const auto bytes = tavrin_agent::toast_icon_bytes();
  EXPECT_EQ(read_file(icon), std::string(bytes.begin(), bytes.end()));
  // Comparing with the built-in bytes shows only that they were copied; pngcheck shows that they
  // form a valid PNG.
  EXPECT_EQ(kit::run({"pngcheck", "-q", icon.string()}).status, 0);

  // Unchanged files stay; a changed or cut icon gets the program's bytes.
  const ino_t app_id_inode = inode(app_id());
  const ino_t icon_inode = inode(icon);
  tavrin_agent::register_aumid();
  EXPECT_EQ(inode(app_id()), app_id_inode);
  EXPECT_EQ(inode(icon), icon_inode);
  // One copy lacks its last byte and the other is a few bytes of something else. Both differ from
  // the icon in size, so both must be replaced.
  for (const std::string& damaged : {std::string(bytes.begin(), bytes.end() - 1), std::string("GIF89a")}) {
    write_file(icon, damaged);
    tavrin_agent::register_aumid();
    EXPECT_EQ(read_file(icon), std::string(bytes.begin(), bytes.end()));
  }
  EXPECT_TRUE(log().empty());
}

// The data folder would have to lie below a regular file, so it cannot be created. Unlike removed
// permissions, this also stops a test run as root.
TEST_F(Desktop, IconThatCannotBeWritten) {
  const fs::path file = data.tmp.path / "a-file";
  write_file(file, "");
  kit::EnvOverride xdg("XDG_DATA_HOME", file.c_str());
  EXPECT_EQ(tavrin_agent::ensure_toast_icon(), std::nullopt);
}

TEST_F(Desktop, UninstallRemovesBothFiles) {
  tavrin_agent::ensure_autostart(fs::canonical("/proc/self/exe").string());
  tavrin_agent::register_aumid();
  // Both files must be there first, or their absence after uninstall would prove nothing.
  ASSERT_TRUE(fs::exists(autostart()));
  ASSERT_TRUE(fs::exists(app_id()));
  tavrin_agent::uninstall();
  EXPECT_FALSE(fs::exists(autostart()));
  EXPECT_FALSE(fs::exists(app_id()));
  EXPECT_TRUE(fs::exists(data / "toast_icon.png")) << "the data folder stays";
  tavrin_agent::uninstall();  // nothing there: nothing happens
}

}  // namespace
