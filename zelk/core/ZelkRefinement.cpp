/*
 * Builds the formulas that check whether a contract is correctly refined by the contracts of a
 * component's instances, and records them as properties. The refining contracts are first moved
 * into the component's name space, either one level down or followed to the leaves of the
 * architecture; the two builders then combine them with the contract, the constraint and the
 * connections. Each formula describes a counterexample, so it is satisfiable exactly when the
 * refinement step fails. Naming, property status and output files for these formulas are handled
 * here as well, and the last function copies a component's symbol table without the connected
 * ports, to match the formulas after substitution.
 */
#include "zelk/core/ZelkRefinement.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/NodeList.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/ZelkEnvKeys.h"

using namespace zelk_int;

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// The level is tested before the logger is fetched, so a quiet run does no further work for its
// trace output. Without a logger the call does nothing.
void log_formula(TarvoEnv_ptr env, int level, const char* op, const char* fmt, node_ptr f)
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), level)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", op);
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, f);
}

// Constraint, connections and instance context: the steps both builders end
// with.
node_ptr finish(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr po, node_ptr context, const char* op,
                const char* before_log)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  // The constraint is added before the connections are applied, so that the ports it mentions are
  // replaced along with those of the contracts.
  po = ExprMgr_and(exprs, po, ZelkComponent_get_constraint(c));
  if (before_log != nullptr) log_formula(env, 3, op, before_log, po);
  po = ZelkComponent_apply_connection(c, po);
  // The prefix has to come last: the connections are stated in the component's own names and would
  // no longer match once the instance path stands in front. Without a context the formula stays in
  // the component's name space.
  if (context != nullptr) {
    ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
    po = ZelkComponent_prefix_comp_vars(po, sys, context, ZelkComponent_get_symb_table(sys));
  }
  return po;
}

}  // namespace

// Builds the check that the subcontracts together imply the contract, as the conjunction of their
// normalised guarantees with the negation of the contract's own. For k refined by a.x and b.y this
// is N(a.x) & N(b.y) & !N(k), where N is the normalised guarantee. With an empty list only !N(k)
// is left, so k would have to hold without help. The subcontracts must already be contextualised,
// or their names would not be those of the component.
node_ptr ZelkRefinement_build_PO_implementation(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k,
                                                node_ptr context, Olist_ptr subcontracts)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  const char* op = "ZelkRefinement_build_PO_implementation";
  node_ptr n = ZelkContract_get_norm_guarantee(k);
  log_formula(env, 3, op, "A -> G:\n%N\n", n);
  node_ptr po = ExprMgr_true(exprs);
  for (Oiter it = Olist_first(subcontracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr ni = ZelkContract_get_norm_guarantee((ZelkContract_ptr)Oiter_element(it));
    log_formula(env, 3, op, "G_i:\n%N\n", ni);
    po = ExprMgr_and(exprs, po, ni);
  }
  po = ExprMgr_and(exprs, po, ExprMgr_not(exprs, n));
  // Stuttering is applied before finish, that is, to the contracts alone; the constraint is
  // conjoined afterwards and is not rewritten by this step.
  if (ZelkComponent_is_async(c)) po = ZelkAsync_apply_stuttering(spec, c, po);
  po = finish(spec, c, po, context, op, "\nProof obligation before applying connections:\n%N\n");
  log_formula(env, 2, op, "\nProof obligation:\n%N\n", po);
  return po;
}

// Builds the check that the assumption of one subcontract is met by its surroundings, namely the
// contract's assumption and the guarantees of the other subcontracts. For k refined by a.x and
// b.y, with a.x as sub, this is G(b.y) & A(k) & !A(a.x). The guarantee of an entry from
// contextualize_subcontracts is already "assumption implies guarantee", so b.y does not count
// unconditionally.
node_ptr ZelkRefinement_build_PO_environment(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k,
                                             ZelkContract_ptr sub, node_ptr context, Olist_ptr subcontracts)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  const char* op = "ZelkRefinement_build_PO_environment";
  node_ptr po = ExprMgr_true(exprs);
  for (Oiter it = Olist_first(subcontracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto other = (ZelkContract_ptr)Oiter_element(it);
    // The subcontract must not help to prove its own assumption, so it is left out. The
    // identifiers are compared as nodes, which works because contextualised entries carry the
    // qualified identifier from the refinement set; a.x and b.x stay distinct.
    if (ZelkContract_get_id(other) == ZelkContract_get_id(sub)) continue;
    po = ExprMgr_and(exprs, po, ZelkContract_get_guarantee(other));
  }
  po = ExprMgr_and(exprs, po, ZelkContract_get_assumption(k));
  po = ExprMgr_and(exprs, po, ExprMgr_not(exprs, ZelkContract_get_assumption(sub)));
  if (ZelkComponent_is_async(c)) po = ZelkAsync_apply_stuttering(spec, c, po);
  po = finish(spec, c, po, context, op, "\nProof obligation:\n%N\n");
  log_formula(env, 2, op, "\nProof obligation after defined substitutions:\n%N", po);
  return po;
}

