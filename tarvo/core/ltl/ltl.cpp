// LTL checking by the tableau method over BDD machines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kArtifacts = "Artifacts Class";
const char* const kCounter = "ltl_spec_counter";

}  // namespace

struct Ltl_StructCheckLtlSpec_TAG : EnvObject_TAG {
  TarvoEnv_ptr env;
  Prop_ptr prop;
  BddFsm_ptr fsm;  // product, owned
  // The tableau hierarchy as a boolean expression machine (owned).
  SexpFsm_ptr bool_fsm;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  bdd_handle s0;
  node_ptr spec_formula;
  Ltl2SmvTranslator oreg2smv;
  Ltl2SmvTranslator ltl2smv;
  bool negate_formula;
  bool removed_layer;
  bool do_rewriting;
  bool oreg_reads_psl;
  // Rewrites inputs and next() of the property into monitors for the time
  // between build and check (owned).
  Prop_Rewriter_ptr rewriter;
  Prop_ptr shown;  // the property the user wrote, when `prop` is a rewriting of it
  // Conjuncts G(psi) of the searched formula taken off before the check
  // (psi, conjoined; null when none): transition constraints of the product.
  node_ptr constraint;
  // Whether the build takes the step invariants off the searched formula.
  bool split_invariants;
};

namespace {

OptsHandler_ptr opts_of(Ltl_StructCheckLtlSpec_ptr self) { return OptsHandler_of(self->env); }

BddFsm_ptr model_fsm(TarvoEnv_ptr env, Prop_ptr prop) {
  BddFsm_ptr fsm = Prop_compute_ground_bdd_fsm(env, prop);
  if (fsm == nullptr && TarvoEnv_has_value(env, ENV_BDD_FSM)) fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
  if (fsm == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "No BDD machine is available to check the property.\n");
  return fsm;
}

SexpFsm_ptr model_sexp(TarvoEnv_ptr env, Prop_ptr prop) {
  SexpFsm_ptr sexp = Prop_get_scalar_sexp_fsm(prop);
  if (sexp == nullptr && TarvoEnv_has_value(env, ENV_SEXP_FSM)) sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  return sexp;
}

void remove_layer(Ltl_StructCheckLtlSpec_ptr self) {
  if (self->removed_layer) return;
  const char* name = SymbLayer_get_name(self->layer);
  auto* benc = (BaseEnc_ptr)BoolEncClient_get_bool_enc((BoolEncClient_ptr)self->enc);
  if (BaseEnc_layer_occurs((BaseEnc_ptr)self->enc, name)) BaseEnc_remove_layer((BaseEnc_ptr)self->enc, name);
  if (BaseEnc_layer_occurs(benc, name)) BaseEnc_remove_layer(benc, name);
  if (SymbTable_layer_class_exists(self->st, kArtifacts)) SymbTable_layer_remove_from_class(self->st, name, kArtifacts);
  SymbTable_remove_layer(self->st, self->layer);
  self->removed_layer = true;
}

// The rewriter goes with the object; one whose property was never checked
// (a build that failed, an object used for its product only) hands no
// status back to the original property.
void release_rewriter(Ltl_StructCheckLtlSpec_ptr self) {
  if (self->rewriter == nullptr) return;
  self->rewriter->updated = true;
  self->prop = Prop_Rewriter_get_original_property(self->rewriter);
  Prop_Rewriter_destroy(self->rewriter);
  self->rewriter = nullptr;
}

[[noreturn]] void fail(Ltl_StructCheckLtlSpec_ptr self, const char* msg) {
  remove_layer(self);
  StreamMgr_print_error_text(StreamMgr_of(self->env), msg);
  ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
}

void drop_tableau(Ltl_StructCheckLtlSpec_ptr self) {
  if (self->bool_fsm != nullptr) BoolSexpFsm_destroy(BOOL_SEXP_FSM(self->bool_fsm));
  self->bool_fsm = nullptr;
}

// Whether `f` speaks of one step only: of the current state, of the
// inputs of the step and of next values of state variables, with no
// temporal operator (past ones included) and no next() over an input or a
// next(), in the defines it reads as well. Such a formula holds at every
// position of a path exactly when it holds on every transition of the
// path, as a TRANS constraint does.
class StepFormula {
 public:
  explicit StepFormula(SymbTable_ptr st) : st_(st) {}
  bool operator()(node_ptr f) { return check(f, false); }

 private:
  bool check(node_ptr f, bool under_next) {
    if (f == nullptr) return true;
    auto& memo = memo_[under_next ? 1 : 0];
    auto found = memo.find(f);
    if (found != memo.end()) return found->second;
    memo.emplace(f, false);  // a define that reads itself is no step formula
    const bool r = check_node(f, under_next);
    memo[f] = r;
    return r;
  }

