// Clean-up of automata in place: a simulation-like relation between
// locations, removal of contradictory and redundant arcs, of locations that
// are unreachable or cannot reach an accepting location, merging of
// mutually simulating locations, and the lighter flush after complement.
#include <algorithm>
#include <cstring>
#include <deque>

#include "kavri/core/sugar/sugarAutomaton.h"

namespace {

bool contains(const SugarLocSet& s, const SugarAutomatonNode* n)
{
  return std::find(s.begin(), s.end(), n) != s.end();
}

bool is_true(const SugarLabel& l) { return l.size() == 1 && l[0]->name == nullptr && l[0]->negated == 0; }

bool lit_eq(const SugarLiteral* x, const SugarLiteral* y)
{
  if ((x->name == nullptr) != (y->name == nullptr)) return false;
  if (x->name != nullptr && strcmp(x->name, y->name) != 0) return false;
  return x->negated == y->negated;
}

bool lits_in(const SugarLabel& small, const SugarLabel& big)
{
  for (const SugarLiteral* x : small) {
    bool f = false;
    for (const SugarLiteral* y : big) f = f || lit_eq(x, y);
    if (!f) return false;
  }
  return true;
}

bool in_rel(const SugarSimRel* r, const SugarAutomatonNode* x, const SugarAutomatonNode* y)
{
  for (const SugarSimPair* p : *r)
    if (p->first == x && p->second == y) return true;
  return false;
}

// Removes a location with all its arcs (incoming first), from `accepting`
// and from every initial set that holds it (the set is dropped).
void remove_location(Sugar_Automaton_ptr a, SugarAutomatonNode* n, bool drop_initial_sets)
{
  if (drop_initial_sets) {
    std::vector<SugarLocSet> kept;
    for (const SugarLocSet& s : a->initial_sets)
      if (!contains(s, n)) kept.push_back(s);
    a->initial_sets = kept;
  }
  a->accepting.erase(std::remove(a->accepting.begin(), a->accepting.end(), n), a->accepting.end());
  while (!n->in_edges.empty()) SugarAutomatonFreeEdge(n->in_edges.front());
  while (!n->out_edges.empty()) SugarAutomatonFreeEdge(n->out_edges.front());
  SugarAutomatonFreeNode(n);
}

void free_edges_once(std::vector<SugarAutomatonEdge*>& v)
{
  std::sort(v.begin(), v.end(), [](SugarAutomatonEdge* x, SugarAutomatonEdge* y) { return compareEdge(&x, &y) < 0; });
  v.erase(std::unique(v.begin(), v.end()), v.end());
  for (SugarAutomatonEdge* e : v) SugarAutomatonFreeEdge(e);
  v.clear();
}

// The arc's destinations become d (its own, sorted by id, repeats dropped);
// for each dropped repeat the arc's last extra entry in that location's
// incoming list goes too, the other entries keep their places.
void resort_destinations(SugarAutomatonEdge* e, const SugarLocSet& d)
{
  for (SugarAutomatonNode* x : d) {
    const long extra = std::count(e->destinations.begin(), e->destinations.end(), x) - 1;
    for (long k = 0; k < extra; ++k) {
      auto it = std::find(x->in_edges.rbegin(), x->in_edges.rend(), e);
      if (it != x->in_edges.rend()) x->in_edges.erase(std::next(it).base());
    }
  }
  e->destinations.assign(d.begin(), d.end());
}

SugarLocSet sorted_dests(const SugarAutomatonEdge* e)
{
  SugarLocSet d(e->destinations.begin(), e->destinations.end());
  std::sort(d.begin(), d.end(), [](auto x, auto y) { return x->id < y->id; });
  d.erase(std::unique(d.begin(), d.end()), d.end());
  return d;
}

}  // namespace

