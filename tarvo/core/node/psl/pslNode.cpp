// PSL node interface: builders, recognisers and accessors over ordinary
// expression nodes, SERE shape tests, identifier comparison, SERE equality
// up to bracket wrappers, pruning and replicator value sets.
#include "tarvo/core/node/psl/pslNode.h"

#include <cstdio>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The null test comes before node_get_type, so the recognisers built on this answer false for a
// null node instead of dereferencing it.
inline bool has_op(PslNode_ptr e, int op) { return e != nullptr && node_get_type(e) == op; }

// Steps down through a chain of PSL_SEREBRACKETS wrappers that have content.
PslNode_ptr skip_brackets(PslNode_ptr e)
{
  while (has_op(e, PSL_SEREBRACKETS) && car(e) != nullptr) e = car(e);
  // A bracket with null content is returned as it stands, so a non-null argument never yields
  // null. For two brackets around r the result is r.
  return e;
}

// A repetition keeps its kind one level down: PSL_SEREREPEATED holds a PSL_STAR, PSL_PLUS or
// similar node on the left, which in turn holds the repeated expression, while the count sits on
// the right of the outer node.
bool is_repeated_of_kind(PslNode_ptr e, int kind)
{
  return has_op(e, PSL_SEREREPEATED) && has_op(car(e), kind);
}

// Content ops that star and plus elimination leave as place-holders.
bool is_hole(PslNode_ptr content)
{
  // Empty brackets have null content and do not count as a hole.
  if (content == nullptr) return false;
  const int op = node_get_type(content);
  return op == PSL_UNTIL_STRONG || op == PSL_X_STRONG || op == PSL_EVENTUALLY_STRONG;
}

// Shared walk of the three concat/fusion shape tests. `holes` makes a
// place-holder element fail; `concat_only` admits only ';' at this level
// (a bracket around a SERE then switches to the concat-fusion rule).
bool concat_shape(PslNode_ptr r, bool holes, bool concat_only)
{
  // Each pass checks the left operand by recursion and then moves on to the right one, so a
  // right-nested chain is walked without growing the stack. For {a};{b} over atoms, {a} is
  // accepted by the recursive call, the loop continues with {b}, and that answers true. A null
  // operand makes the whole shape fail.
  for (;;) {
    if (r == nullptr) return false;
    while (has_op(r, PSL_SEREBRACKETS)) {
      PslNode_ptr content = car(r);
      // A bracket around something that is not a SERE is a complete element and ends the walk
      // here. Empty brackets are accepted too, since null is neither a SERE nor a hole.
      if (!psl_node_is_sere(content)) return !(holes && is_hole(content));
      // In {a};{{b}:{c}} the fusion is reached through its own bracket, so it is judged by the
      // looser rule and passes. The same fusion as a direct operand of ';' fails the operator test
      // below.
      if (concat_only) return concat_shape(content, holes, false);
      r = content;
    }
    const int op = node_get_type(r);
    // This also rejects an element written without brackets, since its operator is neither concat
    // nor fusion.
    if (op != PSL_SERECONCAT && (concat_only || op != PSL_SEREFUSION)) return false;
    if (!concat_shape(car(r), holes, concat_only)) return false;
    r = cdr(r);
  }
}

// Appends the elements from left to right, opening concats nested on either side, also those
// inside one bracket: {a};{{b};{c}} gives {a}, {b}, {c}. A null operand is kept as an element of
// its own; the null test is needed because psl_node_sere_is_concat answers true for null.
void flatten_concat(PslNode_ptr e, std::vector<PslNode_ptr>& out)
{
  if (e != nullptr && psl_node_sere_is_concat(e)) {
    flatten_concat(psl_node_sere_concat_get_left(e), out);
    flatten_concat(psl_node_sere_concat_get_right(e), out);
  }
  else {
    out.push_back(e);
  }
}

// Being noreturn, this lets callers end a switch branch with it and give no return value.
[[noreturn]] void invalid_code(int line, const char* func)
{
  // Callers print their diagnostic to stdout first; flushing pushes it out before the program is
  // stopped.
  fflush(stdout);
  Utils_unreachable_code("pslNode.cpp", line, func);
}

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env)
{
  return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
}

}  // namespace

