// LTL to tableau translation. The formula is brought into a normal form over
// OR, NOT, AND, U, S, X and Y, then every temporal subformula gets a fresh
// boolean name whose value is tied to the subformula by DEFINEs, INIT and
// TRANS constraints; each U adds a justice constraint so that a name claiming
// "a U b" cannot stay true forever without b. While a translation runs, its
// declaration lists live in the environment under the "l2s..." keys; every
// list entry is added once, so equal subformulas cost one name.
#include "tarvo/core/ltl/ltl2smv.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Keys under which a running translation keeps its state in the environment. The keys are fixed
// strings, so one environment holds the state of one translation at a time:
// initialise_transformation fills them and deinitialise_transformation takes them out again, after
// a result as well as after an exception.
const char* const kDefDecl = "l2sDefDecl";
const char* const kTraDecl = "l2sTraDecl";
const char* const kIniDecl = "l2sIniDecl";
const char* const kJusDecl = "l2sJusDecl";
const char* const kFVarDecl = "l2sFVarDecl";
const char* const kPVarDecl = "l2sPVarDecl";
const char* const kE2N = "l2sE2N";
const char* const kUPN = "l2sUPN";
const char* const kSN = "l2sSN";
// Private companion of the lists: membership tables that make "append when
// absent" constant time, and the memo of transformed subformulas per
// polarity.
const char* const kPriv = "l2sPrivate";

const char* const kDefaultNamePrefix = "LTL_";
const char* const kDefaultNameInfix = "_SPECF_";
const char* const kDefaultModulePrefix = "ltl_spec_";

struct L2sPrivate {
  // Slot i mirrors the list stored under kListKeys[i]. add_to updates both together; an element
  // entered in one but not the other would be lost or appended twice.
  hash_ptr members[6];  // one per declaration list, element -> non-null
  // Split by polarity because a subformula can occur under both an even and an odd number of NOTs,
  // and the justice constraint of an UNTIL may depend on which it is.
  hash_ptr memo[2];     // subformula -> transformed result, per polarity
};

enum ListIdx { kDef = 0, kTra, kIni, kJus, kFVar, kPVar };
// Must stay in the order of ListIdx, since list_of uses the enum value as the index here. A
// further list would also need the array sizes and the loops up to 6 in initialise_transformation
// and deinitialise_transformation changed.
const char* const kListKeys[6] = {kDefDecl, kTraDecl, kIniDecl, kJusDecl, kFVarDecl, kPVarDecl};

struct Names {
  const char* prefix;
  const char* infix;
  const char* module;
};

Names names_of(const Ltl2SmvPrefixes* p)
{
  // Starts from the defaults and overrides field by field, so a caller may set just one prefix and
  // leave the others null. The strings are borrowed, not copied: they have to outlive the
  // translation that uses the returned Names.
  Names n{kDefaultNamePrefix, kDefaultNameInfix, kDefaultModulePrefix};
  if (p != nullptr) {
    if (p->name_prefix != nullptr) n.prefix = p->name_prefix;
    if (p->name_infix != nullptr) n.infix = p->name_infix;
    if (p->module_prefix != nullptr) n.module = p->module_prefix;
  }
  return n;
}

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
// Looks the list up afresh on each call, so when ltl2smv_core_multiple puts another list under the
// justice key, the next add_to already writes to that one.
NodeList_ptr list_of(TarvoEnv_ptr env, int idx) { return (NodeList_ptr)TarvoEnv_get_value(env, kListKeys[idx]); }
L2sPrivate* priv_of(TarvoEnv_ptr env) { return (L2sPrivate*)TarvoEnv_get_value(env, kPriv); }

// Appends when absent.
void add_to(TarvoEnv_ptr env, int idx, node_ptr element)
{
  L2sPrivate* p = priv_of(env);
  // Repeats are normal: a subformula met under both polarities is transformed twice and offers the
  // same DEFINE, INIT and TRANS entries again. The table is keyed by node, so entries have to be
  // built as shared nodes for a repeat to be recognised.
  if (find_assoc(p->members[idx], element) != nullptr) return;
  insert_assoc(p->members[idx], element, NODE_FROM_INT(1));
  NodeList_append(list_of(env, idx), element);
}

// Callers rely on this not returning: they end a switch case with it and have no result to give
// afterwards. ErrorMgr_tarvo_exit therefore has to leave by exiting or throwing.
[[noreturn]] void unexpected(TarvoEnv_ptr env, const char* where, node_ptr expr)
{
  StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                         "Unexpected expression found during %s: %N\n", where, expr);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// Node types that the translation treats as propositional atoms.
bool is_atom_type(int t)
{
  switch (t) {
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case CASE:
    case IFTHENELSE: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST: case WRESIZE:
    case WSIZEOF: case CAST_TOINT: case NFUNCTION: case COUNT:
      return true;
    default:
      // The ranges depend on the numeric order of the node type constants, so a type inserted
      // between EQUAL and DIVIDE or between LSHIFT and EXTEND becomes an atom here. A comparison
      // such as x + 1 = y is taken as one atom and its operands are not visited.
      return (t >= EQUAL && t <= DIVIDE) || (t >= LSHIFT && t <= EXTEND);
  }
}

