// Expression walks of the abstraction-refinement loop: arity and
// arguments of expression nodes, extraction of atomic predicates (nodes
// with a non-Boolean argument, and leaves), abstraction of a property into
// the abstract environment, and concretisation back.
#include "kavri/core/cegar/cegar.h"

#include <cstdlib>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Moves formulas between the concrete and the abstract environment by recursion on node types. Set
// memberships are first rewritten into equalities, so that the atoms found afterwards have values;
// the abstraction then replaces each atom by a mirror or a predicate variable, registering new
// ones in the abstraction manager, and concretisation reads the same manager to go back. Three
// type tables drive the walks that go by arity, and a node type that none of them nor the special
// cases cover ends the process. The argument lookup keeps a position in static variables, which
// all walks share.
[[noreturn]] void stop(const char* fun)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, fun);
  exit(4);
}

// ARRAY, DOT and BIT have children but name one variable as a whole, so the walks that go by arity
// stop at them and never take an index or a bit number for an operand.
bool is_leaf(int type)
{
  switch (type) {
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case BIT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case UWCONST: case SWCONST:
      return true;
    default: return false;
  }
}

bool is_unary(int type)
{
  switch (type) {
    case EBU: case ABU: case NOT: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG:
    case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: case UMINUS: case NEXT: case SMALLINIT: case CAST_BOOL: case CAST_WORD1:
    case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF: case CAST_TOINT:
      return true;
    default: return false;
  }
}

// The leaf, unary and binary tables have no type in common, so the order in which arity and
// make_term ask them does not matter.
bool is_binary(int type)
{
  switch (type) {
    case ATTIME: case EU: case AU: case EQDEF: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
    case SINCE: case UNTIL: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN:
    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
    case CONCATENATION: case EXTEND: case WAREAD: case WAWRITE: case WRESIZE:
      return true;
    default: return false;
  }
}

bool is_boolean_expr(SymbTable_ptr st, node_ptr e)
{
  SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr);
  // An expression without a type counts as not Boolean, which makes the node above it atomic.
  return t != nullptr && SymbType_is_boolean(t);
}

// A node is atomic when it cannot be split into Boolean parts. With an integer x, x = 3 is atomic
// because its operands are not Boolean, while a & b, or a = b over Booleans, is split further.
// Leaves of any type pass, numbers too, so a caller that wants only formulas must test for Boolean
// itself.
bool is_atomic_predicate(SymbTable_ptr st, node_ptr e)
{
  const int type = node_get_type(e);
  if (is_leaf(type)) return true;
  const int n = arity(e);
  for (int i = 0; i < n; ++i) {
    node_ptr a = argument(e, i);
    if (a != nullptr && !is_boolean_expr(st, a)) return true;
  }
  return false;
}

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

// Whether `e` has a value in every state (`inputs` false) or on every
// transition (`inputs` true; `in_next` when inside a next operator). Sets
// of values, failures and timed expressions have none.
bool deterministic_over(SymbTable_ptr st, node_ptr e, bool inputs, bool in_next)
{
  if (e == nullptr) return true;
  switch (node_get_type(e)) {
    // A CASE that ends in FAILURE is refused through this line as well: it has no value when none
    // of its conditions holds.
    case UNION: case TWODOTS: case FAILURE: case SETIN: case ATTIME: return false;
    // A transition has one next state only: next(x) = 3 is accepted over transitions,
    // next(next(x)) is not, and over states any next is refused.
    case NEXT: return inputs && !in_next && deterministic_over(st, car(e), true, true);
    // An input has a value on the step it drives, not in a state. Under next it would belong to
    // the following step, hence the test of in_next.
    case ATOM: case DOT: case ARRAY: return !SymbTable_is_symbol_input_var(st, e) || (inputs && !in_next);
    // The symbol table is asked about the variable that the bit belongs to, not about the bit.
    case BIT: return !SymbTable_is_symbol_input_var(st, car(e)) || (inputs && !in_next);
    case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
      return true;
    // Walks the raw children and not the arguments, so inner nodes such as the COLON of a CASE
    // need no entry in the type tables. A missing child counts as true.
    default: return deterministic_over(st, car(e), inputs, in_next) && deterministic_over(st, cdr(e), inputs, in_next);
  }
}

}  // namespace

