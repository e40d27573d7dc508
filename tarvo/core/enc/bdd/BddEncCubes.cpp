// Cubes, masks of legal bit patterns, counting and picking over the
// variables of the BDD encoding. Masks are conjunctions, over the committed
// layers, of each variable's legal patterns; cubes and masks are built on
// the first request after a change of the variables and kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// The conjunction of the masks of the committed variables of the kinds.
add_handle mask_of_kinds(BddEnc_ptr self, unsigned kinds) {
  // TRUE is the neutral element, so with no committed layer, or none declaring such variables, the
  // mask restricts nothing.
  add_handle r = add_true(self->dd);
  NodeList_ptr layers = BaseEnc_get_committed_layers(self);
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
    // The product of the layer's masks first, then conjoined.
    add_handle product = add_true(self->dd);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, kinds); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
      // A variable the boolean encoding has not encoded has no bits and therefore no mask to ask
      // for.
      if (BoolEnc_get_var_encoding(self->bool_enc, var) == nullptr) continue;
      add_handle m = BddEnc_get_var_mask(self, var);
      add_and_accumulate(self->dd, &product, m);
      add_free(self->dd, m);
    }
    add_and_accumulate(self->dd, &r, product);
    add_free(self->dd, product);
  }
  return r;
}

// FALSE has no minterm to pick, so it is answered before the package is called. The result is a
// new reference in both cases, and the variables in the vector decide which ones the minterm
// fixes.
bdd_handle pick(BddEnc_ptr self, bdd_handle f, std::vector<bdd_handle>& vars, bool random) {
  if (bdd_is_false(self->dd, f)) return bdd_false(self->dd);
  return random ? bdd_pick_one_minterm_rand(self->dd, f, vars.data(), (int)vars.size())
                : bdd_pick_one_minterm(self->dd, f, vars.data(), (int)vars.size());
}

}  // namespace

namespace {

// A cached handle handed out with a new reference, built on first request.
template <typename Build>
DdkNode* cached(DdkNode** slot, Build build) {
  // The reference returned by the builder stays in the slot, and the caller gets a second one.
  // Freeing the result thus leaves the cached value intact, and a null slot means not built yet.
  if (*slot == nullptr) *slot = build();
  return add_dup(*slot);
}

}  // namespace

// Gives up the slot's reference and resets it to null, which makes the next request build the
// value again. Holders of references handed out earlier keep a valid, though older, diagram. It
// serves ADD and BDD slots alike, as both are DdkNode pointers.
void bdd_enc_drop_cached(BddEnc_ptr self, DdkNode** slot) {
  if (*slot != nullptr) {
    add_free(self->dd, *slot);
    *slot = nullptr;
  }
}

namespace {

// The cube is passed by address because applying the pending changes may replace the handle: it
// has to be read after that call, not when the arguments are evaluated. Pending changes are looked
// at only when the slot is empty, so a filled slot has to be dropped whenever its cube changes.
bdd_handle bdd_of_cube(BddEnc_ptr self, bdd_handle* slot, add_handle* cube) {
  return cached(slot, [&] {
    bdd_enc_apply_cube_changes(self);
    return add_to_bdd(self->dd, *cube);
  });
}

}  // namespace

bdd_handle BddEnc_get_input_vars_cube(BddEnc_ptr self) {
  return bdd_of_cube(self, &self->input_cube_bdd, &self->input_cube_add);
}
bdd_handle BddEnc_get_state_vars_cube(BddEnc_ptr self) {
  return bdd_of_cube(self, &self->state_cube_bdd, &self->state_cube_add);
}
bdd_handle BddEnc_get_next_state_vars_cube(BddEnc_ptr self) {
  return bdd_of_cube(self, &self->next_cube_bdd, &self->next_cube_add);
}
bdd_handle BddEnc_get_frozen_vars_cube(BddEnc_ptr self) {
  return bdd_of_cube(self, &self->frozen_cube_bdd, &self->frozen_cube_add);
}

