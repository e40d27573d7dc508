// Encoder stacks, solver queries and property helpers of the hybrid front
// end (see the header).
#include "dravin/core/utils/dravinEncUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravin/core/utils/DravinPrinterRAHD.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "smt/api/parvend.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds and tears down the Boolean, BDD and SMT encoders, asks the solver for cores and
// assertions, and writes formulas and models out as SMT-LIB, flattened text or RAHD input. The
// encoders form a stack, Boolean at the bottom and SMT on top: it is built upwards, with layers
// committed at each level before the next is made, and cleared downwards. Solver terms return as
// expressions through conjunction_of. RAHD output passes through rahd_rewrite for the operators
// and rahd_names for the identifiers before a private printer writes it.
constexpr const char* kModelLayer = "model";

// The environment is reached through the BDD encoder, so this works only while that encoder is
// alive.
TarvoEnv_ptr env_of(TruxEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(TruxEnc_get_bdd_enc(enc))); }

// Folds from true, so zero terms give true and the array is then not read, which lets it be null.
// For terms a and b the steps are true, true & a, then that & b. The array stays the caller's to
// free.
node_ptr conjunction_of(TruxEnc_ptr enc, trux_term* terms, size_t n)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env_of(enc), ENV_EXPR_MANAGER);
  node_ptr result = ExprMgr_true(x);
  for (size_t i = 0; i < n; ++i) result = ExprMgr_and(x, result, TruxEnc_term_to_timed_expr(enc, terms[i]));
  return result;
}

// Does not return, so callers may use the array after their null test without a second branch.
[[noreturn]] void solver_failure(TruxEnc_ptr enc)
{
  TarvoEnv_ptr env = env_of(enc);
  const char* why = trux_last_error_message(TruxEnc_get_environment(enc));
  ErrorMgr_internal_error(ErrorMgr_of(env), "An error occured while computing the unsat core: %s\n",
                          why != nullptr ? why : "");
}

}  // namespace

TruxEnc_ptr dravin_utils_new_menc(BddEnc_ptr bdd, bool unsat_cores, bool interpolation, bool trace,
                                  const char* trace_file)
{
  // Set before the encoder is made, and set to null when tracing is off, so that a file name from
  // an earlier call does not stay in force. The setting takes no environment and is thus not tied
  // to one encoder.
  trux_set_tracing_filename(trace ? trace_file : nullptr);
  // A flat list of names and values, ended by a pair of nulls: entries must be added or removed
  // two at a time. Cores and interpolation are chosen here because the options are handed over
  // when the encoder is created.
  const char* const options[] = {"model_generation", "true",
                                 "shallow_incrementality", "false",
                                 "dpll.branching_random_frequency", "0",
                                 "dpll.branching_initial_phase", "2 ",
                                 "theory.la.pure_equality_filtering", "true",
                                 "theory.la.split_rat_eq", "false",
                                 "theory.la.enabled", "true",
                                 "theory.euf.enabled", "true",
                                 "theory.arr.enabled", "true",
                                 "theory.bv.enabled", "true",
                                 "unsat_core_generation", unsat_cores ? "1" : "0",
                                 "interpolation", interpolation ? "true" : "false",
                                 nullptr, nullptr};
  return trux_bmc_new_encoder_ext(bdd, interpolation, options);
}

// The three encoders are not stored in the environment. The caller keeps the returned one and
// releases the whole stack with dravin_utils_destroy_all_enc, which finds the other two through
// it.
TruxEnc_ptr dravin_utils_create_all_enc(SymbTable_ptr st, bool unsat_cores, bool interpolation, bool trace,
                                        const char* trace_file)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  BoolEnc_ptr bool_enc = BoolEnc_create(st);
  // The layers go into the Boolean encoder before the BDD encoder is created over it, and into the
  // BDD encoder before the SMT one.
  dravin_utils_commit_all_st_layers(BASE_ENC(bool_enc), st, true);
  auto handler = (VarsHandler_ptr)TarvoEnv_get_value(env, ENV_DD_VARS_HANDLER);
  BddEnc_ptr bdd = BddEnc_create(st, bool_enc, handler, OrdGroups_create());
  dravin_utils_commit_all_st_layers(BASE_ENC(bdd), st, true);
  TruxEnc_ptr enc = dravin_utils_new_menc(bdd, unsat_cores, interpolation, trace, trace_file);
  dravin_utils_commit_all_st_layers(BASE_ENC(enc), st, true);
  return enc;
}

