// SERE elimination: repetition counts are expanded, unbounded repetitions
// become holes, suffix implications become disjunctions with fusion or
// concatenation, the SERE conjunctions and fusion are eliminated, SERE
// disjunctions are distributed outwards, and the remaining chains of
// elements are turned into formulas over AND, X!, until! and eventually!.
// Trees are rebuilt through the node manager (shared nodes); nothing is
// modified in place.
#include "tarvo/core/parser/psl/pslSere.h"

#include <cstdio>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Null-safe on purpose: callers pass the result of car or cdr straight in, and an absent node
// simply fails the test.
inline bool has_op(PslNode_ptr e, int op) { return e != nullptr && node_get_type(e) == op; }

NodeMgr_ptr mgr_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

PslNode_ptr mk(TarvoEnv_ptr env, int op, PslNode_ptr l, PslNode_ptr r)
{
  return psl_new_node(mgr_of(env), (PslOp)op, l, r);
}

// Leaves and identifiers keep payloads in their children: never rebuilt.
bool is_atomic(PslNode_ptr e) { return psl_node_is_leaf(e) || psl_node_is_id(e); }

// A bracket around a non-SERE content: one element of a chain.
bool is_element(PslNode_ptr e) { return has_op(e, PSL_SEREBRACKETS) && !psl_node_is_sere(car(e)); }

// Steps through brackets that wrap a SERE (not through element brackets).
PslNode_ptr skip_sere_brackets(PslNode_ptr e)
{
  while (has_op(e, PSL_SEREBRACKETS) && psl_node_is_sere(car(e))) e = car(e);
  // Stops at an element bracket, so the boundary that marks one step of a chain survives. A
  // content such as {{a};{b}} comes back as the bare concatenation.
  return e;
}

// Unlike skip_sere_brackets this also opens element brackets, so {a} yields a. It is for callers
// that need the content and not the step boundary. A bracket without content is returned itself,
// so a non-null argument never gives null.
PslNode_ptr skip_all_brackets(PslNode_ptr e)
{
  while (has_op(e, PSL_SEREBRACKETS) && car(e) != nullptr) e = car(e);
  return e;
}

PslNode_ptr element(TarvoEnv_ptr env, PslNode_ptr content) { return mk(env, PSL_SEREBRACKETS, content, nullptr); }
PslNode_ptr concat(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr s) { return mk(env, PSL_SERECONCAT, r, s); }
PslNode_ptr sere_or(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr s)
{
  return psl_node_make_sere_compound(mgr_of(env), r, OR, s);
}

// first(r): the leftmost element; last(r): the rightmost one.
PslNode_ptr psl_node_sere_get_leftmost(PslNode_ptr r)
{
  while (r != nullptr && !is_element(r)) r = car(r);
  return r;
}

// Brackets hold their content in car, so they are passed through car, while a binary operator is
// followed to its right operand in cdr. Taking cdr of a bracket would lose the chain. Null comes
// back when the path ends without an element.
PslNode_ptr psl_node_sere_get_rightmost(PslNode_ptr r)
{
  while (r != nullptr && !is_element(r)) r = has_op(r, PSL_SEREBRACKETS) ? car(r) : cdr(r);
  return r;
}

// rest(r) and init(r): r without its first (last) element, NULL when r has a
// single element. The element is cut along the very path psl_node_sere_get_leftmost (_rightmost)
// takes, so a repeated element elsewhere in the chain is left alone; brackets
// around SEREs on that path are dropped.
PslNode_ptr rest_of(TarvoEnv_ptr env, PslNode_ptr r)
{
  if (r == nullptr || is_element(r)) return nullptr;
  if (has_op(r, PSL_SEREBRACKETS)) return rest_of(env, car(r));
  // For ({a};{b});{c} the left operand gives {b}, so the result is {b};{c}. A null from the left
  // means that operand was just the first element; its operator then goes with it and the right
  // operand is what remains.
  PslNode_ptr left = rest_of(env, car(r));
  if (left == nullptr) return cdr(r);
  return mk(env, node_get_type(r), left, cdr(r));
}

