/*
 * Computes the exact probability of a fault tree's nodes and writes the tree out, on request with
 * a symbolic form of the top probability. Sa_print_ft creates one manager per call: tree_to_add
 * turns the nodes into ADDs, the two constants are seeded with 0 and 1, and
 * sa_prob_mgr_add_to_probability evaluates the root and, if asked, the other nodes. The
 * evaluations share the manager's memo tables, so the seeding must come first and the root must be
 * the first node evaluated. The symbolic record has its own expression manager, because it is
 * dumped after the probability manager is gone.
 */
#include "rilm/core/sa/saProb.h"

#include <gmp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// One call's manager. ADD variable 2i is basic event i, 2i + 1 its latent
// variant; the probability of variable k is entry k - 2 of `event_probs`.
struct SaProbMgr_TAG {
  TarvoEnv_ptr env;
  UStringMgr_ptr strings;
  VeltrumTaskInfo* task;
  DDMgr_ptr dd;
  std::unordered_map<add_handle, size_t> value_index;  // 1-based positions in `values`
  // mpq_t is an array type and cannot be a vector element, so each number sits in its own malloc'd
  // cell, owned here until Sa_print_ft clears and frees it.
  std::vector<mpq_t*> values;
  // Two entries for each event: normal, then latent. A latent entry is -1.0 until a latent leaf of
  // that event turns up.
  std::vector<double> event_probs;
  std::unordered_map<add_handle, node_ptr> symbolic;
  // Runs parallel to event_probs, slot for slot, but stays empty when sym_exprs is null; a null
  // entry means the latent variant does not occur.
  std::vector<node_ptr> event_symbols;
  std::unordered_map<string_ptr, int> event_index;
  std::unordered_map<FaultTree_ptr, add_handle> tree_map;
  std::unordered_map<add_handle, FaultTree_ptr> reverse_map;
  ExprMgr_ptr sym_exprs;  // the symbolic record's manager, or none
};

struct SaSymbolicProb_TAG {
  TarvoEnv_ptr env;
  ExprMgr_ptr exprs;
  std::vector<node_ptr> symbols;
  std::vector<double> defaults;
  node_ptr top;
};

namespace {

// Stores a copy of v, so callers can go on reusing their temporaries, and returns its 1-based
// position; readers of `values` subtract one.
size_t push_value(SaProbMgr_ptr mgr, const mpq_t v)
{
  auto q = (mpq_t*)malloc(sizeof(mpq_t));
  mpq_init(*q);
  mpq_set(*q, v);
  mgr->values.push_back(q);
  return mgr->values.size();
}

double probability_of_var(SaProbMgr_ptr mgr, int index)
{
  const int k = index - 2;
  if (k < 0 || k >= (int)mgr->event_probs.size()) UTILS_UNREACHABLE();
  return mgr->event_probs[k];
}

// Leaves whose names map to the same string share one pair of variables, so an event repeated in
// the tree is one random variable and `A or A` keeps the probability of A.
add_handle leaf_add(SaProbMgr_ptr mgr, FaultTree_ptr node)
{
  if (ft_is_true_leaf(node)) return add_true(mgr->dd);
  if (ft_is_false_leaf(node)) return add_false(mgr->dd);
  string_ptr name = UStringMgr_find_string(mgr->strings, ft_get_tarvo_node(node));
  int i;
  auto it = mgr->event_index.find(name);
  if (it == mgr->event_index.end()) {
    // Two entries are pushed per event, so size / 2 counts the events known so far and must be
    // read before the pushes: the first event gets 1 (variables 2 and 3, entries 0 and 1), the
    // second gets 2 (variables 4 and 5, entries 2 and 3).
    i = (int)(mgr->event_probs.size() / 2) + 1;
    mgr->event_index[name] = i;
    mgr->event_probs.push_back(Veltrum_get_probability_from_history(mgr->task, name));
    mgr->event_probs.push_back(ft_is_latent(node) ? Veltrum_get_latent_probability(mgr->task, name) : -1.0);
    if (mgr->sym_exprs != nullptr) {
      mgr->event_symbols.push_back(sa_prob_mgr_get_symbol(mgr->task, ft_get_tarvo_node(node), false));
      mgr->event_symbols.push_back(ft_is_latent(node) ? sa_prob_mgr_get_symbol(mgr->task, ft_get_tarvo_node(node), true)
                                                      : nullptr);
    }
  } else {
    i = it->second;
    const size_t slot = 2 * (size_t)(i - 1) + 1;
    // The event was first met without its latent variant; the reserved slot is filled now, and the
    // symbol with it, so both vectors stay aligned.
    if (ft_is_latent(node) && mgr->event_probs[slot] < 0) {
      mgr->event_probs[slot] = Veltrum_get_latent_probability(mgr->task, name);
      if (mgr->sym_exprs != nullptr) {
        mgr->event_symbols[slot] = sa_prob_mgr_get_symbol(mgr->task, ft_get_tarvo_node(node), true);
      }
    }
  }
  return add_new_var_with_index(mgr->dd, ft_is_latent(node) ? 2 * i + 1 : 2 * i);
}

// Bottom-up translation with a work stack; each node translated once.
void tree_to_add(SaProbMgr_ptr mgr, FaultTree_ptr root)
{
  std::vector<FaultTree_ptr> stack{root};
  while (!stack.empty()) {
    FaultTree_ptr node = stack.back();
    if (mgr->tree_map.count(node) != 0) {
      stack.pop_back();
      continue;
    }
    const unsigned type = ft_get_type(node);
    if (type < FT_TYPE_BASIC || type > FT_TYPE_NULL) {
      Utils_unreachable_code(__FILE__, __LINE__, "sa_prob_mgr_ft_to_add");
    }
    add_handle result;
    if (type == FT_TYPE_BASIC) {
      result = leaf_add(mgr, node);
    } else {
      FaultTreeList_ptr ch = ft_get_children(node);
      const int n = ch != nullptr ? ft_list_get_size(ch) : 0;
      bool ready = true;
      for (int i = n - 1; i >= 0; --i) {
        FaultTree_ptr c = ft_list_get(ch, i);
        if (mgr->tree_map.count(c) == 0) {
          stack.push_back(c);
          ready = false;
        }
      }
      if (!ready) continue;
      // Every type except OR is folded as a conjunction, so a gate with a single child yields that
      // child's ADD. Without children an OR gives false and the others give true.
      const bool is_or = type == FT_TYPE_OR;
      result = is_or ? add_false(mgr->dd) : add_true(mgr->dd);
      for (int i = 0; i < n; ++i) {
        add_handle c = mgr->tree_map[ft_list_get(ch, i)];
        if (is_or) {
          add_or_accumulate(mgr->dd, &result, c);
        } else {
          add_and_accumulate(mgr->dd, &result, c);
        }
      }
    }
    mgr->tree_map[node] = result;
    mgr->reverse_map[result] = node;
    stack.pop_back();
  }
}

node_ptr symbol_of_var(SaProbMgr_ptr mgr, int index)
{
  const int k = index - 2;
  return k >= 0 && k < (int)mgr->event_symbols.size() ? mgr->event_symbols[k] : nullptr;
}

}  // namespace

