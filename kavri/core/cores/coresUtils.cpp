// Core trees from and to expressions, and the tree optimisations.
#include "kavri/core/cores/coresUtils.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

// Turns expressions into Cnode trees and back, and shrinks or samples those trees. The build
// functions share one builder record and call each other recursively; they create a node before
// its children, because a child takes its parent link and polarity from it. Literals are entered
// in the polarity map as they are created, and pure-literal replacement later reads that map.
// Constant folding and pure-literal replacement change the tree in place and note each replaced
// node in an optional old-to-new map. Candidate selection only reads the tree and fills a working
// list.
struct CformulaBuilder_TAG {
  TarvoEnv_ptr env;
  bool rewrite_equivalences;
  bool rewrite_implications;
  PolarityMap_ptr pmap;
};

namespace {

// A null text means the caller must take the text from the expression itself, as for ATOM and
// NUMBER. One operand means only the car is built.
struct OpText {
  const char* text;
  int operands;  // 0 leaf
};

// Returns false for an operator the trees cannot hold and then leaves out untouched.
bool op_text(int type, OpText* out)
{
  switch (type) {
    case FALSEEXP: *out = {"FALSE", 0}; return true;
    case TRUEEXP: *out = {"TRUE", 0}; return true;
    case ATOM: *out = {nullptr, 0}; return true;
    case NUMBER: *out = {nullptr, 0}; return true;
    case ARRAY: *out = {"[]", 2}; return true;
    case CASE: *out = {"case", 2}; return true;
    case COLON: *out = {":", 2}; return true;
    case IFTHENELSE: *out = {"?", 2}; return true;
    case IMPLIES: *out = {"->", 2}; return true;
    case IFF: *out = {"<->", 2}; return true;
    case OR: *out = {"|", 2}; return true;
    case XOR: *out = {"xor", 2}; return true;
    case XNOR: *out = {"xnor", 2}; return true;
    case AND: *out = {"&", 2}; return true;
    case NOT: *out = {"!", 1}; return true;
    case UNTIL: *out = {"U", 2}; return true;
    case RELEASES: *out = {"V", 2}; return true;
    case OP_NEXT: *out = {"X", 1}; return true;
    case OP_GLOBAL: *out = {"G", 1}; return true;
    case OP_FUTURE: *out = {"F", 1}; return true;
    case EQUAL: *out = {"=", 2}; return true;
    case NOTEQUAL: *out = {"!=", 2}; return true;
    case LT: *out = {"<", 2}; return true;
    case GT: *out = {">", 2}; return true;
    case LE: *out = {"<=", 2}; return true;
    case GE: *out = {">=", 2}; return true;
    case DOT: *out = {".", 2}; return true;
    case LSHIFT: *out = {"<<", 2}; return true;
    case RSHIFT: *out = {">>", 2}; return true;
    default: return false;
  }
}

// side is 0 for the root, 1 for a left child and 2 for a right child. original is null for nodes
// introduced by a rewrite, which match no single input expression.
Cnode_ptr new_node(CformulaBuilder_ptr b, Cnode_ptr parent, const char* text, int type, node_ptr original, int side)
{
  Cnode_ptr n = Cnode_create(b->env);
  Cnode_set_value(n, text);
  n->type = (unsigned)type;
  n->parent = parent;
  n->original = original;
  Cnode_update_polarity(parent, n, side);
  // Comes last because the map files a literal by its polarity, which the call above has just set.
  if (b->pmap != nullptr && Cnode_is_literal(n)) PolarityMap_add(b->pmap, n);
  return n;
}

// Expands a <-> c into (a -> c) & (c -> a). Each operand is built twice, as separate subtrees,
// since it stands on the left of one implication and on the right of the other. Both operands must
// be non-null, because their sizes are read directly.
Cnode_ptr process_iff(CformulaBuilder_ptr b, Cnode_ptr parent, node_ptr e, int side)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(b->env, ENV_NODE_MGR);
  node_ptr a = car(e);
  node_ptr c = cdr(e);
  Cnode_ptr conj = new_node(b, parent, "&", AND, nullptr, side);
  // Here each implication becomes a disjunction as well, so for two leaf operands the total is 4 +
  // 4 + 1 = 9 nodes.
  if (b->rewrite_implications) {
    conj->left = property_utils_process_implies(b, conj, NodeMgr_find_node(nodes, IMPLIES, a, c), 1);
    conj->right = property_utils_process_implies(b, conj, NodeMgr_find_node(nodes, IMPLIES, c, a), 2);
    conj->size = conj->left->size + conj->right->size + 1;
    return conj;
  }
  Cnode_ptr i1 = new_node(b, conj, "->", IMPLIES, nullptr, 1);
  Cnode_ptr i2 = new_node(b, conj, "->", IMPLIES, nullptr, 2);
  conj->left = i1;
  conj->right = i2;
  i1->left = property_utils_process_rec(b, i1, a, 1);
  i1->right = property_utils_process_rec(b, i1, c, 2);
  i2->right = property_utils_process_rec(b, i2, a, 2);
  i2->left = property_utils_process_rec(b, i2, c, 1);
  i1->size = i1->left->size + i1->right->size + 1;
  // Both implications hold the same two operands, so their sizes agree. With leaf operands each
  // has 3 nodes and the conjunction 2 * 3 + 1 = 7.
  i2->size = i1->size;
  conj->size = 2 * i1->size + 1;
  return conj;
}