namespace {

// One entry per qualified identifier of `set`, in set order: the refining
// contract of that (possibly nested) instance with its assumption and
// normalised guarantee moved into `c`'s name space.
Olist_ptr contextualize_subcontracts(ZelkSpec_ptr spec, ZelkComponent_ptr c, Set_t set)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  Olist_ptr out = Olist_create();
  // A contract that nobody refines gives an empty list, not a null pointer, so the callers can
  // walk and destroy the result in the same way.
  if (set == nullptr || Set_IsEmpty(set)) return out;
  const bool contract2smv = opt_zelk_use_contract2smv(env);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto id = (node_ptr)Set_GetMember(set, it);
    // The qualified identifier is split in two: for a.b.g the context a.b leads to the instance's
    // type and the plain name g finds the contract inside it. If either lookup fails, an error is
    // reported at the part that was not found.
    node_ptr ctx = ZelkNode_pop_context(env, id);
    node_ptr name = ZelkNode_uncontextualize_symbol(env, id);
    ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, ctx);
    if (sub == nullptr) ErrorMgr_rpterr_node(ErrorMgr_of(env), ctx, "Error: sub component not defined: ");
    ZelkContract_ptr sk = ZelkComponent_get_contract(sub, name);
    if (sk == nullptr) ErrorMgr_rpterr_node(ErrorMgr_of(env), id, "Error: contract not defined: ");
    node_ptr a = ZelkContract_get_assumption(sk);
    // The implication is formed while both formulas are still in the subcomponent's own names; the
    // rewriting and prefixing below then treat it as one formula, in step with the assumption.
    node_ptr g = ExprMgr_implies(exprs, a, ZelkContract_get_guarantee(sk));
    char* printed = Zelk_sprint(env, ctx);
    // A context without a dot is a direct instance of the component: "a" is one level down, "a.b"
    // is two. This decides which of the two stuttering rewrites applies.
    const bool single_level = strchr(printed, '.') == nullptr;
    free(printed);
    // For a direct instance the rewrite takes the subcomponent and its own names, so it must run
    // before these get their prefix. It is left out when the contract2smv option is on.
    if (ZelkComponent_is_async(c) && single_level && !contract2smv) {
      a = ZelkAsync_rewrite_with_stuttering(sub, a);
      g = ZelkAsync_rewrite_with_stuttering(sub, g);
    }
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    // From here on the formulas speak of the instance's ports, so that two instances of the same
    // type no longer share names.
    a = ZelkComponent_prefix_comp_vars(a, sub, ctx, st);
    g = ZelkComponent_prefix_comp_vars(g, sub, ctx, st);
    // For deeper instances the rewrite runs after the prefixing, since it needs the whole path in
    // each symbol. It also applies when the component itself is synchronous but the architecture
    // on the way to the instance is not.
    if (!single_level && !contract2smv &&
        (ZelkComponent_is_async(c) || ZelkAsync_subinst_arch_is_async(spec, c, ctx))) {
      // Below the first level each symbol is read at the moving steps of
      // the innermost interleaved instance on its path.
      a = ZelkAsync_rewrite_with_stuttering_whole_arch(spec, c, a);
      g = ZelkAsync_rewrite_with_stuttering_whole_arch(spec, c, g);
    }
    ZelkContract_ptr entry = ZelkContract_create(env);
    // The entry keeps the qualified identifier and not the plain name of the contract, which
    // ZelkRefinement_build_PO_environment needs to tell the subcontracts apart.
    ZelkContract_set_id(entry, id);
    ZelkContract_set_assumption(entry, a);
    ZelkContract_set_guarantee(entry, g);
    Olist_append(out, entry);
  }
  return out;
}

