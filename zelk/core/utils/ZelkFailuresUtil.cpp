#include "zelk/core/utils/ZelkFailuresUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "rilm/core/fault_ext/FaultExt.h"
#include "rilm/core/fault_ext/FeCheck.h"
#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saFaultsDeps.h"
#include "rilm/core/sa/saProb.h"
#include "rilm/core/sa/saUtils.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/OutFileCleanup.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/utils/ZelkInputFileScope.h"
#include "zelk/core/utils/ZelkSymbTable.h"

namespace {

// Set while the SMT package runs because a fault-tree computation started it.
const char* const kParvendStartedHere = "zelk_fta_parvend_started";

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  if (n == nullptr) return "";
  char* s = sprint_node(printer_of(env), n);
  std::string r = s;
  free(s);
  return r;
}

bool is_name(node_ptr n) { return n != nullptr && (node_get_type(n) == ATOM || node_get_type(n) == DOT); }

bool is_constant(node_ptr n)
{
  return n == nullptr || node_get_type(n) == NUMBER || node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP ||
         node_is_leaf(n);
}

// The atoms of a name from the outermost context inwards.
void atoms_of(node_ptr name, std::vector<node_ptr>& out)
{
  if (name == nullptr) return;
  if (node_get_type(name) == DOT) {
    atoms_of(car(name), out);
    atoms_of(cdr(name), out);
    return;
  }
  out.push_back(name);
}

node_ptr name_of_atoms(TarvoEnv_ptr env, const std::vector<node_ptr>& atoms, size_t from = 0)
{
  node_ptr name = nullptr;
  for (size_t i = from; i < atoms.size(); ++i) name = CompileFlatten_concat_contexts(env, name, atoms[i]);
  return name;
}

node_ptr normalize_node(TarvoEnv_ptr env, node_ptr n)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), n);
}

}  // namespace

node_ptr ZelkFailuresUtil_variable_add_fault(TarvoEnv_ptr env, node_ptr name, const char* suffix)
{
  NodeMgr_ptr nodes = nodes_of(env);
  switch (name != nullptr ? node_get_type(name) : -1) {
    case ATOM: return sym_intern(env, (printed(env, name) + "-" + suffix).c_str());
    case DOT: return NodeMgr_find_node(nodes, DOT, car(name), ZelkFailuresUtil_variable_add_fault(env, cdr(name), suffix));
    case ARRAY:
      return NodeMgr_find_node(nodes, ARRAY, ZelkFailuresUtil_variable_add_fault(env, car(name), suffix), cdr(name));
    default: UTILS_UNREACHABLE();
  }
}

node_ptr ZelkFailuresUtil_expr_add_prefix(TarvoEnv_ptr env, node_ptr expr, node_ptr prefix, bool drop_first)
{
  if (expr == nullptr || prefix == nullptr) return expr;
  if (is_name(expr)) {
    std::vector<node_ptr> atoms;
    atoms_of(prefix, atoms);
    std::vector<node_ptr> own;
    atoms_of(expr, own);
    for (size_t i = drop_first ? 1 : 0; i < own.size(); ++i) atoms.push_back(own[i]);
    return name_of_atoms(env, atoms);
  }
  if (is_constant(expr)) return expr;
  return NodeMgr_find_node(nodes_of(env), node_get_type(expr), ZelkFailuresUtil_expr_add_prefix(env, car(expr), prefix, drop_first),
                           ZelkFailuresUtil_expr_add_prefix(env, cdr(expr), prefix, drop_first));
}

node_ptr ZelkFailuresUtil_expr_normalize(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr) return expr;
  if (node_get_type(expr) == DOT) {
    std::vector<node_ptr> atoms;
    atoms_of(expr, atoms);
    return name_of_atoms(env, atoms);
  }
  if (node_get_type(expr) == ATOM || is_constant(expr)) return expr;
  return NodeMgr_find_node(nodes_of(env), node_get_type(expr), ZelkFailuresUtil_expr_normalize(env, car(expr)),
                           ZelkFailuresUtil_expr_normalize(env, cdr(expr)));
}

bool ZelkFailuresUtil_is_failure_port(TarvoEnv_ptr env, const char* name)
{
  return ZelkFailuresUtil_get_failure_port_direction(env, name) != 0;
}

