// The SMT package's life cycle, options and expression normalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/enc/TruxEncInt.h"
#include "kavri/core/kavri.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/parvend/transc/TranscendentalPne.h"
#include "kavri/core/parvend/transc/TranscendentalPrinter.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/utils/Object.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

TEST(ParvendPkg, LifeCycleAndOptions)
{
  Model m("MODULE main\nVAR x : integer; r : real; s : {a, b};\nASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  Parvend_quit(m.env);  // not initialised: nothing happens
  OptsHandler_set_int_option_value(opts, "verbose_level", 1);
  Parvend_init(m.env);
  Parvend_init(m.env);
  OptsHandler_set_int_option_value(opts, "verbose_level", 0);
  const std::string log = m.take_err();
  EXPECT_EQ(log.find("Initializing the Parvend package"), log.rfind("Initializing the Parvend package")) << log;
  EXPECT_TRUE(opt_trux_native_word_support(opts));
  EXPECT_FALSE(opt_trux_dump_frac_as_float(opts));
  EXPECT_EQ(get_trux_dump_format(opts), 2);
  EXPECT_TRUE(set_trux_dump_format(opts, 1));
  EXPECT_EQ(get_trux_dump_format(opts), 1);
  reset_trux_dump_format(opts);
  EXPECT_EQ(get_trux_dump_format(opts), 2);
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  // Encoders follow the word option.
  for (bool native : {false, true}) {
    native ? set_trux_native_word_support(opts) : unset_trux_native_word_support(opts);
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    EXPECT_EQ(TruxEnc_get_native_word_support(enc), native);
    TruxEnc_destroy(enc);
  }
  // The model build: an encoder already there only gets the flag.
  Trux_init_trux_encoding(m.env);
  TruxEnc_ptr before = Trux_get_trux_encoding(m.env);
  EXPECT_EQ(Parvend_compile_encode_variables(m.env), 0);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), before);
  EXPECT_EQ(Parvend_check_if_model_was_built(m.env, nullptr), 0);
  Parvend_quit(m.env);
  EXPECT_FALSE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_dump_format"));
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
  FILE* hint = tmpfile();
  EXPECT_EQ(Parvend_check_if_model_was_built(m.env, hint), 1);
  EXPECT_EQ(Model::drain(hint), "SMT model not built. Use the 'go_trux' command.\n");
  fclose(hint);
}

// The global encoder made again with interpolation and proofs: the one
// before is gone, the new one answers interpolation queries; the encodable
// variables of a symbol-table iterator follow the rules of a name list;
// formulas written in SMT-LIB.
TEST(ParvendPkg, GlobalEncoderWithProofsEncodableVarsAndWriters)
{
  Model m("MODULE main\nVAR x : integer; s : {a, b, c}; w : unsigned word[4];\nIVAR i : boolean;\n"
          "ASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  Trux_init_trux_encoding(m.env);
  TruxEnc_ptr enc = Trux_init_trux_encoding_with_itp_modelgen_proofgen(m.env);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), enc);
  trux_env s = TruxEnc_get_environment(enc);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto at0 = [&](const char* text) {
    return ExprMgr_attime(x, Compile_compile_nextwff_from_string(m.env, m.st(), text), 0, nullptr);
  };
  int a = trux_create_itp_group(s);
  ASSERT_GE(a, 0);
  trux_set_itp_group(s, a);
  TruxEnc_assert_expr(enc, at0("x > 3"));
  trux_set_itp_group(s, trux_create_itp_group(s));
  TruxEnc_assert_expr(enc, at0("x < 2"));
  ASSERT_EQ(TruxEnc_solve(enc), 0);
  EXPECT_FALSE(TRUX_ERROR_TERM(trux_get_interpolant(s, &a, 1)));
  // The iterator gives x, s (by bits), w (itself, native words) and i.
  SymbTableIter iter;
  SymbTable_gen_iter(m.st(), &iter, STT_VAR);
  NodeList_ptr from_iter = TruxEnc_get_encodable_vars_st_iter(enc, &iter);
  NodeList_ptr names = NodeList_create();
  SymbTable_gen_iter(m.st(), &iter, STT_VAR);
  for (; !SymbTable_iter_is_end(m.st(), &iter); SymbTable_iter_next(m.st(), &iter))
    NodeList_append(names, SymbTable_iter_get_symbol(m.st(), &iter));
  NodeList_ptr from_list = TruxEnc_get_encodable_vars(enc, names);
  ASSERT_EQ(NodeList_get_length(from_iter), NodeList_get_length(from_list));
  EXPECT_GT(NodeList_get_length(from_iter), 4);  // the enumeration by its bits
  for (ListIter_ptr it = NodeList_get_first_iter(from_list); !ListIter_is_end(it); it = ListIter_get_next(it))
    EXPECT_TRUE(NodeList_belongs_to(from_iter, NodeList_get_elem_at(from_list, it)));
  for (NodeList_ptr l : {from_iter, names, from_list}) NodeList_destroy(l);
  FILE* f = tmpfile();
  EXPECT_EQ(TruxEnc_write_smt_formula(enc, at0("x > 3"), "first", f), 0);
  node_ptr both[] = {at0("x > 3"), at0("x < 2")};
  const char* labels[] = {"one", "two"};
  EXPECT_EQ(TruxEnc_write_smt_formulas(enc, 2, both, labels, f), 0);
  const std::string text = Model::drain(f);
  fclose(f);
  EXPECT_EQ(text.rfind(";; first\n", 0), 0u) << text;
  EXPECT_NE(text.find("one"), std::string::npos) << text;
  EXPECT_NE(text.find("two"), std::string::npos) << text;
  Parvend_quit(m.env);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
}