// Follows every member of `set` down the REFINEDBY clauses of the
// instances' types to the contracts that nobody refines; their identifiers,
// qualified by the whole instance path from the first component, join
// `leaves`.
void collect_leaves(ZelkSpec_ptr spec, ZelkComponent_ptr c, Set_t set, node_ptr context, Set_t* leaves)
{
  TarvoEnv_ptr env = env_of(spec);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto id = (node_ptr)Set_GetMember(set, it);
    node_ptr inst = ZelkNode_pop_context(env, id);
    ZelkComponent_ptr t = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, inst);
    if (t == nullptr) ErrorMgr_rpterr_node(ErrorMgr_of(env), inst, "Error: sub component not defined: ");
    // A contract that is not found is treated like a leaf here. It is reported as an error later,
    // when the leaves are contextualised.
    ZelkContract_ptr k = ZelkComponent_get_contract(t, ZelkNode_uncontextualize_symbol(env, id));
    Set_t below = k != nullptr ? ZelkComponent_get_contract_refinement(t, k) : nullptr;
    // With no refinement below, the identifier is a leaf. For a.g, where g is refined by b.h
    // inside the type of a and h is not refined further, the recursion carries the context a and
    // adds a.b.h. The set returned by the insertion has to be stored back through the pointer.
    if (below == nullptr || Set_IsEmpty(below)) {
      *leaves = Set_AddMember(*leaves, context != nullptr ? ZelkNode_concat_contexts(env, context, id) : id);
    } else {
      // The walk goes on in the type of the instance, with the instance added to the path; the
      // identifier itself does not become a leaf.
      collect_leaves(spec, t, below, context != nullptr ? ZelkNode_concat_contexts(env, context, inst) : inst, leaves);
    }
  }
}

}  // namespace

// Returns the direct refinement of k, one entry for each member of its REFINEDBY set. The list and
// its entries belong to the caller and go back through ZelkRefinement_destroy_subcontracts.
Olist_ptr ZelkRefinement_get_subcontracts_contextualized(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k)
{
  return contextualize_subcontracts(spec, c, ZelkComponent_get_contract_refinement(c, k));
}

// Does the same for the contracts at the ends of the refinement chains. The set behind leaves must
// be initialised by the caller, who also keeps it; members it already holds are contextualised
// together with the new ones.
Olist_ptr ZelkRefinement_get_leaf_subcontracts_contextualized(ZelkSpec_ptr spec, ZelkComponent_ptr c,
                                                              ZelkContract_ptr k, Set_t* leaves)
{
  Set_t set = ZelkComponent_get_contract_refinement(c, k);
  if (set != nullptr && !Set_IsEmpty(set)) collect_leaves(spec, c, set, nullptr, leaves);
  return contextualize_subcontracts(spec, c, *leaves);
}

// Maps the type name of each refining instance to the set of contract names used from it. If a1
// and a2 are both of type T, then a1.g, a2.g and a2.h give one entry T with g and h. The result
// must be released with ZelkRefinement_free_grouped_refinement, since the sets are owned by the
// table.
hash_ptr ZelkRefinement_get_contract_refinement_grouped_by_comp_type(ZelkSpec_ptr spec, ZelkComponent_ptr c,
                                                                     ZelkContract_ptr k)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr grouped = new_assoc();
  Set_t set = ZelkComponent_get_contract_refinement(c, k);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto id = (node_ptr)Set_GetMember(set, it);
    ZelkComponent_ptr t = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, ZelkNode_pop_context(env, id));
    // An instance without a known type is left out of the grouping, whereas
    // contextualize_subcontracts reports an error for it.
    if (t == nullptr) continue;
    node_ptr type = NodeMgr_find_atom(nodes, ZelkComponent_get_name(t));
    auto names = (Set_t)find_assoc(grouped, type);
    if (names == nullptr) names = Set_MakeEmpty();
    names = Set_AddMember(names, NodeMgr_find_atom(nodes, ZelkNode_uncontextualize_symbol(env, id)));
    // The set is stored again after each insertion, because adding a member hands back the set to
    // be used from then on.
    insert_assoc(grouped, type, names);
  }
  return grouped;
}

