// Raising another process's window on an X11 desktop through the window
// manager's EWMH protocol. XCB, not Xlib: its errors come back with each
// reply instead of through a process-wide handler that the GUI toolkit
// already owns.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/processes.h"

namespace tavrin_app {
namespace {

// XCB allocates replies with malloc and leaves them to the caller. A null reply, which stands for
// an error, is not passed to free.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The 0 asks the server to create an unknown atom, so XCB_ATOM_NONE comes back only when the
// request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  auto reply = own(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> window_list(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property) {
  // The length counts units of 32 bits, so up to 65536 windows are read.
  auto reply = own(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
  // A property that is not set or has another type gives an empty list, which the caller cannot
  // tell from a list without windows.
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW) return {};
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes and a window id takes four: 12 bytes are 3 windows.
  return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<std::uint32_t> window_pid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pid_atom) {
  auto reply = own(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  // A window without the property has a value length of 0, so the length is tested before the
  // number is read.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

void send_to_root(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                  std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
  // Zeroed first, so that the two data fields not set below are sent as 0.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  message.data.data32[0] = d0;
  message.data.data32[1] = d1;
  message.data.data32[2] = d2;
  // The event goes to the root with the substructure masks because a window manager listens there;
  // the window field inside it names the window to act on.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

}  // namespace

void bring_process_to_front(std::uint32_t pid) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  // xcb_connect does not return null on failure. The error is kept in the connection object, which
  // still has to be disconnected to be freed.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // xcb_connect stored the number of the preferred screen, and the iterator is stepped that many
  // times. If it runs out first, there is no such screen and nothing is raised.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return;
  }
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
  const xcb_atom_t pid_atom = atom(connection, "_NET_WM_PID");

  // Bottom to top: the window manager's managed clients, or, without one,
  // the root's children.
  std::vector<xcb_window_t> windows = window_list(connection, root, stacking);
  // An empty list is taken to mean that no window manager runs. This later decides between asking
  // the manager and acting on the window directly.
  const bool managed = !windows.empty();
  if (!managed) {
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
  }

  // The largest viewable window of the process is sought, so that small helper windows lose. With
  // 200x100 at the bottom and two of 800x600 above it, the areas are 20000, 480000 and 480000, and
  // the topmost window is taken.
  std::optional<xcb_window_t> best;
  std::uint64_t best_area = 0;
  for (const xcb_window_t window : windows) {
    // A window that states no pid gives nullopt, which never equals pid.
    if (window_pid(connection, window, pid_atom) != pid) continue;
    auto attributes = own(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) continue;
    // Widened before multiplying, as two 16-bit sides multiplied as int can overflow: 65535 times
    // 65535 does.
    const std::uint64_t area = std::uint64_t{geometry->width} * geometry->height;
    // Later windows lie higher: the upper one wins a tie.
    if (!best || area >= best_area) {
      best = window;
      best_area = area;
    }
  }

  if (best && managed) {
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    // These are EWMH's numbers: the first two are actions on a window state, and 2 marks the
    // request as coming from a pager, that is, from a direct wish of the user.
    constexpr std::uint32_t kRemove = 0, kAdd = 1, kFromPager = 2;
    // Above all others for a moment, then back among them, then active.
    send_to_root(connection, root, *best, state, kAdd, above, 0);
    send_to_root(connection, root, *best, state, kRemove, above, 0);
    send_to_root(connection, root, *best, active, kFromPager, XCB_CURRENT_TIME, 0);
  } else if (best) {
    // With no manager to answer such messages, stacking and focus are changed by direct requests.
    const std::uint32_t on_top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, *best, XCB_CONFIG_WINDOW_STACK_MODE, &on_top);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, *best, XCB_CURRENT_TIME);
  }
  // A round trip, so that the requests have reached the server before the
  // connection closes.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

}  // namespace tavrin_app