TEST(ParvendPkg, NormalizeExpression)
{
  Model m("MODULE main\nVAR x : integer; r : real; s : {a, b};\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  EXPECT_EQ(Parvend_normalize_expression(m.env, m.st(), "x + 1 = 3 & x >= 0"), 0);
  const std::string out = m.take_err();
  EXPECT_NE(out.find("Normalized expression:\n"), std::string::npos) << out;
  EXPECT_EQ(Parvend_normalize_expression(m.env, m.st(), "s"), 1);
  EXPECT_NE(m.take_err().find("Cannot normalize expression 's'"), std::string::npos);
  // The normal form is equivalent to the expression.
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "(r * 2 <= 3 | x = 2) & !(x = 2 & r > 5)");
  node_ptr n = Parvend_normalize_expr(m.bdd(), e);
  ASSERT_NE(n, nullptr);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_env s = TruxEnc_get_environment(enc);
  trux_assert_formula(s, trux_make_not(s, trux_make_iff(s, TruxEnc_expr_to_term(enc, e), TruxEnc_expr_to_term(enc, n))));
  EXPECT_EQ(TruxEnc_solve(enc), 0) << m.print(n);
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// The transcendental functions print in both forms once the package runs,
// also when they come back from solver terms.
TEST(ParvendPkg, TranscendentalNodesPrint)
{
  Model m("MODULE main\nVAR r : real;\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr r = m.atom("r");
  node_ptr pi = NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr);
  node_ptr e = NodeMgr_find_node(nodes, PLUS, NodeMgr_find_node(nodes, SIN_FUN, r, nullptr),
                                 NodeMgr_find_node(nodes, POW_FUN, r, pi));
  EXPECT_EQ(m.print(e), "sin(r) + pow(r,PI)");
  auto sexp = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_PRINTER);
  char* text = sprint_node(sexp, NodeMgr_find_node(nodes, SQRT_FUN, pi, nullptr));
  EXPECT_STREQ(text, "\n(SQRT_FUN \nPI_CONST)");
  free(text);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_env s = TruxEnc_get_environment(enc);
  trux_term t = trux_make_exp(s, trux_make_plus(s, TruxEnc_term_from_timed_var(enc, r, 0), trux_make_pi(s)));
  const std::string back = m.print(TruxEnc_term_to_timed_expr(enc, t));
  EXPECT_NE(back.find("exp("), std::string::npos) << back;
  EXPECT_NE(back.find("PI"), std::string::npos) << back;
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// With the package up, a model over the transcendental functions type
// checks, flattens and goes through SMT BMC: pow of integers is an integer
// and its counterexample replays; operand-type errors name the function.
TEST(ParvendPkg, TranscendentalModelsTypeCheckAndUnroll)
{
  Model base("MODULE main\nVAR r : real; x : integer; b : boolean;\n");
  ASSERT_TRUE(base.ok);
  Parvend_init(base.env);
  SymbTable_ptr st = base.st();
  ASSERT_NE(SymbTable_get_layer(st, "____PI___LAYER___"), nullptr);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  struct Case {
    const char* text;
    const char* type;  // null: a type error
  } cases[] = {
      {"sin(x)", "real"},       {"pow(x, 2)", "integer"}, {"pow(r, 2)", "real"}, {"PI", "real"},
      {"sqrt(r) + PI", "real"}, {"pow(x, r)", nullptr},   {"asin(b)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    node_ptr e = nullptr;
    const bool parsed = ErrorMgr_protect(ErrorMgr_of(base.env), [&] { e = Compile_compile_nextwff_from_string(base.env, st, c.text); });
    const std::string err = base.take_err();
    if (c.type == nullptr) {
      EXPECT_TRUE(!parsed || e == nullptr) << "accepted";
      EXPECT_NE(err.find("illegal operand types of"), std::string::npos) << err;
      continue;
    }
    ASSERT_TRUE(parsed && e != nullptr) << err;
    SymbType_ptr t = TypeChecker_get_expression_type(tc, e, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(c.type), SymbType_is_integer(t) ? "integer" : SymbType_is_real(t) ? "real" : "other");
  }
  // An operand that is itself ill-typed is reported again by the function
  // above it.
  ErrorMgr_protect(ErrorMgr_of(base.env), [&] { (void)Compile_compile_nextwff_from_string(base.env, st, "sqrt(sin(b))"); });
  const std::string nested = base.take_err();
  EXPECT_NE(nested.find("illegal operand types of: sin\""), std::string::npos) << nested;
  EXPECT_NE(nested.find("illegal operand types of: sqrt\""), std::string::npos) << nested;
  Parvend_quit(base.env);
  EXPECT_EQ(SymbTable_get_layer(st, "____PI___LAYER___"), nullptr);
}

}  // namespace

namespace {

// SMT BMC over a model with pow: the shortest violation of pow(x, 2) != 9
// has three steps and replays on the model; pow(x, 2) >= 0 has none.
TEST(ParvendPkg, TranscendentalModelThroughSmtBmc)
{
  Model m("MODULE main\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  Prop_ptr bad = Prop_create_from_string(m.env, "pow(x, 2) != 9", Prop_Invar);
  Prop_ptr good = Prop_create_from_string(m.env, "pow(x, 2) >= 0", Prop_Invar);
  ASSERT_TRUE(bad != nullptr && good != nullptr) << m.take_err();
  for (Prop_ptr p : {bad, good}) {
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 5, 1, 3, true, false, false, 0, nullptr), 0) << m.take_err();
  }
  ASSERT_EQ(Prop_get_status(bad), Prop_False) << m.take_out();
  EXPECT_EQ(Prop_get_status(good), Prop_Unchecked);
  Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(bad) - 1);
  EXPECT_EQ(Trace_get_length(t), 3u);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
  EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, nullptr));
  SMTCompleteTraceExecutor_destroy(exec);
  TruxEnc_destroy(enc);
  Prop_destroy(bad);
  Prop_destroy(good);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// A power's exponent must be a constant number: its dependencies are those
