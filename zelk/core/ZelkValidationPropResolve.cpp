// Validation properties resolved against the current specification of the
// command state: formula ids, assertions and architecture contexts.
#include "zelk/core/ZelkValidationPropResolve.h"

#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "kavri/core/reqan/reqan.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"

namespace {

// Resolves the formula ids and the assertion of a validation property into formulas over its
// component's ports, or into formulas flattened for each instance of that component in the
// architecture. Queries that need the specification fill this record through get_ctx from the
// current command state, and fall back to an empty or default answer when the component is not
// found there. Ids then go through resolve_fid and assertions through resolve_assertion, which
// itself turns to resolve_fid for names that stand for formulas. For the architecture,
// arch_contexts supplies the instance paths in which the results are flattened.
// ZelkValidationProp_resolve_formula joins the component-level results into one property.
struct Ctx {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ZelkSpec_ptr spec;
  ZelkComponent_ptr comp;
};

// Looks the component up by its id on each call, so the answer follows whatever specification the
// command state holds now. A missing state, specification or component gives false, and then
// `comp` is null and must not be used.
bool get_ctx(TarvoEnv_ptr env, ZelkValidationProp_ptr self, Ctx* c)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  c->env = env;
  c->nodes = Zelk_nodes(env);
  c->spec = state != nullptr ? ZelkCmdState_get_zelk(state) : nullptr;
  c->comp = c->spec != nullptr ? ZelkSpec_get_component(c->spec, self->comp_id) : nullptr;
  return c->comp != nullptr;
}

// Recognises ids such as c.GUARANTEE, a DOT with the contract on the left and the part on the
// right. The part is compared by pointer, which relies on Zelk_atom giving the same node for the
// same text.
bool is_contract_part(TarvoEnv_ptr env, node_ptr id)
{
  if (id == nullptr || node_get_type(id) != DOT) return false;
  node_ptr r = cdr(id);
  return r == Zelk_atom(env, "ASSUMPTION") || r == Zelk_atom(env, "GUARANTEE") || r == Zelk_atom(env, "NORM_GUARANTEE");
}

// A DOT with a null left side is only a name in the nil context and counts as having no path.
bool has_path(node_ptr id) { return id != nullptr && node_get_type(id) == DOT && car(id) != nullptr; }

bool same_name(ZelkComponent_ptr a, ZelkComponent_ptr b)
{
  return ZelkNode_symbol_names_equal(ZelkComponent_get_name(a), ZelkComponent_get_name(b));
}

// The name is normalized once and compared with each contract in list order; the first match wins,
// and null means that the component has no such contract.
ZelkContract_ptr find_contract(ZelkComponent_ptr d, node_ptr name, TarvoEnv_ptr env)
{
  node_ptr n = ZelkNode_normalize(env, name);
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(d)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    if (ZelkNode_symbol_names_equal(ZelkContract_get_id(k), n)) return k;
  }
  return nullptr;
}