PslNode_ptr PslNode_convert_from_node_ptr(node_ptr expr) { return expr; }
node_ptr PslNode_convert_to_node_ptr(PslNode_ptr expr) { return expr; }

/* ------------------------------------------------------- building, raw access */

PslNode_ptr psl_new_node(NodeMgr_ptr mgr, PslOp op, PslNode_ptr left, PslNode_ptr right)
{
  // The operator is narrowed to 16 bits before the lookup, so operator codes must fit in an
  // unsigned short.
  return NodeMgr_find_node(mgr, (int)(unsigned short)op, left, right);
}

PslNode_ptr PslNode_new_context(NodeMgr_ptr mgr, PslNode_ptr context, PslNode_ptr expr)
{
  return psl_new_node(mgr, CONTEXT, context, expr);
}

PslOp psl_node_get_op(PslNode_ptr n) { return (PslOp)node_get_type(n); }
PslNode_ptr psl_node_get_left(PslNode_ptr n) { return car(n); }
PslNode_ptr psl_node_get_right(PslNode_ptr n) { return cdr(n); }
// The setters change the node in place, so the change shows through every other expression that
// holds the same node.
void psl_node_set_left(PslNode_ptr n, PslNode_ptr l) { setcar(n, l); }
void psl_node_set_right(PslNode_ptr n, PslNode_ptr r) { setcdr(n, r); }

PslNode_ptr psl_node_make_true(NodeMgr_ptr mgr) { return psl_new_node(mgr, TRUEEXP, nullptr, nullptr); }
PslNode_ptr psl_node_make_false(NodeMgr_ptr mgr) { return psl_new_node(mgr, FALSEEXP, nullptr, nullptr); }
bool psl_node_is_true(PslNode_ptr e) { return has_op(e, TRUEEXP); }
bool psl_node_is_false(PslNode_ptr e) { return has_op(e, FALSEEXP); }

PslNode_ptr psl_node_make_number(NodeMgr_ptr mgr, int value)
{
  // The integer is stored in the left child slot itself, so car of a NUMBER is a payload and must
  // not be followed as a node.
  return psl_new_node(mgr, NUMBER, NODE_FROM_INT(value), nullptr);
}
bool psl_node_is_number(PslNode_ptr e) { return has_op(e, NUMBER); }
int psl_node_number_get_value(PslNode_ptr e) { return NODE_TO_INT(car(e)); }
bool psl_node_is_word_number(PslNode_ptr e)
{
  return has_op(e, NUMBER_UNSIGNED_WORD) || has_op(e, NUMBER_SIGNED_WORD);
}

// Builds FAILURE(COLON(text, kind)). The text is a string manager entry cast to a node pointer and
// the kind is an encoded integer, so neither child of the COLON may be walked as a node. Treating
// FAILURE as a leaf keeps traversals away from them.
PslNode_ptr psl_node_make_failure(NodeMgr_ptr mgr, const char* message, int kind)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(mgr));
  UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr text = (node_ptr)UStringMgr_find_string(strings, message);
  return psl_new_node(mgr, FAILURE, psl_new_node(mgr, COLON, text, NODE_FROM_INT(kind)), nullptr);
}

// The layout is CASE(COLON(cond, then), next). The three getters below follow it without checks,
// so test with psl_node_is_case first.
PslNode_ptr psl_node_make_case(NodeMgr_ptr mgr, PslNode_ptr cond, PslNode_ptr then,
                               PslNode_ptr next)
{
  return psl_new_node(mgr, CASE, psl_new_node(mgr, COLON, cond, then), next);
}
bool psl_node_is_case(PslNode_ptr e) { return has_op(e, CASE) && has_op(car(e), COLON); }
PslNode_ptr psl_node_get_case_cond(PslNode_ptr e) { return car(car(e)); }
PslNode_ptr psl_node_get_case_then(PslNode_ptr e) { return cdr(car(e)); }
PslNode_ptr psl_node_get_case_next(PslNode_ptr e) { return cdr(e); }