// Formats into a 100-character buffer (longer texts are cut) and interns.
string_ptr generate_string(UStringMgr_ptr strings, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
string_ptr generate_string(UStringMgr_ptr strings, const char* format, ...)
{
  char buf[100];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  return UStringMgr_find_string(strings, buf);
}

void initialise_transformation(TarvoEnv_ptr env, unsigned int n);
void deinitialise_transformation(TarvoEnv_ptr env);

void initialise_transformation(TarvoEnv_ptr env, unsigned int n)
{
  // A translation that was cut short by an error leaves its lists behind.
  if (TarvoEnv_has_value(env, kPriv)) deinitialise_transformation(env);
  auto* p = new L2sPrivate;
  for (int i = 0; i < 6; ++i) {
    TarvoEnv_set_value(env, kListKeys[i], NodeList_create());
    p->members[i] = new_assoc();
  }
  p->memo[0] = new_assoc();
  p->memo[1] = new_assoc();
  TarvoEnv_set_value(env, kPriv, p);
  TarvoEnv_set_value(env, kE2N, new_assoc());
  // The name counter is stored one above the next suffix: generate_expr_name prints counter - 1,
  // so the first name of a translation ends in 0.
  TarvoEnv_set_value(env, kUPN, NODE_FROM_INT(1));
  // Stored with an offset of 2 that spec_number subtracts again; the two places must change
  // together. Specification 3 is kept as 5 and read back as 3.
  TarvoEnv_set_value(env, kSN, NODE_FROM_INT((int)n + 2));
}

void deinitialise_transformation(TarvoEnv_ptr env)
{
  // Also runs when ltl2smv_core_multiple fails before its state was set up, which is why the lists
  // and tables are tested for null before they are freed.
  for (int i = 0; i < 6; ++i) {
    auto* l = (NodeList_ptr)TarvoEnv_remove_value(env, kListKeys[i]);
    if (l != nullptr) NodeList_destroy(l);
  }
  auto* p = (L2sPrivate*)TarvoEnv_remove_value(env, kPriv);
  if (p != nullptr) {
    for (hash_ptr h : p->members) free_assoc(h);
    free_assoc(p->memo[0]);
    free_assoc(p->memo[1]);
    delete p;
  }
  auto* e2n = (hash_ptr)TarvoEnv_remove_value(env, kE2N);
  if (e2n != nullptr) free_assoc(e2n);
  TarvoEnv_remove_value(env, kUPN);
  TarvoEnv_remove_value(env, kSN);
}

unsigned int spec_number(TarvoEnv_ptr env) { return (unsigned int)(NODE_TO_INT(TarvoEnv_get_value(env, kSN)) - 2); }

// A fresh private ATOM "<prefix><n><infix><k>", skipping names the symbol
// table already defines.
node_ptr generate_expr_name(SymbTable_ptr st, const char* prefix, const char* infix)
{
  TarvoEnv_ptr env = env_of(st);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  NodeMgr_ptr nodes = nodes_of(env);
  const unsigned int n = spec_number(env);
  int counter = NODE_TO_INT(TarvoEnv_get_value(env, kUPN));
  string_ptr text;
  while (true) {
    // With the default names, specification 3 yields LTL_3_SPECF_0, then LTL_3_SPECF_1. If the
    // symbol table already defines the first, the loop goes on to the second. The names handed out
    // here are not declared in the symbol table yet, so what keeps them apart from each other is
    // the counter, not the lookup.
    text = generate_string(strings, "%s%u%s%d", prefix, n, infix, counter - 1);
    ++counter;
    node_ptr shared = NodeMgr_find_node(nodes, ATOM, (node_ptr)text, nullptr);
    if (!ResolveSymbol_is_defined(SymbTable_resolve_symbol(st, shared, nullptr))) break;
  }
  // Saving the counter is what makes the next call continue after this name, including the
  // suffixes that were skipped.
  TarvoEnv_set_or_replace_value(env, kUPN, NODE_FROM_INT(counter));
  // The shared node served for the lookup; the result is a new node of its own with the same text.
  // Its identity matters from here on, so the callers have to reuse the node kept in the name
  // table rather than build the atom again.
  return NodeMgr_new_node(nodes, ATOM, (node_ptr)text, nullptr);
}

// The memoised name of a subformula; atoms stand for themselves unless force.
node_ptr expr_to_name(SymbTable_ptr st, node_ptr expr, bool force, const Names& names)
{
  TarvoEnv_ptr env = env_of(st);
  auto* e2n = (hash_ptr)TarvoEnv_get_value(env, kE2N);
  // This table is not split by polarity, unlike the memo of transform_ltl_expression, so a
  // subformula found both plain and negated still has a single name and a single variable.
  node_ptr name = (node_ptr)find_assoc(e2n, expr);
  if (name != nullptr) return name;
  const int t = node_get_type(expr);
  switch (t) {
    case OR: case AND: case NOT: case SINCE: case UNTIL: case OP_NEXT: case OP_PREC:
      name = generate_expr_name(st, names.prefix, names.infix);
      break;
    default:
      if (!is_atom_type(t) || t == COUNT) unexpected(env, "expr_to_name", expr);
      // force matters for justice formulas that simplified to an atom or a constant: in the
      // single-justice form they still need a variable of their own to act as memory.
      name = force ? generate_expr_name(st, names.prefix, names.infix) : expr;
      break;
  }
  insert_assoc(e2n, expr, name);
  return name;
}

// Bottom-up rewriting into the normal form, memoised over the shared DAG.
// duals: also accept RELEASES and TRIGGERED, which the negation normal form
// of the safety translation introduces for negated U and S.
node_ptr normalise_rec(TarvoEnv_ptr env, ExprMgr_ptr em, NodeMgr_ptr nodes, hash_ptr memo, node_ptr f, bool duals)
{
  if (f == nullptr) return nullptr;
  const int t = node_get_type(f);
  if (is_atom_type(t)) return f;
  // IFF and XOR use both operands twice in their result. Without the memo, operands shared along a
  // chain of 30 such operators could be reached by about 2^30 paths.
  node_ptr done = (node_ptr)find_assoc(memo, f);
  if (done != nullptr) return done;
  auto rec = [&](node_ptr x) { return normalise_rec(env, em, nodes, memo, x, duals); };
  node_ptr res = nullptr;
  switch (t) {
    case IMPLIES: res = ExprMgr_or(em, ExprMgr_not(em, rec(car(f))), rec(cdr(f))); break;
    case IFF: case XNOR: {
      node_ptr a = rec(car(f));
      node_ptr b = rec(cdr(f));
      // a <-> b becomes !(!a | !b) | !(a | b), that is, both true or both false. For a = 1, b = 0
      // the first part is !(0 | 1) = 0 and the second !(1 | 0) = 0, so the result is 0.
      res = ExprMgr_or(em, ExprMgr_not(em, ExprMgr_or(em, ExprMgr_not(em, a), ExprMgr_not(em, b))),
                       ExprMgr_not(em, ExprMgr_or(em, a, b)));
      break;
    }
    case XOR: {
      node_ptr a = rec(car(f));
      node_ptr b = rec(cdr(f));
      // Written as (a & !b) | (!a & b) with the ANDs expressed through NOT and OR. For a = 1, b =
      // 0 the first part is !(0 | 0) = 1.
      res = ExprMgr_or(em, ExprMgr_not(em, ExprMgr_or(em, ExprMgr_not(em, a), b)),
                       ExprMgr_not(em, ExprMgr_or(em, a, ExprMgr_not(em, b))));
      break;
    }
    case AND:
      res = ExprMgr_not(em, ExprMgr_or(em, ExprMgr_not(em, rec(car(f))), ExprMgr_not(em, rec(cdr(f)))));
      break;
    case OR: res = ExprMgr_or(em, rec(car(f)), rec(cdr(f))); break;
    case NOT: res = ExprMgr_not(em, rec(car(f))); break;
    case UNTIL: case SINCE: res = NodeMgr_find_node(nodes, t, rec(car(f)), rec(cdr(f))); break;
    case OP_NEXT: case OP_PREC: res = NodeMgr_find_node(nodes, t, rec(car(f)), nullptr); break;
    case OP_GLOBAL:
      // G p is "not eventually not p": !(TRUE U !p). The UNTIL then stands under one more NOT than
      // the G did, so a G at the top of the formula gives an UNTIL of polarity 1.
      res = ExprMgr_not(em, NodeMgr_find_node(nodes, UNTIL, ExprMgr_true(em), ExprMgr_not(em, rec(car(f)))));
      break;
    case OP_FUTURE: res = NodeMgr_find_node(nodes, UNTIL, ExprMgr_true(em), rec(car(f))); break;
    case OP_NOTPRECNOT:
      // The weak previous operator holds in the first state whatever p is, because the inner Y is
      // false there and the outer NOT turns that into true.
      res = ExprMgr_not(em, NodeMgr_find_node(nodes, OP_PREC, ExprMgr_not(em, rec(car(f))), nullptr));
      break;
    case OP_HISTORICAL:
      res = ExprMgr_not(em, NodeMgr_find_node(nodes, SINCE, ExprMgr_true(em), ExprMgr_not(em, rec(car(f)))));
      break;
    case OP_ONCE: res = NodeMgr_find_node(nodes, SINCE, ExprMgr_true(em), rec(car(f))); break;
    case RELEASES: case TRIGGERED:
      if (duals) {
        // Uses the duality a V b = !(!a U !b), and likewise TRIGGERED with SINCE, so that the
        // transformation needs rules for UNTIL and SINCE alone.
        node_ptr a = ExprMgr_not(em, rec(car(f)));
        node_ptr b = ExprMgr_not(em, rec(cdr(f)));
        res = ExprMgr_not(em, NodeMgr_find_node(nodes, t == RELEASES ? UNTIL : SINCE, a, b));
        break;
      }
      unexpected(env, "normalise_formula", f);
    default: unexpected(env, "normalise_formula", f);
  }
  insert_assoc(memo, f, res);
  return res;
}

node_ptr normalise_formula(TarvoEnv_ptr env, node_ptr formula, bool duals = false)
{
  hash_ptr memo = new_assoc();
  node_ptr res;
  // The memo belongs to this call, so it is freed on both ways out; the exception then continues
  // to the caller.
  try {
    res = normalise_rec(env, exprs_of(env), nodes_of(env), memo, formula, duals);
  } catch (...) {
    free_assoc(memo);
    throw;
  }
  free_assoc(memo);
  return res;
}

// Returns the name or expression standing for the formula and fills the
// declaration lists. polarity is the parity of the NOTs above the formula.
node_ptr transform_ltl_expression(SymbTable_ptr st, node_ptr f, int polarity, const Names& names, int flags)
{
  TarvoEnv_ptr env = env_of(st);
  const int t = node_get_type(f);
  if (is_atom_type(t)) return f;
  L2sPrivate* p = priv_of(env);
  // A hit skips the whole case below, including what it adds to the lists. That is why the lookup
  // has to respect polarity: an UNTIL first met under an odd number of NOTs may have added no
  // justice, and meeting it again under an even number must still add it.
  node_ptr done = (node_ptr)find_assoc(p->memo[polarity], f);
  if (done != nullptr) return done;

  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  const bool implications = (flags & LTL2SMV_IMPLICATIONS) != 0;
  auto rec = [&](node_ptr x, int pol) { return transform_ltl_expression(st, x, pol, names, flags); };
  auto next = [&](node_ptr x) { return ExprMgr_next(em, x, st); };
  // Both sides are boolean formulas, and the tableau names are not declared
  // yet, so the symbol table must not be asked for their types (it would
  // report them undefined): a constant side is simplified here.
  auto eq = [&](node_ptr a, node_ptr b) {
    if (ExprMgr_is_true(em, a)) return b;
    if (ExprMgr_is_true(em, b)) return a;
    if (ExprMgr_is_false(em, a)) return ExprMgr_not(em, b);
    if (ExprMgr_is_false(em, b)) return ExprMgr_not(em, a);
    return ExprMgr_equal(em, a, b, nullptr);
  };
  auto def = [&](node_ptr name, node_ptr body) {
    // Built with the sharing constructor so that the same definition reached twice is the same
    // node, which add_to then drops.
    add_to(env, kDef, NodeMgr_find_node(nodes, EQDEF, name, body));
  };
  auto past_init = [&](node_ptr name) {
    // Y and S look back, and before the first state there is nothing, so their memory starts
    // false. eq simplifies this to !name. With LTL2SMV_NO_PAST_INIT the initial value is left
    // open, and copy_vars can hand the caller the variables to constrain.
    if ((flags & LTL2SMV_NO_PAST_INIT) == 0) add_to(env, kIni, eq(name, ExprMgr_false(em)));
  };

  node_ptr res = nullptr;
  switch (t) {
    case OR: {
      node_ptr a = rec(car(f), polarity);
      node_ptr b = rec(cdr(f), polarity);
      res = ExprMgr_or(em, a, b);
      break;
    }
    // No name is needed for OR and NOT: they are rebuilt over the operands' names. NOT flips the
    // polarity passed down, so below two NOTs it is 0 again.
    case NOT: res = ExprMgr_not(em, rec(car(f), 1 - polarity)); break;
    case AND: {
      node_ptr a = rec(car(f), polarity);
      node_ptr b = rec(cdr(f), polarity);
      res = expr_to_name(st, f, false, names);
      def(res, ExprMgr_and(em, a, b));
      break;
    }
    case OP_NEXT: {
      node_ptr a = rec(car(f), polarity);
      res = expr_to_name(st, f, false, names);
      add_to(env, kFVar, res);
      // The variable guesses now what the operand will be in the next state, and the transition
      // keeps the runs where the guess was right. In the implication form a true guess must come
      // true, while a false one constrains nothing.
      add_to(env, kTra, implications ? ExprMgr_implies(em, res, next(a)) : eq(next(a), res));
      break;
    }
    case OP_PREC: {
      node_ptr a = rec(car(f), polarity);
      res = expr_to_name(st, f, false, names);
      add_to(env, kPVar, res);
      // The variable carries the operand's value one step forward. If a is 1, 0 in the first two
      // states, the variable is 0 at first through its INIT, then 1, then 0.
      add_to(env, kTra, implications ? ExprMgr_implies(em, a, next(res)) : eq(a, next(res)));
      past_init(res);
      break;
    }
    case SINCE: {
      node_ptr a = rec(car(f), polarity);
      node_ptr b = rec(cdr(f), polarity);
      res = expr_to_name(st, f, false, names);
      // The name is that of Y(a S b), under the same key the OP_PREC case would use. If the
      // formula also contains that subformula explicitly, both share one variable.
      node_ptr y = expr_to_name(st, NodeMgr_find_node(nodes, OP_PREC, f, nullptr), false, names);
      add_to(env, kPVar, y);
      // a S b holds when b holds now, or when a holds now and a S b held one step earlier, which y
      // remembers. With b true in state 1 alone and a true from state 2 on, the name is 0 in state
      // 0 and 1 from state 1 on.
      def(res, ExprMgr_or(em, b, ExprMgr_and(em, a, y)));
      add_to(env, kTra, implications ? ExprMgr_implies(em, res, next(y)) : eq(res, next(y)));
      past_init(y);
      break;
    }
    case UNTIL: {
      node_ptr a = rec(car(f), polarity);
      node_ptr b = rec(cdr(f), polarity);
      res = expr_to_name(st, f, false, names);
      // Named as X(a U b), so an explicit X over this UNTIL in the formula uses the same variable.
      node_ptr x = expr_to_name(st, NodeMgr_find_node(nodes, OP_NEXT, f, nullptr), false, names);
      add_to(env, kFVar, x);
      // a U b holds when b holds now, or when a holds now and x promises that a U b holds in the
      // next state. The transition below ties the promise to the next value of the name.
      def(res, ExprMgr_or(em, b, ExprMgr_and(em, a, x)));
      add_to(env, kTra, implications ? ExprMgr_implies(em, x, next(res)) : eq(next(res), x));
      // Justice rules out a name that stays true without b. Where the formula needs the name false
      // it can be left out: for G p, the name of TRUE U !p is !p | x, so false means p and !x, and
      // the transition makes the next name false too, so p holds in all states.
      const bool skip_neg = (flags & LTL2SMV_NO_NEG_UNTIL_JUSTICE) != 0 && polarity == 1;
      // Infinitely often the name is false or b holds. For F p = TRUE U p this excludes the run in
      // which x stays true for ever and p does not come.
      if (!skip_neg && (flags & LTL2SMV_SAFETY) == 0) add_to(env, kJus, ExprMgr_or(em, ExprMgr_not(em, res), b));
      break;
    }
    default: unexpected(env, "transform_ltl_expression", f);
  }
  insert_assoc(p->memo[polarity], f, res);
  return res;
}

node_ptr section(NodeMgr_ptr nodes, int type, node_ptr body) { return NodeMgr_new_node(nodes, type, body, nullptr); }

// Assembles the module from the lists; justice comes from `justice`.
node_ptr generate_smv_module(SymbTable_ptr st, node_ptr top, bool single, const Names& names, NodeList_ptr justice)
{
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr em = exprs_of(env);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  const unsigned int n = spec_number(env);
  node_ptr boolean = Node_find_boolean_type(nodes);

  // Sections are collected in order and consed up at the end.
  NodeList_ptr body = NodeList_create();
  // The formula's own name or expression is required in the initial states; the remaining sections
  // just make the names mean what they stand for.
  NodeList_append(body, section(nodes, INIT, top));

  if (!single) {
    for (ListIter_ptr i = NodeList_get_first_iter(justice); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      NodeList_append(body, section(nodes, JUSTICE, (node_ptr)NodeList_get_elem_at(justice, i)));
    }
  } else {
    // Generalised to plain Buechi: r_i remembers that j_i was seen since q
    // last held; q holds when every r_i does, and then the memories restart.
    node_ptr q = NodeMgr_new_node(nodes, ATOM,
                                  (node_ptr)generate_string(strings, "%s%u%s_one_fairness", names.prefix, n,
                                                            names.infix),
                                  nullptr);
    // Without justice formulas this stays TRUE and the one justice constraint holds trivially.
    node_ptr q_body = ExprMgr_true(em);
    node_ptr decls = nullptr;
    bool first = true;
    for (ListIter_ptr i = NodeList_get_first_iter(justice); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      node_ptr j = (node_ptr)NodeList_get_elem_at(justice, i);
      // r comes from the shared name table, so a justice formula that occurs again in a later
      // module of ltl2smv_core_multiple gets the same memory variable.
      node_ptr r = expr_to_name(st, j, true, names);
      decls = NodeMgr_cons(nodes, NodeMgr_new_node(nodes, COLON, r, boolean), decls);
      NodeList_append(body, section(nodes, INIT, ExprMgr_not(em, r)));
      node_ptr nr = ExprMgr_next(em, r, st);
      NodeList_append(body, section(nodes, TRANS,
                                    ExprMgr_implies(em, ExprMgr_not(em, q),
                                                    ExprMgr_iff(em, ExprMgr_or(em, r, j), nr))));
      // On the restart step r takes the current value of j instead of false, so a j seen in the
      // very state where q holds is not lost. With j1 seen in state 0 and j2 in state 3, r1 is
      // true from state 1, r2 from state 4, and q holds in state 4.
      NodeList_append(body, section(nodes, TRANS, ExprMgr_implies(em, q, ExprMgr_iff(em, j, nr))));
      q_body = first ? r : ExprMgr_and(em, q_body, r);
      first = false;
    }
    if (decls != nullptr) NodeList_append(body, section(nodes, VAR, decls));
    NodeList_append(body, section(nodes, DEFINE,
                                  NodeMgr_cons(nodes, NodeMgr_new_node(nodes, EQDEF, q, q_body), nullptr)));
    NodeList_append(body, section(nodes, JUSTICE, q));
  }

  NodeList_ptr ini = list_of(env, kIni);
  for (ListIter_ptr i = NodeList_get_first_iter(ini); !ListIter_is_end(i); i = ListIter_get_next(i)) {
    NodeList_append(body, section(nodes, INIT, (node_ptr)NodeList_get_elem_at(ini, i)));
  }
  NodeList_ptr tra = list_of(env, kTra);
  for (ListIter_ptr i = NodeList_get_first_iter(tra); !ListIter_is_end(i); i = ListIter_get_next(i)) {
    NodeList_append(body, section(nodes, TRANS, (node_ptr)NodeList_get_elem_at(tra, i)));
  }

  // In front: the DEFINE section and the VAR section of the tableau names.
  node_ptr defs = nullptr;
  NodeList_ptr dl = list_of(env, kDef);
  for (ListIter_ptr i = NodeList_get_first_iter(dl); !ListIter_is_end(i); i = ListIter_get_next(i)) {
    // Consing puts later entries in front, so the list comes out backwards; reverse restores the
    // order when the DEFINE section is made. The variables below are treated the same way.
    defs = NodeMgr_cons(nodes, (node_ptr)NodeList_get_elem_at(dl, i), defs);
  }
  node_ptr vars = nullptr;
  for (int idx : {kFVar, kPVar}) {
    NodeList_ptr vl = list_of(env, idx);
    for (ListIter_ptr i = NodeList_get_first_iter(vl); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      vars = NodeMgr_cons(nodes, NodeMgr_new_node(nodes, COLON, (node_ptr)NodeList_get_elem_at(vl, i), boolean),
                          vars);
    }
  }
  node_ptr list = nullptr;
  // Reversed first because the consing below reverses again. The module then reads VAR, DEFINE,
  // INIT of the formula, justice, the other INITs and last the TRANS constraints.
  NodeList_reverse(body);
  for (ListIter_ptr i = NodeList_get_first_iter(body); !ListIter_is_end(i); i = ListIter_get_next(i)) {
    list = NodeMgr_cons(nodes, (node_ptr)NodeList_get_elem_at(body, i), list);
  }
  NodeList_destroy(body);
  list = NodeMgr_cons(nodes, section(nodes, DEFINE, reverse(defs)), list);
  list = NodeMgr_cons(nodes, section(nodes, VAR, reverse(vars)), list);

  node_ptr name = NodeMgr_find_node(nodes, ATOM, (node_ptr)generate_string(strings, "%s%u", names.module, n),
                                    nullptr);
  return NodeMgr_new_node(nodes, MODULE, NodeMgr_new_node(nodes, MODTYPE, name, nullptr), list);
}

void copy_vars(TarvoEnv_ptr env, int flags, Ltl2SmvTableauVars* vars)
{
  if (vars == nullptr) return;
  // Both flags are needed; otherwise vars is left untouched, so the caller should not read the
  // fields unless it passed both.
  if ((flags & LTL2SMV_RETURN_VARS) == 0 || (flags & LTL2SMV_NO_PAST_INIT) == 0) return;
  // Copies, because deinitialise_transformation destroys the originals before the caller sees
  // them. The copies belong to the caller.
  vars->future_vars = NodeList_copy(list_of(env, kFVar));
  vars->past_vars = NodeList_copy(list_of(env, kPVar));
}

// Shares the nodes; without flag 1 the next operators are checked first.
// The predicates are not normalised: callers hand in formulas over names
// the symbol table does not declare (the separated PSL forms, formulas of
// an instance's context), which the normaliser's type check refuses.
node_ptr share_or_normalise(SymbTable_ptr st, node_ptr formula, int flags, bool check_next = true)
{
  TarvoEnv_ptr env = env_of(st);
  if ((flags & LTL2SMV_SHARE_NODES) == 0 && check_next) Compile_check_next(st, formula, nullptr, false);
  return perform_memory_sharing(env, formula, nullptr);
}

}  // namespace

