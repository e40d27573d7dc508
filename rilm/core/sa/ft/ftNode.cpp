// Fault-tree nodes, child lists (chains of 20-slot blocks), canonical order,
// basic-event collection, search, debugging printers and layout points.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftInt.h"
#include "rilm/core/sa/saBuffer.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// A node type outside 1 to 5 is an impossible case; the stop names the
// function that met it.
#define FT_CHECK_TYPE(type)                                                  \
  do {                                                                       \
    if ((type) < FT_TYPE_BASIC || (type) > FT_TYPE_NULL) UTILS_UNREACHABLE(); \
  } while (0)

// Each block except the last one is full. Indexing and size counting rely on this, so nodes may be
// added at the tail only and a removal has to close the gap.
struct FaultTreeList_TAG {
  FaultTree_ptr slots[FT_LIST_BLOCK];
  int last;  // index of the last used slot, -1 when the block is empty
  FaultTreeList_TAG* next;
};

namespace {

// The field must be one of the node's FT_TEXT_SIZE arrays, since the pointer passed here no longer
// carries the array size.
void set_text(char* field, const char* text) { sa_buffer_copy(field, FT_TEXT_SIZE, text); }

FaultTreeList_TAG* new_block()
{
  auto b = new FaultTreeList_TAG();
  // Value initialisation leaves 0 here, which would mean that slot 0 is in use.
  b->last = -1;
  b->next = nullptr;
  return b;
}

}  // namespace

/* ---------------------------------------------------------- construction */

FaultTree_ptr ft_init(TarvoEnv_ptr env)
{
  // Value initialisation also makes the four text fields empty strings. The type is a placeholder:
  // set a real one with ft_set_type before the node goes to a function that checks types.
  auto ft = new FaultTree_TAG();
  ft->env = env;
  ft->type = FT_TYPE_UNSET;
  ft->prob = -1.0;
  ft->page = 0;
  // Zeroed points count as free. The extra slot is the terminator, which ft_delete_point_coordarr
  // reads when it shifts the last point down.
  ft->points = new FtPoint[FT_POINT_SLOTS + 1]();
  ft->children = nullptr;
  ft->latent = false;
  ft->latent_prob = -1.0;
  return ft;
}

// Common path of the ft_make functions. Unlike a node from ft_init, the result starts on page 1
// and has no point array, so the layout-point functions store and find nothing on it. The child
// list is attached, not copied, and is freed with the node by ft_free.
FaultTree_ptr ft_fill(TarvoEnv_ptr env, const char* name, const char* desc, const char* tarvo_node,
                      const char* tarvo_value, unsigned type, FaultTreeList_ptr children)
{
  auto ft = new FaultTree_TAG();
  ft->env = env;
  set_text(ft->name, name);
  set_text(ft->desc, desc);
  set_text(ft->tarvo_node, tarvo_node);
  set_text(ft->tarvo_value, tarvo_value);
  ft->type = type;
  ft->prob = -1.0;
  ft->page = 1;
  ft->points = nullptr;
  ft->children = children;
  ft->latent = false;
  ft->latent_prob = -1.0;
  return ft;
}

// The child list stays null, so a leaf cannot be given to ft_add_child.
FaultTree_ptr ft_make_leaf(TarvoEnv_ptr env, const char* name, const char* desc, const char* tarvo_node,
                           const char* tarvo_value)
{
  return ft_fill(env, name, desc, tarvo_node, tarvo_value, FT_TYPE_BASIC, nullptr);
}

FaultTree_ptr ft_make_and(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children)
{
  return ft_fill(env, name, desc, "", "", FT_TYPE_AND, children);
}

FaultTree_ptr ft_make_pand(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children)
{
  return ft_fill(env, name, desc, "", "", FT_TYPE_PAND, children);
}

FaultTree_ptr ft_make_or(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children)
{
  return ft_fill(env, name, desc, "", "", FT_TYPE_OR, children);
}

FaultTree_ptr ft_make_ng(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children)
{
  return ft_fill(env, name, desc, "", "", FT_TYPE_NULL, children);
}

