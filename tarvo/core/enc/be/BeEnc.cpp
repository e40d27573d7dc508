// The boolean-expression encoding (see BeEnc.h).
#include <atomic>
#include "tarvo/core/enc/be/BeEnc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"

namespace {

// Marks, in the substitution table, a variable that the caller has declared must not occur in the
// expression. It is the largest int, so it cannot be mistaken for a real logical index.
constexpr int kNotAllowed = 2147483647;

// Prints the name passed in, not the name of the enclosing function, and ends the process with
// status 4. Because it does not return, functions with a result may end in a call to it.
[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

}  // namespace

struct BeEnc_TAG : BoolEncClient_TAG {
  Be_Manager_ptr be_mgr = nullptr;
  unsigned long serial = 0;  // unique in the process, see BeEnc_get_serial
  int phy_capacity = 0;   // physical indices reserved in the manager
  // Starts at 0 and is incremented before use, so the first index handed out is 1. Removing a
  // layer does not lower it; released indices go to free_indices instead.
  int max_var_index = 0;  // highest physical index handed out
  int log_capacity = 0;   // logical entries P has room for
  int growth = 0;         // extra room added on each growth
  // The last time that has a block in the logical space; -1 means that there are no timed
  // variables yet.
  int max_time = -1;
  int S = 0;
  int F = 0;
  int I = 0;
  std::deque<int> free_indices;
  // Holds untimed variables only, with the next form of a state variable under its own NEXT node.
  // Timed variables have no name.
  std::unordered_map<node_ptr, be_ptr> name_to_var;
  std::vector<node_ptr> names;  // by logical index over the untimed block
  // A frozen variable has the same value at all times, so its timed places repeat the physical
  // index of its untimed place. Several entries may therefore hold the same number.
  std::vector<int> P;           // logical -> physical, -1 unused
  // For a frozen variable this gives the untimed place, never one of the timed repeats. The
  // queries on indices rely on that.
  std::vector<int> Q;           // physical -> logical, -1 unused
  std::vector<int> subst;
  // Results of shifts, keyed by the expression and the times or codes for its current, frozen,
  // input and next variables. It must be emptied whenever the layout changes.
  std::map<std::tuple<be_ptr, int, int, int, int>, be_ptr> shift_memo;