  bool symbol(node_ptr f, bool under_next) {
    if (SymbTable_is_symbol_define(st_, f)) return check(SymbTable_get_define_flatten_body(st_, f), under_next);
    if (SymbTable_is_symbol_constant(st_, f)) return true;
    if (SymbTable_is_symbol_var(st_, f)) return !under_next || !SymbTable_is_symbol_input_var(st_, f);
    if (SymbTable_is_symbol_variable_array(st_, f)) return !under_next || !SymbTable_is_symbol_input_var_array(st_, f);
    return false;
  }

  bool check_node(node_ptr f, bool under_next) {
    switch (node_get_type(f)) {
      case TRUEEXP: case FALSEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case FAILURE:
        return true;
      case ATOM: case DOT: case BIT:
        return symbol(f, under_next);
      case ARRAY:
        if (SymbTable_is_symbol_declared(st_, f)) return symbol(f, under_next);
        return check(car(f), under_next) && check(cdr(f), under_next);
      case NEXT:
        return !under_next && check(car(f), true);
      case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR:
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN:
      case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case UMINUS:
      case CASE: case COLON: case IFTHENELSE: case TWODOTS: case CONS:
      case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case BIT_SELECTION: case CONCATENATION:
      case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case EXTEND:
      case WAREAD: case WAWRITE: case UWCONST: case SWCONST: case WRESIZE: case WSIZEOF: case CAST_TOINT:
      case COUNT: case FLOOR: case CAST_TO_UNSIGNED_WORD:
        return check(car(f), under_next) && check(cdr(f), under_next);
      default:
        return false;
    }
  }

  SymbTable_ptr st_;
  std::unordered_map<node_ptr, bool> memo_[2];
};

// G psi as G p1 & ... & G pn, for psi = p1 & ... & pn (`op` AND, not
// negated), or not F psi as G not p1 & ... for psi = p1 | ... | pn (`op` OR,
// negated): the parts that are step formulas go to `constraint`, and
// when there are some, the G (the not F) of the others to `rest`. False
// when no part is a step formula, with nothing added.
bool take_step_parts(ExprMgr_ptr em, NodeMgr_ptr nodes, StepFormula& step, node_ptr f, int op, bool negated,
                     node_ptr* constraint, node_ptr* rest) {
  std::vector<node_ptr> parts;
  std::vector<node_ptr> todo{car(f)};
  while (!todo.empty()) {
    node_ptr g = todo.back();
    todo.pop_back();
    if (g != nullptr && node_get_type(g) == op) {
      todo.push_back(cdr(g));
      todo.push_back(car(g));
    } else if (g != nullptr) {
      parts.push_back(g);
    }
  }
  node_ptr taken = nullptr;
  node_ptr left = nullptr;
  bool any = parts.empty() && op == AND;  // an empty body is TRUE: G TRUE says nothing
  for (node_ptr g : parts) {
    if (step(g)) {
      any = true;
      node_ptr c = negated ? ExprMgr_not(em, g) : g;
      if (!ExprMgr_is_true(em, c)) taken = taken == nullptr ? c : ExprMgr_and(em, taken, c);
    } else {
      left = left == nullptr ? g : op == AND ? ExprMgr_and(em, left, g) : ExprMgr_or(em, left, g);
    }
  }
  if (!any) return false;
  if (taken != nullptr) *constraint = *constraint == nullptr ? taken : ExprMgr_and(em, *constraint, taken);
  if (left != nullptr) {
    node_ptr g = NodeMgr_find_node(nodes, node_get_type(f), left, nullptr);
    if (negated) g = ExprMgr_not(em, g);
    *rest = *rest == nullptr ? g : ExprMgr_and(em, *rest, g);
  }
  return true;
}

// Splits the top-level conjunction of `f` (of not f when `negated`): the
// conjuncts G(psi) with psi a step formula go to `constraint` as psi, the
// others to `rest` (both conjunctions, null when empty, in formula order).
// A conjunct G(psi) of the formula whose fair paths are searched needs no
// tableau: the infinite paths that satisfy it are those of the machine
// with the transition constraint psi.
void split_step_invariants(ExprMgr_ptr em, NodeMgr_ptr nodes, StepFormula& step, node_ptr f, bool negated,
                           node_ptr* constraint, node_ptr* rest) {
  auto conjoin = [&](node_ptr* to, node_ptr g) { *to = *to == nullptr ? g : ExprMgr_and(em, *to, g); };
  if (f == nullptr) {  // an empty part of a conjunction
    if (negated) conjoin(rest, ExprMgr_false(em));
    return;
  }
  switch (node_get_type(f)) {
    case AND:
      if (negated) break;
      split_step_invariants(em, nodes, step, car(f), false, constraint, rest);
      split_step_invariants(em, nodes, step, cdr(f), false, constraint, rest);
      return;
    case OR:
      if (!negated) break;
      split_step_invariants(em, nodes, step, car(f), true, constraint, rest);
      split_step_invariants(em, nodes, step, cdr(f), true, constraint, rest);
      return;
    case IMPLIES:
      if (!negated) break;
      split_step_invariants(em, nodes, step, car(f), false, constraint, rest);
      split_step_invariants(em, nodes, step, cdr(f), true, constraint, rest);
      return;
    case NOT: split_step_invariants(em, nodes, step, car(f), !negated, constraint, rest); return;
    case TRUEEXP:
      if (negated) break;
      return;
    case FALSEEXP:
      if (!negated) break;
      return;
    case OP_GLOBAL:  // G psi
      if (negated || !take_step_parts(em, nodes, step, f, AND, false, constraint, rest)) break;
      return;
    case OP_FUTURE:  // not F psi, that is G not psi
      if (!negated || !take_step_parts(em, nodes, step, f, OR, true, constraint, rest)) break;
      return;
    default: break;
  }
  conjoin(rest, negated ? ExprMgr_not(em, f) : f);
}

// The machine over the model's variables whose transitions satisfy the
// step invariants `constraint` (a conjunction). A part that reads one state
// only is a state constraint: the states that break it are no states of the
// product at all (rather than states without successors), which keeps
// them out of its reachable states.
BddFsm_ptr constraint_fsm(Ltl_StructCheckLtlSpec_ptr self, FsmBuilder_ptr builder, SexpFsm_ptr msexp,
                          node_ptr constraint, TransType trans_type) {
  FlatHierarchy_ptr h = FlatHierarchy_create(self->st);
  SexpFsm_ptr s = nullptr;
  BddFsm_ptr q = nullptr;
  try {
    std::vector<node_ptr> todo{constraint};
    while (!todo.empty()) {
      node_ptr g = todo.back();
      todo.pop_back();
      if (g == nullptr) continue;
      if (node_get_type(g) == AND) {
        todo.push_back(cdr(g));
        todo.push_back(car(g));
        continue;
      }
      Set_t deps = Formula_GetDependenciesByType(self->st, g, nullptr, VFT_INPUT | VFT_NEXT, false);
      const bool state_only = Set_IsEmpty(deps);
      Set_ReleaseSet(deps);
      if (state_only) {
        FlatHierarchy_add_invar(h, g);
      } else {
        FlatHierarchy_add_trans(h, g);
      }
    }
    if (msexp != nullptr) {
      Set_t vars = SexpFsm_get_vars(msexp);
      for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        FlatHierarchy_add_var(h, (node_ptr)Set_GetMember(vars, it));
      }
    }
    s = SexpFsm_create(h, FlatHierarchy_get_vars(h));
    // Invariants no state meets are a verdict (no fair path), not a doubtful
    // model: the machine of them alone is not worth a warning.
    ErrorMgr_ptr errors = ErrorMgr_of(self->env);
    const bool warn = ErrorMgr_is_tag_enabled(errors, "fsm_invar_empty");
    ErrorMgr_disable_tag(errors, "fsm_invar_empty");
    try {
      q = FsmBuilder_create_bdd_fsm(builder, self->enc, s, trans_type);
    } catch (...) {
      if (warn) ErrorMgr_enable_tag(errors, "fsm_invar_empty");
      throw;
    }
    if (warn) ErrorMgr_enable_tag(errors, "fsm_invar_empty");
  } catch (...) {
    if (s != nullptr) SexpFsm_destroy(s);
    FlatHierarchy_destroy(h);
    throw;
  }
  SexpFsm_destroy(s);
  FlatHierarchy_destroy(h);
  return q;
}

