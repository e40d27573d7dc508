// Model-level stuttering. One recursive encoding serves the whole
// architecture and the refinement problem: a node that may stutter gets its
// "stutter" variable (an input when its parent composes asynchronously, a
// parameter bound to the parent's own stutter variable otherwise), the
// frame condition TRANS stutter -> (state kept, events false), and, for an
// asynchronous component, the link stutter <-> all subcomponents stutter.
// Behaviours are rewritten so that they constrain moving steps only.
#include "zelk/core/ZelkAsyncSMV.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dravin/core/hrc/DravinHrcNode.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

struct Ctx {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  node_ptr stutter;  // the atom "stutter"

  explicit Ctx(TarvoEnv_ptr e)
      : env(e),
        nodes(nodes_of(e)),
        exprs((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        stutter(Zelk_atom(e, "stutter"))
  {
  }
  node_ptr mk(int type, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr cons(node_ptr a, node_ptr b) const { return NodeMgr_cons(nodes, a, b); }
  node_ptr neg(node_ptr a) const { return ExprMgr_not(exprs, a); }
  node_ptr next(node_ptr a) const { return mk(NEXT, a); }
  // Canonical form of a symbol for comparisons: no nil contexts, shared.
  node_ptr key(node_ptr sym) const
  {
    return ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, sym));
  }
};

// The normalised names of the symbols in `e`, in first-seen order, with the
// symbols under next() flagged.
void collect_symbols(const Ctx& cx, node_ptr e, bool under_next, std::vector<std::pair<node_ptr, bool>>& out)
{
  if (e == nullptr || node_is_leaf(e)) return;
  if (Node_is_symbol(e)) {
    out.emplace_back(e, under_next);
    for (node_ptr n = e; n != nullptr && node_get_type(n) == ARRAY; n = car(n)) {
      collect_symbols(cx, cdr(n), under_next, out);
    }
    return;
  }
  const bool inner = under_next || node_get_type(e) == NEXT;
  collect_symbols(cx, car(e), inner, out);
  collect_symbols(cx, cdr(e), inner, out);
}

// `e` with every symbol whose key is `from` replaced by `to`.
node_ptr substitute(const Ctx& cx, node_ptr e, node_ptr from, node_ptr to)
{
  if (e == nullptr || node_is_leaf(e)) return e;
  if (Node_is_symbol(e)) return cx.key(e) == from ? to : e;
  node_ptr l = substitute(cx, car(e), from, to);
  node_ptr r = substitute(cx, cdr(e), from, to);
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_new_lined_node(cx.nodes, node_get_type(e), l, r, node_get_lineno(e));
}

std::vector<node_ptr> list_of(Oiter it)
{
  std::vector<node_ptr> v;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) v.push_back((node_ptr)Oiter_element(it));
  return v;
}

Olist_ptr olist_of(const std::vector<node_ptr>& v)
{
  Olist_ptr l = Olist_create();
  for (node_ptr n : v) Olist_append(l, n);
  return l;
}

// The declaration (name . type) of `name` among the variables of `n`.
node_ptr find_decl(const Ctx& cx, HrcNode_ptr n, node_ptr name)
{
  for (Oiter (*iter)(const HrcNode_ptr) :
       {HrcNode_get_state_variables_iter, HrcNode_get_input_variables_iter, HrcNode_get_frozen_variables_iter}) {
    for (Oiter it = iter(n); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto d = (node_ptr)Oiter_element(it);
      if (cx.key(car(d)) == name) return d;
    }
  }
  return nullptr;
}

bool is_declared_in(const Ctx& cx, HrcNode_ptr n, node_ptr name)
{
  if (find_decl(cx, n, name) != nullptr) return true;
  for (Oiter it = HrcNode_get_defines_iter(n); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (cx.key(car((node_ptr)Oiter_element(it))) == name) return true;
  }
  for (Oiter it = HrcNode_get_formal_parameters_iter(n); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (cx.key(car((node_ptr)Oiter_element(it))) == name) return true;
  }
  return false;
}