  // The size of one time block, and also the distance from a current variable to its next form.
  // With S=2, F=1 and I=1 it is 4.
  int W() const { return S + F + I; }
  // The size of the untimed part and so the place where time 0 begins. With S=2, F=1 and I=1 it is
  // 4 + 2 = 6.
  int U() const { return W() + S; }
  // With S=2, F=1, I=1 and max_time=1 this is 6 + 2 * 4 = 14; with max_time=-1 only the 6 untimed
  // places remain.
  int logical_size() const { return U() + (max_time + 1) * W(); }
};

namespace {

TarvoEnv_ptr env_of(BeEnc_ptr self) { return self->environment; }
int verbose(BeEnc_ptr self) {
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(env_of(self), ENV_OPTS_HANDLER));
}
Logger_ptr logger(BeEnc_ptr self) { return (Logger_ptr)TarvoEnv_get_value(env_of(self), ENV_LOGGER); }

void log_named(BeEnc_ptr self, const char* fmt, node_ptr name, int L, int p) {
  Logger_nlog(logger(self), (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER), fmt, name, L, p);
}

// The logger's indentation raised while one layer is encoded or removed.
struct LayerIndent {
  Logger_ptr log;
  // A null logger makes the object do nothing. Callers pass null when the verbosity is too low for
  // the layer's heading, so that the indentation matches what was printed.
  explicit LayerIndent(Logger_ptr l) : log(l) {
    if (log != nullptr) Logger_inc_indent_size(log);
  }
  ~LayerIndent() {
    if (log != nullptr) Logger_dec_indent_size(log);
  }
};

// Gives -1 both for an index outside the table and for one that no variable uses now, so callers
// need a single test.
int logical_of(const BeEnc_ptr self, int index) {
  if (index < 0 || (size_t)index >= self->Q.size()) return -1;
  return self->Q[index];
}

// Makes room for n more logical entries and physical indices.
void make_space(BeEnc_ptr self, int n) {
  // The extra 1 covers physical index 0, which is not handed out, and released indices count as
  // room already there. In a fresh encoding with n=6, 7 indices are needed, growth becomes
  // (0+6)/2=3 and the capacity 10; the logical side then has growth (3+6)/2=4 and capacity 10.
  // Averaging with the past request keeps a series of small requests from reserving each time.
  const int need_phy = self->max_var_index + n + 1 - (int)self->free_indices.size();
  if (self->phy_capacity < need_phy) {
    self->growth = (self->growth + n) / 2;
    self->phy_capacity = need_phy + self->growth;
    Be_RbcManager_Reserve(self->be_mgr, (size_t)self->phy_capacity);
    if ((int)self->Q.size() < self->phy_capacity) self->Q.resize(self->phy_capacity, -1);
  }
  const int need_log = self->logical_size() + n;
  if (self->log_capacity < need_log) {
    self->growth = (self->growth + n) / 2;
    self->log_capacity = need_log + self->growth;
    if ((int)self->P.size() < self->log_capacity) self->P.resize(self->log_capacity, -1);
  }
}

// Released indices are reused first, oldest first. An index may thus come to stand for a different
// variable, which is why remembered shifts cannot outlive a removal.
int new_physical(BeEnc_ptr self) {
  if (!self->free_indices.empty()) {
    const int p = self->free_indices.front();
    self->free_indices.pop_front();
    return p;
  }
  return ++self->max_var_index;
}

// Binds a physical index to logical place L. A null name makes a timed variable, which is reached
// by its place alone and is entered in neither name_to_var nor names.
void create_var(BeEnc_ptr self, int L, node_ptr name) {
  const int p = new_physical(self);
  if ((int)self->Q.size() <= p) {
    Be_RbcManager_Reserve(self->be_mgr, (size_t)p + 1);
    self->Q.resize(p + 1, -1);
  }
  if ((int)self->P.size() <= L) self->P.resize(L + 1, -1);
  self->P[L] = p;
  self->Q[p] = L;
  if (name != nullptr) {
    self->name_to_var[name] = Be_Index2Var(self->be_mgr, p);
    if ((size_t)L < self->names.size()) self->names[L] = name;
  }
  if (verbose(self) > 4) {
    if (name != nullptr) {
      log_named(self, "BeEnc: creating untimed variable '%N' at log index %d, phy index %d\n", name, L, p);
    } else {
      Logger_log(logger(self), "BeEnc: creating timed variable at log index %d, phy index %d\n", L, p);
    }
  }
}

// Moves n entries of the logical space, with their reverse links and names. The source places keep
// their old contents, so the caller must fill or overwrite them.
void move_block(BeEnc_ptr self, int from, int to, int n) {
  if (n <= 0) return;
  if (verbose(self) > 5) {
    Logger_log(logger(self), "BeEnc: moving a log block of %d indices from %d to %d\n", n, from, to);
  }
  if (from == to) return;
  if ((int)self->P.size() < to + n) self->P.resize(to + n, -1);
  auto move_one = [&](int k) {
    const int p = self->P[from + k];
    self->P[to + k] = p;
    // The reverse link follows only if it pointed at the place being moved. For a timed repeat of
    // a frozen variable it points at the untimed place and must stay there.
    if (p >= 0 && self->Q[p] == from + k) self->Q[p] = to + k;
    const bool in_names = (size_t)(from + k) < self->names.size() && (size_t)(to + k) < self->names.size();
    if (in_names) self->names[to + k] = self->names[from + k];
  };
  // The two ranges may overlap, so an upward move copies from the last entry down and a downward
  // move from the first entry up; the other direction would overwrite entries not yet copied.
  if (from < to) {
    for (int k = n - 1; k >= 0; --k) move_one(k);
  } else {
    for (int k = 0; k < n; ++k) move_one(k);
  }
}

void clean_memo(BeEnc_ptr self) {
  if (verbose(self) > 4) Logger_log(logger(self), "BeEnc: Cleaning up the shifting memoizing cache.\n");
  self->shift_memo.clear();
}

// Variables of other types are passed over here. Their boolean layer, if there is one, is
// committed or removed by a separate call.
std::vector<node_ptr> layer_bool_vars(BeEnc_ptr self, SymbLayer_ptr layer, unsigned kind) {
  std::vector<node_ptr> r;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, kind); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    if (SymbTable_is_symbol_bool_var(self->symb_table, v)) r.push_back(v);
  }
  return r;
}

