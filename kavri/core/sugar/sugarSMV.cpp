/*
 * Turns an automaton into a symbolic transition system over Boolean variables and writes it as
 * model text or as a module parse tree. encode gives every location an L variable (occupied) and
 * each non-accepting one also an R variable (obligation still open); when no R variable holds, R
 * is loaded again from L, and a run is accepted if that happens infinitely often. The record is
 * filled by one of the Sugar_AutomatonGetSMV functions, read by the getters, printers and the
 * module builder, and then released with Sugar_Automaton_SMVFree. Counters shared by the whole
 * process number automata, modules and choice variables to keep their names apart.
 */
#include "kavri/core/sugar/sugarSMV.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

unsigned automata_counter = 0;
unsigned module_counter = 0;
unsigned choice_counter = 0;

NodeMgr_ptr nm(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
StreamMgr_ptr streams(TarvoEnv_ptr env) { return (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER); }

// Builds expressions with NodeMgr_find_node, so equal expressions share one node. and_ and or_
// read null as "nothing yet" and return the other operand, which lets loops start from nullptr. If
// nothing was added the result is still null, and the user must decide whether that means TRUE,
// FALSE or no term.
struct Mk {
  NodeMgr_ptr m;
  node_ptr f(int t, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(m, t, l, r); }
  node_ptr and_(node_ptr a, node_ptr b) const { return a == nullptr ? b : b == nullptr ? a : f(AND, a, b); }
  node_ptr or_(node_ptr a, node_ptr b) const { return a == nullptr ? b : b == nullptr ? a : f(OR, a, b); }
  node_ptr not_(node_ptr a) const { return f(NOT, a); }
  node_ptr imp(node_ptr a, node_ptr b) const { return f(IMPLIES, a, b); }
  node_ptr next(node_ptr a) const { return f(NEXT, a); }
  node_ptr t() const { return f(TRUEEXP, nullptr); }
  node_ptr fl() const { return f(FALSEEXP, nullptr); }
};

[[noreturn]] void overflow(const char* file, int line, const char* func)
{
  fprintf(stderr, "%s:%d:%s: String buffer overflow", file, line, func);
  exit(5);
}

// Makes the common start of an automaton's variable names: "qL" and 3 give "qL_3_", and location 7
// then becomes "qL_3_7".
std::string loc_prefix(const char* name, unsigned n)
{
  char buf[1000];
  const int k = snprintf(buf, sizeof buf, "%s_%u_", name, n);
  if (k < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, __func__);
    exit(5);
  }
  // snprintf returns the length it wanted to write, so a value of the buffer size or more means
  // the name was cut. The process ends then, since cut names of different locations could
  // coincide.
  if (k >= (int)sizeof buf) overflow(__FILE__, __LINE__, __func__);
  return buf;
}

node_ptr var(TarvoEnv_ptr env, const std::string& prefix, int id) { return build_statevariable(env, id, prefix.c_str()); }

void collect_ids(node_ptr e, Set_t& s)
{
  if (e == nullptr) return;
  switch (node_get_type(e)) {
    case ATOM:
    case DOT:
    case ARRAY: s = Set_AddMember(s, e); return;
    // The walk must stop at a NUMBER, whose child is an integer and not a node to descend into.
    case NUMBER:
    case TRUEEXP:
    case FALSEEXP: return;
    default: collect_ids(car(e), s); collect_ids(cdr(e), s);
  }
}



