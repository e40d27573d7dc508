// Refinement checks of parametric architectures, with parameter regions as
// results: one parametric obligation per refinement item over the
// largest-size instance, one configuration at a time for what its rewrite
// does not cover.
#include "zelk/core/ParamRefinementChecker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/dumpers/CheckParamRefinementDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkAssignments.h"
#include "zelk/core/param/ZelkAssignmentsCollector.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamExprResolver.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamRefinement.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/param/ZelkGetParamRegion.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/Logger.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

/* ----------------------------------------------------------- the checker */

namespace {

// One refinement clause of a component: the contract (a plain contract or a
// parametric family), the clause as kept in the tables and its items in
// order.
struct Clause {
  node_ptr contract;  // normalised name
  bool family;
  node_ptr header;    // plain name, or the parametric header
  std::vector<node_ptr> items;
};

// An obligation's verdict for one configuration.
enum class Outcome { Holds, HoldsWithinBound, Fails, Unknown };

struct ObligationOutcomes {
  std::vector<Outcome> per_config;
};

}  // namespace

struct ParamRefinementChecker_TAG {
  TarvoEnv_ptr env;
  ZelkInstantiator_ptr instantiator;  // gives the specification (not owned)
  ZelkAssignmentsCollector_ptr collector = nullptr;  // owned; destroyed after the preparation
  // The specification the checks read: the instantiator's, and once the
  // preparation has declared the largest sizes in it, the copy of it saved
  // just before (the configurations and the obligations are made from the
  // parametric declarations as written).
  ZelkSpec_ptr spec;
  ZelkSpec_ptr unprepared = nullptr;  // owned: that copy
  bool built;
  ParamCheckRefinementResult_ptr result;  // not owned
  ParamCheckRefinementResult_ptr own_result = nullptr;  // the initial one, when the caller gave none
  int algorithm = -1;
  int bound = -1;
  int assign_bound = 256;
  bool summarize = false;
  ZelkOutputMgr_ptr manager = nullptr;  // stored only
  CheckParamRefinementDumper_ptr dumper = nullptr;  // prints the results (not owned)
  std::set<node_ptr> visited;
  // Set once the configurations of every component have been collected and
  // their messages given.
  bool prepared = false;
  // What the preparation found for each component type (by normalised
  // name): its parameter assignments, its real parameters (which take no value) and whether the assignment bound cut
  // the search. The checks take their configurations from here.
  struct Prepared {
    std::vector<ZelkAssignment> assignments;
    std::vector<node_ptr> reals;
    bool cut = false;
    // The names the assignments give a value (without empty contexts), in
    // the order they first occur.
    std::vector<node_ptr> names;
    // Per numeric parameter, in the same order: the smallest and the
    // largest value its assignments give it.
    std::vector<ParamRefinementBound> bounds;
  };
  std::map<node_ptr, Prepared> prepared_of;
  bool stutter_declared = false;
  // Set when the assignment bound stopped the search for the configurations
  // of the component being checked.
  bool cut = false;
  // Per obligation (clause, item + 1): the failing configurations in the
  // order the checks found them.
  std::map<std::pair<size_t, size_t>, std::vector<size_t>> fail_order;
  int summary_code = 1;
  // Real parameters of the component being checked: they take no value in
  // the configurations, stay frozen real variables of its problems, and
  // their parameter assumptions join every check.
  std::vector<node_ptr> reals;
  node_ptr real_assumption = nullptr;
  // Per obligation (clause, item + 1), per configuration: the values of the
  // real parameters a violation was found with (none otherwise).
  std::map<std::pair<size_t, size_t>, std::vector<node_ptr>> witnesses;
  // Why the last route could not keep the real parameters (empty when none
  // refused them).
  std::string real_refusal;
  // Set when the assumptions of real parameters below the component admit
  // no values.
  bool no_real_values = false;
};

ParamRefinementChecker_ptr ParamRefinementChecker_create(ZelkInstantiator_ptr instantiator,
                                                         ZelkAssignmentsCollector_ptr collector, bool built,
                                                         ParamCheckRefinementResult_ptr result)
{
  auto self = new ParamRefinementChecker_TAG;
  self->instantiator = instantiator;
  self->collector = collector;
  ZelkAssignmentsGetter_set_bound(ZELK_ASSIGNMENTS_GETTER(collector), 256);
  self->spec = ZelkInstantiator_get_zelk_spec(instantiator);
  self->env = env_of(self->spec);
  self->built = built;
  if (result == nullptr) {
    result = ParamCheckRefinementResult_create(self->env, nullptr);
    self->own_result = result;
  }
  self->result = result;
  return self;
}

void ParamRefinementChecker_destroy(ParamRefinementChecker_ptr self)
{
  if (self == nullptr) return;
  if (self->own_result != nullptr) ParamCheckRefinementResult_destroy(self->own_result);
  if (self->unprepared != nullptr) ZelkSpec_destroy(self->unprepared);
  if (self->collector != nullptr) ZelkAssignmentsCollector_destroy(self->collector);
  self->prepared_of.clear();
  self->visited.clear();
  delete self;
}

ZelkInstantiator_ptr ParamRefinementChecker_get_instantiator(const ParamRefinementChecker_ptr self)
{
  return self->instantiator;
}

void ParamRefinementChecker_set_algorithm(ParamRefinementChecker_ptr self, int algorithm) { self->algorithm = algorithm; }
void ParamRefinementChecker_set_alg_bound(ParamRefinementChecker_ptr self, int bound) { self->bound = bound; }
void ParamRefinementChecker_set_assign_bound(ParamRefinementChecker_ptr self, int bound)
{
  self->assign_bound = bound;
  if (self->collector != nullptr) ZelkAssignmentsGetter_set_bound(ZELK_ASSIGNMENTS_GETTER(self->collector), bound);
}
void ParamRefinementChecker_set_summarize(ParamRefinementChecker_ptr self) { self->summarize = true; }
void ParamRefinementChecker_unset_summarize(ParamRefinementChecker_ptr self) { self->summarize = false; }
bool ParamRefinementChecker_get_summarize(const ParamRefinementChecker_ptr self) { return self->summarize; }
int ParamRefinementChecker_get_algorithm(const ParamRefinementChecker_ptr self) { return self->algorithm; }
int ParamRefinementChecker_get_alg_bound(const ParamRefinementChecker_ptr self) { return self->bound; }
int ParamRefinementChecker_get_assign_bound(const ParamRefinementChecker_ptr self) { return self->assign_bound; }
void ParamRefinementChecker_set_manager(ParamRefinementChecker_ptr self, ZelkOutputMgr_ptr manager)
{
  self->manager = manager;
}
ZelkOutputMgr_ptr ParamRefinementChecker_get_manager(const ParamRefinementChecker_ptr self) { return self->manager; }
CheckParamRefinementDumper_ptr ParamRefinementChecker_get_dumper(const ParamRefinementChecker_ptr self)
{
  return self->dumper;
}
void ParamRefinementChecker_set_dumper(ParamRefinementChecker_ptr self, CheckParamRefinementDumper_ptr dumper)
{
  self->dumper = dumper;
}
ParamCheckRefinementResult_ptr ParamRefinementChecker_get_result(const ParamRefinementChecker_ptr self)
{
  return self->result;
}
void ParamRefinementChecker_set_result(ParamRefinementChecker_ptr self, ParamCheckRefinementResult_ptr result)
{
  self->result = result;
}

namespace {

node_ptr norm(TarvoEnv_ptr env, node_ptr n) { return ZelkNode_normalize(env, n); }

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

node_ptr clause_name(node_ptr header) { return node_get_type(header) == CONS ? car(header) : header; }

std::vector<node_ptr> set_items(Set_t set)
{
  std::vector<node_ptr> out;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    out.push_back((node_ptr)Set_GetMember(set, it));
  }
  return out;
}

// The refinement clauses of a component: its plain contracts in list order,
// then its parametric contract families in list order, each with every
// clause that names it.
std::vector<Clause> clauses_of(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  std::vector<Clause> out;
  std::vector<std::pair<node_ptr, Set_t>> plain;
  for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) plain.emplace_back((node_ptr)k, (Set_t)v);
  std::vector<std::pair<node_ptr, Set_t>> param;
  for (auto& [k, v] : entries(ZelkComponent_get_param_refine_assoc(c))) param.emplace_back((node_ptr)k, (Set_t)v);
  auto add_for = [&](node_ptr id, bool family) {
    node_ptr name = norm(env, id);
    for (auto& [k, v] : plain) {
      if (norm(env, k) == name && !family) out.push_back({name, false, k, set_items(v)});
    }
    for (auto& [k, v] : param) {
      if (norm(env, clause_name(k)) == name) out.push_back({name, family, k, set_items(v)});
    }
  };
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    add_for(ZelkContract_get_id((ZelkContract_ptr)Oiter_element(it)), false);
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_contracts(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    add_for(ParamZelkContract_get_id((ParamZelkContract_ptr)Oiter_element(it)), true);
  }
  return out;
}

// The component types directly below a component (plain and parametric
// SUBs), in declaration order, each once.
std::vector<node_ptr> sub_types(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  std::vector<node_ptr> out;
  auto add = [&](node_ptr t) {
    if (t == nullptr) return;
    t = norm(env, t);
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    add(cdr((node_ptr)Oiter_element(it)));
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    add(ZelkComponent_get_param_sub_type(c, ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it))));
  }
  return out;
}

// The written form of a refining item: the name, its guard and its bound.
std::string item_text(TarvoEnv_ptr env, node_ptr item)
{
  if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) return text(env, item);
  node_ptr name = car(item);
  node_ptr guard = nullptr;
  if (name != nullptr && node_get_type(name) == CONS) {
    guard = cdr(name);
    name = car(name);
  }
  std::string out = text(env, name);
  if (guard != nullptr) out += " if " + text(env, guard);
  node_ptr bounds = cdr(item);
  std::vector<node_ptr> list;
  if (bounds != nullptr) {
    if (node_get_type(bounds) == CONS && car(bounds) != nullptr && node_get_type(car(bounds)) == CONS) {
      for (node_ptr l = bounds; l != nullptr; l = cdr(l)) list.push_back(car(l));
    } else {
      list.push_back(bounds);
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    node_ptr b = list[i];
    if (b == nullptr || car(b) == nullptr || cdr(b) == nullptr) continue;
    out += i == 0 ? " for " : ", ";
    out += text(env, car(car(b))) + (node_get_type(car(b)) == LT ? " < " : " <= ") + text(env, cdr(car(b))) +
           (node_get_type(cdr(b)) == LT ? " < " : " <= ") + text(env, cdr(cdr(b)));
  }
  return out;
}

// The reference an item refines with (without guard and bound).
// The key of an item's result: the item with the index variables of its
// bounds and of the family it refines given fixed names, so that a result
// is found again under the names the item is written with (the checks
// rename every index variable, a later run reads the source again).
node_ptr item_key(TarvoEnv_ptr env, const Clause& k, node_ptr item)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr e = norm(env, item);
  node_ptr h = k.header;
  if (h != nullptr && node_get_type(h) == CONS && cdr(h) != nullptr && car(cdr(h)) != nullptr &&
      car(car(cdr(h))) != nullptr) {
    e = ZelkNode_substitute(nodes, e, norm(env, car(car(cdr(h)))), Zelk_atom(env, "#family"));
  }
  if (e == nullptr || node_get_type(e) != ZELK_REFINEDBY_BODY || cdr(e) == nullptr) return e;
  int n = 0;
  for (node_ptr b : IterationBound_list(cdr(norm(env, item)))) {
    IterationBound_ptr ib = IterationBound_create(env, b);
    node_ptr old = NodeMgr_find_atom(nodes, ZelkParamUtil_parse_iter_bound(ib));
    IterationBound_destroy(ib);
    const std::string fixed = "#" + std::to_string(n++);
    e = ZelkNode_substitute(nodes, e, old, Zelk_atom(env, fixed.c_str()));
  }
  return e;
}

node_ptr item_reference(node_ptr item)
{
  if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) return item;
  node_ptr name = car(item);
  if (name != nullptr && node_get_type(name) == CONS) name = car(name);
  return name;
}

std::string contract_text(TarvoEnv_ptr env, ZelkComponent_ptr c, const Clause& k)
{
  if (!k.family) return text(env, k.contract);
  ParamZelkContract_ptr p = ZelkComponent_get_param_contract(c, k.contract);
  node_ptr index = p != nullptr ? ParamZelkContract_get_index_var(p) : nullptr;
  if (index == nullptr) return text(env, k.contract);
  return text(env, k.contract) + "[" + text(env, index) + "]";
}

/* -------------------------------------------------------------- output */

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The output manager the results go to: the dumper's.
ZelkOutputMgr_ptr output_of(ParamRefinementChecker_ptr self)
{
  if (self->dumper == nullptr) UTILS_UNREACHABLE();
  return self->dumper->base.base.output;
}

struct Printer {
  ParamRefinementChecker_ptr self;
  // Kept results printed again: the text has the value lines only, while
  // the XML document keeps its component and contract elements.
  bool bare = false;
  StreamMgr_ptr streams() const { return StreamMgr_of(self->env); }
  ZelkOutputMgr_ptr output() const { return output_of(self); }
  bool xml() const { return ZelkOutputMgr_has_xml(output()); }
  bool has_text() const { return ZelkOutputMgr_has_text(output()); }
  xmlTextWriterPtr writer() const { return ZelkOutputMgr_get_xml_writer(output()); }

  void component(ZelkComponent_ptr c) const
  {
    const std::string name = text(self->env, ZelkComponent_get_name(c));
    if (xml()) {
      xmlTextWriterStartElement(writer(), X("Component"));
      xmlTextWriterWriteAttribute(writer(), X("type"), X(name.c_str()));
    }
    if (!has_text() || bare) return;
    StreamMgr_reset_indent_size(streams());
    StreamMgr_print_output(streams(), "\nChecking refinement of component: %s\n", name.c_str());
    StreamMgr_inc_indent_size(streams());
  }
  void refinedby(const std::string& contract, const std::vector<std::string>& items) const
  {
    if (xml()) {
      xmlTextWriterStartElement(writer(), X("Contract"));
      xmlTextWriterWriteAttribute(writer(), X("name"), X(contract.c_str()));
    }
    if (!has_text() || bare) return;
    std::string members;
    for (const std::string& i : items) members += (members.empty() ? "" : ", ") + i;
    StreamMgr_print_output(streams(), "Checking \"CONTRACT %s REFINEDBY %s;\"\n", contract.c_str(), members.c_str());
    StreamMgr_flush_streams(streams());
    StreamMgr_inc_indent_size(streams());
  }
  void proof_type(const std::string& name, int kind) const
  {
    const char* k = kind == ZELK_PO_IMPLEMENTATION ? "implementation" : "environment";
    if (xml()) {
      xmlTextWriterStartElement(writer(), X("CheckResult"));
      xmlTextWriterWriteAttribute(writer(), X("proofType"), X(k));
      xmlTextWriterWriteAttribute(writer(), X("contractName"), X(name.c_str()));
    }
    if (!has_text()) return;
    StreamMgr_print_output(streams(), "Checking the correct %s of \"%s\"... ", k, name.c_str());
    StreamMgr_flush_streams(streams());
  }
  // The stored value of the obligation of (contract, refining item or
  // none), through the dumper.
  void value(ZelkComponent_ptr c, node_ptr contract, node_ptr item, int kind) const
  {
    TarvoEnv_ptr env = self->env;
    ZelkContract_ptr k = ZelkContract_create(env);
    ZelkContract_set_id(k, contract);
    ZelkContract_ptr s = nullptr;
    if (item != nullptr) {
      s = ZelkContract_create(env);
      ZelkContract_set_id(s, item);
    }
    CheckRefinementDumper_print_value(CheckParamRefinementDumper_get_self_as_refinement_dumper(self->dumper), c, k, s,
                                      kind);
    if (s != nullptr) ZelkContract_destroy(s);
    ZelkContract_destroy(k);
  }
  void footer() const
  {
    if (xml()) xmlTextWriterEndElement(writer());
    if (has_text() && !bare) StreamMgr_dec_indent_size(streams());
  }
};

void begin(ParamRefinementChecker_ptr self)
{
  self->summary_code = 1;
  CheckParamRefinementDumper_begin(self->dumper);
  // A parametric verdict is a pair of parameter regions, not a trace: the
  // traces of single configurations stay out of the XML document (they
  // would land between its elements).
  if (ZelkOutputMgr_has_xml(output_of(self))) {
    const int stored = (int)(intptr_t)TarvoEnv_get_value(self->env, ZELK_ENV_TRACE_XML_PLUGIN);
    if (stored > 0) {
      TraceZelkXml_set_writer(
          reinterpret_cast<TraceZelkXml_ptr>(TraceMgr_get_plugin_at_index(TraceMgr_of(self->env), stored - 1)),
          nullptr);
    }
  }
}

