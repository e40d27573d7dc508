// SBMC package state, fresh variables and the loop selector layer.
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/OStream.h"
#include <cstdarg>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Environment key of the run counter. The value kept there is the id plus 2, so a reset stores 1
// and reads back as -1.
constexpr const char* kUniqueId = "esbmcuid";
constexpr const char* kLoopLayerAdded = "esbmclovaad";
// Flag kept beside the name under kLoopVar. Readers test it first, so a name that was never set or
// was cleared reads as NULL without asking for the value.
constexpr const char* kHasLoopVar = "esbmchlv";
constexpr const char* kLoopVar = "esbmclv";
constexpr const char* kLoopLayer = "SBMC LOOP var";

// Prints on the logger from verbosity level 2 upwards, and stays silent when the environment has
// no options handler.
void log_gt1(TarvoEnv_ptr env, const char* text) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts != nullptr && opt_verbose_level_gt(opts, 1)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}

}  // namespace

void SBmc_Init(TarvoEnv_ptr env) {
  log_gt1(env, "Initializing the SBMC package... \n");
  sbmc_reset_unique_id(env);
  log_gt1(env, "Done \n");
}

void SBmc_Quit(TarvoEnv_ptr env) {
  log_gt1(env, "Resetting the SBMC module...\n");
  sbmc_reset_unique_id(env);
  log_gt1(env, "Done \n");
}

// Stores 1, which stands for id -1. The first sbmc_increment_unique_id after a reset therefore
// yields id 0, and the first loop selector is named "0_#SBMC_LTL_l". A reset makes earlier ids
// come round again, so variables declared under them must be gone from the symbol table before new
// ones are declared.
void sbmc_reset_unique_id(TarvoEnv_ptr env) { TarvoEnv_set_or_replace_value(env, kUniqueId, (void*)(intptr_t)1); }

int sbmc_get_unique_id(TarvoEnv_ptr env) {
  // A missing counter is created on first use, so the id can be read before SBmc_Init has run; it
  // is then -1.
  if (!TarvoEnv_has_value(env, kUniqueId)) sbmc_reset_unique_id(env);
  return (int)(intptr_t)TarvoEnv_get_value(env, kUniqueId) - 2;
}

void sbmc_increment_unique_id(TarvoEnv_ptr env) {
  const int id = sbmc_get_unique_id(env) + 1;
  // The 2 is added back because sbmc_get_unique_id takes it off: a stored 1 reads as -1, becomes
  // id 0 and is stored as 2.
  TarvoEnv_set_or_replace_value(env, kUniqueId, (void*)(intptr_t)(id + 2));
}

char* sbmc_real_k_string(const unsigned k_real) {
  char* s = (char*)std::malloc(32);
  // The two special indices are tested before sbmc_model_k is called, because its unsigned
  // subtraction would wrap for 0 and 1. Index 5, for instance, prints as "3".
  if (k_real == sbmc_L_state()) std::snprintf(s, 32, "L");
  else if (k_real == sbmc_E_state()) std::snprintf(s, 32, "E");
  else std::snprintf(s, 32, "%u", sbmc_model_k(k_real));
  return s;
}

// Builds the prefixed name, declares it as a boolean state variable of the layer and returns its
// name node. The current id is used as it stands, so a caller wanting names distinct from the
// previous run must increment it first.
node_ptr sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name) {
  // The id and the name in a buffer of the name's length plus 10 bytes.
  std::vector<char> text(std::strlen(name) + 10);
  const int n = std::snprintf(text.data(), text.size(), "%d_%s", sbmc_get_unique_id(env), name);
  // Besides the name, the 10 spare bytes hold the id, the underscore and the closing zero byte,
  // which leaves 8 characters for the id. A longer id is reported as an internal error rather than
  // cut short, since a cut name could collide with another.
  if (n < 0 || (size_t)n >= text.size()) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Unable to create unique string", __FILE__, __LINE__);
  }
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  // The name is a DOT with an empty left side over an ATOM. Find-or-create gives one shared node
  // per name, which lets other code compare variables by pointer, as Sbmc_Utils_fill_cntexample
  // does with the loop selector.
  node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr,
                                   NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, text.data()),
                                                     nullptr));
  // A name already taken in the symbol table is an error here; the existing variable is not
  // reused.
  if (!SymbLayer_can_declare_var(layer, var)) ErrorMgr_error_redefining(ErrorMgr_of(env), var);
  SymbLayer_declare_state_var(layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  return var;
}

