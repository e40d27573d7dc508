// Tightening of contract refinements by parametrised candidates and the
// region of parameter values under which the refinement stays valid.
#include "zelk/core/ZelkTighten.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include <libxml/xmlwriter.h>

#include "zelk/core/utils/ZelkWarning.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/ZelkEnvKeys.h"

using namespace zelk_int;

/* ------------------------------------------------------------- dumper */

struct TightenContractRefinemDumper_TAG {
  // Borrowed, like `output`: destroy deletes the dumper alone, so both must outlive it.
  ZelkSpec_ptr spec;
  ZelkOutputMgr_ptr output;
  // Starts at 1 and moves on after each parent result, so a parent and the sub-contract results
  // that follow it form one numbered group. The same number ends the name of the group's
  // specification file.
  int number;  // of the next parent result
  // While this is empty no specification file is written and the groups are only printed.
  std::string spec_prefix;  // tightened specifications go to <prefix><number>.jov
};

namespace {

// The caller owns the returned text and has to release it with free().
char* text_of(TarvoEnv_ptr env, node_ptr n) { return Zelk_sprint(env, n); }

void attribute(xmlTextWriterPtr w, const char* name, const std::string& value)
{
  xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST value.c_str());
}

// Copies the printed text into a string and frees the C buffer, so callers have nothing to
// release. A null text becomes an empty string.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = text_of(env, n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

}  // namespace

TightenContractRefinemDumper_ptr TightenContractRefinemDumper_create(ZelkSpec_ptr spec, ZelkOutputMgr_ptr output)
{
  return new TightenContractRefinemDumper_TAG{spec, output, 1, std::string()};
}

// The prefix is copied, so the caller may release its text afterwards. A null prefix turns the
// writing of specification files off again.
void TightenContractRefinemDumper_set_spec_prefix(TightenContractRefinemDumper_ptr self, const char* prefix)
{
  self->spec_prefix = prefix != nullptr ? prefix : "";
}

void TightenContractRefinemDumper_destroy(TightenContractRefinemDumper_ptr self) { delete self; }

// Opens the result element and leaves it open. The XML calls then nest: print_input_contract, then
// for each result group start_tighten_contracts, the print_tighten_contract calls and
// end_tighten_contracts, and last the end call. Without an XML output these calls write nothing.
void TightenContractRefinemDumper_begin(TightenContractRefinemDumper_ptr self)
{
  if (!ZelkOutputMgr_has_xml(self->output)) return;
  xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
  xmlTextWriterStartElement(w, BAD_CAST "ZelkResult");
  attribute(w, "checkType", "zelk_tighten_contract_refinem");
  attribute(w, "timestamp", "");
}

// Closes two elements, innermost first: the one print_input_contract left open and the one begin
// left open. The writer closes whatever is open at the time, so the order of the calls decides
// what ends here.
void TightenContractRefinemDumper_end(TightenContractRefinemDumper_ptr self)
{
  if (!ZelkOutputMgr_has_xml(self->output)) return;
  xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
  xmlTextWriterEndElement(w);  // TightenContractRef
  xmlTextWriterEndElement(w);  // ZelkResult
}

// Leaves its element open on purpose: the result groups become its children and the end call
// closes it. `approach` is written as it comes, as the text of the type attribute.
void TightenContractRefinemDumper_print_input_contract(TightenContractRefinemDumper_ptr self, node_ptr contract,
                                                      node_ptr component, const char* approach)
{
  if (!ZelkOutputMgr_has_xml(self->output)) return;
  TarvoEnv_ptr env = env_of(self->spec);
  xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
  xmlTextWriterStartElement(w, BAD_CAST "TightenContractRef");
  attribute(w, "contract", printed(env, contract));
  attribute(w, "component", printed(env, component));
  attribute(w, "type", approach);
}

void TightenContractRefinemDumper_start_tighten_contracts(TightenContractRefinemDumper_ptr self)
{
  if (ZelkOutputMgr_has_xml(self->output)) {
    xmlTextWriterStartElement(ZelkOutputMgr_get_xml_writer(self->output), BAD_CAST "TightenContracts");
  }
}

void TightenContractRefinemDumper_end_tighten_contracts(TightenContractRefinemDumper_ptr self)
{
  if (ZelkOutputMgr_has_xml(self->output)) xmlTextWriterEndElement(ZelkOutputMgr_get_xml_writer(self->output));
}

// Prints one tightened formula, to XML and to text independently, so both can happen for one call.
// `subcomponent` may be null only for the parent contract, because the text for a sub-contract
// prints it. The four headings follow from the two flags: parent assumptions are weakened and
// parent guarantees strengthened, and for sub-contracts it is the other way round.
void TightenContractRefinemDumper_print_tighten_contract(TightenContractRefinemDumper_ptr self, node_ptr contract,
                                                        node_ptr subcomponent, node_ptr formula, bool is_subcontract,
                                                        bool is_assumption)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (ZelkOutputMgr_has_xml(self->output)) {
    xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
    xmlTextWriterStartElement(w, BAD_CAST "TightenContract");
    attribute(w, is_subcontract ? "subcontract" : "contract", printed(env, contract));
    if (subcomponent != nullptr) attribute(w, "subcomponent", printed(env, subcomponent));
    attribute(w, is_assumption ? "tighten_assumption" : "tighten_guarantee", printed(env, formula));
    xmlTextWriterEndElement(w);
  }
  // The text results go to the error stream of the stream manager, not to its output stream, where
  // the run's progress messages go.
  if (ZelkOutputMgr_has_text(self->output)) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    if (is_subcontract) {
      StreamMgr_nprint_error(streams, printer,
                             is_assumption
                                 ? "\nTighten Result for Strengthening Assumption of Subcontract '%N' in Subcomponent '%N'\n"
                                 : "\nTighten Result for Weakening Guarantee of Subcontract '%N' in Subcomponent '%N'\n",
                             contract, subcomponent);
    } else {
      StreamMgr_nprint_error(streams, printer,
                             is_assumption ? "\n-Tighten Result N '%d' for Weakening Assumption of Parent Contract '%N'\n"
                                           : "\n-Tighten Result N '%d' for Strengthening Guarantee of Parent Contract '%N'\n",
                             self->number, contract);
    }
    StreamMgr_nprint_error(streams, printer, "%N\n", formula);
  }
  // Counted even when nothing was printed, so the file numbers do not depend on the kind of
  // output. A caller that needs the number of this group must read it before the call.
  if (!is_subcontract) ++self->number;
}

