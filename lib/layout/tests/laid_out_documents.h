// Generated documents laid out once per test program, with their caret
// indexes, for the caret property tests.
#pragma once

#include <string>
#include <vector>

#include "layout/caret_index.h"
#include "layout/page.h"

namespace caret_test {

struct LaidOut {
  std::string name;
  std::u32string text;
  layout::LayoutResult layout;
  layout::CaretIndex index;
};

std::vector<LaidOut> laid_out_documents();

}  // namespace caret_test
