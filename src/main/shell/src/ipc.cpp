/*
 * Translates between web-style requests and commands: ipc_call_of picks the command name out of a
 * request or declines it, and ipc_answer turns a command's reply into status, headers and body.
 */
#include "shell/ipc.h"

#include <memory>

namespace tavrin_app {
namespace {

// Borrows the string's memory, so the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Wider than ipc_call_of: "ipc" and "ipc/a/b" count as ipc paths here, though neither names a
// command there.
bool is_ipc_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path.starts_with("ipc/") || path == "ipc";
}

std::optional<IpcCall> ipc_call_of(std::string_view method, std::string_view path_with_query,
                                   std::optional<std::string_view> referer, std::string_view page_prefix) {
  if (method != "POST") return std::nullopt;
  if (!referer || !referer->starts_with(page_prefix)) return std::nullopt;
  // "/ipc/file_exists?json" gives the name "file_exists" with the JSON flag set. The query has to
  // be exactly "json"; "json=1" leaves the flag off.
  const std::size_t query_at = path_with_query.find('?');
  std::string_view path = path_with_query.substr(0, query_at);
  const std::string_view query =
      query_at == std::string_view::npos ? std::string_view() : path_with_query.substr(query_at + 1);
  while (path.starts_with('/')) path.remove_prefix(1);
  if (!path.starts_with("ipc/")) return std::nullopt;
  path.remove_prefix(4);
  if (path.empty() || path.find('/') != std::string_view::npos) return std::nullopt;
  return IpcCall{std::string(path), query == "json"};
}

SchemeAnswer ipc_answer(Reply reply) {
  SchemeAnswer answer;
  // The body is a view into the reply, so shared ownership keeps the reply alive as long as the
  // body, without copying large results.
  const auto held = std::make_shared<const Reply>(std::move(reply));
  switch (held->kind()) {
    case Reply::Kind::Json:
      answer.status = 200;
      answer.headers.emplace_back("Content-Type", "application/json");
      answer.body = AnswerBody::shared(held, bytes_of(held->text()));
      break;
    case Reply::Kind::Bytes:
      answer.status = 200;
      answer.headers.emplace_back("Content-Type", "application/octet-stream");
      answer.body = AnswerBody::shared(held, held->byte_data());
      break;
    case Reply::Kind::Error:
      answer.status = 422;
      answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
      answer.body = AnswerBody::shared(held, bytes_of(held->text()));
      break;
  }
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

SchemeAnswer ipc_refused() {
  SchemeAnswer answer;
  answer.status = 403;
  return answer;
}

}  // namespace tavrin_app
