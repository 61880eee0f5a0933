// The reader of the helper's answers on any bytes, fed in pieces whose sizes
// the input chooses: the outcome and the pixels are those of reading the
// same bytes at once, and a picture is exactly the bytes after the header.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emf/protocol.h"

using tavrin_app::emf_protocol::AnswerReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Small pictures, so that whole answers are within reach.
  const std::uint32_t w = 1 + data[0] % 8, h = 1 + data[1] % 8;
  const std::uint8_t step_seed = data[2];
  const std::span<const std::uint8_t> answer(data + 3, size - 3);

  std::vector<std::uint8_t> whole_pixels(std::size_t{w} * h * 3, 0xAB);
  AnswerReader whole(w, h, whole_pixels);
  const AnswerReader::State expected = whole.feed(answer);

  std::vector<std::uint8_t> piece_pixels(whole_pixels.size(), 0xAB);
  AnswerReader pieces(w, h, piece_pixels);
  std::size_t at = 0, step = 1 + step_seed % 23;
  while (at < answer.size()) {
    // Half of the rounds receive straight into the reader's buffers.
    std::size_t n = std::min(step, answer.size() - at);
    if (step % 2 == 0) {
      const auto into = pieces.next();
      n = std::min(n, into.size());
      if (n == 0) {
        pieces.feed(answer.subspan(at, 1));
        n = 1;
      } else {
        std::memcpy(into.data(), answer.data() + at, n);
        pieces.advance(n);
      }
    } else {
      pieces.feed(answer.subspan(at, n));
    }
    at += n;
    step = 1 + (step * 7 + 3) % 29;
  }
  if (pieces.state() != expected) std::abort();

  const std::size_t full = 16 + whole_pixels.size();
  if (expected == AnswerReader::State::picture) {
    if (answer.size() != full || whole_pixels != piece_pixels) std::abort();
    if (!std::equal(whole_pixels.begin(), whole_pixels.end(), answer.begin() + 16)) std::abort();
  }
  if (expected == AnswerReader::State::refused && answer.size() != 16) std::abort();
  if (expected == AnswerReader::State::reading && answer.size() >= full) std::abort();
  return 0;
}
