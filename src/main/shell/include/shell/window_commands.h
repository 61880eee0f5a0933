// The page's four window commands: app_layout (the page's first command:
// the hidden window takes its final place and size, so that the page lays
// out once, at full size), app_ready (the page is ready to be seen: the
// start-up gate opens and the window shows, or, in a child window of a
// batch, reports ready and waits for its batch), set_window_bg and
// set_fullscreen_smooth. The toolkit's side is a WindowControl; the
// loopback test host has none, and the commands then only log.
#pragma once

#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/process_start.h"
#include "shell/window_geometry.h"

namespace tavrin_app {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Before the first reveal: the window, still unmapped, is placed on its
  // monitor's work area at that size, laid out there, maximised for its
  // map, and given its restore rectangle. Later: nothing.
  virtual void lay_out_hidden() = 0;
  // The window is placed on the work area when its size cannot be read or
  // it is narrower than 400 pixels.
  virtual void fit_when_degenerate() = 0;
  // Shows the window (maximised when it is not yet), focused on request.
  virtual void reveal(bool focus) = 0;
  // Reveals, unfocused, once the named event is set, at the latest after
  // 20 s; returns at once.
  virtual void reveal_when_set(std::string event) = 0;
  virtual void set_background(Rgb colour) = 0;
  // Full screen on or off in one step; off returns to the state before
  // the first "on". False when the window cannot be reached.
  virtual bool set_fullscreen(bool on) = 0;
  // Hands an event to the listeners of the window's page; `payload_json`
  // is a JSON value and stays data.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

// Set once the window has been shown; never cleared.
bool window_revealed();
void mark_window_revealed();

void app_layout(WindowControl* window);
void app_ready(WindowControl* window, Environment& environment);

// The commands, with Context::window as the calling window's control.
void register_window_commands(Dispatcher& dispatcher, Environment& environment);

}  // namespace tavrin_app