// of the base, and checking a property over pow(x, y) with a variable y is
// refused with the dependency error.
TEST(ParvendPkg, PowerExponentMustBeConstant)
{
  Model m("MODULE main\nVAR x : integer; y : integer;\nDEFINE two := 2;\n"
          "ASSIGN init(x) := 2; next(x) := x; init(y) := 0; next(y) := y + 1;\n",
          Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto deps = [&](const char* text) {
    std::string r;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), text);
      Set_t s = Formula_GetDependencies(m.st(), e, nullptr);
      for (Set_Iterator_t i = Set_GetFirstIter(s); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
        r += m.print((node_ptr)Set_GetMember(s, i)) + " ";
      }
      Set_ReleaseSet(s);
    });
    return ok ? r : "error: " + m.take_err();
  };
  EXPECT_EQ(deps("pow(x, 2) > 0"), "x ");
  EXPECT_EQ(deps("pow(x, two) > 0"), "x ");
  EXPECT_EQ(deps("pow(x, 1 + 1) > 0"), "x ");
  const std::string refused = deps("pow(x, y) > 0");
  EXPECT_NE(refused.find("the expression y is not a constant number expression"), std::string::npos) << refused;
  // SMT BMC gives no verdict on such a property: the dependency walk of the
  // check (the cone of influence, the property's rewriting) refuses it.
  for (bool coi : {true, false}) {
    SCOPED_TRACE(coi ? "cone of influence" : "whole model");
    OptsHandler_set_bool_option_value(OptsHandler_of(m.env), "cone_of_influence", coi);
    Prop_ptr p = Prop_create_from_string(m.env, "pow(x, y) != 8", Prop_Invar);
    ASSERT_NE(p, nullptr) << m.take_err();
    Prop_set_status(p, Prop_Unchecked);
    int rc = 0;
    const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      rc = Parvend_bmc_check_invar(m.env, p, 5, 1, 3, true, false, false, 0, nullptr);
    });
    const std::string err = m.take_err();
    EXPECT_NE(err.find("the expression y is not a constant number expression"), std::string::npos) << err;
    EXPECT_TRUE(!ran || rc != 0) << err;
    EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
    Prop_destroy(p);
  }
  OptsHandler_set_bool_option_value(OptsHandler_of(m.env), "cone_of_influence", false);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// Predicates over the transcendental functions: a function has no finite
// set of values, so a comparison over it is no predicate the extractor can
// enumerate (and the walk does not stop on it); pi is a constant of unknown
// value. Normalising keeps the functions and shares their nodes. Neither
// walker leaves a source line behind.
TEST(ParvendPkg, TranscendentalPredicates)
{
  Model m("MODULE main\nVAR r : real; x : integer; s : 0..3;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr e = Compile_FlattenSexp(
      m.st(), Compile_compile_nextwff_from_string(m.env, m.st(), "sin(r) < 1 & pow(x, 2) = x & s = 2"), nullptr);
  ASSERT_NE(e, nullptr) << m.take_err();
  const int line = tarvo_yylineno;
  MasterCompilePredicateExtractor_ptr ex = MasterCompilePredicateExtractor_create(m.st(), false);
  MasterCompilePredicateExtractor_compute_preds(ex, e);  // walks through the functions
  node_ptr sin_r = car(car(car(e)));
  ASSERT_EQ(node_get_type(sin_r), SIN_FUN) << m.print(e);
  Set_t v = MasterCompilePredicateExtractor_compute_preds(ex, sin_r);
  EXPECT_TRUE(v == PREDICATES_OVERAPPROX || (v != PREDICATES_TRUE && v != PREDICATES_FALSE && v != PREDICATES_ARBITRARY &&
                                             Set_IsEmpty(v)));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(ex, NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr)),
            PREDICATES_ARBITRARY);
  MasterCompilePredicateExtractor_destroy(ex);
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(m.st());
  node_ptr n1 = MasterCompilePredicateNormaliser_normalise_expr(pn, e, false);
  node_ptr n2 = MasterCompilePredicateNormaliser_normalise_expr(pn, e, false);
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(m.print(n1), m.print(e));
  MasterCompilePredicateNormaliser_destroy(pn);
  EXPECT_EQ(tarvo_yylineno, line);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// The formula rewriter reaches through the functions: sin(i) over an input
