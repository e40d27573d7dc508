// The BDD encoding: variables, layers, blocks and index reuse (see
// BddEnc.h). Index 0 is the placeholder the VarsHandler leaves at level 0
// and is never an encoded bit. For a state bit b with current index c and
// next index n: index_to_name holds b at c and next(b) at n; current_to_next
// maps c and n to n, next_to_current maps both to c. A removed index names
// nothing, maps to 0 and becomes a gap; gaps are disjoint and sorted.
#include "tarvo/core/enc/bdd/BddEnc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Gives the boolean variables of symbol layers their places in the decision diagram package and
// keeps names, indices and levels tied together. A commit collects the layer's bits, works out
// their place in the overall order, finds a level for each block in a gap or below the existing
// variables, reserves it and records the variables; a removal takes all this back and turns the
// indices into gaps. The lists, cubes and permutation tables must change together, so a new kind
// of per-variable data needs care in create_group_vars, remove_layer_vars and the finalizer.
// Levels move when the package reorders, so block placement runs between suspend and resume.
constexpr size_t kInitialTableSize = 4096;

[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

NodeMgr_ptr nodes_of(BddEnc_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR); }

int verbose(BddEnc_ptr self) {
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER));
}

void log_text(BddEnc_ptr self, const char* fmt, const char* text) {
  Logger_log((Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER), fmt, text);
}

Logger_ptr logger_of(BddEnc_ptr self) { return (Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER); }

MasterPrinter_ptr printer_of(BddEnc_ptr self) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER);
}

// A commit stores this node as a key and a removal asks for it again, so both calls must yield the
// same node for a name.
node_ptr next_of(BddEnc_ptr self, node_ptr name) { return NodeMgr_find_node(nodes_of(self), NEXT, name, nullptr); }

// Used for cached cubes and masks that depend on the set of encoded bits. They are dropped
// whenever a bit of their kind comes or goes.
void drop(BddEnc_ptr self, std::initializer_list<DdkNode**> slots) {
  for (DdkNode** slot : slots) bdd_enc_drop_cached(self, slot);
}

// The cube gains or loses the variable of the index, at the end of the
// commit or removal (bdd_enc_apply_cube_changes).
void cube_with(BddEnc_ptr self, add_handle* cube, int index) { self->cube_gains[cube].push_back(index); }
// Changes pile up per cube, so that a layer with many bits costs one operation on each cube
// instead of one for each bit.
void cube_without(BddEnc_ptr self, add_handle* cube, int index) { self->cube_losses[cube].push_back(index); }

// The conjunction of the variables of the indices, built from the deepest
// level up (each step adds one node above the cube built so far).
add_handle cube_of_indices(BddEnc_ptr self, std::vector<int> indices) {
  std::sort(indices.begin(), indices.end(), [&](int a, int b) {
    return dd_get_level_at_index(self->dd, a) > dd_get_level_at_index(self->dd, b);
  });
  add_handle r = add_true(self->dd);
  for (int i : indices) {
    add_handle v = add_new_var_with_index(self->dd, i);
    // The product keeps what it needs of v, so the reference made for this step is dropped right
    // after.
    add_and_accumulate(self->dd, &r, v);
    add_free(self->dd, v);
  }
  return r;
}

}  // namespace

void bdd_enc_apply_cube_changes(BddEnc_ptr self) {
  // A commit fills the gains and a removal fills the losses. Each must call this before it
  // returns, or the cubes would lag behind the lists of variables.
  for (auto& [cube, indices] : self->cube_gains) {
    if (indices.empty()) continue;
    add_handle more = cube_of_indices(self, indices);
    add_and_accumulate(self->dd, cube, more);
    add_free(self->dd, more);
  }
  self->cube_gains.clear();
  for (auto& [cube, indices] : self->cube_losses) {
    if (indices.empty()) continue;
    add_handle gone = cube_of_indices(self, indices);
    // The old cube is an operand of the difference, so it is freed after the new one exists.
    add_handle r = add_cube_diff(self->dd, *cube, gone);
    add_free(self->dd, gone);
    add_free(self->dd, *cube);
    *cube = r;
  }
  self->cube_losses.clear();
}

