// Reports on a BDD machine: BDD statistics, counts of reachable and fair
// states, fair state-input pairs and fair transitions (optionally the sets
// themselves), a listing of the fair transitions as SMV-like text,
// tab-separated values or a Graphviz graph, and a dot dump of chosen sets
// and of an expression. Printing of single states and values is the BDD
// encoding's; this file decides what is printed and how it is framed.
#include <cmath>
#include <cstring>
#include <string>
#include <cstdint>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Printers of the listing, one per format (index = format - 1).
typedef void (*TransPrinter)(TarvoEnv_ptr, BddFsmTransIterator_ptr, BddFsmTrans_ptr, int, OStream_ptr);

// Prints reports on a BDD machine and dumps chosen sets as a dot graph. The report functions
// intersect a set with the mask of legal encodings, count it against the whole mask and optionally
// list it; thin wrappers put a frame around them. The transition listing walks the fair
// state-input pairs and, for each, its successor states, using two minterm iterators. It calls one
// format printer with section 0 for the head, 1 for each transition and 2 for the tail. States get
// numbers when first met, and the dot legend relies on that order.
constexpr int kMaxListedTransitions = 65536;
const char* const kFrame = "######################################################################\n";

TarvoEnv_ptr env_of(const BddFsm_ptr self) { return DDMgr_get_environment(self->dd); }

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Owns one reference until the end of the scope. Copying is deleted, as two owners would free it
// twice, and the conversion to a handle only lends it.
struct Bdd {
  DDMgr_ptr dd;
  bdd_handle f;
  Bdd(DDMgr_ptr d, bdd_handle h) : dd(d), f(h) {}
  Bdd(const Bdd&) = delete;
  Bdd& operator=(const Bdd&) = delete;
  ~Bdd() {
    if (f != nullptr) bdd_free(dd, f);
  }
  operator bdd_handle() const { return f; }
};

// Used for the exponents in the reports: 8 gives 3. An empty set has the count 0, for which the
// logarithm is minus infinity.
double log2_of(double x) { return std::log(x) / 0.6931471805599453; }

// The state and frozen (states) or input variables of the encoding's
// committed layers, without the bits of booleanised variables.
NodeList_ptr committed_vars(BddEnc_ptr enc, bool inputs) {
  BoolEnc_ptr bool_enc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  NodeList_ptr vars = NodeList_create();
  NodeList_ptr layers = BaseEnc_get_committed_layers(BASE_ENC(enc));
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, inputs ? STT_INPUT_VAR : STT_STATE_FROZEN_VAR);
         !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      if (!BoolEnc_is_var_bit(bool_enc, v)) NodeList_append(vars, v);
    }
  }
  return vars;
}

// The machine registered in the environment, which need not be the one a caller passes as self.
BddFsm_ptr env_bdd_fsm(TarvoEnv_ptr env) { return (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM); }

}  // namespace

// One transition as the printers see it. It owns a reference to each of its four BDDs, which
// release_trans gives back, so a record has to be released before it is filled again.
struct BddFsmTrans_TAG {
  bdd_handle src_pair;    // source state-input pair
  bdd_handle src_state;   // its inputs quantified away
  // Number given by number_state, starting from 1; the same holds for dest_id.
  int src_id;
  bdd_handle dest_next;   // destination in next-state variables
  bdd_handle dest_state;
  int dest_id;
};

// State of one listing, shared with the printers. The lists and BDDs in it are released by the
// function that runs the listing, not by the printers.
struct BddFsmTransIterator_TAG {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
  BddFsmMinterArrayIterator src;
  BddFsmMinterArrayIterator dest;
  NodeList_ptr state_vars;   // A: state and frozen variables
  NodeList_ptr next_vars;    // B: their next-state form
  NodeList_ptr input_vars;   // C: input variables
  // Number of the current transition, counted from 1.
  double trans_num;
  // The last number given out, so the next new state gets this plus one.
  int states_count;
  hash_ptr state_ids;               // state BDD -> number; a reference to each key
  std::vector<bdd_handle> states;  // the same keys, in number order
};

