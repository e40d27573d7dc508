// The hybrid back end: every theory atom of the model and of the predicates
// is replaced by a fresh Boolean variable of the abstract environment (the
// Boolean abstraction: a_0, a_1, ... in the layer
// "abstraction_hybrid_ba_layer", with copies of the finite-domain symbols
// the atoms read); the Boolean formulas of INIT and TRANS, tied to the
// abstract predicate variables, are built as BDDs of the abstract encoding
// (one, or a partitioned array); and every variable other than the
// predicate variables and the mirrors is quantified by the theory-aware BDD
// walk, which prunes the paths whose atom values are inconsistent in the
// theory (the atoms' terms live in an SMT encoder of the concrete
// environment). The layer is gone when the call returns: the machine
// speaks of predicate variables and mirrors only.
//
// Variable order files fix and record the order of the abstract BDD
// variables, one variable a line: "AA <predicate>" for the abstract variable
// of a predicate, "BA <atom>" for the Boolean variable of a theory atom, and
// "MM <variable>" for a mirror (a bit written as its variable, a dot and its
// index).
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/parvend/enc/TCCTruxEnc.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/qe/utils/BddArray.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

namespace {

const char* const kBaLayer = "abstraction_hybrid_ba_layer";
const char* const kAbstractLayers = "abstraction_hybrid_abstract_layers";

template <typename T>
T value_of(TarvoEnv_ptr env, const char* key)
{
  return (T)TarvoEnv_get_value(env, key);
}

SymbTable_ptr st_of(TarvoEnv_ptr env) { return value_of<SymbTable_ptr>(env, ENV_SYMB_TABLE); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return value_of<ExprMgr_ptr>(env, ENV_EXPR_MANAGER); }
BddEnc_ptr bdd_of(TarvoEnv_ptr env) { return value_of<BddEnc_ptr>(env, ENV_BDD_ENCODER); }
BaseEnc_ptr bool_of(TarvoEnv_ptr env) { return value_of<BaseEnc_ptr>(env, ENV_BOOL_ENCODER); }

// The state of one call.
struct HybridAbsContext {
  TarvoEnv_ptr concrete_env;
  TarvoEnv_ptr abstract_env;
  MasterCompilePredicateNormaliser_ptr pred_normaliser = nullptr;
  TruxEnc_ptr enc = nullptr;  // normalises theory atoms
  hash_ptr booleanizable_cache = nullptr;
  // Normalised theory atom (concrete) <-> its Boolean variable (abstract),
  // both sides in the order the atoms were met.
  BiMap_ptr atoms = BiMap_create();
  // The mirrors ported into the abstract environment, then the predicate
  // variables: the variables the quantification keeps.
  NodeList_ptr important_vars = NodeList_create();
  HybridAbsContext() = default;
  HybridAbsContext(const HybridAbsContext&) = delete;
  HybridAbsContext& operator=(const HybridAbsContext&) = delete;
  ~HybridAbsContext()
  {
    BiMap_destroy(atoms);
    NodeList_destroy(important_vars);
  }
  node_ptr atom_of(node_ptr var) const { return (node_ptr)BiMap_inverse_get(atoms, var); }
  SymbLayer_ptr ba_layer = nullptr;
  // The terms of the walk's constraints, in the encoder of the walk.
  TruxEnc_ptr walk_enc = nullptr;
  std::unordered_map<node_ptr, trux_term> terms;
  // With backjumping: the abstract symbols declared in the concrete table.
  bool backjumping = false;
};

node_ptr strip_next(node_ptr v) { return v != nullptr && node_get_type(v) == NEXT ? car(v) : v; }

// A finite-domain expression copied into the abstract environment, its
// symbols declared in the Boolean-abstraction layer (those the abstract
// table has, such as mirrors, are skipped).
void declare_symbols(HybridAbsContext& c, node_ptr e)
{
  if (e == nullptr) return;
  switch (node_get_type(e)) {
    case ARRAY:
    case ATOM:
    case DOT:
    case BIT:
      E2E_declare_from_symbol(st_of(c.concrete_env), st_of(c.abstract_env), c.ba_layer, e);
      return;
    case NUMBER:
    case TRUEEXP:
    case FALSEEXP:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case FAILURE:
      return;
    default:
      break;
  }
  declare_symbols(c, car(e));
  declare_symbols(c, cdr(e));
}

node_ptr mirror_term(HybridAbsContext& c, node_ptr e)
{
  declare_symbols(c, e);
  return E2E_port_node(c.concrete_env, c.abstract_env, e);
}

// The abstract replacement of one atom.
node_ptr predicate_to_bool(node_ptr atom, void* data)
{
  HybridAbsContext& c = *(HybridAbsContext*)data;
  ExprMgr_ptr aem = em_of(c.abstract_env);
  if (Compile_is_expr_booleanizable(st_of(c.concrete_env), atom, false, c.booleanizable_cache)) {
    return mirror_term(c, atom);
  }
  node_ptr normal = TruxEnc_normalize_expr(c.enc, atom);
  if (node_get_type(normal) == TRUEEXP) return ExprMgr_true(aem);
  if (node_get_type(normal) == FALSEEXP) return ExprMgr_false(aem);
  if (auto known = (node_ptr)BiMap_get(c.atoms, normal)) return known;
  node_ptr var = abstraction_make_fresh_indexed_symbol(st_of(c.abstract_env), "a_", (int)BiMap_size(c.atoms));
  SymbLayer_declare_input_var(c.ba_layer, var, SymbTablePkg_boolean_type(c.abstract_env));
  BiMap_put(c.atoms, normal, var);
  return var;
}

node_ptr boolean_abstraction(HybridAbsContext& c, node_ptr e)
{
  return Qe_Hybrid_boolean_abstraction(e, em_of(c.concrete_env), st_of(c.concrete_env), em_of(c.abstract_env),
                                       st_of(c.abstract_env), predicate_to_bool, &c);
}

/* ----------------------------------------------------- walk callbacks */

bool is_important(node_ptr v, void* data)
{
  auto& c = *(HybridAbsContext*)data;
  return NodeList_belongs_to(c.important_vars, strip_next(v));
}

bool boolean_atom(node_ptr v, void* data)
{
  auto& c = *(HybridAbsContext*)data;
  return !BiMap_codomain_contains(c.atoms, strip_next(v));
}

trux_term term_of(HybridAbsContext& c, node_ptr concrete)
{
  auto it = c.terms.find(concrete);
  if (it != c.terms.end()) return it->second;
  trux_term t = TruxEnc_expr_to_term(c.walk_enc, concrete);
  c.terms.emplace(concrete, t);
  return t;
}

trux_term var_to_constraint(node_ptr v, void* data)
{
  auto& c = *(HybridAbsContext*)data;
  return term_of(c, c.atom_of(strip_next(v)));
}

// The variables ported into the concrete environment (the abstract symbols
// are declared there while backjumping runs).
trux_term backjumping_var_to_constraint(node_ptr v, void* data)
{
  auto& c = *(HybridAbsContext*)data;
  if (node_get_type(v) != NEXT) {
    if (node_ptr atom = c.atom_of(v)) return term_of(c, atom);
  }
  return term_of(c, E2E_port_node(c.abstract_env, c.concrete_env, v));
}

node_ptr backjumping_bool_to_predicate(node_ptr v, void* data)
{
  auto& c = *(HybridAbsContext*)data;
  if (node_ptr atom = c.atom_of(v)) return atom;
  return E2E_port_node(c.abstract_env, c.concrete_env, v);
}

/* ----------------------------------------------------- order files */

// The value of an order-file option when the concrete options know it.
const char* order_option(TarvoEnv_ptr env, const char* name, bool* registered)
{
  auto opts = value_of<OptsHandler_ptr>(env, ENV_OPTS_HANDLER);
  *registered = OptsHandler_is_option_registered(opts, name);
  return *registered ? OptsHandler_get_string_option_value(opts, name) : nullptr;
}

struct OrderReader {
  HybridAbsContext& c;
  BiMap_ptr predicates;
  FILE* file = nullptr;
  NodeList_ptr order = nullptr;