node_ptr sa_prob_mgr_get_symbol(VeltrumTaskInfo* task, const char* event_name, bool latent)
{
  std::string clean = event_name;
  // Characters that are not letters or digits become underscores so the name can serve as an
  // identifier in the generated code: `pump.fault[1]` turns into `pump_fault_1_`. The cast keeps
  // isalnum defined for negative chars.
  for (char& c : clean) {
    if (!isalnum((unsigned char)c)) c = '_';
  }
  node_ptr atom = sym_intern(task->env, clean.c_str());
  return Compile_Util_symbol_from_expr(task->env, atom, "PROB_", latent ? "_LATENT" : "");
}

// Walks the ADD below the node in post-order. value_index must already hold both constants,
// otherwise the walk would ask a constant for its branches. For A or B with P(A) = 0.5, P(B) =
// 0.25 and A on top, the B node gives 0.25 * 1 + 0.75 * 0 = 0.25 and the top gives 0.5 * 1 + 0.5 *
// 0.25 = 0.625.
node_ptr sa_prob_mgr_add_to_probability(SaProbMgr_ptr mgr, FaultTree_ptr node, bool symbolic)
{
  DDMgr_ptr dd = mgr->dd;
  add_handle top = mgr->tree_map.at(node);
  std::vector<add_handle> stack{top};
  mpq_t p, q, one;
  mpq_inits(p, q, one, nullptr);
  mpq_set_ui(one, 1, 1);
  while (!stack.empty()) {
    add_handle f = stack.back();
    if (mgr->value_index.count(f) != 0) {
      stack.pop_back();
      continue;
    }
    add_handle t = add_then(dd, f), e = add_else(dd, f);
    const bool tv = mgr->value_index.count(t) != 0, ev = mgr->value_index.count(e) != 0;
    if (!tv || !ev) {
      if (!ev) stack.push_back(e);
      if (!tv) stack.push_back(t);
      continue;
    }
    stack.pop_back();
    const int var = add_index(dd, f);
    // p * PT + (1 - p) * PE, exactly.
    mpq_set_d(p, probability_of_var(mgr, var));
    mpq_mul(q, p, *mgr->values[mgr->value_index[t] - 1]);
    mpq_sub(p, one, p);
    mpq_mul(p, p, *mgr->values[mgr->value_index[e] - 1]);
    mpq_add(q, q, p);
    mgr->value_index[f] = push_value(mgr, q);
    if (symbolic && mgr->sym_exprs != nullptr) {
      ExprMgr_ptr x = mgr->sym_exprs;
      node_ptr s = symbol_of_var(mgr, var);
      // Both lookups throw if a branch was valued by a call without `symbolic`, since such a call
      // fills value_index only.
      node_ptr st = mgr->symbolic.at(t), se = mgr->symbolic.at(e);
      mgr->symbolic[f] =
          ExprMgr_plus(x, ExprMgr_times(x, s, st), ExprMgr_times(x, ExprMgr_minus(x, ExprMgr_number(x, 1), s), se));
    }
  }
  ft_set_prob(node, mpq_get_d(*mgr->values[mgr->value_index[top] - 1]));
  mpq_clears(p, q, one, nullptr);
  return symbolic && mgr->sym_exprs != nullptr ? mgr->symbolic.at(top) : nullptr;
}