// Builds all formulas of one automaton under a single number n, which also goes to the
// listofstates functions so that they name the same variables. `guard` chooses where the test for
// an empty R stands in the R step; `opt` adds the counter report. A null automaton gives null.
Sugar_Automaton_SMV_ptr encode(TarvoEnv_ptr env, SymbTable_ptr st, Sugar_Automaton_ptr a, int guard, bool opt)
{
  if (a == nullptr) return nullptr;
  const Mk k{nm(env)};
  const unsigned n = ++automata_counter;
  const std::string pl = loc_prefix("qL", n), pr = loc_prefix("qR", n);
  Sugar_Automaton_SMV_ptr r = Sugar_Automaton_SMVCreate(env);
  FILE* out = StreamMgr_get_output_stream(streams(env));

  // Labels are converted once per arc.
  std::vector<node_ptr> lab;
  // Collects over all arcs first, so a symbol used by several labels enters r->symbols once.
  Set_t syms = Set_MakeEmpty();
  for (SugarAutomatonNode* q : a->nodes)
    for (SugarAutomatonEdge* e : q->out_edges) {
      node_ptr g = get_formula_from_label(env, e->label);
      if (g != nullptr) {
        Set_t d = extract_atoms(st, g);
        SET_FOREACH(d, it) { syms = Set_AddMember(syms, Set_GetMember(d, it)); }
        Set_ReleaseSet(d);
      }
    }
  SET_FOREACH(syms, it) { NodeList_append(r->symbols, Set_GetMember(syms, it)); }
  Set_ReleaseSet(syms);
  // An empty label yields a null formula and puts no condition on the arc, hence TRUE.
  auto label_of = [&](const SugarAutomatonEdge* e) {
    node_ptr g = get_formula_from_label(env, e->label);
    return g != nullptr ? g : k.t();
  };

  for (SugarAutomatonNode* q : a->accepting) r->F = NodeMgr_cons(k.m, var(env, pl, q->id), r->F);
  {
    char buf[1000];
    snprintf(buf, sizeof buf, "%s%u", "__Rempty__", n);
    // The transition relation refers to this name instead of repeating the whole condition; the
    // module writers define it as r->Rempty.
    r->Rempty_symbol = sym_intern(env, buf);
  }

  // Locations that are a component of their own through a self-loop are
  // reported as candidates for a counter. Their R variables are still
  // declared: the transition relation names them, and leaving them out
  // would lose the obligation that forbids staying on the self-loop (for
  // x -!b-> x, x -b-> y with y accepting, the module named an undeclared
  // qR_n_x and R-empty read TRUE).
  std::vector<SugarAutomatonNode*> no_r;
  if (opt) {
    Sugar_SCC_Classes* c = SugarAutomatonFindSCCs(a);
    // The nodes are copied out because the classes are destroyed on the next line.
    no_r.assign(c->weak_nonaccepting.begin(), c->weak_nonaccepting.end());
    Sugar_SCC_Classes_destroy(c);
    node_ptr atoms = nullptr;
    // Goes backwards because each cons puts its item in front; the printed list then follows the
    // order of the class.
    for (auto it = no_r.rbegin(); it != no_r.rend(); ++it)
      atoms = NodeMgr_cons(k.m, sym_intern(env, ("c_" + std::to_string((*it)->id) + "_").c_str()), atoms);
    if (atoms != nullptr) {
      FILE* err = StreamMgr_get_error_stream(streams(env));
      fprintf(err, "\nCOUNTER RANGE: ");
      print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), err, atoms);
      fprintf(err, "\n");
    }
    r->counter_symbol = sym_intern(env, ("__counter__" + std::to_string(n)).c_str());
  }

  bool any_nonacc = false;
  for (SugarAutomatonNode* q : a->nodes) {
    if (!lsElementOf(a->accepting, q)) {
      any_nonacc = true;
      node_ptr v = var(env, pr, q->id);
      r->R = NodeMgr_cons(k.m, v, r->R);
      r->LR = NodeMgr_cons(k.m, v, r->LR);
      // Conjoins the negated R variables. With non-accepting locations 1 and 2 of automaton 3 the
      // condition is !qR_3_1 & !qR_3_2.
      r->Rempty = k.and_(r->Rempty, k.not_(v));
    }
    node_ptr v = var(env, pl, q->id);
    r->L = NodeMgr_cons(k.m, v, r->L);
    r->LR = NodeMgr_cons(k.m, v, r->LR);
  }
  // With accepting locations only there are no obligations, so R counts as empty in every state.
  if (!any_nonacc) {
    fprintf(out, "-- Set R is empty!!!!\n");
    r->Rempty = k.t();
  }
  if (r->Rempty == nullptr) r->Rempty = k.t();

  // The locations of one initial set must hold together, while the sets are alternatives: {1, 2}
  // and {3} give (qL_n_1 & qL_n_2) | qL_n_3.
  for (const SugarLocSet& s : a->initial_sets) {
    node_ptr c = nullptr;
    for (SugarAutomatonNode* l : s) c = k.and_(c, var(env, pl, l->id));
    if (c != nullptr) r->I = k.or_(r->I, c);
  }

  node_ptr T = nullptr, X = nullptr, TR = nullptr;
  // The L step: an occupied location must take one of its arcs. For x with one arc labelled a to y
  // and z this gives qL_x -> (a & next(qL_y & qL_z)). An arc without destinations asks for its
  // label only.
  for (SugarAutomatonNode* q : a->nodes) {
    node_ptr succ = nullptr;
    for (SugarAutomatonEdge* e : q->out_edges)
      {
        node_ptr to = listofstates_makeAND(env, e->destinations, "qL", n);
        succ = k.or_(succ, k.and_(label_of(e), to != nullptr ? k.next(to) : k.t()));
      }
    // A location without arcs can't make a step, so its variable is forced false.
    T = k.and_(T, succ != nullptr ? k.imp(var(env, pl, q->id), succ) : k.not_(var(env, pl, q->id)));
  }
  for (SugarAutomatonNode* q : a->nodes) {
    if (lsElementOf(a->accepting, q)) continue;
    // Collects the reload rule: every occupied non-accepting location becomes an obligation. It is
    // wrapped in next below, so it speaks of the state after the one where R was empty.
    X = k.and_(X, k.imp(var(env, pl, q->id), var(env, pr, q->id)));
    node_ptr succ = nullptr;
    for (SugarAutomatonEdge* e : q->out_edges)
      succ = k.or_(succ, k.and_(label_of(e), listofstates_makeAND_R(env, e->destinations, a->accepting, n)));
    node_ptr c;
    if (succ != nullptr) {
      c = k.imp(var(env, pr, q->id), succ);
      // With guard 1 each R step carries its own test for an empty R. The clause for a location
      // without arcs needs none: an empty R already makes that variable false.
      if (guard == 1) c = k.imp(k.not_(r->Rempty_symbol), c);
    } else {
      c = k.not_(var(env, pr, q->id));
    }
    // Keeps R within L in the next state, so an obligation can't stand for a location that is not
    // occupied.
    TR = k.and_(k.and_(TR, c), k.next(k.imp(var(env, pr, q->id), var(env, pl, q->id))));
  }
  X = X != nullptr ? k.next(X) : k.t();
  if (TR == nullptr) TR = k.t();
  // With guard 1 the tests are already inside TR; otherwise a single test covers the whole
  // conjunction, including the part that keeps R within L.
  node_ptr G = guard == 1 ? TR : k.imp(k.not_(r->Rempty_symbol), TR);
  r->T = T != nullptr ? T : k.t();
  // Every step obeys the L relation. Beyond that, a state with empty R reloads the obligations
  // from L, and a state with open ones moves them along the arcs.
  r->TLR = k.f(AND, r->T, k.f(AND, k.imp(r->Rempty_symbol, X), G));
  if (a->accepting.empty()) {
    // Written with "--", the model language's comment sign, so the lines do no harm when the same
    // stream carries a model.
    const char* w = "-- WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!!\n";
    fprintf(out, "%s-- The set of accepting states is empty!!!!!\n%s", w, w);
  }
  return r;
}

}  // namespace

