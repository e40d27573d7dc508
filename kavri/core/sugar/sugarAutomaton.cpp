// Automaton records: creation and freeing of automata, locations and arcs,
// moving one automaton into another, the label algebra (orders, conflict
// test, conjunction), strongly connected components and the two listings.
#include "kavri/core/sugar/sugarAutomaton.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tarvo/core/utils/StreamMgr.h"

/* ------------------------------------------------------------- literals */

SugarLiteral* SugarLiteral_create(const char* name, int negated)
{
  // Stores the name pointer without copying the string, so the string must outlive the literal.
  // For arcs this means a name from the symbols of the owning automaton.
  return new SugarLiteral{name, negated};
}

// Frees the literal but not its name, which belongs to a symbols list.
void SugarLabel_free(SugarLiteral* l) { delete l; }

void SugarLabel_free_all(SugarLabel& l)
{
  for (SugarLiteral* x : l) delete x;
  // Emptying the vector leaves no dangling pointers behind, so the label can be refilled, as
  // single_false does, or passed here again.
  l.clear();
}

// Creates new literals that share the name pointers of the originals. The vector does not delete
// what it points to, so the copy needs its own SugarLabel_free_all.
SugarLabel labelDup(const SugarLabel& l)
{
  SugarLabel r;
  r.reserve(l.size());
  for (const SugarLiteral* x : l) r.push_back(SugarLiteral_create(x->name, x->negated));
  return r;
}

// Compares by content and returns the stored pointer, so equal names in one automaton share one
// string. The pointer stays valid as the list grows, because the list holds pointers to separately
// allocated strings.
const char* SugarAutomatonInternSymbol(Sugar_Automaton_ptr a, const char* name)
{
  for (char* s : a->symbols)
    if (strcmp(s, name) == 0) return s;
  a->symbols.push_back(strdup(name));
  return a->symbols.back();
}

/* ------------------------------------------------ automata and locations */

Sugar_Automaton_ptr Sugar_AutomatonCreate() { return new Sugar_Automaton(); }

// Everything goes at once, so arcs are deleted without being unlinked from their locations. The
// name and symbols are released with free and must therefore come from malloc or strdup.
void Sugar_AutomatonFree(Sugar_Automaton_ptr a)
{
  if (a == nullptr) return;
  free(a->name);
  for (SugarAutomatonEdge* e : a->edges) {
    SugarLabel_free_all(e->label);
    delete e;
  }
  for (SugarAutomatonNode* n : a->nodes) delete n;
  for (char* s : a->symbols) free(s);
  delete a;
}

SugarAutomatonNode* SugarAutomatonNewNode(Sugar_Automaton_ptr a)
{
  SugarAutomatonNode* n = new SugarAutomatonNode();
  // The counter only moves forward, so an id is not given out again after its location has been
  // freed.
  n->id = a->next_id++;
  n->owner = a;
  a->nodes.push_back(n);
  // Remembers the position in the list, so that SugarAutomatonFreeNode can erase the location
  // without searching.
  n->list_handle = std::prev(a->nodes.end());
  return n;
}

// Removes one occurrence only. A location named twice as a destination of an arc has that arc
// twice in in_edges, and SugarAutomatonFreeEdge calls this once for each.
static void unlink_first(std::list<SugarAutomatonEdge*>& l, SugarAutomatonEdge* e)
{
  auto it = std::find(l.begin(), l.end(), e);
  if (it != l.end()) l.erase(it);
}

// Unlinks the arc from its source, its destinations and its owner before deleting it. A caller
// walking one of these lists must step past the arc first, because its iterator becomes invalid.
void SugarAutomatonFreeEdge(SugarAutomatonEdge* e)
{
  SugarLabel_free_all(e->label);
  unlink_first(e->source->out_edges, e);
  for (SugarAutomatonNode* d : e->destinations) unlink_first(d->in_edges, e);
  e->owner->edges.erase(e->list_handle);
  delete e;
}

// Does nothing while an arc still enters the location, and a self-loop counts as such an arc.
// Outgoing arcs are freed along with it. The initial sets and the accepting list are not touched,
// so entries for the location must be dropped by the caller.
void SugarAutomatonFreeNode(SugarAutomatonNode* n)
{
  if (!n->in_edges.empty()) return;
  while (!n->out_edges.empty()) SugarAutomatonFreeEdge(n->out_edges.front());
  n->owner->nodes.erase(n->list_handle);
  delete n;
}

