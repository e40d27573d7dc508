// The hybrid back end: theory atoms are abstracted by Boolean variables,
// the Boolean formulas are built as BDDs (one, or a partitioned array), and
// every variable other than the predicate variables and mirrors is
// quantified by the theory-aware BDD walk, which prunes the paths whose
// atom values are inconsistent in the theory.
//
// Variable order files fix and record the order of the abstract BDD
// variables, one variable a line: "AA <predicate>" for the abstract variable
// of a predicate, "MM <variable>" for a mirror (a bit written as its
// variable, a dot and its index) and "BA <atom>" for a theory atom of the
// model. The theory atoms get their Boolean variables inside the
// elimination, which runs over the concrete encoding, so a "BA" line is
// checked against the model's atoms but places no abstract variable.
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "kavri/core/abstraction/abstractionProject.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileBEval.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"

namespace {

bdd_handle hybrid_project(TarvoEnv_ptr env, Set_t keep, node_ptr formula, void* data)
{
  const bool timed = TarvoEnv_has_value(env, ABSTRACTION_HYBRID_QE);
  if (timed) Qe_utils_start_timer(env, ABSTRACTION_HYBRID_QE);
  bdd_handle r = Qe_Hybrid_allsmt(*(QeHybridOptions*)data, env, keep, formula);
  if (timed) Qe_utils_stop_timer(env, ABSTRACTION_HYBRID_QE);
  return r;
}

template <typename T>
T value_of(TarvoEnv_ptr env, const char* key)
{
  return (T)TarvoEnv_get_value(env, key);
}

SymbTable_ptr st_of(TarvoEnv_ptr env) { return value_of<SymbTable_ptr>(env, ENV_SYMB_TABLE); }

// The value of an order-file option when the concrete options know it.
const char* order_option(TarvoEnv_ptr env, const char* name, bool* registered)
{
  auto opts = value_of<OptsHandler_ptr>(env, ENV_OPTS_HANDLER);
  *registered = OptsHandler_is_option_registered(opts, name);
  return *registered ? OptsHandler_get_string_option_value(opts, name) : nullptr;
}

struct OrderReader {
  TarvoEnv_ptr cenv;
  TarvoEnv_ptr aenv;
  BiMap_ptr predicates;
  SexpFsm_ptr fsm;
  MasterCompilePredicateNormaliser_ptr pn = nullptr;
  hash_ptr booleanizable = nullptr;
  std::unordered_set<node_ptr> atoms;
  std::unordered_set<node_ptr> seen;
  FILE* file = nullptr;
  NodeList_ptr order = nullptr;

  OrderReader(TarvoEnv_ptr c, TarvoEnv_ptr a, BiMap_ptr p, SexpFsm_ptr f) : cenv(c), aenv(a), predicates(p), fsm(f) {}
  ~OrderReader() { release(); }

  void release()
  {
    if (file != nullptr) fclose(file);
    file = nullptr;
    if (order != nullptr) NodeList_destroy(order);
    order = nullptr;
    if (pn != nullptr) MasterCompilePredicateNormaliser_destroy(pn);
    pn = nullptr;
    if (booleanizable != nullptr) free_assoc(booleanizable);
    booleanizable = nullptr;
  }

  // Every problem with the file ends the run with status 1 and no message.
  [[noreturn]] void give_up()
  {
    release();
    ErrorMgr_tarvo_exit(ErrorMgr_of(cenv), 1);
  }

