// The quantifier-elimination front: options, package start and stop, the
// variable and formula walks shared by the engines, engine dispatch and the
// abstract-problem writer.
#include "kavri/core/qe/qe.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavri/core/aprob/ParserAprob.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/qeAprobWalkers.h"
#include "kavri/core/qe/structural/structural.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// These four names are the keys under which Qe_init registers the walkers and Qe_quit looks them
// up again, so both sides must use the same constant or a walker stays behind in its master.
const char* const kChecker = "APROB Checker";
const char* const kPrinter = "APROB Printer";
const char* const kNormalizer = "APROB Normalizer";
const char* const kFlattener = "APROB Flattener";

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

/* ----------------------------------------------------------- options */

const Opts_EnumRec kEngineValues[] = {{"trux", QE_ENGINE_TRUX}, {"hybrid", QE_ENGINE_HYBRID},
                                      {"structural", QE_ENGINE_STRUCTURAL}};
// A core is one of the two engines that do the elimination themselves; the structural engine is
// not offered as its own core.
const Opts_EnumRec kCoreValues[] = {{"trux", QE_CORE_TRUX}, {"hybrid", QE_CORE_HYBRID}};

// One row of a registration table: the option's full name and the value it has until the user sets
// it.
struct BoolOpt {
  const char* name;
  bool def;
};

// Qe_Hybrid_get_opts reads these rows by index, 0 for partitioning, 1 for dagostino and 2 for the
// threshold switch. A row inserted or moved here shifts the flags there without any compile error.
const BoolOpt kHybridBools1[] = {{"qe.hybrid.partitioning_enabled", false},
                                 {"qe.hybrid.dagostino_enabled", false},
                                 {"qe.hybrid.threshold_enabled", false}};
const char* const kHybridThreshold = "qe.hybrid.threshold_value";
const char* const kHybridBackjumping = "qe.hybrid.backjumping_enabled";
// Read by index in Qe_Structural_get_opts, like kStructBools2 below, so the row order is part of
// the contract. The options are split in two tables because the integer inlining_value is
// registered between them.
const BoolOpt kStructBools1[] = {{"qe.structural.low_level_enabled", true},
                                 {"qe.structural.analyze_conjuncts_enabled", false},
                                 {"qe.structural.preassert_conjuncts_enabled", false},
                                 {"qe.structural.incrementality_enabled", false},
                                 {"qe.structural.inlining_enabled", false}};
const char* const kStructInlineValue = "qe.structural.inlining_value";
const BoolOpt kStructBools2[] = {{"qe.structural.genbdds_enabled", false},
                                 {"qe.structural.varsampling_enabled", false},
                                 {"qe.structural.dnf_enabled", false},
                                 {"qe.structural.dagostino_enabled", false},
                                 {"qe.structural.assert_conjuncts_enabled", false}};

void register_options(OptsHandler_ptr opts)
{
  // The count passed with the value table has to follow its length: 3 for kEngineValues here, 2
  // for kCoreValues below. A value added to a table without raising the count would not be
  // offered.
  OptsHandler_register_enum_option(opts, "qe.engine", "hybrid", kEngineValues, 3, true);
  qe_trux_init_opts(opts);
  // A failed registration skips the rest of its group.
  [&] {
    for (const BoolOpt& o : kHybridBools1)
      if (!OptsHandler_register_bool_option(opts, o.name, o.def, true)) return;
    if (!OptsHandler_register_int_option(opts, kHybridThreshold, 300, true)) return;
    OptsHandler_register_bool_option(opts, kHybridBackjumping, false, true);
  }();
  // The groups fail independently, each in its own lambda: a refused hybrid option does not stop
  // the structural ones. If inlining_value is refused, for example, the five options of
  // kStructBools2 are not registered, while core_engine and kStructBools1 remain.
  [&] {
    if (!OptsHandler_register_enum_option(opts, "qe.structural.core_engine", "hybrid", kCoreValues, 2, true)) return;
    for (const BoolOpt& o : kStructBools1)
      if (!OptsHandler_register_bool_option(opts, o.name, o.def, true)) return;
    if (!OptsHandler_register_int_option(opts, kStructInlineValue, 0, true)) return;
    for (const BoolOpt& o : kStructBools2)
      if (!OptsHandler_register_bool_option(opts, o.name, o.def, true)) return;
  }();
}

