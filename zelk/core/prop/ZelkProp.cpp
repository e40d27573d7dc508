// Contract properties and their database accessor, with the property
// listing of the contract commands.
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/ZelkContract.h"

#include <unordered_set>

#include <cstdint>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"

namespace {

// The sets hold the trace numbers themselves.
void* trace_key(int trace) { return (void*)(intptr_t)trace; }
// Reverses trace_key. The set members are numbers in pointer form and must never be dereferenced.
int trace_of(void* key) { return (int)(intptr_t)key; }

// Runs through Object_destroy. The core property, the sub-contract and both trace sets belong to
// the property, whereas component and contract are borrowed and therefore left alone.
void zelk_prop_finalize(Object_ptr object, void*)
{
  auto self = ZELK_PROP(object);
  if (self->prop != nullptr) Prop_destroy(self->prop);
  if (self->subcontract != nullptr) ZelkContract_destroy(self->subcontract);  // owned
  Set_ReleaseSet(self->traces_ok);
  Set_ReleaseSet(self->traces_not_ok);
  problem_deinit(PROBLEM(self));
  free(self);
}

// Print hook of the generic problem interface, installed by ZelkProp_create; it shows the core
// property by name only.
void zelk_prop_print(const Problem_ptr problem, OStream_ptr stream)
{
  Prop_print(ZELK_PROP(problem)->prop, stream, PROP_PRINT_FMT_NAME);
}

void print_traces(Set_t set, OStream_ptr out)
{
  if (Set_IsEmpty(set)) {
    OStream_printf(out, "  %-15s", "N/A");
    return;
  }
  int count = 0;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it), ++count) {
    OStream_printf(out, count == 0 ? "  %d" : ",%d", trace_of(Set_GetMember(set, it)));
  }
  // Pads short lists by two blanks for each trace below eight. Traces 2 and 5 print as "2,5"
  // followed by six such pads; with eight or more traces nothing is added.
  for (int i = count; i < 8; ++i) OStream_printf(out, "  ");
}

void zelk_prop_db_accessor_finalize(Object_ptr object, void*)
{
  problem_db_accessor_deinit(PROBLEM_DB_ACCESSOR(object));
  free(object);
}

// The two lines of one property in the listing.
void print_line_pair(ZelkProp_ptr p, OStream_ptr out, MasterPrinter_ptr printer, bool verbose)
{
  Prop_ptr core = p->prop;
  // The precision pads with zeros to three digits, so index 7 prints as 007.
  OStream_printf(out, "%.3d :", Prop_get_index(core));
  if (!verbose) {
    OStream_printf(out, "\n");
  } else {
    node_ptr f = Prop_get_expr(core);
    if (p->category == ZELK_PROP_POSSIBILITY) {
      OStream_nprintf(out, printer, " %N", f);
      OStream_nprintf(out, printer, " and %N \n", car(f));
    } else if (p->category == ZELK_PROP_ENTAILMENT) {
      OStream_nprintf(out, printer, " %N", f);
      OStream_nprintf(out, printer, " implies %N \n", car(f));
    } else {
      OStream_nprintf(out, printer, " %N\n", f);
    }
  }
  ZelkProp_print_category(p, out);
  ZelkProp_print_context_type(p, out);
  char* comp = p->component != nullptr ? ZelkComponent_get_name_as_string(p->component) : nullptr;
  OStream_printf(out, "  %-15s", comp != nullptr ? comp : "N/A");
  // The name string was made for this call and is released here; free accepts null, so a property
  // without a component needs no branch.
  free(comp);
  ZelkProp_print_status(p, out);
  const int trace = Prop_get_trace(core);
  // Trace number 0 stands for no trace. Both branches print seven characters for numbers of up to
  // seven digits, which keeps the columns aligned.
  if (trace != 0) {
    OStream_printf(out, "%-7d", trace);
  } else {
    OStream_printf(out, "N/A    ");
  }
  ZelkProp_print_traces_ok(p, out);
  ZelkProp_print_traces_not_ok(p, out);
  char* name = Prop_get_name_as_string(core);
  if (name != nullptr) {
    // The closing bracket matches the one opened by ZelkProp_print_category, so the two have to
    // change together.
    OStream_printf(out, "  %-15s]\n", name);
    free(name);
  } else {
    OStream_printf(out, "  N/A]\n");
  }
}

// Selection of the listing (the command's switches).
struct ListFilter {
  bool assumptions;  // -a
  bool guarantees;   // -g
  bool validation;   // -q
  bool obligations;  // -r
  bool ok_only;      // -t
  bool not_ok_only;  // -f
};