// Same layout as CASE, with the else branch in the place of the next one.
bool psl_node_is_ite(PslNode_ptr e) { return has_op(e, PSL_ITE) && has_op(car(e), COLON); }
PslNode_ptr psl_node_get_ite_cond(PslNode_ptr e) { return car(car(e)); }
PslNode_ptr psl_node_get_ite_then(PslNode_ptr e) { return cdr(car(e)); }
PslNode_ptr psl_node_get_ite_else(PslNode_ptr e) { return cdr(e); }

bool psl_node_is_range(PslNode_ptr e) { return has_op(e, PSL_RANGE); }
PslNode_ptr psl_node_range_get_low(PslNode_ptr e) { return car(e); }
PslNode_ptr psl_node_range_get_high(PslNode_ptr e) { return cdr(e); }
bool psl_node_is_boolean_type(PslNode_ptr e) { return has_op(e, BOOLEAN); }
bool psl_node_is_infinite(PslNode_ptr e) { return has_op(e, PSL_INF); }
bool psl_node_is_id(PslNode_ptr e) { return has_op(e, DOT) || has_op(e, ATOM) || has_op(e, ARRAY); }

// Null counts as a leaf. Tree walks use this to stop before nodes whose children are encoded
// values.
bool psl_node_is_leaf(PslNode_ptr e)
{
  if (e == nullptr) return true;
  switch (node_get_type(e)) {
    case FAILURE:
    case FALSEEXP:
    case TRUEEXP:
    case ATOM:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      return true;
    default:
      return false;
  }
}

/* -------------------------------------------------------------------- SEREs */

bool psl_node_is_sere(PslNode_ptr e)
{
  if (e == nullptr) return false;
  const int op = node_get_type(e);
  // Membership is a range test on operator codes, so the SERE operators must stay contiguous
  // between these two, and a code placed between them becomes a SERE.
  return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
}

bool psl_node_is_serebrackets(PslNode_ptr e) { return has_op(e, PSL_SEREBRACKETS); }

PslNode_ptr psl_node_make_sere_propositional(NodeMgr_ptr mgr, PslNode_ptr e)
{
  return psl_new_node(mgr, PSL_SEREBRACKETS, e, nullptr);
}

// Removes every bracket layer, so both {a} and {{a}} give a. The first car is taken
// unconditionally, so the argument must be a non-null bracket node.
PslNode_ptr psl_node_sere_propositional_get_expr(PslNode_ptr e)
{
  PslNode_ptr res = car(e);
  while (has_op(res, PSL_SEREBRACKETS)) res = car(res);
  return res;
}

PslNode_ptr psl_node_make_sere_concat(NodeMgr_ptr mgr, PslNode_ptr r, PslNode_ptr s)
{
  return psl_new_node(mgr, PSL_SERECONCAT, r, s);
}

// The null right child of the outer node is the count, meaning a star without one.
// psl_node_sere_is_star_count tells the two forms apart by it.
PslNode_ptr psl_node_make_sere_star(NodeMgr_ptr mgr, PslNode_ptr r)
{
  return psl_new_node(mgr, PSL_SEREREPEATED, psl_new_node(mgr, PSL_STAR, r, nullptr), nullptr);
}

PslNode_ptr psl_node_sere_star_get_starred(PslNode_ptr e) { return car(car(e)); }

// The operator node holding both operands is wrapped in PSL_SERECOMPOUND, which is why the getters
// and the operator tests go through car(e) first.
PslNode_ptr psl_node_make_sere_compound(NodeMgr_ptr mgr, PslNode_ptr r, PslOp op, PslNode_ptr s)
{
  return psl_new_node(mgr, PSL_SERECOMPOUND, psl_new_node(mgr, op, r, s), nullptr);
}

PslNode_ptr psl_node_make_sere_2ampersand(NodeMgr_ptr mgr, PslNode_ptr r, PslNode_ptr s)
{
  return psl_node_make_sere_compound(mgr, r, PSL_2AMPERSAND, s);
}