// Mirror image of rest_of along the right-hand path: {a};({b};{c}) gives {a};{b}, and {a};{b}
// gives {a}.
PslNode_ptr init_of(TarvoEnv_ptr env, PslNode_ptr r)
{
  if (r == nullptr || is_element(r)) return nullptr;
  if (has_op(r, PSL_SEREBRACKETS)) return init_of(env, car(r));
  PslNode_ptr right = init_of(env, cdr(r));
  if (right == nullptr) return car(r);
  return mk(env, node_get_type(r), car(r), right);
}

PslNode_ptr content_first(PslNode_ptr r) { return car(psl_node_sere_get_leftmost(r)); }
PslNode_ptr content_last(PslNode_ptr r) { return car(psl_node_sere_get_rightmost(r)); }

// {content(first(r)) & content(first(s))}
PslNode_ptr join_heads(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr s)
{
  return element(env, mk(env, AND, content_first(r), content_first(s)));
}

// r followed by s, either of which may be absent.
PslNode_ptr concat_opt(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr s)
{
  // rest_of and init_of return null for a single element, so their results can be passed here
  // directly without building a concatenation that has a null operand.
  if (r == nullptr) return s;
  if (s == nullptr) return r;
  return concat(env, r, s);
}

// The holes: {p until! p} and {eventually!}.
PslNode_ptr plus_hole(TarvoEnv_ptr env, PslNode_ptr repeated)
{
  // The repeated p becomes "p until! p": p holds on each step up to a last one where p holds too.
  // What follows the repetition is later added to the right operand by
  // psl_node_insert_inside_holes, which ties it to that last step.
  PslNode_ptr p = psl_node_sere_propositional_get_expr(repeated);
  return element(env, mk(env, PSL_UNTIL_STRONG, p, p));
}

// The null operand marks the hole as unfilled. psl_node_insert_inside_holes recognises exactly
// this shape and puts the continuation there.
PslNode_ptr any_hole(TarvoEnv_ptr env) { return element(env, mk(env, PSL_EVENTUALLY_STRONG, nullptr, nullptr)); }

bool is_concat_or_fusion(PslNode_ptr e) { return has_op(e, PSL_SERECONCAT) || has_op(e, PSL_SEREFUSION); }

// The count of a repetition sits in cdr; null there means unbounded. A star that still carries a
// count is therefore not touched by the star elimination.
bool is_uncounted_star(PslNode_ptr e) { return psl_node_sere_is_star(e) && cdr(e) == nullptr; }

// A star over a propositional element; returns the element.
PslNode_ptr propstar_element(PslNode_ptr e)
{
  // Null is the answer both for a star with no operand, which is_standalone_star handles, and for
  // a star over a longer SERE, which cannot be expressed as "p until! p".
  e = skip_all_brackets(e);
  if (!is_uncounted_star(e)) return nullptr;
  PslNode_ptr starred = car(car(e));
  return starred != nullptr && psl_node_sere_is_propositional(starred) ? starred : nullptr;
}

bool is_standalone_star(PslNode_ptr e)
{
  e = skip_sere_brackets(e);
  return is_uncounted_star(e) && car(car(e)) == nullptr;
}

bool is_standalone_plus(PslNode_ptr e) { return psl_node_sere_is_standalone_plus(skip_sere_brackets(e)); }

// A side of "&" or "&&" that the direct elimination accepts.
bool is_simple_side(PslNode_ptr e)
{
  return psl_node_sere_is_propositional(e) || psl_node_sere_is_concat_holes_free(e);
}

[[noreturn]] void bare_false_side(int line, const char* func)
{
  // Control does not come back from the next call, so buffered standard output is written out
  // first.
  fflush(stdout);
  Utils_unreachable_code("pslConv.cpp", line, func);
}

}  // namespace

/* ---------------------------------------------------------- repetitions */