void end(ParamRefinementChecker_ptr self)
{
  self->result->base.res_summary = self->summary_code;
  self->result->summary = self->summary_code;
  CheckParamRefinementDumper_end(self->dumper);
}

void merge_summary(ParamRefinementChecker_ptr self, const ParamCrrSingleResult& r)
{
  int code = 1;
  if (r.base.value == CRR_NOT_OK) code = 5;
  else if (r.base.value == CRR_UNKNOWN) code = 3;
  else if (r.base.value == CRR_BOUND_OK) code = 2;
  if (code == 5 || (code == 3 && self->summary_code != 5) || (code == 2 && self->summary_code == 1)) {
    self->summary_code = code;
  }
}

/* ------------------------------------------------------ configurations */

// A component's configurations and, for each, the instantiated
// specification and the expansion of every clause.
struct Instance {
  ZelkAssignment values;
  ZelkSpec_ptr spec = nullptr;  // owned (none for the built specification)
  std::vector<std::vector<ZelkRefinementExpansion>> expansions;  // per clause
};

void destroy_instances(std::vector<Instance>& all)
{
  for (Instance& i : all) {
    if (i.spec != nullptr) ZelkSpec_destroy(i.spec);
    i.spec = nullptr;
  }
}

// A copy of the partial specification whose system is `c`, holding only
// the component types reachable from it.
ZelkSpec_ptr rooted_copy(ParamRefinementChecker_ptr self, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = self->env;
  ZelkSpec_ptr copy = ZelkSpec_copy(self->spec);
  ZelkComponent_ptr root = ZelkSpec_get_component(copy, ZelkComponent_get_name(c));
  std::set<node_ptr> reach;
  std::vector<ZelkComponent_ptr> work{root};
  reach.insert(norm(env, ZelkComponent_get_name(root)));
  while (!work.empty()) {
    ZelkComponent_ptr k = work.back();
    work.pop_back();
    for (node_ptr t : sub_types(env, k)) {
      ZelkComponent_ptr s = ZelkSpec_get_component(copy, t);
      if (s == nullptr || !reach.insert(norm(env, ZelkComponent_get_name(s))).second) continue;
      work.push_back(s);
    }
  }
  std::vector<ZelkComponent_ptr> drop;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(copy)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkComponent_ptr)Oiter_element(it);
    if (reach.count(norm(env, ZelkComponent_get_name(k))) == 0) drop.push_back(k);
  }
  for (ZelkComponent_ptr k : drop) {
    ZelkSpec_remove_component(copy, k);
    ZelkComponent_destroy(k);
  }
  ZelkSpec_set_system(copy, root);
  return copy;
}

// Runs `fn` with the contract layer's warnings silenced (the same warnings
// would come once per configuration).
void quietly(TarvoEnv_ptr env, const std::function<void()>& fn)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool saved = OptsHandler_get_bool_option_value(opts, ZELK_IGNORE_WARNINGS);
  OptsHandler_set_bool_option_value(opts, ZELK_IGNORE_WARNINGS, true);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), fn);
  OptsHandler_set_bool_option_value(opts, ZELK_IGNORE_WARNINGS, saved);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

bool has_real_parameters(TarvoEnv_ptr env, ZelkSpec_ptr spec);

// A collector's result as assignments of (name, value) pairs, the set
// released: none for the no-solution marker, the one empty assignment when
// nothing is to be assigned.
std::vector<ZelkAssignment> assignments_of(TarvoEnv_ptr env, bool none, Set_t set)
{
  std::vector<ZelkAssignment> out;
  if (none) return out;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ZelkAssignment a;
    for (node_ptr l = (node_ptr)Set_GetMember(set, it); l != nullptr; l = cdr(l)) {
      a.emplace_back(norm(env, car(car(l))), cdr(car(l)));
    }
    out.push_back(a);
  }
  if (set != nullptr) Set_ReleaseSet(set);
  if (out.empty()) out.emplace_back();
  return out;
}

// Every configuration of a rooted copy, its instances' parameters named by
// their full instance names, from an assignments collector over an
// instantiator of its own (the checker's is gone after the preparation).
// `cut` tells whether the assignment bound stopped a search.
std::vector<ZelkAssignment> full_configurations(ParamRefinementChecker_ptr self, ZelkSpec_ptr rooted, bool* cut)
{
  TarvoEnv_ptr env = self->env;
  ZelkInstantiator_ptr inst =
      ZelkInstantiator_create(ZelkSpec_copy(rooted), ZelkParamFileHandler_create_from_cons(env, nullptr));
  ZelkAssignmentsCollector_ptr collector = ZelkAssignmentsCollector_create(inst, env);
  ZelkAssignmentsGetter_set_bound(ZELK_ASSIGNMENTS_GETTER(collector), self->assign_bound);
  Set_t set = nullptr;
  bool none = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ZelkInstantiator_preprocess_arch_parameters(inst);
    ZelkComponent_ptr root = ZelkSpec_get_system(ZelkInstantiator_get_zelk_spec(inst));
    if (root != nullptr) none = ZelkAssignmentsCollector_collect(collector, root, nullptr, &set);
  });
  *cut = ZelkAssignmentsGetter_get_bound_reached(ZELK_ASSIGNMENTS_GETTER(collector)) != 0;
  ZelkAssignmentsCollector_destroy(collector);
  ZelkInstantiator_destroy(inst);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return assignments_of(env, none, set);
}

// The configurations of a rooted copy: those the preparation found for its
// system type (real parameters kept symbolic), else collected again
// (silently after the preparation, whose messages have been given): by an
// assignments collector, or by the level-by-level search when a type
// declares a real parameter (which it leaves symbolic).
std::vector<ZelkAssignment> collect(ParamRefinementChecker_ptr self, ZelkSpec_ptr rooted,
                                    std::vector<node_ptr>* reals = nullptr)
{
  std::vector<ZelkAssignment> out;
  self->cut = false;
  if (self->prepared && reals != nullptr) {
    auto it = self->prepared_of.find(norm(self->env, ZelkComponent_get_name(ZelkSpec_get_system(rooted))));
    if (it != self->prepared_of.end()) {
      *reals = it->second.reals;
      self->cut = it->second.cut;
      return it->second.assignments;
    }
  }
  auto search = [&] {
    if (!has_real_parameters(self->env, rooted)) {
      out = full_configurations(self, rooted, &self->cut);
    } else {
      out = ZelkAssignments_collect(rooted, nullptr, self->assign_bound, reals, &self->cut);
    }
  };
  if (!self->prepared) {
    search();
  } else {
    quietly(self->env, search);
  }
  return out;
}

node_ptr as_list(TarvoEnv_ptr env, const ZelkAssignment& a)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = nullptr;
  for (size_t i = a.size(); i-- > 0;) {
    list = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, EQDEF, a[i].first, a[i].second), list);
  }
  return list;
}

// The instantiated specification written out and compiled again from its
// text, as the instantiation command keeps it: valued parameters are gone,
// and the checks are those of the plain specification a user would write.
ZelkSpec_ptr reread(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (f == nullptr) return nullptr;
  ZelkSpec_print(spec, f);
  fclose(f);
  ZelkSpec_ptr plain = nullptr;
  quietly(env, [&] {
    if (ZelkParser_ReadJOVFromString(env, buffer, false) == 0) {
      plain = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
    }
  });
  free(buffer);
  if (plain != nullptr) ZelkSpec_normalize(plain);
  return plain;
}

node_ptr replace_atoms(NodeMgr_ptr nodes, node_ptr e, const std::map<node_ptr, node_ptr>& by);

// The parameter assumptions of an instantiated specification given the
// values of its valued parameters: those that read real parameters, which
// keep no value, stay.
void value_assumptions(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  NodeMgr_ptr nodes = nodes_of(env);
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto t = (ZelkComponent_ptr)Oiter_element(it);
    std::map<node_ptr, node_ptr> values;
    for (auto& [name, value] : entries(ZelkComponent_get_arch_parameter_assoc(t))) {
      values[NodeMgr_find_atom(nodes, (node_ptr)name)] = (node_ptr)value;
    }
    if (values.empty()) continue;
    for (Oiter a = Olist_first(ZelkComponent_get_parameter_assumptions(t)); !Oiter_is_end(a); a = Oiter_next(a)) {
      auto f = (node_ptr)Oiter_element(a);
      node_ptr g = replace_atoms(nodes, f, values);
      if (g != f && g != nullptr) g->lineno = node_get_lineno(f);
      Oiter_set_element(a, g);
    }
  }
}

// The same for a specification whose parameters keep no value: they are
// compiled as frozen variables, as for a specification whose parameters only
// formulas read.
ZelkSpec_ptr reread_with_parameters(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (f == nullptr) return nullptr;
  ZelkSpec_print(spec, f);
  fclose(f);
  ZelkSpec_ptr plain = nullptr;
  quietly(env, [&] {
    if (ZelkParser_ReadJOVFromString(env, buffer, false) != 0) return;
    ZelkSpec_ptr partial = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
    if (partial == nullptr) return;
    ZelkInstantiator_ptr inst = ZelkInstantiator_create(partial, nullptr);
    ZelkInstantiator_preprocess_arch_parameters(inst);
    ZelkInstantiator_instantiate(inst);
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkInstantiator_destroy(inst);
    plain = ZelkCompile_complete_compilation(partial);
  });
  free(buffer);
  if (plain != nullptr) ZelkSpec_normalize(plain);
  return plain;
}

std::vector<Instance> instances_of(ParamRefinementChecker_ptr self, ZelkComponent_ptr c,
                                   const std::vector<Clause>& clauses)
{
  TarvoEnv_ptr env = self->env;
  std::vector<Instance> out;
  if (self->built) {
    // A plain specification: one configuration, the specification itself.
    if (!self->prepared) Zelk_warning_or_error_message(env, true, "Warning: component '%N' is not parametrized.\n", ZelkComponent_get_name(c));
    Instance one;
    for (const Clause& k : clauses) {
      ZelkRefinementExpansion e;
      e.contract = k.contract;
      for (node_ptr item : k.items) e.items.push_back({norm(env, item)});
      one.expansions.push_back({e});
    }
    out.push_back(std::move(one));
    return out;
  }
  std::vector<ZelkAssignment> configs;
  ZelkSpec_ptr rooted = rooted_copy(self, c);
  const bool got = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    configs = collect(self, rooted);
  });
  if (!got) {
    ZelkSpec_destroy(rooted);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (configs.empty()) {
    ZelkSpec_destroy(rooted);
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  if (configs.size() == 1 && configs[0].empty()) {
    if (!self->prepared) Zelk_warning_or_error_message(env, true, "Warning: component '%N' is not parametrized.\n", ZelkComponent_get_name(c));
  }
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    for (const ZelkAssignment& a : configs) {
      Instance one;
      one.values = a;
      ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(rooted),
          ZelkParamFileHandler_create_from_cons(env, as_list(env, a)));
      const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        quietly(env, [&] {
          ZelkInstantiator_preprocess_arch_parameters(inst);
          ZelkInstantiator_instantiate(inst);
          ZelkInstantiator_check_param_instantiations(inst);
          for (const Clause& k : clauses) {
            one.expansions.push_back(ZelkInstantiator_expand_system_refinement(inst, k.header, k.items));
          }
        });
      });
      ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(inst);
      ZelkInstantiator_set_zelk_spec(inst, nullptr);
      ZelkInstantiator_destroy(inst);
      if (!done) {
        ZelkSpec_destroy(spec);
        ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      }
      one.spec = reread(env, spec);
      ZelkSpec_destroy(spec);
      if (one.spec == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      out.push_back(std::move(one));
    }
  });
  ZelkSpec_destroy(rooted);
  if (!ok) {
    destroy_instances(out);
    Zelk_warning_or_error_message(env, false, "Error: unable to instantiate component '%N' for its parameter values\n",
                                  ZelkComponent_get_name(c));
  }
  return out;
}

/* ------------------------------------------------------------- checks */

Outcome outcome_of(int v)
{
  switch (v) {
    case CRR_OK: return Outcome::Holds;
    case CRR_BOUND_OK: return Outcome::HoldsWithinBound;
    case CRR_NOT_OK: return Outcome::Fails;
    default: return Outcome::Unknown;
  }
}

// Worst first: a failure decides, then an unknown, then a bound.
Outcome combine(Outcome a, Outcome b)
{
  auto rank = [](Outcome o) {
    switch (o) {
      case Outcome::Fails: return 3;
      case Outcome::Unknown: return 2;
      case Outcome::HoldsWithinBound: return 1;
      default: return 0;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

// The verdicts of the obligations of one contract of an instance:
// (contract, none) for the implementation, (contract, refining contract)
// for each environment obligation.
// With real parameters, `assumption` (their assumptions) is conjoined to
// every obligation, and the real values of each violation's trace go to
// `witnesses`.
node_ptr real_values(TarvoEnv_ptr env, const std::string& component, Trace_ptr trace, const std::vector<node_ptr>& reals);

void check_instance_contract(ParamRefinementChecker_ptr self, ZelkSpec_ptr spec, ZelkComponent_ptr k, node_ptr id,
                             std::map<std::pair<node_ptr, node_ptr>, int>* verdicts, node_ptr assumption = nullptr,
                             std::map<std::pair<node_ptr, node_ptr>, node_ptr>* witnesses = nullptr)
{
  TarvoEnv_ptr env = self->env;
  ZelkContract_ptr c = ZelkComponent_get_contract(k, id);
  if (c == nullptr) return;
  // A contract whose refining items have no instance in this configuration
  // is refined by the empty set, as in the parametric obligation: its
  // implementation fails unless the guarantee is valid, and there is no
  // environment obligation. Skipping it would count the configuration as
  // refined (a contract refined by s[i].g for 1 <= i < n, at n = 1).
  Olist_ptr subs = ZelkComponent_is_contract_refined(k, c) ? ZelkRefinement_get_subcontracts_contextualized(spec, k, c)
                                                           : Olist_create();
  auto ask = [&](node_ptr f, std::pair<node_ptr, node_ptr> key) {
    if (assumption != nullptr) f = NodeMgr_find_node(nodes_of(env), AND, f, assumption);
    const int v = ZelkSat_check_satisfiability(spec, k, f, self->algorithm, ZELK_SAT_REFINEMENT_PROBLEM);
    (*verdicts)[key] = v;
    if (v == ZELK_SAT_MODEL && witnesses != nullptr) {
      TraceMgr_ptr traces = TraceMgr_of(env);
      (*witnesses)[key] = real_values(env, text(env, ZelkComponent_get_name(k)),
                                      TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1), self->reals);
    }
  };
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ask(ZelkRefinement_build_PO_implementation(spec, k, c, nullptr, subs), {id, nullptr});
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (ZelkContract_ptr)Oiter_element(it);
      ask(ZelkRefinement_build_PO_environment(spec, k, c, s, nullptr, subs), {id, norm(env, ZelkContract_get_id(s))});
    }
  });
  ZelkRefinement_destroy_subcontracts(subs);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

/* ------------------------------------------- one parametric obligation */

// Detaches the error stream, with a sink in its place (the type checker
// writes its messages to the stream directly); gives the detached stream,
// to be set back with StreamMgr_set_error_stream, which closes the sink.
FILE* silence_errors(StreamMgr_ptr streams)
{
  FILE* saved = StreamMgr_reset_error_stream(streams);
  FILE* sink = fopen("/dev/null", "w");
  if (sink != nullptr) StreamMgr_set_error_stream(streams, sink);
  return saved;
}

// Whether a configuration's parameter is a variable of the component's
// refinement problem: the component's own parameters and those of its
// direct sub-components. Deeper ones cannot change the problem's
// behaviour: configurations that differ only in them are decided together.
bool in_problem(TarvoEnv_ptr env, node_ptr name)
{
  const std::string t = text(env, norm(env, name));
  const size_t dot = t.find('.');
  return dot == std::string::npos || t.find('.', dot + 1) == std::string::npos;
}

// name = value for each parameter of a configuration in the problem.
node_ptr config_cube(TarvoEnv_ptr env, const ZelkAssignment& a)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr conj = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  for (const auto& [n, v] : a) {
    if (!in_problem(env, n)) continue;
    node_ptr eq = NodeMgr_find_node(nodes, EQUAL, norm(env, n), norm(env, v));
    conj = node_get_type(conj) == TRUEEXP ? eq : NodeMgr_find_node(nodes, AND, conj, eq);
  }
  return conj;
}

// name = value for every parameter of a configuration, those below the
// component's sub-components too.
node_ptr assignment_cube(TarvoEnv_ptr env, const ZelkAssignment& a)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr conj = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  for (const auto& [n, v] : a) {
    node_ptr eq = NodeMgr_find_node(nodes, EQUAL, norm(env, ZelkNode_remove_nil_context_from_expr(env, n)), norm(env, v));
    conj = node_get_type(conj) == TRUEEXP ? eq : NodeMgr_find_node(nodes, AND, conj, eq);
  }
  return conj;
}