bool psl_node_is_sere_compound_binary(PslNode_ptr e) { return has_op(e, PSL_SERECOMPOUND); }
PslNode_ptr psl_node_sere_compound_get_left(PslNode_ptr e) { return car(car(e)); }
PslNode_ptr psl_node_sere_compound_get_right(PslNode_ptr e) { return cdr(car(e)); }

bool psl_node_sere_is_2ampersand(PslNode_ptr e)
{
  return has_op(e, PSL_SERECOMPOUND) && has_op(car(e), PSL_2AMPERSAND);
}

// Looks through enclosing brackets, unlike psl_node_sere_is_2ampersand, which needs the compound
// node itself.
bool psl_node_sere_is_or(PslNode_ptr e)
{
  e = skip_brackets(e);
  return has_op(e, PSL_SERECOMPOUND) && has_op(car(e), OR);
}

bool psl_node_sere_is_repeated(PslNode_ptr e) { return has_op(e, PSL_SEREREPEATED); }
bool psl_node_sere_is_star(PslNode_ptr e) { return is_repeated_of_kind(e, PSL_STAR); }
bool psl_node_sere_is_stareq(PslNode_ptr e) { return is_repeated_of_kind(e, PSL_STAREQ); }
bool psl_node_sere_is_starminusgt(PslNode_ptr e) { return is_repeated_of_kind(e, PSL_STARMINUSGT); }
bool psl_node_sere_is_plus(PslNode_ptr e) { return is_repeated_of_kind(e, PSL_PLUS); }
bool psl_node_sere_is_star_count(PslNode_ptr e) { return psl_node_sere_is_star(e) && cdr(e) != nullptr; }

// A count that is a range or another expression answers false; it must be a literal NUMBER,
// because its value is read from the payload.
bool psl_node_sere_is_star_count_zero(PslNode_ptr e)
{
  return psl_node_sere_is_star(e) && psl_node_is_number(cdr(e)) &&
         psl_node_number_get_value(cdr(e)) == 0;
}

PslNode_ptr psl_node_sere_star_get_count(PslNode_ptr e) { return cdr(e); }
PslNode_ptr psl_node_sere_repeated_get_count(PslNode_ptr e) { return cdr(e); }

// Accepts a bracketed repetition, whereas the operator and count getters read the node directly
// and need it unwrapped. The result is null for a standalone star or plus.
PslNode_ptr psl_node_sere_repeated_get_expr(PslNode_ptr e)
{
  e = skip_brackets(e);
  return car(car(e));
}

PslOp psl_node_sere_repeated_get_op(PslNode_ptr e) { return psl_node_get_op(car(e)); }

bool psl_node_sere_is_standalone_star(PslNode_ptr e)
{
  return psl_node_sere_is_star(e) && car(car(e)) == nullptr;
}

bool psl_node_sere_is_standalone_plus(PslNode_ptr e)
{
  return psl_node_sere_is_plus(e) && car(car(e)) == nullptr;
}

// Null answers true, so loops over this test need their own null check. One bracket layer is
// looked through; a concat under two brackets is not recognised.
bool psl_node_sere_is_concat(PslNode_ptr e)
{
  if (e == nullptr) return true;
  return has_op(e, PSL_SERECONCAT) || (has_op(e, PSL_SEREBRACKETS) && has_op(car(e), PSL_SERECONCAT));
}

bool psl_node_sere_is_fusion(PslNode_ptr e)
{
  if (e == nullptr) return true;
  return has_op(e, PSL_SEREFUSION) || (has_op(e, PSL_SEREBRACKETS) && has_op(car(e), PSL_SEREFUSION));
}

namespace {
// Removes exactly one layer, matching what the concat and fusion tests accept, so that the getters
// below find the operands of whatever those tests recognised.
PslNode_ptr unwrap_once(PslNode_ptr e) { return has_op(e, PSL_SEREBRACKETS) ? car(e) : e; }
}  // namespace

