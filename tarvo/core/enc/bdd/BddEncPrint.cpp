// Printing of BDDs as assignments of the model's variables, by scopes that
// remember the values printed last so that a sequence of states can show
// only what changed.
#include <unordered_map>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

struct BddEncPrintScope {
  std::unordered_map<node_ptr, node_ptr> last_values;
  NodeList_ptr vars;
  bool changes_only;
};

namespace {

MasterPrinter_ptr printer(BddEnc_ptr self) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER);
}

std::vector<BddEncPrintScope*>& scopes(BddEnc_ptr self) { return self->print_stack; }

bool in_committed_layer(BddEnc_ptr self, node_ptr sym) {
  SymbLayer_ptr layer = SymbTable_symbol_get_layer(self->symb_table, sym);
  return layer != nullptr && BaseEnc_layer_occurs(self, SymbLayer_get_name(layer));
}

void warn_too_many(BddEnc_ptr self, const char* what) {
  StreamMgr_print_error((StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER),
                        "\nwarning: the %s are more than 2^16: they will not be printed\n", what);
}

}  // namespace

void BddEnc_print_bdd_begin(BddEnc_ptr self, NodeList_ptr symbols, bool changes_only) {
  auto* scope = new BddEncPrintScope;
  scope->vars = symbols;
  scope->changes_only = changes_only;
  scopes(self).push_back(scope);
}

void BddEnc_print_bdd_end(BddEnc_ptr self) {
  auto& s = scopes(self);
  delete s.back();
  s.pop_back();
}

int BddEnc_print_bdd(BddEnc_ptr self, bdd_handle f, BddEncPrintFn fn, OStream_ptr out, void* arg) {
  if (bdd_is_false(self->dd, f)) {
    OStream_printf(out, "FALSE\n");
    return 0;
  }
  BddEncPrintScope* scope = scopes(self).back();
  node_ptr asg = BddEnc_assign_symbols(self, f, scope->vars, false, nullptr);
  int count = 0;
  for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
    node_ptr sym = car(car(l));
    node_ptr value = cdr(car(l));
    if (scope->changes_only) {
      auto it = scope->last_values.find(sym);
      if (it != scope->last_values.end() && it->second == value) continue;
      scope->last_values[sym] = value;
    }
    if (fn != nullptr) {
      fn(self, out, sym, value, arg);
    } else {
      OStream_nprintf(out, printer(self), "%N = %N\n", sym, value);
    }
    ++count;
  }
  free_list((NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR), asg);
  return count;
}

void BddEnc_print_set_of_states(BddEnc_ptr self, bdd_handle states, bool changes_only, bool show_defines,
                                BddEncPrintFn fn, OStream_ptr out, void* arg) {
  const double n = BddEnc_count_states_of_bdd(self, states);
  if (n > 65536) {
    warn_too_many(self, "states");
    return;
  }
  const int count = (int)n;
  std::vector<bdd_handle> picked(count > 0 ? count : 1, nullptr);
  BddEnc_pick_all_terms_states(self, states, picked.data(), count);
  NodeList_ptr symbols = NodeList_create();
  SymbTableIter iter;
  SymbTable_gen_iter(self->symb_table, &iter, STT_VAR | STT_DEFINE);
  SymbTable_iter_set_filter(self->symb_table, &iter, SymbTableIterFilterFun_take_sf_symbols, nullptr);
  for (; !SymbTable_iter_is_end(self->symb_table, &iter); SymbTable_iter_next(self->symb_table, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(self->symb_table, &iter);
    if (!in_committed_layer(self, sym)) continue;
    const bool define = SymbTable_is_symbol_define(self->symb_table, sym);
    if ((define && show_defines) || (!define && !BoolEnc_is_var_bit(self->bool_enc, sym))) NodeList_append(symbols, sym);
  }
  BddEnc_print_bdd_begin(self, symbols, changes_only);
  OStream_inc_indent_size(out);
  for (int i = 0; i < count; ++i) {
    OStream_printf(out, "------- State %4.d ------\n", i + 1);
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    bdd_free(self->dd, picked[i]);
  }
  OStream_printf(out, "-------------------------\n");
  OStream_dec_indent_size(out);
  BddEnc_print_bdd_end(self);
  NodeList_destroy(symbols);
}

void BddEnc_print_set_of_inputs(BddEnc_ptr self, bdd_handle inputs, bool changes_only, BddEncPrintFn fn,
                                OStream_ptr out, void* arg) {
  const int count = (int)BddEnc_count_inputs_of_bdd(self, inputs);
  std::vector<bdd_handle> picked(count > 0 ? count : 1, nullptr);
  BddEnc_pick_all_terms_inputs(self, inputs, picked.data(), count);
  NodeList_ptr symbols = NodeList_create();
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self->symb_table, iter, STT_INPUT_VAR) {
    NodeList_append(symbols, SymbTable_iter_get_symbol(self->symb_table, &iter));
  }
  BddEnc_print_bdd_begin(self, symbols, changes_only);
  OStream_inc_indent_size(out);
  for (int i = 0; i < count; ++i) {
    OStream_printf(out, "------- Input %4.d ------\n", i + 1);
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    if (picked[i] != nullptr) bdd_free(self->dd, picked[i]);
  }
  OStream_printf(out, "-------------------------\n");
  OStream_dec_indent_size(out);
  BddEnc_print_bdd_end(self);
  NodeList_destroy(symbols);
}

void BddEnc_print_set_of_trans_models(BddEnc_ptr self, bdd_handle f, OStream_ptr out) {
  if (bdd_is_false(self->dd, f)) {
    OStream_printf(out, "-- The BDD is the constant 0\n");
    return;
  }
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  NodeList_ptr symbols = NodeList_create();
  std::vector<node_ptr> states;
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self->symb_table, iter, STT_VAR) {
    node_ptr v = SymbTable_iter_get_symbol(self->symb_table, &iter);
    if (!in_committed_layer(self, v) || BoolEnc_is_var_bit(self->bool_enc, v)) continue;
    NodeList_append(symbols, v);
    if (SymbTable_is_symbol_state_var(self->symb_table, v)) states.push_back(v);
  }
  for (node_ptr v : states) NodeList_append(symbols, NodeMgr_find_node(nodes, NEXT, v, nullptr));
  bdd_handle r = bdd_dup(f);
  while (!bdd_is_false(self->dd, r)) {
    bdd_handle c = nullptr;
    node_ptr asg = BddEnc_assign_symbols(self, r, symbols, true, &c);
    for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
      OStream_nprintf(out, printer(self), "%N = %N\t", car(car(l)), cdr(car(l)));
    }
    OStream_printf(out, "\n");
    free_list(nodes, asg);
    bdd_handle nc = bdd_not(self->dd, c);
    bdd_and_accumulate(self->dd, &r, nc);
    bdd_free(self->dd, nc);
    bdd_free(self->dd, c);
  }
  bdd_free(self->dd, r);
  NodeList_destroy(symbols);
}

void bdd_enc_free_print_scopes(BddEnc_ptr self) {
  for (BddEncPrintScope* s : self->print_stack) delete s;
  self->print_stack.clear();
}
