/*
 * Binds four print commands to the dispatcher and translates between call arguments, the print
 * functions and replies. The two queries answer with JSON; the two print commands answer null on
 * success or an error text. Both print commands need the system fonts and stop early when the hook
 * supplies none.
 */
#include "print/print_commands.h"

#include <memory>
#include <utility>

#include "platform/log.h"
#include "print/printers.h"
#include "print/printing.h"

namespace tavrin_app::print {
namespace {

// The failure text goes both to the log, prefixed with the command's name, and unchanged to the
// caller.
Reply answer(std::string_view command, const base::Status<>& status) {
  if (status.ok()) return Reply::null();
  log_line(std::string(command) + " başarısız: " + status.error());
  return Reply::error(status.error());
}

PrintSettings settings_of(const Args& args) {
  PrintSettings settings;
  settings.printer = args.string("printer");
  settings.orientation = args.u32("orientation");
  settings.paper = args.u32("paper");
  settings.duplex = args.u32("duplex");
  settings.grayscale = args.boolean("grayscale");
  settings.copies = args.u32("copies");
  settings.collate = args.boolean("collate");
  settings.scale_pct = args.u32("scale_pct");
  settings.pages = args.u32s("pages");
  // Left unset when the argument is absent. Its presence matters: print_with_settings writes to a
  // file whenever a path is set, even if a real printer is named.
  if (const auto out = args.optional_string("out_path")) settings.out_path = std::string(*out);
  return settings;
}

}  // namespace

base::Status<> register_print_commands(Dispatcher& dispatcher, PrintCommandHooks given) {
  // The handlers run after this function has returned, so those that need the hooks share
  // ownership of them.
  const auto hooks = std::make_shared<const PrintCommandHooks>(std::move(given));
  TRY(dispatcher.set_body("list_printers", [](const Call&) { return Reply::json(to_json(list_printers())); }));
  TRY(dispatcher.set_body("printer_caps", [](const Call& call) {
    const auto caps = printer_caps(call.args().string("printer"));
    if (!caps) return Reply::error(caps.error());
    return Reply::json(to_json(*caps));
  }));
  TRY(dispatcher.set_body("print_with_settings", [hooks](const Call& call) {
    const snapshot::fontset::FontSet* fonts = hooks->system_fonts ? hooks->system_fonts() : nullptr;
    if (fonts == nullptr) return Reply::error(kNoSystemFonts);
    // Stays empty when there is no window or no emit hook, and print_pages then skips reporting.
    Progress progress;
    if (call.context().window != nullptr && hooks->emit) {
      // Captures by reference, which holds because printing finishes before the handler returns
      // and progress is called on this same thread. The payload is a JSON pair such as [3,12].
      progress = [&hooks, &call](std::uint64_t n, std::uint64_t total) {
        hooks->emit(call.context(), kProgressEvent, "[" + std::to_string(n) + "," + std::to_string(total) + "]");
      };
    }
    return answer(call.name(), print_with_settings(settings_of(call.args()), *fonts, progress));
  }));
  TRY(dispatcher.set_body("print_test_to_pdf", [hooks](const Call& call) {
    const snapshot::fontset::FontSet* fonts = hooks->system_fonts ? hooks->system_fonts() : nullptr;
    if (fonts == nullptr) return Reply::error(kNoSystemFonts);
    return answer(call.name(), print_test_to_pdf(call.args().string("path"), *fonts));
  }));
  return base::Unit{};
}

}  // namespace tavrin_app::print
