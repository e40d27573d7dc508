// Machine builder: expression-level, boolean and BDD machines from a flat
// hierarchy, with caches keyed by the normalised sections.
#include "tarvo/core/fsm/FsmBuilder.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/idlist/ParserIdList.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Key of the BDD machine cache; the builder owns every part of it but the
// encoding, which it only watches.
struct BddFsmCacheKey {
  SexpFsm_ptr fsm;  // a copy of the expression-level machine
  Set_t vars;       // a copy of the variable set
  TransType type;
  bdd_handle s, i, n;  // one reference to each cube
  // The encoding the machine was built over. Its release hook drops the
  // entry when the encoding goes, or a layer of the machine's variables
  // leaves it: a later encoding (or the same layers committed again) can
  // give the same cubes with the variables elsewhere, and a copy of this
  // machine would then refer to a released encoding or to wrong variables
  // (two simplified LTL checks after steps (1, 0) with an invariant check
  // between them crashed; two layers removed and committed again in the
  // other order gave a machine whose next-state relation moved the wrong
  // variable).
  BddEnc_ptr enc;
};

}  // namespace

// The caches map keys to machines: a BddFsmCacheKey to a BddFsm, and a key
// cell cons(hierarchy copy, variable set copy) to an SexpFsm or a
// BoolSexpFsm.
struct FsmBuilder_TAG : EnvObject_TAG {
  hash_ptr dup_hash;
  hash_ptr bdd_fsm_cache;
  hash_ptr scalar_fsm_cache;
  hash_ptr bool_fsm_cache;
};

namespace {

TarvoEnv_ptr env_of(FsmBuilder_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(FsmBuilder_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(FsmBuilder_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER); }

node_ptr normalise(FsmBuilder_ptr self, node_ptr n) {
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_NORMALIZER), n);
}

node_ptr and_node(FsmBuilder_ptr self, node_ptr a, node_ptr b) { return NodeMgr_find_node(nodes_of(self), AND, a, b); }

node_ptr fsm_builder_compute_hierarchy_id(FsmBuilder_ptr self, FlatHierarchy_ptr h) {
  node_ptr id = and_node(self, FlatHierarchy_get_init(h), FlatHierarchy_get_assign(h));
  id = and_node(self, FlatHierarchy_get_invar(h), id);
  id = and_node(self, FlatHierarchy_get_trans(h), id);
  id = and_node(self, FlatHierarchy_get_input(h), id);
  id = and_node(self, FlatHierarchy_get_justice(h), id);
  id = and_node(self, FlatHierarchy_get_compassion(h), id);
  return normalise(self, id);
}

node_ptr fsm_builder_compute_scalar_fsm_id(FsmBuilder_ptr self, SexpFsm_ptr m) {
  node_ptr id = and_node(self, SexpFsm_get_trans(m), SexpFsm_get_init(m));
  id = and_node(self, SexpFsm_get_invar(m), id);
  id = and_node(self, SexpFsm_get_input(m), id);
  id = and_node(self, SexpFsm_get_justice(m), id);
  id = and_node(self, SexpFsm_get_compassion(m), id);
  return normalise(self, id);
}

// message: the whole log line of the kind of machine found in a cache.
void log_cached(FsmBuilder_ptr self, const char* message) {
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  if (get_verbose_level(opts) >= 2) OStream_print_text(Logger_get_ostream(Logger_of(env_of(self))), message);
}

FlatHierarchy_ptr key_hierarchy(node_ptr key) { return (FlatHierarchy_ptr)car(key); }
Set_t key_vars(node_ptr key) { return (Set_t)cdr(key); }

// Scans the cache and gives the value of the first entry matching (null
// when none does).
template <typename Match>
void* lookup(hash_ptr cache, Match matches) {
  st_generator* gen = st_init_gen(cache);
  void* key = nullptr;
  void* value = nullptr;
  void* found = nullptr;
  while (st_gen(gen, &key, &value)) {
    if (matches(key, value)) {
      found = value;
      break;
    }
  }
  st_free_gen(gen);
  return found;
}

