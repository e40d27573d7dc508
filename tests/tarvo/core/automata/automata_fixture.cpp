/*
 * Builds small automata over the propositions a, b and c and checks by brute force which words
 * they accept. The constructor gives the automata manager two callbacks that translate between
 * label expressions and BDDs; both work on one EncData, so a variable index means the same
 * proposition in either direction. Tests build an automaton from an edge list, enumerate words,
 * and run each through a direct simulation. The destructor compares BDD reference counts with the
 * baseline taken at the end of construction.
 */
#include "automata_fixture.h"

#include <set>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct EncData {
  AutomataTest* self;
  DdkManager* dd;
  ExprMgr_ptr em;
  std::map<std::string, int>* vars;
  // Entry i is the atom whose index in vars is i, so the two containers must grow together.
  std::vector<node_ptr> names;  // by variable index
};

DdkNode* ref(DdkNode* n)
{
  Ddk_Ref(n);
  return n;
}

// Returns a node carrying one reference, which the caller must release. Operands are converted
// recursively and their references dropped once the result holds its own.
DdkNode* to_bdd(EncData* d, node_ptr e)
{
  switch (node_get_type(e)) {
    case TRUEEXP: return ref(Ddk_ReadTrue(d->dd));
    case FALSEEXP: return ref(Ddk_ReadLogicFalse(d->dd));
    // The left side of a DOT is dropped, so a qualified and a bare atom with the same text share
    // one variable.
    case DOT: return to_bdd(d, cdr(e));
    case ATOM: {
      const std::string name = UStringMgr_get_string_text((string_ptr)car(e));
      auto it = d->vars->find(name);
      int idx;
      if (it == d->vars->end()) {
        // The next free index is the current map size: with a, b and c registered, a fourth name
        // gets 3.
        idx = (int)d->vars->size();
        (*d->vars)[name] = idx;
        d->names.push_back(e);
      } else {
        idx = it->second;
      }
      return ref(Ddk_bddIthVar(d->dd, idx));
    }
    case NOT: {
      DdkNode* x = to_bdd(d, car(e));
      DdkNode* r = ref(Ddk_Not(x));
      Ddk_RecursiveDeref(d->dd, x);
      return r;
    }
    default: break;
  }
  DdkNode* x = to_bdd(d, car(e));
  DdkNode* y = to_bdd(d, cdr(e));
  DdkNode* r = nullptr;
  switch (node_get_type(e)) {
    case AND: r = Ddk_bddAnd(d->dd, x, y); break;
    case OR: r = Ddk_bddOr(d->dd, x, y); break;
    case IMPLIES: r = Ddk_bddOr(d->dd, Ddk_Not(x), y); break;
    case IFF: case EQUAL: case XNOR: r = Ddk_bddXnor(d->dd, x, y); break;
    case XOR: case NOTEQUAL: r = Ddk_bddXor(d->dd, x, y); break;
    // The failure is non-fatal, so a valid node is still needed for the reference handling below.
    default: ADD_FAILURE() << "unexpected label node " << node_get_type(e); r = Ddk_ReadTrue(d->dd);
  }
  // Reference the result before releasing the operands, since it may be one of them or share their
  // nodes.
  Ddk_Ref(r);
  Ddk_RecursiveDeref(d->dd, x);
  Ddk_RecursiveDeref(d->dd, y);
  return r;
}

DdkNode* enc_expr_to_bdd(void* data, node_ptr e) { return to_bdd((EncData*)data, e); }

// Shannon expansion: (x & T) | (!x & E), simplified by the expression manager.
node_ptr to_expr(EncData* d, DdkNode* f)
{
  // Constants end the recursion and must be caught first, as they have no variable to look up in
  // names.
  if (f == Ddk_ReadTrue(d->dd)) return ExprMgr_true(d->em);
  if (f == Ddk_ReadLogicFalse(d->dd)) return ExprMgr_false(d->em);
  const bool neg = Ddk_IsComplement(f);
  DdkNode* r = Ddk_Regular(f);
  node_ptr x = d->names[Ddk_NodeReadIndex(r)];
  // A complemented node passes its negation to both branches: !(x ? T : E) equals x ? !T : !E.
  DdkNode* t = Ddk_NotCond(Ddk_T(r), neg);
  DdkNode* e = Ddk_NotCond(Ddk_E(r), neg);
  return ExprMgr_or(d->em, ExprMgr_and(d->em, x, to_expr(d, t)),
                    ExprMgr_and(d->em, ExprMgr_not(d->em, x), to_expr(d, e)));
}

