// Expression utilities of the contract layer. Walks over whole expressions
// use an explicit stack (formulas can be long conjunction chains); the
// rebuilding operations recurse on the tree shape like the core's rewriters.
#include "zelk/core/utils/ZelkNode.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/parser/zelkSymbols.h"

namespace {

// The ATOM test is separate because the car of an atom is an interned string, not a node (see
// Zelk_atom). A walk that went below one would treat that string as an expression.
bool is_leaf_or_atom(node_ptr n) { return node_is_leaf(n) || node_get_type(n) == ATOM; }

// Pre-order walk: f(node) answers true to stop the walk (the answer of the
// walk); the walk does not descend below leaves and atoms.
template <typename F>
bool walk_until(node_ptr expr, F&& f)
{
  // f also sees leaves and atoms, since it runs before the test that stops the descent. There is
  // no table of visited nodes, so a shared sub-expression is walked again at each place it occurs.
  if (expr == nullptr) return false;
  std::vector<node_ptr> stack{expr};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (f(n)) return true;
    if (is_leaf_or_atom(n)) continue;
    // The cdr goes on the stack first so that the car is popped first, which keeps the walk left
    // to right.
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return false;
}

// Set_AddMember hands back the set to go on using, so the result has to be written back through
// the pointer; dropping it could leave the caller with a stale set.
Set_t add(Set_t* set, node_ptr n)
{
  *set = Set_AddMember(*set, n);
  return *set;
}

}  // namespace

NodeMgr_ptr Zelk_nodes(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The text is looked up in the string manager first and the atom is keyed by that string, so equal
// texts give the same node. The pointer comparisons throughout this code depend on it.
node_ptr Zelk_atom(TarvoEnv_ptr env, const char* text)
{
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return NodeMgr_find_node(Zelk_nodes(env), ATOM, NODE_PTR(UStringMgr_find_string(strings, text)), nullptr);
}

// The text is allocated for the caller, who releases it with free, as Zelk_build_symbol does.
char* Zelk_sprint(TarvoEnv_ptr env, node_ptr node)
{
  return sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), node);
}

// Works on the printed form of the name, so the result is one flat atom even when the name had
// contexts or indexes. A null prefix or suffix counts as empty. Quotes stay outermost: "a.b" in
// quotes with prefix p_ and suffix _s becomes p_a.b_s inside a single pair of quotes.
node_ptr Zelk_build_symbol(TarvoEnv_ptr env, node_ptr name, const char* prefix, const char* suffix)
{
  char* printed = Zelk_sprint(env, name);
  std::string base = printed;
  free(printed);
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // quote, which would make the length size - 2 wrap around.
  bool quoted = base.size() >= 2 && base.front() == '"' && base.back() == '"';
  if (quoted) base = base.substr(1, base.size() - 2);
  std::string text = std::string(prefix != nullptr ? prefix : "") + base + (suffix != nullptr ? suffix : "");
  if (quoted) text = "\"" + text + "\"";
  return Zelk_atom(env, text.c_str());
}

/* ------------------------------------------------------ contexts, names */

node_ptr ZelkNode_pop_context(TarvoEnv_ptr env, node_ptr symbol) { return CompileFlatten_pop_context(env, symbol); }

node_ptr ZelkNode_concat_contexts(TarvoEnv_ptr env, node_ptr context, node_ptr name)
{
  return CompileFlatten_concat_contexts(env, context, name);
}

// Puts the context at the innermost left end of the name by recursing through the car, and keeps
// the other parts as they are. With context c, (nil.a).b becomes (c.a).b and x[i] becomes c.x[i];
// the index i gets no context.
node_ptr ZelkNode_concat_contexts_without_normalization(TarvoEnv_ptr env, node_ptr context, node_ptr name)
{
  NodeMgr_ptr nodes = Zelk_nodes(env);
  if (name == nullptr) return context;
  const int t = node_get_type(name);
  // A nil context is replaced, not nested: nil.a under c gives c.a.
  if (t == DOT && car(name) == nullptr) return NodeMgr_find_node(nodes, DOT, context, cdr(name));
  if (t == ATOM || t == NUMBER) return NodeMgr_find_node(nodes, DOT, context, name);
  return NodeMgr_find_node(nodes, t, ZelkNode_concat_contexts_without_normalization(env, context, car(name)),
                           cdr(name));
}

// Drops the context but keeps indexes as written: a.x gives x, a.x[3] gives x[3], and a.m[1][2]
// recurses through the inner ARRAY to give m[1][2]. A node that is no leaf, atom, DOT or ARRAY
// gives null, so callers have to be ready for that.
node_ptr ZelkNode_uncontextualize_symbol(TarvoEnv_ptr env, node_ptr symbol)
{
  if (symbol == nullptr) return nullptr;
  if (is_leaf_or_atom(symbol)) return symbol;
  switch (node_get_type(symbol)) {
    case DOT: return cdr(symbol);
    case ARRAY: {
      node_ptr base = car(symbol);
      if (node_get_type(base) == ATOM) return symbol;
      if (node_get_type(base) == DOT) return NodeMgr_find_node(Zelk_nodes(env), ARRAY, cdr(base), cdr(symbol));
      return NodeMgr_find_node(Zelk_nodes(env), ARRAY, ZelkNode_uncontextualize_symbol(env, base), cdr(symbol));
    }
    default: return nullptr;
  }
}

