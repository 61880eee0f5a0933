/*
 * Pins the command table: its size, which commands run on workers or carry raw bytes, which
 * argument keys are paths, and exact name lookup. A deliberate change to the table has to be made
 * here as well.
 */
#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
using namespace tavrin_app;

// Takes a plain function pointer, so the lambdas passed in cannot capture. The set makes the
// comparison independent of row order.
std::set<std::string> names_where(bool (*pick)(const CommandSpec&)) {
  std::set<std::string> out;
  for (const CommandSpec& spec : command_table()) {
    if (pick(spec)) out.emplace(spec.name);
  }
  return out;
}

TEST(CommandTable, WorkerRawAndPathRows) {
  EXPECT_EQ(command_table().size(), 113u);
  EXPECT_EQ(names_where([](const CommandSpec& s) { return s.run == Run::Blocking; }),
            (std::set<std::string>{"file_exists", "file_identity", "locate_renamed", "check_update_now"}));
  EXPECT_EQ(names_where([](const CommandSpec& s) { return s.run == Run::Task; }),
            (std::set<std::string>{"recent_thumb", "render_page_preview", "print_with_settings"}));
  EXPECT_EQ(names_where([](const CommandSpec& s) { return s.raw != RawBody::None; }),
            (std::set<std::string>{"save_udf_bytes", "autosave", "stash_doc"}));
  EXPECT_EQ(names_where([](const CommandSpec& s) { return s.raw_reply; }), (std::set<std::string>{"read_file_bytes"}));
  // Raw-body rows declare no JSON argument and take the request.
  for (const CommandSpec& spec : command_table()) {
    if (spec.raw == RawBody::None) continue;
    // Dispatcher::run does not decode arguments for these rows, so a declared one would never be
    // filled; the refusal is its reply to a body that is not bytes.
    EXPECT_TRUE(spec.args.empty()) << spec.name;
    EXPECT_FALSE(spec.raw_refusal.empty()) << spec.name;
    EXPECT_EQ(spec.context, context_need::kRequest) << spec.name;
  }
  std::set<std::string> path_keys;
  for (const CommandSpec& spec : command_table()) {
    for (const ArgSpec& arg : spec.args) {
      if (arg.path) path_keys.emplace(arg.key);
    }
  }
  EXPECT_EQ(path_keys, (std::set<std::string>{"path", "out_path", "dll", "paths"}));
}

TEST(CommandTable, FindsWholeNamesOnly) {
  // Addresses are compared, not names: the dispatcher computes a body's index from the row's
  // position in the table, so a copy would not do.
  for (const CommandSpec& spec : command_table()) EXPECT_EQ(find_command(spec.name), &spec);
  // Near misses: other case, a trailing space, a cut-off name and the empty name.
  for (const char* name : {"Doc_state", "doc_state ", "doc_stat", "doc_split_cell", "", "DOC_STATE"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  const CommandSpec& print = *find_command("print_with_settings");
  ASSERT_EQ(print.args.size(), 10u);
  EXPECT_EQ(print.args[8].key, "pages");
  EXPECT_EQ(print.args[8].kind, ArgKind::U32s);
  EXPECT_EQ(print.args[9].kind, ArgKind::OptString);
}

}  // namespace