SugarSimRel* SugarAutomatonComputeSimRel(Sugar_Automaton_ptr a)
{
  SugarSimRel* r = new SugarSimRel();
  std::vector<SugarAutomatonNode*> nodes(a->nodes.begin(), a->nodes.end());
  bool changed = true;
  while (changed) {
    changed = false;
    for (SugarAutomatonNode* x : nodes)
      for (SugarAutomatonNode* y : nodes) {
        if (x == y || in_rel(r, x, y)) continue;
        if (SugarAutomatonLocIsAccepting(a, y) && !SugarAutomatonLocIsAccepting(a, x)) continue;
        bool ok = true;
        for (SugarAutomatonEdge* ey : y->out_edges) {
          bool matched = false;
          for (SugarAutomatonEdge* ex : x->out_edges) {
            // x's arc must be enabled whenever y's is (its literals among
            // y's), and the conjunction it enters must be no harder than
            // y's. Asking the converse of the labels relates a location
            // to one that reads fewer letters, and the expansion then
            // drops the wrong conjunct: the negation of {b[*1:2]} |-> {c}
            // missed the word b & c, b, b & c, b, ...
            const bool labels = is_true(ex->label) || (!is_true(ey->label) && lits_in(ex->label, ey->label));
            if (!labels) continue;
            // Each location x's arc enters is implied by one that y's arc
            // enters. Asking instead that each of y's be met by one of x's
            // lets x owe more than y: the negation of eventually! always b
            // then accepts -, -, -, b, b, ... where the property holds.
            bool dests = true;
            for (SugarAutomatonNode* dx : ex->destinations) {
              bool f = false;
              for (SugarAutomatonNode* dy : ey->destinations) f = f || dx == dy || in_rel(r, dx, dy);
              dests = dests && f;
            }
            if (dests) {
              matched = true;
              break;
            }
          }
          if (!matched) {
            ok = false;
            break;
          }
        }
        if (ok) {
          r->push_back(new SugarSimPair{x, y, {}});
          r->back()->list_handle = std::prev(r->end());
          changed = true;
        }
      }
  }
  return r;
}

void SugarSimRel_free(SugarSimRel* r)
{
  for (SugarSimPair* p : *r) delete p;
  delete r;
}

void SugarAutomatonPruneLocsOptMethod4(Sugar_Automaton_ptr a)
{
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
  std::vector<SugarAutomatonNode*> frontier;
  for (const SugarLocSet& s : a->initial_sets)
    for (SugarAutomatonNode* n : s)
      if (!n->tag) {
        n->tag = 1;
        frontier.push_back(n);
      }
  while (!frontier.empty()) {
    std::vector<SugarAutomatonNode*> next;
    for (SugarAutomatonNode* n : frontier)
      for (SugarAutomatonEdge* e : n->out_edges)
        for (SugarAutomatonNode* d : e->destinations)
          if (!d->tag) {
            d->tag = 1;
            next.push_back(d);
          }
    frontier = next;
  }
  std::vector<SugarAutomatonNode*> dead;
  for (SugarAutomatonNode* n : a->nodes)
    if (!n->tag) dead.push_back(n);
  for (SugarAutomatonNode* n : dead) remove_location(a, n, false);
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
}

