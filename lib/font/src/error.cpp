/*
 * Builds the Turkish message of a font error from its kind; missing tables and invalid data also
 * append the detail text.
 */
#include "font/error.h"

namespace font {

std::string FontError::message() const {
  switch (kind) {
    case Kind::Truncated:
      return "font verisi eksik: okuma dosyanın sonunu aşıyor";
    case Kind::NotTrueType:
      return "font TrueType biçiminde değil";
    case Kind::MissingTable:
      return "fontta gerekli tablo yok: " + detail;
    case Kind::Invalid:
      return "font geçersiz: " + detail;
  }
  return "font geçersiz";
}

}  // namespace font
