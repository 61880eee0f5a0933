// Numbers and their file text, shared by the native tests and the engine
// module check so that both builds are held to the same text.
#pragma once

#include <cstdint>
#include <limits>

namespace udf_model_cases {

template <class F>
struct NumberCase {
  F value;
  const char* text;
};

inline constexpr double kDoubleMax = std::numeric_limits<double>::max();
inline constexpr const char* kFloatMaxText = "340282346638528859811704183484516925440";
inline constexpr const char* kDoubleMaxText =
    "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895"
    "5863276687817154045895351438246423432132688946418276846754670353751698604991057655128207"
    "6245490090389328944075868508455133942304583236903222948165808559332123348274797826204144"
    "723168738177180919299881250404026184124858368";

inline constexpr NumberCase<double> kDoubleCases[] = {
    {20.0, "20"},
    {42.52, "42.52"},
    {14.2, "14.2"},
    {0.0001, "0.0001"},
    {-3.0, "-3"},
    {-0.25, "-0.25"},
    {0.0, "0"},
    {-0.0, "0"},
    {1e20, "100000000000000000000"},
    // Integral values past the 64-bit range keep their own digits.
    {9223372036854775808.0, "9223372036854775808"},
    {-9223372036854775808.0, "-9223372036854775808"},
    {1e30, "1000000000000000019884624838656"},
    {5e-324,
     "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000005"},
    {std::numeric_limits<double>::quiet_NaN(), "0"},
    {std::numeric_limits<double>::infinity(), kDoubleMaxText},
    {kDoubleMax, kDoubleMaxText},
};

inline constexpr NumberCase<float> kFloatCases[] = {
    {12.0f, "12"},
    {42.52f, "42.52"},
    {14.2f, "14.2"},
    {0.0005f, "0.0005"},
    {1e-7f, "0.0000001"},
    {-0.0f, "0"},
    {3e9f, "3000000000"},
    // The float nearest to 1e20 is written as its own integer value.
    {1e20f, "100000002004087734272"},
    {std::numeric_limits<float>::quiet_NaN(), "0"},
    {std::numeric_limits<float>::infinity(), kFloatMaxText},
    {-std::numeric_limits<float>::infinity(), "-340282346638528859811704183484516925440"},
};

}  // namespace udf_model_cases
