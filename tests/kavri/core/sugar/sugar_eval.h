// Direct acceptance of an automaton with conjunctive branching on a given
// word, for tests: finite words (every branch ends in an accepting location)
// and lasso words (Büchi: every infinite branch meets accepting locations
// infinitely often, solved as a game on location x position). Letters are
// bit sets over the atoms "a", "b", "c" (bits 0, 1, 2).
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "kavri/core/sugar/sugarAutomaton.h"

namespace sugar_eval {

inline bool literal_holds(const SugarLiteral* l, unsigned letter)
{
  if (l->name == nullptr) return l->negated == 0;
  unsigned bit = 0;
  if (strcmp(l->name, "a") == 0) bit = 1;
  else if (strcmp(l->name, "b") == 0) bit = 2;
  else if (strcmp(l->name, "c") == 0) bit = 4;
  const bool v = (letter & bit) != 0;
  return l->negated ? !v : v;
}

inline bool label_holds(const SugarLabel& l, unsigned letter)
{
  for (const SugarLiteral* x : l)
    if (!literal_holds(x, letter)) return false;
  return true;
}

// Value of the atom named `name` at position i of the word.
using AtomFn = std::function<bool(const char* name, unsigned i)>;

inline bool label_holds_at(const SugarLabel& l, const AtomFn& atom, unsigned i)
{
  for (const SugarLiteral* x : l) {
    const bool v = x->name == nullptr ? true : atom(x->name, i);
    if (x->name == nullptr ? x->negated != 0 : (x->negated ? v : !v)) return false;
  }
  return true;
}

inline AtomFn letters(const std::vector<unsigned>& w)
{
  return [&w](const char* name, unsigned i) {
    SugarLiteral l{name, 0};
    return literal_holds(&l, w[i]);
  };
}

inline bool accepting(const Sugar_Automaton* a, const SugarAutomatonNode* n)
{
  return SugarAutomatonLocIsAccepting(a, n) != 0;
}

// Finite word w: accepted when some initial set can read all of w with
// every branch ending in an accepting location.
inline bool accepts_finite(const Sugar_Automaton* a, size_t n, const AtomFn& atom)
{
  // Locations numbered once, each edge with the numbers of its
  // destinations; ok[q * (n + 1) + i]: q accepts the word from position i.
  std::unordered_map<const SugarAutomatonNode*, size_t> number;
  std::vector<const SugarAutomatonNode*> nodes(a->nodes.begin(), a->nodes.end());
  for (size_t q = 0; q < nodes.size(); ++q) number[nodes[q]] = q;
  struct Edge {
    const SugarLabel* label;
    std::vector<size_t> destinations;
  };
  std::vector<std::vector<Edge>> out(nodes.size());
  for (size_t q = 0; q < nodes.size(); ++q)
    for (const SugarAutomatonEdge* e : nodes[q]->out_edges) {
      out[q].push_back({&e->label, {}});
      for (const SugarAutomatonNode* d : e->destinations) out[q].back().destinations.push_back(number.at(d));
    }
  const size_t row = n + 1;
  std::vector<char> ok(nodes.size() * row, 0);
  for (size_t q = 0; q < nodes.size(); ++q) ok[q * row + n] = accepting(a, nodes[q]);
  for (size_t i = n; i-- > 0;)
    for (size_t q = 0; q < nodes.size(); ++q) {
      bool v = false;
      for (const Edge& e : out[q]) {
        if (!label_holds_at(*e.label, atom, (unsigned)i)) continue;
        bool all = true;
        for (size_t d : e.destinations) all = all && ok[d * row + i + 1];
        if (all) {
          v = true;
          break;
        }
      }
      ok[q * row + i] = v;
    }
  for (const SugarLocSet& s : a->initial_sets) {
    bool all = true;
    for (const SugarAutomatonNode* q : s) all = all && ok[number.at(q) * row];
    if (all) return true;
  }
  return false;
}

// The same acceptance of finite words over letter bit sets, with the
// automaton read once for many words: each label as the atoms it needs
// true and false.
class FiniteAcceptor {
 public:
  explicit FiniteAcceptor(const Sugar_Automaton* a)
  {
    std::unordered_map<const SugarAutomatonNode*, size_t> number;
    std::vector<const SugarAutomatonNode*> nodes(a->nodes.begin(), a->nodes.end());
    for (size_t q = 0; q < nodes.size(); ++q) number[nodes[q]] = q;
    out_.resize(nodes.size());
    for (size_t q = 0; q < nodes.size(); ++q) {
      accepting_.push_back(accepting(a, nodes[q]));
      for (const SugarAutomatonEdge* e : nodes[q]->out_edges) {
        Edge edge;
        for (const SugarLiteral* l : e->label) {
          // As literal_holds reads it: an unknown atom is false.
          const unsigned bit = letter_bit(l->name);
          if (bit == 0) edge.never = edge.never || (l->name == nullptr ? l->negated != 0 : l->negated == 0);
          else (l->negated ? edge.clear : edge.set) |= bit;
        }
        for (const SugarAutomatonNode* d : e->destinations) edge.destinations.push_back(number.at(d));
        out_[q].push_back(std::move(edge));
      }
    }
    for (const SugarLocSet& s : a->initial_sets) {
      initial_.emplace_back();
      for (const SugarAutomatonNode* q : s) initial_.back().push_back(number.at(q));
    }
  }