// Inserts the layer's variables at the end of their own part of the layout. It widens each part by
// moving the old entries up, then fills the gaps with new variables, and only then changes S, F
// and I, so the positions are computed from the old and new sizes held in locals.
void commit_one(BeEnc_ptr self, SymbLayer_ptr layer) {
  if (verbose(self) > 2) Logger_log(logger(self), "BeEnc: encoding layer %s\n", SymbLayer_get_name(layer));
  LayerIndent indent(verbose(self) > 2 ? logger(self) : nullptr);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  std::vector<node_ptr> inputs = layer_bool_vars(self, layer, STT_INPUT_VAR);
  std::vector<node_ptr> states = layer_bool_vars(self, layer, STT_STATE_VAR);
  std::vector<node_ptr> frozens = layer_bool_vars(self, layer, STT_FROZEN_VAR);
  const int a = (int)inputs.size();
  const int s = (int)states.size();
  const int f = (int)frozens.size();
  const int T = self->max_time;
  // A state variable takes a current, a next and T+1 timed places, an input or frozen variable one
  // untimed and T+1 timed places. With T=-1 that is 2 and 1.
  const int total = s * (T + 3) + (a + f) * (T + 2);
  const int S = self->S, F = self->F, I = self->I;
  const int W = S + F + I, U = W + S;
  const int S2 = S + s, F2 = F + f, I2 = I + a;
  const int W2 = S2 + F2 + I2, U2 = W2 + S2;
  if (total > 0) {
    make_space(self, total);
    self->names.resize(2 * S2 + F2 + I2, nullptr);
    // Everything moves up, so the highest places go first, from the last time to the first and
    // from inputs to states within a block. With S=1, F=0, I=1, T=0 and one new state variable,
    // the input at time 0 goes from 4 to 7, the state at time 0 from 3 to 5, the next from 2 to 3
    // and the untimed input from 1 to 2. Places 1, 4 and 6 are left for the new variable.
    for (int t = T; t >= 0; --t) {
      const int old_base = U + t * W;
      const int new_base = U2 + t * W2;
      move_block(self, old_base + S + F, new_base + S2 + F2, I);
      move_block(self, old_base + S, new_base + S2, F);
      move_block(self, old_base, new_base, S);
    }
    // The untimed parts follow, again from the top: next, inputs, frozen. The old current
    // variables start at 0 in both layouts and stay.
    move_block(self, W, S2 + F2 + I2, S);
    move_block(self, S + F, S2 + F2, I);
    move_block(self, S, S2, F);
  }
  // New variables; each category is logged even when it is empty.
  if (verbose(self) > 3) Logger_log(logger(self), "BeEnc: encoding %d input variables...\n", a);
  for (int i = 0; i < a; ++i) {
    const int off = S2 + F2 + I + i;
    create_var(self, off, inputs[i]);
    for (int t = 0; t <= T; ++t) create_var(self, U2 + t * W2 + off, nullptr);
  }
  if (verbose(self) > 3) Logger_log(logger(self), "BeEnc: encoding %d state variables...\n", s);
  for (int i = 0; i < s; ++i) {
    create_var(self, S + i, states[i]);
    // The next form is a variable with its own physical index, W2 places after the current one.
    create_var(self, W2 + S + i, NodeMgr_find_node(nodes, NEXT, states[i], nullptr));
    for (int t = 0; t <= T; ++t) create_var(self, U2 + t * W2 + S + i, nullptr);
  }
  if (verbose(self) > 3) Logger_log(logger(self), "BeEnc: encoding %d frozen variables...\n", f);
  for (int i = 0; i < f; ++i) {
    const int off = S2 + F + i;
    create_var(self, off, frozens[i]);
    // No variable is created for the times; the entry repeats the physical index, so the frozen
    // variable is literally the same one at every time.
    for (int t = 0; t <= T; ++t) self->P[U2 + t * W2 + off] = self->P[off];
  }
  self->I = I2;
  self->S = S2;
  self->F = F2;
  if (total <= 0) return;
  // Names follow their variables' logical places.
  self->names.assign(U2, nullptr);
  // Rebuilt from the map because moving blocks leaves copies of names at their old places. The
  // reverse links are already right at this point.
  for (const auto& [name, var] : self->name_to_var) self->names[self->Q[Be_Var2Index(self->be_mgr, var)]] = name;
}

