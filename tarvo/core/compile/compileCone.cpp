// Cone of influence over a flat model, and the constants of a formula.
//
// One-step dependencies of every variable are computed once per symbol
// table (from its assignments and the constraints attached to it in the
// flat hierarchy); the complete cone of a variable is the closure of those
// steps, computed on first request and memoised for the table's life.
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/psl/psl_symbols.h"

// Grows sets of variables by following assignments and constraints until nothing new turns up, and
// separately walks an expression tree to collect its constants. ComputeCOI prepares a symbol table
// on its first call, then closes each requested variable through cached_one_step.
// ComputeCOIFixpoint takes its starting variables from an expression and either hands them to
// ComputeCOI or counts the steps itself. Results rest in hashes held by the symbol table as shared
// lists, so a reader rebuilds a set of its own and releases it. A null found in those hashes means
// "no entry", which is why empty and pending results need markers.
hash_ptr compile_cone_get_handled_hash(SymbTable_ptr st, const char* key);

namespace {

// Marks a cone that is known but still to be closed. It is a pointer value that must be compared
// before use and never followed as a list.
const void* const kNotComputed = (void*)(intptr_t)-12;

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }

// Sets kept in the memo are frozen and released with the table's hash: they
// are stored as shared cons lists (no ownership to release).
node_ptr set_to_list(NodeMgr_ptr nodes, Set_t s) {
  // The members are gathered first so that the list can be built from its tail, which keeps the
  // set's iteration order. An empty set gives a null list, which a hash lookup cannot tell from a
  // missing entry.
  std::vector<node_ptr> elems;
  SET_FOREACH(s, it) elems.push_back((node_ptr)Set_GetMember(s, it));
  node_ptr list = nullptr;
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, *it, list);
  return list;
}

Set_t list_to_set(node_ptr list) {
  Set_t s = Set_MakeEmpty();
  for (node_ptr l = list; l != nullptr; l = cdr(l)) s = Set_AddMember(s, car(l));
  return s;
}

NodeMgr_ptr nodes_of(SymbTable_ptr st) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(st), ENV_NODE_MGR); }

// The six formulas a variable's next step depends on, unioned.
Set_t one_step(SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr v, bool* has_constraints) {
  NodeMgr_ptr nodes = nodes_of(st);
  Set_t result = Set_MakeEmpty();
  // The keys stand for the plain, init and next assignments of v. With next(x) := y & z and no
  // constraints, the step of x is {y, z}.
  node_ptr keys[] = {v, NodeMgr_find_node(nodes, SMALLINIT, v, nullptr), NodeMgr_find_node(nodes, NEXT, v, nullptr)};
  for (node_ptr key : keys) {
    node_ptr a = FlatHierarchy_lookup_assign(fh, key);
    node_ptr c = FlatHierarchy_lookup_constraints(fh, key);
    for (node_ptr f : {a, c}) {
      if (f == nullptr) continue;
      // The filter keeps variables and functions but leaves out define names and constants, and
      // time is dropped, so a variable read under next comes back as itself and can be looked up
      // again in the next step.
      Set_t d = Formula_GetDependenciesByType(st, f, nullptr, VFT_ALL_DEFINE, false);
      result = Set_Union(result, d);
      Set_ReleaseSet(d);
    }
    // The flag is only ever raised here, so the caller has to start it at false.
    if (c != nullptr && has_constraints != nullptr) *has_constraints = true;
  }
  return result;
}

// Stands for "computed, and empty". Without it the null list of an empty set would read as missing
// and the step would be recomputed at each request.
const void* const kNoDeps = (void*)(intptr_t)-13;

void store_step(SymbTable_ptr st, node_ptr v, Set_t s) {
  insert_assoc(compile_cone_get_handled_hash(st, "cc0h"), v, Set_IsEmpty(s) ? (void*)kNoDeps : (void*)set_to_list(nodes_of(st), s));
}

Set_t cached_one_step(SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr v) {
  // The key is the variable alone: once stored, a step is reused whatever hierarchy is passed
  // later with the same table.
  void* value = find_assoc(compile_cone_get_handled_hash(st, "cc0h"), v);
  if (value == kNoDeps) return Set_MakeEmpty();
  if (value != nullptr && value != kNotComputed) return list_to_set((node_ptr)value);
  Set_t s = one_step(st, fh, v, nullptr);
  store_step(st, v, s);
  return s;
}

}  // namespace