  node_ptr normalise(node_ptr e)
  {
    auto norm = value_of<MasterNormalizer_ptr>(cenv, ENV_NODE_NORMALIZER);
    return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st_of(cenv), e, nullptr));
  }

  node_ptr normalise_predicate(node_ptr e)
  {
    return MasterCompilePredicateNormaliser_normalise_expr(pn, normalise(e), true);
  }

  static bool is_relation(int type)
  {
    switch (type) {
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: return true;
      default: return false;
    }
  }

  bool is_theory_atom(node_ptr e)
  {
    return e != nullptr && is_relation(node_get_type(e)) &&
           !Compile_is_expr_booleanizable(st_of(cenv), e, false, booleanizable);
  }

  // The theory atoms of a predicate-normalised formula.
  void collect(node_ptr e)
  {
    if (e == nullptr || !seen.insert(e).second) return;
    if (is_theory_atom(e)) {
      atoms.insert(e);
      return;
    }
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE:
      case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
        return;
      default: collect(car(e)); collect(cdr(e));
    }
  }

  void collect_model_atoms()
  {
    NodeList_ptr preds = BiMap_domain(predicates);
    for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      collect(normalise_predicate((node_ptr)NodeList_get_elem_at(preds, it)));
    }
    for (node_ptr part : {abstraction_remove_smallinit(cenv, SexpFsm_get_init(fsm)), SexpFsm_get_invar(fsm),
                          SexpFsm_get_trans(fsm), SexpFsm_get_input(fsm)}) {
      if (part != nullptr) collect(normalise_predicate(abstraction_expr_to_wff(cenv, part)));
    }
  }

  // The abstract variable a "MM" line names: a Boolean variable of the
  // concrete table, or bit n of a variable written v.n.
  node_ptr mirror_unit(node_ptr e)
  {
    SymbTable_ptr cst = st_of(cenv);
    auto cbool = value_of<BoolEnc_ptr>(cenv, ENV_BOOL_ENCODER);
    if (node_get_type(e) == DOT && cdr(e) != nullptr && node_get_type(cdr(e)) == NUMBER) {
      node_ptr var = normalise(car(e));
      if (!SymbTable_is_symbol_var(cst, var)) give_up();
      node_ptr bit = BoolEnc_make_var_bit(cbool, var, NODE_TO_INT(car(cdr(e))));
      if (!SymbTable_is_symbol_bool_var(cst, bit)) give_up();
      auto abool = value_of<BoolEnc_ptr>(aenv, ENV_BOOL_ENCODER);
      return BoolEnc_make_var_bit(abool, E2E_port_node(cenv, aenv, var), BoolEnc_get_index_from_bit(cbool, bit));
    }
    node_ptr unit = normalise(e);
    if (!SymbTable_is_symbol_bool_var(cst, unit)) give_up();
    return E2E_port_node(cenv, aenv, unit);
  }

  // The BDD encoding keeps the bits of one scalar variable together: a
  // named bit takes its place and the other bits of its variable follow it,
  // so that the order stays one the encoding can take.
  NodeList_ptr grouped(NodeList_ptr units)
  {
    auto abool = value_of<BoolEnc_ptr>(aenv, ENV_BOOL_ENCODER);
    NodeList_ptr result = NodeList_create();
    std::unordered_set<node_ptr> taken;
    auto take = [&](node_ptr v) {
      if (taken.insert(v).second) NodeList_append(result, v);
    };
    for (ListIter_ptr it = NodeList_get_first_iter(units); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto u = (node_ptr)NodeList_get_elem_at(units, it);
      take(u);
      if (node_get_type(u) != BIT) continue;
      NodeList_ptr bits = BoolEnc_get_var_bits(abool, car(u));
      for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
        take((node_ptr)NodeList_get_elem_at(bits, b));
      }
      NodeList_destroy(bits);
    }
    return result;
  }

  void read(const char* path)
  {
    if (path == nullptr || *path == '\0') give_up();
    file = fopen(path, "r");
    if (file == nullptr) give_up();
    pn = MasterCompilePredicateNormaliser_create(st_of(cenv));
    booleanizable = new_assoc();
    order = NodeList_create();
    collect_model_atoms();
    for (;;) {
      char k1 = 0;
      char k2 = 0;
      char end = 0;
      char text[1025];
      const int n = fscanf(file, "%c%c %1024[^\n]%c", &k1, &k2, text, &end);
      if (n == EOF) break;
      if (n != 4 || end != '\n') give_up();
      node_ptr parsed = nullptr;
      if (Parser_ReadNextExprFromString(cenv, text, &parsed) != 0 || parsed == nullptr ||
          node_get_type(parsed) != NEXTWFF) {
        give_up();
      }
      node_ptr expr = car(parsed);
      if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
      if (expr == nullptr) give_up();
      if (k1 == 'B' && k2 == 'A') {
        if (atoms.count(normalise_predicate(expr)) == 0) give_up();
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
    auto aenc = value_of<BddEnc_ptr>(aenv, ENV_BDD_ENCODER);
    NodeList_ptr placed = grouped(order);
    bdd_enc_shuffle_variables_order(aenc, placed);
    NodeList_destroy(placed);
    VarsHandler_update_levels(value_of<VarsHandler_ptr>(aenv, ENV_DD_VARS_HANDLER));
  }
};

// Writes the abstract BDD order from the top, current-state variables only.
bool write_order(TarvoEnv_ptr cenv, TarvoEnv_ptr aenv, BiMap_ptr predicates, const char* path)
{
  FILE* f = path != nullptr && *path != '\0' ? fopen(path, "w") : nullptr;
  if (f == nullptr) return false;
  auto aenc = value_of<BddEnc_ptr>(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(aenc);
  auto cprinter = value_of<MasterPrinter_ptr>(cenv, ENV_WFF_PRINTER);
  auto aprinter = value_of<MasterPrinter_ptr>(aenv, ENV_WFF_PRINTER);
  const int size = dd_get_size(dd);
  for (int level = 1; level < size; ++level) {
    node_ptr name = BddEnc_get_var_name_from_index(aenc, dd_get_index_at_level(dd, level));
    if (name == nullptr || node_get_type(name) == NEXT) continue;
    const bool predicate = BiMap_codomain_contains(predicates, name);
    char* text = predicate ? sprint_node(cprinter, (node_ptr)BiMap_inverse_get(predicates, name))
                           : sprint_node(aprinter, name);
    fprintf(f, "%s %s\n", predicate ? "AA" : "MM", text);
    free(text);
  }
  return fclose(f) == 0;
}

}  // namespace

BddFsm_ptr Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(QeHybridOptions opts, TarvoEnv_ptr concrete_env,
                                                             TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                             NodeList_ptr mirrors, SexpFsm_ptr fsm)
{
  bool registered = false;
  const char* in = order_option(concrete_env, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, &registered);
  if (registered) {
    OrderReader reader(concrete_env, abstract_env, predicates, fsm);
    reader.read(in);
  }
  BddFsm_ptr result =
      abstraction_project_sexpfsm(concrete_env, abstract_env, predicates, mirrors, fsm, hybrid_project, &opts);
  const char* out = order_option(concrete_env, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, &registered);
  // An order that cannot be written ends the run as an unreadable one does:
  // the caller asked for the file and would otherwise find none.
  if (registered && !write_order(concrete_env, abstract_env, predicates, out)) {
    BddFsm_destroy(result);
    ErrorMgr_tarvo_exit(ErrorMgr_of(concrete_env), 1);
  }
  return result;
}