// Drops the map entries of n's descendants but keeps the entry of n. The walk goes below a node
// only if that node had an entry itself.
void unlink_entries_below(hash_ptr map, Cnode_ptr n)
{
  std::deque<Cnode_ptr> todo;
  if (n->left != nullptr) todo.push_back(n->left);
  if (n->right != nullptr) todo.push_back(n->right);
  while (!todo.empty()) {
    Cnode_ptr x = todo.front();
    todo.pop_front();
    if (find_assoc(map, x) == nullptr) continue;
    remove_assoc(map, x);
    if (x->left != nullptr) todo.push_back(x->left);
    if (x->right != nullptr) todo.push_back(x->right);
  }
}

bool is_false_const(Cnode_ptr n) { return Cnode_is_boolean(n) && !Cnode_get_boolean_value(n); }
bool is_true_const(Cnode_ptr n) { return Cnode_is_boolean(n) && Cnode_get_boolean_value(n); }

}  // namespace

// A null pmap is allowed and means literals are not recorded. A null expression gives a null tree.
Cnode_ptr property_utils_build_cformula(TarvoEnv_ptr env, node_ptr expr, PolarityMap_ptr pmap,
                                        bool rewrite_equivalences, bool rewrite_implications)
{
  if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
  // The builder can live on the stack because it is needed only during the recursion.
  CformulaBuilder_TAG b{env, rewrite_equivalences, rewrite_implications, pmap};
  return property_utils_process_rec(&b, nullptr, expr, 0);
}

// A null operand yields a null child, which the size count below tolerates. size is the number of
// nodes in the subtree: a U !b has 4.
Cnode_ptr property_utils_process_rec(CformulaBuilder_ptr b, Cnode_ptr parent, node_ptr e, int side)
{
  if (e == nullptr) return nullptr;
  const int type = node_get_type(e);
  switch (type) {
    case SINCE: case TRIGGERED: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE:
      ErrorMgr_rpterr(ErrorMgr_of(b->env), "Past operators not handled\n");
    default: break;
  }
  // The rewrites must be tried before the table lookup, which would otherwise turn these operators
  // into plain binary nodes.
  if (type == IMPLIES && b->rewrite_implications) return property_utils_process_implies(b, parent, e, side);
  if (type == IFF && b->rewrite_equivalences) return process_iff(b, parent, e, side);
  OpText op;
  if (!op_text(type, &op)) {
    StreamMgr_print_error(StreamMgr_of(b->env), "Unhandled operator: %d\n", type);
    fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
    exit(4);
  }
  // Large enough for any 32-bit int, whose longest text, -2147483648, takes 11 characters and a
  // terminator.
  char buf[20];
  const char* text = op.text;
  if (type == ATOM) text = UStringMgr_get_string_text((string_ptr)car(e));
  if (type == NUMBER) {
    snprintf(buf, sizeof buf, "%d", node_get_int(e));
    text = buf;
  }
  Cnode_ptr n = new_node(b, parent, text, type, e, side);
  n->size = 1;
  if (op.operands == 0) return n;
  n->left = property_utils_process_rec(b, n, car(e), 1);
  if (n->left != nullptr) n->size += n->left->size;
  if (op.operands == 2) {
    n->right = property_utils_process_rec(b, n, cdr(e), 2);
    if (n->right != nullptr) n->size += n->right->size;
  }
  return n;
}