// The disjunction of the configurations, each as its cube of the problem's
// parameters (all of them with `full`).
node_ptr configs_region(TarvoEnv_ptr env, const std::vector<ZelkAssignment>& configs, const std::vector<size_t>& which,
                        bool full = false)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr out = nullptr;
  for (size_t i : which) {
    node_ptr cube = full ? assignment_cube(env, configs[i]) : config_cube(env, configs[i]);
    if (node_get_type(cube) == TRUEEXP) return cube;
    out = out == nullptr ? cube : NodeMgr_find_node(nodes, OR, out, cube);
  }
  return out != nullptr ? out : NodeMgr_find_node(nodes, FALSEEXP, nullptr, nullptr);
}

// The values of the real parameters in the first state of a trace, as a
// conjunction of name = value (TRUE when the problem shows none of them);
// names are shown as by `agrees`.
node_ptr real_values(TarvoEnv_ptr env, const std::string& component, Trace_ptr trace, const std::vector<node_ptr>& reals)
{
  NodeMgr_ptr nodes = nodes_of(env);
  std::map<std::string, node_ptr> shown;
  if (trace != nullptr && !Trace_is_empty(trace)) {
    TraceStepIter it;
    node_ptr sym = nullptr;
    node_ptr val = nullptr;
    TRACE_STEP_FOREACH(trace, Trace_first_iter(trace), TRACE_ITER_F_VARS, it, sym, val) { shown[text(env, sym)] = val; }
  }
  node_ptr conj = nullptr;
  for (node_ptr n : reals) {
    if (!in_problem(env, n)) continue;
    const std::string name = text(env, n);
    std::vector<std::string> names{component + "." + name, name};
    if (name.find('.') != std::string::npos) names = {component + "._" + name};
    for (const std::string& s : names) {
      auto f = shown.find(s);
      if (f == shown.end()) continue;
      node_ptr eq = NodeMgr_find_node(nodes, EQUAL, n, f->second);
      conj = conj == nullptr ? eq : NodeMgr_find_node(nodes, AND, conj, eq);
      break;
    }
  }
  return conj != nullptr ? conj : NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
}

// A configuration as an assignment list: CONS cells of EQDEF(name, value),
// shared, so that equal configurations are the same list.
node_ptr assignment_list(TarvoEnv_ptr env, const ZelkAssignment& a)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = nullptr;
  for (size_t i = a.size(); i-- > 0;) {
    node_ptr eq = NodeMgr_find_node(nodes, EQDEF, norm(env, a[i].first), norm(env, a[i].second));
    list = NodeMgr_find_node(nodes, CONS, eq, list);
  }
  return list;
}

// The outcome, per configuration, of the obligation whose violation
// condition is `po`. The remaining configurations are asked together; the
// trace of a violation tells which of them it violates
// (ZelkGetParamRegion_find_region), those are failing and leave the
// remaining ones, and the check is asked again, until no violation is left
// or none remains. The empty assignment list (a trace that agrees with no
// remaining configuration) stands for all of them.
// Each check is restricted to the remaining configurations (over the
// parameters the problem has), and the condition itself is not narrowed by
// the regions found: the condition with the found regions excluded alone
// would let a trace fall on parameter values outside the configurations
// (values beyond an assignment bound that stopped the search), which none
// takes, and the same check would repeat without end; the found
// configurations name parameters of deeper levels, which are no variables
// of the problem, and the same exclusion over the problem's parameters
// would exclude the configurations that differ from a found one only
// there before any check settled them. A trace that settles none of them
// (a check on the trace that takes no configuration) sends them to one
// check each.
std::vector<Outcome> check_parametric_po(ParamRefinementChecker_ptr self, ZelkSpec_ptr spec, ZelkComponent_ptr k,
                                         node_ptr po, const std::vector<ZelkAssignment>& configs,
                                         std::vector<node_ptr>* witness, std::vector<size_t>* found_order)
{
  found_order->clear();
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<Outcome> out(configs.size(), Outcome::Unknown);
  witness->assign(configs.size(), nullptr);
  // A constant condition needs no engine: TRUE fails everywhere, FALSE
  // holds everywhere.
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(exprs, po) || ExprMgr_is_false(exprs, po)) {
    const bool fails = ExprMgr_is_true(exprs, po);
    for (size_t i = 0; i < configs.size(); ++i) {
      out[i] = fails ? Outcome::Fails : Outcome::Holds;
      if (fails) found_order->push_back(i);
    }
    return out;
  }
  // With real parameters, a check covers all their values allowed by the
  // assumptions at once; a violation holds for the values of its trace.
  if (self->real_assumption != nullptr) po = NodeMgr_find_node(nodes, AND, po, self->real_assumption);
  Set_t remaining = Set_MakeEmpty();
  std::map<node_ptr, size_t> index_of;
  for (size_t i = 0; i < configs.size(); ++i) {
    node_ptr list = assignment_list(env, configs[i]);
    if (index_of.count(list) != 0) continue;
    index_of[list] = i;
    remaining = Set_AddMember(remaining, list);
  }
  auto open_indexes = [&] {
    std::vector<size_t> open;
    for (Set_Iterator_t it = Set_GetFirstIter(remaining); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      open.push_back(index_of[(node_ptr)Set_GetMember(remaining, it)]);
    }
    return open;
  };
  const std::string shown_name = text(env, ZelkComponent_get_name(k));
  auto ask = [&](node_ptr f, node_ptr restriction) {
    return ZelkSat_check_satisfiability(spec, k, NodeMgr_find_node(nodes, AND, f, restriction), self->algorithm,
                                        ZELK_SAT_REFINEMENT_PROBLEM);
  };
  auto settle = [&](size_t i, int r) {
    if (r == ZELK_SAT_NO_MODEL) out[i] = Outcome::Holds;
    else if (r == ZELK_SAT_NO_MODEL_UP_TO_BOUND) out[i] = Outcome::HoldsWithinBound;
    else if (r == ZELK_SAT_MODEL) {
      out[i] = Outcome::Fails;
      found_order->push_back(i);
    } else {
      out[i] = Outcome::Unknown;
    }
  };
  auto last_trace = [&] {
    TraceMgr_ptr traces = TraceMgr_of(env);
    return TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
  };
  node_ptr f = po;
  while (!Set_IsEmpty(remaining)) {
    const std::vector<size_t> open = open_indexes();
    const int r = ask(f, configs_region(env, configs, open));
    // An answer that is none of the three verdicts asks again.
    if (r != ZELK_SAT_MODEL && r != ZELK_SAT_NO_MODEL && r != ZELK_SAT_NO_MODEL_UP_TO_BOUND) continue;
    if (r != ZELK_SAT_MODEL) {
      for (size_t i : open) settle(i, r);
      break;
    }
    Trace_ptr trace = last_trace();
    Set_t found = Set_MakeEmpty();
    // The trace's real values need not satisfy the assumptions of another
    // configuration: only the configuration its first state fixes is
    // settled by it. Settled by checking the trace, tests/e2e/zelk/
    // param_real.cmd reports the failing configuration n = 3 & p = 3/2 as
    // n = 3 & p = 5/4.
    const int rc = ZelkGetParamRegion_find_region(spec, k, remaining, trace, f, &found, self->reals.empty());
    if (rc != 0) {
      Set_ReleaseSet(found);
      Set_ReleaseSet(remaining);
      Zelk_warning_or_error_message(env, false, "Internal error:\nZelkGetParamRegion failed!\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    if (opt_verbose_level_ge(OptsHandler_of(env), 1)) {
      auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
      if (logger != nullptr) {
        Logger_log(logger, "ParamRefinementChecker: trace %d violates %d of %d remaining configurations\n",
                   Trace_get_id(trace), Set_GiveCardinality(found), (int)open.size());
      }
    }
    node_ptr values_found = self->reals.empty() ? nullptr : real_values(env, shown_name, trace, self->reals);
    bool every = false;
    for (Set_Iterator_t it = Set_GetFirstIter(found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto list = (node_ptr)Set_GetMember(found, it);
      if (list == nullptr) {
        every = true;
        continue;
      }
      auto at = index_of.find(list);
      if (at == index_of.end()) continue;
      out[at->second] = Outcome::Fails;
      found_order->push_back(at->second);
      if (values_found != nullptr) (*witness)[at->second] = values_found;
    }
    if (every) {
      // The empty list: the trace belongs to every remaining configuration.
      for (size_t i : open) {
        if (out[i] == Outcome::Fails) continue;
        out[i] = Outcome::Fails;
        found_order->push_back(i);
        if (values_found != nullptr) (*witness)[i] = values_found;
      }
      Set_ReleaseSet(found);
      break;
    }
    const bool none = Set_IsEmpty(found);
    remaining = Set_Difference(remaining, found);
    Set_ReleaseSet(found);
    if (none) {
      for (size_t i : open) {
        const int r1 = ask(f, config_cube(env, configs[i]));
        settle(i, r1);
        if (r1 == ZELK_SAT_MODEL && !self->reals.empty()) (*witness)[i] = real_values(env, shown_name, last_trace(), self->reals);
      }
      break;
    }
  }
  Set_ReleaseSet(remaining);
  return out;
}

// A progress line of the contract logger at the given verbosity.
void log_route(TarvoEnv_ptr env, int level, const char* fmt, node_ptr component, const std::string& why = "")
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), level)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", "ParamRefinementChecker");
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, component);
  if (!why.empty()) Logger_log(logger, " (%s)", why.c_str());
  Logger_log(logger, "\n");
}

// Whether the formula reads a real parameter of `k`.
bool reads_real_parameter(TarvoEnv_ptr env, ZelkComponent_ptr k, node_ptr f)
{
  if (f == nullptr || node_get_type(f) == TRUEEXP) return false;
  Set_t syms = Set_MakeEmpty();
  ZelkNode_get_symbols_in_expr(f, &syms);
  bool found = false;
  for (Set_Iterator_t it = Set_GetFirstIter(syms); !Set_IsEndIter(it) && !found; it = Set_GetNextIter(it)) {
    node_ptr n = norm(env, ZelkNode_remove_nil_context_from_expr(env, (node_ptr)Set_GetMember(syms, it)));
    if (node_get_type(n) != ATOM || !ZelkComponent_is_symbol_declared(k, n) || !ZelkComponent_is_symbol_parameter(k, n)) {
      continue;
    }
    SymbType_ptr t = ZelkComponent_get_symbol_type(k, n, nullptr);
    found = t != nullptr && SymbType_is_real(t);
  }
  Set_ReleaseSet(syms);
  return found;
}

// The atoms of a formula replaced (not the names right of a dot).
node_ptr replace_atoms(NodeMgr_ptr nodes, node_ptr e, const std::map<node_ptr, node_ptr>& by)
{
  if (e == nullptr) return nullptr;
  const int t = node_get_type(e);
  if (t == ATOM) {
    auto it = by.find(NodeMgr_find_atom(nodes, e));
    return it == by.end() ? e : it->second;
  }
  if (t == NUMBER || node_is_leaf(e)) return e;
  if (t == DOT) return NodeMgr_find_node(nodes, DOT, replace_atoms(nodes, car(e), by), cdr(e));
  return NodeMgr_find_node(nodes, t, replace_atoms(nodes, car(e), by), replace_atoms(nodes, cdr(e), by));
}

// The parameter assumptions below `k` (at any depth) that read real
// parameters, in the names of `k`: an instance's assumption with each of
// its parameters replaced by what the plain connection of its parent that
// sets it gives, down to `k`'s own parameters; TRUE when there are none.
// False when such an assumption reads a parameter that no plain connection
// sets (its values would be chosen below, unseen by the problem), or lies
// below an array of sub-components or a guarded SUB.
bool deep_real_assumption(ParamRefinementChecker_ptr self, ZelkComponent_ptr k, node_ptr* out, int depth,
                          ZelkSpec_ptr in = nullptr)
{
  ZelkSpec_ptr spec = in != nullptr ? in : self->spec;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr truth = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  *out = truth;
  if (depth > 32) return false;
  // What the plain connections of `k` give to its instances' parameters.
  std::map<node_ptr, node_ptr> sets;
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto conn = (node_ptr)Oiter_element(it);
    sets[norm(env, ZelkNode_remove_nil_context_from_expr(env, car(conn)))] =
        norm(env, ZelkNode_remove_nil_context_from_expr(env, cdr(conn)));
  }
  auto assumption_of = [&](ZelkComponent_ptr u, node_ptr* a) {
    node_ptr below = nullptr;
    if (!deep_real_assumption(self, u, &below, depth + 1, spec)) return false;
    node_ptr own = ZelkComponent_get_joined_parameter_assumptions(u);
    own = own != nullptr ? norm(env, ZelkNode_remove_nil_context_from_expr(env, own)) : truth;
    if (!reads_real_parameter(env, u, own)) own = truth;
    *a = node_get_type(own) == TRUEEXP ? below
         : node_get_type(below) == TRUEEXP ? own
                                           : NodeMgr_find_node(nodes, AND, own, below);
    return true;
  };
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = ZelkComponent_get_param_sub_name(k, (node_ptr)Oiter_element(it));
    ZelkComponent_ptr u = ZelkSpec_get_component(spec, ZelkComponent_get_param_sub_type(k, name));
    node_ptr a = nullptr;
    if (u == nullptr || !assumption_of(u, &a)) return false;
    if (node_get_type(a) != TRUEEXP) return false;
  }
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr u = ZelkSpec_get_component(spec, cdr(sub));
    node_ptr a = nullptr;
    if (u == nullptr || !assumption_of(u, &a)) return false;
    if (node_get_type(a) == TRUEEXP) continue;
    node_ptr inst = norm(env, ZelkNode_remove_nil_context_from_expr(env, car(sub)));
    Set_t syms = Set_MakeEmpty();
    ZelkNode_get_symbols_in_expr(a, &syms);
    std::map<node_ptr, node_ptr> by;
    bool ok = true;
    bool unset = false;
    bool only_reals = true;
    for (Set_Iterator_t s = Set_GetFirstIter(syms); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
      node_ptr n = norm(env, ZelkNode_remove_nil_context_from_expr(env, (node_ptr)Set_GetMember(syms, s)));
      if (node_get_type(n) != ATOM) {
        ok = false;
        continue;
      }
      if (!ZelkComponent_is_symbol_declared(u, n) || !ZelkComponent_is_symbol_parameter(u, n)) continue;
      SymbType_ptr type = ZelkComponent_get_symbol_type(u, n, nullptr);
      only_reals = only_reals && type != nullptr && SymbType_is_real(type);
      auto set = sets.find(norm(env, NodeMgr_find_node(nodes, DOT, inst, n)));
      if (set == sets.end()) {
        unset = true;
        continue;
      }
      by[n] = set->second;
    }
    Set_ReleaseSet(syms);
    if (!ok) return false;
    if (unset) {
      // Real values that nothing above sets are chosen below, unseen by the
      // problem: only whether some satisfy the assumption matters. An
      // assumption that also reads values set from above (or integer
      // parameters, whose values the configurations give) cannot be placed.
      if (!by.empty() || !only_reals) return false;
      StreamMgr_ptr streams = StreamMgr_of(env);
      FILE* detached = StreamMgr_reset_output_stream(streams);
      int r = 0;
      const bool asked = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        r = ZelkSat_check_satisfiability(spec, u, a, self->algorithm, ZELK_SAT_INTERFACE_PROBLEM);
      });
      if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
      if (!asked) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      if (r == ZELK_SAT_NO_MODEL) {
        // No values at all: the component has no admissible assignment
        // (reported by the caller, whose error stream may be detached).
        self->no_real_values = true;
        return false;
      }
      continue;
    }
    node_ptr mine = norm(env, replace_atoms(nodes, a, by));
    *out = node_get_type(*out) == TRUEEXP ? mine : NodeMgr_find_node(nodes, AND, *out, mine);
  }
  return true;
}

ZelkComponent_ptr prepared_component(ParamRefinementChecker_ptr self, ZelkComponent_ptr c);

