// Constructions of automata from smaller ones: one-letter atoms, the empty
// word, concatenation and fusion (and the parallel-start wiring used by
// until and implication), union, length-matching intersection, repetition,
// goto; then the temporal constructions (always, eventually, until), the
// complement by completion and the suffix implication. Two-operand
// constructions change the first operand in place and consume the second.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kavri/core/sugar/sugarAutomaton.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

SugarLabel true_label() { return SugarLabel{SugarLiteral_create(nullptr, 0)}; }

void add_edge(Sugar_Automaton_ptr a, SugarAutomatonNode* s, const SugarLocSet& d, const SugarLabel& l,
              int mode)
{
  SugarAutomatonNewEdge(a, s, d, l, mode);
}

void add_true_edge(Sugar_Automaton_ptr a, SugarAutomatonNode* s, const SugarLocSet& d, int mode)
{
  SugarLiteral t{nullptr, 0};
  SugarAutomatonNewEdge(a, s, d, SugarLabel{&t}, mode);
}

SugarLocSet dests(const SugarAutomatonEdge* e) { return SugarLocSet(e->destinations.begin(), e->destinations.end()); }

bool contains(const SugarLocSet& s, const SugarAutomatonNode* n)
{
  return std::find(s.begin(), s.end(), n) != s.end();
}

// The single literal of a one-letter atom automaton without loop, or null.
// Two locations, one symbol and one arc are not enough: a pruned b[*0:1]
// has them too, but it also accepts the empty word through an accepting
// initial location. The arc must lead from the only initial location to
// the only accepting one.
SugarLiteral* single_atom_literal(Sugar_Automaton_ptr a)
{
  if (a->nodes.size() != 2 || a->symbols.size() != 1 || a->edges.size() != 1) return nullptr;
  SugarAutomatonEdge* e = a->edges.front();
  if (e->label.size() != 1) return nullptr;
  if (a->initial_sets.size() != 1 || a->initial_sets[0].size() != 1 || a->initial_sets[0][0] != e->source ||
      a->accepting.size() != 1 || e->destinations.size() != 1 || e->destinations.front() != a->accepting[0] ||
      e->source == a->accepting[0])
    return nullptr;
  return e->label[0];
}

}  // namespace

/* --------------------------------------------------------------- SEREs */

Sugar_Automaton_ptr SugarAutomatonIdentifier(const char* name, int negated, int loop)
{
  Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
  const char* n = nullptr;
  if (name != nullptr) {
    a->symbols.push_back(strdup(name));
    n = a->symbols.back();
  }
  SugarAutomatonNode* start = SugarAutomatonNewNode(a);
  SugarAutomatonNode* end = SugarAutomatonNewNode(a);
  SugarLiteral l{n, negated};
  SugarAutomatonNewEdge(a, start, SugarLocSet{end}, SugarLabel{&l}, 0);
  a->initial_sets.push_back(SugarLocSet{start});
  a->accepting.push_back(end);
  if (loop) SugarAutomatonNewEdgeLoop(a, end);
  return a;
}

Sugar_Automaton_ptr SugarAutomatonEpsilon()
{
  Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
  SugarAutomatonNode* start = SugarAutomatonNewNode(a);
  a->initial_sets.push_back(SugarLocSet{start});
  a->accepting.push_back(start);
  return a;
}

Sugar_Automaton_ptr SugarAutomatonSelfLoopIdentifier(const char* name, int negated)
{
  Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
  const char* n = nullptr;
  if (name != nullptr) {
    a->symbols.push_back(strdup(name));
    n = a->symbols.back();
  }
  SugarAutomatonNode* start = SugarAutomatonNewNode(a);
  SugarLiteral l{n, negated};
  SugarAutomatonNewEdge(a, start, SugarLocSet{start}, SugarLabel{&l}, 0);
  a->initial_sets.push_back(SugarLocSet{start});
  a->accepting.push_back(start);
  return a;
}

