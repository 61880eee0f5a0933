/*
 * Exercises Result and Status through small helpers that fail on demand, checking that TRY either
 * unwraps a value or returns the error from the enclosing function. The cases cover string errors,
 * a typed error, a move-only value and a read of the wrong side.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

base::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return base::Err{std::string("rakam değil: ") + c};
  return c - '0';
}

base::Result<int> sum_two(const char* s) {
  // An empty string fails here on its terminator, so s[1] is never read past the end.
  const int a = TRY(parse_digit(s[0]));
  const int b = TRY(parse_digit(s[1]));
  return a + b;
}

TEST(Result, TryPassesTheFirstErrorUp) {
  EXPECT_EQ(sum_two("34").value(), 7);
  const auto bad = sum_two("3x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "rakam değil: x");
}

// A Result whose value is itself a string must still tell value from error.
TEST(Result, StringValueAndStringErrorStayApart) {
  base::Result<std::string> value = std::string("değer");
  base::Result<std::string> error = base::Err{"hata"};
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(*value, "değer");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "hata");
  // Moving consumes the result, so this check comes last.
  EXPECT_EQ(std::move(error).value_or("yedek"), "yedek");
}

struct Kind {
  int code;
};

base::Result<std::unique_ptr<int>, Kind> make(bool ok) {
  if (!ok) return base::Err{Kind{7}};
  return std::make_unique<int>(5);
}

base::Status<Kind> use(bool ok) {
  auto p = TRY(make(ok));  // move-only values pass through TRY
  if (*p != 5) return base::Err{Kind{1}};
  return base::ok_status;
}

TEST(Result, MoveOnlyValuesAndTypedErrors) {
  EXPECT_TRUE(use(true).ok());
  EXPECT_EQ(use(false).error().code, 7);
}

TEST(ResultDeathTest, ReadingTheWrongSidePanics) {
  base::Result<int> error = base::Err{"x"};
  // The statement runs in a child process, whose stderr must match the pattern.
  EXPECT_DEATH((void)error.value(), "PANİK");
}

}  // namespace