namespace {

void grow(BddEnc_ptr self, int index) {
  if ((size_t)index < self->index_to_name.size()) return;
  // At least doubles the tables, so that adding indices one by one does not copy them each time:
  // index 4096 on tables of 4096 entries gives 8192. New entries mean no name and no mapping.
  const size_t n = std::max((size_t)index + 1, self->index_to_name.size() * 2);
  self->index_to_name.resize(n, nullptr);
  self->current_to_next.resize(n, 0);
  self->next_to_current.resize(n, 0);
}

/* ----------------------------------------------------------------- gaps */

void insert_gap(BddEnc_ptr self, int i) {
  auto& gaps = self->gaps;
  // Finds the first gap that starts above i. The new index belongs before it, which keeps the list
  // sorted.
  auto it = std::find_if(gaps.begin(), gaps.end(), [i](const Gap& g) { return g.first > i; });
  if (it != gaps.end()) {
    if (it != gaps.begin()) {
      Gap& p = *(it - 1);
      if (i == p.first + p.length) {
        // Lengthens the gap that ends just below i. It is not joined with the following gap even
        // if the two now touch; start_level joins runs across gaps when it searches.
        p.length += 1;
      } else {
        gaps.insert(it, Gap{i, 1});
      }
    } else if (i + 1 == it->first) {
      // Here i lies just below the first gap, which grows downward by one.
      it->first = i;
      it->length += 1;
    } else {
      gaps.insert(gaps.begin(), Gap{i, 1});
    }
  } else if (!gaps.empty() && i == gaps.back().first + gaps.back().length) {
    gaps.back().length += 1;
  } else {
    gaps.push_back(Gap{i, 1});
  }
}

void remove_gap(BddEnc_ptr self, int index, int chunk) {
  auto& gaps = self->gaps;
  for (size_t k = 0; k < gaps.size(); ++k) {
    Gap& g = gaps[k];
    if (!(g.first <= index && index < g.first + g.length)) continue;
    if (index == g.first) {
      if (g.length == chunk) {
        gaps.erase(gaps.begin() + (long)k);
      } else {
        // Taken from the front: the gap {10, 6} less two indices at 10 becomes {12, 4}.
        g.first += chunk;
        g.length -= chunk;
      }
    } else if (index + chunk == g.first + g.length) {
      g.length -= chunk;
    } else {
      // Taken from the middle, which splits the gap: {10, 6} less two indices at 12 leaves {10, 2}
      // and {14, 2}. The tail is computed before g is shortened, and g is not used after the
      // insert, which may move the vector's elements.
      Gap tail{index + chunk, g.first + g.length - index - chunk};
      g.length = index - g.first;
      gaps.insert(gaps.begin() + (long)k + 1, tail);
    }
    return;
  }
  // Reached when no gap holds the index, which means that the gap list and the caller's idea of
  // free indices have drifted apart.
  ErrorMgr_internal_error(ErrorMgr_of(self->environment), "bdd_enc_remove_gap: gap index=%d size=%d not found", index,
                          chunk);
}

// Runs of consecutive levels in a sorted list of levels.
std::vector<std::pair<int, int>> runs_of(const std::vector<int>& levels) {
  std::vector<std::pair<int, int>> runs;
  for (int l : levels) {
    // Levels 3, 4, 5, 9 give the runs (3, 3) and (9, 1). A repeated or falling level starts a new
    // run.
    if (!runs.empty() && runs.back().first + runs.back().second == l) {
      runs.back().second += 1;
    } else {
      runs.emplace_back(l, 1);
    }
  }
  return runs;
}

// The deepest level that a variable of this encoding holds now. Reordering
// (automatic, a reshuffle, the placement of tableau variables, or the
// commits of another encoding over the same handler) moves variables, so
// the levels of past blocks say nothing about where they are now.
int deepest_own_level(BddEnc_ptr self) {
  // Starting from the deepest block end recorded so far keeps new blocks below reserved levels
  // even when the variables have moved up.
  int deepest = self->max_block_level;
  for (const auto& [name, index] : self->name_to_index) {
    // Index 0 marks a name whose variable has been removed.
    if (index != 0) deepest = std::max(deepest, dd_get_level_at_index(self->dd, index));
  }
  return deepest;
}

// The level where a new block of `size` levels (in steps of `chunk`) goes:
// the best-fitting run of consecutive free levels, or below every variable
// of the encoding at its current level (`deepest` is that level): a block
// placed among them would share a group, or the very variables, with them.
int start_level(BddEnc_ptr self, int size, int chunk, int deepest) {
  std::vector<int> candidates;
  for (const Gap& g : self->gaps) {
    std::vector<int> levels;
    // A gap is a range of indices, while a block needs neighbouring levels, so each index is
    // translated first. After a reordering the levels of one gap can be scattered.
    for (int i = g.first; i < g.first + g.length; ++i) levels.push_back(dd_get_level_at_index(self->dd, i));
    // A run opened by the gap's last index after a break is never closed,
    // and not examined.
    std::vector<std::pair<int, int>> runs = runs_of(levels);
    if (runs.size() > 1 && runs.back().second == 1) runs.pop_back();
    bool done = false;
    for (const auto& [first, len] : runs) {
      // A run is useful when it holds at least one chunk and the handler agrees to group it. Runs
      // shorter than size still count, since neighbouring ones may join below.
      if (len >= chunk && VarsHandler_can_group(self->vars_handler, first, len, chunk)) {
        for (int l = first; l < first + len; ++l) candidates.push_back(l);
        // When one chunk is the whole request, the first usable run ends the search through the
        // gaps.
        if (chunk == size) done = true;
      }
      if (done) break;
    }
    if (done) break;
  }
  std::sort(candidates.begin(), candidates.end());
  int best = -1;
  int best_len = 0;
  for (const auto& [first, len] : runs_of(candidates)) {
    // Best fit: the shortest run that is long enough wins, and on a tie the one at the lower level
    // number stays. For size 2, runs of 5 and 3 lead to the run of 3, which saves the long run for
    // larger blocks.
    if (len >= size && (best < 0 || len < best_len)) {
      best = first;
      best_len = len;
    }
  }
  if (best < 0) return deepest + 1;
  if (verbose(self) > 4) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER),
               "BddEnc: removing gaps for reusing of %lu variables from level %d, index %d\n", (unsigned long)size,
               best, dd_get_index_at_level(self->dd, best));
  }
  // Takes the levels out of the gaps chunk by chunk, because neighbouring chunks may have
  // unrelated indices. Within a chunk the indices are taken to follow one another.
  for (int k = 0; k < size; k += chunk) remove_gap(self, dd_get_index_at_level(self->dd, best + k), chunk);
  return best;
}

/* ------------------------------------------------------------ variables */

enum class BitKind { State, Input, Frozen };

// Whatever is neither state nor input counts as frozen, so the argument must already be known to
// be a variable.
BitKind kind_of(BddEnc_ptr self, node_ptr bit) {
  if (SymbTable_is_symbol_state_var(self->symb_table, bit)) return BitKind::State;
  if (SymbTable_is_symbol_input_var(self->symb_table, bit)) return BitKind::Input;
  return BitKind::Frozen;
}

// Records the variable at the index.
void record_var(BddEnc_ptr self, node_ptr name, int index) {
  grow(self, index);
  // Both directions are written together: index_to_name answers questions by index, and
  // name_to_index is what removal starts from.
  self->index_to_name[index] = name;
  self->name_to_index[name] = index;
  add_handle var = add_new_var_with_index(self->dd, index);
  BddEncCache_new_boolean_var(self->cache, name, var);
  add_free(self->dd, var);
}