// The memo hashes of the cone: one-step dependencies ("cc0h") and complete
// cones ("ccch"), never emptied by symbol removal; the constants of
// formulas ("cccoh") and dependency sets ("ccdh"), emptied whenever a
// symbol is removed.
hash_ptr compile_cone_get_handled_hash(SymbTable_ptr st, const char* key) {
  const std::string k = key != nullptr ? key : "";
  if (k == "cc0h" || k == "ccch") {
    return SymbTable_get_handled_hash_ptr(st, key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  if (k == "cccoh" || k == "ccdh") {
    return SymbTable_get_handled_hash_ptr(st, key, nullptr, nullptr, nullptr, nullptr,
                                          SymbTable_clear_handled_remove_action_hash, nullptr);
  }
  UTILS_UNREACHABLE();
}

Set_t ComputeCOI(const SymbTable_ptr st, FlatHierarchy_ptr fh, Set_t vars) {
  TarvoEnv_ptr env = env_of(st);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  hash_ptr cone = compile_cone_get_handled_hash(st, "ccch");
  // The result grows while `vars` is still to be read below, so it starts from a copy.
  Set_t result = Set_Copy(vars);

  // The flag in cmps belongs to the whole run, the entry under `st` to this table; set-up runs
  // when either is missing.
  if (!cmp_struct_get_coi(cmps) || find_assoc(cone, (void*)st) == nullptr) {
    if (opt_verbose_level_gt(opts, 1)) Logger_log(logger, "Initializing Cone Of Influence...\n");
    if (opt_verbose_level_gt(opts, 2)) Logger_log(logger, "*** INIT COI ***\n");
    SymbTableIter iter;
    SYMB_TABLE_FOREACH(st, iter, STT_VAR) {
      node_ptr v = SymbTable_iter_get_symbol(st, &iter);
      bool constrained = false;
      // Computed directly and not through cached_one_step, since just this call reports whether
      // the variable has constraints.
      Set_t s = one_step(st, fh, v, &constrained);
      store_step(st, v, s);
      insert_assoc(cone, v, (void*)kNotComputed);
      if (opt_verbose_level_gt(opts, 2)) {
        Logger_nlog(logger, printer, "Variable  %N\n", v);
        if (constrained) Logger_log(logger, "  Has non-assign constraints\n");
        Logger_log(logger, "  Initial coi: ");
        Set_PrintSet(printer, Logger_get_stream(logger), s, nullptr, nullptr);
        Logger_log(logger, "\n");
      }
      Set_ReleaseSet(s);
    }
    // The table itself marks that its cones are set up (a second table of
    // the same run needs its own initialisation).
    insert_assoc(cone, (void*)st, (void*)(intptr_t)1);
    cmp_struct_set_coi(cmps);
    if (opt_verbose_level_gt(opts, 1)) Logger_log(logger, "COI initialized.\n");
  }

  std::vector<node_ptr> members;
  SET_FOREACH(vars, it) members.push_back((node_ptr)Set_GetMember(vars, it));
  for (node_ptr v : members) {
    void* value = find_assoc(cone, v);
    Set_t c;
    // A variable declared after the set-up (monitors of rewritten
    // properties, say) has no entry yet: its cone is computed like any other,
    // not taken to be the variable alone.
    if (value == kNotComputed || value == nullptr) {
      c = Set_MakeSingleton(v);
      Set_t frontier = Set_MakeSingleton(v);
      // Breadth-first closure. If x depends on y, y on z and z on x, the frontier goes {x}, {y},
      // {z}; the last step finds x again, which is already in c, so the frontier empties and the
      // cycle ends.
      while (!Set_IsEmpty(frontier)) {
        Set_t fresh = Set_MakeEmpty();
        SET_FOREACH(frontier, it) {
          Set_t s = cached_one_step(st, fh, (node_ptr)Set_GetMember(frontier, it));
          fresh = Set_Union(fresh, s);
          Set_ReleaseSet(s);
        }
        Set_ReleaseSet(frontier);
        // Must come before c absorbs `fresh`: afterwards the difference would always be empty and
        // the closure would stop after one step. The copy keeps `fresh` usable for the union.
        frontier = Set_Difference(Set_Copy(fresh), c);
        c = Set_Union(c, fresh);
        Set_ReleaseSet(fresh);
      }
      Set_ReleaseSet(frontier);
      // c holds at least v itself, so the stored list is never null and needs no marker for
      // emptiness.
      insert_assoc(cone, v, (void*)set_to_list(nodes_of(st), c));
    } else {
      c = list_to_set((node_ptr)value);
    }
    result = Set_Union(result, c);
    Set_ReleaseSet(c);
  }
  return result;
}

Set_t ComputeCOIFixpoint(const SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr expr, int steps, bool* reached) {
  Set_t deps = Formula_GetDependenciesByType(st, expr, nullptr, VFT_ALL_DEFINE, false);
  if (steps == -1) {
    // ComputeCOI works on a copy, so `deps` is still owned here and has to be released.
    Set_t r = ComputeCOI(st, fh, deps);
    Set_ReleaseSet(deps);
    return r;
  }
  Set_t frontier = Set_Copy(deps);
  // With x depending on y, y on z and z on nothing, an expression over x gives {x, y} after one
  // step and {x, y, z} after two. `reached` turns true only with a third step, the one that finds
  // nothing new. Zero steps return the expression's own variables.
  for (int i = 0; i < steps && !Set_IsEmpty(frontier); ++i) {
    Set_t fresh = Set_MakeEmpty();
    SET_FOREACH(frontier, it) {
      // Reads the hierarchy afresh; the "cc0h" memo is neither consulted nor filled on this path.
      Set_t s = one_step(st, fh, (node_ptr)Set_GetMember(frontier, it), nullptr);
      fresh = Set_Union(fresh, s);
      Set_ReleaseSet(s);
    }
    Set_ReleaseSet(frontier);
    frontier = Set_Difference(Set_Copy(fresh), deps);
    deps = Set_Union(deps, fresh);
    Set_ReleaseSet(fresh);
  }
  if (reached != nullptr) *reached = Set_IsEmpty(frontier);
  Set_ReleaseSet(frontier);
  return deps;
}

namespace {

// The constants of one sub-formula in the current context, memoised in
// "cccoh" under CONTEXT(context, formula); empty results are not stored.
Set_t formula_constants(SymbTable_ptr st, node_ptr e, node_ptr ctx) {
  // The value -11 is a marker and no node, so it has to be turned away before node_get_type looks
  // at it.
  if (e == nullptr || e == (node_ptr)(intptr_t)-11) return Set_MakeEmpty();
  switch (node_get_type(e)) {
    case FAILURE: case TWODOTS: case BIT: case UNSIGNED_WORD: case SIGNED_WORD:
      return Set_MakeEmpty();
    default: break;
  }
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nodes = nodes_of(st);
  hash_ptr memo = compile_cone_get_handled_hash(st, "cccoh");
  // The context is part of the key because the same name can resolve to different symbols in
  // different contexts.
  node_ptr key = NodeMgr_find_node(nodes, CONTEXT, ctx, e);
  // A miss and a formula without constants look the same here, so the latter is walked again each
  // time.
  if (void* hit = find_assoc(memo, key); hit != nullptr) return list_to_set((node_ptr)hit);
  Set_t result = Set_MakeEmpty();
  auto add = [&](node_ptr x, node_ptr c) {
    Set_t s = formula_constants(st, x, c);
    result = Set_Union(result, s);
    Set_ReleaseSet(s);
  };
  auto left = [&]() { add(car(e), ctx); };
  auto right = [&]() { add(cdr(e), ctx); };
  switch (node_get_type(e)) {
    case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST: case TIME:
      // The shared node is preferred, so that equal constants from different places meet as one
      // member. UWCONST and SWCONST are taken whole, without visiting their operands.
      result = Set_AddMember(result, NodeMgr_find_atom(nodes, e) != nullptr ? NodeMgr_find_atom(nodes, e) : e);
      break;
    case ATOM: case DOT: case ARRAY: {
      ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, ctx);
      if (ResolveSymbol_is_error(r)) ResolveSymbol_throw_error(r, env);
      node_ptr name = ResolveSymbol_get_resolved_name(r);
      if (ResolveSymbol_is_constant(r)) {
        result = Set_AddMember(result, name);
      } else if (ResolveSymbol_is_parameter(r)) {
        add(SymbTable_get_flatten_actual_parameter(st, name), ctx);
      } else if (ResolveSymbol_is_define(r)) {
        // The body is read in the define's own context, since its names need not mean the same
        // where the define is used. Variables add nothing.
        add(SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name));
      }
      break;
    }
    case CONTEXT:
      add(cdr(e), car(e));
      break;
    // Just the operand counts: for EBF 2..5 (x = 7) the result is {7}, without the bounds.
    case ATTIME: case EBU: case ABU: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED:
    case WSIZEOF: case CAST_TOINT: case FLOOR: case NOT: case EX: case AX: case EF: case AF: case EG: case AG:
    case BOUNDED_SINCE: case BOUNDED_UNTIL: case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL:
    case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: case UMINUS: case NEXT:
    case SMALLINIT:
      left();
      break;
    case EU: case AU: case MINU: case MAXU: case CONS: case EQDEF: case COLON: case LSHIFT: case RSHIFT:
    case LROTATE: case RROTATE: case CONCATENATION: case EXTEND: case WRESIZE: case WAREAD: case IMPLIES:
    case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL: case TRIGGERED: case RELEASES:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN: case MOD: case PLUS:
    case MINUS: case TIMES: case DIVIDE:
      left();
      right();
      break;
    case CASE: case IFTHENELSE:
      // A branch is held as ((condition : value), rest); the rest is usually another such node, so
      // the recursion runs down the whole chain.
      add(car(car(e)), ctx);
      add(cdr(car(e)), ctx);
      right();
      break;
    case BIT_SELECTION: case WAWRITE:
      left();
      // The second child is only a pair: the bounds of a bit selection, or the index and value of
      // a write. For WAWRITE it is itself a WAWRITE node, and visiting it as a formula would take
      // the value for another pair.
      add(car(cdr(e)), ctx);
      add(cdr(cdr(e)), ctx);
      break;
    case NFUNCTION:
      right();
      break;
    case COUNT:
      // The arguments form a list under the left child, and its cells are not operators to recurse
      // into.
      for (node_ptr l = car(e); l != nullptr; l = cdr(l)) add(car(l), ctx);
      break;
    // PSL: the operands as each structure holds them.
    case PSL_SEREBRACKETS: case PSL_SERECOMPOUND: case PSL_ALWAYS: case PSL_NEVER: case PSL_EVENTUALLY_STRONG:
      left();
      break;
    case PSL_SEREREPEATED:
      if (car(e) != nullptr) add(car(car(e)), ctx);
      break;
    case PSL_REPLPROP:
      right();
      break;
    case PSL_SERECONCAT: case PSL_SEREFUSION: case PSL_CONCATENATION: case PSL_WHILENOT_STRONG: case PSL_WHILENOT:
    case PSL_WHILENOT_STRONG_INCL: case PSL_WHILENOT_INCL: case PSL_BEFORE_STRONG: case PSL_BEFORE:
    case PSL_BEFORE_STRONG_INCL: case PSL_BEFORE_INCL: case PSL_UNTIL_STRONG: case PSL_UNTIL:
    case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL: case PSL_ABORT: case PSL_W: case PSL_2PIPE:
    case PSL_2AMPERSAND: case PSL_OR: case PSL_CARET: case PSL_TILDE: case PSL_EQEQ:
      left();
      right();
      break;
    case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_DIAMOND: case PSL_SUFFIX_NONOVERLAP:
      if (car(e) != nullptr) {
        add(car(car(e)), ctx);
        add(cdr(car(e)), ctx);
      }
      break;
    case PSL_WITHIN_STRONG: case PSL_WITHIN: case PSL_WITHIN_STRONG_INCL: case PSL_WITHIN_INCL: case PSL_ITE:
      if (car(e) != nullptr) {
        add(car(car(e)), ctx);
        add(cdr(car(e)), ctx);
      }
      right();
      break;
    case PSL_NEXT_EVENT_A_STRONG: case PSL_NEXT_EVENT_A: case PSL_NEXT_EVENT_E_STRONG: case PSL_NEXT_EVENT_E:
    case PSL_NEXT_EVENT_STRONG: case PSL_NEXT_EVENT: case PSL_NEXT_A_STRONG: case PSL_NEXT_E_STRONG: case PSL_NEXT_A:
    case PSL_NEXT_E: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X: case PSL_SELECT:
      left();
      // The second child is optional; when present it is again a pair of operands.
      if (cdr(e) != nullptr) {
        add(car(cdr(e)), ctx);
        add(cdr(cdr(e)), ctx);
      }
      break;
    case PSL_INF: case PSL_RANGE:
      break;
    // A node type that can reach this walk must be listed in one of the cases above, or the
    // command ends here with status 1.
    default:
      StreamMgr_print_error(StreamMgr_of(env), "\nformulaGetConstantsRecur: Reached undefined connective (%d)\n",
                            node_get_type(e));
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (!Set_IsEmpty(result)) insert_assoc(memo, key, (void*)set_to_list(nodes, result));
  return result;
}

}  // namespace

Set_t Formula_GetConstants(const SymbTable_ptr st, node_ptr formula, node_ptr context) {
  // The set is newly built even on a memo hit, so the caller can change or release it without
  // touching the memo.
  return formula_constants(st, formula, context);
}