// 0 on success, 1 on failure.
int build_tableau_and_prop_fsm(Ltl_StructCheckLtlSpec_ptr self, bool safety) {
  TarvoEnv_ptr env = self->env;
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // The tableau's hierarchy goes also when an interrupt (or an error)
  // unwinds its building.
  struct Hierarchy {
    FlatHierarchy_ptr h;
    ~Hierarchy() {
      if (h != nullptr) FlatHierarchy_destroy(h);
    }
  } owned{FlatHierarchy_create(self->st)};
  FlatHierarchy_ptr h = owned.h;
  node_ptr formula = nullptr;
  if (self->do_rewriting) {
    Prop_ptr original = self->prop;
    self->prop = Prop_Rewriter_rewrite(self->rewriter);
    // Monitors over inputs or next values: the rewritten property's machine
    // is built from the scalar machines and keeps the narrowing of the
    // original's BDD machine (its INIT may have been narrowed alone).
    if (Prop_Rewriter_get_flat_hierarchy(self->rewriter) != nullptr) {
      BddFsm_ptr m = Prop_get_bdd_fsm(self->prop);
      BddFsm_ptr given = Prop_get_bdd_fsm(original);
      if (m != nullptr && given != nullptr) Mc_narrow_like(m, given);
    }
  }
  if (self->oreg_reads_psl && !safety && Prop_get_type(self->prop) == Prop_Psl) {
    formula = Prop_get_expr(self->prop);
  } else {
    formula = Prop_get_expr_core(self->prop);
    if (self->do_rewriting) formula = Compile_FlattenSexpExpandDefine(self->st, formula, nullptr);
  }
  node_ptr context = nullptr;
  if (formula != nullptr && node_get_type(formula) == CONTEXT) {
    context = car(formula);
    formula = cdr(formula);
  }
  if (self->negate_formula) formula = ExprMgr_not(em, formula);
  // The step invariants of the searched formula become transition
  // constraints of the product instead of tableau monitors.
  node_ptr constraint = self->constraint;
  if (self->split_invariants && !safety && context == nullptr && formula != nullptr &&
      Prop_get_type(self->prop) != Prop_Psl) {
    StepFormula step(self->st);
    node_ptr rest = nullptr;
    split_step_invariants(em, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), step, formula, false, &constraint,
                          &rest);
    if (constraint != self->constraint) formula = rest != nullptr ? rest : ExprMgr_true(em);
  }
  if (safety) {
    Ltl_spec_to_hierarchy_safety(env, formula, context, safetyltl2smv, self->layer, h, &self->spec_formula);
  } else {
    Ltl_spec_to_hierarchy(env, formula, context, self->oreg2smv, self->layer, h);
  }
  if (FlatHierarchy_get_ltlspec(h) != nullptr) {
    node_ptr c = ExprMgr_true(em);
    for (node_ptr l = FlatHierarchy_get_ltlspec(h); l != nullptr; l = cdr(l)) {
      node_ptr f = car(l);
      // Flattened specifications are LTLSPEC(CONTEXT(context, formula), name);
      // a formula written inside an instance is read in its context.
      if (f != nullptr && node_get_type(f) == LTLSPEC) f = car(f);
      if (f != nullptr && node_get_type(f) == CONTEXT) {
        f = car(f) != nullptr ? Compile_FlattenSexp(self->st, cdr(f), car(f)) : cdr(f);
      }
      c = ExprMgr_and(em, c, f);
    }
    FlatHierarchy_set_ltlspec(h, nullptr);
    if (safety) {
      Ltl_spec_to_hierarchy_safety(env, ExprMgr_not(em, c), nullptr, safetyltl2smv, self->layer, h,
                                   &self->spec_formula);
    } else {
      Ltl_spec_to_hierarchy(env, ExprMgr_not(em, c), nullptr, self->ltl2smv != nullptr ? self->ltl2smv : ltl2smv,
                            self->layer, h);
    }
  }
  if (FlatHierarchy_get_spec(h) != nullptr) {
    ErrorMgr_internal_error(ErrorMgr_of(env),
                            "Error: CTL specification in tableau construction (check version of ltl2smv)\n");
  }
  if (opt_verbose_level_gt(opts_of(self), 0)) {
    Logger_log(Logger_of(env), ".... done\n");
    Logger_log(Logger_of(env), "Creating LTL tableau variables...\n");
  }
  int result = 0;
  FsmBuilder_ptr builder = TarvoEnv_has_value(env, ENV_FSM_BUILDER)
                               ? (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER)
                               : nullptr;
  const bool own_builder = builder == nullptr;
  if (own_builder) builder = FsmBuilder_create(env);
  drop_tableau(self);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    const char* name = SymbLayer_get_name(self->layer);
    BaseEnc_commit_layer((BaseEnc_ptr)BoolEncClient_get_bool_enc((BoolEncClient_ptr)self->enc), name);
    BaseEnc_commit_layer((BaseEnc_ptr)self->enc, name);
    // The tableau's variables next to the model's variables they speak of.
    if (get_input_order_file(opts_of(self)) == nullptr) {
      BddEnc_place_layer_vars(self->enc, self->layer, FlatHierarchy_get_trans(h));
    }
    BddFsm_ptr m = model_fsm(env, self->prop);
    SexpFsm_ptr msexp = model_sexp(env, self->prop);
    if (msexp != nullptr) {
      Set_t vars = SexpFsm_get_vars(msexp);
      for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        FlatHierarchy_add_var(h, (node_ptr)Set_GetMember(vars, it));
      }
    }
    SexpFsm_ptr s = SexpFsm_create(h, FlatHierarchy_get_vars(h));
    // The tableau's machine goes when an interrupt (or an error) unwinds
    // the building of its diagrams.
    BddFsm_ptr p = nullptr;
    const bool built = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      p = FsmBuilder_create_bdd_fsm(builder, self->enc, s,
                                    GenericTrans_get_type((GenericTrans_ptr)BddFsm_get_trans(m)));
    });
    SexpFsm_destroy(s);
    if (!built) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    self->fsm = p;
    // The step invariants have a machine of their own, between the
    // tableau's and the model's in the product's clusters.
    if (constraint != nullptr) {
      BddFsm_ptr q = constraint_fsm(self, builder, msexp, constraint,
                                    GenericTrans_get_type((GenericTrans_ptr)BddFsm_get_trans(m)));
      BddFsm_apply_synchronous_product(p, q);
      BddFsm_destroy(q);
    }
    BddFsm_apply_synchronous_product(p, m);
    // The tableau hierarchy as a boolean expression machine, for the users
    // of the object that read it.
    self->bool_fsm = SEXP_FSM(BoolSexpFsm_create(h, FlatHierarchy_get_vars(h), self->enc, self->layer));
  });
  if (!ok) result = 1;
  if (own_builder) FsmBuilder_destroy(builder);
  return result;
}

}  // namespace