node_ptr perform_memory_sharing(TarvoEnv_ptr env, node_ptr e, node_ptr context)
{
  if (e == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr em = exprs_of(env);
  const int t = node_get_type(e);
  switch (t) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST:
      return NodeMgr_find_atom(nodes, e);
    case ITYPE: return e;
    case NEXT: ErrorMgr_rpterr(ErrorMgr_of(env), "Unexpected next operator.\n");
    default: break;
  }
  // Two adjacent negations, or two unary minuses, are dropped before recursing: !!!a becomes !a.
  // The test looks at the input node, so it applies again at each level.
  if ((t == NOT || t == UMINUS) && car(e) != nullptr && node_get_type(car(e)) == t) {
    return perform_memory_sharing(env, car(car(e)), context);
  }
  node_ptr r = perform_memory_sharing(env, cdr(e), context);
  node_ptr l = perform_memory_sharing(env, car(e), context);
  // A DOT without a left side is built directly and bypasses the expression manager's resolver.
  if (t == DOT && car(e) == nullptr) return NodeMgr_find_node(nodes, t, l, r);
  const bool through_resolver =
      t == ARRAY || t == CONS || t == TWODOTS || t == CASE || t == COLON || t == IFTHENELSE || t == DOT ||
      t == NOT || t == UMINUS || (t >= IMPLIES && t <= 189) || (t >= OP_NEXT && t <= OP_ONCE) ||
      (t >= EQUAL && t <= DIVIDE) || (t >= LSHIFT && t <= EXTEND) || t == WAREAD || t == WAWRITE ||
      (t >= WRESIZE && t <= CAST_TOINT) || t == NFUNCTION || t == COUNT || t == FLOOR || t == CONST_ARRAY ||
      t == TYPEOF;
  (void)context;
  // Other operators go through the expression manager, so the result may be simpler than the input
  // and not just a shared copy. The ranges above depend on the numbering of the node types.
  if (through_resolver) return ExprMgr_resolve(em, nullptr, t, l, r);
  return NodeMgr_find_node(nodes, t, l, r);
}