  OrderReader(HybridAbsContext& ctx, BiMap_ptr p) : c(ctx), predicates(p) {}
  ~OrderReader() { release(); }

  void release()
  {
    if (file != nullptr) fclose(file);
    file = nullptr;
    if (order != nullptr) NodeList_destroy(order);
    order = nullptr;
  }

  // Every problem with the file ends the run with status 1 and no message.
  [[noreturn]] void give_up()
  {
    release();
    ErrorMgr_tarvo_exit(ErrorMgr_of(c.concrete_env), 1);
  }

  node_ptr normalise(node_ptr e)
  {
    auto norm = value_of<MasterNormalizer_ptr>(c.concrete_env, ENV_NODE_NORMALIZER);
    return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st_of(c.concrete_env), e, nullptr));
  }

  node_ptr normalise_predicate(node_ptr e)
  {
    return MasterCompilePredicateNormaliser_normalise_expr(c.pred_normaliser, normalise(e), true);
  }

  // The Boolean variable of the theory atom a "BA" line names, in the
  // normal form the written files give it.
  node_ptr atom_unit(node_ptr e)
  {
    auto var = (node_ptr)BiMap_get(c.atoms, normalise_predicate(e));
    if (var == nullptr) give_up();
    return var;
  }

  // The abstract variable a "MM" line names: a Boolean variable of the
  // concrete table, or bit n of a variable written v.n.
  node_ptr mirror_unit(node_ptr e)
  {
    SymbTable_ptr cst = st_of(c.concrete_env);
    auto cbool = value_of<BoolEnc_ptr>(c.concrete_env, ENV_BOOL_ENCODER);
    if (node_get_type(e) == DOT && cdr(e) != nullptr && node_get_type(cdr(e)) == NUMBER) {
      node_ptr var = normalise(car(e));
      if (!SymbTable_is_symbol_var(cst, var)) give_up();
      node_ptr bit = BoolEnc_make_var_bit(cbool, var, NODE_TO_INT(car(cdr(e))));
      if (!SymbTable_is_symbol_bool_var(cst, bit)) give_up();
      auto abool = value_of<BoolEnc_ptr>(c.abstract_env, ENV_BOOL_ENCODER);
      return BoolEnc_make_var_bit(abool, E2E_port_node(c.concrete_env, c.abstract_env, var),
                                  BoolEnc_get_index_from_bit(cbool, bit));
    }
    node_ptr unit = normalise(e);
    if (!SymbTable_is_symbol_bool_var(cst, unit)) give_up();
    return E2E_port_node(c.concrete_env, c.abstract_env, unit);
  }

  void read(const char* path)
  {
    if (path == nullptr || *path == '\0') give_up();
    file = fopen(path, "r");
    if (file == nullptr) give_up();
    order = NodeList_create();
    for (;;) {
      char k1 = 0;
      char k2 = 0;
      char end = 0;
      char text[1025];
      const int n = fscanf(file, "%c%c %1024[^\n]%c", &k1, &k2, text, &end);
      if (n == EOF) break;
      if (n != 4 || end != '\n') give_up();
      node_ptr parsed = nullptr;
      if (Parser_ReadNextExprFromString(c.concrete_env, text, &parsed) != 0 || parsed == nullptr ||
          node_get_type(parsed) != NEXTWFF) {
        give_up();
      }
      node_ptr expr = car(parsed);
      if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
      if (expr == nullptr) give_up();
      if (k1 == 'B' && k2 == 'A') {
        NodeList_append(order, atom_unit(expr));
      } else if (k1 == 'A' && k2 == 'A') {
        node_ptr p = normalise_predicate(expr);
        if (!BiMap_domain_contains(predicates, p)) give_up();
        NodeList_append(order, (node_ptr)BiMap_get(predicates, p));
      } else if (k1 == 'M' && k2 == 'M') {
        NodeList_append(order, mirror_unit(expr));
      } else {
        give_up();
      }
    }
    fclose(file);
    file = nullptr;
    bdd_enc_shuffle_variables_order(bdd_of(c.abstract_env), order);
    VarsHandler_update_levels(value_of<VarsHandler_ptr>(c.abstract_env, ENV_DD_VARS_HANDLER));
  }
};

