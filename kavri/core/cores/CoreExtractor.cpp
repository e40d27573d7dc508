// The LTL core extractor: tries the candidate subformulas of the working
// list one by one, replacing each by TRUE or FALSE, and keeps a
// replacement when the verdict of the changed formula is the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavri/core/cores/cores.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

// Shrinks an LTL formula to the parts its verdict depends on. Extraction copies the property into
// a core tree, takes its direction from a first check or from the caller, and works through a list
// of candidates: each is swapped for a constant and the changed formula is checked again. A kept
// swap is recorded with the subtree it removed; a rejected one is undone and its operands may
// become candidates. Tree and records stay for the reports until a reset, the next extraction or
// destruction.
struct Cores_CoreExtractor_TAG : EnvObject_TAG {
  // Non-null only while an extraction with the pure-literal step runs; the loop tests it to see
  // whether that step is on.
  PolarityMap_ptr polarity_map;
  WorkingList_ptr working_list;
  Cnode_ptr last_constant;
  // The first check overwrites this under CORES_OPT_AUTO_ALGORITHM, so an automatic choice carries
  // over to later runs of the same extractor.
  int algorithm_type;
  int pick_policy;
  Prop_ptr property;
  // Replaced subtree -> its constant, in the order of the replacements.
  std::vector<std::pair<Cnode_ptr, Cnode_ptr>>* substitutions;
  hash_ptr replaced_by;  // constant -> the subtree it replaced
  Cnode_ptr formula;
  SymbTable_ptr symb_table;
  bool rewrite_implications;
  bool rewrite_equivalences;
  // Negative means one line without padding; otherwise the number of leading spaces at the root.
  int indent;
  int indent_increment;
  unsigned options;
};

