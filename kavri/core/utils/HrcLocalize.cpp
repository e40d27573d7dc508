// Localisation of a module hierarchy (see HrcLocalize.h).
//
// Symbols are handled by their flattened names, resolved with the source
// symbol table (that of the top node), which the source model was
// flattened into; defines named through an instance or formal-parameter
// prefix are first mapped to the names the table resolves them to. Each
// round walks the source tree top-down: a node takes the wanted symbols
// under its instance and those occurring in its actual parameters, copies
// the formulas that mention them, declares the declare-only symbols of its
// own and merges the formal parameters it needs with their actuals; what
// the copied formulas use becomes the next working set (defines always;
// variables when the localisation is transitive, else they are declared
// only). Rounds end when nothing new is asked for.
#include "kavri/core/utils/HrcLocalize.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kavri/core/compile/KavriSymbTable.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/hrcPrefixUtils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/ord/ParserOrd.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
TarvoEnv_ptr env_of(HrcNode_ptr n) { return EnvObject_get_environment(ENV_OBJECT(n)); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

std::vector<node_ptr> entries(Oiter it)
{
  std::vector<node_ptr> out;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
  return out;
}

std::vector<HrcNode_ptr> children_oldest_first(HrcNode_ptr n)
{
  std::vector<HrcNode_ptr> out;
  Slist_ptr kids = HrcNode_get_child_hrc_nodes(n);
  for (Siter it = Slist_first(kids); !Siter_is_end(it); it = Siter_next(it)) out.push_back((HrcNode_ptr)Siter_element(it));
  std::reverse(out.begin(), out.end());
  return out;
}

using Names = std::set<node_ptr>;

// The formula lists of a node that are copied when they mention a
// wanted symbol, with their add operations.
struct FormulaList {
  Oiter (*get)(const HrcNode_ptr);
  void (*add)(HrcNode_ptr, node_ptr);
  enum Shape { kExpr, kPair, kSpec } shape;
  bool owned;  // the list frees its entries' top cells
};

const FormulaList kConstraints[] = {
    {HrcNode_get_init_exprs_iter, HrcNode_add_init_expr, FormulaList::kExpr, false},
    {HrcNode_get_invar_exprs_iter, HrcNode_add_invar_expr, FormulaList::kExpr, false},
    {HrcNode_get_trans_exprs_iter, HrcNode_add_trans_expr, FormulaList::kExpr, false},
    {HrcNode_get_justice_exprs_iter, HrcNode_add_justice_expr, FormulaList::kExpr, false},
    {HrcNode_get_compassion_exprs_iter, HrcNode_add_compassion_expr, FormulaList::kPair, true},
    // Properties: the formula on the left, the name on the right.
    {HrcNode_get_ctl_properties_iter, HrcNode_add_ctl_property_expr, FormulaList::kSpec, false},
    {HrcNode_get_ltl_properties_iter, HrcNode_add_ltl_property_expr, FormulaList::kSpec, false},
    {HrcNode_get_psl_properties_iter, HrcNode_add_psl_property_expr, FormulaList::kSpec, false},
    {HrcNode_get_invar_properties_iter, HrcNode_add_invar_property_expr, FormulaList::kSpec, false},
    {HrcNode_get_compute_properties_iter, HrcNode_add_compute_property_expr, FormulaList::kSpec, false},
};

struct AssignList {
  Oiter (*get)(const HrcNode_ptr);
  void (*add)(HrcNode_ptr, node_ptr);
  int kind;
};

const AssignList kAssigns[] = {
    {HrcNode_get_init_assign_exprs_iter, HrcNode_add_init_assign_expr, SMALLINIT},
    {HrcNode_get_invar_assign_exprs_iter, HrcNode_add_invar_assign_expr, INVAR},
    {HrcNode_get_next_assign_exprs_iter, HrcNode_add_next_assign_expr, NEXT},
};

class Localizer {
 public:
  Localizer(HrcNode_ptr top, bool transitive)
      : top_(top), env_(env_of(top)), st_(HrcNode_get_symbol_table(top)), transitive_(transitive)
  {
  }

  HrcNode_ptr run(Set_t names)
  {
    resolve_defines(top_, nullptr);
    Names wanted;
    for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      add_name(normal((node_ptr)Set_GetMember(names, it)), wanted);
    }
    Names seen;
    while (!wanted.empty() || !declare_only_.empty()) {
      for (node_ptr s : wanted) seen.insert(s);
      added_.clear();
      const Names declare_before = declare_only_;
      round(top_, nullptr, nullptr, wanted);
      wanted.clear();
      for (node_ptr s : added_)
        if (!seen.count(s)) wanted.insert(s);
      // A declare-only symbol no node declares (an element of a variable
      // array, declared with its array) would keep the rounds going: a
      // round that asks for nothing new and declares nothing would repeat
      // itself, so the rounds stop there. (Localising "VAR arr : array 0..2
      // of boolean; z : boolean; ASSIGN next(arr[1]) := z;" on arr[1] never
      // ended without this stop.)
      if (wanted.empty() && declare_only_ == declare_before) break;
    }
    HrcNode_ptr root = localized_for(nullptr, top_);
    connect(top_, root);
    // The source table's constants that are names.
    NodeMgr_ptr nodes = nodes_of(env_);
    node_ptr constants = nullptr;
    SymbTableIter it;
    SYMB_TABLE_FOREACH(st_, it, STT_CONSTANT)
    {
      node_ptr c = SymbTable_iter_get_symbol(st_, &it);
      if (node_get_type(c) == ATOM || node_get_type(c) == DOT) constants = NodeMgr_cons(nodes, c, constants);
    }
    if (constants != nullptr) HrcNode_add_constants(root, constants);
    return root;
  }

 private:
  HrcNode_ptr top_;
  TarvoEnv_ptr env_;
  SymbTable_ptr st_;
  bool transitive_;
  std::map<node_ptr, HrcNode_ptr> localized_;  // flattened instance name -> new node
  std::map<node_ptr, HrcNode_ptr> owner_;      // define -> the source node declaring it
  std::map<node_ptr, Names> unowned_uses_;     // memo for a define no node declares
  Names added_, declare_only_;
  std::map<node_ptr, node_ptr> define_names_;  // define through a prefix -> resolved name
  std::map<HrcNode_ptr, Names> declared_;      // per new node: flattened names declared
  std::map<HrcNode_ptr, std::set<node_ptr>> copied_;  // per new node: entries copied

  node_ptr normal(node_ptr n)
  {
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env_, ENV_NODE_NORMALIZER);
    return MasterNormalizer_normalize_node(norm, n);
  }

  node_ptr flat_name(node_ptr context, node_ptr name) { return normal(CompileFlatten_concat_contexts(env_, context, name)); }

  // The array behind an element name (possibly nested), or the name.
  static node_ptr array_base(node_ptr n)
  {
    while (n != nullptr && node_get_type(n) == ARRAY) n = car(n);
    return n;
  }

  // A name of the initial set: instances stand for all they declare, array
  // elements for their arrays.
  void add_name(node_ptr n, Names& out)
  {
    if (n == nullptr) return;
    if (node_get_type(n) == ARRAY && !SymbTable_is_symbol_declared(st_, n)) n = array_base(n);
    if (node_get_type(n) == ARRAY) {
      node_ptr base = array_base(n);
      if (SymbTable_is_symbol_variable_array(st_, base) || SymbTable_is_symbol_array_define(st_, base)) n = base;
    }
    HrcNode_ptr inst = find_instance(top_, nullptr, n);
    if (inst != nullptr) {
      collect_all(inst, n, out);
      return;
    }
    out.insert(n);
  }

  HrcNode_ptr find_instance(HrcNode_ptr node, node_ptr flat, node_ptr name)
  {
    for (HrcNode_ptr c : children_oldest_first(node)) {
      node_ptr f = flat_name(flat, HrcNode_get_instance_name(c));
      if (f == name) return c;
      HrcNode_ptr r = find_instance(c, f, name);
      if (r != nullptr) return r;
    }
    return nullptr;
  }

  void collect_all(HrcNode_ptr node, node_ptr flat, Names& out)
  {
    for (node_ptr e : own_entries(node)) out.insert(flat_name(flat, car(e)));
    for (node_ptr e : entries(HrcNode_get_formal_parameters_iter(node))) out.insert(flat_name(flat, car(e)));
    for (HrcNode_ptr c : children_oldest_first(node)) collect_all(c, flat_name(flat, HrcNode_get_instance_name(c)), out);
  }

  static std::vector<node_ptr> own_entries(HrcNode_ptr node)
  {
    std::vector<node_ptr> out;
    for (Oiter (*get)(const HrcNode_ptr) :
         {HrcNode_get_state_variables_iter, HrcNode_get_input_variables_iter, HrcNode_get_frozen_variables_iter,
          HrcNode_get_defines_iter, HrcNode_get_array_defines_iter}) {
      for (node_ptr e : entries(get(node))) out.push_back(e);
    }
    return out;
  }

  // The symbols a flattened expression uses: variables, defines (with what
  // their bodies use), array defines and variable arrays.
  void symbols_of(node_ptr n, Names& out)
  {
    if (n == nullptr) return;
    const int t = node_get_type(n);
    if (t == ATOM || t == DOT || t == ARRAY || t == BIT) {
      node_ptr s = normal(n);
      if (SymbTable_is_symbol_declared(st_, s) && !SymbTable_is_symbol_constant(st_, s)) {
        add_symbol(s, out);
        if (t == ARRAY) symbols_of(cdr(n), out);
        return;
      }
      if (t == ATOM) return;
      if (t == BIT) {
        symbols_of(car(n), out);
        return;
      }
    }
    if (t == CONTEXT) {
      symbols_of(Compile_FlattenSexp(st_, cdr(n), car(n)), out);
      return;
    }
    if (node_is_leaf(n)) return;
    symbols_of(car(n), out);
    symbols_of(cdr(n), out);
  }

  // The kinds of symbol a localised model declares.
  bool declarable(node_ptr s)
  {
    return SymbTable_is_symbol_var(st_, s) || SymbTable_is_symbol_parameter(st_, s) ||
           SymbTable_is_symbol_define(st_, s) || SymbTable_is_symbol_array_define(st_, s) ||
           SymbTable_is_symbol_variable_array(st_, s);
  }

  void add_symbol(node_ptr s, Names& out)
  {
    if (!declarable(s)) {
      // A function or another kind of symbol the localised model cannot
      // declare: the localisation stops here.
      StreamMgr_print_error(StreamMgr_of(env_), "HrcLocalization: Undefined symbol \"%s\"\n", printed(env_, s).c_str());
      ErrorMgr_tarvo_exit(ErrorMgr_of(env_), 1);
    }
    if (!out.insert(s).second) return;
    if (node_get_type(s) == ARRAY) {
      node_ptr base = array_base(s);
      if (SymbTable_is_symbol_variable_array(st_, base) || SymbTable_is_symbol_array_define(st_, base)) out.insert(base);
    }
    if (SymbTable_is_symbol_define(st_, s)) {
      for (node_ptr u : body_uses(s, SymbTable_get_define_body(st_, s), SymbTable_get_define_context(st_, s))) {
        out.insert(u);
      }
    } else if (SymbTable_is_symbol_array_define(st_, s)) {
      for (node_ptr u : body_uses(s, SymbTable_get_array_define_body(st_, s), SymbTable_get_array_define_context(st_, s))) {
        out.insert(u);
      }
    } else if (SymbTable_is_symbol_parameter(st_, s)) {
      Names u;
      symbols_of(Compile_FlattenSexp(st_, SymbTable_get_actual_parameter(st_, s),
                                     SymbTable_get_actual_parameter_context(st_, s)),
                 u);
      out.insert(u.begin(), u.end());
    }
  }

  const Names& body_uses(node_ptr define, node_ptr body, node_ptr context)
  {
    // The memo of the node that declares the define.
    auto o = owner_.find(define);
    std::map<node_ptr, Names>& memo = o != owner_.end() ? infos_[o->second].body_uses : unowned_uses_;
    auto f = memo.find(define);
    if (f != memo.end()) return f->second;
    memo[define];  // guards against a define reaching itself
    Names u;
    // Array define bodies are lists of expressions: walked as they are.
    symbols_of(Compile_FlattenSexp(st_, body, context), u);
    u.erase(define);
    return memo[define] = u;
  }

  // Whether one of the used symbols is the symbol or lies above it.
  static bool mentions(const Names& used, node_ptr s)
  {
    if (used.count(s)) return true;
    for (node_ptr u : used)
      if (hrc_prefix_utils_is_subprefix(u, s)) return true;
    return false;
  }

  HrcNode_ptr localized_for(node_ptr flat, HrcNode_ptr source)
  {
    auto f = localized_.find(flat);
    if (f != localized_.end()) return f->second;
    HrcNode_ptr n = HrcNode_create(env_);
    HrcNode_set_name(n, hrc_prefix_utils_assign_module_name(source, flat));
    HrcNode_set_instance_name(n, HrcNode_get_instance_name(source));
    HrcNode_set_symbol_table(n, HrcNode_get_symbol_table(source));
    HrcNode_set_lineno(n, HrcNode_get_lineno(source));
    std::vector<node_ptr> constants = entries(HrcNode_get_constants_iter(source));
    NodeMgr_ptr nodes = nodes_of(env_);
    node_ptr list = nullptr;
    for (auto it = constants.rbegin(); it != constants.rend(); ++it) list = NodeMgr_cons(nodes, *it, list);
    if (list != nullptr) HrcNode_add_constants(n, list);
    localized_[flat] = n;
    return n;
  }

  node_ptr copy_entry(node_ptr e) { return NodeMgr_new_node(nodes_of(env_), node_get_type(e), car(e), cdr(e)); }

  // What the rounds need of a source node: its own symbols (variables,
  // formal parameters, defines and array defines, flattened with the
  // instance name and, for a define named through a prefix, resolved),
  // its formal parameters' flattened names, and, for each symbol occurring
  // in an actual parameter, the formal parameters it feeds.
  struct NodeInfo {
    Names own;
    std::vector<node_ptr> formals;  // flattened names, in order
    std::map<node_ptr, std::set<size_t>> actual_to_formals;
    std::map<node_ptr, Names> body_uses;  // memo: the symbols of each define body
    bool ready = false;                   // the fields above body_uses are filled
  };
  std::map<HrcNode_ptr, NodeInfo> infos_;

  node_ptr own_name(node_ptr flat, node_ptr raw)
  {
    node_ptr f = flat_name(flat, raw);
    auto d = define_names_.find(f);
    return d != define_names_.end() ? d->second : f;
  }

  const NodeInfo& info_of(HrcNode_ptr source, node_ptr flat, node_ptr parent_flat)
  {
    NodeInfo& info = infos_[source];
    if (info.ready) return info;
    info.ready = true;
    for (node_ptr e : own_entries(source)) info.own.insert(own_name(flat, car(e)));
    std::vector<node_ptr> formals = entries(HrcNode_get_formal_parameters_iter(source));
    std::vector<node_ptr> actuals = entries(HrcNode_get_actual_parameters_iter(source));
    for (node_ptr e : formals) {
      info.formals.push_back(flat_name(flat, car(e)));
      info.own.insert(info.formals.back());
    }
    for (size_t i = 0; i < formals.size() && i < actuals.size(); ++i) {
      Names ids;
      identifiers(car(actuals[i]), parent_flat, ids);
      for (node_ptr id : ids) info.actual_to_formals[id].insert(i);
    }
    return info;
  }

  // The identifiers of an expression written in `context`, flattened, with
  // the symbols they stand for once parameters and defines are expanded.
  void identifiers(node_ptr e, node_ptr context, Names& out)
  {
    if (e == nullptr) return;
    const int t = node_get_type(e);
    if (t == SELF) {
      out.insert(context);
      return;
    }
    if (t == ATOM || t == DOT || t == ARRAY) {
      node_ptr f = flat_name(context, e);
      out.insert(f);
      // Defines and parameters stand for what they are bound to.
      if (SymbTable_is_symbol_define(st_, f) || SymbTable_is_symbol_array_define(st_, f) ||
          SymbTable_is_symbol_parameter(st_, f)) {
        symbols_of(Compile_FlattenSexp(st_, e, context), out);
      }
      if (t == ARRAY) identifiers(cdr(e), context, out);
      return;
    }
    if (node_is_leaf(e)) return;
    identifiers(car(e), context, out);
    identifiers(cdr(e), context, out);
  }

  // The context of a symbol: the left part of the first DOT met going
  // down its left children (null, the top module's own context, when that
  // part is empty). Symbols are flattened names, so a CONTEXT node on
  // that path cannot occur.
  static node_ptr context_of(node_ptr s)
  {
    for (node_ptr n = s; n != nullptr; n = car(n)) {
      if (node_get_type(n) == CONTEXT) UTILS_UNREACHABLE();
      if (node_get_type(n) == DOT) return car(n);
      if (node_get_type(n) != ARRAY && node_get_type(n) != BIT) return nullptr;
    }
    return nullptr;
  }

  // Whether the context chain of a symbol reaches an instance.
  static bool under(node_ptr flat, node_ptr s)
  {
    if (flat == nullptr) return true;
    for (node_ptr n = s; n != nullptr; n = car(n)) {
      if (n == flat) return true;
      const int t = node_get_type(n);
      if (t == CONTEXT) UTILS_UNREACHABLE();
      if (t != DOT && t != ARRAY && t != BIT) return false;
    }
    return false;
  }

  // The formal parameters an actual-parameter symbol feeds, itself or
  // through its context; null when it occurs in no actual parameter.
  static const std::set<size_t>* fed_formals(const NodeInfo& info, node_ptr s)
  {
    auto f = info.actual_to_formals.find(s);
    if (f != info.actual_to_formals.end()) return &f->second;
    if (s == nullptr) return nullptr;
    f = info.actual_to_formals.find(context_of(s));
    return f != info.actual_to_formals.end() ? &f->second : nullptr;
  }

  // The defines whose names run through an instance or a formal parameter
  // prefix, mapped from their flattened name to the name the symbol table
  // resolves them to; children first. Every define is also recorded with
  // the node declaring it, whose memo keeps what its body uses.
  void resolve_defines(HrcNode_ptr node, node_ptr flat)
  {
    std::vector<HrcNode_ptr> kids = children_oldest_first(node);
    for (HrcNode_ptr c : kids) resolve_defines(c, flat_name(flat, HrcNode_get_instance_name(c)));
    std::vector<node_ptr> prefixes;
    for (HrcNode_ptr c : kids) prefixes.push_back(HrcNode_get_instance_name(c));
    for (node_ptr e : entries(HrcNode_get_formal_parameters_iter(node))) prefixes.push_back(car(e));
    for (Oiter (*get)(const HrcNode_ptr) : {HrcNode_get_defines_iter, HrcNode_get_array_defines_iter}) {
      for (node_ptr e : entries(get(node))) {
        node_ptr name = car(e);
        if (name == nullptr) continue;
        node_ptr n_name = normal(name);
        for (node_ptr prefix : node_get_type(name) == ATOM ? std::vector<node_ptr>{} : prefixes) {
          node_ptr n_prefix = normal(prefix);
          if (n_prefix == n_name || !hrc_prefix_utils_is_subprefix(n_prefix, n_name)) continue;
          ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st_, name, flat);
          node_ptr resolved = ResolveSymbol_get_resolved_name(rs);
          if (resolved != nullptr) define_names_[flat_name(flat, name)] = normal(resolved);
          break;
        }
        owner_[own_name(flat, name)] = node;
      }
    }
  }

  // Where a used symbol goes: defines to the working set; variables to the
  // working set when the localisation is transitive, else to the
  // declare-only set; formal parameters of the node become needed.
  void take_use(node_ptr u, const NodeInfo& info, std::set<size_t>& needed)
  {
    for (size_t i = 0; i < info.formals.size(); ++i) {
      if (info.formals[i] == u) {
        needed.insert(i);
        return;
      }
    }
    if (SymbTable_is_symbol_define(st_, u) || SymbTable_is_symbol_array_define(st_, u) || transitive_) {
      added_.insert(u);
    } else {
      declare_only_.insert(u);
    }
  }

  // One round over a source node and its children.
  void round(HrcNode_ptr source, node_ptr flat, node_ptr parent_flat, const Names& wanted)
  {
    const NodeInfo& info = info_of(source, flat, parent_flat);
    std::vector<node_ptr> formals = entries(HrcNode_get_formal_parameters_iter(source));
    std::vector<node_ptr> actuals = entries(HrcNode_get_actual_parameters_iter(source));

    // The wanted symbols under this instance and those that occur in one
    // of its actual parameters, less those it already declares.
    auto found = localized_.find(flat);
    HrcNode_ptr loc = found != localized_.end() ? found->second : nullptr;
    std::vector<node_ptr> mine;
    for (node_ptr s : wanted) {
      if (!under(flat, s) && fed_formals(info, s) == nullptr) continue;
      if (loc != nullptr && declared_[loc].count(s)) continue;
      mine.push_back(s);
    }
    auto local = [&]() {
      if (loc == nullptr) loc = localized_for(flat, source);
      return loc;
    };

    std::set<size_t> needed;  // formal parameters to merge
    Names used;               // what the copied formulas use
    if (!mine.empty()) local();
    for (node_ptr s : mine) {
      const std::set<size_t>* fed = under(flat, s) ? nullptr : fed_formals(info, s);
      if (SymbTable_is_symbol_define(st_, s) || SymbTable_is_symbol_array_define(st_, s)) {
        declare_only_.insert(s);
        add_symbol(s, used);
        used.erase(s);
      } else if (fed != nullptr) {
        needed.insert(fed->begin(), fed->end());
      } else {
        declare_only_.insert(s);
      }
    }
    if (!mine.empty()) {
      // Assignments to a wanted variable that the node may declare.
      for (const AssignList& a : kAssigns) {
        for (node_ptr e : entries(a.get(source))) {
          node_ptr lhs = flat_name(flat, car(e));
          const Names target{lhs, array_base(lhs)};
          bool hit = false;
          for (node_ptr s : mine) hit = hit || mentions(target, s);
          if (!hit) continue;
          if (copied_[loc].count(e) || !HrcNode_can_declare_assign(loc, car(e), a.kind)) continue;
          copied_[loc].insert(e);
          a.add(loc, copy_entry(e));
          formals_in(cdr(e), flat, info, needed);
          add_symbol(lhs, used);
          symbols_of(Compile_FlattenSexp(st_, cdr(e), flat), used);
        }
      }
      // Constraints, fairness and properties that mention a wanted symbol.
      for (const FormulaList& l : kConstraints) {
        for (node_ptr e : entries(l.get(source))) {
          Names syms;
          switch (l.shape) {
            case FormulaList::kExpr: symbols_of(Compile_FlattenSexp(st_, e, flat), syms); break;
            case FormulaList::kPair:
              symbols_of(Compile_FlattenSexp(st_, car(e), flat), syms);
              symbols_of(Compile_FlattenSexp(st_, cdr(e), flat), syms);
              break;
            case FormulaList::kSpec: symbols_of(Compile_FlattenSexp(st_, car(e), flat), syms); break;
            default:
              StreamMgr_print_error(StreamMgr_of(env_), "Undefined constraint type %d", (int)l.shape);
              ErrorMgr_tarvo_exit(ErrorMgr_of(env_), 1);
          }
          bool hit = false;
          for (node_ptr s : mine) hit = hit || mentions(syms, s);
          if (!hit) continue;
          if (copied_[loc].count(e)) continue;
          copied_[loc].insert(e);
          l.add(loc, l.owned ? copy_entry(e) : e);
          formals_in(e, flat, info, needed);
          used.insert(syms.begin(), syms.end());
        }
      }
    }
    for (node_ptr u : used) take_use(u, info, needed);

    // The declare-only symbols of the node, in the source order; formal
    // parameters among them are merged with the needed ones.
    for (size_t i = 0; i < info.formals.size(); ++i)
      if (declare_only_.count(info.formals[i])) needed.insert(i);
    bool any = !needed.empty();
    for (node_ptr s : declare_only_) any = any || info.own.count(s);
    if (!any) {
      recurse(source, flat, wanted);
      return;
    }
    HrcNode_ptr n = local();
    Names& done = declared_[n];
    struct Decl {
      Oiter (*get)(const HrcNode_ptr);
      void (*add)(HrcNode_ptr, node_ptr);
      bool define;
    } decls[] = {{HrcNode_get_state_variables_iter, HrcNode_add_state_variable, false},
                 {HrcNode_get_input_variables_iter, HrcNode_add_input_variable, false},
                 {HrcNode_get_frozen_variables_iter, HrcNode_add_frozen_variable, false},
                 {HrcNode_get_defines_iter, HrcNode_add_define, true},
                 {HrcNode_get_array_defines_iter, HrcNode_add_array_define, true}};
    // Declaring a define can ask for more of the node's own symbols:
    // repeat until nothing more of them is asked for.
    for (bool more = true; more;) {
      more = false;
      for (const Decl& d : decls) {
        for (node_ptr e : entries(d.get(source))) {
          node_ptr name = own_name(flat, car(e));
          if (declare_only_.erase(name) == 0 || !done.insert(name).second) continue;
          d.add(n, copy_entry(e));
          if (!d.define) continue;
          // A define named through a formal parameter needs the formal.
          formals_in(car(e), flat, info, needed);
          formals_in(cdr(e), flat, info, needed);
          Names body;
          add_symbol(name, body);
          body.erase(name);
          for (node_ptr u : body) {
            const bool pending = declare_only_.count(u) != 0;
            take_use(u, info, needed);
            more = more || (!pending && declare_only_.count(u) && info.own.count(u) && !done.count(u));
          }
        }
      }
    }
    // Formal parameters, with their actual parameters; what the actuals
    // use is asked of the parent.
    for (size_t i : needed) {
      node_ptr name = info.formals[i];
      declare_only_.erase(name);
      if (done.count(name)) continue;
      done.insert(name);
      HrcNode_add_formal_parameter(n, copy_entry(formals[i]));
      if (i < actuals.size()) HrcNode_add_actual_parameter(n, copy_entry(actuals[i]));
      // The actual may name an instance: only its declared identifiers
      // are asked for.
      Names ids;
      if (i < actuals.size()) identifiers(car(actuals[i]), parent_flat, ids);
      for (node_ptr u : ids) {
        if (u == nullptr || !declarable(u)) continue;
        if (SymbTable_is_symbol_define(st_, u) || SymbTable_is_symbol_array_define(st_, u) || transitive_) {
          added_.insert(u);
        } else {
          declare_only_.insert(u);
        }
      }
    }
    recurse(source, flat, wanted);
  }

  // The children, last first, each with the same wanted symbols.
  void recurse(HrcNode_ptr source, node_ptr flat, const Names& wanted)
  {
    std::vector<HrcNode_ptr> kids = children_oldest_first(source);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      round(*it, flat_name(flat, HrcNode_get_instance_name(*it)), flat, wanted);
    }
  }

  // The formal parameters of the node that an expression of it names
  // (flattening replaces them by their actual parameters).
  void formals_in(node_ptr e, node_ptr flat, const NodeInfo& info, std::set<size_t>& needed)
  {
    if (e == nullptr || info.formals.empty()) return;
    const int t = node_get_type(e);
    if (t == ATOM) {
      node_ptr f = flat_name(flat, e);
      for (size_t i = 0; i < info.formals.size(); ++i)
        if (info.formals[i] == f) needed.insert(i);
      return;
    }
    if (t == DOT && car(e) == nullptr) {
      formals_in(cdr(e), flat, info, needed);
      return;
    }
    if (t == DOT || t == ARRAY) {
      formals_in(car(e), flat, info, needed);
      if (t == ARRAY) formals_in(cdr(e), flat, info, needed);
      return;
    }
    if (node_is_leaf(e) || t == BIT) return;
    formals_in(car(e), flat, info, needed);
    formals_in(cdr(e), flat, info, needed);
  }

  // Links the new nodes as their sources are linked.
  void connect(HrcNode_ptr source, HrcNode_ptr target)
  {
    for (HrcNode_ptr c : children_oldest_first(source)) {
      node_ptr flat = flat_name(HrcNode_get_flattened_instance_name(source), HrcNode_get_instance_name(c));
      auto f = localized_.find(flat);
      HrcNode_ptr child = f != localized_.end() ? f->second : nullptr;
      if (child == nullptr && below_has_localized(c, flat)) child = localized_for(flat, c);
      if (child == nullptr) continue;
      HrcNode_link_nodes(target, child);
      connect(c, child);
    }
  }

  bool below_has_localized(HrcNode_ptr source, node_ptr flat)
  {
    for (HrcNode_ptr c : children_oldest_first(source)) {
      node_ptr f = flat_name(flat, HrcNode_get_instance_name(c));
      if (localized_.count(f) || below_has_localized(c, f)) return true;
    }
    return false;
  }
};

}  // namespace

