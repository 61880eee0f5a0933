// The cloud document database's stand-in (firestore_stand_in.py) on
// 127.0.0.1, with the certificates of the update host's stand-in: one port
// with the trusted certificate, one with a certificate that is not valid
// yet (a clock behind the certificate looks the same to the client).
#pragma once

#include <nlohmann/json.hpp>

#include "stand_in.h"

namespace kit {

class FirestoreStandIn {
 public:
  enum Port { Trusted, NotYetValid, kPortCount };

  static constexpr const char* kProject = "tavrin-test";
  // 39 characters of the key's alphabet.
  static constexpr const char* kKey = "AIzaTestKey0123456789abcdefghijklmnopqr";

  static std::unique_ptr<FirestoreStandIn> start(const StandIn& certificates, std::string* why) {
    auto s = std::unique_ptr<FirestoreStandIn>(new FirestoreStandIn());
    std::filesystem::create_directories(s->root());
    const std::filesystem::path certs = certificates.ca_file().parent_path();
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/agent-core/tests/firestore_stand_in.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, s->root().string(), kProject, kKey};
    for (const char* cert : {"trusted", "not-yet-valid"}) {
      argv.push_back((certs / (std::string(cert) + ".pem")).string());
      argv.push_back((certs / (std::string(cert) + ".key")).string());
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int spawned = ::posix_spawn(&s->pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      s->pid_ = -1;
      *why = "cannot start /usr/bin/python3";
      return nullptr;
    }
    FILE* lines = ::fdopen(out[0], "r");
    for (int i = 0; i < kPortCount; ++i) {
      if (std::fscanf(lines, "%d", &s->ports_[i]) != 1) {
        std::fclose(lines);
        *why = "the database stand-in did not report its ports";
        return nullptr;
      }
    }
    std::fclose(lines);
    return s;
  }

  ~FirestoreStandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string origin(Port port = Trusted) const { return "https://127.0.0.1:" + std::to_string(ports_[port]); }

  std::filesystem::path root() const { return dir_.path / "db"; }

  // The answer modes of the next requests; the last one stays.
  void set_modes(const std::vector<std::string>& modes) const {
    std::string text;
    for (const std::string& mode : modes) text += mode + "\n";
    write_file(root() / "modes", text);
  }

  // Forgets every recorded request and write; answers "ok" again.
  void reset() const {
    for (const char* name : {"requests.log", "writes.log", "rejected.log", "modes"}) {
      std::error_code ignored;
      std::filesystem::remove(root() / name, ignored);
    }
  }

  std::vector<nlohmann::json> records(const char* name) const {
    std::vector<nlohmann::json> out;
    for (const std::string& line : lines_of(root() / name)) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::vector<nlohmann::json> requests() const { return records("requests.log"); }
  std::vector<nlohmann::json> writes() const { return records("writes.log"); }
  std::vector<nlohmann::json> rejected() const { return records("rejected.log"); }

 private:
  FirestoreStandIn() = default;

  TempDir dir_;
  pid_t pid_ = -1;
  std::array<int, kPortCount> ports_{};
};

}  // namespace kit