/* ---------------------------------------------------------- templates */

namespace {

// Rewrites a formula into a template over Boolean parameters: each choice of parameter values
// picks one variant of the formula. S builds the strengthening template and W the weakening one,
// and they call each other, since a negation turns a stronger operand into a weaker whole. The
// parameters of both go into the one list behind `params`.
struct Templates {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  // Points to the caller's list, so several formulas rewritten with the same list share one
  // parameter count and one limit.
  Olist_ptr* params;
  NodeMgr_ptr nodes;

  // Tested before a node makes its parameters, and still passed when the list is exactly at the
  // limit. A node that then makes two parameters leaves the list two above the limit, after which
  // this holds and no more are made.
  bool limit() const { return *params != nullptr && Olist_get_size(*params) > ZELK_TIGHTEN_PARAMETER_LIMIT; }
  node_ptr param() const { return ZelkParamUtil_create_parameter(st, params); }
  node_ptr op(int t, node_ptr a, node_ptr b = nullptr) const { return NodeMgr_find_node(nodes, t, a, b); }
  node_ptr nt(node_ptr a) const { return op(NOT, a); }
  node_ptr imp(node_ptr a, node_ptr b) const { return op(IMPLIES, a, b); }

  // Strengthening template. Connectives that can be pushed inwards or rewritten come first and
  // cost no parameter of their own; the second switch handles the nodes that need new ones. Null
  // and leaf nodes come back as they are.
  node_ptr S(node_ptr f)
  {
    if (f == nullptr || node_is_leaf(f)) return f;
    switch (node_get_type(f)) {
      // Implication and equivalence are reduced to OR and AND first, so that only those need a
      // template. For a -> b this gives S(!a | b), where the a part is then treated by W under the
      // negation.
      case IMPLIES: return S(op(OR, nt(car(f)), cdr(f)));
      case IFF: return S(op(AND, imp(car(f), cdr(f)), imp(cdr(f), car(f))));
      case NOT: return nt(W(car(f)));
      case AND: {
        // The left operand is rewritten in a statement of its own, because C++ leaves the order in
        // which arguments are evaluated open. With both calls in one argument list the numbering
        // of the parameters could differ between compilers.
        node_ptr a = S(car(f));
        return op(AND, a, S(cdr(f)));
      }
      case RELEASES: {
        node_ptr a = S(car(f));
        return op(RELEASES, a, S(cdr(f)));
      }
      // G f is taken as !F !f, so W handles the F and creates a parameter p for it. The result
      // amounts to p & G S(f): with p true it is G S(f), with p false it is FALSE.
      case OP_GLOBAL: return S(nt(op(OP_FUTURE, nt(car(f)))));
      default: break;
    }
    // At the limit the node is kept unchanged together with everything below it, which stops the
    // growth of the template but keeps its meaning. The cases above still recurse, since they add
    // no parameters themselves.
    if (limit()) return f;
    switch (node_get_type(f)) {
      // For a | b with parameters p and q: both true leave a | b, p false forces a, q false forces
      // b, and both false force a & b. Setting a parameter to true therefore only weakens the
      // result.
      case OR: {
        node_ptr p = param(), q = param();
        node_ptr a = S(car(f)), b = S(cdr(f));
        return op(AND, op(AND, imp(nt(p), a), imp(nt(q), b)), imp(op(AND, p, q), op(OR, a, b)));
      }
      // For a U b: with p true the until stays, with p false b has to hold at once, which implies
      // the until.
      case UNTIL: {
        node_ptr p = param();
        node_ptr a = S(car(f)), b = S(cdr(f));
        return op(AND, imp(nt(p), b), imp(p, op(UNTIL, a, b)));
      }
      // For F a: with p true a has to hold at some time, with p false it has to hold now.
      case OP_FUTURE: {
        node_ptr p = param();
        node_ptr a = S(car(f));
        return op(AND, imp(nt(p), a), imp(p, op(OP_FUTURE, a)));
      }
      // For x <= 5: both parameters true leave x <= 5, p false alone gives x < 5, q false alone
      // gives x = 5, and both false ask for x < 5 and x = 5 together, which nothing satisfies. GE
      // works the same way with the strict form x > 5.
      case LE: case GE: {
        node_ptr p = param(), q = param();
        node_ptr strict = op(node_get_type(f) == LE ? LT : GT, car(f), cdr(f));
        return op(AND, op(AND, imp(nt(p), strict), imp(nt(q), op(EQUAL, car(f), cdr(f)))), imp(op(AND, p, q), f));
      }
      default: return imp(nt(param()), f);
    }
  }

