// Pictures made by LibreOffice Draw (Debian's libreoffice-draw-nogui) from
// .fodg sources written here, and LibreOffice's own PNG of each EMF.
#pragma once

#include <filesystem>

namespace emf_test {

// Compared with LibreOffice's rendering: <name>.emf and <name>.png.
inline const char* const kLibreOfficePictures[] = {"shapes", "text", "curves"};

// The folder of shapes.emf, text.emf, curves.emf, gradient.emf, the PNG of
// each picture above and shapes.wmf; made once per test program.
const std::filesystem::path& libreoffice_pictures();

}  // namespace emf_test