void* lookup_hier(FsmBuilder_ptr self, hash_ptr cache, FlatHierarchy_ptr h, Set_t vars) {
  node_ptr id = fsm_builder_compute_hierarchy_id(self, h);
  // Equal sections over another symbol table (a simplified or reduced
  // model declares the same names anew) are another machine: the cached
  // one names a table that may be gone, or have another table in its
  // place (two simplified checks of the counter model in a row, with a
  // symbol table made between them, crashed without this test).
  SymbTable_ptr st = FlatHierarchy_get_symb_table(h);
  return lookup(cache, [&](void* k, void*) {
    node_ptr key = (node_ptr)k;
    return FlatHierarchy_get_symb_table(key_hierarchy(key)) == st &&
           fsm_builder_compute_hierarchy_id(self, key_hierarchy(key)) == id &&
           Set_Equals(key_vars(key), vars);
  });
}

node_ptr hier_key(FsmBuilder_ptr self, FlatHierarchy_ptr h, Set_t vars) {
  return NodeMgr_cons(nodes_of(self), (node_ptr)FlatHierarchy_copy(h), (node_ptr)Set_Copy(vars));
}

bool fsm_builder_set_contains_infinite_variables(SymbTable_ptr st, Set_t vars) {
  SET_FOREACH(vars, it) {
    SymbType_ptr t = SymbTable_get_symbol_type(st, (node_ptr)Set_GetMember(vars, it));
    if (t != nullptr && (SymbType_is_infinite_precision(t) || SymbType_is_wordarray(t) || SymbType_is_intarray(t))) {
      return true;
    }
  }
  return false;
}

// Commits to the encoding every layer holding a machine variable.
void fsm_builder_check_bddenc(BddEnc_ptr enc, Set_t vars) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  SET_FOREACH(vars, it) {
    SymbLayer_ptr layer = SymbTable_variable_get_layer(st, (node_ptr)Set_GetMember(vars, it));
    if (layer == nullptr) continue;
    const char* name = SymbLayer_get_name(layer);
    if (!BaseEnc_layer_occurs(BASE_ENC(enc), name)) BaseEnc_commit_layer(BASE_ENC(enc), name);
  }
}

