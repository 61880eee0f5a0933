/*
 * Checks the ZIP writer and reader against each other and against the zip, unzip, zipinfo and
 * Python programs, which must be installed. Entries go through write_archive into one byte vector,
 * which is either saved in a Scratch folder for those programs or opened again with zip::Archive.
 * Tests of bad input start from a valid archive and patch fields at fixed offsets, so they depend
 * on the writer adding no extra fields and no archive comment. Expected error texts are matched in
 * Turkish, mostly by substring, and change together with the library's messages.
 */
#include "zip/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "corpus.h"
#include "zip/crc32.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using zip_test::Bytes;

// Takes the bytes as they stand, without a terminating zero, so sizes of non-ASCII text count
// UTF-8 bytes and not letters.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A scratch folder for archives handed to other programs.
class Scratch {
 public:
  // mkdtemp writes the final name over the X's in place, so the template has to be a writable
  // array and not a pointer to a literal.
  Scratch() {
    char name[] = "/tmp/tavrin-zip-XXXXXX";
    dir_ = mkdtemp(name);
  }
  // Removes the folder with everything the commands left in it, also when a failed ASSERT leaves
  // the test early.
  ~Scratch() { fs::remove_all(dir_); }
  fs::path path(const std::string& name) const { return dir_ / name; }
  // The stream is a temporary, so it is flushed and closed at the end of its statement; a command
  // run afterwards sees the whole file.
  fs::path write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return path(name);
  }
  // Stream-buffer iterators take every byte, whitespace included. A file that cannot be opened
  // gives an empty result, which then fails when opened as an archive.
  Bytes read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs a shell command in the folder; its standard output and exit code.
  std::pair<std::string, int> run(const std::string& command) const {
    // With && the command does not run if the folder cannot be entered, so nothing is written to
    // the test's own working directory.
    const std::string full = "cd '" + dir_.string() + "' && " + command;
    FILE* pipe = popen(full.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // Called after the output is drained: pclose waits for the shell to end, and a command still
    // writing into a full pipe would never end.
    const int status = pclose(pipe);
    // -1 stands for a shell that did not exit normally; it cannot be mistaken for an exit code,
    // which is 0 to 255.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  fs::path dir_;
};

struct NamedBytes {
  std::string name;
  Bytes bytes;
};

// Covers a name with a folder, names with spaces and non-ASCII letters, an empty entry, and 70000
// bytes, more than the 65535 one stored deflate block can hold. Order matters:
// ReadsArchivesWrittenByOtherTools takes kaynak.txt as index 4.
std::vector<NamedBytes> sample_entries() {
  return {
      {"content.xml", bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n</template>\n")},
      {"resimler/logo.bin", zip_test::random_bytes(70000, 3)},
      {"Türkçe adlı belge.txt", bytes_of("İçerik: ğüşöçı\n")},
      {"boş", {}},
      {"kaynak.txt", zip_test::source_text()},
  };
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. The same options apply to each entry.
Bytes write_archive(const std::vector<NamedBytes>& entries, const zip::EntryOptions& options = {}) {
  zip::ArchiveWriter writer;
  for (const auto& e : entries) EXPECT_TRUE(writer.add(e.name, e.bytes, options).ok()) << e.name;
  auto out = writer.finish();
  EXPECT_TRUE(out.ok());
  return std::move(out).value();
}

// Compares by index, so a changed order fails as well as changed bytes. A failing ASSERT here
// leaves this helper but not the test that called it.
void expect_entries(const Bytes& archive_bytes, const std::vector<NamedBytes>& expected) {
  auto archive = zip::Archive::open(archive_bytes);
  ASSERT_TRUE(archive.ok()) << archive.error();
  ASSERT_EQ(archive->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(archive->entry(i).name, expected[i].name);
    const auto bytes = archive->read(i);
    ASSERT_TRUE(bytes.ok()) << expected[i].name << ": " << bytes.error();
    EXPECT_TRUE(*bytes == expected[i].bytes) << expected[i].name;
  }
}

TEST(ArchiveWriter, OurArchivesPassUnzipAndListAsWritten) {
  Scratch dir;
  const auto entries = sample_entries();
  // Two levels, because the writer has to record in the entry's flags which kind of deflate was
  // used; zipinfo shows that below as defS for level 1 and defN for level 6.
  for (const int level : {1, 6}) {
    zip::EntryOptions options;
    options.level = level;
    const fs::path file = dir.write("a.zip", write_archive(entries, options));

    const auto [test_out, test_code] = dir.run("unzip -t a.zip");
    EXPECT_EQ(test_code, 0) << test_out;
    EXPECT_THAT(test_out, HasSubstr("No errors detected"));

    // zipinfo -l: permissions, version, host, size, text/binary, compressed
    // size, method, date, time, name; one line per entry, in order.
    const auto [listing, list_code] = dir.run("LC_ALL=C.UTF-8 zipinfo -l a.zip");
    ASSERT_EQ(list_code, 0) << listing;
    std::istringstream lines(listing);
    std::string line;
    std::vector<std::string> entry_lines;
    // The fixed date picks the entry lines out from zipinfo's header and totals. If the writer's
    // date changed, no line would match and the count check below would fail first.
    while (std::getline(lines, line))
      if (line.find("80-Jan-01") != std::string::npos) entry_lines.push_back(line);
    ASSERT_EQ(entry_lines.size(), entries.size()) << listing;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::istringstream fields(entry_lines[i]);
      std::string perms, version, host, size, kind, csize, method, date, time;
      fields >> perms >> version >> host >> size >> kind >> csize >> method >> date >> time;
      std::string name;
      // The name is the rest of the line, since >> would stop at the first space in "Türkçe adlı
      // belge.txt". std::ws skips the gap after the time.
      std::getline(fields >> std::ws, name);
      EXPECT_EQ(perms, "-rw-r--r--");
      EXPECT_EQ(name, entries[i].name);
      EXPECT_EQ(size, std::to_string(entries[i].bytes.size()));
      EXPECT_EQ(method, level == 1 ? "defS" : "defN");
      EXPECT_EQ(date, "80-Jan-01");
      EXPECT_EQ(time, "00:00");
    }
  }
}

TEST(ArchiveWriter, PythonReadsOurArchivesWithTheirTimesAndModes) {
  Scratch dir;
  dir.write("a.zip", write_archive(sample_entries()));
  // One line per entry in directory order, with the file name last because it may hold spaces.
  // z.read also verifies the stored CRC-32, so a wrong one ends the script with a nonzero code.
  const std::string script =
      "import zipfile, zlib\n"
      "with zipfile.ZipFile('a.zip') as z:\n"
      "  for i in z.infolist():\n"
      "    data = z.read(i)\n"
      "    print(i.compress_type, i.date_time, oct(i.external_attr >> 16), i.extra, len(data), zlib.crc32(data), i.filename)\n";
  dir.write("check.py", bytes_of(script));
  const auto [out, code] = dir.run("/usr/bin/python3 check.py");
  ASSERT_EQ(code, 0) << out;
  std::istringstream lines(out);
  for (const auto& e : sample_entries()) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // Field by field: method 8 (deflate, expected for the empty entry too), the earliest date a
    // ZIP entry can hold, a regular file with mode 0644 from the upper half of the external
    // attributes, no extra field, then size, CRC-32 and name.
    const std::string expect = "8 (1980, 1, 1, 0, 0, 0) 0o100644 b'' " + std::to_string(e.bytes.size()) + " " +
                               std::to_string(zip::crc32(e.bytes)) + " " + e.name;
    EXPECT_EQ(line, expect);
  }
}

// Archives written elsewhere, including with data descriptors, with ZIP64
// records, with stored entries, read back byte for byte.
TEST(ArchiveReader, ReadsArchivesWrittenByOtherTools) {
  Scratch dir;
  const auto entries = sample_entries();
  for (const auto& e : entries) {
    // "resimler/logo.bin" needs its folder to exist before the file can be written.
    fs::create_directories(dir.path(e.name).parent_path());
    dir.write(e.name, e.bytes);
  }
  std::string names;
  // Single quotes keep names with spaces as one shell argument; a sample name containing a single
  // quote would break the commands.
  for (const auto& e : entries) names += " '" + e.name + "'";
  struct Tool {
    const char* name;
    std::string command;
  };
  // The Nth command must write zN.zip, counted from 1, because the loop derives the file name from
  // the position. Piping the output through cat makes it unseekable, so the tool cannot go back to
  // fill in sizes in the local header.
  const Tool tools[] = {
      {"zip", "zip -q -X z1.zip" + names},
      {"zip, stored", "zip -q -X -0 z2.zip" + names},
      {"zip, ZIP64", "zip -q -X -fz z3.zip" + names},
      {"zip, streamed with data descriptors", "cat kaynak.txt | zip -q -X - - | cat > z4.zip"},
      {"python, deflated", "/usr/bin/python3 -c \"import zipfile,sys\nwith zipfile.ZipFile('z5.zip','w',zipfile.ZIP_DEFLATED) as z:\n for n in sys.argv[1:]: z.write(n)\"" + names},
      {"python, streamed", "/usr/bin/python3 -c \"import zipfile,sys\nwith zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED) as z:\n for n in sys.argv[1:]:\n  with z.open(n,'w',force_zip64=True) as f: f.write(open(n,'rb').read())\"" + names + " | cat > z6.zip"},
  };
  int index = 1;
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.name);
    const auto [out, code] = dir.run(tool.command);
    ASSERT_EQ(code, 0) << out;
    const Bytes archive = dir.read("z" + std::to_string(index++) + ".zip");
    if (std::string(tool.name).find("streamed with") != std::string::npos) {
      // This case compresses standard input, which zip stores under the name "-", so the archive
      // holds one entry with the bytes of kaynak.txt.
      expect_entries(archive, {{"-", entries[4].bytes}});
      // Bit 3 of the flags (value 8) says that the CRC-32 and sizes follow the data. Without it
      // this case would no longer exercise that path.
      EXPECT_NE(zip::Archive::open(archive)->entry(0).flags & 8, 0) << "expected a data descriptor";
    } else {
      expect_entries(archive, entries);
    }
  }
}

