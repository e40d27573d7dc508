// Records of separated suffix formulas always(b -> (r op f)). The premise's
// automaton (tableau or library) is first read into a plain list of
// locations with labelled arcs, so that both constructions serve both
// sources:
//  - "|->" (universal): one variable per location, set while some match of
//    r in progress is there; every enabled arc is taken, and reaching an
//    accepting location asks for f at that letter.
//  - "<>->" (existential): an L copy of obligations and an R copy that is
//    reloaded from L whenever it is empty; the R set empty infinitely often
//    (a justice condition on the Rempty symbol) means every obligation is
//    discharged by a match whose last letter satisfies f.
#include "kavri/core/sugar/sugarSeparated.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bdd/ddk.h"
#include "tarvo/core/dd/dd.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarTarvo.h"
#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

const char* const SOS_TABLE = "sos_automata_memoizing_hash";
const char* const TABLEAU_TABLE = "sugar_automata_memoizing_hash";
const char* const ADDON_TABLE = "automata_addon_memoizing_hash";

unsigned automaton_counter = 1000;

// The memo tables hold the automata and records made here without owning
// them: every one this file builds is kept in this store until the package
// stops, so a value replaced in a table or left there at its quit is freed
// once, by its maker.
const char* const OWNED_AUTOMATA = "sugar_automata_owned";
struct OwnedAutomata {
  std::vector<Sugar_Automaton_SMV_ptr> records;
  std::vector<Sugar_Automaton_ptr> tableau;
  std::vector<Automaton_ptr> library;
};
OwnedAutomata& owned(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, OWNED_AUTOMATA)) TarvoEnv_set_value(env, OWNED_AUTOMATA, new OwnedAutomata());
  return *(OwnedAutomata*)TarvoEnv_get_value(env, OWNED_AUTOMATA);
}

NodeMgr_ptr nm(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// A premise automaton as locations with arcs; destinations are indices.
struct Arc {
  node_ptr label;  // core formula, never null
  std::vector<size_t> dest;
};
struct Loc {
  int id;
  bool accepting;
  std::vector<Arc> arcs;
};
struct Premise {
  std::vector<Loc> locs;
  std::vector<std::vector<size_t>> init;  // a disjunction of conjunctions
};

struct Mk {
  NodeMgr_ptr m;
  node_ptr op(int t, node_ptr a, node_ptr b = nullptr) const { return NodeMgr_find_node(m, t, a, b); }
  node_ptr t() const { return op(TRUEEXP, nullptr); }
  node_ptr and_(node_ptr a, node_ptr b) const { return a == nullptr ? b : b == nullptr ? a : op(AND, a, b); }
  node_ptr or_(node_ptr a, node_ptr b) const { return a == nullptr ? b : b == nullptr ? a : op(OR, a, b); }
  node_ptr imp(node_ptr a, node_ptr b) const { return op(IMPLIES, a, b); }
  node_ptr not_(node_ptr a) const { return op(NOT, a); }
  node_ptr X(node_ptr a) const { return op(NEXT, a); }
};

Premise from_tableau(TarvoEnv_ptr env, Sugar_Automaton_ptr a)
{
  Premise p;
  std::map<const SugarAutomatonNode*, size_t> idx;
  for (const SugarAutomatonNode* n : a->nodes) idx.emplace(n, idx.size());
  const Mk k{nm(env)};
  for (const SugarAutomatonNode* n : a->nodes) {
    Loc l{n->id, SugarAutomatonLocIsAccepting(a, n) != 0, {}};
    for (const SugarAutomatonEdge* e : n->out_edges) {
      node_ptr f = get_formula_from_label(env, e->label);
      Arc x{f != nullptr ? f : k.t(), {}};
      for (const SugarAutomatonNode* d : e->destinations) x.dest.push_back(idx[d]);
      l.arcs.push_back(x);
    }
    p.locs.push_back(l);
  }
  for (const SugarLocSet& s : a->initial_sets) {
    p.init.emplace_back();
    for (const SugarAutomatonNode* n : s) p.init.back().push_back(idx[n]);
  }
  return p;
}

Premise from_library(TarvoEnv_ptr env, Automaton_ptr a)
{
  Premise p;
  std::map<AutomataLoc_ptr, size_t> idx;
  Slist_ptr locs = AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(a));
  for (Siter i = Slist_first(locs); !Siter_is_end(i); i = Siter_next(i)) idx.emplace((AutomataLoc_ptr)Siter_element(i), idx.size());
  const Mk k{nm(env)};
  for (Siter i = Slist_first(locs); !Siter_is_end(i); i = Siter_next(i)) {
    auto loc = (AutomataLoc_ptr)Siter_element(i);
    Loc l{AutomataLoc_get_id(loc), AutomataLoc_is_final(loc), {}};
    for (Siter t = Slist_first(AutomataLoc_get_transitions(loc)); !Siter_is_end(t); t = Siter_next(t)) {
      auto tr = (AutomataTransition_ptr)Siter_element(t);
      node_ptr f = AutomataLabel_get_expr(AutomataTransition_get_label(tr));
      l.arcs.push_back({f != nullptr ? f : k.t(), {idx[AutomataTransition_get_end_location(tr)]}});
    }
    p.locs.push_back(l);
  }
  AutomataLoc_ptr init = Automaton_get_unique_init_loc(a);
  if (init != nullptr) p.init.push_back({idx[init]});
  return p;
}