void SugarAutomatonConcat(Sugar_Automaton_ptr p, Sugar_Automaton_ptr q, int mode)
{
  // 1. Fresh entry locations for q, without incoming arcs.
  std::vector<SugarLocSet> fresh_sets;
  for (const SugarLocSet& s : q->initial_sets) {
    SugarLocSet k;
    for (SugarAutomatonNode* x : s) {
      SugarAutomatonNode* e = SugarAutomatonNewNode(q);
      for (SugarAutomatonNode* acc : SugarLocSet(q->accepting))
        if (acc->id == x->id) {
          q->accepting.push_back(e);
          break;
        }
      std::vector<SugarAutomatonEdge*> outs(x->out_edges.begin(), x->out_edges.end());
      for (SugarAutomatonEdge* o : outs) add_edge(q, e, dests(o), o->label, 0);
      k.push_back(e);
    }
    fresh_sets.push_back(k);
  }
  q->initial_sets = fresh_sets;

  // 2. Combinations of one outgoing arc per entry location.
  std::vector<std::vector<SugarAutomatonEdge*>> combos;
  for (const SugarLocSet& k : q->initial_sets) {
    std::vector<std::vector<SugarAutomatonEdge*>> part(1);
    for (SugarAutomatonNode* x : k) {
      std::vector<std::vector<SugarAutomatonEdge*>> next;
      for (SugarAutomatonEdge* o : x->out_edges)
        for (const auto& c : part) {
          auto d = c;
          d.push_back(o);
          next.push_back(d);
        }
      part = next;
    }
    for (auto& c : part) combos.push_back(c);
  }
  auto combo_label = [](const std::vector<SugarAutomatonEdge*>& c, SugarLabel start) {
    SugarLabel acc = start;
    for (SugarAutomatonEdge* o : c) {
      SugarLabel m = SugarAutomatonMergeLabelArray(o->label, acc);
      SugarLabel_free_all(acc);
      acc = m;
    }
    return acc;
  };
  auto combo_dests = [](const std::vector<SugarAutomatonEdge*>& c) {
    SugarLocSet d;
    for (SugarAutomatonEdge* o : c)
      for (SugarAutomatonNode* x : o->destinations) d.push_back(x);
    return d;
  };

  if (mode <= 0) {
    // 3. Accepting locations of p start q's first step.
    for (const auto& c : combos) {
      SugarLabel l = combo_label(c, true_label());
      SugarLocSet d = combo_dests(c);
      for (SugarAutomatonNode* a : SugarLocSet(p->accepting)) add_edge(p, a, d, l, 2);
      SugarLabel_free_all(l);
    }
  } else {
    // 4. Every arc into an accepting location of p also starts q's first
    // step (fusion: instead of entering the accepting location).
    for (SugarAutomatonNode* a : SugarLocSet(p->accepting)) {
      std::vector<SugarAutomatonEdge*> snap(a->in_edges.begin(), a->in_edges.end());
      for (SugarAutomatonEdge* e : snap)
        for (const auto& c : combos) {
          SugarLocSet d = mode == 1 ? SugarLocSet() : dests(e);
          SugarLocSet cd = combo_dests(c);
          d.insert(d.end(), cd.begin(), cd.end());
          SugarLabel l = combo_label(c, labelDup(e->label));
          add_edge(p, e->source, d, l, 2);
          SugarLabel_free_all(l);
        }
      if (mode != 1) {
        std::sort(snap.begin(), snap.end(),
                  [](SugarAutomatonEdge* x, SugarAutomatonEdge* y) { return compareEdge(&x, &y) < 0; });
        snap.erase(std::unique(snap.begin(), snap.end()), snap.end());
        for (SugarAutomatonEdge* e : snap) SugarAutomatonFreeEdge(e);
      }
      if (a->out_edges.empty()) {
        while (!a->in_edges.empty()) SugarAutomatonFreeEdge(a->in_edges.front());
        std::vector<SugarLocSet> kept;
        for (const SugarLocSet& s : p->initial_sets)
          if (!contains(s, a)) kept.push_back(s);
        if (!kept.empty() && kept.size() != p->initial_sets.size()) p->initial_sets = kept;
      }
    }
  }

  // 5. Accepting sets.
  SugarLocSet entries;
  for (const SugarLocSet& s : q->initial_sets)
    for (SugarAutomatonNode* x : s)
      if (!contains(entries, x)) entries.push_back(x);
  SugarLocSet later;
  for (SugarAutomatonNode* a : q->accepting)
    if (!contains(entries, a)) later.push_back(a);
  // q accepts the empty word when all locations of one of its initial sets
  // (a conjunction) are accepting. One accepting location in a set is not
  // enough: for a ; {b[*] && c} that would keep a's end accepting, and the
  // word "a" alone would be accepted.
  bool eps = false;
  for (const SugarLocSet& s : q->initial_sets) {
    bool all = true;
    for (SugarAutomatonNode* x : s) all = all && contains(q->accepting, x);
    eps = eps || all;
  }
  for (SugarAutomatonNode* x : entries) SugarAutomatonFreeNode(x);
  q->initial_sets.clear();
  if ((mode == 0 && eps) || mode == 3)
    p->accepting.insert(p->accepting.end(), later.begin(), later.end());
  else
    p->accepting = later;
  SugarAutomatonMoveRightToLeft(p, q);
}