// The conjunction of two cubes is the cube of all their variables, so this set needs no
// bookkeeping of its own. Being cached separately, it must be dropped when either the state or the
// frozen cube changes.
bdd_handle BddEnc_get_state_frozen_vars_cube(BddEnc_ptr self) {
  return cached(&self->state_frozen_cube_bdd, [&] {
    bdd_handle s = BddEnc_get_state_vars_cube(self);
    bdd_handle f = BddEnc_get_frozen_vars_cube(self);
    bdd_handle r = bdd_and(self->dd, s, f);
    bdd_free(self->dd, s);
    bdd_free(self->dd, f);
    return r;
  });
}

// The boolean encoding gives the mask as an expression over the variable's bits, which is then
// evaluated like any other expression, with no context. The result is a new reference for the
// caller.
add_handle BddEnc_get_var_mask(BddEnc_ptr self, node_ptr var) {
  return BddEnc_expr_to_add(self, BoolEnc_get_var_mask(self->bool_enc, var), nullptr);
}

add_handle BddEnc_get_input_vars_mask_add(BddEnc_ptr self) {
  return cached(&self->input_mask_add, [&] { return mask_of_kinds(self, STT_INPUT_VAR); });
}
add_handle BddEnc_get_state_frozen_vars_mask_add(BddEnc_ptr self) {
  return cached(&self->state_frozen_mask_add, [&] { return mask_of_kinds(self, STT_STATE_FROZEN_VAR); });
}

// Converted from the ADD mask, so both forms describe the same patterns. The first request here
// also fills the ADD slot, and dropping only the BDD slot would rebuild it from the ADD still
// stored.
bdd_handle BddEnc_get_input_vars_mask_bdd(BddEnc_ptr self) {
  return cached(&self->input_mask_bdd, [&] {
    add_handle m = BddEnc_get_input_vars_mask_add(self);
    bdd_handle r = add_to_bdd(self->dd, m);
    add_free(self->dd, m);
    return r;
  });
}

bdd_handle BddEnc_get_state_frozen_vars_mask_bdd(BddEnc_ptr self) {
  return cached(&self->state_frozen_mask_bdd, [&] {
    add_handle m = BddEnc_get_state_frozen_vars_mask_add(self);
    bdd_handle r = add_to_bdd(self->dd, m);
    add_free(self->dd, m);
    return r;
  });
}

// Combines the two cached masks instead of walking the layers again. It goes stale as soon as
// either of them does, so the three have to be dropped together when the variables concerned
// change.
add_handle BddEnc_get_state_frozen_input_vars_mask_add(BddEnc_ptr self) {
  return cached(&self->state_frozen_input_mask_add, [&] {
    add_handle a = BddEnc_get_input_vars_mask_add(self);
    add_handle b = BddEnc_get_state_frozen_vars_mask_add(self);
    add_handle r = add_and(self->dd, a, b);
    add_free(self->dd, a);
    add_free(self->dd, b);
    return r;
  });
}

bdd_handle BddEnc_get_state_frozen_input_vars_mask_bdd(BddEnc_ptr self) {
  return cached(&self->state_frozen_input_mask_bdd, [&] {
    add_handle m = BddEnc_get_state_frozen_input_vars_mask_add(self);
    bdd_handle r = add_to_bdd(self->dd, m);
    add_free(self->dd, m);
    return r;
  });
}

// Leaves f's reference with the caller and returns a new one. Bit patterns that stand for no legal
// value of a state or frozen variable are removed from f; input variables are not restricted.
bdd_handle BddEnc_apply_state_frozen_vars_mask_bdd(BddEnc_ptr self, bdd_handle f) {
  bdd_handle m = BddEnc_get_state_frozen_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, f, m);
  bdd_free(self->dd, m);
  return r;
}

bdd_handle BddEnc_apply_input_vars_mask_bdd(BddEnc_ptr self, bdd_handle f) {
  bdd_handle m = BddEnc_get_input_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, f, m);
  bdd_free(self->dd, m);
  return r;
}

// state_bits counts current and next variables together, so half of it is the number of current
// ones. With 3 state bits and 1 frozen bit state_bits is 6, the count runs over 6 / 2 + 1 = 4
// variables, and TRUE gives 16. No mask is applied here: f must be masked beforehand if illegal
// patterns are not to be counted.
double BddEnc_count_states_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->state_bits / 2 + self->frozen_bits);
}
double BddEnc_count_inputs_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->input_bits);
}
// With 3 state bits, 1 frozen bit and 2 input bits this is 1 + 2 + 6 / 2 = 6 variables, so TRUE
// counts 64. Next-state variables do not enter the number, so f should not depend on them.
double BddEnc_count_states_inputs_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->frozen_bits + self->input_bits + self->state_bits / 2);
}
// Counts over the same variable vector that BddEnc_pick_one_input_state picks from, so the count
// and the picks refer to the same minterms.
double BddEnc_get_minterms_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, (int)self->all_minterm_vars.size());
}

