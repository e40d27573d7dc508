// Steps of a trace as BDDs over an encoding: the conjunction of the
// step's assignments, compared with the encoding of the same formula.
#include "../enc/enc_fixture.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct TraceBddTest : EncFixture {};

TEST_F(TraceBddTest, StepAsBdd) {
  node_ptr a = add_bool("a");
  node_ptr b = add_bool("b");
  node_ptr c = add_enum("c", {t.num(0), t.num(1), t.num(2)});
  node_ptr d = top("d");
  SymbLayer_declare_define(model, d, nullptr, t.find(PLUS, c, t.num(1)));
  commit();
  NodeList_ptr lang = NodeList_create();
  for (node_ptr s : {a, b, c, d}) NodeList_append(lang, s);
  Trace_ptr tr = Trace_create(st, "t", TRACE_TYPE_CNTEXAMPLE, lang, true);
  NodeList_destroy(lang);
  TraceIter step = Trace_first_iter(tr);
  Trace_step_put_value(tr, step, a, T());
  Trace_step_put_value(tr, step, c, t.num(2));
  ExprMgr_ptr e = t.expr();
  bdd_handle got = TraceUtils_fetch_as_bdd(tr, step, TRACE_ITER_S_VARS, enc);
  bdd_handle want = BddEnc_expr_to_bdd(enc, ExprMgr_and(e, a, ExprMgr_equal(e, c, t.num(2), st)), nullptr);
  EXPECT_EQ(got, want);
  bdd_free(dd, got);
  bdd_free(dd, want);
  // Nothing assigned in the mask: the constant true.
  bdd_handle none = TraceUtils_fetch_as_bdd(tr, step, TRACE_ITER_I_VARS, enc);
  bdd_handle one = bdd_true(dd);
  EXPECT_EQ(none, one);
  bdd_free(dd, none);
  bdd_free(dd, one);
  (void)b;
  // A set of values (as a loaded trace may give) stands for membership, and
  // a define over it, left unresolved, constrains nothing: the equalities
  // with a set and with the unresolved sum stopped on an internal error.
  Trace_step_put_value(tr, step, c, t.find(UNION, t.num(0), t.num(2)));
  Trace_step_put_value(tr, step, d, t.find(PLUS, t.find(UNION, t.num(0), t.num(2)), t.num(1)));
  t.take_err();
  got = TraceUtils_fetch_as_bdd(tr, step, TRACE_ITER_S_VARS | TRACE_ITER_S_DEFINES, enc);
  want = BddEnc_expr_to_bdd(
      enc, ExprMgr_and(e, a, ExprMgr_or(e, ExprMgr_equal(e, c, t.num(0), st), ExprMgr_equal(e, c, t.num(2), st))),
      nullptr);
  EXPECT_EQ(got, want);
  bdd_free(dd, got);
  bdd_free(dd, want);
  EXPECT_EQ(t.take_err(), "");
  Trace_destroy(tr);
}

}  // namespace