void SugarAutomatonOr(Sugar_Automaton_ptr p, Sugar_Automaton_ptr q)
{
  SugarLiteral* r = single_atom_literal(p);
  SugarLiteral* s = single_atom_literal(q);
  if (r != nullptr && s != nullptr) {
    if (r->name != nullptr) {
      if (s->name != nullptr && strcmp(r->name, s->name) != 0) {
        p->symbols.push_back(strdup(s->name));
        SugarLiteral l{p->symbols.back(), s->negated};
        SugarAutomatonNode* init = p->initial_sets[0][0];
        for (SugarAutomatonNode* a : SugarLocSet(p->accepting))
          SugarAutomatonNewEdge(p, init, SugarLocSet{a}, SugarLabel{&l}, 0);
      } else if (s->name != nullptr ? s->negated != r->negated : s->negated == 0) {
        r->name = nullptr;
        r->negated = 0;
      }
    } else if (r->negated != 0) {  // FALSE
      if (s->name == nullptr) {
        if (s->negated == 0) r->negated = 0;
      } else {
        p->symbols.push_back(strdup(s->name));
        r->name = p->symbols.back();
        r->negated = s->negated;
      }
    }
    Sugar_AutomatonFree(q);
    return;
  }
  for (SugarLocSet& s2 : q->initial_sets) p->initial_sets.push_back(s2);
  q->initial_sets.clear();
  p->accepting.insert(p->accepting.end(), q->accepting.begin(), q->accepting.end());
  q->accepting.clear();
  SugarAutomatonMoveRightToLeft(p, q);
}

void SugarAutomatonAndEq(Sugar_Automaton_ptr p, Sugar_Automaton_ptr q)
{
  SugarLiteral* r = single_atom_literal(p);
  SugarLiteral* s = single_atom_literal(q);
  if (r != nullptr && s != nullptr) {
    if (r->name != nullptr) {
      if (s->name != nullptr && strcmp(r->name, s->name) != 0) {
        p->symbols.push_back(strdup(s->name));
        p->edges.front()->label.push_back(SugarLiteral_create(p->symbols.back(), s->negated));
      } else if (s->name != nullptr ? s->negated != r->negated : s->negated != 0) {
        r->name = nullptr;
        r->negated = 1;
      }
    } else if (r->negated == 0) {  // TRUE
      if (s->name == nullptr) {
        if (s->negated != 0) r->negated = 1;
      } else {
        p->symbols.push_back(strdup(s->name));
        r->name = p->symbols.back();
        r->negated = s->negated;
      }
    }
    Sugar_AutomatonFree(q);
    return;
  }
  std::vector<SugarLocSet> sets;
  for (const SugarLocSet& a : p->initial_sets)
    for (const SugarLocSet& b : q->initial_sets) {
      SugarLocSet c = a;
      c.insert(c.end(), b.begin(), b.end());
      sets.push_back(c);
    }
  p->initial_sets = sets;
  q->initial_sets.clear();
  p->accepting.insert(p->accepting.end(), q->accepting.begin(), q->accepting.end());
  q->accepting.clear();
  SugarAutomatonMoveRightToLeft(p, q);
}