// The variables a label depends on. A label of a property written inside
// an instance names that instance's symbols, which the table does not know
// at the top level: its identifiers are then taken as they are written.
Set_t extract_atoms(SymbTable_ptr st, node_ptr f)
{
  Set_t s = Set_MakeEmpty();
  collect_ids(f, s);
  // Without a table the identifiers are returned as collected. With one, a single undefined
  // identifier is enough to return the whole raw set; only when all are defined are the
  // dependencies computed. Either way the caller releases the set.
  if (st == nullptr) return s;
  SET_FOREACH(s, it)
  {
    if (!ResolveSymbol_is_defined(SymbTable_resolve_symbol(st, (node_ptr)Set_GetMember(s, it), nullptr))) return s;
  }
  Set_ReleaseSet(s);
  return Formula_GetDependencies(st, f, nullptr);
}

Sugar_Automaton_SMV_ptr Sugar_Automaton_SMVCreate(TarvoEnv_ptr)
{
  Sugar_Automaton_SMV_ptr r = new Sugar_Automaton_SMV;
  // encode appends to this list without a test, so it must exist from the start.
  r->symbols = NodeList_create();
  return r;
}

void Sugar_Automaton_SMVFree(TarvoEnv_ptr env, Sugar_Automaton_SMV_ptr r)
{
  if (r == nullptr) return;
  NodeList_destroy(r->symbols);
  // The cells of the lists go back to the node manager, and so do the
  // expressions; a shared (hash-consed) node stays in the manager's table,
  // so the expressions, built from shared nodes, survive for the modules
  // that use them.
  NodeMgr_ptr m = nm(env);
  free_list(m, r->L);
  free_list(m, r->R);
  free_list(m, r->LR);
  free_list(m, r->I);
  free_list(m, r->F);
  for (node_ptr e : {r->Rempty, r->T, r->TLR})
    if (e != nullptr) NodeMgr_free_node(m, e);
  delete r;
}

