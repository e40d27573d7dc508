// Unsat cores of validation properties by guard parameters and the prime
// implicants of the unsatisfiability region.
#include "zelk/core/ZelkUnsatCores.h"

#include <cstdlib>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/dumpers/CheckValidationPropDumper.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "tarvo/core/compile/compileContexts.h"

using namespace zelk_int;

namespace {

struct Guarder {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  Olist_ptr* params;
  NodeMgr_ptr nodes;

  node_ptr op(int t, node_ptr a, node_ptr b) const { return NodeMgr_find_node(nodes, t, a, b); }
  node_ptr param() const { return ZelkParamUtil_create_parameter(st, params); }

  static bool is_constant_leaf(node_ptr f)
  {
    switch (node_get_type(f)) {
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: case FAILURE: return true;
      default: return false;
    }
  }
  static bool is_identifier(node_ptr f)
  {
    switch (node_get_type(f)) {
      case ATOM: case DOT: case ARRAY: case BIT: return true;
      default: return false;
    }
  }

  // p -> f and (NOT p) -> f.
  node_ptr pos_guard(node_ptr f) { return op(IMPLIES, param(), f); }
  node_ptr neg_guard(node_ptr f) { return op(IMPLIES, op(NOT, param(), nullptr), f); }

  node_ptr positive(node_ptr f)
  {
    if (f == nullptr || is_constant_leaf(f)) return f;
    if (is_identifier(f)) return pos_guard(f);
    switch (node_get_type(f)) {
      case IMPLIES: return positive(op(OR, op(NOT, car(f), nullptr), cdr(f)));
      case IFF: return positive(op(AND, op(IMPLIES, car(f), cdr(f)), op(IMPLIES, cdr(f), car(f))));
      case AND: case OR: {
        node_ptr p1 = param(), p2 = param();
        node_ptr a = positive(car(f)), b = positive(cdr(f));
        return op(node_get_type(f), op(IMPLIES, p1, a), op(IMPLIES, p2, b));
      }
      case NOT: {
        node_ptr a = negative(car(f));
        return op(IMPLIES, param(), op(NOT, a, nullptr));
      }
      default: return pos_guard(f);
    }
  }

  node_ptr negative(node_ptr f)
  {
    if (f == nullptr || is_constant_leaf(f) || is_identifier(f)) return f;
    switch (node_get_type(f)) {
      case IMPLIES: return negative(op(OR, op(NOT, car(f), nullptr), cdr(f)));
      case IFF: return negative(op(AND, op(IMPLIES, car(f), cdr(f)), op(IMPLIES, cdr(f), car(f))));
      case AND: case OR: {
        node_ptr p1 = param(), p2 = param();
        node_ptr a = negative(car(f)), b = negative(cdr(f));
        node_ptr first = op(AND, op(IMPLIES, op(NOT, p1, nullptr), a), op(IMPLIES, op(NOT, p2, nullptr), b));
        return op(AND, first, op(IMPLIES, op(AND, p1, p2), op(node_get_type(f), a, b)));
      }
      case NOT: return op(NOT, positive(car(f)), nullptr);
      default: return neg_guard(f);
    }
  }
};

struct Pair2 {
  node_ptr label;
  node_ptr guarded;
};

// The text lines go with the text formats only: in an XML-only document they
// would break it.
bool has_text(CheckValidationPropDumper_ptr dumper)
{
  return dumper == nullptr || dumper->base.output == nullptr || ZelkOutputMgr_has_text(dumper->base.output);
}

void print_unsat_cores(ZelkSpec_ptr spec, ZelkValidationProp_ptr vprop, node_ptr n, const std::vector<Pair2>& pairs,
                       node_ptr region, Olist_ptr params, CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  int number = 1;
  for (node_ptr set : ZelkParamUtil_generate_minimal_params_set(env, region, params)) {
    Olist_ptr chosen = Olist_create();
    // Only the parameters the set makes true are chosen.
    for (node_ptr lit = set; lit != nullptr;) {
      node_ptr atom = node_get_type(lit) == AND ? car(lit) : lit;
      if (node_get_type(atom) != NOT && node_get_type(atom) != TRUEEXP) Olist_append(chosen, atom);
      lit = node_get_type(lit) == AND ? cdr(lit) : nullptr;
    }
    node_ptr core = ZelkParamUtil_remove_parameters(env, n, chosen, params);
    if (core == nullptr) {
      Olist_destroy(chosen);
      continue;
    }
    node_ptr shown = node_get_type(core) == NOT ? car(core) : core;
    if (has_text(dumper)) StreamMgr_nprint_output(streams, printer, "\nUnsat core %d: %N\n\n", number, shown);
    CheckValidationPropDumper_start_print_unsat_core(dumper, number, shown);
    ++number;
    for (size_t i = 0; i < pairs.size(); ++i) {
      node_ptr sub = ZelkParamUtil_remove_parameters(env, pairs[i].guarded, chosen, params);
      if (sub == nullptr) continue;
      const bool last = i + 1 == pairs.size();
      if (last && kind != ZELK_VALIDATION_CONSISTENCY) {
        CheckValidationPropDumper_print_sub_formula(dumper, pairs[i].label, sub);
        if (has_text(dumper)) {
          StreamMgr_nprint_output(streams, printer,
                                  kind == ZELK_VALIDATION_POSSIBILITY ? "Subformula of '%N' (Possibility): %N\n"
                                                                      : "Subformula of '%N' (Assertion): %N\n",
                                  pairs[i].label, sub);
        }
      } else {
        if (has_text(dumper)) StreamMgr_nprint_output(streams, printer, "Subformula of '%N': %N\n", pairs[i].label, sub);
        CheckValidationPropDumper_print_sub_formula(dumper, pairs[i].label, sub);
      }
    }
    CheckValidationPropDumper_end_print_unsat_core(dumper);
    Olist_destroy(chosen);
  }
}

}  // namespace