/* -------------------------------------------------------------- statistics */

void BddFsm_print_info(const BddFsm_ptr self, OStream_ptr out) {
  OStream_printf(out, "Statistics on BDD FSM machine.\n");
  if (self->init != nullptr) {
    OStream_printf(out, "BDD nodes representing init set of states: %d\n", bdd_size(self->dd, self->init));
  }
  if (self->state_constraints != nullptr) {
    OStream_printf(out, "BDD nodes representing state constraints: %d\n", bdd_size(self->dd, self->state_constraints));
  }
  if (self->input_constraints != nullptr) {
    OStream_printf(out, "BDD nodes representing input constraints: %d\n", bdd_size(self->dd, self->input_constraints));
  }
  // The next call writes straight to the underlying stream, so pending output has to leave first
  // to keep the lines in order.
  OStream_flush(out);
  BddTrans_print_short_info(self->trans, OStream_get_stream(out));
}

void BddFsm_print_reachable_states_info(BddFsm_ptr self, bool print_states, bool print_defines, bool print_formula,
                                        OStream_ptr out) {
  DDMgr_ptr dd = self->dd;
  Bdd mask(dd, BddEnc_get_state_frozen_vars_mask_bdd(self->enc));
  Bdd reach(dd, BddFsm_get_reachable_states(self));
  // Bit patterns that encode no value would inflate the count: a variable with three values in two
  // bits has four patterns, of which the mask keeps three.
  Bdd r(dd, bdd_and(dd, reach, mask));
  // Tested after the reachable states were requested, because that request can fill the cache. The
  // diameter is meaningful only for a completed search.
  if (self->cache->reachable.computed) {
    OStream_printf(out, "system diameter: %d\n", BddFsm_get_diameter(self));
  } else {
    OStream_printf(out, "system diameter: N/A\n");
  }
  const double nr = BddEnc_count_states_of_bdd(self->enc, r);
  const double nm = BddEnc_count_states_of_bdd(self->enc, mask);
  OStream_printf(out, "reachable states: %g (2^%g) out of %g (2^%g)\n", nr, log2_of(nr), nm, log2_of(nm));
  // Listing the states takes precedence: with both flags set, the formula is not printed.
  if (print_states) {
    BddEnc_print_set_of_states(self->enc, r, false, print_defines, nullptr, out, nullptr);
  } else if (print_formula) {
    NodeList_ptr vars = committed_vars(self->enc, false);
    OStream_printf(out, "\nFORMULA = \n");
    BddEnc_print_bdd_wff(self->enc, r, vars, true, false, 0, out);
    NodeList_destroy(vars);
  }
}

void BddFsm_print_fair_states_info(BddFsm_ptr self, bool print_states, OStream_ptr out) {
  DDMgr_ptr dd = self->dd;
  Bdd mask(dd, BddEnc_get_state_frozen_vars_mask_bdd(self->enc));
  Bdd fair(dd, BddFsm_get_fair_states(self));
  Bdd f(dd, bdd_and(dd, fair, mask));
  const double nf = BddEnc_count_states_of_bdd(self->enc, f);
  const double nm = BddEnc_count_states_of_bdd(self->enc, mask);
  OStream_printf(out, "fair states: %g (2^%g) out of %g (2^%g)\n", nf, log2_of(nf), nm, log2_of(nm));
  if (print_states) BddEnc_print_set_of_states(self->enc, f, false, true, nullptr, out, nullptr);
}