node_ptr sbmc_loop_var_name_get(TarvoEnv_ptr env) {
  return TarvoEnv_get_flag(env, kHasLoopVar) ? (node_ptr)TarvoEnv_get_value(env, kLoopVar) : nullptr;
}

// Passing NULL clears the name: the flag turns false and sbmc_loop_var_name_get returns NULL from
// then on.
void sbmc_loop_var_name_set(TarvoEnv_ptr env, node_ptr n) {
  TarvoEnv_set_or_replace_value(env, kLoopVar, n);
  TarvoEnv_set_flag(env, kHasLoopVar, n != nullptr);
}

// Creates the selector's layer and commits it to the encodings. The BDD encoding is optional and
// skipped when NULL. The variable's name is published through sbmc_loop_var_name_set, where the
// tableau construction can find it.
void sbmc_add_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm) {
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  // A selector left by an earlier check is removed first, because the layer name is fixed and the
  // same layer would otherwise be created twice.
  if (TarvoEnv_get_flag(env, kLoopLayerAdded)) sbmc_remove_loop_variable(bdd_enc, fsm);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  SymbLayer_ptr layer = SymbTable_create_layer(st, kLoopLayer, SYMB_LAYER_POS_BOTTOM);
  // The new id keeps this selector's name different from that of the preceding check, whose name
  // node may still be referred to.
  sbmc_increment_unique_id(env);
  sbmc_loop_var_name_set(env, sbmc_add_new_state_variable(env, layer, "#SBMC_LTL_l"));
  // The boolean encoding comes first because the other two are its clients and look up the bits of
  // variables there. sbmc_remove_loop_variable undoes the commits in the reverse order.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc))), kLoopLayer);
  BaseEnc_commit_layer(BASE_ENC(be_enc), kLoopLayer);
  if (bdd_enc != nullptr) BaseEnc_commit_layer(BASE_ENC(bdd_enc), kLoopLayer);
  TarvoEnv_set_flag(env, kLoopLayerAdded, true);
}

// Does nothing when no selector layer is present, so it may be called twice. If a BDD encoding was
// passed when the layer was added, it must be passed here too, or it still holds the layer when
// the symbol table drops it.
void sbmc_remove_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm) {
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  if (!TarvoEnv_get_flag(env, kLoopLayerAdded)) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  if (bdd_enc != nullptr) BaseEnc_remove_layer(BASE_ENC(bdd_enc), kLoopLayer);
  BaseEnc_remove_layer(BASE_ENC(be_enc), kLoopLayer);
  BaseEnc_remove_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc))), kLoopLayer);
  // The layer leaves the symbol table last, after the encodings have let go of its variable.
  SymbTable_remove_layer(st, SymbTable_get_layer(st, kLoopLayer));
  // Clearing the name keeps later callers from picking up a variable that is no longer declared.
  sbmc_loop_var_name_set(env, nullptr);
  TarvoEnv_set_flag(env, kLoopLayerAdded, false);
}

/* --------------------------------------------------- variables, formulas */

namespace {

ErrorMgr_ptr errors(TarvoEnv_ptr env) { return ErrorMgr_of(env); }
NodeMgr_ptr node_mgr(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
}
// True when the verbosity is at least the given level; without an options handler it is false, so
// the messages are dropped.
bool verbose_at_least(TarvoEnv_ptr env, int level) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  return opts != nullptr && opt_verbose_level_ge(opts, level);
}

}  // namespace

// The counter is separate from the run id, and both end up in the name: with id 0 and counter 3
// the variable is "0_#LTL_t3" and the counter becomes 4.
node_ptr sbmc_1_fresh_state_var(TarvoEnv_ptr env, SymbLayer_ptr layer, unsigned* index) {
  char name[16];
  const int n = std::snprintf(name, sizeof(name), "#LTL_t%u", *index);
  // The prefix takes 6 of the 16 bytes and the closing zero byte one more, so counters of up to 9
  // digits fit. A longer one ends the whole process with status 5, not just the command.
  if (n < 0 || n >= (int)sizeof(name)) {
    std::fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    std::exit(5);
  }
  ++*index;
  return sbmc_add_new_state_variable(env, layer, name);
}