void dravin_utils_destroy_all_enc(TruxEnc_ptr enc)
{
  // The lower encoders and the symbol table are reached only through the upper ones, so all the
  // pointers are fetched before anything is destroyed.
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  BoolEnc_ptr bool_enc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(bdd));
  // Top down, each encoder gives up its layers and is then destroyed while the encoder it is built
  // on still exists.
  dravin_utils_remove_all_st_layers(BASE_ENC(enc), st, true);
  TruxEnc_destroy(enc);
  dravin_utils_remove_all_st_layers(BASE_ENC(bdd), st, true);
  BddEnc_destroy(bdd);
  dravin_utils_remove_all_st_layers(BASE_ENC(bool_enc), st, true);
  BoolEnc_destroy(bool_enc);
}

// Only the solver environment is reset; the encoder object and the encoders below it stay in
// place. The warning appears from verbosity level 2 on.
void dravin_utils_reset_menc(TruxEnc_ptr enc)
{
  TarvoEnv_ptr env = env_of(enc);
  if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
    Logger_log(Logger_of(env), "WARNING: resetting menc explicitly adding WORD and LRA theories.\n");
  }
  trux_reset_env(TruxEnc_get_environment(enc));
}

// Encoders already registered are kept, so a repeated call creates only what is absent. The
// evaluator, however, is registered on each call.
void dravin_utils_init_encodings(TarvoEnv_ptr env)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!TarvoEnv_has_value(env, ENV_BOOL_ENCODER)) Enc_init_bool_encoding(env);
  const bool has_model = SymbTable_get_layer(st, kModelLayer) != nullptr;
  // Commits only when the model layer exists and the encoder does not hold it yet. This covers a
  // call made before there is a model layer and keeps a second call from committing it twice.
  auto commit = [&](const char* key) {
    auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
    if (has_model && enc != nullptr && !BaseEnc_layer_occurs(enc, kModelLayer)) BaseEnc_commit_layer(enc, kModelLayer);
  };
  // The Boolean encoder must hold the model layer before the BDD encoder is set up on it, hence a
  // commit between the two creations.
  commit(ENV_BOOL_ENCODER);
  if (!TarvoEnv_has_value(env, ENV_BDD_ENCODER)) Enc_init_bdd_encoding(env, get_input_order_file(opts));
  commit(ENV_BDD_ENCODER);
  // The SMT encoder comes last because it rests on the BDD one, and the evaluator registered below
  // needs it.
  if (!TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) Trux_init_trux_encoding(env);
  commit(ENV_TRUX_ENCODER);
  // Trace values are evaluated through the solver.
  TraceMgr_register_evaluator((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR),
                              (BaseEvaluator_ptr)TruxEvaluator_create((TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER)));
}

void dravin_utils_deinit_encodings(TarvoEnv_ptr env)
{
  // Goes from the top of the stack to the bottom, the reverse of the commits. The encoders stay
  // registered in the environment and lose only the model layer; absent ones are skipped.
  for (const char* key : {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BOOL_ENCODER}) {
    auto enc = TarvoEnv_has_value(env, key) ? (BaseEnc_ptr)TarvoEnv_get_value(env, key) : nullptr;
    if (enc != nullptr && BaseEnc_layer_occurs(enc, kModelLayer)) BaseEnc_remove_layer(enc, kModelLayer);
  }
}

// To be called after an unsatisfiable answer from an encoder made with unsat cores enabled.
node_ptr dravin_utils_get_unsat_core(TruxEnc_ptr enc)
{
  size_t n = 0;
  trux_term* core = trux_get_unsat_core(TruxEnc_get_environment(enc), &n);
  // A null array is a failure whatever the count says, while an empty core with a valid array
  // gives true.
  if (core == nullptr) solver_failure(enc);
  TarvoEnv_ptr env = env_of(enc);
  // The count is tested first because core[0] is read below; only this first term is logged, not
  // the whole core.
  if (n > 0 && opt_verbose_level_ge(OptsHandler_of(env), 5)) {
    char* text = trux_term_repr(core[0]);
    Logger_log(Logger_of(env), "Unsat core: %s\n", text != nullptr ? text : "");
    if (text != nullptr) trux_free(text);
  }
  node_ptr result = conjunction_of(enc, core, n);
  // The solver allocated the array, so the solver's own release function frees it, and only after
  // the terms have been converted.
  trux_free(core);
  return result;
}

