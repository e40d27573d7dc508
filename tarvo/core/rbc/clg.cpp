// Clause graphs and their expansion into clauses.
//
// Every vertex is one heap block, entered in a process-wide registry so that
// Clg_Free releases all of them in one sweep. Expansion is a depth-first
// search with an explicit stack: a conjunction splits the search (each
// operand continues with its own copy of the partial clause and of the
// pending list), a disjunction continues with its smaller operand and puts
// the other on the front of the pending list that the branch must also
// satisfy, a literal extends the partial clause. Pending lists are cons
// cells of the environment's node manager, freed as they are consumed; the
// partial clause is one buffer whose prefix belongs to the entry expanded.
#include "tarvo/core/rbc/clg.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/utils.h"

namespace {

enum : int { kConj = 10, kDisj = 11 };

}  // namespace

// label: the literal of a leaf, or kConj / kDisj for a vertex with operands.
struct Clg_Vertex_TAG {
  int label;
  int size;
  clause_graph left;
  clause_graph right;
};

namespace {

constexpr size_t kRegistryFirst = 4096;

// The process-wide registry of live vertices: an array that starts with
// 4096 entries and doubles when full.
struct Registry {
  clause_graph* entries = nullptr;
  size_t used = 0;
  size_t capacity = 0;
  ~Registry() { release(); }
  void release() {
    for (size_t i = 0; i < used; ++i) MMfree(entries[i]);
    if (entries != nullptr) MMfree(entries);
    entries = nullptr;
    used = capacity = 0;
  }
  void enter(clause_graph g) {
    if (used == capacity) {
      capacity = capacity == 0 ? kRegistryFirst : capacity * 2;
      entries = entries == nullptr ? ALLOC(clause_graph, capacity) : REALLOC(clause_graph, entries, capacity);
    }
    entries[used++] = g;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

clause_graph make(int label, int size, clause_graph l, clause_graph r) {
  clause_graph g = ALLOC(Clg_Vertex_TAG, 1);
  g->label = label;
  g->size = size;
  g->left = l;
  g->right = r;
  registry().enter(g);
  return g;
}

// Sizes saturate at the largest int: a product of two large graphs would
// otherwise overflow.
int saturate(int64_t n) { return n > INT_MAX ? INT_MAX : (int)n; }

[[noreturn]] void extract_error(TarvoEnv_ptr env, const char* msg) {
  ErrorMgr_ptr errmgr = env != nullptr ? ErrorMgr_of(env) : nullptr;
  if (errmgr != nullptr) ErrorMgr_internal_error(errmgr, "%s", msg);
  fprintf(stderr, "\n\n*** internal error *** \n%s", msg);
  exit(1);
}

}  // namespace

clause_graph Clg_Lit(int literal) { return make(literal, 1, nullptr, nullptr); }

clause_graph Clg_Conj(clause_graph left, clause_graph right) {
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  return make(kConj, saturate((int64_t)left->size + right->size), left, right);
}

clause_graph Clg_Disj(clause_graph left, clause_graph right) {
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  return make(kDisj, saturate((int64_t)left->size * right->size), left, right);
}

int Clg_Size(clause_graph graph) { return graph == nullptr ? 0 : graph->size; }

void Clg_Free(clause_graph) { registry().release(); }

void Clg_Extract(TarvoEnv_ptr env, clause_graph graph, int type, Clg_Commit commit, void* data) {
  if (type != CLG_EXTRACT_ARRAY && type != CLG_EXTRACT_LIST) {
    extract_error(env, "Clg_Extract: Bad extract type\n");
  }
  if (graph == nullptr) return;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);

  struct Entry {
    clause_graph g;
    node_ptr pending;  // graphs the branch must still satisfy (cons cells)
    int len;           // length of the partial clause the entry continues
  };
  auto copy_list = [nodes](node_ptr list) {
    node_ptr head = nullptr;
    node_ptr last = nullptr;
    for (; list != nullptr; list = cdr(list)) {
      node_ptr cell = NodeMgr_cons(nodes, car(list), nullptr);
      if (last == nullptr) head = cell;
      else setcdr(last, cell);
      last = cell;
    }
    return head;
  };
  std::vector<Entry> stack;
  std::vector<int> clause;
  clause.reserve(256);
  // Per variable: +1 or -1 when that literal is in the partial clause.
  std::vector<signed char> in_clause;

  stack.push_back({graph, nullptr, 0});
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    while ((int)clause.size() > e.len) {
      in_clause[(size_t)std::abs(clause.back())] = 0;
      clause.pop_back();
    }
    clause_graph g = e.g;
    node_ptr pending = e.pending;
    for (;;) {
      if (g->left != nullptr) {
        if (g->label == kConj) {
          stack.push_back({g->right, copy_list(pending), (int)clause.size()});
          g = g->left;
        } else if (g->label == kDisj) {
          const bool left_first = g->left->size < g->right->size;
          pending = NodeMgr_cons(nodes, (node_ptr)(left_first ? g->right : g->left), pending);
          g = left_first ? g->left : g->right;
        } else {
          extract_error(env, "Clg_Extract: Nonsense clause graph vertex\n");
        }
        continue;
      }
      const int lit = g->label;
      const size_t var = (size_t)std::abs(lit);
      const signed char sign = lit > 0 ? 1 : -1;
      if (var >= in_clause.size()) in_clause.resize(var * 2 + 1, 0);
      if (in_clause[var] == -sign) {  // tautology: drop the branch
        free_list(nodes, pending);
        break;
      }
      if (in_clause[var] == 0) {
        in_clause[var] = sign;
        clause.push_back(lit);
      }
      if (pending == nullptr) {
        commit(data, clause.data(), (int)clause.size());
        break;
      }
      node_ptr cell = pending;
      g = (clause_graph)car(cell);
      pending = cdr(cell);
      NodeMgr_free_node(nodes, cell);
    }
  }
}