// Frees the place and its physical index. A place that is already empty is left alone, so an index
// cannot enter free_indices twice through the same place.
void release(BeEnc_ptr self, int L) {
  const int p = self->P[L];
  if (p < 0) return;
  if ((size_t)L < self->names.size() && self->names[L] != nullptr) {
    if (verbose(self) > 4) {
      log_named(self, "BeEnc: removing untimed variable '%N' at log index %d, phy index %d\n", self->names[L], L, p);
    }
    self->name_to_var.erase(self->names[L]);
    self->names[L] = nullptr;
  } else if (verbose(self) > 4) {
    Logger_log(logger(self), "BeEnc: removing timed variable at log index %d, phy index %d\n", L, p);
  }
  self->Q[p] = -1;
  self->P[L] = -1;
  self->free_indices.push_back(p);
}

// Works in two passes: the layer's variables are released with the layout unchanged, so that
// offsets computed from the old sizes stay valid, and then the holes are closed in one sweep.
void remove_one(BeEnc_ptr self, SymbLayer_ptr layer) {
  if (verbose(self) > 3) Logger_log(logger(self), "BeEnc: removing layer %s\n", SymbLayer_get_name(layer));
  LayerIndent indent(verbose(self) > 3 ? logger(self) : nullptr);
  const int W = self->W(), U = self->U(), T = self->max_time;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    if (!SymbTable_is_symbol_bool_var(self->symb_table, v)) continue;
    if (verbose(self) > 4) {
      Logger_nlog(logger(self), (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER),
                  "Preparing to remove var '%N' ... \n", v);
    }
    auto it = self->name_to_var.find(v);
    if (it == self->name_to_var.end()) continue;
    const int L = logical_of(self, Be_Var2Index(self->be_mgr, it->second));
    if (L < 0) continue;
    // Decided before the release, while the place still tells which part the variable belongs to.
    const bool frozen = L >= self->S && L < self->S + self->F;
    release(self, L);
    if (L < self->S) release(self, L + W);
    for (int t = 0; t <= T; ++t) {
      if (frozen) {
        // The physical index was released with the untimed place. Releasing it here again would
        // put it in free_indices once per time and later give it to several variables.
        self->P[U + t * W + L] = -1;
      } else {
        release(self, U + t * W + L);
      }
    }
  }
  // Compaction of the logical space.
  const int old_size = U + (T + 1) * W;
  int j = 0;
  int dropped_curr = 0, dropped_frozen = 0, dropped_input = 0, dropped = 0;
  std::vector<node_ptr> new_names;
  std::vector<bool> seen(self->Q.size(), false);
  // The write position j never passes the read position i, so the table can be compacted in place,
  // and the order of the remaining variables is kept.
  for (int i = 0; i < old_size; ++i) {
    const int p = self->P[i];
    if (p < 0) {
      if (i < self->S) ++dropped_curr;
      else if (i < self->S + self->F) ++dropped_frozen;
      else if (i < W) ++dropped_input;
      ++dropped;
      continue;
    }
    self->P[j] = p;
    // Untimed places come first, so the first sight of a physical index is its untimed place when
    // it has one. Later sights are timed repeats of a frozen variable and must not take over the
    // reverse link.
    if (!seen[p]) {
      self->Q[p] = j;
      seen[p] = true;
    }
    if ((size_t)i < self->names.size()) {
      if (new_names.size() <= (size_t)j) new_names.resize(j + 1, nullptr);
      new_names[j] = self->names[i];
    }
    ++j;
  }
  for (int k = j; k < old_size; ++k) self->P[k] = -1;
  // Dropped next places are not counted apart, since each goes with a dropped current one and S
  // stands for both.
  self->S -= dropped_curr;
  self->F -= dropped_frozen;
  self->I -= dropped_input;
  new_names.resize(self->U(), nullptr);
  self->names = new_names;
  if (verbose(self) > 5 && dropped > 0) {
    Logger_log(logger(self), "BeEnc: compacted the log block of %d untimed indices, %d total indices\n",
               2 * dropped_curr + dropped_frozen + dropped_input, dropped);
  }
}

void be_enc_commit_layer(BaseEnc_ptr base, const char* name) {
  auto self = BE_ENC(base);
  base_enc_commit_layer(self, name);
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, name);
  const char* bname = BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, name);
  SymbLayer_ptr blayer = SymbTable_get_layer(self->symb_table, bname);
  if (blayer != nullptr) base_enc_commit_layer(self, bname);
  commit_one(self, layer);
  if (blayer != nullptr) commit_one(self, blayer);
  // Remembered shifts were made for the old layout.
  clean_memo(self);
}