// Writes the abstract BDD order from the top, current-state variables only.
bool write_order(HybridAbsContext& c, BiMap_ptr predicates, const char* path)
{
  FILE* f = path != nullptr && *path != '\0' ? fopen(path, "w") : nullptr;
  if (f == nullptr) return false;
  BddEnc_ptr aenc = bdd_of(c.abstract_env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(aenc);
  auto cprinter = value_of<MasterPrinter_ptr>(c.concrete_env, ENV_WFF_PRINTER);
  auto aprinter = value_of<MasterPrinter_ptr>(c.abstract_env, ENV_WFF_PRINTER);
  const int size = dd_get_size(dd);
  for (int level = 1; level < size; ++level) {
    node_ptr name = BddEnc_get_var_name_from_index(aenc, dd_get_index_at_level(dd, level));
    if (name == nullptr || node_get_type(name) == NEXT) continue;
    const char* kind = "MM";
    char* text;
    if (BiMap_codomain_contains(predicates, name)) {
      kind = "AA";
      text = sprint_node(cprinter, (node_ptr)BiMap_inverse_get(predicates, name));
    } else if (BiMap_codomain_contains(c.atoms, name)) {
      kind = "BA";
      text = sprint_node(cprinter, c.atom_of(name));
    } else {
      text = sprint_node(aprinter, name);
    }
    fprintf(f, "%s %s\n", kind, text);
    free(text);
  }
  return fclose(f) == 0;
}

/* ------------------------------------------------- quantification */

// The walk's encoder over the concrete BDD encoding, with the model's
// layers (and, while backjumping, the abstract ones) committed.
TruxEnc_ptr walk_encoder(HybridAbsContext& c)
{
  TruxEnc_ptr enc = TCCTruxEnc_create(bdd_of(c.concrete_env), 0);
  abstraction_commit_layer_class(st_of(c.concrete_env), ABSTRACTION_MODEL_CLASS, BASE_ENC(enc));
  if (c.backjumping) BaseEnc_commit_layer(BASE_ENC(enc), kAbstractLayers);
  c.walk_enc = enc;
  c.terms.clear();
  return enc;
}

void end_walk(HybridAbsContext& c)
{
  c.terms.clear();
  TCCTruxEnc_destroy(c.walk_enc);
  c.walk_enc = nullptr;
}

// The walk without backjumping over one diagram (`b`) or a partitioned
// array (`arr`): every theory atom is a constraint of the store.
bdd_handle qe_plain(HybridAbsContext& c, bdd_handle b, BddArray_ptr arr, bool dagostino)
{
  TruxEnc_ptr enc = walk_encoder(c);
  trux_tcc_env tcc = TCCTruxEnc_get_tcc_environment(enc);
  bdd_handle r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(c.concrete_env), [&] {
    NodeList_ptr met = BiMap_domain(c.atoms);
    for (ListIter_ptr it = NodeList_get_first_iter(met); !ListIter_is_end(it); it = ListIter_get_next(it))
      trux_tcc_add_constraint(tcc, term_of(c, (node_ptr)NodeList_get_elem_at(met, it)));
    BddEnc_ptr aenc = bdd_of(c.abstract_env);
    trux_env solver = TCCTruxEnc_get_trux_environment(enc);
    r = arr != nullptr ? Qe_Hybrid_BddListThAbstract(arr, aenc, tcc, is_important, boolean_atom, var_to_constraint,
                                                     dagostino, &c, solver)
                       : Qe_Hybrid_BddThAbstract(b, aenc, tcc, is_important, boolean_atom, var_to_constraint, &c, solver);
  });
  end_walk(c);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(c.concrete_env), 1);
  return r;
}