array_t* sbmc_n_fresh_state_vars(TarvoEnv_ptr env, SymbLayer_ptr layer, const unsigned n, unsigned* index) {
  array_t* vars = array_alloc(node_ptr, (int)n);
  for (unsigned i = 0; i < n; ++i) array_put<node_ptr>(vars, (int)i, sbmc_1_fresh_state_var(env, layer, index));
  return vars;
}

// The record keeps the variables indexed by depth, while the two lists gather them over many
// calls. With past depth 2 and the counter at 5, the variables are t5, t6 and t7: t5 goes to the
// front of pd0, and pdx then begins t7, t6. The lists share the name nodes with the array.
void sbmc_allocate_trans_vars(TarvoEnv_ptr env, sbmc_node_info* info, SymbLayer_ptr layer, lsList pd0, lsList pdx,
                              unsigned* index) {
  const unsigned pd = sbmc_node_info_get_past_depth(info);
  array_t* vars = sbmc_n_fresh_state_vars(env, layer, pd + 1, index);
  sbmc_node_info_set_past_trans_vars(info, vars);
  lsNewBegin(pd0, (lsGeneric)array_get<node_ptr>(vars, 0), nullptr);
  for (unsigned d = 1; d <= pd; ++d) lsNewBegin(pdx, (lsGeneric)array_get<node_ptr>(vars, (int)d), nullptr);
}

// Walks the formula depth first with an explicit stack, so deep formulas don't use up the call
// stack. A node stays on the stack until its operands are visited and is popped when it is met
// again. For p U q the right operand is handled first, and as results are put at the front the
// list reads p, q.
lsList sbmc_find_formula_vars(TarvoEnv_ptr env, node_ptr ltlspec) {
  ErrorMgr_ptr err = errors(env);
  if (verbose_at_least(env, 5)) Logger_nlog(Logger_of(env), wff_printer(env), "Finding vars occurring in %N\n", ltlspec);
  hash_ptr visited = sbmc_set_create();
  lsList result = lsCreate();
  lsList work = lsCreate();
  lsNewBegin(work, (lsGeneric)ltlspec, nullptr);
  // Pops the front of the stack and marks n as visited. It may run only while n is still the
  // front, so a case must not push operands and call it in the same pass.
  auto done = [&](node_ptr n) {
    lsGeneric removed;
    if (lsDelBegin(work, &removed) != lsStatusOk) ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, __LINE__);
    sbmc_set_insert(visited, n);
  };
  while (lsLength(work) > 0) {
    lsGeneric front = nullptr;
    if (lsFirstItem(work, &front, nullptr) != lsStatusOk || front == nullptr) {
      ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, __LINE__);
    }
    auto n = (node_ptr)front;
    // A shared subformula can be pushed twice before its first visit. In p & p both operands are
    // pushed; the second copy is dropped here, which keeps the variable from being listed twice.
    if (sbmc_set_is_in(visited, n)) {
      lsGeneric removed;
      lsDelBegin(work, &removed);
      continue;
    }
    switch (node_get_type(n)) {
      case TRUEEXP: case FALSEEXP: done(n); break;
      // These node types count as whole variables. Their children are parts of the name and are
      // not searched.
      case ATOM: case DOT: case BIT: case ARRAY:
        lsNewBegin(result, (lsGeneric)n, nullptr);
        done(n);
        break;
      case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
      case OP_ONCE:
        // On the first pass the operand is pushed and n waits below it; on the next pass the
        // operand is visited and n itself is finished.
        if (!sbmc_set_is_in(visited, car(n))) lsNewBegin(work, (lsGeneric)car(n), nullptr);
        else done(n);
        break;
      case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL: case TRIGGERED:
      case RELEASES:
        if (!sbmc_set_is_in(visited, car(n))) {
          lsNewBegin(work, (lsGeneric)car(n), nullptr);
          if (!sbmc_set_is_in(visited, cdr(n))) lsNewBegin(work, (lsGeneric)cdr(n), nullptr);
        } else if (!sbmc_set_is_in(visited, cdr(n))) {
          lsNewBegin(work, (lsGeneric)cdr(n), nullptr);
        } else {
          done(n);
        }
        break;
      default:
        StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "%N", n);
        ErrorMgr_internal_error(err, "%s:%d: Something not implemented", __FILE__, __LINE__);
    }
  }
  lsDestroy(work, nullptr);
  sbmc_set_destroy(visited);
  return result;
}