namespace {

TarvoEnv_ptr env_of(Cores_CoreExtractor_ptr x) { return EnvObject_get_environment(ENV_OBJECT(x)); }
OptsHandler_ptr opts_of(TarvoEnv_ptr env) { return OptsHandler_of(env); }
bool verbose(TarvoEnv_ptr env, int level) { return get_verbose_level(opts_of(env)) >= level; }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
Logger_ptr logger_of(TarvoEnv_ptr env) { return (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER); }

std::string render(Cnode_ptr n)
{
  char* s = Cnode_sprint(n);
  std::string r = s;
  free(s);
  return r;
}

// Replaced subtrees and the formula share no nodes, so both can be freed whole. With q => c1 and
// then G c1 => c2, the loop frees q, then G together with c1, and the formula frees c2.
void cores_core_extractor_deinit(Cores_CoreExtractor_ptr x)
{
  for (auto& [subtree, constant] : *x->substitutions) {
    Cores_Cnode_destroy_tree(subtree);
    (void)constant;
  }
  x->substitutions->clear();
  if (x->replaced_by != nullptr) free_assoc(x->replaced_by);
  x->replaced_by = nullptr;
  if (x->formula != nullptr) Cores_Cnode_destroy_tree(x->formula);
  x->formula = nullptr;
}

void cores_core_extractor_obj_finalize(Object_ptr o, void*)
{
  auto x = (Cores_CoreExtractor_ptr)o;
  cores_core_extractor_deinit(x);
  delete x->substitutions;
  delete x;
}

int check(Cores_CoreExtractor_ptr x, node_ptr f)
{
  TarvoEnv_ptr env = env_of(x);
  if ((x->options & CORES_OPT_MODEL_CHECK) != 0) return cores_ltl_utils_mc_check(env, f, nullptr);
  return cores_ltl_utils_sat_check(env, f, nullptr);
}

// A constant can be replaced in turn. With p => c1 recorded and c1 => c2 arriving, the entry
// becomes p => c2 in its old position and c1 is freed, so a single lookup from c2 still reaches p.
// Callers must not use key afterwards in that case.
void record(Cores_CoreExtractor_ptr x, Cnode_ptr key, Cnode_ptr constant)
{
  auto earlier = (Cnode_ptr)find_assoc(x->replaced_by, key);
  if (earlier != nullptr) {
    // The entry goes before its key node is freed; left behind, it could match a later node
    // allocated at the same address.
    remove_assoc(x->replaced_by, key);
    Cnode_destroy(key);
    for (auto& s : *x->substitutions) {
      if (s.first == earlier) {
        s.second = constant;
        insert_assoc(x->replaced_by, constant, earlier);
        return;
      }
    }
    key = earlier;
  }
  x->substitutions->emplace_back(key, constant);
  insert_assoc(x->replaced_by, constant, key);
}

void cores_core_extractor_update_working_list(Cores_CoreExtractor_ptr x, Cnode_ptr n)
{
  if ((x->options & CORES_OPT_CONSTRAINED_ADD) != 0) {
    Cnode_Opt_constrained_add_nodes(n, x->working_list, x->algorithm_type);
    return;
  }
  // Operands of an equivalence are not offered: they count with both signs, so no single constant
  // is sure to weaken or to strengthen the formula there. Atoms are not opened either, so x = 1 is
  // replaced whole or not at all.
  if (Cnode_is_atomic(n) || n->type == IFF) return;
  if (n->left != nullptr) WorkingList_add(x->working_list, n->left);
  if (n->right != nullptr) WorkingList_add(x->working_list, n->right);
}

// Literals are atomic too, so the walk ends at them, and variables inside a comparison never reach
// the map.
void walk_literals(Cnode_ptr n, PolarityMap_ptr pmap, bool add)
{
  if (n == nullptr) return;
  if (Cnode_is_literal(n)) {
    if (add) {
      PolarityMap_add(pmap, n);
    } else {
      PolarityMap_remove(pmap, n);
    }
  }
  if (Cnode_is_atomic(n)) return;
  walk_literals(n->left, pmap, add);
  walk_literals(n->right, pmap, add);
}

assoc_retval collect_pair(void* k, void* v, void* arg)
{
  ((std::vector<std::pair<Cnode_ptr, Cnode_ptr>>*)arg)->emplace_back((Cnode_ptr)k, (Cnode_ptr)v);
  return ASSOC_CONTINUE;
}

// The literal step and the optional folding are given one map from node to constant, and its pairs
// are recorded only after both are done. The root may change, so the caller has to store the
// returned one.
Cnode_ptr cores_core_extractor_pure_literal_optimization(Cores_CoreExtractor_ptr x, Cnode_ptr root)
{
  TarvoEnv_ptr env = env_of(x);
  hash_ptr map = new_assoc();
  root = Cnode_Opt_pure_literal_optimization(env, root, x->polarity_map, map);
  if ((x->options & CORES_OPT_SIMPLIFY) != 0) {
    // Swaps are gathered during the walk and applied once the iterator is gone, so the list is not
    // altered while it is being walked.
    hash_ptr changes = new_assoc();
    WorkingListIter_ptr it = WorkingList_iter_create(x->working_list);
    for (; WorkingList_iter_is_valid(it); WorkingList_iter_next(it)) {
      Cnode_ptr c = WorkingList_iter_get_value(it);
      bool changed = false;
      Cnode_ptr s = Cnode_Opt_simplify_formula(env, c, map, true, &changed);
      if (s != c && c->parent == nullptr && c == root) root = s;
      // c is shown as it stands after the folding: its folded operands
      // already read as constants.
      if (changed && verbose(env, 1)) {
        StreamMgr_print_error(StreamMgr_of(env), "=> Simplification done:\n=> '%s' to '%s'\n", render(c).c_str(),
                              render(s).c_str());
      }
      if (s != c) insert_assoc(changes, c, s);
    }
    WorkingList_iter_destroy(it);
    WorkingList_replace_all(x->working_list, changes);
    free_assoc(changes);
  }
  std::vector<std::pair<Cnode_ptr, Cnode_ptr>> pairs;
  assoc_foreach(map, collect_pair, &pairs);
  for (auto& [node, constant] : pairs) {
    if (Cnode_is_literal(node)) {
      // A replaced literal must not be tried again: Cores_Cnode_replace expects the old node to be
      // a present child of its parent.
      WorkingList_remove(x->working_list, node);
      if (verbose(env, 1)) {
        Logger_log(logger_of(env), "Removed pure literal '%s' from the working list\n",
                   UStringMgr_get_string_text(node->value));
      }
    }
    if (verbose(env, 1)) {
      Logger_log(logger_of(env), "PLO%s: '%s' -> '%s'\n", (x->options & CORES_OPT_SIMPLIFY) != 0 ? " (+SIM)" : "",
                 render(node).c_str(), render(constant).c_str());
    }
    // Rendering node has to come before this call, which frees it when it is itself an earlier
    // constant.
    record(x, node, constant);
  }
  free_assoc(map);
  return root;
}

// The lists serve one extraction, so each return after their creation passes through here; the
// formula and the records are left for the reports.
void release_lists(Cores_CoreExtractor_ptr x)
{
  if (x->working_list != nullptr) WorkingList_destroy(x->working_list);
  x->working_list = nullptr;
  if (x->polarity_map != nullptr) PolarityMap_destroy(x->polarity_map);
  x->polarity_map = nullptr;
}

// For a constant put in by the extraction, writes the subtree it replaced, in brackets. G p &
// TRUE, where TRUE stands for G q, reads ((G p) & [(G q)]) on one line. Constants inside a
// replaced subtree are looked up as well, so brackets can nest.
std::string marked(Cnode_ptr n, hash_ptr replaced_by, int indent, int inc)
{
  bool is_marked = false;
  auto original = (Cnode_ptr)find_assoc(replaced_by, n);
  if (original != nullptr) {
    is_marked = true;
    n = original;
  }
  const bool inl = indent < 0;
  const std::string pad = inl ? "" : std::string(indent, ' ');
  const std::string t = n->value != nullptr ? UStringMgr_get_string_text(n->value) : "";
  const bool two = n->left != nullptr && n->right != nullptr;
  const bool one = !two && (n->left != nullptr || n->right != nullptr);
  if (two) {
    // A marked subtree stays on one line even in indented output: its operands are asked for with
    // indent -1, and only its own level adds padding and a line end.
    if (inl || is_marked) {
      const std::string L = marked(n->left, replaced_by, -1, inc);
      const std::string R = marked(n->right, replaced_by, -1, inc);
      if (is_marked && !inl) return pad + "[(" + L + " " + t + " " + R + ")]" + "\n";
      if (is_marked) return "[(" + L + " " + t + " " + R + ")]";
      return "(" + L + " " + t + " " + R + ")";
    }
    const std::string L = marked(n->left, replaced_by, indent + inc, inc);
    const std::string R = marked(n->right, replaced_by, indent + inc, inc);
    return pad + "(" + "\n" + L + pad + t + "\n" + R + pad + ")" + "\n";
  }
  if (one) {
    Cnode_ptr c = n->left != nullptr ? n->left : n->right;
    if (inl || is_marked) {
      const std::string C = marked(c, replaced_by, -1, inc);
      if (is_marked && !inl) return pad + "[(" + t + " " + C + ")]" + "\n";
      if (is_marked) return "[(" + t + " " + C + ")]";
      return "(" + t + " " + C + ")";
    }
    const std::string C = marked(c, replaced_by, indent + inc, inc);
    return pad + "(" + "\n" + pad + t + "\n" + C + pad + ")" + "\n";
  }
  if (is_marked) return inl ? "[" + t + "]" : pad + "[" + t + "]" + "\n";
  return inl ? t : pad + t + "\n";
}

}  // namespace