std::string prefix(const char* base, unsigned k)
{
  char buf[256];
  snprintf(buf, sizeof buf, "%s_%u_", base, k);
  return buf;
}

// The subsets of {0..n-1} in the order of make_powerset.
void powerset(const std::vector<size_t>& s, std::vector<std::vector<size_t>>& out)
{
  out.push_back({});
  if (s.size() >= 2)
    for (size_t i = s.size(); i-- > 0;) {
      std::vector<size_t> rest;
      for (size_t j = 0; j < s.size(); ++j)
        if (j != i) rest.push_back(s[j]);
      powerset(rest, out);
    }
  out.push_back(s);
}

// The initial condition over the variables v.
node_ptr initial(const Mk& k, const Premise& p, const std::vector<node_ptr>& v)
{
  node_ptr r = nullptr;
  for (const auto& s : p.init) {
    node_ptr c = nullptr;
    for (size_t q : s) c = k.and_(c, v[q]);
    r = k.or_(r, c != nullptr ? c : k.t());
  }
  return r != nullptr ? r : k.op(FALSEEXP, nullptr);
}

// Universal reading: the variable of a location holds while a match in
// progress may be there. All enabled arcs are followed at once: for the
// arcs E of a location, the disjunction over the subsets Q of E of "the
// arcs of Q are taken and the others are disabled".
Sugar_Automaton_SMV_ptr construction_u(TarvoEnv_ptr env, const Premise& p, node_ptr B, node_ptr C)
{
  const Mk k{nm(env)};
  const unsigned id = ++automaton_counter;
  const std::string pre = prefix("q_SI", id);
  Sugar_Automaton_SMV_ptr r = Sugar_Automaton_SMVCreate(env);
  std::vector<node_ptr> v;
  for (const Loc& l : p.locs) v.push_back(build_statevariable(env, l.id, pre.c_str()));
  node_ptr lr = nullptr;
  for (node_ptr x : v) lr = NodeMgr_cons(k.m, x, lr);
  node_ptr acc = nullptr;
  for (size_t q = 0; q < p.locs.size(); ++q)
    if (p.locs[q].accepting) acc = k.or_(acc, v[q]);
  r->I = k.t();
  if (acc == nullptr) {
    r->TLR = k.t();
    return r;
  }
  node_ptr T = nullptr;
  for (size_t q = 0; q < p.locs.size(); ++q) {
    // The arc formulas, most recent first, without repeats.
    std::vector<node_ptr> E, labels;
    for (const Arc& a : p.locs[q].arcs) {
      node_ptr d = nullptr;
      for (size_t m : a.dest) d = k.and_(d, p.locs[m].accepting ? k.and_(k.X(v[m]), C) : k.X(v[m]));
      node_ptr f = k.and_(a.label, d);
      bool seen = false;
      for (node_ptr x : E) seen = seen || x == f;
      if (seen) continue;
      E.insert(E.begin(), f);
      labels.insert(labels.begin(), a.label);
    }
    if (E.empty()) continue;
    std::vector<size_t> all;
    for (size_t i = 0; i < E.size(); ++i) all.push_back(i);
    std::vector<std::vector<size_t>> subsets;
    powerset(all, subsets);
    node_ptr disj = nullptr;
    for (const auto& s : subsets) {
      std::vector<bool> in(E.size(), false);
      node_ptr term = nullptr;
      for (size_t i : s) {
        in[i] = true;
        term = k.and_(term, E[i]);
      }
      for (size_t i = 0; i < E.size(); ++i)
        if (!in[i]) term = k.and_(term, k.not_(labels[i]));
      disj = disj == nullptr ? term : k.or_(term, disj);
    }
    T = k.and_(T, k.imp(v[q], disj));
  }
  // Every match is followed: all initial sets at once.
  node_ptr init = nullptr;
  for (const auto& s : p.init)
    for (size_t q : s) init = k.and_(init, v[q]);
  if (init == nullptr) init = k.t();
  r->LR = lr;
  r->TLR = T != nullptr ? k.and_(k.imp(B, init), T) : k.imp(B, init);
  return r;
}