PslNode_ptr psl_node_sere_remove_star_count(TarvoEnv_ptr env, PslNode_ptr p)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (has_op(p, PSL_SEREBRACKETS)) {
    // Brackets around SEREs carry no meaning; an element stays as it is.
    if (psl_node_is_sere(car(p)) && !psl_node_sere_is_propositional(p))
      return psl_node_sere_remove_star_count(env, car(p));
    return p;
  }
  if (psl_node_sere_is_repeated(p)) {
    PslNode_ptr count = cdr(p);
    // Only a star with a literal number is expanded. Other repetitions, and counts of zero or
    // less, are returned as they are, count included.
    if (!psl_node_sere_is_star(p) || !psl_node_is_number(count)) return p;
    const int n = psl_node_number_get_value(count);
    if (n <= 0) return p;
    PslNode_ptr starred = car(car(p));
    // A star without operand repeats an arbitrary step, so [*3] expands to three {true} elements.
    PslNode_ptr r = starred == nullptr ? element(env, psl_node_make_true(mgr_of(env)))
                                       : psl_node_sere_remove_star_count(env, starred);
    PslNode_ptr res = r;
    // Builds the chain to the right: for n = 3, res goes from r to r;r to r;(r;r). The same node r
    // is used at each position, which works because trees are not modified in place.
    for (int i = 1; i < n; ++i) res = concat(env, r, res);
    return res;
  }
  return mk(env, node_get_type(p), psl_node_sere_remove_star_count(env, car(p)),
            psl_node_sere_remove_star_count(env, cdr(p)));
}

// Cuts unbounded stars from the right end of a concatenation, where matching zero repetitions is
// enough. Null means that nothing is left; *changed is set whenever something was cut and is
// otherwise left alone, so callers must initialise it.
PslNode_ptr psl_node_sere_remove_trailing_star(TarvoEnv_ptr env, PslNode_ptr p, bool* changed)
{
  if (p == nullptr) return nullptr;
  if (has_op(p, PSL_SEREBRACKETS) && psl_node_is_sere(car(p)))
    return psl_node_sere_remove_trailing_star(env, car(p), changed);
  if (is_uncounted_star(p)) {
    *changed = true;
    return nullptr;
  }
  if (has_op(p, PSL_SERECONCAT)) {
    // A separate flag is needed because *changed may already be true from earlier work, while here
    // it must tell whether this right operand was shortened. If not, p is returned as the same
    // node.
    bool dropped = false;
    PslNode_ptr s = psl_node_sere_remove_trailing_star(env, cdr(p), &dropped);
    if (!dropped) return p;
    *changed = true;
    // The whole right operand vanished, so the left one is now the end and may itself finish in a
    // star: ({a};[*]);[*] is reduced to {a}.
    if (s == nullptr) return psl_node_sere_remove_trailing_star(env, car(p), changed);
    return concat(env, car(p), s);
  }
  return p;
}

// Replaces an unbounded star by a choice between zero repetitions, where the star disappears, and
// one or more, where a hole stands for it. `top` says that nothing follows p in the enclosing
// chain; only then may a trailing star be dropped. Null is returned when p consisted of nothing
// else.
PslNode_ptr psl_node_sere_remove_star(TarvoEnv_ptr env, PslNode_ptr p, bool top, bool* changed)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (top) {
    p = psl_node_sere_remove_trailing_star(env, p, changed);
    if (p == nullptr) return nullptr;
  }
  const int op = node_get_type(p);

  if (op == PSL_SERECONCAT) {
    PslNode_ptr r = car(p), s = cdr(p);
    if (is_standalone_star(s)) {
      PslNode_ptr r1 = psl_node_sere_remove_star(env, r, false, changed);
      *changed = true;
      return sere_or(env, r1, concat(env, r1, any_hole(env)));
    }
    // For example, in ({a};{b}[*]);{c} the star is not at the end of the whole chain. The left
    // operand becomes {a} | {a};{b until! b}, and {c} stays outside the disjunction until
    // psl_node_sere_distrib_disj moves it in.
    if (PslNode_ptr e = propstar_element(s)) {
      PslNode_ptr r1 = psl_node_sere_remove_star(env, r, false, changed);
      *changed = true;
      return sere_or(env, r1, concat(env, r1, plus_hole(env, e)));
    }
    // The same choice for a star on the left: [*];s becomes s | {eventually!};s.
    if (is_standalone_star(r)) {
      PslNode_ptr s1 = psl_node_sere_remove_star(env, s, false, changed);
      *changed = true;
      return sere_or(env, s1, concat(env, any_hole(env), s1));
    }
    if (PslNode_ptr e = propstar_element(r)) {
      PslNode_ptr s1 = psl_node_sere_remove_star(env, s, false, changed);
      *changed = true;
      return sere_or(env, s1, concat(env, plus_hole(env, e), s1));
    }
  }

  if (op == PSL_SERECOMPOUND) {
    PslNode_ptr inner = car(p);
    PslNode_ptr l = psl_node_sere_remove_star(env, car(inner), top, changed);
    PslNode_ptr r = psl_node_sere_remove_star(env, cdr(inner), top, changed);
    if (l == nullptr) return r;
    if (r == nullptr) return l;
    return psl_node_make_sere_compound(mgr_of(env), l, psl_node_get_op(inner), r);
  }

  // The left operand of a concatenation or fusion is followed by the right one, so a star at its
  // end is not trailing and must not be dropped.
  const bool left_top = is_concat_or_fusion(p) ? false : top;
  PslNode_ptr l = psl_node_sere_remove_star(env, car(p), left_top, changed);
  PslNode_ptr r = psl_node_sere_remove_star(env, cdr(p), top, changed);
  // A bracket whose SERE vanished (a dropped trailing star) vanishes too.
  if (op == PSL_SEREBRACKETS && l == nullptr) return nullptr;
  return mk(env, op, l, r);
}