// The machine's variables ordered by the trans order file, or by the
// encoding's variable order.
Set_t fsm_builder_order_vars_list(FsmBuilder_ptr self, BddEnc_ptr enc, SexpFsm_ptr m) {
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr log = Logger_of(env);
  NodeList_ptr order = nullptr;
  if (opt_trans_order_file(opts)) {
    const char* file = get_trans_order_file(opts);
    Logger_vlog(log, opts, 2, "Reading the trans variable ordering from file '%s'\n", file);
    FILE* f = fopen(file, "r");
    if (f == nullptr) {
      fprintf(StreamMgr_get_error_stream(StreamMgr_of(env)), "While opening the specified trans ordering file:\n");
      ErrorMgr_error_file_not_found(ErrorMgr_of(env), file);
    }
    // A list of identifiers; a malformed one ends the command.
    ParserIdList_ptr reader = ParserIdList_create(env);
    const bool read = ErrorMgr_protect(ErrorMgr_of(env), [&] { ParserIdList_parse_from_file(reader, f); });
    fclose(f);
    if (!read) {
      ParserIdList_destroy(reader);
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    order = NodeList_copy(ParserIdList_get_id_list(reader));
    ParserIdList_destroy(reader);
  } else {
    Logger_vlog(log, opts, 2, "Reading the trans variable ordering from the BDD encoder\n");
    order = BddEnc_get_var_ordering(enc, 2);
  }
  Set_t sorted = Compile_make_sorted_vars_list_from_order(SexpFsm_get_symb_table(m), SexpFsm_get_vars_list(m), order);
  NodeList_destroy(order);
  return sorted;
}

struct Clusterizer {
  FsmBuilder_ptr self;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  ClusterList_ptr list;
  hash_ptr seen = new_assoc();  // BDDs of the conjuncts so far, one reference each

  bool is_seen(bdd_handle b) const { return st_is_member(seen, b) != 0; }

  void add(bdd_handle b) {
    Cluster_ptr c = Cluster_create(dd);
    Cluster_set_trans(c, dd, b);
    ClusterList_append_cluster(list, c);
  }

  // Left-to-right over the AND tree, iteratively (deep conjunctions).
  void fsm_builder_clusterize_expr_aux(node_ptr top) {
    if (top == nullptr) return;
    OptsHandler_ptr opts = OptsHandler_of(env_of(self));
    Logger_ptr log = Logger_of(env_of(self));
    std::vector<node_ptr> stack{top};
    while (!stack.empty()) {
      node_ptr x = stack.back();
      stack.pop_back();
      if (x == nullptr) continue;
      tarvo_yylineno = node_get_lineno(x);
      if (node_get_type(x) == AND) {
        stack.push_back(cdr(x));
        stack.push_back(car(x));
        continue;
      }
      bdd_handle b = BddEnc_expr_to_bdd(enc, x, nullptr);
      if (is_seen(b)) {
        bdd_free(dd, b);
        continue;
      }
      if (!bdd_is_true(dd, b) || x == top) {
        add(b);
        if (opt_verbose_level_gt(opts, 3)) {
          Logger_log(log, "FsmBuilder: created cluster for expression");
          if (opt_verbose_level_gt(opts, 5)) {
            Logger_nlog(log, (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER), ": %N", x);
          }
          Logger_log(log, "\n");
        }
      }
      insert_assoc(seen, b, b);
    }
    if (node_get_type(top) == AND && ClusterList_length(list) == 0) {
      bdd_handle t = bdd_true(dd);
      add(t);
      bdd_free(dd, t);
      Logger_vlog(log, opts, 3, "FsmBuilder: created cluster for expression: True\n");
    }
  }

  ~Clusterizer() {
    st_generator* gen = st_init_gen(seen);
    void* key = nullptr;
    void* value = nullptr;
    while (st_gen(gen, &key, &value)) bdd_free(dd, (bdd_handle)key);
    st_free_gen(gen);
    free_assoc(seen);
  }
};

node_ptr fsm_builder_remove_dupl(FsmBuilder_ptr self, node_ptr top) {
  // Post-order: a node already marked (or null) becomes TRUE.
  ExprMgr_ptr em = exprs_of(self);
  std::vector<std::pair<node_ptr, int>> work{{top, 0}};
  std::vector<node_ptr> results;
  while (!work.empty()) {
    auto [n, state] = work.back();
    work.pop_back();
    if (state == 0) {
      if (n == nullptr || st_is_member(self->dup_hash, n)) {
        results.push_back(ExprMgr_true(em));
      } else if (node_get_type(n) == AND) {
        work.push_back({n, 1});
        work.push_back({cdr(n), 0});
        work.push_back({car(n), 0});
      } else {
        insert_assoc(self->dup_hash, n, (node_ptr)1);
        results.push_back(n);
      }
    } else {
      node_ptr r = results.back();
      results.pop_back();
      node_ptr l = results.back();
      results.pop_back();
      results.push_back(ExprMgr_and(em, l, r));
      insert_assoc(self->dup_hash, n, (node_ptr)1);
    }
  }
  return results.back();
}

void drop_bdd_entry(BddFsmCacheKey* k, BddFsm_ptr value) {
  DDMgr_ptr dd = BddEnc_get_dd_manager(k->enc);
  Set_ReleaseSet(k->vars);
  SexpFsm_destroy(k->fsm);
  for (bdd_handle c : {k->s, k->i, k->n}) bdd_free(dd, c);
  delete k;
  BddFsm_destroy(value);
}

// The BDD cache entries over `enc`, with one of their variables in `layer`
// when a layer is given.
std::vector<BddFsmCacheKey*> bdd_entries_over(FsmBuilder_ptr self, BddEnc_ptr enc, SymbLayer_ptr layer) {
  std::vector<BddFsmCacheKey*> found;
  st_generator* gen = st_init_gen(self->bdd_fsm_cache);
  void* key = nullptr;
  void* value = nullptr;
  while (st_gen(gen, &key, &value)) {
    auto* k = (BddFsmCacheKey*)key;
    if (k->enc != enc) continue;
    bool depends = layer == nullptr;
    for (Set_Iterator_t it = Set_GetFirstIter(k->vars); !depends && !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      depends = SymbLayer_is_symbol_in_layer(layer, (node_ptr)Set_GetMember(k->vars, it));
    }
    if (depends) found.push_back(k);
  }
  st_free_gen(gen);
  return found;
}

// Release hook of an encoding the builder cached machines over: the
// entries that the release makes stale go, and the hook with the last of
// them.
void encoding_released(void* arg, BddEnc_ptr enc, SymbLayer_ptr layer) {
  auto self = (FsmBuilder_ptr)arg;
  for (BddFsmCacheKey* k : bdd_entries_over(self, enc, layer)) {
    auto value = (BddFsm_ptr)remove_assoc(self->bdd_fsm_cache, k);
    drop_bdd_entry(k, value);
  }
  if (bdd_entries_over(self, enc, nullptr).empty()) BddEnc_remove_release_hook(enc, encoding_released, self);
}

void fsm_builder_finalize(Object_ptr object, void*) {
  FsmBuilder_ptr self = (FsmBuilder_ptr)object;
  NodeMgr_ptr nodes = nodes_of(self);
  st_generator* gen = st_init_gen(self->bdd_fsm_cache);
  void* key = nullptr;
  void* value = nullptr;
  while (st_gen(gen, &key, &value)) {
    auto* k = (BddFsmCacheKey*)key;
    // The encoding no longer tells a builder that is gone.
    BddEnc_remove_release_hook(k->enc, encoding_released, self);
    drop_bdd_entry(k, (BddFsm_ptr)value);
  }
  st_free_gen(gen);
  for (hash_ptr cache : {self->scalar_fsm_cache, self->bool_fsm_cache}) {
    gen = st_init_gen(cache);
    while (st_gen(gen, &key, &value)) {
      Set_ReleaseSet(key_vars((node_ptr)key));
      FlatHierarchy_destroy(key_hierarchy((node_ptr)key));
      NodeMgr_free_node(nodes, (node_ptr)key);
      SexpFsm_destroy((SexpFsm_ptr)value);
    }
    st_free_gen(gen);
  }
  for (hash_ptr h : {self->dup_hash, self->bdd_fsm_cache, self->scalar_fsm_cache, self->bool_fsm_cache}) {
    free_assoc(h);
  }
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

FsmBuilder_ptr FsmBuilder_create(TarvoEnv_ptr env) {
  FsmBuilder_ptr self = new FsmBuilder_TAG();
  env_object_init(ENV_OBJECT(self), env);
  self->dup_hash = new_assoc();
  self->bdd_fsm_cache = new_assoc();
  self->scalar_fsm_cache = new_assoc();
  self->bool_fsm_cache = new_assoc();
  OBJECT(self)->finalize = fsm_builder_finalize;
  return self;
}

void FsmBuilder_destroy(FsmBuilder_ptr self) { Object_destroy(OBJECT(self), nullptr); }

SexpFsm_ptr FsmBuilder_create_scalar_sexp_fsm(FsmBuilder_ptr self, FlatHierarchy_ptr h, Set_t vars) {
  if (void* cached = lookup_hier(self, self->scalar_fsm_cache, h, vars)) {
    log_cached(self, "FsmBuilder: Create scalar fsm -> Returning previously cached FSM\n");
    return SexpFsm_copy((SexpFsm_ptr)cached);
  }
  FlatHierarchy_calculate_vars_constraints(h);
  FlatHierarchy_ptr copy = FlatHierarchy_copy(h);
  FlatHierarchy_set_init(copy, nullptr);
  FlatHierarchy_set_invar(copy, nullptr);
  FlatHierarchy_set_trans(copy, nullptr);
  FlatHierarchy_set_input(copy, nullptr);
  SexpFsm_ptr m = SexpFsm_create(copy, vars);
  FlatHierarchy_destroy(copy);
  insert_assoc(self->scalar_fsm_cache, hier_key(self, h, vars), SexpFsm_copy(m));
  return m;
}

BoolSexpFsm_ptr FsmBuilder_create_boolean_sexp_fsm(FsmBuilder_ptr self, FlatHierarchy_ptr h, Set_t vars,
                                                   BddEnc_ptr enc, SymbLayer_ptr det_layer) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(self));
  if (fsm_builder_set_contains_infinite_variables(st, vars)) {
    ErrorMgr_rpterr(errors, "Impossible to build a boolean FSM with infinite precision variables");
  }
  if (SymbTable_get_functions_num(st) > 0) {
    ErrorMgr_rpterr(errors, "Impossible to build a boolean FSM with uninterpreted functions");
  }
  if (void* cached = lookup_hier(self, self->bool_fsm_cache, h, vars)) {
    log_cached(self, "FsmBuilder: Create boolean fsm -> Returning previously cached FSM\n");
    return BoolSexpFsm_copy(BOOL_SEXP_FSM(cached));
  }
  FlatHierarchy_calculate_vars_constraints(h);
  FlatHierarchy_ptr copy = FlatHierarchy_copy(h);
  FlatHierarchy_set_init(copy, nullptr);
  FlatHierarchy_set_invar(copy, nullptr);
  FlatHierarchy_set_trans(copy, nullptr);
  FlatHierarchy_set_input(copy, nullptr);
  BoolSexpFsm_ptr m = BoolSexpFsm_create(copy, vars, enc, det_layer);
  FlatHierarchy_destroy(copy);
  insert_assoc(self->bool_fsm_cache, hier_key(self, h, vars), BoolSexpFsm_copy(m));
  return m;
}

