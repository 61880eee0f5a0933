// A stand-in for tavrin-emf that misbehaves on request, for the session's
// tests. It speaks the helper's protocol; what it does with a request is
// named by the word at offset 108 of the metafile (after the header):
//
//   ok (or any other word)  a picture of the colour in bytes 124..126
//   refuse      a refusal
//   crash       abort before answering
//   hang        never answer
//   alloc       allocate and touch 1.5 GiB, then answer a picture
//   short-exit  half a picture, then exit
//   short-hang  half a picture, then never answer
//   extra       a picture and one byte more
//   wrong-size  a picture of another size
//   exit        a picture, then exit
//   probe       a picture whose bytes hold a report of the process's
//               limits, descriptors, standard error and environment
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool read_full(void* into, std::size_t n) {
  auto* p = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t r = read(0, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void write_full(const void* from, std::size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    const ssize_t w = write(1, p, n);
    if (w <= 0) std::exit(3);
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The answer's header, then `pixels` bytes of `pixel`; sent in one write so
// that whatever follows arrives with it.
void answer(std::uint32_t status, std::uint32_t w, std::uint32_t h, const std::vector<unsigned char>& pixels,
            std::size_t count, const std::string& more = {}) {
  std::vector<unsigned char> a{'E', 'M', 'F', 'A'};
  for (std::uint32_t v : {status, w, h}) {
    for (int i = 0; i < 4; ++i) a.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  a.insert(a.end(), pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
  a.insert(a.end(), more.begin(), more.end());
  write_full(a.data(), a.size());
}

[[noreturn]] void hang() {
  for (;;) pause();
}

std::string limit(int resource) {
  rlimit r{};
  getrlimit(resource, &r);
  return r.rlim_cur == RLIM_INFINITY ? "none" : std::to_string(r.rlim_cur);
}

std::string report() {
  std::string out = "as=" + limit(RLIMIT_AS) + " cpu=" + limit(RLIMIT_CPU) + " core=" + limit(RLIMIT_CORE) + " fds=";
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
      out += e->d_name;
      out += ",";
    }
    closedir(d);
  }
  struct stat err {}, null {};
  const bool quiet = fstat(2, &err) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(err.st_mode) &&
                     err.st_rdev == null.st_rdev;
  out += std::string(" stderr=") + (quiet ? "null" : "other") + " env=";
  for (char** e = environ; *e != nullptr; ++e) {
    out += *e;
    out += ";";
  }
  return out;
}

}  // namespace

int main() {
  for (;;) {
    unsigned char h[20];
    if (!read_full(h, sizeof h)) return 0;
    const std::uint32_t w = u32(h + 4), ht = u32(h + 8);
    const std::uint64_t length = u32(h + 12) | std::uint64_t{u32(h + 16)} << 32;
    std::vector<unsigned char> emf(length);
    if (!read_full(emf.data(), emf.size())) return 0;
    std::string word;
    if (emf.size() >= 124) word.assign(reinterpret_cast<char*>(emf.data()) + 108, strnlen(reinterpret_cast<char*>(emf.data()) + 108, 16));
    std::vector<unsigned char> pixels(std::size_t{w} * ht * 3, 0);
    if (emf.size() >= 127) {
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = emf[124 + i % 3];
    }

    if (word == "refuse") {
      answer(1, w, ht, pixels, 0);
    } else if (word == "crash") {
      std::abort();
    } else if (word == "hang") {
      hang();
    } else if (word == "alloc") {
      const std::size_t size = std::size_t{3} << 29;
      auto* p = static_cast<char*>(std::malloc(size));
      if (p == nullptr) return 4;
      std::memset(p, 1, size);
      answer(0, w, ht, pixels, pixels.size());
    } else if (word == "short-exit" || word == "short-hang") {
      answer(0, w, ht, pixels, pixels.size() / 2);
      if (word == "short-hang") hang();
      return 0;
    } else if (word == "wrong-size") {
      std::vector<unsigned char> more(std::size_t{w + 1} * ht * 3, 0);
      answer(0, w + 1, ht, more, more.size());
    } else if (word == "probe") {
      const std::string text = report();
      std::memcpy(pixels.data(), text.data(), std::min(text.size(), pixels.size() - 1));
      pixels[std::min(text.size(), pixels.size() - 1)] = 0;
      answer(0, w, ht, pixels, pixels.size());
    } else {
      answer(0, w, ht, pixels, pixels.size(), word == "extra" ? "x" : "");
      if (word == "exit") return 0;
    }
  }
}
