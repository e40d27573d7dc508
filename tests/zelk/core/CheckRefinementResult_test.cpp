// Refinement-check results: storing verdicts, the summary merge,
// completeness and XML-schema validation.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

// Each test starts from the same small specification: component Top, the system, with contract k,
// and component S with contract ks, plus an empty result record r created over it. Tests add
// verdicts to r through the component and contract pointers and read them back by name, so the
// names set in the constructor have to match the atoms used in the lookups. Verdicts that record a
// trace also touch the environment's trace manager and the specification itself. The XML cases use
// only the environment and files in a temporary directory.
struct CrrTest : ::testing::Test {
  CrrTest()
  {
    spec = ZelkSpec_create(t.env);
    top = ZelkComponent_create(t.env);
    ZelkComponent_set_name(top, t.atom("Top"));
    ZelkSpec_add_component(spec, top);
    ZelkSpec_set_system(spec, top);
    k = contract(top, "k");
    sub = ZelkComponent_create(t.env);
    ZelkComponent_set_name(sub, t.atom("S"));
    ZelkSpec_add_component(spec, sub);
    ks = contract(sub, "ks");
    r = CheckRefinementResult_create(spec);
  }
  ~CrrTest() override
  {
    // The result was created over the specification, so it goes first, while the specification
    // still exists.
    CheckRefinementResult_destroy(r);
    ZelkSpec_destroy(spec);
  }
  ZelkContract_ptr contract(ZelkComponent_ptr c, const char* id)
  {
    ZelkContract_ptr x = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(x, t.atom(id));
    ZelkComponent_add_contract(c, x);
    return x;
  }
  // Merges the verdicts in a record of its own, so that neither r nor an earlier case influences
  // the summary.
  int summary_after(std::initializer_list<int> verdicts)
  {
    CheckRefinementResult_ptr x = CheckRefinementResult_create(spec);
    // This first CRR_NOT_OK moves the summary from -1 to 1 and does not count as a failure; the
    // same value given later does, and yields 5.
    CheckRefinementResult_set_res_summary(x, CRR_NOT_OK);  // a check starts
    for (int v : verdicts) CheckRefinementResult_set_res_summary(x, v);
    const int s = CheckRefinementResult_get_res_summary(x);
    CheckRefinementResult_destroy(x);
    return s;
  }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr top = nullptr, sub = nullptr;
  ZelkContract_ptr k = nullptr, ks = nullptr;
  CheckRefinementResult_ptr r = nullptr;
};

