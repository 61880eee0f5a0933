// Test support for the page renderer: the Debian faces as a font set, UDF
// fixtures and generated documents laid out, page pixels compared with
// reviewed reference pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "layout/document.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"
#include "udf_model/document.h"

namespace render_test {

// The desktop program's standard set read from Debian's font folder only
// (TAVRIN_FONT_DIRS pinned), so that fonts a user installed change nothing.
// Built once per test process.
const snapshot::fontset::FontSet& debian_fonts();

// A file of tests/data/udf, parsed (fails the test when it does not open).
udf_model::Document udf_fixture(const std::string& name);

layout::LayoutResult lay_out(const udf_model::Document& doc);

// Scratch output folder of this test binary, inside the build tree.
std::filesystem::path output_dir();

// Compares the canvas with tests/data/snapshot/<name>, pixel for pixel. With
// TAVRIN_UPDATE_REFERENCES set the reference is written first (look at
// every image before committing it).
void expect_reference(const snapshot::Canvas& canvas, const std::string& name);

// Writes the canvas as a PNG file for looking at.
void write_png(const snapshot::Canvas& canvas, const std::filesystem::path& path);

// The first row at which two canvases differ, or -1 when they are equal in
// size and pixels.
std::int64_t first_difference(const snapshot::Canvas& a, const snapshot::Canvas& b);

}  // namespace render_test