// The five pickers differ in the variable vector and in the choice being random or not. The mask
// is not applied, so f has to be masked first if the minterm must stand for legal values.
bdd_handle BddEnc_pick_one_state(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->state_frozen_minterm_vars, false); }
bdd_handle BddEnc_pick_one_input(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->input_minterm_vars, false); }
bdd_handle BddEnc_pick_one_input_state(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->all_minterm_vars, false); }
bdd_handle BddEnc_pick_one_state_rand(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->state_frozen_minterm_vars, true); }
bdd_handle BddEnc_pick_one_input_rand(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->input_minterm_vars, true); }

bool BddEnc_pick_all_terms_states(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  // Over no variables the one minterm is TRUE, so each slot gets its own reference to it and
  // success is reported.
  if (self->state_frozen_minterm_vars.empty()) {
    for (int i = 0; i < size; ++i) result[i] = bdd_true(self->dd);
    return false;
  }
  // The package's nonzero result becomes true, which means failure here. The caller supplies room
  // for size handles and afterwards owns those written.
  return bdd_pick_all_terms(self->dd, f, self->state_frozen_minterm_vars.data(), (int)self->state_frozen_minterm_vars.size(), result,
                            size) != 0;
}

bool BddEnc_pick_all_terms_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  // Without input variables this reports failure and leaves the result array unwritten, so the
  // caller must check the return value before reading it.
  if (self->input_minterm_vars.empty()) return true;
  return bdd_pick_all_terms(self->dd, f, self->input_minterm_vars.data(), (int)self->input_minterm_vars.size(), result, size) != 0;
}

bool BddEnc_pick_all_terms_states_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  if (self->all_minterm_vars.empty()) return true;
  return bdd_pick_all_terms(self->dd, f, self->all_minterm_vars.data(), (int)self->all_minterm_vars.size(), result, size) != 0;
}

/* ------------------------------------------------- cubes of selected bits */


namespace {

// Conjoins the variables of the bits whose category is in the mask. An empty selection gives TRUE,
// the cube of no variables, and a bit listed twice does no harm, since conjoining it again changes
// nothing.
bdd_handle cube_of_bits(BddEnc_ptr self, const std::vector<node_ptr>& bits, int m) {
  bdd_handle cube = bdd_true(self->dd);
  for (node_ptr b : bits) {
    const bool state = SymbTable_is_symbol_state_var(self->symb_table, b);
    const bool input = SymbTable_is_symbol_input_var(self->symb_table, b);
    // Whatever is neither state nor input is treated as frozen, so callers must pass bits of
    // variables only.
    const bool frozen = !state && !input;
    bool take;
    // In each branch a bit's current variable is taken exactly when its own category is in the
    // mask. The next-state category has no part in this choice and is handled separately below.
    if (m & 2) {
      take = ((m & 4) && input) || ((m & 1) && state) || ((m & 8) && frozen);
    } else if (m & 4) {
      take = input || ((m & 1) && state) || ((m & 8) && frozen);
    } else {
      take = ((m & 1) && state) || ((m & 8) && frozen);
    }
    // A state bit must get past this test for its next variable alone. With mask 2 take is false,
    // yet the bit goes on and only its next variable is joined; with mask 3 both are; an input bit
    // is skipped in either case.
    if (!take && !((m & 2) && state)) continue;
    bdd_handle v = BddEnc_expr_to_bdd(self, b, nullptr);
    if (take) bdd_and_accumulate(self->dd, &cube, v);
    if ((m & 2) && state) {
      // The next variable is obtained by renaming the current one, so v is evaluated even when it
      // does not enter the cube itself.
      bdd_handle n = BddEnc_state_var_to_next_state_var(self, v);
      bdd_and_accumulate(self->dd, &cube, n);
      bdd_free(self->dd, n);
    }
    bdd_free(self->dd, v);
  }
  return cube;
}

std::vector<node_ptr> bits_of_var(BddEnc_ptr self, node_ptr var) {
  std::vector<node_ptr> r;
  // A boolean variable is its own bit and needs no encoding. A variable that is neither boolean
  // nor encoded yields an empty vector and so adds nothing to a cube.
  if (SymbTable_is_symbol_bool_var(self->symb_table, var)) {
    r.push_back(var);
  } else if (BoolEnc_get_var_encoding(self->bool_enc, var) != nullptr) {
    NodeList_ptr l = BoolEnc_get_var_bits(self->bool_enc, var);
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      r.push_back((node_ptr)NodeList_get_elem_at(l, it));
    }
    NodeList_destroy(l);
  }
  return r;
}

}  // namespace