// Applies three tests that must all hold: component, then status, then category.
bool passes(const ZelkProp_ptr p, node_ptr component_name, const ListFilter* f)
{
  // Names are compared as node pointers and not as text, so the caller has to pass the very node
  // the component uses. Once a component is asked for, properties without one are left out.
  if (component_name != nullptr &&
      (p->component == nullptr || ZelkComponent_get_name(p->component) != component_name)) {
    return false;
  }
  // Setting both status switches widens the choice to OK or NOT OK. A property with status BOUND
  // OK fails with either switch or both, and passes this step only when neither is set.
  if (f->ok_only) {
    if (p->status != ZELK_PROP_OK && !(f->not_ok_only && p->status == ZELK_PROP_NOT_OK)) return false;
  } else if (f->not_ok_only && p->status != ZELK_PROP_NOT_OK) {
    return false;
  }
  // With no category switch every category passes, including trace and assertion properties, which
  // none of the four switches can select.
  if (!f->assumptions && !f->guarantees && !f->validation && !f->obligations) return true;
  return (f->assumptions && p->category == ZELK_PROP_ASSUMPTION) ||
         (f->guarantees && p->category == ZELK_PROP_GUARANTEE) || (f->validation && ZelkProp_is_validation_prop(p)) ||
         (f->obligations && p->category == ZELK_PROP_PROOF_OBLIGATION);
}

}  // namespace

// Takes over prop, which the finalizer later destroys; the component is only referenced and has to
// outlive the property or have its properties removed first.
ZelkProp_ptr ZelkProp_create(TarvoEnv_ptr env, int index, ZelkComponent_ptr component, int category, Prop_ptr prop)
{
  auto self = ALLOC(ZelkProp_TAG, 1);
  problem_init(PROBLEM(self), env);
  // Replaces the destructor hook, so that Object_destroy also releases the members added to the
  // base problem.
  OBJECT(self)->finalize = zelk_prop_finalize;
  PROBLEM(self)->print = zelk_prop_print;
  // Sets only this object's number. The index inside the core property is brought in line later,
  // when ZelkPropDbAccessor_add calls ZelkProp_set_prop_id.
  self->prop_id = index;
  self->prop = prop;
  self->component = component;
  self->contract = nullptr;
  self->subcontract = nullptr;
  self->status = ZELK_PROP_NA;
  self->category = category;
  self->context_type = ZELK_PROP_CTX_UNDEF;
  self->traces_not_ok = Set_MakeEmpty();
  self->traces_ok = Set_MakeEmpty();
  return self;
}