// The getters hand out the record's own pointers without copying, so the symbol list must not be
// used after Sugar_Automaton_SMVFree.
NodeList_ptr Sugar_Automaton_SMV_GetSymbols(const Sugar_Automaton_SMV* r) { return r->symbols; }
node_ptr Sugar_Automaton_SMV_GetL(const Sugar_Automaton_SMV* r) { return r->L; }
node_ptr Sugar_Automaton_SMV_GetR(const Sugar_Automaton_SMV* r) { return r->R; }
node_ptr Sugar_Automaton_SMV_GetI(const Sugar_Automaton_SMV* r) { return r->I; }
node_ptr Sugar_Automaton_SMV_GetT(const Sugar_Automaton_SMV* r) { return r->T; }
node_ptr Sugar_Automaton_SMV_GetF(const Sugar_Automaton_SMV* r) { return r->F; }
node_ptr Sugar_Automaton_SMV_GetRempty(const Sugar_Automaton_SMV* r) { return r->Rempty; }
node_ptr Sugar_Automaton_SMV_GetRempty_symbol(const Sugar_Automaton_SMV* r) { return r->Rempty_symbol; }
node_ptr Sugar_Automaton_SMV_GetTLR(const Sugar_Automaton_SMV* r) { return r->TLR; }

void Sugar_Automaton_SMVPrint(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r)
{
  if (r == nullptr) return;
  fprintf(f, "variables for symbols: \n");
  NodeList_print_nodes(r->symbols, p, f);
  fprintf(f, "\n\nvariables for L: \n");
  if (r->L != nullptr) print_node(p, f, r->L);
  fprintf(f, "\n\nvariables for R: \n");
  if (r->R != nullptr) print_node(p, f, r->R);
  fprintf(f, "\n\ncondition for initial states: \n");
  print_node(p, f, r->I);
  fprintf(f, "\n\ncondition for empty R: \n");
  print_node(p, f, r->Rempty);
  fprintf(f, "\n\n(L,R) construction formula: \n");
  print_node(p, f, r->TLR);
  fprintf(f, "\n\n");
}

