// Core tree nodes: classification, polarity, sizes, statistics, rendering
// and in-place replacement.
#include "kavri/core/cores/Cnode.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Keeps a formula as a mutable binary tree whose nodes hold their own text, type and links, with
// size and polarity worked out by separate passes. Polarity flows from parent to child and size
// from child to parent; a replacement refreshes neither, so the passes have to be run again after
// one. A replacement changes only links and frees nothing. Rendering and statistics only read the
// tree.
TarvoEnv_ptr env_of(Cnode_ptr n) { return EnvObject_get_environment(ENV_OBJECT(n)); }

void cnode_finalize(Object_ptr o, void*) { delete (Cnode_ptr)o; }

const char* text_of(Cnode_ptr n) { return n->value != nullptr ? UStringMgr_get_string_text(n->value) : ""; }

// A node is updated before its children because their negation counts build on its own. The
// descent ends at atomic nodes, so the operands of x = 1 get no polarity from this pass.
void compute_polarity_rec(Cnode_ptr n, int side)
{
  if (n == nullptr) return;
  Cnode_update_polarity(n->parent, n, side);
  if (Cnode_is_atomic(n)) return;
  compute_polarity_rec(n->left, 1);
  compute_polarity_rec(n->right, 2);
}

// A visited node adds to exactly one of literals, booleans and length, so length counts what is
// neither, comparisons included; leafs and depths come on top. G (p & q) gives length 2, literals
// 2, leafs 2 and both depths 3.
void tree_data_rec(Cnode_ptr n, int parent_depth, Cdata_ptr d)
{
  if (Cnode_is_literal(n)) {
    d->literals++;
  } else if (Cnode_is_boolean(n)) {
    d->booleans++;
  } else {
    d->length++;
    switch (n->type) {
      case OR: d->n_or++; break;
      case AND: d->n_and++; break;
      case NOT: d->n_not++; break;
      case OP_NEXT: d->n_next++; break;
      case UNTIL: d->n_until++; break;
      case OP_FUTURE: d->n_future++; break;
      case OP_GLOBAL: d->n_global++; break;
      case RELEASES: d->n_releases++; break;
      case IMPLIES: d->n_implies++; break;
      case IFF: d->n_iff++; break;
      default: break;
    }
  }
  const int depth = parent_depth + 1;
  if (Cnode_is_atomic(n) || (n->left == nullptr && n->right == nullptr)) {
    d->leafs++;
    // Zero stands for no leaf seen yet; the root has depth 1, so it cannot be a real depth.
    if (d->min_depth == 0 || d->min_depth > depth) d->min_depth = depth;
    if (d->max_depth < depth) d->max_depth = depth;
    return;
  }
  if (n->left != nullptr) tree_data_rec(n->left, depth, d);
  if (n->right != nullptr) tree_data_rec(n->right, depth, d);
}

// A single operand is printed after the operator whichever side it hangs on, and a node without
// text adds an empty string. Operators other than array access get their own parentheses, so
// precedence plays no part: (G (p & q)).
std::string render(Cnode_ptr n)
{
  if (n->type == ARRAY) return render(n->left) + "[" + render(n->right) + "]";
  const std::string t = text_of(n);
  if (n->left == nullptr && n->right == nullptr) return t;
  if (n->left == nullptr || n->right == nullptr) {
    return "(" + t + " " + render(n->left != nullptr ? n->left : n->right) + ")";
  }
  return "(" + render(n->left) + " " + t + " " + render(n->right) + ")";
}

}  // namespace

Cnode_ptr Cnode_create(TarvoEnv_ptr env)
{
  auto n = new Cnode_TAG();
  env_object_init(ENV_OBJECT(n), env);
  OBJECT(n)->finalize = cnode_finalize;
  n->parent = n->left = n->right = nullptr;
  n->value = nullptr;
  n->size = 0;
  n->negations = 0;
  n->original = nullptr;
  n->type = 0;
  n->polarity = 0;
  return n;
}

// Frees this one node: the finalizer deletes the struct and does not follow its links, so the
// children have to be reachable some other way or go through Cores_Cnode_destroy_tree.
void Cnode_destroy(Cnode_ptr self) { Object_destroy(OBJECT(self), nullptr); }

