// Loopback codes, bound checks, successor times and file-name templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/utils.h"

// Each row gives a text, the outcome expected and, on success, the loop value. The value is
// compared only for accepted rows, so the 0 in a refused row is a placeholder.
TEST(BmcLoopback, TextForms) {
  struct Case {
    const char* text;
    Outcome outcome;
    int value;  // checked on success only
  };
  const Case cases[] = {
      {"X", OUTCOME_SUCCESS, BMC_NO_LOOPBACK},
      {"*", OUTCOME_SUCCESS, BMC_ALL_LOOPBACKS},
      {"-1", OUTCOME_SUCCESS, -1},
      {"7", OUTCOME_SUCCESS, 7},
      {" 5", OUTCOME_SUCCESS, 5},  // blanks before the number, as the parser reads them
      {"x", OUTCOME_GENERIC_ERROR, 0},
      {"**", OUTCOME_GENERIC_ERROR, 0},
      {"", OUTCOME_GENERIC_ERROR, 0},
      {" ", OUTCOME_GENERIC_ERROR, 0},
      {"1.5", OUTCOME_GENERIC_ERROR, 0},
      {"-2147483646", OUTCOME_GENERIC_ERROR, 0},  // the no-loopback code itself
      {"-2147483645", OUTCOME_GENERIC_ERROR, 0},
      {"99999999999", OUTCOME_GENERIC_ERROR, 0},
  };
  for (const Case& c : cases) {
    // Preset to the error outcome, so an accepted row passes only if the call itself stores
    // success.
    Outcome o = OUTCOME_GENERIC_ERROR;
    const int v = Bmc_Utils_ConvertLoopFromString(c.text, &o);
    EXPECT_EQ(o, c.outcome) << c.text;
    if (c.outcome == OUTCOME_SUCCESS) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  Outcome o;
  EXPECT_EQ(Bmc_Utils_ConvertLoopFromString(nullptr, &o), 0);
  EXPECT_EQ(o, OUTCOME_GENERIC_ERROR);
  // The outcome pointer is optional: with null the value still comes back.
  EXPECT_EQ(Bmc_Utils_ConvertLoopFromString("3", nullptr), 3);

  char buf[16];
  // Integer to text and back must give the same value. The smallest int is spelled as a
  // subtraction because 2147483648 does not fit an int. The 12 must stay last, since the check
  // after the loop reads what it left in buf.
  for (int l : {BMC_NO_LOOPBACK, BMC_ALL_LOOPBACKS, -2147483647 - 1, 12}) {
    Bmc_Utils_ConvertLoopFromInteger(l, buf, sizeof buf);
    EXPECT_EQ(Bmc_Utils_ConvertLoopFromString(buf, &o), l) << buf;
  }
  EXPECT_STREQ(buf, "12");
  // The text -123456 has 7 characters and needs 8 bytes with its terminator, so a result that
  // exactly fills the buffer already counts as overflow. The exit happens in the death test's
  // child process, and the test goes on.
  EXPECT_EXIT(Bmc_Utils_ConvertLoopFromInteger(-123456, buf, 8), testing::ExitedWithCode(5),
              "String buffer overflow");
  EXPECT_TRUE(Bmc_Utils_IsAllLoopbacksString(Bmc_Utils_GetAllLoopbacksString()));
  EXPECT_TRUE(Bmc_Utils_IsSingleLoopback(-1));
  EXPECT_FALSE(Bmc_Utils_IsSingleLoopback(Bmc_Utils_GetNoLoopback()));
}

TEST(BmcLoopback, BoundsAndSuccessors) {
  // A negative loop is relative to the bound: 10 - 1 = 9. With -11 the result is -1, still
  // negative and not clamped to 0.
  EXPECT_EQ(Bmc_Utils_RelLoop2AbsLoop(-1, 10), 9);
  EXPECT_EQ(Bmc_Utils_RelLoop2AbsLoop(-11, 10), -1);
  EXPECT_EQ(Bmc_Utils_RelLoop2AbsLoop(BMC_ALL_LOOPBACKS, 10), BMC_ALL_LOOPBACKS);
  EXPECT_EQ(Bmc_Utils_RelLoop2AbsLoop(4, 10), 4);
  struct Case {
    int k, l;
    Outcome want;
  };
  // The loop must be absolute and strictly below k, so 5 with 4 passes and 5 with 5 does not.
  // Bound 0 therefore admits no loop to state 0.
  const Case cases[] = {{10, -1, OUTCOME_GENERIC_ERROR},   {0, BMC_NO_LOOPBACK, OUTCOME_SUCCESS},
                        {0, 0, OUTCOME_GENERIC_ERROR},     {-1, BMC_ALL_LOOPBACKS, OUTCOME_GENERIC_ERROR},
                        {5, 4, OUTCOME_SUCCESS},           {5, 5, OUTCOME_GENERIC_ERROR}};
  for (const Case& c : cases) EXPECT_EQ(Bmc_Utils_Check_k_l(c.k, c.l), c.want) << c.k << " " << c.l;
  EXPECT_EQ(Bmc_Utils_GetSuccTime(3, 5, BMC_NO_LOOPBACK), 4);
  EXPECT_TRUE(Bmc_Utils_IsNoLoopback(Bmc_Utils_GetSuccTime(5, 5, BMC_NO_LOOPBACK)));
  EXPECT_EQ(Bmc_Utils_GetSuccTime(3, 5, 2), 4);
  // With bound 5 and loop 2, time 5 stands for time 2, so the successor of 4 is 2.
  EXPECT_EQ(Bmc_Utils_GetSuccTime(4, 5, 2), 2);
}

namespace {

std::string expand(const char* templ, const char* file, int k, int loop, int prop,
                   size_t size = 4096) {
  char stripped[1024];
  Utils_StripPathNoExtension(file, stripped);
  char loop_text[16];
  Bmc_Utils_ConvertLoopFromInteger(loop, loop_text, sizeof loop_text);
  SubstString m[7];
  // The doubled sign is parked as byte 1 and turned back by the last entry, so the order matters:
  // replaced by @ at once, @@f would become @f and then the file name.
  m[0] = {"@@", SubstValueType::sv_string, {.string = "\001"}, "%s"};
  m[1] = {"@F", SubstValueType::sv_string, {.string = file}, "%s"};
  m[2] = {"@f", SubstValueType::sv_string, {.string = stripped}, "%s"};
  m[3] = {"@k", SubstValueType::sv_integer, {.integer = k}, "%d"};
  m[4] = {"@l", SubstValueType::sv_string, {.string = loop_text}, "%s"};
  if (prop >= 0) m[5] = {"@n", SubstValueType::sv_integer, {.integer = prop}, "%d"};
  else m[5] = {"@n", SubstValueType::sv_string, {.string = "undef"}, "%s"};
  m[6] = {"\001", SubstValueType::sv_string, {.string = "@"}, "%s"};
  // The filler shows whether a refused call really emptied the name.
  std::string dest(size, 'Z');
  if (!Bmc_Utils_ExpandMacrosInFilename(templ, m, 7, dest.data(), size)) {
    return dest[0] == '\0' ? "<refused>" : "<refused, name left>";
  }
  return std::string(dest.c_str());
}

}  // namespace

TEST(BmcFilenames, TemplatesExpand) {
  EXPECT_EQ(expand("@f_k@k_l@l_n@n", "dir/model.smv", 4, BMC_ALL_LOOPBACKS, 2), "model_k4_l*_n2");
  EXPECT_EQ(expand("@f_k@k_l@l_n@n", "dir/model.smv", 4, BMC_NO_LOOPBACK, -1), "model_k4_lX_nundef");
  EXPECT_EQ(expand("a@@b@F", "d/m.smv", 0, 0, 0), "a@bd/m.smv");
  EXPECT_EQ(expand("@k@k", "m", 12, 0, 0), "1212");
  // A result that does not fit is refused and leaves an empty name.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "@F";
  const std::string longFile(200, 'p');
  // 40 copies of 200 characters make 8000, above the default 4096.
  EXPECT_EQ(expand(many.c_str(), longFile.c_str(), 0, 0, 0), "<refused>");
  // Six characters need seven bytes with the terminator; five fit in six exactly.
  EXPECT_EQ(expand("abcdef", "m", 0, 0, 0, 6), "<refused>");
  EXPECT_EQ(expand("abcde", "m", 0, 0, 0, 6), "abcde");
}