PslNode_ptr psl_node_sere_concat_get_left(PslNode_ptr e) { return e == nullptr ? nullptr : car(unwrap_once(e)); }
PslNode_ptr psl_node_sere_concat_get_right(PslNode_ptr e) { return e == nullptr ? nullptr : cdr(unwrap_once(e)); }
PslNode_ptr psl_node_sere_fusion_get_left(PslNode_ptr e) { return e == nullptr ? nullptr : car(unwrap_once(e)); }
PslNode_ptr psl_node_sere_fusion_get_right(PslNode_ptr e) { return e == nullptr ? nullptr : cdr(unwrap_once(e)); }

// Without the null check the loop would spin forever on a null operand, as null passes the concat
// test and its left part is null again. The result is null if the leftmost operand is absent.
PslNode_ptr psl_node_sere_concat_get_leftmost(PslNode_ptr e)
{
  while (e != nullptr && psl_node_sere_is_concat(e)) e = psl_node_sere_concat_get_left(e);
  return e;
}

PslNode_ptr psl_node_sere_concat_get_rightmost(PslNode_ptr e)
{
  while (e != nullptr && psl_node_sere_is_concat(e)) e = psl_node_sere_concat_get_right(e);
  return e;
}

// Works on the flattened element list, so the first element is dropped however the concats are
// nested. With fewer than two elements nothing remains and the result is null.
PslNode_ptr psl_node_sere_concat_cut_leftmost(NodeMgr_ptr mgr, PslNode_ptr e)
{
  std::vector<PslNode_ptr> elems;
  flatten_concat(e, elems);
  if (elems.size() < 2) return nullptr;
  PslNode_ptr res = elems.back();
  // Rebuilds to the right from the last element, leaving out index 0. For a, b, c it starts with
  // c, handles i = 1 to get b;c, and stops. With two elements the body does not run and the second
  // is returned alone.
  for (size_t i = elems.size() - 1; i-- > 1;) res = psl_node_make_sere_concat(mgr, elems[i], res);
  return res;
}

bool psl_node_sere_is_concat_fusion(PslNode_ptr e) { return concat_shape(e, false, false); }
bool psl_node_sere_is_concat_fusion_holes_free(PslNode_ptr e) { return concat_shape(e, true, false); }
bool psl_node_sere_is_concat_holes_free(PslNode_ptr e) { return concat_shape(e, true, true); }

// A propositional expression counts only when some bracket layer directly holds it: {a} and {{a}}
// answer true, a bare a answers false because the loop is not entered.
bool psl_node_sere_is_propositional(PslNode_ptr e)
{
  while (has_op(e, PSL_SEREBRACKETS)) {
    if (PslNode_is_propositional(car(e))) return true;
    e = car(e);
  }
  return false;
}

bool psl_node_sere_is_trans_propositional(PslNode_ptr e)
{
  while (has_op(e, PSL_SEREBRACKETS)) {
    if (PslNode_is_trans_propositional(car(e))) return true;
    e = car(e);
  }
  return false;
}

// The star may itself be bracketed, but the starred part must be a bracketed propositional
// expression. A standalone star has no starred part and is refused.
bool psl_node_is_propstar(PslNode_ptr e)
{
  e = skip_brackets(e);
  if (!psl_node_sere_is_star(e)) return false;
  PslNode_ptr starred = car(car(e));
  return starred != nullptr && psl_node_sere_is_propositional(starred);
}

/* ---------------------------------------- suffix implications, next, lists */

bool psl_node_is_suffix_implication(PslNode_ptr e)
{
  return has_op(e, PSL_SUFFIX_OVERLAP) || has_op(e, PSL_SUFFIX_NONOVERLAP);
}
// The right child of the implication encodes its strength: null for weak, a NOT node for strong.
// Premise and consequence share a pair node on the left.
bool psl_node_is_suffix_implication_weak(PslNode_ptr e)
{
  return psl_node_is_suffix_implication(e) && cdr(e) == nullptr;
}
bool psl_node_is_suffix_implication_strong(PslNode_ptr e)
{
  return psl_node_is_suffix_implication(e) && has_op(cdr(e), NOT);
}
PslNode_ptr psl_node_suffix_implication_get_premise(PslNode_ptr e) { return car(car(e)); }
PslNode_ptr psl_node_suffix_implication_get_consequence(PslNode_ptr e) { return cdr(car(e)); }

