// The program's command set as the page reaches it: every family the
// program registers answers with its own body, not the bridge's stub.
#include "shell/program_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

TEST(ProgramCommands, TheFileAndSignatureCommandsHaveTheirBodies) {
  TempDir dir;
  test_support::write_file(dir / "bozuk.udf", "PK");
  const std::string missing = (dir / "yok.udf").string();
  const std::string broken = (dir / "bozuk.udf").string();
  const std::string no_module = (dir / "yok.so").string();
  const std::string not_loaded = "Middleware yüklenemedi (" + no_module + "): No such file or directory";

  struct Case {
    std::string name;
    std::string args;
    std::string answer;  // the error text, or the JSON
  };
  const std::vector<Case> cases = {
      {"read_file_bytes", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"verify_signature", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"verify_signature", R"({"path":")" + broken + R"("})",
       R"({"signed":false,"valid":false,"signer":"","serial":"","signed_at":"","signers":[],)"
       R"("error":"UDF ZIP açılamadı"})"},
      {"remove_signature", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"sign_list_cards", R"({"dll":")" + no_module + R"("})", not_loaded},
      {"sign_udf_file", R"({"path":")" + broken + R"(","dll":")" + no_module + R"(","pin":"1234","slot":0})",
       not_loaded},
  };

  std::mutex mutex;
  std::map<std::size_t, std::string> answers;
  {
    Environment environment({});
    Dispatcher dispatcher;
    register_program_commands(dispatcher, environment);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const bool known = dispatcher.call(cases[i].name, Body::json(cases[i].args), Context(std::string(kAppOrigin)),
                                         [&mutex, &answers, i](Reply reply) {
                                           std::lock_guard lock(mutex);
                                           answers[i] = reply.text();
                                         });
      EXPECT_TRUE(known) << cases[i].name;
    }
  }  // The dispatcher waits for its workers.

  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(answers[i], cases[i].answer) << cases[i].args;
}

}  // namespace
