/*
 * Reads a call's body, which holds either JSON text or bytes, and builds the replies that handlers
 * return. Asking the body for the form it does not hold gives an empty view, not an error. The
 * value builders write JSON text and pass it to json(), while bytes and errors get a kind of their
 * own.
 */
#include "bridge/call.h"

#include "base/utf8.h"
#include "bridge/json_writer.h"

namespace tavrin_app {

std::string_view Body::json_text() const {
  const auto* text = std::get_if<std::string>(&data_);
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

// The span points into the body and is valid only while the body lives.
std::span<const std::uint8_t> Body::byte_view() const {
  const auto* data = std::get_if<std::vector<std::uint8_t>>(&data_);
  return data != nullptr ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>();
}

Reply Reply::of_bool(bool value) { return json(value ? "true" : "false"); }

Reply Reply::of_int(std::int64_t value) {
  std::string text;
  json::append_s64(text, value);
  return json(std::move(text));
}

Reply Reply::of_uint(std::uint64_t value) {
  std::string text;
  json::append_u64(text, value);
  return json(std::move(text));
}

Reply Reply::of_text(std::string_view value) {
  std::string text;
  json::append_string(text, value);
  return json(std::move(text));
}

Reply Reply::of_optional_text(const std::optional<std::string>& value) { return value ? of_text(*value) : null(); }

Reply Reply::bytes(std::vector<std::uint8_t> data) {
  Reply reply(Kind::Bytes, std::string());
  reply.bytes_ = std::move(data);
  return reply;
}

// Text that is not valid UTF-8 is rebuilt scalar by scalar.
Reply Reply::error(std::string_view message) {
  if (base::is_valid_utf8(message)) return Reply(Kind::Error, std::string(message));
  std::string clean;
  clean.reserve(message.size());
  std::size_t pos = 0;
  while (pos < message.size()) base::append_utf8(clean, base::next_scalar(message, pos));
  return Reply(Kind::Error, std::move(clean));
}

}  // namespace tavrin_app
