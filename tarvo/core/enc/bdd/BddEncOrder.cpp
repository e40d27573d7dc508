// The variable order of the BDD encoding: rebuilding the package's order to
// follow a wanted list of bits, forcing the order of every committed bit from
// ordering groups or an order file, and reading and writing the order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/ord/ParserOrd.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/cinitData.h"

namespace {

int verbose(BddEnc_ptr self) {
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER));
}
Logger_ptr logger(BddEnc_ptr self) { return (Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER); }

std::vector<node_ptr> to_vector(NodeList_ptr l) {
  std::vector<node_ptr> v;
  for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    v.push_back((node_ptr)NodeList_get_elem_at(l, it));
  }
  return v;
}

}  // namespace

namespace {

// One diagnostics line of the order rebuild: the title, then one column of
// width w for each of the values.
void log_columns(BddEnc_ptr self, const char* title, int w, const std::vector<int>& values) {
  std::string line = title;
  char cell[32];
  for (int v : values) {
    snprintf(cell, sizeof cell, "%*d ", w, v);
    line += cell;
  }
  Logger_log(logger(self), "%s", line.c_str());
}

std::vector<int> levels_of_indices(BddEnc_ptr self, int size) {
  std::vector<int> levels(size);
  for (int i = 0; i < size; ++i) levels[i] = dd_get_level_at_index(self->dd, i);
  return levels;
}

}  // namespace

void bdd_enc_shuffle_variables_order(BddEnc_ptr self, NodeList_ptr wanted) {
  const int size = dd_get_size(self->dd);
  const bool trace = verbose(self) > 5;
  int width = 1;
  for (int k = size; k >= 10; k /= 10) ++width;
  if (trace) {
    std::vector<int> indices(size);
    for (int i = 0; i < size; ++i) indices[i] = i;
    log_columns(self, "BddEnc:        Index: \t", width, indices);
    log_columns(self, "\nBddEnc: Before Level: \t", width, levels_of_indices(self, size));
    Logger_log(logger(self), "\n");
  }
  std::vector<int>& order = self->shuffle_order;
  if (order.size() < (size_t)size + 1) order.resize((size_t)size + 1, 0);
  order[0] = 0;
  std::vector<bool> used(size + 1, false);
  int p = 1;
  bool changed = false;
  std::vector<node_ptr> w = to_vector(wanted);
  std::unordered_set<node_ptr> in_w(w.begin(), w.end());
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  for (node_ptr b : w) {
    const int x = BddEnc_get_var_index_from_name(self, b);
    // A name the encoding has no variable for takes no level.
    if (x <= 0 || x > size || used[x] || p > size) continue;
    order[p] = x;
    used[x] = true;
    if (dd_get_level_at_index(self->dd, x) != p) changed = true;
    if (node_get_type(b) != NEXT && SymbTable_is_symbol_state_var(self->symb_table, b) &&
        !in_w.count(NodeMgr_find_node(nodes, NEXT, b, nullptr))) {
      const int y = self->current_to_next[x];
      if (p + 1 > size) break;
      order[p + 1] = y;
      used[y] = true;
      if (dd_get_level_at_index(self->dd, y) != p + 1) changed = true;
      p += 2;
    } else {
      p += 1;
    }
  }
  for (int j = 1; j < size && p < size; ++j) {
    if (used[j]) continue;
    order[p] = j;
    if (dd_get_level_at_index(self->dd, j) != p) changed = true;
    ++p;
  }
  if (changed) {
    dd_set_order(self->dd, order.data());
    if (trace) {
      log_columns(self, "BddEnc:   Lev2Index:  \t", width, std::vector<int>(order.begin(), order.begin() + size));
      Logger_log(logger(self), "\n");
      // Under each index's column, the level that was asked for it.
      const size_t cellw = (size_t)width + 1;
      std::string asked((size_t)size * cellw, ' ');
      for (int j = 0; j < size; ++j) {
        std::string cell = std::to_string(j);
        if (cell.size() < (size_t)width) cell.insert(0, (size_t)width - cell.size(), ' ');
        cell += ' ';
        const size_t at = cellw * (size_t)order[j];
        if (at + cellw <= asked.size()) asked.replace(at, cellw, cell, 0, cellw);
      }
      Logger_log(logger(self), "BddEnc:    Req Level: \t");
      Logger_log(logger(self), "%s\n", asked.c_str());
      log_columns(self, "BddEnc:  After Level: \t", width, levels_of_indices(self, size));
      Logger_log(logger(self), "\n");
    }
  } else if (verbose(self) > 5) {
    Logger_log(logger(self), "(No reordering was needed)\n");
  }
}