node_ptr ltl2smv_core_extended(SymbTable_ptr st, unsigned int n, node_ptr formula, const Ltl2SmvPrefixes* prefixes,
                               int flags, Ltl2SmvTableauVars* vars, node_ptr* safety_formula)
{
  TarvoEnv_ptr env = env_of(st);
  ExprMgr_ptr em = exprs_of(env);
  const Names names = names_of(prefixes);
  tarvo_yylineno = node_get_lineno(formula);

  // The sharing has to come before the steps below: their memo tables are keyed by node, so equal
  // subformulas profit when they are the same node.
  node_ptr f = share_or_normalise(st, Compile_remove_ltl_bop(env, formula), flags);
  const bool safety = (flags & LTL2SMV_SAFETY) != 0;
  if (safety) f = Wff2Nnf(env, f);
  f = normalise_formula(env, f, safety);

  // The try block starts only after this, since the steps above store nothing in the environment
  // that would need removing if they fail.
  initialise_transformation(env, n);
  node_ptr module = nullptr;
  try {
    node_ptr top = transform_ltl_expression(st, f, 0, names, flags);
    module = generate_smv_module(st, top, (flags & LTL2SMV_SINGLE_JUSTICE) != 0, names, list_of(env, kJus));
    copy_vars(env, flags, vars);
    if ((flags & LTL2SMV_SAFETY) != 0 && safety_formula != nullptr) {
      node_ptr conj = nullptr;
      for (int idx : {kPVar, kFVar}) {
        NodeList_ptr vl = list_of(env, idx);
        for (ListIter_ptr i = NodeList_get_first_iter(vl); !ListIter_is_end(i); i = ListIter_get_next(i)) {
          // Builds !(!v1 & !v2 & ...), past variables first. With one past variable y and one
          // future variable x this is !(!y & !x), which is y | x. With no variables at all the
          // result is FALSE, as no variable can be true.
          node_ptr nv = ExprMgr_not(em, (node_ptr)NodeList_get_elem_at(vl, i));
          conj = conj == nullptr ? nv : ExprMgr_and(em, conj, nv);
        }
      }
      *safety_formula = conj == nullptr ? ExprMgr_false(em) : ExprMgr_not(em, conj);
    }
  } catch (...) {
    deinitialise_transformation(env);
    throw;
  }
  // The lists and tables go, but the module stays valid: it refers to the nodes and not to the
  // lists.
  deinitialise_transformation(env);
  return module;
}