// Builds a -> c as !a | c. The two operators get no original expression, while the operands keep
// theirs. With leaf operands the negation has size 2 and the disjunction 4. Both operands must be
// non-null.
Cnode_ptr property_utils_process_implies(CformulaBuilder_ptr b, Cnode_ptr parent, node_ptr e, int side)
{
  Cnode_ptr disj = new_node(b, parent, "|", OR, nullptr, side);
  Cnode_ptr neg = new_node(b, disj, "!", NOT, nullptr, 1);
  disj->left = neg;
  neg->left = property_utils_process_rec(b, neg, car(e), 1);
  disj->right = property_utils_process_rec(b, disj, cdr(e), 2);
  neg->size = neg->left->size + 1;
  disj->size = neg->size + disj->right->size + 1;
  return disj;
}

// Rebuilds the expression bottom-up from the node types, without using the stored originals, so
// replacements made in the tree show up in the result.
node_ptr property_utils_build_sexpr(Cnode_ptr n)
{
  if (n == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(n));
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr l = property_utils_build_sexpr(n->left);
  node_ptr r = property_utils_build_sexpr(n->right);
  switch (n->type) {
    case FALSEEXP: return ExprMgr_false(em);
    case TRUEEXP: return ExprMgr_true(em);
    // The node's value is already the string object an ATOM carries, whereas a NUMBER has to be
    // parsed back from its text.
    case ATOM: return NodeMgr_find_node(nodes, ATOM, (node_ptr)n->value, nullptr);
    case NUMBER:
      return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(atoi(UStringMgr_get_string_text(n->value))), nullptr);
    case IMPLIES: return ExprMgr_implies(em, l, r);
    case IFF: return ExprMgr_iff(em, l, r);
    case OR: return ExprMgr_or(em, l, r);
    case AND: return ExprMgr_and(em, l, r);
    case NOT: return ExprMgr_not(em, l);
    case EQUAL: return ExprMgr_equal(em, l, r, nullptr);
    case NOTEQUAL: return ExprMgr_notequal(em, l, r, nullptr);
    case LT: return ExprMgr_lt(em, l, r);
    case GT: return ExprMgr_gt(em, l, r);
    case LE: return ExprMgr_le(em, l, r, nullptr);
    case GE: return ExprMgr_ge(em, l, r, nullptr);
    // Covers the temporal operators and the other types; for a unary node r is null.
    default: return NodeMgr_find_node(nodes, (int)n->type, l, r);
  }
}

// Folds bottom-up, so a constant made in a child can fold its parent in the same pass. changed is
// only ever set to true, so the caller must clear it first.
Cnode_ptr Cnode_Opt_simplify_formula(TarvoEnv_ptr env, Cnode_ptr n, hash_ptr map, bool track, bool* changed)
{
  if (Cnode_is_atomic(n)) return n;
  if (n->left != nullptr) Cnode_Opt_simplify_formula(env, n->left, map, track, changed);
  if (n->right != nullptr) Cnode_Opt_simplify_formula(env, n->right, map, track, changed);
  // Read after the recursion, because folding may have put a constant in a child's place.
  Cnode_ptr l = n->left;
  Cnode_ptr r = n->right;
  int folded = -1;  // -1 none, 0 FALSE, 1 TRUE
  if ((l == nullptr) != (r == nullptr)) {
    Cnode_ptr c = l != nullptr ? l : r;
    if (Cnode_is_boolean(c)) {
      switch (n->type) {
        case NOT: folded = Cnode_get_boolean_value(c) ? 0 : 1; break;
        case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: folded = Cnode_get_boolean_value(c) ? 1 : 0; break;
        default: break;
      }
    }
  } else if (l != nullptr && r != nullptr) {
    switch (n->type) {
      case AND:
        // One FALSE side decides a conjunction. TRUE & p stays as it is, since its value would be
        // p and this pass only produces constants.
        if (is_false_const(l) || is_false_const(r)) folded = 0;
        else if (is_true_const(l) && is_true_const(r)) folded = 1;
        break;
      case OR:
        if (is_true_const(l) || is_true_const(r)) folded = 1;
        break;
      case UNTIL:
      case RELEASES:
        // The right operand alone decides both operators: p U FALSE and p V FALSE are FALSE, p U
        // TRUE and p V TRUE are TRUE. A constant on the left does not settle them.
        if (Cnode_is_boolean(r)) folded = Cnode_get_boolean_value(r) ? 1 : 0;
        break;
      default: break;
    }
  }
  if (folded < 0) return n;
  Cnode_ptr b = Cores_Cnode_create_boolean_node(env, folded == 1);
  if (map != nullptr) {
    insert_assoc(map, n, b);
    // Runs before the replacement, while n is still in place with its children.
    if (track) unlink_entries_below(map, n);
  }
  Cores_Cnode_replace(n, n, b);
  *changed = true;
  return b;
}