// Names are handed over whole to ZelkNode_uncontextualize_symbol, so contexts inside an index
// expression stay. Where nothing below changed, the original node itself comes back.
node_ptr ZelkNode_uncontextualize_expr(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr || node_is_leaf(expr)) return expr;
  if (Node_is_symbol(expr)) return ZelkNode_uncontextualize_symbol(env, expr);
  node_ptr l = ZelkNode_uncontextualize_expr(env, car(expr));
  node_ptr r = ZelkNode_uncontextualize_expr(env, cdr(expr));
  if (l == car(expr) && r == cdr(expr)) return expr;
  return NodeMgr_find_node(Zelk_nodes(env), node_get_type(expr), l, r);
}

node_ptr ZelkNode_contextualize_expr(TarvoEnv_ptr env, node_ptr expr, node_ptr context, Set_t excluded)
{
  if (context == nullptr || expr == nullptr) return expr;
  // This test comes before the others so that an excluded node, whether a name or a larger
  // expression, is returned untouched with everything below it.
  if (Set_IsMember(excluded, expr)) return expr;
  // Arrays are handled ahead of the general symbol case so that the index goes through this
  // function and respects the excluded set. With context c and i excluded, a[i] becomes c.a[i];
  // without the exclusion it becomes c.a[c.i].
  if (node_get_type(expr) == ARRAY) {
    return NodeMgr_find_node(Zelk_nodes(env), ARRAY, ZelkNode_concat_contexts(env, context, car(expr)),
                             ZelkNode_contextualize_expr(env, cdr(expr), context, excluded));
  }
  if (Node_is_symbol(expr)) return ZelkNode_concat_contexts(env, context, expr);
  if (node_is_leaf(expr)) return expr;
  return NodeMgr_find_node(Zelk_nodes(env), node_get_type(expr),
                           ZelkNode_contextualize_expr(env, car(expr), context, excluded),
                           ZelkNode_contextualize_expr(env, cdr(expr), context, excluded));
}

namespace {

node_ptr clean_name(TarvoEnv_ptr env, node_ptr name)
{
  if (name == nullptr || node_get_type(name) == ATOM) return name;
  if (node_get_type(name) == ARRAY) {
    if (node_get_type(car(name)) == ATOM) return name;
    return NodeMgr_find_node(Zelk_nodes(env), ARRAY, clean_name(env, car(name)), cdr(name));
  }
  if (car(name) == nullptr) return cdr(name);
  if (node_get_type(car(name)) == ATOM) return name;
  return ZelkNode_concat_contexts(env, clean_name(env, car(name)), cdr(name));
}

}  // namespace

node_ptr ZelkNode_remove_nil_context_from_expr(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr || is_leaf_or_atom(expr)) return expr;
  // A DOT is cleaned as a whole name and not descended into; an ARRAY falls through to the general
  // case, so both its base and its index are cleaned.
  if (node_get_type(expr) == DOT) return clean_name(env, expr);
  node_ptr l = ZelkNode_remove_nil_context_from_expr(env, car(expr));
  node_ptr r = ZelkNode_remove_nil_context_from_expr(env, cdr(expr));
  if (l == car(expr) && r == cdr(expr)) return expr;
  return NodeMgr_find_node(Zelk_nodes(env), node_get_type(expr), l, r);
}

// Follows the car side down to the first DOT and returns that DOT's last name. For an ARRAY the
// indexes are kept, so a.x[3] gives x[3]; for another operator only the name is left, and the
// operator itself is dropped. An expression with no DOT on that path is returned unchanged.
node_ptr ZelkNode_get_uncontextualized_expr(NodeMgr_ptr nodes, node_ptr expr, void*)
{
  if (expr == nullptr) return nullptr;
  if (node_get_type(expr) == DOT) return cdr(expr);
  node_ptr n = expr;
  while (car(n) != nullptr && !is_leaf_or_atom(n)) {
    n = car(n);
    if (node_get_type(n) == DOT) {
      if (node_get_type(expr) == ARRAY) return ZelkNode_substitute(nodes, expr, n, cdr(n));
      return cdr(n);
    }
    if (node_get_type(n) == ATOM) break;
  }
  return expr;
}

// Takes the last name of a context and skips indexes: for a.b[3] it goes from the ARRAY to its car
// a.b, then to the cdr b. Null means the path ended in a leaf that is not an atom, or that the
// symbol was null.
node_ptr Zelk_get_atom_from_symbol(node_ptr symbol)
{
  node_ptr n = symbol;
  while (n != nullptr && node_get_type(n) != ATOM) {
    if (node_is_leaf(n)) return nullptr;
    n = node_get_type(n) == ARRAY ? car(n) : cdr(n);
  }
  return n;
}

// Compares by structure, so names built from separate nodes can still be equal. Atoms are equal
// when they hold the same interned string, and numbers by value; other node types need identical
// children.
bool ZelkNode_symbol_names_equal(node_ptr a, node_ptr b)
{
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (node_get_type(a) != node_get_type(b)) return false;
  switch (node_get_type(a)) {
    case ATOM: return car(a) == car(b);
    case NUMBER: return node_get_int(a) == node_get_int(b);
    case DOT:
    case ARRAY:
    case BIT: return ZelkNode_symbol_names_equal(car(a), car(b)) && ZelkNode_symbol_names_equal(cdr(a), cdr(b));
    default: return car(a) == car(b) && cdr(a) == cdr(b);
  }
}