int ZelkFailuresUtil_get_failure_port_direction(TarvoEnv_ptr, const char* name)
{
  if (strstr(name, ZELK_FAILURE_O) != nullptr) return 1;
  if (strstr(name, ZELK_FAILURE_I) != nullptr) return 2;
  return 0;
}

/* ---------------------------------------------------- leaves and disjuncts */

std::vector<node_ptr> get_all_subtrees(node_ptr formula, int kind)
{
  std::vector<node_ptr> out;
  if (kind != OR) {
    // Every name and constant, left to right, through every operator.
    std::vector<node_ptr> stack;
    if (formula != nullptr) stack.push_back(formula);
    while (!stack.empty()) {
      node_ptr n = stack.back();
      stack.pop_back();
      if (n == nullptr) continue;
      const int t = node_get_type(n);
      if (t == ATOM || t == DOT || t == TRUEEXP || t == FALSEEXP) {
        out.push_back(n);
        continue;
      }
      if (node_is_leaf(n)) continue;
      if (cdr(n) != nullptr) stack.push_back(cdr(n));
      if (car(n) != nullptr) stack.push_back(car(n));
    }
    return out;
  }
  // The operands of an OR chain, nested ORs flattened; below any other
  // operator, the chains met first in each operand. Names end the search.
  std::function<void(node_ptr)> chain = [&](node_ptr n) {
    if (n != nullptr && node_get_type(n) == OR) {
      chain(car(n));
      chain(cdr(n));
    } else if (n != nullptr) {
      out.push_back(n);
    }
  };
  std::function<void(node_ptr)> search = [&](node_ptr n) {
    if (n == nullptr || is_name(n) || is_constant(n)) return;
    if (node_get_type(n) == OR) {
      chain(n);
      return;
    }
    search(car(n));
    search(cdr(n));
  };
  search(formula);
  return out;
}

/* ------------------------------------------------------ gate decomposition */

void ZelkFailuresUtil_compute_gates(TarvoEnv_ptr env, const std::unordered_map<node_ptr, node_ptr>& formulas,
                                    node_ptr top, ZelkFtaGates* out, const std::vector<node_ptr>& key_order)
{
  // Formula -> the port it defines; of ports with one formula, the last in
  // the order of the results.
  std::unordered_map<node_ptr, node_ptr> reverse;
  auto reverse_entry = [&](node_ptr k, node_ptr f) {
    if (ZelkFailuresUtil_is_failure_port(env, printed(env, k).c_str())) reverse[f] = k;
  };
  if (key_order.empty()) {
    for (auto& [k, f] : formulas) reverse_entry(k, f);
  } else {
    for (node_ptr k : key_order) reverse_entry(k, formulas.at(k));
  }
  std::unordered_map<node_ptr, node_ptr> alias;
  std::unordered_set<node_ptr> processed;
  std::deque<node_ptr> queue{top};
  auto lookup = [&](node_ptr n) -> node_ptr {
    auto it = formulas.find(n);
    return it == formulas.end() ? nullptr : it->second;
  };
  while (!queue.empty()) {
    node_ptr s = ZelkFailuresUtil_expr_normalize(env, queue.front());
    queue.pop_front();
    // Processing a name again would repeat the same steps, and ports that
    // depend on each other (a feedback loop) would be taken for ever.
    if (!processed.insert(s).second) continue;
    node_ptr phi = lookup(s);
    if (phi != nullptr) {
      NodeList_ptr leaves = formula_get_leaves(phi, true, nullptr);
      NODE_LIST_FOREACH(leaves, it)
      {
        auto e = (node_ptr)NodeList_get_elem_at(leaves, it);
        if (formulas.count(e) == 0) {
          auto p = reverse.find(s);
          if (p != reverse.end()) {
            std::vector<node_ptr> pa, ea;
            atoms_of(p->second, pa);
            atoms_of(e, ea);
            if (pa.size() == ea.size() && !pa.empty()) {
              pa.back() = ea.back();
              node_ptr a = name_of_atoms(env, pa);
              if (a != e) alias[e] = a;
            }
          }
        }
        queue.push_back(e);
      }
      NodeList_destroy(leaves);
    }
    node_ptr v;
    auto al = alias.find(s);
    if (al != alias.end()) {
      v = lookup(al->second);
    } else if (phi != nullptr && !ZelkFailuresUtil_is_failure_port(env, printed(env, phi).c_str()) &&
               formulas.count(phi) != 0) {
      v = lookup(phi);
    } else {
      v = phi;
    }
    if (v == nullptr) {
      if (out->basics.emplace(s, s).second) out->basic_list.push_back(s);
    } else if (out->gates.count(s) == 0 &&
               (s == top || ZelkFailuresUtil_is_failure_port(env, printed(env, s).c_str()))) {
      out->gates[s] = v;
      out->gate_list.push_back(s);
    }
  }
}