  bool accepts(const std::vector<unsigned>& w) const
  {
    const size_t n = w.size(), row = n + 1;
    ok_.assign(out_.size() * row, 0);
    for (size_t q = 0; q < out_.size(); ++q) ok_[q * row + n] = accepting_[q];
    for (size_t i = n; i-- > 0;)
      for (size_t q = 0; q < out_.size(); ++q) {
        bool v = false;
        for (const Edge& e : out_[q]) {
          if (e.never || (w[i] & e.set) != e.set || (w[i] & e.clear) != 0) continue;
          bool all = true;
          for (size_t d : e.destinations) all = all && ok_[d * row + i + 1];
          if (all) {
            v = true;
            break;
          }
        }
        ok_[q * row + i] = v;
      }
    for (const auto& s : initial_) {
      bool all = true;
      for (size_t q : s) all = all && ok_[q * row];
      if (all) return true;
    }
    return false;
  }

 private:
  static unsigned letter_bit(const char* name)
  {
    if (name == nullptr) return 0;
    if (strcmp(name, "a") == 0) return 1;
    if (strcmp(name, "b") == 0) return 2;
    if (strcmp(name, "c") == 0) return 4;
    return 0;
  }
  struct Edge {
    bool never = false;
    unsigned set = 0, clear = 0;
    std::vector<size_t> destinations;
  };
  std::vector<std::vector<Edge>> out_;
  std::vector<char> accepting_;
  std::vector<std::vector<size_t>> initial_;
  mutable std::vector<char> ok_;
};

inline bool accepts_finite(const Sugar_Automaton* a, const std::vector<unsigned>& w)
{
  return FiniteAcceptor(a).accepts(w);
}

// Lasso word of n positions: after position n-1 back to `loop`.
inline bool accepts_lasso(const Sugar_Automaton* a, unsigned n, unsigned loop, const AtomFn& atom)
{
  auto succ = [&](unsigned i) { return i + 1 < n ? i + 1 : loop; };
  std::vector<const SugarAutomatonNode*> nodes(a->nodes.begin(), a->nodes.end());
  std::map<const SugarAutomatonNode*, size_t> idx;
  for (size_t k = 0; k < nodes.size(); ++k) idx[nodes[k]] = k;
  const size_t m = nodes.size();
  // Per location: its arcs as (enabled at each position, destination indices).
  struct Arc {
    std::vector<bool> on;
    std::vector<size_t> dest;
  };
  std::vector<std::vector<Arc>> arcs(m);
  std::vector<bool> acc(m);
  for (size_t k = 0; k < m; ++k) {
    acc[k] = accepting(a, nodes[k]);
    for (const SugarAutomatonEdge* e : nodes[k]->out_edges) {
      Arc x;
      for (unsigned i = 0; i < n; ++i) x.on.push_back(label_holds_at(e->label, atom, i));
      for (const SugarAutomatonNode* d : e->destinations) x.dest.push_back(idx[d]);
      arcs[k].push_back(x);
    }
  }
  auto cpre = [&](const std::vector<bool>& z, size_t k, unsigned i) {
    const unsigned s = succ(i);
    for (const Arc& x : arcs[k]) {
      if (!x.on[i]) continue;
      bool all = true;
      for (size_t d : x.dest) all = all && z[d * n + s];
      if (all) return true;
    }
    return false;
  };
  std::vector<bool> y(m * n, true);
  for (;;) {
    std::vector<bool> x(m * n, false);
    for (;;) {
      std::vector<bool> nx(m * n, false);
      for (size_t k = 0; k < m; ++k)
        for (unsigned i = 0; i < n; ++i) nx[k * n + i] = (acc[k] && cpre(y, k, i)) || cpre(x, k, i);
      if (nx == x) break;
      x = nx;
    }
    if (x == y) break;
    y = x;
  }
  for (const SugarLocSet& s : a->initial_sets) {
    bool all = true;
    for (const SugarAutomatonNode* q : s) all = all && y[idx[q] * n + 0];
    if (all) return true;
  }
  return false;
}

}  // namespace sugar_eval

namespace sugar_eval {
inline bool accepts_lasso(const Sugar_Automaton* a, const std::vector<unsigned>& w, unsigned loop)
{
  return accepts_lasso(a, (unsigned)w.size(), loop, letters(w));
}
}  // namespace sugar_eval

