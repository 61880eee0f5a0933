// The printers the print dialog offers and what each can do, from CUPS,
// plus the built-in "PDF olarak kaydet" printer. Nothing is kept between
// calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app::print {

struct PrinterInfo {
  std::string name;
  bool prompt = false;  // the dialog asks for an output file
};

struct PrinterList {
  std::vector<PrinterInfo> printers;  // CUPS's order, the PDF printer last
  std::string default_printer;        // empty when there is none
};

struct PaperInfo {
  std::uint16_t id = 0;  // Windows paper id, or 256 upward for other media
  std::string name;
  float w = 0;  // millimetres
  float h = 0;
  std::string media;  // the printer's media keyword (PWG name)
};

struct PrinterCaps {
  std::vector<PaperInfo> papers;
  bool duplex = false;
  bool color = false;
  std::uint16_t default_paper = 9;
};

// The CUPS destinations, then the built-in PDF printer. No CUPS server
// answering is not an error: the list holds the PDF printer alone.
PrinterList list_printers();

// Papers (the printer's media list in its order), duplex, colour and the
// default paper of a printer. The PDF printer has the known papers, A4 by
// default, colour and no duplex. Error: "yazıcı kağıt listesi alınamadı",
// also for a name no printer has.
base::Result<PrinterCaps> printer_caps(std::string_view printer);

// The answers as the dialog reads them (JSON objects).
std::string to_json(const PrinterList& list);
std::string to_json(const PrinterCaps& caps);

}  // namespace tavrin_app::print
