// Contract properties of a specification: assumptions, guarantees,
// assertions, validation properties and trace formulas enter the contract
// property database under their dotted names, and check results are
// recorded on them.
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Adds an LTL property of the formula named `name`; the index the database
// gave it, or -1 without a database.
ZelkProp_ptr add_prop(ZelkSpec_ptr self, node_ptr formula, node_ptr name, ZelkComponent_ptr c, int category, int* index)
{
  TarvoEnv_ptr env = env_of(self);
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  *index = -1;
  if (dba == nullptr) return nullptr;
  Prop_ptr core = Prop_create_partial(env, formula, Prop_Ltl);
  if (name != nullptr) Prop_set_name(core, name);
  ZelkProp_ptr p = ZelkProp_create(env, -1, c, category, core);
  *index = ZelkPropDbAccessor_add(dba, p);
  return p;
}

}  // namespace

int ZelkSpec_add_contract_property(ZelkSpec_ptr self, ZelkContract_ptr k, ZelkComponent_ptr c)
{
  int index;
  ZelkProp_ptr a = add_prop(self, ZelkContract_get_assumption(k), ZelkSpec_construct_contract_name_prop(self, c, k, true),
                            c, ZELK_PROP_ASSUMPTION, &index);
  if (a != nullptr) ZelkProp_set_contract(a, k);
  ZelkProp_ptr g = add_prop(self, ZelkContract_get_guarantee(k), ZelkSpec_construct_contract_name_prop(self, c, k, false),
                            c, ZELK_PROP_GUARANTEE, &index);
  if (g != nullptr) ZelkProp_set_contract(g, k);
  return index;
}

int ZelkSpec_add_ltlspec_property(ZelkSpec_ptr self, node_ptr assertion, ZelkComponent_ptr c)
{
  int index;
  add_prop(self, cdr(car(assertion)), ZelkSpec_construct_ltlspec_name_prop(self, c, assertion), c, ZELK_PROP_ASSERTION,
           &index);
  return index;
}

int ZelkSpec_add_validation_property(ZelkSpec_ptr self, ZelkValidationProp_ptr v, node_ptr formula, ZelkComponent_ptr c,
                                     int category)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr name = ZelkNode_concat_contexts(env, nullptr, ZelkValidationProp_get_global_id(v, env));
  int index;
  add_prop(self, formula, name, c, category, &index);
  return index;
}

int ZelkSpec_add_trace_property(ZelkSpec_ptr self, const char* text, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(self);
  ZelkComponent_ptr comp = c != nullptr ? c : ZelkSpec_get_system(self);
  if (comp == nullptr) return -1;
  Prop_ptr parsed = Prop_create_from_string(env, text, Prop_Ltl);
  if (parsed == nullptr) return -1;
  node_ptr formula = Prop_get_expr(parsed);
  Prop_destroy(parsed);
  if (formula != nullptr && node_get_type(formula) == CONTEXT) formula = cdr(formula);
  TypeChecker_ptr tc = SymbTable_get_type_checker(ZelkComponent_get_symb_table(comp));
  // Its type errors are about the text given on the command line, not
  // about the file (or line) read last.
  bool typed = false;
  {
    ZelkInputFileScope named(env, "<command-line>");
    typed = TypeChecker_check_property_formula(tc, Prop_Ltl, formula);
  }
  if (!typed) return -1;
  int index;
  add_prop(self, formula, nullptr, comp, ZELK_PROP_TRACE, &index);
  return index;
}

void ZelkSpec_update_property(ZelkSpec_ptr self, node_ptr name, int status, int trace, bool arch_context)
{
  TarvoEnv_ptr env = env_of(self);
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  if (dba == nullptr) return;
  // A check run again enters its obligations again under the same names,
  // and checks of different kinds share one (an input consistency check
  // and an input entailment are both Input_validation_prop): the result
  // belongs to the newest property of the name, the earlier ones keep
  // theirs. With the first of the name,
  // tests/e2e/zelk/validation_undecided.cmd recorded the entailment's
  // UNKNOWN on the consistency property and left the entailment N/A, and
  // validation_arch.cmd listed an architecture entailment as OK with the
  // witness of a later consistency check.
  ZelkProp_ptr p = ZelkPropDbAccessor_get_last_by_name(dba, ZelkNode_concat_contexts(env, nullptr, name));
  if (p == nullptr) return;
  if (trace == -1) {
    ZelkProp_set_status(p, status);
  } else {
    Prop_set_trace(ZelkProp_get_prop(p), trace);
    ZelkProp_set_status(p, status);
    const int cat = ZelkProp_get_category_prop(p);
    if (cat != ZELK_PROP_ENTAILMENT && cat != ZELK_PROP_PROOF_OBLIGATION) {
      ZelkProp_add_trace_ok(p, trace);
    } else if (status == ZELK_PROP_NOT_OK) {
      ZelkProp_add_trace_not_ok(p, trace);
    }
  }
  if (arch_context) {
    ZelkProp_set_arch_context(p);
  } else {
    ZelkProp_set_comp_context(p);
  }
}
