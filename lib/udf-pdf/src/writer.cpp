/*
 * Writes a PDF front to back, noting where each object starts so that the cross-reference table
 * can be written last. Dict and Array append straight to a shared string, which for file objects
 * is the writer's pending_ buffer, and finishing an object's Dict hands control back to
 * end_object. The order is header, then objects one at a time, then finish. The first failure is
 * kept in error_, later output is dropped, and finish reports it. Content builds operator text in
 * a string of its own.
 */
#include "udf_pdf/writer.h"

#include <limits>

#include "base/number_text.h"

namespace udf_pdf {

namespace {

// Marks an object number that has no offset yet. It cannot clash with a recorded offset, since
// begin refuses those that need more than ten digits.
constexpr std::uint64_t kUnwritten = std::numeric_limits<std::uint64_t>::max();
// Object text is gathered and handed on, at the end of an object, once this
// many bytes wait; stream data goes to the sink straight from the caller.
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::string_view kErrorPrefix = "PDF yazılamadı: ";

ByteSpan text_bytes(std::string_view text) {
  return ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A cross-reference entry: ten digits of offset, generation, "n", and a
// two-byte end of line, 20 bytes in all.
void append_xref_entry(std::string& out, std::uint64_t offset) {
  // Filled from the last digit backwards, which gives the leading zeros: 1234 becomes 0000001234.
  char digits[10];
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + offset % 10);
    offset /= 10;
  }
  out.append(digits, 10);
  out += " 00000 n \n";
}

}  // namespace

base::Status<> VectorSink::write(ByteSpan bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return base::ok_status;
}

// ---- values ------------------------------------------------------------------

void Value::null() { *out_ += "null"; }
void Value::boolean(bool value) { *out_ += value ? "true" : "false"; }
void Value::integer(std::int64_t value) { append_integer(*out_, value); }
void Value::number(float value) { append_number(*out_, value); }
void Value::name(std::string_view value) { append_name(*out_, value); }
void Value::string(ByteSpan bytes) { append_literal_string(*out_, bytes); }
void Value::string(std::string_view bytes) { append_literal_string(*out_, bytes); }
void Value::hex_string(ByteSpan bytes) { append_hex_string(*out_, bytes); }

// The generation is 0 to match the "0 obj" that begin writes.
void Value::ref(Ref ref) {
  append_integer(*out_, ref.number);
  *out_ += " 0 R";
}

// Nested values write into the same string, so each must be finished before its parent gets
// another key or element.
Dict Value::dict() { return Dict(*out_); }
Array Value::array() { return Array(*out_); }

// ---- dictionaries ------------------------------------------------------------

Dict::Dict(std::string& out, Writer* owner) : out_(&out), owner_(owner) { *out_ += "<<"; }

// The source loses its string, so its finish does nothing and the closing text is written once, by
// the new holder.
Dict::Dict(Dict&& other) noexcept : out_(other.out_), owner_(other.owner_) { other.out_ = nullptr; }

// Leaves the key waiting for its value; the caller must write exactly one through the returned
// Value before the next key.
Value Dict::key(std::string_view name) {
  *out_ += ' ';
  append_name(*out_, name);
  *out_ += ' ';
  return Value(*out_);
}

Dict& Dict::name(std::string_view key, std::string_view value) {
  this->key(key).name(value);
  return *this;
}

Dict& Dict::integer(std::string_view key, std::int64_t value) {
  this->key(key).integer(value);
  return *this;
}

Dict& Dict::number(std::string_view key, float value) {
  this->key(key).number(value);
  return *this;
}

Dict& Dict::boolean(std::string_view key, bool value) {
  this->key(key).boolean(value);
  return *this;
}

Dict& Dict::string(std::string_view key, std::string_view bytes) {
  this->key(key).string(bytes);
  return *this;
}

Dict& Dict::ref(std::string_view key, Ref value) {
  this->key(key).ref(value);
  return *this;
}

Dict Dict::dict(std::string_view key) { return this->key(key).dict(); }
Array Dict::array(std::string_view key) { return this->key(key).array(); }