// Makes a new node on each call, so constants are recognised by their text, as ft_is_true_leaf
// does, and not by comparing pointers.
FaultTree_ptr ft_make_true_leaf(TarvoEnv_ptr env) { return ft_make_leaf(env, "true", "true", "true", "true"); }

FaultTree_ptr ft_make_false_leaf(TarvoEnv_ptr env) { return ft_make_leaf(env, "false", "false", "false", "false"); }

/* --------------------------------------------------------------- setters */

FaultTree_ptr ft_set_name(FaultTree_ptr ft, const char* name)
{
  set_text(ft->name, name);
  return ft;
}

FaultTree_ptr ft_set_desc(FaultTree_ptr ft, const char* desc)
{
  set_text(ft->desc, desc);
  return ft;
}

FaultTree_ptr ft_set_tarvo_node(FaultTree_ptr ft, const char* text)
{
  set_text(ft->tarvo_node, text);
  return ft;
}

FaultTree_ptr ft_set_tarvo_value(FaultTree_ptr ft, const char* text)
{
  set_text(ft->tarvo_value, text);
  return ft;
}

FaultTree_ptr ft_set_type(FaultTree_ptr ft, unsigned type)
{
  ft->type = type;
  return ft;
}

FaultTree_ptr ft_set_prob(FaultTree_ptr ft, double prob)
{
  ft->prob = prob;
  return ft;
}

FaultTree_ptr ft_set_page(FaultTree_ptr ft, short page)
{
  ft->page = page;
  return ft;
}

// Attaches the list itself. A list the node already had is not freed here, and one list must not
// be given to two nodes, because ft_free frees it once per node.
FaultTree_ptr ft_set_children(FaultTree_ptr ft, FaultTreeList_ptr children)
{
  ft->children = children;
  return ft;
}

// Keeps flag and probability in step: 0.25 marks the node latent, -1.0 clears the mark. The exact
// comparison works because -1.0 has an exact floating-point form; callers must pass that very
// value to clear it.
FaultTree_ptr ft_set_latent_prob(FaultTree_ptr ft, double prob)
{
  ft->latent_prob = prob;
  ft->latent = prob != -1.0;
  return ft;
}

/* --------------------------------------------------------------- getters */

TarvoEnv_ptr ft_get_env(const FaultTree_ptr ft) { return ft->env; }
// The text getters return pointers into the node, so the text changes with the next setter call
// and is gone after ft_free.
const char* ft_get_name(const FaultTree_ptr ft) { return ft->name; }
const char* ft_get_desc(const FaultTree_ptr ft) { return ft->desc; }
const char* ft_get_tarvo_node(const FaultTree_ptr ft) { return ft->tarvo_node; }
const char* ft_get_tarvo_value(const FaultTree_ptr ft) { return ft->tarvo_value; }
unsigned ft_get_type(const FaultTree_ptr ft) { return ft->type; }
double ft_get_prob(const FaultTree_ptr ft) { return ft->prob; }
short ft_get_page(const FaultTree_ptr ft) { return ft->page; }
FaultTreeList_ptr ft_get_children(const FaultTree_ptr ft) { return ft->children; }
bool ft_is_latent(const FaultTree_ptr ft) { return ft->latent; }
double ft_get_latent_prob(const FaultTree_ptr ft) { return ft->latent_prob; }

/* ------------------------------------------------------------ predicates */

bool ft_is_leaf(const FaultTree_ptr ft) { return ft->type == FT_TYPE_BASIC; }

// Both name and description must read "true"; an ordinary event that merely has this name does not
// match unless its description does too.
bool ft_is_true_leaf(const FaultTree_ptr ft)
{
  return ft->type == FT_TYPE_BASIC && strcmp(ft->name, "true") == 0 && strcmp(ft->desc, "true") == 0;
}

bool ft_is_false_leaf(const FaultTree_ptr ft)
{
  return ft->type == FT_TYPE_BASIC && strcmp(ft->name, "false") == 0 && strcmp(ft->desc, "false") == 0;
}