// Walks the same tables as register_options, so a new table row is covered in both places, but an
// option registered by a single call needs its own line here.
void unregister_options(OptsHandler_ptr opts)
{
  OptsHandler_unregister_option(opts, "qe.engine");
  qe_trux_quit_opts(opts);
  for (const BoolOpt& o : kHybridBools1) OptsHandler_unregister_option(opts, o.name);
  OptsHandler_unregister_option(opts, kHybridThreshold);
  OptsHandler_unregister_option(opts, kHybridBackjumping);
  OptsHandler_unregister_option(opts, "qe.structural.core_engine");
  for (const BoolOpt& o : kStructBools1) OptsHandler_unregister_option(opts, o.name);
  OptsHandler_unregister_option(opts, kStructInlineValue);
  for (const BoolOpt& o : kStructBools2) OptsHandler_unregister_option(opts, o.name);
}

bool B(OptsHandler_ptr opts, const char* name) { return OptsHandler_get_bool_option_value(opts, name); }

/* ------------------------------------------------------ registration */

void register_walker(TarvoEnv_ptr env, const char* key, NodeWalker_ptr walker)
{
  // Takes ownership of the walker. With no master under the key, or with a walker of the same name
  // already there, the new one is destroyed, so a caller must not touch it afterwards and a second
  // Qe_init adds no duplicate.
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr || MasterNodeWalker_get_walker(master, NodeWalker_get_name(walker)) != nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  MasterNodeWalker_register_walker(master, walker);
}

void unregister_walker(MasterNodeWalker_ptr master, const char* name)
{
  if (master == nullptr) return;
  // Unregistering hands the walker back instead of destroying it, so it is destroyed here. A name
  // that was not registered gives null and nothing happens.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

/* ------------------------------------------------------------ walks */

bool is_constant_leaf(int type)
{
  // The walks test for these kinds before they treat a node as an operator. A literal kind missing
  // here would be descended into by visit and would end in an internal error in quantifier_free
  // and qe_leaf_is_variable.
  switch (type) {
    case FALSEEXP:
    case TRUEEXP:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      return true;
    default:
      return false;
  }
}

// Visits the variable leaves of e left to right. Returns false on a node
// that must not be descended into and is no variable.
void visit(TarvoEnv_ptr env, node_ptr e, QeVisitFun fun, void* data)
{
  // Null children are normal: a one-operand operator has no cdr and a list ends in null, so the
  // recursion below need not test for them.
  if (e == nullptr) return;
  switch (node_get_type(e)) {
    // These nodes are handed over whole and not entered. For x@0 < y the callback gets x@0 and y,
    // not the x inside x@0, which would be a different variable.
    case ATTIME:
    case ARRAY:
    case NEXT:
    case SMALLINIT:
    case BIT:
      fun(data, e);
      return;
    case ATOM:
    case DOT:
      // An atom that is no variable, such as a symbolic constant, is passed over silently; it is
      // not an error.
      if (SymbTable_is_symbol_var(st_of(env), e)) fun(data, e);
      return;
    case FAILURE:
    case BDD_LEAF:
    case TWODOTS:
      return;
    default:
      if (is_constant_leaf(node_get_type(e))) return;
      // A leaf of any other kind is no part of a formula.
      if (car(e) == nullptr && cdr(e) == nullptr) qe_leaf_is_variable(env, e);
      // Connectives, relations, arithmetic, lists and EXISTS all come through here. The variable
      // list of an EXISTS is therefore visited like its body, and bound variables are reported
      // too; free_vars is the walk that leaves them out.
      visit(env, car(e), fun, data);
      visit(env, cdr(e), fun, data);
  }
}

// The callback data is the address of the set handle, not the handle itself, because adding a
// member returns the handle to use from then on.
void add_to_set(void* data, node_ptr leaf)
{
  auto set = (Set_t*)data;
  *set = Set_AddMember(*set, leaf);
}

// The caller owns the returned set and releases it. Variables bound by a quantifier inside e are
// members as well.
Set_t variables_of(TarvoEnv_ptr env, node_ptr e)
{
  Set_t s = Set_MakeEmpty();
  visit(env, e, add_to_set, &s);
  return s;
}

// Works at the level of formulas: connectives recurse, and the operands of a predicate, which are
// terms, go to variables_of. For EXISTS x . (x < y & a) the body yields x, y and a, the bound list
// yields x, and y and a are added to *acc.
void free_vars(TarvoEnv_ptr env, node_ptr f, Set_t* acc)
{
  if (f == nullptr) return;
  // Used for terms, where free_vars itself would stop with an internal error at the first sum or
  // number.
  auto add_all = [&](node_ptr e) {
    Set_t v = variables_of(env, e);
    *acc = Set_Union(*acc, v);
    Set_ReleaseSet(v);
  };
  switch (node_get_type(f)) {
    case ARRAY:
    case NEXT:
    case DOT:
    case BIT:
    // A timed leaf is a variable too: without it the all-SMT elimination
    // of a timed formula, EXISTS x@0 . (x@0 < y@0 & a@0), stopped as an
    // impossible case (test QeTrux.AllSmtOverTimedVariables).
    case ATTIME:
      *acc = Set_AddMember(*acc, f);
      return;
    case ATOM:
      if (SymbTable_is_symbol_var(st_of(env), f)) *acc = Set_AddMember(*acc, f);
      return;
    case FALSEEXP:
    case TRUEEXP:
      return;
    case IMPLIES:
    case IFF:
    case OR:
    case XOR:
    case XNOR:
    case AND:
      free_vars(env, car(f), acc);
      free_vars(env, cdr(f), acc);
      return;
    case NOT:
      free_vars(env, car(f), acc);
      return;
    case EQDEF:
    case EQUAL:
    case NOTEQUAL:
      // An equality may join two formulas, which can hold quantifiers, or two terms. The left
      // operand alone decides, since both sides have the same kind in a well-typed equality.
      if (qe_is_formula(env, car(f))) {
        free_vars(env, car(f), acc);
        free_vars(env, cdr(f), acc);
      } else {
        add_all(car(f));
        add_all(cdr(f));
      }
      return;
    case LT:
    case GT:
    case LE:
    case GE:
      add_all(car(f));
      add_all(cdr(f));
      return;
    case SETIN:
    case CAST_BOOL:
      add_all(car(f));
      return;
    case CASE:
    case IFTHENELSE:
      // A case is a chain: car holds the pair of condition and value, cdr the next CASE or the
      // default. With a : p; b : q and default r, the first turn collects a and p, the second b, q
      // and r, and the loop ends at r because it is no CASE.
      for (node_ptr c = f; c != nullptr && (node_get_type(c) == CASE || node_get_type(c) == IFTHENELSE);
           c = cdr(c)) {
        free_vars(env, car(car(c)), acc);
        free_vars(env, cdr(car(c)), acc);
        // Another CASE is left to the next turn of the loop. A FAILURE default holds no variable
        // and would be an unexpected type for free_vars, so it is skipped.
        if (cdr(c) != nullptr && node_get_type(cdr(c)) != CASE && node_get_type(cdr(c)) != IFTHENELSE &&
            node_get_type(cdr(c)) != FAILURE)
          free_vars(env, cdr(c), acc);
      }
      return;
    case EXISTS: {
      // The body gets a set of its own because the bound variables may be removed only from what
      // the body added. In x < z & EXISTS x . x < y the set *acc already holds the free x;
      // subtracting from *acc directly would lose it.
      Set_t body = Set_MakeEmpty();
      free_vars(env, cdr(f), &body);
      Set_t bound = variables_of(env, car(f));
      body = Set_Difference(body, bound);
      Set_ReleaseSet(bound);
      *acc = Set_Union(*acc, body);
      Set_ReleaseSet(body);
      return;
    }
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "qe_get_free_variables: unexpected node type %d", node_get_type(f));
  }
}