namespace {

// A private copy of a symbol in which every ARRAY loses its index.
node_ptr array_skeleton(NodeMgr_ptr nodes, node_ptr s)
{
  if (s == nullptr || is_leaf_or_atom(s)) return s;
  // NodeMgr_new_node is used instead of NodeMgr_find_node so that the copy is not a shared node
  // and free_skeleton may release it. Leaves and atoms are not copied, and free_skeleton leaves
  // them alone for the same reason.
  if (node_get_type(s) == ARRAY) return NodeMgr_new_node(nodes, ARRAY, array_skeleton(nodes, car(s)), nullptr);
  return NodeMgr_new_node(nodes, node_get_type(s), array_skeleton(nodes, car(s)), array_skeleton(nodes, cdr(s)));
}

void free_skeleton(NodeMgr_ptr nodes, node_ptr s)
{
  if (s == nullptr || is_leaf_or_atom(s)) return;
  // The children are released before their parent, because car and cdr could not be read from a
  // freed node.
  free_skeleton(nodes, car(s));
  free_skeleton(nodes, cdr(s));
  NodeMgr_free_node(nodes, s);
}

}  // namespace

// Two elements of one array compare equal because the index is removed on both sides first: a[1]
// and a[2] both become an ARRAY over a with a null index.
bool ZelkNode_same_array_name(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  NodeMgr_ptr nodes = Zelk_nodes(env);
  node_ptr sa = array_skeleton(nodes, a);
  node_ptr sb = array_skeleton(nodes, b);
  const bool same = sym_names_are_equal(env, sa, sb);
  free_skeleton(nodes, sa);
  free_skeleton(nodes, sb);
  return same;
}

/* ------------------------------------------------------------- searches */

bool ZelkNode_contains_node_type(node_ptr expr, int type)
{
  return walk_until(expr, [type](node_ptr n) { return node_get_type(n) == type; });
}

// The variable arguments have to be exactly n ints. Each type costs one walk of the expression,
// and the loop stops at the first type found.
bool ZelkNode_contains_node_types(node_ptr expr, int n, ...)
{
  va_list ap;
  va_start(ap, n);
  bool found = false;
  for (int i = 0; i < n && !found; ++i) found = ZelkNode_contains_node_type(expr, va_arg(ap, int));
  va_end(ap);
  return found;
}

bool ZelkNode_is_subexpr_in_formula(node_ptr expr, node_ptr sub)
{
  return walk_until(expr, [sub](node_ptr n) { return n == sub; });
}

bool ZelkNode_is_var_in_formula(node_ptr expr, node_ptr atom)
{
  return walk_until(expr, [atom](node_ptr n) { return n == atom; });
}

// Unlike the walks through walk_until, this one also stops at symbols, so it does not search the
// index expressions of names.
bool ZelkNode_expr_contains_next_op(node_ptr expr)
{
  if (expr == nullptr) return false;
  std::vector<node_ptr> stack{expr};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (node_get_type(n) == NEXT) return true;
    if (is_leaf_or_atom(n) || Node_is_symbol(n)) continue;
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return false;
}

bool ZelkNode_expr_contains_temporal_op(node_ptr expr)
{
  return walk_until(expr, [](node_ptr n) {
    switch (node_get_type(n)) {
      case SINCE:
      case UNTIL:
      case RELEASES:
      case OP_NEXT:
      case OP_GLOBAL:
      case OP_FUTURE:
      case OP_PREC:
      case OP_HISTORICAL:
      case OP_ONCE: return true;
      default: return false;
    }
  });
}

/* ---------------------------------------------------------- collections */

void ZelkNode_get_nodes_by_type(node_ptr expr, int type, Set_t* set)
{
  walk_until(expr, [&](node_ptr n) {
    if (node_get_type(n) == type) add(set, n);
    // Answering false keeps the walk going to the end, so all matches are collected, including
    // those nested inside other matches.
    return false;
  });
}

// The caller owns the returned set and releases it, as
// ZelkNode_get_variables_in_bounds_of_quantified_formula does.
Set_t ZelkNode_get_nodes_by_types(node_ptr expr, int n, ...)
{
  Set_t set = Set_MakeEmpty();
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) ZelkNode_get_nodes_by_type(expr, va_arg(ap, int), &set);
  va_end(ap);
  return set;
}

void ZelkNode_get_arrays_in_expr(node_ptr expr, Set_t* set) { ZelkNode_get_nodes_by_type(expr, ARRAY, set); }

// Adds each name whole, then looks into its indexes: a[i] yields a[i] and i but not a, while a[3]
// yields only a[3].
void ZelkNode_get_symbols_in_expr(node_ptr expr, Set_t* set)
{
  if (expr == nullptr || node_is_leaf(expr)) return;
  if (Node_is_symbol(expr)) {
    add(set, expr);
    // Index expressions along the left spine may name further symbols.
    for (node_ptr n = expr; n != nullptr && !is_leaf_or_atom(n); n = car(n)) {
      if (node_get_type(n) == ARRAY) ZelkNode_get_symbols_in_expr(cdr(n), set);
    }
    return;
  }
  ZelkNode_get_symbols_in_expr(car(expr), set);
  ZelkNode_get_symbols_in_expr(cdr(expr), set);
}

