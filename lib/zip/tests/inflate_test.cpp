/*
 * Checks the decoder on streams zlib wrote, on streams assembled bit by bit to break or keep one
 * rule, and on real streams with flipped bits. The run() helper decodes into a fixed buffer and
 * returns the result together with the bytes produced; for crafted and damaged input, zlib's
 * verdict is compared with ours. BitStream writes the crafted streams, while canonical() and
 * lengths_for() supply the codes of dynamic blocks. The last two tests turn to inflate_to_vector,
 * which takes a size hint and a limit instead of a buffer.
 */
#include "zip/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "corpus.h"

namespace {

using zip::InflateStatus;
using zip::OutputFill;
using zip_test::Bytes;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Our inflate with a buffer of `capacity` bytes.
std::pair<zip::Inflated, Bytes> run(const Bytes& stream, std::size_t capacity,
                                    OutputFill fill = OutputFill::at_most) {
  Bytes out(capacity);
  const zip::Inflated r = zip::inflate(stream, out, fill);
  // Cutting to the reported count means that comparing the bytes checks out_used as well.
  out.resize(r.out_used);
  return {r, out};
}

// zlib's streams, with every parameter that changes their shape, decode to
// the original on every sample.
TEST(Inflate, ReadsEveryKindOfZlibStream) {
  struct Setting {
    int level, strategy, window_bits, mem_level;
  };
  // Level 0 gives stored blocks, Z_FIXED the fixed codes, Z_HUFFMAN_ONLY literals without matches
  // and Z_RLE matches at distance one only. The last row, with a 512-byte window and the least
  // memory, gives short distances and many small blocks, each with its own header.
  const Setting settings[] = {
      {0, Z_DEFAULT_STRATEGY, 15, 8}, {1, Z_DEFAULT_STRATEGY, 15, 8}, {3, Z_DEFAULT_STRATEGY, 15, 8},
      {6, Z_DEFAULT_STRATEGY, 15, 8}, {9, Z_DEFAULT_STRATEGY, 15, 9}, {6, Z_FILTERED, 15, 8},
      {6, Z_HUFFMAN_ONLY, 15, 8},     {6, Z_RLE, 15, 8},              {6, Z_FIXED, 15, 8},
      {6, Z_DEFAULT_STRATEGY, 9, 1},
  };
  for (const auto& sample : zip_test::corpus()) {
    for (const auto& s : settings) {
      const Bytes stream = zip_test::zlib_deflate(sample.bytes, s.level, s.strategy, s.window_bits, s.mem_level);
      const auto [r, out] = run(stream, sample.bytes.size(), OutputFill::exact);
      ASSERT_EQ(r.status, InflateStatus::ok) << sample.name << " level " << s.level << " strategy " << s.strategy;
      EXPECT_EQ(r.in_used, stream.size());
      EXPECT_TRUE(out == sample.bytes) << sample.name << " level " << s.level;
    }
  }
}

// Flushes leave empty stored blocks and non-final blocks mid-stream.
TEST(Inflate, ReadsStreamsWithFlushPoints) {
  const Bytes& data = zip_test::corpus()[0].bytes;
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The flushes add markers of their own to the stream; the extra 1024 bytes leave room for them.
  Bytes stream(deflateBound(&z, data.size()) + 1024);
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  const std::size_t third = data.size() / 3;
  // A sync flush keeps the window, so later matches may reach back across it; a full flush clears
  // it. Z_FINISH writes the final block.
  const int flushes[] = {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_FINISH};
  for (int i = 0; i < 3; ++i) {
    z.next_in = const_cast<Bytef*>(data.data() + i * third);
    // The last piece takes the remainder: 1000 bytes would be fed as 333, 333 and 334.
    z.avail_in = static_cast<uInt>(i == 2 ? data.size() - 2 * third : third);
    deflate(&z, flushes[i]);
  }
  stream.resize(z.total_out);
  deflateEnd(&z);
  const auto [r, out] = run(stream, data.size(), OutputFill::exact);
  ASSERT_EQ(r.status, InflateStatus::ok);
  EXPECT_TRUE(out == data);
}

TEST(Inflate, ReportsEachOfItsFourOutcomes) {
  const Bytes data = zip_test::source_text();
  for (const int level : {0, 6}) {  // the stored and the Huffman paths
    const Bytes stream = zip_test::zlib_deflate(data, level);
    EXPECT_EQ(run(stream, data.size(), OutputFill::exact).first.status, InflateStatus::ok);
    // One byte left unfilled is an error under exact but fine under at_most, where out_used tells
    // the true length.
    EXPECT_EQ(run(stream, data.size() + 1, OutputFill::exact).first.status, InflateStatus::short_output);
    const auto [larger, out] = run(stream, data.size() + 100, OutputFill::at_most);
    EXPECT_EQ(larger.status, InflateStatus::ok);
    EXPECT_EQ(larger.out_used, data.size());
    // One byte too few has to be told apart from bad data, so that a caller knows a larger buffer
    // would help.
    EXPECT_EQ(run(stream, data.size() - 1).first.status, InflateStatus::no_space);
    EXPECT_EQ(run(stream, 0).first.status, InflateStatus::no_space);

    // Bytes after the stream are not part of it.
    Bytes padded = stream;
    padded.insert(padded.end(), {0xFF, 0x00, 0x12});
    const auto [trailing, _] = run(padded, data.size());
    EXPECT_EQ(trailing.status, InflateStatus::ok);
    // in_used is where a caller finds whatever follows the stream, so the three added bytes must
    // not be counted.
    EXPECT_EQ(trailing.in_used, stream.size());
  }
}

// A stream cut anywhere is bad data, never output that merely looks short.
TEST(Inflate, EveryTruncationIsBadData) {
  const Bytes data(zip_test::corpus()[1].bytes.begin(), zip_test::corpus()[1].bytes.begin() + 3000);
  for (const int level : {0, 1, 6}) {
    const Bytes stream = zip_test::zlib_deflate(data, level);
    // Runs from empty input to all but the last byte. The ten spare bytes of output below rule out
    // a lack of space as the reason for a failure.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(run(prefix, data.size() + 10).first.status, InflateStatus::bad_data) << "cut at " << cut;
    }
  }
}