void print_ltlspec(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format) {
  OStream_printf(stream, "LTL specification ");
  Prop_print(prop, stream, format);
}

namespace {

template <typename Translate>
void spec_to_hierarchy(TarvoEnv_ptr env, node_ptr formula, node_ptr context, Translate translate, SymbLayer_ptr layer,
                       FlatHierarchy_ptr hierarchy) {
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(em, formula)) return;
  unsigned n = TarvoEnv_has_value(env, kCounter) ? (unsigned)((intptr_t)TarvoEnv_get_value(env, kCounter) - 2) : 0;
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // The module name goes into a 16-byte buffer: a counter from 1000000 on
  // does not fit and ends the program.
  constexpr size_t kNameSize = 16;
  std::unique_ptr<char[]> name(new (std::nothrow) char[kNameSize]);
  if (name == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "Unable to allocate module name.");
  node_ptr atom = nullptr;
  // Other tableau builders (the PSL check by Boolean abstraction) name
  // their modules "ltl_spec_" and a number too: a number whose module is
  // known already is skipped instead of redefining it.
  for (;; ++n) {
    const int len = snprintf(name.get(), kNameSize, "%s%u", "ltl_spec_", n);
    if (len < 0 || len >= (int)kNameSize) {
      fprintf(stderr, "%s:%d:%s: String buffer overflow", "tarvo/core/ltl/ltl", __LINE__, "Ltl_spec_to_hierarchy");
      exit(5);
    }
    atom = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, name.get())), nullptr);
    if (lookup_module_hash(env, atom) == nullptr) break;
  }
  TarvoEnv_set_or_replace_value(env, kCounter, (void*)(intptr_t)(n + 3));
  auto* st = FlatHierarchy_get_symb_table(hierarchy);
  node_ptr module = translate(st, n, formula);
  CompileFlatten_hash_module(env, module);
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Flattening the generated tableau....");
  FlatHierarchy_ptr fh = Compile_FlattenHierarchy(env, st, layer, atom, context, nullptr, false, true, nullptr);
  FlatHierarchy_mergeinto(hierarchy, fh);
  FlatHierarchy_destroy(fh);
}

}  // namespace

