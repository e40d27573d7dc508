// Specification: component table, flags and engine decisions, the trace
// registry and lookups down the component hierarchy.
#include "zelk/core/ZelkSpec.h"

#include <unordered_set>
#include <cstdlib>
#include <string>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Process-wide hook, shared by all specifications: the destructor calls it with the addresses of
// the components about to go. While it is null that step is skipped.
ZelkSpecComponentsRelease components_release = nullptr;

// Adding, removing and replacing a component all form the table key here, so a name is filed and
// taken out under the same node.
node_ptr norm(const ZelkSpec_ptr self, node_ptr n) { return ZelkNode_normalize(env_of(self), n); }

// The order matters: the release hook runs while the components are still alive, the components go
// before the table that lists them, and the base object goes last. `system` is only cleared,
// because it is a borrowed pointer to a component destroyed through the table.
void zelk_spec_deinit(ZelkSpec_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  self->system = nullptr;
  // The properties of this specification's components go (before the
  // components do); those of other specifications stay. Cleaning the whole
  // database lost the current specification's properties whenever a
  // transformed copy was written and destroyed (go_zelk, then
  // _zelk_write_constraint_2_behaviour_model, then zelk_show_property -s).
  std::unordered_set<const void*> owned;
  for (auto& [k, v] : entries(self->components)) owned.insert(v);
  if (components_release != nullptr) components_release(env, owned);
  // Components are destroyed through the table alone. The list holds the same pointers, so it is
  // dropped as a container; destroying its elements too would free each component twice.
  for (auto& [k, v] : entries(self->components)) ZelkComponent_destroy((ZelkComponent_ptr)v);
  free_assoc(self->components);
  Olist_destroy(self->component_list);
  free_assoc(self->constants);
  // The registry owns its pairs but not the components they name, so destroying a pair here after
  // the components are gone is in order as long as the pair does not follow its pointers.
  for (auto& [k, v] : entries(self->trace_registry)) Pair_destroy((Pair_ptr)v);
  free_assoc(self->trace_registry);
  env_object_deinit(ENV_OBJECT(self));
}

// Installed as the object's finalizer, so ZelkSpec_destroy ends up here. The contents must be
// released before the memory that holds their pointers.
void zelk_spec_finalize(Object_ptr object, void*)
{
  zelk_spec_deinit(ZELK_SPEC(object));
  free(object);
}

Object_ptr zelk_spec_copy_method(const Object_ptr object) { return OBJECT(ZelkSpec_copy(ZELK_SPEC(object))); }

// Shared by creation and copying: both start from empty containers of their own, no system and no
// hold on the connections. A new field needs its starting value here, and a line in ZelkSpec_copy
// if copies are to keep it.
void init_spec(ZelkSpec_ptr self, TarvoEnv_ptr env)
{
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = zelk_spec_finalize;
  OBJECT(self)->copy = zelk_spec_copy_method;
  self->system = nullptr;
  self->components = new_assoc();
  self->component_list = Olist_create();
  self->constants = new_assoc();
  self->trace_registry = new_assoc();
  // The one flag that starts true; the language and requirement flags start false and are raised
  // as features are met.
  self->synchronous = true;
  self->has_der = self->has_continuous = self->has_noncontinuous = false;
  self->has_event_clock_op = self->has_at_op = self->has_timed_op = self->has_within_op = false;
  self->has_clock_var = self->has_urgent = self->language_requires_parvend = false;
  self->required_discrete_time = self->required_hybrid_time = self->required_timed = false;
  self->time_port = nullptr;
  self->connections_held = 0;
  self->directions_clean = false;
}

// The registry is keyed by nodes, so a trace number becomes the atom of its decimal text: trace 7
// is filed under the atom "7". Storing and lookup must both use this function to meet at the same
// key.
node_ptr trace_key(const ZelkSpec_ptr self, int trace)
{
  return Zelk_atom(env_of(self), std::to_string(trace).c_str());
}

// True only for a DOT with a non-null left side: a.x has a context, while x and a DOT with nil on
// the left do not. Callers may take car(s) as the context once this holds.
bool has_context(node_ptr s) { return s != nullptr && (node_get_type(s) == DOT) && car(s) != nullptr; }

}  // namespace

void ZelkSpec_set_components_release(ZelkSpecComponentsRelease release) { components_release = release; }

ZelkSpec_ptr ZelkSpec_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(ZelkSpec_TAG, 1);
  init_spec(self, env);
  return self;
}

