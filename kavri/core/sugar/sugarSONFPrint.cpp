// The two separated normal form printers (see sugarSONF.h). Both share the
// tail: one module per automaton record, then the observers of the records
// that carry an Rempty symbol. An observer's RF records that its
// automaton's R set has been empty since the last time all of them had;
// RFAll holds when every RF does, and JUSTICE RFAll asks for that
// infinitely often.
#include "kavri/core/sugar/sugarSONF.h"

#include <cstring>
#include <cstdlib>
#include <vector>

#include "kavri/core/sugar/sugarLTLRewrite.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarNNF.h"
#include "kavri/core/sugar/sugarNormalize.h"
#include "kavri/core/sugar/sugarSMV.h"
#include "kavri/core/sugar/sugarSeparated.h"
#include "kavri/core/sugar/sugarSere.h"
#include "kavri/core/sugar/sugarSuffix.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"

namespace {

struct Out {
  FILE* f;
  MasterPrinter_ptr p;
  // Uses fputs, not a format call, so a percent sign in the text is written as it stands.
  void s(const char* text) const { fputs(text, f); }
  void n(node_ptr e) const { print_node(p, f, e); }
};

Out out_of(TarvoEnv_ptr env)
{
  auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  return {StreamMgr_get_output_stream(streams), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER)};
}

std::vector<node_ptr> items(lsList l)
{
  // Takes a snapshot, so callers can walk the elements while the list itself is extended, replaced
  // or destroyed. A null list counts as empty.
  std::vector<node_ptr> v;
  if (l == nullptr) return v;
  lsGeneric x;
  lsGen g = lsStart(l);
  while (lsNext(g, &x, nullptr) == lsStatusOk) v.push_back((node_ptr)x);
  lsFinish(g);
  return v;
}

// A CONTEXT property rebuilt around the negation of its body.
node_ptr negated(NodeMgr_ptr nodes, node_ptr q)
{
  if (q != nullptr && node_get_type(q) == CONTEXT) return NodeMgr_find_node(nodes, CONTEXT, car(q), Psl_make_not(nodes, cdr(q)));
  return Psl_make_not(nodes, q);
}

bool rejected_obe(TarvoEnv_ptr env, node_ptr property, const char* who)
{
  // A purely propositional property passes even when it also counts as OBE, since it has no
  // temporal operator that would commit it to branching time.
  if (PslNode_is_propositional(property) || !PslNode_is_obe(property)) return false;
  auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  fputs(strcmp(who, "psl_print_SONF_DATE_internal") == 0 ? "psl_print_SONF_DATE_internal: formula cannot be OBE\n"
                                                         : "PSL_CommandPrintSONFSMV_fmcad: formula cannot be OBE\n",
        StreamMgr_get_error_stream(streams));
  return true;
}

void print_new_symbols(const Out& o, lsList symbols)
{
  for (node_ptr v : items(symbols)) {
    o.s("VAR ");
    o.n(v);
    o.s(": boolean;\n");
  }
}

