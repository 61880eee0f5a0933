// The PKCS#11 wrapper against the scripted fake module: loading and module
// paths, initialisation, slots, searches and their caps, attributes, signing,
// the choice of certificate and key, and the card listing. The call log
// shows what was called with which arguments.
#include <dlfcn.h>
#include <link.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tokens.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/pkcs11.h"
#include "udf_pkcs11/verify.h"

namespace {

namespace fs = std::filesystem;
using namespace sig_test;
using nlohmann::json;
using udf_pkcs11::Pkcs11;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns the loaded fake, or null after recording the error. The failure is recorded with
// ADD_FAILURE because gtest's fatal ASSERT macros can stand only in functions returning void, so
// the test goes on after it.
std::shared_ptr<Pkcs11> load_fake() {
  auto module = Pkcs11::load(FakeModule::path());
  if (!module.ok()) ADD_FAILURE() << module.error();
  return std::move(module).value_or(nullptr);
}

// Whether the file at `path` is mapped into this process, found by device
// and inode among the loaded objects (asking the loader would open the
// file, and block on a FIFO).
bool loaded(const std::string& path) {
  // stat follows symbolic links, so a link is compared by the file it leads to. A missing path, a
  // folder or a FIFO answers false here, before the search.
  struct stat wanted {};
  if (stat(path.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode)) return false;
  // dl_iterate_phdr takes a plain function pointer, so the lambda can capture nothing; what it
  // looks for and what it finds travel together through the data pointer.
  struct Search {
    struct stat wanted;
    bool found = false;
  } search{wanted};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        struct stat st {};
        // The main program is listed with an empty name, and some entries, such as the kernel's
        // vdso, have a name that is no file. Both are stepped over, not taken for errors.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && stat(info->dlpi_name, &st) == 0 &&
            st.st_dev == s->wanted.st_dev && st.st_ino == s->wanted.st_ino)
          s->found = true;
        // Zero asks for the next object; another value would end the walk. The walk goes on after
        // a match, which does no harm because found is never set back.
        return 0;
      },
      &search);
  return search.found;
}

// Loads in a child process, so that a loader that blocks (a FIFO) cannot
// hang the tests: the child's first error line, or "zaman aşımı" when it
// has not answered within a second.
std::string load_in_child(const std::string& path) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe";
  // The child loads and answers through the pipe, while the parent holds the clock. The parent
  // reads nothing until the child has ended, so the answer must fit in the pipe's buffer: a longer
  // one would block the child in write and be reported as a timeout.
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    auto module = Pkcs11::load(path);
    std::string answer = module.ok() ? "yüklendi" : module.error();
    // A refused module must not have been mapped at all.
    if (!module.ok() && !path.empty() && loaded(path)) answer += " [yine de yüklü]";
    (void)!write(pipe_fds[1], answer.data(), answer.size());
    // _exit leaves without running the exit handlers and static destructors that the child
    // inherited from the test program. The module is still in scope here, so a successful load is
    // not finalised in the child either.
    _exit(0);
  }
  // The parent must give up its own copy of the write end. While one is open the read loop below
  // would never see the end of the data and would hang after the answer.
  close(pipe_fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows returns and no
      // zombie is left behind.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      close(pipe_fds[0]);
      return "zaman aşımı";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string answer;
  char buf[512];
  // By now the child has been reaped and its end of the pipe is closed, so read gives what is left
  // in pieces of up to 512 bytes and then 0. A read error also ends the loop, with what was
  // gathered so far.
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  return answer;
}