// The parameter assumptions that read the real parameters of `c` in its
// refinement problem: those of `c` and of its direct sub-components (under
// their instance names; for an element of an array of sub-components that
// the preparation declared in the component, only where the element
// exists), none without real parameters. False when a real parameter
// belongs to an instance whose assumption cannot be placed (an array with
// no element declared, a guarded SUB).
bool set_real_assumption(ParamRefinementChecker_ptr self, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  self->real_assumption = nullptr;
  if (self->reals.empty()) return true;
  // Every instance with a real parameter, also one that a connection sets
  // (its assumption still restricts the value it gets).
  auto has_real = [&](ZelkComponent_ptr k) {
    for (Oiter it = Olist_first(k->parameter_decls); !Oiter_is_end(it); it = Oiter_next(it)) {
      SymbType_ptr t = ZelkComponent_get_symbol_type(k, norm(env, car((node_ptr)Oiter_element(it))), nullptr);
      if (t != nullptr && SymbType_is_real(t)) return true;
    }
    return false;
  };
  std::set<node_ptr> owners;
  std::set<node_ptr> element_bases;
  for (node_ptr n : self->reals) {
    if (!in_problem(env, n)) continue;
    node_ptr path = node_get_type(n) == DOT ? norm(env, car(n)) : nullptr;
    if (path != nullptr && node_get_type(path) == ARRAY) {
      element_bases.insert(norm(env, car(path)));
      continue;
    }
    owners.insert(path);
  }
  if (has_real(c)) owners.insert(nullptr);
  // The assumptions below the direct sub-components, in their names (the
  // problem has no parameters further down).
  std::map<ZelkComponent_ptr, node_ptr> deep;
  for (node_ptr name : sub_types(env, c)) {
    ZelkComponent_ptr t = ZelkSpec_get_component(self->spec, name);
    if (t == nullptr) continue;
    node_ptr d = nullptr;
    if (!deep_real_assumption(self, t, &d, 1)) return false;
    if (node_get_type(d) != TRUEEXP) deep[t] = d;
  }
  // The joined assumption of a direct sub-component type with those below it.
  auto assumption_of = [&](ZelkComponent_ptr t) {
    node_ptr a = ZelkComponent_get_joined_parameter_assumptions(t);
    auto it = deep.find(t);
    if (it == deep.end()) return a;
    return a == nullptr || node_get_type(a) == TRUEEXP ? it->second : NodeMgr_find_node(nodes, AND, a, it->second);
  };
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr t = ZelkSpec_get_component(self->spec, cdr(sub));
    if (t != nullptr && (has_real(t) || deep.count(t) != 0)) {
      owners.insert(norm(env, ZelkNode_remove_nil_context_from_expr(env, car(sub))));
    }
  }
  // Arrays of sub-components: the assumption of every element the
  // preparation declared, for the configurations that have it.
  std::vector<node_ptr> elements;
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = ZelkComponent_get_param_sub_name(c, (node_ptr)Oiter_element(it));
    ZelkComponent_ptr t = ZelkSpec_get_component(self->spec, ZelkComponent_get_param_sub_type(c, name));
    if (t == nullptr || (!has_real(t) && deep.count(t) == 0)) continue;
    // A guarded instance's assumption holds where its guard does.
    node_ptr guard = ZelkComponent_get_param_subcomp_guard(c, name);
    if (guard != nullptr && node_get_type(guard) == TRUEEXP) guard = nullptr;
    if (guard != nullptr) guard = norm(env, ZelkNode_remove_nil_context_from_expr(env, guard));
    node_ptr size = ZelkComponent_get_sub_array_size_node(c, name);
    if (size == nullptr) {
      if (guard == nullptr) return false;
      node_ptr inst = norm(env, ZelkNode_remove_nil_context_from_expr(env, name));
      for (auto it = owners.begin(); it != owners.end();) {
        if (*it != nullptr && norm(env, ZelkNode_remove_nil_context_from_expr(env, *it)) == inst) {
          it = owners.erase(it);
        } else {
          ++it;
        }
      }
      node_ptr a = assumption_of(t);
      if (a == nullptr || node_get_type(a) == TRUEEXP) continue;
      node_ptr own = norm(env, ZelkNode_remove_nil_context_from_expr(env, ZelkNode_contextualize_expr(env, a, inst, nullptr)));
      elements.push_back(NodeMgr_find_node(nodes, IMPLIES, guard, own));
      continue;
    }
    node_ptr base = norm(env, ZelkNode_remove_nil_context_from_expr(env, name));
    element_bases.erase(base);
    node_ptr a = assumption_of(t);
    if (a == nullptr || node_get_type(a) == TRUEEXP) continue;
    bool any = false;
    ZelkComponent_ptr declared = prepared_component(self, c);
    for (Oiter e = Olist_first(ZelkComponent_get_sub_list(declared)); !Oiter_is_end(e); e = Oiter_next(e)) {
      node_ptr inst = norm(env, ZelkNode_remove_nil_context_from_expr(env, car((node_ptr)Oiter_element(e))));
      if (node_get_type(inst) != ARRAY || norm(env, car(inst)) != base || node_get_type(cdr(inst)) != NUMBER) continue;
      node_ptr own = norm(env, ZelkNode_remove_nil_context_from_expr(env, ZelkNode_contextualize_expr(env, a, inst, nullptr)));
      node_ptr exists = NodeMgr_find_node(nodes, LT, cdr(inst), norm(env, ZelkNode_remove_nil_context_from_expr(env, size)));
      if (guard != nullptr) exists = NodeMgr_find_node(nodes, AND, guard, exists);
      elements.push_back(NodeMgr_find_node(nodes, IMPLIES, exists, own));
      any = true;
    }
    if (!any) return false;
  }
  if (!element_bases.empty()) return false;
  for (node_ptr path : owners) {
    ZelkComponent_ptr owner = c;
    if (path != nullptr) {
      if (node_get_type(path) != ATOM && !(node_get_type(path) == DOT && car(path) == nullptr)) return false;
      node_ptr type = ZelkComponent_get_sub_type_name(c, path);
      if (type == nullptr && node_get_type(path) == ATOM) {
        type = ZelkComponent_get_sub_type_name(c, NodeMgr_find_node(nodes, DOT, nullptr, path));
      }
      owner = type != nullptr ? ZelkSpec_get_component(self->spec, type) : nullptr;
      if (owner == nullptr) return false;
    }
    node_ptr a = owner == c ? ZelkComponent_get_joined_parameter_assumptions(owner) : assumption_of(owner);
    if (a == nullptr) continue;
    if (path != nullptr) a = ZelkNode_contextualize_expr(env, a, path, nullptr);
    a = norm(env, ZelkNode_remove_nil_context_from_expr(env, a));
    if (node_get_type(a) == TRUEEXP) continue;
    self->real_assumption = self->real_assumption == nullptr ? a : NodeMgr_find_node(nodes, AND, self->real_assumption, a);
  }
  for (node_ptr a : elements) {
    self->real_assumption = self->real_assumption == nullptr ? a : NodeMgr_find_node(nodes, AND, self->real_assumption, a);
  }
  return true;
}

// Drops the configurations for which no real values satisfy the
// assumptions of the real parameters (proved by the engine; a bounded
// answer keeps the configuration); none left is the error of a component
// without admissible assignments.
void drop_inadmissible(ParamRefinementChecker_ptr self, ZelkSpec_ptr spec, ZelkComponent_ptr k, ZelkComponent_ptr c,
                       std::vector<ZelkAssignment>* configs)
{
  if (self->real_assumption == nullptr) return;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<ZelkAssignment> kept;
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  const int saved_bound = get_bmc_pb_length(OptsHandler_of(env));
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { quietly(env, [&] {
    if (self->bound >= 0) set_bmc_pb_length(OptsHandler_of(env), self->bound);
    for (const ZelkAssignment& a : *configs) {
      node_ptr f = NodeMgr_find_node(nodes, AND, self->real_assumption, config_cube(env, a));
      const int v = ZelkSat_check_satisfiability(spec, k, f, self->algorithm, ZELK_SAT_REFINEMENT_PROBLEM);
      if (v != ZELK_SAT_NO_MODEL) kept.push_back(a);
    }
  }); });
  set_bmc_pb_length(OptsHandler_of(env), saved_bound);
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (kept.empty()) {
    ZelkSpec_destroy(spec);
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  configs->swap(kept);
}

/* ------------------------------------------ the largest-size instance */

// The configurations as maps from normalised names (without empty
// contexts) to values.
std::vector<ZelkParamValues> config_values(TarvoEnv_ptr env, const std::vector<ZelkAssignment>& configs)
{
  std::vector<ZelkParamValues> out;
  for (const ZelkAssignment& a : configs) {
    ZelkParamValues m;
    for (const auto& [n, v] : a) m[norm(env, ZelkNode_remove_nil_context_from_expr(env, n))] = norm(env, v);
    out.push_back(std::move(m));
  }
  return out;
}

// Every configuration of `c` instantiated and compiled (its real
// parameters, which have no value, stay parameters); the first that is not
// well formed stops the command with the errors of its compilation.
void check_well_formed(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const std::vector<ZelkAssignment>& configs)
{
  TarvoEnv_ptr env = self->env;
  ZelkSpec_ptr rooted = rooted_copy(self, c);
  auto compiles = [&](const ZelkAssignment& a) {
    ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(rooted),
        ZelkParamFileHandler_create_from_cons(env, as_list(env, a)));
    const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      quietly(env, [&] {
        ZelkInstantiator_preprocess_arch_parameters(inst);
        ZelkInstantiator_instantiate(inst);
        // Real parameters keep no value.
        if (self->reals.empty()) ZelkInstantiator_check_param_instantiations(inst);
      });
    });
    ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(inst);
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkInstantiator_destroy(inst);
    ZelkSpec_ptr plain = nullptr;
    if (done) {
      ErrorMgr_protect(ErrorMgr_of(env), [&] {
        if (!self->reals.empty()) value_assumptions(env, spec);
        plain = self->reals.empty() ? reread(env, spec) : reread_with_parameters(env, spec);
      });
    }
    ZelkSpec_destroy(spec);
    if (plain == nullptr) return false;
    ZelkSpec_destroy(plain);
    return true;
  };
  // The messages of the configurations that compile (such as the
  // components an instance leaves out) are not shown; those of the first
  // that does not are.
  StreamMgr_ptr streams = StreamMgr_of(env);
  bool ok = true;
  for (const ZelkAssignment& a : configs) {
    FILE* errors = silence_errors(streams);
    const bool fine = compiles(a);
    StreamMgr_set_error_stream(streams, errors);
    if (!fine) {
      compiles(a);
      ok = false;
      break;
    }
  }
  ZelkSpec_destroy(rooted);
  if (!ok) {
    Zelk_warning_or_error_message(env, false, "Error: unable to instantiate component '%N' for its parameter values\n",
                                  ZelkComponent_get_name(c));
  }
}

// The guarded SUBs of the system of `rooted`, and the guarded ports of it
// and of its sub-component types, made unguarded: the largest-size instance
// holds them all (the obligations read them under their guards).
void include_guarded_items(TarvoEnv_ptr env, ZelkSpec_ptr rooted)
{
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkComponent_ptr sys = ZelkSpec_get_system(rooted);
  Olist_ptr subs = Olist_create();
  hash_ptr by_name = new_assoc();
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    node_ptr e = cdr(d) == nullptr ? d : NodeMgr_new_lined_node(nodes, ZELK_PARAM_SUB, car(d), nullptr, node_get_lineno(d));
    Olist_append(subs, e);
    insert_assoc(by_name, ZelkComponent_get_param_sub_name(sys, e), e);
  }
  ZelkComponent_set_param_sub_list(sys, subs);
  ZelkComponent_set_param_sub_assoc(sys, by_name);
  // The parameters of guarded instances must get their values (which size
  // the instance) also where the largest values leave the guards of the
  // connections that set them false.
  for (Oiter it = Olist_first(ZelkComponent_get_param_connections(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ParamZelkConnection_ptr)Oiter_element(it);
    if (k->guard == nullptr) continue;
    node_ptr pair = NodeMgr_find_node(nodes, CONS, k->lhs, k->rhs);
    if (ZelkParamRefinement_is_parameter_connection(rooted, sys, pair)) k->guard = nullptr;
  }
  std::vector<ZelkComponent_ptr> types{sys};
  for (node_ptr t : sub_types(env, sys)) {
    ZelkComponent_ptr k = ZelkSpec_get_component(rooted, t);
    if (k != nullptr && k != sys) types.push_back(k);
  }
  for (ZelkComponent_ptr k : types) {
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pp = (node_ptr)Oiter_element(it);
      if (cdr(pp) == nullptr) continue;
      node_ptr e = NodeMgr_new_lined_node(nodes, ZELK_PARAM_PORT, car(pp), nullptr, node_get_lineno(pp));
      Oiter_set_element(it, e);
      for (auto& [name, v] : entries(ZelkComponent_get_param_port_assoc(k))) {
        if ((node_ptr)v == pp) insert_assoc(ZelkComponent_get_param_port_assoc(k), (node_ptr)name, e);
      }
    }
  }
}

// The ranges of the parametric-range ports of `rooted` replaced by the
// numeric ranges given (the array levels above them kept).
// The bounds map of a set of assignments: the names they give a value, and
// for each one given numbers its smallest and largest value.
void parameter_bounds(TarvoEnv_ptr env, const std::vector<ZelkAssignment>& configs, std::vector<node_ptr>* names,
                      std::vector<ParamRefinementBound>* bounds);
// The bounds map over `configs`, as the preparation makes it.
ZelkParamBoundsMap bounds_of(TarvoEnv_ptr env, const std::vector<ZelkAssignment>& configs)
{
  std::vector<node_ptr> names;
  ZelkParamBoundsMap out;
  parameter_bounds(env, configs, &names, &out);
  return out;
}

void widen_ranges(TarvoEnv_ptr env, ZelkSpec_ptr rooted, const std::vector<ZelkParamRangeWidening>& widen)
{
  NodeMgr_ptr nodes = nodes_of(env);
  auto num = [&](long v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); };
  std::function<node_ptr(node_ptr, node_ptr)> retype = [&](node_ptr type, node_ptr range) -> node_ptr {
    if (type == nullptr) return type;
    const int t = node_get_type(type);
    if (t == NON_CONTINUOUS) return NodeMgr_find_node(nodes, t, retype(car(type), range), nullptr);
    if (t == ARRAY_TYPE) return NodeMgr_find_node(nodes, t, car(type), retype(cdr(type), range));
    return t == TWODOTS ? range : type;
  };
  for (const ZelkParamRangeWidening& w : widen) {
    ZelkComponent_ptr k = ZelkSpec_get_component(rooted, w.type);
    if (k == nullptr) continue;
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pp = (node_ptr)Oiter_element(it);
      node_ptr port = car(pp);
      const bool directed = node_get_type(port) == ZELK_DIRECTED_PORT;
      node_ptr decl = directed ? cdr(port) : port;
      if (NodeMgr_find_atom(nodes, car(decl)) != w.port) continue;
      node_ptr range = NodeMgr_find_node(nodes, TWODOTS, num(w.lo), num(w.hi));
      node_ptr nd = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), retype(cdr(decl), range),
                                           node_get_lineno(decl));
      node_ptr np = directed ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), nd, node_get_lineno(port))
                             : nd;
      node_ptr e = NodeMgr_new_lined_node(nodes, ZELK_PARAM_PORT, np, cdr(pp), node_get_lineno(pp));
      Oiter_set_element(it, e);
      for (auto& [name, v] : entries(ZelkComponent_get_param_port_assoc(k))) {
        if ((node_ptr)v == pp) insert_assoc(ZelkComponent_get_param_port_assoc(k), (node_ptr)name, e);
      }
    }
  }
}

// The levels of the port arrays of the sub-component types of `rooted`
// given the largest last index any instance has in any configuration
// (elements from the level's numeric lower end to it).
void widen_sizes(TarvoEnv_ptr env, ZelkSpec_ptr rooted, const std::vector<ZelkParamSizeWidening>& sizes)
{
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkComponent_ptr sys = ZelkSpec_get_system(rooted);
  std::function<node_ptr(node_ptr, const ZelkParamSizeWidening&, size_t)> widest =
      [&](node_ptr type, const ZelkParamSizeWidening& w, size_t level) -> node_ptr {
    if (type == nullptr) return type;
    if (node_get_type(type) == NON_CONTINUOUS) {
      node_ptr inner = widest(car(type), w, level);
      return inner == car(type) ? type : NodeMgr_find_node(nodes, NON_CONTINUOUS, inner, nullptr);
    }
    if (node_get_type(type) != ARRAY_TYPE || level >= w.last.size()) return type;
    node_ptr inner = widest(cdr(type), w, level + 1);
    node_ptr range = car(type);
    // From the smallest first index any instance has to the largest last.
    const bool has_first = level < w.first.size() && w.first[level] <= w.last[level];
    if (range != nullptr && node_get_type(range) == TWODOTS && car(range) != nullptr &&
        ((node_get_type(car(range)) == NUMBER && w.last[level] >= node_get_int(car(range))) ||
         (node_get_type(car(range)) != NUMBER && has_first))) {
      node_ptr lo = car(range);
      if (has_first && (node_get_type(lo) != NUMBER || w.first[level] < node_get_int(lo))) {
        lo = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)w.first[level]), nullptr);
      }
      range = NodeMgr_new_lined_node(nodes, TWODOTS, lo,
                                     NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)w.last[level]), nullptr),
                                     node_get_lineno(range));
    }
    if (range == car(type) && inner == cdr(type)) return type;
    return NodeMgr_new_lined_node(nodes, ARRAY_TYPE, range, inner, node_get_lineno(type));
  };
  for (const ZelkParamSizeWidening& w : sizes) {
    ZelkComponent_ptr k = ZelkSpec_get_component(rooted, w.type);
    if (k == nullptr || k == sys) continue;
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pp = (node_ptr)Oiter_element(it);
      node_ptr port = car(pp);
      const bool directed = node_get_type(port) == ZELK_DIRECTED_PORT;
      node_ptr decl = directed ? cdr(port) : port;
      if (NodeMgr_find_atom(nodes, car(decl)) != w.port) continue;
      node_ptr nt = widest(cdr(decl), w, 0);
      if (nt == cdr(decl)) continue;
      node_ptr nd = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), nt, node_get_lineno(decl));
      node_ptr np = directed ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), nd, node_get_lineno(port))
                             : nd;
      node_ptr e = NodeMgr_new_lined_node(nodes, ZELK_PARAM_PORT, np, cdr(pp), node_get_lineno(pp));
      Oiter_set_element(it, e);
      for (auto& [name, v] : entries(ZelkComponent_get_param_port_assoc(k))) {
        if ((node_ptr)v == pp) insert_assoc(ZelkComponent_get_param_port_assoc(k), (node_ptr)name, e);
      }
    }
  }
}

