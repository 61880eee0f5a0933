// Turkish court prose for the benchmarks that measure text: every Turkish
// letter in both cases, digits and punctuation, as a long document has them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace bench_support {

// One paragraph, ending with a space so that a benchmark may append sentences
// of its own.
inline constexpr std::string_view kCourtProse =
    "Davacı vekili dilekçesinde, müvekkilinin 12.03.2021 tarihinde işyerinden haksız olarak çıkarıldığını, "
    "kıdem ve ihbar tazminatı ile ödenmeyen ücret alacaklarının faiziyle birlikte tahsilini istemiştir. "
    "Davalı şirket, iş akdinin geçerli nedenle feshedildiğini, İstanbul'daki şubenin kapandığını ve "
    "çalışanlara önceden bildirim yapıldığını savunmuştur. Mahkemece toplanan delillere göre; tanık "
    "beyanları, SGK kayıtları ve bilirkişi raporu (Ek-3) birlikte değerlendirilmiş, ÇALIŞMA SÜRESİ ile "
    "ÜCRET miktarı hakkında oluşan çelişki giderilmiştir. ";

// The UTF-8 `paragraph` repeated to exactly `length` characters.
inline std::u32string repeat_to_length(std::string_view paragraph, std::size_t length) {
  const std::u32string unit = base::decode_utf8(paragraph);
  std::u32string text;
  text.reserve(length + unit.size());
  while (text.size() < length && !unit.empty()) text += unit;
  text.resize(length);
  return text;
}

}  // namespace bench_support
