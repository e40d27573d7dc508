// Proof obligations of parametric refinements over the largest-size
// instance: obligations built from the parametric items, then iterative
// formulas expanded, parametric connections turned into if-then-else
// chains, parametric array indexes resolved and parametric port ranges
// added.
#include "zelk/core/param/ZelkParamRefinement.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <set>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

// A word expression as the largest-size instance reads it (see
// Rw::word).
struct ZelkParamWord {
  node_ptr e = nullptr;
  node_ptr width = nullptr;  // null: the same width in every configuration (or no word)
  std::vector<long> widths;
  long max = 0;
  bool is_signed = false;
};
// The word expressions already read so, over every rewrite of one
// component's obligations: formulas that the rewrites combine (a
// connection of the instance read into an obligation) are not read again.
struct ZelkParamWordCache {
  std::map<node_ptr, ZelkParamWord> memo;
  // Plain connections taken out of the largest-size instance, which the
  // obligations apply as the component has them.
  std::vector<std::pair<node_ptr, node_ptr>> moved;
};

namespace {

node_ptr contextualize_subcomp_expr(NodeMgr_ptr nodes, ZelkComponent_ptr type, node_ptr ctx, node_ptr f);

// A progress line of the contract logger at level 2: "%s: " with the
// operation's name, then the message over its formulas.
void progress_at(int level, TarvoEnv_ptr env, const char* op, const char* fmt, node_ptr a, node_ptr b = nullptr)
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), level)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", op);
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, a, b);
}

void progress(TarvoEnv_ptr env, const char* op, const char* fmt, node_ptr a, node_ptr b = nullptr)
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), 2)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", op);
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, a, b);
}

// Index ranges above this many values are not expanded.
constexpr long kMaxRange = 4096;

[[noreturn]] void unsupported(const std::string& why) { throw ZelkParamRefinementUnsupported{why}; }

struct Rw {
  const ZelkParamObligations& po;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  mutable int fresh = 0;

  explicit Rw(const ZelkParamObligations& p)
      : po(p),
        env(env_of(p.component)),
        nodes(nodes_of(env_of(p.component))),
        exprs((ExprMgr_ptr)TarvoEnv_get_value(env_of(p.component), ENV_EXPR_MANAGER))
  {
  }