void ZelkSpec_destroy(ZelkSpec_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Components, the table of constants and the registry pairs are made anew for the copy, while
// nodes such as the time port are shared. The result belongs to the caller, who ends it with
// ZelkSpec_destroy.
ZelkSpec_ptr ZelkSpec_copy(const ZelkSpec_ptr self)
{
  auto copy = ALLOC(ZelkSpec_TAG, 1);
  init_spec(copy, env_of(self));
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  OBJECT(copy)->finalize = zelk_spec_finalize;
  OBJECT(copy)->copy = zelk_spec_copy_method;
  // The components are copied in the order they were declared: a copy
  // makes nodes, and the order in which nodes are made must not be the
  // table's, which follows their addresses.
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    auto cc = ZelkComponent_copy(c);
    // The same new pointer goes into both table and list, as in ZelkSpec_add_component; the two
    // must keep describing the same set of components.
    insert_assoc(copy->components, norm(self, ZelkComponent_get_name(c)), cc);
    Olist_append(copy->component_list, cc);
  }
  if (self->system != nullptr) {
    // The system is found again by name among the new components. Copying the pointer would tie
    // the copy to a component that the source destroys.
    copy->system = (ZelkComponent_ptr)find_assoc(copy->components, ZelkComponent_get_name(self->system));
  }
  // init_spec has already made an empty table here, which would leak if it were simply
  // overwritten.
  free_assoc(copy->constants);
  copy->constants = copy_assoc(self->constants);
  // Each specification owns the pairs of its registry, and they name its
  // own components: with shared pairs a copy's trace named a component of
  // the source, freed when the source was destroyed first.
  for (auto& [k, v] : entries(self->trace_registry)) {
    auto pair = (Pair_ptr)v;
    auto comp = (ZelkComponent_ptr)Pair_get_first(pair);
    void* own = comp != nullptr ? find_assoc(copy->components, ZelkComponent_get_name(comp)) : nullptr;
    insert_assoc(copy->trace_registry, k, Pair_create(own != nullptr ? own : comp, Pair_get_second(pair)));
  }
  // Flags are carried over one by one. The hold count and the clean mark are left out on purpose
  // of the list below: the copy keeps the 0 and false from init_spec, since a hold taken on the
  // source says nothing about the copy's connections.
  copy->synchronous = self->synchronous;
  copy->has_der = self->has_der;
  copy->has_continuous = self->has_continuous;
  copy->has_noncontinuous = self->has_noncontinuous;
  copy->has_event_clock_op = self->has_event_clock_op;
  copy->has_at_op = self->has_at_op;
  copy->has_timed_op = self->has_timed_op;
  copy->has_within_op = self->has_within_op;
  copy->has_clock_var = self->has_clock_var;
  copy->has_urgent = self->has_urgent;
  copy->language_requires_parvend = self->language_requires_parvend;
  copy->required_discrete_time = self->required_discrete_time;
  copy->required_hybrid_time = self->required_hybrid_time;
  copy->required_timed = self->required_timed;
  copy->time_port = self->time_port;
  return copy;
}

// Holds nest. While at least one is open, the result of a check on connection directions may be
// remembered; each hold needs its own release.
void ZelkSpec_hold_connections(ZelkSpec_ptr self) { self->connections_held += 1; }

// The remembered result is dropped when the last hold ends. After two holds and a clean mark, the
// first release leaves count 1 and the mark, and the second leaves 0 and clears it. A release
// without a hold keeps the count at 0.
void ZelkSpec_release_connections(ZelkSpec_ptr self)
{
  if (self->connections_held > 0) self->connections_held -= 1;
  if (self->connections_held == 0) self->directions_clean = false;
}

// False means "not known", not "wrong": the caller then has to check the directions itself.
bool ZelkSpec_connection_directions_known_clean(const ZelkSpec_ptr self)
{
  return self->connections_held > 0 && self->directions_clean;
}

// Ignored when no hold is open, so a result can't outlive the period in which the connections are
// held.
void ZelkSpec_set_connection_directions_clean(ZelkSpec_ptr self)
{
  if (self->connections_held > 0) self->directions_clean = true;
}

void ZelkSpec_normalize(ZelkSpec_ptr self)
{
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it))
    ZelkComponent_normalize((ZelkComponent_ptr)Oiter_element(it));
}

// The specification takes over the component and destroys it with itself. Table and list must both
// receive it: the table serves lookups by name, the list gives the declaration order.
void ZelkSpec_add_component(ZelkSpec_ptr self, ZelkComponent_ptr component)
{
  insert_assoc(self->components, norm(self, ZelkComponent_get_name(component)), component);
  Olist_append(self->component_list, component);
}

