// The print dialog's commands as the command bridge runs them:
// list_printers and printer_caps answer at once; print_with_settings runs as
// a worker task and reports each printed sheet to the calling window's page
// as tn-print-progress; print_test_to_pdf prints the whole stashed document
// into a PDF file without a dialog.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "snapshot/fontset.h"

namespace tavrin_app::print {

// Sent before each printed entry; the payload is [n, total].
inline constexpr std::string_view kProgressEvent = "tn-print-progress";
// The answer of a print command when the program has no system font set.
inline constexpr std::string_view kNoSystemFonts = "sistem yazı tipleri yüklenemedi";

struct PrintCommandHooks {
  // The system font set that stands in for a document's fonts that cannot
  // be read; null when the program has none.
  std::function<const snapshot::fontset::FontSet*()> system_fonts;
  // Hands an event with its JSON payload to the page of the calling window
  // (the call's Context::window, never null here). Called on the job's
  // thread; empty: no events.
  std::function<void(const Context& caller, std::string_view event, std::string payload_json)> emit;
};

// Registers the four bodies; done once while the program starts.
base::Status<> register_print_commands(Dispatcher& dispatcher, PrintCommandHooks hooks);

}  // namespace tavrin_app::print
