/*
 * Writes an alternating automaton as text in three notations, and drives two conversions from a
 * PSL property to such text. The printers only read the automaton and return at once on a null
 * one; the drivers build it, reshape it if asked, print it and free it. The locations of one
 * initial set, or the destinations of one arc, hold together, while separate sets or arcs are
 * alternatives. Location ids are written as they are, except in the record form, which shifts them
 * by a counter kept between calls.
 */
#include "kavri/core/sugar/sugarText.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "kavri/core/sugar/sugarTarvo.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// First location number the next record may use. It lives as long as the process and nothing here
// sets it back.
int alaska_int_counter = 0;

void print_label(FILE* f, const SugarLabel& l)
{
  bool first = true;
  for (const SugarLiteral* lit : l) {
    // A literal without a name is a constant: negated it stands for FALSE, otherwise for TRUE.
    if (lit->name != nullptr)
      fprintf(f, "%s%s%s", first ? "" : " & ", lit->negated ? "!" : "", lit->name);
    else
      fprintf(f, "%s", lit->negated ? "FALSE" : "TRUE");
    first = false;
  }
}

bool is_accepting(const Sugar_Automaton* a, int id)
{
  for (const SugarAutomatonNode* n : a->accepting)
    if (n->id == id) return true;
  return false;
}

// A label is a conjunction, so one negated constant makes all of it false and its arc can never be
// taken.
bool label_false(const SugarLabel& l)
{
  for (const SugarLiteral* lit : l)
    if (lit->name == nullptr && lit->negated) return true;
  return false;
}

}  // namespace

void Sugar_AutomatonTarvoPrint(FILE* f, const Sugar_Automaton* a)
{
  if (a == nullptr) return;
  fprintf(f, "\n");
  for (const SugarLocSet& s : a->initial_sets) {
    bool first = true;
    for (const SugarAutomatonNode* n : s) {
      fprintf(f, " %s q%d", first ? "->" : " & ", n->id);
      first = false;
    }
    fprintf(f, "\n");
  }
  for (const SugarAutomatonEdge* e : a->edges) {
    fprintf(f, "q%d", e->source->id);
    bool first = true;
    for (const SugarAutomatonNode* d : e->destinations) {
      fprintf(f, "%sq%d", first ? " -> " : ",", d->id);
      first = false;
    }
    fprintf(f, "\t\t Label \"");
    print_label(f, e->label);
    fprintf(f, "\"\n");
  }
  fprintf(f, "AcceptStates  ");
  bool first = true;
  for (const SugarAutomatonNode* n : a->accepting) {
    fprintf(f, "%sq%d", first ? "" : ",", n->id);
    first = false;
  }
  fprintf(f, "\n");
}

void Sugar_AutomatonAlaskaPrint(TarvoEnv_ptr env, FILE* f, const Sugar_Automaton* a)
{
  if (a == nullptr) return;
  const int c = alaska_int_counter;
  // Starting at -1 makes an automaton without locations print an empty range and leave the counter
  // unchanged. The maximum is taken over initial sets, arcs and accepting locations, since the
  // numbers printed below come from those three places.
  int m = -1;
  for (const SugarLocSet& s : a->initial_sets)
    for (const SugarAutomatonNode* n : s) m = std::max(m, n->id);
  for (const SugarAutomatonEdge* e : a->edges) {
    m = std::max(m, e->source->id);
    for (const SugarAutomatonNode* d : e->destinations) m = std::max(m, d->id);
  }
  for (const SugarAutomatonNode* n : a->accepting) m = std::max(m, n->id);

  // Newest first, each atom once.
  std::vector<node_ptr> props;
  for (const SugarAutomatonEdge* e : a->edges)
    for (const SugarLiteral* lit : e->label) {
      if (lit->name == nullptr) continue;
      node_ptr atom = sym_intern(env, lit->name);
      // Atoms are compared as interned nodes, not as text. Labels naming a, b and then a again
      // give the list b, a.
      if (std::find(props.begin(), props.end(), atom) == props.end()) props.insert(props.begin(), atom);
    }

  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  fprintf(f, "\n(\n\tautomaton_type = \"sABW\",\n");
  fprintf(f, "\tlocations = range(%d,%d),\n", c, c + m + 1);
  fprintf(f, "\tpropositions = [");
  for (size_t i = 0; i < props.size(); ++i) {
    fprintf(f, "%s\"", i == 0 ? "" : ", ");
    print_node(wff, f, props[i]);
    fprintf(f, "\"");
  }
  fprintf(f, "],\n\tinitial_contraint = \"(");
  // A disjunction of conjunctions: with c = 5, the sets {0, 1} and {2} are written as ((5 & 6) |
  // (7)).
  for (size_t i = 0; i < a->initial_sets.size(); ++i) {
    fprintf(f, "%s(", i == 0 ? "" : " | ");
    bool first = true;
    for (const SugarAutomatonNode* n : a->initial_sets[i]) {
      fprintf(f, "%s%d", first ? "" : " & ", c + n->id);
      first = false;
    }
    fprintf(f, ")");
  }
  fprintf(f, ")\",\n\taccepting_locations = [");
  bool first = true;
  for (const SugarAutomatonNode* n : a->accepting) {
    fprintf(f, "%s%d", first ? "" : ", ", c + n->id);
    first = false;
  }
  fprintf(f, "],\n\ttransition_function = {");
  first = true;
  for (const SugarAutomatonEdge* e : a->edges) {
    fprintf(f, "%s%d : \"(", first ? "\n\t   " : ",\n\t   ", c + e->source->id);
    first = false;
    bool fd = true;
    for (const SugarAutomatonNode* d : e->destinations) {
      fprintf(f, "%s%d", fd ? "" : " & ", c + d->id);
      fd = false;
    }
    for (const SugarLiteral* lit : e->label) {
      if (lit->name != nullptr)
        fprintf(f, " & %s%s", lit->negated ? "~" : "", lit->name);
      else
        fprintf(f, " & %s", lit->negated ? "false" : "true");
    }
    fprintf(f, ")\"");
  }
  fprintf(f, "\n\t}\n)\n");
  // Moves past the highest number used. With c = 0 and ids 0 to 2, m is 2, the range is (0,3) and
  // the next record starts at 3.
  alaska_int_counter += m + 1;
}

