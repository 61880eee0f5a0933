/*
 * Runs the dialog commands through a real Dispatcher with a scripted chooser in place of the
 * toolkit's, and checks what they ask for, answer and remember. A pick queues an answer, calls the
 * command, checks that nothing has been replied yet, and then lets the chooser respond. The
 * recorded requests show titles, filters and start folders. The remembered folders live in files
 * under the fixture's data folder, so a pick can change where the next one in the same test
 * starts.
 */
#include "shell/file_dialogs.h"

#include <gtest/gtest.h>

#include <deque>

#include "imgopt/picture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

// Records each dialog and answers it from a script: a path, or none for a
// cancel. The answer comes later, as the toolkit's response does.
class ScriptedChooser final : public FileChooser {
 public:
  // Grows with every dialog and is not cleared, so the last element is the latest one.
  std::vector<DialogRequest> shown;
  std::deque<std::optional<std::string>> answers;
  DialogDone pending;

  // Keeps the callback without calling it; a second dialog before respond would replace the first
  // one's callback.
  void show(const DialogRequest& request, const Context&, DialogDone done) override {
    shown.push_back(request);
    pending = std::move(done);
  }
  // Needs a queued answer and an open dialog. The callback is moved out before it runs, so a
  // dialog opened from inside it can store its own.
  void respond() {
    auto answer = answers.front();
    answers.pop_front();
    std::exchange(pending, nullptr)(answer);
  }
};

// A temporary home, the window state and a dispatcher wired to the scripted chooser. The order of
// members matters: environment is built by with_home, which already uses dir.
struct Fixture {
  TempDir dir;
  StartState state;
  Environment environment;
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
  Dispatcher dispatcher;

  explicit Fixture(std::vector<std::string> env = {}) : environment(with_home(env)) {
    fs::create_directories(dir / "ev");
    register_dialog_commands(dispatcher, chooser, places());
  }
  std::vector<std::string> with_home(std::vector<std::string> env) {
    env.push_back("HOME=" + (dir / "ev").string());
    return env;
  }
  // Points into this fixture, so the fixture must stay where it is while the commands can run.
  DialogPlaces places() { return DialogPlaces{dir / "data", &environment, &state}; }

  // Runs a command whose dialog answers `answer`; the reply's text.
  std::string pick(std::string_view name, std::string args, std::optional<std::string> answer) {
    chooser->answers.push_back(std::move(answer));
    std::optional<Reply> reply;
    dispatcher.call(name, Body::json(std::move(args)), Context(std::string(kAppOrigin)),
                    [&](Reply r) { reply = std::move(r); });
    EXPECT_FALSE(reply) << "answered before the dialog closed";
    chooser->respond();
    // A cancel gives the text "null"; "no reply" means the callback was not called.
    return reply ? reply->text() : "no reply";
  }
  // The start folder of the latest dialog; at least one must have been shown.
  std::optional<fs::path> last_folder() const { return chooser->shown.back().folder; }
};

// Every dialog here is cancelled, so the six requests can be compared without one pick changing
// the next.
TEST(FileDialogs, EachCommandShowsItsDialog) {
  Fixture f;
  f.pick("pick_file", "{}", std::nullopt);
  f.pick("pick_file", R"({"word":true})", std::nullopt);
  f.pick("pick_save_path", R"({"default_name":"Yeni Belge.udf"})", std::nullopt);
  f.pick("pick_pdf_path", R"({"default_name":"Yeni Belge.pdf"})", std::nullopt);
  f.pick("pick_pdf_path", "{}", std::nullopt);
  f.pick("pick_image", "{}", std::nullopt);
  const auto& shown = f.chooser->shown;
  ASSERT_EQ(shown.size(), 6u);

  EXPECT_EQ(shown[0].kind, DialogKind::Open);
  EXPECT_EQ(shown[0].title, "Bir belge seçin (UDF veya Word .docx)");
  EXPECT_EQ(shown[0].filters, (std::vector<DialogFilter>{{"Belgeler", {"udf", "usf", "docx"}},
                                                         {"UYAP UDF", {"udf", "usf"}},
                                                         {"Word belgesi", {"docx"}}}));
  EXPECT_EQ(shown[1].title, "İçe aktarılacak Word belgesini seçin (.docx)");
  EXPECT_EQ(shown[1].filters, (std::vector<DialogFilter>{{"Word belgesi", {"docx"}}}));
  EXPECT_EQ(shown[2].kind, DialogKind::Save);
  EXPECT_EQ(shown[2].title, "Farklı kaydet");
  EXPECT_EQ(shown[2].filters, (std::vector<DialogFilter>{{"UYAP UDF", {"udf"}}, {"PDF", {"pdf"}}}));
  EXPECT_EQ(shown[2].proposed_name, "Yeni Belge.udf");
  EXPECT_EQ(shown[3].title, "PDF olarak dışa aktar");
  EXPECT_EQ(shown[3].filters, (std::vector<DialogFilter>{{"PDF", {"pdf"}}}));
  EXPECT_EQ(shown[3].proposed_name, "Yeni Belge.pdf");
  // Without default_name the proposal is absent, not an empty string.
  EXPECT_EQ(shown[4].proposed_name, std::nullopt);
  EXPECT_EQ(shown[5].kind, DialogKind::Open);
  EXPECT_EQ(shown[5].title, "Bir görsel seçin");
  EXPECT_EQ(shown[5].filters,
            (std::vector<DialogFilter>{{"Görsel", {"png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp"}}}));
}

