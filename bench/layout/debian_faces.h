// The Debian faces standing in for the families the document generator uses,
// read once per benchmark process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "layout/font_resolver.h"

namespace bench_layout {

class DebianFaces : public layout::FontResolver {
 public:
  DebianFaces();
  const font::Font& resolve(std::string_view family, bool bold, bool italic) const override;

 private:
  void add(const std::string& family, bool bold, bool italic, const std::string& path);

  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<font::Font>> faces_;
};

const DebianFaces& debian_faces();

}  // namespace bench_layout