void Sugar_AutomatonTarvoPrintWABA(TarvoEnv_ptr, FILE* f, const Sugar_Automaton* a)
{
  if (a == nullptr) return;
  fprintf(f, "\naba {\n");
  // The arcs by source location, in arc order.
  std::map<int, std::vector<const SugarAutomatonEdge*>> by_source;
  for (const SugarAutomatonEdge* e : a->edges) by_source[e->source->id].push_back(e);
  for (const SugarAutomatonNode* n : a->nodes) {
    fprintf(f, "  state $s%d", n->id);
    if (!n->out_edges.empty()) {
      fprintf(f, "%s", is_accepting(a, n->id) ? " accepting {" : " {");
      bool first = true;
      for (const SugarAutomatonEdge* e : by_source[n->id]) {
        // An impossible arc is left out altogether, and the separator is chosen only after this
        // test, so a skipped first arc leaves no stray comma.
        if (label_false(e->label)) continue;
        fprintf(f, "%s", first ? "\n   " : ",\n   ");
        first = false;
        bool fd = true;
        for (const SugarAutomatonNode* d : e->destinations) {
          fprintf(f, "%s$s%d", fd ? "" : " & ", d->id);
          fd = false;
        }
        // False labels were skipped above, so a nameless literal here is TRUE and can be dropped
        // from the conjunction.
        for (const SugarLiteral* lit : e->label)
          if (lit->name != nullptr) fprintf(f, " & %s%s", lit->negated ? "~" : "", lit->name);
      }
    } else {
      // A location without arcs loops on itself and is not marked accepting, so a run that enters
      // it stays there and never meets acceptance again.
      fprintf(f, " {\n   $s%d", n->id);
    }
    fprintf(f, "\n  };\n");
  }
  fprintf(f, "  initial {");
  for (size_t i = 0; i < a->initial_sets.size(); ++i) {
    fprintf(f, "%s", i == 0 ? "\n     " : ",\n     ");
    bool first = true;
    for (const SugarAutomatonNode* n : a->initial_sets[i]) {
      fprintf(f, "%s$s%d", first ? "" : " & ", n->id);
      first = false;
    }
  }
  fprintf(f, "\n  };\n}\n");
}

void PSLToAut(TarvoEnv_ptr env, FILE* f, node_ptr property, int expand, int deterministic)
{
  property = PslNode_remove_forall_replicators(env, property);
  Sugar_Automaton_ptr a = Sugar_TarvoAutomatonGenerate(env, property);
  if (a == nullptr) return;
  Sugar_Automaton_ptr out = a;
  Sugar_Automaton_ptr mid = nullptr;
  // Determinisation takes precedence over expansion and works on the expanded automaton, so mid
  // has to be kept until the end in order to be freed. With neither option, the automaton is only
  // flushed and printed as built.
  if (deterministic == 1) {
    mid = Sugar_AutomatonExpand(a);
    out = Sugar_AutomatonDeterministic(mid);
  } else if (expand == 1) {
    out = Sugar_AutomatonExpand(a);
  } else {
    SugarAutomatonFlush(a);
  }
  Sugar_AutomatonTarvoPrint(f, out);
  // Up to three automata may exist here. The pointer comparisons keep each from being freed twice
  // should a step hand back the automaton it was given.
  if (out != a && out != mid) Sugar_AutomatonFree(out);
  if (mid != nullptr && mid != a) Sugar_AutomatonFree(mid);
  Sugar_AutomatonFree(a);
}

void PSLToWABA(TarvoEnv_ptr env, FILE* f, node_ptr property)
{
  property = PslNode_remove_forall_replicators(env, property);
  Sugar_Automaton_ptr a = Sugar_TarvoAutomatonGenerate(env, property);
  if (a == nullptr) return;
  // The plain listing goes to the environment's output stream and the aba text to f. Both use the
  // same ids, so q3 in one is $s3 in the other.
  Sugar_AutomatonTarvoPrint(StreamMgr_get_output_stream((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER)), a);
  Sugar_AutomatonTarvoPrintWABA(env, f, a);
  Sugar_AutomatonFree(a);
}
