// Contract and operation records.
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"

#include <cstdlib>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"

namespace {

// Chains shorter than this keep the shape they were written in.
constexpr size_t kBalancedChainOperands = 256;

// Reached through the finalize slot that zelk_contract_init installs. Teardown of the fields is
// left to zelk_contract_deinit, while the release of the record itself is done here, so a subtype
// can reuse the deinit step inside its own finalizer.
void zelk_contract_finalize(Object_ptr object, void*)
{
  auto self = ZELK_CONTRACT(object);
  zelk_contract_deinit(self);
  free(self);
}

// The new record is initialised before the fields are copied, so its finalize and copy slots are
// in place when zelk_contract_copy_aux runs. It allocates exactly a ZelkContract_TAG: a subtype
// with more fields needs its own copy function in the slot, one that can still call
// zelk_contract_copy_aux for the common part.
Object_ptr zelk_contract_copy(const Object_ptr object)
{
  auto self = ZELK_CONTRACT(object);
  auto copy = ALLOC(ZelkContract_TAG, 1);
  zelk_contract_init(copy, EnvObject_get_environment(ENV_OBJECT(self)));
  zelk_contract_copy_aux(self, copy);
  return OBJECT(copy);
}

ExprMgr_ptr exprs_of(const ZelkContract_ptr self)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_EXPR_MANAGER);
}

// The formula named after the contract: c[2] with suffix _guarantee gives
// c_guarantee[2]; an LTL specification, or an HRELTL one in hybrid time.
node_ptr named_spec(const ZelkContract_ptr self, node_ptr formula, const char* suffix)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  NodeMgr_ptr nodes = Zelk_nodes(env);
  node_ptr id = self->id;
  node_ptr name;
  // An indexed id is a nest of ARRAY nodes with the plain name innermost on the left. For c[1][2]
  // the walk goes from the whole id to c[1] and then to c, where it stops.
  if (id != nullptr && node_get_type(id) == ARRAY) {
    node_ptr base = id;
    while (node_get_type(base) == ARRAY) base = car(base);
    // The suffix has to go on the plain name and not after the index, so the base is replaced
    // inside the id and the indices stay as they were.
    name = ZelkNode_substitute(nodes, id, base, Zelk_build_symbol(env, base, nullptr, suffix));
  } else {
    name = Zelk_build_symbol(env, id, nullptr, suffix);
  }
  // The formula itself is the same in both cases; the node type alone tells later stages which
  // logic to read it in.
  const int type = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID ? (int)DRAVIN_HRELTLSPEC : LTLSPEC;
  return NodeMgr_find_node(nodes, type, formula, name);
}

}  // namespace

// Sets every field by hand, so a contract starts with no id, no formulas and both assertion flags
// false. A subtype calls this first and then puts its own functions in the normalize, finalize and
// copy slots; doing it the other way round would overwrite them.
void zelk_contract_init(ZelkContract_ptr self, TarvoEnv_ptr env)
{
  env_object_init(ENV_OBJECT(self), env);
  self->id = nullptr;
  self->assumption_assertion_name = nullptr;
  self->guarantee_assertion_name = nullptr;
  self->assumption = nullptr;
  self->guarantee = nullptr;
  self->assumption_is_assertion = false;
  self->guarantee_is_assertion = false;
  self->normalize = zelk_contract_normalize;
  OBJECT(self)->finalize = zelk_contract_finalize;
  OBJECT(self)->copy = zelk_contract_copy;
}

// The node pointers are dropped and not freed, because a contract does not own its formulas:
// copies point to the same nodes. The environment part goes last, and the record stays allocated
// for the finalizer to release.
void zelk_contract_deinit(ZelkContract_ptr self)
{
  self->id = nullptr;
  self->assumption = nullptr;
  self->guarantee = nullptr;
  env_object_deinit(ENV_OBJECT(self));
}

// A shallow copy: both contracts refer to the same nodes afterwards, so setting a formula on one
// leaves the other alone. The target must already have been through zelk_contract_init.
void zelk_contract_copy_aux(const ZelkContract_ptr self, ZelkContract_ptr copy)
{
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  copy->id = self->id;
  copy->assumption_assertion_name = self->assumption_assertion_name;
  copy->guarantee_assertion_name = self->guarantee_assertion_name;
  copy->assumption = self->assumption;
  copy->guarantee = self->guarantee;
  copy->assumption_is_assertion = self->assumption_is_assertion;
  copy->guarantee_is_assertion = self->guarantee_is_assertion;
  // Carrying the slot over keeps a normalize function that was installed after initialisation;
  // otherwise the copy would fall back to the default one.
  copy->normalize = self->normalize;
}

