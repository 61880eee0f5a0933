/*
 * Writes the records sent to the page as JSON objects, one write_json overload per record type.
 * Each appends to the caller's string through an ObjectWriter chain, so nested records and lists
 * land in the same buffer without temporary strings. The quoted keys are what the page reads;
 * renaming a C++ member leaves them alone, while changing a key changes the reply.
 */
#include "bridge/records.h"

#include "bridge/json_writer.h"

namespace tavrin_app {
namespace {

using json::ObjectWriter;

// Wraps the overload for `Record` as a callable for ObjectWriter's list. The overload is picked by
// the item's type, so a new list element type needs its own write_json and nothing here.
template <class Record>
auto record_writer() {
  return [](std::string& out, const Record& item) { write_json(out, item); };
}

// Page versions: one append per number, its comma with it.
void write_u64_list(std::string& out, const std::vector<std::uint64_t>& items) {
  // The brackets are written outside the loop, so an empty list still gives "[]"; 3 and 7 give
  // "[3,7]".
  out += '[';
  // A comma and at most 20 digits take 21 bytes, so 24 are enough for every pass.
  char buf[24];
  for (std::size_t i = 0; i < items.size(); ++i) {
    char* at = buf;
    if (i > 0) *at++ = ',';
    at = json::put_u64(at, items[i]);
    out.append(buf, static_cast<std::size_t>(at - buf));
  }
  out += ']';
}

}  // namespace

// Also used nested, as the "caret" value of ViewState.
void write_json(std::string& out, const CaretRect& v) {
  ObjectWriter(out).u64("page", v.page).f32("x_pt", v.x_pt).f32("top_pt", v.top_pt).f32("height_pt", v.height_pt).end();
}

void write_json(std::string& out, const SelectionRect& v) {
  ObjectWriter(out)
      .u64("page", v.page)
      .f32("x_pt", v.x_pt)
      .f32("y_pt", v.y_pt)
      .f32("w_pt", v.w_pt)
      .f32("h_pt", v.h_pt)
      .end();
}

// `align` goes out as a number, not as a name, so the page must know the same numbering.
void write_json(std::string& out, const TabStopInfo& v) {
  ObjectWriter(out).f32("position_pt", v.position_pt).u64("align", v.align).end();
}

void write_json(std::string& out, const ViewState& v) {
  // The edit reply of every keystroke: one allocation for the whole text.
  out.reserve(out.size() + 520 + 80 * v.sel.size() + 40 * v.tab_stops.size() + 21 * v.page_ver.size());
  // The estimate above allows 21 bytes per page version, 20 digits and a comma. With two selection
  // rectangles, one tab stop and three pages it adds 520 + 160 + 40 + 63 = 783 bytes. It only
  // saves reallocations: a longer text still grows the string, but new fields should raise the
  // fixed part.
  ObjectWriter(out)
      .boolean("relayout", v.relayout)
      .u64("n_pages", v.n_pages)
      .value("caret",
             [&](std::string& o) {
               // Without a caret the key stays and its value is null, so the page can tell "no
               // caret" from a caret at position zero.
               if (v.caret) {
                 write_json(o, *v.caret);
               } else {
                 json::append_null(o);
               }
             })
      .list("sel", v.sel, record_writer<SelectionRect>())
      .boolean("dirty", v.dirty)
      .boolean("can_undo", v.can_undo)
      .boolean("can_redo", v.can_redo)
      .boolean("bold", v.bold)
      .boolean("italic", v.italic)
      .boolean("underline", v.underline)
      .boolean("strike", v.strike)
      .boolean("subscript", v.subscript)
      .boolean("superscript", v.superscript)
      .u64("alignment", v.alignment)
      .optional_f32("font_size_pt", v.font_size_pt)
      .u64("foreground", v.foreground)
      .u64("background", v.background)
      .f32("left_indent_pt", v.left_indent_pt)
      .f32("right_indent_pt", v.right_indent_pt)
      .f32("first_line_indent_pt", v.first_line_indent_pt)
      .list("tab_stops", v.tab_stops, record_writer<TabStopInfo>())
      .value("page_ver", [&](std::string& o) { write_u64_list(o, v.page_ver); })
      .end();
}

// Carries the same "page_ver" list as ViewState, through the same helper, so the page can compare
// the versions from both replies as they are.
void write_json(std::string& out, const DocInfo& v) {
  ObjectWriter(out)
      .u64("id", v.id)
      .string("name", v.name)
      .string("path", v.path)
      .u64("n_pages", v.n_pages)
      .f32("page_w_pt", v.page_w_pt)
      .f32("page_h_pt", v.page_h_pt)
      .f32("margin_left_pt", v.margin_left_pt)
      .f32("margin_right_pt", v.margin_right_pt)
      .f32("margin_top_pt", v.margin_top_pt)
      .f32("margin_bottom_pt", v.margin_bottom_pt)
      .value("page_ver", [&](std::string& o) { write_u64_list(o, v.page_ver); })
      .end();
}

// The counts and sizes are plain integers; `skipped_signed` is a flag of its own, so zero
// conversions need not be read as a reason.
void write_json(std::string& out, const ImageCompressReport& v) {
  ObjectWriter(out)
      .u64("total", v.total)
      .u64("converted", v.converted)
      .u64("before", v.before)
      .u64("after", v.after)
      .boolean("skipped_signed", v.skipped_signed)
      .end();
}

// Filled by StartupCommands::startup_info, where an unset theme or tab is an empty string, not a
// missing value.
void write_json(std::string& out, const StartupInfo& v) {
  ObjectWriter(out)
      .string("theme", v.theme)
      .boolean("empty", v.empty)
      .boolean("wasm", v.wasm)
      .string("tab", v.tab)
      .boolean("debug", v.debug)
      .end();
}

// The report is optional and the edit script is not: a script that is absent or was already handed
// out arrives as empty text.
void write_json(std::string& out, const PostOpenInfo& v) {
  ObjectWriter(out).optional_string("import_report", v.import_report).string("edit", v.edit).end();
}

void write_json(std::string& out, const AppInfo& v) {
  ObjectWriter(out)
      .string("version", v.version)
      .string("build", v.build)
      .string("webview2", v.webview2)
      .string("exe_dir", v.exe_dir)
      .string("data_dir", v.data_dir)
      .string("udf_handler", v.udf_handler)
      .end();
}

// `exists` travels with the entry, so a file that is gone can still be listed with its path and
// name.
void write_json(std::string& out, const RecentFileInfo& v) {
  ObjectWriter(out)
      .string("path", v.path)
      .string("name", v.name)
      .string("folder", v.folder)
      .boolean("exists", v.exists)
      .u64("modified", v.modified)
      .u64("size", v.size)
      .end();
}

void write_json(std::string& out, const SignerSummary& v) {
  ObjectWriter(out)
      .string("name", v.name)
      .string("issuer", v.issuer)
      .string("serial", v.serial)
      .string("signed_at", v.signed_at)
      .string("cert_not_before", v.cert_not_before)
      .string("cert_not_after", v.cert_not_after)
      .string("cert_time_warning", v.cert_time_warning)
      .end();
}

// `signed` and `valid` are separate flags, so an unsigned document and one whose signature does
// not hold can be told apart. The member is `signed_` because `signed` is a C++ keyword; the key
// has no underscore.
void write_json(std::string& out, const SignatureStatus& v) {
  ObjectWriter(out)
      .boolean("signed", v.signed_)
      .boolean("valid", v.valid)
      .string("signer", v.signer)
      .string("serial", v.serial)
      .string("signed_at", v.signed_at)
      .list("signers", v.signers, record_writer<SignerSummary>())
      .string("error", v.error)
      .end();
}

void write_json(std::string& out, const CardInfo& v) {
  ObjectWriter(out)
      .string("subject", v.subject)
      .string("serial", v.serial)
      .u64("slot", v.slot)
      .boolean("already_signed", v.already_signed)
      .end();
}

void write_json(std::string& out, const FontFace& v) {
  ObjectWriter(out)
      .u64("idx", v.idx)
      .string("family", v.family)
      .boolean("bold", v.bold)
      .boolean("italic", v.italic)
      .end();
}

void write_json(std::string& out, const PrinterInfo& v) {
  ObjectWriter(out).string("name", v.name).boolean("prompt", v.prompt).end();
}

// `default` is a keyword as well, hence the member `default_` beside the plain key.
void write_json(std::string& out, const PrinterList& v) {
  ObjectWriter(out).list("printers", v.printers, record_writer<PrinterInfo>()).string("default", v.default_).end();
}

void write_json(std::string& out, const PaperInfo& v) {
  ObjectWriter(out).u64("id", v.id).string("name", v.name).f32("w", v.w).f32("h", v.h).end();
}

// Papers are nested PaperInfo objects, while `default_paper` is only a number next to them.
void write_json(std::string& out, const PrinterCaps& v) {
  ObjectWriter(out)
      .list("papers", v.papers, record_writer<PaperInfo>())
      .boolean("duplex", v.duplex)
      .boolean("color", v.color)
      .u64("default_paper", v.default_paper)
      .end();
}

void write_json(std::string& out, const InsertedImage& v) {
  ObjectWriter(out).string("data_base64", v.data_base64).f32("w_pt", v.w_pt).f32("h_pt", v.h_pt).end();
}

}  // namespace tavrin_app
