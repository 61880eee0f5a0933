// Commands that carry bytes travel as HTTP requests to the page's own
// origin: `POST <origin>/ipc/<name>` with the raw body (`?json` when the
// body is the JSON object of named arguments, for a command whose reply is
// bytes). The answer: 200 with the JSON reply ("application/json") or the
// bytes ("application/octet-stream"); 422 with the error text
// ("text/plain"); 403 with nothing for a request that is refused.
//
// Only the page may call: a request is refused unless it is a POST whose
// Referer lies inside the page's origin (the web view sends no Origin for
// its own scheme) and, in the program, the view shows the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "shell/scheme_routes.h"

namespace tavrin_app {

struct IpcCall {
  std::string name;
  bool json = false;  // the body is the JSON object of named arguments
};

// Whether the path belongs to ipc/ at all.
bool is_ipc_path(std::string_view path);

// The call a request asks for, or none when it is refused: not a POST, no
// Referer beginning with `page_prefix` ("tavrin://app/"), or no command
// name after ipc/.
std::optional<IpcCall> ipc_call_of(std::string_view method, std::string_view path_with_query,
                                   std::optional<std::string_view> referer, std::string_view page_prefix);

// The HTTP form of a reply; bytes and text are handed on, not copied.
SchemeAnswer ipc_answer(Reply reply);

SchemeAnswer ipc_refused();

}  // namespace tavrin_app
