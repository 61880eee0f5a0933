/*
 * Sends calls through a dispatcher as a page would and checks what comes back: which origins are
 * let in, which names exist, how bodies are decoded and how many replies arrive. Commands without
 * a body of their own answer a stub text, so the whole command table can be driven before the
 * commands are written. Inline commands answer before call() returns, while worker replies are
 * queued on the main loop and need it to run. The recorder keeps a count and the last reply, and
 * the tests rest on that count being exactly one for an accepted call and zero for an unknown
 * name.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge_test_support.h"

namespace {
using namespace tavrin_app;
using namespace bridge_test;

// A value every kind accepts.
std::string valid_value(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return R"("x")";
    case ArgKind::Bool: return "true";
    case ArgKind::U64: return "1";
    case ArgKind::Index: return "0";
    case ArgKind::U32: return "1";
    case ArgKind::S64: return "-1";
    case ArgKind::F32: return "1.5";
    // The optional kinds share null, which each of them takes as no value.
    case ArgKind::OptString:
    case ArgKind::OptBool:
    case ArgKind::OptF32:
    case ArgKind::OptU32: return "null";
    case ArgKind::Strings: return R"(["a"])";
    case ArgKind::Bytes: return "[1]";
    case ArgKind::U32s: return "[1]";
  }
  return "null";
}

// The key as the page must not send it: camelCase, or upper case for a
// one-word key.
std::string other_form(std::string_view key) {
  // out_path becomes outPath. A key without an underscore comes out unchanged, so it is put in
  // upper case instead and id becomes ID; either way the result differs from the declared key.
  std::string out;
  bool upper = false;
  for (const char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // The arithmetic holds for a lower-case letter after the underscore, which is how the keys are
    // written.
    out += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  if (out == key) {
    // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// {"k": valid, ...} with the arguments from `first` on, plus `extra`.
std::string object_of(const CommandSpec& spec, std::size_t first, const std::string& extra = "") {
  // Starting at 1 leaves out the first argument, and starting at or past the end gives {} when
  // there is no extra. A comma is added only when something already follows the opening brace.
  std::string body = "{";
  for (std::size_t i = first; i < spec.args.size(); ++i) {
    if (body.size() > 1) body += ',';
    body += "\"" + std::string(spec.args[i].key) + "\":" + valid_value(spec.args[i].kind);
  }
  if (!extra.empty()) body += (body.size() > 1 ? "," : "") + extra;
  return body + "}";
}

// The received record is shared with the callback given to the dispatcher, so the expectation can
// be moved into the vector and a late worker reply still reaches it.
struct Expectation {
  std::string what;
  std::string reply;
  std::shared_ptr<Received> received = std::make_shared<Received>();
};

// Runs each row of the command table through the same stages: origin, then body form, then
// arguments, then the stub. Calls are only counted while the dispatcher lives; the texts are
// compared at the end, once the worker replies have been delivered.
TEST(Dispatcher, EveryRowDecodesFirstThenAnswersItsStubOnce) {
  MainLoop loop;
  std::vector<Expectation> expectations;
  {
    Dispatcher d(with_loop(loop));
    // Makes one call and files what it should answer. It checks at once that an inline command or
    // a refusal has replied and that a worker command has not.
    auto expect = [&](const CommandSpec& spec, const std::string& what, Body body, std::string reply,
                      Context context = app_context()) {
      Expectation e{std::string(spec.name) + ": " + what, std::move(reply)};
      // A refusal is immediate; a worker's reply comes only through the
      // executor, never inline.
      const bool immediate = spec.run == Run::Inline || context.origin != kAppOrigin;
      // The context is moved away here, so whether the reply is immediate had to be worked out
      // before this call.
      EXPECT_TRUE(d.call(spec.name, std::move(body), std::move(context), recorder(e.received))) << e.what;
      EXPECT_EQ(e.received->count, immediate ? 1 : 0) << e.what;
      expectations.push_back(std::move(e));
    };

    for (const CommandSpec& spec : command_table()) {
      // Reaching the stub text is the proof that a call passed the origin check and decoded, since
      // an earlier failure answers something else.
      const std::string stub = "error:komut henüz yok: " + std::string(spec.name);
      const std::string name(spec.name);

      expect(spec, "foreign origin", Body::json(object_of(spec, 0)), "error:izinsiz çağrı",
             Context("https://example.com"));
      // The body is wrong for many rows as well, yet the refusal is about the origin: that check
      // comes before the body is looked at. "null" is what a browser gives as the origin of a
      // sandboxed frame.
      expect(spec, "foreign frame", Body::bytes({1}), "error:izinsiz çağrı", Context("null"));

      // These rows take the bytes as they are, with no arguments decoded from them, and answer a
      // JSON body with the refusal text stored in the row.
      if (spec.raw != RawBody::None) {
        expect(spec, "raw body", Body::bytes({4, 0, 0, 0, 'a', '.', 'u', 'd'}), stub);
        expect(spec, "JSON body", Body::json("{}"), "error:" + std::string(spec.raw_refusal));
        continue;
      }
      // With nothing declared the body is never read, so bytes and text that is not JSON reach the
      // stub as well.
      if (spec.args.empty()) {
        expect(spec, "no arguments", Body::json("{}"), stub);
        expect(spec, "bytes body", Body::bytes({1, 2}), stub);
        expect(spec, "not JSON", Body::json("<xml/>"), stub);
        continue;
      }

      const std::string first(spec.args[0].key);
      expect(spec, "bytes body", Body::bytes({1, 2}),
             "error:invalid args `" + first + "` for command `" + name + "`: command " + name +
                 " expected a value for key " + first + " but the IPC call used a bytes payload");
      // Leaving out the first argument is an error only if it is required; an optional one counts
      // as no value and the stub answers.
      expect(spec, "first key missing", Body::json(object_of(spec, 1)),
             is_optional(spec.args[0].kind) ? stub
                                            : "error:invalid args `" + first + "` for command `" + name +
                                                  "`: command " + name + " missing required key " + first);
      // Other forms of the keys, carrying values no kind accepts, and keys
      // nobody declared are passed over.
      std::string others = R"("extra_key":{"a":1},"__proto__":1)";
      // {} is a map, which none of the kinds accepts. If outPath were ever taken for out_path, the
      // row would answer a type error and not the stub.
      for (const ArgSpec& arg : spec.args) others += ",\"" + other_form(arg.key) + "\":{}";
      expect(spec, "extra and camelCase keys", Body::json(object_of(spec, 0, others)), stub);
    }
  }
  // The dispatcher has finished every worker call: run their completions.
  loop.drain();
  for (const Expectation& e : expectations) {
    EXPECT_EQ(e.received->count, 1) << e.what;
    // The reply is absent if the call was never answered; the count above has reported that
    // already, and this keeps the loop from reading an empty value.
    if (e.received->last) {
      EXPECT_EQ(show(*e.received->last), e.reply) << e.what;
    }
  }
}

// A false return means the name is unknown and the callback was not called, so the caller has to
// produce the not-found answer itself. Case, a trailing space and a shortened name each count as a
// different name.
TEST(Dispatcher, NamesMatchExactly) {
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  for (const char* name : {"Doc_state", "doc_split_cell", "doc_table_border", "doc_state ", "", "doc_stat"}) {
    auto received = std::make_shared<Received>();
    EXPECT_FALSE(d.call(name, Body::json(R"({"id":1})"), app_context(), recorder(received))) << name;
    EXPECT_EQ(received->count, 0) << name;
  }
  EXPECT_EQ(Dispatcher::not_found_text("doc_split_cell"), "Command doc_split_cell not found");
  // A foreign page does not even learn which names exist.
  auto received = std::make_shared<Received>();
  // True although the command does not exist: the call has been answered, with the same refusal a
  // real name would get.
  EXPECT_TRUE(d.call("no_such_command", Body::json("{}"), Context("https://example.com"), recorder(received)));
  EXPECT_EQ(show(*received->last), "error:izinsiz çağrı");
  // A body can only be attached to a name in the table, so a misspelt registration is reported and
  // not lost.
  EXPECT_FALSE(d.set_body("no_such_command", [](const Call&) { return Reply::null(); }).ok());
}

// The setting replaces the default and does not add to it: once the local address is allowed, the
// app's own origin is refused.
TEST(Dispatcher, TheAllowedOriginIsASetting) {
  MainLoop loop;
  DispatcherOptions options = with_loop(loop);
  options.allowed_origin = "http://127.0.0.1:41234";
  Dispatcher d(std::move(options));
  EXPECT_EQ(show(call(d, loop, "startup_new", Body::json("{}"), Context("http://127.0.0.1:41234"))),
            "error:komut henüz yok: startup_new");
  EXPECT_EQ(show(call(d, loop, "startup_new", Body::json("{}"), app_context())), "error:izinsiz çağrı");
}

TEST(Dispatcher, BodiesGetDecodedArgumentsContextAndRawBody) {
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  // Only the address matters. The body compares pointers to show that the caller's window reached
  // it through the context.
  int window = 0;
  ASSERT_TRUE(d.set_body("print_with_settings", [&](const Call& call) {
                 const Args& a = call.args();
                 std::string pages;
                 // Order and repeats survive decoding: [3,1,3] comes out as "3,1,3,".
                 for (const auto p : a.u32s("pages")) pages += std::to_string(p) + ",";
                 const bool window_ok = call.context().window == &window;
                 // out_path is not in the request, so its place in the joined text is taken by
                 // "-".
                 return Reply::of_text(a.string("printer") + "|" + std::to_string(a.u32("copies")) + "|" + pages + "|" +
                                       std::string(a.optional_string("out_path").value_or("-")) + "|" +
                                       (window_ok ? "window" : "no window"));
               }).ok());
  ASSERT_TRUE(
      d.set_body("autosave", [](const Call& call) { return Reply::of_uint(call.body().byte_view().size()); }).ok());
  ASSERT_TRUE(d.set_body("read_file_bytes", [](const Call& call) {
                 const std::string& path = call.args().string("path");
                 return Reply::bytes(std::vector<std::uint8_t>(path.begin(), path.end()));
               }).ok());

  Context context = app_context();
  context.window = &window;
  EXPECT_EQ(show(call(d, loop, "print_with_settings",
                      Body::json(R"({"printer":"Ofis","orientation":1,"paper":9,"duplex":0,"grayscale":false,)"
                                 R"("copies":2,"collate":true,"scale_pct":100,"pages":[3,1,3]})"),
                      context)),
            R"(json:"Ofis|2|3,1,3,|-|window")");
  EXPECT_EQ(show(call(d, loop, "autosave", Body::bytes(std::vector<std::uint8_t>(1000, 7)))), "json:1000");
  // The body set above would have answered a size, but the dispatcher refuses JSON for a raw-body
  // command before calling it.
  EXPECT_EQ(show(call_json(d, loop, "autosave", R"({"key":"k"})")), "error:otomatik kaydetme ham gövde bekler");
  // A bytes reply is not turned into JSON, so kind and content are checked directly and not
  // through show.
  const Reply raw = call_json(d, loop, "read_file_bytes", R"({"path":"/a"})");
  EXPECT_EQ(raw.kind(), Reply::Kind::Bytes);
  EXPECT_EQ(raw.byte_data(), (std::vector<std::uint8_t>{'/', 'a'}));
}

TEST(Dispatcher, WorkerCommandsDecodeInTheirTaskWithTheSameTexts) {
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  // The failure is found away from the main thread and still arrives as an ordinary reply, in the
  // same wording that the inline commands use.
  EXPECT_EQ(show(call_json(d, loop, "file_exists", "{}")),
            "error:invalid args `path` for command `file_exists`: command file_exists missing required key path");
  EXPECT_EQ(show(call_json(d, loop, "render_page_preview", R"({"page":-1,"px_per_pt":1})")),
            "error:invalid args `page` for command `render_page_preview`: invalid value: integer `-1`, expected u32");
}

// An exception in a body becomes that call's reply. A std::exception adds its own message,
// anything else a fixed text, as the thrown 42 shows. file_exists runs on a worker, so both paths
// are covered.
TEST(Dispatcher, ABodyThatThrowsAnswersAnInternalError) {
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  ASSERT_TRUE(d.set_body("app_info", [](const Call&) -> Reply { throw std::runtime_error("düzen bozuk"); }).ok());
  ASSERT_TRUE(d.set_body("file_exists", [](const Call&) -> Reply { throw 42; }).ok());
  // id is a u64, so the string accessor throws a logic_error, which takes the same route as an
  // exception of the body's own.
  ASSERT_TRUE(d.set_body("doc_state", [](const Call& call) {
                 return Reply::of_text(call.args().string("id"));  // the wrong kind: a programming error
               }).ok());
  EXPECT_EQ(show(call_json(d, loop, "app_info")), "error:iç hata: düzen bozuk");
  EXPECT_EQ(show(call_json(d, loop, "file_exists", R"({"path":"/x"})")), "error:iç hata: bilinmeyen istisna");
  EXPECT_EQ(show(call_json(d, loop, "doc_state", R"({"id":1})")), "error:iç hata: argüman okunamadı: id");
  // The bridge goes on serving.
  EXPECT_EQ(show(call_json(d, loop, "startup_new")), "error:komut henüz yok: startup_new");
}

// A deferred body gets a responder it may keep, copy or drop. Whatever it does, the caller gets
// one reply: the first answer wins, later ones are ignored, and letting go of the last copy
// unanswered sends an error.
TEST(Dispatcher, ExactlyOneReplyAlsoForBodiesThatAnswerLater) {
  MainLoop loop;
  std::vector<Responder> pending;  // a dialog waiting for the user
  {
    Dispatcher d(with_loop(loop));
    // Storing the responder keeps the call open after the body has returned, so both pick_file
    // calls wait in pending.
    ASSERT_TRUE(d.set_deferred_body("pick_file", [&](const Call&, Responder r) { pending.push_back(r); }).ok());
    ASSERT_TRUE(d.set_deferred_body("pick_image", [](const Call&, Responder) {}).ok());
    // Only "ilk" may arrive; the second answer has to vanish without a trace.
    ASSERT_TRUE(d.set_deferred_body("app_info", [](const Call&, Responder r) {
                   r.reply(Reply::of_text("ilk"));
                   r.reply(Reply::of_text("ikinci"));
                 }).ok());
    ASSERT_TRUE(d.set_deferred_body("file_identity", [](const Call&, Responder) {}).ok());

    auto later = std::make_shared<Received>();
    ASSERT_TRUE(d.call("pick_file", Body::json("{}"), app_context(), recorder(later)));
    auto later_dropped = std::make_shared<Received>();
    ASSERT_TRUE(d.call("pick_file", Body::json(R"({"word":true})"), app_context(), recorder(later_dropped)));
    EXPECT_EQ(later->count, 0);
    ASSERT_EQ(pending.size(), 2u);

    // The dialog answers on the main loop, long after the call returned.
    pending[0].reply(Reply::of_text("/d/secilen.udf"));
    EXPECT_EQ(later->count, 1);
    EXPECT_EQ(show(*later->last), R"(json:"/d/secilen.udf")");
    // The responder is spent by now, so this null neither raises the count nor replaces the path.
    pending[0].reply(Reply::null());
    EXPECT_EQ(later->count, 1);
    EXPECT_TRUE(pending[0].answered());

    // A responder let go of without an answer still answers.
    pending.clear();
    EXPECT_EQ(later_dropped->count, 1);
    EXPECT_EQ(show(*later_dropped->last), "error:yanıt verilmedi");

    EXPECT_EQ(show(call_json(d, loop, "pick_image")), "error:yanıt verilmedi");
    EXPECT_EQ(show(call_json(d, loop, "app_info")), R"(json:"ilk")");
    // The same promise holds for a worker command whose body drops its responder.
    EXPECT_EQ(show(call_json(d, loop, "file_identity", R"({"path":"/x"})")), "error:yanıt verilmedi");
  }
}

// The byte 0xFF cannot occur in UTF-8, but file names on Linux may contain it and so end up in
// error texts. It is replaced by one U+FFFD, and the valid Turkish letters around it stay as they
// are.
TEST(Dispatcher, ErrorTextsAreMadeValidText) {
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  ASSERT_TRUE(d.set_body("app_info", [](const Call&) {
                 return Reply::error("açılamadı: /tmp/rapor\xff.udf: No such file or directory (os error 2)");
               }).ok());
  EXPECT_EQ(show(call_json(d, loop, "app_info")),
            "error:açılamadı: /tmp/rapor\uFFFD.udf: No such file or directory (os error 2)");
}

}  // namespace