// With `main` 1 the text is a complete module that declares the label symbols itself. Otherwise
// the module header and those declarations are left out, and the text has to follow a module that
// already has them.
void Sugar_Automaton_SMVPrintModule(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r, int ltlspec,
                                    int main)
{
  if (r == nullptr) return;
  if (main == 1) {
    fprintf(f, "MODULE main \n\n--variables for symbols: \n");
    for (ListIter_ptr it = NodeList_get_first_iter(r->symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      fprintf(f, "VAR ");
      print_node(p, f, (node_ptr)NodeList_get_elem_at(r->symbols, it));
      fprintf(f, " : boolean;\n");
    }
  }
  fprintf(f, "\n--variables for L and R: \n");
  for (node_ptr l = r->LR; l != nullptr; l = cdr(l)) {
    fprintf(f, "VAR ");
    print_node(p, f, car(l));
    fprintf(f, " : boolean;\n");
  }
  fprintf(f, "\n\n");
  // The definition must be written because TLR and the lines below use the symbol and not the
  // condition behind it.
  if (r->Rempty_symbol != nullptr) {
    fprintf(f, "DEFINE ");
    print_node(p, f, r->Rempty_symbol);
    fprintf(f, ":= (");
    print_node(p, f, r->Rempty);
    fprintf(f, ");\n\n");
  }
  fprintf(f, "TRANS ");
  print_node(p, f, r->TLR);
  fprintf(f, "\n\nINIT ");
  print_node(p, f, r->I);
  fprintf(f, "\n\n");
  if (r->Rempty_symbol == nullptr) return;
  // Starting with R empty makes the first step load the obligations from L.
  fprintf(f, "INIT ");
  print_node(p, f, r->Rempty_symbol);
  fprintf(f, "\n\n");
  // Both forms make the checker look for an accepting run. The negated G F specification fails
  // exactly when a run has R empty infinitely often; in the other form F FALSE fails on any path,
  // so a counterexample is a run that meets the fairness condition.
  if (ltlspec == 1) {
    fprintf(f, "LTLSPEC ! G F (");
    print_node(p, f, r->Rempty_symbol);
    fprintf(f, ") \n\n");
  } else {
    fprintf(f, "FAIRNESS ");
    print_node(p, f, r->Rempty_symbol);
    fprintf(f, " \n\nLTLSPEC F FALSE  \n\n");
  }
}

// Builds the same system as a MODULE parse tree named "norm_psl_spec_1", "norm_psl_spec_2" and so
// on. The label symbols are not declared in it. The tree points at the record's formulas instead
// of copying them.
node_ptr Sugar_Automaton_SMVGetLTLModule(TarvoEnv_ptr env, const Sugar_Automaton_SMV* r, int no_justice)
{
  if (r == nullptr) return nullptr;
  NodeMgr_ptr m = nm(env);
  const std::string name = "norm_psl_spec_" + std::to_string(++module_counter);
  std::vector<node_ptr> sections;
  node_ptr decls = nullptr;
  std::vector<node_ptr> vars;
  for (node_ptr l = r->LR; l != nullptr; l = cdr(l)) vars.push_back(car(l));
  // Running backwards cancels the reversal made by cons, so the declarations follow the order of
  // r->LR. The section list is turned round the same way below.
  for (auto it = vars.rbegin(); it != vars.rend(); ++it)
    decls = NodeMgr_cons(m, NodeMgr_new_node(m, COLON, *it, NodeMgr_new_node(m, BOOLEAN, nullptr, nullptr)), decls);
  sections.push_back(NodeMgr_new_node(m, VAR, decls, nullptr));
  if (r->Rempty_symbol != nullptr)
    sections.push_back(NodeMgr_new_node(
        m, DEFINE, NodeMgr_cons(m, NodeMgr_new_node(m, EQDEF, r->Rempty_symbol, r->Rempty), nullptr), nullptr));
  sections.push_back(NodeMgr_new_node(m, TRANS, r->TLR, nullptr));
  if (r->F != nullptr && r->Rempty_symbol != nullptr)
    sections.push_back(NodeMgr_new_node(m, INIT, r->Rempty_symbol, nullptr));
  sections.push_back(NodeMgr_new_node(m, INIT, r->I, nullptr));
  // A nonzero `no_justice` leaves the acceptance condition out of the module.
  if (r->Rempty_symbol != nullptr && no_justice == 0)
    sections.push_back(NodeMgr_new_node(m, JUSTICE, r->Rempty_symbol, nullptr));
  node_ptr body = nullptr;
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) body = NodeMgr_cons(m, *it, body);
  node_ptr head = NodeMgr_new_node(m, MODTYPE, sym_intern(env, name.c_str()), nullptr);
  return NodeMgr_new_node(m, MODULE, head, body);
}