bool cegar_is_state_predicate(SymbTable_ptr st, node_ptr e) { return deterministic_over(st, e, false, false); }

bool cegar_is_transition_predicate(SymbTable_ptr st, node_ptr e) { return deterministic_over(st, e, true, false); }

int arity(node_ptr n)
{
  const int type = node_get_type(n);
  if (is_leaf(type)) return 0;
  if (is_unary(type)) return 1;
  if (is_binary(type)) return 2;
  switch (type) {
    case CASE: case IFTHENELSE: case BIT_SELECTION: return 3;
    // A list has one argument per cell, so its arity is its length and takes a full walk to find.
    case CONS: {
      int k = 0;
      for (node_ptr l = n; l != nullptr; l = cdr(l)) ++k;
      return k;
    }
    default: stop("arity");
  }
}

node_ptr argument(node_ptr n, int i)
{
  // Asking for the arguments of one list in increasing order costs one
  // step each.
  static node_ptr last_list = nullptr;
  static int last_index = 0;
  static node_ptr last_cell = nullptr;
  switch (node_get_type(n)) {
    case CASE:
    case IFTHENELSE:
      // A CASE holds its condition and value in a COLON node on the left and the remaining
      // branches on the right: arguments 0, 1 and 2 are condition, value and rest.
      if (i == 0) return car(car(n));
      if (i == 1) return cdr(car(n));
      if (i == 2) return cdr(n);
      stop("argument");
    case BIT_SELECTION:
      // The word is on the left, the two bounds are in a pair on the right.
      if (i == 0) return car(n);
      if (i == 1) return car(cdr(n));
      if (i == 2) return cdr(cdr(n));
      stop("argument");
    case CONS: {
      // The cursor only moves forward. After argument 2, asking for 4 takes two steps, while
      // asking for 1 starts again at the head, as does a change of list, for instance when a
      // recursive walk has read another list in between.
      if (n != last_list || i < last_index || last_cell == nullptr) {
        last_list = n;
        last_index = 0;
        last_cell = n;
      }
      while (last_index < i && last_cell != nullptr) {
        last_cell = cdr(last_cell);
        ++last_index;
      }
      // An index past the end of a list gives null, whereas the fixed-size nodes above stop the
      // process.
      return last_cell != nullptr ? car(last_cell) : nullptr;
    }
    case NFUNCTION: stop("argument");
    default:
      if (i == 0) return car(n);
      if (i == 1) return cdr(n);
      stop("argument");
  }
}

node_ptr make_term(ExprMgr_ptr mgr, int type, node_ptr a0, node_ptr a1, node_ptr a2)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(mgr));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  SymbTable_ptr st = st_of(env);
  if (is_leaf(type)) stop("make_term");
  // Unary and binary nodes are looked up as they are, without simplification, so the result keeps
  // the type asked for. The three-argument forms below go through the expression manager.
  if (is_unary(type)) return NodeMgr_find_node(nodes, type, a0, nullptr);
  if (is_binary(type)) return NodeMgr_find_node(nodes, type, a0, a1);
  switch (type) {
    case CASE:
    case IFTHENELSE:
      return ExprMgr_ite(mgr, a0, a1, a2, st);
    case BIT_SELECTION:
      return ExprMgr_word_bit_select(mgr, a0, ExprMgr_range(mgr, a1, a2));
    default: stop("type_arity");
  }
}

void cegar_extract_predicates(SymbTable_ptr st, node_ptr e, NodeList_ptr out)
{
  if (e == nullptr) return;
  const int n = arity(e);
  // Operands come first, so a predicate nested in a term precedes the one around it: (x = 1 ? y :
  // z) = 2 gives x = 1 and then the whole equality.
  for (int i = 0; i < n; ++i) cegar_extract_predicates(st, argument(e, i), out);
  // The Boolean test keeps out integer variables and numbers, which the atomic test lets through
  // as leaves.
  if (is_boolean_expr(st, e) && is_atomic_predicate(st, e)) NodeList_append(out, e);
}