bdd_handle BddEnc_get_layer_vars_cube(BddEnc_ptr self, SymbLayer_ptr layer, int mask) {
  return cube_of_bits(self, bdd_enc_layer_bits(self, layer), mask);
}

// The set holds plain variables, scalar or boolean; next-state variables are asked for through the
// mask, not by putting NEXT nodes into the set.
bdd_handle BddEnc_get_vars_cube(BddEnc_ptr self, Set_t vars, int mask) {
  std::vector<node_ptr> bits;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    for (node_ptr b : bits_of_var(self, (node_ptr)Set_GetMember(vars, it))) bits.push_back(b);
  }
  return cube_of_bits(self, bits, mask);
}

bool BddEnc_is_var_in_cube(BddEnc_ptr self, node_ptr name, add_handle cube) {
  // Evaluating the name lets the test work for defines and NEXT nodes as well as for variables,
  // whatever bits they end up depending on.
  AddArray_ptr a = BddEnc_expr_to_addarray(self, name, nullptr);
  // The variables of the cube: a cube with a negative literal has FALSE as
  // that literal's then-child, so only its (positive) support can be walked
  // along the then-children.
  add_handle cube_vars = add_support(self->dd, cube);
  bool found = false;
  // One element depending on one cube variable settles the answer, so all three loops stop at the
  // first match.
  for (int i = AddArray_get_size(a) - 1; i >= 0 && !found; --i) {
    add_handle support = add_support(self->dd, AddArray_get_n(a, i));
    // A support is a cube of positive variables: following the then-children visits each of them
    // once and ends at a leaf. The nodes met on the way are borrowed and live as long as the
    // support's own reference, which is why it is freed after the walk.
    for (add_handle s = support; !add_isleaf(s) && !found; s = add_then(self->dd, s)) {
      for (add_handle c = cube_vars; !add_isleaf(c); c = add_then(self->dd, c)) {
        if (add_index(self->dd, c) == add_index(self->dd, s)) {
          found = true;
          break;
        }
      }
    }
    add_free(self->dd, support);
  }
  add_free(self->dd, cube_vars);
  AddArray_destroy(self->dd, a);
  return found;
}