  // Weakening template, the counterpart of S. Here OR and UNTIL pass straight to their operands,
  // since weakening an operand weakens the whole, while AND needs parameters to drop its
  // conjuncts.
  node_ptr W(node_ptr f)
  {
    if (f == nullptr || node_is_leaf(f)) return f;
    switch (node_get_type(f)) {
      case IMPLIES: return W(op(OR, nt(car(f)), cdr(f)));
      case IFF: return W(op(AND, imp(car(f), cdr(f)), imp(cdr(f), car(f))));
      case NOT: return nt(S(car(f)));
      case OR: {
        node_ptr a = W(car(f));
        return op(OR, a, W(cdr(f)));
      }
      case UNTIL: {
        node_ptr a = W(car(f));
        return op(UNTIL, a, W(cdr(f)));
      }
      default: break;
    }
    if (limit()) return f;
    switch (node_get_type(f)) {
      // For a & b: both parameters true leave a & b, p alone leaves a, q alone leaves b, and both
      // false leave TRUE. A parameter set to true keeps its conjunct, so here true strengthens the
      // result, the opposite of S.
      case AND: {
        node_ptr p = param(), q = param();
        node_ptr a = W(car(f)), b = W(cdr(f));
        return op(AND, imp(p, a), imp(q, b));
      }
      case RELEASES: {
        node_ptr p = param(), q = param();
        node_ptr a = W(car(f)), b = W(cdr(f));
        return op(AND, imp(p, op(AND, a, b)), imp(q, op(RELEASES, a, b)));
      }
      // With p true the temporal formula stays, with its operand weakened; with p false it
      // disappears into TRUE. The F case below has the same shape.
      case OP_GLOBAL: {
        node_ptr p = param();
        return imp(p, op(OP_GLOBAL, W(car(f))));
      }
      case OP_FUTURE: {
        node_ptr p = param();
        return imp(p, op(OP_FUTURE, W(car(f))));
      }
      // For x < 5: p true keeps x < 5, p false with q true widens it to x <= 5, and both false
      // give TRUE.
      case LT: case GT: {
        node_ptr p = param(), q = param();
        node_ptr wide = op(node_get_type(f) == LT ? LE : GE, car(f), cdr(f));
        return op(AND, imp(q, wide), imp(p, f));
      }
      default: return imp(param(), f);
    }
  }
};

}  // namespace

// `params` is added to, not reset, so one list can collect the parameters of a whole refinement.
// If the list is still empty afterwards, nothing in the formula took a parameter.
node_ptr fstrengthen(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Templates t{env, st, params, nodes_of(env)};
  return t.S(formula);
}

node_ptr fweaken(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Templates t{env, st, params, nodes_of(env)};
  return t.W(formula);
}

/* ------------------------------------------------------------- the run */

namespace {

// Takes a formula from the names of the parent back to those of the sub-component by dropping the
// part before the dot: a.x becomes x. A DOT is not searched further, so (a.b).x also becomes x.
// Plain atoms, bits and array elements are left whole.
node_ptr remove_prefix_comp_vars(NodeMgr_ptr nodes, node_ptr f)
{
  if (f == nullptr || node_is_leaf(f)) return f;
  switch (node_get_type(f)) {
    case ATOM: case BIT: case ARRAY: return f;
    case DOT: return cdr(f);
    default:
      return NodeMgr_find_node(nodes, node_get_type(f), remove_prefix_comp_vars(nodes, car(f)),
                               remove_prefix_comp_vars(nodes, cdr(f)));
  }
}

// The formula with every identifier that the map renames replaced.
node_ptr rename_formula_with_fresh_symbols_rec(NodeMgr_ptr nodes, node_ptr f, hash_ptr map)
{
  // Identifiers are looked up whole and not entered, so for an array element the complete node has
  // to be a key; its index alone is not renamed. What the map does not hold stays as it is, which
  // is how the parameters survive the renaming.
  if (f == nullptr || node_is_leaf(f)) return f;
  switch (node_get_type(f)) {
    case ATOM: case DOT: case ARRAY: case BIT: {
      auto fresh = (node_ptr)find_assoc(map, f);
      return fresh != nullptr ? fresh : f;
    }
    default:
      return NodeMgr_find_node(nodes, node_get_type(f), rename_formula_with_fresh_symbols_rec(nodes, car(f), map),
                               rename_formula_with_fresh_symbols_rec(nodes, cdr(f), map));
  }
}

}  // namespace

// Structural equality: leaves by identity, atoms by name, any other node
// by its type and both children (left, then right).
bool nodes_are_equal_rec(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  // Only the left child is compared by recursion; the right one continues the loop. Long lists,
  // which are chained to the right, thus do not use up the stack.
  while (true) {
    if (a == nullptr || b == nullptr) return a == b;
    if (node_is_leaf(a) || node_is_leaf(b)) return a == b;
    if (node_get_type(a) == ATOM) return sym_names_are_equal(env, a, b);
    if (node_get_type(a) != node_get_type(b) || !nodes_are_equal_rec(env, car(a), car(b))) return false;
    a = cdr(a);
    b = cdr(b);
  }
}