// The constant as a gate: a NULL gate whose single child is the true leaf. The bare leaf itself
// gives false here.
bool ft_is_true(const FaultTree_ptr ft)
{
  return ft->type == FT_TYPE_NULL && ft->children != nullptr && ft_list_get_size(ft->children) == 1 &&
         ft_is_true_leaf(ft_list_get(ft->children, 0));
}

bool ft_is_false(const FaultTree_ptr ft)
{
  return ft->type == FT_TYPE_NULL && ft->children != nullptr && ft_list_get_size(ft->children) == 1 &&
         ft_is_false_leaf(ft_list_get(ft->children, 0));
}

// A gate with page mark 2 counts as an end point although it may have children;
// ft_make_list_of_pages collects these same gates.
bool ft_is_terminal(const FaultTree_ptr ft) { return ft->type == FT_TYPE_BASIC || ft->page == 2; }

bool ft_has_children(const FaultTree_ptr ft) { return ft->children != nullptr && !ft_list_is_empty(ft->children); }

const char* ft_type2string(TarvoEnv_ptr, unsigned type)
{
  switch (type) {
    case FT_TYPE_BASIC: return "BASIC";
    case FT_TYPE_AND: return "AND";
    case FT_TYPE_PAND: return "PAND";
    case FT_TYPE_OR: return "OR";
    case FT_TYPE_NULL: return "NULL";
    default: UTILS_UNREACHABLE();
  }
}

/* ----------------------------------------------------------- child lists */

FaultTreeList_ptr ft_list_init() { return new_block(); }

// Frees the blocks but not the nodes they point to, so a list from ft_get_leaves can be dropped
// while its tree lives on. A null list is accepted.
void ft_list_free(FaultTreeList_ptr list)
{
  while (list != nullptr) {
    FaultTreeList_TAG* next = list->next;
    delete list;
    list = next;
  }
}

// Appends at the tail, despite the usual meaning of cons, and returns the unchanged head. The list
// must exist already. No check for duplicates is made.
FaultTreeList_ptr ft_list_cons(FaultTree_ptr node, FaultTreeList_ptr list)
{
  FaultTreeList_TAG* b = list;
  while (b->next != nullptr) b = b->next;
  // With 20 slots, the 21st node finds last at 19, opens a second block and goes into its slot 0.
  if (b->last == FT_LIST_BLOCK - 1) {
    b->next = new_block();
    b = b->next;
  }
  b->slots[++b->last] = node;
  return list;
}

// The gate must already have a list, even an empty one; ft_list_cons reads it without a null
// check.
FaultTree_ptr ft_add_child(FaultTree_ptr gate, FaultTree_ptr node)
{
  ft_list_cons(node, gate->children);
  return gate;
}

// The index is not checked and must lie below ft_list_get_size. Index 25 skips 25 / 20 = 1 block
// and reads slot 5.
FaultTree_ptr ft_list_get(FaultTreeList_ptr list, int i)
{
  FaultTreeList_TAG* b = list;
  for (int k = i / FT_LIST_BLOCK; k > 0; --k) b = b->next;
  return b->slots[i % FT_LIST_BLOCK];
}

void ft_list_set_child(FaultTreeList_ptr list, int i, FaultTree_ptr node)
{
  FaultTreeList_TAG* b = list;
  for (int k = i / FT_LIST_BLOCK; k > 0; --k) b = b->next;
  b->slots[i % FT_LIST_BLOCK] = node;
}

// Counts full blocks as a whole and adds last + 1 for the tail: two blocks with last at 4 in the
// second give 20 + 5 = 25. A null list gives 0.
int ft_list_get_size(FaultTreeList_ptr list)
{
  int size = 0;
  for (FaultTreeList_TAG* b = list; b != nullptr; b = b->next) {
    size += b->next != nullptr ? FT_LIST_BLOCK : b->last + 1;
  }
  return size;
}

// Looking at the first block is enough, as a later block is opened only once the first one is
// full.
bool ft_list_is_empty(FaultTreeList_ptr list) { return list->last == -1; }

