// A pull reader over XML in UTF-8: each call of next() gives the next piece
// of markup or text with its byte range in the input. It checks what makes
// a document readable (tags that match, attributes written once, valid
// references and UTF-8) and is lenient where UDF files need it: the
// declared encoding is ignored (the bytes are UTF-8), a DOCTYPE is skipped
// unread, text and further elements may stand outside the root, raw
// control characters pass, and nothing in CDATA, text or attribute values
// is normalised.
//
//   xml::Reader reader(text);
//   for (;;) {
//     const xml::Event e = TRY(reader.next());
//     if (e.kind == xml::EventKind::end_of_input) break;
//     ...
//   }
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"

namespace xml {

enum class EventKind {
  start_tag,               // <name attr="value">
  end_tag,                 // </name>
  empty_tag,               // <name attr="value"/>, reported as itself
  text,                    // character data, references not yet decoded
  cdata,                   // <![CDATA[...]]>
  comment,                 // <!--...-->
  processing_instruction,  // <?target data?>
  declaration,             // <?xml ...?> at the very start
  doctype,                 // <!DOCTYPE ...>, internal subset included
  end_of_input,
};

struct Attribute {
  std::string_view name;       // as written, prefix included
  std::string_view raw_value;  // between the quotes, references not decoded

  // The value with the predefined entities and character references
  // decoded, nothing else changed.
  std::string value() const;
};

// A half-open byte range of the input.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Event {
  EventKind kind = EventKind::end_of_input;
  // The event's source: from "<" to ">" for markup, the whole run for text
  // (white space included even when trimmed).
  Range source;
  // Tags: the element name. Processing instructions: the target.
  std::string_view name;
  // Text: the characters, trimmed when the reader trims. CDATA, comments,
  // processing instructions, declarations: what lies between the
  // delimiters (for the last two, after the target and its white space).
  std::string_view content;
  // Start and empty-element tags, in source order. Valid until the next
  // call of next().
  std::span<const Attribute> attributes;

  // Text with its references decoded; other kinds: `content` as it is.
  std::string text() const;
};

struct Options {
  // Remove space, tab, CR and LF from both ends of every text and skip
  // text that is nothing else.
  bool trim_text = true;
  // Reject bytes that are not UTF-8. Without the check they pass through
  // names, values and text unchanged.
  bool check_utf8 = true;
  // At the end of the input with elements still open: false makes that an
  // error; true reports end_of_input and leaves it to the caller (depth()
  // tells how many are open).
  bool allow_unclosed_at_end = false;
  // Elements open at once, far beyond what real documents use; a guard
  // against input built to exhaust memory or recursion in the caller.
  std::size_t max_depth = 1024;
};

class Reader {
 public:
  explicit Reader(std::string_view input, Options options = {});

  // The next event; after an error every further call gives the same error.
  // Errors are Turkish texts ending with the byte position: "... (bayt 57)".
  base::Result<Event> next();

  // Called right after a start tag: reads up to its matching end tag and
  // gives the byte range of the whole element, start tag to end tag.
  base::Result<Range> skip_element();

  std::size_t depth() const { return open_.size(); }
  std::string_view input() const { return input_; }

 private:
  base::Result<Event> read_markup();
  base::Result<Event> read_start_tag();
  base::Result<Event> read_end_tag();
  base::Result<Event> read_bang();
  base::Result<Event> read_question();
  base::Result<Event> read_doctype();
  base::Status<> check_name_stop(std::size_t p);
  bool is_repeated(std::string_view name);
  base::Status<> check_chars(std::size_t begin, std::size_t end, bool is_text);
  base::Err<std::string> fail(std::string cause, std::size_t position);

  std::string_view input_;
  Options options_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;  // where the input begins after a byte-order mark
  std::vector<std::string_view> open_;
  std::vector<Attribute> attributes_;
  std::unordered_set<std::string_view> attribute_names_;
  Range last_start_tag_;
  bool last_was_start_tag_ = false;
  std::string error_;
};

}  // namespace xml
