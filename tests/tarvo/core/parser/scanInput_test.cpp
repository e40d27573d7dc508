// The scanners' shared refill and line-directive functions.
#include "tarvo/core/parser/scanInput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The pieces ScanInput_read takes from TEXT with UNIT and a buffer of MAX
// bytes, until the end of the input.
std::vector<std::string> pieces(const std::string& text, ScanInput_Unit unit, size_t max)
{
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  std::vector<std::string> out;
  std::vector<char> buf(max);
  int error = -1;
  for (size_t n; (n = ScanInput_read(f, buf.data(), max, unit, &error)) > 0;) {
    EXPECT_EQ(error, 0);
    out.emplace_back(buf.data(), n);
  }
  EXPECT_EQ(error, 0);
  fclose(f);
  return out;
}

TEST(ScanInput, RefillsTakeAWordALineOrABlockAndNeverMore)
{
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    ScanInput_Unit unit;
    size_t max;
    V expected;
  } cases[] = {
      {"a b\tc\nd\re\ff", ScanInput_Unit::word, 64, V{"a ", "b\t", "c\n", "d\r", "e\f", "f"}},
      {"abcdef", ScanInput_Unit::word, 4, V{"abcd", "ef"}},
      {"one two\n\nthree", ScanInput_Unit::line, 64, V{"one two\n", "\n", "three"}},
      {"abcdefgh\n", ScanInput_Unit::line, 3, V{"abc", "def", "gh\n"}},
      {"x y\nz", ScanInput_Unit::block, 64, V{"x y\nz"}},
      {"abcdefg", ScanInput_Unit::block, 3, V{"abc", "def", "g"}},
      {"", ScanInput_Unit::line, 8, V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " unit " + std::to_string((int)c.unit) + " max " + std::to_string(c.max));
    EXPECT_EQ(pieces(c.text, c.unit, c.max), c.expected);
  }
}

TEST(ScanInput, RefillsReportReadErrorsAndTheEndOfAStringBuffer)
{
  char buf[16];
  int error = -1;
  // A string buffer that ran dry has no stream: the input ends.
  EXPECT_EQ(ScanInput_read(nullptr, buf, sizeof buf, ScanInput_Unit::line, &error), 0u);
  EXPECT_EQ(error, 0);
  // A directory opens but does not read: the error goes back to the scanner.
  EXPECT_TRUE(ScanInput_is_directory("."));
  for (ScanInput_Unit unit : {ScanInput_Unit::word, ScanInput_Unit::line, ScanInput_Unit::block}) {
    FILE* dir = fopen(".", "r");
    ASSERT_NE(dir, nullptr);
    error = 0;
    EXPECT_EQ(ScanInput_read(dir, buf, sizeof buf, unit, &error), 0u) << (int)unit;
    EXPECT_EQ(error, EISDIR) << (int)unit;
    fclose(dir);
  }
  EXPECT_FALSE(ScanInput_is_directory(ZELK_SOURCE_DIR "/CMakeLists.txt"));
}

TEST(ScanInput, LineDirectivesThatTheCounterCannotHoldAreRefused)
{
  int line = 7;
  EXPECT_TRUE(ScanInput_directive_line("# 42 \"m.smv\"", &line));
  EXPECT_EQ(line, 42);
  EXPECT_TRUE(ScanInput_directive_line("# 1", &line));
  EXPECT_EQ(line, 1);
  const std::string half = "# " + std::to_string(INT_MAX / 2);
  EXPECT_TRUE(ScanInput_directive_line(half.c_str(), &line));
  EXPECT_EQ(line, INT_MAX / 2);
  // One more, or a number no long holds, would overflow the lines that
  // follow: the counter keeps its value.
  for (const std::string& big : {"# " + std::to_string(INT_MAX / 2 + 1L), std::string("# 99999999999999999999999")}) {
    line = 7;
    EXPECT_FALSE(ScanInput_directive_line(big.c_str(), &line)) << big;
    EXPECT_EQ(line, 7) << big;
  }
}

}  // namespace