// A name from `prefix` that neither the owner's table nor node n declares,
// nor one in `taken` (names given to nodes that end up in one module); the
// name joins `taken`.
node_ptr fresh_name(const Ctx& cx, ZelkComponent_ptr owner, HrcNode_ptr n, const char* prefix,
                    std::unordered_set<node_ptr>* taken)
{
  for (int i = 0;; ++i) {
    std::string text = i == 0 ? std::string(prefix) : std::string(prefix) + std::to_string(i);
    node_ptr name = Zelk_atom(cx.env, text.c_str());
    if (owner != nullptr && ZelkComponent_is_symbol_declared(owner, name)) continue;
    if (is_declared_in(cx, n, name)) continue;
    if (taken != nullptr && !taken->insert(name).second) continue;
    return name;
  }
}

// The behaviour rewrite proper.
struct BehaviourRewrite {
  const Ctx& cx;
  ZelkComponent_ptr owner;
  HrcNode_ptr n;
  node_ptr s;
  std::unordered_set<node_ptr> known;
  std::unordered_map<node_ptr, node_ptr> defines;  // key -> body, of n
  std::unordered_set<node_ptr>* taken;

  bool is_known(node_ptr sym, int depth = 0)
  {
    node_ptr k = cx.key(sym);
    if (known.count(k) != 0) return true;
    if (owner != nullptr && ZelkComponent_is_symbol_constant(owner, k)) return true;
    auto d = defines.find(k);
    if (d != defines.end() && depth < 64) {
      // A define is known when everything it reads is.
      std::vector<std::pair<node_ptr, bool>> syms;
      collect_symbols(cx, d->second, false, syms);
      for (auto& [x, under] : syms) {
        if (!is_known(x, depth + 1)) return false;
      }
      return true;
    }
    return false;
  }

  bool mentions_unknown(node_ptr e)
  {
    std::vector<std::pair<node_ptr, bool>> syms;
    collect_symbols(cx, e, false, syms);
    for (auto& [x, under] : syms) {
      if (!is_known(x)) return true;
    }
    return false;
  }

  // Defines of n that read unknown symbols are replaced by their bodies, so
  // that the symbols they read under next() get their monitors.
  node_ptr inline_unknown_defines(node_ptr e, int depth = 0)
  {
    if (e == nullptr || node_is_leaf(e) || depth > 64) return e;
    if (Node_is_symbol(e)) {
      auto d = defines.find(cx.key(e));
      if (d != defines.end() && !is_known(e)) return inline_unknown_defines(d->second, depth + 1);
      return e;
    }
    node_ptr l = inline_unknown_defines(car(e), depth);
    node_ptr r = inline_unknown_defines(cdr(e), depth);
    if (l == car(e) && r == cdr(e)) return e;
    return NodeMgr_new_lined_node(cx.nodes, node_get_type(e), l, r, node_get_lineno(e));
  }

  // The type of a symbol not known to the component: its declaration in n,
  // else in the child instance its context names.
  node_ptr type_of(node_ptr x)
  {
    node_ptr d = find_decl(cx, n, x);
    if (d != nullptr) return cdr(d);
    if (node_get_type(x) == DOT && car(x) != nullptr) {
      HrcNode_ptr child = HrcNode_find_hrc_node_by_instance_name(n, car(x));
      if (child != nullptr) {
        d = find_decl(cx, child, cx.key(cdr(x)));
        if (d != nullptr) return cdr(d);
      }
    }
    // A symbol of the owner's name space (a port that drives a
    // subcomponent, for instance) declared elsewhere.
    if (owner != nullptr && ZelkComponent_is_symbol_declared(owner, x)) {
      node_ptr r = ZelkComponent_resolve(owner, x);
      if (ZelkEvent_is_symbol_event(owner, r)) return cx.mk(BOOLEAN, nullptr);
      return ZelkComponent_get_symbol_node_type(owner, r);
    }
    return nullptr;
  }