void BddFsm_print_fair_state_input_pairs_info(BddFsm_ptr self, bool print_pairs, OStream_ptr out) {
  DDMgr_ptr dd = self->dd;
  Bdd mask(dd, BddEnc_get_state_frozen_input_vars_mask_bdd(self->enc));
  Bdd fair(dd, BddFsm_get_fair_states_inputs(self));
  Bdd p(dd, bdd_and(dd, fair, mask));
  // Pairs are counted over state, frozen and input variables together, which is why this mask also
  // covers the inputs.
  const double np = BddEnc_get_minterms_of_bdd(self->enc, p);
  const double nm = BddEnc_get_minterms_of_bdd(self->enc, mask);
  OStream_printf(out, "Fair state-input pairs: %g (2^%g) out of %g (2^%g)\n", np, log2_of(np), nm, log2_of(nm));
  if (print_pairs) BddEnc_print_set_of_state_input_pairs(self->enc, p, false, nullptr, out, nullptr);
}

/* ------------------------------------------------------- minterm iterator */

bdd_handle BddFsmMinterArrayIterator_begin(BddFsmMinterArrayIterator* self, BddEnc_ptr enc, bdd_handle set,
                                           bool is_state_input) {
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  self->index = 0;
  // Takes its own reference, so the caller may free the set while the iteration is running.
  self->set_bdd = bdd_dup(set);
  self->count = is_state_input ? BddEnc_get_minterms_of_bdd(enc, set) : BddEnc_count_states_of_bdd(enc, set);
  const int n = (int)self->count;
  // The trailing parentheses set the entries to null, which lets the cleanup code tell filled
  // slots from empty ones. An empty set still gets one slot.
  self->items = new bdd_handle[n > 0 ? n : 1]();
  // Null means there is nothing to iterate over, yet the set and the array are already held, so
  // the end function is needed in this case too.
  if (n == 0) return nullptr;
  const bool failed = is_state_input ? BddEnc_pick_all_terms_states_inputs(enc, set, self->items, n)
                                     : BddEnc_pick_all_terms_states(enc, set, self->items, n);
  if (failed) {
    // Nothing picked: an empty iteration, never unset entries.
    for (int i = 0; i < n; ++i) {
      if (self->items[i] != nullptr) bdd_free(dd, self->items[i]);
      self->items[i] = nullptr;
    }
    // With the count at zero, has_next is false and the end function has no entries to visit.
    self->count = 0;
    return nullptr;
  }
  // The array keeps ownership of the items; whoever wants to hold one beyond the iteration
  // duplicates it.
  return self->items[0];
}

// Leaves the iterator zeroed, so a second call does nothing, and one that was zeroed but never
// begun is accepted as well. The transition listing depends on this for its destination iterator.
void BddFsmMinterArrayIterator_end(BddFsmMinterArrayIterator* self, DDMgr_ptr dd) {
  if (self->items != nullptr) {
    for (int i = 0; i < (int)self->count; ++i) {
      if (self->items[i] != nullptr) bdd_free(dd, self->items[i]);
    }
    delete[] self->items;
  }
  if (self->set_bdd != nullptr) bdd_free(dd, self->set_bdd);
  self->index = 0;
  self->set_bdd = nullptr;
  self->count = 0;
  self->items = nullptr;
}