// A final [+] asks for at least one more step of any kind, so a single {true} replaces it:
// {a};({b};[+]) becomes {a};({b};{true}). Without such a plus the argument comes back as the same
// node, brackets included.
PslNode_ptr psl_node_sere_remove_trailing_plus(TarvoEnv_ptr env, PslNode_ptr p)
{
  PslNode_ptr q = skip_sere_brackets(p);
  if (!has_op(q, PSL_SERECONCAT)) return p;
  PslNode_ptr s = cdr(q);
  if (is_standalone_plus(s)) return concat(env, car(q), element(env, psl_node_make_true(mgr_of(env))));
  PslNode_ptr s1 = psl_node_sere_remove_trailing_plus(env, s);
  // Pointer comparison suffices, since the recursive call returns its own argument when it found
  // nothing to replace.
  return s1 == s ? p : concat(env, car(q), s1);
}

PslNode_ptr psl_node_sere_remove_plus(TarvoEnv_ptr env, PslNode_ptr p, bool top)
{
  if (p == nullptr || is_atomic(p)) return p;
  // As with stars, `top` limits the {true} shortcut to the end of the chain. A plus elsewhere
  // needs a hole, because what follows has to be attached to its last step.
  if (top) {
    p = psl_node_sere_remove_trailing_plus(env, p);
    if (is_standalone_plus(p)) return element(env, psl_node_make_true(mgr_of(env)));
  }
  if (psl_node_sere_is_plus(p)) {
    PslNode_ptr repeated = car(car(p));
    if (repeated == nullptr) return any_hole(env);
    if (psl_node_sere_is_propositional(repeated)) return plus_hole(env, repeated);
  }
  const int op = node_get_type(p);
  const bool left_top = is_concat_or_fusion(p) ? false : top;
  return mk(env, op, psl_node_sere_remove_plus(env, car(p), left_top),
            psl_node_sere_remove_plus(env, cdr(p), top));
}

/* --------------------------------------------------- suffix implications */

namespace {

// The disjunction-free alternatives of a premise: r1 | r2 is split and every
// other SERE operator combines the alternatives of its operands.
void premise_alternatives(TarvoEnv_ptr env, PslNode_ptr r, std::vector<PslNode_ptr>& out)
{
  // Brackets around SEREs are dropped on the way down, so even a premise without a disjunction may
  // come back in a different shape from the one passed in.
  if (has_op(r, PSL_SEREBRACKETS) && psl_node_is_sere(car(r))) {
    premise_alternatives(env, car(r), out);
    return;
  }
  PslNode_ptr l = nullptr, s = nullptr;
  int op = 0;
  if (has_op(r, PSL_SERECONCAT) || has_op(r, PSL_SEREFUSION)) {
    op = node_get_type(r);
    l = car(r);
    s = cdr(r);
  }
  else if (psl_node_is_sere_compound_binary(r)) {
    // A compound keeps its operator node in car, so the operator is read one level below the
    // compound itself.
    op = node_get_type(car(r));
    l = psl_node_sere_compound_get_left(r);
    s = psl_node_sere_compound_get_right(r);
  }
  else {
    // An element or another construct not split here counts as one alternative, so `out` always
    // gains at least one entry.
    out.push_back(r);
    return;
  }
  std::vector<PslNode_ptr> ls, ss;
  premise_alternatives(env, l, ls);
  premise_alternatives(env, s, ss);
  if (op == OR) {
    out.insert(out.end(), ls.begin(), ls.end());
    out.insert(out.end(), ss.begin(), ss.end());
    return;
  }
  // Cross product, left alternatives outermost: ({a}|{b});{c} yields {a};{c} and {b};{c}. The
  // number multiplies with each operand, so a chain of k two-way disjunctions gives 2^k
  // alternatives.
  for (PslNode_ptr x : ls) {
    for (PslNode_ptr y : ss) {
      if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) out.push_back(mk(env, op, x, y));
      else out.push_back(psl_node_make_sere_compound(mgr_of(env), x, (PslOp)op, y));
    }
  }
}

}  // namespace