// The formula a formula id names, over the declaring component's ports.
node_ptr resolve_fid(const Ctx& c, node_ptr id)
{
  ZelkComponent_ptr C = c.comp;
  SymbTable_ptr st = ZelkComponent_get_symb_table(C);
  // Anything that is not a contract part is taken as the name of an assertion, either the
  // component's own or, with a path, that of a component below it.
  if (!is_contract_part(c.env, id)) {
    // Drops a nil context, so that DOT(null, a) is looked up simply as a.
    node_ptr name = id != nullptr && node_get_type(id) == DOT && car(id) == nullptr ? cdr(id) : id;
    if (!has_path(name)) return ZelkComponent_apply_connection(C, ZelkComponent_get_assertion(C, name, false));
    node_ptr path = ZelkNode_pop_context(c.env, name);
    ZelkComponent_ptr D = ZelkSpec_get_subsubcomponent_by_symbol(c.spec, C, path);
    if (D == nullptr) return nullptr;
    node_ptr f = ZelkComponent_get_assertion(D, Zelk_get_atom_from_symbol(name), false);
    if (!same_name(D, C)) {
      // The stuttering rewrite is given D and a formula still in D's own names, so it has to come
      // before the prefixing that moves the formula into C's names.
      if (ZelkComponent_is_async(C)) f = ZelkAsync_rewrite_with_stuttering(D, f);
      f = ZelkComponent_prefix_comp_vars(f, C, path, st);
    }
    return ZelkComponent_apply_connection(D, f);
  }
  // For x.pass.GUARANTEE, R is x.pass and K is GUARANTEE; the path P is then x and the contract
  // name is pass. For pass.GUARANTEE there is no path, D stays C and R itself is the contract
  // name.
  node_ptr R = car(id);
  node_ptr K = cdr(id);
  node_ptr P = has_path(R) ? ZelkNode_pop_context(c.env, R) : nullptr;
  ZelkComponent_ptr D = C;
  node_ptr cname = R;
  if (P != nullptr) {
    D = ZelkSpec_get_subsubcomponent_by_symbol(c.spec, C, P);
    if (D == nullptr) return nullptr;
    cname = ZelkNode_get_uncontextualized_expr(c.nodes, R, nullptr);
    // A path may name the component itself. Setting D to the very pointer C makes the `D != C`
    // test below skip the rewrite and the prefix, which are meant for formulas of other
    // components.
    if (same_name(D, C)) D = C;
  } else if (R != nullptr && node_get_type(R) == DOT) {
    cname = cdr(R);
  }
  ZelkContract_ptr k = find_contract(D, cname, c.env);
  if (k == nullptr) return nullptr;
  node_ptr f;
  if (K == Zelk_atom(c.env, "ASSUMPTION")) {
    f = ZelkContract_get_assumption(k);
  } else if (K == Zelk_atom(c.env, "GUARANTEE")) {
    f = ZelkContract_get_guarantee(k);
  } else {
    // Only NORM_GUARANTEE can arrive here, since is_contract_part admits three atoms and the other
    // two are handled above.
    f = ZelkContract_get_norm_guarantee(k);
  }
  if (D != C) {
    // `outer` is the path without its last step: for x.y it is x. The formula needs stuttering if
    // C is asynchronous or if the component reached by `outer` is, because either one may let D
    // stand still. When nothing is left above D, only C decides.
    node_ptr outer = ZelkNode_pop_context(c.env, P);
    if (ZelkComponent_is_async(C) || (outer != nullptr && ZelkAsync_subinst_arch_is_async(c.spec, C, outer))) {
      f = ZelkAsync_rewrite_with_stuttering(D, f);
    }
    f = ZelkComponent_prefix_comp_vars(f, C, P, st);
  }
  return ZelkComponent_apply_connection(C, f);
}

node_ptr flat(const Ctx&, node_ptr e, node_ptr ctx, SymbTable_ptr table)
{
  // A null context means that the formula stays over the component's ports, which lets the
  // component-level and the architecture queries share the same recursion.
  if (ctx == nullptr || e == nullptr) return e;
  return Compile_FlattenSexp(table, e, ctx);
}

node_ptr resolve_assertion_rec(const Ctx& c, node_ptr e, node_ptr ctx, SymbTable_ptr table);

// One step of the resolution of an assertion; its sub-results come from
// `resolve_assertion_rec`, so that with a context every one of them is
// already flattened in it.
node_ptr resolve_assertion_step(const Ctx& c, node_ptr e, node_ptr ctx, SymbTable_ptr table)
{
  ZelkComponent_ptr C = c.comp;
  if (e == nullptr) return nullptr;
  if (node_is_leaf(e)) return e;
  if (node_get_type(e) == DOT) {
    // A define that belongs to a subcomponent is not replaced by its body here; only C's own
    // defines are expanded below.
    const bool sub = ZelkComponent_is_subcomponent_symbol(C, e) || ZelkComponent_is_sub_subcomponent_symbol(C, e);
    if (!ZelkComponent_is_symbol_define(C, e) || sub) {
      // A dotted name that C does not declare is read as a formula id, so an assertion can mention
      // x.pass.GUARANTEE directly. A declared one is a port or variable and only has its
      // connection applied.
      if (!ZelkComponent_is_symbol_declared(C, e)) return ZelkComponent_apply_connection(C, resolve_fid(c, e));
      return ZelkComponent_apply_connection(C, e);
    }
    node_ptr r = ZelkComponent_resolve(C, e);
    // The body goes through the recursion again, since it may itself contain defines, formula ids
    // or connected ports.
    return resolve_assertion_rec(c, SymbTable_get_define_body(ZelkComponent_get_symb_table(C), r), ctx, table);
  }
  if (Node_is_symbol(e)) {
    // Defines are tested before property names, so a symbol that is both is replaced by its define
    // body.
    if (ZelkComponent_is_symbol_define(C, e)) {
      return resolve_assertion_rec(c, ZelkComponent_get_define_body(C, e), ctx, table);
    }
    if (ZelkSyntacticCheck_is_prop_ltlspec(c.spec, C, e)) return resolve_fid(c, e);
    return ZelkComponent_apply_connection(C, e);
  }
  if (car(e) == nullptr && cdr(e) == nullptr) return nullptr;
  node_ptr l = resolve_assertion_rec(c, car(e), ctx, table);
  node_ptr r = resolve_assertion_rec(c, cdr(e), ctx, table);
  // The node is rebuilt with its own type around the resolved operands; a unary operator keeps its
  // null right side because null resolves to null.
  return NodeMgr_find_node(c.nodes, node_get_type(e), l, r);
}