// Treats a null array as a solver failure and stops, unlike dravin_utils_get_asserted_expr.
node_ptr dravin_utils_get_asserted_formulas(TruxEnc_ptr enc)
{
  size_t n = 0;
  trux_term* all = trux_get_asserted_formulas(TruxEnc_get_environment(enc), &n);
  if (all == nullptr) solver_failure(enc);
  node_ptr result = conjunction_of(enc, all, n);
  trux_free(all);
  return result;
}

node_ptr dravin_utils_get_asserted_expr(TruxEnc_ptr enc)
{
  size_t n = 0;
  trux_term* all = trux_get_asserted_formulas(TruxEnc_get_environment(enc), &n);
  // A null array counts as no assertions and gives true. The count is then forced to 0, so that
  // the loop cannot read through the null pointer.
  node_ptr result = conjunction_of(enc, all, all != nullptr ? n : 0);
  if (all != nullptr) trux_free(all);
  return result;
}

// Returns a fresh copy of the file name, which the caller must free, or null when the file could
// not be opened or completely written.
char* dravin_utils_dump_smt_problem(TruxEnc_ptr enc, node_ptr expr, const char* file, bool smtlib1,
                                    const char* header, const char* footer)
{
  TarvoEnv_ptr env = env_of(enc);
  OutFileScope checked(OutFile_try_open(env, file));
  if (checked.get() == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to open the file \"%s\" for writing.\n", file);
    return nullptr;
  }
  // The solver writes through the descriptor of the stream it is given: a
  // second stream on the checked file, whose writes are checked too.
  FILE* out = OutFile_share(checked.get());
  // The header goes out before the solver's text and the footer after it, all through the same
  // stream, so the three parts keep their order.
  if (header != nullptr) fputs(header, out);
  trux_term t = TruxEnc_expr_to_term(enc, expr);
  const int written = smtlib1 ? trux_to_smtlib1_file(TruxEnc_get_environment(enc), t, out)
                              : trux_to_smtlib2_file(TruxEnc_get_environment(enc), t, out);
  // A failure is recorded and not returned at once, so that the stream is still closed below and
  // the commit decides the result. errno is read immediately, before another call can change it.
  if (written != 0) OutFile_fail(checked.get(), errno);
  if (footer != nullptr) fputs(footer, out);
  // The check needs the shared stream still open, so it precedes the close.
  OutFile_check_shared(checked.get(), out);
  fclose(out);
  // A problem that did not reach the file whole is not handed back.
  if (!checked.commit()) return nullptr;
  return strdup(file);
}

void dravin_utils_print_sexpfsm(SexpFsm_ptr fsm, FILE* out)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  NodeList_ptr layers = SymbTable_get_layers(st);
  // The array holds borrowed name pointers: only the array itself is freed afterwards, and the
  // names stay with their layers.
  array_t* names = array_alloc(const char*, NodeList_get_length(layers));
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    array_insert_last(const char*, names, SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
  }
  Compile_WriteFlattenModel(env, out, st, names, "MODULE main", SexpFsm_get_hierarchy(fsm), false);
  array_free(names);
}

// New entries go in front of the specifications the hierarchy already has, in a separate list for
// each kind. The hierarchy is changed in place.
void dravin_utils_copy_prop_to_hierarchy(TarvoEnv_ptr env, PropDbAccessor_ptr db, FlatHierarchy_ptr fh)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // The properties are gathered first because consing reverses order. For P1, P2, P3 of one kind
  // the loop below adds P3, then P2, then P1, so the list starts with P1 as in the database.
  std::vector<Prop_ptr> props;
  ProblemDb_ptr pdb = ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db));
  ProblemDbIter iter;
  // The accessor's tag mask limits the walk to the entries this accessor is meant to see.
  for (ProblemDb_iter_begin(pdb, ProblemDbAccessor_get_tags_mask(PROBLEM_DB_ACCESSOR(db)), &iter);
       !ProblemDb_iter_is_end(pdb, &iter); ProblemDb_iter_next(pdb, &iter)) {
    if (Prop_ptr p = PropDbAccessor_get_prop_at_iter(db, &iter)) props.push_back(p);
  }
  for (auto it = props.rbegin(); it != props.rend(); ++it) {
    Prop_ptr p = *it;
    node_ptr e = Prop_get_expr(p);
    node_ptr name = Prop_get_name(p);
    // Only LTL, invariant and CTL properties have a list to go to; a database with a property of
    // another type ends in the unreachable branch.
    switch (Prop_get_type(p)) {
      case Prop_Ltl:
        FlatHierarchy_set_ltlspec(fh, NodeMgr_cons(nodes, NodeMgr_find_node(nodes, LTLSPEC, e, name),
                                                   FlatHierarchy_get_ltlspec(fh)));
        break;
      case Prop_Invar:
        FlatHierarchy_set_invarspec(fh, NodeMgr_cons(nodes, NodeMgr_find_node(nodes, INVARSPEC, e, name),
                                                     FlatHierarchy_get_invarspec(fh)));
        break;
      case Prop_Ctl:
        FlatHierarchy_set_spec(fh, NodeMgr_cons(nodes, NodeMgr_find_node(nodes, SPEC, e, name),
                                                FlatHierarchy_get_spec(fh)));
        break;
      default: UTILS_UNREACHABLE();
    }
  }
}