namespace {

// The formula map of the results (keys and formulas in canonical form),
// with its keys in the order of the results.
struct FormulaMap {
  std::unordered_map<node_ptr, node_ptr> formulas;
  std::vector<node_ptr> keys;
};

FormulaMap formula_map(TarvoEnv_ptr env, const ZelkFtaResults& results)
{
  FormulaMap f;
  for (node_ptr k : results.keys) {
    node_ptr v = results.values.at(k).second;
    if (v == nullptr) continue;
    node_ptr key = normalize_node(env, ZelkFailuresUtil_expr_normalize(env, k));
    if (f.formulas.count(key) == 0) f.keys.push_back(key);
    f.formulas[key] = normalize_node(env, ZelkFailuresUtil_expr_normalize(env, v));
  }
  return f;
}

void decompose(TarvoEnv_ptr env, const ZelkFtaResults& results, node_ptr top, ZelkFtaGates* gates)
{
  const FormulaMap f = formula_map(env, results);
  ZelkFailuresUtil_compute_gates(env, f.formulas, top, gates, f.keys);
}

}  // namespace

void ZelkFailuresUtil_print_hft(TarvoEnv_ptr env, const ZelkFtaResults& results, const char* prefix, node_ptr top,
                                bool write_model, Olist_ptr)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  OStream_ptr model = nullptr;
  OutFileScope model_file;  // written completely or not at all
  if (write_model) {
    const std::string path = std::string(prefix) + "model.smv";
    model_file.reset(OutFile_try_open(env, path.c_str()));
    // A model file that cannot be created ends the program, as the stream
    // layer does for any file it cannot create.
    if (model_file.get() == nullptr) {
      StreamMgr_flush_streams(streams);
      OutFile_remove_pending();  // the files being written are not left half made
      printf("Unable to create file %s", path.c_str());
      fflush(stdout);
      UTILS_UNREACHABLE();
    }
    model = OStream_create(model_file.stream());
  }
  ZelkFtaGates gates;
  decompose(env, results, normalize_node(env, ZelkFailuresUtil_expr_normalize(env, top)), &gates);
  StreamMgr_print_output(streams, "\n\n");
  if (model != nullptr) OStream_printf(model, "MODULE main\n DEFINE\n");
  for (node_ptr g : gates.gate_list) {
    StreamMgr_nprint_output(streams, printer, "Intermediate Event: %N := %N;\n", g, gates.gates.at(g));
    if (model != nullptr) OStream_nprintf(model, printer, "  %N := %N;\n", g, gates.gates.at(g));
  }
  StreamMgr_print_output(streams, "\n");
  if (model != nullptr) OStream_printf(model, "VAR\n");
  for (node_ptr b : gates.basic_list) {
    StreamMgr_nprint_output(streams, printer, "Basic Fault:        %N;\n", b);
    if (model != nullptr) OStream_nprintf(model, printer, "  %N : boolean;\n", b);
  }
  if (model != nullptr) {
    OStream_destroy_safe(model);
    model_file.commit_or_leave(env);
  }
}