// Takes trans_state_vars as input, so that list must be filled before the call. The three lists it
// writes are emptied first, which allows the same structure to be used for another formula.
void sbmc_find_relevant_vars(state_vars_struct_ptr svs, BeFsm_ptr be_fsm, node_ptr bltlspec) {
  TarvoEnv_ptr env = svs->environment;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(BeFsm_get_be_encoding(be_fsm)));
  for (lsList* l : {&svs->formula_state_vars, &svs->formula_input_vars, &svs->simple_path_system_vars}) {
    if (lsLength(*l) > 0) {
      lsDestroy(*l, nullptr);
      *l = lsCreate();
    }
  }
  lsList vars = sbmc_find_formula_vars(env, bltlspec);
  lsGen gen = lsStart(vars);
  lsGeneric v;
  while (lsNext(gen, &v, nullptr) == lsStatusOk) {
    auto var = (node_ptr)v;
    // State and input variables are sorted into their lists in the order found. Frozen variables
    // are accepted but go into neither list: their value can't change along a path, so they can't
    // tell two states apart.
    if (SymbTable_is_symbol_state_var(st, var)) lsNewEnd(svs->formula_state_vars, v, nullptr);
    else if (SymbTable_is_symbol_input_var(st, var)) lsNewEnd(svs->formula_input_vars, v, nullptr);
    else if (!SymbTable_is_symbol_frozen_var(st, var)) {
      ErrorMgr_internal_error(errors(env), "%s:%d: Unknown variable type (nor state nor input nor frozen)", __FILE__,
                              __LINE__);
    }
  }
  lsFinish(gen);
  lsDestroy(vars, nullptr);
  // The simple-path list is a union in a fixed order: transition variables, then formula state
  // variables, then formula inputs. The set drops repeats, so a variable of both the transition
  // relation and the formula appears once, at its first position.
  hash_ptr seen = sbmc_set_create();
  for (lsList from : {svs->trans_state_vars, svs->formula_state_vars, svs->formula_input_vars}) {
    lsGen g = lsStart(from);
    lsGeneric x;
    while (lsNext(g, &x, nullptr) == lsStatusOk) {
      if (sbmc_set_is_in(seen, (node_ptr)x)) continue;
      sbmc_set_insert(seen, (node_ptr)x);
      lsNewEnd(svs->simple_path_system_vars, x, nullptr);
    }
    lsFinish(g);
  }
  sbmc_set_destroy(seen);
}

// Builds the formula whose satisfying paths are counterexamples. For property p with justice
// constraints a and b it is the negation normal form of (!p & G F a) & G F b, so a path that is
// unfair to a or b doesn't count.
node_ptr sbmc_make_boolean_formula(BddEnc_ptr bdd_enc, Prop_ptr ltlprop) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(bdd_enc));
  NodeMgr_ptr nodes = node_mgr(env);
  node_ptr formula = Wff_make_not(nodes, Compile_detexpr2bexpr(bdd_enc, Prop_get_expr_core(ltlprop)));
  BoolSexpFsm_ptr b = Prop_get_bool_sexp_fsm(ltlprop);
  // A property without a machine of its own falls back on the one in the environment. If there is
  // none either, no fairness is added.
  if (b == nullptr) b = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
  if (b != nullptr) {
    // A compassion constraint would need its own loop condition; checking
    // without it would give counterexamples that are not fair. The error
    // ends the command, not the session.
    if (SexpFsm_get_compassion(SEXP_FSM(b)) != nullptr) {
      ErrorMgr_rpterr(errors(env), "%s:%d: Compassion not handled", __FILE__, __LINE__);
    }
    // Each justice constraint booleanised on its own (a machine read from a
    // model keeps them as written).
    std::vector<node_ptr> justice;
    for (node_ptr l = SexpFsm_get_justice(SEXP_FSM(b)); l != nullptr; l = cdr(l)) {
      justice.push_back(Compile_detexpr2bexpr(bdd_enc, car(l)));
    }
    node_ptr list = nullptr;
    // Consing from the last element to the first keeps the constraints in their original order.
    for (auto it = justice.rbegin(); it != justice.rend(); ++it) list = NodeMgr_cons(nodes, *it, list);
    node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(env, list);
    for (node_ptr j = kept; j != nullptr; j = cdr(j)) {
      formula = Wff_make_and(nodes, formula, Wff_make_globally(nodes, Wff_make_eventually(nodes, car(j))));
    }
    // Only the list cells are released. The constraints themselves are shared nodes that the
    // formula now refers to. The two lists are freed separately, so they must not share cells.
    free_list(nodes, kept);
    free_list(nodes, list);
  }
  return Wff2Nnf(env, formula);
}

