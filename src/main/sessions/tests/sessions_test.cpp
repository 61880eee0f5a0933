// Sessions: ids, names and paths, what open_doc refuses, closed ids, the
// frame's one broken session, and the rows through the bridge.
#include <sys/stat.h>

#include <stdexcept>

#include "sessions_test_support.h"

namespace {

using namespace sessions_test;

// Calls the commands by name with JSON, through the same registration as the application, so that
// argument reading and the reply format are tested along with the commands.
struct Bridge {
  Dispatcher dispatcher;
  explicit Bridge(AppState& state) { register_session_commands(dispatcher, state); }

  // The reply must arrive before the dispatcher returns, since the callback writes to locals of
  // this call. Exactly one is allowed: a second would silently replace the first. The prefix tells
  // an error from a result.
  std::string call(std::string_view name, std::string json) {
    std::string out;
    int replies = 0;
    const bool taken = dispatcher.call(name, Body::json(std::move(json)), Context(std::string(kAppOrigin)),
                                       [&](Reply reply) {
                                         ++replies;
                                         out = (reply.is_error() ? "error:" : "json:") + reply.text();
                                       });
    EXPECT_TRUE(taken);
    EXPECT_EQ(replies, 1);
    return out;
  }
};

TEST(Sessions, IdsCountFromOneAndAreNeverReused) {
  TempFolder dir;
  AppState state(fonts());
  write_udf_file(dir / "a.udf", typed({U"bir"}));

  const auto first = doc_new(state);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->id, 1u);
  // A failed open takes no id.
  const auto missing = open_doc(state, dir / "yok.udf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // Gets 2, not 3: the failed open before it must not use up a number.
  const auto second = open_doc(state, dir / "a.udf");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->id, 2u);

  // The freed 1 is not handed out again, so a late request for a closed document cannot reach
  // another one.
  close_doc(state, 1);
  const auto third = doc_new(state);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->id, 3u);
}