void ZelkRefinement_free_grouped_refinement(hash_ptr grouped)
{
  if (grouped == nullptr) return;
  // The sets are released first, as freeing the table does not show them to anyone again.
  for (auto& [type, names] : entries(grouped)) Set_ReleaseSet((Set_t)names);
  free_assoc(grouped);
}

void ZelkRefinement_destroy_subcontracts(Olist_ptr subcontracts)
{
  if (subcontracts == nullptr) return;
  for (Oiter it = Olist_first(subcontracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkContract_destroy((ZelkContract_ptr)Oiter_element(it));
  }
  Olist_destroy(subcontracts);
}

// Gives the name under which an obligation is stored. It starts with the instance context, or with
// the component's name if there is none: contract g of component C gives C.g_imp for the
// implementation check, and C.g_env_ followed by the subcontract's identifier for an environment
// check. For an environment check sub must be given; the implementation check does not read it.
// Other kinds are not accepted.
node_ptr ZelkRefinement_construct_proof_oblig_name_prop(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k,
                                                        ZelkContract_ptr sub, node_ptr context, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr base = context != nullptr ? context : ZelkComponent_get_name(c);
  node_ptr atom = nullptr;
  if (kind == ZELK_PO_IMPLEMENTATION) {
    atom = Compile_Util_symbol_from_expr(env, ZelkContract_get_id(k), nullptr, "_imp");
  } else if (kind == ZELK_PO_ENVIRONMENT) {
    char* sid = Zelk_sprint(env, ZelkContract_get_id(sub));
    const std::string suffix = std::string("_env_") + sid;
    free(sid);
    atom = Compile_Util_symbol_from_expr(env, ZelkContract_get_id(k), nullptr, suffix.c_str());
  } else {
    UTILS_UNREACHABLE();
  }
  return CompileFlatten_concat_contexts(env, nullptr, CompileFlatten_concat_contexts(env, base, atom));
}

void ZelkRefinement_add_proof_oblig_property(ZelkSpec_ptr spec, node_ptr formula, ZelkComponent_ptr c,
                                             ZelkContract_ptr k, ZelkContract_ptr sub, node_ptr context, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  // Without a property database there is nowhere to store the obligation, and the call ends
  // without effect.
  if (dba == nullptr) return;
  Prop_ptr core = Prop_create_partial(env, formula, Prop_Ltl);
  Prop_set_name(core, ZelkRefinement_construct_proof_oblig_name_prop(spec, c, k, sub, context, kind));
  ZelkProp_ptr p = ZelkProp_create(env, -1, c, ZELK_PROP_PROOF_OBLIGATION, core);
  ZelkProp_set_contract(p, k);
  // The property receives its own copy of the subcontract, so it does not depend on the caller's
  // entry, which may come from a list that is destroyed after the checks.
  if (kind == ZELK_PO_ENVIRONMENT && sub != nullptr) ZelkProp_set_subcontract(p, ZelkContract_copy(sub));
  ZelkPropDbAccessor_add(dba, p);
}

// Stores an obligation together with the result of its check. The name is built from the same
// arguments that ZelkRefinement_add_proof_oblig_property uses, so the update at the end finds the
// property just added; the two have to stay in step.
void ZelkRefinement_prepare_and_add_proof_oblig_prop(ZelkSpec_ptr spec, node_ptr formula, ZelkComponent_ptr c,
                                                     ZelkContract_ptr k, ZelkContract_ptr sub, int kind,
                                                     node_ptr context, int verdict, bool no_trace)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr name = ZelkRefinement_construct_proof_oblig_name_prop(spec, c, k, sub, context, kind);
  ZelkRefinement_add_proof_oblig_property(spec, formula, c, k, sub, context, kind);
  int status;
  // Verdicts run from 1 to 5, and their numbers differ from the property states, so they are
  // translated one by one. Another value is a programming error.
  switch (verdict) {
    case 1: status = ZELK_PROP_UNKNOWN; break;
    case 2: status = ZELK_PROP_BOUND_OK; break;
    case 3: status = ZELK_PROP_NOT_OK; break;
    case 4: status = ZELK_PROP_OK; break;
    case 5: status = ZELK_PROP_INCONSISTENT; break;
    default: UTILS_UNREACHABLE();
  }
  int trace = -1;
  // Only a failed check refers to a trace, and not if the caller says that there is none;
  // otherwise -1 stays. The number is the count of traces held at this moment, so with 4 traces
  // held it is 4, and the order of this call and the registration of the trace matters.
  if (verdict == 3 && !no_trace) trace = TraceMgr_get_size(TraceMgr_of(env));
  ZelkSpec_update_property(spec, name, status, trace, context != nullptr);
}