// The arrays of sub-components of the system of `rooted`, and the levels of
// its port arrays, given the largest size any configuration gives them,
// also where the largest parameter values do not (a size 4 - n).
void largest_arrays(ParamRefinementChecker_ptr self, ZelkSpec_ptr rooted, const std::vector<ZelkAssignment>& configs)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkComponent_ptr sys = ZelkSpec_get_system(rooted);
  ZelkParamObligations over{rooted, sys, nullptr, config_values(env, configs), {}, nullptr};
  over.bounds = bounds_of(env, configs);
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    node_ptr part = car(d);
    if (node_get_type(part) != ZELK_SUB_ARRAY) continue;
    node_ptr array_type = cdr(part);
    node_ptr size = cdr(car(array_type));
    if (size == nullptr || node_get_type(size) == NUMBER) continue;
    long largest = 0;
    try {
      largest = ZelkParamRefinement_resolve_bounds_with_assoc(over, size, 1);
    } catch (const ZelkParamRefinementUnsupported&) {
      continue;  // left to the checks of the sizes
    }
    node_ptr number = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)largest), nullptr);
    node_ptr range = NodeMgr_new_lined_node(nodes, node_get_type(car(array_type)), car(car(array_type)), number,
                                            node_get_lineno(car(array_type)));
    node_ptr type = NodeMgr_new_lined_node(nodes, node_get_type(array_type), range, cdr(array_type),
                                           node_get_lineno(array_type));
    node_ptr e = NodeMgr_new_lined_node(nodes, ZELK_PARAM_SUB,
                                        NodeMgr_new_lined_node(nodes, ZELK_SUB_ARRAY, car(part), type, node_get_lineno(part)),
                                        cdr(d), node_get_lineno(d));
    Oiter_set_element(it, e);
    insert_assoc(ZelkComponent_get_param_sub_assoc(sys), ZelkComponent_get_param_sub_name(sys, e), e);
  }
  // The levels of the system's port arrays written with a size (array(4 - n),
  // elements 0 .. size - 1): their largest sizes, written as the ranges of
  // their elements.
  std::function<node_ptr(node_ptr)> widest = [&](node_ptr type) -> node_ptr {
    if (type == nullptr) return type;
    if (node_get_type(type) == NON_CONTINUOUS) {
      node_ptr inner = widest(car(type));
      return inner == car(type) ? type : NodeMgr_find_node(nodes, NON_CONTINUOUS, inner, nullptr);
    }
    if (node_get_type(type) != ARRAY_TYPE || car(type) == nullptr || node_get_type(car(type)) != TWODOTS) return type;
    node_ptr inner = widest(cdr(type));
    node_ptr range = car(type);
    node_ptr lo = car(range);
    node_ptr size = cdr(range);
    // A lower end that reads parameters: the smallest any configuration
    // gives it, so that every configuration's elements are declared.
    if (lo != nullptr && node_get_type(lo) != NUMBER && size != nullptr) {
      try {
        const long smallest = ZelkParamRefinement_resolve_bounds_with_assoc(over, lo, 0);
        range = NodeMgr_new_lined_node(nodes, TWODOTS, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)smallest), nullptr),
                                       size, node_get_lineno(range));
      } catch (const ZelkParamRefinementUnsupported&) {
        // Left to the checks of the sizes.
      }
    }
    if (lo != nullptr && node_get_type(lo) == NUMBER && node_get_int(lo) == 0 && size != nullptr &&
        node_get_type(size) != NUMBER) {
      try {
        const long largest = ZelkParamRefinement_resolve_bounds_with_assoc(over, size, 1);
        if (largest >= 1) {
          range = NodeMgr_new_lined_node(nodes, TWODOTS, lo,
                                         NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)largest - 1), nullptr),
                                         node_get_lineno(range));
        }
      } catch (const ZelkParamRefinementUnsupported&) {
        // Left to the checks of the sizes.
      }
    }
    if (range == car(type) && inner == cdr(type)) return type;
    return NodeMgr_new_lined_node(nodes, ARRAY_TYPE, range, inner, node_get_lineno(type));
  };
  for (Oiter it = Olist_first(ZelkComponent_get_param_ports(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto pp = (node_ptr)Oiter_element(it);
    node_ptr port = car(pp);
    const bool directed = node_get_type(port) == ZELK_DIRECTED_PORT;
    node_ptr decl = directed ? cdr(port) : port;
    node_ptr nt = widest(cdr(decl));
    if (nt == cdr(decl)) continue;
    node_ptr nd = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), nt, node_get_lineno(decl));
    node_ptr np = directed ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), nd, node_get_lineno(port)) : nd;
    node_ptr e = NodeMgr_new_lined_node(nodes, ZELK_PARAM_PORT, np, cdr(pp), node_get_lineno(pp));
    Oiter_set_element(it, e);
    for (auto& [name, v] : entries(ZelkComponent_get_param_port_assoc(sys))) {
      if ((node_ptr)v == pp) insert_assoc(ZelkComponent_get_param_port_assoc(sys), (node_ptr)name, e);
    }
  }
}

// The behaviour variables of the system of `rooted` whose types read
// parameters declared with the type that holds every configuration's.
void widen_variables_of(ParamRefinementChecker_ptr self, ZelkSpec_ptr rooted, ZelkComponent_ptr sys,
                        const std::vector<ZelkAssignment>& configs)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  if (!ZelkComponent_has_behaviour(sys)) return;
  ZelkParamObligations over{rooted, sys, nullptr, config_values(env, configs), {}, nullptr};
  over.bounds = bounds_of(env, configs);
  const std::vector<ZelkParamVariableType> ranges = ZelkParamRefinement_variable_types(over);
  if (ranges.empty()) return;
  HrcNode_ptr behaviour = ZelkComponent_get_behaviour(sys);
  Olist_ptr vars = Olist_create();
  for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto entry = (node_ptr)Oiter_element(it);
    if (entry == nullptr) {
      Olist_append(vars, entry);
      continue;
    }
    node_ptr type = cdr(entry);
    for (const ZelkParamVariableType& r : ranges) {
      if (NodeMgr_find_atom(nodes, car(entry)) != r.name) continue;
      type = r.type;
      insert_assoc(ZelkComponent_get_simple_symb_table(sys), norm(env, car(entry)), type);
    }
    // New cells: the replaced list's cells are freed.
    Olist_append(vars, NodeMgr_cons(nodes, car(entry), type));
  }
  HrcNode_replace_state_variables(behaviour, vars);
}
void widen_variables(ParamRefinementChecker_ptr self, ZelkSpec_ptr rooted, const std::vector<ZelkAssignment>& configs)
{
  widen_variables_of(self, rooted, ZelkSpec_get_system(rooted), configs);
}

// Whether the expression has a word constant, extension or resizing whose
// width reads an identifier (a parameter), or a bit selection whose
// positions do.
bool reads_parametric_width(node_ptr e)
{
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM || node_get_type(e) == NUMBER) return false;
  const int t = node_get_type(e);
  if ((t == UWCONST || t == SWCONST || t == EXTEND || t == WRESIZE || t == BIT_SELECTION) &&
      ZelkNode_contains_node_types(cdr(e), 2, ATOM, DOT)) {
    return true;
  }
  return reads_parametric_width(car(e)) || reads_parametric_width(cdr(e));
}

// The expression with every parameter of the assignment replaced by its
// value.
node_ptr with_values(TarvoEnv_ptr env, node_ptr e, const ZelkAssignment& values)
{
  if (e == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  if (node_get_type(e) == ATOM) {
    node_ptr a = NodeMgr_find_atom(nodes, e);
    for (const auto& [n, v] : values) {
      if (norm(env, n) == a) return v;
    }
    return a;
  }
  if (node_is_leaf(e) || node_get_type(e) == NUMBER) return e;
  if (node_get_type(e) == DOT) return e;
  return NodeMgr_find_node(nodes, node_get_type(e), with_values(env, car(e), values), with_values(env, cdr(e), values));
}

// The connection `k`, whose right side reads a word width or bit positions
// over parameters, with constant widths. Over a word variable whose width
// reads a parameter (declared with the largest width in the instance) it
// takes the largest values: the obligations read that connection for each
// configuration over the largest width. Otherwise the right side is the
// if-then-else over the values the configurations give the parameters it
// reads, each branch the right side under those values, the test of the
// last one outermost. With every parameter at its largest value,
// z := w[n - 1:n - 1] = 0ud1_1 & n > 1 over a word w of a fixed width
// would read w[2:2] and 3 > 1 at n = 1, and z := toint(uwconst(n, n)) = n
// & n > 1 would hold at n = 1, where the instantiated z is FALSE.
node_ptr by_configuration(TarvoEnv_ptr env, ZelkComponent_ptr c, node_ptr k,
                          const std::vector<ZelkAssignment>& configs, const ZelkAssignment& largest)
{
  if (ZelkParamRefinement_reads_parametric_word(c, cdr(k))) return with_values(env, k, largest);
  NodeMgr_ptr nodes = nodes_of(env);
  // The parameters the right side reads, in the order of the largest
  // values.
  std::set<node_ptr> read;
  std::function<void(node_ptr)> walk = [&](node_ptr e) {
    if (e == nullptr) return;
    const int t = node_get_type(e);
    if (t == ATOM) {
      read.insert(NodeMgr_find_atom(nodes, e));
      return;
    }
    if (t == DOT || t == NUMBER || node_is_leaf(e)) return;
    walk(car(e));
    walk(cdr(e));
  };
  walk(cdr(k));
  std::vector<node_ptr> params;
  for (const auto& [n, v] : largest) {
    node_ptr name = norm(env, n);
    if (node_get_type(name) == ATOM && read.count(name) != 0) params.push_back(name);
  }
  // The distinct values the configurations give them, in order.
  std::vector<ZelkAssignment> cases;
  for (const ZelkAssignment& a : configs) {
    ZelkAssignment values;
    for (node_ptr p : params) {
      node_ptr value = nullptr;
      for (const auto& [n, v] : a) {
        if (norm(env, n) == p) value = norm(env, v);
      }
      if (value == nullptr) {
        for (const auto& [n, v] : largest) {
          if (norm(env, n) == p) value = v;
        }
      }
      values.emplace_back(p, value);
    }
    if (std::find(cases.begin(), cases.end(), values) == cases.end()) cases.push_back(values);
  }
  if (cases.empty()) return with_values(env, k, largest);
  // Each branch folded where its words are constants (0ud1_0 - 0ud1_1 left
  // as it is stops the check of a formula on a trace).
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr rhs = nullptr;
  for (const ZelkAssignment& values : cases) {
    node_ptr branch = ExprMgr_simplify(exprs, ZelkComponent_get_symb_table(c), with_values(env, cdr(k), values));
    if (rhs == nullptr) {
      rhs = branch;
      continue;
    }
    node_ptr test = nullptr;
    for (const auto& [p, v] : values) {
      node_ptr eq = NodeMgr_find_node(nodes, EQUAL, p, v);
      test = test == nullptr ? eq : NodeMgr_find_node(nodes, AND, test, eq);
    }
    if (test == nullptr) break;  // no parameter read: one case
    rhs = NodeMgr_find_node(nodes, IFTHENELSE, NodeMgr_find_node(nodes, COLON, test, branch), rhs);
  }
  return NodeMgr_find_node(nodes, node_get_type(k), car(k), rhs);
}

// The component's largest-size instance, compiled: the specification rooted
// at `c` instantiated with the largest value every numeric parameter takes
// in an admissible configuration (any value for the others), so that every
// array of sub-components and every parametric port has its largest size;
// then the parameters are declared again (they stay frozen variables) and
// the component keeps only its plain connections that no parameter indexes
// (the parametric ones enter the obligations). Null after an error.
ZelkSpec_ptr largest_instance(ParamRefinementChecker_ptr self, ZelkComponent_ptr c,
                              const std::vector<ZelkAssignment>& configs, ZelkAssignment* values,
                              const std::vector<ZelkParamRangeWidening>* widen,
                              const std::vector<ZelkParamSizeWidening>* sizes = nullptr)
{
  TarvoEnv_ptr env = self->env;
  ZelkAssignment& largest = *values;
  largest.clear();
  std::map<node_ptr, size_t> at;
  for (const ZelkAssignment& a : configs) {
    for (const auto& [n, v] : a) {
      node_ptr key = norm(env, n);
      node_ptr value = norm(env, v);
      auto it = at.find(key);
      if (it == at.end()) {
        at[key] = largest.size();
        largest.emplace_back(n, value);
        continue;
      }
      node_ptr& cur = largest[it->second].second;
      if (node_get_type(value) == NUMBER && node_get_type(cur) == NUMBER && node_get_int(value) > node_get_int(cur)) {
        cur = value;
      }
    }
  }
  // The prepared component: its numeric parameters at the largest value of
  // its bounds.
  auto prepared = self->prepared_of.find(norm(env, ZelkComponent_get_name(c)));
  if (prepared != self->prepared_of.end() && prepared->second.assignments == configs) {
    for (auto& [n, v] : largest) {
      node_ptr name = norm(env, ZelkNode_remove_nil_context_from_expr(env, n));
      for (const ParamRefinementBound& b : prepared->second.bounds) {
        if (b.name == name) v = b.largest;
      }
    }
  }
  ZelkSpec_ptr rooted = rooted_copy(self, c);
  include_guarded_items(env, rooted);
  // A widening may turn every size a parameter gave into a number, so that
  // the parameter no longer shapes the copy; it stays an architecture
  // parameter there, and so do those of the parents that set it through
  // connections (an index such as s.r[(n - 1) * m] still reads m).
  Set_t shaping = widen != nullptr || sizes != nullptr ? ArchParameterCollector_collect(rooted) : nullptr;
  if (widen != nullptr) widen_ranges(env, rooted, *widen);
  if (sizes != nullptr) widen_sizes(env, rooted, *sizes);
  largest_arrays(self, rooted, configs);
  widen_variables(self, rooted, configs);
  ZelkSpec_ptr spec = nullptr;
  ZelkSpec_ptr out = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    quietly(env, [&] {
      ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(rooted),
          ZelkParamFileHandler_create_from_cons(env, as_list(env, largest)));
      const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        ZelkInstantiator_preprocess_arch_parameters(inst);
        if (shaping != nullptr) {
          ZelkArchParamHandler_add_arch_parameters_from_collector(inst, shaping);
          ZelkArchParamHandler_recognize_arch_parameters(inst);
        }
        ZelkInstantiator_instantiate(inst);
      });
      spec = ZelkInstantiator_get_zelk_spec(inst);
      ZelkInstantiator_set_zelk_spec(inst, nullptr);
      ZelkInstantiator_destroy(inst);
      if (!done) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
      ZelkComponent_ptr orig = ZelkSpec_get_system(rooted);
      std::vector<node_ptr> drop;
      for (Oiter it = Olist_first(ZelkComponent_get_connection_list(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
        drop.push_back((node_ptr)Oiter_element(it));
      }
      for (node_ptr k : drop) ZelkComponent_remove_connection(sys, k);
      for (Oiter it = Olist_first(ZelkComponent_get_connection_list(orig)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (node_ptr)Oiter_element(it);
        if (!ZelkParamRefinement_is_instance_connection(self->spec, c, k)) continue;
        // Word widths must be constants of the instance.
        if (reads_parametric_width(cdr(k))) k = by_configuration(env, c, k, configs, largest);
        ZelkComponent_add_connection(sys, k);
      }
      for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
        clear_assoc(((ZelkComponent_ptr)Oiter_element(it))->arch_params);
      }
      out = reread_with_parameters(env, spec);
    });
  });
  if (spec != nullptr) ZelkSpec_destroy(spec);
  if (shaping != nullptr) Set_ReleaseSet(shaping);
  ZelkSpec_destroy(rooted);
  if (!ok && out != nullptr) {
    ZelkSpec_destroy(out);
    out = nullptr;
  }
  return out;
}