// Writes the automaton with one enumerated variable q in place of a Boolean per location, using T
// and not the L and R construction. Since q holds one value at a time, this fits automata that
// occupy a single location; an arc to two different destinations could not be taken.
void Sugar_Automaton_SMVPrintModuleBuchi(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r, int ltlspec)
{
  if (r == nullptr) return;
  fprintf(f, "MODULE main \n\n--variables for symbols: \n");
  for (ListIter_ptr it = NodeList_get_first_iter(r->symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    fprintf(f, "VAR ");
    print_node(p, f, (node_ptr)NodeList_get_elem_at(r->symbols, it));
    fprintf(f, " : boolean;\n");
  }
  fprintf(f, "--variable for states: \nVAR q : { ");
  for (node_ptr l = r->L; l != nullptr; l = cdr(l)) {
    // The underscore separates the value from the definition of the same location: value _qL_1_2,
    // definition qL_1_2.
    fprintf(f, "_");
    print_node(p, f, car(l));
    if (cdr(l) != nullptr) fprintf(f, ", ");
  }
  fprintf(f, " };\n\n--defines for state variables: \n");
  for (node_ptr l = r->L; l != nullptr; l = cdr(l)) {
    fprintf(f, "DEFINE ");
    print_node(p, f, car(l));
    fprintf(f, " := (q = _");
    print_node(p, f, car(l));
    fprintf(f, ");\n");
  }
  fprintf(f, "\n\nTRANS ");
  print_node(p, f, r->T);
  fprintf(f, "\n\nINIT ");
  print_node(p, f, r->I);
  fprintf(f, "\n\n%s( ", ltlspec == 1 ? "LTLSPEC ! G F " : "FAIRNESS ");
  // Without accepting locations the disjunction is empty, and FALSE keeps the condition well
  // formed and impossible to meet.
  if (r->F == nullptr) fprintf(f, "FALSE");
  for (node_ptr l = r->F; l != nullptr; l = cdr(l)) {
    print_node(p, f, car(l));
    if (cdr(l) != nullptr) fprintf(f, " | ");
  }
  fprintf(f, " )\n\n");
}

Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMV(TarvoEnv_ptr env, SymbTable_ptr st, Sugar_Automaton_ptr a, int guard)
{
  return encode(env, st, a, guard, false);
}

// The formulas are built as in Sugar_AutomatonGetSMV; this variant also reports the counter
// candidates on the error stream and sets counter_symbol.
Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMV_opt(TarvoEnv_ptr env, SymbTable_ptr st, Sugar_Automaton_ptr a,
                                                  int guard)
{
  return encode(env, st, a, guard, true);
}

// Encodes the automaton with choice variables that fix which arc is taken. The fields differ from
// those encode fills: F is a conjunction and not a list, Rempty says that no accepting location is
// occupied, R lists the choice variables with their arc counts, and T holds only the steps of
// accepting locations. The names, such as qL7, carry no automaton number, so two results share
// them.
Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMVD(TarvoEnv_ptr env, Sugar_Automaton_ptr a)
{
  if (a == nullptr) return nullptr;
  const Mk k{nm(env)};
  Sugar_Automaton_SMV_ptr r = Sugar_Automaton_SMVCreate(env);
  auto L = [&](const SugarAutomatonNode* q) { return build_statevariable(env, q->id, "qL"); };
  for (SugarAutomatonNode* q : a->nodes) r->L = NodeMgr_cons(k.m, L(q), r->L);
  for (SugarAutomatonNode* q : a->accepting) r->F = k.and_(L(q), r->F);
  for (SugarAutomatonNode* q : a->nodes)
    if (lsElementOf(a->accepting, q)) r->Rempty = k.and_(r->Rempty, k.not_(L(q)));
  for (const SugarLocSet& s : a->initial_sets) {
    node_ptr c = nullptr;
    for (SugarAutomatonNode* l : s) c = k.and_(c, L(l));
    if (c != nullptr) r->I = k.or_(r->I, c);
  }
  for (SugarAutomatonNode* q : a->nodes) {
    // Groups of equal labels: labels newest first, arcs of a group newest first.
    std::vector<std::vector<SugarAutomatonEdge*>> groups;
    for (SugarAutomatonEdge* e : q->out_edges) {
      auto g = groups.begin();
      // The sizes are compared first because compareLabels looks only at the common part and would
      // take [a] and [a, b] as equal.
      for (; g != groups.end(); ++g)
        if (g->front()->label.size() == e->label.size() && compareLabels(g->front()->label, e->label) == 0) break;
      if (g == groups.end())
        groups.insert(groups.begin(), {e});
      else
        g->insert(g->begin(), e);
    }
    auto to = [&](const SugarAutomatonEdge* e) {
      node_ptr c = nullptr;
      for (SugarAutomatonNode* d : e->destinations) c = k.and_(c, L(d));
      return c != nullptr ? k.next(c) : k.t();
    };
    auto lab = [&](const SugarAutomatonEdge* e) {
      node_ptr g = get_formula_from_label(env, e->label);
      return g != nullptr ? g : k.t();
    };
    // Starting from FALSE makes a location without arcs read L -> FALSE, so it can't be occupied.
    node_ptr succ = k.fl();
    const int arcs = (int)q->out_edges.size();
    // With at most one arc there is nothing to choose, and no choice variable is made.
    if (arcs < 2) {
      for (SugarAutomatonEdge* e : q->out_edges) succ = k.f(OR, succ, k.and_(lab(e), to(e)));
    } else {
      node_ptr c = sym_intern(env, ("_psldet_psl_" + std::to_string(choice_counter++)).c_str());
      // Records the variable together with its number of arcs, the largest value it is compared
      // with.
      r->R = NodeMgr_cons(k.m, NodeMgr_find_node(k.m, VAR, c, NodeMgr_find_node(k.m, NUMBER, NODE_FROM_INT(arcs), nullptr)),
                          r->R);
      // Counts down over all groups, so each arc gets its own number: three arcs get 3, 2 and 1,
      // starting with the newest group.
      int m = arcs;
      for (const auto& g : groups)
        for (SugarAutomatonEdge* e : g) {
          node_ptr pick = k.f(EQUAL, c, NodeMgr_find_node(k.m, NUMBER, NODE_FROM_INT(m--), nullptr));
          // The test on the choice variable allows one arc at a time, even where labels overlap.
          // The front label can stand for the whole group because its labels are equal.
          succ = k.f(OR, succ, k.f(AND, k.f(AND, lab(g.front()), pick), to(e)));
        }
    }
    node_ptr step = k.imp(L(q), succ);
    r->TLR = r->TLR == nullptr ? step : k.f(AND, r->TLR, step);
    if (lsElementOf(a->accepting, q)) r->T = r->T == nullptr ? step : k.f(AND, r->T, step);
  }
  return r;
}

// The node is interned under its name, and callers rely on this: they build the name again
// wherever they need the variable instead of passing the node around.
node_ptr build_statevariable(TarvoEnv_ptr env, int id, const char* prefix)
{
  char buf[1000];
  const int k = snprintf(buf, sizeof buf, "%s%d", prefix, id);
  if (k < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, __func__);
    exit(5);
  }
  if (k >= (int)sizeof buf) overflow(__FILE__, __LINE__, __func__);
  return sym_intern(env, buf);
}