namespace {

// Opens an output file under a name that must not be taken yet. An existing file is reported as an
// error, and a failure to open ends the program with status 1. On success the caller gets a copy
// of the name in path, if asked for, and has to free it.
OutFile_ptr open_new_file(TarvoEnv_ptr env, const std::string& name, char** path)
{
  // Cleared at the start, so the caller never finds an old pointer there if one of the errors
  // below is raised.
  if (path != nullptr) *path = nullptr;
  struct stat info;
  if (stat(name.c_str(), &info) == 0) ErrorMgr_error_file_clobbering(ErrorMgr_of(env), name.c_str());
  OutFile_ptr f = OutFile_try_open(env, name.c_str());
  if (f == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (path != nullptr) *path = strdup(name.c_str());
  return f;
}

}  // namespace

OutFile_ptr ZelkRefinement_open_file_with_counter(TarvoEnv_ptr env, const char* prefix, unsigned* counter,
                                                 const char* ext, char** path)
{
  // Numbers up to and including 99999 are accepted; a larger one ends the program with status 5.
  if (*counter > 99999) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  std::string name = std::string(prefix) + "_" + std::to_string(*counter) + ext;
  // The counter moves on before the file is opened, so the next call tries a new number even if
  // this one ends in an error. With prefix "po", counter 7 and ext ".smv" the name is "po_7.smv"
  // and the counter becomes 8.
  ++*counter;
  return open_new_file(env, name, path);
}

// Builds the file name from the obligation itself: specification file, component, contract, kind
// and, if there is one, the subcontract, joined by underscores and followed by ext. There is no
// counter, so writing the same obligation twice meets the existing file and is an error. A missing
// specification file leaves the name starting with an underscore.
OutFile_ptr ZelkRefinement_open_file_for_proof_obligation(ZelkSpec_ptr spec, ZelkComponent_ptr c, const char* ext,
                                                         char** path, const ZelkProofObligDescriptor* d)
{
  TarvoEnv_ptr env = env_of(spec);
  auto print = [&](node_ptr n) {
    char* s = Zelk_sprint(env, n);
    std::string r = s;
    free(s);
    return r;
  };
  std::string name = std::string(d->spec_file != nullptr ? d->spec_file : "") + "_" + print(ZelkComponent_get_name(c)) +
                     "_" + print(ZelkContract_get_id(d->contract)) + "_" + d->kind;
  if (d->subcontract != nullptr) name += "_" + print(ZelkContract_get_id(d->subcontract));
  name += ext;
  return open_new_file(env, name, path);
}

namespace {

// The text is copied and its buffer released before the report, since control does not come back
// here afterwards.
[[noreturn]] void symbol_not_handled(TarvoEnv_ptr env, node_ptr sym)
{
  char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), sym);
  std::string name = text;
  std::free(text);
  ErrorMgr_rpterr(ErrorMgr_of(env), "SymbTable_copy: Symbol %s not handled.\n", name.c_str());
}

// The constants of an enumeration type, declared in the new layer where it
// allows them: a dotted value is the name it resolves to in the source.
void declare_enum_values(TarvoEnv_ptr env, SymbTable_ptr source, SymbLayer_ptr layer, SymbType_ptr type)
{
  // Types other than enumerations have no constants to declare.
  if (!SymbType_is_enum(type)) return;
  for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) {
    node_ptr value = car(l);
    node_ptr c = node_get_type(value) == DOT
                     ? ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(source, value, nullptr))
                     : NodeMgr_find_atom(nodes_of(env), value);
    // Two variables can share an enumeration, and a value may be declared already; asking the
    // layer first keeps the second declaration from being attempted.
    if (SymbLayer_can_declare_constant(layer, c)) SymbLayer_declare_constant(layer, c);
  }
}

}  // namespace