namespace {

bool has_or(node_ptr f)
{
  if (f == nullptr || is_name(f) || is_constant(f)) return false;
  return node_get_type(f) == OR || has_or(car(f)) || has_or(cdr(f));
}

// The terms of a formula in disjunctive normal form, AND distributed over
// OR; a term without a disjunction in it is kept as it stands.
std::vector<node_ptr> dnf_terms(TarvoEnv_ptr env, node_ptr f)
{
  if (f == nullptr) return {};
  const int t = node_get_type(f);
  if (t == OR) {
    auto l = dnf_terms(env, car(f)), r = dnf_terms(env, cdr(f));
    l.insert(l.end(), r.begin(), r.end());
    return l;
  }
  if (t == AND && has_or(f)) {
    const auto l = dnf_terms(env, car(f)), r = dnf_terms(env, cdr(f));
    std::vector<node_ptr> out;
    for (node_ptr a : l) {
      for (node_ptr b : r) out.push_back(NodeMgr_find_node(nodes_of(env), AND, a, b));
    }
    return out;
  }
  return {f};
}

// The disjuncts of a gate's formula, each drawn under the gate: a basic event
// as an event, any other as an AND gate over its leaves. A formula with no
// disjunction has its leaves as disjuncts, except a conjunction, which is
// one disjunct. Where a disjunct holds a disjunction itself (a formula not
// in disjunctive normal form, such as a & (b | c)), the formula's terms in
// disjunctive normal form are the disjuncts: the operands of the first
// disjunction below the top (b and c) would draw a tree that happens
// without a.
std::vector<node_ptr> gate_disjuncts(TarvoEnv_ptr env, node_ptr v)
{
  if (!has_or(v)) {
    if (v != nullptr && node_get_type(v) == AND) return {v};
    return get_all_subtrees(v, ZELK_SUBTREES_ANY);
  }
  std::vector<node_ptr> d = get_all_subtrees(v, OR);
  bool flat = node_get_type(v) == OR;
  for (node_ptr x : d) flat = flat && !has_or(x);
  return flat ? d : dnf_terms(env, v);
}

// Writes a tree through the safety layer's writer, without probabilities; a
// tree that cannot be written ends the command.
void write_tree(TarvoEnv_ptr env, FaultTree_ptr* tree, const char* prefix, const char* xml_path)
{
  const int written = Sa_print_ft(env, nullptr, *tree, nullptr, prefix, false, false, false, xml_path);
  ft_free(tree);
  if (written != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The numbered fault tree of the top event `top` over a decomposition.
void print_fault_tree(TarvoEnv_ptr env, const ZelkFtaGates& gates, node_ptr top, const char* prefix,
                      const char* xml_path)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  auto name_of = [](const char* letter, int n) { return std::string(letter) + std::to_string(n); };
  auto is_basic = [&](node_ptr n) { return gates.basics.count(ZelkFailuresUtil_expr_normalize(env, n)) != 0; };
  auto is_gate = [&](node_ptr n) { return gates.gates.count(ZelkFailuresUtil_expr_normalize(env, n)) != 0; };
  FaultTree_ptr root = nullptr;
  std::deque<std::pair<node_ptr, int>> queue{{top, 1}};
  int m = 1;
  while (!queue.empty()) {
    auto [s, g] = queue.front();
    queue.pop_front();
    auto found = gates.gates.find(ZelkFailuresUtil_expr_normalize(env, s));
    if (found == gates.gates.end()) {
      // Only the top event can be missing: every other event taken is a gate.
      StreamMgr_nprint_output(streams, printer, "WARNING: %N not found\n", s);
      FaultTreeList_ptr l = ft_list_init();
      ft_list_cons(ft_make_false_leaf(env), l);
      FaultTree_ptr tree = ft_make_or(env, name_of("G", g).c_str(), printed(env, s).c_str(), l);
      if (root != nullptr) ft_free(&root);
      write_tree(env, &tree, prefix, xml_path);
      return;
    }
    const std::vector<node_ptr> disjuncts = gate_disjuncts(env, found->second);
    FaultTree_ptr node;
    if (root == nullptr) {
      root = ft_make_or(env, name_of("G", g).c_str(), printed(env, s).c_str(), ft_list_init());
      node = root;
    } else {
      node = ft_search_by_name(root, name_of("G", g).c_str());
    }
    int k = 0;
    for (node_ptr d : disjuncts) k += is_basic(d) ? 0 : 1;
    int next_and = m + 1;
    int c = m + k;
    for (node_ptr d : disjuncts) {
      if (!is_basic(d)) continue;
      ++c;
      ft_add_child(node, ft_make_leaf(env, name_of("E", c).c_str(), printed(env, d).c_str(), "", ""));
    }
    std::vector<std::pair<node_ptr, int>> remembered;
    for (node_ptr d : disjuncts) {
      if (is_basic(d)) continue;
      FaultTree_ptr and_gate = ft_make_and(env, name_of("G", next_and++).c_str(), printed(env, d).c_str(), ft_list_init());
      ft_add_child(node, and_gate);
      // The children are the names and constants of the disjunct (a negated
      // name gives the name).
      const std::vector<node_ptr> leaves = get_all_subtrees(d, ZELK_SUBTREES_ANY);
      for (node_ptr leaf : leaves) {
        if (!is_gate(leaf)) continue;
        ++c;
        ft_add_child(and_gate, ft_make_or(env, name_of("G", c).c_str(), printed(env, leaf).c_str(), ft_list_init()));
        remembered.emplace_back(leaf, c);
      }
      for (node_ptr leaf : leaves) {
        if (is_gate(leaf)) continue;
        ++c;
        ft_add_child(and_gate, ft_make_leaf(env, name_of("E", c).c_str(), printed(env, leaf).c_str(), "", ""));
      }
    }
    for (auto& r : remembered) queue.push_back(r);
    m = c;
  }
  StreamMgr_nprint_output(streams, printer, "FT+ generated: %N\n", top);
  write_tree(env, &root, prefix, xml_path);
}

}  // namespace

void ZelkFailuresUtil_print_hft_ftplus(TarvoEnv_ptr env, const ZelkFtaResults& results, const char* prefix,
                                       node_ptr top, Olist_ptr, const char* xml_path)
{
  ZelkFtaGates gates;
  node_ptr T = normalize_node(env, ZelkFailuresUtil_expr_normalize(env, top));
  decompose(env, results, T, &gates);
  if (gates.gate_list.size() > 2000) {
    StreamMgr_print_output(StreamMgr_of(env), "\nSKIP GENERATION OF FT+\n");
    return;
  }
  print_fault_tree(env, gates, T, prefix, xml_path);
}

/* ------------------------------------------------- implementation models */

void ZelkFailuresUtil_init_encoders(TarvoEnv_ptr env, SymbTable_ptr table)
{
  TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, table);
  Enc_init_bool_encoding(env);
  Be_Init();
  Enc_init_be_encoding(env);
  SBmc_Init(env);
  Dd_quit(env);
  Dd_init(env);
  Enc_init_bdd_encoding(env, nullptr);
  Trux_init_trux_encoding(env);
  // The SMT package is shut down again by the deinit only when it was
  // started here: the session's own SMT commands rely on it.
  if (!TarvoEnv_get_flag(env, PARVEND_INITIALIZED)) {
    Parvend_init(env);
    TarvoEnv_set_flag(env, kParvendStartedHere, true);
  }
  NodeList_ptr layers = SymbTable_get_layers(table);
  NODE_LIST_FOREACH(layers, it)
  {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it));
    if (strcmp(name, "model_bool") == 0) continue;
    for (const char* key : {ENV_BOOL_ENCODER, ENV_BE_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER}) {
      auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
      if (enc != nullptr && !BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
    }
  }
}