// Existential reading with a breakpoint: L holds the obligations, R the
// ones not yet discharged since R was last empty.
Sugar_Automaton_SMV_ptr construction_e(TarvoEnv_ptr env, SymbTable_ptr st, const Premise& p, node_ptr B, node_ptr C)
{
  const Mk k{nm(env)};
  const unsigned id = ++automaton_counter;
  const std::string pl = prefix("q_SC_L", id), pr = prefix("q_SC_R", id);
  Sugar_Automaton_SMV_ptr r = Sugar_Automaton_SMVCreate(env);
  Set_t atoms = Set_MakeEmpty();
  for (const Loc& l : p.locs)
    for (const Arc& a : l.arcs) {
      Set_t d = extract_atoms(st, a.label);
      atoms = Set_Union(atoms, d);
      Set_ReleaseSet(d);
    }
  // The record's own list: the set's list goes with the set, and the empty
  // set's is shared by every empty set.
  SET_FOREACH(atoms, it) { NodeList_append(r->symbols, Set_GetMember(atoms, it)); }
  Set_ReleaseSet(atoms);
  std::vector<node_ptr> lv, rv;
  node_ptr notR = nullptr, step = nullptr, back = nullptr;
  for (const Loc& l : p.locs) {
    node_ptr x = build_statevariable(env, l.id, pl.c_str());
    node_ptr y = build_statevariable(env, l.id, pr.c_str());
    lv.push_back(x);
    rv.push_back(y);
    r->R = NodeMgr_cons(k.m, y, r->R);
    r->L = NodeMgr_cons(k.m, x, r->L);
    r->LR = NodeMgr_cons(k.m, y, r->LR);
    r->LR = NodeMgr_cons(k.m, x, r->LR);
    notR = k.and_(notR, k.not_(y));
    step = k.and_(step, k.X(k.imp(x, y)));
    back = k.and_(back, k.imp(y, x));
  }
  node_ptr transL = nullptr, transR = nullptr;
  bool any_accepting = false;
  for (size_t q = 0; q < p.locs.size(); ++q) {
    any_accepting = any_accepting || p.locs[q].accepting;
    node_ptr tl = nullptr, tr = nullptr;
    for (const Arc& a : p.locs[q].arcs) {
      node_ptr dl = nullptr, dr = nullptr;
      for (size_t m : a.dest) {
        const bool acc = p.locs[m].accepting;
        dl = k.and_(dl, acc ? k.or_(k.X(lv[m]), C) : k.X(lv[m]));
        dr = k.and_(dr, acc ? k.or_(k.X(rv[m]), C) : k.X(rv[m]));
      }
      tl = k.or_(tl, k.and_(a.label, dl));
      tr = k.or_(tr, k.and_(a.label, dr));
    }
    transL = k.and_(transL, tl != nullptr ? k.imp(lv[q], tl) : k.not_(lv[q]));
    transR = k.and_(transR, tr != nullptr ? k.imp(rv[q], tr) : k.not_(rv[q]));
  }
  if (!any_accepting) {
    StreamMgr_ptr s = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
    for (int i = 0; i < 4; ++i)
      StreamMgr_print_output(s, "--WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!!\n");
    for (int i = 0; i < 4; ++i) StreamMgr_print_output(s, "--The set of accepting states is empty!!!!!\n");
    for (int i = 0; i < 4; ++i)
      StreamMgr_print_output(s, "--WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!!\n");
  }
  char name[256];
  snprintf(name, sizeof name, "%s%u", "__Rempty__", id);
  r->Rempty_symbol = sym_intern(env, name);
  r->Rempty = notR != nullptr ? notR : k.t();
  r->I = k.t();
  node_ptr t = nullptr;
  t = k.and_(transR, back);
  t = k.and_(k.imp(r->Rempty_symbol, step != nullptr ? step : k.t()), t);
  t = k.and_(transL, t);
  r->TLR = k.and_(k.imp(B, initial(k, p, lv)), t);
  return r;
}