void Ltl_spec_to_hierarchy(TarvoEnv_ptr env, node_ptr formula, node_ptr context, Ltl2SmvTranslator translator,
                           SymbLayer_ptr layer, FlatHierarchy_ptr hierarchy) {
  spec_to_hierarchy(env, formula, context, translator, layer, hierarchy);
}

void Ltl_spec_to_hierarchy_safety(TarvoEnv_ptr env, node_ptr formula, node_ptr context,
                                  Ltl2SmvSafetyTranslator translator, SymbLayer_ptr layer,
                                  FlatHierarchy_ptr hierarchy, void* user_data) {
  spec_to_hierarchy(
      env, formula, context,
      [&](SymbTable_ptr st, unsigned n, node_ptr f) { return translator(st, n, f, (node_ptr*)user_data); }, layer,
      hierarchy);
}

// The object's finalize slot: the tableau, the product machine, s0, the
// layer and the rewriter go, then the object.
static void ltl_structcheckltlspec_finalize(Object_ptr object, void*) {
  auto self = (Ltl_StructCheckLtlSpec_ptr)object;
  drop_tableau(self);
  if (self->fsm != nullptr) BddFsm_destroy(self->fsm);
  self->fsm = nullptr;
  if (self->s0 != nullptr) bdd_free(self->dd, self->s0);
  remove_layer(self);
  release_rewriter(self);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

Ltl_StructCheckLtlSpec_ptr Ltl_StructCheckLtlSpec_create(TarvoEnv_ptr env, Prop_ptr prop) {
  auto* self = new Ltl_StructCheckLtlSpec_TAG{};
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = ltl_structcheckltlspec_finalize;
  self->env = env;
  self->prop = prop;
  OptsHandler_ptr opts = OptsHandler_of(env);
  self->oreg2smv = opt_ltl2smv_single_justice(opts) ? ltl2smv_single_justice : ltl2smv;
  self->ltl2smv = nullptr;
  self->negate_formula = true;
  self->do_rewriting = true;
  // Building the model's machine and its reachable states can be long: an
  // interrupt (or an error) there leaves nothing behind.
  try {
    BddFsm_ptr m = model_fsm(env, prop);
    self->enc = BddFsm_get_bdd_encoding(m);
    self->dd = BddFsm_get_dd_manager(m);
    self->st = BddFsm_get_symb_table(m);
    // The model's trace symbols are fixed before the tableau adds its own.
    if (SexpFsm_ptr sexp = model_sexp(env, prop)) (void)SexpFsm_get_symbols_list(sexp);
    self->layer = SymbTable_create_layer(self->st, nullptr, SYMB_LAYER_POS_BOTTOM);
    if (!SymbTable_layer_class_exists(self->st, kArtifacts)) SymbTable_create_layer_class(self->st, kArtifacts);
    SymbTable_layer_add_to_class(self->st, SymbLayer_get_name(self->layer), kArtifacts);
    if (!opt_cone_of_influence(opts) && opt_use_reachable_states(opts) && !opt_ltl_tableau_forward_search(opts)) {
      bdd_free(self->dd, BddFsm_get_reachable_states(m));
    }
    self->rewriter = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                          PROP_FSM_BDD, self->enc);
  } catch (...) {
    if (self->layer != nullptr) remove_layer(self);
    release_rewriter(self);
    env_object_deinit(ENV_OBJECT(self));
    delete self;
    throw;
  }
  return self;
}

