/*
 * Turns floating-point numbers into plain decimal text and parses such text back with correct
 * rounding, independent of the locale. Parsing has two stages: scan() checks the whole text and
 * reduces it to a sign, digits and a power of ten, then convert() computes the magnitude for the
 * target Format. Short inputs take one floating-point operation; the others go through BigNat to a
 * 64-bit integer plus a sticky flag, which round_binary() rounds once. The sign stays outside the
 * conversion and is applied last, so "-0" keeps its sign.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace base {

// ---------------------------------------------------------------------------
// Formatting: std::to_chars in fixed notation without a precision gives the
// shortest digits that round-trip, and never an exponent.

void append_shortest(std::string& out, double value) {
  char buf[1100];  // the longest fixed form: 5e-324 needs 326 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void append_shortest(std::string& out, float value) {
  char buf[200];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

std::string format_shortest(double value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

std::string format_shortest(float value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

void append_fixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    append_shortest(out, value);
    return;
  }
  // The clamp bounds the output: a sign, 309 digits, the point and 9 decimals make 320 characters,
  // which fit in buf.
  decimals = decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals);
  char buf[400];  // 309 integer digits, the point and 9 decimals at most
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  const char* first = buf;
  if (*first == '-') {
    // A small negative value can round to zero: -0.04 with one decimal comes out as "-0.0". When
    // only zeros and the point follow the minus sign, the sign is skipped and "0.0" is appended.
    bool zero = true;
    for (const char* c = first + 1; c != r.ptr; ++c) zero = zero && (*c == '0' || *c == '.');
    if (zero) ++first;
  }
  out.append(first, static_cast<std::size_t>(r.ptr - first));
}

std::string format_fixed(double value, int decimals) {
  std::string out;
  append_fixed(out, value, decimals);
  return out;
}

// ---------------------------------------------------------------------------
// Parsing. libc++ 14 has no floating-point from_chars, and strtod is locale
// dependent natively and drags stdio into the engine module, so decimal text
// is converted here: an exact fast path for short inputs, otherwise exact
// big-integer arithmetic and one rounding.

namespace {

// Little-endian base-2^32 natural number, just enough for the conversion.
class BigNat {
 public:
  explicit BigNat(std::uint64_t v = 0) {
    while (v) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool is_zero() const { return limbs_.empty(); }

  // Computes *this * m + a in place. A limb product plus the carry stays below 2^64, so t cannot
  // overflow. On zero the loop does nothing and a becomes the first limb, which lets convert()
  // build a number digit by digit from nothing.
  void mul_add(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (auto& limb : limbs_) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void mul_pow10(int n) {
    // 10^9 is the largest power of ten that fits in one limb, so 10^20 takes two of these steps
    // and a last factor of 100.
    for (; n >= 9; n -= 9) mul_add(1000000000u, 0);
    static constexpr std::uint32_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (n > 0) mul_add(kPow10[n], 0);
  }

  void shl(int bits) {
    if (is_zero() || bits == 0) return;
    const int words = bits / 32, rest = bits % 32;
    // Whole-limb shifts skip this part, because shifting a 32-bit limb right by 32 - 0 would be
    // undefined. Bits are moved within limbs first and the zero limbs go in below afterwards.
    if (rest) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(words), 0u);
  }

  void shr1() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      // The lowest bit of the limb above becomes the top bit of this one. Going upwards reads that
      // limb before it is changed.
      const std::uint32_t hi = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> 1) | (hi << 31);
    }
    trim();
  }

  int bit_length() const {
    if (limbs_.empty()) return 0;
    // The count of leading zeros is undefined for 0, so this needs the top limb to be nonzero.
    return static_cast<int>(32 * (limbs_.size() - 1)) + (32 - __builtin_clz(limbs_.back()));
  }

  bool bit(int i) const {
    const auto w = static_cast<std::size_t>(i / 32);
    return w < limbs_.size() && ((limbs_[w] >> (i % 32)) & 1u);
  }

  // Whether any of the low `n` bits is set.
  bool any_below(int n) const {
    for (int w = 0; w < n / 32 && w < static_cast<int>(limbs_.size()); ++w)
      if (limbs_[static_cast<std::size_t>(w)]) return true;
    const int rest = n % 32, w = n / 32;
    return rest && w < static_cast<int>(limbs_.size()) &&
           (limbs_[static_cast<std::size_t>(w)] & ((1u << rest) - 1));
  }

  // Bits [from, from + 64) as an integer.
  std::uint64_t bits_from(int from) const {
    std::uint64_t v = 0;
    // bit() gives 0 beyond the top limb, so a number shorter than 64 bits is returned as it is.
    for (int i = 63; i >= 0; --i) v = (v << 1) | (bit(from + i) ? 1u : 0u);
    return v;
  }

  int compare(const BigNat& o) const {
    // More limbs means a larger number only because neither side has zero limbs at the top.
    if (limbs_.size() != o.limbs_.size()) return limbs_.size() < o.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;)
      if (limbs_[i] != o.limbs_[i]) return limbs_[i] < o.limbs_[i] ? -1 : 1;
    return 0;
  }

  // *this -= o, requires *this >= o.
  void sub(const BigNat& o) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t t = static_cast<std::int64_t>(limbs_[i]) - borrow -
                       (i < o.limbs_.size() ? static_cast<std::int64_t>(o.limbs_[i]) : 0);
      borrow = t < 0;
      // A negative difference borrows 2^32 from the next limb, which then subtracts one more. With
      // *this >= o no borrow is left after the last limb.
      if (t < 0) t += (std::int64_t{1} << 32);
      limbs_[i] = static_cast<std::uint32_t>(t);
    }
    trim();
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  // Least significant limb first, with no zero limb at the top; zero is the empty vector.
  // Operations that can shrink the number call trim() to keep this, since is_zero(), bit_length()
  // and compare() depend on it.
  std::vector<std::uint32_t> limbs_;
};

struct Decimal {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros; empty for zero
  int exponent = 0;    // value = digits × 10^exponent
  bool truncated = false;  // nonzero digits were dropped past kMaxDigits
};

// A midpoint between two neighbouring doubles has fewer significant digits than this, so the
// digits past the limit matter only by being zero or not, which `truncated` records.
constexpr std::size_t kMaxDigits = 800;
constexpr int kExponentCap = 100000;

bool iequals_prefix(std::string_view text, std::string_view word) {
  // Equal lengths are required, so "infinit" matches neither "inf" nor "infinity". `word` must be
  // in lower case.
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// None stands for an ordinary number, zero included; Invalid for text that is not a number at all.
enum class Special { None, Inf, NaN, Invalid };

// Accepts an optional sign, then a word for infinity or NaN, or digits with an optional point and
// exponent. The whole text must be used up, so surrounding spaces are rejected. For infinity and
// NaN only d.negative is set.
Special scan(std::string_view text, Decimal& d) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    d.negative = text[i] == '-';
    ++i;
  }
  const std::string_view rest = text.substr(i);
  if (iequals_prefix(rest, "inf") || iequals_prefix(rest, "infinity")) return Special::Inf;
  if (iequals_prefix(rest, "nan")) return Special::NaN;

  std::size_t int_digits = 0, frac_digits = 0;
  long long exp_adjust = 0;
  // Keeps digits × 10^exp_adjust equal to the text read so far, apart from the tail marked by
  // `truncated`. Each fractional digit lowers the exponent, even a leading zero that is not
  // stored, and each digit dropped past the limit raises it. "00012.50" gives the digits 1250 and
  // -2.
  auto take_digit = [&](char c, bool fractional) {
    if (fractional) --exp_adjust;
    if (d.digits.empty() && c == '0') return;
    if (d.digits.size() < kMaxDigits) {
      d.digits.push_back(c);
    } else {
      if (c != '0') d.truncated = true;
      ++exp_adjust;
    }
  };
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++int_digits) take_digit(text[i], false);
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++frac_digits) take_digit(text[i], true);
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "e5" fail
  // here.
  if (int_digits + frac_digits == 0) return Special::Invalid;
  long long exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    if (i == text.size()) return Special::Invalid;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return Special::Invalid;
      // The exponent stops growing once it reaches the cap, so it cannot overflow, but the
      // remaining characters are still checked. 1e99999999999999999999 stops at 999999 and is
      // clamped to 100000 below.
      if (exp < kExponentCap) exp = exp * 10 + (text[i] - '0');
    }
    if (exp_negative) exp = -exp;
  }
  if (i != text.size()) return Special::Invalid;
  long long total = exp + exp_adjust;
  if (total > kExponentCap) total = kExponentCap;
  if (total < -kExponentCap) total = -kExponentCap;
  d.exponent = static_cast<int>(total);
  return Special::None;
}

struct Format {
  int mantissa_bits;  // including the implicit bit
  int min_exponent;   // of the smallest normal number
  int max_exponent;
};
constexpr Format kDouble{53, -1022, 1023};
constexpr Format kFloat{24, -126, 127};

// Rounds q × 2^e2 (plus a positive amount below one unit of q when `sticky`)
// to the nearest representable value, ties to even. q must be nonzero.
double round_binary(std::uint64_t q, int e2, bool sticky, const Format& f) {
  // With lq significant bits in q the value lies in [2^e, 2^(e+1)), and 2^lsb is the weight of the
  // last mantissa bit to keep.
  const int lq = 64 - __builtin_clzll(q);
  const int e = e2 + lq - 1;
  int lsb = e - (f.mantissa_bits - 1);
  // Below the normal range the last bit cannot go under the subnormal unit, 2^-1074 for double, so
  // fewer mantissa bits remain.
  if (lsb < f.min_exponent - (f.mantissa_bits - 1)) lsb = f.min_exponent - (f.mantissa_bits - 1);
  const int drop = lsb - e2;
  std::uint64_t mant;
  if (drop <= 0) {
    // q fits in the mantissa and is exact. `sticky` plays no part here because callers set it only
    // with a q of 63 or 64 bits.
    mant = q << -drop;
  } else {
    mant = drop >= 64 ? 0 : q >> drop;
    // `round` is the highest dropped bit, and `sticky` collects everything under it. For
    // 9007199254740993, which is 2^53 + 1, one bit is dropped: it is set, nothing lies below and
    // mant is even, so the result stays at 9007199254740992.
    const bool round = drop - 1 < 64 && ((q >> (drop - 1)) & 1u);
    if (drop - 1 >= 64) {
      sticky = true;
    } else if (drop - 1 > 0 && (q & ((std::uint64_t{1} << (drop - 1)) - 1))) {
      sticky = true;
    }
    if (round && (sticky || (mant & 1u))) ++mant;
    // Rounding up can carry into one bit too many; halving the mantissa is exact then, because it
    // is a power of two.
    if (mant == (std::uint64_t{1} << f.mantissa_bits)) {
      mant >>= 1;
      ++lsb;
    }
  }
  if (mant == 0) return 0.0;
  const int top = lsb + (64 - __builtin_clzll(mant)) - 1;
  // Tested after rounding, since the carry can lift a value just under the limit past it.
  if (top > f.max_exponent) return HUGE_VAL;
  return std::ldexp(static_cast<double>(mant), lsb);
}

double convert(const Decimal& d, const Format& f) {
  const int n = static_cast<int>(d.digits.size());
  if (n == 0) return 0.0;
  const int e10 = d.exponent;
  // value lies in [10^(n-1+e10), 10^(n+e10))
  const bool is_double = f.mantissa_bits == 53;
  // These bounds settle results far outside the range and keep the big integers small. For double,
  // at least 10^310 is infinite and less than 10^-326 is under half the smallest subnormal, so it
  // becomes zero.
  if (n - 1 + e10 > (is_double ? 309 : 39)) return HUGE_VAL;
  if (n + e10 < (is_double ? -325 : -47)) return 0.0;

  if (!d.truncated) {
    std::uint64_t small = 0;
    if (n <= 19)
      for (char c : d.digits) small = small * 10 + static_cast<std::uint64_t>(c - '0');
    // Exact operands and one IEEE operation give the correctly rounded result.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // 15 digits stay below 2^53 and powers up to 10^22 are exact doubles. "42.52" becomes 4252 /
    // 100; multiplying by 0.01 would round twice, as 0.01 itself is inexact.
    if (is_double && n <= 15 && e10 >= -22 && e10 <= 22) {
      const double m = static_cast<double>(small);
      return e10 >= 0 ? m * kPow10[e10] : m / kPow10[-e10];
    }
    // The same reasoning for float: 7 digits stay below 2^24 and 10^10 is still exact.
    if (!is_double && n <= 7 && e10 >= -10 && e10 <= 10) {
      const float m = static_cast<float>(small);
      const float p = static_cast<float>(kPow10[e10 >= 0 ? e10 : -e10]);
      return e10 >= 0 ? m * p : m / p;
    }
  }

  BigNat num;
  for (char c : d.digits) num.mul_add(10, static_cast<std::uint32_t>(c - '0'));
  bool sticky = d.truncated;
  if (e10 >= 0) {
    num.mul_pow10(e10);
    const int len = num.bit_length();
    if (len <= 64) return round_binary(num.bits_from(0), 0, sticky, f);
    const int shift = len - 64;
    // Only the top 64 bits go on to rounding; whether anything below them was set is enough to
    // break a tie.
    if (num.any_below(shift)) sticky = true;
    return round_binary(num.bits_from(shift), shift, sticky, f);
  }
  // value = num / 10^-e10: long division to a 63- or 64-bit quotient.
  BigNat den(1);
  den.mul_pow10(-e10);
  // Scales the fraction so that the quotient has 63 or 64 bits. For 1 / 10 the bit lengths are 1
  // and 4, so s is 66 and q is 2^66 / 10 rounded down, with the value q × 2^-66.
  const int s = 63 - (num.bit_length() - den.bit_length());
  if (s >= 0) {
    num.shl(s);
  } else {
    den.shl(-s);
  }
  // Lines the divisor up with quotient bit 63. Each pass subtracts it if it fits, then halves it
  // for the next bit.
  den.shl(63);
  std::uint64_t q = 0;
  for (int i = 63; i >= 0; --i) {
    if (num.compare(den) >= 0) {
      num.sub(den);
      q |= std::uint64_t{1} << i;
    }
    den.shr1();
  }
  if (!num.is_zero()) sticky = true;
  return round_binary(q, -s, sticky, f);
}

}  // namespace

// Gives nullopt only for malformed text. A number too large becomes infinity and one too small
// becomes zero, each with its sign; NaN ignores the sign.
std::optional<double> parse_f64(std::string_view text) {
  Decimal d;
  switch (scan(text, d)) {
    case Special::Invalid: return std::nullopt;
    case Special::Inf: return d.negative ? -HUGE_VAL : HUGE_VAL;
    case Special::NaN: return std::numeric_limits<double>::quiet_NaN();
    case Special::None: break;
  }
  const double v = convert(d, kDouble);
  return d.negative ? -v : v;
}

// Rounds the decimal directly to 24 bits. Narrowing the result of parse_f64() would round twice
// and could miss the nearest float.
std::optional<float> parse_f32(std::string_view text) {
  Decimal d;
  switch (scan(text, d)) {
    case Special::Invalid: return std::nullopt;
    case Special::Inf: return d.negative ? -HUGE_VALF : HUGE_VALF;
    case Special::NaN: return std::numeric_limits<float>::quiet_NaN();
    case Special::None: break;
  }
  // convert() rounds to float precision, so the value is exact in float.
  const float v = static_cast<float>(convert(d, kFloat));
  return d.negative ? -v : v;
}

}  // namespace base