// The component is taken out of both containers but not destroyed, so from here on it is no longer
// released with the specification.
void ZelkSpec_remove_component(ZelkSpec_ptr self, ZelkComponent_ptr component)
{
  remove_assoc(self->components, norm(self, ZelkComponent_get_name(component)));
  Olist_remove(self->component_list, component);
}

// Puts `by` in the old component's place in the list, so the declaration order stays as it was.
// The old component is not destroyed. Its table entry is removed before the new one is inserted,
// which makes the case where both have the same name work: the other way round, the removal would
// take out the new entry.
void ZelkSpec_replace_component(ZelkSpec_ptr self, ZelkComponent_ptr component, ZelkComponent_ptr by)
{
  remove_assoc(self->components, norm(self, ZelkComponent_get_name(component)));
  insert_assoc(self->components, norm(self, ZelkComponent_get_name(by)), by);
  if (self->system == component) self->system = by;
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (Oiter_element(it) == component) {
      Oiter_set_element(it, by);
      return;
    }
  }
  // Reached only when the old component was not in the list; the new one is then added at the end.
  Olist_append(self->component_list, by);
}

// The name "system" gives the system component whatever its own name is. If no system has been
// set, that name is looked up in the table like any other. The result is null for an unknown type.
ZelkComponent_ptr ZelkSpec_get_component(const ZelkSpec_ptr self, node_ptr type_name)
{
  node_ptr n = norm(self, type_name);
  if (self->system != nullptr && n == Zelk_atom(env_of(self), "system")) return self->system;
  return (ZelkComponent_ptr)find_assoc(self->components, n);
}

ZelkComponent_ptr ZelkSpec_get_system(const ZelkSpec_ptr self) { return self->system; }
ZelkComponent_ptr ZelkSpec_get_system_component(const ZelkSpec_ptr self) { return self->system; }
void ZelkSpec_set_system(ZelkSpec_ptr self, ZelkComponent_ptr component) { self->system = component; }
// Compares name nodes, not component addresses, so a copy of the system component under the same
// name counts as the system too.
bool ZelkSpec_is_component_system(const ZelkSpec_ptr self, ZelkComponent_ptr component)
{
  return self->system != nullptr && ZelkComponent_get_name(component) == ZelkComponent_get_name(self->system);
}
hash_ptr ZelkSpec_get_component_assoc(const ZelkSpec_ptr self) { return self->components; }
void ZelkSpec_set_component_assoc(ZelkSpec_ptr self, hash_ptr map) { self->components = map; }
Olist_ptr ZelkSpec_get_component_list(const ZelkSpec_ptr self) { return self->component_list; }
int ZelkSpec_get_size(const ZelkSpec_ptr self) { return st_count(self->components); }
// Decided by the component count alone: one component gives false, three give true, and so does an
// empty specification.
bool ZelkSpec_is_refined(const ZelkSpec_ptr self) { return ZelkSpec_get_size(self) != 1; }
hash_ptr ZelkSpec_get_simple_symb_table(const ZelkSpec_ptr self) { return self->constants; }
// Takes ownership of `map` and frees the table it replaces, so pointers obtained earlier from
// ZelkSpec_get_simple_symb_table are invalid afterwards.
void ZelkSpec_set_simple_symb_table(ZelkSpec_ptr self, hash_ptr map)
{
  free_assoc(self->constants);
  self->constants = map;
}
node_ptr ZelkSpec_get_time_port(const ZelkSpec_ptr self) { return self->time_port; }
void ZelkSpec_set_time_port(ZelkSpec_ptr self, node_ptr port) { self->time_port = port; }

/* ------------------------------------------------------------- iterator */

struct ZelkSpecIter_TAG {
  ZelkSpec_ptr spec;
  Oiter pos;
  int mode;
};

// Walks the components in declaration order. Mode 1 is the only one accepted. The caller frees the
// iterator with ZelkSpecIter_destroy, which leaves the specification and its components alone.
ZelkSpecIter_ptr ZelkSpecIter_create(ZelkSpec_ptr spec, int mode)
{
  if (mode != 1) UTILS_UNREACHABLE();
  auto self = ALLOC(ZelkSpecIter_TAG, 1);
  self->spec = spec;
  self->pos = Olist_first(spec->component_list);
  self->mode = mode;
  return self;
}
bool ZelkSpecIter_is_end(ZelkSpecIter_ptr self) { return Oiter_is_end(self->pos); }
void ZelkSpecIter_next(ZelkSpecIter_ptr self) { self->pos = Oiter_next(self->pos); }
ZelkComponent_ptr ZelkSpecIter_get_element(ZelkSpecIter_ptr self)
{
  return (ZelkComponent_ptr)Oiter_element(self->pos);
}
void ZelkSpecIter_destroy(ZelkSpecIter_ptr self) { free(self); }