// Writes the automata as sections of the module already open, without a header of their own. With
// fairness 1 the flag also reaches the module builder as its no_justice argument, and the
// observers written below supply the single shared justice instead.
void print_automata(TarvoEnv_ptr env, const Out& o, lsList records, int fairness, const char* kind)
{
  std::vector<node_ptr> recs = items(records);
  for (node_ptr x : recs) {
    auto r = (Sugar_Automaton_SMV_ptr)x;
    node_ptr m = Sugar_Automaton_SMVGetLTLModule(env, r, fairness);
    if (m == nullptr) continue;
    fputs(strcmp(kind, "PSL") == 0 ? "\n-- MODULE for PSL property\n" : "\n-- MODULE for SOS property\n", o.f);
    psl_SONF_print_module(o.f, o.p, m, 0);
  }
  if (fairness != 1 || recs.empty()) return;
  fputs(strcmp(kind, "PSL") == 0 ? "\n\n-- OBSERVERS FOR PSL FAIRNESSES" : "\n\n-- OBSERVERS FOR SOS FAIRNESSES", o.f);
  o.s("\n");
  std::vector<node_ptr> syms;
  for (node_ptr x : recs) {
    auto r = (Sugar_Automaton_SMV_ptr)x;
    if (r == nullptr || r->Rempty_symbol == nullptr) continue;
    syms.push_back(r->Rempty_symbol);
    char* s = sprint_node(o.p, r->Rempty_symbol);
    // For a symbol X this writes "VAR MRX : MR__Rempty__(X, RFAll);". RFAll is passed to each
    // instance although it is defined from their RF flags; that is no combinational loop, because
    // RFAll is read only in next(RF).
    fprintf(o.f, "\nVAR MR%s : MR__Rempty__(%s, RFAll);\n", s, s);
    free(s);
  }
  // The leading TRUE keeps the definition well formed for any number of symbols: none gives TRUE,
  // while X and Y give TRUE & MRX.RF & MRY.RF.
  o.s("\nDEFINE RFAll := TRUE ");
  for (node_ptr y : syms) {
    char* s = sprint_node(o.p, y);
    fprintf(o.f, " & MR%s.RF", s);
    free(s);
  }
  o.s(";\n");
  // Without an Rempty symbol there is nothing to observe, so neither the justice nor the observer
  // module is written.
  if (syms.empty()) return;
  o.s("\nJUSTICE RFAll\n");
  // This header closes the module that was open so far, so it has to follow everything that
  // belongs there, JUSTICE RFAll included.
  o.s("\nMODULE MR__Rempty__(__Rempty__i, RFAll)\n");
  o.s("    VAR\n");
  o.s("      RF : boolean;\n");
  o.s("    ASSIGN\n");
  o.s("      init(RF) := __Rempty__i;\n");
  // FALSE and TRUE, not 0 and 1: with "RFAll : 0; __Rempty__i : 1;
  // 1 : RF;" the model reader refuses the written model (any property with
  // an observer, such as always (a -> {b} <> c)) with 'illegal left operand
  // type of ":". It should be boolean, but is integer'.
  o.s("    next(RF) := case\n");
  // The first matching branch wins, so the reset goes before the set. With two automata, flags
  // (TRUE, FALSE) wait until the second R set is empty; one step later both are TRUE and RFAll
  // holds, and the step after that both are FALSE and a new round begins.
  o.s("      RFAll     : FALSE;\n");
  o.s("    __Rempty__i : TRUE;\n");
  o.s("    TRUE        : RF;\n");
  o.s("    esac;\n");
}

// Opens MODULE main, so it must run before any other declaration is printed. When it is skipped,
// the output begins with bare sections for a module that the reader of the text has to supply.
void print_model_atoms(const Out& o, Set_t atoms, const char* gap)
{
  o.s("\nMODULE main\n\n");
  o.s("--variables for model symbols: \n");
  SET_FOREACH(atoms, it)
  {
    o.s("VAR ");
    o.n((node_ptr)Set_GetMember(atoms, it));
    fprintf(o.f, "%s: boolean;\n", gap);
  }
}

void free_records(lsList l) { lsDestroy(l, nullptr); }