  node_ptr norm(node_ptr n) const { return n == nullptr ? nullptr : ZelkNode_normalize(env, n); }
  node_ptr num(long v) const { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); }
  node_ptr truth(bool v) const { return v ? ExprMgr_true(exprs) : ExprMgr_false(exprs); }
  node_ptr mk(int t, node_ptr a, node_ptr b) const { return NodeMgr_find_node(nodes, t, a, b); }
  static bool is_num(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
  static bool is_true(node_ptr n) { return n != nullptr && node_get_type(n) == TRUEEXP; }
  static bool is_false(node_ptr n) { return n != nullptr && node_get_type(n) == FALSEEXP; }
  static bool is_const_bool(node_ptr n) { return is_true(n) || is_false(n); }

  node_ptr and_(node_ptr a, node_ptr b) const { return ExprMgr_and(exprs, a, b); }
  node_ptr or_(node_ptr a, node_ptr b) const { return ExprMgr_or(exprs, a, b); }
  node_ptr not_(node_ptr a) const { return ExprMgr_not(exprs, a); }
  node_ptr implies(node_ptr a, node_ptr b) const { return ExprMgr_implies(exprs, a, b); }
  node_ptr ite(node_ptr c, node_ptr t, node_ptr e) const
  {
    if (is_true(c) || t == e) return t;
    if (is_false(c)) return e;
    return mk(IFTHENELSE, mk(COLON, c, t), e);
  }

  // Folds operators over constants (numbers and truth values).
  node_ptr fold(int t, node_ptr a, node_ptr b) const
  {
    if (is_num(a) && (b == nullptr || is_num(b))) {
      const long x = node_get_int(a);
      const long y = b != nullptr ? node_get_int(b) : 0;
      switch (t) {
        case PLUS: return num(x + y);
        case MINUS: return num(x - y);
        case TIMES: return num(x * y);
        case DIVIDE:
          if (y != 0) return num(x / y);
          break;
        case MOD:
          if (y != 0) return num(x % y);
          break;
        case UMINUS: return num(-x);
        case EQUAL: return truth(x == y);
        case NOTEQUAL: return truth(x != y);
        case LT: return truth(x < y);
        case LE: return truth(x <= y);
        case GT: return truth(x > y);
        case GE: return truth(x >= y);
        default: break;
      }
    }
    switch (t) {
      case AND: return and_(a, b);
      case OR: return or_(a, b);
      case NOT: return not_(a);
      case IMPLIES: return implies(a, b);
      case IFF:
        if (is_const_bool(a) && is_const_bool(b)) return truth(is_true(a) == is_true(b));
        break;
      case EQUAL:
      case NOTEQUAL:
        if (is_const_bool(a) && is_const_bool(b)) return truth((is_true(a) == is_true(b)) == (t == EQUAL));
        break;
      case IFTHENELSE:
        if (a != nullptr && node_get_type(a) == COLON) return ite(car(a), cdr(a), b);
        break;
      default: break;
    }
    return mk(t, a, b);
  }

  static bool is_leaf(node_ptr e)
  {
    const int t = node_get_type(e);
    return t == ATOM || t == NUMBER || t == TRUEEXP || t == FALSEEXP || node_is_leaf(e);
  }
  static bool is_iterative(node_ptr e)
  {
    const int t = node_get_type(e);
    return t == ZELK_BIG_AND || t == ZELK_BIG_OR || t == ZELK_COUNT;
  }

  // The expression with the index variable `var` (an atom) replaced by
  // `value`; names of ports (the right part of a dot) are left, and so are
  // iterative formulas that bind the same variable again.
  node_ptr subst(node_ptr e, node_ptr var, node_ptr value) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM) return NodeMgr_find_atom(nodes, e) == var ? value : NodeMgr_find_atom(nodes, e);
    if (is_leaf(e)) return norm(e);
    if (t == DOT) {
      node_ptr r = cdr(e);
      node_ptr rr = r != nullptr && node_get_type(r) == ATOM ? NodeMgr_find_atom(nodes, r) : subst_name(r, var, value);
      return mk(DOT, subst_name(car(e), var, value), rr);
    }
    if (t == ARRAY) return mk(ARRAY, subst_name(car(e), var, value), fold_sub(cdr(e), var, value));
    if (is_iterative(e) && bound_var(cdr(e)) == var) {
      // Only the bound's limits see the outer variable.
      node_ptr b = cdr(e);
      node_ptr lo = subst(car(car(b)), var, value);
      node_ptr hi = subst(cdr(cdr(b)), var, value);
      return mk(t, car(e),
                mk(CONS, mk(node_get_type(car(b)), lo, cdr(car(b))), mk(node_get_type(cdr(b)), cdr(car(b)), hi)));
    }
    return fold(t, subst(car(e), var, value), subst(cdr(e), var, value));
  }
  node_ptr fold_sub(node_ptr e, node_ptr var, node_ptr value) const { return simplify(subst(e, var, value)); }
  // An array name or a dotted name: only indexes are substituted.
  node_ptr subst_name(node_ptr e, node_ptr var, node_ptr value) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM) return NodeMgr_find_atom(nodes, e);
    if (t == DOT || t == ARRAY) return subst(e, var, value);
    return subst(e, var, value);
  }

  // Folds constants bottom-up.
  node_ptr simplify(node_ptr e) const
  {
    if (e == nullptr || is_leaf(e)) return e == nullptr ? nullptr : norm(e);
    const int t = node_get_type(e);
    if (t == DOT || t == ARRAY) {
      return mk(t, car(e) != nullptr && node_get_type(car(e)) == ATOM ? NodeMgr_find_atom(nodes, car(e)) : simplify(car(e)),
                cdr(e) != nullptr && node_get_type(cdr(e)) == ATOM && t == DOT ? NodeMgr_find_atom(nodes, cdr(e))
                                                                                : simplify(cdr(e)));
    }
    return fold(t, simplify(car(e)), simplify(cdr(e)));
  }

  static node_ptr bound_var(node_ptr bound)
  {
    if (bound == nullptr || node_get_type(bound) != CONS || car(bound) == nullptr) return nullptr;
    return cdr(car(bound));
  }

  /* ------------------------------------------------ values of expressions */

  // The value of an expression in one configuration: a number or a truth
  // value; none when it reads something the configuration does not fix.
  node_ptr eval(node_ptr e, const ZelkParamValues& cfg) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == NUMBER || t == TRUEEXP || t == FALSEEXP) return norm(e);
    if (t == ATOM || t == DOT || t == ARRAY) {
      node_ptr name = concrete(e, cfg);
      if (name == nullptr) return nullptr;
      auto it = cfg.find(name);
      if (it == cfg.end()) return nullptr;
      return it->second;
    }
    if (t == IFTHENELSE && car(e) != nullptr && node_get_type(car(e)) == COLON) {
      node_ptr c = eval(car(car(e)), cfg);
      if (!is_const_bool(c)) return nullptr;
      return eval(is_true(c) ? cdr(car(e)) : cdr(e), cfg);
    }
    node_ptr a = eval(car(e), cfg);
    if (a == nullptr) return nullptr;
    node_ptr b = nullptr;
    if (cdr(e) != nullptr) {
      b = eval(cdr(e), cfg);
      if (b == nullptr) return nullptr;
    }
    node_ptr r = fold(t, a, b);
    return is_num(r) || is_const_bool(r) ? r : nullptr;
  }
  // A name with every index evaluated.
  node_ptr concrete(node_ptr e, const ZelkParamValues& cfg) const
  {
    const int t = node_get_type(e);
    if (t == ATOM) return NodeMgr_find_atom(nodes, e);
    if (t == NUMBER) return norm(e);
    if (t == DOT) {
      node_ptr l = car(e) != nullptr ? concrete(car(e), cfg) : nullptr;
      if (car(e) != nullptr && l == nullptr) return nullptr;
      node_ptr r = concrete(cdr(e), cfg);
      if (r == nullptr) return nullptr;
      return mk(DOT, l, r);
    }
    if (t == ARRAY) {
      node_ptr b = concrete(car(e), cfg);
      node_ptr i = eval(cdr(e), cfg);
      if (b == nullptr || !is_num(i)) return nullptr;
      return mk(ARRAY, b, i);
    }
    return nullptr;
  }

  // The values the expression takes on the configurations that give it
  // one; an expression no configuration gives a value is outside the
  // rewrite.
  // Tests of indexes already chosen while a name is resolved (an element
  // s[n - 1] taken as s[0]): the values of the indexes inside it are those
  // of the configurations that choose it.
  mutable std::vector<node_ptr> chosen_indexes;
  bool chooses(const ZelkParamValues& cfg) const
  {
    for (node_ptr t : chosen_indexes) {
      if (is_false(eval(t, cfg))) return false;
    }
    return true;
  }
  bool any_chosen() const
  {
    for (const ZelkParamValues& cfg : po.configs) {
      if (chooses(cfg)) return true;
    }
    return false;
  }

  // Runs `body` with `test` among the chosen tests when some configuration
  // passes it (an instance of an iterative formula or of a connection that
  // only some configurations have: what it reads is read for those). A test
  // that no configuration passes is not pushed, and `body` reads as before.
  template <typename F>
  node_ptr under_test(node_ptr test, F body) const
  {
    if (is_true(test)) return body(false);
    chosen_indexes.push_back(test);
    struct Pop {
      std::vector<node_ptr>& tests;
      ~Pop() { tests.pop_back(); }
    } pop{chosen_indexes};
    if (!any_chosen()) {
      chosen_indexes.pop_back();
      chosen_indexes.push_back(truth(true));
      return body(false);
    }
    return body(true);
  }
  // The body of an instance under its range test: names whose indexes read
  // parameters are resolved for the configurations that pass the test, so
  // that an element which only they have (s[n - 1].w[2], where s[i].w has
  // i + 1 elements, under 2 < n) is read only where it exists. Names with
  // numeric indexes and formulas without such names are left as they are.
  node_ptr resolved_under_test(node_ptr body, bool scoped) const
  {
    return scoped && has_open_index(body) ? resolve_indexes(body) : body;
  }

  std::vector<long> values(node_ptr e) const
  {
    node_ptr s = simplify(e);
    if (is_num(s)) return {(long)node_get_int(s)};
    std::set<long> out;
    for (const ZelkParamValues& cfg : po.configs) {
      if (!chooses(cfg)) continue;
      node_ptr v = eval(s, cfg);
      if (is_num(v)) out.insert(node_get_int(v));
    }
    if (out.empty()) unsupported("an index or bound that no configuration gives a number");
    return std::vector<long>(out.begin(), out.end());
  }

  /* ---------------------------------------------- the bounds map */

  // The component's bounds map (from the checker's preparation), with the
  // values read as numbers.
  struct Bound {
    node_ptr name;
    long lo;
    long hi;
  };
  mutable std::vector<Bound> bounds_map;
  mutable bool bounds_made = false;
  const std::vector<Bound>& bounds() const
  {
    if (bounds_made) return bounds_map;
    bounds_made = true;
    for (const ZelkParamBound& b : po.bounds) {
      if (!is_num(b.smallest) || !is_num(b.largest)) continue;
      bounds_map.push_back({b.name, node_get_int(b.smallest), node_get_int(b.largest)});
    }
    return bounds_map;
  }

  // The smallest (mode 0) or largest (mode 1) value of the expression over
  // the corners of the box of parameter ranges: each parameter of the
  // bounds map that the expression reads is set to its smallest or its
  // largest value, 2^n combinations for n parameters. False when the
  // expression reads 31 or more of them or a corner leaves no number.
  bool corner_bound(node_ptr e, int mode, long* out, int* combinations) const
  {
    std::vector<node_ptr> ids;
    std::set<node_ptr> seen;
    identifiers(e, &ids, &seen);
    std::vector<const Bound*> read;
    for (const Bound& b : bounds()) {
      if (seen.count(b.name) != 0) read.push_back(&b);
    }
    if (read.size() >= 31) return false;
    const long count = 1L << read.size();
    *combinations = (int)count;
    bool first = true;
    for (long j = 0; j < count; ++j) {
      std::map<node_ptr, node_ptr> by;
      for (size_t k = 0; k < read.size(); ++k) by[read[k]->name] = num(((j >> k) & 1) != 0 ? read[k]->hi : read[k]->lo);
      node_ptr h = simplify(replace(e, by));
      if (!is_num(h)) return false;
      const long v = node_get_int(h);
      if (first || (mode == 1 ? v > *out : v < *out)) *out = v;
      first = false;
    }
    return true;
  }

  // The extreme value of an expression over the parameter ranges: the
  // corners of the box, widened to the values the admissible
  // configurations give it. The corners alone miss the extremes of a
  // non-monotone expression: with n in 1..5 the lower end (n - 3) * (n - 3)
  // of big_and(for (n - 3) * (n - 3) <= i < 5, y[i]) is 4 at both corners
  // and 0 at n = 3, whose violation on y[0] the corners would lose. An
  // expression the corners give no number (one that reads an index
  // variable or an instance's parameter) takes the configurations' values.
  long extreme(node_ptr e, int mode, int* combinations = nullptr) const
  {
    long corner = 0;
    int count = 0;
    const bool by_corners = corner_bound(e, mode, &corner, &count);
    if (combinations != nullptr) *combinations = count;
    std::vector<long> v;
    try {
      v = bound_values(e);
    } catch (const ZelkParamRefinementUnsupported&) {
      if (!by_corners) throw;
      return corner;
    }
    const long seen = mode == 1 ? v.back() : v.front();
    if (!by_corners) return seen;
    return mode == 1 ? std::max(corner, seen) : std::min(corner, seen);
  }

  /* ------------------------------------------------- iterative formulas */

  struct Range {
    node_ptr var;
    node_ptr left;   // lo R1 var
    node_ptr right;  // var R2 hi
    long first;   // the first value the bound admits
    long lowest;  // the smallest lower end (first - 1 under a strict comparison)
    long last;  // inclusive
  };

  // The values of an end of an iteration bound; one that reads parameters of
  // instances (a bound k of a contract of the sub-component s, read as s.k)
  // takes them through the connections that set them.
  mutable bool driving_bound = false;
  std::vector<long> bound_values(node_ptr e) const
  {
    try {
      return values(e);
    } catch (const ZelkParamRefinementUnsupported&) {
      if (driving_bound || po.largest == nullptr) throw;
    }
    driving_bound = true;
    try {
      const std::vector<long> v = values(driven(norm(e)));
      driving_bound = false;
      return v;
    } catch (...) {
      driving_bound = false;
      throw;
    }
  }

  Range range(node_ptr bound) const
  {
    if (bound == nullptr || node_get_type(bound) != CONS || car(bound) == nullptr || cdr(bound) == nullptr) {
      unsupported("an iteration bound of unknown shape");
    }
    Range r;
    r.left = car(bound);
    r.right = cdr(bound);
    r.var = NodeMgr_find_atom(nodes, cdr(r.left));
    if (r.var == nullptr || node_get_type(r.var) != ATOM) unsupported("an iteration bound of unknown shape");
    const long lo = extreme(car(r.left), 0);
    const long hi = extreme(cdr(r.right), 1);
    r.first = lo + (node_get_type(r.left) == LT ? 1 : 0);
    r.lowest = lo;
    r.last = hi - (node_get_type(r.right) == LT ? 1 : 0);
    if (r.last - r.first > kMaxRange) unsupported("an index range too large to expand");
    return r;
  }

  // The range test of one index value, over the parameters.
  node_ptr test(const Range& r, long k) const
  {
    node_ptr kv = num(k);
    node_ptr l = simplify(mk(node_get_type(r.left), car(r.left), kv));
    node_ptr h = simplify(mk(node_get_type(r.right), kv, cdr(r.right)));
    return and_(l, h);
  }

  // Every iterative formula expanded over its largest range, each instance
  // guarded by its range test.
  node_ptr expand(node_ptr e) const
  {
    if (e == nullptr || is_leaf(e)) return e == nullptr ? nullptr : norm(e);
    const int t = node_get_type(e);
    if (t == DOT || t == ARRAY) return simplify(e);
    if (!is_iterative(e)) return fold(t, expand(car(e)), expand(cdr(e)));
    const Range r = range(cdr(e));
    node_ptr acc = nullptr;
    // From the smallest lower end, also under a strict comparison: each
    // instance's range test keeps out those the bound excludes.
    for (long k = r.lowest; k <= r.last; ++k) {
      node_ptr c = test(r, k);
      if (is_false(c)) continue;
      if (t == ZELK_COUNT) {
        for (node_ptr l = car(e); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
          node_ptr arg = node_get_type(l) == CONS ? car(l) : l;
          node_ptr a = and_(c, under_test(c, [&](bool scoped) {
                              return resolved_under_test(expand(subst(arg, r.var, num(k))), scoped);
                            }));
          node_ptr one = ite(a, num(1), num(0));
          acc = acc == nullptr ? one : fold(PLUS, acc, one);
          if (node_get_type(l) != CONS) break;
        }
        continue;
      }
      node_ptr body = under_test(
          c, [&](bool scoped) { return resolved_under_test(expand(subst(car(e), r.var, num(k))), scoped); });
      if (t == ZELK_BIG_AND) {
        node_ptr item = implies(c, body);
        acc = acc == nullptr ? item : and_(acc, item);
      } else if (t == ZELK_BIG_OR) {
        node_ptr item = and_(c, body);
        acc = acc == nullptr ? item : or_(acc, item);
      } else {
        UTILS_UNREACHABLE();
      }
    }
    if (acc != nullptr) return acc;
    if (t == ZELK_COUNT) return num(0);
    return truth(t == ZELK_BIG_AND);
  }

  /* --------------------------------------------------------- identifiers */

  // Identifiers (atoms, dotted and indexed names) of a formula, each once,
  // in order of appearance.
  void identifiers(node_ptr e, std::vector<node_ptr>* out, std::set<node_ptr>* seen) const
  {
    if (e == nullptr) return;
    const int t = node_get_type(e);
    if (t == ATOM || t == DOT || t == ARRAY) {
      if (seen->insert(e).second) out->push_back(e);
      return;
    }
    if (is_leaf(e)) return;
    identifiers(car(e), out, seen);
    identifiers(cdr(e), out, seen);
  }

  // The formula with identifiers replaced (all at once).
  node_ptr replace(node_ptr e, const std::map<node_ptr, node_ptr>& by) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM || t == DOT || t == ARRAY) {
      auto it = by.find(e);
      return it == by.end() ? e : it->second;
    }
    if (is_leaf(e)) return e;
    return fold(t, replace(car(e), by), replace(cdr(e), by));
  }

  // The name with its indexes erased, and its indexes in order.
  node_ptr shape(node_ptr e, std::vector<node_ptr>* indexes) const
  {
    const int t = node_get_type(e);
    if (t == ATOM) return NodeMgr_find_atom(nodes, e);
    if (t == DOT) return mk(DOT, car(e) != nullptr ? shape(car(e), indexes) : nullptr, shape(cdr(e), indexes));
    if (t == ARRAY) {
      node_ptr b = shape(car(e), indexes);
      indexes->push_back(cdr(e));
      return mk(ARRAY, b, nullptr);
    }
    return e;
  }

  // Whether the formula has an array element whose index is not a number.
  bool has_open_index(node_ptr e) const
  {
    if (e == nullptr || is_leaf(e)) return false;
    const int t = node_get_type(e);
    if (t == ARRAY && !is_num(cdr(e))) return true;
    return has_open_index(car(e)) || has_open_index(cdr(e));
  }

  // The first index of a name that is not a number, or none.
  node_ptr open_index(node_ptr e) const
  {
    const int t = node_get_type(e);
    if (t == DOT) {
      node_ptr l = car(e) != nullptr ? open_index(car(e)) : nullptr;
      return l != nullptr ? l : open_index(cdr(e));
    }
    if (t == ARRAY) {
      node_ptr b = open_index(car(e));
      if (b != nullptr) return b;
      return is_num(cdr(e)) ? nullptr : e;
    }
    return nullptr;
  }

  // The expression with one node replaced wherever it occurs.
  node_ptr replace_node(node_ptr e, node_ptr old_node, node_ptr new_node) const
  {
    if (e == old_node) return new_node;
    if (e == nullptr || is_leaf(e)) return e;
    return mk(node_get_type(e), replace_node(car(e), old_node, new_node), replace_node(cdr(e), old_node, new_node));
  }

  // A name whose indexes read parameters, as if-then-else over the index
  // values from the smallest to the largest the index takes (the largest
  // tested outermost). The values are those of the configurations that
  // choose the enclosing elements, not the corners of the parameter box:
  // with s[i].k := i + 1, the element s[n - 1].w[n - 1] read for s[0] would
  // otherwise take w[0] .. w[2], and s[0].w[2] is declared by no
  // configuration (the obligation does not compile).
  node_ptr resolve_name(node_ptr q) const
  {
    node_ptr a = open_index(q);
    if (a == nullptr) return q;
    progress_at(3, env, "remove_params_from_index_var", "input values: array_var= '%N', orig_symb='%N'\n", a, q);
    node_ptr idx = cdr(a);
    std::vector<long> vals;
    try {
      vals = values(idx);
    } catch (const ZelkParamRefinementUnsupported&) {
      // An index that reads a parameter of an instance, which a connection
      // sets.
      idx = simplify(apply_connections(idx));
      vals = values(idx);
    }
    node_ptr test_idx = resolve_indexes(idx);
    const long lo = vals.front();
    const long hi = vals.back();
    if (hi - lo > kMaxRange) unsupported("an index range too large to expand");
    node_ptr out = nullptr;
    for (long v = lo; v <= hi; ++v) {
      // The indexes inside the element are read for the configurations
      // whose index takes this value (for all of them when none does).
      struct Chosen {
        std::vector<node_ptr>& tests;
        ~Chosen() { tests.pop_back(); }
      } chosen{chosen_indexes};
      chosen_indexes.push_back(simplify(mk(EQUAL, idx, num(v))));
      if (!any_chosen()) chosen_indexes.back() = truth(true);
      node_ptr qv = resolve_name(simplify(replace_node(q, a, mk(ARRAY, car(a), num(v)))));
      out = out == nullptr ? qv : ite(simplify(mk(EQUAL, test_idx, num(v))), qv, out);
    }
    return out;
  }

  node_ptr resolve_indexes(node_ptr f) const
  {
    std::vector<node_ptr> ids;
    std::set<node_ptr> seen;
    identifiers(f, &ids, &seen);
    std::map<node_ptr, node_ptr> by;
    for (node_ptr q : ids) {
      node_ptr r = resolve_name(q);
      if (r != q) by[q] = r;
    }
    return by.empty() ? f : replace(f, by);
  }

  /* ------------------------------------------------ parametric connections */

  struct Drive {
    node_ptr shape;
    std::vector<node_ptr> indexes;
    node_ptr cond;
    node_ptr right;
    size_t connection = 0;  // the connection it is an instance of, in the order drives() lists them
  };

  // A parametric connection as written, for the identifiers whose indexes
  // read parameters: when each index of its left side is one of its index
  // variables (each variable once), those variables are replaced by the
  // identifier's indexes in its guard, its bounds and its right side (one
  // case for the whole connection, not one per instance).
  struct Connection {
    node_ptr left;
    node_ptr right;
    node_ptr guard;  // none for TRUE
    std::vector<node_ptr> bounds;
    std::vector<bool> ignored;
    node_ptr shape = nullptr;
    std::vector<node_ptr> vars;  // the index variable of each index of the left side, in order (none for an expression)
    std::vector<node_ptr> exprs;  // each index of the left side as written
    bool by_variables = false;
  };
  Connection connection_of(node_ptr left, node_ptr right, node_ptr guard, const std::vector<node_ptr>& bounds,
                           const std::vector<bool>& ignored) const
  {
    Connection k;
    k.left = left;
    k.right = right;
    k.guard = guard;
    k.bounds = bounds;
    k.ignored = ignored;
    std::vector<node_ptr> indexes;
    k.shape = shape(simplify(left), &indexes);
    std::set<node_ptr> bound_vars;
    for (node_ptr b : bounds) {
      node_ptr v = bound_var(b);
      if (v == nullptr || node_get_type(v) != ATOM) return k;
      bound_vars.insert(NodeMgr_find_atom(nodes, v));
    }
    std::set<node_ptr> used;
    for (node_ptr i : indexes) {
      if (i == nullptr || is_num(i)) return k;
      node_ptr v = node_get_type(i) == ATOM ? NodeMgr_find_atom(nodes, i) : nullptr;
      if (v != nullptr) {
        if (bound_vars.count(v) == 0 || !used.insert(v).second) return k;
      } else {
        // An index written as an expression of the index variables (t[i + 1]):
        // the expression itself stands for the identifier's index.
        std::vector<node_ptr> read;
        std::set<node_ptr> seen;
        identifiers(i, &read, &seen);
        bool reads_variable = false;
        for (node_ptr r : read) {
          node_ptr a = node_get_type(r) == ATOM ? NodeMgr_find_atom(nodes, r) : nullptr;
          if (a != nullptr && bound_vars.count(a) != 0) {
            used.insert(a);
            reads_variable = true;
          }
        }
        if (!reads_variable) return k;
      }
      k.vars.push_back(v);
      k.exprs.push_back(norm(i));
    }
    k.by_variables = !bounds.empty() && used.size() == bound_vars.size();
    return k;
  }
  // The expression with every occurrence of `from` (compared as normalised)
  // replaced by `to`.
  node_ptr replace_expr(node_ptr e, node_ptr from, node_ptr to) const
  {
    if (e == nullptr) return nullptr;
    if (norm(e) == from) return to;
    const int t = node_get_type(e);
    if (t == ATOM || is_leaf(e)) return e;
    if (t == DOT || t == ARRAY) return mk(t, replace_expr(car(e), from, to), replace_expr(cdr(e), from, to));
    return fold(t, replace_expr(car(e), from, to), replace_expr(cdr(e), from, to));
  }
  // The case of connection `k` for the identifier with indexes `xi`: its
  // condition (guard and bounds, the upper comparison of an ignored bound
  // left out) and what it gives, or none when no value of the indexes
  // passes.
  bool substituted(const Connection& k, const std::vector<node_ptr>& xi, node_ptr* cond, node_ptr* right) const
  {
    auto at = [&](node_ptr e) {
      for (size_t p = 0; p < k.vars.size(); ++p) {
        e = k.vars[p] != nullptr ? subst(e, k.vars[p], xi[p]) : replace_expr(e, k.exprs[p], xi[p]);
      }
      return e;
    };
    node_ptr g = k.guard != nullptr ? simplify(at(k.guard)) : truth(true);
    node_ptr full = g;
    node_ptr drive = g;
    for (size_t b = 0; b < k.bounds.size(); ++b) {
      node_ptr lower = simplify(at(car(k.bounds[b])));
      node_ptr upper = simplify(at(cdr(k.bounds[b])));
      full = and_(full, and_(upper, lower));
      drive = and_(drive, k.ignored[b] ? lower : and_(upper, lower));
    }
    if (is_false(full)) return false;
    node_ptr r = at(k.right);
    *right = under_test(
        full, [&](bool scoped) { return resolved_under_test(expand(expand_defines(po.component, r)), scoped); });
    if (ZelkParamRefinement_reads_definition(po.spec, po.component, *right)) {
      unsupported("a connection that reads a definition of a sub-component");
    }
    *cond = drive;
    return true;
  }

  // Every instance of a (guarded, bounded) connection over the largest
  // ranges of its bounds.
  // `cond` is the instance's full range test, `drive` the same without the
  // upper comparisons of the ignored bounds: what the right side reads is
  // read for the configurations that have the instance, while the
  // instance drives its left side wherever the left side's array has it.
  void instances(node_ptr left, node_ptr right, node_ptr guard, const std::vector<node_ptr>& bounds,
                 const std::vector<bool>& ignored, size_t i, node_ptr cond, node_ptr drive,
                 std::vector<Drive>* out) const
  {
    if (i == bounds.size()) {
      node_ptr g = guard != nullptr ? simplify(guard) : truth(true);
      node_ptr c = and_(cond, g);
      if (is_false(c)) return;
      Drive d;
      d.shape = shape(simplify(left), &d.indexes);
      for (node_ptr& x : d.indexes) x = simplify(x);
      d.cond = and_(drive, g);
      d.right = under_test(
          c, [&](bool scoped) { return resolved_under_test(expand(expand_defines(po.component, right)), scoped); });
      if (ZelkParamRefinement_reads_definition(po.spec, po.component, d.right)) {
        unsupported("a connection that reads a definition of a sub-component");
      }
      out->push_back(d);
      return;
    }
    const Range r = range(bounds[i]);
    for (long k = r.first; k <= r.last; ++k) {
      node_ptr c = test(r, k);
      if (is_false(c)) continue;
      node_ptr lower = simplify(mk(node_get_type(r.left), car(r.left), num(k)));
      std::vector<node_ptr> rest(bounds.begin() + (long)i + 1, bounds.end());
      for (node_ptr& b : rest) b = subst(b, r.var, num(k));
      std::vector<node_ptr> next(bounds.begin(), bounds.begin() + (long)i + 1);
      next.insert(next.end(), rest.begin(), rest.end());
      instances(subst(left, r.var, num(k)), subst(right, r.var, num(k)),
                guard != nullptr ? subst(guard, r.var, num(k)) : nullptr, next, ignored, i + 1, and_(cond, c),
                and_(drive, ignored[i] ? lower : c), out);
    }
  }

  // Whether the connection's bound may go without its upper comparison:
  // its index variable is the index of the left side's array of
  // sub-components, or of its port array of the component, and that
  // array's size is the bound's upper end (the array's type keeps the
  // index below it). A port array of a sub-component is not compared: its
  // size is written in the sub-component's own names, which may have other
  // values than the component's names of the same spelling (s.w : array(m)
  // with s.m := 2 and s.w[i] := x for 0 <= i < m over the component's m:
  // for m = 1, s.w[1] is not driven).
  bool ignored_bound(node_ptr left, node_ptr b) const
  {
    if (b == nullptr || node_get_type(b) != CONS || car(b) == nullptr || cdr(b) == nullptr) return false;
    node_ptr var = bound_var(b);
    if (var == nullptr || node_get_type(var) != ATOM) return false;
    var = NodeMgr_find_atom(nodes, var);
    node_ptr hi = norm(cdr(cdr(b)));
    node_ptr l = norm(left);
    node_ptr ctx = node_get_type(l) == DOT ? car(l) : nullptr;
    node_ptr name = node_get_type(l) == DOT ? cdr(l) : l;
    auto indexed_by_var = [&](node_ptr e) {
      return e != nullptr && node_get_type(e) == ARRAY && car(e) != nullptr && node_get_type(car(e)) == ATOM &&
             cdr(e) != nullptr && node_get_type(cdr(e)) == ATOM && NodeMgr_find_atom(nodes, cdr(e)) == var;
    };
    auto same = [&](node_ptr size) {
      return size != nullptr && norm(ZelkNode_remove_nil_context_from_expr(env, size)) == hi;
    };
    if (indexed_by_var(ctx) && same(ZelkComponent_get_sub_array_size_node(po.component, car(ctx)))) return true;
    if (ctx == nullptr && indexed_by_var(name)) {
      node_ptr pp = ZelkComponent_get_param_port(po.component, NodeMgr_find_atom(nodes, car(name)));
      node_ptr decl = pp != nullptr ? port_decl(pp) : nullptr;
      node_ptr t = decl != nullptr ? cdr(decl) : nullptr;
      while (t != nullptr && node_get_type(t) == NON_CONTINUOUS) t = car(t);
      if (t != nullptr && node_get_type(t) == ARRAY_TYPE && car(t) != nullptr && node_get_type(car(t)) == TWODOTS) {
        node_ptr first = norm(car(car(t)));
        if (is_num(first) && node_get_int(first) == 0 && same(cdr(car(t)))) return true;
      }
    }
    return false;
  }

  std::vector<Drive> drives(std::vector<Connection>* conns = nullptr) const
  {
    std::vector<Drive> out;
    std::vector<Connection> own;
    std::vector<Connection>& connections = conns != nullptr ? *conns : own;
    connections.clear();
    ZelkComponent_ptr c = po.component;
    for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ParamZelkConnection_ptr)Oiter_element(it);
      std::vector<node_ptr> bounds = IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k));
      node_ptr left = norm(ParamZelkConnection_get_left_side(k));
      std::vector<bool> ignored;
      for (node_ptr b : bounds) {
        ignored.push_back(ignored_bound(left, b));
        if (ignored.back()) {
          progress_at(3, env, "construct_pcon_ppo", "Iteration bound '%N' added to ignored iteration bound assoc\n",
                      norm(b));
        }
      }
      const size_t first = out.size();
      instances(left, norm(ParamZelkConnection_get_right_side(k)), norm(ParamZelkConnection_get_guard(k)), bounds,
                ignored, 0, truth(true), truth(true), &out);
      for (size_t d = first; d < out.size(); ++d) out[d].connection = connections.size();
      connections.push_back(connection_of(left, norm(ParamZelkConnection_get_right_side(k)),
                                          norm(ParamZelkConnection_get_guard(k)), bounds, ignored));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto conn = (node_ptr)Oiter_element(it);
      if (ZelkParamRefinement_is_instance_connection(po.spec, c, conn)) continue;
      const size_t first = out.size();
      instances(norm(car(conn)), norm(cdr(conn)), nullptr, {}, {}, 0, truth(true), truth(true), &out);
      for (size_t d = first; d < out.size(); ++d) out[d].connection = connections.size();
      connections.push_back(connection_of(norm(car(conn)), norm(cdr(conn)), nullptr, {}, {}));
    }
    return out;
  }

  // Each identifier driven by connection instances becomes the if-then-else
  // over them: the instance whose condition and index equalities hold gives
  // the value; the last connection is tested first. The equalities between
  // the identifier's indexes and the instance's are part of the condition:
  // with only the connection's guard and bounds tested, t[0] would read
  // the right side of CONNECTION t[1] := not x if n > 1 wherever n > 1
  // (the equality 0 = 1 folds to FALSE and names no index variable to
  // replace), so that a plain CONNECTION t[0] := s.o would be lost.
  // What the connections read is driven in turn: a definition of a
  // sub-component that a connection reads may read a parameter that
  // another connection sets.
  node_ptr apply_connections(node_ptr f) const
  {
    std::vector<Connection> connections;
    const std::vector<Drive> all = drives(&connections);
    if (all.empty()) return f;
    std::map<node_ptr, node_ptr> memo;
    return drive_identifiers(f, all, connections, &memo, 0);
  }
  node_ptr drive_identifiers(node_ptr f, const std::vector<Drive>& all, const std::vector<Connection>& connections,
                             std::map<node_ptr, node_ptr>* memo,
                             int depth) const
  {
    if (depth > 32) unsupported("connections nested too deeply");
    std::vector<node_ptr> ids;
    std::set<node_ptr> seen;
    identifiers(f, &ids, &seen);
    std::map<node_ptr, node_ptr> by;
    for (node_ptr x : ids) {
      auto known = memo->find(x);
      if (known != memo->end()) {
        if (known->second != x) by[x] = known->second;
        continue;
      }
      std::vector<node_ptr> xi;
      node_ptr xs = shape(x, &xi);
      node_ptr v = x;
      progress_at(3, env, "replace_with_param_connections", "Input symbol: '%N'\n", x);
      // An identifier whose indexes read parameters takes each connection
      // whose index variables can be replaced by its indexes as one case;
      // the others (and every identifier with numeric indexes, where both
      // give the same case) by their instances.
      const bool open = has_open_index(x);
      std::set<size_t> taken;
      for (const Drive& d : all) {
        if (d.shape != xs || d.indexes.size() != xi.size()) continue;
        const Connection& k = connections[d.connection];
        if (open && k.by_variables && k.vars.size() == xi.size()) {
          if (!taken.insert(d.connection).second) continue;
          node_ptr cond = nullptr;
          node_ptr right = nullptr;
          if (!substituted(k, xi, &cond, &right)) continue;
          v = ite(cond, drive_identifiers(right, all, connections, memo, depth + 1), v);
          continue;
        }
        node_ptr c = d.cond;
        for (size_t i = 0; i < xi.size() && !is_false(c); ++i) c = and_(c, simplify(mk(EQUAL, xi[i], d.indexes[i])));
        if (is_false(c)) continue;
        v = ite(c, drive_identifiers(d.right, all, connections, memo, depth + 1), v);
      }
      (*memo)[x] = v;
      if (v != x) by[x] = v;
    }
    return by.empty() ? f : replace(f, by);
  }

  /* -------------------------------------------------------- port ranges */

  // The range of a parametric port whose ends read parameters (the element
  // type of an array port), or none.
  static node_ptr param_range(ZelkComponent_ptr c, node_ptr name)
  {
    node_ptr pp = ZelkComponent_get_param_port(c, name);
    return pp == nullptr ? nullptr : decl_range(port_decl(pp));
  }
  static node_ptr port_decl(node_ptr param_port)
  {
    node_ptr port = car(param_port);
    return node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
  }
  static node_ptr decl_range(node_ptr decl)
  {
    node_ptr type = cdr(decl);
    while (type != nullptr && (node_get_type(type) == NON_CONTINUOUS || node_get_type(type) == ARRAY_TYPE)) {
      type = node_get_type(type) == NON_CONTINUOUS ? car(type) : cdr(type);
    }
    if (type == nullptr || node_get_type(type) != TWODOTS) return nullptr;
    if (!ZelkNode_contains_node_types(type, 2, ATOM, DOT)) return nullptr;
    return type;
  }
  // The number of array levels above the element type of a declaration.
  static int array_levels(node_ptr decl)
  {
    int n = 0;
    for (node_ptr t = cdr(decl); t != nullptr;) {
      if (node_get_type(t) == NON_CONTINUOUS) {
        t = car(t);
        continue;
      }
      if (node_get_type(t) != ARRAY_TYPE) break;
      ++n;
      t = cdr(t);
    }
    return n;
  }

  node_ptr range_invariant(node_ptr x, node_ptr lo, node_ptr hi) const
  {
    node_ptr c = and_(simplify(mk(GE, x, lo)), simplify(mk(LE, x, hi)));
    return mk(OP_GLOBAL, c, nullptr);
  }

  // The range invariants of the parametric-range ports of type `t` under
  // the instance `ctx` (none for the component itself), each under `exists`
  // (the instance's existence test), for the ports the obligation names
  // (`named`: its identifiers): the value of a port, or of each element of
  // a port array that is named (all of them when the whole array is), stays
  // in the range its configuration gives it.
  // An identifier as written (s[0].w[0][1] is one name whichever way its
  // context and indexes are nested).
  std::string written(node_ptr e) const
  {
    char* t = Zelk_sprint(env, e);
    std::string out = t != nullptr ? t : "";
    free(t);
    return out;
  }
  node_ptr instance_ranges(ZelkComponent_ptr t, node_ptr ctx, node_ptr exists, const std::set<std::string>& named) const
  {
    auto is_named = [&](node_ptr e) { return named.count(written(e)) != 0; };
    node_ptr s = truth(true);
    auto under = [&](node_ptr e) { return ctx == nullptr ? norm(e) : contextualize(t, ctx, norm(e)); };
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(t)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pp = (node_ptr)Oiter_element(it);
      node_ptr decl = port_decl(pp);
      node_ptr r = decl_range(decl);
      if (r == nullptr) continue;
      node_ptr present = cdr(pp) != nullptr ? and_(exists, simplify(under(cdr(pp)))) : exists;
      if (is_false(present)) continue;
      node_ptr name = NodeMgr_find_atom(nodes, car(decl));
      node_ptr x = ctx == nullptr ? name : norm(mk(DOT, norm(ctx), name));
      const bool whole = is_named(x);
      auto element_named = [&]() {
        const std::string element = written(x) + "[";
        for (const std::string& e : named) {
          if (e.compare(0, element.size(), element) == 0) return true;
        }
        return false;
      };
      if (!whole && (array_levels(decl) == 0 || !element_named())) continue;
      node_ptr lo = under(car(r));
      node_ptr hi = under(cdr(r));
      progress_at(3, env, "get_param_port_constraints", "collecting constraints from param_port '%N' owned by component '%N'\n",
                  name, ZelkComponent_get_name(t));
      progress(env, "apply_param_ports_constraints", "Parametrized port '%N' is constrained by '%N'\n", x,
               range_invariant(x, lo, hi));
      if (array_levels(decl) == 0) {
        s = and_(s, implies(present, range_invariant(x, lo, hi)));
        continue;
      }
      const std::vector<std::pair<node_ptr, node_ptr>> levels = index_ranges(decl);
      std::function<void(size_t, node_ptr, node_ptr)> elements = [&](size_t level, node_ptr e, node_ptr in) {
        if (level == levels.size()) {
          if (whole || is_named(e)) s = and_(s, implies(in, range_invariant(e, lo, hi)));
          return;
        }
        node_ptr first = under(levels[level].first);
        node_ptr last = under(levels[level].second);
        const long from = values(driven(first)).front();
        const long to = values(driven(last)).back();
        if (to - from > kMaxRange) unsupported("a port array too large to expand");
        for (long k = from; k <= to; ++k) {
          node_ptr here = and_(in, and_(simplify(mk(LE, first, num(k))), simplify(mk(LE, num(k), last))));
          if (!is_false(here)) elements(level + 1, norm(mk(ARRAY, e, num(k))), here);
        }
      };
      elements(0, x, present);
    }
    return s;
  }

  // The index range of every array level of a port declaration, outermost
  // first, both ends inclusive, as instantiation gives them: a level
  // written with a size that reads parameters (array(n), parsed as 0..n)
  // has the elements 0 .. n - 1, the others their written range.
  std::vector<std::pair<node_ptr, node_ptr>> index_ranges(node_ptr decl) const
  {
    std::vector<std::pair<node_ptr, node_ptr>> out;
    for (node_ptr t = cdr(decl); t != nullptr;) {
      if (node_get_type(t) == NON_CONTINUOUS) {
        t = car(t);
        continue;
      }
      if (node_get_type(t) != ARRAY_TYPE) break;
      node_ptr r = car(t);
      if (r == nullptr || node_get_type(r) != TWODOTS) unsupported("a port array with a parametric range and no size");
      node_ptr first = norm(car(r));
      node_ptr last = norm(cdr(r));
      if (!is_num(last) && (out.empty() || (is_num(first) && node_get_int(first) == 0))) {
        last = simplify(mk(MINUS, last, num(1)));
      }
      out.emplace_back(first, last);
      t = cdr(t);
    }
    return out;
  }

  // The range invariants of the parametric-range ports of the refinement
  // problem that the formula names: the component's own and those of its
  // sub-components (every element of an array of sub-components that may
  // exist).
  node_ptr port_constraints(const std::set<std::string>& named) const
  {
    ZelkComponent_ptr c = po.component;
    node_ptr s = instance_ranges(c, nullptr, truth(true), named);
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      node_ptr name = ZelkComponent_get_param_sub_name(c, d);
      ZelkComponent_ptr t = sub_type(name, true);
      node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
      node_ptr guard = cdr(d) != nullptr ? simplify(norm(cdr(d))) : truth(true);
      if (size == nullptr) {
        if (!is_false(guard)) s = and_(s, instance_ranges(t, name, guard, named));
        continue;
      }
      node_ptr sz = simplify(norm(size));
      for (long k = 0; k < values(sz).back(); ++k) {
        node_ptr in = and_(guard, simplify(mk(LT, num(k), sz)));
        if (!is_false(in)) s = and_(s, instance_ranges(t, mk(ARRAY, norm(name), num(k)), in, named));
      }
    }
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = sub_type(car(d), false);
      if (t != nullptr) s = and_(s, instance_ranges(t, norm(car(d)), truth(true), named));
    }
    return s;
  }

  /* ---------------------------------------------------------- definitions */

  // The formula with the component's definitions replaced by their bodies,
  // so that the rewrite sees the ports they read.
  node_ptr expand_defines(ZelkComponent_ptr comp, node_ptr e, int depth = 0) const
  {
    if (e == nullptr) return nullptr;
    if (depth > 64) unsupported("definitions nested too deeply");
    const int t = node_get_type(e);
    if (t == ATOM) {
      node_ptr a = NodeMgr_find_atom(nodes, e);
      if (!ZelkComponent_is_symbol_define(comp, a)) return a;
      return expand_defines(comp, norm(ZelkComponent_get_define_body(comp, a)), depth + 1);
    }
    if (is_leaf(e)) return norm(e);
    if (t == DOT) {
      // A definition of a sub-component, read by a connection: its body
      // under the instance, with the instance's parameters symbolic.
      node_ptr n = norm(e);
      if (comp == po.component && car(n) != nullptr && cdr(n) != nullptr && node_get_type(cdr(n)) == ATOM) {
        ZelkComponent_ptr st = sub_type(car(n), false);
        node_ptr a = NodeMgr_find_atom(nodes, cdr(n));
        if (st != nullptr && ZelkComponent_is_symbol_define(st, a)) {
          return contextualize(st, car(n), expand_defines(st, norm(ZelkComponent_get_define_body(st, a)), depth + 1));
        }
      }
      return n;
    }
    if (t == ARRAY) return mk(ARRAY, norm(car(e)), expand_defines(comp, cdr(e), depth));
    return mk(t, expand_defines(comp, car(e), depth), expand_defines(comp, cdr(e), depth));
  }

  /* ---------------------------------------------------------- sub-contracts */

  // The type of the sub-instance named by a context (an instance or an
  // element of an array of instances).
  ZelkComponent_ptr sub_type(node_ptr ctx, bool required) const
  {
    ZelkComponent_ptr c = po.component;
    node_ptr n = norm(ctx);
    node_ptr type = ZelkComponent_get_sub_type_name(c, n);
    if (type == nullptr) {
      node_ptr base = node_get_type(n) == ARRAY ? car(n) : n;
      if (node_get_type(base) == ATOM) type = ZelkComponent_get_param_sub_type(c, base);
    }
    ZelkComponent_ptr t = type != nullptr ? ZelkSpec_get_component(po.spec, type) : nullptr;
    if (t == nullptr && required) unsupported("a refining item whose sub-component is unknown");
    return t;
  }

  // The formula of sub-component type `t` read under the instance `ctx`.
  // An instance whose index is not a number (an index variable, or an
  // expression over parameters) is named through element 0 of its array
  // while the names are resolved, then given its index back.
  // The names a sub-component type declares in its interface.
  std::set<node_ptr> interface_names(ZelkComponent_ptr t) const
  {
    std::set<node_ptr> out;
    ZelkCompSymbIter_ptr it =
        ZelkCompSymbIter_create(t, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER | ZELK_KIND_DEFINE);
    for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
      out.insert(NodeMgr_find_atom(nodes, Zelk_get_atom_from_symbol(ZelkCompSymbIter_element(it))));
    }
    ZelkCompSymbIter_destroy(it);
    for (auto& kv : entries(ZelkComponent_get_param_port_assoc(t))) out.insert(NodeMgr_find_atom(nodes, (node_ptr)kv.first));
    return out;
  }

  // The formula with the type's names put under the instance; the index
  // variables of iterative formulas are left.
  node_ptr prefix(node_ptr e, node_ptr ctx, const std::set<node_ptr>& names, std::set<node_ptr>& bound) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM) {
      node_ptr a = NodeMgr_find_atom(nodes, e);
      return names.count(a) != 0 && bound.count(a) == 0 ? mk(DOT, ctx, a) : a;
    }
    if (is_leaf(e)) return norm(e);
    if (t == DOT) return mk(DOT, car(e) != nullptr ? prefix(car(e), ctx, names, bound) : ctx, cdr(e));
    if (is_iterative(e)) {
      node_ptr b = cdr(e);
      node_ptr var = bound_var(b);
      node_ptr lo = prefix(car(car(b)), ctx, names, bound);
      node_ptr hi = prefix(cdr(cdr(b)), ctx, names, bound);
      const bool fresh_var = bound.insert(var).second;
      node_ptr body = prefix(car(e), ctx, names, bound);
      if (fresh_var) bound.erase(var);
      return mk(t, body, mk(CONS, mk(node_get_type(car(b)), lo, var), mk(node_get_type(cdr(b)), var, hi)));
    }
    return mk(t, prefix(car(e), ctx, names, bound), prefix(cdr(e), ctx, names, bound));
  }

  node_ptr contextualize(ZelkComponent_ptr t, node_ptr ctx, node_ptr f) const
  {
    // Whole comparisons of the type's parametric port arrays: made element
    // by element under an instance; under an element of an array of
    // instances whose index is not a number (whose sizes may differ), put
    // under it name by name (and made element by element once the index is
    // a number).
    const bool open = has_open_index(norm(ctx));
    if (!open) f = elementwise_in(t, ctx, f);
    // The name resolution of the layer does not read iterative formulas,
    // and it resolves an index that is not a number over the element's
    // range in the largest-size instance, which need not be that of a
    // configuration: both are put under the instance name by name.
    if (ZelkNode_contains_iteratives_nodes(f) || has_open_index(f) || (open && compares_whole_ports(t, f))) {
      std::set<node_ptr> bound;
      std::set<node_ptr> names = interface_names(t);
      // The stuttering rewrite of an asynchronous refinement reads the
      // instance's stutter port.
      if (async()) names.insert(NodeMgr_find_atom(nodes, ZelkComponent_get_stutter_var(instance_type(ctx))));
      return norm(prefix(f, norm(ctx), names, bound));
    }
    node_ptr n = norm(ctx);
    if (node_get_type(n) == ARRAY && !is_num(cdr(n))) {
      if (node_get_type(car(n)) != ATOM) unsupported("an instance of a nested array");
    } else if (open_index(n) != nullptr) {
      unsupported("an instance of a nested array");
    }
    // Every identifier under the instance but the type's constants.
    return norm(ZelkNode_remove_nil_context_from_expr(env, contextualize_subcomp_expr(nodes, t, n, f)));
  }

  // The refining contract's formula under its instance: the normalised
  // guarantee (assumption -> guarantee), or the negated assumption.
  node_ptr sub_formula(node_ptr ref, bool assumption) const
  {
    node_ptr r = norm(ref);
    progress_at(3, env, "get_single_subcomp_po", "Getting sub proof obligation for refined element: '%N'\n", r);
    // A family member s.h[e] is read as the element of the dotted name.
    if (r != nullptr && node_get_type(r) == ARRAY && car(r) != nullptr && node_get_type(car(r)) == DOT &&
        car(car(r)) != nullptr && cdr(car(r)) != nullptr && node_get_type(cdr(car(r))) == ATOM) {
      return member_formula(car(car(r)), NodeMgr_find_atom(nodes, cdr(car(r))), cdr(r), assumption);
    }
    if (r != nullptr && node_get_type(r) == DOT && car(r) != nullptr && cdr(r) != nullptr &&
        node_get_type(cdr(r)) == ARRAY && car(cdr(r)) != nullptr && node_get_type(car(cdr(r))) == ATOM) {
      return member_formula(car(r), NodeMgr_find_atom(nodes, car(cdr(r))), cdr(cdr(r)), assumption);
    }
    if (r == nullptr || node_get_type(r) != DOT || car(r) == nullptr || cdr(r) == nullptr ||
        node_get_type(cdr(r)) != ATOM) {
      unsupported("a refining item that is not an instance's plain contract");
    }
    ZelkComponent_ptr t = sub_type(car(r), true);
    ZelkContract_ptr k = ZelkComponent_get_contract(t, cdr(r));
    node_ptr assume = nullptr;
    node_ptr guarantee = nullptr;
    node_ptr guard = nullptr;
    if (k != nullptr) {
      assume = ZelkContract_get_assumption(k);
      guarantee = ZelkContract_get_guarantee(k);
    } else {
      ParamZelkContract_ptr pk = ZelkComponent_get_param_contract(t, cdr(r));
      // No contract of that name: no formula.
      if (pk == nullptr) {
        progress_at(3, env, "get_single_subcomp_po", "Return value: '%N'\n", nullptr);
        return nullptr;
      }
      if (ParamZelkContract_get_iteration_bound(pk) != nullptr) return family_formula(t, car(r), pk);
      // A guarded contract (not a family): its guarantee binds where its
      // guard holds.
      assume = ParamZelkContract_get_assumption(pk);
      guarantee = ParamZelkContract_get_guarantee(pk);
      guard = ParamZelkContract_get_guard(pk);
      if (guard != nullptr && is_true(norm(guard))) guard = nullptr;
    }
    node_ptr a = expand_defines(t, norm(assume));
    node_ptr g = implies(a, expand_defines(t, norm(guarantee)));
    node_ptr exists = guard != nullptr ? expand_defines(t, norm(guard)) : nullptr;
    if (exists != nullptr) g = implies(exists, g);
    if (async()) {
      // Read at the instance's moving steps. The formula is the instance
      // type's, so the type's stutter variable, ports and definitions are
      // the ones the rewrite knows (which of its symbols change while the
      // instance stutters); rewritten as the parent's, each of them would be
      // unknown, or a definition of the parent of the same name: in an
      // asynchronous chain s[0..n-1] with always (o -> i) refining
      // always (y -> x), the implementation would hold at n = 2.
      // The rewrite has no rule for big_and and big_or (it stops with an
      // internal error): such a formula is checked configuration by
      // configuration, e.g. always (big_or(for 0 <= j < 2, i[j]) -> o).
      if (ZelkNode_contains_iteratives_nodes(a) || ZelkNode_contains_iteratives_nodes(g)) {
        unsupported("an iterative formula in an asynchronous refinement");
      }
      ZelkComponent_ptr moving = instance_type(car(r));
      a = norm(ZelkAsync_rewrite_with_stuttering(moving, a));
      g = norm(ZelkAsync_rewrite_with_stuttering(moving, g));
    }
    // The assumption is violated only where the contract exists.
    node_ptr f = assumption ? (exists != nullptr ? and_(exists, not_(a)) : not_(a)) : g;
    node_ptr out = contextualize(t, car(r), f);
    progress_at(3, env, "get_single_subcomp_po", "Return value: '%N'\n", out);
    return out;
  }

  // The contract family `pk` of type `t` named as a whole under the
  // instance `ctx`: its guarded normalised guarantee, read under the
  // instance with the family's index variable put under it as well, in
  // either mode.
  node_ptr family_formula(ZelkComponent_ptr t, node_ptr ctx, ParamZelkContract_ptr pk) const
  {
    node_ptr f = expand_defines(t, norm(ParamZelkContract_get_guarded_norm_guarantee(pk)));
    if (async()) {
      if (ZelkNode_contains_iteratives_nodes(f)) unsupported("an iterative formula in an asynchronous refinement");
      f = norm(ZelkAsync_rewrite_with_stuttering(instance_type(ctx), f));
    }
    node_ptr out = contextualize(t, ctx, f);
    progress_at(3, env, "get_single_subcomp_po", "Return value: '%N'\n", out);
    return out;
  }

  // Member `index` (an expression of the component) of the contract
  // family `name` of the instance `ctx`: its normalised guarantee where the
  // member exists (its index within the family's bound and the family's
  // guard true, over the instance's parameters), or the violation of its
  // assumption by a member that exists. The family's formulas are put
  // under the instance with its index variable left, which then takes the
  // index.
  node_ptr member_formula(node_ptr ctx, node_ptr name, node_ptr index, bool assumption) const
  {
    ZelkComponent_ptr t = sub_type(ctx, true);
    ParamZelkContract_ptr pk = ZelkComponent_get_param_contract(t, name);
    node_ptr var = pk != nullptr ? ParamZelkContract_get_index_var(pk) : nullptr;
    IterationBound_ptr b = pk != nullptr ? ParamZelkContract_get_iteration_bound(pk) : nullptr;
    node_ptr bound = b != nullptr ? IterationBound_get_self_as_node(b) : nullptr;
    if (var == nullptr || bound == nullptr) unsupported("a refining item that names no contract family of its instance");
    var = NodeMgr_find_atom(nodes, var);
    if (bound_var(bound) == nullptr || NodeMgr_find_atom(nodes, bound_var(bound)) != var) {
      unsupported("a contract family whose bound is of unknown shape");
    }
    std::set<node_ptr> names = interface_names(t);
    auto under = [&](node_ptr e) {
      std::set<node_ptr> bound_vars{var};
      return subst(norm(prefix(e, norm(ctx), names, bound_vars)), var, norm(index));
    };
    node_ptr a = expand_defines(t, norm(ParamZelkContract_get_assumption(pk)));
    node_ptr g = implies(a, expand_defines(t, norm(ParamZelkContract_get_guarantee(pk))));
    if (async()) {
      if (ZelkNode_contains_iteratives_nodes(a) || ZelkNode_contains_iteratives_nodes(g)) {
        unsupported("an iterative formula in an asynchronous refinement");
      }
      ZelkComponent_ptr moving = instance_type(ctx);
      a = norm(ZelkAsync_rewrite_with_stuttering(moving, a));
      g = norm(ZelkAsync_rewrite_with_stuttering(moving, g));
      // The rewrite reads the instance's stutter port.
      names.insert(NodeMgr_find_atom(nodes, ZelkComponent_get_stutter_var(moving)));
    }
    node_ptr lo = car(bound);
    node_ptr hi = cdr(bound);
    node_ptr in_range = and_(under(mk(node_get_type(lo), car(lo), var)), under(mk(node_get_type(hi), var, cdr(hi))));
    node_ptr guard = ParamZelkContract_get_guard(pk);
    node_ptr guarded = guard != nullptr && !is_true(norm(guard)) ? under(norm(guard)) : truth(true);
    node_ptr member = simplify(and_(in_range, guarded));
    node_ptr out = assumption ? and_(member, under(not_(a))) : implies(simplify(guarded), under(g));
    progress_at(3, env, "get_single_subcomp_po", "Return value: '%N'\n", out);
    return out;
  }

  bool async() const { return ZelkComponent_is_async(po.component) && !opt_zelk_use_contract2smv(env); }

  // The type of an instance of the component as the preparation declared it
  // (an element whose index is not a number: the array's first element).
  ZelkComponent_ptr instance_type(node_ptr ctx) const
  {
    node_ptr n = norm(ctx);
    if (node_get_type(n) == ARRAY && !is_num(cdr(n))) n = mk(ARRAY, car(n), num(0));
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(po.spec, po.component, n);
    if (t == nullptr) unsupported("an instance missing from the prepared component");
    return t;
  }

  // The stuttering constraints of the asynchronous composition: at every
  // step some instance that exists moves, and each instance's frame
  // condition, over the instances the preparation declared in the
  // component. Such an instance exists where its
  // index is below the size of its array (and its guard holds). Without
  // that test, an instance that the configuration does not have could be
  // the one that moves: with SUB s : array(n) of Stage for n in 1..2,
  // y := s[0].o and always (next(y) != y) refined by s[i].g, each g
  // being always (next(o) != o), the step where s[0] stutters and s[1]
  // moves would fail the implementation at n = 1.
  // The guard of the parametric SUB of that name as its declaration has it
  // (the preparation declares a guarded SUB as a plain sub-component too,
  // which hides it from ZelkComponent_get_param_subcomp_guard); none when
  // there is no such SUB.
  node_ptr declared_sub_guard(node_ptr name) const
  {
    node_ptr a = NodeMgr_find_atom(nodes, name);
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(po.component)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto d = (node_ptr)Oiter_element(it);
      if (ZelkComponent_get_param_sub_name(po.component, d) == a) return cdr(d);
    }
    return nullptr;
  }

  node_ptr stuttering(node_ptr f) const
  {
    // The lines of the asynchronous composition's own rewrite, on the
    // contract logger.
    const char* op = "ZelkAsync_apply_stuttering";
    OptsHandler_ptr opts = OptsHandler_of(env);
    Logger_ptr logger = Zelk_logger(env);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    if (opt_verbose_level_ge(opts, 3)) Logger_nlog(logger, printer, "\nInput Proof Obligation:\n%N\n", f);
    if (is_false(f)) {
      if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "%s: Output Proof Obligation:\n%N\n", op, f);
      return f;
    }
    node_ptr some = truth(false);
    std::vector<std::pair<node_ptr, node_ptr>> frames;  // instance, its frame condition
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(po.component)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr inst = car((node_ptr)Oiter_element(it));
      node_ptr ctx = norm(inst);
      // The instance's type as the largest-size instance has it, where its
      // parameters size its port arrays: the prepared type frames them at
      // their widest, which the instance the check runs on does not
      // declare (with CONNECTION s[i].k := i + 1 and w : array(k), the
      // frame of s[0] would read s[0].w[1], and the component would be
      // checked configuration by configuration).
      ZelkComponent_ptr t = ZelkSpec_get_subcomponent(po.largest_spec, po.largest, inst);
      if (t == nullptr) unsupported("an instance missing from the largest-size instance");
      node_ptr exists = truth(true);
      node_ptr n = norm(inst);
      node_ptr base = node_get_type(n) == ARRAY ? car(n) : n;
      if (node_get_type(n) == ARRAY && node_get_type(car(n)) == ATOM) {
        node_ptr size = ZelkComponent_get_sub_array_size_node(po.component, car(n));
        if (size != nullptr) exists = simplify(mk(LT, cdr(n), norm(size)));
      }
      // A guarded SUB exists where its guard holds.
      if (base != nullptr && node_get_type(base) == ATOM) {
        node_ptr guard = declared_sub_guard(base);
        if (guard != nullptr && !is_true(guard)) exists = and_(exists, simplify(norm(guard)));
      }
      node_ptr stutter = ZelkComponent_get_stutter_var(t);
      auto under = [&](node_ptr e) {
        return norm(ZelkNode_remove_nil_context_from_expr(env, contextualize_subcomp_expr(nodes, t, ctx, norm(e))));
      };
      some = or_(some, and_(exists, not_(under(stutter))));
      frames.emplace_back(inst, under(ZelkAsync_compute_frame_condition(t)));
    }
    if (!opt_zelk_disable_stutter_constraints(env)) {
      f = and_(f, mk(OP_GLOBAL, some, nullptr));
      if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "One sub-component must not stutter:\n%N\n", some);
    }
    for (const auto& frame : frames) {
      f = and_(f, frame.second);
      if (opt_verbose_level_ge(opts, 2)) {
        Logger_nlog(logger, printer, "Joining frame condition of subcomponent %N:\n%N\n", frame.first, frame.second);
      }
    }
    if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "%s: Output Proof Obligation:\n%N\n", op, f);
    return f;
  }

  struct Item {
    node_ptr ref;
    node_ptr guard;  // none for TRUE
    std::vector<node_ptr> bounds;
  };

  Item item(node_ptr i) const
  {
    Item out{i, nullptr, {}};
    if (i == nullptr || node_get_type(i) != ZELK_REFINEDBY_BODY) return out;
    node_ptr name = car(i);
    if (name != nullptr && node_get_type(name) == CONS) {
      out.guard = norm(cdr(name));
      name = car(name);
    }
    out.ref = name;
    node_ptr b = cdr(i);
    if (b != nullptr) {
      if (node_get_type(b) == CONS && car(b) != nullptr && node_get_type(car(b)) == CONS) {
        for (node_ptr l = b; l != nullptr; l = cdr(l)) out.bounds.push_back(norm(car(l)));
      } else {
        out.bounds.push_back(norm(b));
      }
    }
    return out;
  }

  // An item that names no contract gives nothing to the conjunction.
  node_ptr or_true(node_ptr f) const { return f != nullptr ? f : truth(true); }

  // The guarantees of every instance of an item.
  node_ptr guarantee(node_ptr i) const
  {
    progress_at(3, env, "zpr_get_subcomp_po", "input value: '%N'\n", i);
    const Item it = item(i);
    node_ptr f = or_true(sub_formula(it.ref, false));
    if (it.guard != nullptr) f = implies(it.guard, f);
    for (size_t k = it.bounds.size(); k-- > 0;) f = mk(ZELK_BIG_AND, f, it.bounds[k]);
    progress_at(3, env, "zpr_get_subcomp_po", "Return value: '%N'\n", f);
    return f;
  }

  node_ptr fresh_index() const
  {
    // The component's table (its fresh names are new in the whole run, so
    // they do not meet the renamed index variables of the specification
    // either).
    SymbTable_ptr table = ZelkComponent_get_symb_table(po.component);
    if (table != nullptr) {
      node_ptr n = SymbTable_get_fresh_symbol_name(table, "__index_");
      if (n != nullptr && node_get_type(n) == DOT) n = cdr(n);
      if (n != nullptr) return NodeMgr_find_atom(nodes, n);
    }
    for (;;) {
      const std::string name = "__index_" + std::to_string(fresh++);
      node_ptr a = Zelk_atom(env, name.c_str());
      if (table == nullptr || !SymbTable_is_symbol_declared(table, a)) return a;
    }
  }

  // The violation of the item's assumption by one of its instances, the
  // other instances giving their guarantees. Over several bounds the
  // instances are the tuples of their index variables (a later bound may
  // read the earlier variables); tuples that name the same contract are one
  // instance, as they are in the plain refinement.
  node_ptr env_part(node_ptr i) const
  {
    progress_at(3, env, "zpr_get_subcomp_env_ppo", "input value: '%N'\n", i);
    node_ptr out = env_part_of(i);
    progress_at(3, env, "zpr_get_subcomp_env_ppo", "Return value: '%N'\n", out);
    return out;
  }
  node_ptr env_part_of(node_ptr i) const
  {
    const Item it = item(i);
    if (it.bounds.empty()) {
      node_ptr w = or_true(sub_formula(it.ref, true));
      // The guard is conjoined, not made a premise: an item whose guard is
      // false does not refine, so its assumption cannot be violated there
      // (with guard -> violation, REFINEDBY t.g if (n > 1) would fail its
      // environment obligation at n = 1 for any satisfiable assumption of
      // the contract).
      return it.guard != nullptr ? and_(it.guard, w) : w;
    }
    std::vector<node_ptr> ts;
    std::vector<node_ptr> us;
    for (node_ptr b : it.bounds) {
      node_ptr v = Rw::bound_var(b);
      if (v == nullptr || node_get_type(v) != ATOM) unsupported("an iteration bound of unknown shape");
      ts.push_back(NodeMgr_find_atom(nodes, v));
      us.push_back(fresh_index());
    }
    auto to_u = [&](node_ptr e) {
      for (size_t k = 0; k < ts.size(); ++k) e = subst(e, ts[k], us[k]);
      return e;
    };
    // The two tuples name different contracts where some index of the
    // reference differs.
    std::vector<node_ptr> idx_t;
    std::vector<node_ptr> idx_u;
    node_ptr ref = norm(it.ref);
    node_ptr shape_t = shape(ref, &idx_t);
    node_ptr shape_u = shape(to_u(ref), &idx_u);
    if (shape_t != shape_u || idx_t.size() != idx_u.size()) unsupported("a refining item of unknown shape");
    node_ptr differ = truth(false);
    for (size_t k = 0; k < idx_t.size(); ++k) differ = or_(differ, simplify(mk(NOTEQUAL, idx_t[k], idx_u[k])));
    node_ptr g_t = it.guard != nullptr ? it.guard : truth(true);
    node_ptr v = implies(differ, implies(to_u(g_t), to_u(or_true(sub_formula(it.ref, false)))));
    // The other instances range over the item's own bound, its
    // comparisons as written: an inclusive upper end keeps the instance at
    // that end (s[i].g for 0 <= i <= n - 1, where s[n - 2] reads s[n - 1]).
    for (size_t k = it.bounds.size(); k-- > 0;) v = mk(ZELK_BIG_AND, v, to_u(it.bounds[k]));
    node_ptr w = and_(and_(g_t, or_true(sub_formula(it.ref, true))), v);
    for (size_t k = it.bounds.size(); k-- > 0;) w = mk(ZELK_BIG_OR, w, it.bounds[k]);
    return w;
  }

  /* -------------------------------------------------------- the clause */

  struct Head {
    node_ptr name;
    bool family = false;
    node_ptr guard = nullptr;
    node_ptr bound = nullptr;
    node_ptr assumption = nullptr;
    node_ptr norm_guarantee = nullptr;
  };

  Head head(node_ptr header) const
  {
    Head h;
    ZelkComponent_ptr c = po.component;
    h.name = header != nullptr && node_get_type(header) == CONS ? car(header) : header;
    ZelkContract_ptr plain = node_get_type(header) == CONS ? nullptr : ZelkComponent_get_contract(c, header);
    if (plain != nullptr) {
      h.assumption = expand_defines(c, norm(ZelkContract_get_assumption(plain)));
      h.norm_guarantee = implies(h.assumption, expand_defines(c, norm(ZelkContract_get_guarantee(plain))));
      return h;
    }
    ParamZelkContract_ptr k = ZelkComponent_get_param_contract(c, h.name);
    if (k == nullptr) unsupported("a refined contract that is not declared");
    h.family = true;
    h.assumption = expand_defines(c, norm(ParamZelkContract_get_assumption(k)));
    h.norm_guarantee = implies(h.assumption, expand_defines(c, norm(ParamZelkContract_get_guarantee(k))));
    h.guard = norm(ParamZelkContract_get_guard(k));
    if (h.guard != nullptr && is_true(h.guard)) h.guard = nullptr;
    IterationBound_ptr kb = ParamZelkContract_get_iteration_bound(k);
    h.bound = ParamZelkContract_get_index_var(k) != nullptr && kb != nullptr ? norm(IterationBound_get_self_as_node(kb))
                                                                             : nullptr;
    if (node_get_type(header) == CONS) {
      // The clause's own header: its guard and bound are those the
      // refinement is stated for.
      node_ptr rest = cdr(header);
      node_ptr g = rest != nullptr && car(rest) != nullptr ? norm(cdr(car(rest))) : nullptr;
      h.guard = g != nullptr && !is_true(g) ? g : nullptr;
      h.bound = rest != nullptr ? norm(cdr(rest)) : nullptr;
    }
    return h;
  }

  // A violation over the contract's family: some member of its bound, under
  // the guard. A guard that reads the family's index variable goes inside
  // the disjunction: outside it the variable is free, and the obligation
  // of CONTRACT f[i] (for all i, 0 <= i < k) if i != 1 names an undeclared i.
  node_ptr over_family(const Head& h, node_ptr q) const
  {
    progress_at(3, env, "zpr_add_int_pcontract", "input value: '%N'\n", q);
    node_ptr var = h.bound != nullptr ? bound_var(h.bound) : nullptr;
    bool guard_reads_index = false;
    if (h.guard != nullptr && var != nullptr && node_get_type(var) == ATOM) {
      std::vector<node_ptr> ids;
      std::set<node_ptr> seen;
      identifiers(h.guard, &ids, &seen);
      guard_reads_index = seen.count(NodeMgr_find_atom(nodes, var)) != 0;
    }
    if (h.guard != nullptr && guard_reads_index) q = and_(h.guard, q);
    if (h.bound != nullptr && !is_const_bool(q)) q = mk(ZELK_BIG_OR, q, h.bound);
    if (h.guard != nullptr && !guard_reads_index) q = and_(h.guard, q);
    progress_at(3, env, "zpr_add_int_pcontract", "Return value: '%N'\n", q);
    return q;
  }

  // The last index of each level of a port array as the largest-size
  // instance declares it: of the component's own port (no context) or of
  // the port of the instance's type; -1 for a level without a number.
  std::vector<long> declared_levels(node_ptr ctx, node_ptr name, std::vector<long>* firsts = nullptr) const
  {
    std::vector<long> out;
    ZelkComponent_ptr in_largest = po.largest;
    if (ctx != nullptr) {
      node_ptr type = po.largest_spec != nullptr ? ZelkComponent_get_sub_type_name(po.largest, norm(ctx)) : nullptr;
      in_largest = type != nullptr ? ZelkSpec_get_component(po.largest_spec, type) : nullptr;
    }
    if (in_largest == nullptr) return out;
    node_ptr type = ZelkComponent_get_var_type(in_largest, name);
    while (type != nullptr) {
      if (node_get_type(type) == NON_CONTINUOUS) {
        type = car(type);
        continue;
      }
      if (node_get_type(type) != ARRAY_TYPE) break;
      node_ptr r = car(type);
      out.push_back(r != nullptr && node_get_type(r) == TWODOTS && is_num(cdr(r)) ? node_get_int(cdr(r)) : -1);
      long first = 0;
      const bool known = r != nullptr && node_get_type(r) == TWODOTS && const_int(car(r), &first);
      if (firsts != nullptr) firsts->push_back(known ? first : LONG_MAX);
      type = cdr(type);
    }
    return out;
  }

  // The instances of the component's sub-components that may exist (every
  // element of an array of them up to its largest size), with their types.
  std::vector<std::pair<node_ptr, ZelkComponent_ptr>> instances() const
  {
    ZelkComponent_ptr c = po.component;
    std::vector<std::pair<node_ptr, ZelkComponent_ptr>> out;
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      node_ptr name = ZelkComponent_get_param_sub_name(c, d);
      ZelkComponent_ptr t = sub_type(name, true);
      node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
      if (size == nullptr) {
        out.emplace_back(name, t);
        continue;
      }
      for (long v = 0; v < values(size).back(); ++v) out.emplace_back(mk(ARRAY, name, num(v)), t);
    }
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = sub_type(car(d), false);
      if (t != nullptr) out.emplace_back(norm(car(d)), t);
    }
    return out;
  }

  // The largest last index each level of each port array of the
  // sub-components' types takes, over every instance and configuration
  // (read through the connections that set the instances' parameters);
  // false when the largest-size instance declares some level smaller.
  bool size_needs(std::vector<ZelkParamSizeWidening>* needs) const
  {
    bool enough = true;
    for (const auto& [ctx, t] : instances()) {
      if (t == nullptr) continue;
      for (Oiter it = Olist_first(ZelkComponent_get_param_ports(t)); !Oiter_is_end(it); it = Oiter_next(it)) {
        node_ptr decl = port_decl((node_ptr)Oiter_element(it));
        node_ptr name = NodeMgr_find_atom(nodes, car(decl));
        std::vector<long> declared_first;
        const std::vector<long> declared = declared_levels(ctx, name, &declared_first);
        const std::vector<std::pair<node_ptr, node_ptr>> levels = index_ranges(decl);
        std::vector<long> want, want_first;
        for (size_t l = 0; l < levels.size(); ++l) {
          std::set<node_ptr> bound;
          node_ptr e = simplify(driven(prefix(levels[l].second, ctx, interface_names(t), bound)));
          const long last = values(e).back();
          want.push_back(last);
          if (l >= declared.size() || declared[l] < last) enough = false;
          std::set<node_ptr> bound_first;
          node_ptr f = simplify(driven(prefix(levels[l].first, ctx, interface_names(t), bound_first)));
          const long first = values(f).front();
          want_first.push_back(first);
          if (l >= declared_first.size() || declared_first[l] > first) enough = false;
        }
        node_ptr type = NodeMgr_find_atom(nodes, ZelkComponent_get_name(t));
        bool merged = false;
        for (ZelkParamSizeWidening& w : *needs) {
          if (w.type != type || w.port != name) continue;
          for (size_t l = 0; l < want.size() && l < w.last.size(); ++l) w.last[l] = std::max(w.last[l], want[l]);
          for (size_t l = 0; l < want_first.size() && l < w.first.size(); ++l)
            w.first[l] = std::min(w.first[l], want_first[l]);
          merged = true;
        }
        if (!merged) needs->push_back({type, name, want, want_first});
      }
    }
    return enough;
  }

  // The size of every array of sub-components and every port array of the
  // component, and of its sub-components under each instance, is largest
  // with the largest values.
  void check_sizes() const
  {
    ZelkComponent_ptr c = po.component;
    auto largest_ok = [&](node_ptr size) {
      if (size == nullptr) return;
      node_ptr e = simplify(norm(size));
      if (is_num(e)) return;
      const std::vector<long> vals = values(e);
      node_ptr at = eval(e, po.largest_values);
      if (!is_num(at) || node_get_int(at) < vals.back()) unsupported("a size that the largest values do not maximise");
    };
    auto ports = [&](ZelkComponent_ptr t, node_ptr ctx) {
      for (Oiter it = Olist_first(ZelkComponent_get_param_ports(t)); !Oiter_is_end(it); it = Oiter_next(it)) {
        node_ptr port = car((node_ptr)Oiter_element(it));
        node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
        // The levels of a port of the component itself, and of a port of
        // a sub-component's type, may have been given their largest sizes
        // over the configurations.
        std::vector<long> declared_first;
        const std::vector<long> declared_last = declared_levels(ctx, NodeMgr_find_atom(nodes, car(decl)), &declared_first);
        // Every level's size: the ends of each level's range.
        size_t level = 0;
        for (const auto& [first, last] : index_ranges(decl)) {
          const long declared = level < declared_last.size() ? declared_last[level] : -1;
          const long declared_lo = level < declared_first.size() ? declared_first[level] : LONG_MAX;
          ++level;
          for (node_ptr end : {first, last}) {
            std::set<node_ptr> bound;
            // The instances' parameters read through the connections that set them.
            node_ptr e = driven(ctx == nullptr ? end : prefix(end, ctx, interface_names(t), bound));
            if (end == first) {
              // A lower end that the largest values do not make smallest
              // leaves elements out of the instance, unless the instance
              // declares the level from an index at most the smallest.
              if (!is_num(simplify(e)) && declared_lo != LONG_MAX && declared_lo <= values(simplify(e)).front()) {
                continue;
              }
              node_ptr at = eval(simplify(e), po.largest_values);
              if (!is_num(simplify(e)) && (!is_num(at) || node_get_int(at) > values(simplify(e)).front())) {
                unsupported("a size that the largest values do not maximise");
              }
              continue;
            }
            if (declared >= 0 && !is_num(simplify(e)) && declared >= values(simplify(e)).back()) {
              continue;
            }
            largest_ok(e);
          }
        }
      }
    };
    ports(c, nullptr);
    check_ranges();
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      node_ptr name = ZelkComponent_get_param_sub_name(c, d);
      ZelkComponent_ptr t = sub_type(name, true);
      node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
      if (size == nullptr) {
        ports(t, name);
        continue;
      }
      // The instance is made with the largest size of every array of
      // sub-components (not only with the largest values).
      bool all = true;
      for (long v = 0; v < values(size).back() && all; ++v) {
        all = ZelkComponent_get_sub_type_name(po.largest, norm(mk(ARRAY, NodeMgr_find_atom(nodes, name), num(v)))) != nullptr;
      }
      if (!all) largest_ok(size);
      for (long v = 0; v < values(size).back(); ++v) ports(t, mk(ARRAY, name, num(v)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = sub_type(car(d), false);
      if (t != nullptr) ports(t, norm(car(d)));
    }
  }

  // An expression over parameters with the parameters of instances that
  // connections set replaced by what sets them.
  node_ptr driven(node_ptr e) const
  {
    return simplify(norm(ZelkComponent_apply_connection(po.component, resolve_indexes(apply_connections(e)))));
  }

  // The smallest and largest value of a declared finite integer type (a
  // range or an enumeration of numbers, below its array levels); false for
  // any other type.
  static bool numeric_bounds(node_ptr type, long* lo, long* hi)
  {
    while (type != nullptr && (node_get_type(type) == NON_CONTINUOUS || node_get_type(type) == ARRAY_TYPE)) {
      type = node_get_type(type) == NON_CONTINUOUS ? car(type) : cdr(type);
    }
    if (type == nullptr) return false;
    if (node_get_type(type) == TWODOTS) {
      if (!is_num(car(type)) || !is_num(cdr(type))) return false;
      *lo = node_get_int(car(type));
      *hi = node_get_int(cdr(type));
      return true;
    }
    if (node_get_type(type) != SCALAR) return false;
    bool any = false;
    for (node_ptr l = car(type); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
      node_ptr v = node_get_type(l) == CONS ? car(l) : l;
      if (!is_num(v)) return false;
      const long x = node_get_int(v);
      *lo = any ? std::min(*lo, x) : x;
      *hi = any ? std::max(*hi, x) : x;
      any = true;
    }
    return any;
  }

  // The declared range of every parametric-range port of the problem, as
  // the largest-size instance has it, holds every value a configuration
  // allows: its lower end is at most the smallest and its upper end at
  // least the largest lower and upper end over the configurations (not so
  // for a lower end such as n - 1 with the largest values). Gives, per port
  // of a component type, the range that holds them over every instance of
  // the problem; false when a declared range is narrower.
  bool range_needs(std::vector<ZelkParamRangeWidening>* needs) const
  {
    ZelkComponent_ptr c = po.component;
    bool enough = true;
    auto need = [&](ZelkComponent_ptr t, node_ptr port, long lo, long hi) {
      node_ptr type = NodeMgr_find_atom(nodes, ZelkComponent_get_name(t));
      for (ZelkParamRangeWidening& w : *needs) {
        if (w.type == type && w.port == port) {
          w.lo = std::min(w.lo, lo);
          w.hi = std::max(w.hi, hi);
          return;
        }
      }
      needs->push_back({type, port, lo, hi});
    };
    auto covers = [&](ZelkComponent_ptr t, node_ptr ctx) {
      ZelkComponent_ptr in_largest = nullptr;
      for (Oiter it = Olist_first(ZelkComponent_get_param_ports(t)); !Oiter_is_end(it); it = Oiter_next(it)) {
        node_ptr decl = port_decl((node_ptr)Oiter_element(it));
        node_ptr r = decl_range(decl);
        if (r == nullptr) continue;
        if (in_largest == nullptr) {
          in_largest = po.largest;
          if (ctx != nullptr) {
            node_ptr type = ZelkComponent_get_sub_type_name(po.largest, norm(ctx));
            in_largest = type != nullptr && po.largest_spec != nullptr ? ZelkSpec_get_component(po.largest_spec, type)
                                                                       : nullptr;
            if (in_largest == nullptr) unsupported("an instance missing from the largest-size instance");
          }
        }
        node_ptr name = NodeMgr_find_atom(nodes, car(decl));
        long lo = 0;
        long hi = 0;
        if (!numeric_bounds(ZelkComponent_get_var_type(in_largest, name), &lo, &hi)) {
          unsupported("a port range that the largest-size instance does not declare");
        }
        long want[2];
        for (int end = 0; end < 2; ++end) {
          node_ptr e = norm(end == 0 ? car(r) : cdr(r));
          if (ctx != nullptr) e = contextualize(t, ctx, e);
          const std::vector<long> vals = values(driven(e));
          want[end] = end == 0 ? vals.front() : vals.back();
        }
        if (lo > want[0] || hi < want[1]) enough = false;
        need(t, name, want[0], want[1]);
      }
    };
    covers(c, nullptr);
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      node_ptr name = ZelkComponent_get_param_sub_name(c, d);
      ZelkComponent_ptr t = sub_type(name, true);
      node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
      if (size == nullptr) {
        covers(t, name);
        continue;
      }
      for (long v = 0; v < values(simplify(norm(size))).back(); ++v) covers(t, mk(ARRAY, norm(name), num(v)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr d = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = sub_type(car(d), false);
      if (t != nullptr) covers(t, norm(car(d)));
    }
    return enough;
  }
  void check_ranges() const
  {
    std::vector<ZelkParamRangeWidening> needs;
    if (!range_needs(&needs)) unsupported("a port range that the largest values do not widen");
  }

  // A formula of the component's behaviour, as the model of the
  // largest-size instance is to read it: definitions replaced by their
  // bodies, iterative formulas expanded, what parametric connections drive
  // replaced by the if-then-else over them (the instance has none of them)
  // and parametric indexes resolved.
  node_ptr model_formula(node_ptr f) const
  {
    f = elementwise(expand(widened(expand_defines(po.component, norm(f)))));
    node_ptr g = resolve_indexes(expand(apply_connections(f)));
    for (int round = 0;; ++round) {
      node_ptr h = widened(expand_defines(po.component, g));
      if (h == g) return compared_by_elements(g);
      if (round == 16) unsupported("definitions and connections nested too deeply");
      g = resolve_indexes(expand(apply_connections(expand(h))));
    }
  }

  // Whether the type reads a parameter of the component.
  bool reads_parameter(node_ptr e) const
  {
    if (e == nullptr) return false;
    const int t = node_get_type(e);
    if (t == ATOM) return ZelkComponent_is_symbol_parameter(po.component, NodeMgr_find_atom(nodes, e));
    if (t == DOT) return true;
    if (is_leaf(e)) return false;
    return reads_parameter(car(e)) || reads_parameter(cdr(e));
  }

  // The behaviour of the largest-size instance, whose formulas were
  // instantiated with the largest values, replaced by the component's own
  // behaviour formulas read for every configuration (model_formula). The
  // variables of the behaviour must not have types that read parameters.
  void rewrite_behaviour() const
  {
    if (!ZelkComponent_has_behaviour(po.component)) {
      rewrite_whole_array_reads();
      return;
    }
    if (!ZelkComponent_has_behaviour(po.largest)) unsupported("a behaviour missing from the largest-size instance");
    // The variables as declared (the parametric component is not compiled
    // completely).
    // A variable whose range reads parameters has in the instance the range
    // that holds every configuration's (see ZelkParamRefinement_variable_ranges),
    // and an invariant keeps it in its configuration's range.
    HrcNode_ptr behaviour = ZelkComponent_get_behaviour(po.component);
    std::vector<node_ptr> ranges;
    for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      if (entry == nullptr || !reads_parameter(cdr(entry))) continue;
      node_ptr wide = widened_type(cdr(entry));
      if (wide == nullptr) unsupported("a behaviour variable whose type reads parameters");
      node_ptr w = NodeMgr_find_atom(nodes, car(entry));
      if (!type_holds(ZelkComponent_get_var_type(po.largest, w), wide)) {
        unsupported("a behaviour variable whose range the largest-size instance does not hold");
      }
      // The elements a configuration does not have are read by no formula
      // of it, unless the array is read as a whole.
      const int depth = array_depth(wide);
      if (depth > 0 && reads_whole_array(w, depth)) unsupported("a behaviour variable array read as a whole");
      node_ptr inv = type_invariant(w, cdr(entry));
      if (!is_true(inv)) ranges.push_back(inv);
    }
    // Words of several widths are read over the largest width by the
    // formulas that the instance and the obligations read rewritten (see
    // Word); the others must not read them.
    if (!varying_words().empty()) {
      ZelkComponent_ptr c = po.component;
      for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (ParamZelkConnection_ptr)Oiter_element(it);
        if (reads_varying_word(k->lhs) || reads_varying_word(k->rhs) || reads_varying_word(k->guard)) {
          unsupported("a parametric connection that reads a word of several widths");
        }
      }
      for (Oiter it = Olist_first(ZelkComponent_get_ltlspec_ref_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        if (reads_varying_word((node_ptr)Oiter_element(it))) unsupported("a property that reads a word of several widths");
      }
    }
    struct Formulas {
      std::vector<node_ptr> all;
      size_t at = 0;
    };
    // Formulas TRUE are not written, so the instance does not have them.
    auto collect = [](ZelkComponent_ptr, node_ptr f, void* data) {
      if (f != nullptr && node_get_type(f) != TRUEEXP) static_cast<Formulas*>(data)->all.push_back(f);
      return f;
    };
    Formulas mine;
    Formulas theirs;
    ZelkComponent_apply_to_behaviours(po.component, collect, &mine);
    ZelkComponent_apply_to_behaviours(po.largest, collect, &theirs);
    if (mine.all.size() != theirs.all.size()) unsupported("a behaviour that the largest-size instance does not keep");
    for (node_ptr& f : mine.all) f = model_formula(f);
    ZelkComponent_apply_to_behaviours(
        po.largest,
        [](ZelkComponent_ptr, node_ptr f, void* data) {
          auto* fs = static_cast<Formulas*>(data);
          return f == nullptr || node_get_type(f) == TRUEEXP ? f : fs->all[fs->at++];
        },
        &mine);
    // The invariants read words over the largest width already.
    words_read = true;
    for (node_ptr r : ranges) ZelkComponent_add_invar(po.largest, model_formula(r));
    words_read = false;
    rewrite_whole_array_reads();
  }

  // The integer a declared type end stands for: a number, or a negated
  // number (the reader makes -3 of a range end a negation).
  static bool const_int(node_ptr n, long* v)
  {
    if (n == nullptr) return false;
    if (node_get_type(n) == NUMBER) {
      *v = node_get_int(n);
      return true;
    }
    if (node_get_type(n) == UMINUS && cdr(n) == nullptr && const_int(car(n), v)) {
      *v = -*v;
      return true;
    }
    return false;
  }

  // The smallest and largest value an end expression takes over the
  // configurations; false when some configuration gives it none.
  bool end_values(node_ptr e, long* lo, long* hi) const
  {
    try {
      const std::vector<long> v = values(norm(e));
      *lo = v.front();
      *hi = v.back();
    } catch (const ZelkParamRefinementUnsupported&) {
      return false;
    }
    return true;
  }

  // The type a behaviour variable whose type reads parameters has in the
  // largest-size instance, one that holds every value each configuration's
  // type has: a range from the smallest lower to the largest upper end; an
  // enumeration of every value its elements take; an array over every index
  // a configuration has, of such an element type; a word of the largest
  // width any configuration gives it (the variable itself: its formulas
  // are read over that width, see Word). Null where there is none (an
  // element of an array, or of a word array, whose width differs between
  // configurations).
  node_ptr widened_type(node_ptr type, bool top = true) const
  {
    if (type == nullptr || !reads_parameter(type)) return type;
    const int t = node_get_type(type);
    switch (t) {
      case NON_CONTINUOUS: {
        node_ptr inner = widened_type(car(type), top);
        return inner == nullptr ? nullptr : mk(NON_CONTINUOUS, inner, nullptr);
      }
      case TWODOTS: {
        long lo = 0, hi = 0, lo2 = 0, hi2 = 0;
        if (!end_values(car(type), &lo, &hi2) || !end_values(cdr(type), &lo2, &hi) || lo > hi) return nullptr;
        return mk(TWODOTS, num(lo), num(hi));
      }
      case SCALAR: {
        std::set<long> numbers;
        std::vector<node_ptr> others;
        for (node_ptr l = car(type); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
          node_ptr v = node_get_type(l) == CONS ? car(l) : l;
          long x = 0;
          if (const_int(v, &x)) {
            numbers.insert(x);
          } else if (reads_parameter(v)) {
            try {
              for (long y : values(norm(v))) numbers.insert(y);
            } catch (const ZelkParamRefinementUnsupported&) {
              return nullptr;
            }
          } else if (std::find(others.begin(), others.end(), NodeMgr_find_atom(nodes, v)) == others.end()) {
            others.push_back(NodeMgr_find_atom(nodes, v));
          }
        }
        if ((long)numbers.size() > kMaxRange) return nullptr;
        // Built as the reader builds an enumeration (last value first).
        node_ptr list = nullptr;
        for (node_ptr o : others) list = NodeMgr_cons(nodes, o, list);
        for (long x : numbers) list = NodeMgr_cons(nodes, NodeMgr_find_atom(nodes, num(x)), list);
        return list == nullptr ? nullptr : mk(SCALAR, list, nullptr);
      }
      case ARRAY_TYPE: {
        node_ptr r = car(type);
        if (r == nullptr || node_get_type(r) != TWODOTS) return nullptr;
        long lo = 0, hi = 0, lo2 = 0, hi2 = 0;
        if (!end_values(car(r), &lo, &hi2) || !end_values(cdr(r), &lo2, &hi) || lo > hi || hi - lo > kMaxRange) {
          return nullptr;
        }
        node_ptr inner = widened_type(cdr(type), false);
        return inner == nullptr ? nullptr : mk(ARRAY_TYPE, mk(TWODOTS, num(lo), num(hi)), inner);
      }
      case UNSIGNED_WORD:
      case SIGNED_WORD:
      case WORDARRAY_TYPE: {
        long lo = 0, hi = 0;
        if (!end_values(car(type), &lo, &hi) || lo < 1) return nullptr;
        // A word variable of several widths is declared with the largest
        // (see Word); not so an element of an array or of a word array.
        if (lo != hi && (!top || t == WORDARRAY_TYPE)) return nullptr;
        if (lo != hi) return mk(t, num(hi), cdr(type));
        node_ptr inner = t == WORDARRAY_TYPE ? widened_type(cdr(type)) : cdr(type);
        if (t == WORDARRAY_TYPE && inner == nullptr) return nullptr;
        return mk(t, num(lo), inner);
      }
      default:
        return nullptr;
    }
  }

  // The numbers and the other constants of a finite declared type (a range
  // or an enumeration); false for any other type.
  static bool finite_values(node_ptr type, std::set<long>* numbers, std::set<node_ptr>* others)
  {
    if (type == nullptr) return false;
    if (node_get_type(type) == TWODOTS) {
      long lo = 0, hi = 0;
      if (!const_int(car(type), &lo) || !const_int(cdr(type), &hi) || hi - lo > kMaxRange) return false;
      for (long x = lo; x <= hi; ++x) numbers->insert(x);
      return true;
    }
    if (node_get_type(type) != SCALAR) return false;
    for (node_ptr l = car(type); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
      node_ptr v = node_get_type(l) == CONS ? car(l) : l;
      long x = 0;
      if (const_int(v, &x)) numbers->insert(x);
      else others->insert(v);
    }
    return true;
  }

  // Whether the type declared in the largest-size instance holds every
  // value of the widened type (arrays: the same indexes, element types
  // that hold).
  bool type_holds(node_ptr declared, node_ptr wide) const
  {
    while (declared != nullptr && node_get_type(declared) == NON_CONTINUOUS) declared = car(declared);
    while (wide != nullptr && node_get_type(wide) == NON_CONTINUOUS) wide = car(wide);
    if (declared == nullptr || wide == nullptr) return false;
    const int t = node_get_type(wide);
    if (t == TWODOTS || t == SCALAR) {
      std::set<long> dn, wn;
      std::set<node_ptr> dothers, wothers;
      if (!finite_values(declared, &dn, &dothers) || !finite_values(wide, &wn, &wothers)) return false;
      std::set<node_ptr> dnorm;
      for (node_ptr o : dothers) dnorm.insert(NodeMgr_find_atom(nodes, o));
      for (long x : wn) {
        if (dn.count(x) == 0) return false;
      }
      for (node_ptr o : wothers) {
        if (dnorm.count(NodeMgr_find_atom(nodes, o)) == 0) return false;
      }
      return true;
    }
    if (node_get_type(declared) != t) return false;
    long a = 0, b = 0, c = 0, d = 0;
    if (t == ARRAY_TYPE) {
      node_ptr dr = car(declared);
      node_ptr wr = car(wide);
      if (dr == nullptr || node_get_type(dr) != TWODOTS || !const_int(car(dr), &a) || !const_int(cdr(dr), &b) ||
          !const_int(car(wr), &c) || !const_int(cdr(wr), &d) || a != c || b != d) {
        return false;
      }
      return type_holds(cdr(declared), cdr(wide));
    }
    if (t == UNSIGNED_WORD || t == SIGNED_WORD || t == WORDARRAY_TYPE) {
      if (!const_int(car(declared), &a) || !const_int(car(wide), &c) || a != c) return false;
      return t != WORDARRAY_TYPE || type_holds(cdr(declared), cdr(wide));
    }
    // A type that reads no parameter (an element type): the same type.
    std::function<bool(node_ptr, node_ptr)> same = [&](node_ptr x, node_ptr y) -> bool {
      if (x == y) return true;
      if (x == nullptr || y == nullptr || node_get_type(x) != node_get_type(y)) return false;
      if (is_leaf(x)) return NodeMgr_find_atom(nodes, x) == NodeMgr_find_atom(nodes, y);
      return same(car(x), car(y)) && same(cdr(x), cdr(y));
    };
    return same(declared, wide);
  }

  // The number of array levels of a type.
  static int array_depth(node_ptr type)
  {
    int d = 0;
    while (type != nullptr && (node_get_type(type) == NON_CONTINUOUS || node_get_type(type) == ARRAY_TYPE)) {
      if (node_get_type(type) == ARRAY_TYPE) ++d;
      type = node_get_type(type) == NON_CONTINUOUS ? car(type) : cdr(type);
    }
    return d;
  }

  // Keeps a variable of a parametric type in its configuration's values,
  // over the parameters: its range, its enumeration, and for an array each
  // element up to the configuration's upper index in the element type.
  node_ptr type_invariant(node_ptr x, node_ptr type) const
  {
    if (type == nullptr || !reads_parameter(type)) return truth(true);
    switch (node_get_type(type)) {
      case NON_CONTINUOUS:
        return type_invariant(x, car(type));
      case TWODOTS:
        return and_(simplify(mk(GE, x, norm(car(type)))), simplify(mk(LE, x, norm(cdr(type)))));
      case SCALAR: {
        node_ptr any = truth(false);
        for (node_ptr l = car(type); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
          node_ptr v = node_get_type(l) == CONS ? car(l) : l;
          any = or_(any, simplify(mk(EQUAL, x, norm(v))));
        }
        return any;
      }
      case UNSIGNED_WORD:
      case SIGNED_WORD: {
        // The high bits of a word of several widths extend its
        // configuration's.
        Word w;
        if (!word_width(type, &w)) return truth(true);
        node_ptr all = truth(true);
        for (long v : w.widths) {
          if (v >= w.max) continue;
          node_ptr same = mk(EQUAL, x, extended(x, v, w.max, w.is_signed));
          all = and_(all, implies(simplify(mk(EQUAL, w.width, num(v))), same));
        }
        return all;
      }
      case ARRAY_TYPE: {
        node_ptr r = car(type);
        if (!reads_parameter(cdr(type))) return truth(true);
        long lo = 0, hi = 0, lo2 = 0, hi2 = 0;
        if (!end_values(car(r), &lo, &hi2) || !end_values(cdr(r), &lo2, &hi)) {
          unsupported("a behaviour variable whose type reads parameters");
        }
        node_ptr all = truth(true);
        for (long i = lo; i <= hi; ++i) {
          // Only the upper end is tested: an element below a configuration's
          // lower end is read by none of its formulas, and keeping it in
          // the element type leaves the others free.
          node_ptr has = simplify(mk(LE, num(i), norm(cdr(r))));
          if (is_false(has)) continue;
          all = and_(all, implies(has, type_invariant(norm(mk(ARRAY, x, num(i))), cdr(type))));
        }
        return all;
      }
      default:
        return truth(true);
    }
  }

  /* ------------------------------------ parametric arrays read whole */

  // The declared type (without NON_CONTINUOUS) of every behaviour variable
  // that is an array whose type reads parameters.
  mutable std::map<node_ptr, node_ptr> array_vars;
  mutable bool array_vars_known = false;
  const std::map<node_ptr, node_ptr>& parametric_arrays() const
  {
    if (array_vars_known) return array_vars;
    array_vars_known = true;
    if (!ZelkComponent_has_behaviour(po.component)) return array_vars;
    HrcNode_ptr behaviour = ZelkComponent_get_behaviour(po.component);
    for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      if (entry == nullptr || !reads_parameter(cdr(entry))) continue;
      node_ptr t = strip_continuity(cdr(entry));
      if (t != nullptr && node_get_type(t) == ARRAY_TYPE) array_vars[NodeMgr_find_atom(nodes, car(entry))] = t;
    }
    return array_vars;
  }
  static node_ptr strip_continuity(node_ptr t)
  {
    while (t != nullptr && node_get_type(t) == NON_CONTINUOUS) t = car(t);
    return t;
  }

  // The type of a port array of `t` whose size reads parameters, in t's
  // own names: one ARRAY_TYPE per level with its first and last index;
  // null for any other name.
  node_ptr own_port_array_type(ZelkComponent_ptr t, node_ptr name) const
  {
    node_ptr pp = ZelkComponent_get_param_port(t, name);
    if (pp == nullptr) return nullptr;
    node_ptr decl = port_decl(pp);
    std::vector<std::pair<node_ptr, node_ptr>> levels;
    try {
      levels = index_ranges(decl);
    } catch (const ZelkParamRefinementUnsupported&) {
      return nullptr;
    }
    node_ptr type = cdr(decl);
    for (size_t k = 0; k < levels.size(); ++k) type = cdr(strip_continuity(type));
    bool parametric = false;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
      parametric = parametric || !is_num(simplify(level->first)) || !is_num(simplify(level->second));
      type = mk(ARRAY_TYPE, mk(TWODOTS, level->first, level->second), type);
    }
    return parametric ? type : nullptr;
  }

  // The index ranges of a port array whose size reads parameters, of the
  // component or of a sub-component instance (ctx, its indexes numbers), as
  // an array type: each level's first and last index over the component's
  // parameters (an instance's parameters read through the connections that
  // set them). Null for any other name.
  mutable std::map<node_ptr, node_ptr> port_arrays;
  node_ptr port_array_type(node_ptr ctx, node_ptr name) const
  {
    node_ptr key = mk(DOT, ctx, name);
    auto known = port_arrays.find(key);
    if (known != port_arrays.end()) return known->second;
    node_ptr& out = port_arrays[key];
    out = nullptr;
    ZelkComponent_ptr t = po.component;
    if (ctx != nullptr) {
      if (po.largest == nullptr || has_open_index(ctx)) return nullptr;
      t = sub_type(ctx, false);
      if (t == nullptr) return nullptr;
    }
    node_ptr own = own_port_array_type(t, name);
    if (own == nullptr || ctx == nullptr) return out = own;
    std::set<node_ptr> bound;
    const std::set<node_ptr> names = interface_names(t);
    std::function<node_ptr(node_ptr)> under = [&](node_ptr type) -> node_ptr {
      if (type == nullptr || node_get_type(type) != ARRAY_TYPE) return type;
      node_ptr r = car(type);
      return mk(ARRAY_TYPE,
                mk(TWODOTS, driven(prefix(car(r), ctx, names, bound)), driven(prefix(cdr(r), ctx, names, bound))),
                under(cdr(type)));
    };
    return out = under(own);
  }

  // Whether the formula of type `t` compares port arrays of `t` whose sizes
  // read parameters (or levels of them) as a whole.
  bool compares_whole_ports(ZelkComponent_ptr t, node_ptr f) const
  {
    std::set<node_ptr> seen;
    std::function<bool(node_ptr)> array_operand = [&](node_ptr e) -> bool {
      if (e == nullptr) return false;
      switch (node_get_type(e)) {
        case ATOM:
        case DOT: {
          node_ptr a = node_get_type(e) == ATOM ? e : car(e) == nullptr ? cdr(e) : nullptr;
          return a != nullptr && node_get_type(a) == ATOM && own_port_array_type(t, NodeMgr_find_atom(nodes, a)) != nullptr;
        }
        case ARRAY:
        case NEXT:
        case OP_NEXT:
        case OP_PREC:
          return array_operand(car(e));
        case IFTHENELSE:
        case CASE:
          return car(e) != nullptr && node_get_type(car(e)) == COLON &&
                 (array_operand(cdr(car(e))) || array_operand(cdr(e)));
        default:
          return false;
      }
    };
    std::function<bool(node_ptr)> walk = [&](node_ptr e) -> bool {
      if (e == nullptr || is_leaf(e) || !seen.insert(e).second) return false;
      const int ty = node_get_type(e);
      if (ty == ATOM || ty == DOT || ty == ARRAY) return false;
      if ((ty == EQUAL || ty == NOTEQUAL) && (array_operand(car(e)) || array_operand(cdr(e)))) return true;
      return walk(car(e)) || walk(cdr(e));
    };
    return walk(f);
  }

  // The formula of the sub-component type `t`, to be put under its
  // instance `ctx`, with every comparison of whole port arrays of `t` whose
  // sizes read parameters made element by element: each element is
  // compared where its index is within the ends `t` declares (over t's
  // parameters, which the instance's connections set), over every index
  // the largest-size instance declares for the port. Putting the formula
  // under the instance would otherwise compare every element of the
  // largest-size instance.
  node_ptr elementwise_in(ZelkComponent_ptr t, node_ptr ctx, node_ptr f) const
  {
    if (f == nullptr || is_leaf(f)) return f;
    const int ty = node_get_type(f);
    if (ty == ATOM || ty == DOT || ty == ARRAY) return f;
    if (ty == EQUAL || ty == NOTEQUAL) {
      // The port array an operand reads, with the number of its levels the
      // operand leaves (0: an element).
      std::function<node_ptr(node_ptr, int*)> port_of = [&](node_ptr e, int* open) -> node_ptr {
        if (e == nullptr) return nullptr;
        switch (node_get_type(e)) {
          case ATOM:
          case DOT: {
            node_ptr a = node_get_type(e) == ATOM ? e : car(e) == nullptr ? cdr(e) : nullptr;
            if (a == nullptr || node_get_type(a) != ATOM) return nullptr;
            a = NodeMgr_find_atom(nodes, a);
            node_ptr type = own_port_array_type(t, a);
            if (type == nullptr) return nullptr;
            *open = 0;
            for (node_ptr l = type; l != nullptr && node_get_type(l) == ARRAY_TYPE; l = cdr(l)) ++*open;
            return a;
          }
          case ARRAY: {
            node_ptr a = port_of(car(e), open);
            if (a != nullptr) --*open;
            return a;
          }
          case NEXT:
          case OP_NEXT:
          case OP_PREC:
            return port_of(car(e), open);
          case IFTHENELSE:
          case CASE: {
            if (car(e) == nullptr || node_get_type(car(e)) != COLON) return nullptr;
            node_ptr a = port_of(cdr(car(e)), open);
            return a != nullptr ? a : port_of(cdr(e), open);
          }
          default:
            return nullptr;
        }
      };
      int open = 0;
      node_ptr port = port_of(car(f), &open);
      if (port == nullptr) port = port_of(cdr(f), &open);
      if (port != nullptr && open > 0) {
        node_ptr type = own_port_array_type(t, port);
        int levels = 0;
        for (node_ptr l = type; l != nullptr && node_get_type(l) == ARRAY_TYPE; l = cdr(l)) ++levels;
        if (open != levels) unsupported("a level of a parametric port array of an instance compared as a whole");
        // The indexes the largest-size instance declares for the port (the
        // first element of an array of instances stands for every one). The
        // prepared type declares no size for a port array that its own
        // parameter sizes (s.w != s.v with w, v : array(k) and
        // CONNECTION s.k := n gives "a parametric port array of unknown
        // size", and the component is checked configuration by
        // configuration); its widest size would name elements that an
        // instance sized by its parameter does not have.
        node_ptr in = norm(ctx);
        if (node_get_type(in) == ARRAY && !is_num(cdr(in))) in = mk(ARRAY, car(in), num(0));
        std::vector<long> firsts;
        const std::vector<long> lasts = declared_levels(in, port, &firsts);
        std::vector<std::pair<long, long>> spans;
        for (size_t k = 0; k < lasts.size(); ++k) {
          if (lasts[k] < 0 || firsts[k] == LONG_MAX) unsupported("a parametric port array of unknown size");
          spans.emplace_back(firsts[k], lasts[k]);
        }
        if ((int)spans.size() != levels) unsupported("a parametric port array of unknown size");
        node_ptr same = equal_elements(car(f), cdr(f), type, &spans);
        if (same == nullptr) unsupported("a parametric port array of an instance compared as a whole");
        return ty == EQUAL ? same : not_(same);
      }
    }
    node_ptr a = elementwise_in(t, ctx, car(f));
    node_ptr b = elementwise_in(t, ctx, cdr(f));
    return a == car(f) && b == cdr(f) ? f : mk(ty, a, b);
  }

  // The parametric array type of an expression that stands for a whole
  // array (a behaviour variable or a port array whose size reads
  // parameters, an element of one of several levels, its next value, a
  // choice between such); null for any other expression.
  node_ptr array_type_of(node_ptr e) const
  {
    if (e == nullptr) return nullptr;
    const std::map<node_ptr, node_ptr>& vars = parametric_arrays();
    auto named = [&](node_ptr n) -> node_ptr {
      node_ptr a = NodeMgr_find_atom(nodes, n);
      auto it = vars.find(a);
      return it != vars.end() ? it->second : port_array_type(nullptr, a);
    };
    switch (node_get_type(e)) {
      case ATOM: return named(e);
      case DOT:
        if (cdr(e) == nullptr || node_get_type(cdr(e)) != ATOM) return nullptr;
        return car(e) == nullptr ? named(cdr(e)) : port_array_type(norm(car(e)), NodeMgr_find_atom(nodes, cdr(e)));
      case ARRAY: {
        node_ptr t = array_type_of(car(e));
        node_ptr sub = t != nullptr ? strip_continuity(cdr(t)) : nullptr;
        return sub != nullptr && node_get_type(sub) == ARRAY_TYPE ? sub : nullptr;
      }
      case NEXT:
      case OP_NEXT:
      case OP_PREC:
        return array_type_of(car(e));
      case IFTHENELSE:
      case CASE: {
        if (car(e) == nullptr || node_get_type(car(e)) != COLON) return nullptr;
        node_ptr t = array_type_of(cdr(car(e)));
        return t != nullptr ? t : array_type_of(cdr(e));
      }
      default:
        return nullptr;
    }
  }

  // The element `i` of an expression that stands for a whole array; null
  // when it has none to take (an array built otherwise).
  node_ptr element(node_ptr e, long i) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    switch (t) {
      case ATOM:
      case DOT:
      case ARRAY:
        return mk(ARRAY, norm(e), num(i));
      case NEXT:
      case OP_NEXT:
      case OP_PREC: {
        node_ptr x = element(car(e), i);
        return x == nullptr ? nullptr : mk(t, x, cdr(e));
      }
      case IFTHENELSE:
      case CASE: {
        if (car(e) == nullptr || node_get_type(car(e)) != COLON) return nullptr;
        node_ptr a = element(cdr(car(e)), i);
        node_ptr b = element(cdr(e), i);
        return a == nullptr || b == nullptr ? nullptr : mk(t, mk(COLON, car(car(e)), a), b);
      }
      default:
        return nullptr;
    }
  }

  // a = b for arrays of the (parametric) type: each element that a
  // configuration has (its index within the configuration's ends) is
  // compared, over every index any configuration has, so that the elements
  // the largest-size instance has beyond a configuration's are not. Null
  // when an operand has no elements to take or an end is outside the
  // rewrite.
  // With `spans`, the indexes of each level are those given there (the
  // type's ends may then read names other than the component's).
  // Without `spans`, the elements of the other operand's parametric type
  // (`other`, when it has one) are compared only where it has them too.
  node_ptr equal_elements(node_ptr a, node_ptr b, node_ptr type, const std::vector<std::pair<long, long>>* spans = nullptr,
                          size_t level = 0, node_ptr other = nullptr) const
  {
    type = strip_continuity(type);
    other = strip_continuity(other);
    if (type == nullptr || node_get_type(type) != ARRAY_TYPE) return mk(EQUAL, a, b);
    node_ptr r = car(type);
    if (r == nullptr || node_get_type(r) != TWODOTS) return nullptr;
    node_ptr r2 = other != nullptr && node_get_type(other) == ARRAY_TYPE ? car(other) : nullptr;
    if (other != nullptr && (r2 == nullptr || node_get_type(r2) != TWODOTS)) return nullptr;
    long lo = 0, hi = 0, lo2 = 0, hi2 = 0;
    if (spans != nullptr) {
      if (level >= spans->size()) return nullptr;
      lo = (*spans)[level].first;
      hi = (*spans)[level].second;
    } else if (!end_values(car(r), &lo, &hi2) || !end_values(cdr(r), &lo2, &hi)) {
      return nullptr;
    }
    if (hi - lo > kMaxRange) return nullptr;
    node_ptr all = truth(true);
    for (long i = lo; i <= hi; ++i) {
      node_ptr has = and_(simplify(mk(LE, norm(car(r)), num(i))), simplify(mk(LE, num(i), norm(cdr(r)))));
      if (r2 != nullptr) {
        has = and_(has, and_(simplify(mk(LE, norm(car(r2)), num(i))), simplify(mk(LE, num(i), norm(cdr(r2))))));
      }
      // An element no configuration has may be missing from the
      // largest-size instance.
      if (is_false(has) || (r2 != nullptr && never(has))) continue;
      node_ptr x = element(a, i);
      node_ptr y = element(b, i);
      node_ptr same = x != nullptr && y != nullptr
                          ? equal_elements(x, y, cdr(type), spans, level + 1, other != nullptr ? cdr(other) : nullptr)
                          : nullptr;
      if (same == nullptr) return nullptr;
      all = and_(all, implies(has, same));
    }
    return all;
  }

  // The formula with every comparison of whole arrays whose types read
  // parameters (w = u, w != u, next(w) = u) made element by element over
  // the elements of each configuration. Comparisons it cannot take apart
  // are left (reads_whole_array finds them).
  mutable std::map<node_ptr, node_ptr> by_elements;
  node_ptr elementwise(node_ptr f) const
  {
    if (f == nullptr || is_leaf(f)) return f;
    const int t = node_get_type(f);
    if (t == ATOM || t == DOT || t == ARRAY) return f;
    auto known = by_elements.find(f);
    if (known != by_elements.end()) return known->second;
    node_ptr out = nullptr;
    if ((t == EQUAL || t == NOTEQUAL) && (array_type_of(car(f)) != nullptr || array_type_of(cdr(f)) != nullptr)) {
      same_sizes_compared(car(f), cdr(f));
      out = whole_compared(f);
    }
    if (out == nullptr) {
      node_ptr a = elementwise(car(f));
      node_ptr b = elementwise(cdr(f));
      out = a == car(f) && b == cdr(f) ? f : mk(t, a, b);
    }
    by_elements[f] = out;
    return out;
  }

  // Whether the condition is false in every configuration (a conjunction
  // where one of its sides is, even where the other reads names the
  // configuration does not fix).
  bool never(node_ptr c) const
  {
    std::function<bool(node_ptr, const ZelkParamValues&)> false_in = [&](node_ptr e, const ZelkParamValues& cfg) {
      if (e != nullptr && node_get_type(e) == AND) return false_in(car(e), cfg) || false_in(cdr(e), cfg);
      if (e != nullptr && node_get_type(e) == OR) return false_in(car(e), cfg) && false_in(cdr(e), cfg);
      return is_false(eval(e, cfg));
    };
    for (const ZelkParamValues& cfg : po.configs) {
      if (!false_in(c, cfg)) return false;
    }
    return true;
  }

  // The arrays an operand of a comparison stands for in a configuration: a
  // choice by a condition the configuration decides is the chosen branch,
  // any other both.
  void chosen_operands(node_ptr e, const ZelkParamValues& cfg, std::vector<node_ptr>* out) const
  {
    if (e != nullptr && (node_get_type(e) == IFTHENELSE || node_get_type(e) == CASE) && car(e) != nullptr &&
        node_get_type(car(e)) == COLON) {
      node_ptr c = eval(car(car(e)), cfg);
      if (!is_false(c)) chosen_operands(cdr(car(e)), cfg, out);
      if (!is_true(c)) chosen_operands(cdr(e), cfg, out);
      return;
    }
    if (e != nullptr && node_get_type(e) == FAILURE) return;
    out->push_back(e);
  }

  // Arrays whose sizes read parameters compared as a whole must have the
  // same index ranges in every configuration (a configuration's own
  // specification compares them only then): ranges that differ, or that a
  // configuration does not fix, are outside the rewrite.
  void same_sizes_compared(node_ptr a, node_ptr b) const
  {
    for (const ZelkParamValues& cfg : po.configs) {
      std::vector<node_ptr> as, bs;
      chosen_operands(a, cfg, &as);
      chosen_operands(b, cfg, &bs);
      for (node_ptr x : as) {
        node_ptr tx = array_type_of(x);
        for (node_ptr y : bs) {
          node_ptr ty = array_type_of(y);
          if (tx == nullptr || ty == nullptr || tx == ty) continue;
          node_ptr l = tx;
          node_ptr m = ty;
          for (; l != nullptr && m != nullptr; l = strip_continuity(cdr(l)), m = strip_continuity(cdr(m))) {
            const bool la = node_get_type(l) == ARRAY_TYPE, ma = node_get_type(m) == ARRAY_TYPE;
            if (la != ma) unsupported("arrays of different levels compared as a whole");
            if (!la) break;
            node_ptr rl = car(l), rm = car(m);
            if (rl == nullptr || rm == nullptr || node_get_type(rl) != TWODOTS || node_get_type(rm) != TWODOTS) {
              unsupported("a parametric array of unknown size compared as a whole");
            }
            for (auto [p, q] : {std::pair{car(rl), car(rm)}, std::pair{cdr(rl), cdr(rm)}}) {
              node_ptr sp = simplify(norm(p));
              node_ptr sq = simplify(norm(q));
              if (sp == sq) continue;
              node_ptr vp = eval(sp, cfg);
              node_ptr vq = eval(sq, cfg);
              if (!is_num(vp) || !is_num(vq)) unsupported("a parametric array of unknown size compared as a whole");
              if (node_get_int(vp) != node_get_int(vq)) {
                unsupported("parametric arrays of different sizes compared as a whole in a configuration");
              }
            }
          }
        }
      }
    }
  }

  // The comparison `f` of whole arrays (some of them choices between
  // arrays) made element by element; null when it cannot be taken apart.
  node_ptr whole_compared(node_ptr f) const
  {
    const int t = node_get_type(f);
    node_ptr out = nullptr;
    {
      node_ptr type = array_type_of(car(f));
      if (type == nullptr) type = array_type_of(cdr(f));
      // A choice between arrays (of instances whose sizes may differ) is
      // compared branch by branch.
      auto choice = [](node_ptr e) {
        return e != nullptr && (node_get_type(e) == IFTHENELSE || node_get_type(e) == CASE) && car(e) != nullptr &&
               node_get_type(car(e)) == COLON;
      };
      if (type != nullptr && choice(car(f)) && choice(cdr(f)) && node_get_type(car(f)) == node_get_type(cdr(f)) &&
          car(car(car(f))) == car(car(cdr(f)))) {
        // Choices under the same conditions (an element chosen by one
        // index on both sides): branch with branch.
        node_ptr a = car(f);
        node_ptr b = cdr(f);
        node_ptr then = branch_compared(mk(t, cdr(car(a)), cdr(car(b))));
        node_ptr other = branch_compared(mk(t, cdr(a), cdr(b)));
        out = mk(node_get_type(a), mk(COLON, car(car(a)), then), other);
      } else if (type != nullptr && (choice(car(f)) || choice(cdr(f)))) {
        const bool left = choice(car(f));
        node_ptr c = left ? car(f) : cdr(f);
        auto with = [&](node_ptr branch) {
          return branch_compared(mk(t, left ? branch : car(f), left ? cdr(f) : branch));
        };
        out = mk(node_get_type(c), mk(COLON, car(car(c)), with(cdr(car(c)))), with(cdr(c)));
        if (node_get_type(cdr(c)) == FAILURE) out = nullptr;
      } else {
        node_ptr left = array_type_of(car(f));
        node_ptr right = array_type_of(cdr(f));
        node_ptr other = left != nullptr && right != nullptr && left != right ? right : nullptr;
        node_ptr same = type != nullptr ? equal_elements(car(f), cdr(f), type, nullptr, 0, other) : nullptr;
        if (same != nullptr) out = t == EQUAL ? same : not_(same);
      }
    }
    if (out == nullptr) {
      node_ptr a = elementwise(car(f));
      node_ptr b = elementwise(cdr(f));
      out = a == car(f) && b == cdr(f) ? f : mk(t, a, b);
    }
    return out;
  }
  // A branch of a comparison of choices: compared as a whole where it
  // compares arrays (its sizes were checked with the whole comparison's).
  node_ptr branch_compared(node_ptr f) const
  {
    if ((node_get_type(f) == EQUAL || node_get_type(f) == NOTEQUAL) &&
        (array_type_of(car(f)) != nullptr || array_type_of(cdr(f)) != nullptr)) {
      return whole_compared(f);
    }
    return elementwise(f);
  }


  /* ------------------------------------ words of several widths */

  // A word expression as the largest-size instance reads it: `e`, and when
  // its width differs between configurations, that width (over the
  // parameters), its values and its largest value. The instance declares
  // such a word with the largest width and keeps its value as the
  // configuration's word has it, zero- or sign-extended (its high bits
  // zero, or copies of its sign bit): comparisons, bitwise and, or, xor
  // and the conversion to an integer read such values as the
  // configuration's word; the other operators are followed by the
  // extension of the configuration's low bits.
  using Word = ZelkParamWord;

  // The behaviour variables of word types whose widths differ between
  // configurations.
  mutable std::map<node_ptr, Word> word_vars;
  mutable bool word_vars_known = false;
  const std::map<node_ptr, Word>& varying_words() const
  {
    if (word_vars_known) return word_vars;
    word_vars_known = true;
    if (!ZelkComponent_has_behaviour(po.component)) return word_vars;
    HrcNode_ptr behaviour = ZelkComponent_get_behaviour(po.component);
    for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      if (entry == nullptr || !reads_parameter(cdr(entry))) continue;
      node_ptr t = strip_continuity(cdr(entry));
      Word w;
      if (t == nullptr || !word_width(t, &w)) continue;
      node_ptr name = NodeMgr_find_atom(nodes, car(entry));
      w.e = name;
      word_vars[name] = w;
    }
    return word_vars;
  }
  // The widths of a declared word type whose width differs between
  // configurations; false for any other type.
  bool word_width(node_ptr type, Word* w) const
  {
    const int t = node_get_type(type);
    if (t != UNSIGNED_WORD && t != SIGNED_WORD) return false;
    try {
      w->width = simplify(norm(car(type)));
      w->widths = values(w->width);
    } catch (const ZelkParamRefinementUnsupported&) {
      return false;
    }
    if (w->widths.size() < 2 || w->widths.front() < 1) return false;
    w->max = w->widths.back();
    w->is_signed = t == SIGNED_WORD;
    return true;
  }

  // The word `r` (of the largest width) as a configuration's word of width
  // `v` has it: its v low bits, zero- or sign-extended (as a signed word
  // when `to_signed`).
  node_ptr extended(node_ptr r, long v, long max, bool to_signed) const
  {
    node_ptr low = mk(BIT_SELECTION, r, mk(COLON, num(v - 1), num(0)));
    if (to_signed) low = mk(CAST_SIGNED, low, nullptr);
    return mk(EXTEND, low, num(max - v));
  }
  // The value of `r`, computed over the largest width, as each
  // configuration's word of its width has it.
  Word wrapped(node_ptr r, const Word& like, bool to_signed) const
  {
    Word out = like;
    out.is_signed = to_signed;
    out.e = r;
    for (long v : like.widths) {
      if (v >= like.max) continue;
      out.e = ite(simplify(mk(EQUAL, like.width, num(v))), extended(r, v, like.max, to_signed), out.e);
    }
    return out;
  }

  // Whether the expression reads a word variable whose width differs
  // between configurations.
  bool reads_varying_word(node_ptr e) const
  {
    if (e == nullptr) return false;
    const int t = node_get_type(e);
    if (t == ATOM) return varying_words().count(NodeMgr_find_atom(nodes, e)) != 0;
    if (t == DOT) return car(e) == nullptr ? reads_varying_word(cdr(e)) : reads_varying_word(car(e));
    if (is_leaf(e)) return false;
    return reads_varying_word(car(e)) || reads_varying_word(cdr(e));
  }

  // The expression read over the largest-size instance (see Word); raises
  // ZelkParamRefinementUnsupported for an operator whose meaning on such
  // words the rewrite does not keep (shifts by a word, rotations,
  // concatenations, resizing, word arrays, words compared with words of
  // one width).
  ZelkParamWordCache& shared() const
  {
    if (po.words == nullptr) po.words = std::make_shared<ZelkParamWordCache>();
    return *po.words;
  }
  std::map<node_ptr, Word>& word_memo() const { return shared().memo; }
  // The component's connections applied: first those of the largest-size
  // instance and those taken out of it, which read a word whose width reads
  // a parameter over the largest width; then the component's own, as the
  // preparation left them (those that set an instance's parameter or read
  // a sub-component's definition, which the instance does not keep). The
  // component's own alone would bring such a word to the model as written:
  // with w : unsigned word[n], CONNECTION z := w[n - 1:n - 1] = 0ud1_1 stops
  // the command with "Expected constant expression". Reading the
  // component's connections over words here in place of the instance's
  // gives a wrong verdict on the same input: the prepared component
  // declares w at its largest width, so its words do not vary and the bit
  // selection takes the largest values (w[2:2] at n = 1), and the
  // implementation of z's contract holds at n = 1 where the instantiated
  // check fails.
  node_ptr instance_connections(node_ptr f) const
  {
    f = ZelkComponent_apply_connection(po.largest, f);
    if (po.words != nullptr) {
      for (const auto& [lhs, rhs] : po.words->moved) f = ZelkNode_substitute(nodes, f, lhs, rhs);
    }
    return norm(ZelkComponent_apply_connection(po.component, f));
  }
  Word word(node_ptr e) const
  {
    Word out;
    out.e = e;
    if (e == nullptr || varying_words().empty()) return out;
    auto known = word_memo().find(e);
    if (known != word_memo().end()) return known->second;
    const int t = node_get_type(e);
    auto refuse = [&]() {
      char* text = Zelk_sprint(env, e);
      const std::string shown = text != nullptr ? text : "";
      free(text);
      unsupported("an operator on words whose width differs between configurations: " + shown);
    };
    auto same_width = [&](const Word& a, const Word& b) {
      if ((a.width == nullptr) != (b.width == nullptr)) refuse();
    };
    switch (t) {
      case ATOM:
      case DOT: {
        node_ptr a = t == ATOM ? e : car(e) == nullptr ? cdr(e) : nullptr;
        if (a != nullptr && node_get_type(a) == ATOM) {
          auto it = varying_words().find(NodeMgr_find_atom(nodes, a));
          if (it != varying_words().end()) {
            out = it->second;
            out.e = e;
          }
        } else if (reads_varying_word(e)) {
          refuse();
        }
        break;
      }
      case ARRAY:
        if (reads_varying_word(e)) refuse();
        break;
      case UWCONST:
      case SWCONST: {
        Word w;
        if (!reads_parameter(cdr(e)) || !word_width(mk(t == UWCONST ? UNSIGNED_WORD : SIGNED_WORD, cdr(e), nullptr), &w)) {
          break;
        }
        node_ptr value = simplify(norm(car(e)));
        long v = 0;
        if (!const_int(value, &v)) refuse();
        w.e = mk(t, num(v), num(w.max));
        out = w;
        break;
      }
      case NEXT:
      case OP_NEXT:
      case OP_PREC: {
        const Word a = word(car(e));
        out = a;
        out.e = mk(t, a.e, cdr(e));
        break;
      }
      case IFTHENELSE:
      case CASE: {
        if (car(e) == nullptr || node_get_type(car(e)) != COLON) {
          if (reads_varying_word(e)) refuse();
          break;
        }
        const Word c = word(car(car(e)));
        if (c.width != nullptr) refuse();
        const Word a = word(cdr(car(e)));
        const Word b = word(cdr(e));
        const bool failing = cdr(e) != nullptr && node_get_type(cdr(e)) == FAILURE;
        if (!failing) same_width(a, b);
        out = a.width != nullptr ? a : b;
        out.e = mk(t, mk(COLON, c.e, a.e), b.e);
        break;
      }
      case EQUAL:
      case NOTEQUAL:
      case LT:
      case LE:
      case GT:
      case GE: {
        const Word a = word(car(e));
        const Word b = word(cdr(e));
        same_width(a, b);
        out.e = mk(t, a.e, b.e);
        break;
      }
      case PLUS:
      case MINUS:
      case TIMES:
      case DIVIDE:
      case MOD:
      case AND:
      case OR:
      case XOR:
      case XNOR:
      case IMPLIES:
      case IFF:
      case UMINUS:
      case NOT: {
        const Word a = word(car(e));
        const Word b = word(cdr(e));
        if (cdr(e) != nullptr) same_width(a, b);
        node_ptr r = mk(t, a.e, b.e);
        if (a.width == nullptr) {
          out.e = r;
          break;
        }
        if (t == AND || t == OR || t == XOR) {
          out = a;
          out.e = r;
        } else {
          out = wrapped(r, a, a.is_signed);
        }
        break;
      }
      case LSHIFT:
      case RSHIFT: {
        const Word a = word(car(e));
        if (reads_varying_word(cdr(e))) refuse();
        node_ptr r = mk(t, a.e, cdr(e));
        if (a.width == nullptr) {
          out.e = r;
          break;
        }
        long k = 0;
        if (!const_int(simplify(norm(cdr(e))), &k)) refuse();
        out = wrapped(r, a, a.is_signed);
        break;
      }
      case BIT_SELECTION: {
        const Word a = word(car(e));
        if (cdr(e) == nullptr || node_get_type(cdr(e)) != COLON) refuse();
        node_ptr hi_e = simplify(norm(car(cdr(e))));
        node_ptr lo_e = simplify(norm(cdr(cdr(e))));
        long hi = 0, lo = 0;
        if (const_int(hi_e, &hi) && const_int(lo_e, &lo)) {
          out.e = mk(t, a.e, mk(COLON, num(hi), num(lo)));
          break;
        }
        if (a.width == nullptr && !reads_varying_word(car(e))) {
          out.e = mk(t, a.e, cdr(e));
          break;
        }
        // Bit positions that read parameters: the selection of each
        // configuration's positions, zero-extended to the largest width
        // when the widths differ.
        std::set<std::pair<long, long>> ends;
        for (const ZelkParamValues& cfg : po.configs) {
          node_ptr h = eval(hi_e, cfg);
          node_ptr l = eval(lo_e, cfg);
          if (!is_num(h) || !is_num(l)) refuse();
          ends.emplace(node_get_int(h), node_get_int(l));
        }
        if (ends.empty()) refuse();
        long widest = 0;
        std::set<long> widths;
        for (const auto& [h, l] : ends) {
          if (h < l || l < 0 || (a.width != nullptr && h >= a.max)) refuse();
          widths.insert(h - l + 1);
          widest = std::max(widest, h - l + 1);
        }
        node_ptr sel = nullptr;
        for (const auto& [h, l] : ends) {
          node_ptr bits = mk(t, a.e, mk(COLON, num(h), num(l)));
          if (h - l + 1 < widest) bits = mk(EXTEND, bits, num(widest - (h - l + 1)));
          node_ptr at = and_(simplify(mk(EQUAL, hi_e, num(h))), simplify(mk(EQUAL, lo_e, num(l))));
          sel = sel == nullptr ? bits : ite(at, bits, sel);
        }
        out.e = sel;
        if (widths.size() > 1) {
          out.width = simplify(mk(PLUS, mk(MINUS, hi_e, lo_e), num(1)));
          out.widths = std::vector<long>(widths.begin(), widths.end());
          out.max = widest;
          out.is_signed = false;
        }
        break;
      }
      case CAST_SIGNED:
      case CAST_UNSIGNED: {
        const Word a = word(car(e));
        if (a.width == nullptr) {
          out.e = mk(t, a.e, cdr(e));
          break;
        }
        // The configuration's bits read with the other signedness.
        Word w = a;
        w.e = mk(t, a.e, nullptr);
        w.is_signed = t == CAST_SIGNED;
        for (long v : a.widths) {
          if (v >= a.max) continue;
          w.e = ite(simplify(mk(EQUAL, a.width, num(v))), extended(a.e, v, a.max, w.is_signed), w.e);
        }
        out = w;
        break;
      }
      case CAST_TOINT: {
        const Word a = word(car(e));
        out.e = mk(t, a.e, cdr(e));
        break;
      }
      case WSIZEOF: {
        const Word a = word(car(e));
        out.e = a.width != nullptr ? a.width : mk(t, a.e, cdr(e));
        break;
      }
      case EXTEND: {
        const Word a = word(car(e));
        if (a.width == nullptr) {
          if (reads_varying_word(cdr(e))) refuse();
          out.e = mk(t, a.e, cdr(e));
          break;
        }
        Word w;
        node_ptr total = simplify(mk(PLUS, a.width, norm(cdr(e))));
        std::vector<long> totals;
        try {
          totals = values(total);
        } catch (const ZelkParamRefinementUnsupported&) {
          refuse();
        }
        out.e = mk(t, a.e, num(totals.back() - a.max));
        if (totals.size() > 1) {
          out.width = total;
          out.widths = totals;
          out.max = totals.back();
          out.is_signed = a.is_signed;
        }
        break;
      }
      default: {
        if (is_leaf(e)) break;
        const Word a = word(car(e));
        const Word b = word(cdr(e));
        if (a.width != nullptr || b.width != nullptr) refuse();
        out.e = a.e == car(e) && b.e == cdr(e) ? e : mk(t, a.e, b.e);
        break;
      }
    }
    word_memo()[e] = out;
    if (out.e != e) word_memo()[out.e] = out;
    return out;
  }

  // The formula with every expression over words whose widths differ
  // between configurations read over the largest-size instance (word).
  mutable bool words_read = false;
  node_ptr words(node_ptr f) const
  {
    if (f == nullptr || words_read || varying_words().empty()) return f;
    const Word w = word(f);
    if (w.width != nullptr) unsupported("a word whose width differs between configurations read as a whole");
    return w.e;
  }

  // The formula as the largest-size instance reads it: words of several
  // widths (words) and comparisons of whole parametric arrays
  // (elementwise).
  node_ptr widened(node_ptr f) const { return elementwise(words(f)); }

  // The formula, which must compare no parametric arrays as a whole any
  // more (their comparisons could not be taken apart otherwise).
  node_ptr compared_by_elements(node_ptr f) const
  {
    std::set<node_ptr> seen;
    std::function<void(node_ptr)> walk = [&](node_ptr e) {
      if (e == nullptr || is_leaf(e) || !seen.insert(e).second) return;
      const int t = node_get_type(e);
      if ((t == EQUAL || t == NOTEQUAL) && (array_type_of(car(e)) != nullptr || array_type_of(cdr(e)) != nullptr)) {
        unsupported("a parametric array compared as a whole");
      }
      if (t == ATOM || t == DOT || t == ARRAY) return;
      walk(car(e));
      walk(cdr(e));
    };
    walk(f);
    return f;
  }

  // Whether the formula reads the variable array `w` (of `depth` levels)
  // other than element by element.
  static bool reads_whole(NodeMgr_ptr nodes, node_ptr f, node_ptr w, int depth)
  {
    std::set<node_ptr> seen;
    std::function<bool(node_ptr)> whole = [&](node_ptr e) -> bool {
      if (e == nullptr || !seen.insert(e).second) return false;
      const int t = node_get_type(e);
      if (t == ATOM) return NodeMgr_find_atom(nodes, e) == w;
      if (t == DOT) return car(e) == nullptr && cdr(e) != nullptr && NodeMgr_find_atom(nodes, cdr(e)) == w;
      if (t == ARRAY) {
        node_ptr base = e;
        int d = 0;
        std::vector<node_ptr> indexes;
        while (base != nullptr && node_get_type(base) == ARRAY) {
          indexes.push_back(cdr(base));
          base = car(base);
          ++d;
        }
        for (node_ptr i : indexes) {
          if (whole(i)) return true;
        }
        const bool mine = base != nullptr && (node_get_type(base) == ATOM || node_get_type(base) == DOT) && whole(base);
        if (mine) return d < depth;
        return whole(base);
      }
      if (is_leaf(e)) return false;
      return whole(car(e)) || whole(cdr(e));
    };
    return whole(f);
  }

  // Whether a formula of the component reads the variable array `w` (of
  // `depth` levels) other than element by element, once the comparisons of
  // whole arrays are made element by element (elementwise) in the formulas
  // that the largest-size instance and the obligations read so: the
  // behaviour, the plain connections, the definitions of the refinement and
  // the constraint.
  bool reads_whole_array(node_ptr w, int depth) const
  {
    ZelkComponent_ptr c = po.component;
    auto in_behaviour = [](ZelkComponent_ptr, node_ptr f, void* data) {
      static_cast<std::vector<node_ptr>*>(data)->push_back(f);
      return f;
    };
    std::vector<node_ptr> rewritten;
    ZelkComponent_apply_to_behaviours(c, in_behaviour, &rewritten);
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      rewritten.push_back((node_ptr)Oiter_element(it));
    }
    ZelkCompSymbIter_ptr defs = ZelkCompSymbIter_create(c, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
    for (; !ZelkCompSymbIter_is_end(defs); ZelkCompSymbIter_next(defs)) {
      rewritten.push_back(ZelkComponent_get_define_body(c, ZelkCompSymbIter_element(defs)));
    }
    ZelkCompSymbIter_destroy(defs);
    rewritten.push_back(ZelkComponent_get_constraint(c));
    std::vector<node_ptr> as_written;
    for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ParamZelkConnection_ptr)Oiter_element(it);
      as_written.push_back(k->lhs);
      as_written.push_back(k->rhs);
      as_written.push_back(k->guard);
    }
    for (Oiter it = Olist_first(ZelkComponent_get_ltlspec_ref_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      as_written.push_back((node_ptr)Oiter_element(it));
    }
    for (node_ptr f : rewritten) {
      if (reads_whole(nodes, elementwise(norm(f)), w, depth)) return true;
    }
    for (node_ptr f : as_written) {
      if (reads_whole(nodes, f, w, depth)) return true;
    }
    return false;
  }

  // Whether the expression reads an input port of an instance.
  bool reads_instance_input(node_ptr e) const
  {
    std::vector<node_ptr> ids;
    std::set<node_ptr> seen;
    identifiers(e, &ids, &seen);
    for (node_ptr id : ids) {
      node_ptr n = norm(id);
      while (n != nullptr && node_get_type(n) == ARRAY) n = car(n);
      if (n == nullptr || node_get_type(n) != DOT || car(n) == nullptr) continue;
      if (po.largest_spec != nullptr ? ZelkSpec_is_input_port(po.largest_spec, po.largest, n)
                                     : ZelkSpec_is_input_port(po.spec, po.component, n)) {
        return true;
      }
    }
    return false;
  }

  // Whether a formula of the component other than the connection of `x`
  // (its behaviour, definitions, constraint, connections) reads `x`.
  bool instance_reads(node_ptr x) const
  {
    ZelkComponent_ptr c = po.component;
    std::vector<node_ptr> formulas;
    auto collect = [](ZelkComponent_ptr, node_ptr f, void* data) {
      static_cast<std::vector<node_ptr>*>(data)->push_back(f);
      return f;
    };
    ZelkComponent_apply_to_behaviours(c, collect, &formulas);
    ZelkCompSymbIter_ptr defs = ZelkCompSymbIter_create(c, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
    for (; !ZelkCompSymbIter_is_end(defs); ZelkCompSymbIter_next(defs)) {
      formulas.push_back(ZelkComponent_get_define_body(c, ZelkCompSymbIter_element(defs)));
    }
    ZelkCompSymbIter_destroy(defs);
    formulas.push_back(ZelkComponent_get_constraint(c));
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      formulas.push_back(cdr((node_ptr)Oiter_element(it)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ParamZelkConnection_ptr)Oiter_element(it);
      formulas.push_back(k->rhs);
      formulas.push_back(k->guard);
    }
    for (node_ptr f : formulas) {
      std::vector<node_ptr> ids;
      std::set<node_ptr> seen;
      identifiers(norm(f), &ids, &seen);
      for (node_ptr id : ids) {
        node_ptr n = norm(id);
        while (n != nullptr && node_get_type(n) == ARRAY) n = car(n);
        if (n == x) return true;
      }
    }
    return false;
  }

  // The plain connections and the definitions of the refinement of the
  // largest-size instance that compare whole parametric arrays, read as
  // the behaviour is (model_formula): the model defines them so, and the
  // obligations read them through it.
  void rewrite_whole_array_reads() const
  {
    // The instance's connections are the component's plain ones (those
    // that read words of several widths with the largest values).
    std::map<node_ptr, node_ptr> written;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(po.component)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (node_ptr)Oiter_element(it);
      written.emplace(norm(car(k)), norm(cdr(k)));
    }
    std::vector<std::pair<node_ptr, node_ptr>> updates;
    std::vector<node_ptr> taken;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(po.largest)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (node_ptr)Oiter_element(it);
      auto w = written.find(norm(car(k)));
      node_ptr r = w != written.end() ? w->second : norm(cdr(k));
      if (widened(r) == r) {
        // The instance has a connection over a word whose width reads a
        // parameter with the largest values (the form that compiles there),
        // which holds only once the rewrite reads it for each configuration.
        if (norm(cdr(k)) != r && ZelkParamRefinement_reads_parametric_word(po.component, r)) {
          unsupported("a connection over a word of several widths that the rewrite leaves as written");
        }
        continue;
      }
      node_ptr read = model_formula(r);
      if (reads_instance_input(read)) {
        // The rewrite reads an instance's parameter, which a parametric
        // connection sets (the instance cannot read it): the obligations
        // apply the connection as the component has it, and nothing the
        // instance has may read what it drives.
        if (instance_reads(norm(car(k)))) unsupported("a whole comparison of instances' arrays that the model reads");
        shared().moved.emplace_back(norm(car(k)), r);
        taken.push_back(k);
        continue;
      }
      updates.emplace_back(car(k), read);
    }
    for (const auto& [lhs, rhs] : updates) ZelkComponent_update_connection(po.largest, lhs, rhs);
    for (node_ptr k : taken) ZelkComponent_remove_connection(po.largest, k);
    ZelkCompSymbIter_ptr defs = ZelkCompSymbIter_create(po.component, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
    for (; !ZelkCompSymbIter_is_end(defs); ZelkCompSymbIter_next(defs)) {
      node_ptr name = ZelkCompSymbIter_element(defs);
      node_ptr body = norm(ZelkComponent_get_define_body(po.component, name));
      if (widened(body) == body) continue;
      ZelkComponent_set_define_body(po.largest, name, model_formula(body));
    }
    ZelkCompSymbIter_destroy(defs);
  }

  node_ptr transform(node_ptr f, bool with_stuttering = true) const
  {
    progress_at(3, env, "transform_proof_obligation", "input value: '%N'\n", f);
    // The asynchronous composition's constraints first, so that the rest of
    // the rewrite reads them as the obligation: some instance that exists
    // moves at every step, each instance keeps its frame condition.
    if (async() && with_stuttering) f = stuttering(norm(f));
    f = elementwise(expand(widened(norm(f))));
    progress(env, "apply_param_connections", "Applying parametrized connections to proof obligation '%N'\n", f);
    node_ptr driven = apply_connections(f);
    progress(env, "apply_param_connections", "Parametrized connections applied to proof obligation. Result: '%N'\n",
             driven);
    progress(env, "remove_quantifiers", "removing quantifiers from ppo: '%N'\n", driven);
    progress_at(3, env, "remove_quantifiers_using_bounds", "input value: '%N'\n", driven);
    node_ptr unquantified = expand(driven);
    progress_at(3, env, "remove_quantifiers_using_bounds", "Return value: '%N'\n", unquantified);
    progress_at(3, env, "remove_parameters_from_index_variables", "input value: '%N'\n", unquantified);
    f = resolve_indexes(unquantified);
    progress_at(3, env, "remove_parameters_from_index_variables", "Return value: '%N'\n", f);
    progress(env, "remove_quantifiers", "removed quantifiers from '%N', result = '%N'\n", driven, f);
    // The component's constraint, read with the parameters' values of each
    // configuration as the obligations are (not the largest instance's,
    // whose iterative formulas have the largest ranges).
    node_ptr constraint = with_stuttering ? ZelkComponent_get_constraint(po.component) : nullptr;
    if (constraint != nullptr && !is_true(norm(constraint))) {
      constraint = resolve_indexes(expand(apply_connections(expand(widened(expand_defines(po.component, norm(constraint)))))));
    } else {
      constraint = nullptr;
    }
    // The ports whose ranges are conjoined: those the formula names, and
    // also those the constraint names and those the component's plain
    // connections and definitions read in their place. Over the formula's
    // own identifiers only, a port that only a connection reads would take
    // any value of its widest range: with x : 0..n and the connection
    // s.i := x <= 1, the assumption always (i) of s would fail at n = 1.
    std::set<std::string> named;
    {
      std::vector<node_ptr> ids;
      std::set<node_ptr> seen;
      identifiers(f, &ids, &seen);
      node_ptr whole = constraint != nullptr ? and_(constraint, f) : f;
      identifiers(whole, &ids, &seen);
      // Looked at only: its steps are logged once, on the obligation.
      const int level = get_verbose_level(OptsHandler_of(env));
      struct Quiet {
        OptsHandler_ptr opts;
        int level;
        ~Quiet()
        {
          if (level > 0) set_verbose_level(opts, level);
        }
      } quiet{OptsHandler_of(env), level};
      if (level > 0) set_verbose_level(quiet.opts, 0);
      identifiers(connected(whole), &ids, &seen);
      for (node_ptr e : ids) named.insert(written(e));
    }
    // The ranges read the instances' parameters, which connections set.
    progress(env, "apply_param_ports_constraints", "Applying parametrized ranges to proof obligation '%N'\n", f);
    node_ptr s = resolve_indexes(expand(apply_connections(port_constraints(named))));
    f = and_(f, s);
    progress(env, "apply_param_ports_constraints",
             "Parametrized port ranges applied to proof obligation. Result = '%N'\n", f);
    if (constraint != nullptr) f = and_(constraint, f);
    node_ptr out = connected(f);
    progress_at(3, env, "transform_proof_obligation", "Return value: '%N'\n", out);
    return out;
  }

  // The formula with the component's plain connections applied. Plain
  // connections may read the component's definitions, whose bodies read
  // parameters and what parametric connections drive: they are expanded
  // and driven again until nothing changes.
  node_ptr connected(node_ptr f) const
  {
    node_ptr g = instance_connections(f);
    for (int round = 0;; ++round) {
      node_ptr h = widened(expand_defines(po.component, g));
      if (h == g) return compared_by_elements(g);
      if (round == 16) unsupported("definitions and connections nested too deeply");
      h = resolve_indexes(expand(apply_connections(h)));
      g = instance_connections(h);
    }
  }
};