void SugarAutomatonPlus(Sugar_Automaton_ptr a)
{
  std::vector<std::pair<SugarLocSet, SugarLabel>> firsts;
  for (const SugarLocSet& s : a->initial_sets)
    for (SugarAutomatonNode* x : s)
      for (SugarAutomatonEdge* e : x->out_edges) firsts.emplace_back(dests(e), labelDup(e->label));
  for (SugarAutomatonNode* acc : SugarLocSet(a->accepting))
    for (auto& [d, l] : firsts) add_edge(a, acc, d, l, 1);
  for (auto& f : firsts) SugarLabel_free_all(f.second);
}

void SugarAutomatonStar(Sugar_Automaton_ptr a)
{
  // Making an initial location accepting is only right when no arc enters
  // it (pruning may have merged it with a location on a loop): such a
  // location is first replaced by a fresh copy with the same outgoing arcs.
  // Otherwise {b[*] ; c}[*] accepts "b", and {b[->2:3]}[*] |-> c fails on
  // the word where no atom ever holds.
  for (SugarLocSet& s : a->initial_sets)
    for (SugarAutomatonNode*& x : s) {
      if (x->in_edges.empty()) continue;
      SugarAutomatonNode* e = SugarAutomatonNewNode(a);
      if (SugarAutomatonLocIsAccepting(a, x)) a->accepting.push_back(e);
      std::vector<SugarAutomatonEdge*> outs(x->out_edges.begin(), x->out_edges.end());
      for (SugarAutomatonEdge* o : outs) add_edge(a, e, dests(o), o->label, 1);
      x = e;
    }
  SugarAutomatonPlus(a);
  for (const SugarLocSet& s : a->initial_sets)
    for (SugarAutomatonNode* x : s) a->accepting.push_back(x);
}

Sugar_Automaton_ptr SugarAutomatonGoto(const char* name)
{
  Sugar_Automaton_ptr b = SugarAutomatonIdentifier(name, 0, 0);
  Sugar_Automaton_ptr a = SugarAutomatonIdentifier(name, 1, 0);
  SugarAutomatonStar(a);
  SugarAutomatonConcat(a, b, 0);
  return a;
}

/* ------------------------------------------------------------ properties */

void SugarAutomatonClose(Sugar_Automaton_ptr a)
{
  for (SugarAutomatonNode* n : SugarLocSet(a->accepting)) SugarAutomatonNewEdgeLoop(a, n);
}

void SugarAutomatonCopySymbols(Sugar_Automaton_ptr target, const Sugar_Automaton* source)
{
  for (const char* s : source->symbols) target->symbols.push_back(strdup(s));
  for (SugarAutomatonEdge* e : target->edges)
    for (SugarLiteral* l : e->label)
      if (l->name != nullptr)
        for (char* s : target->symbols)
          if (strcmp(s, l->name) == 0) {
            l->name = s;
            break;
          }
}

Sugar_Automaton_ptr SugarAutomatonAlways(Sugar_Automaton_ptr p)
{
  SugarAutomatonNode* g = SugarAutomatonNewNode(p);
  for (SugarLocSet& s : p->initial_sets) {
    s.push_back(g);
    add_true_edge(p, g, s, 0);
  }
  p->accepting.push_back(g);
  return p;
}