// Walks down the reserved block from level, two levels for a state bit and one for an input or
// frozen bit. Indices are read from levels as it goes, so the caller must keep reordering
// suspended from the reservation until this returns.
void create_group_vars(BddEnc_ptr self, const std::vector<node_ptr>& vars, int level) {
  for (node_ptr b : vars) {
    const BitKind kind = kind_of(self, b);
    const int c = dd_get_index_at_level(self->dd, level);
    record_var(self, b, c);
    bdd_handle vc = bdd_new_var_with_index(self->dd, c);
    if (kind == BitKind::State) {
      // The next-state partner sits directly below its current variable, which is why state blocks
      // are made in chunks of 2.
      const int n = dd_get_index_at_level(self->dd, level + 1);
      if (verbose(self) > 4) {
        Logger_nlog(logger_of(self), printer_of(self),
                    "BddEnc: creating state variable %N\n  BDD variable index %d, level %d\n", b, c,
                    dd_get_level_at_index(self->dd, c));
        Logger_log(logger_of(self), "  BDD next state variable index %d, level %d\n", n,
                   dd_get_level_at_index(self->dd, n));
      }
      node_ptr nb = next_of(self, b);
      record_var(self, nb, n);
      grow(self, std::max(c, n));
      // With c = 6 and n = 7, current_to_next sends 6 and 7 to 7, and next_to_current sends both
      // to 6.
      self->current_to_next[c] = n;
      self->current_to_next[n] = n;
      self->next_to_current[n] = c;
      self->next_to_current[c] = c;
      bdd_handle vn = bdd_new_var_with_index(self->dd, n);
      // Each list owns one reference to each handle it holds. The two lists here get duplicates,
      // and the handle created above passes to all_minterm_vars.
      self->state_minterm_vars.push_back(bdd_dup(vc));
      self->state_frozen_minterm_vars.push_back(bdd_dup(vc));
      self->all_minterm_vars.push_back(vc);
      self->next_minterm_vars.push_back(vn);
      // Counts the current and the next variable, so this total is twice the number of state bits.
      self->state_bits += 2;
      cube_with(self, &self->state_cube_add, c);
      cube_with(self, &self->next_cube_add, n);
      // These cached values were built for the earlier set of state bits and would leave out the
      // new one.
      drop(self, {&self->state_cube_bdd, &self->state_frozen_cube_bdd, &self->next_cube_bdd,
                  &self->state_frozen_mask_add, &self->state_frozen_input_mask_add, &self->state_frozen_mask_bdd,
                  &self->state_frozen_input_mask_bdd});
      level += 2;
    } else {
      // Input and frozen variables have no next version. Mapping them to themselves lets a
      // renaming pass over them unchanged.
      self->current_to_next[c] = c;
      self->next_to_current[c] = c;
      if (verbose(self) > 4) {
        Logger_nlog(logger_of(self), printer_of(self),
                    kind == BitKind::Input ? "BddEnc: creating input variable %N\n  BDD input variable index %d, level %d\n"
                                           : "BddEnc: creating frozen variable %N\n  BDD variable index %d, level %d\n",
                    b, c, dd_get_level_at_index(self->dd, c));
      }
      if (kind == BitKind::Input) {
        self->input_minterm_vars.push_back(bdd_dup(vc));
        self->input_bits += 1;
        cube_with(self, &self->input_cube_add, c);
        drop(self, {&self->input_cube_bdd, &self->input_mask_add, &self->state_frozen_input_mask_add,
                    &self->input_mask_bdd, &self->state_frozen_input_mask_bdd});
      } else {
        // A frozen bit is in three lists: its own, the one shared with state bits, and the list of
        // all variables. Removal has to take it out of the same three.
        self->frozen_minterm_vars.push_back(bdd_dup(vc));
        self->state_frozen_minterm_vars.push_back(bdd_dup(vc));
        self->frozen_bits += 1;
        cube_with(self, &self->frozen_cube_add, c);
        drop(self, {&self->frozen_cube_bdd, &self->state_frozen_cube_bdd, &self->state_frozen_mask_add,
                    &self->state_frozen_input_mask_add, &self->state_frozen_mask_bdd,
                    &self->state_frozen_input_mask_bdd});
      }
      self->all_minterm_vars.push_back(vc);
      level += 1;
    }
  }
}

// Variables to take out of the encoding's lists: for each list, how many
// entries of each index go (the first ones met, as one removal per index at
// a time would take them). One pass per list at the end, in place of a
// search and an erase per variable over lists that hold every variable.
class ListRemovals {
 public:
  explicit ListRemovals(BddEnc_ptr self) : self_(self) {}
  void add(std::vector<bdd_handle>* list, int index) { ++pending_[list][index]; }
  void apply() {
    for (auto& [list, counts] : pending_) {
      auto out = list->begin();
      // Compacts the list in place: survivors move forward in their old order, and removed handles
      // are freed and skipped. Counts drop with each match, so an index asked for once goes once.
      for (auto it = list->begin(); it != list->end(); ++it) {
        auto c = counts.find(bdd_index(self_->dd, *it));
        if (c != counts.end() && c->second > 0) {
          --c->second;
          bdd_free(self_->dd, *it);
        } else {
          *out++ = *it;
        }
      }
      list->erase(out, list->end());
    }
    pending_.clear();
  }

 private:
  BddEnc_ptr self_;
  std::unordered_map<std::vector<bdd_handle>*, std::unordered_map<int, int>> pending_;
};

void forget_var(BddEnc_ptr self, node_ptr name) {
  auto it = self->name_to_index.find(name);
  // Without the test for 0, a second call for the same name would enter index 0 as a gap and clear
  // the entries of the placeholder.
  if (it == self->name_to_index.end() || it->second == 0) return;
  const int index = it->second;
  BddEncCache_remove_boolean_var(self->cache, name);
  self->index_to_name[index] = nullptr;
  self->current_to_next[index] = 0;
  self->next_to_current[index] = 0;
  // The name stays in the map with index 0, which the rest of the code reads as not encoded. From
  // the next line on the index may be given to another variable.
  it->second = 0;
  insert_gap(self, index);
}

/* ----------------------------------------------------------- suspension */

void suspend(BddEnc_ptr self) {
  // Suspensions nest. The outermost one saves the package's setting and turns reordering off;
  // inner ones just count, so they cannot overwrite the saved setting with "off".
  if (self->reorder_suspensions == 0) {
    int method = 0;
    self->saved_reorder_status = dd_reordering_status(self->dd, &method);
    self->saved_reorder_method = (unsigned)method;
    if (self->saved_reorder_status == 1) dd_autodyn_disable(self->dd);
  }
  self->reorder_suspensions += 1;
}

void resume(BddEnc_ptr self) {
  self->reorder_suspensions -= 1;
  // The last resume restores the saved method, and only if reordering was on before. Each suspend
  // needs its matching resume, or reordering stays off.
  if (self->reorder_suspensions == 0 && self->saved_reorder_status == 1) {
    dd_autodyn_enable(self->dd, (int)self->saved_reorder_method);
  }
}

/* --------------------------------------------------- committing layers */

