// Support for the document writer's tests: the Debian faces as the font
// set, hand-made layouts, exported files and what readers make of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "layout/page.h"
#include "snapshot/fontset.h"
#include "udf_model/document.h"

namespace exporttest {

inline constexpr float kA4Width = 595.28f;
inline constexpr float kA4Height = 841.89f;

// The program's standard set read from Debian's font folder only
// (TAVRIN_FONT_DIRS pinned, also for sets loaded later in the process).
const snapshot::fontset::FontSet& fonts();

// An A4 layout of `pages` empty pages.
layout::LayoutResult blank_layout(std::size_t pages = 1);

// A run of `text` in the face the set selects, one glyph per character from
// the face's character map, each at the pen position its advance gives,
// starting at x; glyph i stands for character `first_offset` + i unless
// `offsets` is false.
layout::GlyphRun text_run(std::u32string_view text, std::string family, float size, float x, float baseline,
                          layout::Offset first_offset = 0, bool offsets = true);

// The PDF of the layout, written to the test's output folder as `name`.
std::filesystem::path export_layout(const std::string& name, const layout::LayoutResult& layout,
                                    std::u32string_view text, bool compress_images = false);

// The file as qpdf's JSON (version 2) with every stream's decoded data.
nlohmann::json json_of(const std::filesystem::path& pdf);

// The decoded data of stream object `number` of json_of.
std::string stream_data(const nlohmann::json& doc, int number);

// The object numbers of the file in the order they stand in it.
std::vector<int> file_order(const std::filesystem::path& pdf);

// pdftotext -raw of one page (1-based).
std::string page_text(const std::filesystem::path& pdf, int page);

// A UDF fixture of tests/data/udf, parsed.
udf_model::Document fixture(const std::string& name);

}  // namespace exporttest

namespace exporttest {

// A PNG file of RGBA pixels (width × height × 4 bytes), as base64 text.
std::string png_base64(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);
// A picture of that size in one colour, or with alpha 128 when `transparent`.
std::string flat_png_base64(std::uint32_t width, std::uint32_t height, std::uint32_t rgb, bool transparent = false);

}  // namespace exporttest
