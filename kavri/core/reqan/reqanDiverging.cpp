// Variables a k-zeno witness may let grow for ever (see the header).
#include "kavri/core/reqan/reqanDiverging.h"

#include <gmpxx.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// A linear term: coefficients of variables (a next value is the variable
// under NEXT) and a constant.
struct Linear {
  std::map<node_ptr, mpq_class> coef;
  mpq_class constant = 0;
};

bool number(node_ptr n, mpq_class& out)
{
  switch (node_get_type(n)) {
    case NUMBER: out = node_get_int(n); return true;
    case NUMBER_FRAC: {
      const std::string text = UStringMgr_get_string_text((string_ptr)car(n));
      const size_t slash = text.find('/');
      if (text.size() < 4 || text.compare(0, 2, "f'") != 0 || slash == std::string::npos) return false;
      mpz_class num, den;
      if (num.set_str(text.substr(2, slash - 2), 10) != 0 || den.set_str(text.substr(slash + 1), 10) != 0) return false;
      if (den == 0) return false;
      out = mpq_class(num, den);
      out.canonicalize();
      return true;
    }
    default: return false;  // real literals are not read exactly here: the term is not linear to us
  }
}

class Analysis {
 public:
  Analysis(TarvoEnv_ptr env, SymbTable_ptr st, const std::set<node_ptr>& candidates)
      : nodes_((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)), st_(st), candidates_(candidates)
  {
  }

  // Reads a formula: every relation over reals is an atom; a candidate met
  // anywhere else loses its eligibility.
  // Under `next` the formula is read at the next state.
  void formula(node_ptr e, bool next = false)
  {
    if (e == nullptr) return;
    switch (node_get_type(e)) {
      case EQUAL: case NOTEQUAL: case LT: case LE: case GT: case GE:
        atom(e, next);
        return;
      case NEXT:
        if (next) {
          touch(e);
          return;
        }
        formula(car(e), true);
        return;
      case ATOM: case DOT: case ARRAY:
        touch(e);
        return;
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE:
        return;
      default:
        formula(car(e), next);
        formula(cdr(e), next);
    }
  }

  std::set<node_ptr> eligible() const
  {
    std::set<node_ptr> r;
    for (node_ptr v : candidates_) {
      if (lost_.count(v) == 0) r.insert(v);
    }
    return r;
  }
  // The largest constant a candidate is compared with, if any.
  std::optional<mpq_class> threshold(node_ptr v) const
  {
    auto it = thresholds_.find(v);
    if (it == thresholds_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // Every candidate in e (as a variable or under NEXT) loses eligibility.
  void touch(node_ptr e)
  {
    if (e == nullptr) return;
    if (node_get_type(e) == NEXT) {
      touch(car(e));
      return;
    }
    if (candidates_.count(e) > 0) {
      lost_.insert(e);
      return;
    }
    switch (node_get_type(e)) {
      case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP:
      case FAILURE:
        return;
      case DOT:
        // A dotted name that is not a candidate is another symbol.
        if (SymbTable_is_symbol_declared(st_, e)) return;
        break;
      default: break;
    }
    touch(car(e));
    touch(cdr(e));
  }

  bool linear(node_ptr e, const mpq_class& factor, Linear& out, bool next)
  {
    if (e == nullptr) return false;
    mpq_class k;
    if (number(e, k)) {
      out.constant += factor * k;
      return true;
    }
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY:
        if (SymbTable_is_symbol_constant(st_, e)) return false;
        out.coef[next ? NodeMgr_find_node(nodes_, NEXT, e, nullptr) : e] += factor;
        return true;
      case NEXT: {
        if (next) return false;
        node_ptr v = car(e);
        if (v == nullptr || (node_get_type(v) != ATOM && node_get_type(v) != DOT && node_get_type(v) != ARRAY)) {
          return false;
        }
        out.coef[e] += factor;
        return true;
      }
      case UMINUS: return linear(car(e), -factor, out, next);
      case PLUS: return linear(car(e), factor, out, next) && linear(cdr(e), factor, out, next);
      case MINUS: return linear(car(e), factor, out, next) && linear(cdr(e), -factor, out, next);
      case TIMES: {
        mpq_class c;
        if (number(car(e), c)) return linear(cdr(e), factor * c, out, next);
        if (number(cdr(e), c)) return linear(car(e), factor * c, out, next);
        return false;
      }
      case DIVIDE: {
        mpq_class c;
        if (!number(cdr(e), c) || c == 0) return false;
        return linear(car(e), factor / c, out, next);
      }
      default: return false;
    }
  }

  void atom(node_ptr e, bool next)
  {
    Linear l;
    if (!linear(car(e), 1, l, next) || !linear(cdr(e), -1, l, next)) {
      // Booleans compared, or a term that is not linear: its candidates
      // are read in a way the shift would not keep.
      touch(e);
      return;
    }
    for (node_ptr v : candidates_) {
      node_ptr nv = NodeMgr_find_node(nodes_, NEXT, v, nullptr);
      auto a = l.coef.find(v);
      auto b = l.coef.find(nv);
      const mpq_class ca = a != l.coef.end() ? a->second : 0;
      const mpq_class cb = b != l.coef.end() ? b->second : 0;
      if (ca == 0 && cb == 0) continue;
      if (ca + cb == 0) continue;  // shift-invariant
      // Otherwise x (or next(x)) alone against a constant: at the states
      // of the loop, all above the largest constant, its truth is fixed.
      bool alone = ca == 0 || cb == 0;
      for (const auto& [w, c] : l.coef) {
        if (w != v && w != nv && c != 0) alone = false;
      }
      if (!alone) {
        lost_.insert(v);
        continue;
      }
      const mpq_class k = -l.constant / (ca != 0 ? ca : cb);
      auto t = thresholds_.find(v);
      if (t == thresholds_.end() || k > t->second) thresholds_[v] = k;
    }
  }

  NodeMgr_ptr nodes_;
  SymbTable_ptr st_;
  const std::set<node_ptr>& candidates_;
  std::set<node_ptr> lost_;
  std::map<node_ptr, mpq_class> thresholds_;
};

assoc_retval destroy_entry(void*, void* value, void*)
{
  NodeList_destroy((NodeList_ptr)value);
  return ASSOC_DELETE;
}

}  // namespace

