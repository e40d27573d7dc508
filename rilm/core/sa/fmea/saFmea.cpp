/*
 * Builds the property texts for failure mode tables and works out in which order the faults of a
 * cut set must occur to cause the top-level event. The text part prints a condition and variable
 * values, taken from a BDD state or an implicant, into fixed-size buffers. The ordering part adds,
 * for one fault list at a time, a small comparison module to the model, computes the reachable
 * orderings with BDDs, reduces them to prime implicants and turns these into priority gates. The
 * order records and consistency variables are shared through file-level lists that exist only
 * between OrderPackage_Init and OrderPackage_Quit, and the name predicates used to select BDD
 * variables read them. compute_orderings therefore has to fill the lists before it computes any
 * variable cube, and it clears them before the next gate.
 */
#include "rilm/core/sa/fmea/saFmea.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saReports.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of_enc(BddEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Copies and frees the printer's buffer, then cuts the text to limit characters without any mark
// that it was cut.
std::string printed(TarvoEnv_ptr env, node_ptr n, size_t limit)
{
  char* s = sprint_node(printer_of(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  if (r.size() > limit) r.resize(limit);
  return r;
}

// Appends to a text buffer of SA_FMEA_TEXT_SIZE characters, cutting what
// does not fit.
void append(char* text, const std::string& s)
{
  // One byte is reserved for the terminator: a text of 10 characters leaves room for
  // SA_FMEA_TEXT_SIZE - 11 more. The buffer must already hold a terminated string, which is why
  // the generators first set text[0].
  const size_t len = strlen(text);
  if (len + 1 >= SA_FMEA_TEXT_SIZE) return;
  strncat(text, s.c_str(), SA_FMEA_TEXT_SIZE - len - 1);
}

// The printed value of a variable in a state: the leaf of the variable's
// ADD restricted by the state.
std::string value_in_state(BddEnc_ptr enc, bdd_handle state, node_ptr var)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  add_handle s = bdd_to_add(dd, state);
  add_handle v = BddEnc_expr_to_add(enc, var, nullptr);
  add_handle r = add_if_then(dd, s, v);
  const std::string text = printed(env_of_enc(enc), add_value(dd, r), 1023);
  add_free(dd, r);
  add_free(dd, v);
  add_free(dd, s);
  return text;
}

// The head opens two parentheses; one closes after the condition and the other at the very end.
// With head "AG ! ((", condition c and variables x and y the text is "AG ! ((c) & x = 1 & y =
// FALSE)"; without variables it is "AG ! ((c))".
void generate(BddEnc_ptr enc, const char* head, node_ptr condition, bdd_handle state, node_ptr vars, char* text)
{
  text[0] = '\0';
  append(text, head);
  append(text, printed(env_of_enc(enc), condition, SA_FMEA_EXPR_LIMIT));
  append(text, ")");
  if (vars != nullptr) {
    append(text, " & ");
    Minterm2String(enc, state, vars, text);
  }
  append(text, ")");
}

}  // namespace

// Appends to what the buffer already holds, so generate can call it in the middle of a formula.
// The caller must have terminated the text first.
void Minterm2String(BddEnc_ptr enc, bdd_handle state, node_ptr vars, char* text)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  bool first = true;
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    if (!first) append(text, " & ");
    first = false;
    append(text, printed(env, car(l), 1023) + " = " + value_in_state(enc, state, car(l)));
  }
}

// Starts a fresh text, unlike Minterm2String. Unless all is set, variables whose value prints as
// FALSE are left out: a = TRUE, b = FALSE, c = TRUE gives "a = TRUE & c = TRUE". The text stays
// empty when nothing is kept.
void bdd2string(BddEnc_ptr enc, bdd_handle state, node_ptr vars, char* text, bool all)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  text[0] = '\0';
  bool first = true;
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    const std::string value = value_in_state(enc, state, car(l));
    // Skipping comes before the separator is written, so a dropped variable leaves no stray " & ".
    if (!all && value == "FALSE") continue;
    if (!first) append(text, " & ");
    first = false;
    append(text, printed(env, car(l), 1023) + " = " + value);
  }
}

// The CTL form claims that the condition never holds together with these values, so a
// counterexample is a trace that reaches them.
void GenerateFmeaString(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text)
{
  generate(enc, "AG ! ((", condition, state, vars, text);
}

// The same claim with the LTL operator G, for bounded model checking.
void GenerateFmeaStringBmc(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text)
{
  generate(enc, "G ! ((", condition, state, vars, text);
}

// The bare conjunction without a temporal operator: it describes the state instead of denying that
// it is reachable.
void GenerateFmeaStringProp(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text)
{
  generate(enc, "((", condition, state, vars, text);
}