void BddEnc_force_order(BddEnc_ptr self, OrdGroups_ptr groups) {
  bool interleaved = false;
  std::vector<node_ptr> all = bdd_enc_committed_scalar_bits(self, &interleaved);
  std::unordered_set<node_ptr> in_all(all.begin(), all.end());
  std::vector<node_ptr> wanted;
  std::unordered_set<node_ptr> taken;
  std::vector<std::vector<node_ptr>> new_groups;
  int cursor = 0;
  for (node_ptr b : all) {
    const int k = OrdGroups_get_var_group(groups, b);
    if (k >= 0) {
      for (int g = cursor; g <= k; ++g) {
        std::vector<node_ptr> made;
        for (node_ptr v : to_vector(OrdGroups_get_vars_in_group(groups, g))) {
          if (in_all.count(v) && taken.insert(v).second) {
            wanted.push_back(v);
            made.push_back(v);
          }
        }
        if (!made.empty()) new_groups.push_back(made);
      }
      cursor = std::max(cursor, k + 1);
    } else if (taken.insert(b).second) {
      wanted.push_back(b);
    }
  }
  // Interleaved bits of several layers keep no per-variable blocks.
  if (interleaved) bdd_enc_dissolve_committed_blocks(self);
  struct Block {
    SymbLayer_ptr layer;
    int index;
    int chunk;
    int size;
  };
  std::vector<Block> blocks;
  for (const auto& g : new_groups) {
    const int chunk = SymbTable_is_symbol_state_var(self->symb_table, g.front()) ? 2 : 1;
    blocks.push_back(Block{SymbTable_variable_get_layer(self->symb_table, g.front()), self->name_to_index[g.front()],
                           chunk, chunk * (int)g.size()});
  }
  NodeList_ptr list = NodeList_create();
  for (node_ptr b : wanted) NodeList_append(list, b);
  if (verbose(self) > 4) Logger_log(logger(self), "BddEnc: Reshuffling all layers....");
  bdd_enc_shuffle_variables_order(self, list);
  if (verbose(self) > 1) Logger_log(logger(self), "done\n");
  NodeList_destroy(list);
  VarsHandler_update_levels(self->vars_handler);
  bdd_enc_suspend_reordering(self);
  for (const Block& b : blocks) {
    bdd_enc_create_block(self, b.layer, dd_get_level_at_index(self->dd, b.index), b.size, b.chunk, true);
  }
  bdd_enc_resume_reordering(self);
}

void BddEnc_force_order_from_file(BddEnc_ptr self, FILE* file) {
  ParserOrd_ptr reader = ParserOrd_create(self->environment);
  ParserOrd_parse_from_file(reader, file);
  OrdGroups_ptr groups = enc_utils_create_vars_ord_groups(self->bool_enc, ParserOrd_get_vars_list(reader));
  ParserOrd_destroy(reader);
  BddEnc_force_order(self, groups);
  OrdGroups_destroy(groups);
}

NodeList_ptr BddEnc_get_var_ordering(BddEnc_ptr self, int dump_type) {
  NodeList_ptr list = NodeList_create();
  std::unordered_set<node_ptr> seen;
  const int size = dd_get_size(self->dd);
  // From level 0: reordering may have moved the placeholder (which names
  // nothing) away from it.
  for (int level = 0; level < size; ++level) {
    const int index = dd_get_index_at_level(self->dd, level);
    if ((size_t)index >= self->index_to_name.size()) continue;
    node_ptr name = self->index_to_name[index];
    if (name == nullptr || node_get_type(name) == NEXT) continue;
    if (dump_type != 1 && BoolEnc_is_var_bit(self->bool_enc, name)) {
      name = BoolEnc_get_scalar_var_from_bit(self->bool_enc, name);
    }
    if (seen.insert(name).second) NodeList_append(list, name);
  }
  return list;
}