// Rewrites the property in stages and prints between them: negation, negation normal form, suffix
// unfolding, normalisation, SONF splitting, then the LTL part and the automata. The environment
// and symbol table both come from the encoder.
int print_date07(BoolEnc_ptr enc, node_ptr property, int negate, int main, int observers, int mode, bool addon)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  if (rejected_obe(env, property, "psl_print_SONF_DATE_internal")) return 1;
  const Out o = out_of(env);
  node_ptr q = PslNode_remove_forall_replicators(env, property);
  if (negate == 1) q = negated(nodes, q);
  // Runs after the negation, so that the added NOT is pushed inwards along with the others.
  node_ptr n = PslNNF(nodes, LTL_simplify_and_equal(st, q));
  node_ptr s = n;
  // Repeats until a pass reports no change; the flag starts at 1 so that at least one pass runs.
  for (char changed = 1; changed;) s = PSL_suffix_operators_rewrite_1(env, s, &changed);
  suffix_operator_memoize(env, n, s);
  NormalizedPsl_ptr N = PslNormalize_fmcad(env, s);
  if (main == 1) {
    Set_t atoms = psl_SONFextract_atoms_date07(env, s);
    // Atoms are read from s, before normalisation brings in its fresh variables, which get their
    // own declarations further down.
    print_model_atoms(o, atoms, " ");
    Set_ReleaseSet(atoms);
  }
  lsList sonf = lsCreate();
  for (node_ptr f : items(normalized_psl_get_psl(N))) {
    // Each formula is rewritten to a fixpoint before it is split into LTL and SONF pieces. The
    // rewriting is handed the list of new symbols, so that list is printed only after this loop.
    for (char changed = 1; changed;) f = PSL_sonf_rewrite_1(env, f, normalized_psl_get_new_symbols(N), &changed);
    PSL_sonf_extract_sonf_ltl(env, f, normalized_psl_get_ltls(N), sonf);
  }
  lsDestroy(normalized_psl_get_psl(N), nullptr);
  // N now holds the SONF list, which the automata are built from below; the earlier list was
  // released just before.
  normalized_psl_set_psl(N, sonf);
  o.s("--variables for normalization symbols: \n");
  print_new_symbols(o, normalized_psl_get_new_symbols(N));

  node_ptr L = ltl_pop_globally_date07(nodes, normalized_psl_get_ltl(N));
  lsList M = ltl_process_properties(nodes, normalized_psl_get_ltls(N));
  // A missing LTL part, or a context with an empty body, becomes TRUE, so the conjunctions below
  // always have a right operand.
  if (L == nullptr || (node_get_type(L) == CONTEXT && cdr(L) == nullptr)) L = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  else if (node_get_type(L) == CONTEXT) L = cdr(L);
  for (node_ptr m : items(M))
    if (m != nullptr) L = NodeMgr_find_node(nodes, AND, m, L);
  lsDestroy(M, nullptr);
  L = LTL_rewrite_SB00_EH00(st, L);
  node_ptr rest = nullptr, init = nullptr, invar = nullptr, trans = nullptr;
  // Splits the conjunction into parts that can be stated directly as constraints and a remainder
  // that needs a specification. A part left null gets no section.
  LTL_extract_invar_trans(nodes, L, &rest, &init, &invar, &trans);
  if (init != nullptr) {
    o.s("-- Init component\nINIT\n\t");
    o.n(init);
    o.s("\n\n");
  }
  if (invar != nullptr) {
    o.s("-- Invariant component\nINVAR\n\t");
    o.n(invar);
    o.s("\n\n");
  }
  if (trans != nullptr) {
    o.s("-- transition relation component\nTRANS\n\t");
    o.n(trans);
    o.s("\n\n");
  }
  if (rest != nullptr) {
    o.s("LTLSPEC \n\t!(");
    o.n(rest);
    o.s(");\n\n");
  } else {
    // F FALSE fails on every infinite path, so any fair path that meets the printed constraints is
    // reported as a counterexample.
    o.s("LTLSPEC \n\tF FALSE;\n");
  }
  lsList A = addon ? psl_automata_list_fmcad_automata_addon(enc, normalized_psl_get_psl(N), mode)
                   : psl_automata_list_fmcad(enc, normalized_psl_get_psl(N), mode);
  print_automata(env, o, A, observers, "SOS");
  free_records(A);
  normalized_psl_destroy(N);
  return 0;
}

}  // namespace