int Sa_print_ft_probability(TarvoEnv_ptr env, double probability)
{
  int digits = get_sa_print_probability_digits(OptsHandler_of(env));
  if (digits < 0) digits = 2;
  char fmt[256];
  // The doubled percent sign becomes the single one of the format being built: digits = 2 yields
  // `%.2e`, which prints 0.625 as 6.25e-01.
  SA_BUFFER_PRINTF(fmt, sizeof fmt, "\nProbability = %%.%de\n", digits);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  StreamMgr_print_output(StreamMgr_of(env), fmt, probability);
#pragma GCC diagnostic pop
  return 0;
}

// The XML is written with or without `compute`, the FT+ tables only when xml_file is null. An XML
// failure turns the result into -1; otherwise the tables' result is returned.
int Sa_print_ft(TarvoEnv_ptr env, VeltrumTaskInfo* task, FaultTree_ptr tree, void*, const char* prefix, bool compute,
                bool top_only, bool symbolic, const char* xml_file)
{
  if (!compute) {
    int written = 0;
    if (xml_file == nullptr) written = fault_tree2FTPlus(env, task, prefix, tree, 0);
    if (fault_tree2xml(prefix, tree, 0, xml_file) != 0) written = -1;
    return written;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "\nComputing probability ... ");
  StreamMgr_flush_streams(streams);
  SaSymbolicProb_ptr record = nullptr;
  if (symbolic) {
    record = new SaSymbolicProb_TAG();
    record->env = env;
    record->exprs = ExprMgr_create(env);
    record->top = ExprMgr_number(record->exprs, 0);
  }
  auto mgr = new SaProbMgr_TAG();
  mgr->env = env;
  mgr->strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  mgr->task = task;
  mgr->dd = DDMgr_create(env);
  mgr->sym_exprs = record != nullptr ? record->exprs : nullptr;
  tree_to_add(mgr, tree);
  {
    mpq_t v;
    mpq_init(v);
    mpq_set_ui(v, 0, 1);
    add_handle f = add_false(mgr->dd), t = add_true(mgr->dd);
    mgr->value_index[f] = push_value(mgr, v);
    mpq_set_ui(v, 1, 1);
    mgr->value_index[t] = push_value(mgr, v);
    if (record != nullptr) {
      mgr->symbolic[f] = ExprMgr_number(record->exprs, 0);
      mgr->symbolic[t] = ExprMgr_number(record->exprs, 1);
    }
    add_free(mgr->dd, f);
    add_free(mgr->dd, t);
    mpq_clear(v);
  }
  // The root goes first: it is the only symbolic evaluation, and it needs every node below it to
  // get an expression along with its value.
  node_ptr top_expr = sa_prob_mgr_add_to_probability(mgr, tree, symbolic);
  if (!top_only) {
    for (auto& [node, add] : mgr->tree_map) {
      (void)add;
      if (node != tree) sa_prob_mgr_add_to_probability(mgr, node, false);
    }
  }
  if (record != nullptr) {
    for (size_t k = 0; k < mgr->event_symbols.size(); ++k) {
      // Drops the slots of latent variants that do not occur, so their -1.0 placeholder does not
      // become a default argument.
      if (mgr->event_symbols[k] == nullptr) continue;
      record->symbols.push_back(mgr->event_symbols[k]);
      record->defaults.push_back(mgr->event_probs[k]);
    }
    record->top = top_expr;
  }
  // Release the manager.
  for (auto& [node, add] : mgr->tree_map) {
    (void)node;
    // tree_map holds a handle for each node; these keep the diagrams alive through all evaluations
    // and are given back before the DD manager is destroyed.
    add_free(mgr->dd, add);
  }
  mgr->tree_map.clear();
  mgr->value_index.clear();
  mgr->symbolic.clear();
  DDMgr_destroy(mgr->dd);
  for (mpq_t* q : mgr->values) {
    mpq_clear(*q);
    free(q);
  }
  delete mgr;
  StreamMgr_print_output(streams, "done!\n");
  Sa_print_ft_probability(env, ft_get_prob(tree));
  int written = 0;
  if (xml_file == nullptr) written = fault_tree2FTPlus(env, task, prefix, tree, 1);
  if (fault_tree2xml(prefix, tree, 1, xml_file) != 0) written = -1;
  if (record != nullptr) {
    sa_print_ft_other_formats(record, prefix);
    ExprMgr_destroy(record->exprs);
    delete record;
  }
  return written;
}