// The assertion over the component's ports; with a context, the result of
// every step, at every level, is flattened in it before it is returned.
node_ptr resolve_assertion_rec(const Ctx& c, node_ptr e, node_ptr ctx, SymbTable_ptr table)
{
  return flat(c, resolve_assertion_step(c, e, ctx, table), ctx, table);
}

node_ptr resolve_assertion(const Ctx& c, node_ptr e, node_ptr ctx, SymbTable_ptr table)
{
  return resolve_assertion_rec(c, e, ctx, table);
}

Prop_ptr ltl(TarvoEnv_ptr env, node_ptr f) { return Prop_create_partial(env, f, Prop_Ltl); }

// The instance paths from the system down to every instance of `comp`.
void arch_contexts(const Ctx& c, ZelkComponent_ptr comp, node_ptr below, std::vector<node_ptr>& out, int depth)
{
  if (depth > 1000) return;  // a cyclic SUB graph would not end otherwise
  bool any = false;
  // Climbs from the component to its parents: every component's SUB list is searched for entries
  // whose type, the right side, is `comp`. The left side is the instance name. Two entries of the
  // same type give two separate paths.
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(c.spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto parent = (ZelkComponent_ptr)Oiter_element(it);
    for (Oiter s = Olist_first(ZelkComponent_get_sub_list(parent)); !Oiter_is_end(s); s = Oiter_next(s)) {
      auto sub = (node_ptr)Oiter_element(s);
      if (!ZelkNode_symbol_names_equal(NodeMgr_find_atom(c.nodes, cdr(sub)), ZelkComponent_get_name(comp))) continue;
      any = true;
      // The parent's instance name goes in front of what was gathered so far. If Leaf is l in Mid
      // and Mid is a in System, the path is first l and then a.l.
      node_ptr path = below == nullptr ? car(sub) : ZelkNode_concat_contexts_without_normalization(c.env, car(sub), below);
      arch_contexts(c, parent, path, out, depth + 1);
    }
  }
  // A component without a parent ends the climb and yields the finished path. If the starting
  // component is itself never instantiated, `below` is still null and nothing is added, so an
  // empty result means "no instances".
  if (!any && below != nullptr) out.push_back(below);
}

}  // namespace

// Pairs each id with its formula in the order of the property's list. An id that cannot be
// resolved stays in the result with a null formula, so the caller must expect one.
Olist_ptr ZelkValidationProp_get_resolved_fid(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Olist_ptr out = Olist_create();
  Ctx c;
  if (!get_ctx(env, self, &c)) return out;
  for (Oiter it = Olist_first(self->props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto id = (node_ptr)Oiter_element(it);
    Olist_append(out, Pair_create(id, resolve_fid(c, id)));
  }
  return out;
}

// Entry n belongs to the nth id of the property, and is null where that id names nothing.
Olist_ptr ZelkValidationProp_get_props_resolved(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Olist_ptr out = Olist_create();
  Ctx c;
  if (!get_ctx(env, self, &c)) return out;
  for (Oiter it = Olist_first(self->props); !Oiter_is_end(it); it = Oiter_next(it)) {
    Olist_append(out, resolve_fid(c, (node_ptr)Oiter_element(it)));
  }
  return out;
}

// The properties in the set are newly made for the caller, as ZelkValidationProp_resolve_formula
// shows by destroying them; only the intermediate formula list is released here.
Set_t ZelkValidationProp_get_props_as_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Olist_ptr formulas = ZelkValidationProp_get_props_resolved(env, self);
  Set_t out = Set_MakeEmpty();
  for (Oiter it = Olist_first(formulas); !Oiter_is_end(it); it = Oiter_next(it)) {
    out = Set_AddMember(out, ltl(env, (node_ptr)Oiter_element(it)));
  }
  Olist_destroy(formulas);
  return out;
}

// Null is returned both when the component is not found and when the property has no assertion.
node_ptr ZelkValidationProp_get_assertion_resolved(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Ctx c;
  if (!get_ctx(env, self, &c)) return nullptr;
  return resolve_assertion(c, self->assertion, nullptr, ZelkComponent_get_symb_table(c.comp));
}