// Two constants are equal when their negated values agree; a constant never equals an atom.
static bool same_literal(const SugarLiteral* a, const SugarLiteral* b)
{
  if ((a->name == nullptr) != (b->name == nullptr)) return false;
  if (a->name != nullptr && strcmp(a->name, b->name) != 0) return false;
  return a->negated == b->negated;
}

static bool is_constant_label(const SugarLabel& l, int negated)
{
  return l.size() == 1 && l[0]->name == nullptr && l[0]->negated == negated;
}

SugarAutomatonEdge* SugarAutomatonNewEdge(Sugar_Automaton_ptr a, SugarAutomatonNode* source,
                                          const SugarLocSet& destinations, const SugarLabel& label,
                                          int mode)
{
  SugarLocSet dest;
  // Keeps the first occurrence of each destination in its order, so {q3, q1, q3} becomes {q3, q1}.
  if (mode >= 2) {
    for (SugarAutomatonNode* d : destinations)
      if (std::find(dest.begin(), dest.end(), d) == dest.end()) dest.push_back(d);
  } else {
    dest = destinations;
  }
  if (mode != 1) {
    for (SugarAutomatonEdge* e : a->edges) {
      if (e->source != source || e->destinations.size() != dest.size()) continue;
      // Counts equal pairs, so order does not matter: for distinct locations of equal number the
      // count reaches the size exactly when the sets agree. {q1, q2} against {q2, q1} gives 2.
      size_t pairs = 0;
      for (SugarAutomatonNode* d : dest)
        for (SugarAutomatonNode* x : e->destinations) pairs += d == x;
      if (pairs != dest.size()) continue;
      // An empty label stands for TRUE and is stored below as one constant literal, so it is
      // compared as having length 1.
      const size_t len = label.empty() ? 1 : label.size();
      if (e->label.size() != len) continue;
      if (label.empty()) {
        if (is_constant_label(e->label, 0)) return nullptr;
        continue;
      }
      // Uses the same pair count for atoms, so a & !b matches !b & a with 2.
      size_t same = 0;
      for (const SugarLiteral* x : label)
        for (const SugarLiteral* y : e->label)
          same += x->name != nullptr && y->name != nullptr && strcmp(x->name, y->name) == 0 &&
                  x->negated == y->negated;
      if (same == label.size()) return nullptr;
      // The count above ignores constants, so two labels made of a single constant are compared
      // here.
      if (label.size() == 1 && label[0]->name == nullptr && e->label[0]->name == nullptr &&
          label[0]->negated == e->label[0]->negated)
        return nullptr;
    }
  }
  SugarAutomatonEdge* e = new SugarAutomatonEdge();
  // The arc gets its own literals and the caller keeps the label passed in. The names are still
  // shared, so they must belong to the automaton's symbols.
  e->label = label.empty() ? SugarLabel{SugarLiteral_create(nullptr, 0)} : labelDup(label);
  e->source = source;
  e->owner = a;
  a->edges.push_back(e);
  e->list_handle = std::prev(a->edges.end());
  source->out_edges.push_back(e);
  for (SugarAutomatonNode* d : dest) {
    e->destinations.push_back(d);
    d->in_edges.push_back(e);
  }
  return e;
}

// The literal may live on the stack because the new arc copies its label. Mode 1 skips the
// comparison, so the result is not null and a second call adds a second loop.
SugarAutomatonEdge* SugarAutomatonNewEdgeLoop(Sugar_Automaton_ptr a, SugarAutomatonNode* n)
{
  SugarLiteral t{nullptr, 0};
  return SugarAutomatonNewEdge(a, n, SugarLocSet{n}, SugarLabel{&t}, 1);
}

// Translates destinations through aux1, which must already hold the counterpart of each location;
// an unset aux1 puts a null into the result.
std::list<SugarAutomatonNode*> destinationDup(const std::list<SugarAutomatonNode*>& d)
{
  std::list<SugarAutomatonNode*> r;
  for (SugarAutomatonNode* x : d) r.push_back((SugarAutomatonNode*)x->aux1);
  return r;
}