TEST(ArchiveReader, LooksNamesUpExactly) {
  const Bytes bytes = write_archive({{"content.xml", bytes_of("a")},
                                     {"Content.xml", bytes_of("b")},
                                     {"content.xml", bytes_of("c")}});
  auto archive = zip::Archive::open(bytes);
  ASSERT_TRUE(archive.ok());
  // Entries 0 and 2 share this name; the lookup gives the first, and the later one stays reachable
  // by index.
  EXPECT_EQ(archive->find("content.xml"), 0u);
  EXPECT_EQ(archive->find("Content.xml"), 1u);
  EXPECT_EQ(archive->find("CONTENT.XML"), std::nullopt);
  EXPECT_EQ(archive->find("content.xml "), std::nullopt);
  EXPECT_EQ(archive->entry(2).name, "content.xml");
}

// Byte offsets inside one archive of a single stored or deflated entry
// named "a.txt", as this writer lays it out.
constexpr std::size_t kLocalHeaderSize = 30;
// Length of "a.txt". The offsets derived from it hold only for archives whose entry names are five
// bytes long.
constexpr std::size_t kNameSize = 5;
constexpr std::size_t kDataStart = kLocalHeaderSize + kNameSize;

// Writes little-endian, as ZIP stores numbers: 0x7FFFFFF0 becomes F0 FF FF 7F. The caller must
// leave four bytes from `at`; nothing is checked.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Start of the last entry's directory record, counted back over the 22-byte end record, the 46
// fixed bytes and the name: 73 bytes before the end. With a single entry this is also where the
// directory starts and the data ends.
std::size_t central_header(const Bytes& b) { return b.size() - 22 - 46 - kNameSize; }