TEST_F(CrrTest, SummaryMerge)
{
  EXPECT_EQ(CheckRefinementResult_get_res_summary(r), -1);
  CheckRefinementResult_set_res_summary(r, CRR_UNKNOWN);
  EXPECT_EQ(CheckRefinementResult_get_res_summary(r), -1);  // nothing before a start
  // Expected summaries after the start call. UNKNOWN then BOUND_OK gives 3, but OK, BOUND_OK,
  // UNKNOWN gives 2, so the last verdict does not simply win. In both cases with a NOT_OK the
  // result is 5, even though other verdicts follow it. An INCONSISTENT alone leaves the starting
  // 1.
  struct Case {
    std::initializer_list<int> verdicts;
    int summary;
  } cases[] = {
      {{}, 1},
      {{CRR_OK, CRR_OK}, 1},
      {{CRR_OK, CRR_BOUND_OK, CRR_UNKNOWN}, 2},
      {{CRR_UNKNOWN, CRR_BOUND_OK}, 3},
      {{CRR_UNKNOWN, CRR_NOT_OK, CRR_OK}, 5},
      {{CRR_BOUND_OK, CRR_NOT_OK, CRR_UNKNOWN}, 5},
      {{CRR_INCONSISTENT}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_after(c.verdicts), c.summary);
}

TEST_F(CrrTest, FirstVerdictWinsAndObligationsAreKeptApart)
{
  CrrSingleResult_ptr impl = CheckRefinementResult_add_value(r, CRR_OK, top, k, nullptr, CRR_IMPLEMENTATION, true);
  // Same component, contract and null sub-contract as the entry above: the stored entry comes back
  // with its OK, and the new NOT_OK is dropped.
  CrrSingleResult_ptr again = CheckRefinementResult_add_value(r, CRR_NOT_OK, top, k, nullptr, CRR_IMPLEMENTATION, true);
  EXPECT_EQ(again, impl);
  EXPECT_EQ(CrrSingleResult_get_value(impl), CRR_OK);
  EXPECT_EQ(CrrSingleResult_get_trace_index(impl), -1);
  // Naming the sub-contract ks makes this a separate entry, so its NOT_OK can stand beside the OK
  // of the implementation.
  CrrSingleResult_ptr env = CheckRefinementResult_add_value(r, CRR_NOT_OK, top, k, ks, CRR_ENVIRONMENT, true);
  EXPECT_NE(env, impl);
  // For an environment obligation the entry carries the sub-contract's name, ks, and not that of
  // the refined contract k.
  EXPECT_EQ(CrrSingleResult_get_contractName(env), t.atom("ks"));
  EXPECT_EQ(CheckRefinementResult_get_single_result(r, t.atom("Top"), t.atom("k"), t.atom("ks")), env);
  EXPECT_EQ(CheckRefinementResult_get_single_result(r, t.atom("Top"), t.atom("k"), nullptr), impl);
  // A name that was never stored gives null, and the lookup creates no entry for it to return.
  EXPECT_EQ(CheckRefinementResult_get_single_result(r, t.atom("Top"), t.atom("zz"), nullptr), nullptr);
}

// At verbose level 3 a lookup logs the contract, the sub-contract (the
// contract itself when none is given) and the entry found.
TEST_F(CrrTest, LookupsAreLoggedAtVerboseLevelThree)
{
  CrrSingleResult_ptr impl = CheckRefinementResult_add_value(r, CRR_OK, top, k, nullptr, CRR_IMPLEMENTATION, true);
  // Level 2 is the highest that must stay silent, so the pair 2 and 3 pins the exact threshold.
  set_verbose_level(OptsHandler_of(t.env), 2);
  ::testing::internal::CaptureStderr();
  CheckRefinementResult_get_single_result(r, t.atom("Top"), t.atom("k"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  set_verbose_level(OptsHandler_of(t.env), 3);
  ::testing::internal::CaptureStderr();
  CheckRefinementResult_get_single_result(r, t.atom("Top"), t.atom("k"), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  set_verbose_level(OptsHandler_of(t.env), 0);
  char found[64];
  // The log shows the entry as a pointer, which differs from run to run, so the expected text is
  // built with %p from the entry itself.
  snprintf(found, sizeof found, "%p", (void*)impl);
  const std::string op = "CheckRefinementResult_get_single_result: ";
  EXPECT_EQ(log, op + "\n\n\ncontract k\n\n\n" + op + "\n\n\nsubcontract k\n\n\n" + op +
                     "\n\n\nCONTRACT RESULT IS " + found + "\n\n\n");
}

TEST_F(CrrTest, AFailureRecordsTheTraceJustProduced)
{
  TraceMgr_ptr mgr = TraceMgr_of(t.env);
  ASSERT_NE(mgr, nullptr);
  // Five traces get the indices 0 to 4. With several registered, the expected 4 can be neither the
  // first index nor the count.
  for (int i = 0; i < 5; ++i) {
    NodeList_ptr lang = NodeList_create();
    TraceMgr_register_trace(mgr, Trace_create(ZelkComponent_get_symb_table(top), nullptr, TRACE_TYPE_CNTEXAMPLE, lang, true));
    NodeList_destroy(lang);
  }
  // The final false asks for the trace to be recorded. The latest index goes into the entry, and
  // the specification learns which component and category trace 4 belongs to.
  CrrSingleResult_ptr r1 = CheckRefinementResult_add_value(r, CRR_NOT_OK, top, k, nullptr, CRR_IMPLEMENTATION, false);
  EXPECT_EQ(CrrSingleResult_get_trace_index(r1), 4);
  EXPECT_EQ(ZelkSpec_get_comp_info_from_trace(spec, 4), top);
  EXPECT_STREQ(ZelkSpec_get_categ_from_trace_as_string(spec, 4), "Refinement check");
  CrrSingleResult_ptr r2 = CheckRefinementResult_add_value(r, CRR_NOT_OK, top, k, ks, CRR_ENVIRONMENT, true);
  EXPECT_EQ(CrrSingleResult_get_trace_index(r2), -1);  // asked not to record a trace
}

TEST_F(CrrTest, CompleteOnceEveryRefinedContractHasItsImplementationResult)
{
  EXPECT_TRUE(CheckRefinementResult_is_complete(r));  // nothing refined
  // From here k is refined by ks of s, so the record, complete while empty, now lacks a result.
  ZelkComponent_add_refinedby(top, t.atom("k"), Set_MakeSingleton(t.dot("s", "ks")));
  EXPECT_FALSE(CheckRefinementResult_is_complete(r));
  // An environment result alone does not complete k; only the implementation result added below,
  // with a null sub-contract, does.
  CheckRefinementResult_add_value(r, CRR_OK, top, k, ks, CRR_ENVIRONMENT, true);
  EXPECT_FALSE(CheckRefinementResult_is_complete(r));
  CheckRefinementResult_add_value(r, CRR_OK, top, k, nullptr, CRR_IMPLEMENTATION, true);
  EXPECT_TRUE(CheckRefinementResult_is_complete(r));
  EXPECT_TRUE(CheckRefinementResult_has_contract_been_checked(r, top, k));
}

// The parametric results are plain results first: the single results are
// read through the plain accessors, and the whole record starts without a
// summary.
TEST_F(CrrTest, ParametricResultsArePlainResultsFirst)
{
  // Needs no ZelkSpec: entries are added and found by name atoms alone.
  ParamCheckRefinementResult_ptr p = ParamCheckRefinementResult_create(t.env, "spec.jov");
  EXPECT_EQ(CheckRefinementResult_get_res_summary(&p->base), -1);
  EXPECT_EQ(CheckRefinementResult_get_single_result(&p->base, t.atom("Top"), t.atom("k"), nullptr),
            nullptr);
  ParamCheckRefinementResult_add_value(p, t.atom("Top"), t.atom("k"), t.atom("s"), nullptr, nullptr,
                                       ZELK_PO_ENVIRONMENT, 5, false);
  // The cast to the plain type works only while the plain record lies at the very start of the
  // parametric one; a field placed before it would break the reads below.
  auto single = (CrrSingleResult_ptr)ParamCheckRefinementResult_get_single_result(p, t.atom("Top"), t.atom("k"),
                                                                                   t.atom("s"));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(CrrSingleResult_get_value(single), CRR_NOT_OK);
  EXPECT_EQ(CrrSingleResult_get_proof_type(single), ZELK_PO_ENVIRONMENT);
  EXPECT_EQ(CrrSingleResult_get_contractName(single), t.atom("s"));
  EXPECT_EQ(CrrSingleResult_get_trace_index(single), -1);
  ParamCheckRefinementResult_destroy(p);
  // A new single result has no regions and is neither valid nor bound-ok
  // until a region says so.
  ParamCrrSingleResult_ptr r = ParamCrrSingleResult_create();
  // This local r hides the fixture's r until the end of the test.
  EXPECT_EQ(ParamCrrSingleResult_get_valid_param_region(r), nullptr);
  EXPECT_EQ(ParamCrrSingleResult_get_invalid_param_region(r), nullptr);
  EXPECT_FALSE(ParamCrrSingleResult_valid_region_is_bound_ok(r));
  EXPECT_FALSE(ParamCrrSingleResult_is_valid(r));
  // A false invalid region means no parameter value fails, which makes the result valid. A null
  // region, as before this call, is not enough.
  ParamCrrSingleResult_set_invalid_param_region(r, t.find(FALSEEXP, nullptr, nullptr));
  EXPECT_TRUE(ParamCrrSingleResult_is_valid(r));
  EXPECT_FALSE(ParamCrrSingleResult_is_bound_ok(r));
  ParamCrrSingleResult_destroy(r);
}

// One validation run. A null xml leaves the document unwritten, and what labels the case in
// failure messages.
struct XmlCase {
  const char* what;
  const char* xml;
  const char* schema;  // nullptr: a path that does not exist
  // Exact text expected on the error stream; empty means that validation must succeed.
  std::string error;
};

TEST_F(CrrTest, XmlValidation)
{
  const char* schema =
      "<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
      "<xs:element name=\"result\" type=\"xs:string\"/></xs:schema>";
  // A missing document gives the same message as an invalid one, whereas a schema that cannot be
  // parsed and one that parses but is no schema are told apart.
  XmlCase cases[] = {
      {"valid", "<result>ok</result>", schema, ""},
      {"invalid", "<other/>", schema, "The document is not valid\n"},
      {"unreadable document", nullptr, schema, "The document is not valid\n"},
      {"missing schema", "<result/>", nullptr, "the schema cannot be loaded or is not well-formed\n"},
      {"schema not well-formed", "<result/>", "<xs:schema", "the schema cannot be loaded or is not well-formed\n"},
      {"schema not a schema", "<result/>", "<notaschema/>", "the schema itself is not valid\n"},
  };
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/zelk_xml_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string xml_path = std::string(dir) + "/r.xml", xsd_path = std::string(dir) + "/r.xsd";
  for (const XmlCase& c : cases) {
    // Files of the previous case must go first, or a null xml or schema would find an old file
    // instead of a missing one.
    remove(xml_path.c_str());
    remove(xsd_path.c_str());
    if (c.xml != nullptr) {
      FILE* f = fopen(xml_path.c_str(), "w");
      fputs(c.xml, f);
      fclose(f);
    }
    if (c.schema != nullptr) {
      FILE* f = fopen(xsd_path.c_str(), "w");
      fputs(c.schema, f);
      fclose(f);
    }
    const bool failed = t.fails([&] { CheckRefinementResult_validate_xml(t.env, xml_path.c_str(), xsd_path.c_str()); });
    EXPECT_EQ(failed, !c.error.empty()) << c.what;
    EXPECT_EQ(t.take_err(), c.error) << c.what;
  }
  // rmdir removes only an empty directory, so both files go before it.
  remove(xml_path.c_str());
  remove(xsd_path.c_str());
  rmdir(dir);
}

}  // namespace
