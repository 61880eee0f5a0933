// What the editor and the EMF helper program (tavrin-emf) say to each other
// over the helper's standard input and output, one picture at a time.
//
// Request: "EMFQ", the bitmap width and height (u32 each, 1 to 2400), the
// metafile's length (u64, below 4 GiB), then the metafile's bytes.
// Answer: "EMFA", a status (u32: 0 a picture follows, 1 refused), the width
// and height of the request echoed (u32 each), then for a picture exactly
// width × height × 3 bytes: rows top down, each pixel red, green, blue.
// All numbers little-endian. The helper reads every request whole before it
// answers, so neither side can block the other for good.
//
// The helper keeps its own copy of these numbers (it is a separate program
// under another licence); the session tests hold the two together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin_app::emf_protocol {

inline constexpr std::size_t kRequestHeaderSize = 20;
inline constexpr std::size_t kAnswerHeaderSize = 16;
inline constexpr std::uint32_t kStatusPicture = 0;
inline constexpr std::uint32_t kStatusRefused = 1;

std::array<std::uint8_t, kRequestHeaderSize> request_header(std::uint32_t width, std::uint32_t height,
                                                            std::uint64_t length);

// Reads one answer as it arrives, in pieces of any size. The picture's
// bytes go straight into the caller's buffer of width × height × 3 bytes;
// nothing is copied twice and nothing is allocated.
class AnswerReader {
 public:
  enum class State {
    reading,  // wants more bytes
    picture,  // complete: the buffer holds the picture
    refused,  // complete: the helper could not render this metafile
    invalid,  // not an answer to this request, or bytes past its end
  };

  AnswerReader(std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> pixels);

  State state() const { return state_; }

  // Where the next bytes of the answer belong: receive into this span (or a
  // prefix of it) and report the count with `advance`. Empty once the answer
  // is complete or invalid.
  std::span<std::uint8_t> next();
  State advance(std::size_t received);

  // The same for bytes held elsewhere: copies them in. Bytes beyond the
  // answer's end make it invalid.
  State feed(std::span<const std::uint8_t> bytes);

 private:
  void header_complete();

  std::uint32_t width_;
  std::uint32_t height_;
  std::span<std::uint8_t> pixels_;
  std::array<std::uint8_t, kAnswerHeaderSize> header_{};
  std::size_t header_got_ = 0;
  std::size_t pixels_got_ = 0;
  State state_ = State::reading;
};

}  // namespace tavrin_app::emf_protocol