Sugar_Automaton_ptr SugarAutomatonEventually(Sugar_Automaton_ptr p)
{
  SugarAutomatonNode* f = SugarAutomatonNewNode(p);
  add_true_edge(p, f, SugarLocSet{f}, 0);
  for (const SugarLocSet& s : p->initial_sets) add_true_edge(p, f, s, 0);
  p->initial_sets.push_back(SugarLocSet{f});
  return p;
}

Sugar_Automaton_ptr SugarAutomatonUntil(Sugar_Automaton_ptr a, Sugar_Automaton_ptr b, int strong)
{
  Sugar_Automaton_ptr c = SugarAutomatonIdentifier(nullptr, 0, 0);
  SugarAutomatonPlus(c);
  SugarAutomatonNode* start = c->initial_sets[0][0];
  SugarAutomatonNode* end = c->accepting[0];
  SugarAutomatonConcat(c, a, 2);
  SugarLocSet k = c->accepting;
  c->accepting = SugarLocSet{start, end};
  SugarAutomatonConcat(c, b, 0);
  SugarLocSet acc = k;
  acc.insert(acc.end(), c->accepting.begin(), c->accepting.end());
  SugarLocSet res;
  for (SugarAutomatonNode* n : acc)
    if (n != start && !(strong && n == end)) res.push_back(n);
  if (!strong && !contains(res, end)) res.push_back(end);
  c->accepting = res;
  return c;
}

Sugar_Automaton_ptr SugarAutomatonNegateNFA(TarvoEnv_ptr env, Sugar_Automaton_ptr q)
{
  Sugar_Automaton_ptr r = Sugar_AutomatonCreate();
  for (SugarAutomatonNode* x : q->nodes) x->aux1 = SugarAutomatonNewNode(r);
  SugarAutomatonNode* k = SugarAutomatonNewNode(r);
  SugarAutomatonNewEdgeLoop(r, k);
  for (SugarAutomatonNode* x : q->nodes) x->tag = SugarAutomatonLocIsAccepting(q, x);
  SugarLocSet acc{k};
  for (SugarAutomatonNode* x : q->nodes) {
    SugarAutomatonNode* img = (SugarAutomatonNode*)x->aux1;
    if (x->tag == 0) {
      acc.push_back(img);
      if (x->out_edges.empty()) {
        add_true_edge(r, img, SugarLocSet{k}, 0);
        continue;
      }
    }
    std::vector<const SugarLiteral*> lits;
    for (SugarAutomatonEdge* e : x->out_edges)
      for (const SugarLiteral* l : e->label) lits.push_back(l);
    std::stable_sort(lits.begin(), lits.end(),
                     [](const SugarLiteral* a, const SugarLiteral* b) { return compareLabel(a, b) < 0; });
    std::vector<const SugarLiteral*> atoms;
    for (const SugarLiteral* l : lits)
      if (atoms.empty() || compareLabel(atoms.back(), l) != 0) atoms.push_back(l);
    if (atoms.size() > 1 && atoms[0]->name == nullptr) atoms.erase(atoms.begin());
    const size_t n = atoms.size();
    for (unsigned long j = 0; j < (1ul << n); ++j) {
      SugarLabel m;
      for (size_t i = n; i-- > 0;) {
        if (atoms[i]->name == nullptr)
          m.push_back(SugarLiteral_create(nullptr, (j >> i) & 1 ? 0 : 1));
        else
          m.push_back(SugarLiteral_create(atoms[i]->name, (j >> i) & 1 ? 0 : 1));
      }
      // An accepting location without outgoing arcs has no atoms: its one
      // minterm is the empty label (TRUE), which leads to the sink, since
      // every longer word is in the complement (a dead end there would
      // make the complement of the atom a reject "a a", and {c[->0:2]} |->
      // {a} fail on the word where no atom holds). That is well-formed
      // input, and text on the output stream would break a module being
      // written there; only an empty label over atoms is reported.
      if (m.empty() && n > 0) {
        StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
        StreamMgr_print_output(streams,
                               "error!!!!!!!!!!!!!!!!!!!!1\n*!*!*!**!*!*!*!\n*!\n*!\n*!\nempty label");
      }
      SugarLocSet d;
      for (SugarAutomatonEdge* e : x->out_edges)
        if (!conflictc(m, e->label, nullptr)) {
          SugarAutomatonNode* di = (SugarAutomatonNode*)e->destinations.front()->aux1;
          if (!contains(d, di)) d.push_back(di);
        }
      if (d.empty()) d.push_back(k);
      SugarAutomatonNewEdge(r, img, d, m, 1);
      SugarLabel_free_all(m);
    }
  }
  SugarLocSet init;
  for (const SugarLocSet& s : q->initial_sets)
    for (SugarAutomatonNode* x : s) {
      SugarAutomatonNode* img = (SugarAutomatonNode*)x->aux1;
      if (!contains(init, img)) init.push_back(img);
    }
  std::sort(init.begin(), init.end(), [](auto a, auto b) { return a->id < b->id; });
  r->initial_sets.push_back(init);
  r->accepting = acc;
  for (SugarAutomatonNode* x : q->nodes) x->aux1 = nullptr;
  return r;
}