// needs rewriting, sin(x) over a state variable does not. A copy of the
// transcendental rewriter has its name, range and operations, unregistered.
TEST(ParvendPkg, TranscendentalRewritingNeed)
{
  Model m("MODULE main\nVAR x : real;\nIVAR i : real;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  MasterWffRewriter_ptr rw = MasterWffRewriter_create(m.env);
  WffRewriterBase_ptr own = TranscendentalWffRewriter_create(m.env);
  auto copy = (WffRewriterBase_ptr)Object_copy(OBJECT(own));
  ASSERT_NE(copy, own);
  EXPECT_STREQ(NodeWalker_get_name(NODE_WALKER(copy)), "Wff rewriter transcendental");
  EXPECT_EQ(copy->rewrite_formula, own->rewrite_formula);
  EXPECT_EQ(copy->is_rewriting_needed, own->is_rewriting_needed);
  EXPECT_EQ(NODE_WALKER(copy)->master, nullptr);
  struct Case {
    const char* text;
    bool needed;
  } cases[] = {{"sin(i) < 1", true}, {"sin(x) < 1", false}, {"pow(x, 2) > PI", false}, {"pow(i, 2) > 0", true}};
  for (const Case& c : cases) {
    node_ptr e = Compile_compile_simpwff_from_string(m.env, m.st(), c.text);
    ASSERT_NE(e, nullptr) << c.text << m.take_err();
    EXPECT_EQ(MasterWffRewriter_is_rewriting_needed(rw, m.st(), WFF_REWRITER_REWRITE_INPUT_NEXT, e, nullptr), c.needed)
        << c.text;
    ASSERT_TRUE(NodeWalker_can_handle(NODE_WALKER(copy), car(e))) << c.text;
  }
  WffRewriterBase_destroy(copy);
  WffRewriterBase_destroy(own);
  // Rewriting codes: a function or a power over an input carries the
  // operand's input code and is rebuilt over the rewritten operand; pi is
  // plain.
  SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "monitors", SYMB_LAYER_POS_BOTTOM);
  FlatHierarchy_ptr fh = FlatHierarchy_create(m.st());
  NodeList_ptr made = NodeList_create();
  struct Coded {
    const char* text;
    int code;
  } coded[] = {{"sin(i)", WFF_REWRITER_CODE_INPUT}, {"pow(i, 2)", WFF_REWRITER_CODE_INPUT},
               {"sqrt(x) + PI", WFF_REWRITER_CODE_PLAIN}, {"exp(next(x))", WFF_REWRITER_CODE_NEXT}};
  for (const Coded& c : coded) {
    SCOPED_TRACE(c.text);
    node_ptr e = Compile_FlattenSexp(m.st(), Compile_compile_nextwff_from_string(m.env, m.st(), c.text), nullptr);
    ASSERT_NE(e, nullptr) << m.take_err();
    const int type = node_get_type(e);
    EXPECT_EQ(master_wff_rewriter_rewrite_formula(rw, WFF_REWRITE_METHOD_STANDARD, layer, fh, &e, Prop_Invar, made), c.code);
    EXPECT_EQ(node_get_type(e), type);
  }
  EXPECT_EQ(NodeList_get_length(made), 0);
  NodeList_destroy(made);
  FlatHierarchy_destroy(fh);
  SymbTable_remove_layer(m.st(), layer);
  MasterWffRewriter_destroy(rw);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// The "go_trux" model build in an environment started like the tool's (the
// extended engines' start-up brings the SMT package up): it fills the
// problem databases once, builds the global encoder and installs the SMT
// trace services; a population that fails stops the build before the model
// is encoded.
struct GoEnv {
  TarvoEnv_ptr env = nullptr;
  std::string path;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  explicit GoEnv(const std::string& text)
  {
    char tmpl[] = "/tmp/zelk_trux_go_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    static const FP_V_E_pair kPackages[] = {{Kavri_Init, Kavri_Quit}};
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, kPackages, 1);
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    set_input_file(OptsHandler_of(env), path.c_str());
  }
  ~GoEnv()
  {
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
  std::string take_err() { return Model::drain(err); }
  TraceMgr_ptr traces() const { return (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR); }
  node_ptr name(const char* text) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, text), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  }
};

const char* const kSynthModel =
    "MODULE main\nFROZENVAR p : boolean;\nVAR x : integer;\n"
    "ASSIGN init(x) := 0; next(x) := p ? x + 1 : x;\n"
    "PARSYNTH low := { p | VALID G x < 2 }\n";

TEST(ParvendPkg, ModelBuildFillsTheProblemDatabasesOnce)
{
  GoEnv g(kSynthModel);
  EXPECT_TRUE(TarvoEnv_get_flag(g.env, PARVEND_INITIALIZED)) << "started with the extended engines";
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(g.env));
  ASSERT_EQ(Parvend_go(g.env, false), 0) << g.take_err();
  EXPECT_TRUE(KavriProbPkg_has_populated_databases(g.env));
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(g.env, ENV_PSYNTH_PROBLEM_DBA);
  EXPECT_GE(PSynthProbDbAccessor_index_from_problem_name(view, g.name("low")), 0);
  EXPECT_EQ(Parvend_check_if_model_was_built(g.env, nullptr), 0);
  EXPECT_NE(Trux_get_trux_encoding(g.env), nullptr);
  EXPECT_NE(TraceMgr_get_complete_trace_executor(g.traces(), "smt"), nullptr);
  EXPECT_NE(TraceMgr_get_partial_trace_executor(g.traces(), "smt_r"), nullptr);
  // A second build adds no problem twice (that would be a name clash).
  EXPECT_EQ(Parvend_go(g.env, false), 0) << g.take_err();
  EXPECT_EQ(g.take_err(), "");
  // A reset of the extended engines empties the flag: the next build fills
  // the databases again.
  Kavri_Reset(g.env);
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(g.env));
  EXPECT_TRUE(TarvoEnv_get_flag(g.env, PARVEND_INITIALIZED));
}

TEST(ParvendPkg, ModelBuildStopsAtAFailedPopulation)
{
  GoEnv g("MODULE main\nFROZENVAR p : boolean;\nVAR x : integer;\nPARSYNTH bad := { x | VALID G x < 2 }\n");
  EXPECT_EQ(Parvend_go(g.env, false), 1);
  EXPECT_NE(g.take_err().find("does not refer a frozen variable"), std::string::npos);
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(g.env));
  EXPECT_EQ(Trux_get_trux_encoding(g.env), nullptr);
  EXPECT_EQ(cmp_struct_get_build_flat_model(cmps), 0);
}

TEST(ParvendPkg, ModelBuildUnderConeOfInfluenceDelaysTheExecutors)
{
  GoEnv g(kSynthModel);
  set_cone_of_influence(OptsHandler_of(g.env));
  BaseEvaluator_ptr before = TraceMgr_get_evaluator(g.traces());
  ASSERT_EQ(Parvend_go(g.env, false), 0) << g.take_err();
  EXPECT_NE(TraceMgr_get_evaluator(g.traces()), before) << "the SMT evaluator is installed";
  EXPECT_EQ(TraceMgr_get_complete_trace_executor(g.traces(), "smt"), nullptr);
  ASSERT_EQ(Parvend_go(g.env, true), 0) << g.take_err();  // forced
  EXPECT_NE(TraceMgr_get_complete_trace_executor(g.traces(), "smt"), nullptr);
}

}  // namespace

