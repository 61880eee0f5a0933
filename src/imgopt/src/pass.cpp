// The save pass: plan which pictures need work, re-encode them (several at
// once, within a memory budget), apply the results in document order, then
// write the document and check that it reads back with the same text and
// the same pictures before anything is answered.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/parallel.h"
#include "decoders.h"
#include "imgopt/imgopt.h"
#include "optimize_core.h"
#include "snapshot/base64.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "zip/archive.h"

namespace tavrin_app::imgopt {

namespace {

constexpr std::string_view kImage = "image";
constexpr std::string_view kImageData = "imageData";
constexpr unsigned kMaxThreads = 4;

// Every `image` element inline in document order: paragraphs of the list,
// of table cells and of containers, at every depth.
template <class Elements, class Visit>
void for_each_image(Elements& elements, Visit&& visit) {
  for (auto& element : elements) {
    if (auto* table = element.table()) {
      for (auto& row : table->rows)
        for (auto& cell : row.cells) for_each_image(cell.children, visit);
    } else if (auto* container = element.container()) {
      for_each_image(container->children, visit);
    } else if (auto* paragraph = element.paragraph()) {
      for (auto& item : paragraph->inlines)
        if (auto* image = item.element(); image != nullptr && image->name == kImage) visit(*image);
    }
  }
}

// A display size attribute: a finite decimal number, else absent.
std::optional<double> dimension(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) return std::nullopt;
  const auto value = base::parse_f64(it->second);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Within 0.005 of a whole number: that number without decimals; otherwise
// exactly two decimals. Never "-0".
std::string format_dimension(double value) {
  const double whole = std::round(value);
  const bool is_whole = std::fabs(value - whole) <= 0.005;
  char text[400];  // the longest finite double in fixed notation, with two decimals
  const auto end = is_whole ? std::to_chars(text, text + sizeof text, whole + 0.0, std::chars_format::fixed, 0)
                            : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, end.ptr);
}

// A picture that needs more than counting.
struct Job {
  std::string_view data;  // the `imageData` text, read-only while jobs run
  std::optional<double> width;
  std::optional<double> height;
};

struct Outcome {
  std::optional<std::string> width;  // both sizes or neither
  std::optional<std::string> height;
  std::optional<std::string> data;
};

// Per picture carrying `imageData`, in document order: its length and the
// job that handles it, if any.
struct Plan {
  struct Picture {
    std::uint64_t length = 0;
    std::optional<std::size_t> job;
  };
  std::vector<Picture> pictures;
  std::vector<Job> jobs;
};

Plan plan_pictures(const std::vector<udf_model::Element>& elements, ImageCompressReport& report) {
  Plan plan;
  for_each_image(elements, [&](const udf_model::Inline::Element& image) {
    const auto data = image.attrs.find(kImageData);
    if (data == image.attrs.end()) return;
    Plan::Picture& picture = plan.pictures.emplace_back();
    picture.length = data->second.size();
    report.total += 1;
    report.before += picture.length;
    // Formula and barcode pictures are drawn by this program: never touched.
    if (image.attrs.contains("latexSource") || image.attrs.contains("barcodeData")) return;
    Job job{data->second, dimension(image.attrs, "width"), dimension(image.attrs, "height")};
    if (!job.width && !job.height) return;
    // With both sizes known a short text needs no decoding at all.
    if (job.width && job.height && job.data.size() < detail::kMinBase64Chars) return;
    picture.job = plan.jobs.size();
    plan.jobs.push_back(job);
  });
  return plan;
}

Outcome run_job(const Job& job) {
  Outcome outcome;
  if (job.width && job.height) {
    outcome.data = optimize_image_base64(job.data, base::narrow_to_f32(*job.width));
    return outcome;
  }
  // One size is missing: it follows from the picture's proportions.
  const std::vector<std::uint8_t> file = base64_decode(job.data);
  auto picture = decode_picture(file);
  if (!picture || picture->width == 0 || picture->height == 0) return outcome;
  const double ratio = static_cast<double>(picture->height) / picture->width;
  const double width = job.width ? *job.width : *job.height / std::max(ratio, 0.000001);
  const double height = job.height ? *job.height : width * ratio;
  if (!std::isfinite(width) || !std::isfinite(height)) return outcome;
  outcome.width = format_dimension(width);
  outcome.height = format_dimension(height);
  if (job.data.size() >= detail::kMinBase64Chars) {
    const auto encoded = detail::reencode_for_display(file, base::narrow_to_f32(width), std::move(picture).value());
    if (encoded && detail::base64_length(encoded->size()) < job.data.size())
      outcome.data = snapshot::base64_encode(*encoded);
  }
  return outcome;
}

// Bytes that handling one picture may hold at once: the file and a few
// copies of its pixels (decoded, downscaled, converted). None when the
// header does not tell.
std::optional<std::uint64_t> job_memory(const Job& job) {
  // The header sits at the start of the file: a prefix of the text is enough.
  const std::vector<std::uint8_t> head = base64_decode(job.data.substr(0, 1u << 16));
  const auto pixels = detail::estimate_decoded_bytes(head);
  if (!pixels) return std::nullopt;
  return job.data.size() / 4 * 3 + 3 * *pixels;
}

// Pictures in flight share a byte budget; a picture larger than the whole
// budget still runs, alone.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(std::max<std::uint64_t>(limit, 1)) {}

  std::uint64_t acquire(std::optional<std::uint64_t> wanted) {
    const std::uint64_t n = std::min(wanted.value_or(limit_), limit_);
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return in_use_ == 0 || in_use_ + n <= limit_; });
    in_use_ += n;
    return n;
  }
  void release(std::uint64_t n) {
    {
      std::lock_guard lock(mutex_);
      in_use_ -= n;
    }
    freed_.notify_all();
  }

 private:
  std::uint64_t limit_;
  std::uint64_t in_use_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