void SugarAutomatonPruneLocsOptMethod5(Sugar_Automaton_ptr a)
{
  std::vector<SugarAutomatonNode*> nodes(a->nodes.begin(), a->nodes.end());
  for (SugarAutomatonNode* x : nodes) {
    std::vector<SugarAutomatonEdge*> outs(x->out_edges.begin(), x->out_edges.end());
    for (SugarAutomatonEdge* e : outs) {
      SugarLocSet d = sorted_dests(e);
      if (d.size() != e->destinations.size() || !std::equal(d.begin(), d.end(), e->destinations.begin()))
        resort_destinations(e, d);
    }
    struct Group {
      SugarLocSet dest;
      std::vector<SugarAutomatonEdge*> arcs;
    };
    std::vector<Group> groups;
    for (SugarAutomatonEdge* e : x->out_edges) {
      SugarLocSet d(e->destinations.begin(), e->destinations.end());
      Group* g = nullptr;
      for (Group& h : groups)
        if (h.dest == d) g = &h;
      if (g == nullptr) {
        groups.push_back({d, {}});
        g = &groups.back();
      }
      g->arcs.push_back(e);
    }
    for (Group& g : groups) {
      SugarAutomatonEdge* t = nullptr;
      for (SugarAutomatonEdge* e : g.arcs)
        if (is_true(e->label)) t = e;
      if (t != nullptr) {
        for (SugarAutomatonEdge* e : g.arcs)
          if (e != t) SugarAutomatonFreeEdge(e);
        continue;
      }
      bool restart = true;
      while (restart) {
        restart = false;
        bool again = false;
        for (size_t i = 0; i < g.arcs.size(); ++i) {
          for (size_t j = i + 1; j < g.arcs.size(); ++j) {
            SugarAutomatonEdge* e1 = g.arcs[i];
            SugarAutomatonEdge* e2 = g.arcs[j];
            if (e1 == nullptr || e2 == nullptr) continue;
            const SugarLabel& l1 = e1->label;
            const SugarLabel& l2 = e2->label;
            if (l1.size() == 1 && l2.size() == 1 && l1[0]->name && l2[0]->name &&
                strcmp(l1[0]->name, l2[0]->name) == 0) {
              if (l1[0]->negated == l2[0]->negated) {
                SugarAutomatonFreeEdge(e1);
                g.arcs[i] = nullptr;
              } else {
                for (SugarAutomatonEdge*& e : g.arcs)
                  if (e != nullptr) {
                    SugarAutomatonFreeEdge(e);
                    e = nullptr;
                  }
                SugarLiteral tl{nullptr, 0};
                SugarAutomatonNewEdge(a, x, g.dest, SugarLabel{&tl}, 0);
                goto next_group;
              }
            } else if (l1.size() < l2.size() && lits_in(l1, l2)) {
              SugarAutomatonFreeEdge(e2);
              g.arcs[j] = nullptr;
            } else if (l2.size() < l1.size() && lits_in(l2, l1)) {
              SugarAutomatonFreeEdge(e1);
              g.arcs[i] = nullptr;
            } else if (l1.size() == l2.size() && l1.size() >= 2) {
              int diff = 0;
              size_t pos = 0;
              bool same_atoms = true;
              for (size_t k = 0; k < l1.size(); ++k) {
                if ((l1[k]->name == nullptr) != (l2[k]->name == nullptr) ||
                    (l1[k]->name && strcmp(l1[k]->name, l2[k]->name) != 0)) {
                  same_atoms = false;
                  break;
                }
                if (l1[k]->negated != l2[k]->negated) {
                  ++diff;
                  pos = k;
                }
              }
              if (!same_atoms) continue;
              if (diff == 0) {
                SugarAutomatonFreeEdge(e1);
                g.arcs[i] = nullptr;
              } else if (diff == 1) {
                SugarLabel nl;
                for (size_t k = 0; k < l2.size(); ++k)
                  if (k != pos) nl.push_back(SugarLiteral_create(l2[k]->name, l2[k]->negated));
                SugarAutomatonFreeEdge(e1);
                SugarAutomatonFreeEdge(e2);
                g.arcs[j] = nullptr;
                g.arcs[i] = SugarAutomatonNewEdge(a, x, g.dest, nl, 0);
                SugarLabel_free_all(nl);
                again = true;
              }
            }
            if (g.arcs[i] == nullptr) break;
          }
        }
        g.arcs.erase(std::remove(g.arcs.begin(), g.arcs.end(), nullptr), g.arcs.end());
        restart = again;
      }
    next_group:;
    }
    x->aux1 = nullptr;
    x->aux2 = nullptr;
  }
}

static void sort_label(SugarLabel& l)
{
  std::stable_sort(l.begin(), l.end(), [](auto x, auto y) { return compareLabelNew(x, y) < 0; });
  SugarLabel u;
  for (SugarLiteral* x : l) {
    if (!u.empty() && lit_eq(u.back(), x))
      delete x;
    else
      u.push_back(x);
  }
  l = u;
}