TEST(FileDialogs, TheChosenPathIsAnsweredAndItsFolderRemembered) {
  Fixture f;
  fs::create_directories(f.dir / "Belgelerim");
  EXPECT_EQ(f.pick("pick_save_path", R"({"default_name":"a.udf"})", std::nullopt), "null");
  EXPECT_FALSE(fs::exists(last_dir_path(f.places()))) << "a cancel remembers nothing";

  const std::string chosen = (f.dir / "Belgelerim" / "Dilekçe İş.udf").string();
  // The answer is a JSON string, so the path comes back in quotes with its Turkish letters
  // unescaped.
  EXPECT_EQ(f.pick("pick_file", "{}", chosen), "\"" + chosen + "\"");
  // Compared whole: the file holds the folder, not the chosen file, and no line break.
  EXPECT_EQ(test_support::read_file(last_dir_path(f.places())), (f.dir / "Belgelerim").string());
  // The next dialog starts there.
  f.pick("pick_pdf_path", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "Belgelerim");
}

TEST(FileDialogs, StartFolderFromTheCurrentFileThenRememberedThenDocumentsThenHome) {
  Fixture f({"XDG_CONFIG_HOME=" + std::string("/nonexistent-config")});
  fs::create_directories(f.dir / "açık");
  fs::create_directories(f.dir / "son");
  // The fixture does not create this folder, and the test writes the remembered-folder file into
  // it by hand.
  fs::create_directories(f.dir / "data");

  // Nothing remembered, no documents folder: home.
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "ev");

  // A remembered folder with a line break after it.
  test_support::write_file(last_dir_path(f.places()), (f.dir / "son").string() + "\n");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "son");

  // The current file's folder wins over it; a blank window has none.
  f.state.set_current_file((f.dir / "açık" / "belge.udf").string());
  f.pick("pick_save_path", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "açık");
  // An empty name stands for a blank window, so the choice falls back to the remembered folder,
  // which is still "son".
  f.state.set_current_file("");
  f.pick("pick_save_path", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "son");

  // A remembered folder that is gone, or a file that is no UTF-8, is skipped.
  fs::remove(f.dir / "son");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "ev");
  // The folder named here exists, but the byte 0xFF cannot occur in UTF-8, so the content is
  // dropped and home is used.
  test_support::write_file(last_dir_path(f.places()), (f.dir / "açık").string() + "\xFF");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "ev");
}

TEST(FileDialogs, TheDocumentsFolderOfUserDirs) {
  TempDir config;
  Fixture f({"XDG_CONFIG_HOME=" + config.path.string()});
  fs::create_directories(f.dir / "ev" / "Belgeler");
  // The desktop line comes first and has to be passed over. $HOME stands for the fixture's HOME,
  // so the entry leads to ev/Belgeler.
  test_support::write_file(config / "user-dirs.dirs",
                           "# yorum\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "ev" / "Belgeler");
  // The entry still names the folder, but a folder that is gone is skipped in favour of home.
  fs::remove(f.dir / "ev" / "Belgeler");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "ev");
}

TEST(FileDialogs, PicturesHaveTheirOwnFolderAndComePrepared) {
  Fixture f;
  fs::create_directories(f.dir / "resimler");
  fs::create_directories(f.dir / "belgeler");
  // A text file that calls itself a picture: null, but its folder is kept.
  test_support::write_file(f.dir / "resimler" / "sahte.png", "bu bir resim değil");
  EXPECT_EQ(f.pick("pick_image", "{}", (f.dir / "resimler" / "sahte.png").string()), "null");
  EXPECT_EQ(test_support::read_file(last_image_dir_path(f.places())), (f.dir / "resimler").string());
  // A path with no file behind it answers null, just like content that is no picture.
  EXPECT_EQ(f.pick("pick_image", "{}", (f.dir / "resimler" / "yok.png").string()), "null");

  // Remembers a document folder after the picture folder; the next two dialogs show that neither
  // replaces the other.
  f.pick("pick_file", "{}", (f.dir / "belgeler" / "a.udf").string());
  f.pick("pick_image", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "resimler");
  f.pick("pick_file", "{}", std::nullopt);
  EXPECT_EQ(f.last_folder(), f.dir / "belgeler");

  // A real picture: 2000 × 1000 px at 96 dpi, inserted 500 pt wide.
  imgopt::Picture picture;
  picture.width = 2000;
  picture.height = 1000;
  picture.channels = 3;
  // Three bytes per pixel, 6,000,000 in all, each with the same value.
  picture.pixels.assign(std::size_t{2000} * 1000 * 3, 0x80);
  const auto png = imgopt::encode_png(picture);
  ASSERT_TRUE(png);
  test_support::write_file(f.dir / "resimler" / "gri.png", std::string(png->begin(), png->end()));
  const std::string reply = f.pick("pick_image", "{}", (f.dir / "resimler" / "gri.png").string());
  // Just the two ends are compared, as the data between them depends on the encoder. At 96 dpi
  // 2000 × 1000 px would be 1500 × 750 pt; the answer is a third of that, 500 × 250, with the 2:1
  // shape kept.
  EXPECT_TRUE(reply.starts_with(R"({"data_base64":")")) << reply.substr(0, 80);
  EXPECT_TRUE(reply.ends_with(R"(","w_pt":500.0,"h_pt":250.0})")) << reply.substr(reply.size() - 40);
}

}  // namespace