// Right is consumed: its locations, arcs and strings move over and the record is deleted. Its
// initial sets and accepting list are not transferred, so a caller that needs them must copy them
// first.
void SugarAutomatonMoveRightToLeft(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right)
{
  for (SugarAutomatonNode* n : right->nodes) {
    // New ids continue the left numbering and stay unique: with left->next_id at 3, the right
    // locations become q3, q4 and so on.
    n->id = left->next_id++;
    n->owner = left;
  }
  // Splicing moves the list elements without copying them, so each list_handle remains valid in
  // the left list.
  left->nodes.splice(left->nodes.end(), right->nodes);
  // Symbols: a right string equal to a left one is dropped after the literals
  // are re-pointed; the others move.
  std::list<char*> dropped;
  for (char* s : right->symbols) {
    bool found = false;
    for (char* l : left->symbols)
      if (strcmp(l, s) == 0) found = true;
    if (found)
      dropped.push_back(s);
    else
      left->symbols.push_back(s);
  }
  right->symbols.clear();
  // SugarAutomatonFreeEdge erases an arc through owner->edges, so the owner has to change together
  // with the list.
  for (SugarAutomatonEdge* e : right->edges) e->owner = left;
  left->edges.splice(left->edges.end(), right->edges);
  // Arcs of either side may use the right strings (the wiring arcs of the
  // constructions are added to the left automaton with the right labels):
  // every literal is re-pointed to the left copy of its name.
  for (SugarAutomatonEdge* e : left->edges)
    for (SugarLiteral* l : e->label)
      if (l->name != nullptr)
        for (char* s : left->symbols)
          if (strcmp(s, l->name) == 0) {
            l->name = s;
            break;
          }
  // Only now is no literal of the merged arcs pointing at these strings. Freeing them earlier
  // would make the comparison above read released memory.
  for (char* s : dropped) free(s);
  free(right->name);
  delete right;
}

/* ------------------------------------------------------------ label algebra */