namespace {

// With three items, index 0 and 1 have a next one and index 2 has none; with none, the answer is
// false at once.
bool minter_has_next(const BddFsmMinterArrayIterator* it) { return it->index + 1 < (int)it->count; }
// Advances first and then reads, so it may be called only after minter_has_next returned true.
bdd_handle minter_next(BddFsmMinterArrayIterator* it) { return it->items[++it->index]; }

/* ------------------------------------------------------- listing helpers */

int number_state(BddFsmTransIterator_ptr it, bdd_handle state) {
  void* found = nullptr;
  // Looking up by handle works because equal state sets share one BDD node; a state met again as
  // source or destination keeps its number.
  if (st_lookup(it->state_ids, state, &found)) return (int)(intptr_t)found;
  const int id = ++it->states_count;
  // The table needs a reference of its own, or the node could be freed and its address reused for
  // another state.
  bdd_handle key = bdd_dup(state);
  insert_assoc(it->state_ids, key, (void*)(intptr_t)id);
  // Pushed in numbering order, so state number k sits at index k - 1, which the dot legend relies
  // on.
  it->states.push_back(key);
  return id;
}

// The successors of the pair, restricted to legal encodings, as states.
bdd_handle compute_dest_image(BddFsmTransIterator_ptr it, bdd_handle pair) {
  DDMgr_ptr dd = it->fsm->dd;
  // True adds no restriction of its own, so the pair alone determines the image.
  Bdd t(dd, bdd_true(dd));
  Bdd img(dd, BddFsm_get_constrained_forward_image(it->fsm, t, pair));
  return BddEnc_apply_state_frozen_vars_mask_bdd(it->enc, img);
}

// Overwrites the source fields without freeing them, so the record has to be empty at this point.
void set_source(BddFsmTransIterator_ptr it, BddFsmTrans_ptr tr, bdd_handle pair) {
  tr->src_pair = bdd_dup(pair);
  tr->src_state = BddFsm_states_inputs_to_states(it->fsm, pair);
  tr->src_id = number_state(it, tr->src_state);
}

// Keeps the state in two forms: current-state variables for numbering, next-state variables for
// printers that show next values.
void set_dest(BddFsmTransIterator_ptr it, BddFsmTrans_ptr tr, bdd_handle state) {
  tr->dest_state = bdd_dup(state);
  tr->dest_next = BddEnc_state_var_to_next_state_var(it->enc, state);
  tr->dest_id = number_state(it, state);
}

// Starts the destination iterator over the successors of the source pair;
// false when the pair has no legal successor.
bool start_dests(BddFsmTransIterator_ptr it, BddFsmTrans_ptr tr) {
  Bdd img(it->fsm->dd, compute_dest_image(it, tr->src_pair));
  bdd_handle first = BddFsmMinterArrayIterator_begin(&it->dest, it->enc, img, false);
  // On failure the iterator still holds its set and the record its source; the callers end the one
  // and release the other.
  if (first == nullptr) return false;
  set_dest(it, tr, first);
  return true;
}

// Setting the handles to null makes a repeated release harmless. The numbers stay as they were.
void release_trans(DDMgr_ptr dd, BddFsmTrans_ptr tr) {
  for (bdd_handle* f : {&tr->src_pair, &tr->src_state, &tr->dest_next, &tr->dest_state}) {
    if (*f != nullptr) bdd_free(dd, *f);
    *f = nullptr;
  }
}

}  // namespace

/* ------------------------------------------------------- fair transitions */