// The default behind the normalize slot. It replaces the id and both formulas by their normalised
// nodes and leaves the assertion names and flags untouched, so a contract given by assertion still
// prints by name afterwards.
void zelk_contract_normalize(ZelkContract_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  self->id = ZelkNode_normalize(env, self->id);
  self->assumption = ZelkNode_normalize(env, self->assumption);
  self->guarantee = ZelkNode_normalize(env, self->guarantee);
  // Very long conjunctions and disjunctions become balanced trees, so that
  // no engine's recursive walk is as deep as the number of operands: an
  // assumption that is one disjunction of 100000 operands overflowed the
  // call stack in the consistency and refinement checks
  // (LongFormulas.ChecksOfAHundredThousandOperandsAgreeWithTheShortForm).
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Balancing works on the normalised formulas, so it must follow the three steps above. In a
  // balanced tree 100000 operands sit about 17 levels deep, since 2 to the 17th is 131072, where a
  // plain chain nests once per operand.
  self->assumption = ZelkNode_balance_long_chains(nodes, self->assumption, kBalancedChainOperands);
  self->guarantee = ZelkNode_balance_long_chains(nodes, self->guarantee, kBalancedChainOperands);
}

ZelkContract_ptr ZelkContract_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(ZelkContract_TAG, 1);
  zelk_contract_init(self, env);
  return self;
}

// Both formulas are stored as plain ones: the assertion flags stay false and the assertion names
// null, as zelk_contract_init left them. A caller that wants the names kept uses the setters
// ending in with_assertion.
ZelkContract_ptr ZelkContract_create_from_assertions(TarvoEnv_ptr env, node_ptr assumption, node_ptr guarantee)
{
  ZelkContract_ptr self = ZelkContract_create(env);
  self->assumption = assumption;
  self->guarantee = guarantee;
  return self;
}