// Stops at the first EXISTS. An absent child counts as quantifier free, so list ends and missing
// operands do not change the answer.
bool quantifier_free(TarvoEnv_ptr env, node_ptr f)
{
  if (f == nullptr) return true;
  switch (node_get_type(f)) {
    case EXISTS:
      return false;
    case SUBST_MARK:
    case NOT:
    case NEXT:
    case SMALLINIT:
    case ATTIME:
      return quantifier_free(env, car(f));
    case AND:
    case OR:
    case IMPLIES:
    case IFF:
    case XOR:
    case XNOR:
    case CASE:
    case IFTHENELSE:
    case COLON:
      return quantifier_free(env, car(f)) && quantifier_free(env, cdr(f));
    case EQDEF:
    case EQUAL:
    case NOTEQUAL:
      // An equality between terms is an atom.
      if (!qe_is_formula(env, car(f))) return true;
      // Reached when the equality joins two formulas: each side may hide a quantifier, so both are
      // searched.
      return quantifier_free(env, car(f)) && quantifier_free(env, cdr(f));
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case CAST_BOOL:
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
    case FAILURE:
    case BDD_LEAF:
      return true;
    default:
      if (is_constant_leaf(node_get_type(f))) return true;
      ErrorMgr_internal_error(ErrorMgr_of(env), "qe_is_quantifier_free_formula: unexpected node type %d",
                              node_get_type(f));
  }
}