node_ptr get_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Guarder g{env, st, params, nodes_of(env)};
  return g.positive(formula);
}

node_ptr get_neg_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Guarder g{env, st, params, nodes_of(env)};
  return g.negative(formula);
}

int ZelkComputeUnsatCore_on_validation_prop(ZelkSpec_ptr spec, ZelkComponent_ptr component, HrcNode_ptr hrc,
                                            Olist_ptr contexts, ZelkValidationProp_ptr vprop,
                                            CheckValidationPropDumper_ptr dumper)
{
  (void)hrc;
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  Olist_ptr params = Olist_create();
  std::vector<Pair2> pairs;
  node_ptr q = nullptr;
  auto add = [&](node_ptr label, node_ptr formula) {
    node_ptr g = get_parameterized_formula(env, st, formula, &params);
    pairs.push_back({label, g});
    q = q == nullptr ? g : ExprMgr_and(exprs, q, g);
  };
  Olist_ptr fids = ZelkValidationProp_get_resolved_fid(env, vprop);
  for (Oiter it = Olist_first(fids); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto pair = (Pair_ptr)Oiter_element(it);
    add((node_ptr)Pair_get_first(pair), (node_ptr)Pair_get_second(pair));
    Pair_destroy(pair);
  }
  Olist_destroy(fids);
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  if (kind != ZELK_VALIDATION_CONSISTENCY) {
    node_ptr a = ZelkValidationProp_get_assertion_resolved(env, vprop);
    add(ZelkValidationProp_get_assertion(vprop), kind == ZELK_VALIDATION_POSSIBILITY ? a : ExprMgr_not(exprs, a));
  }
  if (q == nullptr) q = ExprMgr_true(exprs);
  node_ptr n = ExprMgr_not(exprs, q);
  if (has_text(dumper)) StreamMgr_print_output(StreamMgr_of(env), "\nComputing unsat cores: \n\n");
  if (contexts != nullptr) {
    // Architecture context: one region per instance where the property
    // failed, each over the whole architecture's machine.
    const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      for (Oiter it = Olist_first(contexts); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto x = (node_ptr)Oiter_element(it);
        if (has_text(dumper)) {
          StreamMgr_nprint_output(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                  "\nUnsat cores for context '%N':\n\n",
                                  x != nullptr ? x : ZelkComponent_get_name(component));
        }
        node_ptr region = ZelkParamUtil_compute_param_region_imp(env, spec, component, n, params, x);
        print_unsat_cores(spec, vprop, n, pairs, region, params, dumper);
      }
    });
    Olist_destroy(params);
    if (!done) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return 0;
  }
  SymbTable_ptr problem = Zelk_Refinement_compute_symb_table(spec, component);
  node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr, ZelkImplementation_get_module_instance_name(env, component));
  SymbTable_ptr t = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    t = ZelkParamUtil_declare_params_and_fresh_vars(env, problem, params, nullptr, ctx);
    node_ptr region = ZelkParamUtil_compute_param_region(env, spec, component, n, params, t);
    print_unsat_cores(spec, vprop, n, pairs, region, params, dumper);
  });
  if (t != nullptr) SymbTable_destroy(t);
  ZelkSymbTable_destroy(problem);
  Olist_destroy(params);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return 0;
}