namespace {

bool mentions_sets(node_ptr e)
{
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case UNION: case TWODOTS: case SETIN: return true;
    // Leaves are listed because their fields need not be nodes: a NUMBER carries its integer where
    // other nodes have a child, and following it would read a bad pointer.
    case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
    case UWCONST: case SWCONST:
      return false;
    default: return mentions_sets(car(e)) || mentions_sets(cdr(e));
  }
}

// The widest constant range written out as equalities; a wider one
// becomes two bounds.
constexpr int kRangeEqualities = 64;

// The disjunction of `l = v` over the values v of the set expression `set`,
// or null when an element is no plain value (a set inside an element, a
// range with bounds that are not numbers).
node_ptr membership(TarvoEnv_ptr env, node_ptr l, node_ptr set)
{
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = st_of(env);
  switch (node_get_type(set)) {
    case UNION: {
      node_ptr a = membership(env, l, car(set));
      // One element that cannot be written out makes the whole union null; a partial disjunction
      // would lose members of the set.
      node_ptr b = a == nullptr ? nullptr : membership(env, l, cdr(set));
      return b == nullptr ? nullptr : ExprMgr_or(em, a, b);
    }
    case TWODOTS: {
      node_ptr lo = car(set);
      node_ptr hi = cdr(set);
      if (lo == nullptr || hi == nullptr || node_get_type(lo) != NUMBER || node_get_type(hi) != NUMBER) return nullptr;
      const int a = node_get_int(lo);
      const int b = node_get_int(hi);
      // A range such as 3..1 is empty and has no members.
      if (b < a) return ExprMgr_false(em);
      // The range 0..63 differs by 63 and is written as 64 equalities; 0..64 becomes 0 <= l & l <=
      // 64.
      if (b - a >= kRangeEqualities) return ExprMgr_and(em, ExprMgr_le(em, lo, l, st), ExprMgr_le(em, l, hi, st));
      auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      node_ptr r = ExprMgr_false(em);
      // Counting down puts the lowest value outermost: 1..3 nests as l = 1, then l = 2, then l =
      // 3.
      for (int v = b; v >= a; --v) r = ExprMgr_or(em, ExprMgr_equal(em, l, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr), st), r);
      return r;
    }
    case CASE:
    case IFTHENELSE: {
      // A set chosen by conditions: the membership in the chosen one.
      node_ptr c = car(car(set));
      // A set inside the condition would survive in the result, so the rewriting gives up.
      if (mentions_sets(c)) return nullptr;
      node_ptr a = membership(env, l, cdr(car(set)));
      node_ptr rest = cdr(set);
      // A FAILURE at the end of the branches is kept, so a choice without a default does not gain
      // one.
      node_ptr b = a == nullptr ? nullptr : node_get_type(rest) == FAILURE ? rest : membership(env, l, rest);
      if (b == nullptr) return nullptr;
      auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      // With the same node type, x in (c ? 1 union 2 : 3) becomes c ? (x = 1 | x = 2) : x = 3.
      return NodeMgr_find_node(nodes, node_get_type(set), NodeMgr_find_node(nodes, COLON, c, a), b);
    }
    default:
      if (mentions_sets(set)) return nullptr;
      // Anything without a set in it is a single value, so membership in it is equality.
      return ExprMgr_equal(em, l, set, st);
  }
}

// The inclusion of the set expression `sub` in `set`: the conjunction of
// the memberships of its values, or null when one of them is no plain
// value or a range is too wide to be written out.
node_ptr inclusion(TarvoEnv_ptr env, node_ptr sub, node_ptr set)
{
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  switch (node_get_type(sub)) {
    case UNION: {
      node_ptr a = inclusion(env, car(sub), set);
      node_ptr b = a == nullptr ? nullptr : inclusion(env, cdr(sub), set);
      return b == nullptr ? nullptr : ExprMgr_and(em, a, b);
    }
    case TWODOTS: {
      node_ptr lo = car(sub);
      node_ptr hi = cdr(sub);
      if (lo == nullptr || hi == nullptr || node_get_type(lo) != NUMBER || node_get_type(hi) != NUMBER) return nullptr;
      const int a = node_get_int(lo);
      const int b = node_get_int(hi);
      // Two bounds cannot stand for a wide range here, since every value needs its own membership
      // test.
      if (b - a >= kRangeEqualities) return nullptr;
      auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      // Starting from true makes an empty range included in every set.
      node_ptr r = ExprMgr_true(em);
      for (int v = b; v >= a; --v) {
        node_ptr m = membership(env, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr), set);
        if (m == nullptr) return nullptr;
        r = ExprMgr_and(em, m, r);
      }
      return r;
    }
    default:
      // A conditional choice between sets on the left ends here with null; only unions and number
      // ranges are taken apart.
      if (mentions_sets(sub)) return nullptr;
      return membership(env, sub, set);
  }
}