  void run()
  {
    for (Oiter it = HrcNode_get_defines_iter(n); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto d = (node_ptr)Oiter_element(it);
      defines[cx.key(car(d))] = cdr(d);
    }
    std::vector<node_ptr> inits = list_of(HrcNode_get_init_exprs_iter(n));
    std::vector<node_ptr> transes = list_of(HrcNode_get_trans_exprs_iter(n));
    std::vector<node_ptr> invars = list_of(HrcNode_get_invar_exprs_iter(n));
    // Assignments become constraints.
    for (node_ptr a : list_of(HrcNode_get_init_assign_exprs_iter(n))) {
      inits.push_back(cx.mk(EQUAL, car(a), cdr(a)));
    }
    for (node_ptr a : list_of(HrcNode_get_next_assign_exprs_iter(n))) {
      transes.push_back(cx.mk(EQUAL, cx.next(car(a)), cdr(a)));
    }
    for (node_ptr a : list_of(HrcNode_get_invar_assign_exprs_iter(n))) {
      invars.push_back(cx.mk(EQUAL, car(a), cdr(a)));
    }
    HrcNode_replace_init_assign_exprs(n, Olist_create());
    HrcNode_replace_next_assign_exprs(n, Olist_create());
    HrcNode_replace_invar_assign_exprs(n, Olist_create());

    // TRANS: the unknown symbols under next() read through monitors that
    // hold their value at the next moving step.
    std::vector<node_ptr> new_trans;
    std::map<node_ptr, node_ptr> monitors;  // key -> monitor
    for (node_ptr t : transes) {
      t = inline_unknown_defines(t);
      std::vector<std::pair<node_ptr, bool>> syms;
      collect_symbols(cx, t, false, syms);
      for (auto& [x, under] : syms) {
        if (!under || is_known(x)) continue;
        node_ptr k = cx.key(x);
        if (monitors.count(k) != 0) continue;
        node_ptr type = type_of(k);
        if (type == nullptr) continue;  // not a variable of this node: left as it is
        node_ptr m = fresh_name(cx, owner, n, "__ASYNC_MONITOR__", taken);
        HrcNode_add_state_variable(n, cx.cons(m, type));
        known.insert(cx.key(m));
        monitors[k] = m;
        new_trans.push_back(cx.mk(EQUAL, m, cx.mk(IFTHENELSE, cx.mk(COLON, s, cx.next(m)), k)));
      }
      for (auto& [k, m] : monitors) t = substitute(cx, t, k, m);
      new_trans.push_back(cx.mk(OR, s, t));
    }
    // INVARs over unknown symbols hold at both ends of every moving step.
    std::vector<node_ptr> new_invars;
    for (node_ptr v : invars) {
      if (mentions_unknown(v)) {
        new_trans.push_back(cx.mk(OR, s, cx.mk(AND, v, cx.next(v))));
      } else {
        new_invars.push_back(v);
      }
    }
    // INITs over unknown symbols are delayed to the first moving step.
    std::vector<node_ptr> new_inits;
    node_ptr delayed = nullptr;
    node_ptr init_flag = nullptr, y_flag = nullptr;
    for (node_ptr i : inits) {
      if (!mentions_unknown(i)) {
        new_inits.push_back(i);
        continue;
      }
      if (init_flag == nullptr) {
        init_flag = fresh_name(cx, owner, n, "__ASYNC_INIT__", taken);
        HrcNode_add_state_variable(n, cx.cons(init_flag, cx.mk(BOOLEAN, nullptr)));
        y_flag = fresh_name(cx, owner, n, "__Y_ASYNC_INIT__", taken);
        HrcNode_add_state_variable(n, cx.cons(y_flag, cx.mk(BOOLEAN, nullptr)));
        new_inits.push_back(cx.mk(NOT, y_flag));
        new_trans.push_back(cx.mk(IFF, init_flag, cx.next(y_flag)));
        new_trans.push_back(cx.mk(IFF, init_flag, cx.mk(OR, cx.mk(NOT, s), y_flag)));
      }
      delayed = delayed == nullptr ? i : cx.mk(AND, delayed, i);
    }
    if (delayed != nullptr) {
      new_trans.push_back(cx.mk(IMPLIES, cx.mk(AND, cx.mk(NOT, y_flag), init_flag), delayed));
    }
    HrcNode_replace_init_exprs(n, olist_of(new_inits));
    HrcNode_replace_trans_exprs(n, olist_of(new_trans));
    HrcNode_replace_invar_exprs(n, olist_of(new_invars));
    // Fairness and urgency count moving steps only.
    std::vector<node_ptr> justice, urgent, compassion;
    for (node_ptr j : list_of(HrcNode_get_justice_exprs_iter(n))) justice.push_back(cx.mk(AND, cx.mk(NOT, s), j));
    for (node_ptr u : list_of(HrcNode_get_urgent_exprs_iter(n))) urgent.push_back(cx.mk(AND, cx.mk(NOT, s), u));
    for (node_ptr c : list_of(HrcNode_get_compassion_exprs_iter(n))) {
      compassion.push_back(
          cx.cons(cx.mk(AND, cx.mk(NOT, s), car(c)), cx.mk(AND, cx.mk(NOT, s), cdr(c))));
    }
    HrcNode_replace_justice_exprs(n, olist_of(justice));
    HrcNode_replace_urgent_exprs(n, olist_of(urgent));
    HrcNode_replace_compassion_exprs(n, olist_of(compassion));
  }
};