// The when and condition parts are packed into a COLON on the right. Nodes with no such pair are
// also valid for the getters, which then return null for both parts.
PslNode_ptr psl_node_make_extended_next(NodeMgr_ptr mgr, PslOp op, PslNode_ptr expr,
                                        PslNode_ptr when, PslNode_ptr cond)
{
  return psl_new_node(mgr, op, expr, psl_new_node(mgr, COLON, when, cond));
}

bool psl_node_is_extended_next(PslNode_ptr e)
{
  if (e == nullptr) return false;
  const int op = node_get_type(e);
  // The first part is a range test, so the operators from PSL_NEXT_EVENT_A_STRONG to PSL_NEXT must
  // keep contiguous codes. The X operators are named separately.
  return (op >= PSL_NEXT_EVENT_A_STRONG && op <= PSL_NEXT) || op == PSL_X_STRONG || op == PSL_X;
}

PslNode_ptr psl_node_extended_next_get_expr(PslNode_ptr e) { return car(e); }
PslNode_ptr psl_node_extended_next_get_when(PslNode_ptr e) { return cdr(e) == nullptr ? nullptr : car(cdr(e)); }
PslNode_ptr psl_node_extended_next_get_condition(PslNode_ptr e)
{
  return cdr(e) == nullptr ? nullptr : cdr(cdr(e));
}

PslNode_ptr psl_node_make_cons(NodeMgr_ptr mgr, PslNode_ptr elem, PslNode_ptr next)
{
  return psl_new_node(mgr, CONS, elem, next);
}
// Goes through NodeMgr_new_node instead of the lookup used by psl_node_make_cons. The value set
// code needs cells of its own, because it relinks them in place and frees them on failure.
PslNode_ptr psl_node_make_cons_new(NodeMgr_ptr mgr, PslNode_ptr elem, PslNode_ptr next)
{
  return NodeMgr_new_node(mgr, CONS, elem, next);
}
bool psl_node_is_cons(PslNode_ptr e) { return has_op(e, CONS); }
PslNode_ptr psl_node_cons_get_element(PslNode_ptr e) { return car(e); }
PslNode_ptr psl_node_cons_get_next(PslNode_ptr e) { return cdr(e); }

// Relinks the cells in place and allocates nothing. The old head becomes the tail, so the argument
// must not be used as the full list afterwards, and no other expression may depend on these cells.
PslNode_ptr psl_node_cons_reverse(PslNode_ptr e)
{
  PslNode_ptr prev = nullptr;
  while (e != nullptr) {
    PslNode_ptr next = cdr(e);
    setcdr(e, prev);
    prev = e;
    e = next;
  }
  return prev;
}

/* --------------------------------------------- replicators and identifiers */

bool psl_node_is_repl_prop(PslNode_ptr e) { return has_op(e, PSL_REPLPROP); }
PslNode_ptr psl_node_repl_prop_get_replicator(PslNode_ptr e) { return car(e); }
PslNode_ptr psl_node_repl_prop_get_property(PslNode_ptr e) { return cdr(e); }

// The expected layout is FORALL or FORANY with the identifier on the left and SETIN(range, value
// set) on the right. The getters below rely on that SETIN being present.
bool psl_node_is_replicator(PslNode_ptr e)
{
  return (has_op(e, PSL_FORALL) || has_op(e, PSL_FORANY)) && has_op(cdr(e), SETIN);
}
PslNode_ptr psl_node_get_replicator_id(PslNode_ptr r) { return car(r); }
PslNode_ptr psl_node_get_replicator_range(PslNode_ptr r) { return car(cdr(r)); }
PslNode_ptr psl_node_get_replicator_value_set(PslNode_ptr r) { return cdr(cdr(r)); }
// Anything other than PSL_FORALL gives OR, so callers should check for a replicator first.
PslOp psl_node_get_replicator_join_op(PslNode_ptr r) { return has_op(r, PSL_FORALL) ? AND : OR; }

