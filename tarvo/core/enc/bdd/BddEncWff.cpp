// A BDD back to a formula over scalar variables: the BDD is split on its
// top variable; a bit of an enumeration splits on the values of the whole
// variable, a bit of a word is written as a one-bit selection of the word.
#include <unordered_map>
#include <unordered_set>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Wff {
  BddEnc_ptr self;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  std::unordered_map<bdd_handle, node_ptr> memo;

  node_ptr find(int t, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, t, l, r); }

  // A bit of a word as a boolean expression over the word.
  node_ptr word_bit(node_ptr bit, bool next) {
    node_ptr w = car(bit);
    node_ptr i = find(NUMBER, cdr(bit));
    node_ptr e = find(CAST_BOOL, find(BIT_SELECTION, w, find(COLON, i, i)));
    return next ? find(NEXT, e) : e;
  }

  node_ptr go(bdd_handle g) {
    DDMgr_ptr dd = self->dd;
    if (bdd_is_true(dd, g)) return ExprMgr_true(exprs);
    if (bdd_is_false(dd, g)) return ExprMgr_false(exprs);
    auto hit = memo.find(g);
    if (hit != memo.end()) return hit->second;
    node_ptr x = self->index_to_name.at(bdd_index(dd, g));
    const bool next = node_get_type(x) == NEXT;
    node_ptr base = next ? car(x) : x;
    node_ptr result;
    if (BoolEnc_is_var_bit(self->bool_enc, base)) {
      node_ptr var = BoolEnc_get_scalar_var_from_bit(self->bool_enc, base);
      SymbType_ptr type = SymbTable_get_var_type(self->symb_table, var);
      if (SymbType_is_enum(type)) {
        result = enum_split(g, next ? find(NEXT, var) : var, type);
        memo[bdd_dup(g)] = result;
        return result;
      }
      x = word_bit(base, next);
    }
    bdd_handle t = bdd_then(dd, g);
    bdd_handle e = bdd_else(dd, g);
    if (bdd_iscomplement(dd, g)) {
      t = bdd_not(dd, t);
      e = bdd_not(dd, e);
    } else {
      t = bdd_dup(t);
      e = bdd_dup(e);
    }
    node_ptr fe = go(e);
    node_ptr ft = go(t);
    bdd_free(dd, t);
    bdd_free(dd, e);
    result = ExprMgr_ite(exprs, x, ft, fe, self->symb_table);
    memo[bdd_dup(g)] = result;
    return result;
  }

  // Case analysis of g over the values of an enumeration variable.
  node_ptr enum_split(bdd_handle g, node_ptr var, SymbType_ptr type) {
    DDMgr_ptr dd = self->dd;
    add_handle va = BddEnc_expr_to_add(self, var, nullptr);
    add_handle support = add_support(dd, va);
    bdd_handle cube = add_to_bdd(dd, support);
    add_free(dd, support);
    add_free(dd, va);
    node_ptr chain = ExprMgr_false(exprs);
    for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) {
      node_ptr is_c = find(EQUAL, var, car(l));
      bdd_handle eq = BddEnc_expr_to_bdd(self, is_c, nullptr);
      bdd_handle q = bdd_and_abstract(dd, g, eq, cube);
      if (!bdd_is_false(dd, q)) chain = ExprMgr_ite(exprs, is_c, go(q), chain, self->symb_table);
      bdd_free(dd, q);
      bdd_free(dd, eq);
    }
    bdd_free(dd, cube);
    return chain;
  }
};

}  // namespace

node_ptr BddEnc_bdd_to_wff(BddEnc_ptr self, bdd_handle f, NodeList_ptr vars) {
  ErrorMgr_ptr errors = ErrorMgr_of(self->environment);
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (node_get_type(v) == NEXT || BoolEnc_is_var_bit(self->bool_enc, v)) {
      char* name = sprint_node(printer, v);
      if (node_get_type(v) == NEXT) ErrorMgr_internal_error(errors, "No NEXT variables allowed here (got %s)", name);
      ErrorMgr_internal_error(errors, "No bit encoding variables allowed here (got %s)", name);
    }
  }
  Wff w{self, (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR),
        (ExprMgr_ptr)TarvoEnv_get_value(self->environment, ENV_EXPR_MANAGER), {}};
  node_ptr r = w.go(f);
  for (auto& [k, v] : w.memo) bdd_free(self->dd, k);
  return r;
}