// The names of the variables and functions of the interface and refinement
// layers of `c`, each under `context` when one is given.
std::unordered_set<node_ptr> component_symbols(const Ctx& cx, ZelkComponent_ptr c, SymbTable_ptr resolve_in,
                                               node_ptr context)
{
  std::unordered_set<node_ptr> out;
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE | ZELK_ITER_REFINEMENT,
                                                    ZELK_KIND_PORT | ZELK_KIND_PARAMETER | ZELK_KIND_BEHAVIOUR_VAR);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr sym = ZelkCompSymbIter_element(it);
    if (context != nullptr) {
      sym = ZelkComponent_prefix_comp_vars(ZelkNode_remove_nil_context_from_expr(cx.env, sym), c, context, resolve_in);
    }
    out.insert(cx.key(sym));
  }
  ZelkCompSymbIter_destroy(it);
  return out;
}

bool is_init_flag(const Ctx& cx, node_ptr name)
{
  name = cx.key(name);
  if (node_get_type(name) != ATOM) return false;
  char* text = Zelk_sprint(cx.env, name);
  const std::string t = text;
  free(text);
  return t.rfind("__ASYNC_INIT__", 0) == 0 || t.rfind("__Y_ASYNC_INIT__", 0) == 0;
}

bool is_boolean_type(node_ptr type) { return type != nullptr && node_get_type(type) == BOOLEAN; }

void process_behaviours(ZelkComponent_ptr owner, HrcNode_ptr n, node_ptr stutter, Set_t known,
                        std::unordered_set<node_ptr>* taken);

struct Encoder {
  Ctx cx;
  ZelkSpec_ptr spec;
  bool rewrite_properties;
  bool process_behaviours;
  bool fairness;
  bool constraints;

  Encoder(ZelkSpec_ptr s, bool rp, bool pb)
      : cx(env_of(s)),
        spec(s),
        rewrite_properties(rp),
        process_behaviours(pb),
        fairness(opt_zelk_async_fairness(cx.env)),
        constraints(!opt_zelk_disable_stutter_constraints(cx.env))
  {
  }