namespace {

// Defines of enumeration type reach the solver through their bodies, with
// every comparison over them pushed down to the enumeration's values: a
// define compared with a define, or with a value, decides like a variable
// would. Shortest violations by hand: s runs b a b a ..., x counts up to 5,
// n counts up; d is a from x = 3 on, else s; e is c from n = 2 on, else d.
TEST(ParvendPkg, EnumerativeDefinesAreExpanded)
{
  Model m("MODULE main\nVAR s : {a, b, c}; x : 0..5; n : integer;\n"
          "DEFINE d := case x > 2 : a; TRUE : s; esac; e := case n > 1 : c; TRUE : d; esac;\n"
          "ASSIGN init(s) := b; next(s) := case s = b : a; TRUE : b; esac;\n"
          "  init(x) := 0; next(x) := x < 5 ? x + 1 : x; init(n) := 0; next(n) := n + 1;\n",
          Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    int length;  // of the shortest counterexample; -1 when none within the bound
  } cases[] = {{"d != c", -1}, {"d = e", 2}, {"e != c", 2}, {"d = s", 4}, {"d != a", 1}, {"e = d | n > 1", -1}};
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    ASSERT_NE(p, nullptr) << c.text << m.take_err();
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, 3, true, false, false, 0, nullptr), 0) << c.text << m.take_err();
    if (c.length < 0) {
      EXPECT_EQ(Prop_get_status(p), Prop_Unchecked) << c.text;
    } else {
      ASSERT_EQ(Prop_get_status(p), Prop_False) << c.text << m.take_err();
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      EXPECT_EQ(Trace_get_length(t), (unsigned)c.length) << c.text;
      EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, nullptr)) << c.text;
    }
    Prop_destroy(p);
  }
  SMTCompleteTraceExecutor_destroy(exec);
  TruxEnc_destroy(enc);
  EXPECT_EQ(m.take_err().find("internal error"), std::string::npos);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

std::string set_text(const Model& m, Set_t s)
{
  std::vector<std::string> names;
  for (Set_Iterator_t i = Set_GetFirstIter(s); !Set_IsEndIter(i); i = Set_GetNextIter(i))
    names.push_back(m.print((node_ptr)Set_GetMember(s, i)));
  std::sort(names.begin(), names.end());
  std::string r;
  for (const std::string& n : names) r += n + " ";
  return r;
}

// Flattening instantiates the functions in their module context, passes the
// define mode down to the operands, and gives a new node at each flattening
// (pi stays shared); normalising shares them again. Dependencies go through
// the functions with the time of each occurrence, a power's exponent adds
// none, pi none, and a table other than the environment's is walked as
// given. The cone of a property over a define of functions reaches the
// variables under them.
TEST(ParvendPkg, TranscendentalFlatteningAndDependencies)
{
  Model m("MODULE sub(a)\nVAR v : real;\nDEFINE s := sin(v) + a;\nASSIGN next(v) := v;\n"
          "MODULE main\nVAR r : real; x : integer; q : real; m : sub(x);\n"
          "DEFINE d := exp(r) + ln(q);\n"
          "ASSIGN next(x) := x; next(r) := r + pow(x, 2); next(q) := q;\n"
          "INVAR sqrt(q) >= 0 & atan(r) < PI;\n",
          Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  SymbTable_ptr st = m.st();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto parse = [&](const char* text) { return Compile_compile_nextwff_from_string(m.env, st, text); };
  node_ptr p = parse("pow(x, 2) + PI");
  node_ptr f1 = Compile_FlattenSexp(st, p, nullptr);
  node_ptr f2 = Compile_FlattenSexp(st, p, nullptr);
  ASSERT_TRUE(f1 != nullptr && f2 != nullptr) << m.take_err();
  ASSERT_EQ(node_get_type(car(f1)), POW_FUN) << m.print(f1);
  EXPECT_NE(car(f1), car(f2));  // a new power each time
  EXPECT_EQ(cdr(f1), NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr));
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(m.env, ENV_NODE_NORMALIZER);
  EXPECT_EQ(MasterNormalizer_normalize_node(normalizer, car(f1)), MasterNormalizer_normalize_node(normalizer, car(f2)));
  EXPECT_EQ(m.print(Compile_FlattenSexp(st, parse("sin(d) < 1"), nullptr)), "sin(d) < 1");
  EXPECT_EQ(m.print(Compile_FlattenSexpExpandDefine(st, parse("sin(d) < 1"), nullptr)), "sin(exp(r) + ln(q)) < 1");
  EXPECT_EQ(m.print(Compile_FlattenSexpExpandDefine(st, parse("m.s"), nullptr)), "sin(m.v) + x");
  auto deps = [&](const char* text, int filter, bool timed) {
    Set_t s = Formula_GetDependenciesByType(st, parse(text), nullptr, filter, timed);
    std::string r = set_text(m, s);
    Set_ReleaseSet(s);
    return r;
  };
  EXPECT_EQ(deps("m.s > d", VFT_CNIF, false), "m.v q r x ");
  EXPECT_EQ(deps("pow(m.s, 3) > 0", VFT_CNIF, false), "m.v x ");
  EXPECT_EQ(deps("next(cos(r)) > tan(x)", VFT_CURRENT | VFT_NEXT, true), "next(r) x ");
  EXPECT_EQ(deps("PI > 3", VFT_CNIF, false), "");
  // The same walks are memoised: asked again, the answers stay.
  EXPECT_EQ(deps("next(cos(r)) > tan(x)", VFT_CURRENT | VFT_NEXT, true), "next(r) x ");
  // A table of its own, holding a variable the environment's does not.
  SymbTable_ptr own = SymbTable_create(m.env);
  SymbLayer_ptr layer = SymbTable_create_layer(own, "own", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(layer, m.atom("z"), SymbType_create(m.env, SYMB_TYPE_REAL, nullptr));
  // Under a core operator the power is walked over the table given; a
  // power at the top goes to the transcendental walker, which computes its
  // base over the environment's table, where z is undefined.
  node_ptr z2 = NodeMgr_find_node(nodes, POW_FUN, m.atom("z"), NodeMgr_find_node(nodes, NUMBER, (node_ptr)2, nullptr));
  node_ptr z2_positive = NodeMgr_find_node(nodes, GT, z2, NodeMgr_find_node(nodes, NUMBER, (node_ptr)0, nullptr));
  bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Set_t s = Formula_GetDependencies(own, z2_positive, nullptr);
    EXPECT_EQ(set_text(m, s), "z ");
    Set_ReleaseSet(s);
  });
  EXPECT_TRUE(ok) << m.take_err();
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Set_ReleaseSet(Formula_GetDependencies(own, z2, nullptr)); }));
  EXPECT_NE(m.take_err().find("\"z\" undefined"), std::string::npos);
  SymbTable_destroy(own);
  // The cone of the invariant reaches x through the power in next(r).
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  Set_t cone = ComputeCOIFixpoint(st, fh, parse("atan(r) > 0"), -1, nullptr);
  EXPECT_EQ(set_text(m, cone), "r x ");
  Set_ReleaseSet(cone);
  Parvend_quit(m.env);
}