// The boolean variables and bits of the layers, in the passes the option
// vars_order_type gives; "_bi" orders interleave the bits of words across
// all the layers. *interleaved (when given) tells whether bits of more
// than one layer were interleaved.
std::vector<node_ptr> layers_bits(BddEnc_ptr self, const std::vector<SymbLayer_ptr>& layers,
                                  bool* interleaved = nullptr) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER);
  const int order = get_vars_order_type(opts);
  if (order < 0 || order > 5) invalid_code("bdd_enc_append_bool_vars_from_layers", __LINE__);
  std::vector<unsigned> passes;
  // The remainder by 3 chooses the passes and values from 3 up add interleaving, so order 4 means
  // state and frozen variables first, then inputs, interleaved. The passes run within each layer:
  // without interleaving, the second layer's inputs still follow the first layer's state bits.
  switch (order % 3) {
    case 0: passes = {STT_INPUT_VAR, STT_STATE_FROZEN_VAR}; break;
    case 1: passes = {STT_STATE_FROZEN_VAR, STT_INPUT_VAR}; break;
    default: passes = {STT_VAR}; break;
  }
  const bool interleave = order >= 3;
  NodeList_ptr sorted = NodeList_create();
  node_ptr chain = nullptr;
  std::vector<node_ptr> out;
  BoolEnc_ptr benc = self->bool_enc;
  // Words give their bits only while the option asks for it; without it
  // they get no BDD variables at all.
  const bool words = opt_bdd_encoding_word_bits(opts);
  // The memo is shared by all the checks of this call, so work on common subexpressions is not
  // repeated.
  hash_ptr memo = new_assoc();
  if (interleaved != nullptr) *interleaved = interleave && layers.size() > 1;
  for (SymbLayer_ptr layer : layers) {
    for (unsigned mask : passes) {
      SymbLayerIter iter;
      for (SymbLayer_gen_iter(layer, &iter, mask); !SymbLayer_iter_is_end(layer, &iter);
           SymbLayer_iter_next(layer, &iter)) {
        node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
        std::vector<node_ptr> contrib;
        // A boolean variable stands for itself and other variables contribute their encoding bits.
        // A variable without an encoding, or one that cannot be made boolean, adds nothing.
        if (SymbTable_is_symbol_bool_var(self->symb_table, var)) {
          contrib.push_back(var);
        } else if (BoolEnc_get_var_encoding(benc, var) != nullptr &&
                   Compile_is_expr_booleanizable(self->symb_table, var, !words, memo)) {
          NodeList_ptr bits = BoolEnc_get_var_bits(benc, var);
          for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
            contrib.push_back((node_ptr)NodeList_get_elem_at(bits, it));
          }
          NodeList_destroy(bits);
        }
        for (node_ptr b : contrib) {
          if (interleave) {
            Enc_append_bit_to_sorted_list(self->symb_table, sorted, b, &chain);
          } else {
            out.push_back(b);
          }
        }
      }
    }
  }
  if (interleave) {
    for (ListIter_ptr it = NodeList_get_first_iter(sorted); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      out.push_back((node_ptr)NodeList_get_elem_at(sorted, it));
    }
  }
  // Frees the nodes hung on the chain first and the chain's cells afterwards, since the walk reads
  // the cells. The result has been copied to out by now.
  for (node_ptr c = chain; c != nullptr; c = cdr(c)) NodeMgr_free_node(nodes_of(self), car(c));
  free_list(nodes_of(self), chain);
  NodeList_destroy(sorted);
  free_assoc(memo);
  return out;
}

void encode_constants(BddEnc_ptr self, SymbLayer_ptr layer) {
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_CONSTANT); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr c = SymbLayer_iter_get_symbol(layer, &iter);
    if (verbose(self) > 4) Logger_nlog(logger_of(self), printer_of(self), "BddEnc: encoding constant %N\n", c);
    // A constant uses no variable: it is cached as a leaf that holds its own symbol.
    add_handle leaf = add_leaf(self->dd, c);
    BddEncCache_new_constant(self->cache, c, leaf);
    add_free(self->dd, leaf);
  }
}

void drop_constants(BddEnc_ptr self, SymbLayer_ptr layer) {
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_CONSTANT); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr c = SymbLayer_iter_get_symbol(layer, &iter);
    if (verbose(self) > 4) Logger_nlog(logger_of(self), printer_of(self), "BddEnc: removing constant %N\n", c);
    BddEncCache_remove_constant(self->cache, c);
  }
}

void dissolve_committed_blocks(BddEnc_ptr self);

// Reserves a block of the handler for the layer and gives the level
// obtained.
int create_block(BddEnc_ptr self, SymbLayer_ptr layer, int level, int size, int chunk, bool shared) {
  int obtained = 0;
  GroupReservation* r = VarsHandler_reserve_group(self->vars_handler, level, size, chunk, shared, &obtained);
  // Remembered under the layer, because removal, dissolving and the finalizer find the blocks to
  // give back through this map.
  self->layer_blocks[layer].push_back(r);
  if (verbose(self) > 4) {
    Logger_log(logger_of(self),
               "BddEnc: created a (%s) block of %lu variables: Asked from level %d, obtained from level %d to "
               "level %lu\n",
               shared ? "shared" : "not shared", (unsigned long)size, level, obtained,
               (unsigned long)(obtained + size - 1));
  }
  // The handler may grant another level than the one asked for, so callers must continue from the
  // returned value.
  return obtained;
}