/* ------------------------------------------------ whole-spec questions */

bool ZelkSpec_any_component_has_contract_refinement(const ZelkSpec_ptr self)
{
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkComponent_has_contract_refinement((ZelkComponent_ptr)Oiter_element(it))) return true;
  }
  return false;
}

bool ZelkSpec_contain_validation_props(const ZelkSpec_ptr self)
{
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkComponent_contain_validation_props((ZelkComponent_ptr)Oiter_element(it))) return true;
  }
  return false;
}

// The first component in declaration order that declares the name wins;
// ZelkSpec_get_comps_validation_prop lists every one that does. Null if there is none.
ZelkValidationProp_ptr ZelkSpec_get_first_validation_prop(const ZelkSpec_ptr self, const char* name)
{
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (ZelkSyntacticCheck_is_validation_prop_declared(c, name)) return ZelkComponent_get_validation_prop(c, name);
  }
  return nullptr;
}

// The returned list belongs to the caller, its elements to the specification. It is empty, not
// null, when no component declares the property.
Olist_ptr ZelkSpec_get_comps_validation_prop(const ZelkSpec_ptr self, node_ptr name)
{
  char* text = Zelk_sprint(env_of(self), name);
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (ZelkSyntacticCheck_is_validation_prop_declared(c, text)) Olist_append(out, c);
  }
  free(text);
  return out;
}

// One unsupported component is enough for false; a specification without components gives true.
bool ZelkSpec_is_language_supported_by_ic3_smt(const ZelkSpec_ptr self)
{
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (!ZelkComponent_is_language_supported_by_ic3_smt((ZelkComponent_ptr)Oiter_element(it))) return false;
  }
  return true;
}

/* ---------------------------------------------------------------- flags */

#define ZELK_SPEC_FLAG_IMPL(get, flag, field)                          \
  bool ZelkSpec_##get(const ZelkSpec_ptr self) { return self->field; } \
  void ZelkSpec_set_##flag(ZelkSpec_ptr self) { self->field = true; }  \
  void ZelkSpec_unset_##flag(ZelkSpec_ptr self) { self->field = false; }
// Each line defines a getter, a setter and an unsetter. The getter's name is a separate argument
// because the requirement flags differ: ZelkSpec_is_required_timed goes with
// ZelkSpec_set_required_timed, whereas ZelkSpec_is_there_der goes with ZelkSpec_set_is_there_der.
ZELK_SPEC_FLAG_IMPL(is_synchronous, synchronous, synchronous)
ZELK_SPEC_FLAG_IMPL(is_there_der, is_there_der, has_der)
ZELK_SPEC_FLAG_IMPL(is_there_continuous, is_there_continuous, has_continuous)
ZELK_SPEC_FLAG_IMPL(is_there_noncontinuous, is_there_noncontinuous, has_noncontinuous)
ZELK_SPEC_FLAG_IMPL(is_there_event_clock_op, is_there_event_clock_op, has_event_clock_op)
ZELK_SPEC_FLAG_IMPL(is_there_at_op, is_there_at_op, has_at_op)
ZELK_SPEC_FLAG_IMPL(is_there_timed_op, is_there_timed_op, has_timed_op)
ZELK_SPEC_FLAG_IMPL(is_there_within_op, is_there_within_op, has_within_op)
ZELK_SPEC_FLAG_IMPL(is_there_clock_var, is_there_clock_var, has_clock_var)
ZELK_SPEC_FLAG_IMPL(is_there_urgent, is_there_urgent, has_urgent)
ZELK_SPEC_FLAG_IMPL(is_required_discrete_time, required_discrete_time, required_discrete_time)
ZELK_SPEC_FLAG_IMPL(is_required_hybrid_time, required_hybrid_time, required_hybrid_time)
ZELK_SPEC_FLAG_IMPL(is_required_timed, required_timed, required_timed)
#undef ZELK_SPEC_FLAG_IMPL
void zelk_spec_set_language_requires_parvend(ZelkSpec_ptr self) { self->language_requires_parvend = true; }

