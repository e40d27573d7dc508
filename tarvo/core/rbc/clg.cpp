// Clause graphs and their expansion into clauses.
//
// Expansion is a depth-first search with an explicit stack: a conjunction
// splits the search (each operand continues the partial clause on its own),
// a disjunction continues with its smaller operand and leaves the other on a
// pending list that the branch must also satisfy, a literal extends the
// partial clause. Pending lists are persistent (cells shared between the
// branches of a split) and live in one arena per extraction; the partial
// clause is one buffer whose prefix belongs to the entry being expanded.
#include "tarvo/core/rbc/clg.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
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

constexpr size_t kArenaBlock = 4096;

// The process-wide arena: blocks of vertices, freed together.
struct Arena {
  std::vector<Clg_Vertex_TAG*> blocks;
  size_t used = kArenaBlock;  // vertices taken from the last block
  ~Arena() { release(); }
  void release() {
    for (Clg_Vertex_TAG* b : blocks) MMfree(b);
    blocks.clear();
    used = kArenaBlock;
  }
  clause_graph take() {
    if (used == kArenaBlock) {
      auto* b = ALLOC(Clg_Vertex_TAG, kArenaBlock);
      blocks.push_back(b);
      used = 0;
    }
    return &blocks.back()[used++];
  }
};

Arena& arena() {
  static Arena a;
  return a;
}

clause_graph make(int label, int size, clause_graph l, clause_graph r) {
  clause_graph g = arena().take();
  g->label = label;
  g->size = size;
  g->left = l;
  g->right = r;
  return g;
}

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

void Clg_Free(clause_graph) { arena().release(); }

void Clg_Extract(TarvoEnv_ptr env, clause_graph graph, int type, Clg_Commit commit, void* data) {
  if (type != CLG_EXTRACT_ARRAY && type != CLG_EXTRACT_LIST) {
    extract_error(env, "Clg_Extract: Bad extract type\n");
  }
  if (graph == nullptr) return;

  struct Cell {
    clause_graph g;
    int next;  // index of the next cell, -1 at the end
  };
  struct Entry {
    clause_graph g;
    int pending;  // head cell of the pending list, -1 for none
    int len;      // length of the partial clause the entry continues
  };
  std::vector<Cell> cells;
  std::vector<Entry> stack;
  std::vector<int> clause;
  clause.reserve(256);
  // Per variable: +1 or -1 when that literal is in the partial clause.
  std::vector<signed char> in_clause;

  stack.push_back({graph, -1, 0});
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    while ((int)clause.size() > e.len) {
      in_clause[(size_t)std::abs(clause.back())] = 0;
      clause.pop_back();
    }
    clause_graph g = e.g;
    int pending = e.pending;
    for (;;) {
      if (g->left != nullptr) {
        if (g->label == kConj) {
          stack.push_back({g->right, pending, (int)clause.size()});
          g = g->left;
        } else if (g->label == kDisj) {
          const bool left_first = g->left->size < g->right->size;
          cells.push_back({left_first ? g->right : g->left, pending});
          pending = (int)cells.size() - 1;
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
      if (in_clause[var] == -sign) break;  // tautology: drop the branch
      if (in_clause[var] == 0) {
        in_clause[var] = sign;
        clause.push_back(lit);
      }
      if (pending < 0) {
        commit(data, clause.data(), (int)clause.size());
        break;
      }
      g = cells[(size_t)pending].g;
      pending = cells[(size_t)pending].next;
    }
  }
}