void bdd_enc_commit_layer(BaseEnc_ptr base, const char* layer_name) {
  auto self = BDD_ENC(base);
  DdStopDeferral whole;  // the encoding's tables are never left half made
  if (verbose(self) >= 4) log_text(self, "BddEnc committing layer '%s'\n", layer_name);
  // Registration comes first because the walk over committed layers below has to meet the new
  // layer too.
  base_enc_commit_layer(self, layer_name);
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, layer_name);
  const char* bool_name = BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, layer_name);
  SymbLayer_ptr bool_layer = SymbTable_get_layer(self->symb_table, bool_name);
  if (bool_layer != nullptr) base_enc_commit_layer(self, bool_name);
  encode_constants(self, layer);
  if (bool_layer != nullptr) encode_constants(self, bool_layer);

  // Target order O and new groups, walking the bits A of every committed
  // scalar layer: an ordering group is taken whole, with the groups before
  // it, when one of its bits is met; a bit without group follows in place,
  // the new bits of one scalar variable sharing a group.
  std::vector<node_ptr> new_bits = layers_bits(self, {layer});
  // The names work as a scheme: N is the set of new bits, A all bits of committed scalar layers,
  // and O the target order built from them.
  std::unordered_set<node_ptr> in_n(new_bits.begin(), new_bits.end());
  std::vector<node_ptr> all_bits;
  std::unordered_set<node_ptr> in_a;
  std::vector<SymbLayer_ptr> scalar_layers;
  NodeList_ptr committed = BaseEnc_get_committed_layers(self);
  for (ListIter_ptr it = NodeList_get_first_iter(committed); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto l = (SymbLayer_ptr)NodeList_get_elem_at(committed, it);
    // Boolean layers are passed over, as their bits are reached through the variables of the
    // scalar layer they belong to.
    if (!BoolEnc_is_bool_layer(SymbLayer_get_name(l))) scalar_layers.push_back(l);
  }
  bool interleaved = false;
  for (node_ptr b : layers_bits(self, scalar_layers, &interleaved)) {
    if (in_a.insert(b).second) all_bits.push_back(b);
  }
  std::vector<node_ptr> target;
  std::unordered_set<node_ptr> in_o;
  std::vector<std::vector<node_ptr>> groups;
  int status = 0;  // 1 when an old bit follows a new one in the target order
  // Status goes from 0 to 2 at the first new bit and from 2 to 1 at the first old bit after it,
  // then stays. Old, new gives 2, and the new bits can simply go below; old, new, old gives 1 and
  // calls for a reshuffle.
  auto append = [&](node_ptr b) {
    target.push_back(b);
    in_o.insert(b);
    if (in_n.count(b)) {
      if (status == 0) status = 2;
    } else if (status == 2) {
      status = 1;
    }
  };
  // The first ordering group not yet taken. It only moves forward, so a group is walked once.
  int cursor = 0;
  node_ptr current_scalar = nullptr;
  long current_group = -1;
  for (node_ptr b : all_bits) {
    const int k = OrdGroups_get_var_group(self->ord_groups, b);
    if (k >= 0) {
      // If cursor is 0 and the bit belongs to group 2, then groups 0, 1 and 2 are all placed now.
      // For a group already taken the loop does not run.
      for (int g = cursor; g <= k; ++g) {
        long made = -1;
        NodeList_ptr members = OrdGroups_get_vars_in_group(self->ord_groups, g);
        for (ListIter_ptr it = NodeList_get_first_iter(members); !ListIter_is_end(it); it = ListIter_get_next(it)) {
          auto v = (node_ptr)NodeList_get_elem_at(members, it);
          // A group may name variables that are not committed, and a member may have been placed
          // earlier. Neither goes into the target order.
          if (!in_a.count(v) || in_o.count(v)) continue;
          append(v);
          if (in_n.count(v)) {
            // The block list is opened at the first new member, so a group made of old bits alone
            // leaves no empty entry.
            if (made < 0) {
              groups.emplace_back();
              made = (long)groups.size() - 1;
            }
            groups[made].push_back(v);
          }
        }
      }
      cursor = std::max(cursor, k + 1);
      // A later bit without a group must not join a block that was opened before this ordering
      // group.
      current_group = -1;
      current_scalar = nullptr;
      continue;
    }
    if (in_o.count(b)) continue;
    append(b);
    if (!in_n.count(b)) continue;
    if (BoolEnc_is_var_bit(self->bool_enc, b)) {
      node_ptr scalar = BoolEnc_get_scalar_var_from_bit(self->bool_enc, b);
      // Neighbouring new bits of one scalar share a block. When interleaving puts another scalar's
      // bit between them, the block is closed and a fresh one begins.
      if (scalar != current_scalar || current_group < 0) {
        groups.emplace_back();
        current_group = (long)groups.size() - 1;
        current_scalar = scalar;
      }
      groups[current_group].push_back(b);
    } else {
      groups.emplace_back(1, b);
      current_group = -1;
      current_scalar = nullptr;
    }
  }
  // The search walks all names, so it is done once here and then kept current as blocks are added.
  int deepest = groups.empty() ? 0 : deepest_own_level(self);
  for (const auto& g : groups) {
    // A group of mixed kinds is split so that each block has one chunk.
    std::vector<std::vector<node_ptr>> parts;
    for (node_ptr b : g) {
      const bool state = kind_of(self, b) == BitKind::State;
      // State bits need chunks of 2 and the other kinds chunks of 1. State, state, input is split
      // into a block of 4 levels and a block of 1, and the order of the bits is kept.
      if (parts.empty() || (kind_of(self, parts.back().front()) == BitKind::State) != state) parts.emplace_back();
      parts.back().push_back(b);
    }
    for (const auto& part : parts) {
      const int chunk = kind_of(self, part.front()) == BitKind::State ? 2 : 1;
      const int size = chunk * (int)part.size();
      if (size <= 0) continue;
      // The level found by start_level, the reservation and the indices read in create_group_vars
      // all rely on the same arrangement, so no reordering may come between them.
      suspend(self);
      const int start = start_level(self, size, chunk, deepest);
      const int obtained = create_block(self, layer, start, size, chunk, true);
      // Uses the level obtained rather than the one asked for. A block of 4 obtained at level 10
      // ends at 13, so the next one without a fitting gap is asked for at 14.
      self->max_block_level = std::max(self->max_block_level, obtained + size - 1);
      deepest = std::max(deepest, obtained + size - 1);
      create_group_vars(self, part, obtained);
      resume(self);
    }
  }
  // The new variables must be in the cubes before any later step can use them.
  bdd_enc_apply_cube_changes(self);
  // New variables: in a large package the next automatic reordering waits
  // for diagrams worth reordering for that many variables.
  if (!groups.empty()) bdd_enc_defer_reordering(self, true);
  if (status == 1) {
    // New bits must sit before old ones: rebuild the order, unless dynamic
    // reordering has already chosen one.
    VarsHandler_update_levels(self->vars_handler);
    // Interleaved bits of several layers cannot keep per-variable blocks:
    // every block goes, and each bit gets a block of its own afterwards.
    if (interleaved) dissolve_committed_blocks(self);
    // The reshuffle imposes the static order, which would throw away an order that dynamic
    // reordering has found.
    if (BddEnc_get_reordering_count(self) == 0) {
      if (verbose(self) > 4) log_text(self, "BddEnc: Reshuffling layer '%s'...\n", layer_name);
      NodeList_ptr wanted = NodeList_create();
      for (node_ptr b : target) NodeList_append(wanted, b);
      bdd_enc_shuffle_variables_order(self, wanted);
      NodeList_destroy(wanted);
    } else if (verbose(self) > 0) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER),
                 "BddEnc: Warning:\nSkipping reshuffle as dynamic reordering occurred.\n");
    }
    VarsHandler_update_levels(self->vars_handler);
    // Runs even if the reshuffle was skipped, because the blocks were dissolved either way and
    // state pairs must be held together again.
    if (interleaved) {
      suspend(self);
      for (node_ptr b : target) {
        const bool state = kind_of(self, b) == BitKind::State;
        const int size = state ? 2 : 1;
        const int level = dd_get_level_at_index(self->dd, self->name_to_index[b]);
        // Each block is filed under the layer that owns the bit, so removing that layer later
        // releases exactly its own blocks.
        create_block(self, SymbTable_variable_get_layer(self->symb_table, b), level, size, size, false);
      }
      resume(self);
    }
  }
}