void Dict::finish() {
  if (out_ == nullptr) return;
  // Cleared before closing, so a second finish has no effect.
  std::string* out = out_;
  out_ = nullptr;
  // An object's own dictionary is closed by the writer, because a stream still needs /Length
  // before the ">>".
  if (owner_ != nullptr) {
    owner_->end_object();
  } else {
    *out += " >>";
  }
}

// ---- arrays ------------------------------------------------------------------

Array::Array(std::string& out) : out_(&out) { *out_ += '['; }

Array::Array(Array&& other) noexcept : out_(other.out_), first_(other.first_) { other.out_ = nullptr; }

Value Array::push() {
  // Spaces go between elements and not before the first: [1 2 3].
  if (!first_) *out_ += ' ';
  first_ = false;
  return Value(*out_);
}

Array& Array::integer(std::int64_t value) {
  push().integer(value);
  return *this;
}

Array& Array::number(float value) {
  push().number(value);
  return *this;
}

Array& Array::name(std::string_view value) {
  push().name(value);
  return *this;
}

Array& Array::ref(Ref value) {
  push().ref(value);
  return *this;
}

Array& Array::string(ByteSpan bytes) {
  push().string(bytes);
  return *this;
}

Array& Array::hex_string(ByteSpan bytes) {
  push().hex_string(bytes);
  return *this;
}

Dict Array::dict() { return push().dict(); }
Array Array::array() { return push().array(); }

void Array::finish() {
  if (out_ == nullptr) return;
  *out_ += ']';
  out_ = nullptr;
}

// ---- the file ----------------------------------------------------------------

Writer::Writer(ByteSink& sink) : sink_(&sink) {}

void Writer::header() {
  // The comment line of four bytes above 127 tells transfer tools that the file is binary. These
  // 15 bytes must come first, as object offsets count from the start of the file.
  pending_ += "%PDF-1.7\n%\x80\x80\x80\x80\n";
  flush();
}

Dict Writer::object(Ref ref) {
  begin(ref);
  open_is_stream_ = false;
  // The Dict points at this writer and its buffer, so the writer must stay in place until the Dict
  // is finished.
  return Dict(pending_, this);
}

Dict Writer::stream(Ref ref, ByteSpan data) {
  begin(ref);
  open_is_stream_ = true;
  // The bytes are not sent until the returned Dict is finished, so the caller must keep them alive
  // and unchanged until then.
  stream_data_ = data;
  return Dict(pending_, this);
}

// A failed check does not stop the object: the caller still gets a usable Dict, and the text is
// thrown away at the next flush.
void Writer::begin(Ref ref) {
  if (finished_) fail("dosya kapandıktan sonra nesne yazıldı");
  if (open_) fail("bir nesne bitmeden yenisi başladı");
  if (ref.number < 1 || ref.number > kMaxObjectNumber) {
    fail("nesne numarası 1 ile 8.388.607 arasında değil: " + base::decimal(ref.number));
  } else {
    const auto index = static_cast<std::size_t>(ref.number);
    // Objects may come in any order. Writing number 5 first makes six slots, with 0 to 4 still
    // marked unwritten.
    if (index >= offsets_.size()) offsets_.resize(index + 1, kUnwritten);
    if (offsets_[index] != kUnwritten) fail("nesne iki kez yazıldı: " + base::decimal(ref.number));
    if (offset() > kMaxObjectOffset) fail("dosya çapraz başvuru tablosunun 10 haneli konum sınırını aşıyor");
    // Taken before "N 0 obj" is appended, since the table must point at the object number itself.
    if (ok()) offsets_[index] = offset();
  }
  open_ = true;
  append_integer(pending_, ref.number);
  pending_ += " 0 obj\n";
}

void Writer::end_object() {
  if (open_is_stream_) {
    pending_ += " /Length ";
    append_integer(pending_, static_cast<std::int64_t>(stream_data_.size()));
    pending_ += " >>\nstream\n";
    // The dictionary text has to reach the sink before the data, which bypasses pending_.
    flush();
    send(stream_data_);
    // The line break before endstream is not part of the data and is not counted in /Length.
    pending_ += "\nendstream\nendobj\n";
    stream_data_ = {};
  } else {
    pending_ += " >>\nendobj\n";
  }
  open_ = false;
  open_is_stream_ = false;
  // After an error the buffer is emptied at each object's end, so it does not keep growing with
  // text that will not be sent.
  if (pending_.size() >= kFlushBytes || !ok()) flush();
}