bool has_identifier_index(node_ptr e)
{
  if (e == nullptr) return false;
  const int t = node_get_type(e);
  if (t == ARRAY) {
    if (ZelkNode_contains_node_types(cdr(e), 2, ATOM, DOT)) return true;
    return has_identifier_index(car(e));
  }
  if (t == ATOM || t == NUMBER || node_is_leaf(e)) return false;
  return has_identifier_index(car(e)) || has_identifier_index(cdr(e));
}

// Whether the expression has a word constant, extension or resizing whose
// width reads a parameter of the component (or of a sub-component), or a
// bit selection whose positions do.
bool reads_width_over_parameters(ZelkComponent_ptr c, node_ptr e)
{
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM || node_get_type(e) == NUMBER) return false;
  const int t = node_get_type(e);
  if (t == UWCONST || t == SWCONST || t == EXTEND || t == WRESIZE || t == BIT_SELECTION) {
    NodeMgr_ptr nodes = nodes_of(env_of(c));
    std::function<bool(node_ptr)> parametric = [&](node_ptr x) -> bool {
      if (x == nullptr) return false;
      const int k = node_get_type(x);
      if (k == ATOM) return ZelkComponent_is_symbol_parameter(c, NodeMgr_find_atom(nodes, x));
      if (k == DOT) return true;
      if (k == NUMBER || node_is_leaf(x)) return false;
      return parametric(car(x)) || parametric(cdr(x));
    };
    if (parametric(cdr(e))) return true;
  }
  return reads_width_over_parameters(c, car(e)) || reads_width_over_parameters(c, cdr(e));
}