// Takes the values from an implicant tree instead of a BDD state. A variable that the implicant
// does not mention is written as FALSE, so an implicant with only a = TRUE over the variables a
// and b gives "(c) & a = TRUE & b = FALSE" inside the formula.
void GenerateNmFmeaString(BddEnc_ptr enc, node_ptr condition, node_ptr implicant, node_ptr vars, char* text, bool ltl)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  text[0] = '\0';
  append(text, ltl ? "G ! ((" : "AG ! ((");
  append(text, printed(env, condition, SA_FMEA_EXPR_LIMIT));
  append(text, ")");
  if (vars != nullptr) {
    append(text, " & ");
    bool first = true;
    for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
      if (!first) append(text, " & ");
      first = false;
      node_ptr value = nullptr;
      const std::string v = retrieve_var_value(car(l), implicant, &value) != 0 ? printed(env, value, 1023) : "FALSE";
      append(text, printed(env, car(l), 1023) + " = " + v);
    }
  }
  append(text, ")");
}

/* ------------------------------------------------------- ordering analysis */

namespace {

// Null whenever no ordering analysis is running; the predicates below test for that and then find
// no order or comparison variable.
std::vector<OrderVarRecord*>* order_records = nullptr;
std::vector<node_ptr>* consistency_vars = nullptr;

// These counters are not reset between gates, so the generated variable and module names go on
// rising instead of starting again at 1.
int consistency_index = 0;
int order_aux_index = 0;
int order_index = 0;
int comparison_index = 0;
int comparison_module_index = 0;

// The limit of 1048576 characters is there so that names are compared practically uncut; with the
// 1023 used for report text, two long fault names could look equal.
std::string printed_name(TarvoEnv_ptr env, node_ptr n) { return printed(env, n, 1 << 20); }

}  // namespace

void OrderPackage_Init()
{
  order_records = new std::vector<OrderVarRecord*>();
  consistency_vars = new std::vector<node_ptr>();
}

// Deletes the lists but not the records they point to; compute_orderings deletes those just before
// this call. The null values switch the name predicates off again.
void OrderPackage_Quit()
{
  delete order_records;
  delete consistency_vars;
  order_records = nullptr;
  consistency_vars = nullptr;
}

std::vector<OrderVarRecord*>* OrderPackage_records() { return order_records; }
std::vector<node_ptr>* OrderPackage_consistency_vars() { return consistency_vars; }

// Accepts the order variable and also its auxiliary latch. Code that wants only the former has to
// combine this with is_auxiliary_var.
bool is_order_var(TarvoEnv_ptr env, const char* name)
{
  if (order_records == nullptr) return false;
  for (OrderVarRecord* r : *order_records) {
    if (printed_name(env, r->order_var) == name || printed_name(env, r->order_aux_var) == name) return true;
  }
  return false;
}

bool is_comparison_var(TarvoEnv_ptr env, const char* name)
{
  if (order_records == nullptr) return false;
  for (OrderVarRecord* r : *order_records) {
    if (printed_name(env, r->comparison_aux_var) == name) return true;
  }
  return false;
}

// Covers the helpers that must not show up in results: the consistency stamps, the order latches,
// the comparison variables and the future failure variables.
bool is_auxiliary_var(TarvoEnv_ptr env, const char* name)
{
  if (consistency_vars != nullptr) {
    for (node_ptr c : *consistency_vars) {
      if (printed_name(env, c) == name) return true;
    }
  }
  if (order_records != nullptr) {
    for (OrderVarRecord* r : *order_records) {
      if (printed_name(env, r->order_aux_var) == name || printed_name(env, r->comparison_aux_var) == name) return true;
    }
  }
  return is_future_failure_var(env, name);
}

// The second test matters because is_order_var also accepts the latches. What remains are the
// failure variables and the order variables proper, which are the ones an implicant may mention.
bool is_failure_or_order_not_aux_var(TarvoEnv_ptr env, const char* name)
{
  return (is_failure_var(env, name) || is_order_var(env, name)) && !is_auxiliary_var(env, name);
}

bool is_order_or_comp_var(TarvoEnv_ptr env, const char* name)
{
  return is_order_var(env, name) || is_comparison_var(env, name);
}

// Only the order variable itself is looked up, not its latch. When nothing matches, the four
// buffers are left untouched, so the caller has to initialize them.
void get_order_var_constituents(TarvoEnv_ptr env, const char* order_var, char* first_name, char* first_value,
                                char* second_name, char* second_value)
{
  if (order_records == nullptr) return;
  for (OrderVarRecord* r : *order_records) {
    if (printed_name(env, r->order_var) != order_var) continue;
    strcpy(first_name, r->first_name);
    strcpy(first_value, r->first_value);
    strcpy(second_name, r->second_name);
    strcpy(second_value, r->second_value);
    return;
  }
}