// Product arcs of a set of locations: one outgoing arc per location, labels
// not conflicting.
namespace {
struct ProdArc {
  SugarLabel label;
  SugarLocSet dest;
};
}  // namespace

Sugar_Automaton_ptr SugarAutomatonImplyNFA(TarvoEnv_ptr env, Sugar_Automaton_ptr p, Sugar_Automaton_ptr q, int mode)
{
  Sugar_Automaton_ptr n = SugarAutomatonNegateNFA(env, p);
  // The result owns copies of the premise's atom names too, so that the
  // caller may free both operands: the literals of the complement point
  // into the premise, and the translators free it right after (for
  // {a} |-> b every arc label of the result would name freed memory).
  SugarAutomatonCopySymbols(n, p);
  SugarLocSet m;
  for (SugarAutomatonNode* x : n->nodes)
    if (!SugarAutomatonLocIsAccepting(n, x)) m.push_back(x);
  n->accepting.assign(n->nodes.begin(), n->nodes.end());
  for (SugarAutomatonNode* x : q->nodes) x->aux1 = SugarAutomatonNewNode(n);
  for (SugarAutomatonNode* a : q->accepting) {
    SugarAutomatonNode* img = (SugarAutomatonNode*)a->aux1;
    if (mode == 0) continue;
    if (mode == 2 && !a->out_edges.empty()) continue;
    SugarAutomatonNewEdgeLoop(n, img);
  }
  for (SugarAutomatonEdge* e : q->edges) {
    SugarLabel l;
    for (const SugarLiteral* x : e->label)
      l.push_back(SugarLiteral_create(x->name ? SugarAutomatonInternSymbol(n, x->name) : nullptr, x->negated));
    SugarLocSet d;
    for (SugarAutomatonNode* x : e->destinations) d.push_back((SugarAutomatonNode*)x->aux1);
    SugarAutomatonNewEdge(n, (SugarAutomatonNode*)e->source->aux1, d, l, 1);
    SugarLabel_free_all(l);
  }
  std::vector<SugarAutomatonEdge*> removed;
  // The arcs that enter a matched location before any product arc is added:
  // the new arcs may enter it too, and must not be replaced again (they
  // would join the first steps of two product arcs, and {a} |-> {b[->1]}
  // would fail on the word a, b, a, b, ...).
  std::vector<std::vector<SugarAutomatonEdge*>> entering;
  for (SugarAutomatonNode* mm : m) entering.emplace_back(mm->in_edges.begin(), mm->in_edges.end());
  for (const SugarLocSet& s : q->initial_sets) {
    if (s.empty()) continue;
    std::vector<ProdArc> prod;
    for (SugarAutomatonEdge* e : ((SugarAutomatonNode*)s[0]->aux1)->out_edges)
      prod.push_back({labelDup(e->label), dests(e)});
    for (size_t i = 1; i < s.size(); ++i) {
      std::vector<ProdArc> next;
      for (ProdArc& pa : prod)
        for (SugarAutomatonEdge* e : ((SugarAutomatonNode*)s[i]->aux1)->out_edges) {
          SugarLabel r;
          if (conflictc(pa.label, e->label, &r)) {
            SugarLabel_free_all(r);
            continue;
          }
          SugarLocSet d = pa.dest;
          for (SugarAutomatonNode* x : e->destinations) d.push_back(x);
          next.push_back({r, d});
        }
      for (ProdArc& pa : prod) SugarLabel_free_all(pa.label);
      prod = next;
    }
    for (ProdArc& pa : prod) {
      for (size_t mi = 0; mi < m.size(); ++mi) {
        SugarAutomatonNode* mm = m[mi];
        for (SugarAutomatonEdge* e : entering[mi]) {
          if (std::find(removed.begin(), removed.end(), e) == removed.end()) removed.push_back(e);
          SugarLabel r;
          if (conflictc(e->label, pa.label, &r)) {
            SugarLabel_free_all(r);
            continue;
          }
          SugarLocSet d = pa.dest;
          for (SugarAutomatonNode* x : e->destinations)
            if (!(x == mm && mm->out_edges.empty())) d.push_back(x);
          // Linked once into each distinct destination; no test for an
          // equal arc (one may be among the arcs about to be freed).
          SugarLocSet distinct;
          for (SugarAutomatonNode* x : d)
            if (!contains(distinct, x)) distinct.push_back(x);
          SugarAutomatonNewEdge(n, e->source, distinct, r, 1);
          SugarLabel_free_all(r);
        }
      }
      SugarLabel_free_all(pa.label);
    }
  }
  // A match of the premise goes on only through the consequent's first
  // steps: where these are none (a consequent false from its start, or no
  // initial set at all) the arcs into the matched locations go all the same
  // ({b} |-> always (c and not c) accepted every word when they stayed).
  // Only an empty initial set (a consequent true at once) keeps them.
  bool consequent_true = false;
  for (const SugarLocSet& s : q->initial_sets) consequent_true = consequent_true || s.empty();
  if (!consequent_true)
    for (const std::vector<SugarAutomatonEdge*>& in : entering)
      for (SugarAutomatonEdge* e : in)
        if (std::find(removed.begin(), removed.end(), e) == removed.end()) removed.push_back(e);
  for (SugarAutomatonEdge* e : removed) SugarAutomatonFreeEdge(e);
  // Destinations sorted by id, repeats removed; for each dropped repeat
  // the arc's last extra entry in that location's incoming list goes, the
  // incoming lists otherwise keep their order.
  for (SugarAutomatonEdge* e : n->edges) {
    SugarLocSet d = dests(e);
    std::sort(d.begin(), d.end(), [](auto a, auto b) { return a->id < b->id; });
    d.erase(std::unique(d.begin(), d.end()), d.end());
    for (SugarAutomatonNode* x : d) {
      const long extra = std::count(e->destinations.begin(), e->destinations.end(), x) - 1;
      for (long k = 0; k < extra; ++k) {
        auto it = std::find(x->in_edges.rbegin(), x->in_edges.rend(), e);
        if (it != x->in_edges.rend()) x->in_edges.erase(std::next(it).base());
      }
    }
    e->destinations.assign(d.begin(), d.end());
  }
  for (SugarAutomatonNode* x : q->nodes)
    if (mode == 3 || SugarAutomatonLocIsAccepting(q, x)) n->accepting.push_back((SugarAutomatonNode*)x->aux1);
  for (SugarAutomatonNode* x : q->nodes) x->aux1 = nullptr;
  return n;
}