// Fixes one satisfying cube of f at the start and reads every symbol's value under that same cube,
// so the values fit together. The caller owns the list and, when asked for, the BDD in out.
node_ptr BddEnc_assign_symbols(BddEnc_ptr self, bdd_handle f, NodeList_ptr symbols, bool only_required,
                               bdd_handle* out) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(self->environment, ENV_WORD_NUMBER_MGR);
  // A sparse cube need not mention every variable. That is what makes only_required useful: a
  // symbol none of whose bits occur in the cube was not needed to satisfy f.
  bdd_handle sparse = bdd_get_one_sparse_sat(self->dd, f);
  add_handle p = bdd_to_add(self->dd, sparse);
  bdd_free(self->dd, sparse);
  if (out != nullptr) *out = bdd_true(self->dd);
  std::vector<node_ptr> cells;
  for (ListIter_ptr it = NodeList_get_first_iter(symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto s = (node_ptr)NodeList_get_elem_at(symbols, it);
    // Types and declarations are looked up for the name under NEXT, while the value is read from
    // the evaluation of s itself, so a next-state symbol gets its next value.
    node_ptr base = node_get_type(s) == NEXT ? car(s) : s;
    SymbType_ptr type;
    if (SymbTable_is_symbol_var(self->symb_table, base)) {
      type = SymbTable_get_var_type(self->symb_table, base);
    } else if (SymbTable_is_symbol_define(self->symb_table, base)) {
      // A define has no declared type, so its type is inferred from its expression.
      type = TypeChecker_get_expression_type(self->type_checker, base, nullptr);
    } else {
      // A symbol that is neither a variable nor a define ends the whole process, so callers must
      // filter the list beforehand.
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "BddEnc_assign_symbols");
      exit(4);
    }
    // Symbols that cannot be expressed in bits have no diagram to read a value from; they are left
    // out of the list and of the BDD without notice.
    if (!Compile_is_expr_booleanizable(self->symb_table, base, false, nullptr)) continue;
    if (only_required && !BddEnc_is_var_in_cube(self, s, p)) continue;
    AddArray_ptr a = BddEnc_expr_to_addarray(self, s, nullptr);
    // Combines the element with the chosen cube and reads the value there. The value is a node,
    // not a diagram, so it remains usable after the temporary ADD is freed.
    auto value_at = [&](add_handle el) {
      add_handle r = add_if_then(self->dd, p, el);
      node_ptr v = add_value(self->dd, r);
      add_free(self->dd, r);
      return v;
    };
    node_ptr value;
    if (type != nullptr && SymbType_is_word(type)) {
      const int width = AddArray_get_size(a);
      WordNumber_ptr w = WordNumberMgr_integer_to_word_number(words, 0, width);
      WordNumber_ptr one = WordNumberMgr_integer_to_word_number(words, 1, width);
      // Element 0 is the lowest bit, so the word is built from the highest element down, doubling
      // before each bit is added. For width 3 with elements 2, 1, 0 being TRUE, FALSE, TRUE the
      // word goes 1, then 2, then 4 + 1 = 5.
      for (int i = width - 1; i >= 0; --i) {
        // A one-bit word takes a single step starting from zero, so there is nothing to shift.
        if (width != 1) w = WordNumberMgr_left_shift(words, w, 1);
        node_ptr bit = value_at(AddArray_get_n(a, i));
        if (bit != nullptr && node_get_type(bit) == TRUEEXP) w = WordNumberMgr_plus(words, w, one);
      }
      // Signedness affects only the kind of constant node made; the bits are gathered the same way
      // for both.
      value = NodeMgr_find_node(nodes, SymbType_is_signed_word(type) ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD,
                                NODE_PTR(w), nullptr);
    } else {
      // A value that is not a word has a single element, whose leaf is the value itself.
      value = value_at(AddArray_get_add(a));
    }
    AddArray_destroy(self->dd, a);
    node_ptr eq = NodeMgr_find_node(nodes, EQUAL, s, value);
    TypeChecker_is_expression_wellformed(self->type_checker, eq, nullptr);
    cells.push_back(eq);
    // The BDD collects just the equalities that made it into the list. Skipped symbols stay
    // unconstrained in it, so it can be weaker than the chosen cube.
    if (out != nullptr) {
      bdd_handle eb = BddEnc_expr_to_bdd(self, eq, nullptr);
      bdd_and_accumulate(self->dd, out, eb);
      bdd_free(self->dd, eb);
    }
  }
  add_free(self->dd, p);
  node_ptr list = nullptr;
  // Building from the back keeps the order of the symbols: for a and b the result is AND(a = v,
  // AND(b = w, null)). The cells are new nodes rather than shared ones, and with no symbol left
  // the list is null.
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) list = NodeMgr_new_node(nodes, AND, *it, list);
  return list;
}

// Built anew on each call from two cached cubes, so there is no slot of its own to drop when
// variables change.
bdd_handle BddEnc_get_state_next_state_frozen_vars_cube(BddEnc_ptr self) {
  bdd_handle sf = BddEnc_get_state_frozen_vars_cube(self);
  bdd_handle n = BddEnc_get_next_state_vars_cube(self);
  bdd_handle r = bdd_and(self->dd, sf, n);
  bdd_free(self->dd, sf);
  bdd_free(self->dd, n);
  return r;
}

