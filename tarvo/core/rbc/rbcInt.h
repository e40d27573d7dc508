// Internal layout of the circuit manager and its vertices, shared by the
// circuit modules only.
//
// A vertex is a shared node of the manager's private node manager: kind in
// the node type (TRUEEXP, VAR, AND, IFF, CASE), operands in the children (a
// variable keeps its index in the left word; an if-then-else keeps a COLON
// node (condition, then) on the left and the else-branch on the right), and
// in the spare word a pointer to its record. Records are carved from blocks
// of kRbcBlockSize; slot 0 of each block links to the previous block.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvo/core/rbc/rbc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"

typedef struct LRUCache_TAG* LRUCache_ptr;

// Per-vertex record.
//   data, counter  scratch of the algorithm running over the circuit
//   mark           number of the last visit that reached the vertex
//   id             creation number (the constant is 1)
//   cnf            CNF variable given by the numbering, 0 for none
struct RbcRecord {
  void* data;
  int32_t counter;
  int32_t mark;
  int32_t id;
  int32_t cnf;
};

constexpr int kRbcBlockSize = 1022;

// One frame of the explicit visit stack: the vertex with the sign of the edge
// it was reached through, and the operand being visited.
struct RbcFrame {
  RbcNode h;
  int pos;
};

// Kind of a CNF variable in the numbering.
enum : uint8_t { kCnfUnused = 0, kCnfPlainVar = 1, kCnfVertex = 2 };

struct Rbc_Manager_TAG {
  TarvoEnv_ptr environment;
  NodeMgr_ptr nodes;         // private: holds the vertices only
  int blockFill;             // next free record of the current block
  RbcRecord* blockList;      // current record block
  int dfsCode;               // visit counter, the mark of the current visit
  std::vector<RbcNode> varTable;  // variable vertex per index, NULL when none
  int maxVarIndexMade;       // highest index with a variable vertex, -1 for none
  RbcNode one;
  RbcNode zero;
  LRUCache_ptr inlineCache;  // formula handle -> InlineResult
  // CNF numbering. cnf2vertex[c] is the vertex numbered c (or the fresh
  // placeholder); cnfKind[c] tells whether c is a variable numbered by its
  // own index (survives Rbc_ManagerReset) or any other number.
  std::vector<RbcNode> cnf2vertex;
  std::vector<uint8_t> cnfKind;
  int maxUnchangedRbcVariable;  // variables 1..this are their own CNF variable
  int maxCnfVariable;           // last CNF variable handed out
  int nextId;
  int varsMade;
  // Every index below this one has its variable vertex (the inlining makes
  // the whole table's variables; vertices are never freed).
  int varsMadeBelow;
  // Explicit stacks of the visits, one per nesting depth, reused.
  std::vector<std::vector<RbcFrame>*> dfsStacks;
  int dfsDepth;
};

// The request for a fresh definition variable in Rbc_get_node_cnf; no
// vertex has this address.
#define RBC_FRESH_CNF_VAR ((RbcNode)(uintptr_t)2)

/* ------------------------------------------------------ handle arithmetic */

inline node_ptr rbc_vertex(RbcNode h) { return (node_ptr)((uintptr_t)h & ~(uintptr_t)1); }
inline RbcNode rbc_regular(RbcNode h) { return (RbcNode)((uintptr_t)h & ~(uintptr_t)1); }
inline int rbc_sign(RbcNode h) { return (int)((uintptr_t)h & 1); }
inline bool rbc_is_negated(RbcNode h) { return ((uintptr_t)h & 1) != 0; }
inline RbcNode rbc_not(RbcNode h) { return (RbcNode)((uintptr_t)h ^ 1); }
inline RbcNode rbc_with_sign(RbcNode h, int sign) { return (RbcNode)((uintptr_t)h ^ (uintptr_t)(sign & 1)); }
inline RbcNode rbc_handle(node_ptr v) { return (RbcNode)v; }
inline RbcRecord* rbc_rec(RbcNode h) { return (RbcRecord*)rbc_vertex(h)->spare; }
inline int rbc_kind(RbcNode h) { return rbc_vertex(h)->type; }
inline bool rbc_is_leaf(RbcNode h) { return rbc_vertex(h)->right == nullptr; }
inline int rbc_var_index(RbcNode h) { return NODE_TO_INT(rbc_vertex(h)->left); }

inline int rbc_operand_count(RbcNode h) {
  node_ptr v = rbc_vertex(h);
  if (v->right == nullptr) return 0;
  return v->type == CASE ? 3 : 2;
}

