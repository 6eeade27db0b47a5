/*
 * Checks the field writers and the fixed-column reader against hand-written tables, then compares
 * the writers in bulk with the text a gfortran program produces. In the table tests a fresh string
 * collects one field, which must match the expected text character for character. The bulk test
 * writes generated reals and integers to binary files, builds and runs the Fortran program on
 * them, and rebuilds its output lines by appending field after field in the same order. The layout
 * table and the formats inside the Fortran source therefore have to change together.
 */
#include "common/fields.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/portable.hpp"

namespace quellix::fields {
namespace {

// Besides being an input of its own, this is the direction given to nextafter when the neighbours
// of a tie are made.
const float kInf = std::numeric_limits<float>::infinity();
// Results for this value are compared as text, so NaN being unequal to itself does not disturb the
// checks.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// put_fixed appends to the string it is given, so starting from an empty one leaves exactly one
// field. The differential test relies on the same appending to build whole lines.
std::string fixed(float v, int w, int d) {
  std::string s;
  put_fixed(s, v, w, d);
  return s;
}
std::string expo(float v, int w, int d) {
  std::string s;
  put_exp(s, v, w, d);
  return s;
}

// A value is set flush right in w characters, and one that does not fit turns the whole field into
// w stars. The zero before the point is given up first: 0.5 with three decimals is 0.500 in five
// characters and .500 in four, while -0.125 still needs five as -.125 and so becomes **** in four.
TEST(PutFixed, Layouts) {
  struct Case {
    const char* what;
    float v;
    int w, d;
    const char* want;
  };
  // Rounding works on the exact binary value and sends true ties to the even digit: 0.125 gives
  // 0.12 and 0.375 gives 0.38, but 1.0005f is stored slightly below the tie and gives 1.000. The
  // fit is judged after rounding, so 99.9996 becomes 100.000, which takes seven characters and
  // overflows a field of six. Infinity is spelled out as soon as its long form and any minus sign
  // fit.
  const Case cases[] = {
      {"point kept with no decimals", -999.0f, 5, 0, "-999."},
      {"zero before the point when there is room", 0.4f, 5, 0, "   0."},
      {"rounded to whole", 12.3f, 5, 0, "  12."},
      {"zero dropped when no room", 0.5f, 4, 3, ".500"},
      {"zero kept with room", 0.5f, 5, 3, "0.500"},
      {"no decimals: the zero is the only digit", 0.0f, 1, 0, "*"},
      {"no decimals, zero fits", 0.4f, 2, 0, "0."},
      {"negative below one needs its sign", -0.125f, 4, 3, "****"},
      {"negative below one without zero", -0.4f, 3, 1, "-.4"},
      {"rounds up into a new digit", 9.9996f, 6, 3, "10.000"},
      {"rounding up overflows", 99.9996f, 6, 3, "******"},
      {"level value", 12.3456f, 11, 3, "     12.346"},
      {"no-data in 11.3", -999.0f, 11, 3, "   -999.000"},
      {"no-data in 9.3", -999.0f, 9, 3, " -999.000"},
      {"no-data in 8.3 fills the field", -999.0f, 8, 3, "-999.000"},
      {"no-data too wide for 5.1", -999.0f, 5, 1, "*****"},
      {"no-data too wide for 9.6", -999.0f, 9, 6, "*********"},
      {"no-data value header", -999.0f, 10, 1, "    -999.0"},
      {"unit conversion header", 1.0f, 16, 7, "       1.0000000"},
      {"Lambert location", 1234.6f, 10, 0, "     1235."},
      {"1.0E+10 too wide for 11.3", 1.0e10f, 11, 3, "***********"},
      {"exact value of the float, not its short form", 0.1f, 16, 12, "  0.100000001490"},
      {"huge value through the general path", std::ldexp(1.0f, 100), 36, 2,
       "  1267650600228229401496703205376.00"},
      {"tiny value through the general path", 1.0e-30f, 6, 3, " 0.000"},
      {"tie to even, down", 0.125f, 6, 2, "  0.12"},
      {"tie to even, up", 0.375f, 6, 2, "  0.38"},
      {"tie to even at no decimals", 2.5f, 5, 0, "   2."},
      {"tie to even at no decimals, odd", 3.5f, 5, 0, "   4."},
      {"tie to even, zero result", 0.5f, 5, 0, "   0."},
      {"decided by the exact binary value", 1.0005f, 8, 3, "   1.000"},  // 1.00049996...
      {"negative rounding to zero keeps its sign", -0.0004f, 6, 3, "-0.000"},
      {"negative zero keeps its sign", -0.0f, 6, 3, "-0.000"},
      {"NaN", kNaN, 6, 2, "   NaN"},
      {"negative NaN has no sign", -kNaN, 5, 0, "  NaN"},
      {"infinity short", kInf, 7, 0, "    Inf"},
      {"infinity long", kInf, 8, 0, "Infinity"},
      {"minus infinity short", -kInf, 8, 3, "    -Inf"},
      {"minus infinity long", -kInf, 9, 3, "-Infinity"},
      {"minus infinity no room", -kInf, 3, 0, "***"},
      {"infinity no room", kInf, 2, 0, "**"},
      {"zero width writes nothing", 1.0f, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed(c.v, c.w, c.d), c.want) << c.what;
  }
}

// With a two-digit exponent a field needs d + 5 characters, one more for a minus sign and one more
// for the optional leading zero. For d = 6 a positive value fills twelve characters with its zero,
// and a negative one fits in twelve by dropping it.
TEST(PutExp, Layouts) {
  struct Case {
    const char* what;
    float v;
    int w, d;
    const char* want;
  };
  // Digits are normalised to lie after the point, so 1234.5 is 0.12345 times 10^4. When rounding
  // carries out of the digits the exponent must follow: 9.9996e10 rounds from 0.99996E+11 to
  // 0.100E+12.
  const Case cases[] = {
      {"positive in 10.3", 1234.5f, 10, 3, " 0.123E+04"},
      {"negative fills 10.3", -1234.5f, 10, 3, "-0.123E+04"},
      {"positive fills 12.6", 1234.5f, 12, 6, "0.123450E+04"},
      {"negative drops the zero in 12.6", -1234.5f, 12, 6, "-.123450E+04"},
      {"no-data in 10.3", -999.0f, 10, 3, "-0.999E+03"},
      {"no-data in 12.6", -999.0f, 12, 6, "-.999000E+03"},
      {"zero", 0.0f, 12, 6, "0.000000E+00"},
      {"negative zero", -0.0f, 10, 3, "-0.000E+00"},
      {"negative exponent", 0.00012345f, 12, 6, "0.123450E-03"},
      {"rounding carries into the exponent", 9.9996e10f, 10, 3, " 0.100E+12"},
      {"largest float", std::numeric_limits<float>::max(), 12, 6, "0.340282E+39"},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(), 12, 6, "0.140130E-44"},
      {"tie to even in digits", 0.125f, 9, 2, " 0.12E+00"},
      {"no room for the sign", -0.5f, 6, 1, "******"},
      {"no room at all", 0.5f, 5, 1, "*****"},
      {"NaN", kNaN, 12, 6, "         NaN"},
      {"infinity", kInf, 10, 3, "  Infinity"},
      {"minus infinity", -kInf, 10, 3, " -Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expo(c.v, c.w, c.d), c.want) << c.what;
  }
}

// The sign counts towards the width, so -1 in one character gives a star. LLONG_MIN is included
// because its magnitude has no positive long long, which rules out a plain negation inside
// put_int.
TEST(PutInt, Layouts) {
  struct Case {
    const char* what;
    long long v;
    int w;
    const char* want;
  };
  const Case cases[] = {
      {"zone", 17, 16, "              17"},
      {"fills", 2020, 4, "2020"},
      {"too wide", 12345, 4, "****"},
      {"sign counts", -1, 1, "*"},
      {"negative", -99, 3, "-99"},
      {"zero", 0, 1, "0"},
      {"most negative", LLONG_MIN, 20, "-9223372036854775808"},
      {"zero width", 5, 0, ""},
  };
  for (const auto& c : cases) {
    std::string s;
    put_int(s, c.v, c.w);
    EXPECT_EQ(s, c.want) << c.what;
  }
}

// Text differs from numbers when it is too long: it keeps its first w characters instead of
// turning into stars. Shorter text is padded on the left.
TEST(PutText, Layouts) {
  struct Case {
    const char* what;
    const char* text;
    int w;
    const char* want;
  };
  const Case cases[] = {
      {"shorter is preceded by blanks", "ab", 5, "   ab"},
      {"longer is cut to its first characters", "cms_units_", 9, "cms_units"},
      {"trailing blanks are characters", "02HB001     ", 9, "02HB001  "},
      {"exact", "abc", 3, "abc"},
      {"zero width", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    // The string starts with a character of its own to show that put_text appends and leaves
    // earlier contents alone, even at width zero.
    std::string s = "x";
    put_text(s, c.text, c.w);
    EXPECT_EQ(s, std::string("x") + c.want) << c.what;
  }
  // A negative count must add nothing and remove nothing, so the three blanks of the first call
  // remain.
  std::string b;
  put_blanks(b, 3);
  put_blanks(b, -2);
  EXPECT_EQ(b, "   ");
}

// ---- Differential test against the Fortran compiler's formatted WRITE -------

using testing::find_on_path;
using testing::shell_word;

// One edit descriptor of the Fortran FORMAT: kind selects put_fixed or put_exp, w is the whole
// field width and d the digits after the point.
struct RealLayout {
  char kind;  // 'F' or 'E'
  int w, d;
};
// The order is that of the real format in kFortranProgram, field for field. The widths add up to
// 155 characters with nothing between the fields, so an entry changed on one side alone makes the
// lines differ.
const RealLayout kRealLayouts[] = {
    {'F', 5, 0},  {'F', 5, 1},  {'F', 5, 2},  {'F', 6, 3},  {'F', 7, 4},  {'F', 8, 5},
    {'F', 9, 6},  {'F', 10, 0}, {'F', 8, 3},  {'F', 9, 3},  {'F', 11, 3}, {'F', 10, 1},
    {'F', 12, 2}, {'F', 12, 4}, {'F', 16, 7}, {'E', 10, 3}, {'E', 12, 6},
};

// Builds the real inputs from a fixed seed, so a failure can be repeated. The engine's sequence is
// set by the C++ standard but the mapping of uniform_int_distribution is not, so the tie values
// may vary between standard libraries.
std::vector<float> differential_reals() {
  std::mt19937_64 rng(20240517);
  std::vector<float> v;
  // Assembles a float from a biased exponent between both bounds inclusive, a random 23-bit
  // fraction and a random sign. Exponent 127 with a zero fraction is 1.0 or -1.0. Callers stop at
  // 254, since 255 would encode infinities and NaN, which come in through the specials.
  auto bits = [&](std::uint32_t lo_exp, std::uint32_t hi_exp) {
    const auto e = static_cast<std::uint32_t>(rng() % (hi_exp - lo_exp + 1)) + lo_exp;
    const auto m = static_cast<std::uint32_t>(rng()) & 0x7FFFFFU;
    const auto s = static_cast<std::uint32_t>(rng() & 1U) << 31;
    return std::bit_cast<float>(s | (e << 23) | m);
  };
  // Random bit patterns: 2^-27 .. 2^33 covers every field's fit, overflow and underflow.
  for (int i = 0; i < 120000; ++i) v.push_back(bits(100, 160));
  // Every exponent, subnormals included.
  for (int i = 0; i < 20000; ++i) v.push_back(bits(0, 254));
  // Values at and beside rounding boundaries of every decimal count.
  std::uniform_int_distribution<int> whole(-99999, 99999);
  // Takes the decimal counts 0 to 7 in turn. With d = 2 and a whole part of 12 the tie is 12.5 /
  // 100 = 0.125, exactly halfway between two printed values. Most decimal ties have no exact
  // float, so the floats just above and below are added to cover both sides of the boundary.
  for (int i = 0; i < 60000; ++i) {
    const int d = i % 8;
    const double tie = (whole(rng) + 0.5) / std::pow(10.0, d);
    const float f = static_cast<float>(tie);
    v.push_back(f);
    v.push_back(std::nextafter(f, kInf));
    v.push_back(std::nextafter(f, -kInf));
  }
  // Exact binary half-way values: j / 2^k ties at k - 1 decimals.
  for (int i = 0; i < 40000; ++i) {
    // The numerator stays below 2^24 and the divisor is a power of two, so the quotient is exact.
    // For example 1 / 2^3 is 0.125, a true tie at two decimals.
    const int k = 1 + i % 10;
    v.push_back(static_cast<float>(whole(rng)) / static_cast<float>(1 << k));
  }
  // Adds what the random draws leave out or hit only by chance: infinities and NaN, both zeros,
  // the limits of the float range and values that gain a digit when rounded.
  const float specials[] = {-999.0f,
                            0.0f,
                            -0.0f,
                            1.0e10f,
                            -1.0e10f,
                            9.9995f,
                            -9.9995f,
                            99999.5f,
                            0.5f,
                            -0.5f,
                            kInf,
                            -kInf,
                            kNaN,
                            1.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min()};
  for (float f : specials) v.push_back(f);
  return v;
}

// Builds the integer inputs from a fixed seed, starting with the extremes of both integer sizes.
std::vector<long long> differential_ints() {
  std::mt19937_64 rng(7);
  std::vector<long long> v = {0, -1, 1, LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, -999, 2020};
  for (int i = 0; i < 50000; ++i) {
    // Cycles through magnitudes of up to 10^18, so each width from 2 to 16 meets values that fit
    // and values that overflow. For digits = 3 the remainder is taken modulo 1001, giving 0 to
    // 1000. The bound also keeps the negation below clear of overflow.
    const int digits = i % 19;
    const auto mag =
        static_cast<long long>(rng() % static_cast<std::uint64_t>(std::pow(10.0, digits) + 1.0));
    v.push_back((rng() & 1U) != 0 ? -mag : mag);
  }
  return v;
}

// The reference side: it takes a directory as its argument, reads a 32-bit count and then the raw
// values from each binary file, and writes one text line per value. Its two formats repeat
// kRealLayouts and the widths 2 to 16 of the comparison loop.
const char* kFortranProgram = R"(program fields_reference
  implicit none
  integer :: u, i, n, m
  real(4), allocatable :: r(:)
  integer(8), allocatable :: k(:)
  character(len=4096) :: dir
  call get_command_argument(1, dir)
  open(newunit=u, file=trim(dir)//'/reals.bin', access='stream', form='unformatted', status='old')
  read(u) n
  allocate(r(n))
  read(u) r
  close(u)
  open(newunit=u, file=trim(dir)//'/ints.bin', access='stream', form='unformatted', status='old')
  read(u) m
  allocate(k(m))
  read(u) k
  close(u)
  open(newunit=u, file=trim(dir)//'/reals.txt', status='replace', form='formatted')
  do i = 1, n
    write(u, '(F5.0,F5.1,F5.2,F6.3,F7.4,F8.5,F9.6,F10.0,F8.3,F9.3,F11.3,F10.1,F12.2,F12.4,F16.7,E10.3,E12.6)') &
      r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i), r(i)
  end do
  close(u)
  open(newunit=u, file=trim(dir)//'/ints.txt', status='replace', form='formatted')
  do i = 1, m
    write(u, '(I2,I3,I4,I5,I6,I7,I8,I9,I10,I11,I12,I13,I14,I15,I16)') &
      k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i), k(i)
  end do
  close(u)
end program
)";

// Writes a 32-bit count followed by the values as they lie in memory, the layout the Fortran
// stream reads expect. No byte order is converted, so writer and reader have to run on the same
// kind of machine, and T has to be a plain number type.
template <typename T>
void write_binary(const std::filesystem::path& file, const std::vector<T>& values) {
  std::ofstream out(file, std::ios::binary);
  const auto n = static_cast<std::int32_t>(values.size());
  out.write(reinterpret_cast<const char*>(&n), sizeof n);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(T)));
}

// Needs a Fortran compiler and is skipped without one. About 6.9 million fields are compared, from
// 360017 reals in 17 layouts and 50009 integers in 15 widths.
TEST(FieldsDifferential, AgreeWithFortranFormattedWrite) {
  const std::string fc = find_on_path("gfortran");
  if (fc.empty()) GTEST_SKIP() << "gfortran not on PATH";

  const std::filesystem::path dir = testing::make_temp_dir("fields_ref_");
  // A failed ASSERT returns from the test at once, so the directory is removed by a destructor.
  // The error_code form keeps that destructor from throwing. The input streams are declared later
  // and thus closed before the removal.
  struct Cleanup {
    std::filesystem::path d;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  } cleanup{dir};

  const std::vector<float> reals = differential_reals();
  const std::vector<long long> ints = differential_ints();
  write_binary(dir / "reals.bin", reals);
  write_binary(dir / "ints.bin", ints);
  // The temporary stream is closed at the end of this statement, so the source is complete on disk
  // before the compiler starts.
  std::ofstream(dir / "ref.f90") << kFortranProgram;
  const std::string ref = (dir / ("ref" + std::string(testing::kExecutableSuffix))).string();
  const std::string build = shell_word(fc) + " -O1 -ffree-line-length-none -o " + shell_word(ref) +
                            " " + shell_word((dir / "ref.f90").string());
  ASSERT_EQ(testing::run_command(build), 0) << build;
  const std::string run = shell_word(ref) + " " + shell_word(dir.string());
  ASSERT_EQ(testing::run_command(run), 0) << run;

  std::ifstream real_lines(dir / "reals.txt");
  std::string want, got;
  std::size_t mismatches = 0;
  std::size_t compared = 0;
  for (float v : reals) {
    // Output lines are matched to values by position alone; a missing line ends the test, since
    // nothing after it could be paired.
    ASSERT_TRUE(std::getline(real_lines, want));
    got.clear();
    // Appends the fields without separators, as the Fortran format does. One wrong width would
    // therefore shift the rest of the line.
    for (const auto& l : kRealLayouts) {
      if (l.kind == 'F') {
        put_fixed(got, v, l.w, l.d);
      } else {
        put_exp(got, v, l.w, l.d);
      }
    }
    compared += std::size(kRealLayouts);
    // Mismatches are counted per line, while compared counts fields. The first ten are described,
    // a limit shared with the integers below; later ones still count towards the final check.
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "value bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v) << std::dec
                    << " (" << v << ")\n want [" << want << "]\n got  [" << got << "]";
    }
  }
  std::ifstream int_lines(dir / "ints.txt");
  for (long long v : ints) {
    ASSERT_TRUE(std::getline(int_lines, want));
    got.clear();
    for (int w = 2; w <= 16; ++w) put_int(got, v, w);
    compared += 15;
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "integer " << v << "\n want [" << want << "]\n got  [" << got << "]";
    }
  }
  EXPECT_EQ(mismatches, 0U);
  std::printf(
      "fields compared with gfortran: %zu reals x %zu layouts, %zu integers x 15 widths, "
      "%zu fields, %zu mismatching lines\n",
      reals.size(), std::size(kRealLayouts), ints.size(), compared, mismatches);
}