node_ptr ltl2smv_core(SymbTable_ptr st, unsigned int n, node_ptr formula, bool single, bool safety,
                      const Ltl2SmvPrefixes* prefixes, node_ptr* safety_formula)
{
  // The two parts have no bits in common, so adding them is the same as combining them. Neither
  // option gives 4 as in ltl2smv, single alone 12, safety alone 100 as in safetyltl2smv, and both
  // 108.
  const int flags = (safety ? 96 : 0) + (single ? 12 : 4);
  return ltl2smv_core_extended(st, n, formula, prefixes, flags, nullptr, safety_formula);
}

node_ptr ltl2smv(SymbTable_ptr st, unsigned int n, node_ptr formula)
{
  return ltl2smv_core_extended(st, n, formula, nullptr, 4, nullptr, nullptr);
}

node_ptr ltl2smv_single_justice(SymbTable_ptr st, unsigned int n, node_ptr formula)
{
  return ltl2smv_core_extended(st, n, formula, nullptr, 12, nullptr, nullptr);
}

node_ptr safetyltl2smv(SymbTable_ptr st, unsigned int n, node_ptr formula, node_ptr* safety_formula)
{
  return ltl2smv_core_extended(st, n, formula, nullptr, 100, nullptr, safety_formula);
}

// Translates several formulas in one run, so that equal subformulas get the same tableau variables
// in all the modules. The modules are returned in the order of the formulas, in a list the caller
// owns. The formula list passed in is read but not changed.
NodeList_ptr ltl2smv_core_multiple(SymbTable_ptr st, unsigned int n, NodeList_ptr formulas,
                                   const Ltl2SmvPrefixes* prefixes, int flags, Ltl2SmvTableauVars* vars)
{
  TarvoEnv_ptr env = env_of(st);
  const Names names = names_of(prefixes);
  NodeList_ptr prepared = NodeList_create();
  NodeList_ptr modules = NodeList_create();
  NodeList_ptr justice_lists = NodeList_create();
  NodeList_ptr tops = NodeList_create();
  // All formulas pass the check for next operators before the first is normalised, so an
  // unsuitable one stops the call before any tableau state exists.
  std::vector<node_ptr> checked;
  // Frees the working lists on both ways out. modules is not among them, because on success it is
  // the result; the failure path destroys it separately.
  auto release = [&] {
    for (ListIter_ptr i = NodeList_get_first_iter(justice_lists); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      NodeList_destroy((NodeList_ptr)NodeList_get_elem_at(justice_lists, i));
    }
    NodeList_destroy(justice_lists);
    NodeList_destroy(prepared);
    NodeList_destroy(tops);
  };
  try {
    for (ListIter_ptr i = NodeList_get_first_iter(formulas); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      node_ptr f = (node_ptr)NodeList_get_elem_at(formulas, i);
      tarvo_yylineno = node_get_lineno(f);
      f = Compile_remove_ltl_bop(env, f);
      Compile_check_next(st, f, nullptr, false);
      checked.push_back(f);
    }
    // Into normal form, then shared or with normalised predicates.
    for (node_ptr f : checked) {
      NodeList_append(prepared, share_or_normalise(st, normalise_formula(env, f), flags, false));
    }
    initialise_transformation(env, n);
    // The list made by initialise_transformation is about to be replaced in its slot, after which
    // nothing here would refer to it, so it is destroyed now.
    NodeList_destroy((NodeList_ptr)TarvoEnv_remove_value(env, kJusDecl));
    L2sPrivate* p = priv_of(env);
    for (ListIter_ptr i = NodeList_get_first_iter(prepared); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      // Each formula gets its own justice list; the rest is shared.
      NodeList_ptr jl = NodeList_create();
      // Recorded before the transformation runs, so that release also finds this list if the
      // formula fails halfway.
      NodeList_append(justice_lists, jl);
      TarvoEnv_set_or_replace_value(env, kJusDecl, jl);
      clear_assoc(p->members[kJus]);
      NodeList_append(tops, transform_ltl_expression(st, (node_ptr)NodeList_get_elem_at(prepared, i), 0, names,
                                                     flags));
    }
    // The justice lists are owned here, not by the environment.
    TarvoEnv_set_or_replace_value(env, kJusDecl, NodeList_create());
    ListIter_ptr j = NodeList_get_first_iter(justice_lists);
    for (ListIter_ptr i = NodeList_get_first_iter(tops); !ListIter_is_end(i); i = ListIter_get_next(i)) {
      // Runs after all formulas are transformed, so each module contains the variables,
      // definitions, INIT and TRANS constraints of the whole group. What differs is the formula
      // required initially and the justice part. The iterator j keeps step with i, pairing each
      // formula with its own list.
      NodeList_append(modules, generate_smv_module(st, (node_ptr)NodeList_get_elem_at(tops, i),
                                                   (flags & LTL2SMV_SINGLE_JUSTICE) != 0, names,
                                                   (NodeList_ptr)NodeList_get_elem_at(justice_lists, j)));
      j = ListIter_get_next(j);
    }
    copy_vars(env, flags, vars);
  } catch (...) {
    // Keep the environment's justice slot from pointing at a list freed below.
    if (TarvoEnv_has_value(env, kPriv)) TarvoEnv_set_or_replace_value(env, kJusDecl, NodeList_create());
    deinitialise_transformation(env);
    release();
    NodeList_destroy(modules);
    throw;
  }
  deinitialise_transformation(env);
  release();
  return modules;
}