// Builds a new symbol table with the same layers, insertion policies and layer classes as the
// component's, and declares the symbols again in it, leaving out the connected ports. The result
// fits formulas that went through ZelkComponent_apply_connection, where those ports no longer
// occur. The source table keeps its symbols, and the new table is handed to the caller.
SymbTable_ptr Zelk_Refinement_compute_symb_table(ZelkComponent_ptr component)
{
  SymbTable_ptr source = ZelkComponent_get_symb_table(component);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(source));
  SymbTable_ptr copy = ZelkSymbTable_create(env);
  SymbTable_set_default_layers_class_name(copy, SymbTable_get_default_layers_class_name(source));
  hash_ptr connections = ZelkComponent_get_connection_assoc(component);
  NodeList_ptr layers = SymbTable_get_layers(source);
  NODE_LIST_FOREACH(layers, it)
  {
    auto src = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
    const char* name = SymbLayer_get_name(src);
    SymbLayer_ptr layer = SymbTable_create_layer(copy, name, SymbLayer_get_insert_policy(src));
    const char* class_name = SymbTable_get_class_of_layer(source, name);
    if (class_name != nullptr) SymbTable_layer_add_to_class(copy, name, class_name);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(src, &iter, STT_ALL); !SymbLayer_iter_is_end(src, &iter); SymbLayer_iter_next(src, &iter)) {
      node_ptr sym = SymbLayer_iter_get_symbol(src, &iter);
      // A connected port takes its value from the connection's right side:
      // it is no symbol of the refinement problem.
      if (connections != nullptr && find_assoc(connections, ZelkNode_remove_nil_context_from_expr(env, sym)) != nullptr) {
        log_formula(env, 3, "Zelk_Refinement_compute_symb_table", "Skipped lhs connection symbol %N\n", sym);
        continue;
      }
      if (SymbTable_is_symbol_var(source, sym)) {
        SymbType_ptr type = SymbTable_get_var_type(source, sym);
        // The constants of the type are declared before the variable that uses them.
        declare_enum_values(env, source, layer, type);
        // The new table gets its own copy of the type, so the two tables do not share it.
        SymbType_ptr t = SymbType_copy(type);
        if (SymbTable_is_symbol_state_var(source, sym)) SymbLayer_declare_state_var(layer, sym, t);
        else if (SymbTable_is_symbol_frozen_var(source, sym)) SymbLayer_declare_frozen_var(layer, sym, t);
        else if (SymbTable_is_symbol_input_var(source, sym)) SymbLayer_declare_input_var(layer, sym, t);
        else symbol_not_handled(env, sym);
      } else if (SymbTable_is_symbol_constant(source, sym)) {
        // The constant may already be there through the type of a variable that came earlier in
        // the walk, hence the question to the layer.
        if (SymbLayer_can_declare_constant(layer, sym)) SymbLayer_declare_constant(layer, sym);
      } else if (SymbTable_is_symbol_variable_array(source, sym)) {
        SymbLayer_declare_variable_array(layer, sym, SymbType_copy(SymbTable_get_variable_array_type(source, sym)));
      } else if (SymbTable_is_symbol_array_define(source, sym)) {
        Flatten_remove_symbol_info(env, sym);
        SymbLayer_declare_array_define(layer, sym, nullptr, SymbTable_get_array_define_flatten_body(source, sym));
      } else if (SymbTable_is_symbol_define(source, sym)) {
        // Flattening results recorded for this symbol are dropped before it is declared again, as
        // its body in the new table can differ from the one they were computed from.
        Flatten_remove_symbol_info(env, sym);
        node_ptr body = ZelkNode_remove_nil_context_from_expr(env, SymbTable_get_define_flatten_body(source, sym));
        // The body is rewritten by the connections, as the ports on their left sides do not exist
        // in the new table. With a connection a.x := y, a define with the body a.x + 1 is declared
        // as y + 1.
        SymbLayer_declare_define(layer, sym, nullptr, ZelkComponent_apply_connection(component, body));
      } else if (SymbTable_is_symbol_parameter(source, sym)) {
        SymbLayer_declare_parameter(layer, sym, SymbTable_get_actual_parameter_context(source, sym),
                                    SymbTable_get_actual_parameter(source, sym));
      } else if (SymbTable_is_symbol_function(source, sym)) {
        SymbLayer_declare_function(layer, sym, SymbTable_get_function_context(source, sym),
                                   SymbType_copy(SymbTable_get_function_type(source, sym)));
      } else {
        // A kind of symbol without a branch above stops the copy with an error, so no symbol is
        // dropped silently except the connected ports.
        symbol_not_handled(env, sym);
      }
    }
  }
  return copy;
}