TEST(ArchiveReader, BrokenArchivesGiveErrors) {
  const Bytes good = write_archive({{"a.txt", bytes_of("merhaba dünya, merhaba dünya")}});
  const std::size_t cd = central_header(good);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* error;  // on open when `on_open`, else on read
    // False means open must succeed and read must fail: local headers and entry data are not
    // examined until the entry is read.
    bool on_open;
  };
  // In the end record, counted from the archive's end: -18 disk number, -14 and -12 entry counts,
  // -10 directory size, -6 directory offset. In the directory record, from `cd`: 8 flags, 10
  // method, 16 CRC-32, 20 compressed size, 28 name length, 42 local header offset.
  const Case cases[] = {
      {"no end record", [](Bytes& b) { b.erase(b.end() - 22, b.end()); }, "dizin sonu kaydı bulunamadı", true},
      {"directory outside the archive", [](Bytes& b) { put32(b, b.size() - 6, 0x7FFFFFF0); }, "arşivin dışında", true},
      {"directory larger than the archive", [](Bytes& b) { put32(b, b.size() - 10, 0x7FFFFFF0); }, "arşivin dışında", true},
      {"more entries than the directory holds", [](Bytes& b) { put16(b, b.size() - 14, 9), put16(b, b.size() - 12, 9); },
       "merkez dizini bozuk", true},
      {"split archive", [](Bytes& b) { put16(b, b.size() - 18, 1); }, "çok parçalı", true},
      {"broken directory record", [cd](Bytes& b) { b[cd] = 'X'; }, "merkez dizini bozuk", true},
      {"name running past the directory", [cd](Bytes& b) { put16(b, cd + 28, 500); }, "merkez dizini bozuk", true},
      {"local header outside the archive", [cd](Bytes& b) { put32(b, cd + 42, 0x7FFFFFF0); }, "yerel girdi başlığı", false},
      {"no local header there", [cd](Bytes& b) { put32(b, cd + 42, 1); }, "yerel girdi başlığı", false},
      {"data running past the end", [cd](Bytes& b) { put32(b, cd + 20, 0x7FFFFFF0); }, "arşivin dışında", false},
      {"damaged data", [](Bytes& b) { b[kDataStart] ^= 0xFF; }, "", false},
      {"wrong CRC", [cd](Bytes& b) { b[cd + 16] ^= 1; }, "CRC-32", false},
      {"encrypted", [cd](Bytes& b) { b[cd + 8] |= 1; }, "şifreli", false},
      {"unknown method", [cd](Bytes& b) { put16(b, cd + 10, 12); }, "sıkıştırma yöntemi 12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the cases stay independent.
    Bytes bytes = good;
    c.damage(bytes);
    auto archive = zip::Archive::open(bytes);
    if (c.on_open) {
      ASSERT_FALSE(archive.ok());
      EXPECT_THAT(archive.error(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(archive.ok()) << archive.error();
    const auto read = archive->read(0);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error(), HasSubstr(c.error));
  }
}

// Every prefix and a sweep of byte damage: errors, never a crash (the
// sanitizer build runs this too).
TEST(ArchiveReader, DamageAnywhereIsAnErrorOrTheRightBytes) {
  const Bytes data = bytes_of("İçerik içerik içerik içerik, biraz da başka metin.");
  const Bytes good = write_archive({{"a.txt", data}, {"b.txt", data}});
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    // The end record comes last, so even a prefix one byte short has lost part of it and must not
    // open.
    const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(zip::Archive::open(prefix).ok()) << cut;
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const std::uint8_t value : {0x00, 0xFF, 0x80}) {
      Bytes bytes = good;
      bytes[at] = value;
      auto archive = zip::Archive::open(bytes);
      // Refusing to open is a valid outcome. What matters is that an entry which does read gives
      // the original bytes.
      if (!archive.ok()) continue;
      for (std::size_t i = 0; i < archive->size(); ++i) {
        const auto read = archive->read(i);
        if (read.ok()) {
          // Names and the entry count are not compared, because the changed byte may lie in
          // either. Where the byte already had this value the archive is intact and reads
          // normally.
          EXPECT_TRUE(*read == data) << "byte " << at;
        }
      }
    }
  }
}