// Compares names, not pointers, so a different node with the same name is a hit. The result is an
// index usable with ft_list_get, or -1.
int ft_list_find(FaultTreeList_ptr list, FaultTree_ptr node)
{
  int base = 0;
  for (FaultTreeList_TAG* b = list; b != nullptr && b->last >= 0; b = b->next) {
    for (int i = 0; i <= b->last; ++i) {
      if (strcmp(b->slots[i]->name, node->name) == 0) return base + i;
    }
    base += FT_LIST_BLOCK;
  }
  return -1;
}

// Afterwards both lists point to the same nodes. The size is taken before the loop, so appending a
// list to itself doubles it and ends.
int ft_list_concat(FaultTreeList_ptr source, FaultTreeList_ptr destination)
{
  const int n = ft_list_get_size(source);
  for (int i = 0; i < n; ++i) ft_list_cons(ft_list_get(source, i), destination);
  return n;
}

/* ----------------------------------------------------------- whole trees */

FaultTree_ptr ft_search_by_name(FaultTree_ptr tree, const char* name)
{
  if (tree == nullptr) return nullptr;
  // Pre-order with an explicit stack: children pushed in reverse.
  std::vector<FaultTree_ptr> stack{tree};
  while (!stack.empty()) {
    FaultTree_ptr n = stack.back();
    stack.pop_back();
    // Tested when popped, so among nodes with equal names the first in pre-order wins.
    if (strcmp(n->name, name) == 0) return n;
    if (n->type != FT_TYPE_BASIC && n->children != nullptr) {
      for (int i = ft_list_get_size(n->children) - 1; i >= 0; --i) stack.push_back(ft_list_get(n->children, i));
    }
  }
  return nullptr;
}

namespace {


// Events are told apart by name: of several leaves with one name, only the first met from left to
// right enters the list. Each leaf is searched for in the whole list so far, so the cost grows
// with the square of the number of distinct events.
void ft_get_leaves_lowlevel(FaultTree_ptr node, FaultTreeList_ptr list)
{
  FT_CHECK_TYPE(node->type);
  if (node->type == FT_TYPE_BASIC) {
    if (ft_list_find(list, node) < 0) ft_list_cons(node, list);
    return;
  }
  if (node->children == nullptr) return;
  const int n = ft_list_get_size(node->children);
  for (int i = 0; i < n; ++i) ft_get_leaves_lowlevel(ft_list_get(node->children, i), list);
}

}  // namespace

// Gives a list even for a null tree, then an empty one. The caller frees it with ft_list_free; the
// nodes in it still belong to the tree.
FaultTreeList_ptr ft_get_leaves(FaultTree_ptr tree)
{
  FaultTreeList_ptr list = ft_list_init();
  if (tree != nullptr) ft_get_leaves_lowlevel(tree, list);
  return list;
}

// Orders by type, then leaves by description and gates by number of children and then child by
// child. The name plays no part, so 0 means equal shape and descriptions, not the same node.
int ft_cmp(const FaultTree_ptr a, const FaultTree_ptr b)
{
  FT_CHECK_TYPE(a->type);
  FT_CHECK_TYPE(b->type);
  if (a->type != b->type) return a->type < b->type ? -1 : 1;
  if (a->type == FT_TYPE_BASIC) return strcmp(a->desc, b->desc);
  const int na = a->children != nullptr ? ft_list_get_size(a->children) : 0;
  const int nb = b->children != nullptr ? ft_list_get_size(b->children) : 0;
  if (na != nb) return na < nb ? -1 : 1;
  // The first differing pair decides, so two gates with the same children in another order compare
  // as different unless both were sorted first.
  for (int i = 0; i < na; ++i) {
    const int c = ft_cmp(ft_list_get(a->children, i), ft_list_get(b->children, i));
    if (c != 0) return c;
  }
  return 0;
}

// Has the signature qsort expects: the arguments point to array elements, which are node pointers
// themselves.
int ft_vector_cmp(const void* a, const void* b)
{
  return ft_cmp(*(const FaultTree_ptr*)a, *(const FaultTree_ptr*)b);
}