/* -------------------------------------------------------------- printing */

namespace {

// Text through the logger, or on a stdio stream.
void say(TarvoEnv_ptr env, FILE* out, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void say(TarvoEnv_ptr env, FILE* out, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char* text = nullptr;
  // On failure vasprintf leaves the pointer undefined, so it is set to NULL here and the message
  // is dropped.
  if (vasprintf(&text, fmt, ap) < 0) text = nullptr;
  va_end(ap);
  if (text == nullptr) return;
  if (out != nullptr) std::fputs(text, out);
  else OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
  std::free(text);
}

// The printed node is passed as an argument to "%s" and never as the format, so a percent sign in
// a name does no harm.
void say_node(TarvoEnv_ptr env, FILE* out, node_ptr n) {
  char* text = sprint_node(wff_printer(env), n);
  say(env, out, "%s", text != nullptr ? text : "");
  std::free(text);
}

}  // namespace

void sbmc_print_node(TarvoEnv_ptr env, FILE* out, const char* prefix, node_ptr node, const char* postfix) {
  if (prefix != nullptr) say(env, out, "%s", prefix);
  say_node(env, out, node);
  if (postfix != nullptr) say(env, out, "%s", postfix);
}

void sbmc_print_node_list(TarvoEnv_ptr env, FILE* out, lsList l) {
  lsGen gen = lsStart(l);
  lsGeneric n;
  bool first = true;
  while (lsNext(gen, &n, nullptr) == lsStatusOk) {
    if (!first) say(env, out, ",");
    first = false;
    say_node(env, out, (node_ptr)n);
  }
  lsFinish(gen);
}

// Prints one line per depth, such as "[[f]]^0 = x;". The bound is inclusive because a record has
// past depth + 1 variables; they must have been set by sbmc_allocate_trans_vars beforehand. Below
// verbosity 2 nothing is read or printed.
void sbmc_print_varmap(TarvoEnv_ptr env, FILE* out, node_ptr node, sbmc_node_info* info) {
  if (!verbose_at_least(env, 2)) return;
  array_t* vars = sbmc_node_info_get_trans_vars(info);
  for (unsigned d = 0; d <= sbmc_node_info_get_past_depth(info); ++d) {
    say(env, out, "[[");
    say_node(env, out, node);
    say(env, out, "]]^%u = ", d);
    say_node(env, out, array_get<node_ptr>(vars, (int)d));
    say(env, out, ";\n");
  }
}

namespace {

// Common part of the G and F printers; the operator text is the only difference between them.
void print_auxmap(TarvoEnv_ptr env, FILE* out, const char* op, node_ptr var, node_ptr formula) {
  if (!verbose_at_least(env, 2)) return;
  say(env, out, "<<%s ", op);
  say_node(env, out, formula);
  say(env, out, ">> = ");
  say_node(env, out, var);
  say(env, out, ";\n");
}

}  // namespace

void sbmc_print_Gvarmap(TarvoEnv_ptr env, FILE* out, node_ptr var, node_ptr formula) {
  print_auxmap(env, out, "G", var, formula);
}

void sbmc_print_Fvarmap(TarvoEnv_ptr env, FILE* out, node_ptr var, node_ptr formula) {
  print_auxmap(env, out, "F", var, formula);
}

void sbmc_state_vars_print(state_vars_struct_ptr svs, FILE* out) {
  TarvoEnv_ptr env = svs->environment;
  auto list_line = [&](lsList l) {
    sbmc_print_node_list(env, out, l);
    say(env, out, "\n");
  };
  // A variable not yet created is shown as an empty value after its label.
  auto node_line = [&](const char* text, node_ptr n) {
    say(env, out, "%s", text);
    if (n != nullptr) say_node(env, out, n);
    say(env, out, "\n");
  };
  say(env, out, "The %d state variables in transition relation are: ", lsLength(svs->trans_state_vars));
  list_line(svs->trans_state_vars);
  node_line("The l variable is: ", svs->l_var);
  node_line("The LoopExists variable is: ", svs->LoopExists_var);
  node_line("The LastState variable is: ", svs->LastState_var);
  say(env, out, "Translation state variables at depth 0 are: ");
  list_line(svs->translation_vars_pd0);
  say(env, out, "Translation state variables at depth d>0 are: ");
  list_line(svs->translation_vars_pdx);
  say(env, out, "Translation state variables for aux translation are: ");
  list_line(svs->translation_vars_aux);
  say(env, out, "State variables in formula are: ");
  list_line(svs->formula_state_vars);
  say(env, out, "Input variables in formula are: ");
  list_line(svs->formula_input_vars);
  say(env, out, "The %d system variables in the simple path constraint are: ",
      lsLength(svs->simple_path_system_vars));
  list_line(svs->simple_path_system_vars);
}

/* --------------------------------------------------------- solver wrapper */

sbmc_MetaSolver* sbmc_MS_create(BeEnc_ptr be_enc) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  auto* ms = (sbmc_MetaSolver*)std::calloc(1, sizeof(sbmc_MetaSolver));
  ms->be_enc = be_enc;
  ms->using_volatile_group = false;
  const char* name = get_sat_solver(OptsHandler_of(env));
  ms->solver = Sat_CreateIncSolver(env, name);
  if (ms->solver == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Incremental sat solver '%s' is not available.\n", name);
    std::free(ms);
    return nullptr;
  }
  ms->permanent_group = SatSolver_get_permanent_group(SAT_SOLVER(ms->solver));
  return ms;
}