void be_enc_remove_layer(BaseEnc_ptr base, const char* name) {
  auto self = BE_ENC(base);
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, name);
  const char* bname = BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, name);
  SymbLayer_ptr blayer = SymbTable_get_layer(self->symb_table, bname);
  // Done before the layer is taken from the base, with both layer pointers obtained beforehand,
  // because the release walks the symbols of the layer.
  remove_one(self, layer);
  if (blayer != nullptr) remove_one(self, blayer);
  base_enc_remove_layer(self, name);
  if (blayer != nullptr) base_enc_remove_layer(self, bname);
  clean_memo(self);
}

void be_enc_finalize(Object_ptr object, void*) {
  auto self = BE_ENC(object);
  // The cached expressions belong to the manager, and clearing them may log through the
  // environment, so this comes before both are given up.
  clean_memo(self);
  Be_RbcManager_Delete(self->be_mgr);
  base_enc_deinit(self);
  delete self;
}

// Adds the blocks for the times after max_time up to t. A time already covered, or a negative
// code, changes nothing, so callers may ask without checking. Existing places do not move, and
// expressions and remembered shifts stay valid.
void extend_to(BeEnc_ptr self, int t) {
  if (t <= self->max_time) return;
  const int W = self->W(), U = self->U(), S = self->S, F = self->F;
  make_space(self, (t - self->max_time) * W);
  for (int b = self->max_time + 1; b <= t; ++b) {
    for (int o = 0; o < W; ++o) {
      const int L = U + b * W + o;
      if (o >= S && o < S + F) {
        if ((int)self->P.size() <= L) self->P.resize(L + 1, -1);
        self->P[L] = self->P[o];
      } else {
        create_var(self, L, nullptr);
      }
    }
  }
  // Set last, because make_space measures the logical space with the old value.
  self->max_time = t;
}

be_ptr var_at(const BeEnc_ptr self, int L) { return Be_Index2Var(self->be_mgr, self->P.at(L)); }

// Replaces the variables of an untimed expression part by part, with c for current, f for frozen,
// i for input and x for next. The table covers the untimed places only, so the expression must
// hold no timed variable. Times must already be covered by extend_to.
be_ptr subst_shift(BeEnc_ptr self, be_ptr e, int c, int f, int i, int x) {
  const auto key = std::make_tuple(e, c, f, i, x);
  auto hit = self->shift_memo.find(key);
  if (hit != self->shift_memo.end()) return hit->second;
  // A constant has no variables to replace and is returned without being remembered.
  if (Be_IsConstant(self->be_mgr, e)) return e;
  const int S = self->S, F = self->F, W = self->W(), U = self->U();
  self->subst.assign(U, kNotAllowed);
  // A time of 0 or more selects that block, -1 the next form, -2 the current form, -3 the variable
  // itself and -4 forbids it. With S=2, F=1, I=1 and k=1, a current variable goes to 6+3*4+1=19
  // for time 3, to 5 for -1 and to 1 for -2.
  auto part_time = [&](int t, int k, int base_offset, bool is_next, bool is_current) {
    if (t >= 0) return U + t * W + base_offset;
    switch (t) {
      case -1:
        if (is_current) return W + k;
        if (is_next) return W + k;
        invalid_code("BeEnc_untimed_expr_to_times", __LINE__);
      case -2:
        if (is_current) return k;
        if (is_next) return k;
        invalid_code("BeEnc_untimed_expr_to_times", __LINE__);
      case -3: return is_next ? W + k : (is_current ? k : base_offset);
      case -4: return kNotAllowed;
      default: invalid_code("BeEnc_untimed_expr_to_times", __LINE__);
    }
  };
  for (int k = 0; k < S; ++k) self->subst[k] = part_time(c, k, k, false, true);
  // Frozen and input variables have no next form, so for them -1 and -2 end in invalid_code.
  for (int k = 0; k < F; ++k) self->subst[S + k] = f == -3 ? S + k : f == -4 ? kNotAllowed : part_time(f, k, S + k, false, false);
  for (int k = 0; k < self->I; ++k) {
    self->subst[S + F + k] = i == -3 ? S + F + k : i == -4 ? kNotAllowed : part_time(i, k, S + F + k, false, false);
  }
  // Here x is the very time at which the next variables are read, so they land on the current
  // places of block x. With W=4, U=6, x=2 and k=0 that is 14; passing the offset W+k to part_time
  // would give 18, in the block of time 3.
  for (int k = 0; k < S; ++k) self->subst[W + k] = x >= 0 ? U + x * W + k : part_time(x, k, W + k, true, false);
  be_ptr r = Be_LogicalVarSubst(self->be_mgr, e, self->subst.data(), self->P.data(), self->Q.data());
  self->shift_memo[key] = r;
  return r;
}

}  // namespace

