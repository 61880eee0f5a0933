/*
 * Generates several kinds of test data and wraps zlib's raw deflate and inflate for comparison.
 * The synthetic makers draw from one shift-and-xor generator with fixed or given seeds, so a
 * failing test sees the same bytes on its next run; the source sample follows the files on disk
 * instead. corpus() runs the makers on its first call and keeps the result for later ones.
 */
#include "corpus.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zip_test {
namespace {

// Advances the caller's state in place and returns it as the draw. A state of zero would stay zero
// for ever, so a seed must not be zero.
std::uint64_t next(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Prose made of Turkish words, with the skew of real text.
Bytes prose(std::size_t size) {
  static const char* const kWords[] = {
      "mahkeme", "karar", "dava", "davacı", "davalı", "vekili", "tarafından", "verilen", "dilekçe",
      "ile", "ve", "bu", "için", "olarak", "hakkında", "duruşma", "tanık", "beyan", "etti", "edildi",
      "gereği", "düşünüldü", "Türk", "Milleti", "adına", "yargılama", "giderlerinin", "tahsiline",
      "itirazın", "iptaline", "icra", "takibinin", "devamına", "oybirliğiyle", "karar", "verildi"};
  std::uint64_t s = 0x1234567;
  std::string text;
  while (text.size() < size) {
    const std::size_t n = std::size(kWords);
    const std::size_t a = next(s) % n, b = next(s) % n;
    // With 36 words the first is picked when either draw is 0, 71 times in 1296, and the last only
    // when both are 35, once in 1296.
    text += kWords[std::min(a, b)];  // favours the first words
    text += next(s) % 11 == 0 ? ".\n" : " ";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Records of slowly changing integers and floats, as in images and tables.
Bytes records(std::size_t size) {
  Bytes out;
  std::uint64_t s = 99;
  std::uint32_t id = 1000;
  float value = 1.0f;
  while (out.size() < size) {
    id += 1 + next(s) % 3;
    value += static_cast<float>(next(s) % 100) / 1000.0f;
    const std::uint16_t kind = static_cast<std::uint16_t>(next(s) % 4);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&id);
    // Appending field by field leaves out struct padding: a record is 4 + 4 + 2 = 10 bytes, in the
    // machine's byte order.
    out.insert(out.end(), p, p + 4);
    p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + 4);
    p = reinterpret_cast<const std::uint8_t*>(&kind);
    out.insert(out.end(), p, p + 2);
  }
  out.resize(size);
  return out;
}

// Long runs, short periods and copies at the far end of the window.
Bytes repetitive(std::size_t size) {
  Bytes out;
  std::uint64_t s = 7;
  while (out.size() < size) {
    switch (next(s) % 4) {
      case 0: out.insert(out.end(), 1000 + next(s) % 3000, static_cast<std::uint8_t>(next(s))); break;
      case 1: {
        const std::size_t period = 1 + next(s) % 7;
        for (std::size_t i = 0; i < 2000; ++i) out.push_back(static_cast<std::uint8_t>('a' + i % period));
        break;
      }
      case 2:
        if (out.size() > 32768) {
          // Source and end advance together, so the distance stays at 32768, 32767 or 32766: with
          // 40000 bytes and a draw of 2, copying starts at 7234, which is 32766 back.
          const std::size_t from = out.size() - 32768 + next(s) % 3;
          for (std::size_t i = 0; i < 600; ++i) out.push_back(out[from + i]);
        }
        break;
      default: out.push_back(static_cast<std::uint8_t>(next(s))); break;
    }
  }
  out.resize(size);
  return out;
}

}  // namespace

Bytes random_bytes(std::size_t size, std::uint64_t seed) {
  Bytes out(size);
  // Keeps the state from being zero; seeds 42 and 43 therefore give the same bytes.
  std::uint64_t s = seed | 1;
  for (auto& b : out) b = static_cast<std::uint8_t>(next(s) >> 24);
  return out;
}

Bytes source_text() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TAVRIN_SOURCE_DIR) / "lib")) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

const std::vector<Sample>& corpus() {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> s;
    // Tests also pick samples by index, 0 for the sources and 1 for the prose, so this order
    // matters to them.
    s.push_back({"sources", source_text()});
    s.push_back({"prose", prose(300000)});
    s.push_back({"records", records(300000)});
    s.push_back({"random", random_bytes(200000, 42)});
    s.push_back({"repetitive", repetitive(400000)});
    return s;
  }();
  return samples;
}

Bytes zlib_deflate(std::span<const std::uint8_t> data, int level, int strategy, int window_bits, int mem_level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -window_bits, mem_level, strategy);
  // Room for the worst case, so that a single Z_FINISH call completes the stream.
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> stream, std::size_t capacity) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out(capacity);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  // Bytes after the final block do not prevent Z_STREAM_END. A full buffer or a cut input does,
  // and the partial output is then dropped.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace zip_test