// Conjoins the locations' variables of the current state and leaves next to the caller. An empty
// list gives null, which encode turns into TRUE. `name` and `number` must match those used for the
// declared variables.
node_ptr listofstates_makeAND(TarvoEnv_ptr env, const std::list<SugarAutomatonNode*>& locs, const char* name,
                              unsigned number)
{
  const Mk k{nm(env)};
  const std::string p = loc_prefix(name, number);
  node_ptr r = nullptr;
  for (SugarAutomatonNode* l : locs) r = k.and_(r, var(env, p, l->id));
  return r;
}

node_ptr listofstates_makeAND_R(TarvoEnv_ptr env, const std::list<SugarAutomatonNode*>& locs,
                                const SugarLocSet& accepting, unsigned number)
{
  const Mk k{nm(env)};
  const std::string pl = loc_prefix("qL", number), pr = loc_prefix("qR", number);
  node_ptr r = nullptr;
  // An accepting destination meets the obligation, so only its L variable is required; the others
  // stay in R. With y accepting and z not, the result is next(qL_n_y) & next(qR_n_z). Here next is
  // already applied and an empty list gives TRUE, unlike listofstates_makeAND.
  for (SugarAutomatonNode* d : locs) r = k.and_(r, k.next(var(env, lsElementOf(accepting, d) ? pl : pr, d->id)));
  return r != nullptr ? r : k.t();
}