// Streams written bit by bit, first bit lowest.
class BitStream {
 public:
  BitStream& bits(std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) push(static_cast<unsigned>((value >> i) & 1));
    return *this;
  }
  // A Huffman code, its most significant bit sent first.
  BitStream& code(std::uint32_t code, unsigned length) {
    // The opposite order to bits(): code(6, 3) sends 1, 1, 0, where bits(6, 3) sends 0, 1, 1. The
    // test comes before the decrement, so the unsigned counter ends cleanly after bit 0.
    for (unsigned i = length; i-- > 0;) push((code >> i) & 1);
    return *this;
  }
  // Stored blocks need this between their header and their length field; on a byte boundary it
  // adds nothing.
  BitStream& align() {
    while (count_ % 8 != 0) push(0);
    return *this;
  }
  BitStream& byte(std::uint8_t b) { return bits(b, 8); }
  BitStream& header(bool final_block, unsigned type) { return bits(final_block, 1).bits(type, 2); }

  // Fixed-code symbols.
  BitStream& fixed(unsigned symbol) {
    // Example: header(true, 1) sends 1, 1, 0; 'a' is 97, so its code is 0x30 + 97 = 0x91 in eight
    // bits; symbol 256 is seven zero bits. Those 18 bits make the bytes 4B 04 00. Symbols 286 and
    // 287 have codes here too, though the format gives them no meaning, which lets a test send
    // them.
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  BitStream& fixed_distance(unsigned symbol) { return code(symbol, 5); }

  // A dynamic header whose code-length code gives symbols 0-12 four bits
  // and 13-18 five (a complete code), sending every length plainly.
  BitStream& dynamic_header(std::size_t num_litlen, std::size_t num_dist) {
    // The header stores the counts less their minimum, so callers must pass at least 257 and 1 or
    // the subtraction wraps. Counts of 257 and 1 are both sent as 0.
    bits(static_cast<std::uint32_t>(num_litlen - 257), 5).bits(static_cast<std::uint32_t>(num_dist - 1), 5);
    bits(19 - 4, 4);
    static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // Thirteen codes of four bits and six of five fill the code space exactly: 13/16 + 6/32 = 1.
    // The lengths go out in the order the format prescribes, not by symbol.
    for (unsigned s : kOrder) bits(s <= 12 ? 4 : 5, 3);
    return *this;
  }
  BitStream& dynamic(const std::vector<std::uint8_t>& litlen, const std::vector<std::uint8_t>& dist) {
    dynamic_header(litlen.size(), dist.size());
    // The format treats both lists as one run of lengths, with nothing between them.
    for (const auto* lengths : {&litlen, &dist})
      for (std::uint8_t len : *lengths) precode(len);
    return *this;
  }
  // A code-length symbol under the code of dynamic().
  BitStream& precode(unsigned symbol) { return symbol <= 12 ? code(symbol, 4) : code(26 + symbol - 13, 5); }

  Bytes bytes() const { return bytes_; }

 private:
  void push(unsigned bit) {
    // A new byte starts as zero, so the unused high bits of the last byte are zero padding.
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | bit << (count_ % 8));
    ++count_;
  }
  Bytes bytes_;
  std::size_t count_ = 0;
};

