// Fault trees: basic events (leaves) and AND, PAND, OR and NULL gates, with
// the child list of a gate, canonical ordering, collection of basic events,
// search by name, debugging printers and the layout points kept for drawing.
//
// A node owns its texts (fixed 1024-byte fields, at most 1023 characters)
// and, for a gate, its child list; a child list refers to nodes without
// owning them. A tree is freed as a whole by `ft_free`, which releases every
// distinct node reachable from the root once, even when a node is the child
// of several gates.
#pragma once

#include <cstdint>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct OStream_TAG;
typedef struct OStream_TAG* OStream_ptr;

typedef struct FaultTree_TAG* FaultTree_ptr;
typedef struct FaultTreeList_TAG* FaultTreeList_ptr;

// Node type codes.
enum {
  FT_TYPE_UNSET = 0,
  FT_TYPE_BASIC = 1,
  FT_TYPE_AND = 2,
  FT_TYPE_PAND = 3,
  FT_TYPE_OR = 4,
  FT_TYPE_NULL = 5,
};

#define FT_TEXT_SIZE 1024
#define FT_POINT_SLOTS 200
#define FT_LIST_BLOCK 20

// A layout point: (x, y), free when x or y is 0.
struct FtPoint {
  int32_t x;
  int32_t y;
};

/* ---------------------------------------------------------- construction */

FaultTree_ptr ft_init(TarvoEnv_ptr env);
FaultTree_ptr ft_make_leaf(TarvoEnv_ptr env, const char* name, const char* desc, const char* tarvo_node,
                           const char* tarvo_value);
FaultTree_ptr ft_make_and(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children);
FaultTree_ptr ft_make_pand(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children);
FaultTree_ptr ft_make_or(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children);
FaultTree_ptr ft_make_ng(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children);
FaultTree_ptr ft_make_true_leaf(TarvoEnv_ptr env);
FaultTree_ptr ft_make_false_leaf(TarvoEnv_ptr env);
// The constructor shared by the leaf and gate constructors.
FaultTree_ptr ft_fill(TarvoEnv_ptr env, const char* name, const char* desc, const char* tarvo_node,
                      const char* tarvo_value, unsigned type, FaultTreeList_ptr children);

/* --------------------------------------------------------------- setters */

FaultTree_ptr ft_set_name(FaultTree_ptr ft, const char* name);
FaultTree_ptr ft_set_desc(FaultTree_ptr ft, const char* desc);
FaultTree_ptr ft_set_tarvo_node(FaultTree_ptr ft, const char* text);
FaultTree_ptr ft_set_tarvo_value(FaultTree_ptr ft, const char* text);
FaultTree_ptr ft_set_type(FaultTree_ptr ft, unsigned type);
FaultTree_ptr ft_set_prob(FaultTree_ptr ft, double prob);
FaultTree_ptr ft_set_page(FaultTree_ptr ft, short page);
FaultTree_ptr ft_set_children(FaultTree_ptr ft, FaultTreeList_ptr children);
// -1.0 makes the event not latent; any other value makes it latent.
FaultTree_ptr ft_set_latent_prob(FaultTree_ptr ft, double prob);

/* --------------------------------------------------------------- getters */

TarvoEnv_ptr ft_get_env(const FaultTree_ptr ft);
const char* ft_get_name(const FaultTree_ptr ft);
const char* ft_get_desc(const FaultTree_ptr ft);
const char* ft_get_tarvo_node(const FaultTree_ptr ft);
const char* ft_get_tarvo_value(const FaultTree_ptr ft);
unsigned ft_get_type(const FaultTree_ptr ft);
double ft_get_prob(const FaultTree_ptr ft);
short ft_get_page(const FaultTree_ptr ft);
FaultTreeList_ptr ft_get_children(const FaultTree_ptr ft);
bool ft_is_latent(const FaultTree_ptr ft);
double ft_get_latent_prob(const FaultTree_ptr ft);

/* ------------------------------------------------------------ predicates */

bool ft_is_leaf(const FaultTree_ptr ft);
bool ft_is_true_leaf(const FaultTree_ptr ft);
bool ft_is_false_leaf(const FaultTree_ptr ft);
bool ft_is_true(const FaultTree_ptr ft);
bool ft_is_false(const FaultTree_ptr ft);
bool ft_is_terminal(const FaultTree_ptr ft);
bool ft_has_children(const FaultTree_ptr ft);
// "BASIC", "AND", "PAND", "OR" or "NULL".
const char* ft_type2string(TarvoEnv_ptr env, unsigned type);