// The outcomes of every obligation of the clauses, per configuration, by the
// parametric obligations over the largest-size instance; false when the
// component has a construct the rewrite does not cover (the caller then
// checks configuration by configuration).
// Obligation `j` of clause `n` (0 the implementation, then the items):
// the printing of the check, called before the clause, before and after
// each of its obligations and after it.
enum class CheckStep { ClauseBegin, Before, After, ClauseEnd };
// The component's bounds map from the preparation (over the configurations
// when the component was not prepared).
ZelkParamBoundsMap prepared_bounds(ParamRefinementChecker_ptr self, ZelkComponent_ptr c,
                                   const std::vector<ZelkAssignment>& configs)
{
  auto it = self->prepared_of.find(norm(self->env, ZelkComponent_get_name(c)));
  return it != self->prepared_of.end() ? it->second.bounds : bounds_of(self->env, configs);
}

typedef std::function<void(size_t n, size_t j, CheckStep step)> CheckHook;

// The component of the instantiator's specification, where the preparation
// declared the largest sizes, that stands for `c` (the component itself
// when the specification was not prepared).
ZelkComponent_ptr prepared_component(ParamRefinementChecker_ptr self, ZelkComponent_ptr c)
{
  ZelkComponent_ptr p = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(self->instantiator), ZelkComponent_get_name(c));
  return p != nullptr ? p : c;
}

bool check_with_largest_size(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const std::vector<Clause>& clauses,
                             std::vector<ZelkAssignment>* configs,
                             std::vector<std::vector<std::vector<Outcome>>>* outcomes, const CheckHook& hook)
{
  TarvoEnv_ptr env = self->env;
  const std::string why = ZelkParamRefinement_unsupported(self->spec, c);
  if (!why.empty()) {
    log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c), why);
    return false;
  }
  ZelkSpec_ptr rooted = rooted_copy(self, c);
  const bool got = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    *configs = collect(self, rooted, &self->reals);
  });
  ZelkSpec_destroy(rooted);
  if (!got) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (configs->empty()) {
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  // Guarded items, ports whose ranges read parameters, definitions of the
  // refinement and constraints: each
  // configuration is instantiated and compiled (not checked), and one that
  // is not well formed stops the command as it does configuration by
  // configuration.
  if (ZelkParamRefinement_needs_well_formed_configurations(self->spec, c) ||
      ZelkParamRefinement_has_refinement_formulas(c)) {
    check_well_formed(self, c, *configs);
  }
  // An attempt that fails falls back to the configurations, which report
  // their own errors: its messages are not shown.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* errors = silence_errors(streams);
  bool silenced = true;
  auto restore_errors = [&] {
    if (silenced) StreamMgr_set_error_stream(streams, errors);
    silenced = false;
  };
  ZelkAssignment largest_values;
  ZelkSpec_ptr spec = largest_instance(self, c, *configs, &largest_values, nullptr);
  if (spec == nullptr) {
    restore_errors();
    log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c),
              "no largest-size instance");
    return false;
  }
  ZelkComponent_ptr k = ZelkSpec_get_component(spec, ZelkComponent_get_name(c));
  if (k == nullptr) {
    restore_errors();
    ZelkSpec_destroy(spec);
    return false;
  }
  // Port ranges whose ends the largest values do not make widest (a lower
  // end n - 1), and port arrays of sub-components whose sizes they do not
  // maximise (a size 4 - n that a connection gives an instance's
  // parameter): the instance is made again with the ranges that hold every
  // configuration's values and the largest size any configuration gives
  // each level.
  {
    ZelkParamObligations first{self->spec, c, k, config_values(env, *configs), config_values(env, {largest_values})[0],
                               spec};
    first.bounds = prepared_bounds(self, c, *configs);
    std::vector<ZelkParamRangeWidening> needs;
    std::vector<ZelkParamSizeWidening> sizes;
    bool ranges_enough = true;
    bool sizes_enough = true;
    ErrorMgr_protect(ErrorMgr_of(env), [&] {
      quietly(env, [&] {
        if (ZelkParamRefinement_needs_well_formed_configurations(self->spec, c)) {
          try {
            ranges_enough = ZelkParamRefinement_range_needs(first, &needs);
          } catch (const ZelkParamRefinementUnsupported&) {
            // Left to the checks of the obligations below.
          }
        }
        try {
          sizes_enough = ZelkParamRefinement_size_needs(first, &sizes);
        } catch (const ZelkParamRefinementUnsupported&) {
          sizes_enough = true;  // left to the checks of the sizes
        }
      });
    });
    if (!ranges_enough || !sizes_enough) {
      ZelkSpec_ptr wider = largest_instance(self, c, *configs, &largest_values, ranges_enough ? nullptr : &needs,
                                            sizes_enough ? nullptr : &sizes);
      ZelkComponent_ptr wk = wider != nullptr ? ZelkSpec_get_component(wider, ZelkComponent_get_name(c)) : nullptr;
      if (wk != nullptr) {
        ZelkSpec_destroy(spec);
        spec = wider;
        k = wk;
      } else if (wider != nullptr) {
        ZelkSpec_destroy(wider);
      }
    }
  }
  if (!set_real_assumption(self, c)) {
    restore_errors();
    ZelkSpec_destroy(spec);
    log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c),
              "the assumption of a real parameter cannot be placed");
    self->real_refusal = "the assumption of a real parameter cannot be placed: an assumption reads a parameter "
                         "that no plain connection sets, or lies below an array of sub-components or a guarded SUB";
    return false;
  }
  ZelkParamObligations po{self->spec, c, k, config_values(env, *configs), config_values(env, {largest_values})[0], spec};
  po.bounds = prepared_bounds(self, c, *configs);
  // Every obligation is built before anything is checked.
  std::vector<std::vector<node_ptr>> formulas(clauses.size());
  bool covered = true;
  const bool built = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    quietly(env, [&] {
      try {
        ZelkParamRefinement_check_largest_sizes(po);
        ZelkParamRefinement_rewrite_behaviour(po);
        if (self->real_assumption != nullptr) {
          // The assumptions read the instances' parameters, which parametric
          // connections may set: rewritten as the obligations are.
          ZelkParamObligations over = po;
          over.spec = ZelkInstantiator_get_zelk_spec(self->instantiator);
          over.component = prepared_component(self, c);
          self->real_assumption = ZelkParamRefinement_transform_assumption(over, self->real_assumption);
        }
        // The obligations are built over the component as the preparation
        // declared it in the instantiator's specification.
        ZelkComponent_ptr prepared = prepared_component(self, c);
        for (size_t n = 0; n < clauses.size() && covered; ++n) {
          const Clause& clause = clauses[n];
          formulas[n].push_back(
              ZelkParamRefinement_build_imp_ppo(self->instantiator, prepared, clause.header, po.bounds, clause.family, po));
          for (node_ptr item : clause.items) {
            formulas[n].push_back(ZelkParamRefinement_build_env_ppo(self->instantiator, prepared, clause.header, item,
                                                                    po.bounds, clause.family, po));
          }
        }
      } catch (const ZelkParamRefinementUnsupported& e) {
        log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c), e.why);
        covered = false;
      }
    });
  });
  // The instance must compile with every obligation (an element that a
  // rewrite reads beyond what the instance declares does not): otherwise
  // the configurations are checked, before anything is.
  bool compiles = built && covered;
  for (size_t n = 0; n < formulas.size() && compiles; ++n) {
    for (node_ptr f : formulas[n]) {
      if (self->real_assumption != nullptr) f = NodeMgr_find_node(nodes_of(env), AND, f, self->real_assumption);
      const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        quietly(env, [&] { compiles = ZelkSat_problem_compiles(spec, k, f, ZELK_SAT_REFINEMENT_PROBLEM); });
      });
      compiles = done && compiles;
      if (!compiles) break;
    }
  }
  restore_errors();
  if (!built || !covered || !compiles) {
    if (!built) {
      log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c),
                "the obligations could not be built");
    } else if (covered) {
      log_route(env, 1, "component '%N' is checked configuration by configuration", ZelkComponent_get_name(c),
                "the largest-size instance does not compile");
    }
    ZelkSpec_destroy(spec);
    return false;
  }
  if (configs->size() == 1 && (*configs)[0].empty() && self->reals.empty()) {
    if (!self->prepared) Zelk_warning_or_error_message(env, true, "Warning: component '%N' is not parametrized.\n", ZelkComponent_get_name(c));
  }
  log_route(env, 1, "component '%N' is checked over its largest-size instance", ZelkComponent_get_name(c));
  drop_inadmissible(self, spec, k, c, configs);
  outcomes->assign(clauses.size(), {});
  FILE* detached = StreamMgr_reset_output_stream(streams);
  // The result lines go out between the checks, with the output stream
  // attached for them only; what the checks wrote to the detached stream
  // does not move the printed line on.
  OStream_ptr output = StreamMgr_get_output_ostream(streams);
  bool line_start = OStream_is_at_line_start(output);
  auto printing = [&](size_t n, size_t j, CheckStep step) {
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
    OStream_set_at_line_start(output, line_start);
    hook(n, j, step);
    line_start = OStream_is_at_line_start(output);
    detached = StreamMgr_reset_output_stream(streams);
  };
  const int saved_bound = get_bmc_pb_length(OptsHandler_of(env));
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { quietly(env, [&] {
    if (self->bound >= 0) set_bmc_pb_length(OptsHandler_of(env), self->bound);
    for (size_t n = 0; n < clauses.size(); ++n) {
      printing(n, 0, CheckStep::ClauseBegin);
      for (node_ptr f : formulas[n]) {
        const size_t j = (*outcomes)[n].size();
        printing(n, j, CheckStep::Before);
        (*outcomes)[n].push_back(
            check_parametric_po(self, spec, k, f, *configs, &self->witnesses[{n, j}], &self->fail_order[{n, j}]));
        printing(n, j, CheckStep::After);
      }
      printing(n, 0, CheckStep::ClauseEnd);
    }
  }); });
  set_bmc_pb_length(OptsHandler_of(env), saved_bound);
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  OStream_set_at_line_start(output, line_start);
  ZelkSpec_destroy(spec);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return true;
}

/* ------------------------- configurations with real parameters kept */

// The assumptions that read the real parameters of the refinement problem
// of `k`, a component of an instantiated specification (no arrays of
// sub-components, no guarded SUBs are left): those of `k` and of its
// sub-components under their instance names, each with the assumptions
// below it joined through the plain connections that set their
// parameters; TRUE when there are none. False when an assumption cannot
// be placed (see deep_real_assumption).
bool instance_real_assumption(ParamRefinementChecker_ptr self, ZelkSpec_ptr spec, ZelkComponent_ptr k, node_ptr* out)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr truth = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  *out = truth;
  if (!Olist_is_empty(ZelkComponent_get_param_sub_list(k))) return false;
  auto conj = [&](node_ptr a) {
    if (a == nullptr || node_get_type(a) == TRUEEXP) return;
    *out = node_get_type(*out) == TRUEEXP ? a : NodeMgr_find_node(nodes, AND, *out, a);
  };
  auto own = [&](ZelkComponent_ptr u) {
    node_ptr a = ZelkComponent_get_joined_parameter_assumptions(u);
    if (a == nullptr) return truth;
    a = norm(env, ZelkNode_remove_nil_context_from_expr(env, a));
    return reads_real_parameter(env, u, a) ? a : truth;
  };
  conj(own(k));
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr u = ZelkSpec_get_component(spec, cdr(sub));
    if (u == nullptr) return false;
    node_ptr below = nullptr;
    if (!deep_real_assumption(self, u, &below, 1, spec)) return false;
    node_ptr a = own(u);
    if (node_get_type(below) != TRUEEXP) a = node_get_type(a) == TRUEEXP ? below : NodeMgr_find_node(nodes, AND, a, below);
    if (node_get_type(a) == TRUEEXP) continue;
    node_ptr inst = norm(env, ZelkNode_remove_nil_context_from_expr(env, car(sub)));
    conj(norm(env, ZelkNode_remove_nil_context_from_expr(env, ZelkNode_contextualize_expr(env, a, inst, nullptr))));
  }
  // The parameters of the instances that connections set read what sets them.
  if (node_get_type(*out) != TRUEEXP) *out = norm(env, ZelkComponent_apply_connection(k, *out));
  return true;
}

// The outcomes of every obligation of the clauses for every configuration
// of the integer parameters, each configuration instantiated and checked
// with its real parameters as frozen variables under their assumptions
// (all their values at once; a violation holds for the real values of its
// trace). False when the component has no real parameters; the command is
// refused (real_refusal) when an assumption cannot be placed.
bool check_configurations_with_reals(ParamRefinementChecker_ptr self, ZelkComponent_ptr c,
                                     const std::vector<Clause>& clauses, std::vector<ZelkAssignment>* configs,
                                     std::vector<std::vector<std::vector<Outcome>>>* outcomes)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkSpec_ptr rooted = rooted_copy(self, c);
  const bool got = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    *configs = collect(self, rooted, &self->reals);
  });
  if (!got) {
    ZelkSpec_destroy(rooted);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (self->reals.empty()) {
    ZelkSpec_destroy(rooted);
    return false;
  }
  if (configs->empty()) {
    ZelkSpec_destroy(rooted);
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  log_route(env, 1, "component '%N' is checked configuration by configuration with its real parameters kept",
            ZelkComponent_get_name(c));
  const size_t count = configs->size();
  outcomes->assign(clauses.size(), {});
  for (size_t n = 0; n < clauses.size(); ++n) {
    (*outcomes)[n].assign(clauses[n].items.size() + 1, std::vector<Outcome>(count, Outcome::Holds));
    for (size_t j = 0; j <= clauses[n].items.size(); ++j) self->witnesses[{n, j}].assign(count, nullptr);
  }
  std::vector<bool> admissible(count, true);
  bool placed = true;
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  const int saved_bound = get_bmc_pb_length(OptsHandler_of(env));
  ZelkSpec_ptr spec = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { quietly(env, [&] {
    if (self->bound >= 0) set_bmc_pb_length(OptsHandler_of(env), self->bound);
    for (size_t i = 0; i < count && placed; ++i) {
      // The configuration instantiated: its real parameters keep no value.
      std::vector<std::vector<ZelkRefinementExpansion>> expansions;
      ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(rooted),
          ZelkParamFileHandler_create_from_cons(env, as_list(env, (*configs)[i])));
      const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        ZelkInstantiator_preprocess_arch_parameters(inst);
        ZelkInstantiator_instantiate(inst);
        for (const Clause& k : clauses) {
          expansions.push_back(ZelkInstantiator_expand_system_refinement(inst, k.header, k.items));
        }
      });
      ZelkSpec_ptr raw = ZelkInstantiator_get_zelk_spec(inst);
      ZelkInstantiator_set_zelk_spec(inst, nullptr);
      ZelkInstantiator_destroy(inst);
      if (done) {
        // The assumptions that read real parameters keep them, with the
        // values of the others.
        value_assumptions(env, raw);
        spec = reread_with_parameters(env, raw);
      }
      ZelkSpec_destroy(raw);
      if (!done || spec == nullptr) {
        Zelk_warning_or_error_message(env, false,
                                      "Error: unable to instantiate component '%N' for its parameter values\n",
                                      ZelkComponent_get_name(c));
      }
      ZelkComponent_ptr k = ZelkSpec_get_component(spec, ZelkComponent_get_name(c));
      node_ptr assumption = nullptr;
      if (k == nullptr || !instance_real_assumption(self, spec, k, &assumption)) {
        placed = false;
        break;
      }
      if (node_get_type(assumption) == TRUEEXP) {
        assumption = nullptr;
      } else if (ZelkSat_check_satisfiability(spec, k, assumption, self->algorithm, ZELK_SAT_REFINEMENT_PROBLEM) ==
                 ZELK_SAT_NO_MODEL) {
        // No real values satisfy the assumptions: not a configuration.
        admissible[i] = false;
        ZelkSpec_destroy(spec);
        spec = nullptr;
        continue;
      }
      for (size_t n = 0; n < clauses.size(); ++n) {
        for (const ZelkRefinementExpansion& e : expansions[n]) {
          std::map<std::pair<node_ptr, node_ptr>, int> verdicts;
          std::map<std::pair<node_ptr, node_ptr>, node_ptr> found;
          check_instance_contract(self, spec, k, e.contract, &verdicts, assumption, &found);
          auto note = [&](size_t j, const std::pair<node_ptr, node_ptr>& key, int v) {
            Outcome& o = (*outcomes)[n][j][i];
            o = combine(o, outcome_of(v));
            node_ptr& w = self->witnesses[{n, j}][i];
            if (v == ZELK_SAT_MODEL && w == nullptr && found.count(key) != 0) w = found[key];
          };
          for (auto& [key, v] : verdicts) {
            if (key.second == nullptr) note(0, key, v);
          }
          for (size_t j = 0; j < e.items.size(); ++j) {
            for (node_ptr name : e.items[j]) {
              auto it = verdicts.find({e.contract, name});
              if (it != verdicts.end()) note(j + 1, it->first, it->second);
            }
          }
        }
      }
      // The traces point into the problem's symbol tables, which the checks
      // keep; the specification itself is not needed any more.
      ZelkSpec_destroy(spec);
      spec = nullptr;
    }
  }); });
  set_bmc_pb_length(OptsHandler_of(env), saved_bound);
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (spec != nullptr) ZelkSpec_destroy(spec);
  ZelkSpec_destroy(rooted);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (!placed) {
    self->real_refusal = "the assumption of a real parameter cannot be placed: an assumption reads a parameter "
                         "that no plain connection sets";
    return false;
  }
  // The configurations no real values admit are left out.
  std::vector<ZelkAssignment> kept;
  for (size_t i = 0; i < count; ++i) {
    if (admissible[i]) kept.push_back((*configs)[i]);
  }
  if (kept.empty()) {
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  if (kept.size() != count) {
    auto keep = [&](auto& v) {
      size_t to = 0;
      for (size_t i = 0; i < count; ++i) {
        if (admissible[i]) v[to++] = v[i];
      }
      v.resize(to);
    };
    for (auto& per_clause : *outcomes) {
      for (auto& per_item : per_clause) keep(per_item);
    }
    for (auto& [key, w] : self->witnesses) keep(w);
  }
  configs->swap(kept);
  (void)nodes;
  return true;
}