bool has_symbols(ZelkComponent_ptr c, int layers, int kinds)
{
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, layers, kinds);
  const bool any = !ZelkCompSymbIter_is_end(it);
  ZelkCompSymbIter_destroy(it);
  return any;
}

}  // namespace

bool ZelkParamRefinement_reads_definition(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr e)
{
  if (e == nullptr) return false;
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  const int t = node_get_type(e);
  if (t == ATOM) return ZelkComponent_is_symbol_define(c, NodeMgr_find_atom(nodes, e));
  if (t == DOT) {
    if (car(e) == nullptr || cdr(e) == nullptr || node_get_type(cdr(e)) != ATOM) return false;
    node_ptr ctx = ZelkNode_normalize(env, car(e));
    node_ptr type = ZelkComponent_get_sub_type_name(c, ctx);
    if (type == nullptr) {
      node_ptr base = node_get_type(ctx) == ARRAY ? car(ctx) : ctx;
      if (base != nullptr && node_get_type(base) == ATOM) type = ZelkComponent_get_param_sub_type(c, base);
    }
    ZelkComponent_ptr sub = type != nullptr ? ZelkSpec_get_component(spec, type) : nullptr;
    return sub != nullptr && ZelkComponent_is_symbol_define(sub, NodeMgr_find_atom(nodes, cdr(e)));
  }
  if (t == ARRAY) return ZelkParamRefinement_reads_definition(spec, c, car(e)) ||
                         ZelkParamRefinement_reads_definition(spec, c, cdr(e));
  if (t == NUMBER || node_is_leaf(e)) return false;
  return ZelkParamRefinement_reads_definition(spec, c, car(e)) || ZelkParamRefinement_reads_definition(spec, c, cdr(e));
}

