// Synchronisation matrix: direct edges from the constraints, transitive
// closure through intermediaries, queries, the enumeration of the ways a
// group of participants can fire together, and the Graphviz dump.
#include "dravin/core/network/DravinNetworkMatrix.h"

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// One direction of a synchronisation: it is stored in the row of one process under that process's
// event, and partner is the event of the column process. guard belongs to the row process and is
// null on strong and derived edges, so a weak edge need not have one.
struct Edge {
  node_ptr partner;
  std::vector<node_ptr> conditions;  // each read as (left, right)
  bool strong;
  node_ptr guard;
};

// One cell: edges keyed by an event of the row process, in insertion order.
struct Cell {
  // Both insertion paths call find before adding, so a key occurs at most once in a cell and the
  // first edge stored under it stays.
  std::vector<std::pair<node_ptr, Edge>> edges;
  // Compares node pointers, not structure, so the key must already be normalised. The returned
  // pointer lasts until the vector next grows or the matrix is cleared.
  Edge* find(node_ptr key) {
    for (auto& e : edges)
      if (e.first == key) return &e.second;
    return nullptr;
  }
};

}  // namespace

// Edges live in a flat n by n table; index maps a process name to its row and names maps the row
// back. build fills the three together, and nothing else changes their size apart from clear.
struct DravinNetworkMatrix_TAG {
  TarvoEnv_ptr env;
  int n = 0;
  std::vector<std::unique_ptr<Cell>> cells;  // n * n, null for empty
  // Stored from 1 and turned into a 0-based row by idx, so outside idx these numbers must not be
  // used to address cells or names directly.
  std::map<node_ptr, int> index;              // name -> 1-based index
  std::vector<node_ptr> names;                // 0-based index -> name
};

namespace {

// Null passes through unchanged, which lets an absent guard stay null on its edge instead of
// reaching the normaliser.
node_ptr norm(DravinNetworkMatrix_ptr m, node_ptr n)
{
  if (n == nullptr) return nullptr;
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(m->env, ENV_NODE_NORMALIZER), n);
}