Cnode_ptr Cnode_get_parent(Cnode_ptr self) { return self->parent; }
void Cnode_set_parent(Cnode_ptr self, Cnode_ptr parent) { self->parent = parent; }
Cnode_ptr Cnode_get_left(Cnode_ptr self) { return self->left; }
void Cnode_set_left(Cnode_ptr self, Cnode_ptr left) { self->left = left; }
Cnode_ptr Cnode_get_right(Cnode_ptr self) { return self->right; }
void Cnode_set_right(Cnode_ptr self, Cnode_ptr right) { self->right = right; }
string_ptr Cnode_get_value(Cnode_ptr self) { return self->value; }
void Cnode_set_value(Cnode_ptr self, const char* text)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_STRING_MGR);
  self->value = UStringMgr_find_string(strings, text);
}
void Cnode_set_string_value(Cnode_ptr self, string_ptr text) { self->value = text; }
int Cnode_get_size(Cnode_ptr self) { return self->size; }
void Cnode_set_size(Cnode_ptr self, int size) { self->size = size; }
unsigned Cnode_get_type(Cnode_ptr self) { return self->type; }
void Cnode_set_type(Cnode_ptr self, unsigned type) { self->type = type; }
int Cnode_get_negations(Cnode_ptr self) { return self->negations; }
void Cnode_set_negations(Cnode_ptr self, int negations) { self->negations = negations; }
unsigned Cnode_get_polarity(Cnode_ptr self) { return self->polarity; }
node_ptr Cnode_get_original(Cnode_ptr self) { return self->original; }
void Cnode_set_original(Cnode_ptr self, node_ptr original) { self->original = original; }

bool Cnode_is_literal(Cnode_ptr self) { return self->type == ATOM || self->type == DOT; }

// Marks where the polarity and statistics passes stop. Both literal types are in the list, while
// comparisons, shifts and CASE are atomic without being literals.
bool Cnode_is_atomic(Cnode_ptr self)
{
  switch (self->type) {
    case ARRAY: case FALSEEXP: case TRUEEXP: case CASE: case COLON: case IFTHENELSE: case ATOM: case NUMBER:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case DOT: case LSHIFT: case RSHIFT:
      return true;
    default: return false;
  }
}

// A NUMBER counts only by its exact text: 0 and 1 qualify, 2 does not.
bool Cnode_is_boolean(Cnode_ptr self)
{
  if (self->type == TRUEEXP || self->type == FALSEEXP) return true;
  if (self->type != NUMBER) return false;
  const char* t = text_of(self);
  return strcmp(t, "0") == 0 || strcmp(t, "1") == 0;
}

// Ask Cnode_is_boolean first: on its own this answers true for the number 2 and false for a node
// that is no constant at all.
bool Cnode_get_boolean_value(Cnode_ptr self)
{
  switch (self->type) {
    case TRUEEXP: return true;
    case FALSEEXP: return false;
    case NUMBER: return strcmp(text_of(self), "0") != 0;
    default: return false;
  }
}

// A child of NOT, or the left side of IMPLIES, has one negation more than its parent, and an even
// count reads as positive. In !(p -> q) the implication has 1, p has 2 and is positive, q has 1
// and is negative.
void Cnode_update_polarity(Cnode_ptr parent, Cnode_ptr n, int side)
{
  n->negations = 0;
  if (parent == nullptr) {
    if (n->polarity != CNODE_POLARITY_BOTH) n->polarity = CNODE_POLARITY_POSITIVE;
    return;
  }
  if (parent->type == IFF) {
    n->negations = parent->negations;
    // An equivalence uses each side with both signs, as p <-> q is (p -> q) & (q -> p). Nodes
    // further down inherit BOTH from their parent.
    n->polarity = CNODE_POLARITY_BOTH;
    return;
  }
  const int inc = parent->type == NOT || (parent->type == IMPLIES && side == 1) ? 1 : 0;
  n->negations = parent->negations + inc;
  if (parent->polarity == CNODE_POLARITY_BOTH) {
    n->polarity = CNODE_POLARITY_BOTH;
  } else if (n->polarity != CNODE_POLARITY_BOTH) {
    // BOTH is not lowered here: a node that once had it keeps it through later passes.
    n->polarity = n->negations % 2 == 0 ? CNODE_POLARITY_POSITIVE : CNODE_POLARITY_NEGATIVE;
  }
}

void Cores_Cnode_compute_polarity(Cnode_ptr node)
{
  // Starting below the root works, but the parent's count and polarity are then read as they stand
  // and have to be right already.
  const int side = node->parent == nullptr ? 0 : node->parent->left == node ? 1 : 2;
  compute_polarity_rec(node, side);
}