BeEnc_ptr BeEnc_create(SymbTable_ptr symb_table, BoolEnc_ptr bool_enc) {
  auto* self = new BeEnc_TAG;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(symb_table));
  bool_enc_client_init(self, symb_table, bool_enc);
  self->be_mgr = Be_RbcManager_Create(env, 0);
  static std::atomic<unsigned long> serials{0};
  // Incremented atomically, so encodings made in different threads get different numbers. The
  // first one gets 1.
  self->serial = ++serials;
  self->commit_layer = be_enc_commit_layer;
  self->remove_layer = be_enc_remove_layer;
  self->finalize = be_enc_finalize;
  return self;
}

void BeEnc_destroy(BeEnc_ptr self) { Object_destroy(self, nullptr); }
int BeEnc_get_state_vars_num(const BeEnc_ptr self) { return self->S; }
int BeEnc_get_frozen_vars_num(const BeEnc_ptr self) { return self->F; }
int BeEnc_get_input_vars_num(const BeEnc_ptr self) { return self->I; }
int BeEnc_get_vars_num(const BeEnc_ptr self) { return self->W(); }
int BeEnc_get_max_time(const BeEnc_ptr self) { return self->max_time; }
int BeEnc_get_max_var_index(const BeEnc_ptr self) { return self->max_var_index; }
Be_Manager_ptr BeEnc_get_be_manager(const BeEnc_ptr self) { return self->be_mgr; }
unsigned long BeEnc_get_serial(const BeEnc_ptr self) { return self->serial; }

be_ptr BeEnc_name_to_untimed(const BeEnc_ptr self, node_ptr name) {
  auto it = self->name_to_var.find(name);
  return it == self->name_to_var.end() ? nullptr : it->second;
}
// A name without a variable has the invalid index -1.
int BeEnc_name_to_index(const BeEnc_ptr self, node_ptr name) {
  be_ptr var = BeEnc_name_to_untimed(self, name);
  return var == nullptr ? -1 : Be_Var2Index(self->be_mgr, var);
}
node_ptr BeEnc_index_to_name(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L >= 0 && (size_t)L < self->names.size() ? self->names[L] : nullptr;
}
node_ptr BeEnc_var_to_name(const BeEnc_ptr self, be_ptr var) {
  return BeEnc_index_to_name(self, Be_Var2Index(self->be_mgr, var));
}
be_ptr BeEnc_index_to_var(const BeEnc_ptr self, int index) { return Be_Index2Var(self->be_mgr, index); }
int BeEnc_var_to_index(const BeEnc_ptr self, be_ptr var) { return Be_Var2Index(self->be_mgr, var); }

// Expects an untimed index. A next variable at a time is the current one at the following time,
// hence the block time+1 and the offset less W. Asking for an input also extends the encoding one
// time further than the place it returns.
be_ptr BeEnc_index_to_timed(BeEnc_ptr self, int index, int time) {
  const int L = logical_of(self, index);
  const bool input = BeEnc_is_index_untimed_input(self, index);
  const bool next = BeEnc_is_index_untimed_next(self, index);
  extend_to(self, input || next ? time + 1 : time);
  if (next) return var_at(self, self->U() + (time + 1) * self->W() + (L - self->W()));
  return var_at(self, self->U() + time * self->W() + L);
}
be_ptr BeEnc_var_to_timed(BeEnc_ptr self, be_ptr var, int time) {
  return BeEnc_index_to_timed(self, Be_Var2Index(self->be_mgr, var), time);
}
be_ptr BeEnc_name_to_timed(BeEnc_ptr self, node_ptr name, int time) {
  const int index = BeEnc_name_to_index(self, name);
  return index == -1 ? nullptr : BeEnc_index_to_timed(self, index, time);
}