// Sorts children before their parent, because ft_cmp looks into the children and would otherwise
// order gates by an arbitrary arrangement below them. An explicit stack replaces recursion for the
// walk, though ft_cmp still recurses.
void ft_order(FaultTree_ptr tree)
{
  if (tree == nullptr) return;
  // Iterative post-order: a marked gate still has to push its children.
  std::vector<std::pair<FaultTree_ptr, bool>> stack{{tree, true}};
  std::vector<FaultTree_ptr> scratch;
  while (!stack.empty()) {
    auto& [node, marked] = stack.back();
    FT_CHECK_TYPE(node->type);
    if (node->type == FT_TYPE_BASIC) {
      stack.pop_back();
      continue;
    }
    if (marked) {
      // Must come before the pushes: emplace_back may move the stack's storage, after which node
      // and marked refer to freed memory. The child list is fetched beforehand for the same
      // reason.
      marked = false;
      FaultTreeList_ptr ch = node->children;
      const int n = ch != nullptr ? ft_list_get_size(ch) : 0;
      for (int i = 0; i < n; ++i) stack.emplace_back(ft_list_get(ch, i), true);
      continue;
    }
    // Copied out because node refers to the stack entry that is popped next.
    FaultTree_ptr gate = node;
    stack.pop_back();
    // The order of a PAND gate's children is kept as given, while the gates below it have already
    // been sorted on their own.
    if (gate->type == FT_TYPE_PAND || gate->children == nullptr) continue;
    const int n = ft_list_get_size(gate->children);
    scratch.clear();
    for (int i = 0; i < n; ++i) scratch.push_back(ft_list_get(gate->children, i));
    // std::sort is not stable, so children that compare equal may change places.
    std::sort(scratch.begin(), scratch.end(), [](FaultTree_ptr x, FaultTree_ptr y) { return ft_cmp(x, y) < 0; });
    // The same number of nodes goes back into the same slots, which leaves the block chain as it
    // was.
    for (int i = 0; i < n; ++i) ft_list_set_child(gate->children, i, scratch[i]);
  }
}

// Appends the marked nodes in pre-order to a list the caller provides. There is no visited set, so
// a node reached through two gates is listed twice.
void ft_make_list_of_pages(FaultTree_ptr tree, FaultTreeList_ptr list)
{
  if (tree == nullptr) return;
  std::vector<FaultTree_ptr> stack{tree};
  while (!stack.empty()) {
    FaultTree_ptr n = stack.back();
    stack.pop_back();
    if (n->page == 2) ft_list_cons(n, list);
    if (n->type != FT_TYPE_BASIC && n->children != nullptr) {
      for (int i = ft_list_get_size(n->children) - 1; i >= 0; --i) stack.push_back(ft_list_get(n->children, i));
    }
  }
}

// Collects the distinct nodes first and deletes them afterwards, so shared nodes are freed once
// and no child list is read after its node is gone. Every node reachable from the root goes,
// including any that another tree also uses. The caller's pointer is set to null.
void ft_free(FaultTree_ptr* tree)
{
  if (tree == nullptr || *tree == nullptr) return;
  std::unordered_set<FaultTree_ptr> seen;
  std::vector<FaultTree_ptr> stack{*tree};
  while (!stack.empty()) {
    FaultTree_ptr n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    FT_CHECK_TYPE(n->type);
    if (n->children != nullptr) {
      const int k = ft_list_get_size(n->children);
      for (int i = 0; i < k; ++i) stack.push_back(ft_list_get(n->children, i));
    }
  }
  for (FaultTree_ptr n : seen) {
    // Leaves have no list, and nodes from ft_fill start without a point array; both releases
    // accept null.
    ft_list_free(n->children);
    delete[] n->points;
    delete n;
  }
  *tree = nullptr;
}

/* --------------------------------------------------------------- printers */

void ft_print_node(FaultTree_ptr node)
{
  StreamMgr_ptr streams = StreamMgr_of(node->env);
  StreamMgr_print_output(streams, "Node:\n");
  StreamMgr_print_output(streams, "  name:        %s\n", node->name);
  StreamMgr_print_output(streams, "  description: %s\n", node->desc);
  StreamMgr_print_output(streams, "  type         %s\n\n", ft_type2string(node->env, node->type));
  if (node->points == nullptr) return;
  // Stops at the first point with a zero coordinate, which marks the end of the stored points.
  for (int i = 0; i < FT_POINT_SLOTS && node->points[i].x != 0 && node->points[i].y != 0; ++i) {
    StreamMgr_print_output(streams, "  coord.x       %d\n", node->points[i].x);
    StreamMgr_print_output(streams, "  coord.y       %d\n", node->points[i].y);
  }
}

