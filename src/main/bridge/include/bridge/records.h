// The structured answers of the page's commands. The page reads them by
// key, so the keys are the interface; each record has one writer, which
// emits exactly its keys in the order below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin_app {

struct CaretRect {
  std::uint64_t page = 0;  // counted from 0
  float x_pt = 0;
  float top_pt = 0;
  float height_pt = 0;
};

struct SelectionRect {
  std::uint64_t page = 0;
  float x_pt = 0;
  float y_pt = 0;
  float w_pt = 0;
  float h_pt = 0;
};

struct TabStopInfo {
  float position_pt = 0;
  std::uint8_t align = 0;
};

// The answer of every native editing command.
struct ViewState {
  bool relayout = false;
  std::uint64_t n_pages = 0;
  std::optional<CaretRect> caret;
  std::vector<SelectionRect> sel;  // one per line; empty without selection
  bool dirty = false;
  bool can_undo = false;
  bool can_redo = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool subscript = false;
  bool superscript = false;
  std::uint8_t alignment = 0;           // 0 left, 1 centre, 2 right, 3 justified
  std::optional<float> font_size_pt;    // none for a mixed selection
  std::uint32_t foreground = 0;         // 0xRRGGBB
  std::uint32_t background = 0xFFFFFF;  // 0xFFFFFF: no highlight
  float left_indent_pt = 0;
  float right_indent_pt = 0;
  float first_line_indent_pt = 0;
  std::vector<TabStopInfo> tab_stops;
  std::vector<std::uint64_t> page_ver;  // one version per page
};

struct DocInfo {
  std::uint64_t id = 0;
  std::string name;
  std::string path;
  std::uint64_t n_pages = 0;
  float page_w_pt = 0;
  float page_h_pt = 0;
  float margin_left_pt = 0;
  float margin_right_pt = 0;
  float margin_top_pt = 0;
  float margin_bottom_pt = 0;
  std::vector<std::uint64_t> page_ver;
};

struct ImageCompressReport {
  std::uint64_t total = 0;
  std::uint64_t converted = 0;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  bool skipped_signed = false;
};

struct StartupInfo {
  std::string theme;
  bool empty = false;
  bool wasm = false;
  std::string tab;
  bool debug = false;
};

struct PostOpenInfo {
  std::optional<std::string> import_report;
  std::string edit;
};

struct AppInfo {
  std::string version;
  std::string build;
  std::string webview2;
  std::string exe_dir;
  std::string data_dir;
  std::string udf_handler;
};

struct RecentFileInfo {
  std::string path;
  std::string name;
  std::string folder;
  bool exists = false;
  std::uint64_t modified = 0;  // seconds since 1970, 0 when unknown
  std::uint64_t size = 0;
};

struct SignerSummary {
  std::string name;
  std::string issuer;
  std::string serial;
  std::string signed_at;
  std::string cert_not_before;
  std::string cert_not_after;
  std::string cert_time_warning;
};

struct SignatureStatus {
  bool signed_ = false;  // written as "signed"
  bool valid = false;
  std::string signer;
  std::string serial;
  std::string signed_at;
  std::vector<SignerSummary> signers;
  std::string error;
};

struct CardInfo {
  std::string subject;
  std::string serial;
  std::uint64_t slot = 0;
  bool already_signed = false;
};

struct FontFace {
  std::uint64_t idx = 0;
  std::string family;
  bool bold = false;
  bool italic = false;
};

struct PrinterInfo {
  std::string name;
  bool prompt = false;
};

struct PrinterList {
  std::vector<PrinterInfo> printers;
  std::string default_;  // written as "default"
};

struct PaperInfo {
  std::uint32_t id = 0;
  std::string name;
  float w = 0;  // millimetres
  float h = 0;
};

struct PrinterCaps {
  std::vector<PaperInfo> papers;
  bool duplex = false;
  bool color = false;
  std::uint32_t default_paper = 9;
};

struct InsertedImage {
  std::string data_base64;
  float w_pt = 0;
  float h_pt = 0;
};

// One writer per record; each appends the record's compact JSON object.
void write_json(std::string& out, const CaretRect& value);
void write_json(std::string& out, const SelectionRect& value);
void write_json(std::string& out, const TabStopInfo& value);
void write_json(std::string& out, const ViewState& value);
void write_json(std::string& out, const DocInfo& value);
void write_json(std::string& out, const ImageCompressReport& value);
void write_json(std::string& out, const StartupInfo& value);
void write_json(std::string& out, const PostOpenInfo& value);
void write_json(std::string& out, const AppInfo& value);
void write_json(std::string& out, const RecentFileInfo& value);
void write_json(std::string& out, const SignerSummary& value);
void write_json(std::string& out, const SignatureStatus& value);
void write_json(std::string& out, const CardInfo& value);
void write_json(std::string& out, const FontFace& value);
void write_json(std::string& out, const PrinterInfo& value);
void write_json(std::string& out, const PrinterList& value);
void write_json(std::string& out, const PaperInfo& value);
void write_json(std::string& out, const PrinterCaps& value);
void write_json(std::string& out, const InsertedImage& value);

// A record, or a list of records, as a JSON text of its own.
template <class Record>
std::string to_json(const Record& value) {
  std::string out;
  out.reserve(256);
  write_json(out, value);
  return out;
}
template <class Record>
std::string to_json(const std::vector<Record>& items) {
  std::string out;
  out.reserve(16 + 128 * items.size());
  out += '[';
  bool first = true;
  for (const Record& item : items) {
    if (!first) out += ',';
    first = false;
    write_json(out, item);
  }
  out += ']';
  return out;
}

}  // namespace tavrin_app
