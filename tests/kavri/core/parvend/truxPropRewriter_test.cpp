// The SMT flow's property rewriter: properties over inputs become
// properties over monitor variables committed to the SMT encoders; SMT BMC
// on the rewritten property decides the original one; layers are removed
// from every encoder when the rewriter goes.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/NodeList.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

// From 0, x grows by i while it is below 5, so the largest value it reaches is 4 + 2 = 6, and the
// next step returns it to 0. The properties below rest on these limits.
const char* const kModel =
    "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\n"
    "next(x) := case x >= 5 : 0; TRUE : x + i; esac;\n";

// Counts the layers in the symbol table. The tests compare this number before and after to see
// whether a rewrite added layers and whether destroying the rewriter took them away again.
int layers(const Model& m) { return (int)NodeList_get_length(SymbTable_get_layers(m.st())); }

TEST(TruxPropRewriter, PropertiesOverInputsAreDecidedOnTheirMonitors)
{
  // "x + i < 6" fails at x = 4, i = 2, reached by adding 2 twice. The other two hold, since x + i
  // peaks at 6 + 2 = 8 and x at 6, but a bounded falsification run proves nothing, so their status
  // stays Prop_Unchecked.
  struct Case {
    const char* text;
    PropStatus status;
  } cases[] = {{"x + i < 6", Prop_False}, {"x + i <= 8", Prop_Unchecked}, {"x < 7", Prop_Unchecked}};
  for (const Case& c : cases) {
    Model m(kModel);
    ASSERT_TRUE(m.ok);
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    Prop_set_scalar_sexp_fsm(p, m.fsm());
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    const int before = layers(m);
    TruxPropRewriter_ptr rw = TruxPropRewriter_create(m.env, p, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, nullptr);
    Prop_ptr q = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rw);
    const bool rewritten = layers(m) > before;
    // Searching for the letter works because 'i' occurs in these texts just as the input's name;
    // "x < 7" has none and must add no layer.
    EXPECT_EQ(rewritten, std::string(c.text).find('i') != std::string::npos) << c.text;
    ASSERT_EQ(TruxBmc_SolveInvar_falsification_incremental(m.env, enc, q, 8, 1), 0) << m.take_err();
    // The solver worked on q, so p's status and trace are read after this call has carried the
    // result back.
    Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rw);
    EXPECT_EQ(Prop_get_status(p), c.status) << c.text;
    // Prop_get_trace numbers traces from 1 and the trace manager indexes them from 0, hence the -
    // 1.
    if (Prop_get_status(p) == Prop_False) {
      // The counterexample is a path of the model (its monitor values aside).
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      // The replay gets an encoder of its own, apart from the one the search has already used.
      TruxEnc_ptr fresh = trux_bmc_new_encoder(m.bdd());
      SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(Prop_get_scalar_sexp_fsm(q), fresh);
      int steps = -2;
      EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps)) << c.text;
      SMTCompleteTraceExecutor_destroy(exec);
      TruxEnc_destroy(fresh);
    }
    // The rewriter goes before enc, because its destruction removes its layers from that encoder.
    TruxPropRewriter_destroy(rw);
    EXPECT_EQ(layers(m), before) << c.text;
    TruxEnc_destroy(enc);
    Prop_destroy(p);
  }
}

// An LTL property over an input with a bounded operator is rewritten and
// checked by the LTL engine: the bounded operator is unfolded first (the
// tableaux know only the unbounded ones).
TEST(TruxPropRewriter, BoundedOperatorsOverInputs)
{
  Model m(kModel);
  ASSERT_TRUE(m.ok);
  Prop_ptr p = Prop_create_from_string(m.env, "G (F [1, 2] i = 1)", Prop_Ltl);
  ASSERT_NE(p, nullptr);
  Prop_set_status(p, Prop_Unchecked);
  Prop_set_scalar_sexp_fsm(p, m.fsm());
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  TruxPropRewriter_ptr rw = TruxPropRewriter_create(m.env, p, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, nullptr);
  Prop_ptr q = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rw);
  ASSERT_EQ(TruxBmc_GenSolveLtl(m.env, enc, q, 4, Bmc_Utils_GetAllLoopbacks(), true, true, 0, nullptr, 0), 0) << m.take_err();
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rw);
  // The property fails when i = 1 can be avoided: with i = 0 at every step x stays 0, which closes
  // a loop well within bound 4.
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  TruxPropRewriter_destroy(rw);
  TruxEnc_destroy(enc);
  Prop_destroy(p);
}

