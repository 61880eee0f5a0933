/*
 * Checks that a file can be found again by an identity string after a rename, and that a save
 * gives the path a new identity. The tests make real files in a temporary folder, take an identity
 * with file_identity_of and hand it to find_by_file_identity together with the path the file had
 * at that time. The answer is the file's present path, or nullopt when the folder of that older
 * path holds no acceptable match.
 */
#include "platform/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "platform/atomic_write.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;
using tavrin_app::file_identity_of;
using tavrin_app::find_by_file_identity;

TEST(FileIdentity, ShapeAndFields) {
  TempDir tmp;
  write_file(tmp / "a.udf", "x");
  const auto id = file_identity_of((tmp / "a.udf").string());
  ASSERT_TRUE(id.has_value()) << "this test needs a file system with birth times";
  // The colons stand at offsets 8 and 25, so the inode is the 16 digits from 9 and the birth time
  // starts at 26. The shape is asserted first because substr throws on a string that is too short.
  ASSERT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}:[0-9a-f]{16}:[0-9a-f]{16}"))) << *id;
  struct stat info {};
  ASSERT_EQ(::stat((tmp / "a.udf").c_str(), &info), 0);
  EXPECT_EQ(std::stoull(id->substr(9, 16), nullptr, 16), info.st_ino);
  // Birth time after 2020 and before 2100, in 100 ns steps since 1601.
  const auto birth = std::stoull(id->substr(26), nullptr, 16);
  EXPECT_GT(birth, 132223104000000000ull);
  EXPECT_LT(birth, 157469184000000000ull);
}

TEST(FileIdentity, NothingForWhatIsNotARegularFile) {
  TempDir tmp;
  fs::create_directory(tmp / "klasör");
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here.
  ASSERT_EQ(::mkfifo((tmp / "boru.udf").c_str(), 0600), 0);
  EXPECT_EQ(file_identity_of((tmp / "klasör").string()), std::nullopt);
  EXPECT_EQ(file_identity_of((tmp / "boru.udf").string()), std::nullopt) << "and it did not block";
  EXPECT_EQ(file_identity_of((tmp / "yok.udf").string()), std::nullopt);
  write_file(tmp / "a.udf", "x");
  // The file a.udf exists by now, so a path cut off at its NUL byte would wrongly yield an
  // identity.
  EXPECT_EQ(file_identity_of((tmp / "a.udf").string() + std::string(1, '\0') + "b"), std::nullopt);
}

TEST(FindByFileIdentity, FollowsARenameWithinTheFolder) {
  TempDir tmp;
  fs::create_directory(tmp / "başka");
  const fs::path original = tmp / "dilekçe.udf";
  write_file(original, "belge");
  const auto id = file_identity_of(original.string());
  ASSERT_TRUE(id.has_value());
  fs::copy_file(original, tmp / "dilekçe-kopya.udf");
  write_file(tmp / "ilgisiz.udf", "başka belge");
  EXPECT_NE(file_identity_of((tmp / "dilekçe-kopya.udf").string()), id) << "a copy is another file";

  EXPECT_EQ(find_by_file_identity(original.string(), *id), original.string()) << "not renamed yet";

  struct Case {
    const char* new_name;  // relative to tmp
    bool found;
  };
  // An accepted name needs a stem and the extension udf or usf in either case, must be valid
  // UTF-8, and must lie directly in the folder.
  const Case cases[] = {
      {"yeni adı.udf", true},
      {"BÜYÜK.UDF", true},
      {"şablon.Usf", true},
      {"metin.txt", false},
      {"uzun.udff", false},
      {".udf", false},
      {"başka/taşındı.udf", false},
      {"adsız\xff.udf", false},
  };
  // The renames build on one another: one file moves through all the names, while the search keeps
  // starting from the original path, which no longer exists.
  fs::path current = original;
  for (const Case& c : cases) {
    const fs::path next = tmp / c.new_name;
    fs::rename(current, next);
    current = next;
    const auto found = find_by_file_identity(original.string(), *id);
    if (c.found) {
      EXPECT_EQ(found, next.string()) << c.new_name;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.new_name;
    }
  }
  EXPECT_EQ(find_by_file_identity("dilekçe.udf", *id), std::nullopt) << "no folder to search";
}

TEST(FileIdentity, ChangesWithEverySave) {
  TempDir tmp;
  const fs::path path = tmp / "kayıt.udf";
  ASSERT_TRUE(tavrin_app::write_atomic(path.string(), "bir").ok());
  const auto before = file_identity_of(path.string());
  ASSERT_TRUE(tavrin_app::write_atomic(path.string(), "iki").ok());
  const auto after = file_identity_of(path.string());
  ASSERT_TRUE(before && after);
  EXPECT_NE(*before, *after);
  // A file still lies at this path, but the path alone is not enough: its identity must match too.
  EXPECT_EQ(find_by_file_identity(path.string(), *before), std::nullopt);
  EXPECT_EQ(find_by_file_identity(path.string(), *after), path.string());
}

}  // namespace