// Splits contextual names, unlike ZelkNode_get_symbols_in_expr: a.b adds the atoms a and b
// separately. A DOT with a nil context, or with leaves on both sides, is added whole.
void zelk_utils_get_vars_on_expr(TarvoEnv_ptr env, node_ptr expr, Set_t* set)
{
  if (expr == nullptr || node_is_leaf(expr)) return;
  if (node_get_type(expr) == ATOM) {
    add(set, expr);
    return;
  }
  if (node_get_type(expr) == DOT) {
    node_ptr l = car(expr);
    node_ptr r = cdr(expr);
    if (l == nullptr || (node_is_leaf(l) && r != nullptr && node_is_leaf(r))) {
      add(set, expr);
      return;
    }
    if (!node_is_leaf(l)) zelk_utils_get_vars_on_expr(env, l, set);
    if (r != nullptr && !node_is_leaf(r)) zelk_utils_get_vars_on_expr(env, r, set);
    return;
  }
  zelk_utils_get_vars_on_expr(env, car(expr), set);
  zelk_utils_get_vars_on_expr(env, cdr(expr), set);
}

/* ------------------------------------------------------------ rewriting */

node_ptr ZelkNode_substitute(NodeMgr_ptr nodes, node_ptr expr, node_ptr old_node, node_ptr new_node)
{
  if (expr == old_node) return new_node;
  if (expr == nullptr || is_leaf_or_atom(expr)) return expr;
  const int t = node_get_type(expr);
  if (t == ZELK_DIRECTED_PORT) {
    return NodeMgr_find_node(nodes, t, car(expr), ZelkNode_substitute(nodes, cdr(expr), old_node, new_node));
  }
  if (t == DOT) {
    node_ptr r = cdr(expr);
    // Only the context of a dotted name is rewritten. The last name stays even when it is old_node
    // itself: replacing b changes a lone b but leaves a.b alone.
    if (r == nullptr || is_leaf_or_atom(r)) {
      return NodeMgr_find_node(nodes, DOT, ZelkNode_substitute(nodes, car(expr), old_node, new_node), r);
    }
    // A name whose last part is itself indexed: rebuilt as an indexed name
    // over the last name of the context.
    node_ptr base = car(expr) != nullptr && node_get_type(car(expr)) == DOT ? cdr(car(expr)) : car(expr);
    return NodeMgr_find_node(nodes, ARRAY, base, ZelkNode_substitute(nodes, cdr(r), old_node, new_node));
  }
  return NodeMgr_find_node(nodes, t, ZelkNode_substitute(nodes, car(expr), old_node, new_node),
                           ZelkNode_substitute(nodes, cdr(expr), old_node, new_node));
}

namespace {

// The sub-expressions ZelkNode_substitute descends into from `expr` (it
// stops at leaves, atoms and matches; a DOT with a plain last name only
// descends into its context; an indexed DOT is rebuilt, which the callers
// below leave to the sequential path).
template <typename F>
void for_substitute_children(node_ptr expr, F&& f)
{
  if (expr == nullptr || is_leaf_or_atom(expr)) return;
  const int t = node_get_type(expr);
  if (t == ZELK_DIRECTED_PORT) {
    f(cdr(expr));
  } else if (t == DOT) {
    f(car(expr));
  } else {
    f(car(expr));
    f(cdr(expr));
  }
}

// True when the last part of a dotted name is itself compound, such as an ARRAY in the cdr of a
// DOT.
bool is_indexed_dot(node_ptr e)
{
  return e != nullptr && node_get_type(e) == DOT && cdr(e) != nullptr && !is_leaf_or_atom(cdr(e));
}

// Every node the substitution walk reaches from `root`, `root` included
// when `self` is set; false when an indexed DOT is met.
bool collect_walk(node_ptr root, bool self, std::unordered_map<node_ptr, int>& seen, int mark)
{
  std::vector<node_ptr> stack;
  if (self) {
    stack.push_back(root);
  } else {
    for_substitute_children(root, [&](node_ptr c) { stack.push_back(c); });
  }
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (is_indexed_dot(e)) return false;
    // A node already in the table has had its children pushed, so shared sub-expressions are
    // followed once. After a false return the table is only partly filled.
    if (!seen.emplace(e, mark).second) continue;
    for_substitute_children(e, [&](node_ptr c) { stack.push_back(c); });
  }
  return true;
}

// One walk of `expr` replacing every node found in `map`: the substitution
// walk of ZelkNode_substitute with a table of left sides in place of one,
// memoised on shared sub-expressions. Sets `failed` on an indexed DOT.
node_ptr substitute_map(NodeMgr_ptr nodes, node_ptr expr, const std::unordered_map<node_ptr, node_ptr>& map,
                        std::unordered_map<node_ptr, node_ptr>& memo, bool& failed)
{
  if (failed) return expr;
  // The table is consulted before the leaf test, so atoms can be replaced, and before descending,
  // so the outermost match wins and its replacement is not searched.
  auto hit = map.find(expr);
  if (hit != map.end()) return hit->second;
  if (expr == nullptr || is_leaf_or_atom(expr)) return expr;
  auto done = memo.find(expr);
  if (done != memo.end()) return done->second;
  const int t = node_get_type(expr);
  node_ptr r;
  if (t == ZELK_DIRECTED_PORT) {
    r = NodeMgr_find_node(nodes, t, car(expr), substitute_map(nodes, cdr(expr), map, memo, failed));
  } else if (t == DOT) {
    if (is_indexed_dot(expr)) {
      failed = true;
      return expr;
    }
    r = NodeMgr_find_node(nodes, DOT, substitute_map(nodes, car(expr), map, memo, failed), cdr(expr));
  } else {
    node_ptr a = substitute_map(nodes, car(expr), map, memo, failed);
    r = NodeMgr_find_node(nodes, t, a, substitute_map(nodes, cdr(expr), map, memo, failed));
  }
  memo.emplace(expr, r);
  return r;
}

}  // namespace