/* -------------------------------------------------------------- regions */

// The regions of one obligation, its verdict index and whether it holds
// only within the bound.
struct Summary {
  node_ptr valid_region = nullptr;
  node_ptr invalid_region = nullptr;
  int index = 1;
  bool bound_only = false;
};

// The outcome of one obligation from the verdicts of its configurations.
// The failing region is the disjunction of the failing configurations
// (name = value over each), the valid region the refinement's parameter
// assumption without them. Every configuration failing, or a violation of a
// component without configurations, leaves no valid region (FALSE) and
// fails everywhere (TRUE). A configuration the engine could not decide
// belongs to neither region.
Summary summarise(TarvoEnv_ptr env, node_ptr assumption, bool cut, const std::vector<ZelkAssignment>& configs,
                  const std::vector<Outcome>& outcomes, const std::vector<node_ptr>* witness,
                  const std::vector<size_t>* found_order)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = nodes_of(env);
  Summary r;
  std::vector<size_t> fails, unknown;
  bool any_bound = false;
  // The failing configurations in the order the checks found them, then
  // those decided one by one.
  if (found_order != nullptr) {
    for (size_t i : *found_order) {
      if (i < configs.size() && outcomes[i] == Outcome::Fails &&
          std::find(fails.begin(), fails.end(), i) == fails.end()) {
        fails.push_back(i);
      }
    }
  }
  for (size_t i = 0; i < configs.size(); ++i) {
    if (outcomes[i] == Outcome::Fails && std::find(fails.begin(), fails.end(), i) == fails.end()) fails.push_back(i);
    if (outcomes[i] == Outcome::Unknown) unknown.push_back(i);
    any_bound = any_bound || outcomes[i] == Outcome::HoldsWithinBound;
  }
  const bool all_fail = !fails.empty() && fails.size() == configs.size();
  // Real values matter only where a violation named them.
  bool named = false;
  for (size_t i : fails) {
    node_ptr w = witness != nullptr && i < witness->size() ? (*witness)[i] : nullptr;
    named = named || (w != nullptr && node_get_type(w) != TRUEEXP);
  }
  if (all_fail && !named) {
    r.valid_region = ExprMgr_false(exprs);
    r.invalid_region = ExprMgr_true(exprs);
    r.index = 5;
    return r;
  }
  node_ptr failing = configs_region(env, configs, fails, true);
  if (witness != nullptr && !fails.empty()) {
    // Real parameters: a failing configuration fails for the real values of
    // its violation (maybe for others too, which no check has named); the
    // invalid region tells those values.
    node_ptr inv = nullptr;
    for (size_t i : fails) {
      node_ptr cube = assignment_cube(env, configs[i]);
      node_ptr w = i < witness->size() ? (*witness)[i] : nullptr;
      if (w != nullptr && node_get_type(w) != TRUEEXP) {
        cube = node_get_type(cube) == TRUEEXP ? w : NodeMgr_find_node(nodes, AND, cube, w);
      }
      inv = inv == nullptr ? cube : NodeMgr_find_node(nodes, OR, inv, cube);
    }
    r.invalid_region = inv;
  } else {
    r.invalid_region = failing;
  }
  node_ptr out = failing;
  if (!unknown.empty()) out = ExprMgr_or(exprs, out, configs_region(env, configs, unknown, true));
  r.valid_region = all_fail ? ExprMgr_false(exprs) : ExprMgr_and(exprs, assumption, ExprMgr_not(exprs, out));
  if (cut && !all_fail) {
    // The assignment bound stopped the search: configurations beyond it
    // were not checked, and only the checked ones that hold are valid.
    std::vector<size_t> holds;
    for (size_t i = 0; i < configs.size(); ++i) {
      if (outcomes[i] == Outcome::Holds || outcomes[i] == Outcome::HoldsWithinBound) holds.push_back(i);
    }
    r.valid_region = ExprMgr_and(exprs, assumption, configs_region(env, configs, holds, true));
  }
  if (!fails.empty()) r.index = 5;
  else if (!unknown.empty()) r.index = 3;
  else if (any_bound) r.index = 2;
  // The last check ended within the bound; an undecided configuration
  // leaves no bound-only verdict.
  r.bound_only = any_bound && unknown.empty();
  return r;
}

// Stores the summary of one obligation as its single result and gives the
// stored result.
const ParamCrrSingleResult& store(ParamCheckRefinementResult_ptr result, node_ptr component, node_ptr contract,
                                  node_ptr item, const Summary& s, int proof_type)
{
  ParamCheckRefinementResult_add_value(result, component, contract, item, s.valid_region, s.invalid_region, proof_type,
                                       s.index, s.bound_only);
  return *ParamCheckRefinementResult_get_single_result(result, component, contract, item);
}

/* --------------------------------------------------------------- walks */

// Prints the checks of a component's clauses and stores their results:
// each clause's REFINEDBY line, then for each obligation its proof-type
// line before its check and its value after it, then the clause's footer.
struct ObligationPrinter {
  ParamRefinementChecker_ptr self;
  ZelkComponent_ptr c;
  const std::vector<Clause>& clauses;
  const std::vector<ZelkAssignment>& configs;
  const std::vector<std::vector<std::vector<Outcome>>>& outcomes;
  Printer out{self};
  node_ptr cname = norm(self->env, ZelkComponent_get_name(c));
  node_ptr assumption = ZelkParamRefinement_get_refinement_param_assumption(self->spec, c);

  void operator()(size_t n, size_t j, CheckStep step)
  {
    TarvoEnv_ptr env = self->env;
    const Clause& k = clauses[n];
    node_ptr key = j == 0 ? nullptr : item_key(env, k, k.items[j - 1]);
    const int kind = j == 0 ? ZELK_PO_IMPLEMENTATION : ZELK_PO_ENVIRONMENT;
    switch (step) {
      case CheckStep::ClauseBegin: {
        std::vector<std::string> items;
        for (node_ptr item : k.items) items.push_back(item_text(env, item));
        out.refinedby(contract_text(env, c, k), items);
        break;
      }
      case CheckStep::Before:
        out.proof_type(j == 0 ? contract_text(env, c, k) : text(env, item_reference(k.items[j - 1])), kind);
        break;
      case CheckStep::After: {
        auto w = self->witnesses.find({n, j});
        const std::vector<node_ptr>* witness = self->reals.empty() || w == self->witnesses.end() ? nullptr : &w->second;
        auto o = self->fail_order.find({n, j});
        const std::vector<size_t>* order = o == self->fail_order.end() ? nullptr : &o->second;
        const Summary s = summarise(env, assumption, self->cut, configs, outcomes[n][j], witness, order);
        merge_summary(self, store(self->result, cname, k.contract, key, s, kind));
        out.value(c, k.contract, key, kind);
        break;
      }
      case CheckStep::ClauseEnd:
        self->result->checked.insert({cname, k.contract});
        out.footer();
        break;
    }
  }
};

void store_and_print(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const std::vector<Clause>& clauses,
                     const std::vector<ZelkAssignment>& configs,
                     const std::vector<std::vector<std::vector<Outcome>>>& outcomes);

// Checks the clauses of one component (all of them, or those of one
// contract) and prints them.
void check_component(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, node_ptr only)
{
  TarvoEnv_ptr env = self->env;
  std::vector<Clause> clauses = clauses_of(env, c);
  if (only != nullptr) {
    std::vector<Clause> keep;
    for (const Clause& k : clauses) {
      if (k.contract == norm(env, only)) keep.push_back(k);
    }
    clauses = keep;
  }
  Printer out{self};
  out.component(c);
  if (clauses.empty()) {
    out.footer();
    return;
  }
  std::vector<ZelkAssignment> configs;
  auto forget_reals = [&] {
    self->reals.clear();
    self->real_assumption = nullptr;
    self->witnesses.clear();
    self->fail_order.clear();
  };
  forget_reals();
  self->real_refusal.clear();
  // Per clause: the implementation outcome and one per item, per
  // configuration.
  std::vector<std::vector<std::vector<Outcome>>> outcomes(clauses.size());
  ObligationPrinter printer{self, c, clauses, configs, outcomes};
  if (check_with_largest_size(self, c, clauses, &configs, &outcomes, printer)) {
    printer.out.footer();
    forget_reals();
    return;
  }
  // Real parameters take no value in the configurations: each
  // configuration of the others is checked with them kept symbolic, unless
  // their assumptions cannot be placed (the command is then refused with
  // the reason).
  forget_reals();
  self->real_refusal.clear();
  self->no_real_values = false;
  if (!self->built && check_configurations_with_reals(self, c, clauses, &configs, &outcomes)) {
    store_and_print(self, c, clauses, configs, outcomes);
    forget_reals();
    return;
  }
  if (self->no_real_values) {
    self->no_real_values = false;
    forget_reals();
    Zelk_warning_or_error_message(
        env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
        ZelkComponent_get_name(c));
  }
  if (!self->real_refusal.empty()) {
    const std::string why = self->real_refusal;
    self->real_refusal.clear();
    forget_reals();
    Zelk_warning_or_error_message(env, false, "Error: the real parameters of component '%N' cannot be kept as frozen variables (%s).\n",
                                  ZelkComponent_get_name(c), why.c_str());
  }
  forget_reals();
  configs.clear();
  std::vector<Instance> instances = instances_of(self, c, clauses);
  for (const Instance& i : instances) configs.push_back(i.values);
  StreamMgr_ptr streams = StreamMgr_of(env);
  for (size_t k = 0; k < clauses.size(); ++k) {
    outcomes[k].assign(clauses[k].items.size() + 1, std::vector<Outcome>(instances.size(), Outcome::Holds));
  }
  FILE* detached = StreamMgr_reset_output_stream(streams);
  const int saved_bound = get_bmc_pb_length(OptsHandler_of(env));
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { quietly(env, [&] {
    if (self->bound >= 0) set_bmc_pb_length(OptsHandler_of(env), self->bound);
    for (size_t i = 0; i < instances.size(); ++i) {
      Instance& inst = instances[i];
      ZelkSpec_ptr spec = inst.spec != nullptr ? inst.spec : self->spec;
      ZelkComponent_ptr k = ZelkSpec_get_component(spec, ZelkComponent_get_name(c));
      if (k == nullptr) continue;
      for (size_t n = 0; n < clauses.size(); ++n) {
        for (const ZelkRefinementExpansion& e : inst.expansions[n]) {
          std::map<std::pair<node_ptr, node_ptr>, int> verdicts;
          check_instance_contract(self, spec, k, e.contract, &verdicts);
          for (auto& [key, v] : verdicts) {
            if (key.second != nullptr) continue;
            outcomes[n][0][i] = combine(outcomes[n][0][i], outcome_of(v));
          }
          for (size_t j = 0; j < e.items.size(); ++j) {
            for (node_ptr name : e.items[j]) {
              auto it = verdicts.find({e.contract, name});
              if (it == verdicts.end()) continue;
              outcomes[n][j + 1][i] = combine(outcomes[n][j + 1][i], outcome_of(it->second));
            }
          }
        }
      }
    }
  }); });
  set_bmc_pb_length(OptsHandler_of(env), saved_bound);
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  destroy_instances(instances);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  store_and_print(self, c, clauses, configs, outcomes);
}

// Stores and prints the regions of every obligation of the clauses from
// their outcomes per configuration, and closes the component.
void store_and_print(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const std::vector<Clause>& clauses,
                     const std::vector<ZelkAssignment>& configs,
                     const std::vector<std::vector<std::vector<Outcome>>>& outcomes)
{
  ObligationPrinter printer{self, c, clauses, configs, outcomes};
  for (size_t n = 0; n < clauses.size(); ++n) {
    printer(n, 0, CheckStep::ClauseBegin);
    for (size_t j = 0; j <= clauses[n].items.size(); ++j) {
      printer(n, j, CheckStep::Before);
      printer(n, j, CheckStep::After);
    }
    printer(n, 0, CheckStep::ClauseEnd);
  }
  printer.out.footer();
}

void record_refined(ParamRefinementChecker_ptr self)
{
  TarvoEnv_ptr env = self->env;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    for (const Clause& k : clauses_of(env, c)) {
      self->result->refined.insert({norm(env, ZelkComponent_get_name(c)), k.contract});
    }
  }
}

void walk(ParamRefinementChecker_ptr self, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = self->env;
  node_ptr name = norm(env, ZelkComponent_get_name(c));
  check_component(self, c, nullptr);
  for (node_ptr t : sub_types(env, c)) {
    ZelkComponent_ptr s = ZelkSpec_get_component(self->spec, t);
    if (s != nullptr && self->visited.count(norm(env, t)) == 0) walk(self, s);
  }
  // A type under two parents is checked once in a walk.
  self->visited.insert(name);
}

template <typename F>
void run(ParamRefinementChecker_ptr self, F body)
{
  record_refined(self);
  begin(self);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(self->env), body);
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
  end(self);
}

// The kept results of a component and of the refining types below it:
// the value lines of every checked contract (plain contracts first), with
// neither component nor REFINEDBY lines.
void reprint(ParamRefinementChecker_ptr self, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = self->env;
  node_ptr cname = norm(env, ZelkComponent_get_name(c));
  Printer out{self, true};
  out.component(c);
  for (const Clause& k : clauses_of(env, c)) {
    if (self->result->checked.count({cname, k.contract}) == 0) continue;
    ParamCrrSingleResult_ptr imp = ParamCheckRefinementResult_get_single_result(self->result, cname, k.contract, nullptr);
    std::vector<std::string> items;
    for (node_ptr item : k.items) items.push_back(item_text(env, item));
    out.refinedby(contract_text(env, c, k), items);
    if (imp != nullptr) {
      out.proof_type(contract_text(env, c, k), ZELK_PO_IMPLEMENTATION);
      out.value(c, k.contract, nullptr, ZELK_PO_IMPLEMENTATION);
    }
    for (node_ptr item : k.items) {
      node_ptr key = item_key(env, k, item);
      if (ParamCheckRefinementResult_get_single_result(self->result, cname, k.contract, key) == nullptr) continue;
      out.proof_type(text(env, item_reference(item)), ZELK_PO_ENVIRONMENT);
      out.value(c, k.contract, key, ZELK_PO_ENVIRONMENT);
    }
    out.footer();
  }
  out.footer();
  self->visited.insert(cname);
  for (node_ptr t : sub_types(env, c)) {
    ZelkComponent_ptr s = ZelkSpec_get_component(self->spec, t);
    if (s != nullptr && self->visited.count(t) == 0 && !clauses_of(env, s).empty()) reprint(self, s);
  }
}

}  // namespace

namespace {

// The names the assignments give a value (empty contexts removed), and for
// each one given numbers the smallest and the largest of them, each list
// read at its first assignment of the name.
void parameter_bounds(TarvoEnv_ptr env, const std::vector<ZelkAssignment>& configs, std::vector<node_ptr>* names,
                      std::vector<ParamRefinementBound>* bounds)
{
  names->clear();
  bounds->clear();
  std::set<node_ptr> seen;
  std::set<node_ptr> numeric;
  for (const ZelkAssignment& a : configs) {
    for (const auto& [n, v] : a) {
      node_ptr name = norm(env, ZelkNode_remove_nil_context_from_expr(env, n));
      if (seen.insert(name).second) names->push_back(name);
      if (node_get_type(norm(env, v)) == NUMBER) numeric.insert(name);
    }
  }
  for (node_ptr name : *names) {
    if (numeric.count(name) == 0) continue;
    ParamRefinementBound b{name, nullptr, nullptr};
    for (const ZelkAssignment& a : configs) {
      for (const auto& [n, v] : a) {
        if (norm(env, ZelkNode_remove_nil_context_from_expr(env, n)) != name) continue;
        node_ptr value = norm(env, v);
        if (node_get_type(value) == NUMBER) {
          if (b.smallest == nullptr || node_get_int(value) < node_get_int(b.smallest)) b.smallest = value;
          if (b.largest == nullptr || node_get_int(value) > node_get_int(b.largest)) b.largest = value;
        }
        break;
      }
    }
    bounds->push_back(b);
  }
}

// Whether a component type of the specification declares a real parameter.
bool has_real_parameters(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkComponent_ptr)Oiter_element(it);
    for (Oiter p = Olist_first(k->parameter_decls); !Oiter_is_end(p); p = Oiter_next(p)) {
      SymbType_ptr t = ZelkComponent_get_symbol_type(k, norm(env, car((node_ptr)Oiter_element(p))), nullptr);
      if (t != nullptr && SymbType_is_real(t)) return true;
    }
  }
  return false;
}

