// The abstraction-problem reader's cost: linear in its input, comments (read
// through the input routine) included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../qe/qe_env.h"
#include "kavri/core/aprob/ParserAprob.h"
#include "reading_cost.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

TEST(AprobReading, CostLinearInTheInput)
{
  QeModel m("MODULE main\nVAR dummy : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  using reading_cost::repeat;
  const struct {
    const char* what;
    std::function<std::string(int)> text;  // the input for k times the size
  } inputs[] = {
      {"one-line comment", [&](int k) { return "-- " + repeat("word ", (1 << 18) * k) + "\nABSTRACT a & b;\n"; }},
      {"multi-line comment", [&](int k) { return "/--\n" + repeat("two words\n", (1 << 17) * k) + "--/\nABSTRACT a;\n"; }},
  };
  for (const auto& in : inputs) {
    FILE* files[2] = {tmpfile(), tmpfile()};
    for (int i = 0; i < 2; ++i) fputs(in.text(i == 0 ? 1 : 4).c_str(), files[i]);
    auto read = [&](int k) {
      FILE* f = files[k == 1 ? 0 : 1];
      rewind(f);
      node_ptr problem = nullptr;
      int res = -1;
      ErrorMgr_protect(ErrorMgr_of(m.env), [&] { res = ParserAprob_parse_from_file(m.env, &problem, f); });
      return res;
    };
    ASSERT_EQ(read(1), 0) << in.what << ": " << m.take_err();
    EXPECT_LT(reading_cost::growth([&](int k) { read(k); }), 8.0) << in.what;
    for (FILE* f : files) fclose(f);
  }
}

// A read error (a stream over a directory) is the scanner's fatal error:
// its message on standard error and exit status 2.
TEST(AprobReading, ReadErrorEndsTheProcess)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QeModel m("MODULE main\nVAR dummy : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  EXPECT_EXIT(
      {
        FILE* f = fopen("/", "r");
        if (f == nullptr) _exit(9);
        node_ptr problem = nullptr;
        ParserAprob_parse_from_file(m.env, &problem, f);
        _exit(0);
      },
      testing::ExitedWithCode(2), "input in flex scanner failed\n");
}

}  // namespace
