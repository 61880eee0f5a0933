// Pictures: a w:drawing becomes an "image" inline whose bytes come from the
// part its blip names, metafiles through the caller's rasteriser.
#include <cctype>

#include "base/base64.h"
#include "docx_import/paragraph.h"
#include "runs.h"

namespace docx_import::detail {
namespace {

constexpr char32_t kPicturePlaceholder = U'\u00B8';
// A picture 914400 units wide becomes 72 points.
constexpr float kEmuPerPoint = 12700.0f;

// Only the text is lowered, so the suffix must be passed in lower case.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  }
  return true;
}

bool is_metafile(std::string_view target) {
  return ends_with_ignoring_case(target, ".emf") || ends_with_ignoring_case(target, ".wmf");
}

// Padded length, known before encoding: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 characters.
std::uint64_t base64_size(std::size_t bytes) { return (static_cast<std::uint64_t>(bytes) + 2) / 3 * 4; }

// The picture's Base64 text for a target, made once per target: a metafile
// goes through the rasteriser, which may refuse it. A picture larger than
// the rest of the budget is not encoded at all (nor kept, so that a smaller
// budget later does not hold it); a rasterised one that can never fit is
// remembered as such, so the rasteriser runs once per target.
const ConvertContext::Picture& picture_text(ConvertContext& ctx, const std::string& target,
                                            const std::vector<std::uint8_t>& bytes) {
  using State = ConvertContext::Picture::State;
  // Static because the function returns a reference and this result never enters the cache.
  static const ConvertContext::Picture kTooLarge{State::too_large, {}};
  if (const auto cached = ctx.picture_cache.find(target); cached != ctx.picture_cache.end()) return cached->second;
  // Cannot wrap: convert_drawing adds to picture_base64 only after checking that the text fits in
  // what remains.
  const std::uint64_t room = ctx.limits.max_picture_base64 - ctx.picture_base64;
  ConvertContext::Picture picture;
  if (!is_metafile(target)) {
    if (base64_size(bytes.size()) > room) return kTooLarge;
    picture.base64 = base::base64_encode(bytes);
  } else if (ctx.rasterizer == nullptr || !*ctx.rasterizer) {
    // Without a rasteriser a metafile counts as refused, so the caller lists it among the skipped
    // vectors.
    picture.state = State::refused;
  } else if (const std::optional<std::vector<std::uint8_t>> png = (*ctx.rasterizer)(bytes); !png) {
    // Compared with the whole limit, not the room left: a result that merely comes too late is
    // still cached, and the caller turns it away.
    picture.state = State::refused;
  } else if (base64_size(png->size()) > ctx.limits.max_picture_base64) {
    picture.state = State::too_large;
  } else {
    picture.base64 = base::base64_encode(*png);
  }
  return ctx.picture_cache.emplace(target, std::move(picture)).first->second;
}

}  // namespace

// Turns the pending characters into a run inline, or does nothing when there are none. Callers
// must flush before they append a character that belongs to another inline.
base::Status<> flush_run(ConvertContext& ctx, std::vector<udf_model::Inline>& inlines, PendingRun& pending,
                         const udf_model::CharStyle& style, const std::optional<std::string>& link) {
  if (pending.open && pending.length > 0) {
    TRY(ctx.add_inline());
    udf_model::Inline::Run run{style, pending.start, pending.length, {}};
    if (link) {
      // Counted for each run, not each distinct link: a 50 character target spread over 10 runs
      // uses 500.
      ctx.link_text += link->size();
      if (ctx.link_text > ctx.limits.max_link_text) {
        return base::Err{limit_error("bağlantı metni", ctx.limits.max_link_text)};
      }
      run.attrs.emplace("urlLinkData", *link);
    }
    inlines.push_back({std::move(run)});
  }
  // Clearing open keeps a second flush from adding the same characters again.
  pending.open = false;
  return base::ok_status;
}

// Reads the drawing to its end tag before deciding anything, so the reader is in the right place
// on every successful return. A picture that is dropped leaves the pending run open, and the text
// on both sides of it stays in one run.
base::Status<> convert_drawing(PartReader& reader, ConvertContext& ctx, std::vector<udf_model::Inline>& inlines,
                               PendingRun& pending, const udf_model::CharStyle& style,
                               const std::optional<std::string>& link) {
  const std::size_t depth = reader.depth();
  std::optional<std::string> id;
  std::optional<float> cx, cy;
  for (;;) {
    const xml::Event e = TRY(reader.next());
    if (ends(e, reader, depth)) break;
    if (!is_tag(e)) continue;
    if (is(e, "blip")) {
      // The last blip with an embed id wins; one without it leaves the earlier id in place.
      if (std::optional<std::string> embed = attr(e, "embed")) id = std::move(embed);
    } else if (is(e, "extent")) {
      cx = number_attr(e, "cx").value;
      cy = number_attr(e, "cy").value;
    }
  }

  // A drawing without an id, a known relationship or loaded media is dropped without an entry in
  // the skipped lists.
  if (!id) return base::ok_status;
  const auto rel = ctx.rels.find(*id);
  if (rel == ctx.rels.end()) return base::ok_status;
  const auto part = ctx.media.find(rel->second);
  if (part == ctx.media.end()) return base::ok_status;
  const std::string& target = rel->second;

  using State = ConvertContext::Picture::State;
  const ConvertContext::Picture& picture = picture_text(ctx, target, part->second);
  if (picture.state == State::refused) {
    ctx.skipped_vectors.push_back({*id, target});
    return base::ok_status;
  }
  // The size is checked again because a cached picture may have been made when more budget was
  // left.
  if (picture.state == State::too_large ||
      picture.base64.size() > ctx.limits.max_picture_base64 - ctx.picture_base64) {
    ctx.skipped_images.push_back({*id, target});
    return base::ok_status;
  }
  const std::string& encoded = picture.base64;
  // Charged at each placement, as each inline carries its own text: with a limit of 100, a 60
  // character picture fits once and its second use is skipped.
  ctx.picture_base64 += encoded.size();
  if (is_metafile(target)) ++ctx.vectors_converted;

  udf_model::AttrMap attrs;
  attrs.emplace("imageData", encoded);
  if (cx) attrs.emplace("width", format_pt(*cx / kEmuPerPoint));
  if (cy) attrs.emplace("height", format_pt(*cy / kEmuPerPoint));

  // Must come before the placeholder is pushed, so that inlines stay in text order. With "ab"
  // pending from offset 0, the run covers 0 and 1, the picture takes offset 2, and later text
  // starts at 3.
  TRY(flush_run(ctx, inlines, pending, style, link));
  TRY(ctx.add_inline());
  const udf_model::Offset at = ctx.text.size();
  ctx.text.push_back(kPicturePlaceholder);
  ++ctx.images;
  inlines.push_back({udf_model::Inline::Element{"image", at, 1, std::move(attrs)}});
  return base::ok_status;
}

}  // namespace docx_import::detail