int dravin_utils_prop_db_create_and_add(TarvoEnv_ptr env, PropDbAccessor_ptr db, SymbTable_ptr st, node_ptr expr,
                                        int type)
{
  // With a known type the database accessor does the whole job, and its index is returned
  // unchanged.
  if (type != Prop_NoType) return PropDbAccessor_prop_create_and_add(db, st, expr, (PropType)type);
  // The property is made before the type check because the error report needs it for printing. If
  // the check passes it is handed to the database, otherwise it is destroyed here and -1 is
  // returned.
  Prop_ptr p = Prop_create_partial(env, expr, Prop_NoType);
  if (TypeChecker_is_specification_wellformed(SymbTable_get_type_checker(st), expr)) {
    return PropDbAccessor_add(db, p);
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "ERROR: Property \"");
  OStream_ptr err = OStream_create(StreamMgr_get_error_stream(streams));
  Prop_print(p, err, (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)));
  OStream_destroy_safe(err);
  // The leading backspace steps back over the last character printed, so that the closing quote
  // follows the property text.
  StreamMgr_print_error(streams, "\b\" is not correct or not well typed.\n");
  Prop_destroy(p);
  return -1;
}

// For label A and id 3 the first line is "PROCESS A: ID: 3"; the second gives the name, printed as
// a node. Both go to the error stream.
void dravin_stats_print_proc(TarvoEnv_ptr env, const char* label, int id, node_ptr name)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "PROCESS %s: ID: %d\n", label, id);
  StreamMgr_print_error(streams, "PROCESS %s NAME: ", label);
  StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N", name);
  StreamMgr_print_error(streams, "\n");
}

/* --------------------------------------------------------------- RAHD */

