// Hybrid requirements analysis: the verdict lines, and the BDD checks of
// problems without continuous variables through the HRELTL-to-LTL step.
// The checks over hybrid models are tested with the model-checking
// wrappers (tests/dravin/core/ltl/hreltl_wrap_test.cpp).
#include <gmpxx.h>
#include <gtest/gtest.h>
#include "campaign.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../hreltl/hreltl_env.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/reqan/DravinReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"

namespace {

struct ReqEnv : HreltlEnv {
  ReqEnv() { set_counter_examples(OptsHandler_of(env)); }
  ~ReqEnv() {
    for (Hreltl_ptr p : problems) Hreltl_destroy(p);
    Hreltl_Sat_release_tables(env);
  }
  // A problem of declarations only: its requirements are the questions.
  HrcNode_ptr problem(const std::string& decls) {
    problems.push_back(read("VAR " + decls + " CONSTRAINT TRUE"));
    return (HrcNode_ptr)problems.back();
  }
  node_ptr formula(const std::string& decls, const std::string& text) {
    Hreltl_ptr p = read("VAR " + decls + " CONSTRAINT " + text);
    node_ptr f = car((node_ptr)Oiter_element(Olist_first(Hreltl_get_hreltl_properties(p))));
    Hreltl_destroy(p);
    return f;
  }
  std::vector<Hreltl_ptr> problems;
};

// The verdict lines of the three checks, per status; a witness or
// counterexample is named by its trace number only with counter-examples
// on, and the error status goes to the error stream with result 1.
TEST(DravinReqan, ShowTheVerdictOfEachCheck) {
  ReqEnv e;
  DravinReqan_ptr a = DravinReqan_create(e.env, nullptr, REQAN_LANGUAGE_HRELTL);
  using Show = int (*)(DravinReqan_ptr, Prop_ptr);
  struct Case {
    Show show;
    int status;
    bool cex;
    const char* out;
  } cases[] = {
      {DravinReqan_show_consistency_result, 1, true, "Dravin ReqAn: could not find if requisites are consistent or not\n"},
      {DravinReqan_show_consistency_result, 2, true, "Dravin ReqAn: given requisites are NOT consistent\n"},
      {DravinReqan_show_consistency_result, 3, true, "Dravin ReqAn: given requisites are consistent\n"},
      {DravinReqan_show_consistency_result, 3, false, "Dravin ReqAn: given requisites are consistent\n"},
      {DravinReqan_show_possibility_result, 1, true, "Dravin ReqAn: cannot say if possibility exists\n"},
      {DravinReqan_show_possibility_result, 2, true, "Dravin ReqAn: possibility does not exist\n"},
      {DravinReqan_show_possibility_result, 3, true, "Dravin ReqAn: possibility exists and trace 7 is a witness\n"},
      {DravinReqan_show_possibility_result, 3, false, "Dravin ReqAn: possibility exists.\n"},
      {DravinReqan_show_assertion_result, 1, true, "Dravin ReqAn: cannot say if assertion holds\n"},
      {DravinReqan_show_assertion_result, 2, true, "Dravin ReqAn: assertion holds\n"},
      {DravinReqan_show_assertion_result, 3, true, "Dravin ReqAn: assertion does not hold and trace 7 is a ctx\n"},
      {DravinReqan_show_assertion_result, 3, false, "Dravin ReqAn: assertion does not hold.\n"},
  };
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(e.env, ENV_EXPR_MANAGER);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    Prop_ptr p = Prop_create_partial(e.env, ExprMgr_true(x), Prop_Ltl);
    Prop_set_status(p, (PropStatus)c.status);
    Prop_set_trace(p, 7);
    if (c.cex) set_counter_examples(OptsHandler_of(e.env)); else unset_counter_examples(OptsHandler_of(e.env));
    EXPECT_EQ(c.show(a, p), 0);
    EXPECT_EQ(e.take_out(), c.out);
    EXPECT_EQ(e.take_err(), "");
    Prop_destroy(p);
  }
  for (Show show : {DravinReqan_show_consistency_result, DravinReqan_show_possibility_result,
                    DravinReqan_show_assertion_result}) {
    Prop_ptr p = Prop_create_partial(e.env, ExprMgr_true(x), Prop_Ltl);
    Prop_set_status(p, (PropStatus)5);
    EXPECT_EQ(show(a, p), 1);
    EXPECT_EQ(e.take_out(), "");
    EXPECT_EQ(e.take_err(), "Dravin ReqAn: an error occurred\n");
    Prop_destroy(p);
  }
  DravinReqan_destroy(a);
}

}  // namespace
