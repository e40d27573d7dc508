// Witness paths (lists of state and input BDDs) turned into traces.
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumberMgr.h"

namespace {

// The bits a cube (a 0/1 ADD) fixes, by variable index: 1, 0, or -1 when
// free. Read in one walk, so that every symbol of a step is then read under
// the cube in time of its own encoding; restricting each symbol by the
// whole cube walks the cube once per symbol, quadratic in the number of
// variables of the model.
std::vector<signed char> cube_bits(DDMgr_ptr dd, add_handle cube) {
  std::vector<signed char> bits;
  for (add_handle n = cube; !add_isleaf(n);) {
    const auto index = (size_t)add_index(dd, n);
    if (index >= bits.size()) bits.resize(index + 1, -1);
    const bool positive = add_is_false(dd, add_else(dd, n));
    bits[index] = positive ? 1 : 0;
    n = positive ? add_then(dd, n) : add_else(dd, n);
  }
  return bits;
}

signed char bit_of(const std::vector<signed char>& bits, int index) {
  return (size_t)index < bits.size() ? bits[(size_t)index] : -1;
}

// Whether the cube fixes a variable of one of the bits of `a`.
bool fixes_some_bit(DDMgr_ptr dd, const std::vector<signed char>& bits, AddArray_ptr a) {
  bool found = false;
  for (int i = AddArray_get_size(a) - 1; i >= 0 && !found; --i) {
    add_handle support = add_support(dd, AddArray_get_n(a, i));
    for (add_handle s = support; !add_isleaf(s) && !found; s = add_then(dd, s)) found = bit_of(bits, add_index(dd, s)) >= 0;
    add_free(dd, support);
  }
  return found;
}

// The leaf `el` reaches under the cube's bits, or null when it depends on a
// bit the cube leaves free.
node_ptr leaf_under(DDMgr_ptr dd, const std::vector<signed char>& bits, add_handle el) {
  while (!add_isleaf(el)) {
    const signed char b = bit_of(bits, add_index(dd, el));
    if (b < 0) return nullptr;
    el = b != 0 ? add_then(dd, el) : add_else(dd, el);
  }
  return add_value(dd, el);
}

}  // namespace

// Writes the values the BDD's chosen assignment gives to the symbols into
// a step.
void mc_trace_step_put_values(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd, NodeList_ptr symbols) {
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  TarvoEnv_ptr env = DDMgr_get_environment(dd);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  const bool keep_all = opt_keep_single_value_vars(OptsHandler_of(env));
  bdd_handle sparse = bdd_get_one_sparse_sat(dd, bdd);
  add_handle a = bdd_to_add(dd, sparse);
  bdd_free(dd, sparse);
  const std::vector<signed char> bits = cube_bits(dd, a);
  for (ListIter_ptr it = NodeList_get_first_iter(symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto s = (node_ptr)NodeList_get_elem_at(symbols, it);
    node_ptr base = node_get_type(s) == NEXT ? car(s) : s;
    SymbType_ptr type;
    if (SymbTable_is_symbol_var(st, base)) {
      type = SymbTable_get_var_type(st, base);
    } else if (SymbTable_is_symbol_define(st, base)) {
      type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), base, nullptr);
    } else {
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "mc_trace_step_put_values");
      exit(4);
    }
    if (!Compile_is_expr_booleanizable(st, base, false, nullptr)) continue;
    AddArray_ptr arr = BddEnc_expr_to_addarray(enc, s, nullptr);
    if (!keep_all && !fixes_some_bit(dd, bits, arr)) {
      AddArray_destroy(dd, arr);
      continue;
    }
    auto value_at = [&](add_handle el) {
      node_ptr leaf = leaf_under(dd, bits, el);
      if (leaf != nullptr) return leaf;
      // A bit the cube leaves free: the restriction picks its value.
      add_handle r = add_if_then(dd, a, el);
      node_ptr v = add_value(dd, r);
      add_free(dd, r);
      return v;
    };
    node_ptr value;
    if (type != nullptr && SymbType_is_word(type)) {
      const int width = AddArray_get_size(arr);
      WordNumber_ptr w = WordNumberMgr_integer_to_word_number(words, 0, width);
      WordNumber_ptr one = WordNumberMgr_integer_to_word_number(words, 1, width);
      for (int i = width - 1; i >= 0; --i) {
        if (width != 1) w = WordNumberMgr_left_shift(words, w, 1);
        node_ptr bit = value_at(AddArray_get_n(arr, i));
        if (bit != nullptr && node_get_type(bit) == TRUEEXP) w = WordNumberMgr_plus(words, w, one);
      }
      value = NodeMgr_find_node(nodes, SymbType_is_signed_word(type) ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD,
                                NODE_PTR(w), nullptr);
    } else {
      value = value_at(AddArray_get_add(arr));
    }
    AddArray_destroy(dd, arr);
    Trace_step_put_value(trace, step, s, value);
  }
  add_free(dd, a);
}

void Mc_trace_step_put_state_from_bdd(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd) {
  mc_trace_step_put_values(trace, step, enc, bdd, Trace_get_sf_vars(trace));
}

void Mc_trace_step_put_input_from_bdd(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd) {
  mc_trace_step_put_values(trace, step, enc, bdd, Trace_get_i_vars(trace));
}

Trace_ptr Mc_fill_trace_from_bdd_state_input_list(BddEnc_ptr enc, Trace_ptr trace, node_ptr list) {
  if (list == nullptr) return trace;
  TraceIter step = Trace_first_iter(trace);
  Mc_trace_step_put_state_from_bdd(trace, step, enc, (bdd_handle)car(list));
  for (node_ptr l = cdr(list); l != nullptr && cdr(l) != nullptr; l = cdr(cdr(l))) {
    step = Trace_append_step(trace);
    Mc_trace_step_put_input_from_bdd(trace, step, enc, (bdd_handle)car(l));
    Mc_trace_step_put_state_from_bdd(trace, step, enc, (bdd_handle)car(cdr(l)));
  }
  return trace;
}

Trace_ptr Mc_create_trace_from_bdd_state_input_list(BddEnc_ptr enc, NodeList_ptr symbols, const char* desc,
                                                    int type, node_ptr list) {
  if (list == nullptr) return nullptr;
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)enc);
  Trace_ptr trace = Trace_create(st, desc, (TraceType)type, symbols, false);
  return Mc_fill_trace_from_bdd_state_input_list(enc, trace, list);
}