// Canonical codes for given lengths, to write symbols of a dynamic block.
std::vector<std::uint32_t> canonical(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size());
  std::uint32_t code = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    // Codes of one length are numbered in symbol order, and the shift moves on to the next length.
    // With lengths 2 for 'a', 2 for 256 and 1 for 257, symbol 257 gets 0, 'a' gets 10 and 256 gets
    // 11 in binary. Unused symbols keep code 0, which must not be written.
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

// Symbols not named get length 0, meaning unused. n must be greater than the largest symbol, as
// the index is not checked.
std::vector<std::uint8_t> lengths_for(std::initializer_list<std::pair<unsigned, std::uint8_t>> set, std::size_t n) {
  std::vector<std::uint8_t> v(n, 0);
  for (auto [s, len] : set) v[s] = len;
  return v;
}

// Streams that each break (or just keep) one rule; zlib decides the same.
TEST(Inflate, CraftedStreamsAgreeWithZlib) {
  // A small dynamic code: 'a' and end-of-block two bits, length 3 one bit.
  const auto litlen = lengths_for({{'a', 2}, {256, 2}, {257, 1}}, 258);
  const auto lit_codes = canonical(litlen);
  auto dynamic_block = [&](const std::vector<std::uint8_t>& dist) {
    BitStream s;
    s.header(true, 2).dynamic(litlen, dist);
    s.code(lit_codes['a'], 2).code(lit_codes[257], 1);
    // With {0} there is no distance code to send, so the end-of-block bits stand where a distance
    // is due. With {1} the match copies three bytes from distance one, turning "a" into "aaaa".
    if (dist[0] != 0) s.code(canonical(dist)[0], dist[0]);
    // code() returns a reference to the local s, but the lambda's deduced return type is a plain
    // BitStream, so the caller gets a copy.
    return s.code(lit_codes[256], 2);
  };

  struct Case {
    const char* name;
    Bytes stream;
    InflateStatus expect;
    // Compared only when the stream should be accepted; the rejected cases leave it empty.
    std::string output;
  };
  // The numbers behind some cases: 0xFFFC is the complement of 3. Symbol 257 means length 3 and
  // distance symbol 1 means two back, so "ab" grows to "ababa", while after a lone 'a' it reaches
  // too far. Symbol 284 starts at 227, and 31 extra makes 258, plus the first 'x' 259. The
  // trailing bits(0, 40) keep the input from simply running out before the broken rule is met.
  const Case cases[] = {
      {"stored block", BitStream().header(true, 0).align().bits(3, 16).bits(0xFFFC, 16).byte('a').byte('b').byte('c').bytes(),
       InflateStatus::ok, "abc"},
      {"stored length and its complement disagree",
       BitStream().header(true, 0).align().bits(3, 16).bits(0xFFFD, 16).byte('a').byte('b').byte('c').bytes(),
       InflateStatus::bad_data, ""},
      {"stored bytes cut off", BitStream().header(true, 0).align().bits(5, 16).bits(0xFFFA, 16).byte('a').bytes(),
       InflateStatus::bad_data, ""},
      {"reserved block type", BitStream().header(true, 3).bits(0, 13).bytes(), InflateStatus::bad_data, ""},
      {"fixed literal", BitStream().header(true, 1).fixed('a').fixed(256).bytes(), InflateStatus::ok, "a"},
      {"match reaching before the output",
       BitStream().header(true, 1).fixed('a').fixed(257).fixed_distance(1).fixed(256).bytes(), InflateStatus::bad_data, ""},
      {"match reaching exactly to the start",
       BitStream().header(true, 1).fixed('a').fixed('b').fixed(257).fixed_distance(1).fixed(256).bytes(),
       InflateStatus::ok, "ababa"},
      {"length 258 spelled with symbol 284",
       BitStream().header(true, 1).fixed('x').fixed(284).bits(31, 5).fixed_distance(0).fixed(256).bytes(),
       InflateStatus::ok, std::string(259, 'x')},
      {"literal/length symbol 286", BitStream().header(true, 1).fixed(286).fixed(256).bytes(), InflateStatus::bad_data, ""},
      {"distance symbol 30",
       BitStream().header(true, 1).fixed('a').fixed(257).fixed_distance(30).fixed(256).bytes(), InflateStatus::bad_data, ""},
      {"no final block", BitStream().header(false, 1).fixed('a').fixed(256).bytes(), InflateStatus::bad_data, ""},
      {"287 literal/length codes", BitStream().header(true, 2).bits(30, 5).bits(0, 5).bits(15, 4).bits(0, 40).bytes(),
       InflateStatus::bad_data, ""},
      {"31 distance codes", BitStream().header(true, 2).bits(0, 5).bits(30, 5).bits(15, 4).bits(0, 40).bytes(),
       InflateStatus::bad_data, ""},
      {"code-length code over-subscribed",
       BitStream().header(true, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(1, 3).bits(1, 3).bits(1, 3).bits(0, 3).bits(0, 40).bytes(),
       InflateStatus::bad_data, ""},
      {"code-length code incomplete",
       BitStream().header(true, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(1, 3).bits(0, 9).bits(0, 40).bytes(),
       InflateStatus::bad_data, ""},
      {"repeat with no length before it",
       BitStream().header(true, 2).dynamic_header(257, 1).precode(16).bits(0, 2).bits(0, 40).bytes(),
       InflateStatus::bad_data, ""},
      {"repeat past the last length",  // 276 zeros where 258 lengths are due
       BitStream().header(true, 2).dynamic_header(257, 1).precode(18).bits(127, 7).precode(18).bits(127, 7).bytes(),
       InflateStatus::bad_data, ""},
      {"no end-of-block code",
       BitStream().header(true, 2).dynamic(lengths_for({{'a', 1}, {'b', 1}}, 257), {1}).bytes(), InflateStatus::bad_data, ""},
      {"literal/length code over-subscribed",
       BitStream().header(true, 2).dynamic(lengths_for({{'a', 1}, {'b', 1}, {256, 1}}, 257), {1}).bytes(),
       InflateStatus::bad_data, ""},
      {"literal/length code incomplete",
       BitStream().header(true, 2).dynamic(lengths_for({{'a', 2}, {256, 2}}, 257), {0}).code(0, 2).code(1, 2).bytes(),
       InflateStatus::bad_data, ""},
      {"only a one-bit end-of-block code",
       BitStream().header(true, 2).dynamic(lengths_for({{256, 1}}, 257), {0}).code(0, 1).bytes(), InflateStatus::ok, ""},
      {"empty distance code used", dynamic_block({0}).bytes(), InflateStatus::bad_data, ""},
      {"single one-bit distance code", dynamic_block({1}).bytes(), InflateStatus::ok, "aaaa"},
      {"incomplete distance code of two codes", dynamic_block({2, 2}).bytes(), InflateStatus::bad_data, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& stream = c.stream;
    const auto [r, out] = run(stream, 1000);
    EXPECT_EQ(r.status, c.expect);
    if (c.expect == InflateStatus::ok) {
      EXPECT_EQ(text_of(out), c.output);
    }
    const auto z = zip_test::zlib_inflate(stream, 1000);
    // Holds the table itself to zlib's verdict, so a wrong expectation fails here even if our
    // decoder shares it.
    EXPECT_EQ(z.has_value(), c.expect == InflateStatus::ok);
    if (z && r.status == InflateStatus::ok) {
      EXPECT_TRUE(*z == out);
    }
  }
}

// Random damage to real streams: zlib and we accept and reject the same
// streams, and agree on what the accepted ones hold.
TEST(Inflate, DamagedStreamsAgreeWithZlib) {
  const Bytes& text = zip_test::corpus()[1].bytes;
  const Bytes data(text.begin(), text.begin() + 4000);
  std::uint64_t s = 12345;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  int accepted = 0;
  for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const Bytes stream = zip_test::zlib_deflate(data, 6, strategy);
    for (int round = 0; round < 1500; ++round) {
      Bytes damaged = stream;
      const int flips = 1 + static_cast<int>(next() % 3);
      for (int f = 0; f < flips; ++f) {
        // Bit 19, for example, is bit 3 of byte 2. The same bit can be drawn twice, which restores
        // it.
        const std::size_t bit = next() % (8 * damaged.size());
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      // Damage can make a stream decode to more than the original. Both decoders get the same
      // limit, so running out of room counts as a rejection for both.
      const std::size_t capacity = 3 * data.size();
      const auto [r, out] = run(damaged, capacity);
      const auto z = zip_test::zlib_inflate(damaged, capacity);
      ASSERT_EQ(r.status == InflateStatus::ok, z.has_value()) << "round " << round;
      if (z) {
        ++accepted;
        ASSERT_TRUE(*z == out);
      }
    }
  }
  // Without an accepted stream the loop would have compared no output at all.
  EXPECT_GT(accepted, 0);
}

TEST(InflateToVector, GrowsPastAFalseHintButNotPastTheLimit) {
  const Bytes data = zip_test::source_text();
  const Bytes stream = zip_test::zlib_deflate(data, 6);
  // No hint, one far too small, the exact size and one of 2^40 bytes; the limit has to keep the
  // last from deciding the allocation.
  for (const std::size_t hint : {std::size_t{0}, std::size_t{10}, data.size(), std::size_t{1} << 40}) {
    const auto out = zip::inflate_to_vector(stream, hint, data.size());
    ASSERT_TRUE(out.ok()) << hint;
    EXPECT_TRUE(*out == data);
    // The result must carry no spare capacity, whichever way the buffer reached its size.
    EXPECT_EQ(out->capacity(), data.size()) << hint;
  }
  // The hint is right but the limit is one byte short, so the limit must win.
  const auto capped = zip::inflate_to_vector(stream, data.size(), data.size() - 1);
  ASSERT_FALSE(capped.ok());
  EXPECT_NE(capped.error().find("sınırını aşıyor"), std::string::npos);
  // The first three bits are all ones: a final block of the reserved type 3, refused before any
  // output.
  const Bytes garbage = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(zip::inflate_to_vector(garbage, 100, 1000).error(), "bozuk deflate verisi");
}

// A buffer that fills goes on growing where decoding stopped: in a stored
// block, after a literal, inside a match. Small hints stop the stream at
// many such places on every kind of sample.
TEST(InflateToVector, GoesOnWhereTheBufferFilled) {
  for (const auto& sample : zip_test::corpus()) {
    for (const int level : {0, 1, 6, 9}) {
      const Bytes stream = zip_test::zlib_deflate(sample.bytes, level);
      for (const std::size_t hint : {std::size_t{1}, std::size_t{257}, std::size_t{70001}}) {
        // The limit is the exact size, so growth may reach it but has no room to overshoot.
        const auto out = zip::inflate_to_vector(stream, hint, sample.bytes.size());
        ASSERT_TRUE(out.ok()) << sample.name << " level " << level << " hint " << hint;
        ASSERT_TRUE(*out == sample.bytes) << sample.name << " level " << level << " hint " << hint;
        EXPECT_EQ(out->capacity(), out->size());
      }
    }
  }
}

}  // namespace
