// The page's paste fragment and setting texts from any bytes: the
// readers never fail, what they give is bounded by the input's size and well
// formed, and the page-number settings write back to what was read.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "editor_wasm/fragment.h"
#include "editor_wasm/setting_texts.h"

namespace {

std::size_t g_items = 0;

void check_para(const editor_wasm::FragPara& para) {
  ++g_items;
  if (para.style) {
    if (para.style->align > 3 || para.style->level < 1) std::abort();
    for (float v : {para.style->left, para.style->right, para.style->first, para.style->space_above,
                    para.style->space_below, para.style->line_spacing, para.style->hanging}) {
      if (!std::isfinite(v)) std::abort();
    }
  }
  for (const auto& run : para.runs) {
    ++g_items;
    if (!base::is_valid_utf8(run.text) || !base::is_valid_utf8(run.style.family)) std::abort();
    if (!std::isfinite(run.style.size)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool merge : {false, true}) {
    g_items = 0;
    const auto blocks = editor_wasm::read_fragment({data, size}, {merge, {}});
    for (const auto& block : blocks) {
      ++g_items;
      if (const auto* para = std::get_if<editor_wasm::FragPara>(&block.node)) {
        check_para(*para);
        if (merge && para->style) std::abort();
      } else {
        const auto& table = std::get<editor_wasm::FragTable>(block.node);
        for (const auto& row : table.rows) {
          if (row.size() > table.columns) std::abort();
          for (const auto& cell : row) {
            ++g_items;
            for (const auto& para : cell) check_para(para);
          }
        }
      }
    }
    // Every item stands on at least one byte of its own.
    if (g_items > size + 1) std::abort();
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto numbers = editor_wasm::parse_page_number_spec(text);
  if (editor_wasm::parse_page_number_spec(editor_wasm::write_page_number_spec(numbers)) != numbers) std::abort();
  if (const auto bg = editor_wasm::parse_bg_spec(text)) {
    (void)editor_wasm::bg_spec_attrs(*bg, "AAAA");
  }
  (void)editor_wasm::parse_style_spec(text);
  for (double v : editor_wasm::parse_col_spans(text)) {
    if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