  // The subcomponent instances of d with their types and hierarchy nodes,
  // in declaration order.
  struct Sub {
    node_ptr instance;
    ZelkComponent_ptr type;
    HrcNode_ptr node;
  };
  std::vector<Sub> subs_of(ZelkComponent_ptr d, HrcNode_ptr n)
  {
    std::vector<Sub> out;
    if (d == nullptr) return out;
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(d)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr inst = car((node_ptr)Oiter_element(it));
      HrcNode_ptr child = nullptr;
      SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), ci)
      {
        auto c = HRC_NODE(Siter_element(ci));
        if (cx.key(HrcNode_get_instance_name(c)) == cx.key(inst)) child = c;
      }
      if (child == nullptr) continue;
      ZelkComponent_ptr t = ZelkSpec_get_subcomponent(spec, d, inst);
      if (t == nullptr) t = ZelkSpec_get_component(spec, HrcNode_get_name(child));
      out.push_back({cx.key(inst), t, child});
    }
    return out;
  }

  // `fresh` takes the place of `old` among the children of `n` (same
  // position); `old` and its subtree are destroyed.
  static void replace_child(HrcNode_ptr n, HrcNode_ptr old, HrcNode_ptr fresh)
  {
    Slist_ptr kept = Slist_create();
    // The list is newest first: pushed back oldest first it keeps its order.
    Slist_ptr oldest_first = Slist_copy_reversed(HrcNode_get_child_hrc_nodes(n));
    SLIST_FOREACH(oldest_first, ci)
    {
      auto c = HRC_NODE(Siter_element(ci));
      Slist_push(kept, c == old ? fresh : c);
    }
    Slist_destroy(oldest_first);
    HrcNode_set_child_hrc_nodes(n, kept);
    HrcNode_set_parent(fresh, n);
    HrcNode_destroy_recur(old);
  }

  // "all of the instances stutter", each new instance on the left.
  node_ptr all_stutter(const std::vector<Sub>& subs)
  {
    node_ptr a = nullptr;
    for (const Sub& s : subs) {
      node_ptr st = cx.mk(DOT, s.instance, cx.stutter);
      a = a == nullptr ? st : cx.mk(AND, st, a);
    }
    return a;
  }

  void encode(HrcNode_ptr n, ZelkComponent_ptr d, bool as_input, bool as_parameter, bool frame_only)
  {
    bool has_stutter = false;
    if (as_input) {
      HrcNode_add_input_variable(n, cx.cons(cx.stutter, cx.mk(BOOLEAN, nullptr)));
      has_stutter = true;
    } else if (as_parameter) {
      HrcNode_add_formal_parameter(n, cx.cons(cx.stutter, nullptr));
      HrcNode_add_actual_parameter(n, cx.cons(cx.stutter, nullptr));
      has_stutter = true;
    }
    if (has_stutter) {
      if (rewrite_properties && d != nullptr) {
        std::vector<node_ptr> props;
        for (node_ptr p : list_of(HrcNode_get_ltl_properties_iter(n))) {
          props.push_back(cx.mk(node_get_type(p), ZelkAsync_rewrite_with_stuttering(d, car(p)), cdr(p)));
        }
        HrcNode_replace_ltl_properties(n, olist_of(props));
        if (DravinHrcNode_is_hybrid(n)) {
          // A hybrid module's properties are its HRELTL ones.
          std::vector<node_ptr> hprops;
          for (node_ptr p : list_of(DravinHrcNode_get_hreltl_properties_iter(DRAVIN_HRC_NODE(n)))) {
            hprops.push_back(cx.mk(node_get_type(p), ZelkAsync_rewrite_with_stuttering(d, car(p)), cdr(p)));
          }
          DravinHrcNode_replace_hreltl_properties(DRAVIN_HRC_NODE(n), olist_of(hprops));
        }
      }
      if (fairness) HrcNode_add_justice_expr(n, cx.mk(NOT, cx.stutter));
      if (frame_only) {
        zelk_async_smv_compute_frame_condition(d, n, cx.stutter);
        return;
      }
      if (process_behaviours && d != nullptr) {
        Set_t known = Set_MakeEmpty();
        for (node_ptr k : component_symbols(cx, d, nullptr, nullptr)) known = Set_AddMember(known, k);
        zelk_async_smv_process_behaviours(d, n, cx.stutter, known);
        Set_ReleaseSet(known);
      }
    } else if (frame_only) {
      return;
    }
    const bool async = d != nullptr && ZelkComponent_is_async(d);
    std::vector<Sub> subs = subs_of(d, n);
    // Each instance node is replaced by the encoding of a deep copy of it:
    // the encoding never writes into a node the caller may still share.
    for (Sub& s : subs) {
      HrcNode_ptr copy = HrcNode_recursive_copy(s.node);
      encode(copy, s.type, async, has_stutter, false);
      replace_child(n, s.node, copy);
      s.node = copy;
    }
    if (async && constraints && !subs.empty()) {
      node_ptr a = all_stutter(subs);
      HrcNode_add_trans_expr(n, has_stutter ? cx.mk(IFF, cx.stutter, a) : cx.mk(NOT, a));
    }
    if (has_stutter) zelk_async_smv_compute_frame_condition(d, n, cx.stutter);
  }
};