void BddFsm_print_fair_transitions_info(BddFsm_ptr self, int format, OStream_ptr out) {
  DDMgr_ptr dd = self->dd;
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  Bdd mask(dd, BddEnc_get_state_frozen_input_vars_mask_bdd(self->enc));
  Bdd fair(dd, BddFsm_get_fair_states_inputs(self));
  Bdd p(dd, bdd_and(dd, fair, mask));
  const double nt = BddFsm_count_transitions(self, p);
  const double nm = BddEnc_get_minterms_of_bdd(self->enc, mask);
  StreamMgr_print_output(streams, "Fair transitions: %g (2^%g) out of %g (2^%g)\n", nt, log2_of(nt), nm,
                         log2_of(nm));
  // Format 0 asks for the count alone.
  if (format == 0) return;
  // The order has to match the format constants, as the index is the format minus one.
  static const TransPrinter printers[] = {BddFsmTrans_print_smv, BddFsmTrans_print_csv, BddFsmTrans_print_dot};
  if (format < BDD_FSM_TRANS_PRINTER_SMV || format > BDD_FSM_TRANS_PRINTER_DOT) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid value for format: %d\n", format);
  }
  const TransPrinter print = printers[format - 1];

  BddFsmTransIterator_TAG it{};
  // Zero initialisation matters: the destination iterator is ended at the bottom even when no
  // source ever started it.
  it.fsm = self;
  it.enc = self->enc;
  it.trans_num = 1;
  it.state_ids = new_assoc();
  BddFsmTrans_TAG tr{};
  // Sources without a legal successor are skipped: a pair that is fair
  // always has one, but the listing must never print a half transition.
  bdd_handle src = BddFsmMinterArrayIterator_begin(&it.src, self->enc, p, true);
  bool have = false;
  // Finds the first transition before anything of the listing is printed. If none exists, have
  // stays false and only the head and tail are printed.
  while (src != nullptr) {
    set_source(&it, &tr, src);
    if (start_dests(&it, &tr)) {
      have = true;
      break;
    }
    BddFsmMinterArrayIterator_end(&it.dest, dd);
    release_trans(dd, &tr);
    src = minter_has_next(&it.src) ? minter_next(&it.src) : nullptr;
  }

  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  it.state_vars = committed_vars(self->enc, false);
  it.input_vars = committed_vars(self->enc, true);
  it.next_vars = NodeList_create();
  for (ListIter_ptr l = NodeList_get_first_iter(it.state_vars); !ListIter_is_end(l); l = ListIter_get_next(l)) {
    // Built in the order of state_vars, so the next-state columns line up with the current-state
    // ones.
    NodeList_append(it.next_vars, NodeMgr_find_node(nodes, NEXT, (node_ptr)NodeList_get_elem_at(it.state_vars, l), nullptr));
  }
  const bool smv = format == BDD_FSM_TRANS_PRINTER_SMV;
  if (smv) {
    OStream_inc_indent_size(out);
    // Stays open for the whole listing, since the printer shows the current state through this
    // variable list. It is closed after the tail.
    BddEnc_print_bdd_begin(self->enc, it.state_vars, false);
  }

  // The head and tail are printed even for an empty listing, when the record holds only nulls; the
  // printers do not read it in these sections.
  print(env, &it, &tr, 0, out);
  while (have) {
    print(env, &it, &tr, 1, out);
    // Everything in the record is dropped here, which is why the source fields are rebuilt below
    // even when the source pair stays the same.
    release_trans(dd, &tr);
    // Destinations of the current source come first; the next source is taken only when they run
    // out.
    if (minter_has_next(&it.dest)) {
      bdd_handle pair = it.src.items[it.src.index];
      tr.src_pair = bdd_dup(pair);
      tr.src_state = BddFsm_states_inputs_to_states(self, pair);
      tr.src_id = number_state(&it, tr.src_state);
      set_dest(&it, &tr, minter_next(&it.dest));
      it.trans_num += 1;
    } else {
      BddFsmMinterArrayIterator_end(&it.dest, dd);
      have = false;
      // Moves on to the next source that has a successor, ending the iterator and emptying the
      // record for each one passed over.
      while (minter_has_next(&it.src)) {
        set_source(&it, &tr, minter_next(&it.src));
        if (start_dests(&it, &tr)) {
          have = true;
          break;
        }
        BddFsmMinterArrayIterator_end(&it.dest, dd);
        release_trans(dd, &tr);
      }
      if (!have) break;
      it.trans_num += 1;
    }
    // Tested once the next transition is ready, so the warning appears only if something is left
    // out: exactly 65536 transitions are listed without it, and one more stops the listing. The
    // prepared record has to be released before leaving.
    if (it.trans_num > kMaxListedTransitions) {
      StreamMgr_print_error(streams, "warning: stopped printing earlier\n");
      release_trans(dd, &tr);
      break;
    }
  }
  print(env, &it, &tr, 2, out);
  if (smv) {
    OStream_dec_indent_size(out);
    BddEnc_print_bdd_end(self->enc);
  }
  // The table goes first, while its keys are still referenced; the state vector then gives those
  // references back.
  free_assoc(it.state_ids);
  for (bdd_handle s : it.states) bdd_free(dd, s);
  NodeList_destroy(it.state_vars);
  NodeList_destroy(it.next_vars);
  NodeList_destroy(it.input_vars);
  BddFsmMinterArrayIterator_end(&it.dest, dd);
  BddFsmMinterArrayIterator_end(&it.src, dd);
}