NodeMgr_ptr nodes_of(DravinNetworkMatrix_ptr m) { return (NodeMgr_ptr)TarvoEnv_get_value(m->env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(DravinNetworkMatrix_ptr m) { return (ExprMgr_ptr)TarvoEnv_get_value(m->env, ENV_EXPR_MANAGER); }

int verbosity(DravinNetworkMatrix_ptr m) { return get_verbose_level(OptsHandler_of(m->env)); }

// 0-based index of a name, -1 when unknown.
int idx(DravinNetworkMatrix_ptr m, node_ptr name)
{
  // The name is normalised here, so callers may pass it in the form they hold.
  auto it = m->index.find(norm(m, name));
  return it == m->index.end() ? -1 : it->second - 1;
}

// Null means either an unknown process (index -1 from idx) or a pair without a cell, so lookups by
// name need no check of their own. There is no upper bound check.
Cell* cell(DravinNetworkMatrix_ptr m, int i, int j)
{
  if (i < 0 || j < 0) return nullptr;
  // Row-major position, widened before the multiplication: with n = 3, cell (1, 2) is at 1 * 3 + 2
  // = 5.
  return m->cells[(size_t)i * m->n + j].get();
}

// Unlike cell, this does not accept -1: both indices must be valid rows. A cell created here
// counts as existing even while it has no edges, which is why build and dump_to also test for
// emptiness.
Cell& cell_make(DravinNetworkMatrix_ptr m, int i, int j)
{
  auto& c = m->cells[(size_t)i * m->n + j];
  if (!c) c = std::make_unique<Cell>();
  return *c;
}

// A directed lookup: e1 must be an event of p1, the row process. To reach the mirror edge, swap
// the processes and pass the partner event instead.
Edge* edge(DravinNetworkMatrix_ptr m, node_ptr p1, node_ptr e1, node_ptr p2)
{
  Cell* c = cell(m, idx(m, p1), idx(m, p2));
  return c != nullptr ? c->find(norm(m, e1)) : nullptr;
}

// Destroys the cells, so Edge pointers taken earlier dangle afterwards. The nodes they referred to
// are not released.
void clear(DravinNetworkMatrix_ptr m)
{
  m->cells.clear();
  m->index.clear();
  m->names.clear();
  m->n = 0;
}

std::string text(DravinNetworkMatrix_ptr m, node_ptr n)
{
  // The printer's result is a heap string that is freed here after copying; a null result becomes
  // empty text.
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m->env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Declared early because duplicate prints the matrix before dump_to is defined.
void dump_to(DravinNetworkMatrix_ptr m, FILE* out);

// Inserts a direct edge; a key already present is a duplicate.
bool insert_direct(DravinNetworkMatrix_ptr m, int i, int j, node_ptr key, Edge e)
{
  Cell& c = cell_make(m, i, j);
  if (c.find(key) != nullptr) return false;
  // The test also spares the cost of printing both nodes when nothing is logged. The indices in
  // this message are 0-based, while the dump numbers its nodes from 1.
  if (verbosity(m) > 5) {
    Logger_log(Logger_of(m->env), "Adding %d %s-> %d %s\n", i, text(m, key).c_str(), j, text(m, e.partner).c_str());
  }
  c.edges.emplace_back(key, std::move(e));
  return true;
}

// Prints the matrix as built so far at high verbosity, then reports and exits. The attribute
// relies on ErrorMgr_tarvo_exit not coming back, and add_constraint depends on it to stop after a
// clash.
[[noreturn]] void duplicate(DravinNetworkMatrix_ptr m, node_ptr p1, node_ptr p2, node_ptr e1, node_ptr e2)
{
  if (verbosity(m) > 5) dump_to(m, Logger_get_stream(Logger_of(m->env)));
  dravin_error_duplicate_insertion(ErrorMgr_of(m->env), p1, p2, e1, e2);
  ErrorMgr_tarvo_exit(ErrorMgr_of(m->env), 1);
}

// Turns one constraint into two mirror edges, (p1, e1) to e2 and (p2, e2) to e1. Both rows must
// already be indexed, so build registers the names first.
void add_constraint(DravinNetworkMatrix_ptr m, node_ptr sync)
{
  node_ptr p1 = dravin_expr_sync_get_p1_name(sync);
  node_ptr p2 = dravin_expr_sync_get_p2_name(sync);
  const int i = idx(m, p1);
  const int j = idx(m, p2);
  node_ptr e1, e2, g1 = nullptr, g2 = nullptr;
  bool strong;
  switch (node_get_type(sync)) {
    case DRAVIN_SYNC:
      e1 = dravin_expr_strong_sync_get_p1_event(sync);
      e2 = dravin_expr_strong_sync_get_p2_event(sync);
      strong = true;
      break;
    case DRAVIN_WEAK: {
      node_ptr can_do = dravin_expr_weak_sync_get_can_do(sync);
      e1 = dravin_expr_can_do_get_e1(can_do);
      e2 = dravin_expr_can_do_get_e2(can_do);
      // Each guard goes to the edge leaving its own process, g1 forward and g2 backward, because
      // guard_of later flattens it in the context of the row process.
      g1 = norm(m, dravin_expr_can_do_get_guard1(can_do));
      g2 = norm(m, dravin_expr_can_do_get_guard2(can_do));
      strong = false;
      break;
    }
    default: dravin_error_unknown_sync_type(ErrorMgr_of(m->env), sync);
  }
  // A constraint over a process the network does not have has no row.
  if (i < 0 || j < 0) return;
  e1 = norm(m, e1);
  e2 = norm(m, e2);
  node_ptr c = dravin_expr_sync_get_condition(sync);
  Edge fwd{e2, {}, strong, g1};
  Edge bwd{e1, {}, strong, g2};
  // For a pair (x, y) the forward edge gets (x, y) and the backward edge (y, x), and both also
  // keep the node as written. A condition that is not a CONS is kept whole, and get_shared_vars_eq
  // uses it directly as a formula.
  if (c != nullptr) {
    if (node_get_type(c) == CONS) {
      fwd.conditions.push_back(NodeMgr_find_node(nodes_of(m), CONS, car(c), cdr(c)));
      bwd.conditions.push_back(NodeMgr_find_node(nodes_of(m), CONS, cdr(c), car(c)));
    }
    fwd.conditions.push_back(c);
    bwd.conditions.push_back(c);
  }
  // The key is the event alone, not the pair of events. After P.a with Q.b, the constraint P.a
  // with Q.c clashes on a in the forward cell.
  if (!insert_direct(m, i, j, e1, std::move(fwd))) duplicate(m, p1, p2, e1, e2);
  // The mirror catches the opposite clash: after P.a with Q.b, the constraint P.c with Q.b passes
  // the forward insertion but finds b already taken here.
  if (!insert_direct(m, j, i, e2, std::move(bwd))) duplicate(m, p2, p1, e2, e1);
}

// Union-find over condition sides, classes kept in join order.
struct Classes {
  std::vector<std::vector<node_ptr>> members;
  // Class number of each side seen so far, an index into members. Emptied classes keep their slot
  // so that the other numbers stay valid.
  std::map<node_ptr, int> of;

  void join(node_ptr x, node_ptr y) {
    auto ix = of.find(x);
    auto iy = of.find(y);
    if (ix == of.end() && iy == of.end()) {
      of[x] = of[y] = (int)members.size();
      members.push_back({x, y});
    } else if (ix == of.end()) {
      of[x] = iy->second;
      members[iy->second].push_back(x);
    } else if (iy == of.end()) {
      of[y] = ix->second;
      members[ix->second].push_back(y);
    } else if (ix->second != iy->second) {
      // The numbers are copied first because the loop below overwrites the map entries that ix and
      // iy point to.
      int cx = ix->second, cy = iy->second;
      // The smaller class moves; on equal size, y's class.
      int from = members[cx].size() < members[cy].size() ? cx : cy;
      int to = from == cx ? cy : cx;
      for (node_ptr v : members[from]) {
        of[v] = to;
        members[to].push_back(v);
      }
      members[from].clear();
    }
  }
};

// Where a condition of a and one of b share a side, the two remaining sides must be equal, so they
// are joined in one class. For (v, x) and (v, y) the class is x, y and the result is the single
// pair (y, x). Sides are matched by node pointer.
std::vector<node_ptr> derived_conditions(DravinNetworkMatrix_ptr m, const Edge& a, const Edge& b)
{
  Classes cls;
  for (node_ptr c1 : a.conditions) {
    for (node_ptr c2 : b.conditions) {
      if (car(c1) == car(c2)) cls.join(cdr(c1), cdr(c2));
      else if (car(c1) == cdr(c2)) cls.join(cdr(c1), car(c2));
      else if (cdr(c1) == car(c2)) cls.join(car(c1), cdr(c2));
      else if (cdr(c1) == cdr(c2)) cls.join(car(c1), car(c2));
    }
  }
  std::vector<node_ptr> out;
  // A class of k members yields k - 1 pairs linking neighbours, enough to make them all equal.
  // Inserting at the front reverses the order: x, y, z gives (z, y), then (y, x).
  for (auto& members : cls.members)
    for (size_t k = 1; k < members.size(); ++k)
      out.insert(out.begin(), NodeMgr_find_node(nodes_of(m), CONS, members[k], members[k - 1]));
  return out;
}

// Links a and b through events of the intermediary i. If i's event e pairs with x in a and with y
// in b, then a gets x to y and b gets y to x. An existing edge for that key wins, so a direct
// constraint is not replaced by a derived one.
void derive(DravinNetworkMatrix_ptr m, int i, int a, int b)
{
  Cell* ca = cell(m, i, a);
  Cell* cb = cell(m, i, b);
  if (ca == nullptr || cb == nullptr) return;
  // Copy: the insertions below may add to these cells when i is a or b.
  std::vector<std::pair<node_ptr, Edge>> snapshot = ca->edges;
  for (auto& [key, ea] : snapshot) {
    Edge* eb = cb->find(key);
    if (eb == nullptr) continue;
    // One weak link on the way makes the derived edge weak.
    const bool strong = ea.strong && eb->strong;
    std::vector<node_ptr> conds = derived_conditions(m, ea, *eb);
    Cell& ab = cell_make(m, a, b);
    // Both directions receive the same condition list without swapping the sides, so readers must
    // not assume that the left side belongs to the row process.
    if (ab.find(ea.partner) == nullptr) ab.edges.emplace_back(ea.partner, Edge{eb->partner, conds, strong, nullptr});
    Cell& ba = cell_make(m, b, a);
    if (ba.find(eb->partner) == nullptr) ba.edges.emplace_back(eb->partner, Edge{ea.partner, conds, strong, nullptr});
  }
}

// The order matters: names give the rows, direct edges come next, and the closure runs last. Were
// derived edges added earlier, a later direct constraint could find its key taken and be reported
// as a duplicate.
void build(DravinNetworkMatrix_ptr m, Olist_ptr constraints, Olist_ptr names)
{
  clear(m);
  int k = 0;
  for (Oiter it = Olist_first(names); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = norm(m, (node_ptr)Oiter_element(it));
    m->index[name] = ++k;
    m->names.push_back(name);
  }
  m->n = k;
  m->cells.resize((size_t)k * k);
  for (Oiter it = Olist_first(constraints); !Oiter_is_end(it); it = Oiter_next(it))
    add_constraint(m, (node_ptr)Oiter_element(it));
  // i is the intermediary and must stay the outermost loop, so that edges derived through one
  // process are available to the next. In a chain 0-1-2-3 over one event per process, i = 1 adds
  // 0-2, and i = 2 combines that with 2-3 into 0-3.
  for (int i = 0; i < m->n; ++i)
    for (int j = 0; j < m->n; ++j) {
      Cell* cji = cell(m, j, i);
      if (cji == nullptr || cji->edges.empty()) continue;
      for (int k2 = 0; k2 < m->n; ++k2) {
        Cell* cik = cell(m, i, k2);
        if (k2 == j || cik == nullptr || cik->edges.empty()) continue;
        // Ordering the two ends makes both visits of a pair the same call: j = 2, k2 = 0 and j =
        // 0, k2 = 2 both derive for (0, 2).
        derive(m, i, std::min(j, k2), std::max(j, k2));
      }
    }
}

void print_node(DravinNetworkMatrix_ptr m, FILE* out, node_ptr n) { fputs(text(m, n).c_str(), out); }

void dump_to(DravinNetworkMatrix_ptr m, FILE* out)
{
  fputs("graph {\n", out);
  fputs("  center = true;\n", out);
  fputs("  edge [fontname=\"Courier\", fontsize=10];\n", out);
  for (size_t i = 0; i < m->names.size(); ++i) {
    fprintf(out, "node%d [shape = circle] [label = \"", (int)i + 1);
    print_node(m, out, m->names[i]);
    fputs("\"]\n", out);
  }
  // Starting at j = i draws a pair once instead of twice, as the graph is undirected and the
  // mirror cell holds the same links. Edges within one process are included.
  for (int i = 0; i < m->n; ++i)
    for (int j = i; j < m->n; ++j) {
      Cell* c = cell(m, i, j);
      if (c == nullptr || c->edges.empty()) continue;
      fprintf(out, "\"node%d\" -- \"node%d\" [label = \"", i + 1, j + 1);
      // Set before it is read below, because empty cells were skipped. The suffix is written once
      // per cell: two strong edges without conditions give the label a_b, c_d_sync.
      const Edge* lastp = nullptr;
      node_ptr last_key = nullptr;
      bool first = true;
      for (auto& [key, e] : c->edges) {
        if (!first) fputs(", ", out);
        first = false;
        print_node(m, out, key);
        fputs("_", out);
        print_node(m, out, e.partner);
        if (!e.conditions.empty()) {
          fputs("_[", out);
          for (size_t k = 0; k < e.conditions.size(); ++k) {
            if (k > 0) fputs("::", out);
            fputs("(", out);
            print_node(m, out, car(e.conditions[k]));
            fputs(",", out);
            print_node(m, out, cdr(e.conditions[k]));
            fputs(")", out);
          }
          fputs("]", out);
        }
        lastp = &e;
        last_key = key;
      }
      if (lastp->strong) {
        fputs("_sync", out);
      } else {
        fputs("_weak", out);
        if (lastp->guard != nullptr) {
          // The column process's guard is on the mirror edge, found under the partner event. If it
          // is missing, the place after the comma stays blank.
          Cell* mirror = cell(m, j, i);
          Edge* me = mirror != nullptr ? mirror->find(lastp->partner) : nullptr;
          fputs("_(", out);
          print_node(m, out, lastp->guard);
          fputs(",", out);
          if (me != nullptr && me->guard != nullptr) print_node(m, out, me->guard);
          fputs(")", out);
        }
      }
      (void)last_key;
      fputs("\"]\n", out);
    }
  fputs("}\n", out);
}

// Enumeration of synchronisation alternatives.
struct Participant {
  node_ptr proc;
  node_ptr event;
};

struct Enumerator {
  DravinNetworkMatrix_ptr m;
  Olist_ptr result;
  node_ptr stutter;

  // The can-do guard of p (written over p's own variables) on that edge,
  // flattened in p's context.
  node_ptr guard_of(node_ptr p, node_ptr key, node_ptr q) {
    Edge* e = edge(m, p, key, q);
    if (e == nullptr || e->strong || e->guard == nullptr) return nullptr;
    return Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(m->env, ENV_SYMB_TABLE), e->guard, p);
  }

  node_ptr constraint(node_ptr proc, node_ptr guard, node_ptr event) {
    node_ptr eq = NodeMgr_find_node(nodes_of(m), EQUAL, dravin_utils_get_event_var(m->env, proc), event);
    return ExprMgr_and(exprs_of(m), guard, eq);
  }

  // Each call emits one alternative, in which the chosen movers fire and the rest of pending
  // stutters, then recurses with those movers fixed as moving and again as stuttering. Two
  // independent participants A and B give A alone, A with B, then B alone; n independent ones give
  // 2^n - 1.
  void run(const std::vector<Participant>& pending, const std::vector<Participant>& decided, bool group_search) {
    // Ends the recursion without output, so the alternative in which nobody moves is not produced.
    if (pending.empty()) return;
    std::vector<Participant> working = pending;
    std::vector<Participant> movers;
    if (group_search) {
      // Takes the first participant that has strong partners among the pending ones, together with
      // those partners. Only edges leaving that participant are followed; links through other
      // processes come from the closure done in build.
      for (size_t a = 0; a < pending.size() && movers.empty(); ++a) {
        std::vector<size_t> group;
        for (size_t b = 0; b < pending.size(); ++b) {
          if (b == a) continue;
          Edge* e = edge(m, pending[a].proc, pending[a].event, pending[b].proc);
          if (e != nullptr && e->strong) group.push_back(b);
        }
        if (group.empty()) continue;
        group.insert(group.begin(), a);
        for (size_t g : group) movers.push_back(pending[g]);
        working.clear();
        for (size_t b = 0; b < pending.size(); ++b)
          if (std::find(group.begin(), group.end(), b) == group.end()) working.push_back(pending[b]);
      }
    }
    if (movers.empty()) {
      movers.push_back(working.front());
      working.erase(working.begin());
      // With no strong group among the pending participants, none can appear in a smaller subset,
      // so deeper calls skip the search.
      group_search = false;
    }
    std::vector<Participant> all_movers = movers;
    std::vector<Participant> stutterers = working;
    // Earlier decisions are repeated in the new alternative, so an alternative covers all
    // participants and not just those still pending.
    for (auto& d : decided) (d.event == stutter ? stutterers : all_movers).push_back(d);
    Olist_ptr alt = Olist_create();
    ExprMgr_ptr exprs = exprs_of(m);
    for (auto& mv : all_movers) {
      node_ptr g = ExprMgr_true(exprs);
      for (auto& m2 : all_movers) {
        // Compares addresses within the same vector, so a mover is left out of its own guard by
        // position, not by name.
        if (&m2 == &mv) continue;
        node_ptr gg = guard_of(mv.proc, mv.event, m2.proc);
        if (gg != nullptr) g = ExprMgr_and(exprs, g, gg);
      }
      Olist_append(alt, Pair_create(mv.proc, constraint(mv.proc, g, mv.event)));
    }
    // A process may stay behind only if it could not have joined: if A moves on a and B has guard
    // g for its weak partner event, B gets the negation of g conjoined with its stutter event.
    for (auto& s : stutterers) {
      node_ptr g = ExprMgr_true(exprs);
      for (auto& m2 : all_movers) {
        // Applies when a process is listed more than once: its own move must not restrict its
        // stuttering entry.
        if (norm(m, m2.proc) == norm(m, s.proc)) continue;
        // s's own can-do guard for the event it would take with m2.
        Edge* to_s = edge(m, m2.proc, m2.event, s.proc);
        node_ptr gg = to_s != nullptr ? guard_of(s.proc, to_s->partner, m2.proc) : nullptr;
        if (gg != nullptr) g = ExprMgr_and(exprs, g, ExprMgr_not(exprs, gg));
      }
      Olist_append(alt, Pair_create(s.proc, constraint(s.proc, g, stutter)));
    }
    Olist_append(result, alt);
    std::vector<Participant> next = movers;
    next.insert(next.end(), decided.begin(), decided.end());
    run(working, next, group_search);
    next = movers;
    // The group is switched to stuttering as a whole, so strong partners chosen together are not
    // split in later alternatives.
    for (auto& p : next) p.event = stutter;
    next.insert(next.end(), decided.begin(), decided.end());
    run(working, next, group_search);
  }
};

}  // namespace

// The environment is stored and consulted by later queries, so it must outlive the matrix. Both
// lists are only read while building.
DravinNetworkMatrix_ptr DravinNetworkMatrix_create(TarvoEnv_ptr env, Olist_ptr constraints, Olist_ptr names)
{
  auto self = new DravinNetworkMatrix_TAG();
  self->env = env;
  build(self, constraints, names);
  return self;
}

void DravinNetworkMatrix_update(DravinNetworkMatrix_ptr self, Olist_ptr constraints, Olist_ptr names)
{
  build(self, constraints, names);
}

void DravinNetworkMatrix_destroy(DravinNetworkMatrix_ptr self) { delete self; }

node_ptr DravinNetworkMatrix_lookup_shared_event(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, node_ptr p2)
{
  Edge* e = edge(self, p1, e1, p2);
  return e != nullptr ? e->partner : nullptr;
}

// Returns 0 both for a strong edge and for no edge at all; callers that must tell them apart need
// lookup_shared_event.
int DravinNetworkMatrix_sync_involves_weak(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, node_ptr p2)
{
  Edge* e = edge(self, p1, e1, p2);
  return e != nullptr && !e->strong ? 1 : 0;
}

bool DravinNetworkMatrix_is_event_shared(DravinNetworkMatrix_ptr self, node_ptr p, node_ptr event)
{
  const int i = idx(self, p);
  if (i < 0) return false;
  node_ptr key = norm(self, event);
  for (int j = 0; j < self->n; ++j) {
    Cell* c = cell(self, i, j);
    // Self edges do not count as sharing.
    if (j != i && c != nullptr && c->find(key) != nullptr) return true;
  }
  return false;
}

Set_t DravinNetworkMatrix_lookup_connected_process(DravinNetworkMatrix_ptr self, node_ptr p)
{
  Set_t out = Set_MakeEmpty();
  const int i = idx(self, p);
  if (i < 0) return out;
  node_ptr timed = dravin_utils_get_time_event_value(self->env);
  for (int j = 0; j < self->n; ++j) {
    Cell* c = cell(self, i, j);
    if (j == i || c == nullptr) continue;
    // One untimed edge is enough to add the process, hence the break; a process linked through the
    // time event alone is left out.
    for (auto& e : c->edges)
      if (e.first != timed) {
        out = Set_AddMember(out, (Set_Element_t)self->names[j]);
        break;
      }
  }
  return out;
}

Set_t DravinNetworkMatrix_get_shared_events(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2)
{
  Set_t out = Set_MakeEmpty();
  // An unknown name gives index -1 and a null cell, so the result is the empty set.
  Cell* c = cell(self, idx(self, p1), idx(self, p2));
  if (c != nullptr)
    for (auto& e : c->edges) out = Set_AddMember(out, (Set_Element_t)e.first);
  return out;
}

Set_t DravinNetworkMatrix_get_shared_alphabet(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2)
{
  return DravinNetworkMatrix_get_shared_events(self, p1, p2);
}

Set_t DravinNetworkMatrix_get_shared_vars(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2)
{
  Set_t out = Set_MakeEmpty();
  Cell* c = cell(self, idx(self, p1), idx(self, p2));
  if (c != nullptr)
    for (auto& e : c->edges)
      for (node_ptr cond : e.second.conditions) out = Set_AddMember(out, (Set_Element_t)cond);
  return out;
}

// The partner event parameter is unnamed because p1, e1 and p2 already determine the edge.
node_ptr DravinNetworkMatrix_get_shared_vars_eq(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, int t1,
                                                node_ptr p2, node_ptr, int t2)
{
  ExprMgr_ptr exprs = exprs_of(self);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env, ENV_SYMB_TABLE);
  node_ptr result = ExprMgr_true(exprs);
  Edge* e = edge(self, p1, e1, p2);
  if (e == nullptr) return result;
  for (node_ptr c : e->conditions) {
    // Each process's own variables are placed at its time, wherever they
    // stand in the entry (the mirror edge shares the written condition).
    node_ptr eq = node_get_type(c) == CONS ? ExprMgr_equal(exprs, car(c), cdr(c), st) : c;
    eq = dravin_utils_expr_attime_context(self->env, eq, p1, t1);
    eq = dravin_utils_expr_attime_context(self->env, eq, p2, t2);
    result = ExprMgr_and(exprs, result, eq);
  }
  return result;
}