int compareLabelNew(const SugarLiteral* a, const SugarLiteral* b)
{
  // Constants sort before atoms, atoms by name, and a negated literal before its plain form:
  // FALSE, TRUE, !a, a, !b, b.
  if (a->name == nullptr && b->name != nullptr) return -1;
  if (a->name != nullptr && b->name == nullptr) return 1;
  if (a->name != nullptr) {
    const int c = strcmp(a->name, b->name);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if ((a->negated != 0) == (b->negated != 0)) return 0;
  return a->negated != 0 ? -1 : 1;
}

int compareLabel(const SugarLiteral* a, const SugarLiteral* b)
{
  if (a->name == nullptr && b->name != nullptr) return -1;
  if (a->name != nullptr && b->name == nullptr) return 1;
  if (a->name != nullptr) {
    const int c = strcmp(a->name, b->name);
    // Polarity is ignored for atoms, so !a and a compare equal here, unlike in compareLabelNew.
    // Constants are still told apart below.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if ((a->negated != 0) == (b->negated != 0)) return 0;
  return a->negated != 0 ? -1 : 1;
}

// Sorted by compareLabelNew, identical literals removed (pointers into the
// inputs; nothing is copied).
static std::vector<const SugarLiteral*> sorted_literals(const SugarLabel& a, const SugarLabel& b)
{
  std::vector<const SugarLiteral*> all(a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const SugarLiteral* x, const SugarLiteral* y) { return compareLabelNew(x, y) < 0; });
  std::vector<const SugarLiteral*> r;
  // Sorting makes equal literals neighbours, so comparing with the last one kept is enough. It
  // also puts !a directly before a, which conflictc relies on.
  for (const SugarLiteral* x : all)
    if (r.empty() || !same_literal(r.back(), x)) r.push_back(x);
  return r;
}

// Returns 1 when the conjunction of both labels cannot hold, otherwise 0 with the conjunction
// appended to r if r is given. For {p, q} and {!p} the sorted list is !p, p, q, and the second p
// reports the conflict. On a conflict r is left untouched.
int conflictc(const SugarLabel& a, const SugarLabel& b, SugarLabel* r)
{
  const std::vector<const SugarLiteral*> lits = sorted_literals(a, b);
  const SugarLiteral* prev = nullptr;
  for (const SugarLiteral* x : lits) {
    if (x->name == nullptr) {
      if (x->negated != 0) return 1;
      continue;
    }
    // Identical literals are already gone, so the same name twice in a row means opposite
    // polarity.
    if (prev != nullptr && strcmp(prev->name, x->name) == 0) return 1;
    prev = x;
  }
  if (r != nullptr) {
    for (const SugarLiteral* x : lits)
      if (x->name != nullptr) r->push_back(SugarLiteral_create(x->name, x->negated));
    // TRUE literals are dropped above. If nothing else was there, one TRUE is put back, while two
    // empty labels give an empty result. The test looks at r itself, so r should be passed in
    // empty.
    if (r->empty() && !lits.empty()) r->push_back(SugarLiteral_create(nullptr, 0));
  }
  return 0;
}

static SugarLabel single_false(SugarLabel& r)
{
  // The old literals are freed before FALSE takes their place. The returned vector holds the same
  // pointer as r, so the callers' local r can go out of scope without losing the literal.
  SugarLabel_free_all(r);
  r.push_back(SugarLiteral_create(nullptr, 1));
  return r;
}

// Conjoins a into a copy of b, keeping the literals of b in front and not sorting: {q} into {p}
// gives p & q. Opposite literals such as p and !p reduce the whole label to FALSE.
SugarLabel SugarAutomatonMergeLabelArray(const SugarLabel& a, const SugarLabel& b)
{
  SugarLabel r = labelDup(b);
  for (const SugarLiteral* x : a) {
    if (x->name == nullptr) {
      if (x->negated != 0) return single_false(r);
      for (const SugarLiteral* y : r)
        if (y->name == nullptr && y->negated != 0) return single_false(r);
      continue;
    }
    bool present = false, overwrote = false;
    for (SugarLiteral* y : r) {
      if (y->name != nullptr && strcmp(y->name, x->name) == 0) {
        if (y->negated == x->negated) {
          present = true;
          break;
        }
        return single_false(r);
      }
      if (y->name == nullptr) {
        if (y->negated != 0) return single_false(r);
        // A TRUE in the result adds nothing to a conjunction, so its literal is reused for the
        // atom: {p} into {TRUE} gives {p}. The overwrote flag then prevents the atom from being
        // appended again.
        y->name = x->name;
        y->negated = x->negated;
        overwrote = true;
      }
    }
    if (!present && !overwrote) r.push_back(SugarLiteral_create(x->name, x->negated));
  }
  return r;
}

int lsCompareVertex(const SugarAutomatonNode* a, const SugarAutomatonNode* b)
{
  // A null compares equal to anything; otherwise the smaller id comes first.
  if (a == nullptr || b == nullptr) return 0;
  return a->id - b->id;
}

int compareVertex(const SugarAutomatonNode* const* a, const SugarAutomatonNode* const* b)
{
  if (*a == nullptr || *b == nullptr) return 0;
  return (*a)->id - (*b)->id;
}

int compareEdge(const SugarAutomatonEdge* const* a, const SugarAutomatonEdge* const* b)
{
  // std::less gives a total order even for pointers into unrelated allocations, which the built-in
  // < does not guarantee. The order follows addresses and can differ between runs.
  return std::less<const SugarAutomatonEdge*>()(*a, *b) ? -1 : *a == *b ? 0 : 1;
}

int SugarCompareNodeID(const SugarAutomatonNode* const* a, const SugarAutomatonNode* const* b)
{
  // Both entries must be non-null here, unlike in compareVertex.
  return (*a)->id - (*b)->id;
}

/* ------------------------------------------------ SCCs and location tests */

int SugarAutomatonLocIsAccepting(const Sugar_Automaton* a, const SugarAutomatonNode* n)
{
  return std::find(a->accepting.begin(), a->accepting.end(), n) != a->accepting.end() ? 1 : 0;
}

// Counts up like an odometer with digit 0 turning fastest. With bounds {2, 3}, {1, 0} becomes {0,
// 1} and returns 0, while {1, 2} wraps to {0, 0} and returns 1. Each digit must start below its
// bound, and empty digits return 1 at once.
int counter_array_incr(std::vector<int>& digits, const std::vector<int>& bounds)
{
  int c = 1;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[i] + c;
    if (d < bounds[i]) {
      digits[i] = d;
      c = 0;
    } else {
      digits[i] = 0;
      c = 1;
    }
  }
  return c;
}

// Tag value of a location that the forward pass has reached and the backward pass has not yet put
// into a component.
static const intptr_t SCC_TOKEN = 0x5cc;

static void scc_forward(SugarAutomatonNode* n, std::vector<SugarAutomatonNode*>& finish)
{
  n->tag = SCC_TOKEN;
  for (SugarAutomatonEdge* e : n->out_edges)
    for (SugarAutomatonNode* d : e->destinations)
      if (d->tag != SCC_TOKEN) scc_forward(d, finish);
  // Appended after everything reachable from it has been handled, so the vector ends up in order
  // of finishing. An arc with several destinations counts as an edge to each.
  finish.push_back(n);
}