int arch_async(ZelkSpec_ptr spec, ZelkComponent_ptr c, std::unordered_map<node_ptr, int>& memo)
{
  node_ptr name = ZelkComponent_get_name(c);
  auto hit = memo.find(name);
  if (hit != memo.end()) return hit->second;
  memo[name] = -1;  // a type reached again while it is walked adds nothing
  int r = ZelkComponent_is_async(c) ? 1 : -1;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(spec, c, car((node_ptr)Oiter_element(it)));
    if (t != nullptr && arch_async(spec, t, memo) == 1) r = 1;
  }
  memo[name] = r;
  return r;
}

}  // namespace

bool ZelkAsyncSMV_is_component_arch_async(ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  if (component == nullptr) return false;
  std::unordered_map<node_ptr, int> memo;
  return arch_async(spec, component, memo) == 1;
}

bool ZelkAsyncSMV_is_spec_async(ZelkSpec_ptr spec)
{
  return ZelkAsyncSMV_is_component_arch_async(spec, ZelkSpec_get_system_component(spec));
}

void ZelkAsyncSMV_apply(ZelkSpec_ptr spec, HrcNode_ptr arch, bool rewrite_properties, bool process_behaviours)
{
  Encoder e(spec, rewrite_properties, process_behaviours);
  e.encode(arch, ZelkSpec_get_system_component(spec), false, false, false);
}

void ZelkAsyncSMV_refinement_problem(ZelkSpec_ptr spec, ZelkComponent_ptr component, HrcNode_ptr module,
                                     bool rewrite_properties)
{
  Encoder e(spec, rewrite_properties, false);
  const bool async = ZelkComponent_is_async(component);
  std::vector<Encoder::Sub> subs = e.subs_of(component, module);
  for (const auto& s : subs) e.encode(s.node, s.type, async, false, true);
  if (async && e.constraints && !subs.empty()) HrcNode_add_trans_expr(module, e.cx.mk(NOT, e.all_stutter(subs)));
}

