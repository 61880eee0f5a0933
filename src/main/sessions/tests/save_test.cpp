// Saving a native document: the target, the dirty flag and path, failed
// writes, what the file holds, signatures, and the pictures' save pass.
#include <algorithm>

#include "base/base64.h"
#include "editor_core/media.h"
#include "sessions_test_support.h"
#include "udf_io/read.h"

namespace {

using namespace sessions_test;

// Looks through the raw bytes of the archive. That finds entry names, which a zip keeps
// uncompressed, but not text inside a compressed entry.
bool holds(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Uses EXPECT because ASSERT cannot return from a function with a value. A file that does not
// parse gives an empty text, so the caller's comparison fails as well.
std::u32string saved_text(const std::string& path) {
  const auto parsed = udf_io::parse_udf(read_bytes(path));
  EXPECT_TRUE(parsed.ok()) << path;
  return parsed.ok() ? parsed->text : U"";
}

// Appends at the end of the document, whatever the caret or selection was, and lays out again in
// the same body so that the layout matches the text when the session is released.
void type(AppState& state, std::uint64_t id, std::u32string_view text) {
  edit(state, id, [&](DocSession& s) {
    s.editor.move_doc_end(false);
    s.editor.insert(text);
    relayout_doc(s, state.fonts);
  });
}

TEST(Save, NoTargetAnswersNoPath) {
  AppState state(fonts());
  const std::uint64_t id = doc_new(state)->id;
  // No path, an empty one and blanks alone all count as no target. The last case mixes in a
  // no-break space and an ideographic space, so a test for ASCII blanks would not be enough.
  for (const std::optional<std::string_view> path :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
        std::optional<std::string_view>{"   "}, std::optional<std::string_view>{"\t\n \u00A0\u3000"}}) {
    // The session is new and has no path of its own to fall back on.
    const auto saved = doc_save(state, id, path);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "__NO_PATH__");
  }
}

TEST(Save, ANewPathBecomesTheSessionsPath) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = doc_new(state)->id;
  type(state, id, U"ilk sürüm");
  ASSERT_TRUE(doc_state(state, id)->dirty);

  // Blanks around a real target are part of its name.
  const std::string target = dir / " dilekçe.udf";
  const auto saved = doc_save(state, id, target);
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The answer is the path written to, unchanged, leading blank included.
  EXPECT_EQ(*saved, target);
  EXPECT_FALSE(doc_state(state, id)->dirty);
  EXPECT_EQ(saved_text(target), U"ilk sürüm\n");

  // Then a save without a path writes there, and reopens as the editor had it.
  type(state, id, U" ve ikinci");
  // With no path given, the target remembered from the first save is used and returned.
  EXPECT_EQ(doc_save(state, id, std::nullopt).value(), target);
  EXPECT_FALSE(doc_state(state, id)->dirty);
  const auto reopened = open_doc(state, target);
  ASSERT_TRUE(reopened.ok());
  std::u32string edited, opened;
  edit(state, id, [&](DocSession& s) { edited = s.editor.doc.text; });
  edit(state, reopened->id, [&](DocSession& s) { opened = s.editor.doc.text; });
  // A new document's final newline is implicit until it is written.
  EXPECT_EQ(opened, U"ilk sürüm ve ikinci\n");
  // Compares only as far as the editor's text goes, because the reopened text may be longer by
  // that final newline.
  EXPECT_EQ(opened.substr(0, edited.size()), edited);

  // An unchanged document is written again.
  std::filesystem::remove(target);
  // The session is not dirty at this point, so the file's return shows that saving does not depend
  // on the flag.
  ASSERT_TRUE(doc_save(state, id, std::nullopt).ok());
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(Save, AFailedWriteKeepsTheSessionAsItWas) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, typed({U"eski"}), dir, "a.udf");
  type(state, id, U" yeni");
  std::filesystem::create_directory(dir / "klasor.udf");

  // Two ways to fail: the parent folder does not exist, and the target is itself a folder.
  for (const std::string& bad : {dir / "yok/b.udf", dir / "klasor.udf"}) {
    const auto saved = doc_save(state, id, bad);
    ASSERT_FALSE(saved.ok()) << bad;
    EXPECT_FALSE(saved.error().empty());
    EXPECT_NE(saved.error(), "__NO_PATH__");
    // The flag may be cleared only after the write has succeeded, or unsaved work would look
    // saved.
    EXPECT_TRUE(doc_state(state, id)->dirty);
  }
  EXPECT_EQ(saved_text(dir / "a.udf"), U"eski\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "klasor.udf"));

  // The old path is still the target.
  EXPECT_EQ(doc_save(state, id, std::nullopt).value(), dir / "a.udf");
  EXPECT_EQ(saved_text(dir / "a.udf"), U"eski yeni\n");
}