static void scc_backward(SugarAutomatonNode* n, std::vector<SugarAutomatonNode*>& comp)
{
  // Clearing the tag before the recursion ensures that a location is collected once, even on a
  // cycle.
  n->tag = 0;
  for (SugarAutomatonEdge* e : n->in_edges)
    if (e->source->tag == SCC_TOKEN) scc_backward(e->source, comp);
  comp.push_back(n);
}

// Runs a forward search and then backward searches in reverse order of finishing. For q0 -> q1 ->
// q2 -> q1 the finishing order is q2, q1, q0: q0 is taken alone, then q1 collects q2 over its
// incoming arc. The caller frees the result with Sugar_SCC_Classes_destroy.
Sugar_SCC_Classes* SugarAutomatonFindSCCs(Sugar_Automaton_ptr a)
{
  // The tag is a shared work field, and a token left in it would make the forward pass skip a
  // location.
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
  std::vector<SugarAutomatonNode*> finish;
  for (SugarAutomatonNode* n : a->nodes)
    if (n->tag != SCC_TOKEN) scc_forward(n, finish);
  Sugar_SCC_Classes* c = new Sugar_SCC_Classes();
  while (!finish.empty()) {
    SugarAutomatonNode* n = finish.back();
    finish.pop_back();
    if (n->tag != SCC_TOKEN) continue;
    std::vector<SugarAutomatonNode*> comp;
    n->tag = 0;
    for (SugarAutomatonEdge* e : n->in_edges)
      if (e->source->tag == SCC_TOKEN) scc_backward(e->source, comp);
    comp.push_back(n);
    if (comp.size() == 1) {
      bool self = false;
      for (SugarAutomatonEdge* e : n->in_edges) self = self || e->source == n;
      // A lone location counts as weak_nonaccepting only if it has a self-loop and is not
      // accepting. One without a loop goes to the other list whether it accepts or not.
      if (!SugarAutomatonLocIsAccepting(a, n) && self)
        c->weak_nonaccepting.push_back(n);
      else
        c->weak_accepting.push_back(n);
    } else {
      // Members of all larger components share this one list, so the borders between components
      // are not kept.
      for (SugarAutomatonNode* x : comp) c->strong.push_back(x);
    }
  }
  for (SugarAutomatonNode* n : a->nodes) n->tag = 0;
  return c;
}

// Frees the lists only; the locations still belong to the automaton.
void Sugar_SCC_Classes_destroy(Sugar_SCC_Classes* c) { delete c; }

int SugarAutomatonDetermineVertexSCCMode(const Sugar_SCC_Classes* c, const SugarAutomatonNode* n)
{
  auto in = [&](const std::list<SugarAutomatonNode*>& l) {
    return std::find(l.begin(), l.end(), n) != l.end();
  };
  // Yields 1, 2 or 3 for the list that holds the location, and 0 for one that was not classified,
  // such as a location created afterwards.
  return in(c->weak_nonaccepting) ? 1 : in(c->weak_accepting) ? 2 : in(c->strong) ? 3 : 0;
}

// Matches by id instead of pointer. Ids are unique only within one automaton, so the id must come
// from the numbering that was classified.
int SugarAutomatonDetermineVertexSCCModeByID(const Sugar_SCC_Classes* c, int id)
{
  auto in = [&](const std::list<SugarAutomatonNode*>& l) {
    for (SugarAutomatonNode* x : l)
      if (x->id == id) return true;
    return false;
  };
  return in(c->weak_nonaccepting) ? 1 : in(c->weak_accepting) ? 2 : in(c->strong) ? 3 : 0;
}

/* ----------------------------------------------------------------- listings */

