/*
 * Runs real probe processes and compares what they and the window system report with what the
 * platform functions should do. The counting test starts copies of one probe under different
 * paths, then asks chosen ones over their pipes how many instances they see. The raising test
 * starts a private X server, a window manager and then probes with windows, in that order because
 * each needs the one before. It calls bring_process_to_front in the test process and reads the
 * outcome from root window properties over a separate connection.
 */
#include "platform/processes.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;

// A probe that answers the instance count whenever asked.
struct Counter {
  Child child;
  // Waiting for "ready" means the process is up before another probe counts it.
  explicit Counter(const fs::path& program) : child({program.string(), "count"}, environment_with({})) {
    EXPECT_EQ(child.line(), "ready");
  }
  // One newline asks for one answer line; "(none)" stands for a probe that ended or stayed silent
  // for line()'s 10 seconds.
  std::string count() {
    child.send("\n");
    return child.line().value_or("(none)");
  }
};

TEST(InstanceCount, CountsProcessesOfThisVeryExecutable) {
  TempDir tmp;
  fs::create_directory(tmp / "a");
  fs::create_directory(tmp / "b");
  const fs::path copies[] = {tmp / "a/tavrin-app-probe", tmp / "b/tavrin-app-probe", tmp / "a/tavrin-app-other",
                             tmp / "a/other-probe", tmp / "a/Tavrin-App-probe"};
  for (const fs::path& copy : copies) fs::copy_file(TAVRIN_PROBE, copy);

  std::vector<std::unique_ptr<Counter>> same;
  for (int i = 0; i < 3; ++i) same.push_back(std::make_unique<Counter>(copies[0]));
  Counter other_folder(copies[1]);
  Counter other_name(copies[2]);
  Counter not_ours(copies[3]);
  // With two processes on this path, a count by path alone would give 2; the expected 1 shows that
  // the name matters too.
  Counter not_ours_too(copies[3]);
  Counter other_case(copies[4]);

  EXPECT_EQ(same[0]->count(), "3");
  EXPECT_EQ(other_folder.count(), "1");
  EXPECT_EQ(other_name.count(), "1");
  EXPECT_EQ(not_ours.count(), "1") << "a name not beginning with tavrin-app counts nothing";
  EXPECT_EQ(other_case.count(), "1") << "paths keep their letter case";

  // A program file replaced while it runs (an update) still counts.
  fs::remove(copies[0]);
  EXPECT_EQ(same[1]->count(), "3");
  // Destroying the Counter kills and reaps its process, so the next count is already 3 - 1 = 2.
  same.pop_back();
  EXPECT_EQ(same[0]->count(), "2");
}

// --- window raising, on a display of our own -------------------------------

class Display {
 public:
  Display() {
    // Xvfb writes the number of the display it chose to the descriptor
    // it is given.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
        environment_with({}));
    // Blocks until the server has picked a number; "99" becomes the display name ":99".
    const auto number = server_->line();
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + *number;
  }
  // SIGTERM lets Xvfb remove its lock file and socket, which the SIGKILL in Child's destructor
  // would not.
  ~Display() { server_->terminate(); }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

class X {
 public:
  explicit X(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~X() { xcb_disconnect(connection_); }

  // Values of a 32-bit property of the root window; empty when it is not set or has another
  // format.
  std::vector<std::uint32_t> property(const char* name) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom->atom, XCB_ATOM_ANY, 0, 1024), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      // The length is in bytes: five window ids give 20 / 4 = 5 values.
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::free(atom);
    return values;
  }

  std::optional<std::uint32_t> active() {
    const auto values = property("_NET_ACTIVE_WINDOW");
    if (values.empty()) return std::nullopt;
    return values[0];
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
};

template <class Predicate>
bool eventually(Predicate predicate, int timeout_ms = 5000) {
  const long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check catches a change made during the final sleep.
  return predicate();
}

std::vector<std::uint32_t> window_ids(Child& probe) {
  const auto line = probe.line();
  std::vector<std::uint32_t> ids;
  if (!line || !line->starts_with("windows ")) return ids;
  // Skips the 8 characters of "windows ", so "windows 12 34" gives 12 and 34.
  std::istringstream in(line->substr(8));
  for (std::uint32_t id; in >> id;) ids.push_back(id);
  return ids;
}

TEST(BringProcessToFront, LargestWindowOfTheProcessBecomesActive) {
  Display display;
  const auto env = environment_with({{"DISPLAY", display.name()}});
  Child window_manager({"openbox", "--sm-disable"}, env);
  X x(display.name());
  ASSERT_TRUE(eventually([&] { return !x.property("_NET_SUPPORTING_WM_CHECK").empty(); })) << "openbox runs";

  Child two({TAVRIN_PROBE, "windows", "300x200", "500x400"}, env);
  const auto two_ids = window_ids(two);
  ASSERT_EQ(two_ids.size(), 2u);
  Child tie({TAVRIN_PROBE, "windows", "400x300", "400x300"}, env);
  const auto tie_ids = window_ids(tie);
  ASSERT_EQ(tie_ids.size(), 2u);
  Child last({TAVRIN_PROBE, "windows", "600x500"}, env);
  const auto last_ids = window_ids(last);
  ASSERT_EQ(last_ids.size(), 1u);
  // 2 + 2 + 1 windows must be managed before any is raised.
  ASSERT_TRUE(eventually([&] { return x.property("_NET_CLIENT_LIST").size() == 5; }));
  // Were this window active already, the first check below would pass without a raise.
  ASSERT_NE(x.active(), two_ids[1]);

  ::setenv("DISPLAY", display.name().c_str(), 1);
  tavrin_app::bring_process_to_front(static_cast<std::uint32_t>(two.pid()));
  // 500 × 400 = 200000 pixels against 300 × 200 = 60000.
  EXPECT_TRUE(eventually([&] { return x.active() == two_ids[1]; })) << "the larger of two";
  tavrin_app::bring_process_to_front(static_cast<std::uint32_t>(tie.pid()));
  EXPECT_TRUE(eventually([&] { return x.active() == tie_ids[1]; })) << "the upper of two the same size";
  // This list runs from bottom to top, so its last entry is the uppermost window.
  const auto stacking = x.property("_NET_CLIENT_LIST_STACKING");
  ASSERT_FALSE(stacking.empty());
  EXPECT_EQ(stacking.back(), tie_ids[1]) << "raised to the top";
  // Not kept above the others: a later raise of another window wins.
  tavrin_app::bring_process_to_front(static_cast<std::uint32_t>(last.pid()));
  EXPECT_TRUE(eventually([&] { return x.active() == last_ids[0]; }));
  EXPECT_TRUE(eventually([&] { return x.property("_NET_CLIENT_LIST_STACKING").back() == last_ids[0]; }));

  // A process without windows, and no display at all: nothing happens.
  tavrin_app::bring_process_to_front(static_cast<std::uint32_t>(window_manager.pid()));
  EXPECT_EQ(x.active(), last_ids[0]);
  ::unsetenv("DISPLAY");
  // Passes by returning; x keeps its own open connection, whatever DISPLAY says now.
  tavrin_app::bring_process_to_front(static_cast<std::uint32_t>(two.pid()));
}

}  // namespace
