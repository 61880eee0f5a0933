#include "udf_model/tab_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using udf_model::TabStop;

TEST(TabSet, ParsesItemsAndForgivesBadFields) {
  const struct {
    const char* text;
    std::vector<TabStop> expect;
  } cases[] = {
      {"", {}},
      {"36", {{36.0f, 0, 0}}},
      {"36:1:2", {{36.0f, 1, 2}}},
      {"42.52:2", {{42.52f, 2, 0}}},
      {" 36 :\t4 : 1 ", {{36.0f, 4, 1}}},
      {"36:5:255", {{36.0f, 5, 255}}},
      {"36:3:0", {{36.0f, 0, 0}}},  // 3 is not an alignment
      {"36:-1:+7", {{36.0f, 0, 7}}},
      {"36:6:0,36:9223372036854775808:0", {{36.0f, 0, 0}, {36.0f, 0, 0}}},
      {"36:x:256", {{36.0f, 0, 0}}},
      {"36:1:-1", {{36.0f, 1, 0}}},
      {"36:1:2:9:9", {{36.0f, 1, 2}}},  // fields past the third are ignored
      {"x:1:1,72:2:0,,:1", {{72.0f, 2, 0}}},
      {"-18.5:1:0", {{-18.5f, 1, 0}}},
      // Stops without a finite position are dropped with the rest.
      {"inf:1:0,nan:2:0,1e39:1:0,-Infinity,12", {{12.0f, 0, 0}}},
      {"36;1;0", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TabStop::parse_tab_set(c.text), c.expect) << c.text;
}

TEST(TabSet, WritesCodesAsStoredAndRoundTrips) {
  const std::vector<TabStop> stops = {{36.0f, 1, 2}, {42.52f, 0, 0}, {0.0005f, 4, 255}, {-0.0f, 5, 9}};
  const std::string text = udf_model::format_tab_set(stops);
  EXPECT_EQ(text, "36:1:2,42.52:0:0,0.0005:4:255,0:5:9");
  EXPECT_EQ(TabStop::parse_tab_set(text), stops);

  // A code the reader would never produce is still written as it stands.
  EXPECT_EQ(udf_model::format_tab_set(std::vector<TabStop>{{10.0f, 3, 0}}), "10:3:0");
  EXPECT_EQ(udf_model::format_tab_set({}), "");
}

}  // namespace