void sbmc_MS_destroy(sbmc_MetaSolver* ms) {
  SatIncSolver_destroy(ms->solver);
  std::free(ms);
}

// Creates the group without selecting it; constraints go on into the current group until a switch.
// Calling it again before the old group is destroyed loses the only handle to that group.
void sbmc_MS_create_volatile_group(sbmc_MetaSolver* ms) { ms->volatile_group = SatIncSolver_create_group(ms->solver); }

// Also falls back to the permanent group, so that later constraints aren't sent to a group that no
// longer exists.
void sbmc_MS_destroy_volatile_group(sbmc_MetaSolver* ms) {
  SatIncSolver_destroy_group(ms->solver, ms->volatile_group);
  ms->using_volatile_group = false;
}

// The switch functions change only where new constraints go. The volatile group and its clauses
// stay in the solver and still take part in solving.
void sbmc_MS_switch_to_permanent_group(sbmc_MetaSolver* ms) { ms->using_volatile_group = false; }
void sbmc_MS_switch_to_volatile_group(sbmc_MetaSolver* ms) { ms->using_volatile_group = true; }

// Creation and switch in one step. It pairs with sbmc_MS_goto_permanent_group: what is forced
// between the two calls is temporary.
void sbmc_MS_goto_volatile_group(sbmc_MetaSolver* ms) {
  ms->volatile_group = SatIncSolver_create_group(ms->solver);
  ms->using_volatile_group = true;
}

// Unlike sbmc_MS_switch_to_permanent_group, this discards the volatile group with its constraints,
// so it needs a live one.
void sbmc_MS_goto_permanent_group(sbmc_MetaSolver* ms) {
  SatIncSolver_destroy_group(ms->solver, ms->volatile_group);
  ms->using_volatile_group = false;
}

// Adds the constraint to the selected group as CNF. The clauses alone describe the formula;
// setting the polarity to 1 is what requires it to be true. Both go to the same group, so
// destroying a volatile group takes back the whole constraint.
void sbmc_MS_force_true(sbmc_MetaSolver* ms, be_ptr be_constraint, int cnf_alg) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(ms->be_enc);
  Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining4inc(mgr, be_constraint), 1, cnf_alg);
  const SatClauseGroup group = ms->using_volatile_group ? ms->volatile_group : ms->permanent_group;
  SatSolver_add(SAT_SOLVER(ms->solver), cnf, group);
  SatSolver_set_polarity(SAT_SOLVER(ms->solver), cnf, 1, group);
  Be_Cnf_Delete(cnf);
}