node_ptr enc_bdd_to_expr(void* data, DdkNode* f) { return to_expr((EncData*)data, f); }

}  // namespace

AutomataTest::AutomataTest()
{
  dd_ = Ddk_Init(0, 0, 256, 65536, 0, t_.num(0), t_.num(1), t_.find(FALSEEXP), t_.find(TRUEEXP), nullptr, nullptr,
                 nullptr, nullptr, nullptr);
  auto* d = new EncData{this, dd_, t_.expr(), &vars_, {}};
  enc_.env = t_.env;
  enc_.dd = dd_;
  enc_.data = d;
  enc_.expr_to_bdd = enc_expr_to_bdd;
  enc_.bdd_to_expr = enc_bdd_to_expr;
  m_ = AutomataManager_create(t_.env);
  AutomataManager_set_bdd_enc(m_, &enc_);
  // Fix the variable order a, b, c.
  for (const char* n : {"a", "b", "c"}) Ddk_RecursiveDeref(dd_, to_bdd(d, var(n)));
  baseline_refs_ = Ddk_CheckZeroRef(dd_);
}

AutomataTest::~AutomataTest()
{
  // The manager goes first so that its labels give up their BDDs before the count, while the
  // encoder data and dd_ still exist.
  AutomataManager_destroy(m_);
  // Every BDD a label held has been released with it.
  EXPECT_EQ(baseline_refs_, Ddk_CheckZeroRef(dd_));
  delete (EncData*)enc_.data;
  Ddk_Quit(dd_);
}

// Bit k of the letter gives the value of the k-th name: letter 5 with three names becomes a & !b &
// c. names may not exceed 3; zero names give true.
node_ptr AutomataTest::letter_expr(int letter, int names) const
{
  static const char* const kNames[] = {"a", "b", "c"};
  node_ptr e = nullptr;
  for (int k = 0; k < names; ++k) {
    node_ptr lit = (letter >> k) & 1 ? var(kNames[k]) : op(NOT, var(kNames[k]));
    e = e == nullptr ? lit : op(AND, e, lit);
  }
  return e == nullptr ? tt() : e;
}

// Tracks the set of all locations reachable on the prefix read so far, so nondeterministic
// automata need no backtracking. If no transition matches, the set stays empty and the word is
// rejected. The empty word is accepted only if the initial location is final.
bool AutomataTest::accepts(Automaton_ptr au, const Word& w, int names) const
{
  std::set<AutomataLoc_ptr> cur{Automaton_get_unique_init_loc(au)};
  for (int letter : w) {
    node_ptr le = letter_expr(letter, names);
    std::set<AutomataLoc_ptr> next;
    for (AutomataLoc_ptr l : cur) {
      for (Siter i = Slist_first(AutomataLoc_get_transitions(l)); !Siter_is_end(i); i = Siter_next(i)) {
        auto t = (AutomataTransition_ptr)Siter_element(i);
        if (AutomataLabel_is_model(AutomataTransition_get_label(t), le)) next.insert(AutomataTransition_get_end_location(t));
      }
    }
    cur.swap(next);
  }
  for (AutomataLoc_ptr l : cur) if (AutomataLoc_is_final(l)) return true;
  return false;
}

// Lists words by increasing length, starting with the empty one; max_len 2 with one name gives 1 +
// 2 + 4 = 7 words.
std::vector<Word> AutomataTest::all_words(int max_len, int names)
{
  std::vector<Word> res{{}};
  size_t from = 0;
  for (int len = 1; len <= max_len; ++len) {
    const size_t to = res.size();
    for (size_t i = from; i < to; ++i) {
      for (int l = 0; l < (1 << names); ++l) {
        // Copied, because push_back may reallocate res.
        Word w = res[i];
        w.push_back(l);
        res.push_back(w);
      }
    }
    from = to;
  }
  return res;
}

Automaton_ptr AutomataTest::build(int locations, const std::vector<int>& finals, const std::vector<Edge>& edges) const
{
  Automaton_ptr au = Automaton_create_empty(m_);
  // Starts at 2 because the new automaton's own first location counts as number 1.
  for (int i = 2; i <= locations; ++i) AbstractAutomaton_new_location(m_, ABSTRACT_AUTOMATON(au), false);
  for (Siter i = Slist_first(AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(au))); !Siter_is_end(i);
       i = Siter_next(i)) {
    auto l = (AutomataLoc_ptr)Siter_element(i);
    for (int f : finals) if (AutomataLoc_get_id(l) == f) Automaton_set_location_final(au, l, true);
  }
  for (const Edge& e : edges) Automaton_new_transition(m_, au, e.from, e.to, e.label);
  return au;
}
