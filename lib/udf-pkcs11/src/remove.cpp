// Taking every signature off a UDF file.
#include "udf_pkcs11/verify.h"
#include "zip/archive.h"

namespace udf_pkcs11::verify {

base::Result<der::Buffer> remove_sign_entry(der::Bytes udf_file) {
  auto archive = zip::Archive::open(udf_file);
  if (!archive.ok()) return base::Err{"UDF ZIP açılamadı: " + archive.error()};
  // Every entry is written with the default options: deflate, 1980-01-01
  // 00:00:00, a regular rw-r--r-- file.
  const zip::EntryOptions options;
  zip::ArchiveWriter writer;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const zip::Entry& entry = archive->entry(i);
    if (entry.name == "sign.sgn") continue;
    // An entry that cannot be opened at all, as against one whose data
    // turns out broken while it is copied.
    if (entry.encrypted()) return base::Err{std::string("zip girdi okunamadı: şifreli girdi desteklenmiyor")};
    if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflated)
      return base::Err{"zip girdi okunamadı: desteklenmeyen sıkıştırma yöntemi " + std::to_string(entry.method)};
    const auto bytes = archive->read(i);
    if (!bytes.ok()) return base::Err{"zip içerik kopyalanamadı: " + bytes.error()};
    if (auto added = writer.add(entry.name, *bytes, options); !added.ok())
      return base::Err{"zip girdi yazılamadı: " + added.error()};
  }
  auto finished = writer.finish();
  if (!finished.ok()) return base::Err{"zip kapatılamadı: " + finished.error()};
  return std::move(finished).value();
}

}  // namespace udf_pkcs11::verify