void ZelkProp_destroy(ZelkProp_ptr self) { Object_destroy(OBJECT(self), nullptr); }
Prop_ptr ZelkProp_get_prop(const ZelkProp_ptr self) { return self->prop; }
int ZelkProp_get_prop_id(const ZelkProp_ptr self) { return self->prop_id; }
// Keeps two copies of the number equal: the listing prints the one in the core property, while
// ZelkPropDbAccessor_prop_parse_name returns the one held here.
void ZelkProp_set_prop_id(ZelkProp_ptr self, int id)
{
  self->prop_id = id;
  Prop_set_index(self->prop, id);
}
int ZelkProp_get_status(const ZelkProp_ptr self) { return self->status; }
void ZelkProp_set_status(ZelkProp_ptr self, int status) { self->status = status; }
int ZelkProp_get_category_prop(const ZelkProp_ptr self) { return self->category; }
void ZelkProp_set_category_prop(ZelkProp_ptr self, int category) { self->category = category; }
int ZelkProp_get_context_type(const ZelkProp_ptr self) { return self->context_type; }
void ZelkProp_set_arch_context(ZelkProp_ptr self) { self->context_type = ZELK_PROP_CTX_ARCH; }
void ZelkProp_set_comp_context(ZelkProp_ptr self) { self->context_type = ZELK_PROP_CTX_COMP; }
void ZelkProp_set_undef_context(ZelkProp_ptr self) { self->context_type = ZELK_PROP_CTX_UNDEF; }
ZelkComponent_ptr ZelkProp_get_component(const ZelkProp_ptr self) { return self->component; }
ZelkContract_ptr ZelkProp_get_contract(const ZelkProp_ptr self) { return self->contract; }
// Stores a borrowed pointer, unlike the sub-contract setter, which takes ownership.
void ZelkProp_set_contract(ZelkProp_ptr self, ZelkContract_ptr contract) { self->contract = contract; }
ZelkContract_ptr ZelkProp_get_subcontract(const ZelkProp_ptr self) { return self->subcontract; }
void ZelkProp_set_subcontract(ZelkProp_ptr self, ZelkContract_ptr contract)
{
  // The second test keeps the object alive when the same sub-contract is set again. Passing null
  // releases the current one.
  if (self->subcontract != nullptr && self->subcontract != contract) ZelkContract_destroy(self->subcontract);
  self->subcontract = contract;
}
Set_t ZelkProp_get_traces_ok(const ZelkProp_ptr self) { return self->traces_ok; }
Set_t ZelkProp_get_traces_not_ok(const ZelkProp_ptr self) { return self->traces_not_ok; }
void ZelkProp_add_trace_ok(ZelkProp_ptr self, int trace)
{
  // The set returned by Set_AddMember is the one to go on using, so it must be stored back in the
  // field.
  self->traces_ok = Set_AddMember(self->traces_ok, trace_key(trace));
}
void ZelkProp_add_trace_not_ok(ZelkProp_ptr self, int trace)
{
  self->traces_not_ok = Set_AddMember(self->traces_not_ok, trace_key(trace));
}
bool ZelkProp_is_member_on_trace_ok(const ZelkProp_ptr self, int trace)
{
  return Set_IsMember(self->traces_ok, trace_key(trace));
}
bool ZelkProp_is_member_on_trace_not_ok(const ZelkProp_ptr self, int trace)
{
  return Set_IsMember(self->traces_not_ok, trace_key(trace));
}
bool ZelkProp_is_validation_prop(const ZelkProp_ptr self)
{
  // A range test on the enum values: any category code placed between these two counts as
  // validation, which matters when codes are added or reordered.
  return self->category >= ZELK_PROP_CONSISTENCY && self->category <= ZELK_PROP_ENTAILMENT;
}
bool ZelkProp_is_assumption_or_guarantee(const ZelkProp_ptr self)
{
  return self->category == ZELK_PROP_ASSUMPTION || self->category == ZELK_PROP_GUARANTEE;
}
bool ZelkProp_is_not_ok_proof_oblig(const ZelkProp_ptr self)
{
  return self->status == ZELK_PROP_NOT_OK && self->category == ZELK_PROP_PROOF_OBLIGATION;
}
bool ZelkProp_is_not_ok_entailment(const ZelkProp_ptr self)
{
  return self->status == ZELK_PROP_NOT_OK && self->category == ZELK_PROP_ENTAILMENT;
}
// Every status other than ZELK_PROP_NA counts as checked, including unknown and postponed.
bool ZelkProp_is_checked(const ZelkProp_ptr self) { return self->status != ZELK_PROP_NA; }

void ZelkProp_print_category(const ZelkProp_ptr self, OStream_ptr out)
{
  const char* text;
  switch (self->category) {
    case ZELK_PROP_CONSISTENCY: text = "CONSISTENCY PROP "; break;
    case ZELK_PROP_POSSIBILITY: text = "POSSIBILITY PROP "; break;
    case ZELK_PROP_ENTAILMENT: text = "ENTAILMENT PROP  "; break;
    case ZELK_PROP_ASSUMPTION: text = "ASSUMPTION PROP  "; break;
    case ZELK_PROP_GUARANTEE: text = "GUARANTEE PROP   "; break;
    case ZELK_PROP_PROOF_OBLIGATION: text = "PROOF OBLIG PROP "; break;
    case ZELK_PROP_TRACE: text = "TRACE PROP       "; break;
    case ZELK_PROP_ASSERTION: text = "ASSERTION        "; break;
    // A new category needs its own case above, because text has no value on this path.
    default: UTILS_UNREACHABLE();
  }
  // The labels carry their own blanks: each is 17 characters long, so the width of 15 never takes
  // effect. A new label needs the same length to keep the columns straight.
  OStream_printf(out, "  [%-15s", text);
}

// Each label is padded by hand to 12 characters, as no field width is given.
void ZelkProp_print_context_type(const ZelkProp_ptr self, OStream_ptr out)
{
  switch (self->context_type) {
    case ZELK_PROP_CTX_UNDEF: OStream_printf(out, "N/A         "); return;
    case ZELK_PROP_CTX_COMP: OStream_printf(out, "COMP_CTX    "); return;
    case ZELK_PROP_CTX_ARCH: OStream_printf(out, "ARCH_CTX    "); return;
    default: UTILS_UNREACHABLE();
  }
}