void ZelkFailuresUtil_deinit_encoders(TarvoEnv_ptr env, SymbTable_ptr table)
{
  array_t* names = SymbTable_get_class_layer_names(table, nullptr);
  std::vector<std::string> layers;
  for (int i = 0; names != nullptr && i < array_count(names); ++i) layers.push_back(array_fetch(const char*, names, i));
  for (const std::string& name : layers) {
    for (const char* key : {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BE_ENCODER, ENV_BOOL_ENCODER}) {
      if (!TarvoEnv_has_value(env, key)) continue;
      auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
      if (enc != nullptr && BaseEnc_layer_occurs(enc, name.c_str())) BaseEnc_remove_layer(enc, name.c_str());
    }
    SymbLayer_ptr layer = SymbTable_get_layer(table, name.c_str());
    if (layer != nullptr) SymbTable_remove_layer(table, layer);
  }
  // The session's SMT package stays running: shut down here it would take
  // the session's SMT options with it (trux_constant_array_expand_type set
  // to 1 before the computation reads back unregistered after it).
  if (TarvoEnv_get_flag(env, kParvendStartedHere)) {
    TarvoEnv_remove_flag(env, kParvendStartedHere);
    Parvend_quit(env);
  }
  Trux_quit_encodings(env);
  Enc_quit_encodings(env);
  SBmc_Quit(env);
  Be_Quit();
}