// Equivalent to applying the pairs one after another, with a single walk when that is provably the
// same. For a->b then b->c, the formula a AND b has to become c AND c, but one walk would give b
// AND c. Here b, the right side of pair 0, is a left side at position 1, so the steps run in
// order.
node_ptr ZelkNode_substitute_in_order(NodeMgr_ptr nodes, node_ptr expr, const std::vector<node_ptr>& old_nodes,
                                      const std::vector<node_ptr>& new_nodes)
{
  const size_t m = old_nodes.size();
  if (m == 0) return expr;
  // One walk gives the same formula as the m walks in order when no step can
  // change what a later step matches: no left side lies inside another left
  // side, no right side holds a later left side (so each right side is final
  // as placed), no right side equals a node inside a left side (placing it
  // could form a left side that was not there), and no indexed DOT is met
  // (the first walk rebuilds those). Otherwise the steps run in order.
  bool one_walk = true;
  std::unordered_map<node_ptr, node_ptr> map;
  std::unordered_map<node_ptr, size_t> last;  // left side -> its last position
  for (size_t k = 0; k < m; ++k) {
    if (old_nodes[k] == nullptr || is_indexed_dot(old_nodes[k])) one_walk = false;
    // In sequence, a second pair with the same left side finds only occurrences that an earlier
    // right side brought in, and those cases are caught below through the last position.
    map.emplace(old_nodes[k], new_nodes[k]);  // the first connection of a left side wins
    last[old_nodes[k]] = k;
  }
  std::unordered_map<node_ptr, int> inside;  // nodes below a left side, and their sub-nodes
  for (size_t k = 0; one_walk && k < m; ++k) {
    if (!collect_walk(old_nodes[k], false, inside, 0)) one_walk = false;
  }
  // With a->x then (a AND b)->y, the first step turns a AND b into x AND b and the second finds
  // nothing, whereas one walk would match the whole and give y.
  for (auto it = inside.begin(); one_walk && it != inside.end(); ++it) {
    if (map.count(it->first) != 0) one_walk = false;
  }
  for (size_t k = 0; one_walk && k < m; ++k) {
    // With c->a then (a AND b)->d, the formula c AND b becomes a AND b and then d. One walk would
    // stop at a AND b, so a right side found inside a left side rules it out.
    if (inside.count(new_nodes[k]) != 0) one_walk = false;
    std::unordered_map<node_ptr, int> below;
    if (!collect_walk(new_nodes[k], true, below, 0)) {
      one_walk = false;
      break;
    }
    for (const auto& [e, unused] : below) {
      auto l = last.find(e);
      // Only later left sides matter. For b->c then a->b, the b placed by the second pair is never
      // rewritten, because its own step has already run.
      if (l != last.end() && l->second > k) one_walk = false;
    }
  }
  if (one_walk) {
    bool failed = false;
    std::unordered_map<node_ptr, node_ptr> memo;
    node_ptr r = substitute_map(nodes, expr, map, memo, failed);
    // When the walk met an indexed DOT in the formula, its partial result is dropped and the steps
    // below start again from the original expression.
    if (!failed) return r;
  }
  node_ptr f = expr;
  for (size_t k = 0; k < m; ++k) f = ZelkNode_substitute(nodes, f, old_nodes[k], new_nodes[k]);
  return f;
}

node_ptr ZelkNode_normalize(TarvoEnv_ptr env, node_ptr expr)
{
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, expr);
}

// The index is normalized because ZelkNode_substitute matches by pointer; expr is taken as given,
// so its nodes have to be in normal form already. All occurrences the substitution reaches are
// replaced, not only those used as an index.
node_ptr ZelkNode_replace_array_index(TarvoEnv_ptr env, node_ptr expr, node_ptr index_expr, int value)
{
  NodeMgr_ptr nodes = Zelk_nodes(env);
  return ZelkNode_substitute(nodes, expr, ZelkNode_normalize(env, index_expr),
                             NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(value), nullptr));
}

node_ptr ZelkNode_merge_cons(NodeMgr_ptr nodes, node_ptr list, node_ptr tail)
{
  // Rebuilt cell by cell from the end: only the list's own cells change
  // (elements that are lists themselves are kept as they are), and the empty
  // list gives the tail. Substituting the shared last cell throughout the
  // list would rewrite an element equal to it too: [[b], b] followed by
  // [c, d] would become [[b, c, d], b, c, d].
  std::vector<node_ptr> elements;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) elements.push_back(car(l));
  node_ptr out = tail;
  // The index is tested and then decremented, so the loop ends after element 0 without the
  // unsigned counter wrapping inside the body.
  for (size_t i = elements.size(); i-- > 0;) out = NodeMgr_find_node(nodes, CONS, elements[i], out);
  return out;
}

// Expresses a RELEASES b through its dual, NOT (NOT a UNTIL NOT b), so the result holds no
// RELEASES node of its own.
node_ptr ZelkNode_expr_releases(NodeMgr_ptr nodes, node_ptr a, node_ptr b)
{
  return NodeMgr_find_node(nodes, NOT,
                           NodeMgr_find_node(nodes, UNTIL, NodeMgr_find_node(nodes, NOT, a, nullptr),
                                             NodeMgr_find_node(nodes, NOT, b, nullptr)),
                           nullptr);
}