HrcNode_ptr hrc_localize_localize_hierarchy(HrcNode_ptr top, Set_t names, bool transitive)
{
  Localizer l(top, transitive);
  return l.run(names);
}

HrcNode_ptr Hrc_localize_hierarchy_with_vars_file(TarvoEnv_ptr env, HrcNode_ptr top, FILE* in, bool transitive)
{
  ParserOrd_ptr parser = ParserOrd_create(env);
  ParserOrd_parse_from_file(parser, in != nullptr ? in : stdin);
  NodeList_ptr vars = ParserOrd_get_vars_list(parser);
  Set_t names = Set_MakeEmpty();
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    names = Set_AddMember(names, (Set_Element_t)NodeList_get_elem_at(vars, it));
  }
  HrcNode_ptr result = hrc_localize_localize_hierarchy(top, names, transitive);
  Set_ReleaseSet(names);
  ParserOrd_destroy(parser);
  return result;
}

int Hrc_Localize_test_hrc_localization(TarvoEnv_ptr env, int mode, const char* path)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (!TarvoEnv_has_value(env, ENV_HRC_HIERARCHY)) {
    StreamMgr_print_error(streams, "No hierarchy is built.\n");
    return 1;
  }
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // A hierarchy flattened into a fresh table and built into a machine.
  auto build = [&](HrcNode_ptr h) {
    SymbTable_ptr st = KavriSymbTable_create(env);
    FlatHierarchy_ptr fh = nullptr;
    FsmBuilder_ptr builder = nullptr;
    SexpFsm_ptr fsm = nullptr;
    const bool ok = ErrorMgr_protect(errors, [&] {
      fh = HrcToFlatHierarchy(env, st, h, nullptr);
      builder = FsmBuilder_create(env);
      fsm = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    });
    if (fsm != nullptr) SexpFsm_destroy(fsm);
    if (builder != nullptr) FsmBuilder_destroy(builder);
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    SymbTable_destroy(st);
    return ok;
  };
  if (mode == 0) {
    StreamMgr_print_error(streams, "Step 1 (FH creation): ");
    {
      SymbTable_ptr st = KavriSymbTable_create(env);
      FlatHierarchy_ptr fh = nullptr;
      const bool ok = ErrorMgr_protect(errors, [&] { fh = HrcToFlatHierarchy(env, st, hrc, nullptr); });
      if (fh != nullptr) FlatHierarchy_destroy(fh);
      SymbTable_destroy(st);
      if (!ok) return 1;
    }
    StreamMgr_print_error(streams, "OK\n");
    StreamMgr_print_error(streams, "Step 2 (SEXPFSM creation): ");
    if (!build(hrc)) return 1;
    StreamMgr_print_error(streams, "OK\n");
    StreamMgr_print_error(streams, "Step 3 (ST population): ");
    {
      SymbTable_ptr st = KavriSymbTable_create(env);
      SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM);
      FlatHierarchy_ptr fh = nullptr;
      const bool ok = ErrorMgr_protect(errors, [&] { fh = HrcToFlatHierarchy(env, st, hrc, layer); });
      if (fh != nullptr) FlatHierarchy_destroy(fh);
      SymbTable_destroy(st);
      if (!ok) return 1;
    }
    StreamMgr_print_error(streams, "OK\n");
    StreamMgr_print_error(streams, "Step 4 (FH dumping): ");
    {
      SymbTable_ptr st = KavriSymbTable_create(env);
      SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
      FlatHierarchy_ptr fh = nullptr;
      FILE* out = path != nullptr ? fopen(path, "w") : StreamMgr_get_error_stream(streams);
      bool ok = out != nullptr;
      if (ok) {
        ok = ErrorMgr_protect(errors, [&] {
          fh = HrcToFlatHierarchy(env, st, hrc, layer);
          array_t* layers = array_alloc(const char*, 1);
          array_insert_last(const char*, layers, SymbLayer_get_name(layer));
          Compile_WriteFlattenModel(env, out, st, layers, "MODULE main", fh, true);
          array_free(layers);
        });
      }
      if (path != nullptr && out != nullptr) fclose(out);
      if (fh != nullptr) FlatHierarchy_destroy(fh);
      SymbTable_destroy(st);
      if (!ok) return 1;
    }
    StreamMgr_print_error(streams, "OK\n");
    return 0;
  }
  // Mode 1: every non-empty subset of the model's variables.
  StreamMgr_print_error(streams, "Localization on powerset:\n");
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  std::vector<node_ptr> vars;
  if (model != nullptr) {
    SymbLayerIter it;
    for (SymbLayer_gen_iter(model, &it, STT_VAR); !SymbLayer_iter_is_end(model, &it); SymbLayer_iter_next(model, &it)) {
      vars.push_back(SymbLayer_iter_get_symbol(model, &it));
    }
  }
  const size_t n = vars.size();
  // Subsets size by size, each once (indices in increasing order).
  std::vector<size_t> pick;
  std::function<bool(size_t, size_t)> subsets = [&](size_t start, size_t left) {
    if (left == 0) {
      Set_t names = Set_MakeEmpty();
      std::string text = "{";
      for (size_t k = 0; k < pick.size(); ++k) {
        names = Set_AddMember(names, (Set_Element_t)vars[pick[k]]);
        text += (k ? ", " : "") + printed(env, vars[pick[k]]);
      }
      text += "}";
      StreamMgr_print_error(streams, "Testing localizer on subset %s: ", text.c_str());
      HrcNode_ptr loc = hrc_localize_localize_hierarchy(hrc, names, true);
      Set_ReleaseSet(names);
      const bool ok = build(loc);
      HrcNode_destroy_recur(loc);
      if (!ok) return false;
      StreamMgr_print_error(streams, "OK\n");
      return true;
    }
    for (size_t i = start; i + left <= n; ++i) {
      pick.push_back(i);
      const bool ok = subsets(i + 1, left - 1);
      pick.pop_back();
      if (!ok) return false;
    }
    return true;
  };
  for (size_t size = 1; size <= n; ++size) {
    if (!subsets(0, size)) return 1;
  }
  StreamMgr_print_error(streams, "OK\n");
  return 0;
}
