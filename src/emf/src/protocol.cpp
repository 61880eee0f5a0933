/*
 * Builds the 20-byte request header and reads the helper's answer as a small state machine. Bytes
 * enter through next and advance, or through feed, which copies into the same spans; the first 16
 * fill the header, the rest the caller's pixels. The full header decides whether pixels are still
 * awaited. A reader never returns to reading, so each request needs a new one.
 */
#include "emf/protocol.h"

#include <algorithm>
#include <cstring>

namespace tavrin_app::emf_protocol {
namespace {

void put_u32(std::uint8_t* at, std::uint32_t v) {
  // Lowest byte first on any host: 2400 (0x0960) is stored as 60 09 00 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t u32_at(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

}  // namespace

std::array<std::uint8_t, kRequestHeaderSize> request_header(std::uint32_t width, std::uint32_t height,
                                                            std::uint64_t length) {
  std::array<std::uint8_t, kRequestHeaderSize> h{'E', 'M', 'F', 'Q'};
  put_u32(h.data() + 4, width);
  put_u32(h.data() + 8, height);
  put_u32(h.data() + 12, static_cast<std::uint32_t>(length));
  put_u32(h.data() + 16, static_cast<std::uint32_t>(length >> 32));
  return h;
}

AnswerReader::AnswerReader(std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(pixels) {
  // Multiplied in 64 bits, since 40000 × 40000 × 3 would wrap in 32 and could match a wrong buffer
  // size.
  if (pixels.size() != std::uint64_t{width} * height * 3) state_ = State::invalid;
}

std::span<std::uint8_t> AnswerReader::next() {
  if (state_ != State::reading) return {};
  // Stops at the header's end, so one receive never mixes header and pixel bytes and advance can
  // count into one total.
  if (header_got_ < header_.size()) return std::span(header_).subspan(header_got_);
  return pixels_.subspan(pixels_got_);
}

AnswerReader::State AnswerReader::advance(std::size_t received) {
  if (received == 0 || state_ != State::reading) return state_;
  if (received > next().size()) return state_ = State::invalid;
  if (header_got_ < header_.size()) {
    header_got_ += received;
    if (header_got_ == header_.size()) header_complete();
  } else {
    pixels_got_ += received;
    if (pixels_got_ == pixels_.size()) state_ = State::picture;
  }
  return state_;
}

AnswerReader::State AnswerReader::feed(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<std::uint8_t> into = next();
    // Even a finished answer turns invalid here: a refusal fed as 17 bytes completes at 16 and
    // fails on the last.
    if (into.empty()) return state_ = State::invalid;
    const std::size_t n = std::min(into.size(), bytes.size());
    std::memcpy(into.data(), bytes.data(), n);
    advance(n);
    bytes = bytes.subspan(n);
  }
  return state_;
}

void AnswerReader::header_complete() {
  const std::uint8_t* h = header_.data();
  const bool ours = std::memcmp(h, "EMFA", 4) == 0 && u32_at(h + 8) == width_ && u32_at(h + 12) == height_;
  const std::uint32_t status = u32_at(h + 4);
  if (!ours || (status != kStatusPicture && status != kStatusRefused)) {
    state_ = State::invalid;
  } else if (status == kStatusRefused) {
    state_ = State::refused;
  } else if (pixels_.empty()) {
    // With no pixels to come, advance would never reach this state.
    state_ = State::picture;
  }
}

}  // namespace tavrin_app::emf_protocol
