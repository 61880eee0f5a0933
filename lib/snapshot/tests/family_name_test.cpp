// Lower-casing of family names, checked against Python's full lower-casing
// on every character of the blocks it covers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "snapshot/fontset.h"
#include "support.h"

namespace {

using snapshot::fontset::lower_family_name;

TEST(FamilyName, LowerCasesWholeNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Times New Roman", "times new roman"},
      {"times new roman", "times new roman"},
      {"ÇAĞRI ŞÜÖ", "çağri şüö"},
      {"İSTANBUL", "i\xCC\x87stanbul"},  // İ keeps its dot as U+0307
      {"ΑΘΗΝΑ", "αθηνα"},
      {"МОСКВА", "москва"},
      {"Ａｒｉａｌ", "ａｒｉａｌ"},
      {"× ß ǅ", "× ß ǅ"},  // no case, or beyond the covered blocks
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},  // a broken byte becomes U+FFFD
      {"", ""},
  };
  // One letter may become several code points, so the result can be longer than the name.
  for (const auto& [name, lower] : cases) EXPECT_EQ(lower_family_name(name), lower) << name;
}

TEST(FamilyName, AgreesWithFullLowerCasingOnTheCoveredBlocks) {
  const auto listing = fonttest::output_dir() / "python-lower.txt";
  const std::string script =
      "import sys\n"
      "blocks = [(0x20, 0x17F), (0x370, 0x3FF), (0x400, 0x52F), (0x1E00, 0x1EFF), (0xFF00, 0xFF5F)]\n"
      "out = open(sys.argv[1], 'w')\n"
      "for first, last in blocks:\n"
      "    for cp in range(first, last + 1):\n"
      "        if 0xD800 <= cp <= 0xDFFF: continue\n"
      "        out.write('%d %s\\n' % (cp, chr(cp).lower().encode('utf-8').hex()))\n";
  const auto script_path = fonttest::output_dir() / "python-lower.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script_path) << script;
  // Stops the test here if the script fails, before a listing left by an earlier run could be
  // read.
  ASSERT_TRUE(fonttest::run("/usr/bin/python3 " + script_path.string() + " " + listing.string()));

  std::ifstream in(listing);
  std::string line;
  std::size_t checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::uint32_t code = 0;
    std::string hex;
    fields >> code >> hex;
    std::string want;
    // Two hex digits make one byte: U+0130 is listed as 304 69cc87, which gives an i followed by
    // the two bytes of U+0307.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) want += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::string name;
    // The name is a single character, so rules that depend on neighbouring letters, such as
    // Python's final sigma, do not come into play.
    base::append_utf8(name, static_cast<char32_t>(code));
    EXPECT_EQ(lower_family_name(name), want) << "U+" << std::hex << code;
    ++checked;
  }
  // The loop passes without checking anything on an empty listing. The five blocks hold 352 + 144
  // + 304 + 256 + 96 = 1152 characters, so a listing cut well short fails here.
  EXPECT_GT(checked, 1000u);
}

}  // namespace