// Writes the formula as the next numbered problem file. It is a silent no-op when the directory
// option is not registered or the file cannot be opened, so elimination does not depend on the
// dump.
void open_and_write(TarvoEnv_ptr env, node_ptr formula)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!OptsHandler_is_option_registered(opts, "qe.output_dir")) return;
  const char* dir = OptsHandler_get_string_option_value(opts, "qe.output_dir");
  if (dir == nullptr) dir = "";
  // The counter is stored in the environment as the pointer value itself, with no memory behind
  // it, hence the casts through intptr_t here and at the end.
  const int idx = (int)(intptr_t)TarvoEnv_get_value(env, QE_OUTPUT_IDX);
  char* path = nullptr;
  // An index of 7 gives qe007.aprob; from 1000 on the name simply grows a digit. An existing file
  // of that name is overwritten, which can happen because Qe_init starts the count at 1 again.
  if (asprintf(&path, "%s/qe%03d.aprob", dir, idx) < 0) return;
  FILE* out = fopen(path, "w");
  free(path);
  if (out == nullptr) return;
  qe_write_aprob_file(env, formula, out);
  fclose(out);
  // Advanced only after a file was written, so a failed open does not leave a gap in the
  // numbering.
  TarvoEnv_set_or_replace_value(env, QE_OUTPUT_IDX, (void*)(intptr_t)(idx + 1));
}

}  // namespace

/* --------------------------------------------------------- package */

void Qe_init(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) Logger_log(Logger_of(env), "Initializing the QE package...\n");
  // The type checker is reached through the symbol table, so it can be extended only when there is
  // one. Its master is no environment value, which is why register_walker is not used here.
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) {
    auto checker = (MasterNodeWalker_ptr)SymbTable_get_type_checker(st_of(env));
    if (MasterNodeWalker_get_walker(checker, kChecker) == nullptr)
      MasterNodeWalker_register_walker(checker, CheckerAprob_create(env, kChecker));
  }
  if (TarvoEnv_has_value(env, ENV_DD_MGR))
    register_walker(env, ENV_WFF_PRINTER, PrinterAprob_create((DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR), kPrinter));
  register_walker(env, ENV_NODE_NORMALIZER, NormalizerAprob_create(env, kNormalizer));
  if (TarvoEnv_has_value(env, ENV_FLATTENER)) register_walker(env, ENV_FLATTENER, FlattenerAprob_create(env, kFlattener));
  qe_trux_init_benchmark(env);
  register_options(opts);
  // Set before any formula is written: open_and_write reads this value, and 1 makes the first file
  // qe001.aprob.
  TarvoEnv_set_or_replace_value(env, QE_OUTPUT_IDX, (void*)(intptr_t)1);
  // The layer may exist already, since Qe_quit leaves it in the table. Putting it in the class is
  // what lets qe_get_layer_names and qe_commit_language find it.
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) {
    SymbTable_ptr st = st_of(env);
    if (SymbTable_get_layer(st, QE_LAYER_NAME) == nullptr) SymbTable_create_layer(st, QE_LAYER_NAME, SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, QE_LAYER_NAME, QE_LAYER_CLASS);
  }
}

void Qe_quit(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) Logger_log(Logger_of(env), "Quitting the QE package...\n");
  TarvoEnv_remove_value(env, QE_OUTPUT_IDX);
  // The normal forms refer to shared nodes, which a reset renews.
  clear_assoc(TarvoEnv_get_handled_hash_ptr(env, STRUCTURAL_NNF_HASH));
  unregister_options(opts);
  qe_trux_quit_benchmark(env);
  // The walkers are taken out in the reverse order of Qe_init, and each is destroyed as it leaves
  // its master.
  if (TarvoEnv_has_value(env, ENV_FLATTENER))
    unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER), kFlattener);
  unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), kNormalizer);
  unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), kPrinter);
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE))
    unregister_walker((MasterNodeWalker_ptr)SymbTable_get_type_checker(st_of(env)), kChecker);
}

QeTruxOptions Qe_Trux_get_default(TarvoEnv_ptr) { return QeTruxOptions{QE_TRUX_ALLSMT, false, false, false}; }
// These have to agree with the defaults in register_options, for instance 300 for the threshold.
// The order is partitioning, dagostino, threshold switch, threshold value, backjumping.
QeHybridOptions Qe_Hybrid_get_default(TarvoEnv_ptr) { return QeHybridOptions{false, false, false, 300, false}; }

QeStructuralOptions Qe_Structural_get_default(TarvoEnv_ptr env)
{
  // Value initialisation clears every field, so only the settings that differ from false or 0 are
  // assigned: low_level is true and the core is hybrid, as in register_options.
  QeStructuralOptions o{};
  o.core_engine = QE_CORE_HYBRID;
  o.hybrid = Qe_Hybrid_get_default(env);
  o.trux = Qe_Trux_get_default(env);
  o.low_level = true;
  return o;
}

QeOptions Qe_get_default(TarvoEnv_ptr env)
{
  return QeOptions{QE_ENGINE_HYBRID, Qe_Trux_get_default(env), Qe_Hybrid_get_default(env),
                   Qe_Structural_get_default(env)};
}

