/*
 * Describes the commands that can be called: each row gives a name, its arguments in decoding
 * order, the context it needs and how it runs. Small constexpr helpers build the rows, so the
 * table is fixed at compile time, and static assertions stop the build on a wrong row count or a
 * repeated name. At run time find_command reaches a row through a hash index built on first use,
 * and decode_args reads the call's body by that row. Handlers are not part of the table; they are
 * attached by name, as register_core_commands does.
 */
#include "bridge/command_table.h"

#include <algorithm>
#include <unordered_map>

namespace tavrin_app {
namespace {

using K = ArgKind;
using namespace context_need;

// Shared by the rows that act on one open document. As a U64 it is refused during decoding when it
// is -1 or 1.5, before a handler sees it. A change here changes all the rows that use it.
constexpr ArgSpec kId{"id", K::U64};

// A row with only a name, such as clip_read_text, takes no arguments, needs no context and runs
// inline. Because `run` comes last, a row that needs only a run mode must still write 0 for the
// context, as file_exists does. The raw-body and raw-reply fields are left at their defaults here
// and set by the two helpers below.
constexpr CommandSpec command(std::string_view name, ArgList args = {}, std::uint8_t context = 0,
                              Run run = Run::Inline) {
  CommandSpec spec;
  spec.name = name;
  spec.args = args;
  spec.context = context;
  spec.run = run;
  return spec;
}

// For commands whose payload is the body itself. The row declares no arguments, so decode_args
// returns without reading the body, and the handler takes the bytes from the call, as stash_doc
// does. The request context is set for each such row. `refusal` is the error text for a body sent
// in the wrong form.
constexpr CommandSpec raw_body_command(std::string_view name, RawBody raw, std::string_view refusal) {
  CommandSpec spec = command(name, {}, kRequest);
  spec.raw = raw;
  spec.raw_refusal = refusal;
  return spec;
}

// Works on its own copy of the spec and returns it, so it can wrap any finished row, as it does
// for read_file_bytes, without another parameter on command().
constexpr CommandSpec with_raw_reply(CommandSpec spec) {
  spec.raw_reply = true;
  return spec;
}

// Within a row the arguments stand in decoding order, which decides the
// argument an error names when several are bad.
constexpr std::array kCommands = std::to_array<CommandSpec>({
    // Native documents: sessions, view, caret and selection.
    command("doc_new", {}, kState),
    command("open_doc", {{"path", K::String}}, kState),
    command("close_doc", {kId}, kState),
    command("doc_save", {kId, {"path", K::OptString}}, kState),
    command("doc_state", {kId}, kState),
    command("doc_set_mode", {kId, {"optimized", K::Bool}}, kState),
    command("doc_toggle_marks", {kId}, kState),
    command("doc_move", {kId, {"dir", K::String}, {"select", K::Bool}}, kState),
    command("doc_select", {kId, {"anchor", K::Index}, {"head", K::Index}}, kState),
    command("doc_caret_set", {kId, {"off", K::Index}}, kState),
    command("doc_caret_point", {kId, {"page", K::Index}, {"x_pt", K::F32}, {"y_pt", K::F32}, {"select", K::Bool}},
            kState),
    command("doc_select_word", {kId, {"page", K::Index}, {"x_pt", K::F32}, {"y_pt", K::F32}, {"whole_line", K::Bool}},
            kState),
    command("doc_undo", {kId}, kState),
    command("doc_redo", {kId}, kState),

    // Native documents: editing.
    command("doc_insert", {kId, {"text", K::String}}, kState),
    command("doc_backspace", {kId}, kState),
    command("doc_delete", {kId}, kState),
    command("doc_enter", {kId}, kState),
    command("doc_delete_word_back", {kId}, kState),
    command("doc_delete_word_forward", {kId}, kState),
    command("doc_insert_page_break", {kId}, kState),
    command("doc_format", {kId, {"kind", K::String}}, kState),
    command("doc_font_size", {kId, {"size_pt", K::F32}}, kState),
    command("doc_font_size_delta", {kId, {"delta", K::F32}}, kState),
    command("doc_font_family", {kId, {"family", K::String}}, kState),
    command("doc_char_color", {kId, {"foreground", K::OptU32}, {"background", K::OptU32}}, kState),
    command("doc_change_case", {kId, {"mode", K::String}}, kState),
    command("doc_copy_format", {kId}, kState),
    command("doc_apply_format", {kId}, kState),
    command("doc_indent", {kId, {"delta_pt", K::F32}}, kState),
    command("doc_set_indents", {kId, {"left", K::OptF32}, {"right", K::OptF32}, {"first_line", K::OptF32}}, kState),
    command("doc_para_spacing",
            {kId, {"line_spacing", K::OptF32}, {"space_above", K::OptF32}, {"space_below", K::OptF32}}, kState),
    command("doc_set_tab", {kId, {"position_pt", K::F32}, {"align", K::S64}, {"from_pt", K::OptF32}}, kState),
    command("doc_remove_tab", {kId, {"position_pt", K::F32}}, kState),
    command("doc_clear_tabs", {kId}, kState),
    command("doc_toggle_bullet", {kId}, kState),
    command("doc_toggle_numbered", {kId}, kState),
    command("doc_insert_table", {kId, {"rows", K::Index}, {"cols", K::Index}}, kState),
    command("doc_insert_row", {kId, {"above", K::Bool}}, kState),
    command("doc_delete_row", {kId}, kState),
    command("doc_insert_column", {kId, {"left", K::Bool}}, kState),
    command("doc_delete_column", {kId}, kState),
    command("doc_merge_cells", {kId}, kState),
    command("doc_copy", {kId}, kState),
    command("doc_paste", {kId, {"rich", K::Bool}}, kState),

    // Clipboard.
    command("clip_write_text", {{"text", K::String}}),
    command("clip_write_html", {{"html", K::String}, {"plain", K::String}, {"rtf", K::String}}),
    command("clip_read_text"),
    command("clip_read_html"),
    command("clip_read_image"),

    // Files, recovery copies, dialogs and recent files.
    command("file_exists", {{"path", K::String}}, 0, Run::Blocking),
    with_raw_reply(command("read_file_bytes", {{"path", K::String}})),
    command("write_file_bytes", {{"path", K::String}, {"bytes", K::Bytes}}),
    command("file_write_probe", {{"path", K::String}}),
    command("set_current_file", {{"path", K::String}}),
    command("close_document"),
    command("last_import_report"),
    raw_body_command("save_udf_bytes", RawBody::Keyed, "kaydetme ham gövde bekler"),
    command("file_identity", {{"path", K::String}}, 0, Run::Blocking),
    command("locate_renamed", {{"path", K::String}, {"id", K::String}}, 0, Run::Blocking),
    raw_body_command("autosave", RawBody::Keyed, "otomatik kaydetme ham gövde bekler"),
    command("recovery_find", {{"key", K::String}}),
    command("recovery_read", {{"key", K::String}}),
    command("recovery_clear", {{"key", K::String}}),
    command("recovery_rename", {{"old", K::String}, {"new", K::String}}),
    command("recovery_orphans"),
    command("pick_file", {{"word", K::OptBool}}),
    command("pick_save_path", {{"default_name", K::OptString}}),
    command("pick_pdf_path", {{"default_name", K::OptString}}),
    command("pick_image"),
    command("recent_info", {{"paths", K::Strings}}),
    command("recent_thumb", {{"path", K::String}, {"width_px", K::U32}}, 0, Run::Task),

    // Window, processes, log and system integration.
    command("app_layout", {}, kWindow),
    command("app_ready", {}, kWindow),
    command("set_window_bg", {{"hex", K::String}}, kWindow),
    command("set_fullscreen_smooth", {{"on", K::Bool}}, kWindow),
    command("open_new_window", {{"path", K::String}}, kApp),
    command("tavrin_instance_count"),
    command("js_log", {{"msg", K::String}}),
    command("app_info"),
    command("udf_default_handler"),
    command("open_default_apps_settings"),
    command("open_external", {{"url", K::String}}),
    command("check_update_now", {}, 0, Run::Blocking),
    command("pending_update"),
    command("dismiss_update"),

    // Start-up questions of the page.
    command("startup_file"),
    command("startup_info"),
    command("startup_page"),
    command("startup_zoom"),
    command("startup_empty"),
    command("post_open_info"),
    command("startup_new"),
    command("startup_edit"),
    command("startup_theme"),
    command("startup_tab"),
    command("startup_wasm"),

    // Engine module and fonts.
    command("wasm_stamp"),
    command("wasm_font_meta"),
    command("wasm_font_meta_warm"),
    command("wasm_fonts_for_family", {{"family", K::String}}),
    command("wasm_font_list"),

    // Printing and PDF export.
    raw_body_command("stash_doc", RawBody::Whole, "stash_doc ham gövde bekler"),
    command("render_page_preview", {{"page", K::U32}, {"px_per_pt", K::F32}}, 0, Run::Task),
    command("print_with_settings",
            {{"printer", K::String},
             {"orientation", K::U32},
             {"paper", K::U32},
             {"duplex", K::U32},
             {"grayscale", K::Bool},
             {"copies", K::U32},
             {"collate", K::Bool},
             {"scale_pct", K::U32},
             {"pages", K::U32s},
             {"out_path", K::OptString}},
            kWindow, Run::Task),
    command("printer_caps", {{"printer", K::String}}),
    command("list_printers"),
    command("export_pdf_to", {{"path", K::String}, {"compress_images", K::OptBool}}),
    command("print_test_to_pdf", {{"path", K::String}}),

    // Electronic signature.
    command("sign_udf_file", {{"path", K::String}, {"dll", K::String}, {"pin", K::String}, {"slot", K::Index}}),
    command("sign_list_cards", {{"dll", K::String}, {"path", K::OptString}}),
    command("verify_signature", {{"path", K::String}}),
    command("remove_signature", {{"path", K::String}}),
});

// to_array takes its size from the rows, so this number must be changed by hand whenever a row is
// added or removed. That makes a row lost by accident a build error.
static_assert(kCommands.size() == 113);

// Compares each pair of rows once, since `j` starts after `i` and no row meets itself. For 113
// rows that is 113 * 112 / 2 = 6328 comparisons, made by the compiler and costing nothing at run
// time.
constexpr bool names_unique() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
// Without this a repeated name would go unnoticed: emplace in find_command keeps the first row for
// a name and drops the later one.
static_assert(names_unique());

}  // namespace

// Decides in decode_args whether an absent key or a null is accepted. A new optional kind must be
// listed here, or the default treats it as required and a call without the key fails; it also
// needs a case in read_value and a getter in Args.
bool is_optional(ArgKind kind) {
  switch (kind) {
    case ArgKind::OptString:
    case ArgKind::OptBool:
    case ArgKind::OptF32:
    case ArgKind::OptU32: return true;
    default: return false;
  }
}

// The rows are static, so the span stays valid for the whole run. It keeps the order in which they
// are written above.
std::span<const CommandSpec> command_table() { return kCommands; }

// Matches the whole name exactly, upper and lower case included, and returns nullptr for an
// unknown one, which the caller must test. A found pointer leads into the static table, so it can
// be kept and must not be freed.
const CommandSpec* find_command(std::string_view name) {
  // Built once, on the first call; the language makes that initialisation thread-safe. The map is
  // const afterwards, so simultaneous lookups need no lock. Its keys are views of the names in the
  // table, not copies.
  static const std::unordered_map<std::string_view, const CommandSpec*> index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> map;
    // Room for 226 entries up front, so filling the map causes no rehash and at most half as many
    // entries as buckets are in use.
    map.reserve(kCommands.size() * 2);
    // The loop variable must stay a reference: with a copy, `&spec` would point to a local that is
    // gone after each pass.
    for (const CommandSpec& spec : kCommands) map.emplace(spec.name, &spec);
    return map;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace tavrin_app
