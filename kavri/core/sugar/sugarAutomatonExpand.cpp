// From conjunctive branching to one destination per arc. The expansion is a
// breakpoint construction (a result location is a pair of location sets:
// those that still owe a visit to an accepting location, and the others),
// shrunk by the simulation relation and by subsumption between arcs. The
// subset construction reads conjunctive branching on finite words; the
// determinisation is the classical subset construction on the expansion,
// with labels split so that at most one arc per letter is enabled.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "kavri/core/sugar/sugarAutomaton.h"

namespace {

bool contains(const SugarLocSet& s, const SugarAutomatonNode* n)
{
  return std::find(s.begin(), s.end(), n) != s.end();
}

void sort_by_id(SugarLocSet& s)
{
  std::sort(s.begin(), s.end(), [](auto a, auto b) { return a->id < b->id; });
}

bool in_rel(const SugarSimRel* r, const SugarAutomatonNode* x, const SugarAutomatonNode* y)
{
  for (const SugarSimPair* p : *r)
    if (p->first == x && p->second == y) return true;
  return false;
}

// Every literal of `small` occurs in `big` (TRUE alone counts as included).
bool label_included(const SugarLabel& small, const SugarLabel& big)
{
  if (small.size() == 1 && small[0]->name == nullptr && small[0]->negated == 0) return true;
  for (const SugarLiteral* x : small) {
    bool found = false;
    for (const SugarLiteral* y : big)
      if (((x->name == nullptr && y->name == nullptr) ||
           (x->name != nullptr && y->name != nullptr && strcmp(x->name, y->name) == 0)) &&
          x->negated == y->negated)
        found = true;
    if (!found) return false;
  }
  return true;
}

bool subset(const SugarLocSet& a, const SugarLocSet& b)
{
  for (SugarAutomatonNode* x : a)
    if (!contains(b, x)) return false;
  return true;
}

// Every x of a has some y of b with (x, y) in the relation.
bool rel_covered(const SugarSimRel* r, const SugarLocSet& a, const SugarLocSet& b)
{
  for (SugarAutomatonNode* x : a) {
    bool found = false;
    for (SugarAutomatonNode* y : b) found = found || in_rel(r, x, y);
    if (!found) return false;
  }
  return true;
}

std::string pair_name(const SugarLocSet& first, const SugarLocSet& second)
{
  std::string s = "NODE";
  for (auto* x : first) s += "_" + std::to_string(x->id);
  s += "_|";
  for (auto* x : second) s += "_" + std::to_string(x->id);
  return s;
}

void repoint_symbols(Sugar_Automaton_ptr x, const Sugar_Automaton* from)
{
  SugarAutomatonCopySymbols(x, from);
}

// The work fields of a result location of the subset constructions.
void release_set_and_name(SugarAutomatonNode* n)
{
  delete (SugarLocSet*)n->aux1;
  free((char*)n->tag);
  n->aux1 = nullptr;
  n->tag = 0;
}

}  // namespace

