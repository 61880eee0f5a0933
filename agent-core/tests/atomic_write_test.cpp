// The writer's guarantees are tested through the editor's forwarder
// (src/main/platform); here only what the library adds: the mode of a new
// file is the caller's.
#include "agent_core/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace {

TEST(WriteAtomic, NewFileTakesTheCallersModeAndAReplacedOneKeepsItsOwn) {
  TempDir tmp;
  for (const mode_t mode : {0600u, 0640u, 0644u}) {
    const auto target = tmp / ("yeni-" + std::to_string(mode));
    ASSERT_TRUE(agent_core::write_atomic(target.string(), "ilk", mode).ok());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    ASSERT_TRUE(agent_core::write_atomic(target.string(), "ikinci", 0600).ok());
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(read_file(target), "ikinci");
  }
  const auto nul = agent_core::write_atomic((tmp / "a").string() + std::string(1, '\0') + "b", "x", 0600);
  ASSERT_FALSE(nul.ok());
  EXPECT_TRUE(nul.error().ends_with("): yol NUL karakteri içeriyor")) << nul.error();
}

}  // namespace