void ZelkProp_print_status(const ZelkProp_ptr self, OStream_ptr out)
{
  const char* text;
  switch (self->status) {
    case ZELK_PROP_OK: text = "OK       "; break;
    case ZELK_PROP_NOT_OK: text = "NOT OK   "; break;
    case ZELK_PROP_BOUND_OK: text = "BOUND OK "; break;
    case ZELK_PROP_UNKNOWN: text = "UNKNOWN  "; break;
    case ZELK_PROP_INCONSISTENT: text = "INCONSISTENT "; break;
    case ZELK_PROP_POSTPONED: text = "POSTPONED "; break;
    case ZELK_PROP_NA: text = "N/A      "; break;
    default: UTILS_UNREACHABLE();
  }
  // Here the width does align the column, since all labels are shorter than 15 characters.
  OStream_printf(out, "  %-15s", text);
}

void ZelkProp_print_traces_ok(const ZelkProp_ptr self, OStream_ptr out) { print_traces(self->traces_ok, out); }
void ZelkProp_print_traces_not_ok(const ZelkProp_ptr self, OStream_ptr out) { print_traces(self->traces_not_ok, out); }

/* ------------------------------------------------------------- accessor */

ZelkPropDbAccessor_ptr ZelkPropDbAccessor_create(ProblemDb_ptr db)
{
  auto self = ALLOC(ZelkPropDbAccessor_TAG, 1);
  // The mask stems from the property tag name; the loops in the accessor methods use it to pass
  // over other kinds of problems in the shared database.
  problem_db_accessor_init(self, db, ProblemDb_get_tags(db, ZELK_PROPERTY_TAG_NAME));
  OBJECT(self)->finalize = zelk_prop_db_accessor_finalize;
  return self;
}

void ZelkPropDbAccessor_destroy(ZelkPropDbAccessor_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// The property must already hold its core property, because the last step writes the new index
// into both.
int ZelkPropDbAccessor_add(ZelkPropDbAccessor_ptr self, ZelkProp_ptr prop)
{
  const int index = ProblemDbAccessor_add(self, PROBLEM(prop));
  // Puts the accessor's tag on the problem, which the mask-filtered loops look for.
  ProblemDb_set_problem_tags(self->db, PROBLEM(prop), self->mask);
  ZelkProp_set_prop_id(prop, index);
  return index;
}

ZelkProp_ptr ZelkPropDbAccessor_get_prop_at_index(const ZelkPropDbAccessor_ptr self, int index)
{
  return ZELK_PROP(ProblemDbAccessor_get_problem_at_index((ProblemDbAccessor_ptr)self, index));
}

// Names match by node pointer, and the first match in iteration order wins; null means that no
// property has the name.
ZelkProp_ptr ZelkPropDbAccessor_get_by_name(const ZelkPropDbAccessor_ptr self, node_ptr name)
{
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter)
  {
    auto p = ZELK_PROP(ProblemDb_iter_get_problem(self->db, &iter));
    if (Prop_get_name(p->prop) == name) return p;
  }
  return nullptr;
}

// Scans to the end on purpose: several properties may share a name, and this returns the last one
// reached where ZelkPropDbAccessor_get_by_name stops at the first.
ZelkProp_ptr ZelkPropDbAccessor_get_last_by_name(const ZelkPropDbAccessor_ptr self, node_ptr name)
{
  ZelkProp_ptr last = nullptr;
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter)
  {
    auto p = ZELK_PROP(ProblemDb_iter_get_problem(self->db, &iter));
    if (Prop_get_name(p->prop) == name) last = p;
  }
  return last;
}

// Looks at all tagged properties, whatever specification is passed, and stops at the first proof
// obligation.
bool ZelkPropDbAccessor_exists_proof_oblig(const ZelkPropDbAccessor_ptr self, ZelkSpec_ptr)
{
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter)
  {
    if (ZELK_PROP(ProblemDb_iter_get_problem(self->db, &iter))->category == ZELK_PROP_PROOF_OBLIGATION) return true;
  }
  return false;
}

// Returns -1 both for text that does not parse and for a name that no property has, but only the
// first case prints an error.
int ZelkPropDbAccessor_prop_parse_name(const ZelkPropDbAccessor_ptr self, const char* text)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  node_ptr parsed = nullptr;
  // The order of these tests matters: null text never reaches the parser, and car is taken only
  // from a node that exists.
  if (text == nullptr || Parser_ReadIdentifierExprFromString(env, text, &parsed) != 0 || parsed == nullptr ||
      car(parsed) == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected a property name.\n");
    return -1;
  }
  // The lookup that follows compares pointers, so it depends on this call giving the same node the
  // property was named with.
  node_ptr name = ZelkNode_concat_contexts(env, nullptr, car(parsed));
  ZelkProp_ptr p = ZelkPropDbAccessor_get_by_name(self, name);
  return p != nullptr ? ZelkProp_get_prop_id(p) : -1;
}