// The labels of the library's automata are BDDs over the atoms of the
// premises: one decision-diagram variable per maximal non-Boolean
// subexpression (an identifier, a comparison, ...), kept for the
// environment under ADDON_ENC as long as the memoised automata live.
const char* const ADDON_ENC = "sugar_automata_addon_label_encoding";

struct LabelEnc {
  AutomataBddEncoding_TAG rec{};
  ExprMgr_ptr em = nullptr;
  std::map<node_ptr, int> vars;
  std::vector<node_ptr> names;
};

DdkNode* ref(DdkNode* n)
{
  Ddk_Ref(n);
  return n;
}

DdkNode* label_bdd(void* data, node_ptr e)
{
  // A label is made in one go: an interrupt waits for the next operation of
  // the check.
  DdStopDeferral whole;
  auto d = (LabelEnc*)data;
  DdkManager* dd = d->rec.dd;
  const int op = node_get_type(e);
  switch (op) {
    case TRUEEXP: return ref(Ddk_ReadTrue(dd));
    case FALSEEXP: return ref(Ddk_ReadLogicFalse(dd));
    case NOT: {
      DdkNode* x = label_bdd(data, car(e));
      DdkNode* r = ref(Ddk_Not(x));
      Ddk_RecursiveDeref(dd, x);
      return r;
    }
    case AND:
    case OR:
    case IMPLIES:
    case IFF: {
      DdkNode* x = label_bdd(data, car(e));
      DdkNode* y = label_bdd(data, cdr(e));
      DdkNode* r = op == AND ? Ddk_bddAnd(dd, x, y)
                   : op == OR ? Ddk_bddOr(dd, x, y)
                   : op == IMPLIES ? Ddk_bddOr(dd, Ddk_Not(x), y)
                                   : Ddk_bddXnor(dd, x, y);
      Ddk_Ref(r);
      Ddk_RecursiveDeref(dd, x);
      Ddk_RecursiveDeref(dd, y);
      return r;
    }
    default: break;
  }
  auto it = d->vars.find(e);
  int idx;
  if (it == d->vars.end()) {
    idx = (int)d->names.size();
    d->vars[e] = idx;
    d->names.push_back(e);
  } else {
    idx = it->second;
  }
  return ref(Ddk_bddIthVar(dd, idx));
}