TEST(ArchiveReader, LimitsWhatAnArchiveCanMakeItInflate) {
  const Bytes zeros(4 << 20, 0);
  const Bytes bomb = write_archive({{"a", zeros}, {"b", zeros}});
  {
    // The limits are, in order, bytes per entry, bytes over all reads, and number of entries. Here
    // 4 MiB of zeros meets a 1 MiB entry limit.
    auto archive = zip::Archive::open(bomb, zip::Limits{1 << 20, 100 << 20, 10});
    ASSERT_TRUE(archive.ok());
    EXPECT_THAT(archive->read(0).error(), HasSubstr("girdi açıldığında 1048576 bayt sınırını aşıyor"));
  }
  {
    auto archive = zip::Archive::open(bomb, zip::Limits{100 << 20, 6 << 20, 10});
    ASSERT_TRUE(archive.ok());
    EXPECT_TRUE(archive->read(0).ok());
    // The total carries over between reads of one Archive: 4 MiB are already used, and another 4
    // MiB would make 8, above the limit of 6.
    EXPECT_THAT(archive->read(1).error(), HasSubstr("toplamı 6291456 bayt sınırını aşıyor"));
  }
  EXPECT_THAT(zip::Archive::open(bomb, zip::Limits{100 << 20, 100 << 20, 1}).error(), HasSubstr("çok fazla girdi"));

  // Many directory entries naming the same data: each read counts.
  Bytes overlapping = write_archive({{"a", zeros}});
  // The last 1 is the length of the name "a", so central_header, which assumes five bytes, does
  // not fit here.
  const std::size_t cd_start = overlapping.size() - 22 - 46 - 1;
  const Bytes record(overlapping.begin() + static_cast<std::ptrdiff_t>(cd_start), overlapping.end() - 22);
  Bytes end(overlapping.end() - 22, overlapping.end());
  overlapping.resize(cd_start);
  for (int i = 0; i < 100; ++i) overlapping.insert(overlapping.end(), record.begin(), record.end());
  // Both entry counts and the directory size must match the repeated records: 100 records of 47
  // bytes make 4700. The directory offset stays right, since the directory still starts at the
  // same place.
  put16(end, 8, 100);
  put16(end, 10, 100);
  put32(end, 12, static_cast<std::uint32_t>(100 * record.size()));
  overlapping.insert(overlapping.end(), end.begin(), end.end());
  auto archive = zip::Archive::open(overlapping, zip::Limits{100 << 20, 20 << 20, 1000});
  ASSERT_TRUE(archive.ok()) << archive.error();
  ASSERT_EQ(archive->size(), 100u);
  std::size_t read = 0;
  while (read < archive->size() && archive->read(read).ok()) ++read;
  // Five reads of 4 MiB use exactly the 20 MiB allowed, which shows that the limit itself may be
  // reached; the sixth read is refused.
  EXPECT_EQ(read, 5u);
}