node_ptr ZelkFailuresUtil_construct_hvar(TarvoEnv_ptr env, node_ptr pred, node_ptr hvar)
{
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr np = NodeMgr_find_node(nodes, NEXT, pred, nullptr);
  node_ptr nh = NodeMgr_find_node(nodes, NEXT, hvar, nullptr);
  node_ptr a = ExprMgr_implies(x, pred, hvar);
  node_ptr b = ExprMgr_implies(x, hvar, nh);
  node_ptr c = ExprMgr_implies(x, ExprMgr_and(x, ExprMgr_not(x, np), ExprMgr_not(x, hvar)), ExprMgr_not(x, nh));
  return ExprMgr_and(x, ExprMgr_and(x, a, b), c);
}

node_ptr ZelkFailuresUtil_get_new_hvar(TarvoEnv_ptr env, SymbTable_ptr table, node_ptr pred)
{
  // The innermost dotted node whose last part is an atom names the fault.
  node_ptr context = nullptr;
  node_ptr last = pred;
  node_ptr n = pred;
  while (n != nullptr && node_get_type(n) == DOT && cdr(n) != nullptr && node_get_type(cdr(n)) == DOT) n = cdr(n);
  if (n != nullptr && node_get_type(n) == DOT) {
    context = car(n);
    last = cdr(n);
  }
  const std::string base = printed(env, last);
  node_ptr fresh = SymbTable_get_fresh_symbol_name(table, base.c_str());
  node_ptr hvar = CompileFlatten_concat_contexts(env, context, fresh);
  // The fresh name is new only without the context: in it, another fault
  // mode's predicate may have that name (mode_is_stuck_at_0 with the counter
  // at 3 gives mode_is_stuck_at_03, the predicate of a mode stuck_at_03 of
  // the same fault model).
  while (SymbTable_is_symbol_declared(table, hvar)) {
    fresh = SymbTable_get_fresh_symbol_name(table, (printed(env, fresh) + "_").c_str());
    hvar = CompileFlatten_concat_contexts(env, context, fresh);
  }
  SymbLayer_declare_state_var(SymbTable_get_layer(table, "model"), hvar, SymbTablePkg_boolean_type(env));
  return hvar;
}

namespace {

// Prints the issues of a fault-extension check on the error stream and
// releases the result.
void report_check_errors(TarvoEnv_ptr env, FeCheckResult_ptr result)
{
  OStream_ptr err = StreamMgr_get_error_ostream(StreamMgr_of(env));
  FeCheck_print_result_wrapper(nullptr, result, FE_CHECK_PRINTER_TEXT, err);
  OStream_flush(err);
  FeCheck_destroy_result(result);
}

}  // namespace