// Shannon expansion, simplified by the expression manager.
node_ptr label_expr(void* data, DdkNode* f)
{
  auto d = (LabelEnc*)data;
  if (f == Ddk_ReadTrue(d->rec.dd)) return ExprMgr_true(d->em);
  if (f == Ddk_ReadLogicFalse(d->rec.dd)) return ExprMgr_false(d->em);
  const bool neg = Ddk_IsComplement(f);
  DdkNode* r = Ddk_Regular(f);
  node_ptr x = d->names[Ddk_NodeReadIndex(r)];
  node_ptr t = label_expr(data, Ddk_NotCond(Ddk_T(r), neg));
  node_ptr e = label_expr(data, Ddk_NotCond(Ddk_E(r), neg));
  return ExprMgr_or(d->em, ExprMgr_and(d->em, x, t), ExprMgr_and(d->em, ExprMgr_not(d->em, x), e));
}

AutomataBddEncoding_ptr addon_encoding(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, ADDON_ENC)) return &((LabelEnc*)TarvoEnv_get_value(env, ADDON_ENC))->rec;
  auto d = new LabelEnc;
  d->em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  d->rec.env = env;
  d->rec.dd = Ddk_Init(0, 0, 256, 65536, 0, ExprMgr_number(d->em, 0), ExprMgr_number(d->em, 1), ExprMgr_false(d->em), ExprMgr_true(d->em),
                       nullptr, nullptr, nullptr, nullptr, nullptr);
  d->rec.data = d;
  d->rec.expr_to_bdd = label_bdd;
  d->rec.bdd_to_expr = label_expr;
  TarvoEnv_set_value(env, ADDON_ENC, d);
  return &d->rec;
}

// always(b -> s) or G(b -> s): b, the suffix node s, its premise and
// consequence.
void split(PslNode_ptr x, PslNode_ptr* b, PslNode_ptr* s)
{
  PslNode_ptr imp = car(x);
  *b = car(imp);
  *s = cdr(imp);
}

Sugar_Automaton_SMV_ptr build(BoolEnc_ptr enc, PslNode_ptr x, int mode, bool addon)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  if (mode == 1) return Sugar_AutomatonGetSMV(env, st, Sugar_TarvoAutomatonGenerateMemoizing(env, x), 1);
  PslNode_ptr b, s;
  split(x, &b, &s);
  PslNode_ptr premise = car(car(s)), consequence = cdr(car(s));
  node_ptr B = PslNode_pslltl2ltl(env, b, CONV_PSL_TO_CORE);
  node_ptr C = PslNode_pslltl2ltl(env, consequence, CONV_PSL_TO_CORE);
  Premise p;
  if (addon) {
    AutomataManager_ptr m = AutomataManager_create(env);
    AutomataManager_set_bdd_enc(m, addon_encoding(env));
    Automaton_ptr a = Sugar_TarvoAutomatonAddonGenerateMemoizing(env, m, premise);
    if (a == nullptr) {
      AutomataManager_destroy(m);
      return nullptr;
    }
    p = from_library(env, a);
    AutomataManager_destroy(m);
  } else {
    Sugar_Automaton_ptr a = Sugar_TarvoAutomatonGenerateMemoizing(env, premise);
    if (a == nullptr) return nullptr;
    p = from_tableau(env, a);
  }
  if (psl_node_is_suffix_implication(s)) return construction_u(env, p, B, C);
  return construction_e(env, st, p, B, C);
}

lsList list_of(BoolEnc_ptr enc, lsList formulas, int mode, bool addon)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  lsList out = lsCreate();
  lsGeneric x;
  lsGen g = lsStart(formulas);
  while (lsNext(g, &x, nullptr) == lsStatusOk) {
    auto f = (PslNode_ptr)x;
    node_ptr key = NodeMgr_find_node(nm(env), GOTO, f, (node_ptr)(intptr_t)mode);
    // A null record reads as absent: it is built again.
    auto r = (Sugar_Automaton_SMV_ptr)sugar_memoized(env, key, SOS_TABLE);
    if (r != nullptr) {
      lsNewEnd(out, (lsGeneric)r, nullptr);
      continue;
    }
    r = build(enc, f, mode, addon);
    if (r != nullptr) owned(env).records.push_back(r);
    sugar_memoize(env, key, r, SOS_TABLE);
    lsNewEnd(out, (lsGeneric)r, nullptr);
  }
  lsFinish(g);
  return out;
}

}  // namespace