// The component's parameter assignments from the collector (its own and
// its instances', by their assumptions alone): none when they admit no
// assignment, the one empty assignment when nothing is to be assigned.
std::vector<ZelkAssignment> collected_assignments(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, bool* cut)
{
  TarvoEnv_ptr env = self->env;
  Set_t set = nullptr;
  const int reached = ZelkAssignmentsGetter_get_bound_reached(ZELK_ASSIGNMENTS_GETTER(self->collector));
  const bool none = ZelkAssignmentsCollector_collect_for_check_refinement(self->collector, c, nullptr, &set);
  *cut = ZelkAssignmentsGetter_get_bound_reached(ZELK_ASSIGNMENTS_GETTER(self->collector)) != reached;
  return assignments_of(env, none, set);
}

// Collects the configurations of the component and of every type below it
// not prepared yet, in the order of their sub-components, with the
// messages of a component whose parameter assumptions admit no assignment
// (an error) and of one without parameters (a warning).
void prepare_component(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, std::set<node_ptr>& done)
{
  TarvoEnv_ptr env = self->env;
  done.insert(norm(env, ZelkComponent_get_name(c)));
  if (self->built) {
    // A plain specification: its components have nothing to assign.
    bool cut = false;
    std::vector<ZelkAssignment> configs{ZelkAssignment()};
    if (!ErrorMgr_protect(ErrorMgr_of(env), [&] {
          configs = collected_assignments(self, c, &cut);
        })) {
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    if (configs.size() == 1 && configs[0].empty()) {
      Zelk_warning_or_error_message(env, true, "Warning: component '%N' is not parametrized.\n", ZelkComponent_get_name(c));
    }
  } else {
    ZelkSpec_ptr rooted = rooted_copy(self, c);
    std::vector<node_ptr> reals;
    std::vector<ZelkAssignment> configs;
    bool cut = false;
    const bool got = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      // Real parameters keep the level-by-level search, which leaves them
      // symbolic: the solver's models would give a sample of their values.
      if (has_real_parameters(env, rooted)) {
        configs = ZelkAssignments_collect(rooted, nullptr, self->assign_bound, &reals, &cut);
      } else {
        configs = collected_assignments(self, c, &cut);
      }
    });
    ZelkSpec_destroy(rooted);
    if (!got) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    ParamRefinementChecker_TAG::Prepared& kept = self->prepared_of[norm(env, ZelkComponent_get_name(c))];
    kept.assignments = configs;
    kept.reals = reals;
    kept.cut = cut;
    parameter_bounds(env, configs, &kept.names, &kept.bounds);
    if (configs.empty()) {
      Zelk_warning_or_error_message(
          env, false, "Error: unable to find assignments that satisfy the parameters assumptions of component '%N'.\n",
          ZelkComponent_get_name(c));
    }
    if (configs.size() == 1 && configs[0].empty() && reals.empty()) {
      Zelk_warning_or_error_message(env, true, "Warning: component '%N' is not parametrized.\n",
                                    ZelkComponent_get_name(c));
    }
  }
  for (node_ptr t : sub_types(env, c)) {
    ZelkComponent_ptr s = ZelkSpec_get_component(self->spec, t);
    if (s != nullptr && done.count(norm(env, t)) == 0) prepare_component(self, s, done);
  }
}

// A port type with its parametric parts at their widest: every lower end at
// its smallest value, every upper end and array size at its known or largest
// value (an array written with a size n has the elements from its lower end
// to n - 1, as the instantiation declares it). Null when a size is not
// positive (no element is declared).
node_ptr widest_port_type(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const ZelkParamObligations& over,
                          node_ptr type, bool outer)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  if (type == nullptr) return type;
  auto number = [&](long v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); };
  auto resolved = [&](node_ptr e, int mode) -> node_ptr {
    if (e == nullptr || node_get_type(e) == NUMBER || !ZelkNode_contains_node_types(e, 2, ATOM, DOT)) return e;
    try {
      return number(ZelkParamRefinement_resolve_bounds_with_assoc(over, e, mode));
    } catch (const ZelkParamRefinementUnsupported& failed) {
      // Left as written (the checks of the sizes report it), and said so:
      // the port is then declared without a size.
      log_route(env, 1, "the preparation of component '%N' declares no largest size", ZelkComponent_get_name(c),
                "a parametric port: " + failed.why);
      return e;
    }
  };
  const int t = node_get_type(type);
  if (t == NON_CONTINUOUS) {
    node_ptr inner = widest_port_type(self, c, over, car(type), outer);
    return inner == nullptr ? nullptr : NodeMgr_find_node(nodes, NON_CONTINUOUS, inner, nullptr);
  }
  if (t == TWODOTS) return NodeMgr_find_node(nodes, TWODOTS, resolved(car(type), 0), resolved(cdr(type), 1));
  if (t != ARRAY_TYPE) return type;
  node_ptr inner = widest_port_type(self, c, over, cdr(type), false);
  node_ptr range = car(type);
  if (inner == nullptr) return nullptr;
  if (range == nullptr || node_get_type(range) != TWODOTS) return NodeMgr_find_node(nodes, ARRAY_TYPE, range, inner);
  node_ptr lo = car(range);
  node_ptr hi = cdr(range);
  const bool sized = hi != nullptr && node_get_type(hi) != NUMBER &&
                     (outer || (lo != nullptr && node_get_type(lo) == NUMBER && node_get_int(lo) == 0));
  if (sized) {
    // Known values first, then the largest value over the parameters.
    node_ptr simplified = ZelkParamExprResolver_simplify_expression(self->instantiator, c, hi);
    hi = simplified != nullptr && node_get_type(simplified) == NUMBER ? simplified : resolved(hi, 1);
    if (hi == nullptr || node_get_type(hi) != NUMBER) return NodeMgr_find_node(nodes, ARRAY_TYPE, range, inner);
    if (node_get_int(hi) <= 0) return nullptr;
    hi = number(node_get_int(hi) - 1);
  } else {
    hi = resolved(hi, 1);
  }
  return NodeMgr_find_node(nodes, ARRAY_TYPE, NodeMgr_find_node(nodes, TWODOTS, resolved(lo, 0), hi), inner);
}

// Runs one declaration of the preparation; one that fails (a type that
// still reads parameters) leaves the declaration out with a log line: the
// checks read the parametric declarations, not these.
void declaring(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, const char* what, const std::function<void()>& fn)
{
  TarvoEnv_ptr env = self->env;
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* errors = silence_errors(streams);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    try {
      fn();
    } catch (const ZelkParamRefinementUnsupported&) {
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
  });
  StreamMgr_set_error_stream(streams, errors);
  if (!ok) {
    log_route(env, 1, "the preparation of component '%N' declares no largest size", ZelkComponent_get_name(c), what);
  }
}

// Declares in the component, in place, what its obligations range over:
// every parametric port at its widest range and largest size, the stutter
// ports of the asynchronous components (once for the specification), every
// parametric SUB (an array at its largest size), then, after the types
// below it, its refinement-level symbols.
void declare_largest(ParamRefinementChecker_ptr self, ZelkComponent_ptr c, std::set<node_ptr>& done)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(self->instantiator);
  done.insert(norm(env, ZelkComponent_get_name(c)));
  auto kept = self->prepared_of.find(norm(env, ZelkComponent_get_name(c)));
  std::vector<ZelkAssignment> configs;
  if (kept != self->prepared_of.end()) configs = kept->second.assignments;
  ZelkParamObligations over{spec, c, nullptr, config_values(env, configs), {}, nullptr};
  over.bounds = bounds_of(env, configs);

  std::vector<node_ptr> ports;
  for (Oiter it = Olist_first(ZelkComponent_get_param_ports(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ports.push_back(car((node_ptr)Oiter_element(it)));
  }
  for (node_ptr port : ports) {
    const bool directed = node_get_type(port) == ZELK_DIRECTED_PORT;
    node_ptr decl = directed ? cdr(port) : port;
    if (ZelkComponent_is_symbol_declared(c, car(decl))) continue;
    declaring(self, c, "a parametric port", [&] {
      node_ptr type = widest_port_type(self, c, over, cdr(decl), true);
      if (type == nullptr) return;
      node_ptr nd = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), type, node_get_lineno(decl));
      node_ptr np = directed ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), nd, node_get_lineno(port))
                             : nd;
      ZelkComponent_declare_interface_var(c, np);
    });
  }
  if (!self->stutter_declared) {
    self->stutter_declared = true;
    declaring(self, c, "the stutter ports", [&] { ZelkAsync_zelk_declare_stutter_vars(spec); });
  }
  // A plain connection whose array indexes read an identifier (a parameter
  // or an index variable) becomes a parametric connection, guard TRUE and
  // no bounds, in list order.
  std::vector<node_ptr> indexed;
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkParamRefinement_is_indexed_connection((node_ptr)Oiter_element(it))) indexed.push_back((node_ptr)Oiter_element(it));
  }
  for (node_ptr k : indexed) {
    ZelkComponent_remove_connection(c, k);
    ZelkComponent_add_param_connection(
        c, ParamZelkConnection_create(env, car(k), cdr(k), NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr), nullptr));
  }
  std::vector<node_ptr> subs;
  for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    subs.push_back((node_ptr)Oiter_element(it));
  }
  for (node_ptr written : subs) {
    // Sizes and guards with what the instantiator knows (the architecture
    // parameters it was given values for).
    node_ptr d = written;
    declaring(self, c, "a parametric SUB",
              [&] { d = ZelkParamExprResolver_resolve_param_sub(self->instantiator, c, written); });
    if (d == nullptr) d = written;
    node_ptr part = car(d);
    if (node_get_type(part) == ZELK_SUB_ARRAY) {
      node_ptr array_type = cdr(part);
      node_ptr size = array_type != nullptr && car(array_type) != nullptr ? cdr(car(array_type)) : nullptr;
      long largest = size != nullptr && node_get_type(size) == NUMBER ? node_get_int(size) : -1;
      if (largest < 0 && size != nullptr) {
        try {
          largest = ZelkParamRefinement_resolve_bounds_with_assoc(over, size, 1);
        } catch (const ZelkParamRefinementUnsupported&) {
          largest = -1;  // left to the checks of the sizes
        }
      }
      node_ptr name = ZelkComponent_get_param_sub_name(c, d);
      node_ptr first = NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, name),
                                         NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr));
      if (largest > 0 && ZelkComponent_get_sub_type_name(c, first) == nullptr) {
        ZelkComponent_define_array_var(c, name, ZelkComponent_get_param_sub_type(c, name), (int)largest);
      }
    } else if (ZelkComponent_get_sub_type_name(c, car(part)) == nullptr) {
      ZelkComponent_declare_sub(c, part);
    }
  }
  for (node_ptr t : sub_types(env, c)) {
    ZelkComponent_ptr s = ZelkSpec_get_component(spec, t);
    if (s != nullptr && done.count(norm(env, t)) == 0) declare_largest(self, s, done);
  }
  // The behaviour variables whose types read parameters are declared with
  // the type that holds every configuration's values.
  declaring(self, c, "the refinement-level symbols", [&] {
    widen_variables_of(self, spec, c, configs);
    ZelkSpec_declare_component_refinement_vars(spec, c, true);
  });
}

}  // namespace

void ParamRefinementChecker_prepare(ParamRefinementChecker_ptr self)
{
  ZelkComponent_ptr system = ZelkSpec_get_system(self->spec);
  if (system == nullptr) return;
  std::set<node_ptr> done;
  prepare_component(self, system, done);
  ZelkAssignmentsCollector_destroy(self->collector);
  self->collector = nullptr;
  self->prepared = true;
  if (self->built || self->unprepared != nullptr) return;
  // Index variables of different constructs never share a name from here on.
  Olist_destroy(ZelkParamUtil_rename_all_indexes(self->spec));
  // The checks read the parametric declarations as written: they go on
  // over a copy, and the specification itself gets the largest sizes.
  self->unprepared = ZelkSpec_copy(self->spec);
  self->spec = self->unprepared;
  std::set<node_ptr> declared;
  declare_largest(self, ZelkSpec_get_system(ZelkInstantiator_get_zelk_spec(self->instantiator)), declared);
}

std::vector<ParamRefinementBound> ParamRefinementChecker_get_bounds(const ParamRefinementChecker_ptr self,
                                                                    node_ptr component)
{
  auto it = self->prepared_of.find(norm(self->env, component));
  return it == self->prepared_of.end() ? std::vector<ParamRefinementBound>{} : it->second.bounds;
}

std::vector<node_ptr> ParamRefinementChecker_get_param_names(const ParamRefinementChecker_ptr self, node_ptr component)
{
  auto it = self->prepared_of.find(norm(self->env, component));
  return it == self->prepared_of.end() ? std::vector<node_ptr>{} : it->second.names;
}

bool ParamRefinementChecker_has_contract(ZelkComponent_ptr component, node_ptr id, bool* parametric)
{
  if (ZelkComponent_get_contract(component, id) != nullptr) {
    if (parametric != nullptr) *parametric = false;
    return true;
  }
  if (ZelkComponent_get_param_contract(component, id) != nullptr) {
    if (parametric != nullptr) *parametric = true;
    return true;
  }
  return false;
}

bool ParamRefinementChecker_is_refined(ZelkComponent_ptr component, node_ptr id)
{
  TarvoEnv_ptr env = env_of(component);
  for (const Clause& k : clauses_of(env, component)) {
    if (k.contract == norm(env, id)) return true;
  }
  return false;
}

bool ParamRefinementChecker_any_refinement(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (!clauses_of(env, (ZelkComponent_ptr)Oiter_element(it)).empty()) return true;
  }
  return false;
}

namespace {

// The component the checks read for one of the instantiator's specification
// (its copy once the preparation has declared the largest sizes).
ZelkComponent_ptr checked(ParamRefinementChecker_ptr self, ZelkComponent_ptr component)
{
  if (self->unprepared == nullptr || component == nullptr) return component;
  ZelkComponent_ptr twin = ZelkSpec_get_component(self->unprepared, ZelkComponent_get_name(component));
  return twin != nullptr ? twin : component;
}

}  // namespace

void ParamRefinementChecker_check_specification(ParamRefinementChecker_ptr self)
{
  ParamRefinementChecker_check_component_tree(self, ZelkSpec_get_system(self->spec));
}

void ParamRefinementChecker_check_component_tree(ParamRefinementChecker_ptr self, ZelkComponent_ptr component)
{
  component = checked(self, component);
  run(self, [&] { walk(self, component); });
}

void ParamRefinementChecker_check_component_single(ParamRefinementChecker_ptr self, ZelkComponent_ptr component)
{
  component = checked(self, component);
  run(self, [&] { check_component(self, component, nullptr); });
}

void ParamRefinementChecker_check_contract(ParamRefinementChecker_ptr self, ZelkComponent_ptr component,
                                          node_ptr contract)
{
  bool parametric = false;
  component = checked(self, component);
  if (!ParamRefinementChecker_has_contract(component, contract, &parametric) || parametric) return;
  run(self, [&] { check_component(self, component, contract); });
}

void ParamRefinementChecker_check_param_contract(ParamRefinementChecker_ptr self, ZelkComponent_ptr component,
                                                node_ptr contract)
{
  bool parametric = false;
  component = checked(self, component);
  if (!ParamRefinementChecker_has_contract(component, contract, &parametric) || !parametric) return;
  run(self, [&] { check_component(self, component, contract); });
}

// The text has the value lines only, with no summary line. An XML document
// gets the check element with its components and contracts as a check
// writes them: the values alone would not be a valid result document.
void ParamRefinementChecker_dump_result(ParamRefinementChecker_ptr self)
{
  const bool xml = ZelkOutputMgr_has_xml(output_of(self));
  if (xml) begin(self);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(self->env), [&] { reprint(self, ZelkSpec_get_system(self->spec)); });
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
  if (!xml) return;
  self->result->base.res_summary = -1;
  CheckParamRefinementDumper_end(self->dumper);
}