// `finite`: read the input on finite words, where a transient location
// that is still active at the end of the word rejects; only accepting
// locations then count as discharged.
static Sugar_Automaton_ptr expand(Sugar_Automaton_ptr in, bool finite)
{
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  SugarSimRel* rel = SugarAutomatonComputeSimRel(in);
  Sugar_SCC_Classes* scc = SugarAutomatonFindSCCs(in);
  SugarLocSet transient;
  for (SugarAutomatonNode* n : in->nodes)
    if (!finite && !SugarAutomatonLocIsAccepting(in, n) && SugarAutomatonDetermineVertexSCCMode(scc, n) == 2)
      transient.push_back(n);
  Sugar_SCC_Classes_destroy(scc);
  auto good = [&](SugarAutomatonNode* n) {
    return SugarAutomatonLocIsAccepting(in, n) || contains(transient, n);
  };

  // A result location holds its first set in aux1, its second set in aux2
  // and its name in tag while the expansion runs; by_name indexes the names.
  auto first_of = [](const SugarAutomatonNode* n) -> const SugarLocSet& { return *(const SugarLocSet*)n->aux1; };
  auto second_of = [](const SugarAutomatonNode* n) -> const SugarLocSet& { return *(const SugarLocSet*)n->aux2; };
  auto release = [](SugarAutomatonNode* n) {
    delete (SugarLocSet*)n->aux1;
    delete (SugarLocSet*)n->aux2;
    free((char*)n->tag);
    n->aux1 = n->aux2 = nullptr;
    n->tag = 0;
  };
  std::unordered_map<std::string, SugarAutomatonNode*> by_name;
  std::vector<SugarAutomatonNode*> stack;
  auto make = [&](const SugarLocSet& o, const SugarLocSet& p, const std::string& name) {
    SugarAutomatonNode* l = SugarAutomatonNewNode(x);
    l->tag = (intptr_t)strdup(name.c_str());
    if (!o.empty()) {
      l->aux1 = new SugarLocSet(o);
      l->aux2 = new SugarLocSet(p);
    } else {
      l->aux1 = new SugarLocSet(p);
      l->aux2 = new SugarLocSet();
      x->accepting.push_back(l);
    }
    return l;
  };

  for (const SugarLocSet& s : in->initial_sets) {
    SugarLocSet o, p;
    for (SugarAutomatonNode* n : s) (good(n) ? p : o).push_back(n);
    sort_by_id(o);
    sort_by_id(p);
    const std::string name = pair_name(o, p);
    SugarAutomatonNode* l = make(o, p, name);
    if (!by_name.count(name)) by_name[name] = l;
    x->initial_sets.push_back(SugarLocSet{l});
    stack.push_back(l);
  }

  auto is_initial = [&](SugarAutomatonNode* n) {
    for (const SugarLocSet& s : x->initial_sets)
      if (!s.empty() && s[0] == n) return true;
    return false;
  };

  while (!stack.empty()) {
    SugarAutomatonNode* nn = stack.back();
    stack.pop_back();
    const SugarLocSet first = first_of(nn);
    // When the first set is empty the location is accepting and its
    // "first" slot holds the other locations (all of them start afresh).
    SugarLocSet u = first;
    for (SugarAutomatonNode* n : second_of(nn))
      if (!contains(u, n)) u.push_back(n);
    // A pair with both sets empty owes nothing: its one combination (no
    // arcs, no letters read) leads back to itself under TRUE.
    bool dead = false;
    for (SugarAutomatonNode* n : u) dead = dead || n->out_edges.empty();
    if (dead) continue;
    std::vector<std::vector<SugarAutomatonEdge*>> outs;
    std::vector<int> digits(u.size(), 0), bounds;
    for (SugarAutomatonNode* n : u) {
      outs.emplace_back(n->out_edges.begin(), n->out_edges.end());
      bounds.push_back((int)n->out_edges.size());
    }
    do {
      // a. label
      std::vector<const SugarLiteral*> lits;
      for (size_t i = 0; i < u.size(); ++i)
        for (const SugarLiteral* l : outs[i][digits[i]]->label) lits.push_back(l);
      std::stable_sort(lits.begin(), lits.end(),
                       [](auto a, auto b) { return compareLabelNew(a, b) < 0; });
      std::vector<const SugarLiteral*> uniq;
      for (const SugarLiteral* l : lits)
        if (uniq.empty() || compareLabelNew(uniq.back(), l) != 0 ||
            (uniq.back()->name == nullptr) != (l->name == nullptr))
          uniq.push_back(l);
      bool skip = false;
      if (!uniq.empty() && uniq[0]->name == nullptr && uniq[0]->negated != 0) skip = true;
      if (!skip && uniq.size() > 1 && uniq[0]->name == nullptr) uniq.erase(uniq.begin());
      for (size_t i = 1; !skip && i < uniq.size(); ++i)
        if (uniq[i]->name != nullptr && uniq[i - 1]->name != nullptr && strcmp(uniq[i]->name, uniq[i - 1]->name) == 0)
          skip = true;
      if (skip) continue;
      SugarLabel lab;
      for (const SugarLiteral* l : uniq) lab.push_back(SugarLiteral_create(l->name, l->negated));
      // b. successor sets
      SugarLocSet a2, b2;
      for (size_t i = 0; i < u.size(); ++i) {
        SugarAutomatonEdge* e = outs[i][digits[i]];
        const bool owing = contains(first, e->source);
        for (SugarAutomatonNode* d : e->destinations) {
          SugarLocSet& target = (owing && !good(d)) ? a2 : b2;
          if (!contains(a2, d) && !contains(b2, d)) target.push_back(d);
        }
      }
      // c. reduce a2
      for (size_t i = 0; i < a2.size();) {
        bool drop = false;
        for (size_t j = 0; j < a2.size() && !drop; ++j)
          if (j != i && in_rel(rel, a2[i], a2[j])) drop = true;
        if (drop)
          a2.erase(a2.begin() + i);
        else
          ++i;
      }
      // d. reduce b2
      for (size_t i = 0; i < b2.size();) {
        bool drop = contains(a2, b2[i]);
        for (size_t j = 0; j < a2.size() && !drop; ++j) drop = in_rel(rel, b2[i], a2[j]);
        for (size_t j = 0; j < b2.size() && !drop; ++j)
          if (j != i && in_rel(rel, b2[i], b2[j])) drop = true;
        if (drop)
          b2.erase(b2.begin() + i);
        else
          ++i;
      }
      sort_by_id(a2);
      sort_by_id(b2);
      // f. forward subsumption
      SugarLocSet ab = a2;
      ab.insert(ab.end(), b2.begin(), b2.end());
      bool subsumed = false;
      for (SugarAutomatonEdge* e : nn->out_edges) {
        if (e->label.size() > lab.size() || !label_included(e->label, lab)) continue;
        SugarAutomatonNode* d = e->destinations.front();
        const SugarLocSet& dfirst = first_of(d);
        const SugarLocSet& dsecond = second_of(d);
        if ((subset(dfirst, a2) && subset(dsecond, ab)) ||
            (rel_covered(rel, dfirst, a2) && rel_covered(rel, dsecond, ab))) {
          subsumed = true;
          break;
        }
      }
      if (subsumed) {
        SugarLabel_free_all(lab);
        continue;
      }
      // g. successor
      const std::string name = pair_name(a2, b2);
      SugarAutomatonNode* m;
      auto it = by_name.find(name);
      if (it != by_name.end()) {
        m = it->second;
      } else {
        m = make(a2, b2, name);
        by_name[name] = m;
        stack.push_back(m);
      }
      SugarAutomatonEdge* ne = SugarAutomatonNewEdge(x, nn, SugarLocSet{m}, lab, 1);
      // i. backward subsumption
      // M's two sets as it holds them (an accepting M keeps its tracked
      // locations in the first slot and an empty second one).
      const SugarLocSet mfirst = first_of(m), msecond = second_of(m);
      std::vector<SugarAutomatonEdge*> gone;
      for (SugarAutomatonEdge* e2 : nn->out_edges) {
        if (e2 == ne) continue;
        if (lab.size() > e2->label.size() || !label_included(lab, e2->label)) continue;
        SugarAutomatonNode* d2 = e2->destinations.front();
        const SugarLocSet& dfirst = first_of(d2);
        SugarLocSet dboth = first_of(d2);
        dboth.insert(dboth.end(), second_of(d2).begin(), second_of(d2).end());
        if ((subset(mfirst, dfirst) && subset(msecond, dboth)) ||
            (rel_covered(rel, mfirst, dfirst) && rel_covered(rel, msecond, dboth)))
          gone.push_back(e2);
      }
      for (SugarAutomatonEdge* e2 : gone) {
        SugarAutomatonNode* d2 = e2->destinations.front();
        SugarAutomatonFreeEdge(e2);
        if (d2->in_edges.empty() && !is_initial(d2) && d2 != nn && d2 != m) {
          auto st = std::find(stack.begin(), stack.end(), d2);
          if (st != stack.end()) stack.erase(st);
          // Remove the location from accepting and the name table.
          auto ai = std::find(x->accepting.begin(), x->accepting.end(), d2);
          if (ai != x->accepting.end()) x->accepting.erase(ai);
          by_name.erase((const char*)d2->tag);
          release(d2);
          SugarAutomatonFreeNode(d2);
        }
      }
      SugarLabel_free_all(lab);
    } while (!counter_array_incr(digits, bounds));
  }
  repoint_symbols(x, in);
  for (SugarAutomatonNode* n : x->nodes) release(n);
  SugarSimRel_free(rel);
  return x;
}

