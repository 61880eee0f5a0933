/*
 * Supplies the tests with input and a place to work: fixture files as bytes, archives built from
 * parts, minimal content.xml text, a temporary directory and a way to run commands. Archives come
 * in two kinds, one from the library's own writer and one laid out byte by byte, so that a test
 * can state header values the writer would not produce. The bit writer serves the hand-built
 * deflate stream, whose result can be the data of such an entry. Most helpers report failure by an
 * empty or negative result, not by an exception.
 */
#include "support.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "zip/archive.h"
#include "zip/crc32.h"

namespace udf_io_test {

namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The view points into the bytes and is valid only while they live unchanged.
std::string_view text_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

static fs::path fixture_dir() { return fs::path(TAVRIN_TEST_DATA_DIR) / "udf"; }

// A file that cannot be opened gives empty bytes, so a wrong name shows up later as a parse error.
Bytes fixture(const std::string& name) {
  std::ifstream in(fixture_dir() / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fixture_dir()))
    if (entry.path().extension() == ".udf") names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes archive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::ArchiveWriter writer;
  for (const auto& [name, data] : entries) {
    // One refused entry gives up the whole archive, so a test never gets a partial one.
    if (!writer.add(name, bytes_of(data)).ok()) return {};
  }
  return std::move(writer.finish()).value_or(Bytes{});
}

namespace {

// Zip numbers are little-endian: 0x0102 is written as 02 01.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Bits in deflate's order: fields from the lowest bit up, Huffman codes
// from their highest bit.
class BitWriter {
 public:
  void field(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  Bytes finish() {
    // The last byte is padded with zero bits, as current_ starts from 0 each time.
    if (used_ != 0) out_.push_back(current_);
    return std::move(out_);
  }

 private:
  void bit(std::uint32_t b) {
    // The first bit lands in the lowest place: 1, 0, 1 gives 0x05.
    current_ = static_cast<std::uint8_t>(current_ | b << used_);
    if (++used_ == 8) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  Bytes out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

}  // namespace

Bytes raw_archive(const std::vector<RawEntry>& entries) {
  Bytes out;
  std::vector<std::uint32_t> offsets;
  for (const RawEntry& e : entries) {
    // Taken before the header is written, since the directory must point at its first byte. A
    // header is 30 bytes plus the name, so after a one-letter name and 2 bytes of data the next
    // offset is 33.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x21);
    // Checksum and unpacked size are copied from the entry unchecked, so a test can make them
    // disagree with the data; only the packed size is measured.
    put32(out, e.crc32);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, e.crc32);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, offsets[i]);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  // Measured before the end record is added, which must not count.
  const auto directory_size = static_cast<std::uint32_t>(out.size() - directory);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, directory_size);
  put32(out, directory);
  put16(out, 0);
  return out;
}

// For a size of 600: one literal, two copies reaching 517, then 83 literals. The first literal is
// needed because a copy at distance 1 repeats the byte before it.
Bytes zero_bomb(std::uint64_t size) {
  // One block with the fixed code: the literal 0, then copies of 258 bytes
  // at distance 1 (length code 285, eight bits; distance code 0, five bits).
  BitWriter bits;
  bits.field(1, 1);  // final block
  bits.field(1, 2);  // fixed Huffman code
  bits.code(0x30, 8);  // literal 0
  std::uint64_t produced = 1;
  while (produced + 258 <= size) {
    bits.code(0xC5, 8);
    bits.code(0, 5);
    produced += 258;
  }
  while (produced < size) {
    bits.code(0x30, 8);
    ++produced;
  }
  bits.code(0, 7);  // end of block
  return bits.finish();
}

// Nothing is escaped: the text must not contain "]]>", and elements and extra go in as markup.
std::string content_xml(std::string_view text, std::string_view elements, std::string_view extra) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n<content><![CDATA[";
  out += text;
  out += "]]></content>\n<elements resolver=\"hvl-default\">\n";
  out += elements;
  out += "</elements>\n";
  out += extra;
  out += "</template>\n";
  return out;
}

Scratch::Scratch() {
  // A writable array, because mkdtemp replaces the X's in place.
  char name[] = "/tmp/tavrin-udf-XXXXXX";
  dir_ = mkdtemp(name);
}

Scratch::~Scratch() { fs::remove_all(dir_); }

fs::path Scratch::write(const std::string& name, std::string_view bytes) const {
  const fs::path path = dir_ / name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The status is -1 if the command could not be started or did not exit normally. Output is read to
// its end before pclose, so the command is not left blocked on a full pipe.
ToolRun run_tool(const std::string& command) {
  ToolRun result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace udf_io_test