// Expands a replicator's value set into a new CONS list of single values: BOOLEAN becomes the two
// truth constants, a numeric range becomes its numbers, and atoms, numbers and DOT names are taken
// over unchanged. Duplicates are kept, and an empty set gives null.
PslNode_ptr psl_node_get_replicator_normalized_value_set(TarvoEnv_ptr env, PslNode_ptr r)
{
  NodeMgr_ptr mgr = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);

  if (psl_node_get_replicator_range(r) != nullptr) {
    StreamMgr_print_error(streams,
                          "psl_node_get_replicator_normalized_value_set: Replicator range not yet "
                          "handled.\n");
    ErrorMgr_error_psl_not_supported_feature(errors);
  }

  PslNode_ptr set = psl_node_get_replicator_value_set(r);
  PslNode_ptr truth = psl_node_make_true(mgr);
  PslNode_ptr falsity = psl_node_make_false(mgr);
  // BOOLEAN as the whole set is not a list, so it must be handled before the loop starts reading
  // elements. The result is FALSE followed by TRUE.
  if (psl_node_is_boolean_type(set)) {
    return psl_node_make_cons_new(mgr, falsity, psl_node_make_cons_new(mgr, truth, nullptr));
  }

  // Built at the front, reversed at the end; a failure releases the cells.
  PslNode_ptr res = nullptr;
  auto add = [&](PslNode_ptr v) { res = psl_node_make_cons_new(mgr, v, res); };
  // The list is freed before the error is raised, since res is the only handle to its cells and is
  // not reset afterwards.
  auto refuse = [&]() {
    free_list(mgr, res);
    ErrorMgr_error_psl_not_supported_feature(errors);
  };
  for (PslNode_ptr it = set; it != nullptr; it = psl_node_cons_get_next(it)) {
    PslNode_ptr v = psl_node_cons_get_element(it);
    // A null element takes code 0 so that it can be tested and printed like an operator without
    // reading the node.
    const int op = v == nullptr ? 0 : node_get_type(v);
    if (op == BOOLEAN) {
      add(truth);
      add(falsity);
    }
    else if (op == ATOM || op == NUMBER || op == DOT) {
      add(v);
    }
    else if (op == PSL_RANGE) {
      PslNode_ptr low = psl_node_range_get_low(v), high = psl_node_range_get_high(v);
      // The bounds must be literal numbers, as their values are read from the payload just below.
      if (!psl_node_is_number(low) || !psl_node_is_number(high)) {
        free_list(mgr, res);
        ErrorMgr_error_psl_not_supported_feature_next_number(errors);
      }
      const int l = psl_node_number_get_value(low), h = psl_node_number_get_value(high);
      if (h < l) {
        free_list(mgr, res);
        StreamMgr_nprint_error(streams, wff_printer(env), "Error in: %N\n", v);
        ErrorMgr_error_invalid_numeric_value(errors, h,
                                             "Range with high bound greater than low bound.");
      }
      // Both bounds are included: 2..4 adds 2, 3 and 4, and 3..3 adds 3 alone. Leaving on equality
      // before the increment keeps j from overflowing when the high bound is the largest int.
      for (int j = l;; ++j) {
        add(psl_node_make_number(mgr, j));
        if (j == h) break;
      }
    }
    else {
      StreamMgr_print_error(streams,
                            "psl_node_get_replicator_normalized_value_set: expression not "
                            "supported \"%d\"\n",
                            op);
      refuse();
    }
  }
  return psl_node_cons_reverse(res);
}

bool psl_node_is_num_equal(PslNode_ptr a, PslNode_ptr b)
{
  return psl_node_is_number(a) && psl_node_is_number(b) &&
         psl_node_number_get_value(a) == psl_node_number_get_value(b);
}