// Children are sized first and summed: p & q gets 3. Only literals end the descent, so a
// comparison counts its operand nodes, unlike in the polarity pass.
void Cores_Cnode_compute_tree_size(Cnode_ptr n)
{
  n->size = 1;
  if (Cnode_is_literal(n)) return;
  if (n->left != nullptr) {
    Cores_Cnode_compute_tree_size(n->left);
    n->size += n->left->size;
  }
  if (n->right != nullptr) {
    Cores_Cnode_compute_tree_size(n->right);
    n->size += n->right->size;
  }
}

Cdata_ptr Cores_Cnode_get_tree_data(Cnode_ptr root)
{
  // The counters rely on starting at zero; the caller releases the block with free.
  auto d = (Cdata_ptr)calloc(1, sizeof(Cdata_TAG));
  tree_data_rec(root, 0, d);
  return d;
}

void Cores_Cnode_print_tree_data(Cdata_ptr d, FILE* f, const char* p)
{
  fprintf(f, "%s formula length: %d\n", p, d->length);
  fprintf(f, "%s formula literals: %d\n", p, d->literals);
  fprintf(f, "%s formula leafs: %d\n", p, d->leafs);
  fprintf(f, "%s formula booleans: %d\n", p, d->booleans);
  fprintf(f, "%s formula max depth: %d\n", p, d->max_depth);
  fprintf(f, "%s formula min depth: %d\n", p, d->min_depth);
  const std::pair<const char*, int> ops[] = {{"OR", d->n_or},         {"AND", d->n_and},       {"NOT", d->n_not},
                                             {"NEXT", d->n_next},     {"UNTIL", d->n_until},   {"FUTURE", d->n_future},
                                             {"GLOBAL", d->n_global}, {"RELEASES", d->n_releases},
                                             {"IMPLIES", d->n_implies}, {"IFF", d->n_iff}};
  for (auto& [name, count] : ops) fprintf(f, "%s formula %s: %d\n", p, name, count);
}

int Cnode_Cdata_get_length(Cdata_ptr d) { return d->length; }
int Cnode_Cdata_get_literals(Cdata_ptr d) { return d->literals; }
int Cnode_Cdata_get_leafs(Cdata_ptr d) { return d->leafs; }
int Cnode_Cdata_get_booleans(Cdata_ptr d) { return d->booleans; }
int Cnode_Cdata_get_min_depth(Cdata_ptr d) { return d->min_depth; }
int Cnode_Cdata_get_max_depth(Cdata_ptr d) { return d->max_depth; }

int Cnode_Cdata_get_operator_count(Cdata_ptr d, unsigned type)
{
  switch (type) {
    case OR: return d->n_or;
    case AND: return d->n_and;
    case NOT: return d->n_not;
    case OP_NEXT: return d->n_next;
    case UNTIL: return d->n_until;
    case OP_FUTURE: return d->n_future;
    case OP_GLOBAL: return d->n_global;
    case RELEASES: return d->n_releases;
    case IMPLIES: return d->n_implies;
    case IFF: return d->n_iff;
    default: return 0;
  }
}

char* Cnode_sprint(Cnode_ptr node) { return strdup(render(node).c_str()); }

void Cnode_print(Cnode_ptr node, FILE* file) { fputs(render(node).c_str(), file); }

// The old node has to be a present child of its parent: when it is not on the left, the right slot
// is overwritten without a look.
Cnode_ptr Cores_Cnode_replace(Cnode_ptr root, Cnode_ptr old, Cnode_ptr new_node)
{
  Cnode_ptr parent = old->parent;
  new_node->parent = parent;
  if (parent == nullptr) return new_node;
  if (parent->left == old) {
    parent->left = new_node;
  } else {
    parent->right = new_node;
  }
  return root;
}

// Links are followed before the node holding them is deleted. The parent's link to the top node is
// not cleared, so detach a subtree first if the rest is to live on.
void Cores_Cnode_destroy_tree(Cnode_ptr node)
{
  if (node == nullptr) return;
  Cores_Cnode_destroy_tree(node->left);
  Cores_Cnode_destroy_tree(node->right);
  Cnode_destroy(node);
}

// The node comes back without a parent and with polarity 0, the negative value, whichever constant
// it is; a polarity pass has to run once it is in place.
Cnode_ptr Cores_Cnode_create_boolean_node(TarvoEnv_ptr env, bool value)
{
  Cnode_ptr n = Cnode_create(env);
  Cnode_set_value(n, value ? "TRUE" : "FALSE");
  n->type = value ? TRUEEXP : FALSEEXP;
  n->size = 1;
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  n->original = value ? ExprMgr_true(em) : ExprMgr_false(em);
  return n;
}