// Gives the operands of nested ANDs in reading order: (a AND b) AND c yields a, b, c. Anything
// else is one conjunct, so a null formula yields a list with a single null element. The list is
// new and belongs to the caller.
Olist_ptr ZelkNode_split_formula_conjucts(TarvoEnv_ptr, node_ptr formula)
{
  Olist_ptr out = Olist_create();
  std::vector<node_ptr> stack{formula};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n != nullptr && node_get_type(n) == AND) {
      stack.push_back(cdr(n));
      stack.push_back(car(n));
    } else {
      Olist_append(out, n);
    }
  }
  return out;
}

// Rebuilds the expression bottom-up through the node manager's lookup, so that the result consists
// of shared nodes and can be compared by pointer.
node_ptr ZelkNode_find_atom_rec(NodeMgr_ptr nodes, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  if (is_leaf_or_atom(expr)) return NodeMgr_find_atom(nodes, expr);
  return NodeMgr_find_node(nodes, node_get_type(expr), ZelkNode_find_atom_rec(nodes, car(expr)),
                           ZelkNode_find_atom_rec(nodes, cdr(expr)));
}

namespace {

// Connectives whose operands are formulas the balancing looks into.
bool is_connective(int t)
{
  switch (t) {
  case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR: case UNTIL: case SINCE: case RELEASES:
  case TRIGGERED: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
  case OP_ONCE:
    return true;
  default: return false;
  }
}

// The operands of the chain of `type` rooted at `e`, left to right.
void chain_operands(node_ptr e, int type, std::vector<node_ptr>& out)
{
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n != nullptr && node_get_type(n) == type) {
      stack.push_back(cdr(n));
      stack.push_back(car(n));
    } else {
      out.push_back(n);
    }
  }
}

// Builds a tree over ops[lo, hi) by halving, keeping the operand order. Five operands split at 2
// and then at 3, giving (a, b), (c, (d, e)): depth 3 instead of 4. The range must not be empty, or
// the recursion would not end.
node_ptr balanced(NodeMgr_ptr nodes, int type, const std::vector<node_ptr>& ops, size_t lo, size_t hi)
{
  if (hi - lo == 1) return ops[lo];
  const size_t mid = lo + (hi - lo) / 2;
  return NodeMgr_find_node(nodes, type, balanced(nodes, type, ops, lo, mid), balanced(nodes, type, ops, mid, hi));
}

}  // namespace

// Turns long AND and OR chains into balanced trees, so that later recursion over them stays
// shallow. Works bottom-up with its own stack: a frame is expanded once, its operands are finished
// above it, and it is then rebuilt from their entries in done.
node_ptr ZelkNode_balance_long_chains(NodeMgr_ptr nodes, node_ptr expr, size_t min_operands)
{
  // An AND or OR node has at least two operands, so a smaller threshold would mean the same as 2.
  if (min_operands < 2) min_operands = 2;
  std::unordered_map<node_ptr, node_ptr> done;
  // Each frame is a node whose operands (chain operands for a long chain,
  // car and cdr otherwise) are pushed once, then rebuilt from their results.
  struct Frame {
    node_ptr n;
    bool expanded;
    std::vector<node_ptr> ops;  // long chains only
  };
  std::vector<Frame> stack;
  stack.push_back({expr, false, {}});
  // Nodes with no entry in done, such as names and comparisons, stand for themselves.
  auto result = [&](node_ptr n) {
    if (n == nullptr) return n;
    auto it = done.find(n);
    return it != done.end() ? it->second : n;
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    node_ptr n = f.n;
    // A node can be on the stack several times when it is shared; later copies find it in done and
    // are dropped. Nodes that are not connectives are dropped without an entry and so stay
    // unchanged.
    if (n == nullptr || done.count(n) != 0 || !is_connective(node_get_type(n))) {
      stack.pop_back();
      continue;
    }
    const int t = node_get_type(n);
    if (!f.expanded) {
      f.expanded = true;
      if (t == AND || t == OR) {
        std::vector<node_ptr> ops;
        chain_operands(n, t, ops);
        // A chain below the threshold leaves ops empty, and the empty ops sends the frame through
        // the plain car and cdr route both now and when it is rebuilt.
        if (ops.size() >= min_operands) f.ops = std::move(ops);
      }
      if (!f.ops.empty()) {
        // The operands are copied first because push_back may move the frames, after which f and
        // f.ops no longer refer to valid storage.
        std::vector<node_ptr> todo = f.ops;
        for (node_ptr o : todo) stack.push_back({o, false, {}});
      } else {
        node_ptr l = car(n), r = cdr(n);
        stack.push_back({l, false, {}});
        stack.push_back({r, false, {}});
      }
      continue;
    }
    node_ptr out;
    if (!f.ops.empty()) {
      std::vector<node_ptr> ops;
      ops.reserve(f.ops.size());
      for (node_ptr o : f.ops) ops.push_back(result(o));
      out = balanced(nodes, t, ops, 0, ops.size());
    } else {
      node_ptr l = result(car(n)), r = result(cdr(n));
      // An unchanged node is reused rather than looked up again.
      out = l == car(n) && r == cdr(n) ? n : NodeMgr_find_node(nodes, t, l, r);
    }
    done.emplace(n, out);
    stack.pop_back();
  }
  return result(expr);
}