// Each refused path is tried in a child process and must give exactly its own message. The files
// are copies in a temporary folder, so their rights can be changed without touching the module
// that the other tests load.
TEST(ModulePaths, RefusedPathsLoadNothing) {
  FakeModule fake;
  Workdir dir;
  const std::string copy = dir.file("kart.so");
  fs::copy_file(FakeModule::path(), copy);
  const std::string writable = dir.file("herkes.so");
  fs::copy_file(FakeModule::path(), writable);
  // Mode 0646 gives write permission to others but not to the group, so this case rests on the
  // others bit alone. It is set after the copy because copy_file carries over the source's
  // permissions.
  chmod(writable.c_str(), 0646);
  const std::string fifo = dir.file("fifo.so");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link_to_fifo = dir.file("fifo-bag.so");
  // The link itself is an ordinary thing to load through, as the next test shows; this one is
  // refused for what it leads to.
  fs::create_symlink(fifo, link_to_fifo);
  const std::string text = dir.file("metin.so");
  // 200 bytes are more than a 64-byte ELF header, so the dynamic loader gets as far as checking
  // the header and does not complain of a short file. Its message repeats the path, which is why
  // the path stands twice in the expected error.
  write_file(text, std::string(200, 'x'));
  const std::string folder = dir.file("klasor.so");
  fs::create_directory(folder);

  const struct {
    std::string path;
    std::string error;  // after "Middleware yüklenemedi ({path}): "
  } cases[] = {
      {"", "yol boş"},
      {"kart/kart.so", "göreli yol kabul edilmiyor (tam yol verin)"},
      {"./kart.so", "göreli yol kabul edilmiyor (tam yol verin)"},
      {fifo, "normal bir dosya değil"},
      {link_to_fifo, "normal bir dosya değil"},
      {folder, "normal bir dosya değil"},
      {dir.file("yok.so"), "No such file or directory"},
      {text, text + ": invalid ELF header"},
      {writable, "başka kullanıcılarca yazılabilir"},
      {copy + std::string(1, '\0') + ".txt", "yol NUL karakteri içeriyor"},
  };
  // The last case has a NUL inside its path: read as a C string it would end at kart.so, which is
  // a loadable module. Both sides are std::string and the pipe carries the answer by length, so
  // the comparison covers the part after the NUL too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(load_in_child(c.path), "Middleware yüklenemedi (" + c.path + "): " + c.error);
  }
  // This has to come before the good copy is loaded, since that load does initialise the module.
  EXPECT_FALSE(fake.called("C_Initialize"));
  // The same file with ordinary rights loads.
  EXPECT_EQ(load_in_child(copy), "yüklendi");
}

TEST(ModulePaths, LinksAndSystemSearchAreFollowed) {
  FakeModule fake;
  Workdir dir;
  const std::string link = dir.file("bag.so");
  fs::create_symlink(FakeModule::path(), link);
  {
    // The inner block drops the module before the log is read; otherwise C_Finalize would not be
    // in it yet.
    auto module = Pkcs11::load(link);
    ASSERT_TRUE(module.ok()) << module.error();
  }
  EXPECT_THAT(fake.take_calls(), ElementsAre("C_Initialize os_locking", "C_Finalize"));

  // A bare name goes to the system's search, which finds the C library:
  // it loads, and lacks the first function.
  auto libc = Pkcs11::load("libc.so.6");
  ASSERT_FALSE(libc.ok());
  EXPECT_THAT(libc.error(), StartsWith("C_Initialize bulunamadı: "));
  EXPECT_THAT(libc.error(), HasSubstr("undefined symbol: C_Initialize"));
}

// Owners are left alone (builds and tests live in temporary folders of any
// owner); only a module others may write is refused.
TEST(ModulePaths, AModuleOfAnotherOwnerLoads) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  FakeModule fake;
  Workdir dir;
  const std::string foreign = dir.file("baskasinin.so");
  fs::copy_file(FakeModule::path(), foreign);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  // The copy takes its rights from the source file, so they are set here: with no write permission
  // for group or others, the owner is the one thing that sets this file apart.
  chmod(foreign.c_str(), 0644);
  EXPECT_EQ(load_in_child(foreign), "yüklendi");
}

