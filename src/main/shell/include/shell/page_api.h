// What the page gets from the shell: the page API script that runs before
// any script of the page, the security policy of the page, and the scripts
// that deliver events.
//
// The page API is the global `__TAVRIN__` (frozen, not replaceable):
//   invoke(name, args)      a command; a promise of its reply, rejected with
//                           the error text. `args`: an object of named
//                           arguments (none: {}), or a Uint8Array/ArrayBuffer
//                           as the raw body. Commands with a byte reply
//                           resolve with an ArrayBuffer.
//   listen(event, handler)  handler({event, payload}) for each event of that
//                           name; a promise of the function that stops it.
//   window                  the granted operations of the page's window:
//                           minimize, maximize, unmaximize, toggleMaximize,
//                           close, destroy, startDragging, setFullscreen(on),
//                           isMaximized, isFullscreen, isMinimized, isVisible,
//                           isFocused, innerSize, outerSize, scaleFactor (each
//                           a promise), and onResized(handler), the resize
//                           notice ({width, height}), and
//                           onCloseRequested(handler): every request to
//                           close the window (its close button, Alt+F4, the
//                           taskbar, close()) waits until the handlers have
//                           run (each may return a promise) and is cancelled
//                           when one called event.preventDefault(); a
//                           promise of the function that removes it. The
//                           window cannot be shown, hidden, moved or sized
//                           from the page.
// Commands travel as script messages; raw bodies and byte replies as
// `POST <origin>/ipc/<name>` (`?json` when the body is JSON).
#pragma once

#include <string>
#include <string_view>

namespace tavrin_app {

enum class PageTransport {
  ScriptMessages,  // the program: WebKit's message handlers
  Http,            // the loopback test host: every call a POST to ipc/
};

// The page API script for that transport.
std::string page_api_script(PageTransport transport);

// The script message handler names the script posts to.
inline constexpr std::string_view kCommandHandler = "tavrin";
inline constexpr std::string_view kWindowHandler = "tavrinWindow";
// The event the resize notice travels as.
inline constexpr std::string_view kResizeEvent = "tavrin://resize";
// The close request travels as this event to the page that watches it.
inline constexpr std::string_view kCloseEvent = "tavrin://close-requested";

// A script that hands `payload_json` (a JSON value) to the page's listeners
// of `event`. The payload stays data whatever it holds: it is written as a
// JSON literal with "<", U+2028 and U+2029 escaped.
std::string event_script(std::string_view event, std::string_view payload_json);

// The Content-Security-Policy of the page: scripts only from the page's own
// origin and the inline scripts of `index_html` (by their SHA-256), wasm
// compilation allowed, no frames, no plugins, no <base>.
std::string content_security_policy(std::string_view index_html);

}  // namespace tavrin_app