// Goes through the object's finalize slot and does not free directly, so a subtype's own teardown
// runs when called with a base pointer.
void ZelkContract_destroy(ZelkContract_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Dispatches through the copy slot, so the result has the type that the slot's function builds;
// the cast only gives it the base view.
ZelkContract_ptr ZelkContract_copy(const ZelkContract_ptr self) { return ZELK_CONTRACT(Object_copy(OBJECT(self))); }

node_ptr ZelkContract_get_id(const ZelkContract_ptr self) { return self->id; }
void ZelkContract_set_id(ZelkContract_ptr self, node_ptr id) { self->id = id; }
// The text is allocated for the caller, who releases it with free.
char* ZelkContract_get_id_as_string(const ZelkContract_ptr self)
{
  return Zelk_sprint(EnvObject_get_environment(ENV_OBJECT(self)), self->id);
}
node_ptr ZelkContract_get_assumption(const ZelkContract_ptr self) { return self->assumption; }
node_ptr ZelkContract_get_guarantee(const ZelkContract_ptr self) { return self->guarantee; }
bool ZelkContract_is_assumption_assertion(const ZelkContract_ptr self) { return self->assumption_is_assertion; }
bool ZelkContract_is_guarantee_assertion(const ZelkContract_ptr self) { return self->guarantee_is_assertion; }
node_ptr ZelkContract_get_assumption_assertion_name(const ZelkContract_ptr self)
{
  return self->assumption_assertion_name;
}
node_ptr ZelkContract_get_guarantee_assertion_name(const ZelkContract_ptr self)
{
  return self->guarantee_assertion_name;
}

// The formula, the flag and the assertion name change together. Clearing the last two matters when
// the assumption was given by an assertion before: printing would otherwise still show the old
// name instead of the new formula.
void ZelkContract_set_assumption(ZelkContract_ptr self, node_ptr formula)
{
  self->assumption = formula;
  self->assumption_is_assertion = false;
  self->assumption_assertion_name = nullptr;
}

void ZelkContract_set_guarantee(ZelkContract_ptr self, node_ptr formula)
{
  self->guarantee = formula;
  self->guarantee_is_assertion = false;
  self->guarantee_assertion_name = nullptr;
}

// Keeps both the assertion's name and its formula: the name is used for printing, while the
// formula is what normalisation and the named specifications work on.
void ZelkContract_set_assumption_with_assertion(ZelkContract_ptr self, node_ptr name, node_ptr formula)
{
  self->assumption = formula;
  self->assumption_is_assertion = true;
  self->assumption_assertion_name = name;
}

void ZelkContract_set_guarantee_with_assertion(ZelkContract_ptr self, node_ptr name, node_ptr formula)
{
  self->guarantee = formula;
  self->guarantee_is_assertion = true;
  self->guarantee_assertion_name = name;
}

// Calls whatever function the slot holds, so callers should use this entry and not
// zelk_contract_normalize, which would bypass a subtype's version.
void ZelkContract_normalize(ZelkContract_ptr self) { self->normalize(self); }

// The implication from assumption to guarantee, built from the current fields at each call and not
// stored. A result taken before a setter or a normalisation therefore does not follow the change.
node_ptr ZelkContract_get_norm_guarantee(const ZelkContract_ptr self)
{
  return ExprMgr_implies(exprs_of(self), self->assumption, self->guarantee);
}

node_ptr ZelkContract_get_named_assumption(const ZelkContract_ptr self)
{
  return named_spec(self, self->assumption, "_assumption");
}

node_ptr ZelkContract_get_named_guarantee(const ZelkContract_ptr self)
{
  return named_spec(self, self->guarantee, "_guarantee");
}

// Wraps the implication and not the bare guarantee, under its own suffix so that it cannot share a
// name with the plain guarantee: c[2] gives c_norm_guarantee[2].
node_ptr ZelkContract_get_named_norm_guarantee(const ZelkContract_ptr self)
{
  return named_spec(self, ZelkContract_get_norm_guarantee(self), "_norm_guarantee");
}

void ZelkContract_print(const ZelkContract_ptr self, FILE* out)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  fprintf(out, "CONTRACT ");
  zelk_int::print_expr(printer, out, self->id);
  fprintf(out, "\nassume:\n");
  // A side given by an assertion prints as the assertion's name, and any other side as its full
  // formula. The same choice is made for the guarantee below.
  zelk_int::print_expr(printer, out, self->assumption_is_assertion ? self->assumption_assertion_name : self->assumption);
  fprintf(out, ";\nguarantee:\n");
  zelk_int::print_expr(printer, out, self->guarantee_is_assertion ? self->guarantee_assertion_name : self->guarantee);
  fprintf(out, ";\n");
}

/* ----------------------------------------------------------- operations */

ZelkOperation_ptr ZelkOperation_create(TarvoEnv_ptr env, node_ptr declaration)
{
  // The declaration node has the operation kind as its type and the operation on its left. That
  // operation holds the name on the left and, on the right, a pair of parameter list and return
  // type. Normalising the whole declaration first means every part taken from it below is already
  // normalised.
  node_ptr decl = ZelkNode_normalize(env, declaration);
  auto self = ALLOC(ZelkOperation, 1);
  self->kind = (short)node_get_type(decl);
  node_ptr op = car(decl);
  self->name = car(op);
  self->parameters = Utils_nodelist_to_olist(car(cdr(op)));
  self->return_type = cdr(cdr(op));
  // The two port containers start empty and are filled later through the add functions.
  self->generated_symbols = Olist_create();
  self->callee_controlled = Set_MakeEmpty();
  return self;
}

// The two lists and the set are duplicated, so ports added to one operation do not appear in the
// other. The nodes inside them, the name and the return type are shared.
ZelkOperation_ptr ZelkOperation_copy(const ZelkOperation_ptr self)
{
  auto copy = ALLOC(ZelkOperation, 1);
  copy->kind = self->kind;
  copy->name = self->name;
  copy->return_type = self->return_type;
  copy->parameters = Olist_copy(self->parameters);
  copy->generated_symbols = Olist_copy(self->generated_symbols);
  copy->callee_controlled = Set_Copy(self->callee_controlled);
  return copy;
}