// Walks the input and its normalized form side by side and copies line numbers across. This
// assumes both have the same shape; where one side ends, that branch stops. A node reached more
// than once keeps the line written last.
node_ptr ZelkNode_normalize_keeping_node_lineno(TarvoEnv_ptr env, node_ptr expr)
{
  node_ptr norm = ZelkNode_normalize(env, expr);
  std::vector<std::pair<node_ptr, node_ptr>> stack{{expr, norm}};
  while (!stack.empty()) {
    auto [in, out] = stack.back();
    stack.pop_back();
    while (in != nullptr && out != nullptr) {
      out->lineno = in->lineno;
      if (node_is_leaf(out) || node_get_type(in) == ATOM) break;
      // The car is stacked while the loop itself follows the cdr, so a long list takes no
      // recursion.
      if (car(in) != nullptr && car(out) != nullptr) stack.push_back({car(in), car(out)});
      in = cdr(in);
      out = cdr(out);
    }
  }
  return norm;
}

/* -------------------------------------------------- iterative formulas */

bool ZelkNode_is_iterative_formula(node_ptr node)
{
  if (node == nullptr) return false;
  const int t = node_get_type(node);
  return t == ZELK_COUNT || t == ZELK_BIG_OR || t == ZELK_BIG_AND;
}

const char* ZelkNode_get_iterative_node_type_name(node_ptr node)
{
  switch (node_get_type(node)) {
    case ZELK_COUNT: return "count iterator";
    case ZELK_BIG_OR: return "big or";
    case ZELK_BIG_AND: return "big and";
    default: UTILS_UNREACHABLE();
  }
}

// An iterative node has its body in car and its bound in cdr. The bound is a pair of comparisons,
// as in (0 <= i, i < 3), and the index is the left operand of the second one. It must only be
// called on an iterative node with a bound.
node_ptr ZelkNode_get_iterative_formula_index_var(NodeMgr_ptr nodes, node_ptr node)
{
  node_ptr bound = cdr(node);
  return NodeMgr_find_atom(nodes, car(cdr(bound)));
}

Set_t ZelkNode_get_it_index_vars_from_formula(NodeMgr_ptr nodes, node_ptr formula)
{
  Set_t set = Set_MakeEmpty();
  std::vector<node_ptr> stack;
  if (formula != nullptr) stack.push_back(formula);
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (is_leaf_or_atom(n)) continue;
    if (ZelkNode_is_iterative_formula(n)) {
      set = Set_AddMember(set, ZelkNode_get_iterative_formula_index_var(nodes, n));
      // Only the body is searched further, which finds nested iterators; the bounds are not looked
      // into.
      if (car(n) != nullptr) stack.push_back(car(n));
      continue;
    }
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return set;
}

namespace {

// Whether sub lies below n (not n itself); on the way back, every enclosing
// iterative node whose body holds sub adds its index variable (outermost
// first, as the search unwinds from the top).
bool find_enclosing(NodeMgr_ptr nodes, node_ptr n, node_ptr sub, std::vector<node_ptr>& vars)
{
  if (n == nullptr || is_leaf_or_atom(n)) return false;
  if (Node_is_symbol(n)) return ZelkNode_is_subexpr_in_formula(n, sub) && n != sub;
  if (ZelkNode_is_iterative_formula(n)) {
    node_ptr body = car(n);
    if (body == sub || find_enclosing(nodes, body, sub, vars)) {
      // Inserted at the front while unwinding, so inner variables come first in time but last in
      // the vector. With j nested inside i, j is inserted, then i before it, giving i, j.
      vars.insert(vars.begin(), ZelkNode_get_iterative_formula_index_var(nodes, n));
      return true;
    }
    // A sub-expression that appears only in the bounds counts as not enclosed by this iterator.
    return false;
  }
  if (car(n) == sub || find_enclosing(nodes, car(n), sub, vars)) return true;
  return cdr(n) == sub || find_enclosing(nodes, cdr(n), sub, vars);
}

}  // namespace

// Follows the first occurrence found, left to right, so variables around later occurrences are not
// collected. An empty set means either that sub has no iterator around it, that it is the whole
// formula, or that it does not occur.
Set_t ZelkNode_get_it_index_vars_of_sub_expr(NodeMgr_ptr nodes, node_ptr formula, node_ptr sub)
{
  Set_t set = Set_MakeEmpty();
  if (formula == sub) return set;
  std::vector<node_ptr> vars;
  if (find_enclosing(nodes, formula, sub, vars)) {
    for (node_ptr v : vars) set = Set_AddMember(set, v);
  }
  return set;
}

bool ZelkNode_contains_iteratives_nodes(node_ptr expr)
{
  return ZelkNode_contains_node_types(expr, 3, ZELK_BIG_OR, ZELK_BIG_AND, ZELK_COUNT);
}

Set_t ZelkNode_get_iterative_nodes(node_ptr expr)
{
  return ZelkNode_get_nodes_by_types(expr, 3, ZELK_BIG_OR, ZELK_BIG_AND, ZELK_COUNT);
}

// Collects the names used as limits, not the index variables: for 0 <= i < N only N is added.
// Numeric limits add nothing. The temporary set of iterators is released here, and the caller owns
// the returned one.
Set_t ZelkNode_get_variables_in_bounds_of_quantified_formula(node_ptr expr)
{
  Set_t its = ZelkNode_get_iterative_nodes(expr);
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(its); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr bound = cdr((node_ptr)Set_GetMember(its, it));
    if (bound == nullptr) continue;
    ZelkNode_get_symbols_in_expr(car(car(bound)), &out);  // lower bound
    ZelkNode_get_symbols_in_expr(cdr(cdr(bound)), &out);  // upper bound
  }
  Set_ReleaseSet(its);
  return out;
}

/* ---------------------------------------------------------------- types */