// The scripted results answer the successive C_Initialize calls. 0x6 on the first, which asks for
// OS locking, leads to a second call with a null argument. 0x191 counts as success on either call,
// and C_Finalize still follows. When both fail, the error carries the second code, here 0x5.
TEST(Loading, InitialisationFallsBackToNoArguments) {
  const struct {
    std::vector<unsigned long> results;
    std::string error;  // empty: loads
    std::vector<std::string> calls;
  } cases[] = {
      {{}, "", {"C_Initialize os_locking", "C_Finalize"}},
      {{0x191}, "", {"C_Initialize os_locking", "C_Finalize"}},
      {{0x6, 0x0}, "", {"C_Initialize os_locking", "C_Initialize null", "C_Finalize"}},
      {{0x6, 0x191}, "", {"C_Initialize os_locking", "C_Initialize null", "C_Finalize"}},
      // Both fail: unloaded without C_Finalize.
      {{0x6, 0x5},
       "C_Initialize (OS_LOCKING+NULL) başarısız: PKCS#11 hata 0x00000005",
       {"C_Initialize os_locking", "C_Initialize null"}},
  };
  for (const auto& c : cases) {
    FakeModule fake(json{{"initialize", c.results}});
    {
      // The module must be gone before the calls are compared below, as C_Finalize is logged when
      // its last holder lets go.
      auto module = Pkcs11::load(FakeModule::path());
      if (c.error.empty()) {
        EXPECT_TRUE(module.ok()) << module.error();
      } else {
        ASSERT_FALSE(module.ok());
        EXPECT_EQ(module.error(), c.error);
      }
    }
    EXPECT_EQ(fake.take_calls(), c.calls);
  }
}

// A module without C_Sign is refused while its functions are being looked up. The empty log shows
// that C_Initialize was not reached, and the last check that the file was unmapped again.
TEST(Loading, AMissingFunctionIsNamed) {
  FakeModule fake;
  auto module = Pkcs11::load(TAVRIN_FAKE_PKCS11_WITHOUT_SIGN);
  ASSERT_FALSE(module.ok());
  EXPECT_THAT(module.error(), StartsWith("C_Sign bulunamadı: "));
  EXPECT_THAT(module.error(), HasSubstr("undefined symbol: C_Sign"));
  EXPECT_TRUE(fake.take_calls().empty());
  EXPECT_FALSE(loaded(TAVRIN_FAKE_PKCS11_WITHOUT_SIGN));
}

// Copies of the pointer share one loaded module. Dropping the first holder must leave it usable;
// dropping the last one finalises it and also unmaps the file.
TEST(Loading, TheLastHolderFinalisesOnce) {
  FakeModule fake;
  auto module = load_fake();
  auto second = module;
  module.reset();
  EXPECT_FALSE(fake.called("C_Finalize"));
  second.reset();
  EXPECT_THAT(fake.take_calls(), ElementsAre("C_Initialize os_locking", "C_Finalize"));
  EXPECT_FALSE(loaded(FakeModule::path()));
}