bdd_handle qe_monolithic(HybridAbsContext& c, bdd_handle b) { return qe_plain(c, b, nullptr, false); }

bdd_handle qe_bddarray(HybridAbsContext& c, BddArray_ptr arr, bool dagostino) { return qe_plain(c, nullptr, arr, dagostino); }

// The formula over the concrete environment: each Boolean variable of an
// atom replaced by its atom.
node_ptr refinement_of(HybridAbsContext& c, node_ptr formula)
{
  return Qe_Hybrid_refinement(formula, em_of(c.abstract_env), st_of(c.abstract_env), em_of(c.concrete_env),
                              st_of(c.concrete_env), backjumping_bool_to_predicate, &c);
}

// The refinement of the walked formula, in the store for good: a full
// solve under a path's assumptions then tells whether the path extends to
// a model.
void assert_refinement(HybridAbsContext& c, TruxEnc_ptr enc, node_ptr formula)
{
  trux_term t = TruxEnc_expr_to_term(enc, refinement_of(c, formula));
  if (TRUX_ERROR_TERM(t) || trux_tcc_assert_formula(TCCTruxEnc_get_tcc_environment(enc), t) != 0)
    ErrorMgr_tarvo_exit(ErrorMgr_of(c.concrete_env), 1);
}

// The backjumping walk over one diagram or a partitioned array.
bdd_handle qe_backjumping(HybridAbsContext& c, bdd_handle b, BddArray_ptr arr, node_ptr formula, bool dagostino)
{
  TruxEnc_ptr enc = walk_encoder(c);
  trux_tcc_env tcc = TCCTruxEnc_get_tcc_environment(enc);
  bdd_handle r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(c.concrete_env), [&] {
    assert_refinement(c, enc, formula);
    if (arr != nullptr) {
      // The problem as an abstraction-problem file, when the elimination's
      // output directory is configured.
      Set_t keep = Set_MakeEmpty();
      for (ListIter_ptr it = NodeList_get_first_iter(c.important_vars); !ListIter_is_end(it);
           it = ListIter_get_next(it)) {
        auto v = (node_ptr)NodeList_get_elem_at(c.important_vars, it);
        keep = Set_AddMember(keep, (Set_Element_t)E2E_port_node(c.abstract_env, c.concrete_env, v));
      }
      qe_output_allsmt(c.concrete_env, keep, refinement_of(c, formula));
      Set_ReleaseSet(keep);
    }
    BddEnc_ptr aenc = bdd_of(c.abstract_env);
    r = arr != nullptr ? Qe_Hybrid_BddListThAbstract_backjumping(arr, aenc, tcc, is_important, boolean_atom,
                                                                 backjumping_var_to_constraint, dagostino, &c)
                       : Qe_Hybrid_BddThAbstract_backjumping(b, aenc, tcc, is_important, boolean_atom,
                                                             backjumping_var_to_constraint, dagostino, &c);
  });
  end_walk(c);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(c.concrete_env), 1);
  return r;
}