namespace {

// Turns bits into equations and removes negation by flipping the relation under it: with a bit b,
// b & !(x < 3) becomes b = 1 & x >= 3. The input node is not modified, and a null child stays
// null, which ends the recursion on operators with one operand.
node_ptr rahd_rewrite(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto one = [&] { return ExprMgr_number(x, 1); };
  const int k = node_get_type(e);
  switch (k) {
    case ATTIME:
      // A timed bit is compared with 1 as a whole. Rewriting its inner part instead would put the
      // equation under the time mark.
      if (car(e) != nullptr && node_get_type(car(e)) == BIT) return NodeMgr_find_node(nodes, EQUAL, e, one());
      // Only the timed expression is rewritten; the right side, the time, is taken over as it is.
      return NodeMgr_find_node(nodes, ATTIME, rahd_rewrite(env, car(e)), cdr(e));
    case FAILURE: case ARRAY: return nullptr;
    // Leaves are returned before any recursion, because the fields of a number or an atom hold its
    // value and not child nodes.
    case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return e;
    case BIT: return NodeMgr_find_node(nodes, EQUAL, e, one());
    case NOT: {
      node_ptr a = car(e);
      const int ka = a != nullptr ? node_get_type(a) : 0;
      // Negation is resolved just above a bit, a name or one of six relations. NOT over AND, OR or
      // another NOT reaches the unreachable branch, so negations must have been pushed down to
      // that level beforehand.
      switch (ka) {
        case BIT: return NodeMgr_find_node(nodes, EQUAL, a, ExprMgr_number(x, 0));
        // A negated name n is built as n <-> 0, whereas a name without negation passes through
        // unchanged.
        case DOT: case ATOM: return ExprMgr_iff(x, a, ExprMgr_number(x, 0));
        case EQUAL: return NodeMgr_find_node(nodes, NOTEQUAL, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        case NOTEQUAL: return NodeMgr_find_node(nodes, EQUAL, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        // Each order relation turns into its complement and not its mirror image: !(x < 3) is x >=
        // 3, so the equal case changes sides, and the operands keep their places.
        case LT: return NodeMgr_find_node(nodes, GE, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        case GT: return NodeMgr_find_node(nodes, LE, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        case LE: return NodeMgr_find_node(nodes, GT, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        case GE: return NodeMgr_find_node(nodes, LT, rahd_rewrite(env, car(a)), rahd_rewrite(env, cdr(a)));
        default: UTILS_UNREACHABLE();
      }
    }
    // The other operators keep their kind and have both sides rewritten. Nodes come from the
    // manager's find function, so equal subtrees are shared.
    default: return NodeMgr_find_node(nodes, k, rahd_rewrite(env, car(e)), rahd_rewrite(env, cdr(e)));
  }
}

// RAHD knows plain names only: a flat name DOT(nil, a) is a, a deeper one
// the atom of its printed text without the dots. The RAHD printer has no
// rule for DOT: the names of the model's variables, as the symbol table
// holds them (x of the dump in tests/dravin/core/utils/enc_utils_test.cpp),
// would stop it with its internal error.
node_ptr rahd_names(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  const int k = node_get_type(e);
  // Names are caught before the general walk, since a dotted name must be replaced as a whole and
  // not part by part.
  if (k == DOT) {
    if (car(e) == nullptr && cdr(e) != nullptr && node_get_type(cdr(e)) == ATOM) return cdr(e);
    // A name printed as a.b.c becomes the single atom abc. The text is a fresh string, freed once
    // the dots have been dropped.
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), e);
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c != '.') name += *c;
    }
    free(text);
    // Interning gives the same atom for the same text, so a variable has one name in both the
    // variable list and the formula.
    return sym_intern(env, name.c_str());
  }
  switch (k) {
    case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      return e;
    default: return NodeMgr_find_node(nodes, k, rahd_names(env, car(e)), rahd_names(env, cdr(e)));
  }
}

}  // namespace

node_ptr dravin_utils_expr_to_rahd(TarvoEnv_ptr env, node_ptr expr) { return rahd_rewrite(env, expr); }

// Both files belong to the caller and are left open. The variables are listed first, each followed
// by a space, as in "x y ".
void dravin_utils_dump_rahd(TarvoEnv_ptr env, node_ptr expr, FILE* expr_file, FILE* vars_file)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // A private master printer holds the RAHD rules, so the environment's usual formula printer is
  // not affected.
  MasterPrinter_ptr printer = MasterPrinter_create(env);
  // An error while the RAHD printer is created or registered is caught here, so that the master
  // printer can be released before the error is passed on with exit code 1.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer), NODE_WALKER(DravinPrinterRAHD_create(env, "RAHD Printer")));
  });
  if (!ok) {
    MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer));
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // The variables are collected from the formula as given, before the rewriting, and each goes
  // through rahd_names so that its spelling agrees with the formula file.
  Set_t vars = Formula_GetDependencies(st, expr, nullptr);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    print_node(printer, vars_file, rahd_names(env, (node_ptr)Set_GetMember(vars, it)));
    fputc(' ', vars_file);
  }
  Set_ReleaseSet(vars);
  print_node(printer, expr_file, rahd_names(env, dravin_utils_expr_to_rahd(env, expr)));
  MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer));
}

// The caller chooses the layers to write, whereas dravin_utils_print_sexpfsm takes all those of
// the symbol table.
void dravin_utils_print_sexpfsm_with_properties(TarvoEnv_ptr env, SymbTable_ptr st, array_t* layers, SexpFsm_ptr fsm,
                                                FILE* out, PropDbAccessor_ptr db)
{
  FlatHierarchy_ptr fh = SexpFsm_get_hierarchy(fsm);
  FlatHierarchy_ptr with_props = nullptr;
  // The properties go into a copy of the hierarchy: adding them to the machine's own would change
  // it, and a second call would write them twice.
  if (db != nullptr) {
    with_props = FlatHierarchy_copy(fh);
    dravin_utils_copy_prop_to_hierarchy(env, db, with_props);
    fh = with_props;
  }
  Compile_WriteFlattenModel(env, out, st, layers, "MODULE main", fh, true);
  // Only the copy is destroyed; without a database there is none, and the hierarchy just written
  // still belongs to the machine.
  if (with_props != nullptr) FlatHierarchy_destroy(with_props);
}