// {r} |-> f is (!{r}) | (r : f) and {r} |=> f is (!{r}) | (r ; f). That
// reading needs every match of r to end on the same step; a premise with a
// SERE disjunction may end on different steps, so it is first split into
// its disjunction-free alternatives ({r1 | r2} |=> f is ({r1} |=> f) &
// ({r2} |=> f)), each of fixed length since premises have no unbounded
// repetition.
PslNode_ptr psl_node_remove_suffix_implication(TarvoEnv_ptr env, PslNode_ptr p)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (psl_node_is_suffix_implication(p)) {
    PslNode_ptr whole = psl_node_suffix_implication_get_premise(p);
    // The consequence is rewritten first, so implications nested in it are gone before it is
    // copied into each alternative's formula.
    PslNode_ptr f = psl_node_remove_suffix_implication(env, psl_node_suffix_implication_get_consequence(p));
    // A plain formula must be wrapped as an element, because the fusion or concatenation built
    // below takes chains of elements as operands.
    if (!psl_node_is_sere(f)) f = element(env, f);
    const int link = has_op(p, PSL_SUFFIX_OVERLAP) ? PSL_SEREFUSION : PSL_SERECONCAT;
    std::vector<PslNode_ptr> alternatives;
    premise_alternatives(env, whole, alternatives);
    // Without a disjunction the premise is kept as written.
    if (alternatives.size() == 1) alternatives[0] = whole;
    PslNode_ptr res = nullptr;
    // Going backwards while putting each new part in front keeps the order of the alternatives.
    // {{a}|{b}} |=> f gives (!{a} | ({a};{f})) & (!{b} | ({b};{f})).
    for (size_t i = alternatives.size(); i-- > 0;) {
      PslNode_ptr premise = alternatives[i];
      PslNode_ptr one = mk(env, OR, mk(env, NOT, premise, nullptr), mk(env, link, premise, f));
      res = res == nullptr ? one : mk(env, AND, one, res);
    }
    return res;
  }
  return mk(env, node_get_type(p), psl_node_remove_suffix_implication(env, car(p)),
            psl_node_remove_suffix_implication(env, cdr(p)));
}

/* ------------------------------------------------- conjunctions, fusion */

PslNode_ptr psl_node_sere_remove_ampersand(TarvoEnv_ptr env, PslNode_ptr p, bool* changed)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (psl_node_is_sere_compound_binary(p) && has_op(car(p), AND)) {
    PslNode_ptr r = psl_node_sere_compound_get_left(p), s = psl_node_sere_compound_get_right(p);
    if (is_simple_side(r) && is_simple_side(s)) {
      const bool rp = psl_node_sere_is_propositional(r), sp = psl_node_sere_is_propositional(s);
      // Both sides start on the same step, so their first elements are joined. Whatever remains of
      // the longer side follows alone, since "&" does not ask for equal lengths: ({a};{b}) & {c}
      // becomes {a & c};{b}.
      PslNode_ptr h = join_heads(env, r, s);
      *changed = true;
      if (rp && sp) return h;
      if (sp) return concat(env, h, rest_of(env, r));
      if (rp) return concat(env, h, rest_of(env, s));
      // Both sides have at least two elements here, so neither rest is null. Each round removes
      // one element per side, which ends the recursion: ({a};({b};{c})) & ({d};{e}) becomes {a &
      // d};({b & e};{c}).
      PslNode_ptr tail = psl_node_make_sere_compound(mgr_of(env), rest_of(env, r), AND, rest_of(env, s));
      return concat(env, h, psl_node_sere_remove_ampersand(env, tail, changed));
    }
    bool part_changed = false;
    PslNode_ptr r1 = psl_node_sere_remove_ampersand(env, r, &part_changed);
    PslNode_ptr s1 = psl_node_sere_remove_ampersand(env, s, &part_changed);
    // Retrying without progress would recurse forever. The node is returned untouched, and a later
    // round of the driver may find its sides simplified by another pass.
    if (!part_changed) return p;
    *changed = true;
    return psl_node_sere_remove_ampersand(env, psl_node_make_sere_compound(mgr_of(env), r1, AND, s1), changed);
  }
  return mk(env, node_get_type(p), psl_node_sere_remove_ampersand(env, car(p), changed),
            psl_node_sere_remove_ampersand(env, cdr(p), changed));
}