namespace {

// The stutter parts that the asynchronous rewriting adds.
node_ptr remove_internal_symbols(TarvoEnv_ptr env, node_ptr f, node_ptr stutter)
{
  if (f == nullptr || node_is_leaf(f)) return f;
  NodeMgr_ptr nodes = nodes_of(env);
  auto is_stutter = [&](node_ptr n) { return n != nullptr && nodes_are_equal_rec(env, n, stutter); };
  auto is_not_stutter = [&](node_ptr n) { return n != nullptr && node_get_type(n) == NOT && is_stutter(car(n)); };
  switch (node_get_type(f)) {
    case ATOM: case DOT: case ARRAY: case BIT: return f;
    case AND:
      // The right operand itself is not returned but its first child: for !s & !f that is f. The
      // negation lost here is matched by the one that the NOT case has removed on the way down.
      if (is_not_stutter(car(f)) && cdr(f) != nullptr && car(cdr(f)) != nullptr) {
        return remove_internal_symbols(env, car(cdr(f)), stutter);
      }
      return NodeMgr_find_node(nodes, AND, remove_internal_symbols(env, car(f), stutter),
                               remove_internal_symbols(env, cdr(f), stutter));
    case NOT: {
      node_ptr a = car(f);
      if (a != nullptr && node_get_type(a) == UNTIL && is_stutter(car(a))) {
        node_ptr r = cdr(a);
        if (r != nullptr && node_get_type(r) == AND) return remove_internal_symbols(env, r, stutter);
        if (r != nullptr && node_get_type(r) == NOT) return remove_internal_symbols(env, car(r), stutter);
        return nullptr;
      }
      // The form without an until: !(!s & !f), which says s | f, also becomes f.
      if (a != nullptr && node_get_type(a) == AND && is_not_stutter(car(a)) && cdr(a) != nullptr) {
        return remove_internal_symbols(env, car(cdr(a)), stutter);
      }
      return NodeMgr_find_node(nodes, NOT, remove_internal_symbols(env, a, stutter), nullptr);
    }
    default: {
      node_ptr l = remove_internal_symbols(env, car(f), stutter);
      // A null from the left operand is passed up, so that no operator is built over a missing
      // operand.
      if (l == nullptr) return nullptr;
      node_ptr r = cdr(f) != nullptr ? remove_internal_symbols(env, cdr(f), stutter) : nullptr;
      return NodeMgr_find_node(nodes, node_get_type(f), l, r);
    }
  }
}

// One refining sub-contract with what is needed to find it again in a copy of the specification.
// The run's list of sub-contracts holds the same `parametrised` pointers but does not own them;
// they are destroyed through these entries.
struct SubEntry {
  node_ptr instance;
  node_ptr name;                 // the sub-contract's name
  ZelkComponent_ptr type;
  ZelkContract_ptr parametrised;  // owned
};

// Builds one obligation for the implementation and one for the environment of each sub-contract in
// `subs`; an empty list gives none. Constant environment obligations are left out, but the
// implementation one is always kept, so callers must be ready for a constant in the result.
std::vector<node_ptr> construct_POs(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k, Olist_ptr subs)
{
  std::vector<node_ptr> out;
  if (Olist_is_empty(subs)) return out;
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(spec), ENV_EXPR_MANAGER);
  out.push_back(ZelkRefinement_build_PO_implementation(spec, c, k, nullptr, subs));
  for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr po = ZelkRefinement_build_PO_environment(spec, c, k, (ZelkContract_ptr)Oiter_element(it), nullptr, subs);
    if (ExprMgr_is_true(exprs, po) || ExprMgr_is_false(exprs, po)) continue;
    out.push_back(po);
  }
  return out;
}

// The other contracts of the component whose refinement shares a refining
// sub-contract with the given one.
std::vector<ZelkContract_ptr> get_contracts_with_share_sub_contracts(ZelkSpec_ptr spec, ZelkContract_ptr k,
                                                                     ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(spec);
  std::vector<ZelkContract_ptr> out;
  // A contract without a refinement shares nothing, so the result is empty.
  Set_t mine = ZelkComponent_get_contract_refinement(c, k);
  if (mine == nullptr) return out;
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (ZelkContract_ptr)Oiter_element(it);
    if (ZelkContract_get_id(e) == ZelkContract_get_id(k)) continue;
    Set_t theirs = ZelkComponent_get_contract_refinement(c, e);
    if (theirs == nullptr) continue;
    bool shares = false;
    // Members name both the instance and the contract, and are compared as a whole. If this
    // contract is refined by a.g1 and b.g2 and another by b.g2, they share; a.g2 would not count
    // as b.g2. Both loops stop at the first match.
    for (Set_Iterator_t a = Set_GetFirstIter(theirs); !Set_IsEndIter(a) && !shares; a = Set_GetNextIter(a)) {
      for (Set_Iterator_t b = Set_GetFirstIter(mine); !Set_IsEndIter(b) && !shares; b = Set_GetNextIter(b)) {
        shares = nodes_are_equal_rec(env, (node_ptr)Set_GetMember(theirs, a), (node_ptr)Set_GetMember(mine, b));
      }
    }
    if (shares) out.push_back(e);
  }
  return out;
}

}  // namespace

namespace {

// Puts a tightened formula in place of the contract's assumption or
// guarantee in the group's copy of the specification.
void place_tightened(ZelkSpec_ptr copy, node_ptr component, node_ptr id, node_ptr formula, bool assumption)
{
  ZelkComponent_ptr c = ZelkSpec_get_component(copy, component);
  ZelkContract_ptr k = c != nullptr ? ZelkComponent_get_contract(c, id) : nullptr;
  if (k == nullptr) return;
  if (assumption) ZelkContract_set_assumption(k, formula);
  else ZelkContract_set_guarantee(k, formula);
}

// The group's copy of the specification, with the tightened contracts in
// place of the originals (top-down: the parent's assumption and the
// sub-contracts' guarantees; bottom-up: the parent's guarantee and the
// sub-contracts' assumptions), written to "<prefix><number>.jov" so that
// the refinement can be checked on it again.
void write_tightened_spec(ZelkSpec_ptr copy, const std::string& prefix, int number)
{
  TarvoEnv_ptr env = env_of(copy);
  const std::string file = prefix + std::to_string(number) + ".jov";
  // Written completely or not at all.
  OutFileScope out(OutFile_try_open(env, file.c_str()));
  if (out.get() == nullptr) {
    Zelk_warning_or_error_message(env, false, "Error: could not write in file %s\n", file.c_str());
  }
  ZelkSpec_print(copy, out.stream());
  if (!out.commit()) Zelk_warning_or_error_message(env, false, "Error: could not write in file %s\n", file.c_str());
  StreamMgr_print_output(StreamMgr_of(env), "The tightened specification %d was written to '%s'\n", number,
                         file.c_str());
}

}  // namespace