void Sugar_AutomatonPrint(const Sugar_Automaton* a, StreamMgr_ptr streams, int detail)
{
  if (a == nullptr) return;
  const char* sep = "-----------------------------------------------\n";
  StreamMgr_print_output(streams, "\nAutomaton:\n");
  StreamMgr_print_output_text(streams, sep);
  if (a->name != nullptr) StreamMgr_print_output(streams, "Name: %s \n", a->name);
  StreamMgr_print_output_text(streams, sep);
  // Detail below 1 prints only the heading and name, 1 adds the counts, 2 the arcs and 3 the
  // locations.
  if (detail < 1) return;
  // Turns the address into a number that tells locations apart within a listing; it can change
  // from run to run.
  auto ident = [](const SugarAutomatonNode* n) { return (int)(intptr_t)n; };
  if (detail >= 3) {
    StreamMgr_print_output(streams, "\nStates:\n");
    for (const SugarAutomatonNode* n : a->nodes)
      StreamMgr_print_output(streams, "  q%d:   IN %d / OUT %d (%i)\n", n->id, (int)n->in_edges.size(),
                             (int)n->out_edges.size(), ident(n));
  }
  if (detail >= 2) {
    StreamMgr_print_output(streams, "\nArcs:\n");
    for (const SugarLocSet& s : a->initial_sets) {
      // The members of one set are joined by "&" and each set has its own line, because the sets
      // are alternatives.
      for (size_t i = 0; i < s.size(); ++i)
        StreamMgr_print_output(streams, " %s q%d(%i)", i == 0 ? "->" : "&", s[i]->id, ident(s[i]));
      StreamMgr_print_output(streams, "\n");
    }
    for (const SugarAutomatonEdge* e : a->edges) {
      StreamMgr_print_output(streams, "    q%d", e->source->id);
      bool first = true;
      for (const SugarAutomatonNode* d : e->destinations) {
        StreamMgr_print_output(streams, "%sq%d", first ? " -> " : ",", d->id);
        first = false;
      }
      StreamMgr_print_output(streams, "  Label: ");
      first = true;
      for (const SugarLiteral* l : e->label) {
        if (l->name != nullptr)
          StreamMgr_print_output(streams, "%s%s'%s'", first ? "" : "&", l->negated ? "!" : "", l->name);
        else
          StreamMgr_print_output(streams, "%s", l->negated ? "FALSE" : "TRUE");
        first = false;
      }
      StreamMgr_print_output(streams, "\n");
    }
    StreamMgr_print_output(streams, "\nAccept States:\n  {");
    for (size_t i = 0; i < a->accepting.size(); ++i)
      StreamMgr_print_output(streams, "%sq%d(%i)", i == 0 ? "" : ",", a->accepting[i]->id,
                             ident(a->accepting[i]));
    StreamMgr_print_output(streams, "}\n");
  }
  std::string sizes;
  // Lists the size of each initial set rather than a total: {q0} and {q1, q2} print as {1,2}.
  for (size_t i = 0; i < a->initial_sets.size(); ++i)
    sizes += (i == 0 ? "" : ",") + std::to_string(a->initial_sets[i].size());
  StreamMgr_print_output(streams, "\n");
  StreamMgr_print_output(streams, "Number of states:         %d\n", (int)a->nodes.size());
  StreamMgr_print_output(streams, "Number of symbols:        %d\n", (int)a->symbols.size());
  StreamMgr_print_output(streams, "Number of arcs:           %d\n", (int)a->edges.size());
  StreamMgr_print_output(streams, "Number of initial states: {%s}\n", sizes.c_str());
  StreamMgr_print_output(streams, "Number of accept states:  %d\n\n", (int)a->accepting.size());
}

void Sugar_AutomatonPrintDot(const Sugar_Automaton* a, FILE* f)
{
  if (a == nullptr) return;
  const char* name = a->name != nullptr ? a->name : "";
  fprintf(f, "digraph \"%s\" {\n", name);
  fprintf(f, "  center = true;\n");
  fprintf(f, "  \"title\" [label=\"%s\", shape=plaintext]\n", name);
  fprintf(f, "  edge [fontname=\"Courier\", fontsize=10];\n");
  // Draws the first location of each initial set as a box, so the sets must not be empty. An
  // accepting one is made bold here, which is why the next loop skips it.
  for (const SugarLocSet& s : a->initial_sets)
    fprintf(f, SugarAutomatonLocIsAccepting(a, s[0]) ? "  q%d [shape=box, style=bold];\n" : "  q%d [shape=box];\n",
            s[0]->id);
  for (const SugarAutomatonNode* n : a->accepting) {
    bool first_of_set = false;
    for (const SugarLocSet& s : a->initial_sets) first_of_set = first_of_set || s[0] == n;
    if (!first_of_set) fprintf(f, "  q%d [style=bold];\n", n->id);
  }
  for (const SugarAutomatonEdge* e : a->edges) {
    // Only the first destination is drawn, so the picture is complete for arcs with a single
    // destination. An arc must have at least one.
    fprintf(f, "  q%d -> q%d [label=\"", e->source->id, e->destinations.front()->id);
    bool first = true;
    for (const SugarLiteral* l : e->label) {
      if (l->name != nullptr)
        fprintf(f, "%s%s%s", first ? "" : " & ", l->negated ? "!" : "", l->name);
      else
        fprintf(f, "%s", l->negated ? "FALSE" : "TRUE");
      first = false;
    }
    fprintf(f, "\"];\n");
  }
  fprintf(f, "}\n");
}
