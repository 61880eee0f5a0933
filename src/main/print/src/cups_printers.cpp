/*
 * Talks to CUPS for the print feature: it lists queues, reads what one queue can do, turns both
 * results into JSON, and sends a finished job as one PDF document. The CUPS calls share the
 * default connection, and small owner structs free the destination list and the destination info
 * when a function leaves. A built-in PDF printer is added beside the real queues, with its papers
 * taken from the known-paper table rather than from CUPS. Sending runs in a strict order: find the
 * queue, settle paper and options, create the job, open its document, stream the pages, finish,
 * and cancel if something failed.
 */
#include <cups/cups.h>

#include <cstdio>
#include <memory>
#include <string>

#include "print/job_plan.h"
#include "print/printers.h"
#include "print_internal.h"
#include "snapshot/page_render.h"

namespace tavrin_app::print {
namespace {

// Owns the array that CUPS allocates. Pointers into it, such as the result of find_dest, are valid
// only while this object lives, so callers keep it in scope until their last use of the
// destination. Copying is deleted because two owners would free the same array twice.
struct Dests {
  int count = 0;
  cups_dest_t* dests = nullptr;
  Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
  ~Dests() { cupsFreeDests(count, dests); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
};

// Frees the destination info on each return path. The pointer stays null when cupsCopyDestInfo
// fails, and the destructor then does nothing.
struct DestInfo {
  cups_dinfo_t* info = nullptr;
  ~DestInfo() {
    if (info != nullptr) cupsFreeDestInfo(info);
  }
};

// Matches plain queues only. A saved instance such as "office/draft" has a non-null instance field
// and is passed over, in line with list_printers, which does not offer instances either. Returns
// null when no queue has that name.
cups_dest_t* find_dest(const Dests& all, std::string_view name) {
  for (int i = 0; i < all.count; ++i) {
    if (all.dests[i].instance == nullptr && name == all.dests[i].name) return &all.dests[i];
  }
  return nullptr;
}

// Looks for an exact, case-sensitive match among the attribute's values. A null attribute, meaning
// the printer reports nothing for it, counts as not having the value.
bool attribute_has(ipp_attribute_t* attr, std::string_view value) {
  if (attr == nullptr) return false;
  for (int i = 0; i < ippGetCount(attr); ++i) {
    const char* text = ippGetString(attr, i, nullptr);
    if (text != nullptr && value == text) return true;
  }
  return false;
}

// substr clamps to the text's length, so a value shorter than the prefix compares unequal instead
// of reading past its end. With prefix "two-sided", "two-sided-long-edge" matches and "one-sided"
// does not.
bool attribute_has_prefix(ipp_attribute_t* attr, std::string_view prefix) {
  if (attr == nullptr) return false;
  for (int i = 0; i < ippGetCount(attr); ++i) {
    const char* text = ippGetString(attr, i, nullptr);
    if (text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// The caps of the built-in printer: the known papers.
PrinterCaps pdf_printer_caps() {
  PrinterCaps caps;
  for (const KnownPaper& paper : known_papers()) {
    caps.papers.push_back({paper.id, std::string(paper.name), paper.w_mm, paper.h_mm, std::string(paper.pwg)});
  }
  caps.duplex = false;
  caps.color = true;
  caps.default_paper = kPaperA4;
  return caps;
}

// Quotes and escapes text for JSON. Bytes from 0x20 up, other than the quote and the backslash,
// pass through unchanged, so UTF-8 names keep their multi-byte sequences.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte above 0x7F is negative and would pass the
    // control-character test; the unsigned value avoids that.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string json_number(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text += '0';
  return text;
}

}  // namespace

// The built-in PDF entry goes last and does not depend on CUPS, so the list has at least one entry
// even when no queue can be read. The default name is set only from a queue that is itself listed.
PrinterList list_printers() {
  PrinterList list;
  Dests all;
  for (int i = 0; i < all.count; ++i) {
    const cups_dest_t& dest = all.dests[i];
    if (dest.instance != nullptr || dest.name == nullptr) continue;
    list.printers.push_back({dest.name, false});
    if (dest.is_default) list.default_printer = dest.name;
  }
  list.printers.push_back({std::string(kPdfPrinterName), true});
  return list;
}

// Builds the paper list first, because a printer without a usable paper is an error, then fills in
// duplex, colour and the default paper. The three failure exits, unknown queue, no destination
// info and no papers, give the same message.
base::Result<PrinterCaps> printer_caps(std::string_view printer) {
  if (printer == kPdfPrinterName) return pdf_printer_caps();
  const base::Err no_papers{std::string("yazıcı kağıt listesi alınamadı")};
  Dests all;
  cups_dest_t* dest = find_dest(all, printer);
  if (dest == nullptr) return no_papers;
  DestInfo info;
  info.info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (info.info == nullptr) return no_papers;
  PrinterCaps caps;
  std::uint16_t next_other = kFirstOtherPaperId;
  // Adds one paper and keeps the list free of repeated keywords. Sizes are in millimetres, and the
  // negated comparisons drop NaN along with zero and negative sizes. The printer's own keyword and
  // size are kept even when a known paper supplies the id and name, since print_to_cups sends that
  // keyword back as the media option.
  const auto add = [&](std::string_view keyword, float w, float h) {
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    for (const PaperInfo& listed : caps.papers) {
      if (listed.media == keyword) return;
    }
    PaperInfo paper;
    paper.media = keyword;
    paper.w = w;
    paper.h = h;
    const KnownPaper* known = known_paper_for(keyword, w, h);
    // A known id is handed out once. If a printer lists two keywords that both measure 210 x 297
    // mm, the first gets the A4 entry's id and name; the second takes the next free id and shows
    // its keyword as its name.
    for (const PaperInfo& listed : caps.papers) {
      if (known != nullptr && listed.id == known->id) known = nullptr;  // the id is taken
    }
    if (known != nullptr) {
      paper.id = known->id;
      paper.name = known->name;
    } else {
      paper.id = next_other++;
      paper.name = keyword;
    }
    caps.papers.push_back(std::move(paper));
  };
  // The printer's own list, in its order; CUPS's media enumeration sorts by
  // size and renames full-page sizes "…_borderless".
  if (ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info.info, CUPS_MEDIA);
      supported != nullptr) {
    for (int i = 0; i < ippGetCount(supported); ++i) {
      const char* keyword = ippGetString(supported, i, nullptr);
      // Keywords with this prefix stand for custom sizes, not for a fixed sheet the user could
      // pick.
      if (keyword == nullptr || std::string_view(keyword).starts_with("custom_")) continue;
      if (const pwg_media_t* size = pwgMediaForPWG(keyword); size != nullptr) {
        // PWG sizes are in hundredths of a millimetre.
        add(keyword, static_cast<float>(size->width) / 100.0f, static_cast<float>(size->length) / 100.0f);
      }
    }
  } else {
    // Used only when the printer reports no media attribute at all. An attribute that is present
    // but gives no usable size leaves the list empty and ends in the error below.
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info.info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
      cups_size_t size{};
      if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info.info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        add(size.media, static_cast<float>(size.width) / 100.0f, static_cast<float>(size.length) / 100.0f);
      }
    }
  }
  if (caps.papers.empty()) return no_papers;
  caps.duplex = attribute_has_prefix(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info.info, CUPS_SIDES),
                                     "two-sided");
  caps.color = attribute_has(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info.info, "print-color-mode"), "color");
  // A4 stays the default unless the printer's default keyword equals one already in the list. The
  // match is by keyword, not by size, so a default that was skipped above does not count.
  caps.default_paper = kPaperA4;
  if (ipp_attribute_t* media = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info.info, CUPS_MEDIA); media != nullptr) {
    if (const char* keyword = ippGetString(media, 0, nullptr); keyword != nullptr) {
      for (const PaperInfo& paper : caps.papers) {
        if (paper.media == keyword) caps.default_paper = paper.id;
      }
    }
  }
  return caps;
}