TEST(Save, ASignedDocumentIsSavedUnsignedWithItsOtherEntries) {
  TempFolder dir;
  AppState state(fonts());
  const std::string path = dir / "imzali.udf";
  // Works on a copy, since the save below overwrites the file it opened.
  std::filesystem::copy_file(fixture("archive_entries.udf"), path);
  // Without this the check after the save would pass even if the fixture had never held a
  // signature.
  ASSERT_TRUE(holds(read_bytes(path), "sign.sgn"));
  const auto opened = open_doc(state, path);
  ASSERT_TRUE(opened.ok()) << opened.error();

  ASSERT_TRUE(doc_save(state, opened->id, std::nullopt).ok());
  const std::vector<std::uint8_t> saved = read_bytes(path);
  EXPECT_FALSE(holds(saved, "sign.sgn"));
  EXPECT_TRUE(holds(saved, "documentproperties.xml"));
  EXPECT_TRUE(holds(saved, "Pictures/ek.bin"));
  EXPECT_EQ(saved_text(path), U"İmzalı\n");
}

// A 300 × 300 picture of one colour as an uncompressed BMP: the save pass
// stores it as a far shorter PNG.
std::string flat_bmp_base64() {
  // A row is 900 bytes, already a multiple of four, so the BMP needs no padding between rows. The
  // pixels take 900 × 300 = 270000 bytes.
  constexpr std::uint32_t side = 300, row = side * 3, pixels = row * side;
  std::vector<std::uint8_t> bmp;
  // BMP fields are little-endian, so the low byte goes first.
  const auto u16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  bmp.push_back('B');
  bmp.push_back('M');
  // The whole file: 54 bytes of headers before the pixels, 270054 in all.
  u32(54 + pixels);
  u32(0);
  u32(54);
  u32(40);
  u32(side);
  u32(side);
  u16(1);
  u16(24);
  u32(0);
  u32(pixels);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (std::uint32_t i = 0; i < side * side; ++i) {
    bmp.push_back(0x40);
    bmp.push_back(0x80);
    bmp.push_back(0xC0);
  }
  // 270054 bytes become 360072 characters, as every three bytes turn into four.
  return base::base64_encode(bmp);
}

// Gives the length of the first "imageData" attribute in document order, in characters of the
// stored string. It looks only at paragraphs that stand directly in the document, and answers 0
// when none holds a picture.
std::size_t image_data_length(const udf_model::Document& doc) {
  for (const udf_model::Element& element : doc.elements) {
    if (const auto* paragraph = element.paragraph()) {
      for (const udf_model::Inline& item : paragraph->inlines) {
        const auto* object = item.element();
        if (object == nullptr) continue;
        if (const auto it = object->attrs.find("imageData"); it != object->attrs.end()) return it->second.size();
      }
    }
  }
  return 0;
}

TEST(Save, PicturesGoThroughTheSavePass) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = doc_new(state)->id;
  const std::string picture = flat_bmp_base64();
  edit(state, id, [&](DocSession& s) {
    editor_core::insert_image_exact(s.editor, picture, 100.0f, 100.0f);
    relayout_doc(s, state.fonts);
  });
  const std::string target = dir / "resimli.udf";
  ASSERT_TRUE(doc_save(state, id, target).ok());
  const auto parsed = udf_io::parse_udf(read_bytes(target));
  ASSERT_TRUE(parsed.ok());
  const std::size_t stored = image_data_length(*parsed);
  // Rules out a lost picture, whose length of 0 would also pass the limit below.
  EXPECT_GT(stored, 0u);
  // The limit is 36007 characters, a tenth of the 360072 put in; storing the BMP unchanged would
  // far exceed it.
  EXPECT_LT(stored, picture.size() / 10);
  // The session's own document keeps what the user inserted.
  edit(state, id, [&](DocSession& s) { EXPECT_EQ(image_data_length(s.editor.doc), picture.size()); });
}

}  // namespace