// has_at_op and has_within_op are not in this list, so they don't rule out discrete time, though
// they do rule out hybrid time below.
bool ZelkSpec_is_interpretable_over_discrete_time(const ZelkSpec_ptr self)
{
  return !(self->has_continuous || self->has_noncontinuous || self->has_der || self->has_event_clock_op ||
           self->has_timed_op || self->has_clock_var || self->has_urgent);
}
// Only continuous features stand in the way here; event clocks, clock variables and urgency are
// accepted.
bool ZelkSpec_is_interpretable_over_timed(const ZelkSpec_ptr self)
{
  return !(self->has_continuous || self->has_der);
}
// Derivatives and continuous features are accepted here, the reverse of the two tests above. A
// specification with both has_der and has_urgent therefore passes none except possibly none of the
// three: has_der fails the first two and has_urgent this one.
bool ZelkSpec_is_interpretable_over_hybrid_time(const ZelkSpec_ptr self)
{
  return !(self->has_at_op || self->has_noncontinuous || self->has_timed_op || self->has_within_op ||
           self->has_urgent || self->has_clock_var);
}
// Wider than ZelkSpec_does_language_require_parvend: derivatives and event clock operators count
// here but not there. With has_der alone this returns true and the other false.
bool ZelkSpec_is_parvend_required(const ZelkSpec_ptr self)
{
  return self->language_requires_parvend || self->has_der || self->has_continuous || self->has_event_clock_op;
}
bool ZelkSpec_does_language_require_parvend(const ZelkSpec_ptr self)
{
  return self->language_requires_parvend || self->has_continuous;
}

// The answer depends on the environment's time domain as well as on the flags.
// language_requires_parvend counts only under discrete time: with that flag alone, the result is
// true for hybrid, false for discrete. Timed is never supported.
bool ZelkSpec_is_bdd_algo_supported(const ZelkSpec_ptr self)
{
  switch (ZelkTimeDomain_get_time_domain(env_of(self))) {
    case ZELK_TIME_HYBRID: return !self->has_event_clock_op && !self->has_der && !self->has_continuous;
    case ZELK_TIME_TIMED: return false;
    case ZELK_TIME_DISCRETE: return !ZelkSpec_is_parvend_required(self);
  }
  UTILS_UNREACHABLE();
}

// An HreltlSatAlgorithm code (the contract commands' engine codes are the
// same numbers).
int ZelkSpec_get_default_algorithm(const ZelkSpec_ptr self)
{
  // The function returns one number that callers may read as either enumeration. If the two ever
  // drift apart, the build stops here instead of a wrong engine being chosen at run time.
  static_assert(int(ZELK_ALG_KZENO) == int(HRELTL_SAT_KZENO) && int(ZELK_ALG_IC3) == int(HRELTL_SAT_IC3) &&
                int(ZELK_ALG_BDD) == int(HRELTL_SAT_BDD) && int(ZELK_ALG_AUTO) == int(HRELTL_SAT_UNDEFINED) &&
                int(ZELK_ALG_BMC) == int(HRELTL_SAT_BMC));
  switch (ZelkTimeDomain_get_time_domain(env_of(self))) {
    case ZELK_TIME_HYBRID: return HRELTL_SAT_KZENO;
    // BDD is the default only while nothing needs parvend. A discrete specification with just
    // has_event_clock_op set gets IC3.
    case ZELK_TIME_DISCRETE: return ZelkSpec_is_parvend_required(self) ? HRELTL_SAT_IC3 : HRELTL_SAT_BDD;
    case ZELK_TIME_TIMED: return HRELTL_SAT_IC3;
  }
  UTILS_UNREACHABLE();
}

/* ------------------------------------------------------- trace registry */

void ZelkSpec_add_rel_trace_comp(ZelkSpec_ptr self, int trace, ZelkComponent_ptr component, int category)
{
  node_ptr key = trace_key(self, trace);
  auto old = (Pair_ptr)remove_assoc(self->trace_registry, key);
  if (old != nullptr) Pair_destroy(old);
  insert_assoc(self->trace_registry, key, Pair_create(component, (void*)(intptr_t)category));
}

ZelkComponent_ptr ZelkSpec_get_comp_info_from_trace(const ZelkSpec_ptr self, int trace)
{
  auto p = (Pair_ptr)find_assoc(self->trace_registry, trace_key(self, trace));
  return p != nullptr ? (ZelkComponent_ptr)Pair_get_first(p) : nullptr;
}

// An unregistered trace gives 0.
int ZelkSpec_get_categ_check_from_trace(const ZelkSpec_ptr self, int trace)
{
  auto p = (Pair_ptr)find_assoc(self->trace_registry, trace_key(self, trace));
  return p != nullptr ? (int)(intptr_t)Pair_get_second(p) : 0;
}