namespace {
// Whether the expression reads a definition of one of the component's
// sub-components.
bool reads_sub_definition(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr e)
{
  if (e == nullptr) return false;
  const int t = node_get_type(e);
  if (t == ATOM || t == NUMBER || node_is_leaf(e)) return false;
  if (t == DOT) return ZelkParamRefinement_reads_definition(spec, c, e);
  return reads_sub_definition(spec, c, car(e)) || reads_sub_definition(spec, c, cdr(e));
}
}  // namespace

bool ZelkParamRefinement_is_instance_connection(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr connection)
{
  return !ZelkParamRefinement_is_indexed_connection(connection) &&
         !ZelkParamRefinement_is_parameter_connection(spec, c, connection) &&
         !reads_sub_definition(spec, c, cdr(connection));
}

bool ZelkParamRefinement_reads_parametric_word(ZelkComponent_ptr c, node_ptr expr)
{
  if (expr == nullptr || !ZelkComponent_has_behaviour(c)) return false;
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  std::set<node_ptr> words;
  HrcNode_ptr behaviour = ZelkComponent_get_behaviour(c);
  for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto entry = (node_ptr)Oiter_element(it);
    if (entry == nullptr || car(entry) == nullptr || node_get_type(car(entry)) != ATOM) continue;
    node_ptr t = cdr(entry);
    while (t != nullptr && node_get_type(t) == NON_CONTINUOUS) t = car(t);
    if (t == nullptr || (node_get_type(t) != UNSIGNED_WORD && node_get_type(t) != SIGNED_WORD)) continue;
    if (ZelkNode_contains_node_types(car(t), 2, ATOM, DOT)) words.insert(NodeMgr_find_atom(nodes, car(entry)));
  }
  if (words.empty()) return false;
  std::function<bool(node_ptr)> reads = [&](node_ptr e) -> bool {
    if (e == nullptr) return false;
    const int t = node_get_type(e);
    if (t == ATOM) return words.count(NodeMgr_find_atom(nodes, e)) != 0;
    if (t == DOT) return car(e) == nullptr && reads(cdr(e));
    if (t == NUMBER || node_is_leaf(e)) return false;
    return reads(car(e)) || reads(cdr(e));
  };
  return reads(expr);
}