// Weakens and strengthens the contracts with parameters, builds the refinement's obligations over
// them, computes the parameter values for which these hold, and prints one group of contracts for
// each minimal set. The given contract and specification stay unchanged: work is done on copies.
// It returns 0, also when there is nothing to tighten, and leaves through the error manager on an
// error.
int ZelkTightenContractRefinem_tighten_contract(ZelkSpec_ptr spec, ZelkContract_ptr contract,
                                                ZelkComponent_ptr component, int approach, bool share,
                                                TightenContractRefinemDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = nodes_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  const bool top_down = approach == ZELK_TIGHTEN_TOP_DOWN;
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  const bool async = ZelkComponent_is_async(component);
  Olist_ptr params = Olist_create();
  // These resources are declared outside the protected block and start empty or null, so that
  // `release` can free whatever had been made when an error interrupted the block.
  std::vector<SubEntry> entries_list;
  Olist_ptr subs = Olist_create();
  ZelkContract_ptr parent = nullptr;
  SymbTable_ptr problem = nullptr;
  SymbTable_ptr declared = nullptr;
  Olist_ptr placed = nullptr;  // the parameters in the module instance
  std::vector<hash_ptr> renamings;  // one per obligation, none for TRUE and FALSE
  ZelkSpec_ptr group_spec = nullptr;  // the copy of the specification a result group is placed in
  // Runs once, after the protected block, whether that ended normally, returned early or failed.
  // `declared` is made from `problem` and is destroyed before it.
  auto release = [&] {
    if (group_spec != nullptr) ZelkSpec_destroy(group_spec);
    for (hash_ptr m : renamings) {
      if (m != nullptr) free_assoc(m);
    }
    for (SubEntry& e : entries_list) ZelkContract_destroy(e.parametrised);
    Olist_destroy(subs);
    Olist_destroy(params);
    if (placed != nullptr) Olist_destroy(placed);
    if (parent != nullptr) ZelkContract_destroy(parent);
    if (declared != nullptr) SymbTable_destroy(declared);
    if (problem != nullptr) ZelkSymbTable_destroy(problem);
  };
  const bool ok = ErrorMgr_protect(errors, [&] {
    Set_t refinement = ZelkComponent_get_contract_refinement(component, contract);
    if (refinement != nullptr) {
      for (Set_Iterator_t it = Set_GetFirstIter(refinement); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        auto member = (node_ptr)Set_GetMember(refinement, it);
        node_ptr inst = ZelkNode_pop_context(env, member);
        node_ptr name = ZelkNode_uncontextualize_symbol(env, member);
        node_ptr tname = ZelkComponent_get_sub_type_name(component, inst);
        if (tname == nullptr) ErrorMgr_rpterr_node(errors, inst, "Error: sub component not defined: ");
        ZelkComponent_ptr sub = ZelkSpec_get_component(spec, tname);
        if (sub == nullptr) ErrorMgr_rpterr_node(errors, tname, "Error: component type not defined: ");
        ZelkContract_ptr sk = ZelkComponent_get_contract(sub, name);
        if (sk == nullptr) ErrorMgr_rpterr_node(errors, member, "Error: contract not defined: ");
        node_ptr a = ZelkContract_get_assumption(sk);
        node_ptr g = ZelkContract_get_guarantee(sk);
        if (async) {
          // The guarantee is built first because it needs the assumption as written; the next line
          // replaces `a` by its rewritten form.
          g = ZelkAsync_rewrite_with_stuttering(sub, ExprMgr_implies(exprs, a, g));
          a = ZelkAsync_rewrite_with_stuttering(sub, a);
          if (logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3)) {
            Logger_log(logger, "%s: ", "weaken_strengthen_contracts");
            Logger_nlog(logger, printer, "Stuttered A->G:\n%N\n", g);
            Logger_nlog(logger, printer, "Stuttered A:\n%N\n", a);
          }
        }
        // Puts the instance before the names, so x of the instance a becomes a.x. Without this,
        // two instances of one type would share their variables in the parent's obligations.
        a = ZelkComponent_prefix_comp_vars(a, sub, inst, st);
        g = ZelkComponent_prefix_comp_vars(g, sub, inst, st);
        ZelkContract_ptr p = ZelkContract_create(env);
        ZelkContract_set_id(p, member);
        if (top_down) {
          ZelkContract_set_assumption(p, a);
          // The guarantee is stored in the form guarantee or not assumption. Only the first part
          // carries parameters, so it can be taken out again when the results are printed.
          ZelkContract_set_guarantee(p, ExprMgr_or(exprs, fweaken(env, st, g, &params), ExprMgr_not(exprs, a)));
        } else {
          // The same strengthened assumption is used as assumption and, negated, in the guarantee,
          // so both sides of the contract depend on the same parameters.
          node_ptr sa = fstrengthen(env, st, a, &params);
          ZelkContract_set_assumption(p, sa);
          ZelkContract_set_guarantee(p, ExprMgr_or(exprs, g, ExprMgr_not(exprs, sa)));
        }
        entries_list.push_back({inst, name, sub, p});
        Olist_append(subs, p);
      }
    }
    // A copy, because the parent's assumption or guarantee is replaced by its template next.
    parent = ZelkContract_copy(contract);
    const char* approach_text = top_down ? "Top-down" : "Bottom-up";
    if (top_down) ZelkContract_set_assumption(parent, fweaken(env, st, ZelkContract_get_assumption(parent), &params));
    else ZelkContract_set_guarantee(parent, fstrengthen(env, st, ZelkContract_get_guarantee(parent), &params));
    if (Olist_is_empty(params)) {
      StreamMgr_nprint_output(streams, printer,
                              "\nThere is nothing to tighten for the contract refinement of '%N' defined in '%N'\n",
                              ZelkContract_get_id(contract), ZelkComponent_get_name(component));
      // Leaves only the protected block: the resources are still released below and the function
      // returns 0. No XML element has been opened by this function at this point.
      return;
    }
    StreamMgr_nprint_output(streams, printer, "\n%s tightening contract refinement of '%N' defined in component '%N'\n\n",
                            approach_text, ZelkContract_get_id(contract), ZelkComponent_get_name(component));
    std::vector<node_ptr> pos = construct_POs(spec, component, parent, subs);
    if (share) {
      // Adds the obligations of the other contracts that use the same sub-contracts, so that a
      // parameter value counts only if it keeps those refinements valid as well. These parent
      // contracts themselves are not parametrised.
      for (ZelkContract_ptr e : get_contracts_with_share_sub_contracts(spec, contract, component)) {
        Olist_ptr list = Olist_create();
        std::vector<ZelkContract_ptr> made;
        Set_t set = ZelkComponent_get_contract_refinement(component, e);
        for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
          auto member = (node_ptr)Set_GetMember(set, it);
          ZelkContract_ptr found = nullptr;
          for (SubEntry& s : entries_list) {
            if (nodes_are_equal_rec(env, ZelkNode_uncontextualize_symbol(env, member), s.name)) {
              found = s.parametrised;
              break;
            }
          }
          if (found == nullptr) {
            node_ptr inst = ZelkNode_pop_context(env, member);
            ZelkComponent_ptr sub = ZelkSpec_get_component(spec, ZelkComponent_get_sub_type_name(component, inst));
            ZelkContract_ptr sk = sub != nullptr ? ZelkComponent_get_contract(sub, ZelkNode_uncontextualize_symbol(env, member))
                                                 : nullptr;
            if (sk == nullptr) ErrorMgr_rpterr_node(errors, member, "Error: contract not defined: ");
            node_ptr a = ZelkContract_get_assumption(sk);
            // This sub-contract takes no parameters, so its normalized guarantee can be used
            // directly, unlike above, where the template has to be built around the guarantee
            // first.
            node_ptr g = ZelkContract_get_norm_guarantee(sk);
            if (async) {
              a = ZelkAsync_rewrite_with_stuttering(sub, a);
              g = ZelkAsync_rewrite_with_stuttering(sub, g);
            }
            found = ZelkContract_create(env);
            ZelkContract_set_id(found, member);
            ZelkContract_set_assumption(found, ZelkComponent_prefix_comp_vars(a, sub, inst, st));
            ZelkContract_set_guarantee(found, ZelkComponent_prefix_comp_vars(g, sub, inst, st));
            // Remembered apart from the entries, because only contracts made here may be destroyed
            // below; the others in the list belong to `entries_list`.
            made.push_back(found);
          }
          Olist_append(list, found);
        }
        for (node_ptr po : construct_POs(spec, component, e, list)) pos.push_back(po);
        for (ZelkContract_ptr m : made) ZelkContract_destroy(m);
        Olist_destroy(list);
      }
    }
    // The obligations renamed apart: each one but TRUE and FALSE gets fresh
    // copies of the variables of the refinement problem (the parameters
    // stay shared).
    problem = Zelk_Refinement_compute_symb_table(component);
    for (node_ptr& po : pos) {
      if (ExprMgr_is_true(exprs, po) || ExprMgr_is_false(exprs, po)) {
        // Constants have no variables to rename, but the null entry keeps the list of maps in step
        // with the list of obligations.
        renamings.push_back(nullptr);
        continue;
      }
      hash_ptr map = new_assoc();
      // Handed to `renamings` before it is filled, so an error during the filling does not lose
      // the map.
      renamings.push_back(map);
      NodeList_ptr layers = SymbTable_get_layers(problem);
      NODE_LIST_FOREACH(layers, l)
      {
        auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, l);
        SymbLayerIter it;
        for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it);
             SymbLayer_iter_next(layer, &it)) {
          node_ptr v = SymbLayer_iter_get_symbol(layer, &it);
          // The key is written without the nil context because the formula's identifiers are
          // looked up as whole nodes, and a differently built name would not be found.
          insert_assoc(map, ZelkNode_remove_nil_context_from_expr(env, v),
                       SymbTable_get_fresh_symbol_name(problem, printed(env, v).c_str()));
        }
      }
      po = rename_formula_with_fresh_symbols_rec(nodes, po, map);
    }
    // Every obligation must stay unsatisfiable: the region is where the
    // conjunction of their negations is valid.
    node_ptr n = nullptr;
    // Three obligations A, B and C give (!A & !B) & !C.
    for (node_ptr po : pos) {
      node_ptr neg = NodeMgr_find_node(nodes, NOT, po, nullptr);
      n = n == nullptr ? neg : NodeMgr_find_node(nodes, AND, n, neg);
    }
    // The refinement symbol table names the component's symbols as the
    // component does: the formula and the parameters are read at the top.
    node_ptr ctx = nullptr;
    std::vector<void*> maps(renamings.begin(), renamings.end());
    placed = ZelkParamUtil_params_in_context(env, params, ctx);
    declared = ZelkParamUtil_declare_params_and_fresh_vars(env, problem, placed, &maps);
    node_ptr region = ZelkParamUtil_compute_param_region(
        env, spec, NodeMgr_find_node(nodes, CONTEXT, ctx, ZelkNode_remove_nil_context_from_expr(env, n)), placed,
        declared);
    region = ZelkParamUtil_region_out_of_context(env, region, params, placed);
    TightenContractRefinemDumper_print_input_contract(dumper, ZelkContract_get_id(contract),
                                                     ZelkComponent_get_name(component), approach_text);
    // TRUE and FALSE stand for no region, and so does none at all (an
    // engine that gave up): no minimal sets then.
    const bool region_true = region != nullptr && ExprMgr_is_true(exprs, region);
    std::vector<node_ptr> sets;
    if (region_true) sets.push_back(ExprMgr_true(exprs));
    else if (region != nullptr && !ExprMgr_is_false(exprs, region)) {
      // Each minimal set is one way to choose the parameters and leads to its own group of
      // results, so a refinement can have several alternative tightenings.
      Set_t primes = ZelkParamUtil_generate_minimal_params_set(env, region, ZelkParamUtil_params_table(env, params));
      for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        sets.push_back((node_ptr)Set_GetMember(primes, it));
      }
      Set_ReleaseSet(primes);
    }
    std::vector<std::vector<std::string>> handled;
    node_ptr stutter = ZelkComponent_get_stutter_var(component);
    for (node_ptr set : sets) {
      Olist_ptr chosen = Olist_create();
      std::vector<std::string> key;
      if (region_true) {
        for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) Olist_append(chosen, Oiter_element(it));
      } else {
        // The regions are monotone (a parameter set to true only ever makes
        // the refinement easier), so their prime implicants have positive
        // literals only.
        ZelkParamUtil_min_params_formula_to_list(env, set, &chosen);
      }
      for (Oiter it = Olist_first(chosen); !Oiter_is_end(it); it = Oiter_next(it)) {
        key.push_back(printed(env, (node_ptr)Oiter_element(it)));
      }
      // Sorting makes the key independent of the order in which the parameters were listed: {q, p}
      // and {p, q} count as one set and are printed once.
      std::sort(key.begin(), key.end());
      bool seen = false;
      for (auto& h : handled) seen = seen || h == key;
      if (seen) {
        Olist_destroy(chosen);
        continue;
      }
      handled.push_back(key);
      TightenContractRefinemDumper_start_tighten_contracts(dumper);
      // The group's results go into a copy of the specification, where the
      // component and the parent contract are found by their names.
      group_spec = ZelkSpec_copy(spec);
      ZelkComponent_ptr copied = ZelkSpec_get_component(group_spec, ZelkComponent_get_name(component));
      ZelkContract_ptr copied_parent =
          copied != nullptr ? ZelkComponent_get_contract(copied, ZelkContract_get_id(contract)) : nullptr;
      Set_t copied_entries =
          copied_parent != nullptr ? ZelkComponent_get_contract_refinement(copied, copied_parent) : nullptr;
      // Last step for each printed formula: null becomes TRUE, the stutter parts are removed for
      // an asynchronous component, and the result is simplified. When the removal gives null, the
      // formula is kept with its stutter parts.
      auto finish = [&](node_ptr f) {
        if (f == nullptr) f = ExprMgr_true(exprs);
        if (async && stutter != nullptr) {
          node_ptr r = remove_internal_symbols(env, f, stutter);
          if (r != nullptr) f = r;
        }
        return ExprMgr_simplify(exprs, declared, f);
      };
      node_ptr pf = ZelkParamUtil_remove_parameters(
          env, top_down ? ZelkContract_get_assumption(parent) : ZelkContract_get_guarantee(parent), chosen, params, declared);
      // Read before the parent result is printed, since printing it moves the dumper's number on.
      // For the first group this is 1, the number shown in the text and used for the file.
      const int number = dumper->number;
      node_ptr parent_formula = finish(pf);
      TightenContractRefinemDumper_print_tighten_contract(dumper, ZelkContract_get_id(contract), nullptr, parent_formula,
                                                         false, top_down);
      place_tightened(group_spec, ZelkComponent_get_name(component), ZelkContract_get_id(contract), parent_formula,
                      top_down);
      std::vector<node_ptr> printed_keys;  // component type name joined to sub-contract name
      for (SubEntry& e : entries_list) {
        node_ptr f;
        if (top_down) {
          node_ptr g = ZelkContract_get_guarantee(e.parametrised);
          node_ptr neg_a = ExprMgr_not(exprs, ZelkContract_get_assumption(e.parametrised));
          f = g;
          // Recovers the weakened guarantee from guarantee or not assumption. The negated
          // assumption is looked for on both sides, so the order of the operands does not matter;
          // if it is on neither, the whole guarantee is used.
          if (node_get_type(g) == OR) {
            if (nodes_are_equal_rec(env, cdr(g), neg_a)) f = car(g);
            else if (nodes_are_equal_rec(env, car(g), neg_a)) f = cdr(g);
          }
        } else {
          f = ZelkContract_get_assumption(e.parametrised);
        }
        f = ZelkParamUtil_remove_parameters(env, f, chosen, params, declared);
        // The copied parent's refinement entry of this instance and
        // sub-contract; a sub-contract of a component type is printed once.
        if (copied_entries == nullptr) continue;
        for (Set_Iterator_t it = Set_GetFirstIter(copied_entries); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
          auto member = (node_ptr)Set_GetMember(copied_entries, it);
          node_ptr inst = ZelkNode_pop_context(env, member);
          if (!nodes_are_equal_rec(env, ZelkNode_uncontextualize_symbol(env, member), e.name) ||
              !nodes_are_equal_rec(env, inst, e.instance)) {
            continue;
          }
          node_ptr tname = ZelkComponent_get_sub_type_name(copied, inst);
          // The key joins the component type, not the instance, to the contract name. For a and b
          // both of type T and both refining with g, the key is the same, and the entry met first
          // supplies the printed formula.
          node_ptr key = CompileFlatten_concat_contexts(env, tname, e.name);
          if (std::find(printed_keys.begin(), printed_keys.end(), key) != printed_keys.end()) continue;
          printed_keys.push_back(key);
          // The contract belongs to the component type, whose own variables carry no instance
          // name, so the prefix added for the obligations is taken off again.
          node_ptr r = f == nullptr ? ExprMgr_true(exprs) : remove_prefix_comp_vars(nodes, f);
          node_ptr sub_formula = finish(r);
          TightenContractRefinemDumper_print_tighten_contract(dumper, e.name, tname, sub_formula, true, !top_down);
          place_tightened(group_spec, tname, e.name, sub_formula, !top_down);
          break;
        }
      }
      TightenContractRefinemDumper_end_tighten_contracts(dumper);
      if (!dumper->spec_prefix.empty()) write_tightened_spec(group_spec, dumper->spec_prefix, number);
      ZelkSpec_destroy(group_spec);
      // Cleared because `release` would otherwise destroy the same copy a second time.
      group_spec = nullptr;
      Olist_destroy(chosen);
    }
  });
  release();
  // Only after the release: this leaves the function, and the statements after it do not run.
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return 0;
}

