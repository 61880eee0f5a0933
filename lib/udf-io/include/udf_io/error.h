// The error of reading and writing UDF files: a kind for callers that react
// to it and a Turkish message that they show unchanged.
#pragma once

#include <string>
#include <string_view>

namespace udf_io {

struct UdfError {
  enum class Kind {
    Container,          // the ZIP archive or one of its entries cannot be read or written
    Xml,                // content.xml is not well-formed or lacks its structure
    UnsupportedFormat,  // format_id is missing or not a version this program reads
  };

  Kind kind;
  std::string message;

  static UdfError container(std::string message) { return {Kind::Container, std::move(message)}; }
  static UdfError xml(std::string message) { return {Kind::Xml, std::move(message)}; }
  static UdfError unsupported_format(std::string message) {
    return {Kind::UnsupportedFormat, std::move(message)};
  }

  // The form written to logs: the kind's name, then the message quoted in
  // parentheses with quotes, backslashes and control characters escaped:
  // Xml("kapanmayan <template>").
  std::string debug() const;

  bool operator==(const UdfError&) const = default;
};

std::string_view kind_name(UdfError::Kind kind);

}  // namespace udf_io