void Ltl_StructCheckLtlSpec_destroy(Ltl_StructCheckLtlSpec_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void Ltl_StructCheckLtlSpec_set_oreg2smv(Ltl_StructCheckLtlSpec_ptr self, Ltl2SmvTranslator t) { self->oreg2smv = t; }
void Ltl_StructCheckLtlSpec_set_ltl2smv(Ltl_StructCheckLtlSpec_ptr self, Ltl2SmvTranslator t) { self->ltl2smv = t; }
void Ltl_StructCheckLtlSpec_set_negate_formula(Ltl_StructCheckLtlSpec_ptr self, bool negate) {
  self->negate_formula = negate;
}
void Ltl_StructCheckLtlSpec_set_do_rewriting(Ltl_StructCheckLtlSpec_ptr self, bool rewrite) {
  self->do_rewriting = rewrite;
}
void Ltl_StructCheckLtlSpec_set_split_invariants(Ltl_StructCheckLtlSpec_ptr self, bool split) {
  self->split_invariants = split;
}
void Ltl_StructCheckLtlSpec_set_oreg_reads_psl(Ltl_StructCheckLtlSpec_ptr self, bool reads_psl) {
  self->oreg_reads_psl = reads_psl;
}
bdd_handle Ltl_StructCheckLtlSpec_get_s0(Ltl_StructCheckLtlSpec_ptr self) { return self->s0; }
node_ptr Ltl_StructCheckLtlSpec_get_outspec(Ltl_StructCheckLtlSpec_ptr self) { return self->spec_formula; }
SymbTable_ptr Ltl_StructCheckLtlSpec_get_symb_table(Ltl_StructCheckLtlSpec_ptr self) { return self->st; }
BddFsm_ptr Ltl_StructCheckLtlSpec_get_fsm(Ltl_StructCheckLtlSpec_ptr self) { return self->fsm; }
BddEnc_ptr Ltl_StructCheckLtlSpec_get_bdd_enc(Ltl_StructCheckLtlSpec_ptr self) { return self->enc; }

SexpFsm_ptr Ltl_StructCheckLtlSpec_get_sexp_fsm(Ltl_StructCheckLtlSpec_ptr self) { return self->bool_fsm; }

bdd_handle Ltl_StructCheckLtlSpec_get_clean_s0(Ltl_StructCheckLtlSpec_ptr self) {
  bdd_handle cube = BddEnc_get_layer_vars_cube(self->enc, self->layer, 15);
  // Under compassion s0 holds the feasible states, which lie on and after
  // the fair cycles (the counterexample starts from them): the initial
  // states of fair paths are computed apart.
  if (self->fsm != nullptr && !FairnessList_is_empty(BddFsm_get_compassion(self->fsm)) &&
      bdd_isnot_false(self->dd, self->s0)) {
    bdd_handle init = fair_initial_states(self->fsm, self->enc);
    bdd_handle r = bdd_forsome(self->dd, init, cube);
    bdd_free(self->dd, init);
    bdd_free(self->dd, cube);
    return r;
  }
  bdd_handle r = bdd_forsome(self->dd, self->s0, cube);
  bdd_free(self->dd, cube);
  return r;
}

void Ltl_StructCheckLtlSpec_build(Ltl_StructCheckLtlSpec_ptr self, bool safety) {
  TarvoEnv_ptr env = self->env;
  if (opt_verbose_level_gt(opts_of(self), 0)) {
    OStream_ptr s = Logger_get_ostream(Logger_of(env));
    OStream_printf(s, "evaluating ");
    print_ltlspec(s, self->prop, (PropPrintFormat)get_prop_print_method(opts_of(self)));
    OStream_printf(s, "\n");
  }
  int res = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { res = build_tableau_and_prop_fsm(self, safety); });
  if (!ok) fail(self, "An error occured during tableau construction.\n");
  if (res != 0) fail(self, "Ltl_CheckLtlSpec: Problems in Tableau generation.\n");
}