// ---- fixed-column reals ----------------------------------------------------------

TEST(FixedReal, ReadsAsFormattedInputF12_3) {
  // Fields are read as F12.3 input: without a point the last three digits are decimals, so 12345
  // is 12.345, and a written point overrides that.
  struct Case {
    const char* field;
    float want;
  };
  // Blanks are dropped before the implied decimals are applied, so "1 5" is 15 and then 0.015. An
  // exponent scales the result afterwards: 15E1 is 0.015 times 10, or 0.15, and 1-5 is 0.001 times
  // 10^-5.
  const Case cases[] = {
      {"  1 2.5", 12.5f},  // blanks inside the field are ignored
      {"", 0.0f},
      {"            ", 0.0f},  // an all-blank field is zero
      {"12345", 12.345f},
      {"-500", -0.5f},
      {"+12345", 12.345f},
      {"1 5", 0.015f},  // blanks dropped first, then the implied decimals
      {"175.321", 175.321f},
      {"   -12.5   ", -12.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-999.0", -999.0f},
      {"-999000", -999.0f},
      {"0.0001", 0.0001f},
      {"1.5E2", 150.0f},
      {"1.5e2", 150.0f},
      {"1.5D2", 150.0f},
      {"1.5d2", 150.0f},
      {"1.5E+2", 150.0f},
      {"1.5E 2", 150.0f},
      {"1.5 E2", 150.0f},
      {"1.5+2", 150.0f},
      {"1.5-2", 0.015f},  // a signed exponent needs no letter
      {"15E1", 0.15f},
      {"15+2", 1.5f},
      {"1-5", 1.0e-8f},  // 0.015, 0.015, 0.001 scaled
      {"- 12", -0.012f},
  };
  for (const auto& c : cases) {
    // The starting value equals no expected result, so an empty or blank field passes only if zero
    // is really stored.
    float v = -12345.0f;
    ASSERT_TRUE(fields::read_fixed_real(c.field, 3, v)) << '[' << c.field << ']';
    EXPECT_FLOAT_EQ(v, c.want) << '[' << c.field << ']';
  }
}

TEST(FixedReal, NonNumbersAreRefused) {
  // A damaged field must stop the run rather than become a level: a lone sign
  // or point, and infinities and NaN, are refused as well.
  for (const char* field : {"abc", "1.2.3", "12,5", "1.5E", "1.5E2x", "12.5 x", "-", "+", ".", "E2",
                            "1.5Q2", "1e50", "NaN", "Inf"}) {
    float v = 7.0f;
    // Only the return value is checked; what v holds after a refusal is not fixed by this test. A
    // value beyond the float range, such as 1e50, is refused rather than turned into infinity.
    EXPECT_FALSE(fields::read_fixed_real(field, 3, v)) << '[' << field << ']';
  }
}

}  // namespace
}  // namespace quellix::fields