// The unnamed integers are accepted but have no effect. The result is 0 on every path, even if
// index matches no property and only the headings are printed.
int ZelkPropDbAccessor_show_property(const ZelkPropDbAccessor_ptr self, ZelkSpec_ptr, bool count_only, int, int, int,
                                     int, FILE* out, node_ptr component_name, bool verbose, bool assumptions,
                                     bool guarantees, bool validation, bool obligations, bool ok_only,
                                     bool not_ok_only, int index)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  // The count takes in all properties of the accessor; component, status and category switches do
  // not narrow it.
  if (count_only) {
    StreamMgr_print_output(StreamMgr_of(env), "Current number of stored properties: %d\n",
                           ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)self));
    return 0;
  }
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  OStream_ptr stream = OStream_create(out);
  if (component_name != nullptr) OStream_nprintf(stream, printer, "Property list for component: '%N'.\n", component_name);
  OStream_printf(stream,
                 "**** PROPERTY LIST [ Category, Context type, Component, Status, Ctx/Witness Number, Traces OK, "
                 "Traces NOT OK, Name ] ****\n");
  OStream_printf(stream, "--------------------------  PROPERTY LIST  -------------------------\n");
  const ListFilter filter{assumptions, guarantees, validation, obligations, ok_only, not_ok_only};
  // An explicit index skips the filter altogether, so that property is printed even if the
  // switches or the component name would exclude it. The value -1 asks for the filtered list.
  if (index != -1) {
    ZelkProp_ptr p = ZelkPropDbAccessor_get_prop_at_index(self, index);
    if (p != nullptr) print_line_pair(p, stream, printer, verbose);
  } else {
    ProblemDbIter iter;
    PROBLEM_DB_FOREACH(self->db, self->mask, iter)
    {
      auto p = ZELK_PROP(ProblemDb_iter_get_problem(self->db, &iter));
      if (passes(p, component_name, &filter)) print_line_pair(p, stream, printer, verbose);
    }
  }
  OStream_destroy_safe(stream);
  return 0;
}

/* -------------------------------------------------------------- package */

ZelkPropDbAccessor_ptr ZelkPropDb_of(TarvoEnv_ptr env)
{
  return (ZelkPropDbAccessor_ptr)TarvoEnv_get_value(env, ZELK_ENV_PROP_DBA);
}

void ZelkPropPkg_init(TarvoEnv_ptr env)
{
  auto db = (ProblemDb_ptr)TarvoEnv_get_value(env, ENV_PROBLEM_DB);
  if (db == nullptr) return;  // no problem database in this environment
  // Properties hold borrowed component pointers. This hook lets the specification have the
  // affected properties removed when it releases components.
  ZelkSpec_set_components_release(ZelkPropDb_clean_components);
  TarvoEnv_set_value(env, ZELK_ENV_PROP_DBA, ZelkPropDbAccessor_create(db));
}

void ZelkPropPkg_quit(TarvoEnv_ptr env)
{
  // Taking the accessor out of the environment before destroying it keeps ZelkPropDb_of from
  // handing out a freed object.
  auto self = (ZelkPropDbAccessor_ptr)TarvoEnv_remove_value(env, ZELK_ENV_PROP_DBA);
  if (self != nullptr) ZelkPropDbAccessor_destroy(self);
}

void ZelkPropDb_clean(TarvoEnv_ptr env)
{
  ZelkPropDbAccessor_ptr self = ZelkPropDb_of(env);
  if (self != nullptr) ProblemDbAccessor_clean(self);
}

// Removes the properties that refer to one of the given components, so that no property keeps a
// pointer to a component that is going away.
void ZelkPropDb_clean_components(TarvoEnv_ptr env, const std::unordered_set<const void*>& components)
{
  ZelkPropDbAccessor_ptr self = ZelkPropDb_of(env);
  if (self == nullptr || components.empty()) return;
  // These values describe an empty range: if they are left unchanged, the loop does not run.
  int first = 0, last = -1;
  ProblemDbAccessor_get_indices_range(self, &first, &last);
  // Walks by index and not with the database iterator, because problems are removed along the way.
  // Removal leaves gaps, hence the validity test for each index.
  for (int i = first; i <= last; ++i) {
    if (!ProblemDbAccessor_is_index_valid(self, i)) continue;
    ZelkProp_ptr p = ZelkPropDbAccessor_get_prop_at_index(self, i);
    // The component pointer is only compared as an address and never followed.
    if (p != nullptr && components.count(ZelkProp_get_component(p)) != 0) ProblemDb_remove_problem(self->db, PROBLEM(p));
  }
}