lsList psl_automata_list_fmcad(BoolEnc_ptr enc, lsList formulas, int mode) { return list_of(enc, formulas, mode, false); }

lsList psl_automata_list_fmcad_automata_addon(BoolEnc_ptr enc, lsList formulas, int mode)
{
  return list_of(enc, formulas, mode, true);
}

Sugar_Automaton_ptr Sugar_TarvoAutomatonGenerateMemoizing(TarvoEnv_ptr env, PslNode_ptr formula)
{
  auto a = (Sugar_Automaton_ptr)sugar_memoized(env, formula, TABLEAU_TABLE);
  if (a != nullptr) return a;
  a = Sugar_TarvoAutomatonGenerate(env, formula);
  if (a != nullptr) owned(env).tableau.push_back(a);
  sugar_memoize(env, formula, a, TABLEAU_TABLE);
  return a;
}

Automaton_ptr Sugar_TarvoAutomatonAddonGenerateMemoizing(TarvoEnv_ptr env, AutomataManager_ptr manager,
                                                         PslNode_ptr sere)
{
  auto a = (Automaton_ptr)sugar_memoized(env, sere, ADDON_TABLE);
  if (a != nullptr) return a;
  a = Automaton_create_from_sere(manager, sere);
  if (a != nullptr) owned(env).library.push_back(a);
  sugar_memoize(env, sere, a, ADDON_TABLE);
  return a;
}

Sugar_Automaton_SMV_ptr SMV_AutSuffixImplication(TarvoEnv_ptr env, PslNode_ptr formula)
{
  PslNode_ptr b, s;
  split(formula, &b, &s);
  node_ptr B = PslNode_pslltl2ltl(env, b, CONV_PSL_TO_CORE);
  node_ptr C = PslNode_pslltl2ltl(env, cdr(car(s)), CONV_PSL_TO_CORE);
  Sugar_Automaton_ptr a = Sugar_TarvoAutomatonGenerateMemoizing(env, car(car(s)));
  return construction_u(env, from_tableau(env, a), B, C);
}

Set_t make_powerset(Set_t set)
{
  std::vector<Set_Element_t> elems;
  SET_FOREACH(set, it) { elems.push_back(Set_GetMember(set, it)); }
  std::vector<size_t> all;
  for (size_t i = 0; i < elems.size(); ++i) all.push_back(i);
  std::vector<std::vector<size_t>> subsets;
  powerset(all, subsets);
  Set_t out = Set_MakeEmpty();
  for (const auto& s : subsets) {
    Set_t x = Set_MakeEmpty();
    for (size_t i : s) x = Set_AddMember(x, elems[i]);
    out = Set_AddMember(out, (Set_Element_t)x);
  }
  return out;
}

void sugar_automata_owned_quit(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, OWNED_AUTOMATA)) return;
  auto* o = (OwnedAutomata*)TarvoEnv_remove_value(env, OWNED_AUTOMATA);
  for (Sugar_Automaton_SMV_ptr r : o->records) Sugar_Automaton_SMVFree(env, r);
  for (Sugar_Automaton_ptr a : o->tableau) Sugar_AutomatonFree(a);
  for (Automaton_ptr a : o->library) Automaton_destroy(a);
  delete o;
}

void sugar_automata_addon_encoding_quit(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ADDON_ENC)) return;
  auto d = (LabelEnc*)TarvoEnv_remove_value(env, ADDON_ENC);
  Ddk_Quit(d->rec.dd);
  delete d;
}