Olist_ptr DravinNetworkMatrix_convert_to_list(DravinNetworkMatrix_ptr self)
{
  Olist_ptr out = Olist_create();
  for (int i = 0; i < self->n; ++i)
    for (int j = 0; j < self->n; ++j) {
      Cell* c = cell(self, i, j);
      if (j == i || c == nullptr) continue;
      for (auto& [key, e] : c->edges) {
        node_ptr conds = nullptr;
        // Walking backwards while consing at the front keeps the stored order: for c1, c2 the list
        // starts with c1.
        for (auto it = e.conditions.rbegin(); it != e.conditions.rend(); ++it)
          conds = NodeMgr_find_node(nodes_of(self), CONS, *it, conds);
        Olist_append(out, new DravinMatrixEdgeRecord{self->names[i], self->names[j], key, e.partner, conds});
      }
    }
  return out;
}

void DravinNetworkMatrix_free_edge_list(Olist_ptr list)
{
  // The list holds plain pointers to records allocated with new, so they are deleted before the
  // list itself.
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it))
    delete (DravinMatrixEdgeRecord*)Oiter_element(it);
  Olist_destroy(list);
}

// Names and events may be unnormalised, since edge normalises them on lookup. No participants
// gives an empty vector. The result is released with DravinSyncVector_destroy.
Olist_ptr DravinNetworkMatrix_get_sync_vectors(DravinNetworkMatrix_ptr self, Olist_ptr participants)
{
  Enumerator en{self, Olist_create(), dravin_utils_get_stutter_event_value(self->env)};
  std::vector<Participant> pending;
  for (Oiter it = Olist_first(participants); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto pair = (Pair_ptr)Oiter_element(it);
    pending.push_back({(node_ptr)Pair_get_first(pair), (node_ptr)Pair_get_second(pair)});
  }
  en.run(pending, {}, true);
  return en.result;
}