std::string to_json(const PrinterList& list) {
  std::string out = "{\"printers\":[";
  for (std::size_t i = 0; i < list.printers.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    append_json_string(out, list.printers[i].name);
    out += list.printers[i].prompt ? ",\"prompt\":true}" : ",\"prompt\":false}";
  }
  out += "],\"default\":";
  append_json_string(out, list.default_printer);
  out += '}';
  return out;
}

std::string to_json(const PrinterCaps& caps) {
  std::string out = "{\"papers\":[";
  for (std::size_t i = 0; i < caps.papers.size(); ++i) {
    const PaperInfo& paper = caps.papers[i];
    if (i > 0) out += ',';
    out += "{\"id\":" + std::to_string(paper.id) + ",\"name\":";
    append_json_string(out, paper.name);
    out += ",\"w\":" + json_number(paper.w) + ",\"h\":" + json_number(paper.h) + '}';
  }
  out += "],\"duplex\":";
  out += caps.duplex ? "true" : "false";
  out += ",\"color\":";
  out += caps.color ? "true" : "false";
  out += ",\"default_paper\":" + std::to_string(caps.default_paper) + '}';
  return out;
}

namespace detail {
namespace {

// Streams the PDF into the job's open document request.
class CupsSink final : public udf_pdf::ByteSink {
 public:
  // Hands each piece of the PDF to the open request. HTTP_STATUS_CONTINUE means that the server
  // still accepts data; another status ends the write with CUPS's error text.
  base::Status<> write(udf_pdf::ByteSpan bytes) override {
    // A zero-length chunk marks the end of a chunked HTTP body, so an empty piece must not be
    // sent.
    if (bytes.empty()) return base::Unit{};
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
        HTTP_STATUS_CONTINUE) {
      return base::Err{std::string(cupsLastErrorString())};
    }
    return base::Unit{};
  }
};

// The number is the one-based position in the job, not the page number in the document: with two
// collated copies of three pages, position 4 is the first page of the second copy.
std::string page_stopped(std::uint64_t k) {
  return "Yazdırma " + std::to_string(k) +
         ". sayfada yarıda kesildi (yazıcı sayfayı tamamlayamadı). Belge YAZDIRILMADI; yazıcıyı kontrol edip tekrar "
         "deneyin.";
}

}  // namespace

