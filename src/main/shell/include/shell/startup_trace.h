// Time stamps of the start-up steps, for finding where a slow start spends
// its time: "kabuk: <step> <ms since exec> ms (monotonik <ms>)" through the
// page's trace channel (standard error with TAVRIN_TRACE=1, the file named
// by TAVRIN_TRACE_FILE), nowhere otherwise.
#pragma once

#include <string_view>

namespace tavrin_app {

void startup_trace(std::string_view step);

}  // namespace tavrin_app