FeLibDoc_ptr ZelkFailuresUtil_read_fault_extension(TarvoEnv_ptr env, const char* fe_path)
{
  FeLibParseError why;
  FeLibDoc_ptr doc = FeLibDoc_create_reporting(fe_path, &why);
  if (doc == nullptr) {
    // The report is about the XML file, with the reader's own reason; the
    // option input_file names some other file (a leaf model) here.
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "Error: the fault extension file %s could not be read:\n", fe_path);
    if (why.line > 0) StreamMgr_print_error(streams, "file %s: line %d: %s\n", why.file.c_str(), why.line, why.message.c_str());
    else StreamMgr_print_error(streams, "file %s: %s\n", why.file.c_str(), why.message.c_str());
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // The file is checked (document type, declarations) before it is used: an
  // extension built from a file with errors would silently drop or garble
  // fault modes. Its reports are about the XML file, not about the leaf
  // model whose reading and compilation left their file and line behind.
  ZelkInputFileScope named(env, fe_path);
  FeCheckResult_ptr checked = FeCheck_syntactic_check(env, doc, nullptr);
  if (FeCheck_result_has_errors(checked)) {
    report_check_errors(env, checked);
    FeLibDoc_destroy(doc);
    StreamMgr_print_error(StreamMgr_of(env), "Error: the fault extension file %s has errors\n", fe_path);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  FeCheck_destroy_result(checked);
  return doc;
}

SexpFsm_ptr ZelkFailuresUtil_extend_model(TarvoEnv_ptr env, HrcNode_ptr hierarchy, const char* fe_path,
                                          Olist_ptr* hvars, hash_ptr* hvar_to_pred)
{
  FeLibDoc_ptr doc = ZelkFailuresUtil_read_fault_extension(env, fe_path);
  FeMaps_ptr maps = FeMaps_create(doc, (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), StreamMgr_of(env),
                                  OptsHandler_of(env));
  // Then against the nominal model.
  FeCheckResult_ptr checked = FeCheck_semantic_check(env, hierarchy, maps, nullptr);
  if (FeCheck_result_has_errors(checked)) {
    report_check_errors(env, checked);
    FeMaps_destroy(maps);
    StreamMgr_print_error(StreamMgr_of(env), "Error: the fault extension file %s has errors\n", fe_path);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  FeCheck_destroy_result(checked);
  Olist_ptr preds = nullptr;
  SexpFsm_ptr fsm = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  auto release = [&] {
    if (preds != nullptr) {
      for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
        FMPredicate_destroy((FMPredicate_ptr)Oiter_element(it));
      }
      Olist_destroy(preds);
    }
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    FeMaps_destroy(maps);
  };
  try {
    preds = Fe_extend_all_nominal_hrcs(env, hierarchy, maps, nullptr);
    fsm = HrcToSexpFsm(env, st, hierarchy, nullptr);
    *hvars = Olist_create();
    *hvar_to_pred = new_assoc();
    fh = FlatHierarchy_create(st);
    node_ptr trans = ExprMgr_true(exprs_of(env));
    for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr p = FMPredicate_get_pred((FMPredicate_ptr)Oiter_element(it));
      node_ptr h = ZelkFailuresUtil_get_new_hvar(env, st, p);
      FlatHierarchy_add_var(fh, h);
      insert_assoc(*hvar_to_pred, h, p);
      trans = ExprMgr_and(exprs_of(env), trans, ZelkFailuresUtil_construct_hvar(env, p, h));
      Olist_append(*hvars, h);
    }
    FlatHierarchy_set_init(fh, ExprMgr_true(exprs_of(env)));
    FlatHierarchy_set_invar(fh, ExprMgr_true(exprs_of(env)));
    FlatHierarchy_set_trans(fh, trans);
    SexpFsm_ptr monitors = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
    SexpFsm_apply_synchronous_product(fsm, monitors);
    SexpFsm_destroy(monitors);
  } catch (...) {
    release();
    throw;
  }
  release();
  TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, st);
  return fsm;
}

node_ptr ZelkFailuresUtil_convert_hvar_to_fm(TarvoEnv_ptr env, node_ptr expr, hash_ptr hvar_to_pred)
{
  if (expr == nullptr) return nullptr;
  if (node_get_type(expr) == DOT) {
    auto p = (node_ptr)find_assoc(hvar_to_pred, expr);
    return p != nullptr ? p : expr;
  }
  if (node_get_type(expr) == ATOM || is_constant(expr)) return expr;
  return NodeMgr_find_node(nodes_of(env), node_get_type(expr), ZelkFailuresUtil_convert_hvar_to_fm(env, car(expr), hvar_to_pred),
                           ZelkFailuresUtil_convert_hvar_to_fm(env, cdr(expr), hvar_to_pred));
}

bdd_handle ZelkFailuresUtil_compute_minimal_cutsets(TarvoEnv_ptr env, node_ptr formula)
{
  return compute_minimal_cutsets(env, formula, ZelkFailuresUtil_is_failure_port);
}

node_ptr ZelkFailuresUtil_construct_dnf(TarvoEnv_ptr env, bdd_handle b) { return construct_dnf(env, b); }