BddFsm_ptr FsmBuilder_create_bdd_fsm(FsmBuilder_ptr self, BddEnc_ptr enc, SexpFsm_ptr m, TransType type) {
  fsm_builder_check_bddenc(enc, SexpFsm_get_vars(m));
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  // The cubes are released also when an error unwinds the construction.
  struct Cubes {
    DDMgr_ptr dd;
    bdd_handle c[3];
    ~Cubes() {
      for (bdd_handle b : c) bdd_free(dd, b);
    }
  } cubes{dd, {BddEnc_get_state_vars_cube(enc), BddEnc_get_input_vars_cube(enc),
               BddEnc_get_next_state_vars_cube(enc)}};
  return FsmBuilder_create_bdd_fsm_of_vars(self, m, type, enc, cubes.c[0], cubes.c[1], cubes.c[2]);
}

BddFsm_ptr FsmBuilder_create_bdd_fsm_of_vars(FsmBuilder_ptr self, SexpFsm_ptr m, TransType type, BddEnc_ptr enc,
                                             bdd_handle s, bdd_handle i, bdd_handle n) {
  TarvoEnv_ptr env = env_of(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  SymbTable_ptr st = SexpFsm_get_symb_table(m);
  Set_t vars = SexpFsm_get_vars(m);
  if (fsm_builder_set_contains_infinite_variables(st, vars)) {
    ErrorMgr_rpterr(errors, "Impossible to build a BDD FSM with infinite precision variables");
  }
  if (SymbTable_get_functions_num(st) > 0) {
    ErrorMgr_rpterr(errors, "Impossible to build a BDD FSM with uninterpreted functions");
  }
  fsm_builder_check_bddenc(enc, vars);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);

  node_ptr id = fsm_builder_compute_scalar_fsm_id(self, m);
  void* cached = lookup(self->bdd_fsm_cache, [&](void* key, void*) {
    auto* k = (BddFsmCacheKey*)key;
    return fsm_builder_compute_scalar_fsm_id(self, k->fsm) == id && Set_Equals(k->vars, vars) && k->type == type &&
           k->s == s && k->i == i && k->n == n;
  });
  if (cached != nullptr) {
    log_cached(self, "FsmBuilder: Create bdd fsm -> Returning previously cached FSM\n");
    return BddFsm_copy((BddFsm_ptr)cached);
  }

  ExprMgr_ptr em = exprs_of(self);
  Set_t ordered = fsm_builder_order_vars_list(self, enc, m);
  node_ptr trans = SexpFsm_get_trans(m);
  SET_FOREACH(ordered, it) {
    trans = ExprMgr_and_nil(em, trans, SexpFsm_get_var_trans(m, (node_ptr)Set_GetMember(ordered, it)));
  }
  Set_ReleaseSet(ordered);
  Set_t deps = Formula_GetDependencies(st, trans, nullptr);
  const bool bad = fsm_builder_set_contains_infinite_variables(st, deps);
  Set_ReleaseSet(deps);
  if (bad) ErrorMgr_rpterr(errors, "Impossible to build a BDD FSM with infinite precision variables");

  // Building the diagrams of a large machine is long: what is made so far
  // goes when an interrupt (or an error) unwinds the construction.
  struct Parts {
    DDMgr_ptr dd;
    ClusterList_ptr clusters = nullptr;
    ClusterOptions_ptr co = nullptr;
    BddTrans_ptr bt = nullptr;
    JusticeList_ptr justice = nullptr;
    CompassionList_ptr compassion = nullptr;
    bdd_handle sections[3] = {nullptr, nullptr, nullptr};
    ~Parts() {
      if (clusters != nullptr) ClusterList_destroy(clusters);
      if (co != nullptr) ClusterOptions_destroy(co);
      if (bt != nullptr) BddTrans_destroy(bt);
      if (justice != nullptr) FairnessList_destroy(FAIRNESS_LIST(justice));
      if (compassion != nullptr) FairnessList_destroy(FAIRNESS_LIST(compassion));
      for (bdd_handle b : sections) {
        if (b != nullptr) bdd_free(dd, b);
      }
    }
  } parts{dd};
  parts.clusters = ClusterList_create(dd);
  {
    Clusterizer c{self, enc, dd, parts.clusters};
    c.fsm_builder_clusterize_expr_aux(trans);
  }
  parts.co = ClusterOptions_create(OptsHandler_of(env));
  {
    // The clustering and its schedule are made whole: the next diagram
    // operation takes an interrupt that comes meanwhile.
    DdStopDeferral whole;
    parts.bt = BddTrans_create(dd, parts.clusters, s, i, n, type, parts.co);
  }
  ClusterList_destroy(parts.clusters);
  parts.clusters = nullptr;
  ClusterOptions_destroy(parts.co);
  parts.co = nullptr;

  parts.justice = JusticeList_create(dd);
  for (node_ptr l = SexpFsm_get_justice(m); l != nullptr; l = cdr(l)) {
    bdd_handle p = BddEnc_expr_to_bdd(enc, car(l), nullptr);
    JusticeList_append_p(parts.justice, p);
    bdd_free(dd, p);
  }
  parts.compassion = CompassionList_create(dd);
  for (node_ptr l = SexpFsm_get_compassion(m); l != nullptr; l = cdr(l)) {
    bdd_handle p = BddEnc_expr_to_bdd(enc, car(car(l)), nullptr);
    bdd_handle q = BddEnc_expr_to_bdd(enc, cdr(car(l)), nullptr);
    CompassionList_append_p_q(parts.compassion, p, q);
    bdd_free(dd, p);
    bdd_free(dd, q);
  }
  auto section = [&](node_ptr e) { return e != nullptr ? BddEnc_expr_to_bdd(enc, e, nullptr) : bdd_true(dd); };
  parts.sections[0] = section(SexpFsm_get_init(m));
  parts.sections[1] = section(SexpFsm_get_invar(m));
  parts.sections[2] = section(SexpFsm_get_input(m));
  // The machine takes the transition relation and the fairness lists.
  BddFsm_ptr fsm =
      BddFsm_create(enc, parts.sections[0], parts.sections[1], parts.sections[2], parts.bt, parts.justice,
                    parts.compassion);
  parts.bt = nullptr;
  parts.justice = nullptr;
  parts.compassion = nullptr;

  if (bdd_entries_over(self, enc, nullptr).empty()) BddEnc_add_release_hook(enc, encoding_released, self);
  insert_assoc(self->bdd_fsm_cache,
               new BddFsmCacheKey{SexpFsm_copy(m), Set_Copy(vars), type, bdd_dup(s), bdd_dup(i), bdd_dup(n), enc},
               BddFsm_copy(fsm));
  return fsm;
}

ClusterList_ptr FsmBuilder_clusterize_expr(FsmBuilder_ptr self, BddEnc_ptr enc, node_ptr expr) {
  clear_assoc(self->dup_hash);
  node_ptr x = fsm_builder_remove_dupl(self, expr);
  clear_assoc(self->dup_hash);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ClusterList_ptr list = ClusterList_create(dd);
  Clusterizer c{self, enc, dd, list};
  c.fsm_builder_clusterize_expr_aux(x);
  return list;
}