bdd_handle qe_monolithic_backjumping(HybridAbsContext& c, bdd_handle b, node_ptr formula, bool dagostino)
{
  return qe_backjumping(c, b, nullptr, formula, dagostino);
}

bdd_handle qe_bddarray_backjumping(HybridAbsContext& c, BddArray_ptr arr, node_ptr formula, bool dagostino)
{
  return qe_backjumping(c, nullptr, arr, formula, dagostino);
}

// The decision diagram of one formula in the abstract encoding: one BDD, or
// a partitioned array merged up to the threshold.
struct Diagram {
  node_ptr formula = nullptr;
  bdd_handle bdd = nullptr;
  BddArray_ptr array = nullptr;
};

Diagram build_diagram(const QeHybridOptions& opts, BddEnc_ptr aenc, node_ptr formula)
{
  Diagram d;
  d.formula = formula;
  Qe_Hybrid_build_diagram(opts, aenc, formula, &d.bdd, &d.array);
  return d;
}

void release_diagram(DDMgr_ptr dd, Diagram& d)
{
  if (d.array != nullptr) BddArray_destroy(d.array);
  if (d.bdd != nullptr) bdd_free(dd, d.bdd);
  d.array = nullptr;
  d.bdd = nullptr;
}

// Releases a diagram also when the quantification gives up.
struct DiagramGuard {
  DDMgr_ptr dd;
  Diagram& d;
  ~DiagramGuard() { release_diagram(dd, d); }
};

// A diagram quantified onto the predicate variables and mirrors.
bdd_handle quantify(HybridAbsContext& c, const QeHybridOptions& opts, const Diagram& d)
{
  if (opts.backjumping)
    return d.array != nullptr ? qe_bddarray_backjumping(c, d.array, d.formula, opts.dagostino)
                              : qe_monolithic_backjumping(c, d.bdd, d.formula, opts.dagostino);
  return d.array != nullptr ? qe_bddarray(c, d.array, opts.dagostino) : qe_monolithic(c, d.bdd);
}

// The environment that holds a benchmark timer of this back end, or null.
TarvoEnv_ptr timer_env(HybridAbsContext& c, const char* name)
{
  if (TarvoEnv_has_value(c.concrete_env, name)) return c.concrete_env;
  if (TarvoEnv_has_value(c.abstract_env, name)) return c.abstract_env;
  return nullptr;
}