// Translates a set of comparison values into order values. S is joined with the relation that sets
// each comparison variable equal to its order variable, and the comparison variables are then
// quantified away. With three faults, "1 before 2", "2 before 3" and "1 after 3" cannot all come
// from integer stamps, so that combination lands in inconsistent, the complement of consistent.
// The caller frees both results.
int ConvertBddCmp(TarvoEnv_ptr env, bdd_handle S, void*, bdd_handle cmp_cube, bdd_handle* consistent,
                  bdd_handle* inconsistent)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr E = ExprMgr_true(x);
  if (order_records != nullptr) {
    for (OrderVarRecord* r : *order_records) E = ExprMgr_and(x, E, ExprMgr_equal(x, r->comparison_aux_var, r->order_var, st));
  }
  bdd_handle e = BddEnc_expr_to_bdd(enc, E, nullptr);
  node_ptr list = nullptr;
  bdd_handle selected = nullptr;
  bdd_handle rest = nullptr;
  ComputeVariableListBdd(enc, is_order_or_comp_var, &list, &selected, &rest, true);
  // Quantifies out everything except order and comparison variables, so that the relation
  // constrains no other part of the model.
  bdd_handle e_prime = bdd_forsome(dd, e, rest);
  bdd_handle both = bdd_and(dd, S, e_prime);
  *consistent = bdd_forsome(dd, both, cmp_cube);
  *inconsistent = bdd_not(dd, *consistent);
  bdd_free(dd, both);
  bdd_free(dd, e_prime);
  bdd_free(dd, e);
  bdd_free(dd, selected);
  bdd_free(dd, rest);
  free_list(nodes_of(env), list);
  return 0;
}

namespace {

node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }
node_ptr new_node(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes_of(env), type, l, r); }
node_ptr atom_name(TarvoEnv_ptr env, const char* text) { return find(env, DOT, nullptr, sym_intern(env, text)); }

template <typename Format>
node_ptr fresh(TarvoEnv_ptr env, int* counter, Format format)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  while (true) {
    // Counting up before formatting makes the first suffix 1, and a name that is already taken
    // simply leads to the next number.
    ++*counter;
    char buf[1024];
    SA_BUFFER_PRINTF(buf, sizeof buf, "%s", format(*counter).c_str());
    // Fault names are dotted; the monitor is one flat identifier.
    char* flat = string_replace_dot(buf);
    // The test is made on the flattened name, since that is the one to be declared and since a
    // name may become a duplicate only once its dots are replaced.
    node_ptr n = atom_name(env, flat);
    free(flat);
    if (!SymbTable_is_symbol_declared(st, n)) return n;
  }
}

node_ptr enum_type(TarvoEnv_ptr env, std::initializer_list<const char*> values)
{
  node_ptr list = nullptr;
  // Consing puts the values in back to front; reverse restores the order given by the caller.
  for (const char* v : values) list = NodeMgr_cons(nodes_of(env), sym_intern(env, v), list);
  return new_node(env, SCALAR, reverse(list), nullptr);
}

// case c1 : v1; ...; TRUE : otherwise esac
node_ptr cases(TarvoEnv_ptr env, const std::vector<std::pair<node_ptr, node_ptr>>& arms, node_ptr otherwise)
{
  node_ptr r = otherwise;
  // Built from the last arm to the first, so the first arm ends up outermost and is tested first.
  for (auto it = arms.rbegin(); it != arms.rend(); ++it) r = new_node(env, IFTHENELSE, new_node(env, COLON, it->first, it->second), r);
  return r;
}

// One failure assignment, with its name and value held as own strings, so it does not depend on
// the list it was read from, and with the variable node already resolved.
struct Fault {
  std::string name;
  std::string value;
  node_ptr var;
};

// Keeps the order of the list. That order later decides which fault of a pair is "first" and which
// stamp belongs to which fault.
std::vector<Fault> faults_of(TarvoEnv_ptr env, void* list)
{
  std::vector<Fault> faults;
  fmea_lsGen gen = fmea_lsStart(list);
  fmea_lsGeneric item;
  fmea_lsHandle handle;
  while (fmea_lsNext(gen, &item, &handle) == 0) {
    auto a = (SaAssignment*)item;
    faults.push_back({a->name, a->value, get_var_from_string(env, a->name)});
  }
  fmea_lsFinish(gen);
  return faults;
}