QeTruxOptions Qe_Trux_get_opts(OptsHandler_ptr opts)
{
  return QeTruxOptions{(QeTruxEngine)OptsHandler_get_enum_option_value(opts, "qe.trux.engine"),
                       B(opts, "qe.trux.toplevel_propagation_enabled"), B(opts, "qe.trux.boolean_simplifications_enabled"),
                       B(opts, "qe.trux.remove_redundant_constraints_enabled")};
}

QeHybridOptions Qe_Hybrid_get_opts(OptsHandler_ptr opts)
{
  // Filled by position: the arguments must keep the order of the fields of QeHybridOptions, and
  // several neighbours are plain bools, so a swap would compile.
  return QeHybridOptions{B(opts, kHybridBools1[0].name), B(opts, kHybridBools1[1].name), B(opts, kHybridBools1[2].name),
                         OptsHandler_get_int_option_value(opts, kHybridThreshold), B(opts, kHybridBackjumping)};
}

QeStructuralOptions Qe_Structural_get_opts(OptsHandler_ptr opts)
{
  QeStructuralOptions o{};
  o.core_engine = (QeStructuralCore)OptsHandler_get_enum_option_value(opts, "qe.structural.core_engine");
  // The structural engine takes its core settings from the options of the standalone engines.
  // Changing a qe.hybrid or qe.trux option therefore changes structural runs with that core as
  // well.
  o.hybrid = Qe_Hybrid_get_opts(opts);
  o.trux = Qe_Trux_get_opts(opts);
  // The indices follow the row order of kStructBools1 and kStructBools2; keep them in step with
  // the tables.
  o.low_level = B(opts, kStructBools1[0].name);
  o.analyze_conjuncts = B(opts, kStructBools1[1].name);
  o.preassert_conjuncts = B(opts, kStructBools1[2].name);
  o.incremental = B(opts, kStructBools1[3].name);
  o.inline_ = B(opts, kStructBools1[4].name);
  o.inline_num = OptsHandler_get_int_option_value(opts, kStructInlineValue);
  o.generate_bdds = B(opts, kStructBools2[0].name);
  o.variable_sampling = B(opts, kStructBools2[1].name);
  o.dnf = B(opts, kStructBools2[2].name);
  o.dagostino = B(opts, kStructBools2[3].name);
  o.assert_conjuncts = B(opts, kStructBools2[4].name);
  return o;
}

QeOptions Qe_get_opts(OptsHandler_ptr opts)
{
  return QeOptions{(QeEngine)OptsHandler_get_enum_option_value(opts, "qe.engine"), Qe_Trux_get_opts(opts),
                   Qe_Hybrid_get_opts(opts), Qe_Structural_get_opts(opts)};
}

void Qe_Structural_read_opts(QeStructuralOptions* o, const char* text)
{
  // A setting is on exactly when its capital letter occurs in the text, in any position. Null or
  // empty text turns these settings off and selects the trux core. For "AEH" the result is
  // conjunct analysis, the hybrid core and the LW trux engine with propagation and
  // simplifications.
  auto has = [&](char c) { return text != nullptr && strchr(text, c) != nullptr; };
  o->analyze_conjuncts = has('A');
  o->preassert_conjuncts = has('P');
  o->incremental = has('I');
  o->inline_ = has('L');
  o->generate_bdds = has('B');
  // No letter selects variable sampling: the text always turns it off.
  o->variable_sampling = false;
  o->dnf = has('D');
  o->dagostino = has('G');
  o->assert_conjuncts = has('C');
  o->core_engine = has('H') ? QE_CORE_HYBRID : QE_CORE_TRUX;
  // One letter drives three settings: E selects the LW engine together with toplevel propagation
  // and boolean simplifications; without it the all-SMT engine runs with both off.
  o->trux.engine = has('E') ? QE_TRUX_LW : QE_TRUX_ALLSMT;
  o->trux.toplevel_propagation = has('E');
  o->trux.boolean_simplifications = has('E');
  o->trux.remove_redundant_constraints = false;
  // Only these two hybrid flags are set from the text. The threshold value, partitioning and the
  // hybrid dagostino flag keep what the caller put in the struct, as do low_level and inline_num.
  o->hybrid.threshold_enabled = has('T');
  o->hybrid.backjumping = has('J');
}

/* -------------------------------------------------------- dispatch */

