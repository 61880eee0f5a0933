// The HTTPS stand-in for the update host: a test CA, server certificates
// for 127.0.0.1 (trusted, from an unknown issuer, expired, not yet valid),
// the feed's Ed25519 keys, all made with the openssl command, and
// https_stand_in.py serving a folder on one port per certificate and one
// plain-HTTP port.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "kit.h"

namespace kit {

class StandIn {
 public:
  enum Port { Trusted, Untrusted, Expired, NotYetValid, Plain, kPortCount };

  // Everything made and the server listening; none with the reason in `why`.
  static std::unique_ptr<StandIn> start(std::string* why) {
    auto s = std::unique_ptr<StandIn>(new StandIn());
    if (!s->make_files(why) || !s->launch(why)) return nullptr;
    return s;
  }

  ~StandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // "https://127.0.0.1:<port>" ("http://" for the plain port).
  std::string origin(Port port) const {
    return std::string(port == Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(ports_[port]);
  }

  // The folder the server answers from.
  std::filesystem::path root() const { return dir_.path / "www"; }

  // Puts `content` at `path` under the served folder (folders made).
  void put(const std::string& path, const std::string& content) const {
    const std::filesystem::path file = root() / path;
    std::filesystem::create_directories(file.parent_path());
    write_file(file, content);
  }

  std::filesystem::path ca_file() const { return dir_.path / "ca.pem"; }
  const std::string& public_key() const { return public_key_; }
  const std::string& other_public_key() const { return other_public_key_; }

  // Ed25519 signature (base64) over `message` with the feed key or the
  // other one.
  std::string sign(std::string_view message, bool other_key = false) const {
    const std::filesystem::path in = dir_.path / "message.bin";
    const std::filesystem::path out = dir_.path / "signature.bin";
    write_file(in, std::string(message));
    const Ran ran = run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                         (dir_.path / (other_key ? "other.key" : "feed.key")).string(), "-in", in.string(), "-out",
                         out.string()});
    if (ran.status != 0) return "";
    const std::string bytes = read_file(out);
    return base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  // The requests the server has received, one JSON text per line.
  std::vector<std::string> requests() const { return lines_of(root() / "requests.log"); }

 private:
  StandIn() = default;

  // "YYYYMMDDHHMMSSZ", `days` from now.
  static std::string openssl_date(int days) {
    const time_t at = ::time(nullptr) + static_cast<time_t>(days) * 86400;
    tm parts{};
    ::gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &parts);
    return text;
  }

  bool openssl(std::vector<std::string> args, std::string* why) const {
    args.insert(args.begin(), "openssl");
    const std::string err = (dir_.path / "openssl.err").string();
    if (run(args, err).status == 0) return true;
    *why = "openssl " + args[1] + " failed: " + read_file(err);
    return false;
  }

  bool make_files(std::string* why) {
    const auto p = [&](const char* name) { return (dir_.path / name).string(); };
    std::filesystem::create_directories(dir_.path / "issued");
    std::filesystem::create_directories(root());
    write_file(dir_.path / "index.txt", "");
    write_file(dir_.path / "serial", "1000\n");
    write_file(dir_.path / "ca.cnf",
               "[ca]\ndefault_ca = test_ca\n[test_ca]\ndatabase = " + p("index.txt") +
                   "\nnew_certs_dir = " + p("issued") + "\nserial = " + p("serial") + "\ncertificate = " +
                   p("ca.pem") + "\nprivate_key = " + p("ca.key") +
                   "\ndefault_md = sha256\npolicy = any_name\nunique_subject = no\nemail_in_dn = no\n"
                   "[any_name]\ncommonName = supplied\n");
    write_file(dir_.path / "server.ext",
               "subjectAltName = IP:127.0.0.1\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n");
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    if (!openssl(with({"req", "-x509"}, with(ec, {"-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "30",
                                                  "-subj", "/CN=Tavrin Test CA", "-addext",
                                                  "basicConstraints=critical,CA:TRUE", "-addext",
                                                  "keyUsage=critical,keyCertSign,cRLSign"})),
                 why)) {
      return false;
    }
    const struct {
      const char* name;
      int start_days;
      int end_days;
    } issued[] = {{"trusted", -1, 30}, {"expired", -60, -30}, {"not-yet-valid", 30, 60}};
    for (const auto& cert : issued) {
      const std::string base = p(cert.name);
      if (!openssl(with({"req", "-new"}, with(ec, {"-keyout", base + ".key", "-out", base + ".csr", "-subj",
                                                  "/CN=127.0.0.1"})),
                   why) ||
          !openssl({"ca", "-batch", "-notext", "-config", p("ca.cnf"), "-in", base + ".csr", "-out",
                    base + ".pem", "-startdate", openssl_date(cert.start_days), "-enddate",
                    openssl_date(cert.end_days), "-extfile", p("server.ext")},
                   why)) {
        return false;
      }
    }
    if (!openssl(with({"req", "-x509"}, with(ec, {"-keyout", p("untrusted.key"), "-out", p("untrusted.pem"),
                                                  "-days", "30", "-subj", "/CN=127.0.0.1", "-addext",
                                                  "subjectAltName=IP:127.0.0.1"})),
                 why)) {
      return false;
    }
    for (const char* key : {"feed", "other"}) {
      const std::string base = p(key);
      if (!openssl({"genpkey", "-algorithm", "ed25519", "-out", base + ".key"}, why) ||
          !openssl({"pkey", "-in", base + ".key", "-pubout", "-outform", "DER", "-out", base + ".pub"}, why)) {
        return false;
      }
      const std::string der = read_file(base + ".pub");
      if (der.size() < 32) {
        *why = "public key too short";
        return false;
      }
      const std::string raw = der.substr(der.size() - 32);
      (std::string_view(key) == "feed" ? public_key_ : other_public_key_) =
          base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
    }
    return true;
  }

  bool launch(std::string* why) {
    const auto p = [&](const char* name) { return (dir_.path / name).string(); };
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/agent-core/tests/https_stand_in.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, root().string()};
    for (const char* cert : {"trusted", "untrusted", "expired", "not-yet-valid"}) {
      argv.push_back(p(cert) + std::string(".pem"));
      argv.push_back(p(cert) + std::string(".key"));
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      pid_ = -1;
      *why = "cannot start /usr/bin/python3";
      return false;
    }
    FILE* lines = ::fdopen(out[0], "r");
    for (int i = 0; i < kPortCount; ++i) {
      if (std::fscanf(lines, "%d", &ports_[i]) != 1) {
        std::fclose(lines);
        *why = "the stand-in did not report its ports";
        return false;
      }
    }
    std::fclose(lines);
    return true;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  std::array<int, kPortCount> ports_{};
  std::string public_key_;
  std::string other_public_key_;
};

}  // namespace kit