PslNode_ptr psl_node_sere_remove_2ampersand(TarvoEnv_ptr env, PslNode_ptr p, bool* changed)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (psl_node_sere_is_2ampersand(p)) {
    PslNode_ptr r = psl_node_sere_compound_get_left(p), s = psl_node_sere_compound_get_right(p);
    // A side that tests as false is not translated: the run ends here, before the other cases are
    // tried.
    if (psl_node_is_false(r) || psl_node_is_false(s)) bare_false_side(__LINE__, __func__);
    const bool rp = psl_node_sere_is_propositional(r), sp = psl_node_sere_is_propositional(s);
    const bool rc = !rp && psl_node_sere_is_concat_holes_free(r);
    const bool sc = !sp && psl_node_sere_is_concat_holes_free(s);
    if (rp && sp) {
      *changed = true;
      return join_heads(env, r, s);
    }
    if ((rp && sc) || (rc && sp)) {
      // One step against at least two: the lengths can never match.
      *changed = true;
      return element(env, psl_node_make_false(mgr_of(env)));
    }
    if (rc && sc) {
      *changed = true;
      // Steps are paired one by one. ({a};{b}) && ({c};{d}) gives {a & c};{b & d}, whereas a third
      // element on one side ends in the mismatch case above, and the chain finishes with {false}.
      PslNode_ptr tail = psl_node_make_sere_2ampersand(mgr_of(env), rest_of(env, r), rest_of(env, s));
      return concat(env, join_heads(env, r, s), psl_node_sere_remove_2ampersand(env, tail, changed));
    }
    bool part_changed = false;
    PslNode_ptr r1 = psl_node_sere_remove_2ampersand(env, r, &part_changed);
    PslNode_ptr s1 = psl_node_sere_remove_2ampersand(env, s, &part_changed);
    // The same stop as for "&": recursion goes on only if rewriting a side achieved something.
    if (!part_changed) return p;
    *changed = true;
    return psl_node_sere_remove_2ampersand(env, psl_node_make_sere_2ampersand(mgr_of(env), r1, s1), changed);
  }
  return mk(env, node_get_type(p), psl_node_sere_remove_2ampersand(env, car(p), changed),
            psl_node_sere_remove_2ampersand(env, cdr(p), changed));
}

PslNode_ptr psl_node_sere_remove_fusion(TarvoEnv_ptr env, PslNode_ptr p, bool* changed)
{
  if (p == nullptr || is_atomic(p)) return p;
  if (has_op(p, PSL_SEREFUSION) && psl_node_sere_is_concat_fusion_holes_free(car(p)) &&
      psl_node_sere_is_concat_fusion_holes_free(cdr(p))) {
    PslNode_ptr r = car(p), s = cdr(p);
    const bool rp = psl_node_sere_is_propositional(r), sp = psl_node_sere_is_propositional(s);
    *changed = true;
    if (rp && sp) return join_heads(env, r, s);
    if (rp) {
      // Nested fusions in an operand must go before it is cut. rest_of and init_of treat a fusion
      // like a concatenation, although its two neighbouring elements share a step. For
      // {a}:({b}:{c}) the operand first shrinks to {b & c}; its rest is then null, hence
      // concat_opt.
      PslNode_ptr s1 = psl_node_sere_remove_fusion(env, s, changed);
      return concat_opt(env, join_heads(env, r, s1), rest_of(env, s1));
    }
    PslNode_ptr r1 = psl_node_sere_remove_fusion(env, r, changed);
    if (sp) {
      PslNode_ptr joint = element(env, mk(env, AND, content_last(r1), content_first(s)));
      return concat_opt(env, init_of(env, r1), joint);
    }
    PslNode_ptr s1 = psl_node_sere_remove_fusion(env, s, changed);
    // Fusion overlaps the last step of the left side with the first of the right, so these two
    // become one element: ({a};{b}) : ({c};{d}) gives {a};({b & c};{d}).
    PslNode_ptr joint = element(env, mk(env, AND, content_last(r1), content_first(s1)));
    return concat_opt(env, init_of(env, r1), concat_opt(env, joint, rest_of(env, s1)));
  }
  return mk(env, node_get_type(p), psl_node_sere_remove_fusion(env, car(p), changed),
            psl_node_sere_remove_fusion(env, cdr(p), changed));
}