// Starts as a one-line, weakening extractor with the rewriting of CORES_REWRITE_IFF. The symbol
// table is fetched once, here, so it has to be in the environment beforehand.
Cores_CoreExtractor_ptr Cores_CoreExtractor_create(TarvoEnv_ptr env)
{
  auto x = new Cores_CoreExtractor_TAG();
  env_object_init(ENV_OBJECT(x), env);
  OBJECT(x)->finalize = cores_core_extractor_obj_finalize;
  x->polarity_map = nullptr;
  x->working_list = nullptr;
  x->last_constant = nullptr;
  x->algorithm_type = CORES_ALGORITHM_WEAKEN;
  x->pick_policy = 0;
  x->property = nullptr;
  x->substitutions = new std::vector<std::pair<Cnode_ptr, Cnode_ptr>>();
  x->replaced_by = new_assoc();
  x->formula = nullptr;
  x->symb_table = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  x->rewrite_implications = false;
  x->rewrite_equivalences = true;
  x->indent = -1;
  x->indent_increment = 0;
  x->options = 0;
  return x;
}

void Cores_CoreExtractor_destroy(Cores_CoreExtractor_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void Cores_CoreExtractor_set_options(Cores_CoreExtractor_ptr self, unsigned options) { self->options = options; }
void Cores_CoreExtractor_set_pick_policy(Cores_CoreExtractor_ptr self, int policy) { self->pick_policy = policy; }
void Cores_CoreExtractor_set_algorithm_type(Cores_CoreExtractor_ptr self, int type) { self->algorithm_type = type; }
void Cores_CoreExtractor_set_indent(Cores_CoreExtractor_ptr self, int indent) { self->indent = indent; }
void Cores_CoreExtractor_set_indent_increment(Cores_CoreExtractor_ptr self, int inc) { self->indent_increment = inc; }

// Both flags are set on each call: a policy other than the ones named here turns both rewritings
// off.
void Cores_CoreExtractor_set_rewrite_policy(Cores_CoreExtractor_ptr self, int policy)
{
  self->rewrite_implications = policy == CORES_REWRITE_IMPLIES || policy == CORES_REWRITE_ALL;
  self->rewrite_equivalences = policy == CORES_REWRITE_IFF || policy == CORES_REWRITE_ALL;
}

// Options, policies and algorithm type survive. The clean-up leaves replaced_by null, so a new
// table is needed before the next record or marking.
void Cores_CoreExtractor_reset(Cores_CoreExtractor_ptr self)
{
  cores_core_extractor_deinit(self);
  self->replaced_by = new_assoc();
}

node_ptr Cores_CoreExtractor_get_extracted_formula(Cores_CoreExtractor_ptr self)
{
  return property_utils_build_sexpr(self->formula);
}

char* cores_core_extractor_get_marked_formula(Cnode_ptr n, hash_ptr replaced_by, int indent, int increment)
{
  return strdup(marked(n, replaced_by, indent, increment).c_str());
}

char* Cores_CoreExtractor_get_marked_formula(Cores_CoreExtractor_ptr self)
{
  return cores_core_extractor_get_marked_formula(self->formula, self->replaced_by, self->indent,
                                                 self->indent_increment);
}

// Traced for weakening the unsatisfiable (G p & G !p) & G q: G q becomes TRUE, the verdict stays
// and the swap is kept. Replacing G p by TRUE leaves G !p & TRUE, which is satisfiable, so that
// swap is undone. The result is the verdict of the formula as it is left, unless the run stops
// early.
int Cores_CoreExtractor_extract_core(Cores_CoreExtractor_ptr x, Prop_ptr prop)
{
  TarvoEnv_ptr env = env_of(x);
  Logger_ptr logger = logger_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  node_ptr expr = Prop_get_expr(prop);
  x->property = prop;
  const bool mc = (x->options & CORES_OPT_MODEL_CHECK) != 0;
  if (!mc) {
    auto sexp = TarvoEnv_has_value(env, ENV_SEXP_FSM) ? (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM) : nullptr;
    SymbTableIter it;
    // Satisfiability is decided by searching the model for a run of the formula, so the model has
    // to admit all runs; otherwise an unsatisfiable verdict could come from the model instead of
    // the formula. A missing machine is refused too.
    SymbTable_gen_iter(x->symb_table, &it, STT_FROZEN_VAR | STT_DEFINE | STT_ARRAY_DEFINE);
    const bool plain = sexp != nullptr && SexpFsm_is_syntactically_universal(sexp) && SymbTable_iter_is_end(x->symb_table, &it);
    if (!plain) {
      Logger_log(logger, "=> ERROR: the current model cannot be used for satisfiability (The model should only "
                         "contain VARs and LTLSPECs)\n");
      return CORES_RESULT_ERROR;
    }
  }
  x->working_list = WorkingList_create(x->pick_policy);
  // A pure literal may be replaced by a constant without changing
  // satisfiability (set it to that constant everywhere), but not validity
  // in a model: there the replacement weakens or strengthens the formula
  // unchecked (G p, false where p alternates, would become the valid
  // G TRUE), so model checking runs without it.
  const bool pure = (x->options & CORES_OPT_PURE_LITERALS) != 0 && !mc;
  if (pure) x->polarity_map = PolarityMap_create();
  // The state of an earlier property goes first, also when the caller did
  // not reset: otherwise its tree is lost and its substitutions stay in the
  // report (G q => TRUE of G p & G !p & G q listed again for G r & G !r).
  if (x->formula != nullptr) Cores_CoreExtractor_reset(x);
  x->formula = property_utils_build_cformula(env, expr, x->polarity_map, x->rewrite_equivalences,
                                             x->rewrite_implications);
  int result = 1;
  // Without this check the direction is the caller's alone, the automatic option has no effect,
  // and the result stays 1 if no candidate is tried.
  if ((x->options & CORES_OPT_NO_INITIAL_CHECK) == 0) {
    result = check(x, property_utils_build_sexpr(x->formula));
    int detected;
    if (result == CORES_RESULT_SAT || result == CORES_RESULT_VALID) {
      // Strengthening preserves a satisfiable or valid verdict, weakening an unsatisfiable or
      // invalid one, so the first verdict tells which of them has something to preserve.
      detected = CORES_ALGORITHM_STRENGTHEN;
    } else if (result == CORES_RESULT_UNSAT || result == CORES_RESULT_INVALID) {
      detected = CORES_ALGORITHM_WEAKEN;
    } else {
      StreamMgr_print_error(streams, "Could not determine automatically the algorithm type\n");
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
      exit(4);
    }
    if ((x->options & CORES_OPT_AUTO_ALGORITHM) != 0) {
      x->algorithm_type = detected;
    } else if (detected != x->algorithm_type) {
      // The chosen direction does not fit the verdict, for example weakening a satisfiable
      // formula: the run warns and leaves before any replacement.
      const bool weaken = x->algorithm_type == CORES_ALGORITHM_WEAKEN;
      const char* what = mc ? (weaken ? "weaken a true" : "strengthen a false")
                            : (weaken ? "weaken a sat" : "strengthen an unsat");
      Logger_log(logger, "********   WARNING   ********\n");
      Logger_log(logger, "Trying to %s formula\n", what);
      Logger_log(logger, "%s", render(x->formula).c_str());
      Logger_log(logger, "\n");
      Logger_log(logger, "******** END WARNING ********\n");
      release_lists(x);
      return 1;
    }
  }
  const bool weaken = x->algorithm_type == CORES_ALGORITHM_WEAKEN;
  if (pure) {
    x->formula = cores_core_extractor_pure_literal_optimization(x, x->formula);
    // Replacements leave the sizes of the nodes above them as they were, so these are computed
    // again.
    Cores_Cnode_compute_tree_size(x->formula);
  }
  if (!weaken && mc) {
    // The whole formula is a candidate here as well: a positive root is tried as FALSE, which is
    // kept only if FALSE holds in the model, and that takes a model with no run to refute it.
    WorkingList_add(x->working_list, x->formula);
  } else {
    cores_core_extractor_update_working_list(x, x->formula);
  }
  while (!WorkingList_is_empty(x->working_list)) {
    if (verbose(env, 3)) WorkingList_print(x->working_list, Logger_get_stream(logger));
    Cnode_ptr n = WorkingList_choose(x->working_list);
    if (verbose(env, 3)) {
      StreamMgr_print_error(streams, "\n=> NEW WORKING LIST ITERATION <=\n=> Current formula: '%s'\n"
                                     "=> Replacing subformula: '%s'\n",
                            render(x->formula).c_str(), render(n).c_str());
    }
    const bool positive = n->polarity == CNODE_POLARITY_POSITIVE;
    // TRUE in a positive place weakens the formula and FALSE strengthens it; in a negative place
    // it is the other way round. Weakening G !p therefore tries p as FALSE, giving G !FALSE.
    const bool value = weaken ? positive : !positive;
    Cnode_ptr c = Cores_Cnode_create_boolean_node(env, value);
    x->last_constant = c;
    x->formula = Cores_Cnode_replace(x->formula, n, c);
    const int r = check(x, property_utils_build_sexpr(x->formula));
    if (r == CORES_RESULT_ERROR) {
      StreamMgr_print_error(streams, "=> Some error occurred, terminating\n");
      // The formula keeps the constant of the failed try; the subtree it
      // replaced is no longer reachable from the formula and is released
      // (a constant of an earlier replacement stays: the marking reads it).
      if (find_assoc(x->replaced_by, n) == nullptr) Cores_Cnode_destroy_tree(n);
      release_lists(x);
      return CORES_RESULT_ERROR;
    }
    const bool keep = weaken ? (r == CORES_RESULT_UNSAT || r == CORES_RESULT_INVALID)
                             : (r == CORES_RESULT_SAT || r == CORES_RESULT_VALID);
    if (keep) {
      if (verbose(env, 3)) Logger_log(logger, "=> Commit\n");
      // The new constant still has the polarity it was created with and gets its real one here. A
      // rollback needs no such pass, as the old nodes return with their old values.
      Cores_Cnode_compute_polarity(x->formula);
      // The literals of n leave the map before the pure-literal step reads it again. This also has
      // to precede record, which frees n when n is an earlier constant.
      if (x->polarity_map != nullptr) walk_literals(n, x->polarity_map, false);
      record(x, n, c);
      if (x->polarity_map != nullptr) x->formula = cores_core_extractor_pure_literal_optimization(x, x->formula);
      Cores_Cnode_compute_tree_size(x->formula);
      result = r;
    } else {
      if (verbose(env, 3)) Logger_log(logger, "=> Rollback\n");
      // n goes back in before c is freed, since until then the tree points to c.
      x->formula = Cores_Cnode_replace(x->formula, c, n);
      Cnode_destroy(c);
      // Operands are offered only once the subtree around them had to stay, so the search moves
      // from large subformulas to smaller ones and does not enter what was removed.
      cores_core_extractor_update_working_list(x, n);
      // The verdict of the formula as it stands again: the opposite of the
      // try's, in the kind of check that was run. Answering the
      // satisfiability code 2 for every rolled-back validity check would
      // report weakening the invalid G q (q free) as "satisfiable".
      result = r == CORES_RESULT_SAT ? CORES_RESULT_UNSAT
               : r == CORES_RESULT_UNSAT ? CORES_RESULT_SAT
               : r == CORES_RESULT_VALID ? CORES_RESULT_INVALID
                                         : CORES_RESULT_VALID;
    }
  }
  Logger_log(logger, "-- %s formula: %s\n", weaken ? "Weakened" : "Strengthened", render(x->formula).c_str());
  if (verbose(env, 2)) {
    char* m = Cores_CoreExtractor_get_marked_formula(x);
    Logger_log(logger, "-- Whole formula (subformulas between [] are the unnecessary ones):\n%s\n\n", m);
    free(m);
    Logger_log(logger, "-- Substitutions made:\n");
    for (auto& [subtree, constant] : *x->substitutions) {
      Logger_log(logger, "     + '%s' => '%s'\n", render(subtree).c_str(), render(constant).c_str());
    }
  }
  if ((x->options & CORES_OPT_ENTAILMENT_CHECK) != 0) {
    StreamMgr_print_output(streams, "Entailment check\n");
    bdd_handle in = nullptr;
    bdd_handle out = nullptr;
    // Each of the two calls hands over a set of start states that this block owns and frees after
    // the comparisons.
    cores_ltl_utils_check_ltlspec(env, prop, &in);
    Prop_ptr outp = Prop_create_partial(env, Cores_CoreExtractor_get_extracted_formula(x), Prop_Ltl);
    cores_ltl_utils_check_ltlspec(env, outp, &out);
    auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
    StreamMgr_print_output(streams, "Checking if input formula entails output formula\n");
    StreamMgr_print_output(streams, "-- bdd entailed(in, out): %s\n", bdd_entailed(dd, in, out) ? "True" : "False");
    StreamMgr_print_output(streams, "Checking if output formula entails input formula\n");
    StreamMgr_print_output(streams, "-- bdd entailed(out, in): %s\n", bdd_entailed(dd, out, in) ? "True" : "False");
    StreamMgr_print_output(streams, "Checking if input bdd = output bdd\n");
    StreamMgr_print_output(streams, "-- bdd_in == bdd_out: %s\n", in == out ? "True" : "False");
    bdd_free(dd, in);
    bdd_free(dd, out);
    Prop_destroy(outp);
  }
  release_lists(x);
  return result;
}

/* ------------------------------------------------------------- checks */

int cores_ltl_utils_check_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, bdd_handle* out)
{
  // The settings come before build, build before check, and the states are fetched before the
  // checker is destroyed.
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(env, prop);
  Ltl_StructCheckLtlSpec_set_ltl2smv(c, ltl2smv_single_justice);
  // The search is for the negation, so the states found are those from which some run violates
  // prop: none gives 2, some give 3.
  Ltl_StructCheckLtlSpec_set_negate_formula(c, true);
  Ltl_StructCheckLtlSpec_set_do_rewriting(c, true);
  Ltl_StructCheckLtlSpec_build(c, false);
  Ltl_StructCheckLtlSpec_check(c);
  if (verbose(env, 3)) Ltl_StructCheckLtlSpec_print_result(c);
  bdd_handle s0 = Ltl_StructCheckLtlSpec_get_clean_s0(c);
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
  const int r = bdd_is_false(dd, s0) ? 2 : 3;
  // A caller that asks for the states takes them over and has to free them.
  if (out != nullptr) {
    *out = s0;
  } else {
    bdd_free(dd, s0);
  }
  Ltl_StructCheckLtlSpec_destroy(c);
  return r;
}