node_ptr Qe_quantifier_elimination(TarvoEnv_ptr env, node_ptr formula, QeOptions opts)
{
  switch (opts.engine) {
    case QE_ENGINE_HYBRID: {
      // The engine reports a formula it refuses as an error that unwinds
      // through here: the set goes on that path too.
      struct Keep {
        Set_t set;
        ~Keep() { Set_ReleaseSet(set); }
      } keep{qe_get_free_variables(env, formula)};
      // The kept set was taken from the whole formula, before the quantifier is stripped. For
      // EXISTS x . x < y it is y alone; taken from the body it would contain x too, and nothing
      // would be eliminated. Just the outermost EXISTS is removed here.
      node_ptr body = node_get_type(formula) == EXISTS ? cdr(formula) : formula;
      auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
      bdd_handle b = Qe_Hybrid_allsmt(opts.hybrid, env, keep.set, body);
      // The expression has to be built while the BDD is still referenced; afterwards the handle is
      // given back to the manager of the same encoder.
      node_ptr r = BddEnc_bdd_to_expr(enc, b);
      bdd_free(BddEnc_get_dd_manager(enc), b);
      return r;
    }
    case QE_ENGINE_TRUX:
      return Qe_Trux_quantifier_elimination(opts.trux, env, formula);
    case QE_ENGINE_STRUCTURAL:
      return Qe_Structural_quantifier_elimination(env, formula, opts.structural);
  }
  // Reached when the engine holds a value outside the enumeration, which the casts from option
  // values do not rule out.
  ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
}

bdd_handle Qe_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula, QeOptions opts)
{
  // The caller names the variables to keep, so the formula goes to the engine as it is, with no
  // outer EXISTS stripped as in Qe_quantifier_elimination.
  switch (opts.engine) {
    case QE_ENGINE_HYBRID: return Qe_Hybrid_allsmt(opts.hybrid, env, keep, formula);
    case QE_ENGINE_TRUX: return Qe_Trux_allsmt(opts.trux, env, keep, formula);
    case QE_ENGINE_STRUCTURAL: return Qe_Structural_allsmt(env, keep, formula, opts.structural);
  }
  ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
}

/* ------------------------------------------------ variables, formulas */

bool qe_leaf_is_variable(TarvoEnv_ptr env, node_ptr leaf)
{
  // Meant for leaves: an operator node is neither a variable nor a literal and ends in the
  // internal error below.
  switch (node_get_type(leaf)) {
    case ATTIME:
    case ARRAY:
    case NEXT:
    case SMALLINIT:
    case BIT:
      return true;
    case ATOM:
    case DOT:
      return SymbTable_is_symbol_var(st_of(env), leaf);
    default:
      if (is_constant_leaf(node_get_type(leaf))) return false;
      // The node is printed first because the internal error that follows does not say which node
      // caused it.
      StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                             "[leaf_is_variable] unhandled node %N (type: %d)\n", leaf, node_get_type(leaf));
      ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  }
}

Set_t qe_get_variables(TarvoEnv_ptr env, node_ptr expr) { return variables_of(env, expr); }

void qe_visit_variables(TarvoEnv_ptr env, node_ptr expr, QeVisitFun fun, void* user_data)
{
  visit(env, expr, fun, user_data);
}

Set_t qe_get_free_variables(TarvoEnv_ptr env, node_ptr formula)
{
  // The caller releases the returned set. In contrast to qe_get_variables, variables bound by an
  // EXISTS are left out unless they also occur free.
  Set_t acc = Set_MakeEmpty();
  free_vars(env, formula, &acc);
  return acc;
}

bool qe_is_formula(TarvoEnv_ptr env, node_ptr e)
{
  // Decides by the top of the expression whether it is boolean, without checking that its operands
  // are well formed. Null, numbers and arithmetic give false.
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case ATTIME:
    case NEXT:
    case SMALLINIT:
      // Time and next do not change the type, so the wrapped expression is asked: next(x) is a
      // formula exactly when x is.
      return qe_is_formula(env, car(e));
    case EQDEF:
    case FALSEEXP:
    case TRUEEXP:
    case AND:
    case OR:
    case XOR:
    case XNOR:
    case IMPLIES:
    case IFF:
    case NOT:
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case CAST_BOOL:
    case EXISTS:
    case BDD_LEAF:
      return true;
    case CASE:
    case IFTHENELSE:
      // The value of the first branch stands for the whole case, as all branches of a well-typed
      // case agree. car(car(e)) would be the condition, which is boolean in any case and tells
      // nothing.
      return qe_is_formula(env, cdr(car(e)));
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT: {
      SymbTable_ptr st = st_of(env);
      if (SymbTable_is_symbol_var(st, e)) return SymbTable_is_symbol_bool_var(st, e);
      // A define has no type of its own to ask for, so its flattened body is examined. A name that
      // is neither variable nor define, such as a symbolic constant, is no formula.
      if (SymbTable_is_symbol_define(st, e)) return qe_is_formula(env, SymbTable_get_define_flatten_body(st, e));
      return false;
    }
    default:
      return false;
  }
}