// Gives up the grouping while the layers stay committed: indices, names and gaps are untouched.
// The walk goes over the layer list, so erasing from layer_blocks does not disturb it.
void dissolve_committed_blocks(BddEnc_ptr self) {
  suspend(self);
  NodeList_ptr committed = BaseEnc_get_committed_layers(self);
  for (ListIter_ptr it = NodeList_get_first_iter(committed); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(committed, it);
    auto blocks = self->layer_blocks.find(layer);
    if (blocks == self->layer_blocks.end()) continue;
    if (!blocks->second.empty()) {
      if (verbose(self) > 5) {
        log_text(self, "BddEnc: dissolving dd groups associated with layer '%s'\n", SymbLayer_get_name(layer));
      }
      for (GroupReservation* r : blocks->second) VarsHandler_dissolve_group(self->vars_handler, r);
    }
    self->layer_blocks.erase(blocks);
  }
  resume(self);
}

void release_blocks(BddEnc_ptr self, SymbLayer_ptr layer) {
  auto it = self->layer_blocks.find(layer);
  if (it == self->layer_blocks.end()) return;
  if (it->second.empty()) {
    self->layer_blocks.erase(it);
    return;
  }
  if (verbose(self) > 5) {
    log_text(self, "BddEnc: removing dd groups associated with layer '%s'\n", SymbLayer_get_name(layer));
  }
  suspend(self);
  // The reservations are given back first and the map entry is erased afterwards, so no later pass
  // can release the same block twice.
  for (GroupReservation* r : it->second) VarsHandler_release_group(self->vars_handler, r);
  resume(self);
  self->layer_blocks.erase(it);
}

void remove_layer_vars(BddEnc_ptr self, SymbLayer_ptr layer) {
  SymbLayerIter iter;
  std::vector<node_ptr> vars;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    // Takes boolean variables only. Scalar variables own no index themselves, and the caller makes
    // a second call for the companion boolean layer.
    if (SymbTable_is_symbol_bool_var(self->symb_table, v)) vars.push_back(v);
  }
  ListRemovals removals(self);
  for (node_ptr b : vars) {
    auto it = self->name_to_index.find(b);
    // A boolean symbol may have no index, so it is passed over instead of being treated as index
    // 0.
    if (it == self->name_to_index.end() || it->second == 0) continue;
    const int c = it->second;
    if (verbose(self) > 4) {
      Logger_nlog(logger_of(self), printer_of(self), "BddEnc: removing variable %N (index = %d)\n", b, c);
    }
    switch (kind_of(self, b)) {
      case BitKind::State: {
        node_ptr nb = next_of(self, b);
        // Both indices are read before forget_var sets them to 0, since the cubes and the list
        // removals below still need them.
        const int n = self->name_to_index[nb];
        cube_without(self, &self->state_cube_add, c);
        cube_without(self, &self->next_cube_add, n);
        drop(self, {&self->state_cube_bdd, &self->state_frozen_cube_bdd, &self->next_cube_bdd});
        removals.add(&self->state_minterm_vars, c);
        removals.add(&self->state_frozen_minterm_vars, c);
        removals.add(&self->all_minterm_vars, c);
        removals.add(&self->next_minterm_vars, n);
        // Frees two indices, current and next, and each enters the gaps separately. Neighbouring
        // ones merge into one gap, which can then hold a state pair again.
        forget_var(self, b);
        forget_var(self, nb);
        self->state_bits -= 2;
        drop(self, {&self->state_frozen_mask_add, &self->state_frozen_input_mask_add, &self->state_frozen_mask_bdd,
                    &self->state_frozen_input_mask_bdd});
        break;
      }
      case BitKind::Input:
        // An input bit appears in the input list, the list of all variables and the input cube,
        // and has no next partner to look after.
        cube_without(self, &self->input_cube_add, c);
        drop(self, {&self->input_cube_bdd});
        removals.add(&self->input_minterm_vars, c);
        removals.add(&self->all_minterm_vars, c);
        forget_var(self, b);
        self->input_bits -= 1;
        drop(self, {&self->input_mask_add, &self->state_frozen_input_mask_add, &self->input_mask_bdd,
                    &self->state_frozen_input_mask_bdd});
        break;
      case BitKind::Frozen:
        cube_without(self, &self->frozen_cube_add, c);
        drop(self, {&self->frozen_cube_bdd, &self->state_frozen_cube_bdd});
        removals.add(&self->frozen_minterm_vars, c);
        removals.add(&self->state_frozen_minterm_vars, c);
        removals.add(&self->all_minterm_vars, c);
        forget_var(self, b);
        self->frozen_bits -= 1;
        drop(self, {&self->state_frozen_mask_add, &self->state_frozen_input_mask_add, &self->state_frozen_mask_bdd,
                    &self->state_frozen_input_mask_bdd});
        break;
    }
  }
  // The collected removals happen here. Until then the lists still hold handles of variables
  // already forgotten, so nothing should read them in between.
  removals.apply();
}

// Runs every release hook with `layer` (null: the encoding goes). A hook
// may remove hooks, so the list is walked over a copy, skipping those gone.
void run_release_hooks(BddEnc_ptr self, SymbLayer_ptr layer) {
  if (self->release_hooks.empty()) return;
  const auto hooks = self->release_hooks;
  for (const auto& h : hooks) {
    const auto& now = self->release_hooks;
    if (std::find(now.begin(), now.end(), h) == now.end()) continue;
    // The hook gets its own argument, the encoding and the layer, and may still use the layer's
    // variables at this point.
    h.first(h.second, self, layer);
  }
}

void bdd_enc_remove_layer(BaseEnc_ptr base, const char* layer_name) {
  auto self = BDD_ENC(base);
  DdStopDeferral whole;
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, layer_name);
  const char* bool_name = BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, layer_name);
  SymbLayer_ptr bool_layer = SymbTable_get_layer(self->symb_table, bool_name);
  // What was built over the layer's variables goes while they are there.
  if (layer != nullptr) run_release_hooks(self, layer);
  if (bool_layer != nullptr) run_release_hooks(self, bool_layer);
  const bool logging = verbose(self) > 4;
  if (logging) Logger_inc_indent_size(logger_of(self));
  // Blocks go before their variables, because a forgotten index becomes a gap that start_level may
  // offer to a new block.
  release_blocks(self, layer);
  if (bool_layer != nullptr) release_blocks(self, bool_layer);
  drop_constants(self, layer);
  remove_layer_vars(self, layer);
  if (bool_layer != nullptr) {
    drop_constants(self, bool_layer);
    remove_layer_vars(self, bool_layer);
  }
  bdd_enc_apply_cube_changes(self);
  // Cached evaluations that mention a symbol of the layers go.
  NodeList_ptr gone = NodeList_create();
  // The symbols of both layers are gathered while the layers are still registered. A missing
  // boolean layer is skipped.
  for (SymbLayer_ptr l : {layer, bool_layer}) {
    if (l == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(l, &iter, STT_ALL); !SymbLayer_iter_is_end(l, &iter); SymbLayer_iter_next(l, &iter)) {
      NodeList_append(gone, SymbLayer_iter_get_symbol(l, &iter));
    }
  }
  BddEncCache_clean_evaluation_about(self->cache, gone);
  NodeList_destroy(gone);
  if (logging) Logger_dec_indent_size(logger_of(self));
  // The base class is told last, as the steps above still work with the committed layers.
  base_enc_remove_layer(self, layer_name);
  if (bool_layer != nullptr) base_enc_remove_layer(self, bool_name);
}