void ZelkNode_print_type(MasterPrinter_ptr printer, FILE* out, node_ptr type)
{
  if (type == nullptr) return;
  switch (node_get_type(type)) {
    case BOOLEAN: fprintf(out, "boolean"); return;
    case NON_CONTINUOUS:
      ZelkNode_print_type(printer, out, car(type));
      fprintf(out, " noncontinuous");
      return;
    case ARRAY:
    case ARRAY_TYPE:
      fprintf(out, " array ");
      print_node(printer, out, car(type));
      fprintf(out, " of ");
      ZelkNode_print_type(printer, out, cdr(type));
      return;
    case UNSIGNED_WORD:
      fprintf(out, "unsigned word[");
      print_node(printer, out, car(type));
      fprintf(out, "]");
      return;
    case SIGNED_WORD:
      fprintf(out, "signed word[");
      print_node(printer, out, car(type));
      fprintf(out, "]");
      return;
    case INTEGER: fprintf(out, "integer"); return;
    case REAL: fprintf(out, "real"); return;
    case 7001: fprintf(out, "event"); return;  // the hybrid front end's event type
    default: print_node(printer, out, type); return;
  }
}

node_ptr ZelkNode_noncontinuous(NodeMgr_ptr nodes, node_ptr type)
{
  return NodeMgr_find_node(nodes, NON_CONTINUOUS, type, nullptr);
}

// Makes a separate node carrying its own line, unlike ZelkNode_noncontinuous, which looks up a
// shared one. Two such types can therefore differ as pointers and should be recognised through
// ZelkNode_is_noncontinuous_type.
node_ptr ZelkNode_new_noncontinuous(NodeMgr_ptr nodes, node_ptr type, int line)
{
  return NodeMgr_new_lined_node(nodes, NON_CONTINUOUS, type, nullptr, line);
}

bool ZelkNode_is_noncontinuous_type(node_ptr type)
{
  return type != nullptr && node_get_type(type) == NON_CONTINUOUS;
}

/* -------------------------------------------------------- sets, lists */

Set_t ZelkUtils_olist_to_set_and_modify(Olist_ptr list, node_ptr (*fn)(node_ptr))
{
  Set_t set = Set_MakeEmpty();
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    set = Set_AddMember(set, fn((node_ptr)Oiter_element(it)));
  }
  return set;
}

// Appends without checking what the list already holds, so duplicates between the two are kept.
void ZelkUtils_append_set_to_olist(Set_t set, Olist_ptr list)
{
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    Olist_append(list, Set_GetMember(set, it));
  }
}

void ZelkUtils_add_set_to_olist(Set_t set, Olist_ptr list) { ZelkUtils_append_set_to_olist(set, list); }

Set_t ZelkUtils_contextualize_set(TarvoEnv_ptr env, Set_t set, node_ptr context)
{
  // With no context the input set itself is returned, not a copy, whereas otherwise the result is
  // a new set. A caller that releases both has to check that they differ.
  if (context == nullptr) return set;
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    out = Set_AddMember(out, ZelkNode_contextualize_expr(env, (node_ptr)Set_GetMember(set, it), context, nullptr));
  }
  return out;
}

// Expands one bound after another: the instances from the first bound are the input of the second,
// so their numbers multiply. Without bounds, out receives expr itself.
void ZelkUtils_expand_iteration_bounds_expression(TarvoEnv_ptr env, node_ptr expr, node_ptr bounds, Olist_ptr out)
{
  NodeMgr_ptr nodes = Zelk_nodes(env);
  node_ptr current = NodeMgr_cons(nodes, expr, nullptr);
  for (node_ptr b = bounds; b != nullptr; b = cdr(b)) {
    node_ptr bound = car(b);
    IterationBound_ptr ib = IterationBound_create(env, bound);
    // The limits from the bound's numbers, in half-open form.
    node_ptr lo = car(car(bound));
    node_ptr hi = cdr(cdr(bound));
    const int lower = lo != nullptr && node_get_type(lo) == NUMBER ? node_get_int(lo) : 0;
    const int upper = hi != nullptr && node_get_type(hi) == NUMBER ? node_get_int(hi) : 0;
    // A strict lower limit moves up by one and an inclusive upper limit moves up by one. For 0 < i
    // <= 3 this gives lower 1 and upper 4, that is i = 1, 2, 3.
    IterationBound_set_lower_bound(ib, lower + (node_get_type(car(bound)) == LT ? 1 : 0));
    IterationBound_set_upper_bound(ib, upper + (node_get_type(cdr(bound)) == LE ? 1 : 0));
    node_ptr next = IterationBound_expand_formula(ib, current);
    IterationBound_destroy(ib);
    // Frees only the list cells of the previous round, after the expansion has read them. The new
    // list must therefore not reuse those cells.
    free_list(nodes, current);
    current = next;
  }
  for (node_ptr l = current; l != nullptr; l = cdr(l)) Olist_append(out, car(l));
  free_list(nodes, current);
}

// Uses the trace manager's evaluator instead of creating one, so the table and values have to be
// set before each evaluation. They remain set afterwards, and another user of the same evaluator
// must set its own context first.
node_ptr ZelkNode_evaluate_expression(TarvoEnv_ptr env, SymbTable_ptr table, node_ptr expr, st_table* values)
{
  BaseEvaluator_ptr eval = TraceMgr_get_evaluator(TraceMgr_of(env));
  BaseEvaluator_set_context(eval, table, values);
  return BaseEvaluator_evaluate(eval, expr);
}