node_ptr expand_sets(TarvoEnv_ptr env, node_ptr e, hash_ptr memo)
{
  // Formulas without sets come back as the same node and never enter the memo.
  if (e == nullptr || !mentions_sets(e)) return e;
  auto cached = (node_ptr)find_assoc(memo, e);
  if (cached != nullptr) return cached;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr r = e;
  switch (node_get_type(e)) {
    case SETIN: {
      // A set on the left is included in the right one.
      node_ptr m = mentions_sets(car(e)) ? inclusion(env, car(e), cdr(e)) : membership(env, car(e), cdr(e));
      // When the membership cannot be written out, the SETIN node stays as it was, and callers
      // have to cope with it.
      if (m != nullptr) r = m;
      break;
    }
    // Boolean and temporal connectives: their operands are formulas.
    case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR:
    case EX: case AX: case EF: case AF: case EG: case AG: case EU: case AU:
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE:
    case UNTIL: case SINCE: case RELEASES: case TRIGGERED:
      // Unary operators have a null right child, which comes back as null, so one line serves both
      // kinds.
      r = NodeMgr_find_node(nodes, node_get_type(e), expand_sets(env, car(e), memo), expand_sets(env, cdr(e), memo));
      break;
    // Other nodes, such as an equality between two terms, keep the sets inside them: their
    // operands are values and not formulas.
    default: break;
  }
  insert_assoc(memo, e, r);
  return r;
}

}  // namespace

// Looks for TWODOTS alone: UNION and SETIN are in the binary table, but arity stops the process on
// a range. Cegar_loop therefore asks this before it extracts the atoms of a fairness constraint.
bool cegar_mentions_ranges(node_ptr e)
{
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case TWODOTS: return true;
    case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
    case UWCONST: case SWCONST:
      return false;
    default: return cegar_mentions_ranges(car(e)) || cegar_mentions_ranges(cdr(e));
  }
}

node_ptr cegar_expand_set_membership(TarvoEnv_ptr env, node_ptr e)
{
  hash_ptr memo = new_assoc();
  node_ptr r = expand_sets(env, e, memo);
  free_assoc(memo);
  return r;
}