// The ordering literals (order variable, value) of an implicant tree.
void ordering_literals(TarvoEnv_ptr env, node_ptr tree, std::vector<std::pair<std::string, std::string>>& out)
{
  if (tree == nullptr) return;
  // Walks the conjunction from left to right. Equalities over failure variables and all other node
  // types add nothing, so an implicant without ordering constraints yields an empty list.
  switch (node_get_type(tree)) {
    case AND:
      ordering_literals(env, car(tree), out);
      ordering_literals(env, cdr(tree), out);
      break;
    case EQUAL: {
      const std::string v = printed_name(env, car(tree));
      if (is_order_var(env, v.c_str())) out.emplace_back(v, printed_name(env, cdr(tree)));
      break;
    }
    default: break;
  }
}

}  // namespace

// name and desc must each have room for 1024 bytes. The number comes from the task's fault
// history, so number 3 gives the event name "E3"; the description is empty when the history has no
// name for the fault.
void create_leaf(VeltrumTaskInfo* task, char* name, char* desc, const char* fault)
{
  string_ptr f = Veltrum_intern(task, fault);
  SA_BUFFER_PRINTF(name, 1024, "E%d", Veltrum_get_number_from_history(task, f));
  string_ptr fm = Veltrum_get_name_from_history(task, f);
  SA_BUFFER_PRINTF(desc, 1024, "%s", fm != nullptr ? UStringMgr_get_string_text(fm) : "");
}

// Turns each implicant into one configuration: a priority AND for each ordering literal plus a
// plain leaf for each fault that no literal mentions. Several configurations are joined by an OR.
// The set must not be empty, which compute_orderings checks first. Both counters are raised before
// use and carry on across calls, so gate names stay distinct over the whole tree.
FaultTree_ptr PrimesSet2DynamicFT(VeltrumTaskInfo* task, Set_t implicants, void* fault_list, FaultTree_ptr gate,
                                  int* configurations, int* pands)
{
  TarvoEnv_ptr env = task->env;
  const std::vector<Fault> faults = faults_of(env, fault_list);
  std::vector<FaultTree_ptr> configs;
  char name[1024];
  char desc[1024];
  auto leaf = [&](const std::string& n, const std::string& v) {
    create_leaf(task, name, desc, n.c_str());
    return ft_make_leaf(env, name, desc, n.c_str(), v.c_str());
  };
  for (Set_Iterator_t it = Set_GetFirstIter(implicants); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    std::vector<std::pair<std::string, std::string>> literals;
    ordering_literals(env, (node_ptr)Set_GetMember(implicants, it), literals);
    // An implicant without ordering literals means that the faults cause the event in any order.
    // The plain gate then covers all the other configurations, so those built so far are freed and
    // the gate is returned under a configuration name.
    if (literals.empty()) {
      char buf[1024];
      SA_BUFFER_PRINTF(buf, sizeof buf, "fault_cfg_%d", ++*configurations);
      ft_set_name(gate, buf);
      for (FaultTree_ptr c : configs) ft_free(&c);
      return gate;
    }
    // Each implicant starts again from the full fault list, as the literals below remove entries
    // from it.
    std::vector<Fault> left = faults;
    std::vector<FaultTree_ptr> nodes;
    for (auto& [var, value] : literals) {
      // The empty initial values matter because get_order_var_constituents writes nothing for an
      // unknown variable.
      char n1[1024] = "", v1[1024] = "", n2[1024] = "", v2[1024] = "";
      get_order_var_constituents(env, var.c_str(), n1, v1, n2, v2);
      // Both faults of the literal leave the list, since they already appear under a priority
      // gate. The index moves only when nothing was erased, otherwise the entry that slides into
      // the gap would be skipped.
      for (size_t i = 0; i < left.size();) {
        const bool drop = (left[i].name == n1 && left[i].value == v1) || (left[i].name == n2 && left[i].value == v2);
        if (drop) {
          left.erase(left.begin() + (long)i);
        } else {
          ++i;
        }
      }
      // The value relates the first fault to the second. "after" means that the second came
      // earlier, so the roles are swapped; "before" and "simult" keep the recorded order.
      const bool after = value == "after";
      const std::string en = after ? n2 : n1, ev = after ? v2 : v1;
      const std::string ln = after ? n1 : n2, lv = after ? v1 : v2;
      char pname[1024];
      SA_BUFFER_PRINTF(pname, sizeof pname, "pgate_%d", ++*pands);
      FaultTreeList_ptr children = ft_list_init();
      ft_list_cons(leaf(en, ev), children);
      ft_list_cons(leaf(ln, lv), children);
      nodes.push_back(ft_make_pand(env, pname, "", children));
      // Simultaneous faults get a second priority gate with the two leaves exchanged. Both gates
      // hang under the same AND, so both directions are required together.
      if (value == "simult") {
        SA_BUFFER_PRINTF(pname, sizeof pname, "pgate_%d", ++*pands);
        FaultTreeList_ptr other = ft_list_init();
        ft_list_cons(leaf(ln, lv), other);
        ft_list_cons(leaf(en, ev), other);
        nodes.push_back(ft_make_pand(env, pname, "", other));
      }
    }
    for (const Fault& f : left) nodes.push_back(leaf(f.name, f.value));
    char cname[1024];
    SA_BUFFER_PRINTF(cname, sizeof cname, "fault_cfg_%d", ++*configurations);
    // There was at least one literal, so a single node here must be a priority gate and not a
    // leaf. For two faults with "before", pgate_1 is built and then renamed fault_cfg_1; with a
    // third, unordered fault the gate and its leaf are joined under an AND instead.
    if (nodes.size() == 1) {
      ft_set_name(nodes.front(), cname);
      // The renamed gate gives its number back, so the next priority gate can use it.
      --*pands;
      configs.push_back(nodes.front());
    } else {
      FaultTreeList_ptr children = ft_list_init();
      for (FaultTree_ptr n : nodes) ft_list_cons(n, children);
      configs.push_back(ft_make_and(env, cname, "", children));
    }
  }
  // A single configuration needs no OR above it. Otherwise the OR takes its number from the same
  // counter as the priority gates.
  if (configs.size() == 1) return configs.front();
  char oname[1024];
  SA_BUFFER_PRINTF(oname, sizeof oname, "porgate_%d", ++*pands);
  FaultTreeList_ptr children = ft_list_init();
  for (FaultTree_ptr c : configs) ft_list_cons(c, children);
  return ft_make_or(env, oname, "", children);
}