// Each element is converted and forced on its own, which amounts to their conjunction. The list
// and its elements stay with the caller.
void sbmc_MS_force_constraint_list(sbmc_MetaSolver* ms, lsList constraints, int cnf_alg) {
  lsGen gen = lsStart(constraints);
  lsGeneric c;
  while (lsNext(gen, &c, nullptr) == lsStatusOk) sbmc_MS_force_true(ms, (be_ptr)c, cnf_alg);
  lsFinish(gen);
}

int sbmc_MS_solve(sbmc_MetaSolver* ms) { return (int)SatSolver_solve_all_groups(SAT_SOLVER(ms->solver)); }

// The assumptions hold for this one call and are not added to a group. After an unsatisfiable
// answer, sbmc_MS_get_conflicts tells which of them were involved.
int sbmc_MS_solve_assume(sbmc_MetaSolver* ms, Slist_ptr assumptions) {
  return (int)SatSolver_solve_all_groups_assume(SAT_SOLVER(ms->solver), assumptions);
}

SatIncSolver_ptr sbmc_MS_get_solver(sbmc_MetaSolver* ms) { return ms->solver; }
Slist_ptr sbmc_MS_get_conflicts(sbmc_MetaSolver* ms) { return SatSolver_get_conflicts(SAT_SOLVER(ms->solver)); }
Slist_ptr sbmc_MS_get_model(sbmc_MetaSolver* ms) { return SatSolver_get_model(SAT_SOLVER(ms->solver)); }

/* ------------------------------------------------------- counterexamples */