TEST(Sessions, NewAndOpenedDocumentsDescribeThemselves) {
  TempFolder dir;
  AppState state(fonts());

  const auto fresh = doc_new(state);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->name, "Adsız.udf");
  EXPECT_EQ(fresh->path, "");
  // Parentheses, not braces: a vector of n_pages zeros. Braces would make a list of two numbers.
  EXPECT_EQ(fresh->page_ver, std::vector<std::uint64_t>(fresh->n_pages, 0));
  // The width of A4, 210 mm, in points.
  EXPECT_FLOAT_EQ(fresh->page_w_pt, 595.28f);

  // Three pages: one 0 per page, and the path exactly as sent (not made
  // absolute, the "." kept).
  editor_core::Editor editor(udf_model::Document::blank());
  // Two breaks between three texts give the three pages expected below.
  editor.insert(U"bir");
  editor.insert_page_break();
  editor.insert(U"iki");
  editor.insert_page_break();
  editor.insert(U"üç");
  write_udf_file(dir / "a.udf", editor.doc);
  const std::string sent = dir.path.string() + "/./a.udf";
  const auto opened = open_doc(state, sent);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->name, "a.udf");
  EXPECT_EQ(opened->path, sent);
  EXPECT_EQ(opened->page_ver, (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(opened->n_pages, 3u);
}

TEST(Sessions, DocumentNames) {
  // A trailing slash or "." is dropped before the name is taken. A path ending in ".." or made of
  // the root alone has no name and is given back whole. A byte that is not UTF-8 becomes U+FFFD.
  // The literals are split there because the "d" of "dosya" is a hex digit and would be read into
  // the escape.
  const struct {
    std::string path, name;
  } cases[] = {
      {"/belgeler/a.udf", "a.udf"},
      {"a.udf", "a.udf"},
      {"/belgeler/dava/", "dava"},
      {"/belgeler/dava/.", "dava"},
      {"/belgeler/..", "/belgeler/.."},
      {"/", "/"},
      {"", ""},
      {"/belgeler/\xff" "dosya.udf", "\xEF\xBF\xBD" "dosya.udf"},
  };
  for (const auto& c : cases) EXPECT_EQ(document_name(c.path), c.name) << c.path;
}

TEST(Sessions, OpenRefusesWhatIsNoReadableDocument) {
  TempFolder dir;
  AppState state(fonts());
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // open_doc reads them.
  std::ofstream(dir / "bozuk.udf") << "bu bir zip değil";
  std::filesystem::create_directory(dir / "klasor.udf");

  const struct {
    std::string path, error;
  } cases[] = {
      {dir / "yok.udf", "No such file or directory (os error 2)"},
      {dir / "klasor.udf", "Is a directory (os error 21)"},
      // Without a writer a blocking open of a FIFO would never return.
      {dir / "fifo", "düzenli dosya değil"},
      // Endless: read whole, it would eat the memory.
      {"/dev/zero", "düzenli dosya değil"},
  };
  for (const auto& c : cases) {
    // A blocking open or read would hang here (the test's time-out).
    const auto answer = open_doc(state, c.path);
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
  // The parser's own message, with no prefix.
  const auto broken = open_doc(state, dir / "bozuk.udf");
  ASSERT_FALSE(broken.ok());
  EXPECT_FALSE(broken.error().empty());
  // The file itself could be opened and read, so a system error in the text would mean that the
  // wrong step had failed.
  EXPECT_EQ(broken.error().find("os error"), std::string::npos);

  // No refused file leaves a session behind or takes an id.
  EXPECT_TRUE(state.ids().empty());
  EXPECT_EQ(doc_new(state)->id, 1u);
}

TEST(Sessions, ClosedAndUnknownIdsAnswerClosed) {
  AppState state(fonts());
  const std::uint64_t id = doc_new(state)->id;
  close_doc(state, 99);  // unknown: no error
  // Closing an unknown id must leave the open session usable.
  ASSERT_TRUE(doc_state(state, id).ok());
  close_doc(state, id);
  close_doc(state, id);  // again: still no error
  // A closed id and one never given out get the same answer, for reading, moving and saving alike.
  for (const std::uint64_t gone : {id, std::uint64_t{99}}) {
    EXPECT_EQ(doc_state(state, gone).error(), "doküman kapalı");
    EXPECT_EQ(doc_move(state, gone, "left", false).error(), "doküman kapalı");
    EXPECT_EQ(doc_save(state, gone, "/tmp/x.udf").error(), "doküman kapalı");
  }
}

TEST(Sessions, ABodyThatThrowsBreaksOnlyItsOwnSession) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t healthy = doc_new(state)->id;
  const std::uint64_t doomed = doc_new(state)->id;

  // The return type is written out because the body only throws; it would otherwise be deduced as
  // void.
  const auto thrown = state.with_session(doomed, [](DocSession& s) -> int {
    // The edit comes before the throw, so the session is left half changed. That is why later
    // calls are refused instead of being shown this state.
    s.editor.insert(U"yarım");
    throw std::runtime_error("dizi taşması");
  });
  ASSERT_FALSE(thrown.ok());
  // Only the call that threw reports the exception's text; those after it get the lock message.
  EXPECT_EQ(thrown.error(), "iç hata: dizi taşması");
  EXPECT_EQ(doc_state(state, doomed).error(), "kilit hatası");
  // Saving is refused too, so the half-made change cannot reach a file.
  EXPECT_EQ(doc_save(state, doomed, dir / "x.udf").error(), "kilit hatası");

  // The other document keeps editing and saving.
  edit(state, healthy, [](DocSession& s) { s.editor.insert(U"sağlam"); });
  // The insert alone makes the session dirty; no relayout has run.
  EXPECT_TRUE(doc_state(state, healthy)->dirty);
  ASSERT_TRUE(doc_save(state, healthy, dir / "sağlam.udf").ok());
  EXPECT_FALSE(doc_state(state, healthy)->dirty);

  // A broken session can still be closed, and its id then answers like any other closed one.
  close_doc(state, doomed);
  EXPECT_EQ(doc_state(state, doomed).error(), "doküman kapalı");
}

TEST(Sessions, RowsThroughTheBridge) {
  TempFolder dir;
  AppState state(fonts());
  Bridge bridge(state);
  // Compared as a whole string, so the order of the keys and the way numbers are written count,
  // not only the values.
  EXPECT_EQ(bridge.call("doc_new", "{}"),
            "json:{\"id\":1,\"name\":\"Adsız.udf\",\"path\":\"\",\"n_pages\":1,\"page_w_pt\":595.28,"
            "\"page_h_pt\":841.89,\"margin_left_pt\":42.52,\"margin_right_pt\":42.52,\"margin_top_pt\":42.52,"
            "\"margin_bottom_pt\":42.52,\"page_ver\":[0]}");
  EXPECT_EQ(bridge.call("open_doc", "{\"path\":\"" + (dir / "yok.udf") + "\"}"),
            "error:No such file or directory (os error 2)");
  const std::string state_json = bridge.call("doc_state", "{\"id\":1}");
  // A search that may match only at position 0, that is, a test of the beginning. The caret's
  // coordinates follow and are left out of the comparison.
  EXPECT_EQ(state_json.rfind("json:{\"relayout\":false,\"n_pages\":1,\"caret\":{\"page\":0,", 0), 0u) << state_json;
  EXPECT_NE(state_json.find("\"sel\":[],\"dirty\":false,\"can_undo\":false,\"can_redo\":false"), std::string::npos);
  EXPECT_NE(state_json.find("\"font_size_pt\":12.0,\"foreground\":0,\"background\":16777215"), std::string::npos);
  EXPECT_NE(state_json.find("\"page_ver\":[0]}"), std::string::npos);
  // A JSON null counts as no path given, and this new document has none of its own.
  EXPECT_EQ(bridge.call("doc_save", "{\"id\":1,\"path\":null}"), "error:__NO_PATH__");
  EXPECT_EQ(bridge.call("close_doc", "{\"id\":1}"), "json:null");
  EXPECT_EQ(bridge.call("close_doc", "{\"id\":1}"), "json:null");
  // The same text as from the direct call, sent as an error reply.
  EXPECT_EQ(bridge.call("doc_undo", "{\"id\":1}"), "error:doküman kapalı");
}

}  // namespace