// The declared size only sizes the first buffer: false in either direction,
// the entry reads all the same.
TEST(ArchiveReader, DeclaredSizeIsOnlyAHint) {
  const Bytes text = zip_test::source_text();
  // 0xFFFFFFF0 is huge yet still below 0xFFFFFFFF, which would point to a ZIP64 record instead.
  for (const std::uint32_t declared : {0u, 10u, 0xFFFFFFF0u}) {
    Bytes bytes = write_archive({{"a.txt", text}});
    // Offset 24 is the uncompressed size in the directory record; the copy in the local header
    // keeps the true value.
    put32(bytes, central_header(bytes) + 24, declared);
    auto archive = zip::Archive::open(bytes);
    ASSERT_TRUE(archive.ok());
    const auto read = archive->read(0);
    ASSERT_TRUE(read.ok()) << declared << ": " << read.error();
    EXPECT_TRUE(*read == text);
  }
}

// An archive of one entry "a.txt" holding `stream` as its deflated data,
// with the given CRC-32 and declared size: the writer's own layout, the
// stream swapped in.
Bytes archive_with_stream(const Bytes& stream, std::uint32_t crc, std::uint32_t declared) {
  const Bytes model = write_archive({{"a.txt", bytes_of("x")}});
  const std::size_t old_data_end = central_header(model);
  Bytes out(model.begin(), model.begin() + kDataStart);
  out.insert(out.end(), stream.begin(), stream.end());
  const std::size_t central = out.size();
  out.insert(out.end(), model.begin() + static_cast<std::ptrdiff_t>(old_data_end), model.end());
  // The +2 lets one set of offsets serve both headers: the CRC-32 is at 14 in the local header and
  // at 16 in the directory record, and both sizes follow it.
  for (const std::size_t header : {std::size_t{0}, central + 2}) {  // the local header lacks "version made by"
    put32(out, header + 14, crc);
    put32(out, header + 18, static_cast<std::uint32_t>(stream.size()));
    put32(out, header + 22, declared);
  }
  // The directory moved with the new stream length, so the end record's offset must follow. Its
  // size is unchanged, as the record itself was copied whole.
  put32(out, out.size() - 6, static_cast<std::uint32_t>(central));
  return out;
}