// The list is fetched in two calls, one for the count and one to fill the room made for it: "fail"
// hits the first and "fail_second" the second. An announced 1 << 40 slots is refused by its
// number, and an empty list is an error of its own rather than an empty result.
TEST(Slots, ListAndItsFailures) {
  const json three = {{{"id", 11}}, {{"id", 22}}, {{"id", 33}}};
  const struct {
    const char* what;
    json script;
    std::vector<unsigned long> slots;
    std::string error;
  } cases[] = {
      {"three slots", {{"slots", three}}, {11, 22, 33}, ""},
      {"none", json::object(), {}, "Token bulunan slot yok. Kart takılı mı?"},
      {"count query fails", {{"slots", three}, {"fail", {{"C_GetSlotList", 0x30}}}}, {},
       "C_GetSlotList başarısız: PKCS#11 hata 0x00000030"},
      {"filling fails", {{"slots", three}, {"fail_second", {{"C_GetSlotList", 0x150}}}}, {},
       "C_GetSlotList başarısız: PKCS#11 hata 0x00000150"},
      {"absurd count", {{"slots", three}, {"slot_count", 1UL << 40}}, {},
       "C_GetSlotList: modül çok fazla slot bildirdi (1099511627776)"},
      // More room than slots: the list holds what the module filled in.
      {"fewer than announced", {{"slots", three}, {"slot_count", 5}}, {11, 22, 33}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModule fake(c.script);
    // The pointer from load_fake is a temporary, so the module is finalised at the end of this
    // statement. The result has to stand on its own after that.
    auto slots = load_fake()->slots_with_token();
    if (c.error.empty()) {
      ASSERT_TRUE(slots.ok()) << slots.error();
      EXPECT_EQ(*slots, c.slots);
    } else {
      ASSERT_FALSE(slots.ok());
      EXPECT_EQ(slots.error(), c.error);
    }
    EXPECT_THAT(fake.take_calls(), ::testing::Contains("C_GetSlotList present=1 query"));
  }
}

TEST(TokenInfo, FlagsAndLengths) {
  const unsigned long locked = 1UL << 18, final_try = 1UL << 17;
  // The expected values are, in order, the minimum length, PIN locked, final try and the maximum
  // length. The first case gives 4 and 8 with no flags; the third sets an extra bit, 0x4, which
  // must not show in either flag.
  const struct {
    json slot;
    udf_pkcs11::TokenPinInfo info;
  } cases[] = {
      {{{"id", 5}, {"min_pin", 4}, {"max_pin", 8}}, {4, false, false, 8}},
      {{{"id", 5}, {"flags", locked | final_try}}, {0, true, true, 0}},
      {{{"id", 5}, {"flags", final_try | 0x4}}, {0, false, true, 0}},
      // Unavailable lengths (all ones of 64 bits) set no bound.
      {{{"id", 5}, {"min_pin", ~0UL}, {"max_pin", ~0UL}}, {0, false, false, 0}},
  };
  for (const auto& c : cases) {
    FakeModule fake(json{{"slots", json::array({c.slot})}});
    auto info = load_fake()->token_info(5);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(*info, c.info);
  }
  FakeModule fake(json{{"slots", {{{"id", 5}}}}, {"fail", {{"C_GetTokenInfo", 0xE0}}}});
  auto info = load_fake()->token_info(5);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "C_GetTokenInfo başarısız: PKCS#11 hata 0x000000E0");
}

// One scripted entry with a count stands for that many certificate objects, all with the same id.
json objects_of(int certificates) { return {{{"class", 1}, {"count", certificates}, {"id", "01"}}}; }

// A batch shorter than 32 ends the search, while a full one may have more behind it: 31 objects
// take 1 call, 32 take 2 and 64 take 3. For the endless module, 128 full batches make exactly
// 4096, which is still allowed; the 129th passes the cap and gives the error.
TEST(FindObjects, BatchesOf32AndTheirCaps) {
  const struct {
    const char* what;
    json script;  // besides the slot
    std::size_t found;
    std::string error;
    int find_calls;
  } cases[] = {
      {"none", {}, 0, "", 1},
      {"31", {{"objects", 31}}, 31, "", 1},
      {"exactly 32: one more call answers 0", {{"objects", 32}}, 32, "", 2},
      {"33", {{"objects", 33}}, 33, "", 2},
      {"64", {{"objects", 64}}, 64, "", 3},
      {"a module answering 33 for room of 32", {{"objects", 40}, {"find_count", 33}}, 0,
       "C_FindObjects: modül istenenden fazla nesne bildirdi (33 > 32)", 1},
      {"a module that never ends", {{"objects", 1}, {"find_count", 32}}, 0, "C_FindObjects: çok fazla nesne (4096 üstü)",
       129},
      {"a failing search", {{"objects", 3}, {"fail", {{"C_FindObjects", 0x32}}}}, 0,
       "C_FindObjects başarısız: PKCS#11 hata 0x00000032", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty pair of braces in the table makes a null json, and value() throws on anything but
    // an object, so null becomes an empty object first.
    json script = c.script.is_null() ? json::object() : c.script;
    const int objects = script.value("objects", 0);
    // "objects" is shorthand of this table, not a key for the fake. It is taken out and comes back
    // as the object list of the one slot.
    script.erase("objects");
    script["slots"] = {{{"id", 1}, {"objects", objects_of(objects)}}};
    FakeModule fake(script);
    const auto module = load_fake();
    const auto session = module->open_session(1).value();
    // Taking the calls also empties the log, so loading and opening the session are out of the way
    // and the search's first call is the first line.
    fake.take_calls();
    auto found = module->find_objects(session, {{udf_pkcs11::ck::kClass, udf_pkcs11::ck::kCertificate}});
    if (c.error.empty()) {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(found->size(), c.found);
    } else {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error(), c.error);
    }
    const auto calls = fake.take_calls();
    // The class went over as one CK_ULONG of 8 bytes.
    EXPECT_EQ(calls.front(), "C_FindObjectsInit session=100 class=1");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& line) { return line.starts_with("C_FindObjects max=32"); }),
              c.find_calls);
    // The search is closed after errors as well. PKCS#11 allows one active search per session, so
    // one left open would make the next C_FindObjectsInit on this session fail.
    EXPECT_EQ(calls.back(), "C_FindObjectsFinal session=100");
  }
}