// Another language's normaliser of the function terms (the hybrid front
// end registers one when it starts first) stays in place: registering the
// package's own over it would end the start-up with a collision report.
void start_after_foreign_normalizer(TarvoEnv_ptr env)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  MasterNodeWalker_register_walker(master, NODE_WALKER(TranscendentalNormalizer_create(env, "Foreign Function Normalizer")));
  Parvend_init(env);
}

TEST(ParvendPkg, TranscendentalNormalizerGivesWayToAnEarlierOne)
{
  Model m("MODULE main\nVAR r : real;\n", start_after_foreign_normalizer);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_NODE_NORMALIZER);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Foreign Function Normalizer"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Trascendental Normalizer"), nullptr);
  Parvend_quit(m.env);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Foreign Function Normalizer"), nullptr);
}

// Likewise a printer of the function terms registered first (the hybrid
// front end's stand-in) stays: registering over it would end the start-up
// with the master's collision report.
void start_after_foreign_printer(TarvoEnv_ptr env)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  MasterNodeWalker_register_walker(master, NODE_WALKER(TranscendentalPrinter_create(env, "Foreign Function Printer")));
  Parvend_init(env);
}

TEST(ParvendPkg, TranscendentalPrinterGivesWayToAnEarlierOne)
{
  Model m("MODULE main\nVAR r : real;\n", start_after_foreign_printer);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Foreign Function Printer"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Transcendental Printer"), nullptr);
  auto sexp = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_PRINTER);
  EXPECT_NE(MasterNodeWalker_get_walker(sexp, "Transcendental Sexp Printer"), nullptr);
  Parvend_quit(m.env);
}

// A code of the range that is no function is refused by the dependency
// walker and the printers under their own names; once the package is down no transcendental
// walker is left in the flattener or the dependency master.
TEST(ParvendPkg, TranscendentalWalkersRangeAndQuit)
{
  Model m("MODULE main\nVAR r : real;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr odd = NodeMgr_find_node(nodes, 5240, m.atom("r"), nullptr);
  const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Set_ReleaseSet(Formula_GetDependencies(m.st(), odd, nullptr)); });
  EXPECT_FALSE(ran);
  EXPECT_NE(m.take_err().find("\ntranscendental_dependency_get_dependencies: Reached undefined connective (5240)\n"),
            std::string::npos);
  for (const char* key : {ENV_WFF_PRINTER, ENV_SEXP_PRINTER}) {
    SCOPED_TRACE(key);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, key);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { free(sprint_node(printer, odd)); }));
    EXPECT_NE(m.take_err().find("transcendental_printer_print_node: not supported type = 5240"), std::string::npos);
  }
  node_ptr sin_r = NodeMgr_find_node(nodes, SIN_FUN, m.atom("r"), nullptr);
  auto flattener = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_FLATTENER);
  auto dependency = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_DEPENDENCY);
  ASSERT_TRUE(flattener != nullptr && dependency != nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(flattener, "Transcendental Flattener"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(dependency, "Transcendental Dependency Calculator"), nullptr);
  Parvend_quit(m.env);
  auto normalizer = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_NODE_NORMALIZER);
  auto checker = (MasterNodeWalker_ptr)SymbTable_get_type_checker(m.st());
  for (MasterNodeWalker_ptr master : {flattener, dependency, normalizer, checker}) {
    EXPECT_EQ(master_node_walker_find_walker(master, sin_r), nullptr);
  }
}

}  // namespace