void ft_print_tree_preorder_lowlevel(FaultTree_ptr node, int depth)
{
  StreamMgr_ptr streams = StreamMgr_of(node->env);
  char fmt[64];
  // Builds the format first, because the column width depends on the depth: depth 3 gives "%-6s
  // >>> Level %d", which indents the line by six columns. The resulting format is not a literal,
  // hence the disabled warning around the print.
  SA_BUFFER_PRINTF(fmt, sizeof(fmt), "%%-%ds >>> Level %%d\n", 2 * depth);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  StreamMgr_print_output(streams, fmt, " ", depth);
#pragma GCC diagnostic pop
  ft_print_node(node);
  FT_CHECK_TYPE(node->type);
  if (node->type == FT_TYPE_BASIC || node->children == nullptr) return;
  const int n = ft_list_get_size(node->children);
  for (int i = 0; i < n; ++i) ft_print_tree_preorder_lowlevel(ft_list_get(node->children, i), depth + 1);
}

// The tree must not be null, since its environment supplies the output stream. Levels are numbered
// from 1.
void ft_print_tree_preorder(FaultTree_ptr tree)
{
  StreamMgr_ptr streams = StreamMgr_of(tree->env);
  StreamMgr_print_output(streams, "Printing tree...\n");
  ft_print_tree_preorder_lowlevel(tree, 1);
  StreamMgr_print_output(streams, "...done!\n\n");
}

// The heading and closing lines go to out, while ft_print_node writes to the output stream of each
// node's own environment.
void ft_print_list(OStream_ptr out, FaultTreeList_ptr list)
{
  const int n = ft_list_get_size(list);
  OStream_printf(out, "\nPrint list...\n");
  OStream_printf(out, "List size: %d\n", n);
  for (int i = 0; i < n; ++i) ft_print_node(ft_list_get(list, i));
  OStream_printf(out, "...done!\n\n");
}

/* ---------------------------------------------------------- layout points */