void sa_print_ft_other_formats(SaSymbolicProb_ptr record, const char* prefix)
{
  char base[1024];
  snprintf(base, sizeof base, "%sfault_probability", prefix);
  const std::string m = std::string(base) + ".m", py = std::string(base) + ".py";
  // A file that cannot be opened is skipped; one whose writing fails is
  // reported and fails the command (the checked writer keeps the old one).
  int language = 0;
  for (const std::string& name : {m, py}) {
    OutFileScope f(OutFile_try_open(record->env, name.c_str()));
    if (f.get() != nullptr) {
      sa_prob_dump_ft_symbolic_probability(record, language, f.stream());
      f.commit_or_leave(record->env);
    }
    // Counted even when a file was skipped, so the .py file is written as language 1 in any case.
    ++language;
  }
}

// Emits one assignment per distinct subexpression, so the output grows with the shared graph and
// not with the fully expanded formula. PLUS(a, b) becomes EXPR_1 = a, EXPR_2 = b, EXPR_3 = EXPR_1
// + EXPR_2, followed by prob = EXPR_3.
void sa_prob_dump_ft_symbolic_probability(SaSymbolicProb_ptr record, int language, void* file)
{
  auto f = (FILE*)file;
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(record->env, ENV_WFF_PRINTER);
  const char* indent = "    ";
  const char* end = language == 0 ? ";" : "";
  auto print = [&](node_ptr n) {
    char* s = sprint_node(printer, n);
    fputs(s, f);
    free(s);
  };
  if (language == 1) {
    fprintf(f, "def %s(", "fault_probability");
    for (size_t i = 0; i < record->symbols.size(); ++i) {
      if (i > 0) fputs(", ", f);
      print(record->symbols[i]);
      // Default arguments allow the generated main block to call the function with no arguments;
      // %e keeps six decimals, so the defaults are rounded.
      fprintf(f, "=%e", record->defaults[i]);
    }
    fputs("):\n", f);
  } else {
    fprintf(f, "function prob = %s(", "fault_probability");
    for (size_t i = 0; i < record->symbols.size(); ++i) {
      if (i > 0) fputs(", ", f);
      print(record->symbols[i]);
    }
    fputs(")\n", f);
  }
  // Post-order over distinct nodes, numbered as they complete.
  std::unordered_map<node_ptr, int> number;
  int next = 0;
  std::vector<std::pair<node_ptr, bool>> stack{{record->top, false}};
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    if (number.count(n) != 0) continue;
    const int type = node_get_type(n);
    const bool leaf = type == NUMBER || type == ATOM || type == DOT || type == ARRAY || type == NUMBER_REAL ||
                      type == NUMBER_FRAC || type == NUMBER_EXP;
    if (leaf) {
      number[n] = ++next;
      fprintf(f, "%sEXPR_%d = ", indent, next);
      print(n);
      fprintf(f, "%s\n", end);
      continue;
    }
    if (type != PLUS && type != MINUS && type != TIMES && type != UMINUS) {
      Utils_unreachable_code(__FILE__, __LINE__, "sa_prob_dump_ft_symbolic_probability");
    }
    if (!expanded) {
      // The node goes back marked as expanded, under its operands, with car on top; both operands
      // are thus numbered before the line that uses them.
      stack.push_back({n, true});
      if (type != UMINUS) stack.push_back({cdr(n), false});
      stack.push_back({car(n), false});
      continue;
    }
    number[n] = ++next;
    if (type == UMINUS) {
      fprintf(f, "%sEXPR_%d = - EXPR_%d%s\n", indent, next, number.at(car(n)), end);
    } else {
      const char* op = type == PLUS ? "+" : type == MINUS ? "-" : "*";
      fprintf(f, "%sEXPR_%d = EXPR_%d %s EXPR_%d%s\n", indent, next, number.at(car(n)), op, number.at(cdr(n)), end);
    }
  }
  fprintf(f, "%sprob = EXPR_%d%s\n", indent, number.at(record->top), end);
  if (language == 1) {
    fprintf(f, "%sreturn prob\n", indent);
    fprintf(f, "\nif __name__ == '__main__':\n%sp = %s()\n%sprint(\"Default probability of TLE is: %%e\\n\" %% p)\n",
            indent, "fault_probability", indent);
  }
}