Sugar_Automaton_ptr Sugar_AutomatonExpand(Sugar_Automaton_ptr in) { return expand(in, false); }

Sugar_Automaton_ptr Sugar_AutomatonSubsetConstruction(Sugar_Automaton_ptr p)
{
  Sugar_Automaton_ptr x = Sugar_AutomatonCreate();
  // A result location holds its set in aux1 and its name in tag while the
  // construction runs; by_name indexes the names.
  std::unordered_map<std::string, SugarAutomatonNode*> by_name;
  std::vector<SugarAutomatonNode*> stack;
  auto name_of = [](const SugarLocSet& s) {
    std::string n = "VERTEX:";
    for (auto* v : s) n += "-" + std::to_string(v->id);
    return n;
  };
  auto all_acc = [&](const SugarLocSet& s) {
    if (p->accepting.empty()) return false;
    for (auto* v : s)
      if (!SugarAutomatonLocIsAccepting(p, v)) return false;
    return true;
  };
  auto lookup = [&](const SugarLocSet& s, bool acc) {
    const std::string n = name_of(s);
    auto it = by_name.find(n);
    if (it != by_name.end()) return it->second;
    SugarAutomatonNode* v = SugarAutomatonNewNode(x);
    by_name[n] = v;
    v->aux1 = new SugarLocSet(s);
    v->tag = (intptr_t)strdup(n.c_str());
    if (acc) x->accepting.push_back(v);
    stack.push_back(v);
    return v;
  };
  for (SugarLocSet& s : p->initial_sets) {
    sort_by_id(s);
    SugarAutomatonNode* v = lookup(s, all_acc(s));
    bool present = false;
    for (const SugarLocSet& i : x->initial_sets) present = present || i[0] == v;
    if (!present) x->initial_sets.push_back(SugarLocSet{v});
  }
  while (!stack.empty()) {
    SugarAutomatonNode* v = stack.back();
    stack.pop_back();
    const SugarLocSet s = *(const SugarLocSet*)v->aux1;
    // An empty set (a conjunction of nothing) has one combination: the
    // empty label back to its own location.
    bool dead = false;
    for (auto* n : s) dead = dead || n->out_edges.empty();
    if (dead) continue;
    std::vector<std::vector<SugarAutomatonEdge*>> outs;
    std::vector<int> digits(s.size(), 0), bounds;
    for (auto* n : s) {
      outs.emplace_back(n->out_edges.begin(), n->out_edges.end());
      bounds.push_back((int)n->out_edges.size());
    }
    do {
      SugarLabel acc;
      for (size_t i = 0; i < s.size(); ++i) {
        SugarLabel m = SugarAutomatonMergeLabelArray(outs[i][digits[i]]->label, acc);
        SugarLabel_free_all(acc);
        acc = m;
      }
      if (acc.size() == 1 && acc[0]->name == nullptr && acc[0]->negated != 0) {
        SugarLabel_free_all(acc);
        continue;
      }
      SugarLocSet d;
      for (size_t i = 0; i < s.size(); ++i)
        for (auto* t : outs[i][digits[i]]->destinations)
          if (!contains(d, t)) d.push_back(t);
      bool dacc = true;
      for (auto* t : d) dacc = dacc && SugarAutomatonLocIsAccepting(p, t);
      sort_by_id(d);
      SugarAutomatonNode* t = lookup(d, dacc);
      SugarAutomatonNewEdge(x, v, SugarLocSet{t}, acc, 1);
      SugarLabel_free_all(acc);
    } while (!counter_array_incr(digits, bounds));
  }
  for (SugarAutomatonNode* n : x->nodes) release_set_and_name(n);
  repoint_symbols(x, p);
  return x;
}