bool ZelkParamRefinement_is_indexed_connection(node_ptr connection)
{
  return connection != nullptr && (has_identifier_index(car(connection)) || has_identifier_index(cdr(connection)));
}

bool ZelkParamRefinement_is_structural(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  (void)env;
  if (!Olist_is_empty(ZelkComponent_get_param_sub_list(c)) || !Olist_is_empty(ZelkComponent_get_param_ports(c)) ||
      !Olist_is_empty(ZelkComponent_get_param_connections(c)) || !Olist_is_empty(ZelkComponent_get_param_contracts(c))) {
    return true;
  }
  for (auto& kv : entries(ZelkComponent_get_param_refine_assoc(c))) {
    (void)kv;
    return true;
  }
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkParamRefinement_is_indexed_connection((node_ptr)Oiter_element(it))) return true;
  }
  return false;
}

bool ZelkParamRefinement_is_parameter_connection(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr connection)
{
  if (connection == nullptr) return false;
  TarvoEnv_ptr env = env_of(c);
  node_ptr l = ZelkNode_normalize(env, car(connection));
  if (l == nullptr || node_get_type(l) != DOT || car(l) == nullptr || cdr(l) == nullptr ||
      node_get_type(cdr(l)) != ATOM) {
    return false;
  }
  node_ptr ctx = car(l);
  node_ptr type = ZelkComponent_get_sub_type_name(c, ctx);
  if (type == nullptr) {
    node_ptr base = node_get_type(ctx) == ARRAY ? car(ctx) : ctx;
    if (base != nullptr && node_get_type(base) == ATOM) type = ZelkComponent_get_param_sub_type(c, base);
  }
  ZelkComponent_ptr sub = type != nullptr ? ZelkSpec_get_component(spec, type) : nullptr;
  node_ptr name = NodeMgr_find_atom(nodes_of(env), cdr(l));
  return sub != nullptr && ZelkComponent_is_symbol_declared(sub, name) && ZelkComponent_is_symbol_parameter(sub, name);
}