/* ----------------------------------------------------------- disjunction */

PslNode_ptr psl_node_sere_distrib_disj(TarvoEnv_ptr env, PslNode_ptr p, bool* changed)
{
  if (p == nullptr || is_atomic(p)) return p;
  int op = node_get_type(p);
  PslNode_ptr inner = p;
  // For a compound the operator that matters is on the inner node, whose car and cdr are the two
  // sides. The rebuild at the end uses p itself, so the wrapper is kept.
  if (op == PSL_SERECOMPOUND && car(p) != nullptr) {
    inner = car(p);
    op = node_get_type(inner);
  }
  const bool distributes = op == AND || op == PSL_SERECONCAT || op == PSL_SEREFUSION || op == PSL_2AMPERSAND;
  if (distributes) {
    PslNode_ptr l = car(inner), r = cdr(inner);
    // Concatenation and fusion join directly; the others as SERE compounds.
    auto join = [&](PslNode_ptr x, PslNode_ptr y) {
      if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) return mk(env, op, x, y);
      return psl_node_make_sere_compound(mgr_of(env), x, (PslOp)op, y);
    };
    // One disjunction is distributed per visit, left side first, and the result is not descended
    // into. ({a}|{b});({c}|{d}) first becomes {a};({c}|{d}) | {b};({c}|{d}); setting *changed
    // makes the driver run another round for the rest.
    if (psl_node_sere_is_or(l)) {
      PslNode_ptr d = skip_all_brackets(l);
      *changed = true;
      return sere_or(env, join(psl_node_sere_compound_get_left(d), r), join(psl_node_sere_compound_get_right(d), r));
    }
    if (psl_node_sere_is_or(r)) {
      PslNode_ptr d = skip_all_brackets(r);
      *changed = true;
      return sere_or(env, join(l, psl_node_sere_compound_get_left(d)), join(l, psl_node_sere_compound_get_right(d)));
    }
  }
  return mk(env, node_get_type(p), psl_node_sere_distrib_disj(env, car(p), changed),
            psl_node_sere_distrib_disj(env, cdr(p), changed));
}

/* ------------------------------------------------------ final translation */

PslNode_ptr psl_node_insert_inside_holes(TarvoEnv_ptr env, PslNode_ptr e, PslNode_ptr k, bool* changed)
{
  // With k null there is nothing to insert, and a propositional part has no hole. In both cases
  // *changed stays as it was, which tells the caller that k has not been placed.
  if (e == nullptr || k == nullptr || is_atomic(e) || PslNode_is_propositional(e)) return e;
  const int op = node_get_type(e);
  if (op == PSL_UNTIL_STRONG) {
    *changed = true;
    // The continuation belongs to the step where the until ends, so it joins the right operand: p
    // until! p with k becomes p until! (p & k).
    return mk(env, PSL_UNTIL_STRONG, car(e), mk(env, AND, cdr(e), k));
  }
  if (op == PSL_EVENTUALLY_STRONG && car(e) == nullptr) {
    *changed = true;
    return mk(env, PSL_EVENTUALLY_STRONG, k, nullptr);
  }
  return mk(env, op, psl_node_insert_inside_holes(env, car(e), k, changed),
            psl_node_insert_inside_holes(env, cdr(e), k, changed));
}