// Replaces a literal that occurs in one polarity only: TRUE if all its occurrences are positive,
// FALSE if all are negative. The caller must go on with the returned root, as the root itself may
// be such a literal.
Cnode_ptr Cnode_Opt_pure_literal_optimization(TarvoEnv_ptr env, Cnode_ptr root, PolarityMap_ptr pmap, hash_ptr map)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  PolarityMapIter_ptr it = PolarityMap_iter_create(pmap, nodes);
  for (; PolarityMap_iter_is_valid(it); PolarityMap_iter_next(it)) {
    PolaritySets* sets = PolarityMap_iter_get_sets(it);
    Olist_ptr pos = PolarityMap_get_positive_set(sets);
    Olist_ptr neg = PolarityMap_get_negative_set(sets);
    const bool has_pos = pos != nullptr && !Olist_is_empty(pos);
    const bool has_neg = neg != nullptr && !Olist_is_empty(neg);
    // Skips literals seen in both polarities, and keys whose sets are both empty.
    if (has_pos == has_neg) continue;
    Olist_ptr occurrences = has_pos ? pos : neg;
    OLIST_FOREACH(occurrences, o)
    {
      auto lit = (Cnode_ptr)Oiter_element(o);
      // Each occurrence gets its own constant node, because a tree node has a single parent link.
      Cnode_ptr c = Cores_Cnode_create_boolean_node(env, has_pos);
      root = Cores_Cnode_replace(root, lit, c);
      if (map != nullptr) insert_assoc(map, lit, c);
    }
    // Must wait until the loop above has finished walking the set that belongs to this key.
    PolarityMap_key_remove_all(pmap, PolarityMap_iter_get_key(it));
  }
  PolarityMap_iter_destroy(it);
  return root;
}

// Walks breadth-first from start, either passing through a node or listing its children as
// candidates; start itself is not listed. In mode 1 with positive polarity, p | (q & r) passes
// through the disjunction, drops the atomic p and lists q and r.
void Cnode_Opt_constrained_add_nodes(Cnode_ptr start, WorkingList_ptr list, int mode)
{
  std::deque<Cnode_ptr> queue{start};
  auto add_children = [&](Cnode_ptr n) {
    if (n->left != nullptr) WorkingList_add(list, n->left);
    if (n->right != nullptr) WorkingList_add(list, n->right);
  };
  while (!queue.empty()) {
    Cnode_ptr n = queue.front();
    queue.pop_front();
    const unsigned p = n->polarity;
    bool traverse = false;
    switch (n->type) {
      case OR:
      case IMPLIES:
        // A node of BOTH polarity matches neither test, so its children are listed instead of
        // walked through.
        traverse = (mode == 1 && p == CNODE_POLARITY_POSITIVE) || (mode == 0 && p == CNODE_POLARITY_NEGATIVE);
        break;
      case AND:
        traverse = (mode == 1 && p == CNODE_POLARITY_NEGATIVE) || (mode == 0 && p == CNODE_POLARITY_POSITIVE);
        break;
      case NOT:
      case OP_NEXT:
      case OP_GLOBAL:
      case OP_FUTURE:
        if (n->left != nullptr) {
          queue.push_back(n->left);
          if (n->right != nullptr) WorkingList_add(list, n->right);
        } else if (n->right != nullptr) {
          queue.push_back(n->right);
        }
        continue;
      case UNTIL:
      case RELEASES:
        // Only the right operand is walked further; the left one becomes a candidate as a whole.
        if (n->right != nullptr) queue.push_back(n->right);
        if (n->left != nullptr) WorkingList_add(list, n->left);
        continue;
      default: break;
    }
    if (traverse) {
      if (n->left != nullptr) queue.push_back(n->left);
      if (n->right != nullptr) queue.push_back(n->right);
      continue;
    }
    // Atomic nodes have nothing to offer, and the sides of an equivalence are not listed either.
    if (Cnode_is_atomic(n) || n->type == IFF) continue;
    add_children(n);
  }
}