// Prints the property in one of three shapes. Without normalise the whole property goes to the
// automata; with it, the LTL part becomes either one negated LTLSPEC or, with tableau, a set of
// tableau sections.
int psl_print_SONF_internal(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness, int mode,
                            int normalise, int tableau, int addon)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (rejected_obe(env, property, "PSL_CommandPrintSONFSMV_fmcad")) return 1;
  const Out o = out_of(env);
  node_ptr q = PslNode_remove_forall_replicators(env, property);
  NormalizedPsl_ptr N = nullptr;
  node_ptr S = nullptr;
  if (normalise) {
    node_ptr x = negate == 1 ? negated(nodes, q) : q;
    x = PslNNF(nodes, LTL_simplify_and_equal(st, x));
    N = PslNormalize_fmcad(env, x);
    normalized_psl_set_ltl(N, LTL_rewrite_SB00_EH00(st, ltl_pop_globally(nodes, normalized_psl_get_ltl(N))));
    if (!tableau) {
      node_ptr l = normalized_psl_get_ltl(N);
      if (l != nullptr && node_get_type(l) == CONTEXT) l = cdr(l);
      // The first formula stands in when there is no LTL part yet, so no AND is built over a null
      // operand.
      for (node_ptr f : items(normalized_psl_get_ltls(N))) l = l == nullptr ? f : NodeMgr_find_node(nodes, AND, l, f);
      if (l != nullptr) S = LTL_rewrite_SB00_EH00(st, l);
    }
  } else {
    N = normalized_psl_create();
    normalized_psl_add_psl(N, q);
  }
  if (main == 1) {
    // Atoms come from q, the property before normalisation, so the fresh variables are not
    // declared twice.
    Set_t atoms = psl_SONFextract_atoms(env, q);
    print_model_atoms(o, atoms, " ");
    Set_ReleaseSet(atoms);
  }
  o.s("--variables for normalization symbols: \n");
  print_new_symbols(o, normalized_psl_get_new_symbols(N));
  // Each LTL formula gets its own tableau, printed without a header so that its sections join the
  // current module.
  if (tableau) {
    node_ptr names = nullptr;
    if (normalized_psl_get_ltl(N) != nullptr) {
      node_ptr m = Psl_SONFBuildLTLModule_fmcad_old(env, normalized_psl_get_ltl(N), &names);
      o.s("\n-- MODULE for LTL structure\n");
      psl_SONF_print_module(o.f, o.p, m, 0);
    }
    lsList l = ltl_process_properties(nodes, normalized_psl_get_ltls(N));
    for (node_ptr f : items(l)) {
      node_ptr m = Psl_SONFBuildLTLModule_fmcad_old(env, LTL_rewrite_SB00_EH00(st, f), &names);
      o.s("\n-- MODULE for LTL property\n");
      psl_SONF_print_module(o.f, o.p, m, 0);
    }
    lsDestroy(normalized_psl_get_ltls(N), nullptr);
    // N takes over the processed list in place of the one just destroyed, so l is not released
    // separately.
    normalized_psl_set_ltls(N, l);
  }
  auto enc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  lsList A = addon ? psl_automata_list_fmcad_automata_addon(enc, normalized_psl_get_psl(N), mode)
                   : psl_automata_list_fmcad(enc, normalized_psl_get_psl(N), mode);
  // With tableau the LTL part is already present as constraints, and S stays null, so the
  // specification only has to ask for some fair path.
  if (tableau) {
    o.s("\nLTLSPEC F FALSE\n");
  } else if (S != nullptr) {
    o.s("\nLTLSPEC \n\t!(");
    o.n(S);
    o.s(");\n");
  } else {
    o.s("LTLSPEC \n\tF FALSE;\n");
  }
  print_automata(env, o, A, fairness, "PSL");
  free_records(A);
  normalized_psl_destroy(N);
  return 0;
}

// Drops the result code, so a rejected property shows only as the message on the error stream.
void psl_print_SONF(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness, int mode, int normalise,
                    int tableau)
{
  psl_print_SONF_internal(env, property, negate, main, fairness, mode, normalise, tableau, 0);
}

void psl_print_SONF_automata_addon(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness, int mode,
                                   int normalise, int tableau)
{
  // The final 1 selects the add-on builder for the automata; all other steps are the same as in
  // the plain variant.
  psl_print_SONF_internal(env, property, negate, main, fairness, mode, normalise, tableau, 1);
}

int psl_print_SONF_DATE(BoolEnc_ptr enc, node_ptr property, int negate, int main, int observers, int mode)
{
  return print_date07(enc, property, negate, main, observers, mode, false);
}

int psl_print_SONF_DATE_automata_addon(BoolEnc_ptr enc, node_ptr property, int negate, int main, int observers,
                                       int mode)
{
  return print_date07(enc, property, negate, main, observers, mode, true);
}
