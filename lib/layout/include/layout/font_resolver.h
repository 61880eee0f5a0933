// The layout engine never opens fonts: it asks a resolver for the face of a
// (family, bold, italic) request and always gets one. The font set implements
// it natively and inside the engine module; tests use small resolvers over
// fixture faces.
#pragma once

#include <string_view>

#include "font/font.h"

namespace layout {

class FontResolver {
 public:
  virtual ~FontResolver() = default;

  // The face for the request; the reference stays valid as long as the
  // resolver. Never fails: an unknown family gives the resolver's default.
  virtual const font::Font& resolve(std::string_view family, bool bold, bool italic) const = 0;
};

}  // namespace layout