void SugarAutomatonPruneLocs(Sugar_Automaton_ptr a)
{
  // 1. labels
  std::vector<SugarAutomatonEdge*> drop;
  for (SugarAutomatonEdge* e : a->edges) {
    sort_label(e->label);
    SugarLabel& l = e->label;
    if (l[0]->name == nullptr && l[0]->negated != 0) {
      drop.push_back(e);
      continue;
    }
    if (l[0]->name == nullptr && l.size() > 1) {
      delete l[0];
      l.erase(l.begin());
    }
    for (size_t i = 1; i < l.size(); ++i)
      if (l[i]->name && l[i - 1]->name && strcmp(l[i]->name, l[i - 1]->name) == 0) {
        drop.push_back(e);
        break;
      }
  }
  free_edges_once(drop);
  // An arc that re-enters its own non-accepting source together with other
  // locations is kept: the run may take it finitely often and leave by
  // another arc (the waiting location of a strong until does exactly this),
  // so removing it would lose words: b until!_ a would reject b, b, a & b repeated.
  // 3-5. backward reachability from the accepting locations
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
  std::vector<SugarAutomatonNode*> work;
  for (SugarAutomatonNode* n : a->accepting)
    if (!n->tag) {
      n->tag = 1;
      work.push_back(n);
    }
  while (!work.empty()) {
    SugarAutomatonNode* n = work.back();
    work.pop_back();
    for (SugarAutomatonEdge* e : n->in_edges)
      if (!e->source->tag) {
        e->source->tag = 1;
        work.push_back(e->source);
      }
  }
  std::vector<SugarAutomatonNode*> dead;
  for (SugarAutomatonNode* n : a->nodes)
    if (!n->tag) dead.push_back(n);
  for (SugarAutomatonNode* n : dead) remove_location(a, n, true);
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
  // 6. no word at all
  if (a->initial_sets.empty()) {
    while (!a->edges.empty()) SugarAutomatonFreeEdge(a->edges.front());
    while (!a->nodes.empty()) SugarAutomatonFreeNode(a->nodes.front());
    a->accepting.clear();
    SugarAutomatonNode* s = SugarAutomatonNewNode(a);
    SugarAutomatonNode* t = SugarAutomatonNewNode(a);
    a->initial_sets.push_back(SugarLocSet{s});
    SugarLiteral tl{nullptr, 0};
    SugarAutomatonNewEdge(a, s, SugarLocSet{t}, SugarLabel{&tl}, 0);
  }
  // 7.
  SugarAutomatonPruneLocsOptMethod4(a);
  SugarAutomatonPruneLocsOptMethod5(a);
  // 8-9. merge mutually simulating locations
  SugarSimRel* r = SugarAutomatonComputeSimRel(a);
  for (SugarSimPair* p : *r) {
    SugarAutomatonNode* x = p->first;
    SugarAutomatonNode* y = p->second;
    if (!(x->id < y->id) || !in_rel(r, y, x)) continue;
    // Incoming arcs in their order, each once.
    std::vector<SugarAutomatonEdge*> ins;
    for (SugarAutomatonEdge* e : x->in_edges)
      if (std::find(ins.begin(), ins.end(), e) == ins.end()) ins.push_back(e);
    for (SugarAutomatonEdge* e : ins) {
      SugarLocSet d;
      for (SugarAutomatonNode* z : e->destinations)
        if (z != x) d.push_back(z);
      if (!contains(d, y)) d.push_back(y);
      SugarAutomatonNewEdge(a, e->source, d, e->label, 0);
    }
    for (SugarAutomatonEdge* e : ins) SugarAutomatonFreeEdge(e);
    bool other_is_y = false;
    for (const SugarLocSet& s : a->initial_sets) other_is_y = other_is_y || (s.size() == 1 && s[0] == y);
    std::vector<SugarLocSet> sets;
    for (SugarLocSet s : a->initial_sets) {
      if (s.size() == 1 && s[0] == x) {
        if (!other_is_y) {
          sets.push_back(SugarLocSet{y});
          other_is_y = true;
        }
        continue;
      }
      auto it = std::find(s.begin(), s.end(), x);
      if (it != s.end()) {
        if (contains(s, y))
          s.erase(it);
        else
          *it = y;
      }
      sets.push_back(s);
    }
    a->initial_sets = sets;
  }
  // 10. The relation is kept: merging and the arc passes keep the language
  // of every remaining location, so its pairs still hold; pairs naming a
  // freed location only ever compare unequal below.
  SugarAutomatonPruneLocsOptMethod4(a);
  SugarAutomatonPruneLocsOptMethod5(a);
  // 11. destinations simulated by others on the same arc
  for (SugarSimPair* p : *r)
    for (SugarAutomatonEdge* e : a->edges) {
      auto& d = e->destinations;
      if (std::find(d.begin(), d.end(), p->first) == d.end() ||
          std::find(d.begin(), d.end(), p->second) == d.end())
        continue;
      d.erase(std::find(d.begin(), d.end(), p->first));
      auto it = std::find(p->first->in_edges.begin(), p->first->in_edges.end(), e);
      if (it != p->first->in_edges.end()) p->first->in_edges.erase(it);
    }
  // 12. arcs subsumed by a sibling
  for (SugarAutomatonNode* n : a->nodes) {
    std::vector<SugarAutomatonEdge*> gone;
    for (SugarAutomatonEdge* e1 : n->out_edges)
      for (SugarAutomatonEdge* e2 : n->out_edges) {
        if (e1 == e2 || std::find(gone.begin(), gone.end(), e2) != gone.end()) continue;
        if (!(is_true(e2->label) || lits_in(e2->label, e1->label))) continue;
        // e2 is enabled whenever e1 is, and each location e2 enters is
        // implied by one that e1 enters. Asking instead for one location of
        // e1 that simulates all of e2's drops arcs whose words e2 does not
        // have: next[2] (eventually! b), weak, then rejects the lasso
        // -, -, b, (-)^w.
        bool found = true;
        for (SugarAutomatonNode* d2 : e2->destinations) {
          bool some = false;
          for (SugarAutomatonNode* d1 : e1->destinations) some = some || d1 == d2 || in_rel(r, d2, d1);
          found = found && some;
        }
        if (found) {
          gone.push_back(e1);
          break;
        }
      }
    free_edges_once(gone);
  }
  // 13.
  SugarAutomatonPruneLocsOptMethod4(a);
  SugarSimRel_free(r);
}