void Writer::flush() {
  send(text_bytes(pending_));
  pending_.clear();
}

void Writer::send(ByteSpan bytes) {
  if (!ok() || bytes.empty()) return;
  auto written = sink_->write(bytes);
  if (!written) {
    fail(std::move(written).error());
    return;
  }
  // Counted only after a successful write, which keeps later offsets in step with what the sink
  // accepted.
  flushed_ += bytes.size();
}

void Writer::fail(std::string why) {
  // Keeps the first error, as later ones often follow from it.
  if (!error_) error_ = std::string(kErrorPrefix) + why;
}

base::Result<std::uint64_t> Writer::finish(Ref root) {
  if (open_) fail("son nesne bitmeden dosya kapatıldı");
  if (finished_) fail("dosya iki kez kapatıldı");
  // Slot 0 belongs to the table's free entry, so one real object means at least two slots.
  if (offsets_.size() < 2) fail("dosyada nesne yok");
  // Gaps are refused: if objects 1 and 3 were written, 2 is reported, because its table entry
  // would have no offset.
  for (std::size_t number = 1; ok() && number < offsets_.size(); ++number) {
    if (offsets_[number] == kUnwritten) fail("nesne yazılmadı: " + base::decimal(number));
  }
  if (ok() && (root.number < 1 || static_cast<std::size_t>(root.number) >= offsets_.size())) {
    fail("kök nesne yazılmadı: " + base::decimal(root.number));
  }
  // Set even when a check failed, so the writer cannot be used again.
  finished_ = true;
  if (!ok()) return base::Err{*error_};

  flush();
  // This is the position of the "xref" keyword, which startxref must give, so it is read before
  // that text is added.
  const std::uint64_t xref_at = offset();
  pending_ += "xref\n0 ";
  // The count includes entry 0: three objects give "0 4", and /Size below uses the same number.
  append_integer(pending_, static_cast<std::int64_t>(offsets_.size()));
  pending_ += "\n0000000000 65535 f \n";
  for (std::size_t number = 1; number < offsets_.size(); ++number) {
    append_xref_entry(pending_, offsets_[number]);
    if (pending_.size() >= kFlushBytes) flush();
  }
  pending_ += "trailer\n<< /Size ";
  append_integer(pending_, static_cast<std::int64_t>(offsets_.size()));
  pending_ += " /Root ";
  append_integer(pending_, root.number);
  pending_ += " 0 R >>\nstartxref\n";
  append_integer(pending_, static_cast<std::int64_t>(xref_at));
  pending_ += "\n%%EOF\n";
  flush();
  // The sink may have failed while the table was being sent, after the earlier check.
  if (!ok()) return base::Err{*error_};
  return offset();
}

// ---- content streams ---------------------------------------------------------

void Content::separate() {
  // An operator ends its line, so the next operand needs no space: number(1), number(0), op("m")
  // gives "1 0 m" and a line feed.
  if (!out_.empty() && out_.back() != '\n') out_ += ' ';
}

Content& Content::number(float value) {
  separate();
  append_number(out_, value);
  return *this;
}

Content& Content::integer(std::int64_t value) {
  separate();
  append_integer(out_, value);
  return *this;
}

Content& Content::name(std::string_view value) {
  separate();
  append_name(out_, value);
  return *this;
}

Content& Content::string(ByteSpan bytes) {
  separate();
  append_literal_string(out_, bytes);
  return *this;
}

Content& Content::hex_string(ByteSpan bytes) {
  separate();
  append_hex_string(out_, bytes);
  return *this;
}

// The array writes into the content text itself, so finish it before adding an operand or
// operator.
Array Content::array() {
  separate();
  return Array(out_);
}

Content& Content::op(std::string_view op) {
  separate();
  out_ += op;
  out_ += '\n';
  return *this;
}

}  // namespace udf_pdf