#include <string>
namespace sugar_eval {
// A compact listing for failure messages.
inline std::string dump(const Sugar_Automaton* a)
{
  std::string s = "init:";
  for (const SugarLocSet& i : a->initial_sets) {
    s += " {";
    for (auto* n : i) s += " q" + std::to_string(n->id);
    s += " }";
  }
  s += "\naccepting:";
  for (auto* n : a->accepting) s += " q" + std::to_string(n->id);
  s += "\n";
  for (const SugarAutomatonEdge* e : a->edges) {
    s += "  q" + std::to_string(e->source->id) + " ->";
    for (auto* d : e->destinations) s += " q" + std::to_string(d->id);
    s += " :";
    for (auto* l : e->label)
      s += std::string(" ") + (l->name ? (l->negated ? "!" : "") + std::string(l->name) : (l->negated ? "FALSE" : "TRUE"));
    s += "\n";
  }
  return s;
}
}  // namespace sugar_eval

namespace sugar_eval {
// The automaton compiled once for many lasso words: atoms are numbered, and
// positions of a word (at most 8) are bits of a mask.
struct Compiled {
  struct Arc {
    std::vector<std::pair<int, bool>> lits;  // (atom index or -1 for a constant, value needed)
    bool dead = false;                       // holds a FALSE literal
    std::vector<size_t> dest;
  };
  std::vector<std::vector<Arc>> arcs;
  std::vector<bool> acc;
  std::vector<std::vector<size_t>> init;
  std::vector<std::string> atom_names;

  explicit Compiled(const Sugar_Automaton* a)
  {
    std::map<const SugarAutomatonNode*, size_t> idx;
    for (const SugarAutomatonNode* q : a->nodes) idx.emplace(q, idx.size());
    arcs.resize(idx.size());
    for (const SugarAutomatonNode* q : a->nodes) {
      acc.push_back(accepting(a, q));
      for (const SugarAutomatonEdge* e : q->out_edges) {
        Arc x;
        for (const SugarLiteral* l : e->label) {
          if (l->name == nullptr) {
            x.dead = x.dead || l->negated != 0;
            continue;
          }
          int k = -1;
          for (size_t j = 0; j < atom_names.size(); ++j)
            if (atom_names[j] == l->name) k = (int)j;
          if (k < 0) {
            k = (int)atom_names.size();
            atom_names.push_back(l->name);
          }
          x.lits.emplace_back(k, l->negated == 0);
        }
        for (const SugarAutomatonNode* d : e->destinations) x.dest.push_back(idx[d]);
        arcs[idx[q]].push_back(x);
      }
    }
    for (const SugarLocSet& s : a->initial_sets) {
      init.emplace_back();
      for (const SugarAutomatonNode* q : s) init.back().push_back(idx[q]);
    }
  }

  // values[k]: bit i set when atom k holds at position i.
  bool accepts_lasso(unsigned n, unsigned loop, const std::vector<unsigned>& values) const
  {
    const unsigned all = (1u << n) - 1;
    std::vector<std::vector<unsigned>> on(arcs.size());
    for (size_t k = 0; k < arcs.size(); ++k)
      for (const Arc& x : arcs[k]) {
        unsigned m = x.dead ? 0 : all;
        for (auto [atom, want] : x.lits) m &= want ? values[atom] : ~values[atom];
        on[k].push_back(m & all);
      }
    // pre(z)[k]: positions i where some enabled arc has all destinations in
    // z at the successor of i.
    // shift[z]: bit i set when bit succ(i) of z is set.
    std::vector<unsigned> shift(1u << n, 0);
    for (unsigned z = 0; z < (1u << n); ++z)
      for (unsigned i = 0; i < n; ++i)
        if (z >> (i + 1 < n ? i + 1 : loop) & 1) shift[z] |= 1u << i;
    auto cpre = [&](const std::vector<unsigned>& z, size_t k) {
      unsigned r = 0;
      for (size_t j = 0; j < arcs[k].size(); ++j) {
        unsigned d = all;
        for (size_t t : arcs[k][j].dest) d &= z[t];
        r |= on[k][j] & shift[d];
      }
      return r;
    };
    const size_t m = arcs.size();
    std::vector<unsigned> y(m, all), x(m), nx(m);
    for (;;) {
      std::fill(x.begin(), x.end(), 0u);
      for (;;) {
        for (size_t k = 0; k < m; ++k) nx[k] = (acc[k] ? cpre(y, k) : 0) | cpre(x, k);
        if (nx == x) break;
        x.swap(nx);
      }
      if (x == y) break;
      y.swap(x);
    }
    for (const auto& s : init) {
      bool ok = true;
      for (size_t q : s) ok = ok && (y[q] & 1);
      if (ok) return true;
    }
    return false;
  }
};
}  // namespace sugar_eval