bool ZelkParamRefinement_needs_well_formed_configurations(ZelkSpec_ptr spec, ZelkComponent_ptr c)
{
  auto guarded = [](node_ptr item) {
    return cdr(item) != nullptr && node_get_type(cdr(item)) != TRUEEXP;
  };
  auto any = [&](ZelkComponent_ptr t) {
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(t)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pp = (node_ptr)Oiter_element(it);
      if (guarded(pp) || Rw::decl_range(Rw::port_decl(pp)) != nullptr) return true;
    }
    return false;
  };
  // Guarded contracts and contract families, whose members depend on the
  // parameters.
  auto guarded_contracts = [](ZelkComponent_ptr t) { return !Olist_is_empty(ZelkComponent_get_param_contracts(t)); };
  if (any(c)) return true;
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (guarded((node_ptr)Oiter_element(it))) return true;
  }
  std::vector<node_ptr> types;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    types.push_back(cdr((node_ptr)Oiter_element(it)));
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    types.push_back(ZelkComponent_get_param_sub_type(c, ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it))));
  }
  for (node_ptr name : types) {
    ZelkComponent_ptr t = name != nullptr ? ZelkSpec_get_component(spec, name) : nullptr;
    if (t != nullptr && (any(t) || guarded_contracts(t))) return true;
  }
  return false;
}