node_ptr abstract_property(CegarLoopCtx* ctx, node_ptr e)
{
  TarvoEnv_ptr cenv = ctx->concrete_env;
  TarvoEnv_ptr aenv = ctx->abstract_env;
  SymbTable_ptr cst = st_of(cenv);
  const int type = node_get_type(e);
  if (type == FAILURE) {
    ErrorMgr_warning_failure_node(ErrorMgr_of(cenv), e);
    ErrorMgr_tarvo_exit(ErrorMgr_of(cenv), 1);
  }
  if (is_atomic_predicate(cst, e)) {
    switch (type) {
      case FALSEEXP:
      case TRUEEXP:
        return E2E_port_node(cenv, aenv, e);
      case ATOM:
      case ARRAY:
      case DOT:
      case BIT:
        // A variable met as a formula stays itself in the abstract model. The test keeps a second
        // occurrence, or a later run on the same manager, from registering it twice.
        if (!AbstractionMgr_has_mirror(ctx->mgr, e)) AbstractionMgr_add_mirror(ctx->mgr, e);
        return E2E_port_node(cenv, aenv, e);
      default: {
        // Normalised before the lookup, because the manager is asked for, and given, the normal
        // form; every later query must use that form too.
        node_ptr p = MasterCompilePredicateNormaliser_normalise_expr(ctx->normaliser, e, true);
        // A predicate that reads inputs or next values has no value in a
        // state: its abstract variable is an input, tied to it on each step.
        // As a state variable the false INVARSPEC j != 3 | x != 2 of
        // Cegar.InvariantsOverInputsAndNextValues was proved.
        if (!AbstractionMgr_has_predicate(ctx->mgr, p)) {
          if (cegar_is_state_predicate(cst, p)) {
            AbstractionMgr_add_predicate(ctx->mgr, p);
          } else {
            AbstractionMgr_add_input_predicate(ctx->mgr, p);
          }
        }
        return AbstractionMgr_get_abstract_variable(ctx->mgr, p);
      }
    }
  }
  auto aem = (ExprMgr_ptr)TarvoEnv_get_value(aenv, ENV_EXPR_MANAGER);
  // The last branch of a CASE stands for its value alone. For c : a; TRUE : b the outer node has
  // the inner CASE as its rest, the inner one reduces to the abstraction of b, and the result is a
  // choice on c between the abstractions of a and b.
  if ((type == CASE || type == IFTHENELSE) && cdr(e) != nullptr && node_get_type(cdr(e)) == FAILURE) {
    if (node_get_type(car(car(e))) != TRUEEXP) {
      StreamMgr_print_error(StreamMgr_of(cenv), "at line %d CASE has no explicit default condition\n",
                            ErrorMgr_failure_get_lineno(ErrorMgr_of(cenv), cdr(e)));
    }
    return abstract_property(ctx, cdr(car(e)));
  }
  const int n = arity(e);
  node_ptr args[3] = {nullptr, nullptr, nullptr};
  if (n > 3) stop("abstract_property");
  // Goes from the last argument to the first, which fixes the order of registration: for x = 1 & y
  // = 2 the predicate on y is added before the one on x.
  for (int i = n - 1; i >= 0; --i) {
    node_ptr a = argument(e, i);
    args[i] = a == nullptr ? nullptr : abstract_property(ctx, a);
  }
  // The operands are already abstract, so the node is built with the abstract environment's
  // manager.
  return make_term(aem, type, args[0], args[1], args[2]);
}

node_ptr cegar_concretization(AbstractionMgr_ptr mgr, hash_ptr memo, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto cached = (node_ptr)find_assoc(memo, e);
  // Null means not yet seen, which is why a null result is not stored at the end.
  if (cached != nullptr) return cached;
  TarvoEnv_ptr cenv = AbstractionMgr_get_concrete_environment(mgr);
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  node_ptr r = nullptr;
  const int type = node_get_type(e);
  const bool mirror = AbstractionMgr_has_mirror(mgr, e);
  switch (type) {
    case ATOM:
    case ARRAY:
    case DOT:
      r = mirror ? E2E_port_node(aenv, cenv, e) : AbstractionMgr_get_predicate(mgr, e);
      break;
    case FAILURE:
    case FALSEEXP:
    case TRUEEXP:
      r = E2E_port_node(aenv, cenv, e);
      break;
    case BIT:
      // A bit can only be a mirror, since predicates are represented by whole variables.
      if (mirror) {
        r = E2E_port_node(aenv, cenv, e);
        break;
      }
      stop("cegar_concretization");
    case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case UWCONST: case SWCONST:
      // Numbers occur inside predicates, which the abstraction hides behind variables, so none is
      // expected in an abstract formula.
      stop("cegar_concretization");
    default: {
      // Rebuilds from the raw children in the concrete node manager, so COLON and list nodes pass
      // through without the type tables.
      node_ptr right = cegar_concretization(mgr, memo, cdr(e));
      node_ptr left = cegar_concretization(mgr, memo, car(e));
      r = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(cenv, ENV_NODE_MGR), type, left, right);
    }
  }
  if (r != nullptr) insert_assoc(memo, e, r);
  return r;
}

void debug_print_bdd_support(TarvoEnv_ptr env, bdd_handle b)
{
  if (b == nullptr) return;
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle support = bdd_support(dd, b);
  node_ptr e = BddEnc_bdd_to_expr(enc, support);
  // The expression is built before the support is released; the BDD passed in stays with the
  // caller.
  bdd_free(dd, support);
  StreamMgr_nprint_output(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                          "bdd support = %N\n", e);
}