namespace {

// At verbose level 5 the encoder tells which variables it encodes and each
// constant it adds or finds again.
TEST(ParvendPkg, EncoderLogsItsConstants)
{
  Model m("MODULE main\nVAR r : real; x : integer;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  OptsHandler_set_int_option_value(opts, "verbose_level", 5);
  testing::internal::CaptureStderr();  // the logger's stream
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_enc_declare_var_at_time(enc, m.atom("x"), 1);
  OptsHandler_set_int_option_value(opts, "verbose_level", 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("TruxEnc Encodable vars: r x \n"), std::string::npos) << log;
  EXPECT_NE(log.find("TruxEnc: added variable '@1{x}' parvend id="), std::string::npos) << log;
  EXPECT_NE(log.find("TruxEnc: reusing variable '@1{x}' parvend id="), std::string::npos) << log;
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// Every invariant algorithm reads a next value as the one a transition
// gives and an input only where a transition follows: an invariant over
// next values or inputs that holds is never reported false, and one that
// fails is. Verdicts: 2 true, 3 false, 1 none within the bound.
TEST(ParvendPkg, InvariantsOverNextValuesAndInputs)
{
  Model m("MODULE main\nVAR x : integer;\nIVAR i : 0..3;\nASSIGN init(x) := 0; next(x) := x + 1;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    bool holds;
  } cases[] = {{"next(x) = x + 1", true}, {"next(x) != 3", false}, {"x != 3", false}, {"i <= 3", true},
               {"x + i != 5", false}};
  // Algorithm code, incremental flag.
  const std::pair<unsigned, bool> algorithms[] = {{1, false}, {2, false}, {3, false}, {3, true},
                                                  {4, false}, {5, false}, {6, false}, {7, false}};
  for (const Case& c : cases) {
    for (const auto& [algorithm, incremental] : algorithms) {
      SCOPED_TRACE(std::string(c.text) + " algorithm " + std::to_string(algorithm) + (incremental ? " incremental" : ""));
      Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
      ASSERT_NE(p, nullptr);
      Prop_set_status(p, Prop_Unchecked);
      EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, 5, 1, algorithm, incremental, false, false, 0, nullptr), 0) << m.take_err();
      const int status = Prop_get_status(p);
      EXPECT_NE(status, c.holds ? Prop_False : Prop_True);
      // The falsifying algorithms find every violation within the bound.
      if (!c.holds && algorithm != 1) {
        EXPECT_EQ(status, Prop_False);
      }
      Prop_destroy(p);
    }
  }
  m.take_out();
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// Zigzag: base case first, then the step case in a state new on its path.
// A violation first reached at step 3 gives the no-proof lines of bounds 0
// to 2, then the verdict with size 3 and a trace of steps 0 to 3; at bound
// 0 only what INVAR implies is proved.
TEST(ParvendPkg, ZigzagBoundsAndVerdicts)
{
  Model m("MODULE main\nVAR x : 0..7; b : boolean;\nINVAR x <= 6;\n"
          "ASSIGN init(x) := 0; next(x) := x < 6 ? x + 1 : x; init(b) := FALSE; next(b) := !b;\n",
          Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto run = [&](const char* text, int k, int* status) {
    Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    EXPECT_EQ(TruxBmc_SolveInvar_ZigZag(m.env, p, enc, k), 0);
    TruxEnc_destroy(enc);
    *status = Prop_get_status(p);
    if (*status == Prop_False) {
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      EXPECT_EQ(Trace_get_length(t), 3u);
    }
    Prop_destroy(p);
    return m.take_out();
  };
  int status = 0;
  std::string out = run("x != 3", 5, &status);
  EXPECT_EQ(status, Prop_False);
  for (int j = 0; j < 3; ++j)
    EXPECT_NE(out.find("-- no proof or counter-example found with bound " + std::to_string(j) + "\n"), std::string::npos)
        << out;
  EXPECT_EQ(out.find("found with bound 3"), std::string::npos) << out;
  EXPECT_NE(out.find("is false, a counter-example of size 3 exists\n"), std::string::npos) << out;
  out = run("x != 7", 0, &status);
  EXPECT_EQ(status, Prop_True) << out;
  EXPECT_NE(out.find("is true\n"), std::string::npos) << out;
  // x = 0 has no predecessor: proved at bound 1, not at bound 0.
  out = run("x = 0 -> !b", 0, &status);
  EXPECT_EQ(status, Prop_Unchecked) << out;
  out = run("x = 0 -> !b", 1, &status);
  EXPECT_EQ(status, Prop_True) << out;
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// Incremental falsification: one no-counterexample line per window, named
// by its first bound, and the verdict with the size of the counterexample;
// a caller that silences the check gets neither the invariant in those
// lines nor the verdict line.
TEST(ParvendPkg, IncrementalFalsificationLines)
{
  Model m("MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := x < 7 ? x + 1 : x;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  auto run = [&](const char* text, int k, int step, int* status) {
    Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, k, step, 3, true, false, false, 0, nullptr), 0);
    *status = Prop_get_status(p);
    Prop_destroy(p);
    return m.take_out();
  };
  int status = 0;
  std::string out = run("x != 2", 5, 1, &status);
  EXPECT_EQ(status, Prop_False);
  EXPECT_EQ(out.substr(0, out.find("-- as demonstrated")),
            "-- no counterexample found for invariant x != 2 up to 0\n"
            "-- no counterexample found for invariant x != 2 up to 1\n"
            "-- invariant x != 2 is false, a counter-example of size 2 exists\n")
      << out;
  out = run("x <= 7", 4, 3, &status);
  EXPECT_EQ(status, Prop_Unchecked);
  EXPECT_EQ(out, "-- no counterexample found for invariant x <= 7 up to 0\n"
                 "-- no counterexample found for invariant x <= 7 up to 3\n");
  ASSERT_TRUE(OptsHandler_register_bool_option(opts, "trux BMC show trace option", false, false));
  out = run("x != 2", 5, 1, &status);
  EXPECT_EQ(status, Prop_False);
  EXPECT_EQ(out, "-- no counterexample up to 0\n-- no counterexample up to 1\n");
  OptsHandler_unregister_option(opts, "trux BMC show trace option");
  Parvend_quit(m.env);
}

// Falsification by windows of bounds: a window's counterexample is the path
// to its last bound (the violation lies somewhere in the window), its lines
// name the window; one bound per window names the bound alone.
TEST(ParvendPkg, FalsificationWindows)
{
  Model m("MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := x < 7 ? x + 1 : x;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    int k, step;
    bool incremental;
    const char* out;  // up to the trace
  } cases[] = {
      {"x != 2", 5, 2, false,
       "-- no counterexample found with bound between 0 and 1\n"
       "-- invariant x != 2 is false, a counter-example of size 3 exists\n"},
      {"x <= 7", 5, 2, false,
       "-- no counterexample found with bound between 0 and 1\n"
       "-- no counterexample found with bound between 2 and 3\n"
       "-- no counterexample found with bound between 4 and 5\n"},
      {"x <= 7", 2, 1, false,
       "-- no counterexample found with bound 0\n-- no counterexample found with bound 1\n"
       "-- no counterexample found with bound 2\n"},
      {"x != 2", 5, 2, true,
       "-- no counterexample found for invariant x != 2 up to 0\n"
       "-- invariant x != 2 is false, a counter-example of size 3 exists\n"},
      {"x != 4", 5, 3, true,
       "-- no counterexample found for invariant x != 4 up to 0\n"
       "-- invariant x != 4 is false, a counter-example of size 5 exists\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, c.k, c.step, 3, c.incremental, false, false, 0, nullptr), 0);
    const std::string out = m.take_out();
    EXPECT_EQ(out.substr(0, out.find("-- as demonstrated")), c.out) << out;
    if (Prop_get_status(p) == Prop_False) {
      auto traces = (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR);
      const char* size = strstr(c.out, "of size ");
      EXPECT_EQ((int)Trace_get_length(TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1)), atoi(size + 8));
    }
    Prop_destroy(p);
  }
  Parvend_quit(m.env);
}

// The verdict lines of the one-shot algorithms: one-step induction proves
// an inductive invariant and gives up on one that is not (showing the failed
// step); k-induction over simple paths prints a no-proof line per bound whose step fails, two
// when the initial-state check fails as well, and the base verdict without a
// size; a silenced falsification sets the status without a verdict line; a
// property checked before is left alone. (The invariant's text ends with a
// blank of its own.)
TEST(ParvendPkg, OneShotInvariantVerdictLines)
{
  const char* counter = "MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := x < 7 ? x + 1 : x;\n";
  const char* loop = "MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := x;\n";
  struct Case {
    const char* smv;
    const char* text;
    unsigned algorithm;
    int k;
    bool extra_step;
    int status;
    const char* out;  // up to the line that announces the trace
  } cases[] = {
      {counter, "x <= 7", 1, 0, false, Prop_True, "-- invariant x <= 7  is true\n\n"},
      {counter, "x != 2", 1, 0, false, Prop_Unchecked,
       "-- cannot prove the invariant x != 2  is true or false : the induction failed\n"
       "-- as demonstrated by the following induction step sequence\n"},
      {counter, "x != 2", 2, 0, false, Prop_Unchecked, "-- no proof or counterexample found with bound 0\n"},
      {counter, "x != 2", 2, 4, false, Prop_False,
       "-- no proof or counterexample found with bound 0\n-- no proof or counterexample found with bound 1\n"
       "-- invariant x != 2  is false\n-- as demonstrated by the following execution sequence\n"},
      {loop, "x != 3", 2, 4, true, Prop_True,
       "-- no proof or counterexample found with bound 0\n-- no proof or counterexample found with bound 0\n"
       "-- invariant x != 3   is true\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " algorithm " + std::to_string(c.algorithm));
    Model m(c.smv, Parvend_init);
    ASSERT_TRUE(m.ok) << m.take_err();
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, c.k, 1, c.algorithm, false, false, c.extra_step, 0, nullptr), 0);
    const std::string out = m.take_out();
    const size_t trace = out.find("-- as demonstrated");
    const size_t end = trace == std::string::npos ? trace : out.find('\n', trace) + 1;
    EXPECT_EQ(out.substr(0, end), c.out) << out;
    EXPECT_EQ(Prop_get_status(p), c.status);
    // Checked before: nothing is printed.
    if (c.status != Prop_Unchecked) {
      EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, c.k, 1, c.algorithm, false, false, c.extra_step, 0, nullptr), 0);
      EXPECT_EQ(m.take_out(), "");
    }
    Prop_destroy(p);
    Parvend_quit(m.env);
  }
  // A silenced falsification: status False, no verdict line.
  Model m(counter, Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  ASSERT_TRUE(OptsHandler_register_bool_option(opts, "trux BMC show trace option", false, false));
  Prop_ptr p = Prop_create_from_string(m.env, "x != 2", Prop_Invar);
  Prop_set_status(p, Prop_Unchecked);
  EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, 5, 1, 3, false, false, false, 0, nullptr), 0);
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  EXPECT_EQ(m.take_out(), "-- no counterexample found with bound 0\n-- no counterexample found with bound 1\n");
  OptsHandler_unregister_option(opts, "trux BMC show trace option");
  Prop_destroy(p);
  Parvend_quit(m.env);
}