static SugarLiteral flipped(const SugarLiteral* l) { return SugarLiteral{l->name, l->negated ? 0 : 1}; }

void SugarAutomatonAddAbortEdge(Sugar_Automaton_ptr a, SugarAutomatonNode* x, SugarAutomatonNode* k)
{
  std::vector<SugarLabel> dnf{SugarLabel()};
  for (SugarAutomatonEdge* e : x->out_edges) {
    std::vector<SugarLabel> next;
    for (const SugarLiteral* l : e->label) {
      SugarLiteral f = flipped(l);
      for (const SugarLabel& t : dnf) next.push_back(SugarAutomatonMergeLabelArray(t, SugarLabel{&f}));
    }
    for (SugarLabel& t : dnf) SugarLabel_free_all(t);
    dnf = next;
  }
  for (SugarLabel& t : dnf) {
    SugarAutomatonNewEdge(a, x, SugarLocSet{k}, t, 1);
    SugarLabel_free_all(t);
  }
}

Sugar_Automaton_ptr SugarAutomatonImply(Sugar_Automaton_ptr p, Sugar_Automaton_ptr q, int close, int keep)
{
  if (q != nullptr) {
    Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(p);
    Sugar_AutomatonFree(p);
    p = d;
  }
  SugarLocSet w(p->nodes.begin(), p->nodes.end());
  std::vector<SugarAutomatonEdge*> temp;
  for (SugarAutomatonNode* a : SugarLocSet(p->accepting))
    if (a->out_edges.empty()) {
      SugarLiteral f{nullptr, 1};
      SugarAutomatonEdge* e = SugarAutomatonNewEdge(p, a, SugarLocSet{a}, SugarLabel{&f}, 0);
      if (e != nullptr) temp.push_back(e);
    }
  SugarAutomatonNode* k = SugarAutomatonNewNode(p);
  SugarAutomatonNewEdgeLoop(p, k);
  for (SugarAutomatonNode* x : w) SugarAutomatonAddAbortEdge(p, x, k);
  for (SugarAutomatonEdge* e : temp) SugarAutomatonFreeEdge(e);
  if (q == nullptr) {
    p->accepting.push_back(k);
    return p;
  }
  Sugar_Automaton_ptr e = Sugar_AutomatonExpand(q);
  Sugar_AutomatonFree(q);
  SugarAutomatonConcat(p, e, 4);
  if (close) {
    for (SugarAutomatonNode* a : SugarLocSet(p->accepting)) {
      while (!a->out_edges.empty()) SugarAutomatonFreeEdge(a->out_edges.front());
      SugarAutomatonNewEdgeLoop(p, a);
    }
  }
  if (keep) {
    SugarLocSet acc = w;
    acc.push_back(k);
    acc.insert(acc.end(), p->accepting.begin(), p->accepting.end());
    p->accepting = acc;
  } else {
    for (SugarAutomatonNode* x : SugarLocSet(p->nodes.begin(), p->nodes.end())) SugarAutomatonAddAbortEdge(p, x, k);
    p->accepting.assign(p->nodes.begin(), p->nodes.end());
  }
  return p;
}

Sugar_Automaton_ptr SugarAutomatonNegate(Sugar_Automaton_ptr p)
{
  Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(p);
  SugarLocSet rejecting;
  for (SugarAutomatonNode* x : d->nodes)
    if (!SugarAutomatonLocIsAccepting(d, x)) rejecting.push_back(x);
  d = SugarAutomatonImply(d, nullptr, 1, 0);
  rejecting.push_back(d->accepting.back());
  d->accepting = rejecting;
  SugarAutomatonFlush(d);
  return d;
}