// Next and timed variables go back to the current, frozen or input variable they come from. With
// W=4 and U=6, place 13 gives (13-6)%4=3, the input. An unknown index has place -1 and is returned
// unchanged.
int BeEnc_index_to_untimed_index(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  const int W = self->W(), U = self->U();
  if (L < W) return index;
  if (L < U) return self->P[L - W];
  return self->P[(L - U) % W];
}
be_ptr BeEnc_var_to_untimed(const BeEnc_ptr self, be_ptr var) {
  return Be_Index2Var(self->be_mgr, BeEnc_index_to_untimed_index(self, Be_Var2Index(self->be_mgr, var)));
}
// With W=4 and U=6, place 13 is at time (13-6)/4=1. Frozen variables give -1 even when obtained
// for a time, as they have only their untimed place.
int BeEnc_index_to_time(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L < self->U() ? -1 : (L - self->U()) / self->W();
}
// Valid for current state variables only; for a frozen or input variable the same step would land
// on an unrelated place.
be_ptr BeEnc_var_curr_to_next(const BeEnc_ptr self, be_ptr var) {
  return var_at(self, logical_of(self, Be_Var2Index(self->be_mgr, var)) + self->W());
}
be_ptr BeEnc_var_next_to_curr(const BeEnc_ptr self, be_ptr var) {
  return var_at(self, logical_of(self, Be_Var2Index(self->be_mgr, var)) - self->W());
}

// True for the current and next forms and for the timed copies, whose offset within their block is
// below S.
bool BeEnc_is_index_state_var(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  if (L < 0) return false;
  if (L < self->S) return true;
  if (L >= self->W() && L < self->U()) return true;
  return L >= self->U() && (L - self->U()) % self->W() < self->S;
}
bool BeEnc_is_index_input_var(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  if (self->I <= 0 || L < 0) return false;
  if (L >= self->S + self->F && L < self->W()) return true;
  return L >= self->U() && (L - self->U()) % self->W() >= self->S + self->F;
}
// The untimed test is enough, because a frozen variable at a time has the same physical index.
bool BeEnc_is_index_frozen_var(const BeEnc_ptr self, int index) { return BeEnc_is_index_untimed_frozen(self, index); }
bool BeEnc_is_index_untimed_frozen(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return self->F > 0 && L >= self->S && L < self->S + self->F;
}
bool BeEnc_is_index_untimed(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L >= 0 && L < self->U();
}
bool BeEnc_is_index_untimed_curr(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L >= 0 && L < self->S;
}
bool BeEnc_is_index_untimed_input(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return self->I > 0 && L >= self->S + self->F && L < self->W();
}
bool BeEnc_is_index_untimed_curr_frozen_input(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L >= 0 && L < self->W();
}
bool BeEnc_is_index_untimed_next(const BeEnc_ptr self, int index) {
  const int L = logical_of(self, index);
  return L >= self->W() && L < self->U();
}

// Tries the requested parts in their logical order and skips empty ones; -1 means that none has a
// variable.
int BeEnc_get_first_untimed_var_index(const BeEnc_ptr self, int flags) {
  if ((flags & BE_VAR_TYPE_CURR) && self->S > 0) return self->P[0];
  if ((flags & BE_VAR_TYPE_FROZEN) && self->F > 0) return self->P[self->S];
  if ((flags & BE_VAR_TYPE_INPUT) && self->I > 0) return self->P[self->S + self->F];
  if ((flags & BE_VAR_TYPE_NEXT) && self->S > 0) return self->P[self->W()];
  return -1;
}