// Compares pointers, so the item must be the automaton's own node; another node with the same id
// does not match.
int lsElementOf(const SugarLocSet& list, const SugarAutomatonNode* item)
{
  for (const SugarAutomatonNode* x : list)
    if (x == item) return 1;
  return 0;
}

node_ptr psl_get_formula_from_string(TarvoEnv_ptr env, const char* text)
{
  node_ptr parsed = nullptr;
  const char* argv[] = {text};
  // The parser returns 0 on success; any other result becomes null, which get_formula_from_label
  // treats as "not an expression".
  if (Parser_read_psl_from_string(env, 1, argv, &parsed) != 0) return nullptr;
  return parsed;
}

// Conjoins the literals of a label: [a, !b] gives a & !b. An empty label gives null, and the
// caller has to read that as TRUE. Names are parsed anew on every call.
node_ptr get_formula_from_label(TarvoEnv_ptr env, const SugarLabel& label)
{
  const Mk k{nm(env)};
  node_ptr r = nullptr;
  for (const SugarLiteral* lit : label) {
    node_ptr x;
    if (lit->name == nullptr) {
      // A literal without a name is a constant: TRUE, or FALSE when negated.
      x = lit->negated ? k.fl() : k.t();
    } else {
      node_ptr parsed = psl_get_formula_from_string(env, lit->name);
      // A name the PSL reader does not take as an expression stays the
      // identifier as written: a null in its place lost the literal (the
      // label [a, !G] read (a & !)).
      if (parsed != nullptr)
        x = PslNode_pslltl2ltl(env, parsed, CONV_PSL_TO_CORE);
      else
        x = sym_intern(env, lit->name);
      // The negation goes round the parsed tree, so a negated "a | b" becomes !(a | b) without
      // brackets in the name.
      if (lit->negated) x = k.not_(x);
    }
    r = k.and_(r, x);
  }
  return r;
}

// Orders labels literal by literal: a constant comes before a name, names follow strcmp, and for
// equal names the negated literal comes first. The order of the literals matters, so [a, b] and
// [b, a] differ. A label that is the start of the other gives 0, and callers that want equality
// must compare the sizes too.
int compareLabels(const SugarLabel& a, const SugarLabel& b)
{
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const SugarLiteral* x = a[i];
    const SugarLiteral* y = b[i];
    // Settles the case where just one name is null; the test below covers two null names, so
    // strcmp is not given a null.
    if ((x->name == nullptr) != (y->name == nullptr)) return x->name == nullptr ? -1 : 1;
    if (x->name != nullptr) {
      const int c = strcmp(x->name, y->name);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    if (x->negated != y->negated) return x->negated ? -1 : 1;
  }
  return 0;
}