/* ------------------------------------------------------------ scripts */

namespace {

// Writes one script that checks the refinement, tightens it, and checks it again on the first
// tightened specification. For d/s.jov, contract g and component P, top-down, the script is
// test_s.jov_top_down_g_at_P.cmd, while the commands inside keep the full path. False means that
// the file could not be opened.
bool create_script_tighten_contract(ZelkSpec_ptr spec, ZelkContract_ptr k, ZelkComponent_ptr c, const char* file,
                                    bool bottom_up, bool share)
{
  TarvoEnv_ptr env = env_of(spec);
  const std::string F = file != nullptr ? file : "";
  const std::string C = printed(env, ZelkContract_get_id(k));
  const std::string P = printed(env, ZelkComponent_get_name(c));
  const std::string D = bottom_up ? "_bottom_up_" : "_top_down_";
  // Written in the working directory: the specification's directories are
  // not part of the script's name. With them, "-i d/../../s.jov" run where
  // both d and test_d exist would name "test_d/../../s.jov_..." and write
  // the scripts next to s.jov, outside the working directory.
  const std::string base = F.find('/') == std::string::npos ? F : F.substr(F.rfind('/') + 1);
  const std::string name = "test_" + base + D + C + "_at_" + P + ".cmd";
  OutFileScope script(OutFile_try_open(env, name.c_str()));  // written completely or not at all
  if (script.get() == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written\n", name.c_str());
    return false;
  }
  FILE* out = script.stream();
  const std::string comp = " -c " + P;
  fprintf(out, "set zelk_discrete_time\n");
  fprintf(out, "set on_failure_script_quits 1\n");
  fprintf(out, "reset\n");
  fprintf(out, "zelk_check_refinement -C %s%s -i %s -a ic3 \n", C.c_str(), comp.c_str(), F.c_str());
  // The output prefix ends in _T, to which the tightening adds the group number and the extension;
  // the check below therefore reads the name ending in _T1.jov. The two lines have to change
  // together.
  fprintf(out, "zelk_tighten_contract_refinement -C %s%s%s -o %s%s%s_at_%s%s\n", C.c_str(), comp.c_str(),
          bottom_up ? " -g s " : "", F.c_str(), D.c_str(), C.c_str(), P.c_str(), share ? "_T -s" : "_T ");
  fprintf(out, "reset\n");
  fprintf(out, "zelk_check_refinement -C %s%s -i %s%s%s_at_%s_T1.jov -a ic3 \n", C.c_str(), comp.c_str(), F.c_str(),
          D.c_str(), C.c_str(), P.c_str());
  if (share) {
    // The tightened sub-contracts are also used by these contracts, so their refinements are
    // checked again on the same result file.
    for (ZelkContract_ptr e : get_contracts_with_share_sub_contracts(spec, k, c)) {
      fprintf(out, "reset\n");
      fprintf(out, "zelk_check_refinement -C %s%s -i %s%s%s_at_%s_T1.jov -a ic3 \n",
              printed(env, ZelkContract_get_id(e)).c_str(), comp.c_str(), F.c_str(), D.c_str(), C.c_str(), P.c_str());
    }
  }
  fprintf(out, "zelk_check_validation_prop \n");
  fprintf(out, "quit\n");
  // A script that could not be closed (written out) ends the command.
  script.commit_or_leave(env);
  StreamMgr_print_output(StreamMgr_of(env), "\nA script called '%s' was generated successfully\n", name.c_str());
  return true;
}

// Goes down the component tree and writes two scripts, top-down and bottom-up, for each contract
// that has a refinement. A type used in several places is visited again, but its script names are
// the same, so the files are just written anew. The first script that cannot be opened stops the
// whole walk.
bool create_script_tighten_component(ZelkSpec_ptr spec, ZelkComponent_ptr c, const char* file, bool share, int depth)
{
  // The depth bound ends the recursion even on a tree that contains itself; reaching it counts as
  // success, as does a missing component.
  if (c == nullptr || depth > 1000) return true;
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    if (ZelkComponent_get_contract_refinement(c, k) == nullptr) continue;
    if (!create_script_tighten_contract(spec, k, c, file, false, share)) return false;
    if (!create_script_tighten_contract(spec, k, c, file, true, share)) return false;
  }
  if (!ZelkComponent_is_refined(c)) return true;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    // An element of the list is a pair whose right part is the name of the component type, which
    // is what the specification is searched by.
    ZelkComponent_ptr sub = ZelkSpec_get_component(spec, cdr((node_ptr)Oiter_element(it)));
    if (sub != nullptr && ZelkComponent_is_refined(sub)) {
      if (!create_script_tighten_component(spec, sub, file, share, depth + 1)) return false;
    }
  }
  return true;
}

}  // namespace

// Starts at the system component. Returns 0 when the walk completes, also if there was no
// refinement to write a script for, and 1 when a script could not be opened.
int ZelkTightenContractRefinem_generate_script(ZelkSpec_ptr spec, const char* file, bool share)
{
  return create_script_tighten_component(spec, ZelkSpec_get_system(spec), file, share, 0) ? 0 : 1;
}