// If the start is refused there is no search to continue or to close, so neither C_FindObjects nor
// C_FindObjectsFinal may follow.
TEST(FindObjects, AFailingStartEndsTheSearchThere) {
  FakeModule fake(json{{"slots", {{{"id", 1}}}}, {"fail", {{"C_FindObjectsInit", 0xD1}}}});
  const auto module = load_fake();
  const auto session = module->open_session(1).value();
  fake.take_calls();
  auto found = module->find_objects(session, {{udf_pkcs11::ck::kId, Buffer{0xAB, 0x01}}});
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "C_FindObjectsInit başarısız: PKCS#11 hata 0x000000D1");
  EXPECT_THAT(fake.take_calls(), ElementsAre("C_FindObjectsInit session=100 id=ab01"));
}

// A value is read in two calls, first its length and then its bytes. A refused length query, an
// unavailable length and a length of zero all mean "no value" and not an error. A failure of the
// second call is an error, and so is a length over 1 << 20, here 1048577.
TEST(GetAttribute, AbsentUnavailableAndOverlongValues) {
  const std::string der = Pki::get().dir().file("card_a.der");
  (void)cert("card_a");
  const struct {
    const char* what;
    json object;
    json script;
    udf_pkcs11::AttributeType type;
    std::optional<Buffer> value;
    std::string error;
  } cases[] = {
      {"a value", {{"class", 1}, {"value_file", der}}, {}, udf_pkcs11::ck::kValue, cert("card_a").der, ""},
      {"an id", {{"class", 1}, {"id", "c0ffee"}}, {}, udf_pkcs11::ck::kId, Buffer{0xC0, 0xFF, 0xEE}, ""},
      {"no such attribute", {{"class", 1}}, {}, udf_pkcs11::ck::kId, std::nullopt, ""},
      {"unavailable, answered as success", {{"class", 1}, {"id_unavailable", true}}, {}, udf_pkcs11::ck::kId,
       std::nullopt, ""},
      {"the length query is refused", {{"class", 1}, {"value_file", der}, {"value_length_rv", 0x11}}, {},
       udf_pkcs11::ck::kValue, std::nullopt, ""},
      {"empty", {{"class", 1}, {"id", ""}}, {}, udf_pkcs11::ck::kId, std::nullopt, ""},
      {"over a mebibyte", {{"class", 1}, {"value_file", der}, {"value_length", (1 << 20) + 1}}, {},
       udf_pkcs11::ck::kValue, std::nullopt, "C_GetAttributeValue: öznitelik çok uzun (1048577 bayt)"},
      {"reading fails", {{"class", 1}, {"value_file", der}}, {{"fail_second", {{"C_GetAttributeValue", 0x30}}}},
       udf_pkcs11::ck::kValue, std::nullopt, "C_GetAttributeValue başarısız: PKCS#11 hata 0x00000030"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json script = c.script;
    script["slots"] = {{{"id", 1}, {"objects", json::array({c.object})}}};
    FakeModule fake(script);
    const auto module = load_fake();
    // Object handles count from 1 in the order of the script, so 1 is the single object of this
    // slot.
    auto value = module->get_attribute(module->open_session(1).value(), 1, c.type);
    if (c.error.empty()) {
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(*value, c.value);
    } else {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.error);
    }
  }
}