node_ptr flat_norm(TarvoEnv_ptr env, MasterCompilePredicateNormaliser_ptr pn, node_ptr e)
{
  if (e == nullptr) return nullptr;
  e = abstraction_expr_to_wff(env, e);
  auto norm = value_of<MasterNormalizer_ptr>(env, ENV_NODE_NORMALIZER);
  e = MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st_of(env), e, nullptr));
  return MasterCompilePredicateNormaliser_normalise_expr(pn, e, true);
}

}  // namespace

BddFsm_ptr Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(QeHybridOptions opts, TarvoEnv_ptr concrete_env,
                                                             TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                             NodeList_ptr mirrors, SexpFsm_ptr fsm)
{
  SymbTable_ptr cst = st_of(concrete_env);
  SymbTable_ptr ast = st_of(abstract_env);
  ExprMgr_ptr cem = em_of(concrete_env);
  ExprMgr_ptr aem = em_of(abstract_env);
  HybridAbsContext c;
  c.concrete_env = concrete_env;
  c.abstract_env = abstract_env;
  c.pred_normaliser = MasterCompilePredicateNormaliser_create(cst);
  c.enc = TruxEnc_create(bdd_of(concrete_env), true);
  abstraction_commit_layer_class(cst, ABSTRACTION_MODEL_CLASS, BASE_ENC(c.enc));
  c.booleanizable_cache = new_assoc();
  c.ba_layer = SymbTable_create_layer(ast, kBaLayer, SYMB_LAYER_POS_BOTTOM);
  for (ListIter_ptr it = NodeList_get_first_iter(mirrors); !ListIter_is_end(it); it = ListIter_get_next(it))
    NodeList_append(c.important_vars,
                    E2E_port_node(concrete_env, abstract_env, (node_ptr)NodeList_get_elem_at(mirrors, it)));
  bool committed = false;
  bool abstract_layers = false;
  BddFsm_ptr result = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(concrete_env), [&] {
    // The predicates first: a state predicate is tied to its variable in
    // every state and after every step, an input predicate (over inputs or
    // the next state) on each step only. Tied in INIT and through its next
    // version like a state predicate, an input predicate such as
    // next(x) = x gave a TRANS that the SMT and structural back ends do not
    // give (x, y real, TRANS next(x) = x + 1 & ...).
    node_ptr ties = ExprMgr_true(aem), next_ties = ExprMgr_true(aem), step_ties = ExprMgr_true(aem);
    NodeList_ptr preds = BiMap_domain(predicates);
    for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto p = (node_ptr)NodeList_get_elem_at(preds, it);
      auto a = (node_ptr)BiMap_get(predicates, p);
      NodeList_append(c.important_vars, a);
      // The predicate as the manager holds it; its next version normalised.
      if (SymbTable_is_symbol_input_var(ast, a)) {
        step_ties = ExprMgr_and(aem, step_ties, ExprMgr_iff(aem, a, boolean_abstraction(c, p)));
        continue;
      }
      node_ptr n = flat_norm(concrete_env, c.pred_normaliser, abstraction_make_next(concrete_env, p));
      ties = ExprMgr_and(aem, ties, ExprMgr_iff(aem, a, boolean_abstraction(c, p)));
      next_ties = ExprMgr_and(aem, next_ties, ExprMgr_iff(aem, ExprMgr_next(aem, a, ast), boolean_abstraction(c, n)));
    }
    // INIT & INVAR; TRANS & INVAR & the input constraints & next(INVAR).
    auto or_true = [cem](node_ptr e) { return e == nullptr ? ExprMgr_true(cem) : e; };
    node_ptr invar = or_true(flat_norm(concrete_env, c.pred_normaliser, SexpFsm_get_invar(fsm)));
    node_ptr init_f = ExprMgr_and(
        cem, or_true(flat_norm(concrete_env, c.pred_normaliser, abstraction_remove_smallinit(concrete_env, SexpFsm_get_init(fsm)))),
        invar);
    node_ptr trans_f = ExprMgr_and(cem, or_true(flat_norm(concrete_env, c.pred_normaliser, SexpFsm_get_trans(fsm))), invar);
    trans_f = ExprMgr_and(cem, trans_f, or_true(flat_norm(concrete_env, c.pred_normaliser, SexpFsm_get_input(fsm))));
    trans_f = ExprMgr_and(cem, trans_f, abstraction_make_next(concrete_env, invar));
    node_ptr ba_init = boolean_abstraction(c, init_f);
    node_ptr ba_trans = boolean_abstraction(c, trans_f);
    BaseEnc_commit_layer(bool_of(abstract_env), kBaLayer);
    BaseEnc_commit_layer(BASE_ENC(bdd_of(abstract_env)), kBaLayer);
    committed = true;
    bool registered = false;
    const char* in = order_option(concrete_env, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, &registered);
    if (registered) {
      OrderReader reader(c, predicates);
      reader.read(in);
    }
    node_ptr init = ExprMgr_and(aem, ba_init, ties);
    node_ptr trans = ExprMgr_and(aem, ExprMgr_and(aem, ExprMgr_and(aem, ba_trans, ties), next_ties), step_ties);
    // The diagrams, TRANS first, then the order they were built in.
    DDMgr_ptr add = BddEnc_get_dd_manager(bdd_of(abstract_env));
    TarvoEnv_ptr build_timer = timer_env(c, ABSTRACTION_HYBRID_BA2BDD);
    if (build_timer != nullptr) Qe_utils_start_timer(build_timer, ABSTRACTION_HYBRID_BA2BDD);
    Diagram dtrans = build_diagram(opts, bdd_of(abstract_env), trans);
    DiagramGuard trans_guard{add, dtrans};
    Diagram dinit = build_diagram(opts, bdd_of(abstract_env), init);
    DiagramGuard init_guard{add, dinit};
    if (build_timer != nullptr) Qe_utils_stop_timer(build_timer, ABSTRACTION_HYBRID_BA2BDD);
    const char* out = order_option(concrete_env, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, &registered);
    // An order that cannot be written ends the run as an unreadable one
    // does: the caller asked for the file and would otherwise find none.
    if (registered && !write_order(c, predicates, out)) ErrorMgr_tarvo_exit(ErrorMgr_of(concrete_env), 1);
    if (opts.backjumping) {
      SymbLayer_ptr layer = SymbTable_create_layer(cst, kAbstractLayers, SYMB_LAYER_POS_TOP);
      E2E_declare_from_layer_class(ast, ABSTRACTION_MODEL_CLASS, cst, layer);
      BaseEnc_commit_layer(bool_of(concrete_env), kAbstractLayers);
      BaseEnc_commit_layer(BASE_ENC(bdd_of(concrete_env)), kAbstractLayers);
      abstract_layers = true;
      c.backjumping = true;
    }
    TarvoEnv_ptr qe_timer = timer_env(c, ABSTRACTION_HYBRID_QE);
    if (qe_timer != nullptr) Qe_utils_start_timer(qe_timer, ABSTRACTION_HYBRID_QE);
    bdd_handle qtrans = quantify(c, opts, dtrans);
    bdd_handle qinit = quantify(c, opts, dinit);
    if (qe_timer != nullptr) Qe_utils_stop_timer(qe_timer, ABSTRACTION_HYBRID_QE);
    result = abstraction_bddfsm_from_bdd(abstract_env, qinit, qtrans, JusticeList_create(add), CompassionList_create(add));
    bdd_free(add, qinit);
    bdd_free(add, qtrans);
  });
  if (abstract_layers) {
    BaseEnc_remove_layer(BASE_ENC(bdd_of(concrete_env)), kAbstractLayers);
    BaseEnc_remove_layer(bool_of(concrete_env), kAbstractLayers);
    SymbTable_remove_layer(cst, SymbTable_get_layer(cst, kAbstractLayers));
  }
  if (committed) {
    BaseEnc_remove_layer(BASE_ENC(bdd_of(abstract_env)), kBaLayer);
    BaseEnc_remove_layer(bool_of(abstract_env), kBaLayer);
  }
  free_assoc(c.booleanizable_cache);
  SymbTable_remove_layer(ast, c.ba_layer);
  TruxEnc_destroy(c.enc);
  MasterCompilePredicateNormaliser_destroy(c.pred_normaliser);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(concrete_env), 1);
  return result;
}
