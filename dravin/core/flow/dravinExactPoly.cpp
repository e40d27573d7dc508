/*
 * Turns arithmetic expression trees into sums of monomials with exact GMP rational coefficients,
 * and such sums back into trees. Reading recurses: the left operand is loaded into the object
 * itself, the right one into a local helper that borrows the same cache of printed names, and the
 * two are then combined. Whatever is not arithmetic becomes an unknown keyed by its printed text.
 * The zero and constant tests look only at which terms exist, so no zero coefficient may stay in
 * the map.
 */
#include "dravin/core/flow/dravinExactPoly.h"

#include <algorithm>
#include <cstdlib>

#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

}  // namespace

const std::string& DravinExactPoly::name(node_ptr u)
{
  // The map may belong to the polynomial that started the read. The returned reference survives
  // later insertions, because unordered_map does not move its elements.
  auto& cache = *names_;
  auto hit = cache.find(u);
  if (hit != cache.end()) return hit->second;
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_, ENV_WFF_PRINTER);
  char* text = sprint_node(printer, u);
  std::string s = text != nullptr ? text : "";
  free(text);
  return cache.emplace(u, s).first->second;
}

void DravinExactPoly::set_constant(const mpq_class& c)
{
  terms_.clear();
  if (c != 0) terms_[Key()] = Term{c, {}};
}

void DravinExactPoly::set_unknown(node_ptr u)
{
  terms_.clear();
  terms_[Key{name(u)}] = Term{mpq_class(1), {u}};
}

void DravinExactPoly::scale(const mpq_class& f)
{
  if (f == 0) {
    terms_.clear();
    return;
  }
  for (auto& [k, t] : terms_) t.coef *= f;
}

void DravinExactPoly::add(const DravinExactPoly& o, const mpq_class& factor)
{
  for (const auto& [k, t] : o.terms_) {
    auto it = terms_.find(k);
    if (it == terms_.end()) {
      // A new term is stored without a zero test, so the factor must not be 0; read passes 1 or
      // -1.
      terms_.emplace(k, Term{t.coef * factor, t.unknowns});
    } else {
      it->second.coef += t.coef * factor;
      if (it->second.coef == 0) terms_.erase(it);
    }
  }
}

void DravinExactPoly::mul(const DravinExactPoly& o)
{
  std::map<Key, Term> out;
  // In (x + y) * (x - y) the key [x, y] receives -1 and then +1, so zero sums can be dropped only
  // after all products are in.
  for (const auto& [ka, ta] : terms_) {
    for (const auto& [kb, tb] : o.terms_) {
      // Merge the two sorted unknown lists.
      std::vector<std::pair<std::string, node_ptr>> merged;
      for (size_t i = 0; i < ka.size(); ++i) merged.emplace_back(ka[i], ta.unknowns[i]);
      for (size_t i = 0; i < kb.size(); ++i) merged.emplace_back(kb[i], tb.unknowns[i]);
      // Texts and nodes are sorted as pairs, so position i of the key still matches position i of
      // the unknowns, and x * y and y * x share one key.
      std::stable_sort(merged.begin(), merged.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      Key k;
      std::vector<node_ptr> us;
      for (auto& [s, u] : merged) {
        k.push_back(s);
        us.push_back(u);
      }
      mpq_class c = ta.coef * tb.coef;
      auto it = out.find(k);
      if (it == out.end()) {
        out.emplace(k, Term{c, us});
      } else {
        it->second.coef += c;
      }
    }
  }
  terms_.clear();
  for (auto& [k, t] : out) {
    if (t.coef != 0) terms_.emplace(k, t);
  }
}

bool DravinExactPoly::read(node_ptr e)
{
  if (e == nullptr) return false;
  mpq_t v;
  mpq_init(v);
  const bool is_num = dravin_utils_node_to_mpq(env_, e, v);
  mpq_class c(v);
  mpq_clear(v);
  if (is_num) {
    set_constant(c);
    return true;
  }
  const int k = node_get_type(e);
  switch (k) {
    case PLUS:
    case MINUS: {
      DravinExactPoly b(env_);
      b.names_ = names_;
      if (!read(car(e)) || !b.read(cdr(e))) return false;
      add(b, mpq_class(k == PLUS ? 1 : -1));
      return true;
    }
    case TIMES: {
      DravinExactPoly b(env_);
      b.names_ = names_;
      if (!read(car(e)) || !b.read(cdr(e))) return false;
      mul(b);
      return true;
    }
    case UMINUS:
      if (!read(car(e))) return false;
      scale(mpq_class(-1));
      return true;
    case DIVIDE: {
      DravinExactPoly b(env_);
      b.names_ = names_;
      // The divisor is read first, since only a non-zero constant can be folded in: x / 4 is read
      // as x and scaled by 1/4. Otherwise, division by zero included, the whole quotient stays one
      // unknown.
      if (!b.read(cdr(e))) return false;
      mpq_t d;
      mpq_init(d);
      const bool constant = b.is_constant(d) && mpq_sgn(d) != 0;
      mpq_class q(d);
      mpq_clear(d);
      if (!constant) {
        set_unknown(e);
        return true;
      }
      if (!read(car(e))) return false;
      scale(1 / q);
      return true;
    }
    default: set_unknown(e); return true;
  }
}

bool DravinExactPoly::is_constant(mpq_t value) const
{
  if (terms_.empty()) {
    mpq_set_ui(value, 0, 1);
    return true;
  }
  if (terms_.size() == 1 && terms_.begin()->first.empty()) {
    mpq_set(value, terms_.begin()->second.coef.get_mpq_t());
    return true;
  }
  return false;
}

node_ptr DravinExactPoly::to_node() const
{
  NodeMgr_ptr nodes = nodes_of(env_);
  if (terms_.empty()) return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
  node_ptr sum = nullptr;
  for (const auto& [k, t] : terms_) {
    // The sign goes into the operator, not the factor: 3 - 2 * x becomes MINUS(3, TIMES(2, x)),
    // with the constant first because the empty key sorts first.
    mpq_class mag = abs(t.coef);
    node_ptr m = nullptr;
    for (node_ptr u : t.unknowns) m = m == nullptr ? u : NodeMgr_find_node(nodes, TIMES, m, u);
    if (m == nullptr) {
      m = dravin_utils_mpq_to_node(env_, mag.get_mpq_t());
    } else if (mag != 1) {
      m = NodeMgr_find_node(nodes, TIMES, dravin_utils_mpq_to_node(env_, mag.get_mpq_t()), m);
    }
    if (sum == nullptr) {
      sum = t.coef < 0 ? NodeMgr_find_node(nodes, UMINUS, m, nullptr) : m;
    } else {
      sum = NodeMgr_find_node(nodes, t.coef < 0 ? MINUS : PLUS, sum, m);
    }
  }
  return sum;
}