bool ZelkParamRefinement_has_refinement_formulas(ZelkComponent_ptr c)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(c), ENV_EXPR_MANAGER);
  node_ptr constraint = ZelkComponent_get_constraint(c);
  if (constraint != nullptr && !ExprMgr_is_true(exprs, constraint)) return true;
  return ZelkComponent_has_behaviour(c) || has_symbols(c, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
}

std::string ZelkParamRefinement_unsupported(ZelkSpec_ptr spec, ZelkComponent_ptr c)
{
  std::vector<node_ptr> types;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    types.push_back(cdr((node_ptr)Oiter_element(it)));
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    types.push_back(ZelkComponent_get_param_sub_type(c, ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it))));
  }
  for (node_ptr name : types) {
    ZelkComponent_ptr t = name != nullptr ? ZelkSpec_get_component(spec, name) : nullptr;
    if (t == nullptr) return "an unknown sub-component type";
  }
  // The connections the obligations read as written must bring no word
  // width or bit positions over parameters to the model: with
  // CONNECTION z := p[n - 1:n - 1] = 0ud1_1 & t[n - 1] (indexed, so not
  // the instance's) the check stopped with "Expected constant expression".
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (node_ptr)Oiter_element(it);
    if (!ZelkParamRefinement_is_instance_connection(spec, c, k) && reads_width_over_parameters(c, cdr(k))) {
      return "a connection outside the largest-size instance that reads a word width over parameters";
    }
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ParamZelkConnection_ptr)Oiter_element(it);
    if (reads_width_over_parameters(c, k->rhs) || reads_width_over_parameters(c, k->guard)) {
      return "a parametric connection that reads a word width over parameters";
    }
  }
  return "";
}

namespace {

// A progress line of the contract logger at level 2: "%s: " with the
// operation's name, then the message over one formula.
void log2(TarvoEnv_ptr env, const char* op, const char* fmt, node_ptr f)
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), 2)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", op);
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, f);
}

// A sub-component's formula under its instance: every identifier goes
// under the context except the type's constants and the index variables
// that iterative formulas inside it bind.
node_ptr contextualize_subcomp_expr(NodeMgr_ptr nodes, ZelkComponent_ptr type, node_ptr ctx, node_ptr f,
                                    std::set<node_ptr>& bound)
{
  if (f == nullptr) return nullptr;
  const int t = node_get_type(f);
  if (t == ATOM) {
    node_ptr a = NodeMgr_find_atom(nodes, f);
    if (bound.count(a) != 0 || ZelkComponent_is_symbol_constant(type, a)) return a;
    return NodeMgr_find_node(nodes, DOT, ctx, a);
  }
  if (t == NUMBER || t == TRUEEXP || t == FALSEEXP || node_is_leaf(f)) return f;
  if (t == DOT) {
    node_ptr left = car(f) != nullptr ? contextualize_subcomp_expr(nodes, type, ctx, car(f), bound) : ctx;
    return NodeMgr_find_node(nodes, DOT, left, cdr(f));
  }
  if (t == ZELK_BIG_AND || t == ZELK_BIG_OR || t == ZELK_COUNT) {
    node_ptr b = cdr(f);
    node_ptr var = b != nullptr && car(b) != nullptr ? NodeMgr_find_atom(nodes, cdr(car(b))) : nullptr;
    const bool fresh_var = var != nullptr && bound.insert(var).second;
    node_ptr body = contextualize_subcomp_expr(nodes, type, ctx, car(f), bound);
    node_ptr nb = contextualize_subcomp_expr(nodes, type, ctx, b, bound);
    if (fresh_var) bound.erase(var);
    return NodeMgr_find_node(nodes, t, body, nb);
  }
  return NodeMgr_find_node(nodes, t, contextualize_subcomp_expr(nodes, type, ctx, car(f), bound),
                           contextualize_subcomp_expr(nodes, type, ctx, cdr(f), bound));
}

node_ptr contextualize_subcomp_expr(NodeMgr_ptr nodes, ZelkComponent_ptr type, node_ptr ctx, node_ptr f)
{
  std::set<node_ptr> bound;
  return contextualize_subcomp_expr(nodes, type, ctx, f, bound);
}

// A fresh index name of the component: "__index_" and a number, the bare
// atom when the table gives a qualified name.
node_ptr fresh_index_name(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  NodeMgr_ptr nodes = nodes_of(env);
  if (st != nullptr) {
    node_ptr n = SymbTable_get_fresh_symbol_name(st, "__index_");
    if (node_get_type(n) == DOT) n = cdr(n);
    return NodeMgr_find_atom(nodes, n);
  }
  static int next = 0;
  const std::string name = "__index_" + std::to_string(next++);
  return Zelk_atom(env, name.c_str());
}

}  // namespace

node_ptr ZelkParamRefinement_get_refinement_param_assumption(ZelkSpec_ptr spec, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  log2(env, "ZelkParamRefinement_get_refinement_param_assumption", "Getting refinement assumption of component '%N'\n",
       ZelkComponent_get_name(c));
  auto joined = [&](ZelkComponent_ptr t) {
    node_ptr p = ZelkComponent_get_joined_parameter_assumptions(t);
    return p != nullptr ? ZelkNode_normalize(env, p) : ExprMgr_true(exprs);
  };
  node_ptr a = joined(c);
  std::set<node_ptr> parametric;
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it));
    parametric.insert(ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, name)));
  }
  // The plain sub-components in the order of the sub-component map
  // (instance -> type name).
  for (const auto& [instance, type] : entries(ZelkComponent_get_sub_type(c))) {
    ZelkComponent_ptr t = type != nullptr ? ZelkSpec_get_component(spec, (node_ptr)type) : nullptr;
    if (t == nullptr) continue;
    node_ptr ctx = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, (node_ptr)instance));
    // The map also holds what the preparation declared for a parametric SUB
    // (the elements of an array of sub-components, a guarded SUB): not a
    // plain sub-component, it gets its assumptions from the parametric SUBs
    // below, under its guard and below its array's size. Read as plain, a
    // guarded SUB whose assumptions admit no value makes the assumption
    // FALSE, and the obligations hold also in the configurations without it
    // (SUB b : Narrow if n = 2, Narrow's assumptions q >= 3 & q <= 2, c
    // always (x <= 3) refined by a.g, b.g if (n = 2) with a's guarantee
    // always (x <= q), q <= 4: OK at n = 1, where the instantiated check
    // fails).
    node_ptr base = node_get_type(ctx) == ARRAY ? car(ctx) : ctx;
    if (parametric.count(base) != 0) continue;
    a = ExprMgr_and(exprs, a, contextualize_subcomp_expr(nodes, t, ctx, joined(t)));
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it));
    node_ptr type = ZelkComponent_get_param_sub_type(c, name);
    ZelkComponent_ptr t = type != nullptr ? ZelkSpec_get_component(spec, type) : nullptr;
    if (t == nullptr) continue;
    // The guard as the declaration has it (the preparation declares a
    // guarded SUB as a plain sub-component too).
    node_ptr guard = cdr((node_ptr)Oiter_element(it));
    if (guard != nullptr) guard = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, guard));
    if (guard != nullptr && ExprMgr_is_true(exprs, guard)) guard = nullptr;
    node_ptr p = joined(t);
    if (ExprMgr_is_false(exprs, p)) {
      a = guard != nullptr ? ExprMgr_and(exprs, a, ExprMgr_not(exprs, guard)) : ExprMgr_false(exprs);
      continue;
    }
    if (ExprMgr_is_true(exprs, p)) continue;
    node_ptr inst = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, name));
    node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
    node_ptr q = nullptr;
    if (size != nullptr) {
      node_ptr k = fresh_index_name(env, c);
      node_ptr n = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, size));
      node_ptr zero = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
      node_ptr bound =
          NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, LE, zero, k), NodeMgr_find_node(nodes, LT, k, n));
      q = NodeMgr_find_node(nodes, ZELK_BIG_AND,
                            contextualize_subcomp_expr(nodes, t, NodeMgr_find_node(nodes, ARRAY, inst, k), p), bound);
    } else {
      q = contextualize_subcomp_expr(nodes, t, inst, p);
    }
    if (guard != nullptr) q = ExprMgr_implies(exprs, guard, q);
    a = ExprMgr_and(exprs, a, q);
  }
  progress_at(3, env, "ZelkParamRefinement_get_refinement_param_assumption", "Return value: '%N'\n", a);
  return a;
}

namespace {

// What the obligations of a clause of the prepared component read: the
// instantiator's specification, the component, its bounds map, and the
// largest-size instance and configurations of `instance`.
ZelkParamObligations prepared_obligations(ZelkInstantiator_ptr instantiator, ZelkComponent_ptr component,
                                          const ZelkParamBoundsMap& bounds, const ZelkParamObligations& instance)
{
  // The obligations of one check share the words read over the largest
  // width.
  if (instance.words == nullptr) instance.words = std::make_shared<ZelkParamWordCache>();
  ZelkParamObligations po = instance;
  po.spec = ZelkInstantiator_get_zelk_spec(instantiator);
  po.component = component;
  po.bounds = bounds;
  return po;
}

// The refinement set the component keeps under the clause: a parametric
// clause's items when the contract is a clause header, else the plain
// REFINEDBY set of the contract, in set order.
std::vector<node_ptr> refinement_set(ZelkComponent_ptr c, node_ptr contract)
{
  const bool clause = contract != nullptr && node_get_type(contract) == CONS;
  hash_ptr sets = clause ? ZelkComponent_get_param_refine_assoc(c) : ZelkComponent_get_refine_assoc(c);
  auto set = sets != nullptr ? (Set_t)find_assoc(sets, contract) : nullptr;
  std::vector<node_ptr> items;
  if (set == nullptr) return items;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    items.push_back((node_ptr)Set_GetMember(set, it));
  }
  return items;
}

}  // namespace

node_ptr ZelkParamRefinement_build_imp_ppo(ZelkInstantiator_ptr instantiator, ZelkComponent_ptr component,
                                           node_ptr contract, const ZelkParamBoundsMap& bounds, bool parametric,
                                           const ZelkParamObligations& instance)
{
  const ZelkParamObligations po = prepared_obligations(instantiator, component, bounds, instance);
  Rw rw(po);
  const char* op = "ZelkParamRefinement_build_imp_ppo";
  const Rw::Head h = rw.head(contract);
  log2(rw.env, op, "Start building implementation proof obligation for contract '%N'\n", h.name);
  // The refinement's parameter assumption first: the obligation is asked
  // for the parameter values it admits.
  node_ptr a = rw.norm(ZelkParamRefinement_get_refinement_param_assumption(po.spec, po.component));
  for (node_ptr i : refinement_set(component, contract)) a = rw.and_(a, rw.guarantee(i));
  // A configuration in which no item has an instance is refined by the
  // empty set: the obligation fails there unless the guarantee is valid.
  node_ptr q = rw.and_(a, rw.not_(h.norm_guarantee));
  if (parametric) q = rw.over_family(h, q);
  node_ptr f = rw.transform(q);
  log2(rw.env, op, "Implementation proof obligation is '%N'\n", f);
  return f;
}

node_ptr ZelkParamRefinement_build_env_ppo(ZelkInstantiator_ptr instantiator, ZelkComponent_ptr component,
                                           node_ptr contract, node_ptr item, const ZelkParamBoundsMap& bounds,
                                           bool parametric, const ZelkParamObligations& instance)
{
  const ZelkParamObligations po = prepared_obligations(instantiator, component, bounds, instance);
  Rw rw(po);
  const char* op = "ZelkParamRefinement_build_env_ppo";
  const Rw::Head h = rw.head(contract);
  log2(rw.env, op, "Start building environment proof obligation for refinement '%N'\n", item);
  node_ptr a = rw.norm(ZelkParamRefinement_get_refinement_param_assumption(po.spec, po.component));
  bool own = false;
  for (node_ptr i : refinement_set(component, contract)) {
    const bool is_item = !own && i == item;
    own = own || is_item;
    a = rw.and_(a, is_item ? rw.env_part(i) : rw.guarantee(i));
  }
  // The contract's assumption with the refinement's part: the violation
  // of the item's assumption in the contract's environment.
  a = rw.and_(h.assumption, a);
  if (parametric) a = rw.over_family(h, a);
  node_ptr f = rw.transform(a);
  log2(rw.env, op, "Environment proof obligation is '%N'\n", f);
  return f;
}

node_ptr ZelkParamRefinement_transform(const ZelkParamObligations& po, node_ptr formula)
{
  Rw rw(po);
  return rw.transform(formula);
}

node_ptr ZelkParamRefinement_transform_assumption(const ZelkParamObligations& po, node_ptr formula)
{
  Rw rw(po);
  return rw.transform(formula, false);
}

bool ZelkParamRefinement_range_needs(const ZelkParamObligations& po, std::vector<ZelkParamRangeWidening>* needs)
{
  Rw rw(po);
  return rw.range_needs(needs);
}

bool ZelkParamRefinement_size_needs(const ZelkParamObligations& po, std::vector<ZelkParamSizeWidening>* needs)
{
  Rw rw(po);
  return rw.size_needs(needs);
}

std::vector<ZelkParamVariableType> ZelkParamRefinement_variable_types(const ZelkParamObligations& po)
{
  Rw rw(po);
  std::vector<ZelkParamVariableType> out;
  if (!ZelkComponent_has_behaviour(po.component)) return out;
  HrcNode_ptr behaviour = ZelkComponent_get_behaviour(po.component);
  for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto entry = (node_ptr)Oiter_element(it);
    if (entry == nullptr || !rw.reads_parameter(cdr(entry))) continue;
    node_ptr wide = rw.widened_type(cdr(entry));
    if (wide != nullptr) out.push_back({NodeMgr_find_atom(rw.nodes, car(entry)), wide});
  }
  return out;
}

void ZelkParamRefinement_rewrite_behaviour(const ZelkParamObligations& po)
{
  Rw rw(po);
  rw.rewrite_behaviour();
}

void ZelkParamRefinement_check_largest_sizes(const ZelkParamObligations& po)
{
  Rw rw(po);
  rw.check_sizes();
}

long ZelkParamRefinement_resolve_bounds_with_assoc(const ZelkParamObligations& po, node_ptr expr, int mode)
{
  Rw rw(po);
  const char* op = "ZelkParamRefinement_resolve_bounds_with_assoc";
  // Definitions of the component read as their bodies.
  node_ptr e = rw.expand_defines(po.component, rw.norm(expr));
  auto logger = opt_verbose_level_ge(OptsHandler_of(rw.env), 3)
                    ? (Logger_ptr)TarvoEnv_get_value(rw.env, ZELK_ENV_LOGGER)
                    : nullptr;
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(rw.env, ENV_WFF_PRINTER);
  if (logger != nullptr) {
    Logger_log(logger, "%s: ", op);
    Logger_nlog(logger, printer, "calculating %s of '%N'\n", mode == 1 ? "upper bound" : "lower bound", e);
  }
  int combinations = 0;
  const long out = rw.extreme(e, mode, &combinations);
  if (logger != nullptr) {
    Logger_log(logger, "%s: ", op);
    Logger_log(logger, "Found %d combinations\n", combinations);
  }
  if (logger != nullptr) {
    Logger_log(logger, "%s: ", op);
    Logger_nlog(logger, printer, "Found numerical %s bound for '%N': %d\n", mode == 1 ? "upper " : "lower", e, (int)out);
  }
  return out;
}