/* ------------------------------------------------------------ printers */

void BddFsmTrans_print_smv(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out) {
  (void)env;
  // This format has no head or tail; the caller sets up the indentation and the variable list.
  if (section != 1) return;
  BddEnc_ptr enc = iter->enc;
  OStream_printf(out, "------- Trans: %4.f (Curr State ID: %d, Next State ID: %d) ------\n", iter->trans_num,
                 trans->src_id, trans->dest_id);
  // Printed through the state variables that the caller put in place.
  BddEnc_print_bdd(enc, trans->src_pair, nullptr, out, nullptr);
  OStream_inc_indent_size(out);
  // The same pair is printed again under the input variables, indented, so that inputs stand apart
  // from state values.
  BddEnc_print_bdd_begin(enc, iter->input_vars, false);
  BddEnc_print_bdd(enc, trans->src_pair, nullptr, out, nullptr);
  BddEnc_print_bdd_end(enc);
  OStream_dec_indent_size(out);
  // The list holds next-state variables, so the destination has to be given in its next-state
  // form.
  BddEnc_print_bdd_begin(enc, iter->next_vars, false);
  BddEnc_print_bdd(enc, trans->dest_next, nullptr, out, nullptr);
  BddEnc_print_bdd_end(enc);
}

namespace {

// One cell per value of the symbols under f, in list order.
void print_value_cells(TarvoEnv_ptr env, BddEnc_ptr enc, bdd_handle f, NodeList_ptr symbols, OStream_ptr out) {
  if (NodeList_get_length(symbols) == 0) return;
  node_ptr asg = BddEnc_assign_symbols(enc, f, symbols, false, nullptr);
  // Each element pairs a symbol with its value, and the cell shows the value part. The tab after
  // every cell means the ID columns can follow without a separator.
  for (node_ptr l = asg; l != nullptr; l = cdr(l)) OStream_nprintf(out, wff_printer(env), "\"%N\"%s", cdr(car(l)), "\t");
  free_list((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), asg);
}

}  // namespace

void BddFsmTrans_print_csv(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out) {
  switch (section) {
    case 0:
      // The order state, input, next has to match the calls for section 1. With one state variable
      // x and one input i, a line has five columns: x, i, next(x) and the two IDs.
      for (NodeList_ptr list : {iter->state_vars, iter->input_vars, iter->next_vars}) {
        for (ListIter_ptr l = NodeList_get_first_iter(list); !ListIter_is_end(l); l = ListIter_get_next(l)) {
          OStream_nprintf(out, wff_printer(env), "\"%N\"%s", NodeList_get_elem_at(list, l), "\t");
        }
      }
      OStream_printf(out, "CurrID%sNextID", "\t");
      OStream_printf(out, "\n");
      break;
    case 1:
      // Current state and inputs both come from the source pair, while the next values come from
      // the destination in its next-state form.
      print_value_cells(env, iter->enc, trans->src_pair, iter->state_vars, out);
      print_value_cells(env, iter->enc, trans->src_pair, iter->input_vars, out);
      print_value_cells(env, iter->enc, trans->dest_next, iter->next_vars, out);
      OStream_printf(out, "%d%s%d", trans->src_id, "\t", trans->dest_id);
      OStream_printf(out, "\n");
      break;
    case 2: break;
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid section");
  }
}