// Encoder a serves both rewriters at once while b serves r1 alone, so each layer must turn up in
// exactly the encoders its rewriter was given.
TEST(TruxPropRewriter, LayersOfTwoEncodersAndTwoRewriters)
{
  Model m(kModel);
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr a = trux_bmc_new_encoder(m.bdd()), b = trux_bmc_new_encoder(m.bdd());
  Prop_ptr p1 = Prop_create_from_string(m.env, "x + i < 6", Prop_Invar);
  Prop_ptr p2 = Prop_create_from_string(m.env, "x != i", Prop_Invar);
  Prop_ptr ctl = Prop_create_from_string(m.env, "AG x >= 0", Prop_Ctl);
  for (Prop_ptr p : {p1, p2, ctl}) Prop_set_scalar_sexp_fsm(p, m.fsm());
  const int before = layers(m);
  // A CTL property comes back as a copy, with no layer.
  TruxPropRewriter_ptr r0 = TruxPropRewriter_create(m.env, ctl, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, a, b);
  Prop_ptr c = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)r0);
  EXPECT_EQ(Prop_get_index(c), -1);
  EXPECT_EQ(layers(m), before);
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)r0);
  TruxPropRewriter_destroy(r0);
  TruxPropRewriter_ptr r1 = TruxPropRewriter_create(m.env, p1, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, a, b);
  TruxPropRewriter_ptr r2 = TruxPropRewriter_create(m.env, p2, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, a, nullptr);
  // At verbose level 3 the rewriter names itself around the two properties.
  FILE* file = tmpfile();
  // The old logger is taken out but not destroyed, so that it can be put back once the log has
  // been captured.
  auto saved = (Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER);
  TarvoEnv_set_value(m.env, ENV_LOGGER, Logger_create(file));
  set_verbose_level(OptsHandler_of(m.env), 3);
  Prop_Rewriter_rewrite((Prop_Rewriter_ptr)r1);
  set_verbose_level(OptsHandler_of(m.env), 0);
  // The text is read before Logger_destroy, which closes the file.
  const std::string log = Model::drain(file);
  Logger_destroy((Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER));
  TarvoEnv_set_value(m.env, ENV_LOGGER, saved);
  EXPECT_NE(log.find("trux_prop_rewriter_rewrite: Input property\n"), std::string::npos) << log;
  EXPECT_NE(log.find("trux_prop_rewriter_rewrite: Output property\n"), std::string::npos) << log;
  // The leading space matters: without it the search would also match inside
  // "trux_prop_rewriter_rewrite".
  EXPECT_EQ(log.find(" prop_rewriter_rewrite"), std::string::npos) << log;
  Prop_Rewriter_rewrite((Prop_Rewriter_ptr)r2);
  ASSERT_GE(layers(m), before + 2);  // each with its boolean layer
  // The names are copied into strings because they are needed again after the rewriters, and their
  // layers, are gone.
  const std::string l1 = SymbLayer_get_name(((Prop_Rewriter_ptr)r1)->layer);
  const std::string l2 = SymbLayer_get_name(((Prop_Rewriter_ptr)r2)->layer);
  // Both layers sit in encoder a and in one symbol table at the same time, so their names must
  // differ.
  EXPECT_NE(l1, l2);
  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(a), l1.c_str()));
  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(b), l1.c_str()));
  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(a), l2.c_str()));
  EXPECT_FALSE(BaseEnc_layer_occurs(BASE_ENC(b), l2.c_str()));
  for (TruxPropRewriter_ptr r : {r1, r2}) {
    // Nothing was solved here, yet the update still comes before the destruction, as it does for
    // the other rewriters in these tests.
    Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)r);
    TruxPropRewriter_destroy(r);
  }
  // The count also covers the boolean layers, which the checks by name below do not look at.
  EXPECT_EQ(layers(m), before);
  EXPECT_FALSE(BaseEnc_layer_occurs(BASE_ENC(a), l1.c_str()));
  EXPECT_FALSE(BaseEnc_layer_occurs(BASE_ENC(b), l1.c_str()));
  for (Prop_ptr p : {p1, p2, ctl}) Prop_destroy(p);
  TruxEnc_destroy(a);
  TruxEnc_destroy(b);
}

}  // namespace