bdd_handle BddEnc_get_unfiltered_vars_cube(BddEnc_ptr self, Set_t vars) {
  std::vector<node_ptr> current;
  std::vector<node_ptr> next;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    // NEXT entries are sorted out by the variable beneath them, because the bits are known under
    // their current names.
    if (node_get_type(v) == NEXT) {
      for (node_ptr b : bits_of_var(self, car(v))) next.push_back(b);
    } else {
      for (node_ptr b : bits_of_var(self, v)) current.push_back(b);
    }
  }
  // The mask 1 + 4 + 8 = 13 accepts a current variable of any category, so nothing named in the
  // set is filtered out by kind.
  bdd_handle c = cube_of_bits(self, current, 1 | 4 | 8);
  bdd_handle n = cube_of_bits(self, next, 2);
  // Mask 2 alone takes the next-state copies of state bits only.
  bdd_handle r = bdd_and(self->dd, c, n);
  bdd_free(self->dd, c);
  bdd_free(self->dd, n);
  return r;
}

NodeList_ptr BddEnc_get_vars_in_cube_NodeList(BddEnc_ptr self, bdd_handle cube, NodeList_ptr vars, bool with_next) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  // The membership test works on ADDs, so the cube is converted once for the whole list.
  add_handle c = bdd_to_add(self->dd, cube);
  NodeList_ptr r = NodeList_create();
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    // A variable absent from the cube is skipped along with its NEXT node: a cube holding just the
    // next variables of x gives an empty list, even with with_next set.
    if (!BddEnc_is_var_in_cube(self, v, c)) continue;
    NodeList_append(r, v);
    node_ptr nv = NodeMgr_find_node(nodes, NEXT, v, nullptr);
    if (with_next && SymbTable_is_symbol_state_var(self->symb_table, v) && BddEnc_is_var_in_cube(self, nv, c)) {
      NodeList_append(r, nv);
    }
  }
  add_free(self->dd, c);
  return r;
}

// The CONS list is copied into a temporary NodeList, which can be destroyed afterwards because the
// result is a separate list.
NodeList_ptr BddEnc_get_vars_in_cube(BddEnc_ptr self, bdd_handle cube, node_ptr vars, bool with_next) {
  NodeList_ptr list = NodeList_create_from_list(vars);
  NodeList_ptr r = BddEnc_get_vars_in_cube_NodeList(self, cube, list, with_next);
  NodeList_destroy(list);
  return r;
}

// Uses the same number of variables as the BDD count: half of state_bits plus the frozen bits.
double BddEnc_count_states_of_add(BddEnc_ptr self, add_handle f) {
  return add_count_minterm(self->dd, f, self->state_bits / 2 + self->frozen_bits);
}

double BddEnc_get_minterms_of_add(BddEnc_ptr self, add_handle f) {
  return add_count_minterm(self->dd, f, (int)self->all_minterm_vars.size());
}

// The ADD counterpart of the BDD version: f keeps its reference, the mask's is released, and the
// conjunction is the caller's.
add_handle BddEnc_apply_state_frozen_vars_mask_add(BddEnc_ptr self, add_handle f) {
  add_handle m = BddEnc_get_state_frozen_vars_mask_add(self);
  add_handle r = add_and(self->dd, f, m);
  add_free(self->dd, m);
  return r;
}

add_handle BddEnc_apply_input_vars_mask_add(BddEnc_ptr self, add_handle f) {
  add_handle m = BddEnc_get_input_vars_mask_add(self);
  add_handle r = add_and(self->dd, f, m);
  add_free(self->dd, m);
  return r;
}

add_handle BddEnc_apply_state_frozen_input_vars_mask_add(BddEnc_ptr self, add_handle f) {
  add_handle m = BddEnc_get_state_frozen_input_vars_mask_add(self);
  add_handle r = add_and(self->dd, f, m);
  add_free(self->dd, m);
  return r;
}

bdd_handle BddEnc_apply_state_frozen_input_vars_mask_bdd(BddEnc_ptr self, bdd_handle f) {
  bdd_handle m = BddEnc_get_state_frozen_input_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, f, m);
  bdd_free(self->dd, m);
  return r;
}

// Picks over all the variables of the combined vector at once, so the state and the input part
// come from the same minterm of f and belong together.
bdd_handle BddEnc_pick_one_input_state_rand(BddEnc_ptr self, bdd_handle f) {
  return pick(self, f, self->all_minterm_vars, true);
}