Prop_ptr ZelkValidationProp_get_assertion_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  if (self->assertion == nullptr) return nullptr;
  return ltl(env, ZelkValidationProp_get_assertion_resolved(env, self));
}

// The answer comes from the property database, not from the record: the global id is put under the
// nil context and looked up as a name. Without a database or a matching entry the answer is false.
bool ZelkValidationProp_is_arch_context_property(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  if (dba == nullptr) return false;
  node_ptr name = ZelkNode_concat_contexts(env, nullptr, ZelkValidationProp_get_global_id(self, env));
  ZelkProp_ptr p = ZelkPropDbAccessor_get_by_name(dba, name);
  return p != nullptr && ZelkProp_get_context_type(p) == ZELK_PROP_CTX_ARCH;
}

// True as soon as the resolved assertion or one resolved formula mentions a symbol from below the
// direct subcomponents. The assertion is tried first, which saves resolving the list when it
// already decides.
bool ZelkValidationProp_prop_requires_check_whole_arch(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Ctx c;
  if (!get_ctx(env, self, &c)) return false;
  if (self->assertion != nullptr && ZelkSyntacticCheck_contains_subsubcomponent_symbols(c.comp, ZelkValidationProp_get_assertion_resolved(env, self))) {
    return true;
  }
  Olist_ptr formulas = ZelkValidationProp_get_props_resolved(env, self);
  bool found = false;
  for (Oiter it = Olist_first(formulas); !Oiter_is_end(it) && !found; it = Oiter_next(it)) {
    found = ZelkSyntacticCheck_contains_subsubcomponent_symbols(c.comp, (node_ptr)Oiter_element(it));
  }
  Olist_destroy(formulas);
  return found;
}

namespace {

bool own_formula_id(const Ctx& c, node_ptr id)
{
  node_ptr base = is_contract_part(c.env, id) ? car(id) : id;
  node_ptr path = has_path(base) ? ZelkNode_pop_context(c.env, base) : nullptr;
  return path == nullptr || ZelkNode_symbol_names_equal(path, ZelkComponent_get_name(c.comp));
}

}  // namespace

// Tells whether ZelkValidationProp_get_formulas_arch_ctx_in asks for its formulas to be flattened.
// They stay as they are in one case only: no id is the component's own and the component has no
// instances. A change to the case choice there has to be repeated here.
bool ZelkValidationProp_arch_ctx_formulas_are_flat(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Ctx c;
  if (!get_ctx(env, self, &c)) return true;
  bool own = false;
  for (Oiter it = Olist_first(self->props); !Oiter_is_end(it) && !own; it = Oiter_next(it)) {
    own = own_formula_id(c, (node_ptr)Oiter_element(it));
  }
  if (own) return true;
  std::vector<node_ptr> contexts;
  arch_contexts(c, c.comp, nullptr, contexts, 0);
  return !contexts.empty();
}

Olist_ptr ZelkValidationProp_get_formulas_arch_ctx(TarvoEnv_ptr env, ZelkValidationProp_ptr self, SymbTable_ptr table)
{
  return ZelkValidationProp_get_formulas_arch_ctx_in(env, self, table, true);
}