std::vector<Outcome> run_jobs(const std::vector<Job>& jobs, const PassOptions& options) {
  std::vector<Outcome> outcomes(jobs.size());
  MemoryBudget budget(options.memory_budget);
  const auto threads =
      static_cast<unsigned>(std::min<std::size_t>(std::clamp(options.threads, 1u, kMaxThreads), jobs.size()));
  base::parallel_for(jobs.size(), threads, [&](std::size_t i) {
    std::uint64_t held = 0;
    try {
      held = budget.acquire(job_memory(jobs[i]));
      outcomes[i] = run_job(jobs[i]);
    } catch (const std::exception&) {
      outcomes[i] = {};  // out of memory on this picture: it stays as it is
    }
    if (held > 0) budget.release(held);
  });
  return outcomes;  // the helpers have joined by now
}

// Adds what the outcomes change to the report.
void tally(const Plan& plan, const std::vector<Outcome>& outcomes, ImageCompressReport& report) {
  for (const Plan::Picture& picture : plan.pictures) {
    const Outcome* outcome = picture.job ? &outcomes[*picture.job] : nullptr;
    if (outcome != nullptr && outcome->data) {
      report.converted += 1;
      report.after += outcome->data->size();
    } else {
      report.after += picture.length;
    }
  }
}

// Writes the outcomes into `elements`, which must have the structure the
// plan was made from.
void apply(std::vector<udf_model::Element>& elements, const Plan& plan, std::vector<Outcome>& outcomes) {
  std::size_t index = 0;
  for_each_image(elements, [&](udf_model::Inline::Element& image) {
    if (!image.attrs.contains(kImageData)) return;
    const Plan::Picture& picture = plan.pictures[index++];
    if (!picture.job) return;
    Outcome& outcome = outcomes[*picture.job];
    if (outcome.width) {
      image.attrs.insert_or_assign("width", std::move(*outcome.width));
      image.attrs.insert_or_assign("height", std::move(*outcome.height));
    }
    if (outcome.data) image.attrs.insert_or_assign(std::string(kImageData), std::move(*outcome.data));
  });
}

// The bytes of the changed document, when they read back with the text and
// the picture count the document had before the pass.
std::optional<std::vector<std::uint8_t>> write_verified(const udf_model::Document& changed,
                                                        const std::u32string& text, std::uint64_t pictures,
                                                        const PassOptions& options) {
  auto written = options.writer ? options.writer(changed) : udf_io::write::write_udf(changed);
  if (!written) return std::nullopt;
  const auto reread = udf_io::parse_udf(*written);
  if (!reread || reread->text != text || count_images(reread->elements) != pictures) return std::nullopt;
  return std::move(written).value();
}

// A signature covers content.xml: an archive holding a readable "sign.sgn"
// must not be rewritten.
bool is_signed(std::span<const std::uint8_t> bytes) {
  auto archive = zip::Archive::open(bytes, udf_io::kZipLimits);
  if (!archive) return false;
  const auto entry = archive->find("sign.sgn");
  return entry && archive->read(*entry).ok();
}

}  // namespace

std::uint64_t count_images(const std::vector<udf_model::Element>& elements) {
  std::uint64_t count = 0;
  for_each_image(elements, [&](const udf_model::Inline::Element&) { ++count; });
  return count;
}

void compress_content_images(std::vector<udf_model::Element>& elements, ImageCompressReport& report,
                             const PassOptions& options) {
  const Plan plan = plan_pictures(elements, report);
  std::vector<Outcome> outcomes = run_jobs(plan.jobs, options);
  tally(plan, outcomes, report);
  apply(elements, plan, outcomes);
}

CompressedUdf compress_udf_images(std::span<const std::uint8_t> bytes, const PassOptions& options) {
  const auto unchanged = [&](const ImageCompressReport& report) {
    return CompressedUdf{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), report};
  };
  if (is_signed(bytes)) return unchanged({.skipped_signed = true});
  try {
    auto doc = udf_io::parse_udf(bytes);
    if (!doc) return unchanged({});
    const std::uint64_t pictures = count_images(doc->elements);
    ImageCompressReport report;
    compress_content_images(doc->elements, report, options);
    if (report.converted == 0) return unchanged(report);
    auto written = write_verified(*doc, doc->text, pictures, options);
    if (!written) {
      report.converted = 0;
      return unchanged(report);
    }
    return CompressedUdf{std::move(*written), report};
  } catch (const std::bad_alloc&) {
    return unchanged({});
  }
}

base::Result<CompressedUdf, udf_io::UdfError> compress_document_images(const udf_model::Document& doc,
                                                                       const PassOptions& options) {
  ImageCompressReport report;
  try {
    const Plan plan = plan_pictures(doc.elements, report);
    std::vector<Outcome> outcomes = run_jobs(plan.jobs, options);
    tally(plan, outcomes, report);
    if (report.converted > 0) {
      // The caller's document stays as it is: the new values go into a copy.
      udf_model::Document changed = doc;
      apply(changed.elements, plan, outcomes);
      if (auto written = write_verified(changed, doc.text, count_images(doc.elements), options))
        return CompressedUdf{std::move(*written), report};
      report.converted = 0;
    }
  } catch (const std::bad_alloc&) {
    report = {};
  }
  auto plain = udf_io::write::write_udf(doc);
  if (!plain) return base::Err{std::move(plain).error()};
  return CompressedUdf{std::move(plain).value(), report};
}

}  // namespace tavrin_app::imgopt