TEST(Sign, RsaPkcs1OverTheGivenBytes) {
  FakeModule fake(json{{"slots", json::array({FakeModule::card(1, "card_a")})}});
  const auto module = load_fake();
  const auto session = module->open_session(1).value();
  // This RSA mechanism pads what it is given but does not hash it, so the caller wraps the digest
  // first: 19 bytes of DigestInfo header and 32 bytes of SHA-256 make the 51 bytes seen in the
  // log.
  const Buffer digest_info = udf_pkcs11::cms::digest_info(bytes_of("imzalanacak"));
  fake.take_calls();
  auto signature = module->sign(session, 2, digest_info);
  ASSERT_TRUE(signature.ok()) << signature.error();
  EXPECT_THAT(fake.take_calls(), ElementsAre("C_SignInit session=100 mechanism=1 parameter_length=0 key=2",
                                             "C_Sign query data_length=51", "C_Sign sign data_length=51"));
  const auto certificate = udf_pkcs11::Certificate::parse(cert("card_a").der).value();
  // Verification starts from the text itself, not from the DigestInfo, so it also proves that the
  // digest and its wrapping were right.
  EXPECT_TRUE(udf_pkcs11::verify::rsa_verify(certificate, *signature, bytes_of("imzalanacak"),
                                             udf_pkcs11::verify::Hash::sha256)
                  .ok());
}

// The length query and the signing call are both C_Sign, so the fake's script names the query
// "C_Sign (uzunluk)" to fail them apart. A huge announced length is refused before signing; one of
// 16 is accepted, and the module itself then answers that the room is too small.
TEST(Sign, Failures) {
  const struct {
    json script;
    std::string error;
  } cases[] = {
      {{{"fail", {{"C_SignInit", 0x68}}}}, "C_SignInit başarısız: PKCS#11 hata 0x00000068"},
      {{{"fail", {{"C_Sign (uzunluk)", 0x101}}}}, "C_Sign (uzunluk) başarısız: PKCS#11 hata 0x00000101"},
      {{{"fail", {{"C_Sign", 0x30}}}}, "C_Sign başarısız: PKCS#11 hata 0x00000030"},
      {{{"sign_length", 1UL << 40}}, "C_Sign (uzunluk): imza çok uzun (1099511627776 bayt)"},
      // Room for less than the module needs.
      {{{"sign_length", 16}}, "C_Sign başarısız: PKCS#11 hata 0x00000150"},
  };
  for (const auto& c : cases) {
    json script = c.script;
    script["slots"] = json::array({FakeModule::card(1, "card_a")});
    FakeModule fake(script);
    const auto module = load_fake();
    auto signature = module->sign(module->open_session(1).value(), 2, bytes_of("veri"));
    ASSERT_FALSE(signature.ok());
    EXPECT_EQ(signature.error(), c.error);
  }
}

// A certificate object whose value is no certificate.
json garbage_object(FakeModule& fake) {
  // The file is put in the fake's own folder, so the caller must keep that fake alive while the
  // module may read it.
  const std::string path = fake.dir().file("bozuk.der");
  write_file(path, std::string_view("sertifika değil"));
  return {{"class", 1}, {"value_file", path}, {"id", "99"}};
}