// Operand i with its edge sign; an if-then-else steps through its COLON node.
inline RbcNode rbc_operand(RbcNode h, int i) {
  node_ptr v = rbc_vertex(h);
  if (v->type == CASE) {
    if (i == 2) return (RbcNode)v->right;
    node_ptr colon = v->left;
    return (RbcNode)(i == 0 ? colon->left : colon->right);
  }
  return (RbcNode)(i == 0 ? v->left : v->right);
}

// The vertex for (type, left, right), made with a fresh record when new.
node_ptr rbc_find_vertex(Rbc_Manager_t* mgr, int type, node_ptr left, node_ptr right);

// Internal error through the environment's error manager (exit status 1).
[[noreturn]] void rbc_internal_error(Rbc_Manager_t* mgr, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// The CNF variable of a vertex, numbering it when new; `counter` is the
// highest CNF variable so far, advanced for each fresh number. With
// RBC_FRESH_CNF_VAR a fresh definition variable is handed out.
int Rbc_get_node_cnf(Rbc_Manager_t* mgr, RbcNode v, int* counter);

// Start of every conversion: a constant gets its literal (INT_MAX) and its
// clauses (none for true, the empty clause for false) and true is answered;
// otherwise the plain numbering range is brought up to date, the vertex
// fields under f are cleaned and false is answered.
bool rbc_cnf_prepare(Rbc_Manager_t* mgr, RbcNode f, Slist_ptr clauses, int* literal);

/* ----------------------------------------------------------- the visitor */

// Lends the explicit stack of the current nesting depth for one visit.
class RbcStackLease {
 public:
  explicit RbcStackLease(Rbc_Manager_t* mgr) : mgr_(mgr) {
    if ((size_t)mgr->dfsDepth == mgr->dfsStacks.size()) {
      mgr->dfsStacks.push_back(new std::vector<RbcFrame>());
    }
    stack_ = mgr->dfsStacks[(size_t)mgr->dfsDepth++];
    stack_->clear();
  }
  ~RbcStackLease() { --mgr_->dfsDepth; }
  RbcStackLease(const RbcStackLease&) = delete;
  RbcStackLease& operator=(const RbcStackLease&) = delete;
  std::vector<RbcFrame>& stack() { return *stack_; }

 private:
  Rbc_Manager_t* mgr_;
  std::vector<RbcFrame>* stack_;
};

// Iterative depth-first visit. V provides set/first/back/last (vertex
// without sign, edge sign). A vertex is entered when set answers -1, or 0
// while the vertex is not yet marked by this visit; it then gets first, is
// descended into (operands in order, back on it after each) and gets last.
// The root is entered unless set answers 1.
template <class V>
void rbc_dfs(Rbc_Manager_t* mgr, RbcNode root, V& vis) {
  if (root == nullptr) return;
  const int code = ++mgr->dfsCode;
  RbcNode rv = rbc_regular(root);
  rbc_rec(rv)->mark = code;
  if (vis.set(rv, rbc_sign(root)) == 1) return;
  vis.first(rv, rbc_sign(root));
  if (rbc_is_leaf(rv)) {
    vis.last(rv, rbc_sign(root));
    return;
  }
  RbcStackLease lease(mgr);
  std::vector<RbcFrame>& stack = lease.stack();
  stack.push_back({root, 0});
  while (!stack.empty()) {
    RbcFrame top = stack.back();
    RbcNode child = rbc_operand(top.h, top.pos);
    RbcNode cv = rbc_regular(child);
    const int cs = rbc_sign(child);
    const int answer = vis.set(cv, cs);
    if (answer == -1 || (answer == 0 && rbc_rec(cv)->mark != code)) {
      rbc_rec(cv)->mark = code;
      vis.first(cv, cs);
      if (!rbc_is_leaf(cv)) {
        stack.push_back({child, 0});
        continue;
      }
      vis.last(cv, cs);
    }
    // The operand is done: back on its parent; finish parents whose last
    // operand this was.
    for (;;) {
      RbcFrame& f = stack.back();
      RbcNode fv = rbc_regular(f.h);
      vis.back(fv, rbc_sign(f.h));
      if (f.pos + 1 < rbc_operand_count(fv)) {
        f.pos += 1;
        break;
      }
      vis.last(fv, rbc_sign(f.h));
      stack.pop_back();
      if (stack.empty()) break;
    }
  }
}

// Calls fn(vertex) once on every vertex under the root, operands first.
template <class F>
void rbc_post_order(Rbc_Manager_t* mgr, RbcNode root, F&& fn) {
  struct Visitor {
    F& fn;
    int set(RbcNode, int) { return 0; }
    void first(RbcNode, int) {}
    void back(RbcNode, int) {}
    void last(RbcNode v, int) { fn(v); }
  } vis{fn};
  rbc_dfs(mgr, root, vis);
}