void BddFsmTrans_print_dot(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out) {
  switch (section) {
    // A strict graph keeps at most one edge between two nodes in a direction, so transitions that
    // differ only in their inputs are drawn as one.
    case 0: OStream_printf(out, "strict digraph {\n"); break;
    case 1: OStream_printf(out, "%d -> %d\n", trans->src_id, trans->dest_id); break;
    case 2: {
      OStream_printf(out,
                     "{ rank = sink;\n  Legend [shape=none, margin=0, label=<\n    <TABLE BORDER=\"1\" "
                     "CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"2\">\n     <TR>\n      <TD "
                     "COLSPAN=\"2\"><B>States Legend</B></TD>\n     </TR>\n");
      DDMgr_ptr dd = iter->fsm->dd;
      NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      // Writes one table row for each numbered state, whether it was met as a source or as a
      // destination; index 0 is state 1.
      for (size_t k = 0; k < iter->states.size(); ++k) {
        bdd_handle state = iter->states[k];
        OStream_printf(out, "<TR><TD><FONT COLOR=\"blue\">%d:</FONT></TD><TD><FONT COLOR=\"black\">", (int)k + 1);
        Bdd support(dd, bdd_support(dd, state));
        // Restricts the row to variables that occur in the state's BDD. The list is created for
        // this row and destroyed below.
        NodeList_ptr used = BddEnc_get_vars_in_cube_NodeList(iter->enc, support, iter->state_vars, false);
        if (NodeList_get_length(used) > 0) {
          node_ptr asg = BddEnc_assign_symbols(iter->enc, state, used, false, nullptr);
          for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
            OStream_nprintf(out, wff_printer(env), "%N%s", car(l), cdr(l) != nullptr ? ", " : "");
          }
          free_list(nodes, asg);
        }
        NodeList_destroy(used);
        OStream_printf(out, "</FONT></TD></TR>\n");
      }
      // The brace here closes the rank group, and the one printed next closes the graph itself.
      OStream_printf(out, " </TABLE> >];\n}\n");
      OStream_printf(out, "\n}");
      break;
    }
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid section");
  }
}

/* ---------------------------------------------------------- formats */

BddFsmTransPrinterFormat BddFsm_trans_printer_format_from_string(const char* name) {
  // Gives -1 for null or an unknown name; 0 is never returned, and the listing treats that value
  // as no listing.
  if (name == nullptr) return -1;
  if (strcmp(name, "smv") == 0) return BDD_FSM_TRANS_PRINTER_SMV;
  if (strcmp(name, "csv") == 0) return BDD_FSM_TRANS_PRINTER_CSV;
  if (strcmp(name, "dot") == 0) return BDD_FSM_TRANS_PRINTER_DOT;
  return -1;
}

// Unlike the parser above, an unknown value gives null, so test the result before printing it.
const char* BddFsm_trans_printer_format_to_string(BddFsmTransPrinterFormat format) {
  switch (format) {
    case BDD_FSM_TRANS_PRINTER_SMV: return "smv";
    case BDD_FSM_TRANS_PRINTER_CSV: return "csv";
    case BDD_FSM_TRANS_PRINTER_DOT: return "dot";
    default: return nullptr;
  }
}

BddFsmTransPrinterFormat* BddFsm_trans_printer_get_avail_formats(int* count) {
  *count = 3;
  // The array belongs to the caller, who frees it with delete[].
  return new BddFsmTransPrinterFormat[3]{BDD_FSM_TRANS_PRINTER_SMV, BDD_FSM_TRANS_PRINTER_CSV,
                                         BDD_FSM_TRANS_PRINTER_DOT};
}

/* ---------------------------------------------------------- framed reports */

int BddFsm_print_reachable_states(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_states,
                                  bool print_defines, bool print_formula) {
  (void)self;
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Both options stay switched on after the return.
  set_forward_search(opts);
  set_print_reachable(opts);
  StreamMgr_print_output_text(streams, kFrame);
  // Reports on the machine of the environment; self is ignored.
  BddFsm_print_reachable_states_info(env_bdd_fsm(env), print_states, print_defines, print_formula, out);
  StreamMgr_print_output_text(streams, kFrame);
  return 0;
}