// Sends the job as one PDF. Copies, collation, scaling and greyscale are already worked into its
// pages, so CUPS is told only the media, the sides and a single copy. Each error return after the
// job is created also cancels it, so a partial document is not left to print.
base::Status<> print_to_cups(const PrintSettings& settings, const layout::LayoutResult& layout,
                             const snapshot::fontset::FontSet& fonts, std::span<const std::uint32_t> job,
                             const Progress& progress) {
  Dests all;
  cups_dest_t* dest = find_dest(all, settings.printer);
  if (dest == nullptr) {
    // With no destinations at all, CUPS's last error usually tells more, for example that the
    // scheduler cannot be reached; otherwise the queue is simply missing.
    const char* why = all.count == 0 ? cupsLastErrorString() : "yazıcı bulunamadı";
    return base::Err{"yazıcı açılamadı: " + std::string(why != nullptr && *why != '\0' ? why : "yazıcı bulunamadı")};
  }
  DestInfo info;
  info.info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (info.info == nullptr) return base::Err{"yazıcı açılamadı: " + std::string(cupsLastErrorString())};

  // The sheet: the chosen paper, else the printer's default, else A4.
  const PrinterCaps caps = printer_caps(settings.printer).value_or(PrinterCaps{});
  const std::uint32_t wanted = settings.paper != 0 ? settings.paper : caps.default_paper;
  const PaperInfo* paper = nullptr;
  for (const PaperInfo& listed : caps.papers) {
    if (listed.id == wanted) paper = &listed;
  }
  const KnownPaper* a4 = known_paper_by_id(kPaperA4);
  const Sheet sheet = paper != nullptr ? sheet_of(paper->w, paper->h, settings.orientation)
                                       : sheet_of(a4->w_mm, a4->h_mm, settings.orientation);

  int num_options = 0;
  cups_option_t* options = nullptr;
  if (paper != nullptr) num_options = cupsAddOption(CUPS_MEDIA, paper->media.c_str(), num_options, &options);
  // Values 1 to 3 choose one-sided, long-edge and short-edge binding. Any other value sends no
  // sides option, which leaves the choice to the printer's own default.
  const char* sides = settings.duplex == 1   ? CUPS_SIDES_ONE_SIDED
                      : settings.duplex == 2 ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                      : settings.duplex == 3 ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                             : nullptr;
  if (sides != nullptr) num_options = cupsAddOption(CUPS_SIDES, sides, num_options, &options);
  // The job list already repeats pages for each copy. Without this option, a queue whose default
  // is two copies would print the whole set twice.
  num_options = cupsAddOption(CUPS_COPIES, "1", num_options, &options);

  int job_id = 0;
  constexpr const char* kTitle = "Tavrin Belgesi";
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info.info, &job_id, kTitle, num_options, options) !=
      IPP_STATUS_OK) {
    cupsFreeOptions(num_options, options);
    return base::Err{std::string("StartDoc başarısız")};
  }
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info.info, job_id, kTitle, CUPS_FORMAT_PDF, num_options,
                            options, 1) != HTTP_STATUS_CONTINUE) {
    cupsFreeOptions(num_options, options);
    // The job exists by now but has no document, so it is cancelled rather than left in the queue.
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job_id);
    return base::Err{std::string("StartDoc başarısız")};
  }
  cupsFreeOptions(num_options, options);
  CupsSink sink;
  std::uint64_t failed_at = 0;
  const auto sent = print_pages(layout, fonts, job, settings.grayscale, settings.scale_pct, sheet, sink, progress,
                                &failed_at);
  // Runs even when the pages failed, because the document request is still open on the connection
  // and must be closed before the cancel request can use it.
  const ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.info);
  if (!sent) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job_id);
    return base::Err{page_stopped(failed_at == 0 ? 1 : failed_at)};
  }
  if (finished != IPP_STATUS_OK) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job_id);
    return base::Err{std::string(
        "Yazdırma işi yazıcıya teslim edilemedi (EndDoc başarısız). Belge yazdırılmadı.")};
  }
  return base::Unit{};
}

}  // namespace detail
}  // namespace tavrin_app::print