bool qe_is_quantifier_free_formula(TarvoEnv_ptr env, node_ptr formula) { return quantifier_free(env, formula); }

array_t* qe_get_layer_names(TarvoEnv_ptr env) { return SymbTable_get_class_layer_names(st_of(env), QE_LAYER_CLASS); }

void qe_commit_language(TarvoEnv_ptr env, BaseEnc_ptr enc)
{
  array_t* names = qe_get_layer_names(env);
  if (names == nullptr) return;
  for (int i = 0; i < array_count(names); ++i) {
    const char* name = array_fetch(const char*, names, i);
    // Layers the encoder already holds are skipped, so the function can be called again after new
    // layers have joined the class.
    if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
  }
}

/* --------------------------------------------- abstract-problem files */

void qe_write_aprob_file(TarvoEnv_ptr env, node_ptr formula, FILE* out)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  SymbTable_ptr st = st_of(env);
  // Bound variables get a declaration like free ones, because the walk enters the EXISTS lists;
  // the written formula refers to both. For real x and y the output has the lines VAR x : real;
  // and VAR y : real; in set order, then a blank line, ABSTRACT and the formula.
  Set_t vars = variables_of(env, formula);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (node_get_type(v) == NEXT) continue;
    fprintf(out, "VAR ");
    print_node(printer, out, v);
    fprintf(out, " : ");
    SymbType_ptr t = SymbTable_is_symbol_var(st, v) ? SymbTable_get_var_type(st, v) : nullptr;
    if (t != nullptr) SymbType_print(t, printer, out);
    fprintf(out, ";\n");
  }
  Set_ReleaseSet(vars);
  fprintf(out, "\nABSTRACT\n");
  print_node(printer, out, formula);
  fprintf(out, ";");
}

void qe_output_qformula(TarvoEnv_ptr env, node_ptr formula) { open_and_write(env, formula); }

node_ptr qe_allsmt_to_qformula(TarvoEnv_ptr env, Set_t keep, node_ptr formula)
{
  Set_t vars = variables_of(env, formula);
  // What is not kept is to be eliminated: with variables x, y, a and kept y and a, the result is
  // EXISTS x . formula. The handle returned here replaces vars and is the one released below; the
  // kept set stays with the caller.
  vars = Set_Difference(vars, keep);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = nullptr;
  // Listed in reverse set order: each member is put in front.
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr v = MasterNormalizer_normalize_node(norm, (node_ptr)Set_GetMember(vars, it));
    list = NodeMgr_find_node(nodes, CONS, v, list);
  }
  Set_ReleaseSet(vars);
  // If every variable is kept the list is null, and the formula is still wrapped in an EXISTS, one
  // that binds nothing.
  return NodeMgr_find_node(nodes, EXISTS, list, formula);
}

void qe_output_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula)
{
  open_and_write(env, qe_allsmt_to_qformula(env, keep, formula));
}

void Qe_error(TarvoEnv_ptr env, const char* fmt, ...)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Pending normal output is flushed first, so that it appears before the message when both
  // streams end in the same place.
  fflush(StreamMgr_get_output_stream(streams));
  va_list args;
  va_start(args, fmt);
  vfprintf(StreamMgr_get_error_stream(streams), fmt, args);
  va_end(args);
  ErrorMgr_tarvo_exit(errors, 1);
}

// Gives the error exit without printing anything, for a caller whose failure has been reported
// already.
void Qe_pass_on_error(TarvoEnv_ptr env) { ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1); }

void Qe_Trux_print_benchmark(TarvoEnv_ptr env, FILE* out) { Qe_utils_print_mtimer(env, QE_TRUX_MTIMER_CUBES, out); }

/* -------------------------------------------------- reading a problem */

