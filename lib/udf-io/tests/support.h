// Shared pieces of the UDF tests: archives built by hand, fixture files,
// and the independent tools (xmllint, unzip, zipinfo) run on our output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udf_model/document.h"

namespace udf_io_test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
std::string_view text_of(const Bytes& bytes);

// A fixture of tests/data/udf.
Bytes fixture(const std::string& name);
std::vector<std::string> fixture_names();

// An archive made by the ZIP layer's writer, entries in the given order.
Bytes archive(const std::vector<std::pair<std::string, std::string>>& entries);

// One entry of an archive built record by record, so that tests can give it
// any method, any declared size and a data descriptor.
struct RawEntry {
  std::string name;
  Bytes data;                // as stored (compressed for method 8)
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc32 = 0;
  std::uint32_t size = 0;  // declared uncompressed size
};
Bytes raw_archive(const std::vector<RawEntry>& entries);

// A valid raw deflate stream that inflates to `size` zero bytes while
// taking about one byte per 160 of output.
Bytes zero_bomb(std::uint64_t size);

// A minimal content.xml around the given body of `elements`.
std::string content_xml(std::string_view text, std::string_view elements, std::string_view extra = "");

// A temporary folder for files handed to other programs.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path dir_;
};

struct ToolRun {
  int status;
  std::string output;  // standard output and error together
};
ToolRun run_tool(const std::string& command);

// Single quotes around a path for the shell.
std::string quoted(const std::filesystem::path& path);

}  // namespace udf_io_test