void bdd_enc_finalize(Object_ptr object, void*) {
  auto self = BDD_ENC(object);
  // Hooks run while the cache, the lists and the manager are still usable, with null to say that
  // the whole encoding goes.
  run_release_hooks(self, nullptr);
  BddEncCache_destroy(self->cache);
  DDMgr_ptr dd = self->dd;
  for (auto* list : {&self->input_minterm_vars, &self->state_minterm_vars, &self->next_minterm_vars, &self->frozen_minterm_vars,
                     &self->state_frozen_minterm_vars, &self->all_minterm_vars}) {
    // Returns the reference each list holds. A variable present in three lists was given three
    // when it was created.
    for (bdd_handle h : *list) bdd_free(dd, h);
  }
  for (DdkNode** slot : {&self->input_cube_add, &self->state_cube_add, &self->next_cube_add, &self->frozen_cube_add,
                         &self->input_cube_bdd, &self->state_cube_bdd, &self->next_cube_bdd, &self->frozen_cube_bdd,
                         &self->state_frozen_cube_bdd, &self->input_mask_add, &self->state_frozen_mask_add,
                         &self->state_frozen_input_mask_add, &self->input_mask_bdd, &self->state_frozen_mask_bdd,
                         &self->state_frozen_input_mask_bdd}) {
    bdd_enc_drop_cached(self, slot);
  }
  for (auto& [layer, blocks] : self->layer_blocks) {
    if (blocks.empty()) continue;
    if (verbose(self) > 5) {
      log_text(self, "BddEnc: releasing dd groups associated with layer '%s'\n", SymbLayer_get_name(layer));
    }
    for (GroupReservation* r : blocks) VarsHandler_release_group(self->vars_handler, r);
  }
  for (add_handle h : self->failure_checked) add_free(dd, h);
  OrdGroups_destroy(self->ord_groups);
  bdd_enc_free_print_scopes(self);
  base_enc_deinit(self);
  // Saved before delete, since the fields are gone afterwards. They are set on copies made by
  // BddEnc_copy and otherwise belong to someone else.
  BoolEnc_ptr owned_bool_enc = self->owned_bool_enc;
  SymbTable_ptr owned_table = self->owned_table;
  delete self;
  // The boolean encoding goes first because it was created over the table.
  if (owned_bool_enc != nullptr) BoolEnc_destroy(owned_bool_enc);
  if (owned_table != nullptr) SymbTable_destroy(owned_table);
}

}  // namespace

std::vector<node_ptr> bdd_enc_layer_bits(BddEnc_ptr self, SymbLayer_ptr layer) {
  return layers_bits(self, {layer});
}

std::vector<node_ptr> bdd_enc_committed_scalar_bits(BddEnc_ptr self, bool* interleaved) {
  std::vector<SymbLayer_ptr> scalar_layers;
  NodeList_ptr committed = BaseEnc_get_committed_layers(self);
  for (ListIter_ptr it = NodeList_get_first_iter(committed); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto l = (SymbLayer_ptr)NodeList_get_elem_at(committed, it);
    const char* name = SymbLayer_get_name(l);
    if (BoolEnc_is_bool_layer(name)) continue;
    // Layers without a companion boolean layer are left out here, which differs from the walk made
    // during a commit.
    if (SymbTable_get_layer(self->symb_table, BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, name)) == nullptr) {
      continue;
    }
    scalar_layers.push_back(l);
  }
  return layers_bits(self, scalar_layers, interleaved);
}

// These wrappers give other source files access to helpers that the unnamed namespace keeps local.
void bdd_enc_dissolve_committed_blocks(BddEnc_ptr self) { dissolve_committed_blocks(self); }

int bdd_enc_create_block(BddEnc_ptr self, SymbLayer_ptr layer, int level, int size, int chunk, bool shared) {
  return create_block(self, layer, level, size, chunk, shared);
}

// Calls must come in pairs with the resume below and may be nested.
void bdd_enc_suspend_reordering(BddEnc_ptr self) { suspend(self); }
void bdd_enc_resume_reordering(BddEnc_ptr self) { resume(self); }

BddEnc_ptr BddEnc_create(SymbTable_ptr symb_table, BoolEnc_ptr bool_enc, VarsHandler_ptr handler,
                         OrdGroups_ptr ord_groups) {
  auto* self = new BddEnc_TAG;
  bool_enc_client_init(self, symb_table, bool_enc);
  self->type_checker = SymbTable_get_type_checker(symb_table);
  self->vars_handler = handler;
  self->dd = VarsHandler_get_dd_manager(handler);
  // A given ord_groups passes into the encoding's ownership and is destroyed with it, so a caller
  // that still needs its groups must hand in a copy. The handler is not taken over.
  self->ord_groups = ord_groups != nullptr ? ord_groups : OrdGroups_create();
  self->cache = BddEncCache_create(symb_table, self->dd);
  self->index_to_name.assign(kInitialTableSize, nullptr);
  self->current_to_next.assign(kInitialTableSize, 0);
  self->next_to_current.assign(kInitialTableSize, 0);
  // TRUE is the product of no variables, so the first committed bits can simply be multiplied in.
  for (add_handle* cube : {&self->input_cube_add, &self->state_cube_add, &self->next_cube_add, &self->frozen_cube_add}) {
    *cube = add_true(self->dd);
  }
  // The package may have reordered before this encoding existed, so its count at this moment is
  // kept as the starting point.
  self->reorderings_at_reset = dd_get_reorderings(self->dd);
  // Commit, removal and destruction through the base interface arrive at the functions above.
  self->commit_layer = bdd_enc_commit_layer;
  self->remove_layer = bdd_enc_remove_layer;
  self->finalize = bdd_enc_finalize;
  return self;
}

void BddEnc_destroy(BddEnc_ptr self) { Object_destroy(self, nullptr); }

void BddEnc_add_release_hook(BddEnc_ptr self, BddEncReleaseHook hook, void* arg) {
  // A pair added twice is called twice, in the order of registration.
  self->release_hooks.emplace_back(hook, arg);
}