void Ltl_StructCheckLtlSpec_check(Ltl_StructCheckLtlSpec_ptr self) {
  TarvoEnv_ptr env = self->env;
  DDMgr_ptr dd = self->dd;
  BddFsm_ptr p = self->fsm;
  if (FairnessList_is_empty(BddFsm_get_compassion(p))) {
    OptsHandler_ptr opts = opts_of(self);
    if (opt_verbose_level_gt(opts, 0)) {
      bdd_handle fair = BddFsm_get_fair_states(p);
      if (bdd_is_false(dd, fair)) ErrorMgr_warning_fsm_fairness_empty(ErrorMgr_of(env));
      bdd_free(dd, fair);
    }
    const int alg = get_oreg_justice_emptiness_bdd_algorithm(opts);
    if (alg == BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_BWD) {
      NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
      self->spec_formula = NodeMgr_find_node(nodes, NOT, NodeMgr_find_node(nodes, EG, ExprMgr_true(em), nullptr), nullptr);
      if (opt_verbose_level_gt(opts, 2)) {
        Prop_ptr ctl = Prop_create_partial(env, self->spec_formula, Prop_Ctl);
        OStream_ptr s = Logger_get_ostream(Logger_of(env));
        OStream_printf(s, "Checking CTL ");
        print_spec(s, ctl, (PropPrintFormat)get_prop_print_method(opts));
        OStream_printf(s, " generated from the tableau.\n");
        Prop_destroy(ctl);
      }
      bdd_handle res = nullptr;
      const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { res = eval_ctl_spec(p, self->enc, self->spec_formula, nullptr); });
      if (!ok) fail(self, "ltl_checkltlspec_el_bwd: Problems in Tableau verification.\n");
      bdd_handle s0 = bdd_not(dd, res);
      bdd_free(dd, res);
      for (bdd_handle x : {BddFsm_get_init(p), BddFsm_get_state_constraints(p), BddFsm_get_fair_states(p)}) {
        bdd_and_accumulate(dd, &s0, x);
        bdd_free(dd, x);
      }
      self->s0 = s0;
    } else if (alg == BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD) {
      const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { self->s0 = BddFsm_get_revfair_states(p); });
      if (!ok) fail(self, "ltl_checkltlspec_el_fwd: Problems in Tableau verification.\n");
    } else {
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
      exit(4);
    }
  } else {
    self->s0 = feasible(p, self->enc);
  }
  Prop_set_status(self->prop, bdd_is_false(dd, self->s0) ? Prop_True : Prop_False);
  if (self->do_rewriting) {
    Prop_Rewriter_update_original_property(self->rewriter);
    self->prop = Prop_Rewriter_get_original_property(self->rewriter);
  }
}

void Ltl_StructCheckLtlSpec_print_result(Ltl_StructCheckLtlSpec_ptr self) {
  StreamMgr_ptr streams = StreamMgr_of(self->env);
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  OStream_printf(out, "-- ");
  print_spec(out, self->prop, (PropPrintFormat)get_prop_print_method(opts_of(self)));
  OStream_printf(out, Prop_get_status(self->prop) == Prop_True ? "is true\n" : "is false\n");
  StreamMgr_flush_streams(streams);
}

Trace_ptr Ltl_StructCheckLtlSpec_build_counter_example(Ltl_StructCheckLtlSpec_ptr self, NodeList_ptr symbols) {
  DDMgr_ptr dd = self->dd;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR);
  BddFsm_ptr p = self->fsm;
  bdd_handle feasible_states = self->s0;
  bdd_handle s = BddEnc_pick_one_state(self->enc, self->s0);
  self->s0 = bdd_dup(s);
  node_ptr path;
  if (FairnessList_is_empty(BddFsm_get_compassion(p))) {
    node_ptr start = NodeMgr_cons(nodes, (node_ptr)bdd_dup(s), nullptr);
    path = explain(p, self->enc, start, self->spec_formula, nullptr);
    if (path == nullptr) path = start;
    path = reverse(path);
  } else {
    path = witness(p, self->enc, feasible_states);
  }
  bdd_free(dd, feasible_states);
  bdd_free(dd, s);
  if (path == nullptr) path = NodeMgr_cons(nodes, (node_ptr)bdd_dup(self->s0), nullptr);
  // loop starts: earlier states equal to the last one
  std::vector<unsigned> loops;
  bdd_handle last_state = nullptr;
  for (node_ptr l = path; l != nullptr; l = cdr(l) != nullptr ? cdr(cdr(l)) : nullptr) last_state = (bdd_handle)car(l);
  unsigned step = 1;
  for (node_ptr l = path; l != nullptr && cdr(l) != nullptr; l = cdr(cdr(l)), ++step) {
    if ((bdd_handle)car(l) == last_state) loops.push_back(step);
  }
  bdd_handle cube = BddEnc_get_layer_vars_cube(self->enc, self->layer, 15);
  for (node_ptr l = path; l != nullptr; l = cdr(l)) {
    bdd_handle b = (bdd_handle)car(l);
    setcar(l, (node_ptr)bdd_forsome(dd, b, cube));
    bdd_free(dd, b);
  }
  bdd_free(dd, cube);
  Prop_ptr named = self->shown != nullptr ? self->shown : self->prop;
  std::string desc = std::string(Prop_get_type_as_string(named)) + " Counterexample";
  Trace_ptr trace = Mc_create_trace_from_bdd_state_input_list(self->enc, symbols, desc.c_str(), TRACE_TYPE_CNTEXAMPLE,
                                                              path);
  Trace_freeze(trace);
  for (unsigned k : loops) Trace_step_force_loopback(trace, Trace_ith_iter(trace, k));
  Mc_free_witness_path(dd, path);
  return trace;
}

