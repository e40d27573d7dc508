// A BDD back to a formula over scalar variables: the literals shared by all
// its models are written first, one conjunct per whole variable; the rest
// is split on its top variable, where a bit of an enumeration splits on the
// values of the whole variable and a bit of a word is written as a one-bit
// selection of the word.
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

// f := exists vars. f
void quantify_out(DDMgr_ptr dd, bdd_handle* f, bdd_handle vars) {
  bdd_handle rest = bdd_forsome(dd, *f, vars);
  bdd_free(dd, *f);
  *f = rest;
}

struct Wff {
  BddEnc_ptr self;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  NodeList_ptr work;  // the variables, word bits and their next forms
  std::unordered_map<bdd_handle, node_ptr> memo;

  node_ptr find(int t, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, t, l, r); }

  // A bit of a word as a boolean expression over the word.
  node_ptr word_bit(node_ptr bit, bool next) {
    node_ptr w = car(bit);
    node_ptr i = find(NUMBER, cdr(bit));
    node_ptr e = find(CAST_BOOL, find(BIT_SELECTION, w, find(COLON, i, i)));
    return next ? find(NEXT, e) : e;
  }

  // The boolean form of a name of the working list: a word bit as a one-bit
  // selection of its word, anything else as itself.
  node_ptr literal_name(node_ptr s) {
    const bool next = node_get_type(s) == NEXT;
    node_ptr base = next ? car(s) : s;
    if (BoolEnc_is_var_bit(self->bool_enc, base)) return word_bit(base, next);
    return s;
  }

  bool is_boolean_name(node_ptr s) {
    node_ptr base = node_get_type(s) == NEXT ? car(s) : s;
    return BoolEnc_is_var_bit(self->bool_enc, base) || SymbTable_is_symbol_bool_var(self->symb_table, base);
  }

  // The essential literals of d that make up whole variables of the
  // working list, as a cube: a variable whose bits are fixed only in part
  // stays for the case split.
  bdd_handle whole_variables(bdd_handle essentials) {
    DDMgr_ptr dd = self->dd;
    bdd_handle e = bdd_dup(essentials);
    bdd_handle k = bdd_true(dd);
    bdd_handle u = bdd_support(dd, e);
    for (ListIter_ptr it = NodeList_get_first_iter(work); !ListIter_is_end(it) && !bdd_is_true(dd, e);
         it = ListIter_get_next(it)) {
      auto x = (node_ptr)NodeList_get_elem_at(work, it);
      add_handle ua = bdd_to_add(dd, u);
      const bool meets = BddEnc_is_var_in_cube(self, x, ua);
      add_free(dd, ua);
      if (!meets) continue;
      NodeList_ptr one = NodeList_create();
      NodeList_append(one, x);
      bdd_handle c = nullptr;
      free_list(nodes, BddEnc_assign_symbols(self, e, one, true, &c));
      NodeList_destroy(one);
      bdd_handle sc = bdd_support(dd, c);
      if (bdd_entailed(dd, u, sc)) {
        bdd_and_accumulate(dd, &k, c);
        quantify_out(dd, &e, sc);
        bdd_free(dd, u);
        u = bdd_support(dd, e);
      }
      bdd_free(dd, sc);
      bdd_free(dd, c);
    }
    bdd_free(dd, u);
    bdd_free(dd, e);
    return k;
  }

  node_ptr go(bdd_handle g) {
    DDMgr_ptr dd = self->dd;
    if (bdd_is_true(dd, g)) return ExprMgr_true(exprs);
    if (bdd_is_false(dd, g)) return ExprMgr_false(exprs);
    auto hit = memo.find(g);
    if (hit != memo.end()) return hit->second;
    node_ptr result = ExprMgr_true(exprs);
    bdd_handle d = bdd_dup(g);

    // The literals that every model of d shares are written first, one
    // conjunct per variable, and taken out of d.
    bdd_handle ess = bdd_compute_essentials(dd, d);
    if (!bdd_is_true(dd, ess) && !bdd_is_false(dd, ess)) {
      bdd_handle k = whole_variables(ess);
      bdd_free(dd, ess);
      ess = k;
    }
    if (!bdd_is_true(dd, ess) && !bdd_is_false(dd, ess)) {
      node_ptr asg = BddEnc_assign_symbols(self, ess, work, true, nullptr);
      for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
        node_ptr s = car(car(l));
        node_ptr value = cdr(car(l));
        node_ptr lit;
        if (is_boolean_name(s)) {
          lit = literal_name(s);
          if (node_get_type(value) != TRUEEXP) lit = ExprMgr_not(exprs, lit);
        } else {
          lit = ExprMgr_equal(exprs, s, value, self->symb_table);
        }
        result = ExprMgr_and(exprs, result, lit);
      }
      free_list(nodes, asg);
      bdd_handle se = bdd_support(dd, ess);
      quantify_out(dd, &d, se);
      bdd_free(dd, se);
    }
    bdd_free(dd, ess);

    if (!bdd_is_true(dd, d)) result = ExprMgr_and(exprs, result, split(d));
    bdd_free(dd, d);
    memo[bdd_dup(g)] = result;
    return result;
  }

  // d decomposed on its top variable.
  node_ptr split(bdd_handle d) {
    DDMgr_ptr dd = self->dd;
    node_ptr x = self->index_to_name.at(bdd_index(dd, d));
    const bool next = node_get_type(x) == NEXT;
    node_ptr base = next ? car(x) : x;
    if (BoolEnc_is_var_bit(self->bool_enc, base)) {
      node_ptr var = BoolEnc_get_scalar_var_from_bit(self->bool_enc, base);
      SymbType_ptr type = SymbTable_get_var_type(self->symb_table, var);
      if (!SymbType_is_word(type)) return enum_split(d, next ? find(NEXT, var) : var, type);
      x = word_bit(base, next);
    }
    bdd_handle t = bdd_then(dd, d);
    bdd_handle e = bdd_else(dd, d);
    if (bdd_iscomplement(dd, d)) {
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
    return ExprMgr_ite(exprs, x, ft, fe, self->symb_table);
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
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(self));
  // The working list: each variable (a word as its bits), each followed by
  // its next form when it is a state variable.
  NodeList_ptr work = NodeList_create();
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (node_get_type(v) == NEXT || BoolEnc_is_var_bit(self->bool_enc, v)) {
      char* name = sprint_node(printer, v);
      if (node_get_type(v) == NEXT) ErrorMgr_internal_error(errors, "No NEXT variables allowed here (got %s)", name);
      ErrorMgr_internal_error(errors, "No bit encoding variables allowed here (got %s)", name);
    }
    const bool state = SymbTable_is_symbol_state_var(st, v);
    SymbType_ptr type = SymbTable_is_symbol_var(st, v) ? SymbTable_get_var_type(st, v) : nullptr;
    if (type != nullptr && SymbType_is_word(type)) {
      NodeList_ptr bits = BoolEnc_get_var_bits(self->bool_enc, v);
      for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
        auto bit = (node_ptr)NodeList_get_elem_at(bits, b);
        NodeList_append(work, bit);
        if (state) NodeList_append(work, NodeMgr_find_node(nodes, NEXT, bit, nullptr));
      }
      NodeList_destroy(bits);
    } else {
      NodeList_append(work, v);
      if (state) NodeList_append(work, NodeMgr_find_node(nodes, NEXT, v, nullptr));
    }
  }
  Wff w{self, nodes, (ExprMgr_ptr)TarvoEnv_get_value(self->environment, ENV_EXPR_MANAGER), work, {}};
  node_ptr r = w.go(f);
  for (auto& [k, v] : w.memo) bdd_free(self->dd, k);
  NodeList_destroy(work);
  return r;
}