void DravinNetworkMatrix_dump(DravinNetworkMatrix_ptr self, FILE* out) { dump_to(self, out); }

// Copies the lists and the pairs, so either vector can be destroyed on its own; the names and
// constraint nodes inside the pairs are shared.
Olist_ptr DravinSyncVector_copy(Olist_ptr vector)
{
  Olist_ptr out = Olist_create();
  for (Oiter a = Olist_first(vector); !Oiter_is_end(a); a = Oiter_next(a)) {
    Olist_ptr copy = Olist_create();
    auto alt = (Olist_ptr)Oiter_element(a);
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p)) {
      auto pair = (Pair_ptr)Oiter_element(p);
      Olist_append(copy, Pair_create(Pair_get_first(pair), Pair_get_second(pair)));
    }
    Olist_append(out, copy);
  }
  return out;
}

// Frees from the inside out, pairs, alternatives, then the vector, and accepts null. The nodes
// held by the pairs are left alone, as copies may refer to them.
void DravinSyncVector_destroy(Olist_ptr vector)
{
  if (vector == nullptr) return;
  for (Oiter a = Olist_first(vector); !Oiter_is_end(a); a = Oiter_next(a)) {
    auto alt = (Olist_ptr)Oiter_element(a);
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p)) Pair_destroy((Pair_ptr)Oiter_element(p));
    Olist_destroy(alt);
  }
  Olist_destroy(vector);
}