// The verdict lines of both interpolation algorithms: the invariant's text
// ends with a blank of its own.
TEST(ParvendPkg, InterpolationVerdictLines)
{
  Model m("MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := x < 7 ? x + 1 : x;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  for (unsigned algorithm : {6u, 7u}) {
    SCOPED_TRACE(algorithm);
    Prop_ptr p = Prop_create_from_string(m.env, "x != 2", Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, 4, 1, algorithm, false, false, false, 0, nullptr), 0);
    EXPECT_EQ(Prop_get_status(p), Prop_False);
    std::string out = m.take_out();
    EXPECT_NE(out.find("-- invariant x != 2 is false, a counter-example of size "), std::string::npos) << out;
    Prop_destroy(p);
    p = Prop_create_from_string(m.env, "x <= 7", Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, 4, 1, algorithm, false, false, false, 0, nullptr), 0);
    EXPECT_EQ(Prop_get_status(p), Prop_True);
    out = m.take_out();
    EXPECT_NE(out.find("-- invariant x <= 7 is true.\n"), std::string::npos) << out;
    Prop_destroy(p);
  }
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// LTL by SMT BMC reads next values and inputs as the invariant checks do:
// the next value at the last step is the one a transition gives.
TEST(ParvendPkg, LtlOverNextValuesAndInputs)
{
  Model m("MODULE main\nVAR x : integer;\nIVAR i : 0..3;\nASSIGN init(x) := 0; next(x) := x + 1;\n", Parvend_init);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    bool holds;
  } cases[] = {{"G (next(x) = x + 1)", true}, {"G (i <= 3)", true}, {"G (x + i != 5)", false}, {"F x = 3", true},
               {"G (next(x) != 4)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Ltl);
    ASSERT_NE(p, nullptr);
    Prop_set_status(p, Prop_Unchecked);
    EXPECT_EQ(Parvend_bmc_check_ltl(m.env, p, 5, Bmc_Utils_GetAllLoopbacks()), 0) << m.take_err();
    EXPECT_EQ(Prop_get_status(p), c.holds ? Prop_Unchecked : Prop_False);
    Prop_destroy(p);
  }
  const std::string out = m.take_out();
  EXPECT_NE(out.find("-- specification  G x + i != 5  is false\n"), std::string::npos) << out;
  Parvend_quit(m.env);
}

}  // namespace