// Steps by offset within the part that holds index. If the step leaves that part, or the part is
// not in flags, the result is the first variable of the next requested part, whatever the size of
// the step. With S=2, F=1 and I=1, place 0 with offset 5 and flags for current and input gives the
// input at place 3.
int BeEnc_get_var_index_with_offset(const BeEnc_ptr self, int index, int offset, int flags) {
  // Lets the end mark of one step be passed to the next.
  if (index == -1) return -1;
  const int L = logical_of(self, index);
  const int N = L + offset;
  const int S = self->S, F = self->F, W = self->W(), U = self->U();
  if (L >= 0 && L < U) {
    int part_lo, part_hi, part, following;
    if (L < S) { part_lo = 0; part_hi = S; part = BE_VAR_TYPE_CURR; following = BE_VAR_TYPE_FROZEN | BE_VAR_TYPE_INPUT | BE_VAR_TYPE_NEXT; }
    else if (L < S + F) { part_lo = S; part_hi = S + F; part = BE_VAR_TYPE_FROZEN; following = BE_VAR_TYPE_INPUT | BE_VAR_TYPE_NEXT; }
    else if (L < W) { part_lo = S + F; part_hi = W; part = BE_VAR_TYPE_INPUT; following = BE_VAR_TYPE_NEXT; }
    else { part_lo = W; part_hi = U; part = BE_VAR_TYPE_NEXT; following = 0; }
    if (N >= part_lo && N < part_hi && (flags & part)) return self->P[N];
    if (part == BE_VAR_TYPE_NEXT) return -1;
    return BeEnc_get_first_untimed_var_index(self, flags & following);
  }
  // A timed index must stay within the timed places; a step out of them ends the process instead
  // of giving -1.
  if (L >= U && (flags & BE_VAR_TYPE_TIMED) && N >= U && N < self->logical_size()) return self->P[N];
  invalid_code("BeEnc_get_var_index_with_offset", __LINE__);
}

int BeEnc_get_next_var_index(const BeEnc_ptr self, int index, int flags) {
  return BeEnc_get_var_index_with_offset(self, index, 1, flags);
}

bool BeEnc_is_var_index_valid(const BeEnc_ptr, int index) { return index != -1; }

be_ptr BeEnc_untimed_expr_to_timed(BeEnc_ptr self, be_ptr expr, int time) {
  extend_to(self, time + 1);
  // The shift below equals a substitution with current, frozen and input at time and next at
  // time+1, so it uses the same key and shares results with BeEnc_untimed_expr_to_times.
  const auto key = std::make_tuple(expr, time, time, time, time + 1);
  auto hit = self->shift_memo.find(key);
  if (hit != self->shift_memo.end()) return hit->second;
  if (Be_IsConstant(self->be_mgr, expr)) return expr;
  // One uniform shift is enough because the next part starts W places after the current one. With
  // W=4, U=6 and time 0, the next variable at 4 goes to 10, the first place of time 1.
  be_ptr r = Be_LogicalShiftVar(self->be_mgr, expr, self->U() + time * self->W(), self->P.data(), self->Q.data());
  self->shift_memo[key] = r;
  return r;
}

be_ptr BeEnc_untimed_expr_to_times(BeEnc_ptr self, be_ptr expr, int c, int f, int i, int x) {
  for (int t : {c, f, i, x}) {
    if (t < -4) invalid_code("BeEnc_untimed_expr_to_times", __LINE__);
  }
  // Negative codes do not extend anything; only the largest real time matters.
  extend_to(self, std::max(std::max(c, f), std::max(i, x)));
  return subst_shift(self, expr, c, f, i, x);
}

// Current variables become next, frozen ones stay, and inputs and next variables are not allowed
// in the expression. No time is involved, so nothing is extended.
be_ptr BeEnc_shift_curr_to_next(BeEnc_ptr self, be_ptr expr) { return subst_shift(self, expr, -1, -3, -4, -4); }

// The conjunction nests to the left: (((TRUE and e@from) and ...) and e@to).
be_ptr BeEnc_untimed_to_timed_and_interval(BeEnc_ptr self, be_ptr expr, int from, int to) {
  // An empty interval, with from greater than to, gives true.
  be_ptr r = Be_Truth(self->be_mgr);
  for (int t = from; t <= to; ++t) r = Be_And(self->be_mgr, r, BeEnc_untimed_expr_to_timed(self, expr, t));
  return r;
}

// The disjunction nests to the right: e@from or (... or (e@to or FALSE)).
// The timed copies are made in increasing time order.
be_ptr BeEnc_untimed_to_timed_or_interval(BeEnc_ptr self, be_ptr expr, int from, int to) {
  std::vector<be_ptr> timed;
  for (int t = from; t <= to; ++t) timed.push_back(BeEnc_untimed_expr_to_timed(self, expr, t));
  // An empty interval gives false.
  be_ptr r = Be_Falsity(self->be_mgr);
  for (auto it = timed.rbegin(); it != timed.rend(); ++it) r = Be_Or(self->be_mgr, *it, r);
  return r;
}
