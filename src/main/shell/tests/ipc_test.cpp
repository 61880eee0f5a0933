/*
 * Checks both ends of a command request: which requests name a command, and what answer a
 * command's reply turns into. The first test runs a table of method, path and Referer through
 * ipc_call_of and compares the name and body kind it finds. The second passes JSON, bytes and
 * error replies through ipc_answer and looks at status, first header and body, then at the bare
 * refusal from ipc_refused.
 */
#include "shell/ipc.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrin_app;

constexpr std::string_view kPage = "tavrin://app/";

struct CallCase {
  const char* method;
  const char* path;
  std::optional<std::string_view> referer;
  // nullopt means that the request must be refused; `json` is not compared then.
  std::optional<std::string> name;
  bool json = false;
};

TEST(Ipc, OnlyPostsFromThePageReachACommand) {
  const std::vector<CallCase> cases = {
      {"POST", "/ipc/stash_doc", "tavrin://app/index.html", "stash_doc", false},
      {"POST", "/ipc/read_file_bytes?json", "tavrin://app/index.html", "read_file_bytes", true},
      {"POST", "/ipc/read_file_bytes?json=1", "tavrin://app/index.html", "read_file_bytes", false},
      {"GET", "/ipc/stash_doc", "tavrin://app/index.html", std::nullopt},
      {"post", "/ipc/stash_doc", "tavrin://app/index.html", std::nullopt},
      {"POST", "/ipc/stash_doc", std::nullopt, std::nullopt},
      {"POST", "/ipc/stash_doc", "", std::nullopt},
      {"POST", "/ipc/stash_doc", "tavrin://app", std::nullopt},
      {"POST", "/ipc/stash_doc", "tavrin://app.evil/index.html", std::nullopt},
      {"POST", "/ipc/stash_doc", "data:text/html,x", std::nullopt},
      {"POST", "/ipc/", "tavrin://app/index.html", std::nullopt},
      {"POST", "/ipc/a/b", "tavrin://app/index.html", std::nullopt},
      {"POST", "/ipc", "tavrin://app/index.html", std::nullopt},
  };
  for (const CallCase& c : cases) {
    const auto call = ipc_call_of(c.method, c.path, c.referer, kPage);
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + std::string(c.referer.value_or("(none)")));
    // ASSERT rather than EXPECT: it ends the test before *c.name could be read from an empty
    // optional.
    ASSERT_EQ(call.has_value(), c.name.has_value());
    if (call) {
      EXPECT_EQ(call->name, *c.name);
      EXPECT_EQ(call->json, c.json);
    }
  }
  // Just the first segment counts, after any leading slashes. "//ipc" is therefore an ipc path
  // although it names no command, while "/ipcx" is another word.
  EXPECT_TRUE(is_ipc_path("/ipc/x"));
  EXPECT_TRUE(is_ipc_path("//ipc"));
  EXPECT_FALSE(is_ipc_path("/ipcx/y"));
}

TEST(Ipc, RepliesBecomeAnswersWithoutCopies) {
  const SchemeAnswer json = ipc_answer(Reply::json(R"({"a":1})"));
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.headers.front(), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(json.body.view().data()), json.body.size()), R"({"a":1})");

  Reply bytes = Reply::bytes(std::vector<std::uint8_t>(1 << 20, 7));
  // The address is taken before the move, as `bytes` gives up its buffer to ipc_answer. Finding
  // the same address in the answer shows that the 1 MiB was handed over, not copied.
  const std::uint8_t* data = bytes.byte_data().data();
  const SchemeAnswer raw = ipc_answer(std::move(bytes));
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.headers.front().second, "application/octet-stream");
  EXPECT_EQ(raw.body.view().data(), data) << "the reply's own buffer";
  EXPECT_EQ(raw.body.size(), 1u << 20);

  const SchemeAnswer error = ipc_answer(Reply::error("kaydetme yolu boş"));
  EXPECT_EQ(error.status, 422);
  EXPECT_EQ(error.headers.front().second, "text/plain; charset=utf-8");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.body.view().data()), error.body.size()),
            "kaydetme yolu boş");

  const SchemeAnswer refused = ipc_refused();
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.headers.empty());
  EXPECT_EQ(refused.body.size(), 0u);
}

}  // namespace
