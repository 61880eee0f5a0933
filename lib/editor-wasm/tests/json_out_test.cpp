/*
 * Checks the text JsonOut builds from chained calls: key order, nesting, fixed decimals, escapes
 * and numbers JSON cannot hold.
 */
#include "editor_wasm/json_out.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(JsonOut, KeepsKeyOrderAndFixedDecimals) {
  editor_wasm::JsonOut j;
  j.begin_object()
      .key("z").integer(-3)
      .key("a").number(1.0 / 3.0, 2)
      .key("list").begin_array().integer(1).boolean(true).null().begin_object().end_object().end_array()
      .key("x").number(12.5, 1)
      .end_object();
  EXPECT_EQ(j.text(), R"({"z":-3,"a":0.33,"list":[1,true,null,{}],"x":12.5})");
}

TEST(JsonOut, EscapesWhatJsonRequires) {
  editor_wasm::JsonOut j;
  j.begin_array().string("a\"b\\c").string("tab\tline\n").string("Çağ").end_array();
  EXPECT_EQ(j.text(), R"(["a\"b\\c","tab\u0009line\u000a","Çağ"])");
}

TEST(JsonOut, NonFiniteNumbersStayValidJson) {
  editor_wasm::JsonOut j;
  j.begin_array().number(std::nan(""), 2).number(INFINITY, 1).number(-0.004, 2).end_array();
  // NaN and infinity print as zero with the decimals asked for; -0.004 rounds to zero but keeps
  // its sign.
  EXPECT_EQ(j.text(), "[0.00,0.0,-0.00]");
}

}  // namespace