// Translates a chain from right to left. k is the formula that must hold on the last step matched
// by r, or null at the end of the chain. {a};({b};{c}) turns into a & X!(b & X! c).
PslNode_ptr psl_node_sere_concat_fusion2ltl(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr k)
{
  r = skip_sere_brackets(r);
  if (has_op(r, PSL_SERECONCAT)) {
    // The right operand starts one step after the left one ends, hence the X! around its
    // translation. With a hole on the left, {p until! p};{b} gives p until! (p & X! b).
    PslNode_ptr next = mk(env, PSL_X_STRONG, psl_node_sere_concat_fusion2ltl(env, cdr(r), k), nullptr);
    return psl_node_sere_concat_fusion2ltl(env, car(r), next);
  }
  if (has_op(r, PSL_SEREFUSION)) {
    // In a fusion the right operand starts on the left one's last step, so its translation is
    // passed on as k without X!.
    return psl_node_sere_concat_fusion2ltl(env, car(r), psl_node_sere_concat_fusion2ltl(env, cdr(r), k));
  }
  // An element (or, defensively, any other formula) that k must accompany.
  PslNode_ptr e = has_op(r, PSL_SEREBRACKETS) ? car(r) : r;
  bool took = false;
  PslNode_ptr filled = psl_node_insert_inside_holes(env, e, k, &took);
  // A hole has absorbed k, so k must not be conjoined again: that would demand it on the first
  // step of the hole instead of its last.
  if (took) return psl_node_sere_remove_disj(env, filled);
  // The element's content is translated too, because it can be a temporal formula with SEREs of
  // its own, such as the consequence of a suffix implication.
  PslNode_ptr f = psl_node_sere_remove_disj(env, e);
  return k == nullptr ? f : mk(env, AND, f, k);
}

PslNode_ptr psl_node_sere_remove_disj(TarvoEnv_ptr env, PslNode_ptr p)
{
  if (p == nullptr || is_atomic(p)) return p;
  // Real chains go to psl_node_sere_concat_fusion2ltl, which calls back here for the content of
  // each element. A lone element only needs its brackets removed, which happens next.
  if (psl_node_sere_is_concat_fusion(p) && !has_op(skip_sere_brackets(p), PSL_SEREBRACKETS))
    return psl_node_sere_concat_fusion2ltl(env, p, nullptr);
  p = skip_all_brackets(p);
  if (is_atomic(p) || PslNode_is_propositional(p)) return p;
  if (psl_node_sere_is_or(p)) {
    return mk(env, OR, psl_node_sere_remove_disj(env, psl_node_sere_compound_get_left(p)),
              psl_node_sere_remove_disj(env, psl_node_sere_compound_get_right(p)));
  }
  return mk(env, node_get_type(p), psl_node_sere_remove_disj(env, car(p)),
            psl_node_sere_remove_disj(env, cdr(p)));
}

/* ------------------------------------------------------------- the driver */

PslNode_ptr PslNode_remove_sere(TarvoEnv_ptr env, PslNode_ptr p)
{
  bool changed = false;
  // Counts are expanded first, as the later passes recognise only stars without a count. Suffix
  // implications come last of these four steps, because they need premises without repetitions and
  // produce the fusions and concatenations that the loop eliminates.
  p = psl_node_sere_remove_star_count(env, p);
  p = psl_node_sere_remove_star(env, p, true, &changed);
  p = psl_node_sere_remove_plus(env, p, true);
  p = psl_node_remove_suffix_implication(env, p);

  // Each pass can expose work for another (a fusion yields a concatenation
  // that "&" can then split, a distribution yields new fusions, ...).
  do {
    // The passes only ever set the flag, so it is cleared for each round. The loop ends after a
    // full round in which none of them rewrote anything.
    changed = false;
    p = psl_node_sere_remove_star(env, p, true, &changed);
    p = psl_node_sere_remove_ampersand(env, p, &changed);
    p = psl_node_sere_remove_2ampersand(env, p, &changed);
    p = psl_node_sere_remove_fusion(env, p, &changed);
    p = psl_node_sere_distrib_disj(env, p, &changed);
  } while (changed);

  // This has to come after the loop: it strips the brackets that mark elements, and without them
  // the passes above could no longer tell one step of a chain from the next.
  return psl_node_sere_remove_disj(env, p);
}
