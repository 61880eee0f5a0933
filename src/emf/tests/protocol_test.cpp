/*
 * Builds answers byte by byte and checks which state AnswerReader reaches and which pixels it
 * leaves in the caller's buffer. One helper encodes an answer, another delivers it through feed in
 * pieces of a chosen length, and the last test fills the reader's own buffers through next and
 * advance. The reader is told the expected size beforehand, so the header of an answer can
 * contradict it.
 */
#include "emf/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tavrin_app::emf_protocol::AnswerReader;
using State = AnswerReader::State;

std::vector<std::uint8_t> answer(const char* magic, std::uint32_t status, std::uint32_t w, std::uint32_t h,
                                 std::size_t pixel_bytes) {
  std::vector<std::uint8_t> a(magic, magic + 4);
  // Least significant byte first; with the magic this makes a header of 16 bytes.
  for (std::uint32_t v : {status, w, h}) {
    for (int i = 0; i < 4; ++i) a.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Neighbouring bytes differ (1, 8, 15, ...), so a pixel byte lost or shifted by one shows in a
  // comparison.
  for (std::size_t i = 0; i < pixel_bytes; ++i) a.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return a;
}

State read_all(const std::vector<std::uint8_t>& bytes, std::uint32_t w, std::uint32_t h,
               std::vector<std::uint8_t>& pixels, std::size_t piece) {
  // Sized by the expected picture, not by what the answer's header claims.
  pixels.assign(std::size_t{w} * h * 3, 0);
  AnswerReader reader(w, h, pixels);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  return reader.state();
}

TEST(AnswerReader, ReadsAnAnswerInPiecesOfAnySize) {
  const auto whole = answer("EMFA", 0, 3, 2, 18);
  // The answer has 34 bytes: 5 straddles the end of the header, 16 stops exactly there, 17 brings
  // one pixel byte along, and 1000 delivers everything at once.
  for (std::size_t piece : {1u, 5u, 16u, 17u, 1000u}) {
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(read_all(whole, 3, 2, pixels, piece), State::picture) << piece;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), whole.begin() + 16)) << piece;
  }
}

TEST(AnswerReader, TellsRefusalsFromAnswersThatAreWrong) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    State state;
  } cases[] = {
      {"refused", answer("EMFA", 1, 3, 2, 0), State::refused},
      {"header only", answer("EMFA", 0, 3, 2, 0), State::reading},
      {"short", answer("EMFA", 0, 3, 2, 17), State::reading},
      {"a byte too many", answer("EMFA", 0, 3, 2, 19), State::invalid},
      {"refused, then more", answer("EMFA", 1, 3, 2, 1), State::invalid},
      {"other magic", answer("EMFQ", 0, 3, 2, 18), State::invalid},
      {"unknown status", answer("EMFA", 2, 3, 2, 18), State::invalid},
      {"another width", answer("EMFA", 0, 2, 3, 18), State::invalid},
      {"another height", answer("EMFA", 1, 3, 1, 0), State::invalid},
  };
  // Pieces of 7 split the header. The 2 × 3 answer has the same 18 pixel bytes as 3 × 2, so only
  // its header gives it away.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(read_all(c.bytes, 3, 2, pixels, 7), c.state) << c.what;
  }
}

TEST(AnswerReader, ReceivesStraightIntoItsBuffers) {
  const auto whole = answer("EMFA", 0, 1, 1, 3);
  std::vector<std::uint8_t> pixels(3, 0);
  AnswerReader reader(1, 1, pixels);
  std::size_t at = 0;
  while (reader.state() == State::reading) {
    const std::span<std::uint8_t> into = reader.next();
    ASSERT_FALSE(into.empty());
    // At most 5 bytes a turn, so the header is filled in several steps and next must offer what
    // remains of it.
    const std::size_t n = std::min<std::size_t>(into.size(), 5);
    std::copy_n(whole.begin() + at, n, into.begin());
    at += n;
    reader.advance(n);
  }
  EXPECT_EQ(reader.state(), State::picture);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(whole.end() - 3, whole.end()));
  EXPECT_TRUE(reader.next().empty());
  // Claiming more than was offered breaks the answer.
  std::vector<std::uint8_t> other(3);
  AnswerReader overrun(1, 1, other);
  // One more than the 16 bytes of the header.
  EXPECT_EQ(overrun.advance(17), State::invalid);
  // A buffer of the wrong size can hold no answer.
  std::vector<std::uint8_t> small(2);
  EXPECT_EQ(AnswerReader(1, 1, small).state(), State::invalid);
}

}  // namespace