int BddFsm_print_fair_states(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_states) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The frame goes to the environment's output stream and the report to out, so the two come out
  // together only if both lead to the same place.
  StreamMgr_print_output_text(streams, kFrame);
  BddFsm_print_fair_states_info(self, print_states, out);
  StreamMgr_print_output_text(streams, kFrame);
  return 0;
}

int BddFsm_print_fair_state_input_pairs(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_pairs) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output_text(streams, kFrame);
  BddFsm_print_fair_state_input_pairs_info(self, print_pairs, out);
  StreamMgr_print_output_text(streams, kFrame);
  return 0;
}

int BddFsm_print_fair_transitions(BddFsm_ptr self, TarvoEnv_ptr env, int format, OStream_ptr out) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output_text(streams, kFrame);
  BddFsm_print_fair_transitions_info(self, format, out);
  StreamMgr_print_output_text(streams, kFrame);
  return 0;
}

/* ------------------------------------------------------------------ dump */

int BddFsm_dump_fsm(BddFsm_ptr self, TarvoEnv_ptr env, node_ptr expr, const char* label, bool init, bool invar,
                    bool trans, bool fair, bool reachable, FILE* out) {
  (void)self;
  BddFsm_ptr fsm = env_bdd_fsm(env);
  BddEnc_ptr enc = fsm->enc;
  DDMgr_ptr dd = fsm->dd;
  // Without an expression the array is null and its size 0, so just the chosen sets are dumped.
  AddArray_ptr value = expr != nullptr ? BddEnc_expr_to_addarray(enc, expr, nullptr) : nullptr;
  const int esize = value != nullptr ? AddArray_get_size(value) : 0;

  // These entries, the flags and the names below are matched by position, so a new set has to be
  // added to all three, and the loop bound raised.
  Bdd sets[] = {{dd, BddFsm_get_init(fsm)},
                {dd, BddFsm_get_state_constraints(fsm)},
                {dd, BddFsm_get_monolithic_trans_bdd(fsm)},
                {dd, BddFsm_get_fair_states(fsm)},
                {dd, BddFsm_get_reachable_states(fsm)}};
  const bool wanted[] = {init, invar, trans, fair, reachable};
  static const char* const set_names[] = {"Init", "Invar", "Trans", "Fair", "Reachables"};

  // The array is created at its exact final size: with init and reachable chosen and an expression
  // of three elements, n is 5.
  int n = esize;
  for (bool w : wanted) n += w ? 1 : 0;
  AddArray_ptr adds = AddArray_create(n);
  std::vector<std::string> names;
  names.reserve((size_t)n);
  for (int k = 0; k < 5; ++k) {
    if (!wanted[k]) continue;
    // The number of names so far is also the next free slot, so each diagram and its label share
    // an index, even when sets are skipped.
    AddArray_set_n(adds, (int)names.size(), bdd_to_add(dd, sets[k]));
    names.emplace_back(set_names[k]);
  }
  if (esize > 0) {
    const int width = (int)std::floor(std::log10((double)esize));
    const std::string base = label != nullptr ? label : "";
    for (int i = 0; i < esize; ++i) {
      char index[32];
      snprintf(index, sizeof index, "%0*d", width, i);
      // The duplicate gives each array its own reference, which allows both to be destroyed below.
      AddArray_set_n(adds, (int)names.size(), add_dup(AddArray_get_n(value, i)));
      // With label x and three elements, the names are x[0], x[1] and x[2]; a null label leaves
      // just the brackets and the index.
      names.push_back(base + "[" + index + "]");
    }
  }
  std::vector<const char*> labels;
  // The pointers are taken only after the last name was added, because growing the vector could
  // move the strings. The names have to outlive the dump call.
  for (const std::string& s : names) labels.push_back(s.c_str());
  // The result is held back so that both arrays are freed whatever the dump returned.
  const int res = BddEnc_dump_addarray_dot(enc, adds, labels.data(), out);
  AddArray_destroy(dd, adds);
  if (value != nullptr) AddArray_destroy(dd, value);
  return res;
}
