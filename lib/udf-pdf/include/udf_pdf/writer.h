// The PDF object writer: indirect objects, dictionaries, arrays and streams
// written straight into a byte sink, the cross-reference table and the
// trailer at the end.
//
// Scoped writers: `Writer::object` and `Writer::stream` answer the object's
// dictionary; its keys are added through it, nested dictionaries and arrays
// through the writers it hands out, and the object is complete when the
// dictionary is finished or goes out of scope (a stream's /Length is added
// then). One object is open at a time; a nested writer must be finished
// before its parent goes on.
//
//   udf_pdf::VectorSink sink;
//   udf_pdf::Writer pdf(sink);
//   pdf.header();
//   {
//     auto catalog = pdf.object({1});
//     catalog.name("Type", "Catalog").ref("Pages", {2});
//   }
//   ...
//   auto size = pdf.finish({1});  // xref and trailer
//
// The writer counts the bytes it has handed to the sink and records each
// object's offset as it starts, so a print job can stream the file without
// keeping it. Objects may come in any order of their numbers, but every
// number from 1 to the largest must be written exactly once. Mistakes and
// limits (a number used twice or left out, an offset that the table's ten
// digits cannot hold, more objects than a reader must support, a sink that
// fails) are kept as the first error: later writes are dropped and `finish`
// answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "udf_pdf/syntax.h"

namespace udf_pdf {

// An indirect object, always of generation 0.
struct Ref {
  std::int32_t number = 0;

  friend bool operator==(const Ref&, const Ref&) = default;
};

// The largest object number a reader must support.
inline constexpr std::int32_t kMaxObjectNumber = 8'388'607;
// The largest offset a cross-reference entry's ten digits hold.
inline constexpr std::uint64_t kMaxObjectOffset = 9'999'999'999;

// Where the file's bytes go, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the bytes, or says in Turkish why it could not.
  virtual base::Status<> write(ByteSpan bytes) = 0;
};

// Keeps the whole file in memory.
class VectorSink final : public ByteSink {
 public:
  base::Status<> write(ByteSpan bytes) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class Writer;
class Dict;
class Array;

// The place of exactly one value (an array element, a dictionary's value).
class Value {
 public:
  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void number(float value);
  void name(std::string_view value);
  void string(ByteSpan bytes);
  void string(std::string_view bytes);
  void hex_string(ByteSpan bytes);
  void ref(Ref ref);
  Dict dict();
  Array array();

 private:
  friend class Dict;
  friend class Array;
  explicit Value(std::string& out) : out_(&out) {}
  std::string* out_;
};

class Dict {
 public:
  Dict(Dict&& other) noexcept;
  Dict(const Dict&) = delete;
  Dict& operator=(const Dict&) = delete;
  Dict& operator=(Dict&&) = delete;
  ~Dict() { finish(); }

  // Writes the key; the caller writes its value into the answer at once.
  Value key(std::string_view name);

  Dict& name(std::string_view key, std::string_view value);
  Dict& integer(std::string_view key, std::int64_t value);
  Dict& number(std::string_view key, float value);
  Dict& boolean(std::string_view key, bool value);
  Dict& string(std::string_view key, std::string_view bytes);
  Dict& ref(std::string_view key, Ref value);
  Dict dict(std::string_view key);
  Array array(std::string_view key);

  // Closes the dictionary (and the object or stream it belongs to).
  void finish();

 private:
  friend class Value;
  friend class Writer;
  explicit Dict(std::string& out, Writer* owner = nullptr);
  std::string* out_;
  Writer* owner_;
};

class Array {
 public:
  Array(Array&& other) noexcept;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array& operator=(Array&&) = delete;
  ~Array() { finish(); }

  Value push();

  Array& integer(std::int64_t value);
  Array& number(float value);
  Array& name(std::string_view value);
  Array& ref(Ref value);
  Array& string(ByteSpan bytes);
  Array& hex_string(ByteSpan bytes);
  Dict dict();
  Array array();

  void finish();

 private:
  friend class Value;
  friend class Content;
  explicit Array(std::string& out);
  std::string* out_;
  bool first_ = true;
};

class Writer {
 public:
  explicit Writer(ByteSink& sink);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() = default;

  // "%PDF-1.7" and a comment of four bytes above 127, which tells file
  // transfer tools that the file is binary.
  void header();

  // Starts the object with this number, a dictionary.
  Dict object(Ref ref);
  // Starts a stream object: the caller adds the dictionary's keys, the
  // writer adds /Length and then the data. `data` must stay alive until
  // the dictionary is finished.
  Dict stream(Ref ref, ByteSpan data);

  // Writes the cross-reference table and the trailer (/Size and /Root) and
  // answers the file's length, or the first error met.
  base::Result<std::uint64_t> finish(Ref root);

  // Bytes written so far (handed to the sink or waiting for it).
  std::uint64_t offset() const { return flushed_ + pending_.size(); }
  bool ok() const { return !error_.has_value(); }
  // The first error; empty while there is none.
  const std::optional<std::string>& error() const { return error_; }

 private:
  friend class Dict;

  void begin(Ref ref);
  // Called by the object's dictionary when it finishes.
  void end_object();
  void flush();
  void send(ByteSpan bytes);
  void fail(std::string why);

  ByteSink* sink_;
  std::string pending_;
  std::uint64_t flushed_ = 0;
  // Offset of each object number; kUnwritten where none was written.
  std::vector<std::uint64_t> offsets_;
  bool open_ = false;
  bool open_is_stream_ = false;
  ByteSpan stream_data_;
  bool finished_ = false;
  std::optional<std::string> error_;
};

// The operands and operators of a content stream, each operation on a line
// of its own: `c.number(x).number(y).op("m")`.
class Content {
 public:
  Content& number(float value);
  Content& integer(std::int64_t value);
  Content& name(std::string_view value);
  Content& string(ByteSpan bytes);
  Content& hex_string(ByteSpan bytes);
  // An array operand (a TJ array); finish it before the next token.
  Array array();
  Content& op(std::string_view op);

  const std::string& text() const { return out_; }
  ByteSpan bytes() const { return ByteSpan(reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size()); }

 private:
  void separate();
  std::string out_;
};

}  // namespace udf_pdf
