/*
 * Reads an XML string held in memory and hands it out one event per call, checking well-formedness
 * as it goes. next() takes a run of text up to the next '<', or lets read_markup choose a read_
 * method by the byte after '<'. Those methods move pos_ past their construct only once it is
 * accepted. Start tags push their name on open_ and end tags must match its top, which is how
 * nesting is checked. Names, content and attribute values are cut from the input with references
 * checked but not decoded. The first failure is kept in error_ and ends the reading for good.
 */
#include "xml/reader.h"

#include <cstring>

#include "base/panic.h"
#include "base/number_text.h"
#include "scan.h"

namespace xml {
namespace {

using scan::is_space;

// A name as quoted in an error: long ones cut at a character boundary.
std::string shown(std::string_view name) {
  constexpr std::size_t kMax = 64;
  if (name.size() <= kMax) return std::string(name);
  // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). With a two-byte
  // character at bytes 63 and 64, name[64] is a continuation byte, so the cut moves to 63 and the
  // character is dropped whole.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "…";
}

// The result is an offset into `s`, not a distance from `from`. `from` may lie at or past the end,
// as it does when an opening quote is the last byte of the input.
std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  if (from >= s.size()) return std::string_view::npos;
  const void* p = std::memchr(s.data() + from, c, s.size() - from);
  return p == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

bool is_xml_in_any_case(std::string_view s) {
  // Setting bit 0x20 folds ASCII capitals onto small letters: 'X' is 0x58 and becomes 0x78, 'x'.
  return s.size() == 3 && (s[0] | 0x20) == 'x' && (s[1] | 0x20) == 'm' && (s[2] | 0x20) == 'l';
}

}  // namespace

Reader::Reader(std::string_view input, Options options) : input_(input), options_(options) {
  // The byte order mark is stepped over, but positions still count from the first byte of the
  // input. start_ keeps the place where an XML declaration is allowed, which is 3 after a mark.
  if (input.starts_with("\xEF\xBB\xBF")) pos_ = start_ = 3;
}

base::Err<std::string> Reader::fail(std::string cause, std::size_t position) {
  // The message ends in a zero-based byte offset and so is never empty, which lets next() take an
  // empty error_ to mean that nothing has failed.
  error_ = std::move(cause) + " (bayt " + base::decimal(position) + ")";
  return base::Err{error_};
}

base::Result<Event> Reader::next() {
  // A failed reader repeats its first error, since pos_ may stand before or after the faulty part.
  if (!error_.empty()) return base::Err{error_};
  // Cleared on each call and set again only by read_start_tag, so skip_element is valid only
  // directly after a start tag event.
  last_was_start_tag_ = false;
  for (;;) {
    if (pos_ >= input_.size()) {
      // Reaching the end with elements open is an error unless the options allow it. pos_ stays
      // where it is, so further calls return end_of_input again.
      if (!open_.empty() && !options_.allow_unclosed_at_end) {
        return fail("kapanmamış element <" + shown(open_.back()) + ">", input_.size());
      }
      Event e;
      e.kind = EventKind::end_of_input;
      e.source = {input_.size(), input_.size()};
      return e;
    }
    if (input_[pos_] == '<') return read_markup();

    const std::size_t begin = pos_;
    const std::size_t lt = find_byte(input_, pos_, '<');
    const std::size_t end = lt == std::string_view::npos ? input_.size() : lt;
    // Moved before the trimming below, because a run of nothing but white space is dropped with
    // `continue` and the loop must then find the '<' or the end.
    pos_ = end;
    TRY(check_chars(begin, end, true));
    std::size_t b = begin, e = end;
    // Trimming narrows the content only; source still covers the whole run. For "  ab " at offset
    // 10, source is 10 to 15 and content is "ab". It looks at raw bytes, so a space written as
    // &#32; is kept.
    if (options_.trim_text) {
      while (b < e && is_space(input_[b])) ++b;
      while (e > b && is_space(input_[e - 1])) --e;
      if (b == e) continue;
    }
    Event event;
    event.kind = EventKind::text;
    event.source = {begin, end};
    event.content = input_.substr(b, e - b);
    return event;
  }
}

// UTF-8 and references in text or an attribute value; in text also the
// sequence that only ends a CDATA section.
base::Status<> Reader::check_chars(std::size_t begin, std::size_t end, bool is_text) {
  // Offsets found in `s` are relative to it, so `begin` is added to each one to report a position
  // in the input.
  const std::string_view s = input_.substr(begin, end - begin);
  if (options_.check_utf8) {
    if (const std::size_t bad = scan::find_invalid_utf8(s); bad != std::string_view::npos) {
      return fail("geçersiz UTF-8", begin + bad);
    }
  }
  // Resuming one byte after the '&' is enough: a reference that passed holds no second '&', so the
  // search lands on the next reference.
  for (std::size_t amp = find_byte(s, 0, '&'); amp != std::string_view::npos; amp = find_byte(s, amp + 1, '&')) {
    const scan::Reference ref = scan::parse_reference(s, amp);
    switch (ref.error) {
      case scan::ReferenceError::none: break;
      // A malformed reference has no length set, so unlike the two cases below there is nothing to
      // quote.
      case scan::ReferenceError::malformed: return fail("geçersiz varlık başvurusu", begin + amp);
      case scan::ReferenceError::unknown_entity:
        return fail("tanımsız varlık " + shown(s.substr(amp, ref.length)), begin + amp);
      case scan::ReferenceError::bad_character:
        return fail("karakter olmayan bir sayıya başvuru " + shown(s.substr(amp, ref.length)), begin + amp);
    }
  }
  if (is_text) {
    // Only the raw sequence is refused; "]]&gt;" passes, as references are not decoded here.
    if (const std::size_t at = s.find("]]>"); at != std::string_view::npos) {
      return fail("metin içinde ']]>' bulunamaz", begin + at);
    }
  }
  return base::ok_status;
}

// A name stops at the first byte that cannot continue it; when that byte
// starts no valid UTF-8 at all, the fault is the encoding.
base::Status<> Reader::check_name_stop(std::size_t p) {
  // Four bytes hold the longest UTF-8 character, and only a fault at offset 0 counts, since the
  // window may cut a later character short. A valid character that names exclude, such as U+00D7,
  // passes here and is left to the caller's own error.
  if (options_.check_utf8 && p < input_.size() && static_cast<unsigned char>(input_[p]) >= 0x80 &&
      scan::find_invalid_utf8(input_.substr(p, 4)) == 0) {
    return fail("geçersiz UTF-8", p);
  }
  return base::ok_status;
}

base::Result<Event> Reader::read_markup() {
  // A lone '<' as the last byte has no second byte to choose by.
  if (pos_ + 1 >= input_.size()) return fail("beklenmeyen girdi sonu: yarım etiket", pos_);
  switch (input_[pos_ + 1]) {
    case '/': return read_end_tag();
    case '!': return read_bang();
    case '?': return read_question();
    default: return read_start_tag();
  }
}

// Whether the tag already has an attribute of this name: a scan for the
// few attributes real tags carry, a hash set beyond, so that a tag built
// with a huge number of attributes costs linear time.
bool Reader::is_repeated(std::string_view name) {
  constexpr std::size_t kScanned = 16;
  // The name is tested before it is stored, so the scan serves the first sixteen attributes and
  // the seventeenth is the first to use the set.
  if (attributes_.size() < kScanned) {
    for (const Attribute& a : attributes_)
      if (a.name == name) return true;
    return false;
  }
  // An empty set means it has not been filled for this tag. The sixteen stored names go in first;
  // after that each insert both tests and records the name, keeping the set in step with
  // attributes_.
  if (attribute_names_.empty())
    for (const Attribute& a : attributes_) attribute_names_.insert(a.name);
  return !attribute_names_.insert(name).second;
}

base::Result<Event> Reader::read_start_tag() {
  const std::size_t begin = pos_;
  const std::size_t n = input_.size();
  std::size_t p = begin + 1;
  const std::size_t name_stop = scan::name_end(input_, p, options_.check_utf8);
  TRY(check_name_stop(name_stop));
  if (name_stop == p) return fail("'<' işaretinden sonra element adı bekleniyordu", p);
  const std::string_view name = input_.substr(p, name_stop - p);
  p = name_stop;
  // Reports the position of the '<' rather than the end of the input, so the message points at the
  // tag that was left open.
  const auto cut_off = [&] { return fail("beklenmeyen girdi sonu: kapanmamış etiket <" + shown(name) + ">", begin); };

  attributes_.clear();
  // Names left from an earlier tag would be taken for repeats in this one and would stop
  // is_repeated from filling the set.
  if (!attribute_names_.empty()) attribute_names_.clear();  // clearing costs its bucket count
  EventKind kind;
  for (;;) {
    // Remembered to tell whether white space was present: in x='1'y='2' the second name starts
    // right at space_begin and is refused below. '>' and '/>' are tested first because they need
    // no space before them.
    const std::size_t space_begin = p;
    while (p < n && is_space(input_[p])) ++p;
    if (p >= n) return cut_off();
    if (input_[p] == '>') {
      kind = EventKind::start_tag;
      ++p;
      break;
    }
    if (input_[p] == '/') {
      if (p + 1 >= n) return cut_off();
      if (input_[p + 1] != '>') return fail("'/' işaretinden sonra '>' bekleniyordu", p + 1);
      kind = EventKind::empty_tag;
      p += 2;
      break;
    }
    if (p == space_begin) return fail("öznitelikten önce boşluk bekleniyordu", p);

    const std::size_t attr_begin = p;
    const std::size_t attr_stop = scan::name_end(input_, p, options_.check_utf8);
    TRY(check_name_stop(attr_stop));
    if (attr_stop == p) return fail("geçersiz öznitelik adı", p);
    const std::string_view attr = input_.substr(p, attr_stop - p);
    p = attr_stop;
    while (p < n && is_space(input_[p])) ++p;
    if (p >= n) return cut_off();
    if (input_[p] != '=') return fail("öznitelik adından sonra '=' bekleniyordu: " + shown(attr), p);
    ++p;
    while (p < n && is_space(input_[p])) ++p;
    if (p >= n) return cut_off();
    const char quote = input_[p];
    if (quote != '"' && quote != '\'') return fail("öznitelik değeri tırnak içinde değil: " + shown(attr), p);
    const std::size_t value_begin = p + 1;
    // The value runs to the next quote of the same kind, so the other kind may stand inside it.
    // With no closing quote the tag counts as cut off.
    const std::size_t value_end = find_byte(input_, value_begin, quote);
    if (value_end == std::string_view::npos) return cut_off();
    const std::string_view value = input_.substr(value_begin, value_end - value_begin);
    // Looks for a raw '<' only; "&lt;" is accepted and stays undecoded in the stored value.
    if (const std::size_t lt = value.find('<'); lt != std::string_view::npos) {
      return fail("öznitelik değerinde '<' bulunamaz", value_begin + lt);
    }
    TRY(check_chars(value_begin, value_end, false));
    if (is_repeated(attr)) return fail("öznitelik iki kez yazılmış: " + shown(attr), attr_begin);
    attributes_.push_back({attr, value});
    p = value_end + 1;
  }

  // An empty tag opens nothing: it leaves open_ alone, no end_tag event follows it, and it is
  // accepted even at the depth limit. With max_depth 2, a third nested start tag fails while <c/>
  // in the same place is read.
  if (kind == EventKind::start_tag) {
    if (open_.size() >= options_.max_depth) {
      return fail("XML iç içe geçme sınırı aşıldı (derinlik > " + base::decimal(options_.max_depth) + ")", begin);
    }
    open_.push_back(name);
    last_start_tag_ = {begin, p};
    last_was_start_tag_ = true;
  }
  pos_ = p;
  Event e;
  e.kind = kind;
  e.source = {begin, p};
  e.name = name;
  e.attributes = attributes_;
  return e;
}

base::Result<Event> Reader::read_end_tag() {
  const std::size_t begin = pos_;
  std::size_t p = begin + 2;
  const std::size_t name_stop = scan::name_end(input_, p, options_.check_utf8);
  TRY(check_name_stop(name_stop));
  if (name_stop == p) return fail("'</' işaretinden sonra element adı bekleniyordu", p);
  const std::string_view name = input_.substr(p, name_stop - p);
  // White space is allowed after the name, as in "</a >", but not before it.
  p = name_stop;
  while (p < input_.size() && is_space(input_[p])) ++p;
  if (p >= input_.size()) return fail("beklenmeyen girdi sonu: kapanmamış etiket </" + shown(name) + ">", begin);
  if (input_[p] != '>') return fail("kapanış etiketinde '>' bekleniyordu", p);
  ++p;
  if (open_.empty()) return fail("açılmamış element için kapanış etiketi </" + shown(name) + ">", begin);
  // Names are compared byte for byte, prefix included.
  if (open_.back() != name) {
    return fail("kapanış etiketi </" + shown(name) + "> açık olan <" + shown(open_.back()) + "> ile eşleşmiyor", begin);
  }
  // Popped before the event is returned, so the caller already sees the parent's depth.
  // skip_element relies on this.
  open_.pop_back();
  pos_ = p;
  Event e;
  e.kind = EventKind::end_tag;
  e.source = {begin, p};
  e.name = name;
  return e;
}

base::Result<Event> Reader::read_bang() {
  const std::size_t begin = pos_;
  const std::string_view rest = input_.substr(begin);
  Event e;
  std::size_t content_begin, content_end, after;
  if (rest.starts_with("<!--")) {
    content_begin = begin + 4;
    // The first "--" after the opening must be the one that closes the comment. A comment ending
    // in "--->" fails, because its first "--" is followed by '-'.
    const std::size_t dashes = input_.find("--", content_begin);
    if (dashes == std::string_view::npos) return fail("beklenmeyen girdi sonu: kapanmamış yorum", begin);
    if (dashes + 2 >= input_.size() || input_[dashes + 2] != '>') return fail("yorum içinde '--' bulunamaz", dashes);
    e.kind = EventKind::comment;
    content_end = dashes;
    after = dashes + 3;
  } else if (rest.starts_with("<![CDATA[")) {
    content_begin = begin + 9;
    // The section ends at the first "]]>", and everything before it is literal: '&' and '<' are
    // not examined.
    content_end = input_.find("]]>", content_begin);
    if (content_end == std::string_view::npos) return fail("beklenmeyen girdi sonu: kapanmamış CDATA bölümü", begin);
    e.kind = EventKind::cdata;
    after = content_end + 3;
  } else if (rest.starts_with("<!DOCTYPE")) {
    return read_doctype();
  } else {
    return fail("'<!' ile başlayan tanınmayan işaretleme", begin);
  }
  if (options_.check_utf8) {
    const std::string_view content = input_.substr(content_begin, content_end - content_begin);
    if (const std::size_t bad = scan::find_invalid_utf8(content); bad != std::string_view::npos) {
      return fail("geçersiz UTF-8", content_begin + bad);
    }
  }
  pos_ = after;
  e.source = {begin, after};
  e.content = input_.substr(content_begin, content_end - content_begin);
  return e;
}

base::Result<Event> Reader::read_question() {
  const std::size_t begin = pos_;
  const std::size_t target_begin = begin + 2;
  const std::size_t target_end = scan::name_end(input_, target_begin, options_.check_utf8);
  TRY(check_name_stop(target_end));
  if (target_end == target_begin) return fail("işleme talimatında hedef adı bekleniyordu", target_begin);
  const std::string_view target = input_.substr(target_begin, target_end - target_begin);
  // Searching from the end of the target lets "<?p?>" close at once with empty content.
  const std::size_t close = input_.find("?>", target_end);
  if (close == std::string_view::npos) return fail("beklenmeyen girdi sonu: kapanmamış işleme talimatı", begin);
  if (close != target_end && !is_space(input_[target_end])) {
    return fail("işleme talimatının hedefinden sonra boşluk bekleniyordu", target_end);
  }
  // Bounded by `close`, so white space alone between target and "?>" also gives empty content.
  std::size_t content_begin = target_end;
  while (content_begin < close && is_space(input_[content_begin])) ++content_begin;
  if (options_.check_utf8) {
    const std::string_view content = input_.substr(content_begin, close - content_begin);
    if (const std::size_t bad = scan::find_invalid_utf8(content); bad != std::string_view::npos) {
      return fail("geçersiz UTF-8", content_begin + bad);
    }
  }
  Event e;
  // Only the exact target "xml" makes a declaration, and only at start_; even a line feed before
  // it is an error. Other spellings such as "XML" are refused, while longer targets that merely
  // begin with xml are ordinary instructions.
  if (target == "xml") {
    if (begin != start_) return fail("XML bildirimi yalnızca belgenin başında olabilir", begin);
    e.kind = EventKind::declaration;
  } else if (is_xml_in_any_case(target)) {
    return fail("işleme talimatının hedefi '" + std::string(target) + "' olamaz", target_begin);
  } else {
    e.kind = EventKind::processing_instruction;
  }
  pos_ = close + 2;
  e.source = {begin, pos_};
  e.name = target;
  e.content = input_.substr(content_begin, close - content_begin);
  return e;
}

// Skipped unread: quoted literals, comments and processing instructions
// are stepped over so that a '>' inside them does not end it early.
base::Result<Event> Reader::read_doctype() {
  const std::size_t begin = pos_;
  if (!open_.empty()) return fail("DOCTYPE bir elementin içinde olamaz", begin);
  const std::size_t n = input_.size();
  std::size_t p = begin + 9;
  bool in_subset = false;
  bool closed = false;
  // Each round either moves one byte on or jumps past a skipped piece. If a piece has no end, the
  // loop breaks with `closed` still false and the DOCTYPE is reported as unclosed.
  while (p < n) {
    const char c = input_[p];
    std::size_t skip_to = std::string_view::npos;
    if (c == '"' || c == '\'') {
      skip_to = find_byte(input_, p + 1, c);
      if (skip_to != std::string_view::npos) skip_to += 1;
    } else if (in_subset && input_.compare(p, 4, "<!--") == 0) {
      skip_to = input_.find("-->", p + 4);
      if (skip_to != std::string_view::npos) skip_to += 3;
    } else if (in_subset && input_.compare(p, 2, "<?") == 0) {
      skip_to = input_.find("?>", p + 2);
      if (skip_to != std::string_view::npos) skip_to += 2;
    } else {
      // Inside the brackets '>' ends a declaration, not the DOCTYPE: in <!DOCTYPE a [<!ENTITY e
      // "x">]> only the last '>' closes it.
      if (c == '[') in_subset = true;
      else if (c == ']') in_subset = false;
      else if (c == '>' && !in_subset) {
        closed = true;
        break;
      }
      ++p;
      continue;
    }
    if (skip_to == std::string_view::npos) break;
    p = skip_to;
  }
  if (!closed) return fail("beklenmeyen girdi sonu: kapanmamış DOCTYPE", begin);
  if (options_.check_utf8) {
    const std::string_view all = input_.substr(begin, p - begin);
    if (const std::size_t bad = scan::find_invalid_utf8(all); bad != std::string_view::npos) {
      return fail("geçersiz UTF-8", begin + bad);
    }
  }
  pos_ = p + 1;
  Event e;
  e.kind = EventKind::doctype;
  e.source = {begin, pos_};
  // Everything between the keyword and the closing '>', leading space included: " a" for <!DOCTYPE
  // a>.
  e.content = input_.substr(begin + 9, p - begin - 9);
  return e;
}

base::Result<Range> Reader::skip_element() {
  TAVRIN_ASSERT(last_was_start_tag_);
  // Copied before reading on, because nested start tags overwrite last_start_tag_.
  const Range start = last_start_tag_;
  // The depth counts the element itself, so its own end tag is the one that leaves depth - 1 open.
  // For <a><b></b></a> skipped from <a>, depth is 1: </b> leaves one open and reading goes on,
  // </a> leaves none and ends it.
  const std::size_t depth = open_.size();
  const std::string_view name = open_.back();
  for (;;) {
    // Skipped content passes through next() and is checked as strictly as content that is read.
    const Event e = TRY(next());
    if (e.kind == EventKind::end_tag && open_.size() == depth - 1) return Range{start.begin, e.source.end};
    // Reached only when the options allow unclosed elements at the end; elsewhere next() has
    // failed already. A skip still needs the end tag, so this is an error either way.
    if (e.kind == EventKind::end_of_input) return fail("kapanmamış element <" + shown(name) + ">", input_.size());
  }
}

}  // namespace xml
