// Expression nodes: the cells every expression, type, parse tree and property
// is built from, the node manager that hash-conses them, and the small node
// library (accessors, type predicates, cons lists).
//
// Two construction modes coexist. NodeMgr_find_node returns the unique shared
// cell for a (type, left, right) triple, so equal shared expressions are equal
// pointers and are never freed one by one. NodeMgr_new_node makes a private
// cell (parse trees, temporary cons lists) that may be changed and released.
#ifndef TARVO_CORE_NODE_NODE_H
#define TARVO_CORE_NODE_NODE_H

#include <cstdint>

#include "tarvo/core/utils/symbols.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// One cell of the node pool.
//   link   next cell in the same bucket chain, or in the free list; NULL in a
//          private node (owned by the manager, never touched by users)
//   type   the NodeType code
//   lineno source line the node came from, 0 for none; a shared node keeps
//          the line of its first creation
//   left, right  children: nodes, or leaf payloads stored in the pointer word
//          (integers through NODE_FROM_INT, interned strings, word numbers)
//   spare  free for other layers; zero in every shared node at creation
struct node {
  struct node* link;
  short type;
  int lineno;
  struct node* left;
  struct node* right;
  void* spare;
};
typedef struct node node_rec;
typedef struct node* node_ptr;

struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

// Payload conversions: any pointer-sized value can be stored as a child.
#define NODE_PTR(x) ((node_ptr)(x))
#define NODE_FROM_INT(i) ((node_ptr)(intptr_t)(i))
#define NODE_TO_INT(n) ((int)(intptr_t)(n))
#define PTR_FROM_NODE(n) ((void*)(n))

// The marker for a missing value (a pointer whose bits are all ones).
#define NODE_NO_VALUE ((node_ptr)(~(uintptr_t)0))


// Current source line, advanced by the model lexer and set by other readers;
// every node made reads it.
extern int tarvo_yylineno;

/* ------------------------------------------------------------ manager */

NodeMgr_ptr NodeMgr_create(TarvoEnv_ptr env);
void NodeMgr_destroy(NodeMgr_ptr mgr);

node_ptr NodeMgr_find_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right);
node_ptr NodeMgr_new_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right);
node_ptr NodeMgr_new_lined_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right,
                                int line);
node_ptr NodeMgr_cons(NodeMgr_ptr mgr, node_ptr car, node_ptr cdr);
// The shared node with the same type and children as the given one (which
// may be private); the children are taken as they are. NULL for NULL.
node_ptr NodeMgr_find_atom(NodeMgr_ptr mgr, node_ptr node);
// Returns a private node to the pool; a shared node is left alone.
void NodeMgr_free_node(NodeMgr_ptr mgr, node_ptr node);

// Statistics of the unique table and the pool.
unsigned NodeMgr_get_bucket_count(NodeMgr_ptr mgr);
long NodeMgr_get_shared_count(NodeMgr_ptr mgr);
long NodeMgr_get_cells_taken(NodeMgr_ptr mgr);
long NodeMgr_get_pool_bytes(NodeMgr_ptr mgr);

// Creates the environment's node manager / removes and destroys it.
void node_init(TarvoEnv_ptr env);
void node_quit(TarvoEnv_ptr env);

/* ---------------------------------------------------------- accessors */

inline node_ptr car(node_ptr n) { return n->left; }
inline node_ptr cdr(node_ptr n) { return n->right; }
// Only for private nodes: changing a shared node corrupts the unique table.
inline void setcar(node_ptr n, node_ptr v) { n->left = v; }
inline void setcdr(node_ptr n, node_ptr v) { n->right = v; }
inline int node_get_type(node_ptr n) { return n->type; }
inline int node_get_lineno(node_ptr n) { return n->lineno; }
inline int node_get_int(node_ptr n) { return NODE_TO_INT(n->left); }
inline void node_set_type(node_ptr n, int type) { n->type = (short)type; }

bool node_is_failure(node_ptr n);
bool node_is_leaf(node_ptr n);
bool Node_is_symbol(node_ptr n);
bool Node_is_relation(node_ptr n);
bool Node_is_temporal_op(node_ptr n);

node_ptr Node_find_boolean_type(NodeMgr_ptr mgr);
node_ptr Node_find_integer_type(NodeMgr_ptr mgr);
node_ptr Node_find_real_type(NodeMgr_ptr mgr);
node_ptr Node_find_clock_type(NodeMgr_ptr mgr);
node_ptr Node_find_error_type(void);

void swap_nodes(node_ptr* a, node_ptr* b);

/* ---------------------------------------------------------- cons lists */
// A cons list is a chain of CONS cells linked through the right child; NULL
// is the empty list. Operations marked "fresh" build new private cells that
// the caller owns (release them with free_list); elements are never copied.

typedef node_ptr (*NPFN)(node_ptr);
typedef node_ptr (*NPFNN)(node_ptr, node_ptr);
typedef void (*VPFN)(node_ptr);
typedef node_ptr (*NPFCVT)(node_ptr, void*);

node_ptr new_list(void);
bool is_list_empty(node_ptr list);
int llength(node_ptr list);
int in_list(node_ptr elem, node_ptr list);
node_ptr last(node_ptr list);
node_ptr Node_conslist_add(NodeMgr_ptr mgr, node_ptr list, node_ptr elem);
bool Node_is_conslist(node_ptr node);
void free_list(NodeMgr_ptr mgr, node_ptr list);
node_ptr append(node_ptr list1, node_ptr list2);                       // destructive
node_ptr append_ns(NodeMgr_ptr mgr, node_ptr list1, node_ptr list2);   // fresh
node_ptr reverse(node_ptr list);                                        // destructive
node_ptr reverse_ns(NodeMgr_ptr mgr, node_ptr list);                    // fresh
node_ptr copy_list(NodeMgr_ptr mgr, node_ptr list);                     // fresh
node_ptr map(NodeMgr_ptr mgr, NPFN fun, node_ptr list);
node_ptr map_param(NodeMgr_ptr mgr, NPFCVT fun, node_ptr list, void* param);
node_ptr map2(NodeMgr_ptr mgr, NPFNN fun, node_ptr list1, node_ptr list2);
void walk(VPFN fun, node_ptr list);
node_ptr odd_elements(NodeMgr_ptr mgr, node_ptr list);
node_ptr even_elements(NodeMgr_ptr mgr, node_ptr list);
node_ptr node_subtract(NodeMgr_ptr mgr, node_ptr set, node_ptr list);
// Fresh list without any occurrence of elem; consumes (releases) the given list.
node_ptr Node_conslist_remove(NodeMgr_ptr mgr, node_ptr list, node_ptr elem);

#endif