void BddEnc_remove_release_hook(BddEnc_ptr self, BddEncReleaseHook hook, void* arg) {
  auto& hooks = self->release_hooks;
  // Takes out the first matching pair. If there is none, nothing happens.
  const auto it = std::find(hooks.begin(), hooks.end(), std::make_pair(hook, arg));
  if (it != hooks.end()) hooks.erase(it);
}
VarsHandler_ptr BddEnc_get_dd_vars_handler(const BddEnc_ptr self) { return self->vars_handler; }
DDMgr_ptr BddEnc_get_dd_manager(const BddEnc_ptr self) { return self->dd; }
OrdGroups_ptr BddEnc_get_ord_groups(const BddEnc_ptr self) { return self->ord_groups; }

node_ptr BddEnc_get_var_name_from_index(const BddEnc_ptr self, int index) {
  if (index < 0 || (size_t)index >= self->index_to_name.size()) {
    printf("array_t: fetch index %d not in [0,%d]\n", index, (int)self->index_to_name.size() - 1);
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  // Gives null for the placeholder, for a gap and for an index that was never used.
  return self->index_to_name[index];
}

int BddEnc_get_var_index_from_name(BddEnc_ptr self, node_ptr name) {
  // The symbol table is asked about the plain variable, so next(x) is reduced to x here. The
  // lookup below still uses the full name.
  node_ptr base = node_get_type(name) == NEXT ? car(name) : name;
  SymbLayer_ptr layer = SymbTable_variable_get_layer(self->symb_table, base);
  if (layer != nullptr && !BaseEnc_layer_occurs(self, SymbLayer_get_name(layer))) {
    // Asking for an index can commit the whole layer, and with that create variables and change
    // the order. Levels read before this call may be out of date after it.
    BaseEnc_commit_layer(self, SymbLayer_get_name(layer));
  }
  add_handle var = BddEncCache_lookup_boolean_var(self->cache, name);
  // A name without a variable gives 0, the placeholder index, so callers can test for it.
  if (var == nullptr) return 0;
  const int index = add_index(self->dd, var);
  // The index has been read, so the reference returned by the lookup can go.
  add_free(self->dd, var);
  return index;
}

// Tests the bounds of the table. Gaps and spare entries pass too, so look at the name for null to
// learn whether a variable is there.
bool BddEnc_has_var_at_index(const BddEnc_ptr self, int index) {
  return index >= 0 && (size_t)index < self->index_to_name.size();
}

// A state bit counts 2 here, for its current and next variable; an input or frozen bit counts 1.
int BddEnc_get_state_vars_num(const BddEnc_ptr self) { return self->state_bits; }
int BddEnc_get_input_vars_num(const BddEnc_ptr self) { return self->input_bits; }
int BddEnc_get_frozen_vars_num(const BddEnc_ptr self) { return self->frozen_bits; }
int BddEnc_get_max_block_level(const BddEnc_ptr self) { return self->max_block_level; }

// Fills at most max entries but returns the full number of gaps, so a first call with max 0 tells
// how much room is needed.
int BddEnc_get_gaps(const BddEnc_ptr self, int* firsts, int* lengths, int max) {
  int n = 0;
  for (const Gap& g : self->gaps) {
    if (n < max) {
      firsts[n] = g.first;
      lengths[n] = g.length;
    }
    ++n;
  }
  return n;
}

// The package reads a permutation entry for each of its variables: the
// tables cover them all (0 at every index the encoding does not hold), also
// when other encodings made the package larger than the tables.
static void cover_package(BddEnc_ptr self) {
  const int size = dd_get_size(self->dd);
  if (size > 0) grow(self, size - 1);
}

bdd_handle BddEnc_state_var_to_next_state_var(BddEnc_ptr self, bdd_handle f) {
  cover_package(self);
  // Next variables already in f stay where they are, so if f mentions both b and next(b), the two
  // become one variable in the result.
  return bdd_permute(self->dd, f, self->current_to_next.data());
}
bdd_handle BddEnc_next_state_var_to_state_var(BddEnc_ptr self, bdd_handle f) {
  cover_package(self);
  return bdd_permute(self->dd, f, self->next_to_current.data());
}

add_handle BddEnc_state_var_to_next_state_var_add(BddEnc_ptr self, add_handle f) {
  cover_package(self);
  return add_permute(self->dd, f, self->current_to_next.data());
}
add_handle BddEnc_next_state_var_to_state_var_add(BddEnc_ptr self, add_handle f) {
  cover_package(self);
  return add_permute(self->dd, f, self->next_to_current.data());
}

BddEnc_ptr BddEnc_copy(BddEnc_ptr self) {
  if (verbose(self) > 4) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER), "[BddEnc_clone] copying a BoolEnc...\n");
  }
  Set_t skip = Set_MakeEmpty();
  // The skip set is empty, so the copied table leaves nothing out.
  SymbTable_ptr table = SymbTable_copy(BaseEnc_get_symb_table(BASE_ENC(self->bool_enc)), skip);
  Set_ReleaseSet(skip);
  BoolEnc_ptr benc = BoolEnc_create(table);
  // The names are copied into strings first, so the commits below do not depend on the array
  // obtained from the other encoding.
  std::vector<std::string> bool_layers;
  array_t* names = BaseEnc_get_committed_layer_names(BASE_ENC(self->bool_enc));
  for (int i = 0; i < array_count(names); ++i) bool_layers.emplace_back(array_fetch(const char*, names, i));
  for (const std::string& n : bool_layers) {
    if (!BoolEnc_is_bool_layer(n.c_str())) BaseEnc_commit_layer(BASE_ENC(benc), n.c_str());
  }
  if (verbose(self) > 4) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER), "[BddEnc_clone] copied a BoolEnc.\n");
  }
  // The copy shares the handler, and so the package, with the original. It gets its own ordering
  // groups because each encoding destroys the groups it holds.
  BddEnc_ptr copy = BddEnc_create(table, benc, self->vars_handler, OrdGroups_copy(self->ord_groups));
  // Makes the copy responsible for the table and boolean encoding created here; its finalizer
  // destroys them.
  copy->owned_table = table;
  copy->owned_bool_enc = benc;
  std::vector<std::string> layers;
  names = BaseEnc_get_committed_layer_names(self);
  for (int i = 0; i < array_count(names); ++i) layers.emplace_back(array_fetch(const char*, names, i));
  for (const std::string& n : layers) {
    // Committing a scalar layer brings in its boolean layer as well, so boolean layers are not
    // committed on their own.
    if (!BoolEnc_is_bool_layer(n.c_str())) BaseEnc_commit_layer(copy, n.c_str());
  }
  return copy;
}