/* ----------------------------------------------------------- child lists */

FaultTreeList_ptr ft_list_init();
// Frees the list's blocks (not the nodes).
void ft_list_free(FaultTreeList_ptr list);
FaultTreeList_ptr ft_list_cons(FaultTree_ptr node, FaultTreeList_ptr list);
FaultTree_ptr ft_add_child(FaultTree_ptr gate, FaultTree_ptr node);
FaultTree_ptr ft_list_get(FaultTreeList_ptr list, int i);
void ft_list_set_child(FaultTreeList_ptr list, int i, FaultTree_ptr node);
int ft_list_get_size(FaultTreeList_ptr list);
bool ft_list_is_empty(FaultTreeList_ptr list);
int ft_list_find(FaultTreeList_ptr list, FaultTree_ptr node);
int ft_list_concat(FaultTreeList_ptr source, FaultTreeList_ptr destination);

/* ----------------------------------------------------------- whole trees */

FaultTree_ptr ft_search_by_name(FaultTree_ptr tree, const char* name);
// A new list of the tree's basic events, one per name, in depth-first order
// of first occurrence. The list refers to nodes of the tree.
FaultTreeList_ptr ft_get_leaves(FaultTree_ptr tree);
int ft_cmp(const FaultTree_ptr a, const FaultTree_ptr b);
int ft_vector_cmp(const void* a, const void* b);
void ft_order(FaultTree_ptr tree);
void ft_make_list_of_pages(FaultTree_ptr tree, FaultTreeList_ptr list);
void ft_free(FaultTree_ptr* tree);

/* --------------------------------------------------------------- printers */

void ft_print_node(FaultTree_ptr node);
void ft_print_tree_preorder(FaultTree_ptr tree);
void ft_print_tree_preorder_lowlevel(FaultTree_ptr node, int depth);
void ft_print_list(OStream_ptr out, FaultTreeList_ptr list);

/* ---------------------------------------------------------- layout points */

bool check_neighbour(FtPoint p, FtPoint c);
bool check_neigh_box(FtPoint p, FaultTree_ptr node);
bool ft_search_point_leaf(FaultTree_ptr node, FtPoint p);
FaultTree_ptr ft_add_point_coordarr(FaultTree_ptr node, FtPoint p);
FaultTree_ptr ft_delete_point_coordarr(FaultTree_ptr node, FtPoint p);
void ft_set_coordarr(FaultTree_ptr tree);
FaultTree_ptr ft_search_by_point(FaultTree_ptr tree, FtPoint p);
FaultTree_ptr ft_delete(FaultTree_ptr parent, FaultTree_ptr node, FtPoint p);
// The node's used points, in slot order (for inspection); none without a
// point array.
const FtPoint* ft_get_points(const FaultTree_ptr node);

/* ------------------------------------------- copies and latent expansion */

FaultTree_ptr ft_copy(TarvoEnv_ptr env, FaultTree_ptr tree);
void make_leaves_not_latent(FaultTree_ptr* tree);
FaultTree_ptr ft_mk_latent(TarvoEnv_ptr env, FaultTree_ptr tree);
void ft_mk_latent_aux(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children, int index,
                      int count, bool all_latent, FaultTreeList_ptr* result);

/* ---------------------------------------------------------------- writers */

// XML document: to `file_name` when given, otherwise to prefix + "ft.xml".
// 0, or -1 when the file cannot be opened or written (a file that fails is
// left as it was).
int fault_tree2xml(const char* prefix, FaultTree_ptr tree, int with_prob, const char* file_name);
void ft_element2xml(void* file, FaultTree_ptr node, int depth, int with_prob);
void ft_serialize_text(void* file, const char* text);
// FT+ tables prefix + "gates.txt" and prefix + "events.txt". The task
// information is not read. A table that cannot be opened is skipped after a
// line on the output stream; -1 when a table could not be written (the
// message is on the error stream), else 0.
int fault_tree2FTPlus(TarvoEnv_ptr env, void* task, const char* prefix, FaultTree_ptr tree, int extended);
