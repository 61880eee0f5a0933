// What the signature command tests share: documents written by the UDF
// writer, calls through the dispatcher as the page makes them, and the
// archive and file checks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatcher.h"
#include "kit.h"
#include "sign/sign_commands.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/archive.h"

namespace sign_test {

using sig_test::Buffer;
using nlohmann::json;

// A small document with pictures, document properties and archive entries
// the model does not know, as the editor's writer saves it.
inline Buffer document_udf() {
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 3000;
  options.unknown_nodes = true;
  auto bytes = udf_io::write::write_udf(udf_model::testing::generate_document(options));
  EXPECT_TRUE(bytes.ok());
  return std::move(bytes).value_or(Buffer{});
}

// A UDF archive of (name, bytes) entries, in order.
inline Buffer archive_of(const std::vector<std::pair<std::string, Buffer>>& entries) {
  zip::ArchiveWriter writer;
  for (const auto& [name, data] : entries) EXPECT_TRUE(writer.add(name, data).ok());
  return writer.finish().value();
}

// The entries' names and uncompressed bytes, in order.
inline std::vector<std::pair<std::string, Buffer>> entries_of(const Buffer& udf) {
  auto archive = zip::Archive::open(udf);
  std::vector<std::pair<std::string, Buffer>> out;
  if (!archive.ok()) return out;
  for (std::size_t i = 0; i < archive->size(); ++i) out.emplace_back(archive->entry(i).name, archive->read(i).value());
  return out;
}

// The dispatcher of the program with the signature commands registered.
class Commands {
 public:
  Commands() { EXPECT_TRUE(tavrin_app::register_sign_commands(dispatcher_).ok()); }

  // The reply to one call: the JSON text, or "HATA: " and the error text.
  std::string call(std::string_view name, const json& arguments) {
    std::string answer;
    const bool known = dispatcher_.call(name, tavrin_app::Body::json(arguments.dump()),
                                        tavrin_app::Context(std::string(tavrin_app::kAppOrigin)),
                                        [&answer](tavrin_app::Reply reply) {
                                          answer = reply.is_error() ? "HATA: " + reply.text() : reply.text();
                                        });
    EXPECT_TRUE(known) << name;
    return answer;
  }

 private:
  tavrin_app::Dispatcher dispatcher_;
};

// The status record as JSON, or null for an error.
inline json status_of(const std::string& answer) {
  if (answer.starts_with("HATA: ")) return nullptr;
  return json::parse(answer);
}

}  // namespace sign_test
