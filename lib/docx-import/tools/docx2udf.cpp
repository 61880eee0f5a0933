// docx2udf IN.docx OUT.udf: converts a Word file into a UDF file and prints
// the import statistics. Exit status 0 on success, 1 when the file cannot be
// read, converted or written, 2 on wrong usage. The output is written to a
// temporary file beside the target and renamed over it, so a failure never
// leaves a half-written file. Metafile pictures are not rasterised here.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "docx_import/convert.h"
#include "udf_io/write.h"

namespace {

namespace fs = std::filesystem;

bool read_file(const fs::path& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_atomically(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
  fs::path temp = target;
  temp.replace_filename("." + target.filename().string() + ".tavrin_tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "kullanım: docx2udf GİRDİ.docx ÇIKTI.udf\n";
    return 2;
  }
  std::vector<std::uint8_t> docx;
  if (!read_file(argv[1], docx)) {
    std::cerr << "dosya okunamadı: " << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  auto converted = docx_import::convert(docx);
  if (!converted) {
    std::cerr << "Word dosyası okunamadı: " << converted.error().display() << "\n";
    return 1;
  }
  const auto udf = udf_io::write::write_udf(converted->document);
  if (!udf) {
    std::cerr << "UDF üretilemedi: " << udf.error().message << "\n";
    return 1;
  }
  if (!write_atomically(argv[2], *udf)) {
    std::cerr << "dosya yazılamadı: " << argv[2] << "\n";
    return 1;
  }
  const docx_import::ImportStats& s = converted->stats;
  std::cout << "paragraphs=" << s.paragraphs << " tables=" << s.tables << " images=" << s.images
            << " vectors_converted=" << s.vectors_converted << " skipped_vectors=" << s.skipped_vectors.size()
            << " skipped_images=" << s.skipped_images.size() << " footer=" << (s.footer ? "true" : "false") << "\n";
  return 0;
}