namespace {

// A zero in either coordinate means free, so a point such as (0, 30) cannot be stored as a used
// one.
bool used(const FtPoint& p) { return p.x != 0 && p.y != 0; }
bool same(const FtPoint& a, const FtPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Tests a box 15 wide, centred on c.x, that reaches from just above c.y up to c.y + 14. For c =
// (100, 50), whole-number points from x 93 to 107 and y 51 to 64 are inside; y = 50 is not.
bool check_neighbour(FtPoint p, FtPoint c)
{
  return (double)c.x - 7.5 < (double)p.x && (double)p.x < (double)c.x + 7.5 && c.y < p.y && p.y <= c.y + 14;
}

bool check_neigh_box(FtPoint p, FaultTree_ptr node)
{
  if (node->points == nullptr) return false;
  for (int i = 0; i < FT_POINT_SLOTS; ++i) {
    if (check_neighbour(p, node->points[i])) return true;
  }
  return false;
}

// Looks for exactly this point, unlike check_neigh_box. Used points fill the front of the array
// without gaps, so the search can end at the first free slot.
bool ft_search_point_leaf(FaultTree_ptr node, FtPoint p)
{
  if (node->points == nullptr) return false;
  for (int i = 0; i < FT_POINT_SLOTS && used(node->points[i]); ++i) {
    if (same(node->points[i], p)) return true;
  }
  return false;
}

FaultTree_ptr ft_add_point_coordarr(FaultTree_ptr node, FtPoint p)
{
  // Without a point array, or with every slot used, nothing is stored.
  if (node->points == nullptr || ft_search_point_leaf(node, p)) return node;
  // Taking the first free slot keeps the used points together at the front.
  for (int i = 0; i < FT_POINT_SLOTS; ++i) {
    if (!used(node->points[i])) {
      node->points[i] = p;
      break;
    }
  }
  return node;
}

// Returns the node when the point was removed, and null when the point is not stored or there is
// no array.
FaultTree_ptr ft_delete_point_coordarr(FaultTree_ptr node, FtPoint p)
{
  if (node->points == nullptr) return nullptr;
  int at = -1;
  for (int i = 0; i < FT_POINT_SLOTS && used(node->points[i]); ++i) {
    if (same(node->points[i], p)) {
      at = i;
      break;
    }
  }
  if (at < 0) return nullptr;
  // Closes the gap so that later scans do not stop early: removing b from a, b, c leaves a, c, (0,
  // 0). The last step reads index FT_POINT_SLOTS, the terminator.
  for (int i = at; i < FT_POINT_SLOTS; ++i) node->points[i] = node->points[i + 1];
  node->points[FT_POINT_SLOTS] = FtPoint{0, 0};
  return node;
}

// Clears the points of the whole tree, terminators included, and keeps the arrays allocated. The
// visited set spares shared subtrees a second walk.
void ft_set_coordarr(FaultTree_ptr tree)
{
  if (tree == nullptr) return;
  std::vector<FaultTree_ptr> stack{tree};
  std::unordered_set<FaultTree_ptr> seen;
  while (!stack.empty()) {
    FaultTree_ptr n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    if (n->points != nullptr) {
      for (int i = 0; i <= FT_POINT_SLOTS; ++i) n->points[i] = FtPoint{0, 0};
    }
    if (n->type != FT_TYPE_BASIC && n->children != nullptr) {
      const int k = ft_list_get_size(n->children);
      for (int i = 0; i < k; ++i) stack.push_back(ft_list_get(n->children, i));
    }
  }
}

// Returns the first hit in pre-order, testing a node before its children. Below a gate on page 0
// nothing is searched; ft_init and ft_copy leave that page, so ft_set_page has to be called first
// for the children to be reached.
FaultTree_ptr ft_search_by_point(FaultTree_ptr tree, FtPoint p)
{
  if (tree == nullptr) return nullptr;
  if (check_neigh_box(p, tree)) return tree;
  if (!ft_has_children(tree) || tree->page == 0) return nullptr;
  const int n = ft_list_get_size(tree->children);
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr hit = ft_search_by_point(ft_list_get(tree->children, i), p);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

// Returns parent when the point hits node itself. A root passed with a null parent cannot be
// removed and gives null. The removed subtree is unlinked from the list but not freed.
FaultTree_ptr ft_delete(FaultTree_ptr parent, FaultTree_ptr node, FtPoint p)
{
  if (node == nullptr) return nullptr;
  if (check_neigh_box(p, node)) {
    if (parent == nullptr || parent->children == nullptr) return nullptr;
    FaultTreeList_ptr ch = parent->children;
    const int n = ft_list_get_size(ch);
    for (int i = 0; i < n; ++i) {
      if (!check_neigh_box(p, ft_list_get(ch, i))) continue;
      // Later children move up one place; the chain is rebuilt so that
      // only its last block may be partly filled.
      std::vector<FaultTree_ptr> rest;
      for (int j = 0; j < n; ++j) {
        if (j != i) rest.push_back(ft_list_get(ch, j));
      }
      // The first block is emptied and reused because parent->children points to it. The remaining
      // nodes must have been saved in rest by now, as the other blocks are freed here.
      ft_list_free(ch->next);
      ch->next = nullptr;
      ch->last = -1;
      for (FaultTree_ptr x : rest) ft_list_cons(x, ch);
      return parent;
    }
    return parent;
  }
  if (node->children != nullptr) {
    const int n = ft_list_get_size(node->children);
    for (int i = 0; i < n; ++i) {
      // Stops after the first removal.
      if (ft_delete(node, ft_list_get(node->children, i), p) != nullptr) break;
    }
  }
  return nullptr;
}

// Gives the node's own array, which may be null; otherwise it holds FT_POINT_SLOTS points and the
// terminator, and lives as long as the node.
const FtPoint* ft_get_points(const FaultTree_ptr node) { return node->points; }
