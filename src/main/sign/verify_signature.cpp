/*
 * Turns a file on disk into a one-line JSON report on its signatures. The whole file is read into
 * memory first, then the bytes go to the verifier and its status is copied field by field into
 * JSON. Failures to open or read come back as an Err with the errno text, while the verifier's own
 * message travels in the "error" field.
 */
#include "sign/verify_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "agent_core/os_error.h"

namespace tavrin_app {

namespace {

using agent_core::os_error_text;

base::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  // A path with a NUL byte would name another file once cut short.
  if (path.find('\0') != std::string::npos) return base::Err{os_error_text(EINVAL)};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err{os_error_text(errno)};
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  // The size is only a hint to avoid regrowth: if fstat fails or reports 0, the loop still reads
  // until end of file.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return base::Err{os_error_text(error)};
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::string signature_status_json(const udf_pkcs11::verify::SignatureStatus& status) {
  // Starting from an explicit array makes a status without signers print [] rather than null; the
  // ordered type keeps keys in insertion order.
  nlohmann::ordered_json signers = nlohmann::ordered_json::array();
  for (const auto& s : status.signers) {
    signers.push_back({{"name", s.name},
                       {"issuer", s.issuer},
                       {"serial", s.serial},
                       {"signed_at", s.signed_at},
                       {"cert_not_before", s.cert_not_before},
                       {"cert_not_after", s.cert_not_after},
                       {"cert_time_warning", s.cert_time_warning}});
  }
  const nlohmann::ordered_json record = {{"signed", status.signed_},      {"valid", status.valid},
                                         {"signer", status.signer},       {"serial", status.serial},
                                         {"signed_at", status.signed_at}, {"signers", std::move(signers)},
                                         {"error", status.error}};
  // Certificate names may hold invalid UTF-8, on which dump throws by default; replace writes
  // U+FFFD instead.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

base::Result<std::string> verify_signature_json(const std::string& path) {
  const std::vector<std::uint8_t> bytes = TRY(read_whole_file(path));
  return signature_status_json(udf_pkcs11::verify::verify_udf(bytes));
}

}  // namespace tavrin_app