void ZelkAsyncSMV_apply_refinement_behaviours(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                              hash_ptr tableau_symbols)
{
  Ctx cx(env_of(spec));
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  // The behaviours of all instances end up in the component's module: the
  // fresh names they get are taken once, also against each other's.
  std::unordered_set<node_ptr> taken;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    HrcNode_ptr b = ZelkComponent_get_ltl2smv_ref_behaviors(component, car((node_ptr)Oiter_element(it)));
    if (b == nullptr) continue;
    for (Oiter (*iter)(const HrcNode_ptr) : {HrcNode_get_state_variables_iter, HrcNode_get_input_variables_iter,
                                             HrcNode_get_frozen_variables_iter, HrcNode_get_defines_iter}) {
      for (Oiter d = iter(b); !Oiter_is_end(d); d = Oiter_next(d)) taken.insert(cx.key(car((node_ptr)Oiter_element(d))));
    }
  }
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr inst = car((node_ptr)Oiter_element(it));
    HrcNode_ptr b = ZelkComponent_get_ltl2smv_ref_behaviors(component, inst);
    if (b == nullptr) continue;
    ZelkComponent_ptr type = ZelkSpec_get_subcomponent(spec, component, inst);
    if (type == nullptr) continue;
    node_ptr s = cx.mk(DOT, cx.key(inst), cx.stutter);
    // Olist of the tableau atoms filed under this instance, if any.
    Olist_ptr tableau = nullptr;
    if (tableau_symbols != nullptr) {
      for (auto& [k, v] : entries(tableau_symbols)) {
        if (cx.key((node_ptr)k) == cx.key(inst)) tableau = (Olist_ptr)v;
      }
    }
    Set_t known = Set_MakeEmpty();
    for (node_ptr k : component_symbols(cx, type, st, inst)) known = Set_AddMember(known, k);
    std::vector<std::pair<node_ptr, bool>> vars;  // tableau variable, is an input
    if (tableau != nullptr) {
      for (Oiter t = Olist_first(tableau); !Oiter_is_end(t); t = Oiter_next(t)) {
        auto sym = (node_ptr)Oiter_element(t);
        node_ptr resolved = ZelkSymbTable_resolve_symbol(st, sym, nullptr);
        if (SymbTable_is_symbol_define(st, resolved) || SymbTable_is_symbol_array_define(st, resolved)) continue;
        known = Set_AddMember(known, cx.key(sym));
        if (SymbTable_is_symbol_var(st, resolved)) {
          vars.emplace_back(cx.key(sym), SymbTable_is_symbol_input_var(st, resolved));
        } else if (find_decl(cx, b, cx.key(sym)) != nullptr) {
          vars.emplace_back(cx.key(sym), HrcNode_find_var(b, cx.key(sym), IVAR) != nullptr);
        }
      }
    }
    process_behaviours(component, b, s, known, &taken);
    Set_ReleaseSet(known);
    // The tableau of a stuttering instance does not move.
    for (auto& [x, input] : vars) {
      node_ptr keep = input ? cx.mk(NOT, x) : cx.mk(EQUAL, x, cx.next(x));
      HrcNode_add_trans_expr(b, cx.mk(OR, cx.mk(NOT, s), keep));
    }
  }
}

namespace {

void process_behaviours(ZelkComponent_ptr owner, HrcNode_ptr n, node_ptr stutter, Set_t known,
                        std::unordered_set<node_ptr>* taken)
{
  Ctx cx(EnvObject_get_environment(ENV_OBJECT(n)));
  BehaviourRewrite rw{cx, owner, n, stutter, {}, {}, taken};
  if (known != nullptr) {
    for (Set_Iterator_t it = Set_GetFirstIter(known); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      rw.known.insert(cx.key((node_ptr)Set_GetMember(known, it)));
    }
  }
  rw.known.insert(cx.key(stutter));
  rw.run();
}

}  // namespace

void zelk_async_smv_process_behaviours(ZelkComponent_ptr owner, HrcNode_ptr n, node_ptr stutter, Set_t known)
{
  process_behaviours(owner, n, stutter, known, nullptr);
}

void zelk_async_smv_compute_frame_condition(ZelkComponent_ptr component, HrcNode_ptr n, node_ptr stutter)
{
  Ctx cx(EnvObject_get_environment(ENV_OBJECT(n)));
  std::vector<node_ptr> parts;
  for (node_ptr d : list_of(HrcNode_get_state_variables_iter(n))) {
    // The delayed-initialisation flags move while the component stutters.
    if (is_init_flag(cx, car(d))) continue;
    parts.push_back(cx.mk(EQUAL, cx.next(car(d)), car(d)));
  }
  for (node_ptr d : list_of(HrcNode_get_input_variables_iter(n))) {
    if (cx.key(car(d)) == cx.key(stutter) || !is_boolean_type(cdr(d))) continue;
    parts.push_back(cx.mk(NOT, car(d)));
  }
  if (component != nullptr) {
    for (node_ptr p : list_of(HrcNode_get_formal_parameters_iter(n))) {
      node_ptr f = car(p);
      if (cx.key(f) == cx.key(stutter)) continue;
      if (!ZelkComponent_is_symbol_declared(component, f)) continue;
      if (ZelkEvent_is_symbol_event(component, f)) parts.push_back(cx.mk(NOT, f));
    }
  }
  if (parts.empty()) return;
  node_ptr frame = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) frame = cx.mk(AND, frame, parts[i]);
  HrcNode_add_trans_expr(n, cx.mk(IMPLIES, stutter, frame));
}