// A valid deflate stream of `blocks` empty stored blocks and then one byte:
// long input, one byte of output.
Bytes padded_one_byte(std::size_t blocks) {
  Bytes stream;
  // Each block is five bytes: a header that is not final, length 0, and that length's complement
  // FFFF. 200000 of them give a stream of about 1 MB.
  for (std::size_t i = 0; i < blocks; ++i) stream.insert(stream.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  // The final block: header 01, length 1, complement FFFE, then the byte itself.
  stream.insert(stream.end(), {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'});
  return stream;
}

// What an entry leaves held is the bytes it makes, whatever it declares: a
// false declared size neither stays allocated with the result nor sizes a
// buffer beyond the archive itself.
TEST(ArchiveReader, HoldsOnlyTheBytesAnEntryMakes) {
  const std::uint32_t crc_x = zip::crc32(bytes_of("x"));
  const Bytes text = zip_test::source_text();
  const Bytes text_stream = zip_test::zlib_deflate(text, 6);
  const struct {
    const char* what;
    Bytes archive;
    std::size_t size;
  } cases[] = {
      {"one byte declared as 120 MiB", archive_with_stream(padded_one_byte(200000), crc_x, 120u << 20), 1},
      {"one byte declared as 2 GiB", archive_with_stream(padded_one_byte(200000), crc_x, 0x7FFFFFFF), 1},
      {"text declared too small", archive_with_stream(text_stream, zip::crc32(text), 100), text.size()},
      {"text declared too large", archive_with_stream(text_stream, zip::crc32(text), 0xFFFFFFF0u), text.size()},
  };
  for (const auto& c : cases) {
    // The second value puts no cap of the caller's on the first buffer, so the reader's own bounds
    // have to hold alone.
    for (const std::uint64_t max_start : {std::uint64_t{1} << 20, UINT64_MAX}) {
      // Sizes declared as 2 GiB and more exceed the 256 MiB limits and must still read, since
      // limits apply to the bytes produced.
      auto archive = zip::Archive::open(c.archive, zip::Limits{256u << 20, 256u << 20, 10});
      ASSERT_TRUE(archive.ok()) << c.what;
      const auto read = archive->read(0, max_start);
      ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
      EXPECT_EQ(read->size(), c.size) << c.what;
      // Equal capacity shows that no spare room from the first buffer or from growing stays with
      // the result.
      EXPECT_EQ(read->capacity(), c.size) << c.what;
    }
  }
}

TEST(ArchiveWriter, RefusesWhatTheFormatCannotHold) {
  zip::ArchiveWriter writer;
  EXPECT_EQ(writer.add("", {}).error(), "girdi adı boş");
  EXPECT_EQ(writer.add(std::string(70000, 'a'), {}).error(), "girdi adı 65535 bayttan uzun");
  // 65535 is the most a 16-bit entry count can hold. That all of these succeed also shows that the
  // two refused entries above were not counted.
  for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(writer.add("e" + std::to_string(i), {}).ok());
  EXPECT_EQ(writer.add("one more", {}).error(), "ZIP arşivi en çok 65535 girdi alır");
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes.ok());
  // The entry limit has to be raised to the full count, or open could refuse the archive for
  // having too many entries.
  auto archive = zip::Archive::open(*bytes, zip::Limits{1 << 20, 1 << 20, 0xFFFF});
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(archive->size(), 0xFFFFu);
  EXPECT_EQ(archive->entry(0xFFFE).name, "e65534");
}

// 0xFFFFFFFF in a 32-bit size field means "see the ZIP64 record", which this
// writer does not write: an entry of exactly that many bytes is refused
// before any of them is read (the mapping cannot be read at all).
TEST(ArchiveWriter, RefusesAnEntryOfExactly0xFFFFFFFFBytes) {
  const std::size_t size = 0xFFFFFFFF;
  // PROT_NONE and MAP_NORESERVE take address space without backing memory, and reading any byte of
  // it would crash the test.
  void* unreadable = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  zip::ArchiveWriter writer;
  const auto added = writer.add("big.bin", std::span(static_cast<const std::uint8_t*>(unreadable), size));
  // Unmapped before the assertion, so a failure that leaves the test early does not keep the
  // mapping.
  munmap(unreadable, size);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "girdi 4 GiB sınırını aşıyor");
}

}  // namespace