Trace_ptr Sbmc_Utils_fill_cntexample(BeEnc_ptr be_enc, sbmc_MetaSolver* solver, node_ptr l_var, int k,
                                     Trace_ptr trace) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc));
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = node_mgr(env);
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  // State index -> trace step.
  hash_ptr steps = new_assoc();
  // Steps are keyed by encoding index, which is the model step plus 2: for k = 2 the keys are 2, 3
  // and 4.
  insert_assoc(steps, NODE_FROM_INT((int)sbmc_real_k(0)), Trace_first_iter(trace));
  for (int i = 1; i <= k; ++i) insert_assoc(steps, NODE_FROM_INT((int)sbmc_real_k((unsigned)i)), Trace_append_step(trace));
  auto step_of = [&](int t) {
    // Frozen variables carry time -1 and are written to the first step.
    return (TraceIter)(t < 0 ? Trace_first_iter(trace) : find_assoc(steps, NODE_FROM_INT(t)));
  };
  // (scalar variable, time) as ATTIME nodes -> the bits collected so far.
  hash_ptr bits = new_assoc();
  std::vector<node_ptr> bit_keys;
  int loop_start = -1;
  for (Siter it = Slist_first(sbmc_MS_get_model(solver)); !Siter_is_end(it); it = Siter_next(it)) {
    const int be_lit = Be_CnfLiteral2BeLiteral(mgr, (int)(intptr_t)Siter_element(it));
    // CNF conversion introduces variables of its own that have no boolean expression behind them;
    // these are skipped, as are expression variables beyond the encoding's range just below.
    if (be_lit == 0) continue;
    const int idx = Be_BeLiteral2BeIndex(mgr, be_lit);
    if (idx > BeEnc_get_max_var_index(be_enc)) continue;
    const int untimed = BeEnc_index_to_untimed_index(be_enc, idx);
    int t = BeEnc_is_index_untimed(be_enc, idx) ? -1 : BeEnc_index_to_time(be_enc, idx);
    const bool frozen = BeEnc_is_index_frozen_var(be_enc, untimed);
    // Drops the L and E states (indices 0 and 1) and times past k. For k = 2, indices 2 to 4
    // remain. Frozen variables are let through because they have no time.
    if (!frozen && !((int)sbmc_real_k(0) <= t && t <= (int)sbmc_real_k((unsigned)k))) continue;
    node_ptr name = BeEnc_index_to_name(be_enc, untimed);
    const bool positive = Be_BeLiteral_IsSignPositive(mgr, be_lit);
    if (BeEnc_is_index_input_var(be_enc, untimed)) {
      // An input belongs to the transition out of its state, and the trace stores it with the
      // state it leads to. With k = 2, an input at index 3 goes to index 4, while one at index 4
      // would become model step 3 and is dropped.
      ++t;
      if (sbmc_model_k((unsigned)t) > (unsigned)k) continue;
    }
    // The selector is not shown in the trace. Where it is true gives the loop start: index 3 means
    // model step 1. If it is false throughout, loop_start stays -1 and no loop is reported.
    if (name == l_var) {
      if (positive) loop_start = (int)sbmc_model_k((unsigned)t);
      continue;
    }
    if (BoolEnc_is_var_bit(benc, name)) {
      node_ptr var = BoolEnc_get_scalar_var_from_bit(benc, name);
      // The bits of one scalar variable arrive as separate literals in no particular order, so
      // they are collected under the pair of variable and time. The time is the shifted one for
      // inputs.
      node_ptr key = NodeMgr_find_node(nodes, ATTIME, var, NODE_FROM_INT(t));
      auto bv = (BitValues_ptr)find_assoc(bits, key);
      if (bv == nullptr) {
        bv = BitValues_create(benc, var);
        insert_assoc(bits, key, bv);
        bit_keys.push_back(key);
      }
      BitValues_set(bv, BoolEnc_get_index_from_bit(benc, name), positive ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
    } else {
      Trace_step_put_value(trace, step_of(t), name, positive ? ExprMgr_true(exprs) : ExprMgr_false(exprs));
    }
  }
  // Only now are the bits complete and can be decoded to a value. The key's left side is the
  // variable and its right side the time. Each BitValues is destroyed here, since freeing the
  // table later does not do it.
  for (node_ptr key : bit_keys) {
    auto bv = (BitValues_ptr)find_assoc(bits, key);
    Trace_step_put_value(trace, step_of(NODE_TO_INT(cdr(key))), car(key), BoolEnc_get_value_from_var_bits(benc, bv));
    BitValues_destroy(bv);
  }
  bmc_trace_utils_complete_trace(trace, benc);
  // All values have to be in place before the trace is frozen.
  Trace_freeze(trace);
  if (loop_start < 0) {
    OStream_printf(out, "   the execution has no loop\n");
  } else {
    OStream_printf(out, "   the loop starts at state %d (that is redundantly printed also as state %d)\n", loop_start,
                   k + 1);
    Trace_step_force_loopback(trace, Trace_ith_iter(trace, (unsigned)loop_start));
  }
  free_assoc(bits);
  free_assoc(steps);
  return trace;
}

// The new trace covers the given symbols; the caller receives it from sbmc's fill step already
// frozen.
Trace_ptr Sbmc_Utils_generate_cntexample(BeEnc_ptr be_enc, sbmc_MetaSolver* solver, node_ptr l_var, int k,
                                         const char* trace_name, NodeList_ptr symbols) {
  Trace_ptr trace =
      Trace_create(BaseEnc_get_symb_table(BASE_ENC(be_enc)), trace_name, TRACE_TYPE_CNTEXAMPLE, symbols, false);
  return Sbmc_Utils_fill_cntexample(be_enc, solver, l_var, k, trace);
}

Trace_ptr Sbmc_Utils_generate_and_print_cntexample(BeEnc_ptr be_enc, TraceMgr_ptr tm, sbmc_MetaSolver* solver,
                                                   node_ptr l_var, int k, const char* trace_name,
                                                   NodeList_ptr symbols) {
  Trace_ptr trace = Sbmc_Utils_generate_cntexample(be_enc, solver, l_var, k, trace_name, symbols);
  StreamMgr_print_output(StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(be_enc))),
                         "-- as demonstrated by the following execution sequence\n");
  // The trace is registered before the plugin runs, since the plugin is not handed the trace but
  // works through the manager. The heading is already printed by then and so comes first.
  TraceMgr_register_trace(tm, trace);
  TraceMgr_execute_plugin(tm, nullptr, -1, -1);
  return trace;
}