// Compares two identifiers part by part, recursing into the left child of DOT and ARRAY and
// looping on the right one. Different operators give false, but two nodes of the same unsupported
// operator stop the program, so array indices must be numbers or identifiers.
bool psl_node_is_id_equal(PslNode_ptr a, PslNode_ptr b)
{
  for (;;) {
    // Absent parts (a DOT without prefix, as in context forms) match each other.
    if (a == nullptr || b == nullptr) return a == b;
    const int op = node_get_type(a);
    if (op != node_get_type(b)) return false;
    switch (op) {
      case ATOM:
        // Names are compared by address and not by characters, so equal names must be represented
        // by the same string entry.
        return car(a) == car(b);
      case NUMBER:
        return psl_node_is_num_equal(a, b);
      case ARRAY:
        if (!psl_node_is_id_equal(car(a), car(b))) return false;
        a = cdr(a);
        b = cdr(b);
        break;
      case DOT:
        if (!psl_node_is_id_equal(car(a), car(b))) return false;
        if (cdr(a) == nullptr && cdr(b) == nullptr) return true;
        a = cdr(a);
        b = cdr(b);
        break;
      default:
        fprintf(stdout, "psl_node_is_id_equal: operator type not supported \"%d\"\n", op);
        invalid_code(__LINE__, __func__);
    }
  }
}

// Puts an empty prefix under the innermost name on the left spine: a becomes DOT(null, a), and
// DOT(a, b) becomes DOT(DOT(null, a), b).
PslNode_ptr psl_node_context_to_main_context(NodeMgr_ptr mgr, PslNode_ptr id)
{
  if (id == nullptr) return nullptr;
  const int op = node_get_type(id);
  switch (op) {
    case ATOM:
      return psl_new_node(mgr, DOT, nullptr, id);
    case DOT:
    case ARRAY:
      // Right children, such as an index or member name, are kept as they are. A DOT that already
      // has a null prefix comes back with the same parts, because the recursion returns null for
      // null.
      return psl_new_node(mgr, op, psl_node_context_to_main_context(mgr, car(id)), cdr(id));
    default:
      fprintf(stdout, "psl_node_context_to_mainc_ontext: undefined token \"%d\"\n", op);
      invalid_code(__LINE__, __func__);
  }
}

// Peels brackets from either side until both point to the same node. With r a concat, {{r}} equals
// r, while {a} and a differ because a bracket around a propositional expression is significant.
// Brackets deeper inside operands are not peeled.
bool psl_node_is_equal(PslNode_ptr a, PslNode_ptr b)
{
  while (a != b) {
    if (a == nullptr || b == nullptr) return false;
    // Two distinct propositional nodes are unequal at once, without comparing their contents;
    // equality here rests on node identity.
    if (PslNode_is_propositional(a) && PslNode_is_propositional(b)) return false;
    if (has_op(a, PSL_SEREBRACKETS) && !PslNode_is_propositional(car(a))) {
      a = car(a);
    }
    else if (has_op(b, PSL_SEREBRACKETS) && !PslNode_is_propositional(car(b))) {
      b = car(b);
    }
    else {
      return false;
    }
  }
  return true;
}

// Removes p from t and returns the remaining expression, or null when t itself matches. Matching
// uses psl_node_is_equal, so extra brackets around a SERE do not hide it.
PslNode_ptr psl_node_prune(NodeMgr_ptr mgr, PslNode_ptr t, PslNode_ptr p)
{
  if (t == nullptr) return nullptr;
  if (psl_node_is_equal(t, p)) return nullptr;
  // Leaves keep payloads (names, integers) in their children: never descend.
  if (psl_node_is_leaf(t) || psl_node_sere_is_propositional(t)) return t;
  // When one child matches, the operator goes with it and the other child takes its place. Pruning
  // {b} from ({a};{b});{c} turns the inner concat into {a}, and the outer one is rebuilt as
  // {a};{c}.
  if (psl_node_is_equal(car(t), p)) return cdr(t);
  if (psl_node_is_equal(cdr(t), p)) return car(t);
  PslNode_ptr right = psl_node_prune(mgr, cdr(t), p);
  PslNode_ptr left = psl_node_prune(mgr, car(t), p);
  // The original node is left untouched; the result is requested from the manager with the pruned
  // children, so other holders of t see no change.
  return psl_new_node(mgr, psl_node_get_op(t), left, right);
}