void ZelkOperation_destroy(ZelkOperation_ptr self)
{
  Olist_destroy(self->parameters);
  Olist_destroy(self->generated_symbols);
  Set_ReleaseSet(self->callee_controlled);
  free(self);
}

// Parameters are not visited here: ZelkOperation_create took them from a normalised declaration.
// Return types must stay normalised because ZelkOperation_is_equal_to compares them by pointer.
void ZelkOperation_normalize(ZelkOperation_ptr self, TarvoEnv_ptr env)
{
  self->name = ZelkNode_normalize(env, self->name);
  self->return_type = ZelkNode_normalize(env, self->return_type);
}

node_ptr ZelkOperation_get_name(const ZelkOperation_ptr self) { return self->name; }
void ZelkOperation_set_name(ZelkOperation_ptr self, node_ptr name) { self->name = name; }
Olist_ptr ZelkOperation_get_parameters(const ZelkOperation_ptr self) { return self->parameters; }
Olist_ptr ZelkOperation_get_generated_symbols(const ZelkOperation_ptr self) { return self->generated_symbols; }
int ZelkOperation_get_type(const ZelkOperation_ptr self) { return self->kind; }
void ZelkOperation_set_type(ZelkOperation_ptr self, int kind) { self->kind = (short)kind; }
node_ptr ZelkOperation_get_return_type(const ZelkOperation_ptr self) { return self->return_type; }
void ZelkOperation_set_return_type(ZelkOperation_ptr self, node_ptr type) { self->return_type = type; }
void ZelkOperation_add_generated_symbol(ZelkOperation_ptr self, node_ptr atom)
{
  Olist_append(self->generated_symbols, atom);
}
void ZelkOperation_add_callee_controlled(ZelkOperation_ptr self, node_ptr atom)
{
  // Adding a member may yield a different set, so the result has to be stored back in the field.
  self->callee_controlled = Set_AddMember(self->callee_controlled, atom);
}
bool ZelkOperation_is_callee_controlled(const ZelkOperation_ptr self, node_ptr atom)
{
  return Set_IsMember(self->callee_controlled, atom);
}
bool ZelkOperation_type_is(const ZelkOperation_ptr self, int kind) { return self->kind == kind; }
// An operation without a return type node matches no type, and the null test also keeps
// node_get_type from reading a null node.
bool ZelkOperation_ret_type_is(const ZelkOperation_ptr self, int node_type)
{
  return self->return_type != nullptr && node_get_type(self->return_type) == node_type;
}
// This and the next two functions derive port names from the current name alone: an operation f
// has f_call, f_ret and f_ret_value. Nothing is recorded in the operation, so a later rename
// changes what they return.
node_ptr ZelkOperation_get_call_port(const ZelkOperation_ptr self, TarvoEnv_ptr env)
{
  return Zelk_build_symbol(env, self->name, nullptr, "_call");
}
node_ptr ZelkOperation_get_ret_port(const ZelkOperation_ptr self, TarvoEnv_ptr env)
{
  return Zelk_build_symbol(env, self->name, nullptr, "_ret");
}
node_ptr ZelkOperation_get_ret_value_port(const ZelkOperation_ptr self, TarvoEnv_ptr env)
{
  return Zelk_build_symbol(env, self->name, nullptr, "_ret_value");
}

// Compares signatures only: the operations' names, kinds and generated ports play no part. Types
// are compared by pointer, which is why both sides need normalised nodes.
bool ZelkOperation_is_equal_to(const ZelkOperation_ptr self, const ZelkOperation_ptr other)
{
  if (self->return_type != other->return_type) return false;
  // Equal sizes are checked first because the loop tests only the first iterator for its end and
  // moves the second along with it.
  if (Olist_get_size(self->parameters) != Olist_get_size(other->parameters)) return false;
  Oiter a = Olist_first(self->parameters);
  Oiter b = Olist_first(other->parameters);
  for (; !Oiter_is_end(a); a = Oiter_next(a), b = Oiter_next(b)) {
    // The right child of a declaration is the (name, type) pair, and only its right half is
    // compared. Parameters x: boolean and y: boolean therefore count as equal, while the same
    // types in another order do not.
    node_ptr pa = cdr((node_ptr)Oiter_element(a));
    node_ptr pb = cdr((node_ptr)Oiter_element(b));
    if (cdr(pa) != cdr(pb)) return false;
  }
  return true;
}