// Only the four categories below have a text; any other value ends in UTILS_UNREACHABLE, so the
// trace must have been registered with one of them.
const char* ZelkSpec_get_categ_from_trace_as_string(const ZelkSpec_ptr self, int trace)
{
  switch (ZelkSpec_get_categ_check_from_trace(self, trace)) {
    case ZELK_CHECK_VALIDATION: return "Validation check";
    case ZELK_CHECK_REFINEMENT: return "Refinement check";
    case ZELK_CHECK_IMPLEMENTATION: return "Implementation check";
    case ZELK_CHECK_CONSISTENCY: return "Consistency check";
    default: break;
  }
  UTILS_UNREACHABLE();
}

bool ZelkSpec_is_interface_context(const ZelkSpec_ptr self, int trace)
{
  return ZelkSpec_get_categ_check_from_trace(self, trace) != ZELK_CHECK_IMPLEMENTATION;
}

/* --------------------------------------------- lookups down the hierarchy */

ZelkComponent_ptr ZelkSpec_get_subcomponent(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr instance)
{
  node_ptr type = ZelkComponent_get_sub_type_name(c, instance);
  return type != nullptr ? (ZelkComponent_ptr)find_assoc(self->components, type) : nullptr;
}

// Fallback for instances that the plain lookup doesn't find. The type name is normalised first to
// match the form of the table's keys.
ZelkComponent_ptr ZelkSpec_get_param_subcomponent(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr instance)
{
  node_ptr type = ZelkComponent_get_param_sub_type(c, instance);
  return type != nullptr ? (ZelkComponent_ptr)find_assoc(self->components, norm(self, type)) : nullptr;
}

// Resolves a path from the left. For a.b.c, held as DOT(DOT(a, b), c), the recursion first finds a
// in `c`, then b in that component, then c in the result. A step that can't be resolved makes the
// whole result null.
ZelkComponent_ptr ZelkSpec_get_subsubcomponent_by_symbol(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr path)
{
  if (path == nullptr || c == nullptr) return nullptr;
  if (has_context(path)) {
    ZelkComponent_ptr c2 = ZelkSpec_get_subsubcomponent_by_symbol(self, c, car(path));
    if (c2 == nullptr) return nullptr;
    return ZelkSpec_get_subsubcomponent_by_symbol(self, c2, cdr(path));
  }
  node_ptr p = path;
  if (node_get_type(p) == DOT) p = cdr(p);
  // The component's own name stands for the component itself, and this is tried before its
  // instances, so an instance named like its enclosing component is not reached.
  if (ZelkNode_symbol_names_equal(p, ZelkComponent_get_name(c))) return c;
  ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, p);
  return sub != nullptr ? sub : ZelkSpec_get_param_subcomponent(self, c, p);
}

// For inst.k, finds the component behind inst and then contract k in it. Both steps try the plain
// form first and the parametric one second. Null if either the instance or the contract is not
// found.
ZelkContract_ptr ZelkSpec_get_component_subcontract(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr instance = ZelkNode_pop_context(env, name);
  ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, instance);
  if (sub == nullptr) sub = ZelkSpec_get_param_subcomponent(self, c, instance);
  if (sub == nullptr) return nullptr;
  node_ptr contract = ZelkNode_get_uncontextualized_expr(nodes_of(env), name, nullptr);
  ZelkContract_ptr k = ZelkComponent_get_contract(sub, contract);
  return k != nullptr ? k : ZELK_CONTRACT(ZelkComponent_get_param_contract(sub, contract));
}

namespace {

// Depth-first walk that carries the instance path. If the system has a of type A, and A has b of
// type B, a search for B appends a.b. The order follows the table, not the declarations.
void collect_instances(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr path, node_ptr target, Olist_ptr out,
                       int depth)
{
  if (c == nullptr || depth > 1000) return;  // a cyclic SUB graph would not end otherwise
  TarvoEnv_ptr env = env_of(self);
  for (auto& [k, v] : entries(c->sub_assoc)) {
    node_ptr p = path == nullptr ? (node_ptr)k : ZelkNode_concat_contexts(env, path, (node_ptr)k);
    if ((node_ptr)v == target) {
      // A match is not searched further, so instances below it are not listed.
      Olist_append(out, p);
    } else {
      collect_instances(self, (ZelkComponent_ptr)find_assoc(self->components, (node_ptr)v), p, target, out,
                        depth + 1);
    }
  }
}

}  // namespace

// The search starts at the system, so without one the list is empty. The system itself is not an
// instance and is never reported. The caller destroys the list.
Olist_ptr ZelkSpec_get_all_component_instances(const ZelkSpec_ptr self, ZelkComponent_ptr type)
{
  Olist_ptr out = Olist_create();
  collect_instances(self, self->system, nullptr, ZelkComponent_get_name(type), out, 0);
  return out;
}