int BddEnc_write_var_ordering(BddEnc_ptr self, const char* file_name, int dump_type) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER);
  ErrorMgr_ptr errors = ErrorMgr_of(self->environment);
  const bool named = file_name != nullptr && file_name[0] != '\0';
  if (file_name != nullptr) {
    const char* current = get_output_order_file(opts);
    if (current == nullptr || std::string(current) != file_name) set_output_order_file(opts, file_name);
  }
  NodeList_ptr list = BddEnc_get_var_ordering(self, dump_type);
  // The process selector of a model with processes stands first.
  if (TarvoEnv_has_value(self->environment, "proc_selector_vname")) {
    node_ptr selector = (node_ptr)TarvoEnv_get_value(self->environment, "proc_selector_vname");
    std::vector<node_ptr> names;
    if (dump_type == 1 && !SymbTable_is_symbol_bool_var(self->symb_table, selector) &&
        BoolEnc_get_var_encoding(self->bool_enc, selector) != nullptr) {
      NodeList_ptr bits = BoolEnc_get_var_bits(self->bool_enc, selector);
      names = to_vector(bits);
      NodeList_destroy(bits);
    } else {
      names.push_back(selector);
    }
    for (node_ptr n : names) {
      if (!NodeList_belongs_to(list, n)) NodeList_prepend(list, n);
    }
  }
  FILE* out;
  if (named) {
    out = fopen(file_name, "w");
    if (out == nullptr) {
      NodeList_destroy(list);
      ErrorMgr_rpterr(errors, "output_order: unable to open file %s", file_name);
    }
  } else {
    out = StreamMgr_get_output_stream((StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER));
  }
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER);
  for (node_ptr name : to_vector(list)) {
    print_node(printer, out, name);
    fprintf(out, "\n");
  }
  NodeList_destroy(list);
  if (named) {
    if (fclose(out) != 0) ErrorMgr_rpterr(errors, "cannot close %s", file_name);
  } else {
    fflush(out);
  }
  if (verbose(self) > 0 && named) {
    Logger_log(logger(self), "%s: variable order output to file %s\n", TarvoCore_get_tool_name(), file_name);
  }
  return 0;
}

int BddEnc_get_reordering_count(const BddEnc_ptr self) {
  return dd_get_reorderings(self->dd) - self->reorderings_at_reset;
}

void BddEnc_reset_reordering_count(BddEnc_ptr self) { self->reorderings_at_reset = dd_get_reorderings(self->dd); }

/* ------------------------------------------------ placing a layer's bits */