TEST(SigningCertificate, PrefersKeyUsageForSigningDocuments) {
  using O = FakeModule;
  const auto unreadable = [] {
    json object = O::certificate_object("card_b", "07");
    object["value_length_rv"] = 0x11;  // CKR_ATTRIBUTE_SENSITIVE
    return object;
  };
  const struct {
    const char* what;
    // Functions rather than ready values, because the garbage object needs the folder of the fake
    // that runs the case, and that fake is made inside the loop.
    std::function<json(FakeModule&)> objects;
    std::string chosen;  // kit certificate id
    std::optional<Buffer> id;
    std::string error;
  } cases[] = {
      {"the second has both bits", [](FakeModule&) { return json{O::certificate_object("sign_only", "01"), O::certificate_object("card_a", "02")}; },
       "card_a", Buffer{0x02}, ""},
      {"none has key usage: the first", [](FakeModule&) { return json{O::certificate_object("alice", "01"), O::certificate_object("bob", "02")}; },
       "alice", Buffer{0x01}, ""},
      {"key usage twice counts as none", [](FakeModule&) { return json{O::certificate_object("usage_twice"), O::certificate_object("sign_only")}; },
       "usage_twice", Buffer{0x01}, ""},
      {"a value that is no certificate is passed over", [](FakeModule& f) { return json{garbage_object(f), O::certificate_object("card_b", "")}; },
       "card_b", std::nullopt, ""},
      {"a value that cannot be read is passed over", [unreadable](FakeModule&) { return json{unreadable(), O::certificate_object("card_a")}; },
       "card_a", Buffer{0x01}, ""},
      {"an unavailable id is none", [](FakeModule&) {
         json object = O::certificate_object("card_a", "");
         object["id_unavailable"] = true;
         // The array is spelled out for a single object: with braces alone, compilers differ on
         // whether json makes a one-element array or a plain copy.
         return json::array({object});
       },
       "card_a", std::nullopt, ""},
      {"only keys", [](FakeModule&) { return json::array({O::key_object("alice")}); }, "", std::nullopt,
       "Kartta sertifika (CKO_CERTIFICATE) bulunamadı."},
      {"nothing parses", [](FakeModule& f) { return json::array({garbage_object(f)}); }, "", std::nullopt, "İmza sertifikası bulunamadı."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModule fake;
    fake.set_script({{"slots", {{{"id", 1}, {"objects", c.objects(fake)}}}}});
    const auto module = load_fake();
    auto found = udf_pkcs11::find_signing_certificate(*module, module->open_session(1).value());
    if (c.error.empty()) {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(found->der, cert(c.chosen).der);
      // The id matters as much as the certificate, since the private key is looked up by it. An
      // empty or unavailable one must come back as none, not as an empty buffer.
      EXPECT_EQ(found->id, c.id);
    } else {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error(), c.error);
    }
  }
}

// The handles are 1 for bob's key, 2 for the certificate and 3 for alice's key. Id 01 must
// therefore give 3, passing over the first key, and no id gives 1.
TEST(PrivateKey, ByTheCertificatesIdElseTheFirst) {
  FakeModule fake(json{{"slots",
                    {{{"id", 1},
                      {"objects",
                       {FakeModule::key_object("bob", "0b"), FakeModule::certificate_object("card_a"),
                        FakeModule::key_object("alice", "01")}}}}}});
  const auto module = load_fake();
  const auto session = module->open_session(1).value();
  fake.take_calls();
  const Buffer id{0x01};
  EXPECT_EQ(udf_pkcs11::find_private_key(*module, session, id).value(), 3UL);
  EXPECT_EQ(fake.take_calls().front(), "C_FindObjectsInit session=100 class=3 id=01");
  EXPECT_EQ(udf_pkcs11::find_private_key(*module, session, std::nullopt).value(), 1UL);
  EXPECT_EQ(fake.take_calls().front(), "C_FindObjectsInit session=100 class=3");
  // An id that matches no key is an error. Falling back to the first key here would sign with a
  // key that does not belong to the certificate.
  const Buffer other{0x02};
  auto none = udf_pkcs11::find_private_key(*module, session, other);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "İmza sertifikasıyla eşleşen özel anahtar bulunamadı.");
}

