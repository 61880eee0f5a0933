// Any bytes as a deflate stream: our inflate and zlib's accept the same
// streams and give the same output. The same bytes as data: deflate at the
// level named by the first byte and inflate give them back.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "zip/deflate.h"
#include "zip/inflate.h"

namespace {

bool zlib_inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  // Room for what the input could possibly expand to, up to a bound that
  // keeps runs fast.
  const std::size_t capacity = std::min<std::size_t>(1 << 16, 1032 * size + 258);

  std::vector<std::uint8_t> ours(capacity);
  const zip::Inflated r = zip::inflate(in, ours);
  ours.resize(r.out_used);
  std::vector<std::uint8_t> reference(capacity);
  const bool zlib_ok = zlib_inflate(in, reference);
  if ((r.status == zip::InflateStatus::ok) != zlib_ok) std::abort();
  if (zlib_ok && (ours != reference || r.in_used > size)) std::abort();

  const int level = size == 0 ? 6 : data[0] % 10;
  const std::vector<std::uint8_t> stream = zip::deflate(in, level);
  std::vector<std::uint8_t> back(size);
  const zip::Inflated round = zip::inflate(stream, back, zip::OutputFill::exact);
  if (round.status != zip::InflateStatus::ok || round.in_used != stream.size()) std::abort();
  if (size > 0 && !std::equal(back.begin(), back.end(), data)) std::abort();
  std::vector<std::uint8_t> by_zlib(size + 1);
  if (!zlib_inflate(stream, by_zlib) || by_zlib.size() != size) std::abort();
  return 0;
}