// Handles one level of context: car(symbol) must be an instance in `c` itself. A nil context is
// stripped, so DOT(nil, f) is looked up as f.
ZelkOperation_ptr ZelkSpec_get_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol)
{
  if (!has_context(symbol)) {
    node_ptr s = symbol != nullptr && node_get_type(symbol) == DOT ? cdr(symbol) : symbol;
    return ZelkComponent_get_operation(c, s);
  }
  ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, car(symbol));
  return sub != nullptr ? ZelkComponent_get_operation(sub, cdr(symbol)) : nullptr;
}

// Unlike ZelkSpec_get_operation, this lets the component decide whether the symbol belongs to a
// sub-component.
ZelkOperation_ptr ZelkSpec_get_component_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol)
{
  if (ZelkComponent_is_subcomponent_symbol(c, symbol)) {
    node_ptr inst = ZelkComponent_get_symbol_comp_instance(c, symbol);
    // If the component can't name the instance, the symbol's own context is used instead.
    if (inst == nullptr && has_context(symbol)) inst = car(symbol);
    ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, inst);
    return sub != nullptr ? ZelkComponent_get_operation(sub, Zelk_get_atom_from_symbol(symbol)) : nullptr;
  }
  return ZelkComponent_get_operation(c, Zelk_get_atom_from_symbol(symbol));
}

// The context may have several levels: for a.b.f the path a.b is resolved first, and f is then
// tested in that component.
bool ZelkSpec_is_symbol_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol)
{
  if (!has_context(symbol)) return ZelkComponent_is_symbol_operation(c, symbol);
  ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(self, c, car(symbol));
  return sub != nullptr && ZelkComponent_is_symbol_operation(sub, cdr(symbol));
}

// The nil context is removed first so that DOT(nil, x) is treated as plain x. For a symbol of a
// sub-component the direction is read in that component under the bare name; 0 means the
// sub-component was not found.
int ZelkSpec_get_var_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr s = ZelkNode_remove_nil_context_from_expr(env, symbol);
  if (ZelkComponent_is_subcomponent_symbol(c, s)) {
    node_ptr inst = ZelkComponent_get_symbol_comp_instance(c, s);
    ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, inst);
    if (sub == nullptr) return 0;
    return ZelkComponent_get_var_direction(sub, ZelkNode_uncontextualize_symbol(env, s));
  }
  return ZelkComponent_get_var_direction(c, s);
}

bool ZelkSpec_is_input_port(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkSpec_get_var_direction(self, c, s) == ZELK_INPUT;
}
bool ZelkSpec_is_output_port(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkSpec_get_var_direction(self, c, s) == ZELK_OUTPUT;
}

namespace {

// The sub-component named by the one-level context of a symbol, plain or
// parametric (an element of a SUB array through the array's type).
ZelkComponent_ptr context_component(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr ctx)
{
  ZelkComponent_ptr sub = ZelkSpec_get_subcomponent(self, c, ctx);
  if (sub == nullptr) sub = ZelkSpec_get_param_subcomponent(self, c, ctx);
  return sub;
}

}  // namespace

bool ZelkSpec_does_var_have_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr s = ZelkNode_remove_nil_context_from_expr(env, symbol);
  if (ZelkSpec_is_subcomponent_symbol_no_st(self, c, s)) {
    node_ptr base = node_get_type(s) == ARRAY ? car(s) : s;
    // For sub.p[1], held as ARRAY(DOT(sub, p), 1), `base` is sub.p and car(base) is sub. The test
    // above has already established that a context exists.
    ZelkComponent_ptr sub = context_component(self, c, car(base));
    return sub != nullptr && ZelkComponent_does_var_have_direction(sub, ZelkNode_uncontextualize_symbol(env, s));
  }
  return ZelkComponent_does_var_have_direction(c, s);
}

// A symbol of a sub-component loses its context and is asked again inside that component, where it
// takes the path at the end. There the plain direction wins, and the parametric one is tried only
// when the plain one is 0.
int ZelkSpec_get_param_var_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr s = ZelkNode_remove_nil_context_from_expr(env, name);
  if (ZelkSpec_is_subcomponent_symbol_no_st(self, c, s)) {
    node_ptr base = node_get_type(s) == ARRAY ? car(s) : s;
    ZelkComponent_ptr sub = context_component(self, c, car(base));
    if (sub == nullptr) return 0;
    return ZelkSpec_get_param_var_direction(self, sub, ZelkNode_uncontextualize_symbol(env, s));
  }
  int code = ZelkComponent_get_var_direction(c, s);
  return code != 0 ? code : ZelkComponent_get_param_var_direction(c, s);
}