std::vector<SugarLocSet> SugarAutomatonMinimizeTermArray(std::vector<SugarLocSet>& sets)
{
  std::vector<SugarLocSet> res;
  for (const SugarLocSet& a : sets) {
    bool keep = true;
    for (const SugarLocSet& b : sets) {
      if (b.size() >= a.size()) continue;
      size_t count = 0;
      for (SugarAutomatonNode* x : a)
        for (SugarAutomatonNode* y : b) count += x == y;
      if (count != 0) {
        keep = count != b.size();
        break;
      }
    }
    if (keep) res.push_back(a);
  }
  sets.clear();
  return res;
}

void SugarAutomatonFlush(Sugar_Automaton_ptr a)
{
  a->initial_sets = SugarAutomatonMinimizeTermArray(a->initial_sets);
  std::vector<SugarAutomatonEdge*> drop;
  for (SugarAutomatonEdge* e : a->edges)
    for (SugarLiteral* l : e->label)
      if (l->name == nullptr && l->negated != 0) {
        drop.push_back(e);
        break;
      }
  free_edges_once(drop);
  for (SugarAutomatonNode* n : a->nodes) n->tag = 1;
  std::deque<SugarAutomatonNode*> q;
  for (const SugarLocSet& s : a->initial_sets)
    for (SugarAutomatonNode* n : s)
      if (n->tag) {
        n->tag = 0;
        q.push_back(n);
      }
  while (!q.empty()) {
    SugarAutomatonNode* n = q.front();
    q.pop_front();
    for (SugarAutomatonEdge* e : n->out_edges)
      for (SugarAutomatonNode* d : e->destinations)
        if (d->tag) {
          d->tag = 0;
          q.push_back(d);
        }
  }
  std::vector<SugarAutomatonNode*> dead;
  for (SugarAutomatonNode* n : a->nodes)
    if (n->tag) dead.push_back(n);
  for (SugarAutomatonNode* n : dead) remove_location(a, n, false);
}