// Handles the children of tree one by one; fault_lists[i] belongs to child i and the tree for it
// goes to results[i]. Each round builds its own comparison variables, joins them to the machine,
// extracts the orderings and removes everything again. A nonzero status stops the loop after the
// cleanup of that round, with the results of earlier gates already filled in.
int compute_orderings(TarvoEnv_ptr env, BddFsm_ptr fsm, node_ptr tle, void** fault_lists, int count,
                      FaultTree_ptr tree, FaultTree_ptr* results, int* configurations, int* pands)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  FaultTreeList_ptr gates = ft_get_children(tree);
  auto step = [&](const char* text) {
    StreamMgr_print_output_text(streams, text);
    StreamMgr_flush_streams(streams);
  };
  for (int i = 0; i < count; ++i) {
    FaultTree_ptr gate = ft_list_get(gates, i);
    // Without a fault list there is nothing to order: the gate is kept and only gets a
    // configuration name.
    if (fault_lists[i] == nullptr) {
      char buf[1024];
      SA_BUFFER_PRINTF(buf, sizeof buf, "fault_cfg_%d", ++*configurations);
      ft_set_name(gate, buf);
      results[i] = gate;
      continue;
    }
    // Must come before the records are filled and before any variable cube is computed, since the
    // selecting predicates read these lists.
    OrderPackage_Init();
    // The layer has the same name for each gate, so the previous one must be gone from the
    // encoders and the symbol table by now.
    SymbLayer_ptr layer = SymbTable_create_layer(st, "_COMPARISON_LAYER_", SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, "_COMPARISON_LAYER_", "Model Class");
    TraceMgr_register_layer(TraceMgr_of(env), "_COMPARISON_LAYER_");
    const std::vector<Fault> faults = faults_of(env, fault_lists[i]);
    const int n = (int)faults.size();
    node_ptr decls = nullptr;
    node_ptr assigns = nullptr;
    // The first assignment stands alone and later ones are nested to its left under AND. With a
    // single fault there are no pairs, and assigns stays null.
    auto add_assign = [&](node_ptr a) { assigns = assigns == nullptr ? a : new_node(env, AND, assigns, a); };
    std::vector<node_ptr> stamps;
    for (const Fault& f : faults) {
      const std::string base = f.name + "_#_" + f.value;
      // One integer stamp per fault, in the range 1 to n. That is enough for n faults in strict
      // sequence and also allows ties. No assignment constrains the stamps, so the machine may
      // choose any combination.
      node_ptr c = fresh(env, &consistency_index,
                         [&](int k) { return base + "_#_" + std::to_string(k) + "_consistency_aux"; });
      decls = NodeMgr_cons(nodes, new_node(env, COLON, c, new_node(env, TWODOTS, ExprMgr_number(x, 1), ExprMgr_number(x, n))), decls);
      consistency_vars->push_back(c);
      stamps.push_back(c);
    }
    node_ptr indiff = sym_intern(env, "indiff"), before = sym_intern(env, "before");
    node_ptr after = sym_intern(env, "after"), simult = sym_intern(env, "simult");
    // Visits each unordered pair once: three faults give the pairs (0,1), (0,2) and (1,2), each
    // with its own latch, order variable and comparison variable.
    for (int a = 0; a < n; ++a) {
      for (int b = a + 1; b < n; ++b) {
        auto r = new OrderVarRecord();
        SA_BUFFER_PRINTF(r->first_name, sizeof r->first_name, "%s", faults[(size_t)a].name.c_str());
        SA_BUFFER_PRINTF(r->first_value, sizeof r->first_value, "%s", faults[(size_t)a].value.c_str());
        SA_BUFFER_PRINTF(r->second_name, sizeof r->second_name, "%s", faults[(size_t)b].name.c_str());
        SA_BUFFER_PRINTF(r->second_value, sizeof r->second_value, "%s", faults[(size_t)b].value.c_str());
        const std::string base = std::string(r->first_name) + "_#_" + r->first_value + "_#_" + r->second_name + "_#_" +
                                 r->second_value + "_#_";
        r->order_aux_var = fresh(env, &order_aux_index, [&](int k) { return base + std::to_string(k) + "_order_aux"; });
        r->order_var = fresh(env, &order_index, [&](int k) { return base + std::to_string(k) + "_order"; });
        r->comparison_aux_var =
            fresh(env, &comparison_index, [&](int k) { return base + std::to_string(k) + "_comparison_aux"; });
        // From here on the name predicates recognize the three variables of this pair.
        order_records->push_back(r);
        // The monitor watches the failure variables become TRUE, like the
        // extended event below.
        node_ptr fa = find(env, EQUAL, faults[(size_t)a].var, ExprMgr_true(x));
        node_ptr fb = find(env, EQUAL, faults[(size_t)b].var, ExprMgr_true(x));
        node_ptr nfa = find(env, NOT, fa, nullptr), nfb = find(env, NOT, fb, nullptr);
        node_ptr c = r->order_aux_var;
        decls = NodeMgr_cons(nodes, new_node(env, COLON, c, enum_type(env, {"indiff", "before", "after", "simult"})), decls);
        decls = NodeMgr_cons(nodes, new_node(env, COLON, r->order_var, enum_type(env, {"before", "after", "simult"})), decls);
        decls = NodeMgr_cons(nodes, new_node(env, COLON, r->comparison_aux_var, enum_type(env, {"before", "after", "simult"})),
                             decls);
        node_ptr is_indiff = find(env, EQUAL, c, indiff);
        add_assign(new_node(env, EQDEF, new_node(env, SMALLINIT, c, nullptr), indiff));
        // Looks at the two faults in the current state to set the latch for the next one: only the
        // first true gives before, only the second gives after, both give simult, and neither
        // leaves it undecided.
        node_ptr inner = cases(env,
                               {{find(env, AND, fa, nfb), before},
                                {find(env, AND, nfa, fb), after},
                                {find(env, AND, fa, fb), simult}},
                               indiff);
        // Once the latch has left indiff it keeps its value, so it records the first time the
        // faults differed or appeared together.
        add_assign(new_node(env, EQDEF, new_node(env, NEXT, c, nullptr), cases(env, {{is_indiff, inner}}, c)));
        // The latch lags one step behind. If a holds in step 1 and b joins in step 2, the latch
        // already reads before in step 2. If both appear in step 1, it still reads indiff there,
        // and the order variable reports simult, the right answer for a state where both hold.
        add_assign(new_node(env, EQDEF, r->order_var, cases(env, {{is_indiff, simult}}, c)));
        node_ptr ta = stamps[(size_t)a], tb = stamps[(size_t)b];
        // The comparison variable expresses the same three relations through the stamps: 1 and 2
        // give before, 2 and 2 give simult, 2 and 1 give after. As it derives from integers, it
        // can only take combinations that form a real sequence.
        add_assign(new_node(env, EQDEF, r->comparison_aux_var,
                            cases(env, {{find(env, LT, ta, tb), before}, {find(env, EQUAL, ta, tb), simult}}, after)));
      }
    }
    char module_name[64];
    SA_BUFFER_PRINTF(module_name, sizeof module_name, " COMPARISON_MODULE_%d ", ++comparison_module_index);
    node_ptr sections = nullptr;
    // Sections are added only when they have content: a single fault declares its stamp but has no
    // assignments.
    if (decls != nullptr) sections = NodeMgr_cons(nodes, new_node(env, VAR, decls, nullptr), sections);
    if (assigns != nullptr) sections = NodeMgr_cons(nodes, new_node(env, ASSIGN, assigns, nullptr), sections);
    node_ptr atom = sym_intern(env, module_name);
    node_ptr module = new_node(env, MODULE, new_node(env, MODTYPE, atom, nullptr), sections);
    // The module has to be in the module table before the hierarchy is flattened, because
    // flattening is given only its name.
    CompileFlatten_hash_module(env, module);
    FlatHierarchy_ptr fh = Compile_FlattenHierarchy(env, st, layer, atom, nullptr, nullptr, false, true, nullptr);
    SexpFsm_ptr sexp = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
    FlatHierarchy_destroy(fh);
    // The module table keeps its own entry (the parameters and a copy of
    // the section list), so the generated MODULE and MODTYPE nodes and the
    // cells of the section list go once the module is flattened; the
    // sections themselves stay with the table's entry.
    NodeMgr_free_node(nodes, car(module));
    NodeMgr_free_node(nodes, module);
    free_list(nodes, sections);
    // The layer goes to the boolean encoder before the BDD encoder, and it leaves them in the
    // opposite order at the end of the round.
    for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER}) {
      auto e = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
      if (e != nullptr && !BaseEnc_layer_occurs(e, "_COMPARISON_LAYER_")) BaseEnc_commit_layer(e, "_COMPARISON_LAYER_");
    }
    FsmBuilder_ptr builder = FsmBuilder_create(env);
    // The comparison machine is partitioned like the machine it joins, so the
    // product keeps one kind of transition relation.
    const TransType kind = GenericTrans_get_type(GENERIC_TRANS(BddFsm_get_trans(fsm)));
    BddFsm_ptr product = FsmBuilder_create_bdd_fsm(builder, enc, sexp, kind);
    // The product machine takes in the model's machine. fsm itself is needed again for the next
    // gate, while product is destroyed at the end of this round.
    BddFsm_apply_synchronous_product(product, fsm);
    // The event is narrowed to states where all faults of this list hold, since an order between
    // two faults means something only once both have occurred.
    node_ptr ext = tle;
    for (const Fault& f : faults) ext = ExprMgr_and(x, ext, find(env, EQUAL, f.var, ExprMgr_true(x)));

    step("\nEvaluating specification ... ");
    bdd_handle S = nullptr;
    EvaluateSpecFsm(product, ext, &S);
    step("done!\n");
    step("\nComputing consistent values of order variables ... ");
    node_ptr cmp_list = nullptr;
    bdd_handle cmp_cube = nullptr;
    bdd_handle not_cmp = nullptr;
    ComputeVariableListBdd(enc, is_comparison_var, &cmp_list, &cmp_cube, &not_cmp, true);
    // The comparison values of the event's states.
    bdd_handle cmp_values = bdd_forsome(dd, S, not_cmp);
    bdd_handle consistent = nullptr;
    bdd_handle inconsistent = nullptr;
    ConvertBddCmp(env, cmp_values, nullptr, cmp_cube, &consistent, &inconsistent);
    step("done!\n");
    step("\nExtending specification with inconsistent values ... ");
    // Orderings that no sequence of faults can produce are added as if they caused the event. This
    // lets the prime computation merge cases: if all the possible orders lead to the event, the
    // set covers every order value and the result needs no ordering literal.
    bdd_or_accumulate(dd, &S, inconsistent);
    step("done!\n");
    step("\nAbstracting non-failure variables ... ");
    {
      node_ptr l = nullptr;
      bdd_handle keep = nullptr, drop = nullptr;
      ComputeVariableListBdd(enc, is_failure_or_order_not_aux_var, &l, &keep, &drop, true);
      // The new set is computed before the old handle is released, since S is still its input.
      bdd_handle r = bdd_forsome(dd, S, drop);
      bdd_free(dd, S);
      S = r;
      bdd_free(dd, keep);
      bdd_free(dd, drop);
      free_list(nodes, l);
    }
    step("done!\n");
    step("\nAbstracting non-ordering variables ... ");
    node_ptr order_vars = nullptr;
    {
      bdd_handle keep = nullptr, drop = nullptr;
      // is_order_var also accepts the latches, but those were quantified away in the previous
      // step, so S now depends on the order variables proper.
      ComputeVariableListBdd(enc, is_order_var, &order_vars, &keep, &drop, true);
      bdd_handle r = bdd_forsome(dd, S, drop);
      bdd_free(dd, S);
      S = r;
      bdd_free(dd, keep);
      bdd_free(dd, drop);
    }
    step("done!\n");
    step("\nConverting final specification into add ... ");
    add_handle f = bdd_to_add(dd, S);
    step("done!\n");
    step("\nComputing prime implicants ... ");
    Set_t primes = compute_primes(enc, f);
    StreamMgr_print_output(streams, "done! [#%d add cubes]\n", Set_GiveCardinality(primes));
    step("\nBuilding primes set ... ");
    node_ptr fo_vars = nullptr;
    {
      bdd_handle keep = nullptr, drop = nullptr;
      ComputeVariableListBdd(enc, is_failure_or_order_not_aux_var, &fo_vars, &keep, &drop, true);
      bdd_free(dd, keep);
      bdd_free(dd, drop);
    }
    // The consistent orders are needed in two forms: as an ADD for building and for the extended
    // simplification, and as a BDD for building.
    add_handle mask = bdd_to_add(dd, consistent);
    Set_t implicants = build_primes_set(enc, primes, fo_vars, mask, consistent);
    Set_ReleaseSet(primes);
    StreamMgr_print_output(streams, "done! [#%d implicants]\n", Set_GiveCardinality(implicants));
    step("\nCalling simplification procedure ... ");
    Set_t simple = simplify_implicant_set(implicants);
    Set_ReleaseSet(implicants);
    StreamMgr_print_output(streams, "done! [#%d implicants]\n", Set_GiveCardinality(simple));
    SaOrderStats stats;
    std::vector<void*> lists;
    // This first pass goes over failure and order variables together. Only its status is used
    // further; the fault lists it returns are destroyed at once, and the vector is cleared so that
    // the final cleanup does not destroy them again.
    int status = print_prime_implicants(env, ext, simple, fo_vars, nullptr, SA_TRACE_NONE, "", &lists, stats);
    for (void* l : lists) fmea_lsDestroy(l);
    lists.clear();
    Set_t ordered = nullptr;
    if (status == 0) {
      step("\nCalling extended simplification procedure ... ");
      // The second simplification uses the order variables and the mask of consistent orders. It
      // runs only after a successful first pass; otherwise ordered stays null, which the cleanup
      // allows for.
      ordered = simplify_implicant_set_order(enc, simple, order_vars, mask);
      StreamMgr_print_output(streams, "done! [#%d implicants]\n", Set_GiveCardinality(ordered));
      status = print_prime_implicants(env, ext, ordered, order_vars, nullptr, SA_TRACE_NONE, "", &lists, stats);
    }
    if (status == 0) {
      // A result without any ordering constraint is still one implicant, the empty one. An empty
      // set is therefore treated as a state that cannot occur, and PrimesSet2DynamicFT is not
      // called with it.
      if (ordered == nullptr || Set_IsEmpty(ordered)) {
        StreamMgr_print_output(streams, "Ordering analysis must give some prime implicants\n");
        StreamMgr_print_output(streams, "at the very least an empty one (i.e. no orderings)\n");
        StreamMgr_print_output(streams, "However, none is generated.\n");
        UTILS_UNREACHABLE();
      }
      print_ordering_graph(env, nullptr, lists);
      // Relies on the global task record, whose fault history supplies the numbers and names of
      // the leaves. The fault list must therefore still be alive here.
      results[i] = PrimesSet2DynamicFT(Veltrum_task_info, ordered, fault_lists[i], gate, configurations, pands);
    }
    // From here on the cleanup also runs when a print pass failed; the status is returned only at
    // the end of the round.
    for (void* l : lists) fmea_lsDestroy(l);
    if (ordered != nullptr) Set_ReleaseSet(ordered);
    Set_ReleaseSet(simple);
    add_free(dd, mask);
    add_free(dd, f);
    bdd_free(dd, S);
    bdd_free(dd, consistent);
    bdd_free(dd, inconsistent);
    bdd_free(dd, cmp_values);
    bdd_free(dd, cmp_cube);
    bdd_free(dd, not_cmp);
    free_list(nodes, cmp_list);
    free_list(nodes, order_vars);
    free_list(nodes, fo_vars);
    // The product machine goes before the layer is removed, because it was built on the variables
    // of that layer.
    BddFsm_destroy(product);
    FsmBuilder_destroy(builder);
    SexpFsm_destroy(sexp);
    for (const char* key : {ENV_BDD_ENCODER, ENV_BOOL_ENCODER}) {
      auto e = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
      if (e != nullptr && BaseEnc_layer_occurs(e, "_COMPARISON_LAYER_")) BaseEnc_remove_layer(e, "_COMPARISON_LAYER_");
    }
    // Only after both encoders have let go of the layer may it leave the symbol table.
    SymbTable_remove_layer(st, layer);
    // OrderPackage_Quit frees just the vectors, so the records have to be deleted while the list
    // can still be walked.
    for (OrderVarRecord* r : *order_records) delete r;
    OrderPackage_Quit();
    if (status != 0) return status;
  }
  return 0;
}