node_ptr Qe_go(TarvoEnv_ptr env, const char* file, QeOptions opts)
{
  // Bad input, from an unreadable file to an ill-typed formula, prints a message and returns null.
  // A failure inside an engine takes the error exit instead, so null does not stand for that case.
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // 1. The file.
  node_ptr problem = nullptr;
  FILE* in = file != nullptr ? fopen(file, "r") : nullptr;
  // Starts as a failure, so a null name or a file that cannot be opened falls into the same
  // message as a syntax error.
  int parsed = 1;
  if (in != nullptr) {
    // The parser may unwind with an error; caught here, it still lets the file be closed and
    // becomes an ordinary parse failure.
    const bool ok = ErrorMgr_protect(errors, [&] { parsed = ParserAprob_parse_from_file(env, &problem, in); });
    fclose(in);
    if (!ok) parsed = 1;
  }
  if (parsed != 0 || problem == nullptr) {
    StreamMgr_print_error(streams, "Cannot parse file.\n");
    return nullptr;
  }
  // 2. The declarations, into "qe_layer".
  SymbTable_ptr st = st_of(env);
  SymbLayer_ptr layer = SymbTable_get_layer(st, QE_LAYER_NAME);
  // Needed when Qe_init ran without a symbol table and so could not make the layer.
  if (layer == nullptr) {
    layer = SymbTable_create_layer(st, QE_LAYER_NAME, SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, QE_LAYER_NAME, QE_LAYER_CLASS);
  }
  // The declarations come before the formula is flattened in step 4, which has to find its names
  // in the symbol table. The outer loop runs over the VAR sections, the inner one over the
  // declarations of a section, each a pair of name and type.
  for (node_ptr sections = aprob_get_vars(problem); sections != nullptr; sections = cdr(sections)) {
    for (node_ptr decls = car(car(sections)); decls != nullptr; decls = cdr(decls)) {
      node_ptr decl = car(decls);
      node_ptr name = CompileFlatten_concat_contexts(env, nullptr, car(decl));
      // A variable already declared (by the model or an earlier problem
      // file) is taken as it is: declared again, the second problem of
      // AprobReader.QuantifierEliminationOfProblemFiles (VAR x : real; ...
      // after a first one over x) ended the process.
      if (SymbTable_is_symbol_declared(st, name)) continue;
      SymbType_ptr type = Compile_InstantiateType(st, layer, name, cdr(decl), nullptr);
      Compile_DeclareVariable(st, layer, name, type, nullptr, 0);
    }
  }
  // 3. Predicates and mirrors have no meaning here.
  if (aprob_get_preds(problem) != nullptr) {
    StreamMgr_print_error(streams, "Cannot declare predicates.\n");
    return nullptr;
  }
  if (aprob_get_mirrors(problem) != nullptr) {
    StreamMgr_print_error(streams, "Cannot declare mirrors.\n");
    return nullptr;
  }
  // 4. The formula.
  node_ptr formula = nullptr;
  bool well_formed = ErrorMgr_protect(errors, [&] {
    // Defines are expanded before normalising, so the engines and the type check see the bodies
    // and not the names of defines.
    formula = Compile_FlattenSexpExpandDefine(st, aprob_get_problem(problem), nullptr);
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    formula = MasterNormalizer_normalize_node(norm, formula);
  });
  if (well_formed && formula != nullptr) {
    well_formed = TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), formula, nullptr);
  }
  if (!well_formed || formula == nullptr) {
    StreamMgr_print_error(streams, "Invalid formula.\n");
    return nullptr;
  }
  // 5. The engines: no encoding when none of them decides by BDDs.
  if (opts.engine != QE_ENGINE_HYBRID && opts.structural.core_engine != QE_CORE_HYBRID) {
    // Called without protection because nothing has been built yet that would have to be taken
    // down if the engine fails.
    return Qe_quantifier_elimination(env, formula, opts);
  }
  OptsHandler_ptr handler = OptsHandler_of(env);
  // Encodings that exist already (a model is loaded) stay; those made here
  // are destroyed again. Made and destroyed every time, a run over a loaded
  // model took its BDD encoding with it (test
  // AprobReader.QuantifierEliminationOfProblemFiles, the Boolean problem
  // exists b : ((a & b) | (!a & !b & a))).
  const bool made = !TarvoEnv_has_value(env, ENV_BDD_ENCODER);
  if (made) {
    OptsHandler_set_option_value(handler, "bdd_static_order_heuristics", "none");
    // The boolean encoding comes first, since the BDD encoding is a client of it, as the lookup
    // through BoolEncClient_get_bool_enc below shows.
    Enc_init_bool_encoding(env);
    Enc_init_bdd_encoding(env, get_input_order_file(handler));
  }
  auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  BaseEnc_ptr boolean = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)));
  // The layer is committed to the boolean encoding and then to the BDD encoding built on it. With
  // encodings that were there before, an earlier problem may have committed it, hence both tests.
  if (!BaseEnc_layer_occurs(boolean, QE_LAYER_NAME)) BaseEnc_commit_layer(boolean, QE_LAYER_NAME);
  if (!BaseEnc_layer_occurs(BASE_ENC(bdd), QE_LAYER_NAME)) BaseEnc_commit_layer(BASE_ENC(bdd), QE_LAYER_NAME);
  node_ptr result = nullptr;
  // The error is caught so that encodings made here are destroyed on failure too; the exit below
  // then passes it on.
  const bool ok = ErrorMgr_protect(errors, [&] { result = Qe_quantifier_elimination(env, formula, opts); });
  // The result is an expression and not a BDD, so it can outlive the encodings it was computed
  // with.
  if (made) Enc_quit_encodings(env);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return result;
}
