// Loading a face from a font file (desktop program only).
#include <cerrno>
#include <cstring>
#include <fstream>

#include "font/font.h"

namespace font {

std::string LoadError::message() const {
  std::string text = "font dosyası okunamadı: " + path + ": ";
  text += font ? font->message() : io;
  return text;
}

base::Result<Font, LoadError> Font::from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return base::Err{LoadError{path, std::strerror(errno), std::nullopt}};
  const std::streamoff size = in.tellg();
  if (size < 0) return base::Err{LoadError{path, std::strerror(errno), std::nullopt}};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return base::Err{LoadError{path, "dosya okunurken hata oluştu", std::nullopt}};
  }
  auto face = parse(std::move(bytes));
  if (!face) return base::Err{LoadError{path, {}, std::move(face).error()}};
  return std::move(face).value();
}

}  // namespace font