namespace {

// The bits of a variable: itself when boolean, else its encoding's bits.
std::vector<node_ptr> bits_of(BddEnc_ptr self, node_ptr var) {
  if (SymbTable_is_symbol_bool_var(self->symb_table, var)) return {var};
  if (BoolEnc_get_var_encoding(self->bool_enc, var) == nullptr) return {};
  NodeList_ptr l = BoolEnc_get_var_bits(self->bool_enc, var);
  std::vector<node_ptr> bits = to_vector(l);
  NodeList_destroy(l);
  return bits;
}

// The package indices of a bit: current and, for a state bit, next (an
// input or frozen bit is its own next: it has one index only, which a
// placement that listed it twice would put at two levels, an order the
// package refuses).
void indices_of(BddEnc_ptr self, node_ptr bit, std::vector<int>* out) {
  auto it = self->name_to_index.find(bit);
  if (it == self->name_to_index.end() || it->second == 0) return;
  out->push_back(it->second);
  const int next = (size_t)it->second < self->current_to_next.size() ? self->current_to_next[(size_t)it->second] : 0;
  if (next > 0 && next != it->second) out->push_back(next);
}

// The conjuncts of a constraint (an AND tree), without recursion.
std::vector<node_ptr> conjuncts_of(node_ptr constraints) {
  std::vector<node_ptr> out;
  std::vector<node_ptr> stack{constraints};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    if (node_get_type(e) == AND) {
      stack.push_back(cdr(e));
      stack.push_back(car(e));
    } else {
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace

constexpr unsigned kNodesPerVariableBeforeReordering = 64;

void BddEnc_place_layer_vars(BddEnc_ptr self, SymbLayer_ptr layer, node_ptr constraints) {
  DDMgr_ptr dd = self->dd;
  const int size = dd_get_size(dd);
  // The layer's bits, each with its indices (current, next) as one unit.
  std::unordered_map<int, int> unit_of;  // package index -> unit
  std::vector<std::vector<int>> units;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    for (node_ptr b : bits_of(self, SymbLayer_iter_get_symbol(layer, &iter))) {
      std::vector<int> idx;
      indices_of(self, b, &idx);
      if (idx.empty()) continue;
      for (int i : idx) unit_of[i] = (int)units.size();
      units.push_back(idx);
    }
  }
  if (units.empty()) return;
  // Anchor of a unit: the deepest level of the other variables it shares a
  // constraint with.
  std::vector<int> anchor(units.size(), -1);
  for (node_ptr c : conjuncts_of(constraints)) {
    Set_t deps = Formula_GetDependencies(self->symb_table, c, nullptr);
    std::vector<int> mine;
    int deepest = -1;
    for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      for (node_ptr b : bits_of(self, (node_ptr)Set_GetMember(deps, it))) {
        std::vector<int> idx;
        indices_of(self, b, &idx);
        for (int i : idx) {
          auto u = unit_of.find(i);
          if (u != unit_of.end()) mine.push_back(u->second);
          else deepest = std::max(deepest, dd_get_level_at_index(dd, i));
        }
      }
    }
    Set_ReleaseSet(deps);
    if (deepest < 0) continue;
    for (int u : mine) anchor[(size_t)u] = std::max(anchor[(size_t)u], deepest);
  }
  // The new order: the current one without the anchored units, each
  // anchored unit right after its anchor's level, units in their current
  // order among themselves.
  std::vector<int> order((size_t)size);
  for (int level = 0; level < size; ++level) order[(size_t)level] = dd_get_index_at_level(dd, level);
  std::vector<std::vector<int>> after((size_t)size);
  for (int level = 0; level < size; ++level) {
    auto u = unit_of.find(order[(size_t)level]);
    if (u != unit_of.end() && anchor[(size_t)u->second] >= 0 && units[(size_t)u->second].front() == order[(size_t)level]) {
      after[(size_t)anchor[(size_t)u->second]].push_back(u->second);
    }
  }
  std::vector<int> wanted;
  wanted.reserve((size_t)size);
  for (int level = 0; level < size; ++level) {
    const int index = order[(size_t)level];
    auto u = unit_of.find(index);
    if (u == unit_of.end() || anchor[(size_t)u->second] < 0) wanted.push_back(index);
    for (int v : after[(size_t)level]) {
      std::vector<int> idx = units[(size_t)v];
      std::sort(idx.begin(), idx.end(),
                [&](int a, int b) { return dd_get_level_at_index(dd, a) < dd_get_level_at_index(dd, b); });
      wanted.insert(wanted.end(), idx.begin(), idx.end());
    }
  }
  if (wanted == order) return;
  // A wanted order that would split a group of the package is not applied.
  bdd_enc_suspend_reordering(self);
  if (dd_set_order(dd, wanted.data()) != 0) {
    VarsHandler_update_levels(self->vars_handler);
    bdd_enc_defer_reordering(self, false);
  }
  bdd_enc_resume_reordering(self);
}

// Below this many variables a sifting is cheap: the package's own
// threshold stands.
constexpr int kVariablesWorthDeferring = 64;

void bdd_enc_defer_reordering(BddEnc_ptr self, bool only_large) {
  // Automatic reordering while the diagrams are small for this many
  // variables costs a full sifting of every variable each time and gains
  // nothing that lasts: what is built then is mostly cubes and single
  // variables, whose size no order changes, and the order it leaves is
  // the one that the diagrams built next must live with. The first
  // reordering waits for diagrams of a few dozen nodes per variable.
  DDMgr_ptr dd = self->dd;
  if (only_large && dd_get_size(dd) < kVariablesWorthDeferring) return;
  const unsigned floor = kNodesPerVariableBeforeReordering * (unsigned)dd_get_size(dd);
  if (dd_get_next_reordering(dd) < floor) dd_set_next_reordering(dd, floor);
}