void Ltl_StructCheckLtlSpec_explain(Ltl_StructCheckLtlSpec_ptr self, NodeList_ptr symbols) {
  Trace_ptr trace = Ltl_StructCheckLtlSpec_build_counter_example(self, symbols);
  StreamMgr_print_output(StreamMgr_of(self->env), "-- as demonstrated by the following execution sequence\n");
  TraceMgr_ptr traces = TraceMgr_of(self->env);
  TraceMgr_register_trace(traces, trace);
  TraceMgr_execute_plugin(traces, nullptr, -1, -1);
  Prop_set_trace(self->prop, Trace_get_id(trace));
}

namespace {

// Runs `run` under the options the justice emptiness algorithm asks for.
template <typename Run>
void with_algorithm_options(TarvoEnv_ptr env, Run run) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool compassion = TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY) &&
                          FlatHierarchy_get_compassion((FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY)) != nullptr;
  if (compassion || get_oreg_justice_emptiness_bdd_algorithm(opts) != BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD) {
    run();
    return;
  }
  BddELFwdSavedOptions_ptr saved = Bdd_elfwd_check_set_and_save_options(env, BDD_ELFWD_OPT_ALL);
  try {
    run();
  } catch (...) {
    Bdd_elfwd_restore_options(env, BDD_ELFWD_OPT_ALL, saved);
    throw;
  }
  Bdd_elfwd_restore_options(env, BDD_ELFWD_OPT_ALL, saved);
}

// `shown` is the property the result line names (the user's, when `prop`
// is its rewriting).
void standard_sequence(TarvoEnv_ptr env, Prop_ptr prop, Prop_ptr shown) {
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(env, prop);
  c->shown = shown;
  try {
    Ltl_StructCheckLtlSpec_build(c, false);
    Ltl_StructCheckLtlSpec_check(c);
    if (shown != prop) Prop_set_status(shown, Prop_get_status(prop));
    c->prop = shown;
    Ltl_StructCheckLtlSpec_print_result(c);
    c->prop = prop;
    if (bdd_isnot_false(c->dd, c->s0) && opt_counter_examples(OptsHandler_of(env))) {
      SexpFsm_ptr sexp = model_sexp(env, prop);
      Ltl_StructCheckLtlSpec_explain(c, sexp != nullptr ? SexpFsm_get_symbols_list(sexp) : nullptr);
    }
  } catch (...) {
    Ltl_StructCheckLtlSpec_destroy(c);
    throw;
  }
  Ltl_StructCheckLtlSpec_destroy(c);
}

// A new property of `formula` checked on the machines of `prop`.
Prop_ptr with_machines_of(TarvoEnv_ptr env, Prop_ptr prop, node_ptr formula, PropType type) {
  Prop_ptr p = Prop_create_partial(env, formula, type);
  if (Prop_get_scalar_sexp_fsm(prop) != nullptr) Prop_set_scalar_sexp_fsm(p, Prop_get_scalar_sexp_fsm(prop));
  if (Prop_get_bool_sexp_fsm(prop) != nullptr) Prop_set_bool_sexp_fsm(p, Prop_get_bool_sexp_fsm(prop));
  if (Prop_get_bdd_fsm(prop) != nullptr) Prop_set_bdd_fsm(p, Prop_get_bdd_fsm(prop));
  return p;
}

}  // namespace

void Ltl_CheckLtlSpec(TarvoEnv_ptr env, Prop_ptr prop) {
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // A PSL property goes through the same rewriting as the LTL property of
  // its core formula (its twin), which takes its machines.
  Prop_ptr twin = nullptr;
  if (st != nullptr && Prop_get_type(prop) == Prop_Psl) {
    twin = with_machines_of(env, prop, Prop_get_expr_core(prop), Prop_Ltl);
    if (!Prop_needs_rewriting(st, twin)) {
      Prop_destroy(twin);
      twin = nullptr;
    }
  }
  if (twin == nullptr) {
    with_algorithm_options(env, [&] { standard_sequence(env, prop, prop); });
    return;
  }
  try {
    with_algorithm_options(env, [&] { standard_sequence(env, twin, prop); });
  } catch (...) {
    Prop_destroy(twin);
    throw;
  }
  Prop_set_status(prop, Prop_get_status(twin));
  Prop_set_trace(prop, Prop_get_trace(twin));
  Prop_destroy(twin);
}

void Ltl_Init(TarvoEnv_ptr env) { Prop_register_check_function(env, PROP_CHECK_LTL, Ltl_CheckLtlSpec); }