// Each element of the result is Pair(Pair(properties, assertion), context): one per instance of
// the component, or a single one in the top context Q when it has none. The assertion is null for
// a consistency. If the component is not found, the list is empty.
Olist_ptr ZelkValidationProp_get_formulas_arch_ctx_in(TarvoEnv_ptr env, ZelkValidationProp_ptr self,
                                                      SymbTable_ptr table, bool top_instance)
{
  Olist_ptr out = Olist_create();
  Ctx c;
  if (!get_ctx(env, self, &c)) return out;
  ZelkComponent_ptr system = ZelkSpec_get_system(c.spec);
  node_ptr top_name =
      system != nullptr && top_instance ? ZelkImplementation_get_module_instance_name(env, system) : nullptr;
  node_ptr Q = ZelkNode_concat_contexts(env, nullptr, top_name);
  // Own formulas and subcomponent formulas are kept apart because the choice of contexts below
  // depends on whether there are own ones at all.
  std::vector<node_ptr> own, subs;
  for (Oiter it = Olist_first(self->props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto id = (node_ptr)Oiter_element(it);
    node_ptr f = resolve_fid(c, id);
    node_ptr base = is_contract_part(env, id) ? car(id) : id;
    node_ptr path = has_path(base) ? ZelkNode_pop_context(env, base) : nullptr;
    const bool own_id = path == nullptr || ZelkNode_symbol_names_equal(path, ZelkComponent_get_name(c.comp));
    (own_id ? own : subs).push_back(f);
  }
  std::vector<node_ptr> contexts;
  arch_contexts(c, c.comp, nullptr, contexts, 0);
  // arch_contexts gives paths that start below the top component; here they are put under Q, so
  // that a becomes Q.a, before anything is flattened in them.
  for (node_ptr& ctx : contexts) ctx = ZelkNode_concat_contexts(env, Q, ctx);
  const bool consistency = self->validation_type == ZELK_VALIDATION_CONSISTENCY;
  auto entry = [&](const std::vector<node_ptr>& first, const std::vector<node_ptr>& second, node_ptr ctx, bool flatten,
                   Prop_ptr assertion) {
    Set_t props = Set_MakeEmpty();
    for (const auto* list : {&first, &second}) {
      for (node_ptr f : *list) props = Set_AddMember(props, ltl(env, flatten ? flat(c, f, ctx, table) : f));
    }
    Olist_append(out, Pair_create(Pair_create(props, assertion), ctx));
  };
  auto assertion_in = [&](node_ptr ctx) -> Prop_ptr {
    // An assertion stored in a consistency property is ignored.
    if (consistency || self->assertion == nullptr) return nullptr;
    return ltl(env, resolve_assertion(c, self->assertion, ctx, table));
  };
  if (own.empty()) {
    // The subcomponent formulas are over the component's names: in an
    // instantiated component they are put in every instance as the
    // possibilities and entailments are. Taken as they are in the top
    // context alone they name nothing: `zelk_check_validation_prop -T
    // consistency -c Mid -r x.pass.GUARANTEE` over levels_ok.jov (Mid
    // instantiated as System.a) ended with "System.i" undefined and aborted
    // the script (e2e/zelk/validation_arch).
    if (consistency && contexts.empty()) {
      entry(subs, {}, Q, false, nullptr);
    } else if (!contexts.empty()) {
      for (node_ptr ctx : contexts) entry(subs, {}, ctx, true, assertion_in(ctx));
    } else {
      entry(subs, {}, Q, false, assertion_in(Q));
    }
  } else if (contexts.empty()) {
    entry(own, subs, Q, true, assertion_in(Q));
  } else {
    // With Mid instantiated as a and b this appends two elements, holding the same formulas and
    // assertion flattened once in Q.a and once in Q.b.
    for (node_ptr ctx : contexts) entry(subs, own, ctx, true, assertion_in(ctx));
  }
  return out;
}

node_ptr ZelkValidationProp_instance_path(TarvoEnv_ptr env, node_ptr context)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = state != nullptr ? ZelkCmdState_get_zelk(state) : nullptr;
  ZelkComponent_ptr system = spec != nullptr ? ZelkSpec_get_system(spec) : nullptr;
  node_ptr y = ZelkNode_remove_nil_context_from_expr(env, context);
  if (system == nullptr) return y;
  node_ptr top = ZelkImplementation_get_module_instance_name(env, system);
  // Replacing the top instance's name by null leaves a nil context at the front, hence the second
  // removal. With a top instance T, T.a becomes DOT(null, a) and then a, while T alone becomes
  // null, the path of the system itself.
  return ZelkNode_remove_nil_context_from_expr(env, ZelkNode_substitute(Zelk_nodes(env), y, top, nullptr));
}

Prop_ptr ZelkValidationProp_resolve_formula(TarvoEnv_ptr env, ZelkValidationProp_ptr self)
{
  Set_t props = ZelkValidationProp_get_props_as_prop(env, self);
  Prop_ptr assertion = ZelkValidationProp_get_assertion_prop(env, self);
  Prop_ptr result;
  switch (self->validation_type) {
    case ZELK_VALIDATION_CONSISTENCY: result = Reqan_get_conjunction(env, props); break;
    case ZELK_VALIDATION_POSSIBILITY: result = Reqan_get_possibility(env, props, assertion); break;
    case ZELK_VALIDATION_ENTAILMENT: result = Reqan_get_assertion(env, props, assertion); break;
    default: UTILS_UNREACHABLE();
  }
  // The inputs were made only for this call and are destroyed once the result is built, so the
  // result must not point to them. The members go before the set, which is still needed to reach
  // them.
  for (Set_Iterator_t it = Set_GetFirstIter(props); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    Prop_destroy((Prop_ptr)Set_GetMember(props, it));
  }
  Set_ReleaseSet(props);
  if (assertion != nullptr) Prop_destroy(assertion);
  return result;
}