hash_ptr Reqan_diverging_vars(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr property, node_ptr time_var)
{
  if (fsm == nullptr) return nullptr;
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  std::set<node_ptr> candidates;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_STATE_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(st, &it);
    SymbType_ptr t = SymbTable_get_var_type(st, v);
    if (t != nullptr && SymbType_is_real(t) && v != time_var) candidates.insert(v);
  }
  if (candidates.empty()) return nullptr;
  Analysis a(env, st, candidates);
  auto flat = [&](node_ptr e) { return e == nullptr ? nullptr : Compile_FlattenSexpExpandDefine(st, e, nullptr); };
  a.formula(flat(SexpFsm_get_invar(fsm)));
  a.formula(flat(SexpFsm_get_trans(fsm)));
  for (node_ptr l = SexpFsm_get_justice(fsm); l != nullptr; l = cdr(l)) a.formula(flat(car(l)));
  a.formula(flat(property));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  hash_ptr table = nullptr;
  for (node_ptr v : a.eligible()) {
    const std::optional<mpq_class> k = a.threshold(v);
    NodeList_ptr preds = NodeList_create();
    if (k.has_value()) {
      const mpz_class& num = k->get_num();
      const mpz_class& den = k->get_den();
      node_ptr c;
      if (den == 1 && num.fits_sint_p()) {
        c = ExprMgr_number(x, (int)num.get_si());
      } else {
        // A fraction strictly above k: the next integer does.
        mpz_class up;
        mpz_fdiv_q(up.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
        up += 1;
        if (!up.fits_sint_p()) {
          NodeList_destroy(preds);
          continue;
        }
        c = ExprMgr_number(x, (int)up.get_si());
      }
      NodeList_append(preds, ExprMgr_gt(x, v, c));
      // The loop never lowers it: the shifted copies stay above c.
      NodeList_append(preds, ExprMgr_ge(x, NodeMgr_find_node(nodes, NEXT, v, nullptr), v, st));
    }
    if (table == nullptr) table = new_assoc();
    insert_assoc(table, v, preds);
  }
  return table;
}

void Reqan_diverging_vars_destroy(hash_ptr table)
{
  if (table == nullptr) return;
  clear_assoc_and_free_entries(table, destroy_entry);
  free_assoc(table);
}