bool ZelkSpec_is_subcomponent_symbol(const ZelkSpec_ptr, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkComponent_is_subcomponent_symbol(c, s);
}
bool ZelkSpec_is_sub_subcomponent_symbol(const ZelkSpec_ptr, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkComponent_is_sub_subcomponent_symbol(c, s);
}
bool ZelkSpec_is_refinement_symbol(const ZelkSpec_ptr, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkComponent_is_refinement_symbol(c, s);
}

namespace {

// An index may sit outside or inside the DOT, so arrays are stripped on both sides of it: sub.p[1]
// ends at p whether it is ARRAY(DOT(sub, p), 1) or DOT(sub, ARRAY(p, 1)).
bool last_name_declared(ZelkComponent_ptr sub, node_ptr s)
{
  node_ptr last = node_get_type(s) == ARRAY ? car(s) : s;
  last = node_get_type(last) == DOT ? cdr(last) : last;
  while (last != nullptr && node_get_type(last) == ARRAY) last = car(last);
  return last != nullptr && find_assoc(ZelkComponent_get_simple_symb_table(sub), last) != nullptr;
}

// Counts the non-nil contexts after dropping outer indexes: x gives 0, a.x gives 1, a.b.x and
// a.b.x[2] give 2. A nil context ends the count.
int context_depth(node_ptr s)
{
  node_ptr base = s;
  while (base != nullptr && node_get_type(base) == ARRAY) base = car(base);
  int depth = 0;
  for (node_ptr ctx = base; ctx != nullptr && node_get_type(ctx) == DOT && car(ctx) != nullptr; ctx = car(ctx)) {
    ++depth;
  }
  return depth;
}

}  // namespace

// Answers from the declarations in the sub-component's simple table, which must contain the last
// name; an existing instance alone is not enough.
bool ZelkSpec_is_subcomponent_symbol_no_st(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr s)
{
  // Must come first: depth 1 guarantees that, once its indexes are stripped, the symbol is a DOT
  // with a non-null context, which car(base) relies on.
  if (s == nullptr || context_depth(s) != 1) return false;
  node_ptr base = s;
  while (node_get_type(base) == ARRAY) base = car(base);
  ZelkComponent_ptr sub = context_component(self, c, car(base));
  return sub != nullptr && last_name_declared(sub, s);
}

// Counterpart for two or more levels. For a.b.x the whole context a.b is resolved through the
// hierarchy, and x must then be declared in the component found.
bool ZelkSpec_is_sub_subcomponent_symbol_no_st(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr s)
{
  if (s == nullptr || context_depth(s) < 2) return false;
  node_ptr base = s;
  while (node_get_type(base) == ARRAY) base = car(base);
  ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(self, c, car(base));
  return sub != nullptr && last_name_declared(sub, s);
}

bool ZelkSpec_is_stutter_var(const ZelkSpec_ptr, ZelkComponent_ptr c, node_ptr s)
{
  return ZelkComponent_is_stutter_var(c, Zelk_get_atom_from_symbol(s));
}

// Rebuilds the expression with `context` put in front of its symbols; leaves, null and constants
// of `c` come back unchanged.
node_ptr ZelkSpec_prefix_comp_vars(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr context, node_ptr expr)
{
  if (expr == nullptr || node_is_leaf(expr)) return expr;
  TarvoEnv_ptr env = env_of(self);
  // Symbols are handled before the general descent, since a DOT is itself a node with two
  // children: descending into a.x would prefix its parts separately rather than the name as a
  // whole.
  if (Node_is_symbol(expr)) {
    if (ZelkComponent_is_symbol_constant(c, expr)) return expr;
    return ZelkNode_concat_contexts(env, context, expr);
  }
  return NodeMgr_find_node(nodes_of(env), node_get_type(expr), ZelkSpec_prefix_comp_vars(self, c, context, car(expr)),
                           ZelkSpec_prefix_comp_vars(self, c, context, cdr(expr)));
}

// Adds to *set the type name of `component` and of the components met along `context`. The set is
// updated in place, so results of several calls can be gathered in one set.
void ZelkUtils_get_traversed_comptypes(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr context,
                                       Set_t* set)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  *set = Set_AddMember(*set, ZelkComponent_get_name(component));
  // Each round drops the last name of the path: for a.b.c the types of a.b.c, a.b and a are added,
  // until no context is left. A prefix that doesn't resolve is skipped without ending the walk.
  for (node_ptr c = context; c != nullptr; c = ZelkNode_pop_context(env, c)) {
    ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(spec, component, c);
    if (sub != nullptr) *set = Set_AddMember(*set, ZelkComponent_get_name(sub));
  }
}