// Two negations cancel: the check looks for runs that violate !f, which are the runs of f. For G p
// & G !p there are none, giving 2 and UNSAT; for G q with q free there are some, giving 3 and SAT.
int cores_ltl_utils_sat_check(TarvoEnv_ptr env, node_ptr f, bdd_handle* out)
{
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr nf = ExprMgr_not(em, f);
  if (verbose(env, 2)) Logger_nlog(logger_of(env), printer_of(env), "=> Satisfiability check '%N'\n", nf);
  Prop_ptr p = Prop_create_partial(env, nf, Prop_Ltl);
  // On this return out has not been written.
  if (p == nullptr) return CORES_RESULT_ERROR;
  const int r = cores_ltl_utils_check_ltlspec(env, p, out);
  Prop_destroy(p);
  return r == 3 ? CORES_RESULT_SAT : CORES_RESULT_UNSAT;
}

// Here f goes in without a negation, so the codes read differently from the satisfiability check:
// 2, no violating start state, is VALID, and 3 is INVALID.
int cores_ltl_utils_mc_check(TarvoEnv_ptr env, node_ptr f, bdd_handle* out)
{
  if (verbose(env, 2)) Logger_nlog(logger_of(env), printer_of(env), "=> Model check '%N'\n", f);
  Prop_ptr p = Prop_create_partial(env, f, Prop_Ltl);
  if (p == nullptr) return CORES_RESULT_ERROR;
  const int r = cores_ltl_utils_check_ltlspec(env, p, out);
  Prop_destroy(p);
  return r == 2 ? CORES_RESULT_VALID : CORES_RESULT_INVALID;
}