// The middle slot has a key but no certificate, so two cards are listed with indexes 0 and 2. The
// index is a place in the module's whole slot list, not in the result.
TEST(ListSigningCards, SlotIndexesCountSkippedSlots) {
  FakeModule fake(json{{"slots",
                    {FakeModule::card(11, "card_a"),
                     {{"id", 22}, {"objects", json::array({FakeModule::key_object("bob")})}},
                     FakeModule::card(33, "card_b")}}});
  auto cards = udf_pkcs11::list_signing_cards(FakeModule::path());
  ASSERT_TRUE(cards.ok()) << cards.error();
  ASSERT_EQ(cards->size(), 2u);
  EXPECT_EQ((*cards)[0].subject, "Ayşe Yılmaz");
  EXPECT_EQ((*cards)[0].serial, "0A:01");
  EXPECT_EQ((*cards)[0].slot_index, 0u);
  EXPECT_EQ((*cards)[0].certificate, cert("card_a").der);
  EXPECT_EQ((*cards)[1].subject, "Bülent Öztürk");
  EXPECT_EQ((*cards)[1].slot_index, 2u);
  const auto calls = fake.take_calls();
  for (const char* session : {"100", "101", "102"})
    EXPECT_THAT(calls, ::testing::Contains(std::string("C_CloseSession session=") + session));
  // Listing must work without a PIN, hence no C_Login. The flags value 4 is the serial session bit
  // alone, without the read-write bit.
  for (const std::string& line : calls) {
    EXPECT_THAT(line, ::testing::Not(StartsWith("C_Login")));
    if (line.starts_with("C_OpenSession")) {
      EXPECT_THAT(line, ::testing::EndsWith("flags=4"));
    }
  }
  // The listing takes a path, so it loads the module itself and must have let go of it by the time
  // it returns.
  EXPECT_EQ(calls.back(), "C_Finalize");
}

// A failure to list the slots is passed on with its own message. Failures within a slot only drop
// that slot, so when none is left they all end in the same message and the PKCS#11 code is not
// shown.
TEST(ListSigningCards, FailuresOfTheWholeListing) {
  const struct {
    const char* what;
    json script;
    std::string error;
  } cases[] = {
      {"no slot", json::object(), "Token bulunan slot yok. Kart takılı mı?"},
      {"no session opens", {{"slots", json::array({FakeModule::card(1, "card_a")})}, {"fail", {{"C_OpenSession", 0xB3}}}},
       "İmza sertifikalı kart bulunamadı."},
      {"no certificate", {{"slots", {{{"id", 1}}}}}, "İmza sertifikalı kart bulunamadı."},
      {"the search fails", {{"slots", json::array({FakeModule::card(1, "card_a")})}, {"fail", {{"C_FindObjectsInit", 0x5}}}},
       "İmza sertifikalı kart bulunamadı."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModule fake(c.script);
    auto cards = udf_pkcs11::list_signing_cards(FakeModule::path());
    ASSERT_FALSE(cards.ok());
    EXPECT_EQ(cards.error(), c.error);
  }
  // A slot whose session does not open is passed over and still counted.
  FakeModule fake(json
      {{"slots", {FakeModule::card(1, "card_a"), FakeModule::card(2, "card_b"), FakeModule::card(3, "card_b")}},
       {"fail_second", {{"C_OpenSession", 0xB3}}}});
  auto cards = udf_pkcs11::list_signing_cards(FakeModule::path());
  ASSERT_TRUE(cards.ok()) << cards.error();
  ASSERT_EQ(cards->size(), 2u);
  EXPECT_EQ((*cards)[0].slot_index, 0u);
  // Slots 2 and 3 both hold card_b, so the subject could not tell them apart; index 2 shows that
  // the entry comes from the third slot.
  EXPECT_EQ((*cards)[1].slot_index, 2u);
}

}  // namespace