Sugar_Automaton_ptr Sugar_AutomatonDeterministic(Sugar_Automaton_ptr p)
{
  // The determinised automaton is read on finite words (prefixes of a SERE
  // match, complements of SEREs), so the expansion must not count transient
  // locations as discharged. With them counted, the determinised c[->] and
  // its complement both accept the empty word (c[->] in the first round of
  // SugarAutomaton.SereConstructionsMatchTheirLanguages), a suffix
  // implication of a false consequent and its negation accept the same
  // word (SugarFormula.SuffixImplicationOfAFalseConsequent), and the
  // checking module of always (c -> ({a | {b; a}} <>-> c!)) admits a word
  // on which the property fails
  // (SugarSeparated.RecordsAdmitExactlyTheWordsOfTheFormula).
  Sugar_Automaton_ptr e = expand(p, true);
  Sugar_Automaton_ptr y = Sugar_AutomatonCreate();
  std::unordered_map<std::string, SugarAutomatonNode*> by_name;
  std::deque<SugarAutomatonNode*> queue;
  auto name_of = [](const SugarLocSet& s) {
    std::string n = "NODE";
    for (auto* v : s) n += "_" + std::to_string(v->id);
    return n;
  };
  auto lookup = [&](const SugarLocSet& s) {
    const std::string n = name_of(s);
    auto it = by_name.find(n);
    if (it != by_name.end()) return it->second;
    SugarAutomatonNode* v = SugarAutomatonNewNode(y);
    by_name[n] = v;
    v->aux1 = new SugarLocSet(s);
    v->tag = (intptr_t)strdup(n.c_str());
    bool acc = false;
    for (auto* t : s) acc = acc || SugarAutomatonLocIsAccepting(e, t);
    if (acc) y->accepting.push_back(v);
    queue.push_back(v);
    return v;
  };
  SugarLocSet start;
  for (const SugarLocSet& s : e->initial_sets)
    if (!s.empty() && !contains(start, s[0])) start.push_back(s[0]);
  sort_by_id(start);
  y->initial_sets.push_back(SugarLocSet{lookup(start)});
  while (!queue.empty()) {
    SugarAutomatonNode* v = queue.front();
    queue.pop_front();
    // The set is detached from the location.
    const SugarLocSet s = *(const SugarLocSet*)v->aux1;
    delete (SugarLocSet*)v->aux1;
    v->aux1 = nullptr;
    struct Cell {
      SugarLabel label;
      SugarLocSet dest;
    };
    std::vector<Cell> cells;
    cells.push_back({SugarLabel{SugarLiteral_create(nullptr, 0)}, {}});
    for (auto* n : s)
      for (SugarAutomatonEdge* ed : n->out_edges) {
        SugarAutomatonNode* d = ed->destinations.front();
        std::vector<Cell> next;
        for (Cell& c : cells) {
          Cell in{SugarAutomatonMergeLabelArray(c.label, ed->label), c.dest};
          if (!contains(in.dest, d)) in.dest.push_back(d);
          next.push_back(in);
          for (const SugarLiteral* l : ed->label) {
            SugarLiteral f{l->name, l->negated ? 0 : 1};
            next.push_back({SugarAutomatonMergeLabelArray(c.label, SugarLabel{&f}), c.dest});
          }
          SugarLabel_free_all(c.label);
        }
        cells.clear();
        for (Cell& c : next) {
          if (c.label.size() == 1 && c.label[0]->name == nullptr && c.label[0]->negated != 0)
            SugarLabel_free_all(c.label);
          else
            cells.push_back(c);
        }
      }
    for (Cell& c : cells) {
      if (!c.dest.empty()) {
        sort_by_id(c.dest);
        SugarAutomatonNode* t = lookup(c.dest);
        SugarAutomatonNewEdge(y, v, SugarLocSet{t}, c.label, 1);
      }
      SugarLabel_free_all(c.label);
    }
  }
  repoint_symbols(y, e);
  for (SugarAutomatonNode* n : y->nodes) release_set_and_name(n);
  Sugar_AutomatonFree(e);
  return y;
}
