// The SMT encoder: timed constants of the committed layers' variables and
// the translation of model expressions into solver terms. The registry maps
// (variable, step) to its constant and back; translations are memoised per
// (expression, time code, numeric context) for the encoder's life.
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/enc/TruxEncInt.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"

namespace {

// Time codes of the translation besides steps 0, 1, ...
constexpr int kUntimed = -2;  // current state of an untimed expression
constexpr int kNext = -1;     // next state of an untimed expression


TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
SymbTable_ptr st_of(TruxEnc_ptr e) { return BaseEnc_get_symb_table(BASE_ENC(e)); }
BoolEnc_ptr bool_of(TruxEnc_ptr e) { return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(e)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
bool verbose(TruxEnc_ptr e, int level) { return opt_verbose_level_ge(OptsHandler_of(env_of(e)), level); }

[[noreturn]] void internal(TruxEnc_ptr e, const char* msg) { ErrorMgr_internal_error(ErrorMgr_of(env_of(e)), "%s", msg); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

trux_type trux_enc_get_trux_type(TruxEnc_ptr e, SymbType_ptr t, bool in_array)
{
  trux_env env = trux_enc_solver(e);
  switch (SymbType_get_tag(t)) {
    case SYMB_TYPE_BOOLEAN: return in_array ? trux_get_bv_type(env, 1) : trux_get_bool_type(env);
    case SYMB_TYPE_INTEGER: return trux_get_integer_type(env);
    case SYMB_TYPE_REAL:
    case SYMB_TYPE_CONTINUOUS: return trux_get_rational_type(env);
    case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD: return trux_get_bv_type(env, (size_t)SymbType_get_word_width(t));
    case SYMB_TYPE_WORDARRAY:
      return trux_get_array_type(env, trux_get_bv_type(env, (size_t)SymbType_get_wordarray_awidth(t)),
                                 trux_enc_get_trux_type(e, SymbType_get_wordarray_subtype(t), true));
    case SYMB_TYPE_INTARRAY:
      return trux_get_array_type(env, trux_get_integer_type(env), trux_enc_get_trux_type(e, SymbType_get_intarray_subtype(t), true));
    default: internal(e, "Wrong type, or not supported type");
  }
}

bool is_bit_level(TruxEnc_ptr e, node_ptr var)
{
  SymbType_ptr t = SymbTable_get_var_type(st_of(e), var);
  if (SymbType_is_infinite_precision(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t)) return false;
  if (SymbType_is_word(t)) return !e->native_word_support;
  if (SymbType_is_boolean(t)) return false;
  return BoolEnc_is_var_scalar(bool_of(e), var);
}

void add_encodable(TruxEnc_ptr e, node_ptr name, NodeList_ptr out, std::unordered_set<node_ptr>& seen)
{
  SymbTable_ptr st = st_of(e);
  BoolEnc_ptr benc = bool_of(e);
  if (seen.count(name) != 0) return;
  SymbType_ptr t = SymbTable_get_var_type(st, name);
  if (t == nullptr) return;
  if (SymbType_is_array(t)) return;  // elements are variables of their own
  if (e->native_word_support && BoolEnc_is_var_bit(benc, name) &&
      SymbType_is_word(SymbTable_get_var_type(st, BoolEnc_get_scalar_var_from_bit(benc, name)))) {
    return;
  }
  if (is_bit_level(e, name)) {
    NodeList_ptr bits = BoolEnc_get_var_bits(benc, name);
    for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto bit = (node_ptr)NodeList_get_elem_at(bits, it);
      if (seen.insert(bit).second) NodeList_append(out, bit);
    }
    NodeList_destroy(bits);
    return;
  }
  seen.insert(name);
  NodeList_append(out, name);
}

// Logs a timed variable (as the node ATTIME(var, step)) with its constant.
void log_timed_var(TruxEnc_ptr e, const char* fmt, std::pair<node_ptr, int> key, trux_term c)
{
  TarvoEnv_ptr env = env_of(e);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr timed = NodeMgr_find_node(nodes, ATTIME, key.first, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(key.second), nullptr));
  Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, timed, (int)trux_term_id(c));
}

// Declares the constant of a variable at a step: `name` (freed here) of
// the solver's sort for `symb_type`.
void declare_timed_var(TruxEnc_ptr e, std::pair<node_ptr, int> key, char* name, SymbType_ptr symb_type)
{
  trux_type type = trux_enc_get_trux_type(e, symb_type, false);
  trux_decl d = trux_declare_variable(trux_enc_solver(e), name, type);
  if (TRUX_ERROR_DECL(d)) {
    StreamMgr_print_error(StreamMgr_of(env_of(e)), "TruxEnc: cannot declare '%s': %s\n", name,
                          trux_last_error_message(trux_enc_solver(e)));
    free(name);
    internal(e, "Aborting.");
  }
  trux_term c = trux_make_constant(trux_enc_solver(e), d);
  if (verbose(e, 5)) Logger_log(Logger_of(env_of(e)), "TruxEnc: declaring variable '%s' (id = %zu)\n", name, trux_term_id(c));
  free(name);
  e->terms->push_back(c);
  e->timed_vars->push_back(key);
  (*e->timed_var_index)[key] = e->terms->size();
  (*e->term_index)[trux_term_id(c)] = e->terms->size();
  if (verbose(e, 5)) log_timed_var(e, "TruxEnc: added variable '%N' parvend id=%d\n", key, c);
}

}  // namespace

void trux_enc_declare_var_at_time(TruxEnc_ptr e, node_ptr var, int t)
{
  if (e->frozen_var_optimization && SymbTable_is_symbol_frozen_var(st_of(e), var)) t = 0;
  auto key = std::make_pair(var, t);
  auto known = e->timed_var_index->find(key);
  if (known != e->timed_var_index->end()) {
    if (verbose(e, 5)) {
      log_timed_var(e, "TruxEnc: reusing variable '%N' parvend id=%d\n", key, (*e->terms)[known->second - 1]);
    }
    return;
  }
  declare_timed_var(e, key, TruxEnc_constant_name(e, var, t), SymbTable_get_var_type(st_of(e), var));
}

namespace {

// Declares the variables at every step up to max_time, variable by
// variable, and adds them to `vars` (each once). Declared step by step, the
// solver's constants come in another order, and the refinement check of the
// tank bounded by the square of a clock (tests/e2e/zelk/specs/square_clock.jov)
// no longer ends: killed after minutes where it answers in seconds.
void add_vars(TruxEnc_ptr e, NodeList_ptr encodable)
{
  for (ListIter_ptr it = NodeList_get_first_iter(encodable); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(encodable, it);
    for (int t = 0; t <= e->max_time; ++t) trux_enc_declare_var_at_time(e, v, t);
    if (e->var_set->insert(v).second) NodeList_append(e->vars, v);
  }
}

// Declares an uninterpreted function of the model: its return type and
// argument types mapped as for variables, except that a boolean argument
// is passed as a number (a word of width 2 when the function's main type is
// a word, an integer otherwise), as the translation of applications does.
trux_decl declare_function(TruxEnc_ptr e, node_ptr name)
{
  auto found = e->function_decls->find(name);
  if (found != e->function_decls->end()) return found->second;
  TarvoEnv_ptr env = env_of(e);
  NFunction_ptr f = SymbTable_get_function(st_of(e), name);
  if (!NFunction_is_uninterpreted(f)) {
    StreamMgr_print_error(StreamMgr_of(env), "Interpreted functions not supported yet\n");
  }
  trux_type ret = trux_enc_get_trux_type(e, NFunction_get_return_type(f), false);
  SymbType_ptr main = NFunction_get_main_type(f);
  const bool word_main = main != nullptr && SymbType_is_word(main);
  std::vector<trux_type> args;
  NodeList_ptr types = NFunction_get_args(f);
  for (ListIter_ptr it = NodeList_get_first_iter(types); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto t = (SymbType_ptr)NodeList_get_elem_at(types, it);
    trux_env solver = trux_enc_solver(e);
    if (SymbType_is_boolean(t)) args.push_back(word_main ? trux_get_bv_type(solver, 2) : trux_get_integer_type(solver));
    else args.push_back(trux_enc_get_trux_type(e, t, false));
  }
  const std::string text = printed(env, name);
  if (verbose(e, 5)) Logger_log(Logger_of(env), "TruxEnc: declaring NFunction '%s'\n", text.c_str());
  trux_decl d = trux_declare_uif(trux_enc_solver(e), text.c_str(), ret, args.size(), args.data());
  if (TRUX_ERROR_DECL(d)) {
    StreamMgr_print_error(StreamMgr_of(env), "TruxEnc: cannot declare function '%s': %s\n", text.c_str(),
                          trux_last_error_message(trux_enc_solver(e)));
    internal(e, "Aborting.");
  }
  (*e->function_decls)[name] = d;
  (*e->decl_functions)[trux_decl_id(d)] = name;
  return d;
}

NodeList_ptr layer_vars(SymbLayer_ptr layer)
{
  NodeList_ptr names = NodeList_create();
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    NodeList_append(names, SymbLayer_iter_get_symbol(layer, &iter));
  }
  return names;
}

void commit_layer_virtual(BaseEnc_ptr base, const char* name) { trux_enc_commit_layer((TruxEnc_ptr)base, name); }
void remove_layer_virtual(BaseEnc_ptr base, const char* name) { trux_enc_remove_layer((TruxEnc_ptr)base, name); }

void trux_enc_finalize(Object_ptr object, void*)
{
  auto e = (TruxEnc_ptr)object;
  trux_enc_deinit(e);
  delete e;
}

SymbLayer_ptr trux_enc_setup_det_layer(TruxEnc_ptr e)
{
  if (e->det_layer != nullptr) return e->det_layer;
  TarvoEnv_ptr env = env_of(e);
  int n = TarvoEnv_has_value(env, ENV_TRUX_ENC_DET_LAYER_NUM)
              ? (int)(intptr_t)TarvoEnv_get_value(env, ENV_TRUX_ENC_DET_LAYER_NUM) - 1
              : 1;
  char name[18];
  for (;;) {
    if (snprintf(name, sizeof name, "TRUX_%s_%03d", "determ", n) >= (int)sizeof name) {
      fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
      exit(5);
    }
    ++n;
    if (SymbTable_get_layer(st_of(e), name) == nullptr) break;
  }
  e->det_layer = SymbTable_create_layer(st_of(e), name, SYMB_LAYER_POS_BOTTOM);
  TarvoEnv_set_or_replace_value(env, ENV_TRUX_ENC_DET_LAYER_NUM, (void*)(intptr_t)(n + 1));
  return e->det_layer;
}

// New determinisation variables of the current layer: declared at every
// step; the layer is committed to the encodings and closed.
void close_det_layer(TruxEnc_ptr e)
{
  SymbLayer_ptr layer = e->det_layer;
  const char* name = SymbLayer_get_name(layer);
  if (!BaseEnc_layer_occurs(BASE_ENC(bool_of(e)), name)) BaseEnc_commit_layer(BASE_ENC(bool_of(e)), name);
  if (!BaseEnc_layer_occurs(BASE_ENC(e->bdd_enc), name)) BaseEnc_commit_layer(BASE_ENC(e->bdd_enc), name);
  BaseEnc_commit_layer(BASE_ENC(e), name);
  e->det_layers->push_back(layer);
  e->det_layer = nullptr;
}

// The variables booleanisation declared in the open determinisation layer:
// declared at every step and added to `vars`; the layer stays open for the
// next determinisation.
void declare_det_vars(TruxEnc_ptr e, SymbLayer_ptr layer)
{
  NodeList_ptr names = layer_vars(layer);
  add_vars(e, names);
  NodeList_destroy(names);
}

/* ------------------------------------------------------------ translation */

// Timed expressions have no BDD encoding.
bool holds_attime(node_ptr n, std::unordered_set<node_ptr>& seen)
{
  if (n == nullptr || node_is_leaf(n) || !seen.insert(n).second) return false;
  if (node_get_type(n) == ATTIME) return true;
  if (Node_is_symbol(n)) return false;
  return holds_attime(car(n), seen) || holds_attime(cdr(n), seen);
}

// Whether the expression has a BDD encoding: it is booleanisable and every
// variable it reads is in a layer the BDD encoding holds (the SMT encoder
// may hold layers that were never given to it).
// ADD leaf operation: the unsigned word constant of the width the second
// leaf holds and the value of the first.
node_ptr trux_enc_cast_number_to_word_number(node_ptr leaf, node_ptr width, TarvoEnv_ptr env)
{
  const int t = node_get_type(leaf);
  const int64_t v = t == TRUEEXP ? 1 : t == FALSEEXP ? 0 : node_get_int(leaf);
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  WordNumber_ptr wn = WordNumberMgr_integer_to_word_number(words, (uint64_t)v, node_get_int(width));
  return NodeMgr_find_node(nodes_of(env), NUMBER_UNSIGNED_WORD, (node_ptr)wn, nullptr);
}

bool bdd_encodes(TruxEnc_ptr e, node_ptr expr)
{
  SymbTable_ptr st = st_of(e);
  if (!Compile_is_expr_booleanizable(st, expr, false, nullptr)) return false;
  Set_t deps = Formula_GetDependencies(st, expr, nullptr);
  bool all = true;
  SET_FOREACH(deps, it)
  {
    auto v = (node_ptr)Set_GetMember(deps, it);
    SymbLayer_ptr l = SymbTable_is_symbol_var(st, v) ? SymbTable_variable_get_layer(st, v) : nullptr;
    if (l == nullptr || !BaseEnc_layer_occurs(BASE_ENC(e->bdd_enc), SymbLayer_get_name(l))) {
      all = false;
      break;
    }
  }
  Set_ReleaseSet(deps);
  return all;
}

struct Translator {
  TruxEnc_ptr e;
  trux_env s;
  SymbTable_ptr st;
  TypeChecker_ptr tc;
  TarvoEnv_ptr env;
  // Set when the expression being translated holds a shift whose amount
  // can leave 0..width (see shift_amount_can_leave_range).
  bool shift_range_open = false;

  SymbType_ptr type(node_ptr n) { return TypeChecker_get_expression_type(tc, n, nullptr); }
  bool is_word(node_ptr n)
  {
    SymbType_ptr t = type(n);
    return t != nullptr && SymbType_is_word(t);
  }
  bool is_signed(node_ptr n)
  {
    SymbType_ptr t = type(n);
    return t != nullptr && SymbType_is_signed_word(t);
  }
  bool is_bool(node_ptr n)
  {
    SymbType_ptr t = type(n);
    return t != nullptr && SymbType_is_boolean(t);
  }
  int width(node_ptr n) { return SymbType_get_word_width(type(n)); }

  trux_term check(trux_term t, node_ptr expr)
  {
    if (!TRUX_ERROR_TERM(t)) return t;
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "\nTruxEnc: expr_to_term failure.\nMay be related to the linked parvend version\n"
                          "Expression was:\n%s\n", printed(env, expr).c_str());
    trux_print_last_error(StreamMgr_get_error_stream(streams), s);
    StreamMgr_print_error(streams, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "trux_enc_expr_to_term_recur");
    // The solver and the encoder disagree on a construction: no command can
    // go on with this encoder.
    fflush(nullptr);
    exit(4);
  }

  trux_term ite(trux_term c, trux_term a, trux_term b)
  {
    if (trux_is_bool_type(s, trux_term_get_type(a))) {
      trux_term otherwise = trux_make_or(s, c, b);
      return trux_make_and(s, trux_make_or(s, trux_make_not(s, c), a), otherwise);
    }
    return trux_make_term_ite(s, c, a, b);
  }
  trux_term bv1(bool one) { return trux_make_bv_int_number(s, one ? 1 : 0, 1); }

  int shift_time(int time, int step)
  {
    (void)time;
    TruxEnc_allocates_vars_upto_time(e, step);
    return step;
  }

  trux_term symbol(node_ptr n, int time, bool num)
  {
    ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, n, nullptr);
    node_ptr name = ResolveSymbol_get_resolved_name(rs);
    if (ResolveSymbol_is_error(rs)) ResolveSymbol_throw_error(rs, env);
    if (ResolveSymbol_is_define(rs)) return trux_enc_expr_to_term_recur(SymbTable_get_define_flatten_body(st, name), time, num);
    if (ResolveSymbol_is_var(rs)) {
      SymbType_ptr t = SymbTable_get_var_type(st, name);
      // A range or integer enumeration reads its bits through its encoding.
      if (SymbType_is_pure_int_enum(t)) return trux_enc_expr_to_term_recur(BoolEnc_get_var_encoding(bool_of(e), name), time, num);
      const int step = time == kUntimed ? 0 : time == kNext ? 1 : time;
      TruxEnc_allocates_vars_upto_time(e, step);
      trux_term c = TruxEnc_term_from_timed_var(e, name, step);
      if (TRUX_ERROR_TERM(c)) {
        StreamMgr_print_error(StreamMgr_of(env), "%s:%d:%s unexpected symbol (%s).\n", __FILE__, __LINE__,
                              "trux_enc_symbol_to_term", printed(env, name).c_str());
        internal(e, "Aborting.");
      }
      return c;
    }
    StreamMgr_print_error(StreamMgr_of(env), "Error: '%s", printed(env, n).c_str());
    internal(e, "' Unknown leaf");
  }

  // f(a1, ..., an) of an uninterpreted function: the arguments at the
  // current time code, in numeric context; a boolean argument as 1 or 0 (a
  // word of width 2 when the function's main type is a word).
  trux_term application(node_ptr n, int time)
  {
    ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, car(n), nullptr);
    if (ResolveSymbol_is_error(rs)) ResolveSymbol_throw_error(rs, env);
    node_ptr name = ResolveSymbol_get_resolved_name(rs);
    NFunction_ptr f = SymbTable_is_symbol_function(st, name) ? SymbTable_get_function(st, name) : nullptr;
    if (f == nullptr) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "'%s' is not a declared function\n", printed(env, name).c_str());
    }
    if (!NFunction_is_uninterpreted(f)) ErrorMgr_rpterr(ErrorMgr_of(env), "Interpreted functions not supported yet\n");
    trux_decl d = declare_function(e, name);
    SymbType_ptr main = NFunction_get_main_type(f);
    const bool word_main = main != nullptr && SymbType_is_word(main);
    std::vector<trux_term> args;
    for (node_ptr l = cdr(n); l != nullptr; l = cdr(l)) {
      node_ptr a = car(l);
      if (is_bool(a)) {
        trux_term c = trux_enc_expr_to_term_recur(a, time, false);
        trux_term zero = word_main ? trux_make_bv_int_number(s, 0, 2) : trux_make_int_number(s, 0);
        trux_term one = word_main ? trux_make_bv_int_number(s, 1, 2) : trux_make_int_number(s, 1);
        args.push_back(trux_make_term_ite(s, c, one, zero));
      } else {
        args.push_back(trux_enc_expr_to_term_recur(a, time, true));
      }
    }
    if (args.size() != trux_decl_get_arity(d)) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "Wrong number of arguments for function '%s'\n", printed(env, name).c_str());
    }
    return trux_make_uif(s, d, args.data());
  }

  trux_term trux_enc_number_to_term(node_ptr n)
  {
    switch (node_get_type(n)) {
      case FALSEEXP: return trux_make_false(s);
      case TRUEEXP: return trux_make_true(s);
      case NUMBER: return trux_make_number(s, std::to_string(node_get_int(n)).c_str());
      case NUMBER_REAL: return trux_make_number(s, UStringMgr_get_string_text((string_ptr)car(n)));
      case NUMBER_EXP: return trux_term_make_exp_number(env, s, n);
      case NUMBER_FRAC: return trux_make_number(s, UStringMgr_get_string_text((string_ptr)car(n)) + 2);
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: {
        auto w = (WordNumber_ptr)car(n);
        const char* text = WordNumber_to_based_string(w, 10, false);
        const char* digits = strchr(text, '_');
        return trux_make_bv_number(s, digits != nullptr ? digits + 1 : text, (size_t)WordNumber_get_width(w), 10);
      }
      default: break;
    }
    ErrorMgr_internal_error(ErrorMgr_of(env), "TruxEnc %s: Unexpected node type [%d]\n", "trux_enc_number_to_term",
                            node_get_type(n));
  }

  // The variable a side of a comparison reads and the step it reads it at
  // (x, next(x), x at s); null when the side is no variable.
  node_ptr side_var(node_ptr side, int time, int* step)
  {
    *step = time;
    if (side != nullptr && node_get_type(side) == NEXT) {
      *step = time >= 0 ? time + 1 : kNext;
      side = car(side);
    } else if (side != nullptr && node_get_type(side) == ATTIME) {
      *step = node_get_int(cdr(side));
      side = car(side);
    }
    if (side == nullptr || !SymbTable_is_symbol_var(st, side)) return nullptr;
    return side;
  }

  // A finite variable compared with itself at two explicit steps: the
  // comparison of its bits, step by step (the boolean encoding reads no
  // times). Null when the predicate is not of that form.
  node_ptr same_var_at_two_steps(node_ptr n, int time)
  {
    const int ty = node_get_type(n);
    if (ty != EQUAL && ty != NOTEQUAL && ty != EQDEF) return nullptr;
    node_ptr l = car(n);
    if (ty == EQDEF && l != nullptr && node_get_type(l) == SMALLINIT) l = car(l);
    int sl = 0, sr = 0;
    node_ptr v = side_var(l, time, &sl);
    if (v == nullptr || side_var(cdr(n), time, &sr) != v || sl < 0 || sr < 0) return nullptr;
    SymbType_ptr t = SymbTable_get_var_type(st, v);
    BoolEnc_ptr benc = bool_of(e);
    const bool scalar = !SymbType_is_boolean(t) && BoolEnc_is_var_scalar(benc, v);
    ExprMgr_ptr x = exprs_of(env);
    NodeList_ptr bits = scalar ? BoolEnc_get_var_bits(benc, v) : nullptr;
    node_ptr result = ty == NOTEQUAL ? ExprMgr_false(x) : ExprMgr_true(x);
    auto add = [&](node_ptr b) {
      node_ptr a1 = ExprMgr_attime(x, b, sl, st), a2 = ExprMgr_attime(x, b, sr, st);
      result = ty == NOTEQUAL ? ExprMgr_or(x, result, ExprMgr_xor(x, a1, a2)) : ExprMgr_and(x, result, ExprMgr_iff(x, a1, a2));
    };
    if (bits == nullptr) {
      add(v);
    } else {
      for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it))
        add((node_ptr)NodeList_get_elem_at(bits, it));
      NodeList_destroy(bits);
    }
    if (verbose(e, 5)) {
      Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "rewriting @%d{%N} --> ", time, n);
      StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N", result);
      StreamMgr_print_error(StreamMgr_of(env), "\n");
    }
    return result;
  }

  // Whether the predicate's operands are of one kind the solver reads as
  // they are: both of infinite precision, both integer arrays, both word
  // arrays, both boolean, or both words encoded as bit-vectors (the one
  // operand of a cast to boolean: any of these kinds).
  bool operands_kept(node_ptr n)
  {
    enum Kind { kInfinite, kIntArray, kWordArray, kBoolean, kWord, kOther };
    auto kind = [&](node_ptr operand) {
      SymbType_ptr t = operand != nullptr ? type(operand) : nullptr;
      if (t == nullptr) return kOther;
      if (SymbType_is_infinite_precision(t)) return kInfinite;
      if (SymbType_is_intarray(t)) return kIntArray;
      if (SymbType_is_wordarray(t)) return kWordArray;
      if (SymbType_is_boolean(t)) return kBoolean;
      if (SymbType_is_word(t) && e->native_word_support) return kWord;
      return kOther;
    };
    node_ptr l = car(n);
    if (node_get_type(n) == EQDEF && l != nullptr && node_get_type(l) == SMALLINIT) l = car(l);
    const Kind kl = kind(l);
    return node_get_type(n) == CAST_BOOL ? kl != kOther : kl != kOther && kl == kind(cdr(n));
  }

  // The expression a predicate is translated as: the predicate itself when
  // its operands are of a kind the solver reads as they are; else
  // booleanised over the bits of the finite encoding where it can be (a
  // variable compared with itself at two explicit steps bit by bit); else
  // the predicate normalised with its defines expanded. The operand kinds
  // are looked at first: booleanising such predicates too ended the process
  // on a = -7 & b = -3 & a mod b = -1 over a : -9..9, b : -4..4 (the
  // booleanised remainder reports the division by zero of b = 0), and made
  // interpolation-based BMC of integer machines with an input range
  // i : 0..2 run out of time and memory (TruxEnc test
  // IntegerDivisionAndRemainderAsTheEvaluator, TruxBmcItp). Booleanisation
  // is tried in every symbol table: skipping it where there are no
  // enumerations or constants ended the process with status 4 on
  // next(f) := f ? TRUE : {TRUE, FALSE} over booleans, a construction the
  // solver refuses (TruxBmc test BooleanChoicesWithoutEnumerations).
  node_ptr prepare_predicate(node_ptr n, int time)
  {
    if (operands_kept(n)) return n;
    if (Compile_is_expr_booleanizable(st, n, e->native_word_support, nullptr)) {
      node_ptr same = same_var_at_two_steps(n, time);
      if (same != nullptr && same != n) return same;
      SymbLayer_ptr layer = trux_enc_setup_det_layer(e);
      const int before = SymbLayer_get_vars_num(layer);
      node_ptr b = Compile_expr2bexpr(e->bdd_enc, layer, n);
      if (SymbLayer_get_vars_num(layer) > before) declare_det_vars(e, layer);
      return b;
    }
    MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
    node_ptr r = MasterCompilePredicateNormaliser_normalise_expr(pn, n, true);
    MasterCompilePredicateNormaliser_destroy(pn);
    if (SymbTable_get_functions_num(st) > 0) r = trux_enc_normalize_uninterpreted_functions(e, r);
    return r;
  }

  // Whether a shift amount can take a value outside 0..w over the finite
  // encoding: there the booleanised shift selects the out-of-range failure.
  // Amounts over infinite domains have no BDD encoding and are not looked at.
  // An integer shift amount over a finite domain as a word expression of
  // width w: its ADD with every value v made the word constant v of width w,
  // read back as an expression. Null for an amount the BDD encoding does not
  // hold.
  node_ptr amount_to_word(node_ptr amount, int w)
  {
    std::unordered_set<node_ptr> seen;
    if (holds_attime(amount, seen) || !bdd_encodes(e, amount)) return nullptr;
    DDMgr_ptr dd = BddEnc_get_dd_manager(e->bdd_enc);
    add_handle a = BddEnc_expr_to_add(e->bdd_enc, amount, nullptr);
    add_handle wl = add_leaf(dd, ExprMgr_number(exprs_of(env), w));
    add_handle wa = add_apply(dd, trux_enc_cast_number_to_word_number, a, wl);
    node_ptr r = BddEnc_add_to_scalar_expr(e->bdd_enc, wa, nullptr);
    add_free(dd, a);
    add_free(dd, wl);
    add_free(dd, wa);
    return r;
  }

  bool shift_amount_can_leave_range(node_ptr amount, int w, bool word_amount)
  {
    std::unordered_set<node_ptr> seen;
    if (holds_attime(amount, seen) || !bdd_encodes(e, amount)) return false;
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr outside;
    if (word_amount) {
      const int aw = width(amount);
      if (aw < 62 && (1LL << aw) - 1 <= w) return false;
      WordNumber_ptr top = WordNumberMgr_integer_to_word_number((WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR),
                                                                (uint64_t)w, aw);
      outside = NodeMgr_find_node(nodes, GT, amount, NodeMgr_find_node(nodes, NUMBER_UNSIGNED_WORD, (node_ptr)top, nullptr));
    } else {
      ExprMgr_ptr em = exprs_of(env);
      outside = NodeMgr_find_node(nodes, OR, NodeMgr_find_node(nodes, LT, amount, ExprMgr_number(em, 0)),
                                  NodeMgr_find_node(nodes, GT, amount, ExprMgr_number(em, w)));
    }
    DDMgr_ptr dd = BddEnc_get_dd_manager(e->bdd_enc);
    bdd_handle b = BddEnc_expr_to_bdd(e->bdd_enc, outside, nullptr);
    const bool open = !bdd_is_false(dd, b);
    bdd_free(dd, b);
    return open;
  }

  trux_term trux_enc_expr_to_term_recur(node_ptr n, int time, bool num)
  {
    if (n == nullptr) return num ? trux_make_number(s, "1") : trux_make_true(s);
    const auto key = std::make_pair(n, time * 2 + (num ? 1 : 0));
    auto found = e->expr2term->find(key);
    if (found != e->expr2term->end()) {
      if (e->shift_range_open->count(n) != 0) shift_range_open = true;
      return found->second;
    }
    const bool outer_open = shift_range_open;
    shift_range_open = false;
    trux_term t = dispatch(n, time, num);
    check(t, n);
    if (shift_range_open) e->shift_range_open->insert(n);
    shift_range_open = shift_range_open || outer_open;
    if (node_get_type(n) != UNION) (*e->expr2term)[key] = t;
    return t;
  }

  trux_term dispatch(node_ptr n, int time, bool num)
  {
    const int ty = node_get_type(n);
    switch (ty) {
      case EQDEF:
      case EQUAL:
      case NOTEQUAL:
      case LT:
      case GT:
      case LE:
      case GE:
      case SETIN:
      case CAST_BOOL: {
        node_ptr b = prepare_predicate(n, time);
        if (b != nullptr && b != n) return trux_enc_expr_to_term_recur(b, time, false);
        break;
      }
      default: break;
    }
    auto L = [&](bool c) { return trux_enc_expr_to_term_recur(car(n), time, c); };
    auto R = [&](bool c) { return trux_enc_expr_to_term_recur(cdr(n), time, c); };
    // Both operands, {left, right}. Encoding creates terms and declares
    // variables, so the order is fixed: rl encodes the right operand first,
    // lr the left one.
    auto rl = [&](bool c) {
      trux_term r = R(c);
      return std::make_pair(L(c), r);
    };
    auto lr = [&](bool c) {
      trux_term l = L(c);
      return std::make_pair(l, R(c));
    };
    switch (ty) {
      case ATTIME: {
        int step = node_get_int(cdr(n));
        if (time == kNext) ++step;
        TruxEnc_allocates_vars_upto_time(e, step);
        return trux_enc_expr_to_term_recur(car(n), step, num);
      }
      case NEXT: {
        int nt;
        if (time == kUntimed) nt = kNext;
        else if (time == kNext) internal(e, "Shifting twice next");
        else {
          nt = time + 1;
          TruxEnc_allocates_vars_upto_time(e, nt);
        }
        return trux_enc_expr_to_term_recur(car(n), nt, num);
      }
      case CONTEXT:
        debug_print_node(env, car(n));
        return trux_enc_expr_to_term_recur(cdr(n), time, num);
      case NFUNCTION: return application(n, time);
      case SIN_FUN: return trux_make_sin(s, L(num));
      case COS_FUN: return trux_make_cos(s, L(num));
      case TAN_FUN: return trux_make_tan(s, L(num));
      case LN_FUN: return trux_make_log(s, L(num));
      case EXP_FUN: return trux_make_exp(s, L(num));
      case POW_FUN: {
        auto [a, b] = rl(num);
        return trux_make_pow(s, a, b);
      }
      case ASIN_FUN: return trux_make_asin(s, L(num));
      case ACOS_FUN: return trux_make_acos(s, L(num));
      case ATAN_FUN: return trux_make_atan(s, L(num));
      case SQRT_FUN: return trux_make_sqrt(s, L(num));
      case PI_CONST: return trux_make_pi(s);
      case ATOM:
      case DOT:
      case ARRAY:
      case BIT: return symbol(n, time, num);
      case FALSEEXP:
      case TRUEEXP:
      case NUMBER:
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD:
      case NUMBER_FRAC:
      case NUMBER_REAL:
      case NUMBER_EXP: return trux_enc_number_to_term(n);
      case UWCONST:
      case SWCONST:
      case WSIZEOF: return trux_enc_number_to_term(Compile_FlattenSexp(st, n, nullptr));
      case AND:
      case CONS: {
        const bool word = is_word(car(n));
        auto [a, b] = rl(word ? num : false);
        return word ? trux_make_bv_and(s, a, b) : trux_make_and(s, a, b);
      }
      case OR: {
        const bool word = is_word(car(n));
        auto [a, b] = rl(word ? num : false);
        return word ? trux_make_bv_or(s, a, b) : trux_make_or(s, a, b);
      }
      case XOR: {
        const bool word = is_word(car(n));
        auto [a, b] = rl(word ? num : false);
        return word ? trux_make_bv_xor(s, a, b) : trux_make_not(s, trux_make_iff(s, a, b));
      }
      case IFF:
      case XNOR: {
        const bool word = is_word(car(n));
        auto [a, b] = rl(word ? num : false);
        return word ? trux_make_bv_not(s, trux_make_bv_xor(s, a, b)) : trux_make_iff(s, a, b);
      }
      case IMPLIES: {
        const bool word = is_word(car(n));
        auto [a, b] = rl(word ? num : false);
        return word ? trux_make_bv_or(s, trux_make_bv_not(s, a), b) : trux_make_or(s, trux_make_not(s, a), b);
      }
      case NOT:
        if (is_word(car(n))) return trux_make_bv_not(s, L(num));
        return trux_make_not(s, L(false));
      case CASE:
      case IFTHENELSE: {
        node_ptr branch = car(n), rest = cdr(n);
        if (rest != nullptr && node_get_type(rest) == FAILURE) {
          if (node_get_type(car(branch)) != TRUEEXP) {
            StreamMgr_print_error(StreamMgr_of(env), "at line %d CASE has no explicit default condition\n",
                                  node_get_lineno(rest));
          }
          return trux_enc_expr_to_term_recur(cdr(branch), time, num);
        }
        // The default first, then the value, then the condition.
        trux_term otherwise = trux_enc_expr_to_term_recur(rest, time, num);
        trux_term value = trux_enc_expr_to_term_recur(cdr(branch), time, num);
        return ite(trux_enc_expr_to_term_recur(car(branch), time, false), value, otherwise);
      }
      case FAILURE: ErrorMgr_internal_error(ErrorMgr_of(env), "%s", ErrorMgr_failure_get_msg(ErrorMgr_of(env), n));
      case EQDEF:
      case EQUAL:
      case SETIN:
        if (holds_set(cdr(n))) return membership(car(n), cdr(n), time);
        [[fallthrough]];
      case NOTEQUAL: {
        node_ptr l = car(n);
        if (ty == EQDEF && l != nullptr && node_get_type(l) == SMALLINIT) l = car(l);
        const bool booleans = is_bool(l) && is_bool(cdr(n));
        trux_term a = trux_enc_expr_to_term_recur(l, time, !booleans), b = R(!booleans);
        trux_term eq;
        if (booleans) {
          eq = trux_make_iff(s, a, b);
        } else {
          // Mixed integer and real operands are compared as rationals.
          eq = trux_make_equal(s, a, b);
        }
        return ty == NOTEQUAL ? trux_make_not(s, eq) : eq;
      }
      case LT: {
        // a < b is not (b <= a): then the left operand first.
        const bool word = is_word(car(n));
        auto [a, b] = word ? rl(true) : lr(true);
        if (word) return is_signed(car(n)) ? trux_make_bv_slt(s, a, b) : trux_make_bv_ult(s, a, b);
        return trux_make_not(s, trux_make_leq(s, b, a));
      }
      case GT: {
        const bool word = is_word(car(n));
        auto [a, b] = word ? lr(true) : rl(true);
        if (word) return is_signed(car(n)) ? trux_make_bv_slt(s, b, a) : trux_make_bv_ult(s, b, a);
        return trux_make_not(s, trux_make_leq(s, a, b));
      }
      case LE: {
        auto [a, b] = rl(true);
        if (is_word(car(n))) return is_signed(car(n)) ? trux_make_bv_sleq(s, a, b) : trux_make_bv_uleq(s, a, b);
        return trux_make_leq(s, a, b);
      }
      case GE: {
        auto [a, b] = lr(true);
        if (is_word(car(n))) return is_signed(car(n)) ? trux_make_bv_sleq(s, b, a) : trux_make_bv_uleq(s, b, a);
        return trux_make_leq(s, b, a);
      }
      case PLUS: {
        auto [a, b] = rl(true);
        return is_word(car(n)) ? trux_make_bv_plus(s, a, b) : trux_make_plus(s, a, b);
      }
      case MINUS: {
        if (is_word(car(n))) {
          auto [a, b] = rl(true);
          return trux_make_bv_minus(s, a, b);
        }
        trux_term b = R(true);
        trux_term minus_b = trux_make_times(s, trux_make_int_number(s, -1), b);
        return trux_make_plus(s, L(true), minus_b);
      }
      case TIMES: {
        auto [a, b] = rl(true);
        return is_word(car(n)) ? trux_make_bv_times(s, a, b) : trux_make_times(s, a, b);
      }
      case DIVIDE: {
        if (is_word(car(n))) {
          auto [a, b] = rl(true);
          return is_signed(car(n)) ? trux_make_bv_sdiv(s, a, b) : trux_make_bv_udiv(s, a, b);
        }
        SymbType_ptr lt = type(car(n)), rt = type(cdr(n));
        auto [a, b] = rl(true);
        if (is_zero_number(b)) divide_by_zero(n);
        if (lt != nullptr && rt != nullptr && (SymbType_is_integer(lt) || SymbType_is_pure_int_enum(lt)) &&
            (SymbType_is_integer(rt) || SymbType_is_pure_int_enum(rt))) {
          return e->ansi_c_div ? trux_make_int_divide(s, a, b) : int_divide(a, b);
        }
        return trux_make_divide(s, a, b);
      }
      case MOD: {
        if (is_word(car(n))) {
          auto [a, b] = rl(true);
          return is_signed(car(n)) ? trux_make_bv_srem(s, a, b) : trux_make_bv_urem(s, a, b);
        }
        // The remainder of integers (and integer ranges) as the model
        // language defines it. Integer eliminations leave congruences,
        // which come back as (a - b) mod m = 0: refusing the remainder made
        // the receptiveness check of an integer machine (from x = 0 with
        // 2 * next(x) = x + u) fail on the elimination it made itself
        // (ReceptProblem test IntegerModelsBySymbolicElimination).
        SymbType_ptr lt = type(car(n)), rt = type(cdr(n));
        if (lt != nullptr && rt != nullptr && (SymbType_is_integer(lt) || SymbType_is_pure_int_enum(lt)) &&
            (SymbType_is_integer(rt) || SymbType_is_pure_int_enum(rt))) {
          auto [a, b] = rl(true);
          return int_remainder(a, b);
        }
        StreamMgr_print_error(StreamMgr_of(env), "The \"mod\" operator is only supported among words within the SMT engine\n");
        ErrorMgr_error_mod_by_nonword(ErrorMgr_of(env), n);
      }
      case UMINUS: {
        if (is_word(car(n))) return trux_make_bv_neg(s, L(true));
        trux_term a = L(true);
        return trux_make_times(s, trux_make_int_number(s, -1), a);
      }
      case UNION: {
        node_ptr var = SymbTable_get_determinization_var_name(st);
        SymbLayer_ptr layer = trux_enc_setup_det_layer(e);
        SymbLayer_declare_state_var(layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
        close_det_layer(e);
        auto [a, b] = rl(num);
        return ite(trux_enc_expr_to_term_recur(var, time, false), a, b);
      }
      case LSHIFT:
      case RSHIFT: {
        trux_term x = L(true);
        const int w = width(car(n));
        const bool word_amount = is_word(cdr(n));
        const bool can_leave = shift_amount_can_leave_range(cdr(n), w, word_amount);
        if (can_leave) shift_range_open = true;
        const bool sgn = is_signed(car(n));
        auto shift = [&](trux_term a, trux_term amount) {
          if (ty == LSHIFT) return trux_make_bv_lshl(s, a, amount);
          return sgn ? trux_make_bv_ashr(s, a, amount) : trux_make_bv_lshr(s, a, amount);
        };
        if (!word_amount) {
          node_ptr as_word = can_leave ? nullptr : amount_to_word(cdr(n), w);
          if (as_word != nullptr) return shift(x, trux_enc_expr_to_term_recur(as_word, time, true));
          return shift(x, trux_make_int_to_bv(s, (size_t)w, R(true)));
        }
        trux_term amount = R(true);
        const int aw = width(cdr(n));
        if (aw <= w) return shift(x, aw < w ? trux_make_bv_zext(s, (size_t)(w - aw), amount) : amount);
        // A wider amount: the word is widened to the amount's width, so
        // that no high bit of the amount is lost, and cut back to w bits.
        const size_t more = (size_t)(aw - w);
        trux_term wide = sgn ? trux_make_bv_sext(s, more, x) : trux_make_bv_zext(s, more, x);
        return trux_make_bv_extract(s, (size_t)(w - 1), 0, shift(wide, amount));
      }
      case LROTATE:
      case RROTATE: internal(e, "Rotation word operations not yet supported by parvend");
      case BIT_SELECTION: {
        const int hi = node_get_int(CompileFlatten_resolve_number(st, car(cdr(n)), nullptr));
        const int lo = node_get_int(CompileFlatten_resolve_number(st, cdr(cdr(n)), nullptr));
        return trux_make_bv_extract(s, (size_t)hi, (size_t)lo, L(num));
      }
      case CONCATENATION: {
        auto [a, b] = rl(false);
        return trux_make_bv_concat(s, a, b);
      }
      case CAST_BOOL: return trux_enc_expr_to_term_recur(Compile_FlattenSexp(st, n, nullptr), time, false);
      case CAST_WORD1: {
        trux_term zero = bv1(false), one = bv1(true);
        return trux_make_term_ite(s, L(false), one, zero);
      }
      case CAST_SIGNED:
      case CAST_UNSIGNED: return L(num);
      case EXTEND: {
        const int k = node_get_int(CompileFlatten_resolve_number(st, cdr(n), nullptr));
        return is_signed(car(n)) ? trux_make_bv_sext(s, (size_t)k, L(num)) : trux_make_bv_zext(s, (size_t)k, L(num));
      }
      case WRESIZE: {
        const int nw = node_get_int(CompileFlatten_resolve_number(st, cdr(n), nullptr));
        const int w = width(car(n));
        trux_term x = L(num);
        if (nw == w) return x;
        if (nw < w) {
          if (is_signed(car(n))) {
            if (nw == 1) return trux_make_bv_extract(s, (size_t)(w - 1), (size_t)(w - 1), x);
            trux_term low = trux_make_bv_extract(s, (size_t)(nw - 2), 0, x);
            return trux_make_bv_concat(s, trux_make_bv_extract(s, (size_t)(w - 1), (size_t)(w - 1), x), low);
          }
          return trux_make_bv_extract(s, (size_t)(nw - 1), 0, x);
        }
        return is_signed(car(n)) ? trux_make_bv_sext(s, (size_t)(nw - w), x) : trux_make_bv_zext(s, (size_t)(nw - w), x);
      }
      case CAST_TOINT:
        if (is_word(car(n))) return is_signed(car(n)) ? trux_make_int_from_sbv(s, L(true)) : trux_make_int_from_ubv(s, L(true));
        return L(true);
      case CAST_TO_UNSIGNED_WORD: {
        const int w = node_get_int(CompileFlatten_resolve_number(st, cdr(n), nullptr));
        return trux_make_int_to_bv(s, (size_t)w, L(true));
      }
      case WAREAD: {
        auto [a, i] = rl(true);
        trux_term r = trux_make_array_read(s, a, i);
        SymbType_ptr t = type(n);
        if (t != nullptr && SymbType_is_boolean(t)) return trux_make_equal(s, r, bv1(true));
        return r;
      }
      case WAWRITE: {
        node_ptr value = cdr(cdr(n));
        trux_term v;
        if (is_bool(value)) {
          trux_term zero = bv1(false), one = bv1(true);
          v = trux_make_term_ite(s, trux_enc_expr_to_term_recur(value, time, false), one, zero);
        } else {
          v = trux_enc_expr_to_term_recur(value, time, num);
        }
        trux_term index = trux_enc_expr_to_term_recur(car(cdr(n)), time, true);
        return trux_make_array_write(s, L(true), index, v);
      }
      case CONST_ARRAY: {
        // The array type from typeof(v) (v's variable type) or from the
        // type node; a boolean element is a bit-vector of width one.
        node_ptr part = car(n);
        SymbType_ptr at = nullptr;
        if (part != nullptr && node_get_type(part) == TYPEOF) at = type(car(part));
        else if (part != nullptr && node_get_type(part) == ITYPE) return const_array(trux_enc_get_trux_type_from_node(car(part)), n, time);
        if (at == nullptr || !(SymbType_is_wordarray(at) || SymbType_is_intarray(at))) {
          internal(e, "Wrong type, or not supported type");
        }
        return const_array(trux_enc_get_trux_type(e, at, false), n, time);
      }
      case FLOOR: return trux_make_floor(s, L(true));
      case EX: case AX: case EF: case AF: case EG: case AG: case EU: case AU: case EBU: case ABU:
      case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case OP_GLOBAL: case OP_HISTORICAL: case OP_FUTURE:
      case OP_ONCE: case UNTIL: case SINCE: case RELEASES: case TRIGGERED: case EBF: case EBG: case ABF: case ABG:
        internal(e, "Temporal ops not supported by parvend");
      case MINU:
      case MAXU: internal(e, "Min/Max operation not supported by parvend");
      case SMALLINIT: internal(e, "Unexpect init()");
      default: break;
    }
    ErrorMgr_internal_error(ErrorMgr_of(env), "TruxEnc %s: Unexpected node type [%d]\n", "trux_enc_expr_to_term_recur", ty);
  }

  // Whether a set expression is built of ranges and unions of values.
  static bool holds_set(node_ptr r)
  {
    if (r == nullptr) return false;
    return node_get_type(r) == TWODOTS || node_get_type(r) == UNION;
  }

  // x in S for a set S of ranges and values: the disjunction of the
  // memberships in its parts. A range lo..hi of integers holds x when
  // lo <= x <= hi and x is an integer. An equality with a union would make
  // the union a non-deterministic choice, which is wrong under a negation,
  // and a range has no term of its own.
  trux_term membership(node_ptr x, node_ptr set, int time)
  {
    if (set != nullptr && node_get_type(set) == UNION) {
      trux_term a = membership(x, car(set), time);
      return trux_make_or(s, a, membership(x, cdr(set), time));
    }
    const bool booleans = is_bool(x) && is_bool(set);
    trux_term v = trux_enc_expr_to_term_recur(x, time, !booleans);
    if (set == nullptr || node_get_type(set) != TWODOTS) {
      trux_term w = trux_enc_expr_to_term_recur(set, time, !booleans);
      return booleans ? trux_make_iff(s, v, w) : trux_make_equal(s, v, w);
    }
    SymbType_ptr xt = type(x);
    if (xt == nullptr || is_word(x) || !(SymbType_is_infinite_precision(xt) || SymbType_is_pure_int_enum(xt))) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "A range in a set membership needs an integer or real operand within the SMT engine\n");
    }
    trux_term lo = trux_enc_expr_to_term_recur(car(set), time, true);
    trux_term hi = trux_enc_expr_to_term_recur(cdr(set), time, true);
    trux_term in = trux_make_and(s, trux_make_leq(s, lo, v), trux_make_leq(s, v, hi));
    if (SymbType_is_integer(xt) || SymbType_is_pure_int_enum(xt)) return in;
    return trux_make_and(s, in, trux_make_equal(s, trux_make_floor(s, v), v));
  }

  // The constant array of the node's value, of the given array type; a
  // boolean value is a bit-vector of width one.
  trux_term const_array(trux_type at, node_ptr n, int time)
  {
    node_ptr value = cdr(n);
    trux_term v = is_bool(value) ? trux_make_term_ite(s, trux_enc_expr_to_term_recur(value, time, false), bv1(true), bv1(false))
                                 : trux_enc_expr_to_term_recur(value, time, true);
    return trux_make_array_const(s, at, v);
  }

  // The solver type of an array type node of the model language.
  trux_type trux_enc_get_trux_type_from_node(node_ptr type_node)
  {
    SymbType_ptr at = SymbType_from_node(env, type_node);
    if (at == nullptr || !(SymbType_is_wordarray(at) || SymbType_is_intarray(at))) {
      internal(e, "Wrong type, or not supported type");
    }
    return trux_enc_get_trux_type(e, at, false);
  }

  // True when t is a numeral equal to zero.
  bool is_zero_number(trux_term t)
  {
    if (!trux_term_is_number(s, t)) return false;
    mpq_t v;
    mpq_init(v);
    bool zero = trux_term_to_number(s, t, v) == 0 && mpq_sgn(v) == 0;
    mpq_clear(v);
    return zero;
  }

  // A quotient by a constant zero has no value in the model language: the
  // decision diagrams give it the "Division by zero" failure, which is
  // reported as soon as the value is needed. The solver would give it a
  // value of its own (an uninterpreted quotient), and the SMT engines would
  // then answer where the other engines stop, so the failure is reported
  // here as well, on the line of the division.
  [[noreturn]] void divide_by_zero(node_ptr n)
  {
    ErrorMgr_ptr errors = ErrorMgr_of(env);
    ErrorMgr_report_failure_node(errors, ErrorMgr_failure_make(errors, "Division by zero", 0, node_get_lineno(n)));
  }

  // Integer division truncated toward zero: q with |q * b| <= |a| and the
  // sign of q that of a / b, as a term over a fresh-free encoding through
  // the real quotient and floor.
  // The quotient rounded toward zero (ANSI C).
  trux_term trunc_divide(trux_term a, trux_term b)
  {
    trux_term q = trux_make_divide(s, a, b);
    trux_term fl = trux_make_floor(s, q);
    trux_term neg = trux_make_not(s, trux_make_leq(s, trux_make_int_number(s, 0), q));
    trux_term is_int = trux_make_equal(s, fl, q);
    // For a negative non-integral quotient, truncation is floor + 1.
    trux_term up = trux_make_plus(s, fl, trux_make_int_number(s, 1));
    return trux_make_term_ite(s, trux_make_and(s, neg, trux_make_not(s, is_int)), up, fl);
  }

  // Integer division and remainder as the model language defines them
  // (and the BDD engine evaluates them): the quotient q rounds toward zero
  // and the remainder is a - b * q, whose sign is the dividend's; with the
  // option "use_ansi_c_div_op" off, a negative remainder r becomes r + b
  // and the quotient q - 1. Division by zero is the solver's: a fixed but
  // unknown quotient, and a remainder equal to the dividend.
  void int_divmod(trux_term a, trux_term b, trux_term* q_out, trux_term* r_out)
  {
    trux_term q = trunc_divide(a, b);
    trux_term bq = trux_make_times(s, b, q);
    trux_term r = trux_make_plus(s, a, trux_make_times(s, trux_make_int_number(s, -1), bq));
    if (!e->ansi_c_div) {
      trux_term neg = trux_make_not(s, trux_make_leq(s, trux_make_int_number(s, 0), r));
      q = trux_make_term_ite(s, neg, trux_make_plus(s, q, trux_make_int_number(s, -1)), q);
      r = trux_make_term_ite(s, neg, trux_make_plus(s, r, b), r);
    }
    *q_out = q;
    *r_out = r;
  }

  trux_term int_divide(trux_term a, trux_term b)
  {
    trux_term q, r;
    int_divmod(a, b, &q, &r);
    return q;
  }

  trux_term int_remainder(trux_term a, trux_term b)
  {
    trux_term q, r;
    int_divmod(a, b, &q, &r);
    return r;
  }
};

}  // namespace

/* ----------------------------------------------------------- lifecycle */

TruxEnc_ptr TruxEnc_create(BddEnc_ptr bdd_enc, bool frozen_var_optimization)
{
  return TruxEnc_create_ext(bdd_enc, false, frozen_var_optimization, nullptr);
}

// The solver configuration and environment of the encoder, its options set
// as the encoder asked; a tracing file name held by the compatibility layer
// traces this one encoder.
static void make_solver(TruxEnc_ptr e)
{
  e->config = trux_create_config();
  trux_set_option(e->config, "theory.bv.enabled", "true");
  trux_set_option(e->config, "model_generation", "true");
  // A tracing file name set through the compatibility layer traces the API
  // calls of this one encoder.
  if (trux_get_tracing_filename() != nullptr) {
    trux_set_option(e->config, "debug.api_call_trace", "1");
    trux_set_option(e->config, "debug.api_call_trace_filename", trux_get_tracing_filename());
    trux_set_tracing_filename(nullptr);
  }
  trux_set_option(e->config, "theory.la.pure_equality_filtering", "true");
  // The solver keeps its default simplifications: with only the generic
  // term simplifications ("preprocessor.simplification" 1) the bounded
  // refinement check of a tank whose level moves at fin - fout, against
  // der(level) <= 2 and der(level) >= -1 under 0 <= fin <= 2 and
  // 0 <= fout <= 1, no longer ends within a minute.
  if (e->interpolation) {
    trux_set_option(e->config, "interpolation", "true");
    trux_set_option(e->config, "theory.bv.eager", "false");
  }
  const std::vector<std::string>& options = *e->solver_options;
  for (size_t i = 0; i + 1 < options.size(); i += 2) trux_set_option(e->config, options[i].c_str(), options[i + 1].c_str());
  e->env = trux_create_env(e->config);
  // The old interface's theory selection (booleans, bit-vectors, rationals).
  for (int theory : {0, 5, 3}) trux_add_theory(e->env, theory);
}

void trux_enc_init(TruxEnc_ptr e, BddEnc_ptr bdd_enc, bool interpolation, bool frozen_var_optimization,
                   const char* const* options)
{
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd_enc));
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(bdd_enc));
  bool_enc_client_init(e, BaseEnc_get_symb_table(BASE_ENC(bdd_enc)), benc);
  e->interpolation = interpolation;
  e->solver_options = new std::vector<std::string>();
  for (int i = 0; options != nullptr && options[i] != nullptr; i += 2) {
    e->solver_options->push_back(options[i]);
    e->solver_options->push_back(options[i + 1]);
  }
  make_solver(e);
  e->bdd_enc = bdd_enc;
  e->timed_var_index = new std::unordered_map<std::pair<node_ptr, int>, size_t, KeyHash>();
  e->term_index = new std::unordered_map<size_t, size_t>();
  e->terms = new std::vector<trux_term>();
  e->timed_vars = new std::vector<std::pair<node_ptr, int>>();
  e->max_time = -1;
  e->backtrack_count = 0;
  e->vars = NodeList_create();
  e->var_set = new std::unordered_set<node_ptr>();
  // Words become solver bit-vectors unless the user turned that off (the
  // option lives while the SMT package is up; without it, the default).
  OptsHandler_ptr opts = OptsHandler_of(env);
  e->native_word_support = !OptsHandler_is_option_registered(opts, "trux_native_word_support") ||
                           opt_trux_native_word_support(opts);
  e->det_layer = nullptr;
  e->det_layers = new std::vector<SymbLayer_ptr>();
  e->expr2term = new std::unordered_map<std::pair<node_ptr, int>, trux_term, KeyHash>();
  e->frozen_var_optimization = frozen_var_optimization;
  e->ansi_c_div = opt_use_ansi_c_div_op(opts);
  e->loop_conditions = new std::vector<node_ptr>();
  e->term2expr = new std::unordered_map<uint64_t, node_ptr>();
  e->function_decls = new std::unordered_map<node_ptr, trux_decl>();
  e->decl_functions = new std::unordered_map<size_t, node_ptr>();
  e->uf_norm_cache = new std::unordered_map<std::pair<node_ptr, int>, node_ptr, KeyHash>();
  e->shift_range_open = new std::unordered_set<node_ptr>();
  e->shift_range_checked = new std::unordered_set<node_ptr>();
  // Transcendental functions are solver terms: booleanisation leaves every
  // expression that holds one alone.
  if (TarvoEnv_has_value(env, ENV_BOOLEANIZE_HASH)) {
    auto leave_alone = (hash_ptr)TarvoEnv_get_value(env, ENV_BOOLEANIZE_HASH);
    for (int type : {SIN_FUN, COS_FUN, TAN_FUN, POW_FUN, EXP_FUN, LN_FUN, PI_CONST, ASIN_FUN, ACOS_FUN, ATAN_FUN, SQRT_FUN}) {
      insert_assoc(leave_alone, NODE_FROM_INT(type), NODE_FROM_INT(1));
    }
  }
  e->commit_layer = commit_layer_virtual;
  e->remove_layer = remove_layer_virtual;
  e->finalize = trux_enc_finalize;
  if (verbose(e, 5)) {
    Logger_log(Logger_of(env), "Native word support is %s\n", e->native_word_support ? "enabled" : "disabled");
  }
}

void trux_enc_deinit(TruxEnc_ptr e)
{
  SymbTable_ptr st = st_of(e);
  BaseEnc_ptr bdd = BASE_ENC(e->bdd_enc);
  BaseEnc_ptr benc = BASE_ENC(bool_of(e));
  // The layer of the constant pi leaves the encodings with the encoder.
  for (BaseEnc_ptr enc : {BASE_ENC(e), bdd, benc}) {
    if (BaseEnc_layer_occurs(enc, TRANSCENDENTAL_PI_LAYER)) BaseEnc_remove_layer(enc, TRANSCENDENTAL_PI_LAYER);
  }
  for (auto it = e->det_layers->rbegin(); it != e->det_layers->rend(); ++it) {
    const char* name = SymbLayer_get_name(*it);
    for (BaseEnc_ptr enc : {BASE_ENC(e), bdd, benc}) {
      if (BaseEnc_layer_occurs(enc, name)) BaseEnc_remove_layer(enc, name);
    }
    SymbTable_remove_layer(st, *it);
  }
  if (e->det_layer != nullptr) SymbTable_remove_layer(st, e->det_layer);
  delete e->det_layers;
  delete e->timed_var_index;
  delete e->term_index;
  delete e->terms;
  delete e->timed_vars;
  delete e->var_set;
  delete e->expr2term;
  delete e->loop_conditions;
  delete e->term2expr;
  delete e->function_decls;
  delete e->decl_functions;
  delete e->uf_norm_cache;
  delete e->shift_range_open;
  delete e->shift_range_checked;
  NodeList_destroy(e->vars);
  delete e->solver_options;
  trux_destroy_env(e->env);
  trux_destroy_config(e->config);
  base_enc_deinit(e);
}

TruxEnc_ptr TruxEnc_create_ext(BddEnc_ptr bdd_enc, bool interpolation, bool frozen_var_optimization,
                               const char* const* options)
{
  auto e = new TruxEnc_TAG();
  trux_enc_init(e, bdd_enc, interpolation, frozen_var_optimization, options);
  return e;
}

void TruxEnc_destroy(TruxEnc_ptr enc) { Object_destroy(OBJECT(enc), nullptr); }

trux_env TruxEnc_get_environment(TruxEnc_ptr enc) { return trux_enc_solver(enc); }
BddEnc_ptr TruxEnc_get_bdd_enc(TruxEnc_ptr enc) { return enc->bdd_enc; }
int TruxEnc_get_max_time(TruxEnc_ptr enc) { return enc->max_time; }
unsigned TruxEnc_get_backtrack_count(TruxEnc_ptr enc) { return enc->backtrack_count; }
bool TruxEnc_get_native_word_support(TruxEnc_ptr enc) { return enc->native_word_support; }
void TruxEnc_set_native_word_support(TruxEnc_ptr enc, bool on) { enc->native_word_support = on; }
bool TruxEnc_get_frozen_var_optimization(TruxEnc_ptr enc) { return enc->frozen_var_optimization; }
NodeList_ptr TruxEnc_get_vars(TruxEnc_ptr enc) { return enc->vars; }
void* trux_enc_term2expr_memo(TruxEnc_ptr enc) { return enc->term2expr; }

node_ptr TruxEnc_function_of_decl(TruxEnc_ptr enc, trux_decl d)
{
  if (TRUX_ERROR_DECL(d)) return nullptr;
  auto it = enc->decl_functions->find(trux_decl_id(d));
  return it == enc->decl_functions->end() ? nullptr : it->second;
}

const char* TruxEnc_function_term_to_function_name(TruxEnc_ptr enc, trux_term term)
{
  if (TRUX_ERROR_TERM(term) || !trux_term_is_uf(trux_enc_solver(enc), term)) return nullptr;
  node_ptr name = TruxEnc_function_of_decl(enc, trux_term_get_decl(term));
  if (name == nullptr) return nullptr;
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_of(enc), ENV_STRING_MGR);
  return UStringMgr_get_string_text(UStringMgr_find_string(strings, printed(env_of(enc), name).c_str()));
}

/* --------------------------------------------------------------- layers */

void trux_enc_commit_layer(TruxEnc_ptr e, const char* layer_name)
{
  if (verbose(e, 5)) Logger_log(Logger_of(env_of(e)), "TruxEnc committing layer '%s'\n", layer_name);
  base_enc_commit_layer(e, layer_name);
  SymbLayer_ptr layer = SymbTable_get_layer(st_of(e), layer_name);
  NodeList_ptr names = layer_vars(layer);
  NodeList_ptr encodable = TruxEnc_get_encodable_vars(e, names);
  NodeList_destroy(names);
  if (verbose(e, 5)) {
    Logger_ptr logger = Logger_of(env_of(e));
    Logger_log(logger, "TruxEnc Encodable vars: ");
    NodeList_print_nodes(encodable, (MasterPrinter_ptr)TarvoEnv_get_value(env_of(e), ENV_WFF_PRINTER),
                         Logger_get_stream(logger));
    Logger_log(logger, "\n");
  }
  if (e->max_time < 1) e->max_time = 1;
  add_vars(e, encodable);
  NodeList_destroy(encodable);
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_FUNCTION); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    declare_function(e, SymbLayer_iter_get_symbol(layer, &iter));
  }
}

void trux_enc_remove_layer(TruxEnc_ptr e, const char* layer_name)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st_of(e), layer_name);
  NodeList_ptr names = layer_vars(layer);
  NodeList_ptr encodable = TruxEnc_get_encodable_vars(e, names);
  NodeList_destroy(names);
  for (ListIter_ptr it = NodeList_get_first_iter(encodable); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(encodable, it);
    if (e->var_set->erase(v) == 0) continue;
    for (ListIter_ptr j = NodeList_get_first_iter(e->vars); !ListIter_is_end(j); j = ListIter_get_next(j)) {
      if (NodeList_get_elem_at(e->vars, j) == v) {
        NodeList_remove_elem_at(e->vars, j);
        break;
      }
    }
  }
  NodeList_destroy(encodable);
  base_enc_remove_layer(e, layer_name);
}

void trux_enc_reset_det_layers_counter(TarvoEnv_ptr env)
{
  TarvoEnv_set_or_replace_value(env, ENV_TRUX_ENC_DET_LAYER_NUM, (void*)(intptr_t)1);
}

/* ------------------------------------------------------- timed variables */

char* TruxEnc_constant_name(TruxEnc_ptr enc, node_ptr var, int t)
{
  std::string text = printed(env_of(enc), var);
  bool quote = false;
  for (char& c : text) {
    if (c == '"') {
      c = ':';
      continue;
    }
    if (!isalnum((unsigned char)c) && c != '.' && c != '_') quote = true;
  }
  std::string name = text + "__AT" + std::to_string(t);
  if (quote) name = "\"" + name + "\"";
  return strdup(name.c_str());
}

void TruxEnc_allocates_vars_upto_time(TruxEnc_ptr enc, int k)
{
  if (k <= enc->max_time) return;
  for (int t = enc->max_time + 1; t <= k; ++t) {
    for (ListIter_ptr it = NodeList_get_first_iter(enc->vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      trux_enc_declare_var_at_time(enc, (node_ptr)NodeList_get_elem_at(enc->vars, it), t);
    }
  }
  enc->max_time = k;
}

trux_term TruxEnc_term_from_timed_var(TruxEnc_ptr enc, node_ptr var, int t)
{
  if (enc->frozen_var_optimization && SymbTable_is_symbol_frozen_var(st_of(enc), var)) t = 0;
  auto it = enc->timed_var_index->find({var, t});
  if (it == enc->timed_var_index->end()) return trux_term{nullptr};
  return (*enc->terms)[it->second - 1];
}

void TruxEnc_timed_var_from_term(TruxEnc_ptr enc, trux_term term, node_ptr* var, int* t)
{
  *var = nullptr;
  *t = -1;
  if (TRUX_ERROR_TERM(term)) return;
  auto it = enc->term_index->find(trux_term_id(term));
  if (it == enc->term_index->end()) return;
  *var = (*enc->timed_vars)[it->second - 1].first;
  *t = (*enc->timed_vars)[it->second - 1].second;
}

trux_term* TruxEnc_terms_from_untimed_var(TruxEnc_ptr enc, node_ptr var)
{
  if (enc->max_time < 0) return nullptr;
  auto out = new trux_term[(size_t)enc->max_time + 1];
  for (int t = 0; t <= enc->max_time; ++t) {
    out[t] = trux_term{nullptr};
    const int s = enc->frozen_var_optimization && SymbTable_is_symbol_frozen_var(st_of(enc), var) ? 0 : t;
    if (s != t) continue;
    auto it = enc->timed_var_index->find({var, t});
    if (it != enc->timed_var_index->end()) out[t] = (*enc->terms)[it->second - 1];
  }
  return out;
}

NodeList_ptr TruxEnc_get_encodable_vars(TruxEnc_ptr enc, NodeList_ptr names)
{
  NodeList_ptr out = NodeList_create();
  std::unordered_set<node_ptr> seen;
  for (ListIter_ptr it = NodeList_get_first_iter(names); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    add_encodable(enc, (node_ptr)NodeList_get_elem_at(names, it), out, seen);
  }
  return out;
}

NodeList_ptr TruxEnc_get_encodable_vars_st_iter(TruxEnc_ptr enc, SymbTableIter* iter)
{
  SymbTable_ptr st = st_of(enc);
  NodeList_ptr out = NodeList_create();
  std::unordered_set<node_ptr> seen;
  for (; !SymbTable_iter_is_end(st, iter); SymbTable_iter_next(st, iter)) {
    add_encodable(enc, SymbTable_iter_get_symbol(st, iter), out, seen);
  }
  return out;
}

/* ---------------------------------------------------------- translation */

namespace {

// Function applications f(a1, ..., an) become f'(N(a1), ..., N(an)) with f'
// the resolved name and N(ai) the argument with its predicates normalised
// (no define expansion) and its own applications normalised the same way;
// other compound nodes are rebuilt from their processed children, leaves
// stay. Shared sub-expressions are processed once.
struct UfNormaliser {
  TruxEnc_ptr enc;
  SymbTable_ptr st;
  ExprMgr_ptr x;
  NodeMgr_ptr nodes;
  MasterCompilePredicateNormaliser_ptr pn = nullptr;
  std::unordered_map<node_ptr, node_ptr> memo;

  ~UfNormaliser()
  {
    if (pn != nullptr) MasterCompilePredicateNormaliser_destroy(pn);
  }

  static bool is_leaf(node_ptr n)
  {
    switch (node_get_type(n)) {
      case ATOM:
      case DOT:
      case ARRAY:
      case BIT:
      case NUMBER:
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD:
      case NUMBER_FRAC:
      case NUMBER_REAL:
      case NUMBER_EXP:
      case UWCONST:
      case SWCONST:
      case TRUEEXP:
      case FALSEEXP:
      case FAILURE: return true;
      default: return false;
    }
  }

  node_ptr argument(node_ptr a)
  {
    if (pn == nullptr) pn = MasterCompilePredicateNormaliser_create(st);
    return trux_enc_normalize_uninterpreted_functions_aux(MasterCompilePredicateNormaliser_normalise_expr(pn, a, false));
  }

  // f(a1, ..., an) with the resolved name of f and each argument normalised.
  node_ptr trux_enc_rebuild_function(node_ptr n)
  {
    ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, car(n), nullptr);
    if (ResolveSymbol_is_error(rs)) ResolveSymbol_throw_error(rs, env_of(enc));
    // (the resolver is shared: read the name before the arguments)
    node_ptr name = ResolveSymbol_get_resolved_name(rs);
    std::vector<node_ptr> args;
    for (node_ptr l = cdr(n); l != nullptr; l = cdr(l)) args.push_back(argument(car(l)));
    node_ptr list = nullptr;
    for (auto it = args.rbegin(); it != args.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, *it, list);
    return ExprMgr_function(x, name, list);
  }

  node_ptr trux_enc_normalize_uninterpreted_functions_aux(node_ptr n)
  {
    if (n == nullptr || is_leaf(n)) return n;
    auto found = memo.find(n);
    if (found != memo.end()) return found->second;
    node_ptr r;
    if (node_get_type(n) == NFUNCTION) {
      r = trux_enc_rebuild_function(n);
    } else {
      node_ptr l = trux_enc_normalize_uninterpreted_functions_aux(car(n));
      node_ptr rr = trux_enc_normalize_uninterpreted_functions_aux(cdr(n));
      r = l == car(n) && rr == cdr(n) ? n : ExprMgr_resolve(x, st, node_get_type(n), l, rr);
    }
    memo.emplace(n, r);
    return r;
  }
};

// Identifiers of enumerative defines are replaced by their expanded
// flattened bodies, so that the predicate normaliser afterwards can push
// every comparison over them down to the enumeration's values (a symbolic
// value has no term of its own). Post-order over an explicit stack, each
// shared sub-expression once; a compound node is rebuilt only when one of
// its children changed.
node_ptr expand_enum_defines(SymbTable_ptr st, NodeMgr_ptr nodes, node_ptr expr)
{
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  std::unordered_map<node_ptr, node_ptr> memo;
  auto is_identifier = [](int t) { return t == ATOM || t == DOT; };
  auto done = [&](node_ptr n) { return n == nullptr || memo.count(n) != 0; };
  auto result = [&](node_ptr n) { return n == nullptr ? nullptr : memo.at(n); };
  std::vector<node_ptr> work{expr};
  while (!work.empty()) {
    node_ptr n = work.back();
    if (done(n)) {
      work.pop_back();
      continue;
    }
    const int t = node_get_type(n);
    if (is_identifier(t)) {
      if (!SymbTable_is_symbol_define(st, n)) {
        memo.emplace(n, n);
        work.pop_back();
        continue;
      }
      SymbType_ptr type = TypeChecker_get_expression_type(tc, n, nullptr);
      if (type == nullptr || !SymbType_is_enum(type)) {
        memo.emplace(n, n);
        work.pop_back();
        continue;
      }
      // The body may name further defines: it is processed in turn.
      node_ptr body = Compile_FlattenSexpExpandDefine(st, n, nullptr);
      if (body == n) {
        memo.emplace(n, n);
        work.pop_back();
      } else if (done(body)) {
        memo.emplace(n, result(body));
        work.pop_back();
      } else {
        work.push_back(body);
      }
      continue;
    }
    if (UfNormaliser::is_leaf(n) || t == TIME) {
      memo.emplace(n, n);
      work.pop_back();
      continue;
    }
    if (!done(car(n)) || !done(cdr(n))) {
      if (!done(car(n))) work.push_back(car(n));
      if (!done(cdr(n))) work.push_back(cdr(n));
      continue;
    }
    node_ptr l = result(car(n)), r = result(cdr(n));
    memo.emplace(n, l == car(n) && r == cdr(n) ? n : NodeMgr_find_node(nodes, t, l, r));
    work.pop_back();
  }
  return memo.at(expr);
}

// The expression with its time annotations dropped, when all of them name
// the same step (the expression then speaks of one state, as an untimed
// one does); null when it mixes steps, or untimed and timed parts.
struct Untimer {
  NodeMgr_ptr nodes;
  int seen_time = kNext;  // the step of the symbols met so far; kNext: none yet
  std::unordered_map<std::pair<node_ptr, int>, node_ptr, KeyHash> memo;

  node_ptr run(node_ptr n, int time)
  {
    if (n == nullptr || node_is_leaf(n)) return n;
    if (Node_is_symbol(n)) {
      if (seen_time == kNext) seen_time = time;
      return seen_time == time ? n : nullptr;
    }
    if (node_get_type(n) == ATTIME) return time == kUntimed ? run(car(n), node_get_int(cdr(n))) : nullptr;
    const auto key = std::make_pair(n, time);
    auto found = memo.find(key);
    if (found != memo.end()) return found->second;
    node_ptr r = nullptr;
    node_ptr a = run(car(n), time);
    if (a != nullptr || car(n) == nullptr) {
      node_ptr b = run(cdr(n), time);
      if (b != nullptr || cdr(n) == nullptr) {
        r = a == car(n) && b == cdr(n) ? n : NodeMgr_find_node(nodes, node_get_type(n), a, b);
      }
    }
    memo[key] = r;
    return r;
  }
};

// A shift whose amount can leave 0..width is an error only where the
// expression around it does not exclude those amounts. The BDD encoding
// decides this as the BDD engines do, and reports the same failure, for the
// largest subformulas that speak of one state and have a BDD encoding: the
// whole expression, or else the operands of its boolean connectives.
void check_shift_ranges(TruxEnc_ptr enc, node_ptr expr)
{
  if (expr == nullptr || enc->shift_range_open->count(expr) == 0 || enc->shift_range_checked->count(expr) != 0) {
    return;
  }
  Untimer untimer{nodes_of(env_of(enc)), kNext, {}};
  node_ptr u = untimer.run(expr, kUntimed);
  if (u != nullptr && bdd_encodes(enc, u)) {
    add_handle a = BddEnc_expr_to_add(enc->bdd_enc, u, nullptr);
    add_free(BddEnc_get_dd_manager(enc->bdd_enc), a);
  } else {
    switch (node_get_type(expr)) {
      case ATTIME: case NOT: case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR:
        check_shift_ranges(enc, car(expr));
        check_shift_ranges(enc, cdr(expr));
        break;
      default: break;
    }
  }
  enc->shift_range_checked->insert(expr);
}

}  // namespace

node_ptr trux_enc_normalize_uninterpreted_functions(TruxEnc_ptr enc, node_ptr expr)
{
  if (expr == nullptr) return expr;
  const auto key = std::make_pair(expr, kUntimed);
  auto found = enc->uf_norm_cache->find(key);
  if (found != enc->uf_norm_cache->end()) return found->second;
  TarvoEnv_ptr env = env_of(enc);
  UfNormaliser n{enc, st_of(enc), exprs_of(env), nodes_of(env), nullptr, {}};
  node_ptr r = n.trux_enc_normalize_uninterpreted_functions_aux(expr);
  (*enc->uf_norm_cache)[key] = r;
  return r;
}

trux_term TruxEnc_expr_to_term(TruxEnc_ptr enc, node_ptr expr)
{
  SymbTable_ptr st = st_of(enc);
  Translator tr{enc, trux_enc_solver(enc), st, SymbTable_get_type_checker(st), env_of(enc)};
  if (expr == nullptr) return trux_make_true(trux_enc_solver(enc));
  // The predicate normaliser runs only where an enumerative define was
  // expanded, the case it is needed for: the contract layer's collector of
  // parameter assignments encodes its assumptions (n != 1 & n != 4 over a
  // parameter n : 1..4) in an environment whose normaliser knows no walker,
  // and normalising there ended the process (ParamRefinementPreparation
  // tests); it also made TruxBmcItp run out of time.
  if (SymbTable_contains_enum_variables(st)) {
    node_ptr expanded = expand_enum_defines(st, nodes_of(env_of(enc)), expr);
    if (expanded != expr) {
      MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
      expr = MasterCompilePredicateNormaliser_normalise_expr(pn, expanded, false);
      MasterCompilePredicateNormaliser_destroy(pn);
    }
  }
  if (SymbTable_get_functions_num(st) > 0) expr = trux_enc_normalize_uninterpreted_functions(enc, expr);
  if (opt_verbose_level_ge(OptsHandler_of(env_of(enc)), 7)) {
    Logger_nlog(Logger_of(env_of(enc)), (MasterPrinter_ptr)TarvoEnv_get_value(env_of(enc), ENV_WFF_PRINTER),
                "%s:%d:%s: Normalized expression:\n%N\n\n", __FILE__, __LINE__, __func__, expr);
  }
  SymbType_ptr t = tr.type(expr);
  if (t == nullptr || SymbType_is_error(t)) {
    StreamMgr_print_error(StreamMgr_of(env_of(enc)), "Attempting to encode a not well typed expression.\n%s\n",
                          printed(env_of(enc), expr).c_str());
    ErrorMgr_internal_error(ErrorMgr_of(env_of(enc)), "%s", "");
  }
  trux_term r = tr.trux_enc_expr_to_term_recur(expr, kUntimed, !SymbType_is_boolean(t));
  if (tr.shift_range_open && SymbType_is_boolean(t)) check_shift_ranges(enc, expr);
  return r;
}

node_ptr TruxEnc_expr_to_timed_expr(TruxEnc_ptr enc, node_ptr expr, int t)
{
  NodeMgr_ptr nodes = nodes_of(env_of(enc));
  return NodeMgr_find_node(nodes, ATTIME, expr, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(t), nullptr));
}

node_ptr TruxEnc_get_expr_with_mask(TruxEnc_ptr enc, node_ptr expr)
{
  // The legal-value masks of the variables the expression reads, each at
  // the step it is read at (v@t, next(v) or v).
  ExprMgr_ptr exprs = exprs_of(env_of(enc));
  SymbTable_ptr st = st_of(enc);
  node_ptr masks = ExprMgr_true(exprs);
  Set_t deps = Formula_GetDependenciesByType(st, expr, nullptr, VFT_CNIF, true);
  SET_FOREACH(deps, it)
  {
    auto d = (node_ptr)Set_GetMember(deps, it);
    node_ptr m;
    if (node_get_type(d) == ATTIME) {
      m = ExprMgr_attime(exprs, BoolEnc_get_var_mask(bool_of(enc), car(d)), node_get_int(cdr(d)), st);
    } else if (node_get_type(d) == NEXT) {
      m = ExprMgr_next(exprs, BoolEnc_get_var_mask(bool_of(enc), car(d)), st);
    } else {
      m = BoolEnc_get_var_mask(bool_of(enc), d);
    }
    masks = ExprMgr_and(exprs, masks, m);
  }
  Set_ReleaseSet(deps);
  return ExprMgr_and(exprs, expr, masks);
}

node_ptr TruxEnc_value_to_expr(TruxEnc_ptr enc, trux_term value, SymbType_ptr type)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  const int tag = SymbType_get_tag(type);
  if (tag == SYMB_TYPE_BOOLEAN) {
    if (TRUX_ERROR_TERM(value)) return ExprMgr_false(exprs);
    if (trux_term_is_true(trux_enc_solver(enc), value)) return ExprMgr_true(exprs);
    if (trux_term_is_false(trux_enc_solver(enc), value)) return ExprMgr_false(exprs);
    // A boolean the solver gives as a number (0 or not); no other term can
    // stand for one.
    if (trux_term_is_number(trux_enc_solver(enc), value) != 1) UTILS_UNREACHABLE();
    mpq_t q;
    mpq_init(q);
    // Only an integer reads as a boolean (a fraction or a bit-vector value
    // does not).
    const bool ok = trux_is_bv_type(trux_enc_solver(enc), trux_term_get_type(value), nullptr) != 1 &&
                    trux_term_to_number(trux_enc_solver(enc), value, q) == 0 && mpz_cmp_ui(mpq_denref(q), 1) == 0;
    const bool nonzero = ok && mpq_sgn(q) != 0;
    mpq_clear(q);
    if (!ok) ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected error in model conversion");
    return nonzero ? ExprMgr_true(exprs) : ExprMgr_false(exprs);
  }
  if (tag == SYMB_TYPE_INTEGER) {
    if (TRUX_ERROR_TERM(value)) return ExprMgr_number(exprs, 0);
    mpq_t q;
    mpq_init(q);
    if (trux_term_to_number(trux_enc_solver(enc), value, q) != 0 || mpz_cmp_ui(mpq_denref(q), 1) != 0) {
      mpq_clear(q);
      ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected error in model conversion");
    }
    if (mpz_cmpabs_ui(mpq_numref(q), 2147483647UL) > 0) {
      // The model language has no literal of this size (its reader refuses
      // it as an illegal integer): the exact digits, as a number text.
      const bool negative = mpq_sgn(q) < 0;
      mpz_abs(mpq_numref(q), mpq_numref(q));
      char* digits = mpz_get_str(nullptr, 10, mpq_numref(q));
      node_ptr big = NodeMgr_find_node(nodes, NUMBER_EXP, (node_ptr)UStringMgr_find_string(strings, digits), nullptr);
      free(digits);
      mpq_clear(q);
      return negative ? NodeMgr_find_node(nodes, UMINUS, big, nullptr) : big;
    }
    mpq_clear(q);
    // The solver's text of the number, read back as a simple expression of
    // the model language and shared through the master normaliser.
    char* text = trux_term_repr(value);
    node_ptr tree = nullptr;
    const int r = text != nullptr ? Parser_ReadSimpExprFromString(env, text, &tree) : 1;
    trux_free(text);
    if (r != 0 || tree == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected error in model conversion");
    if (node_get_type(tree) == SIMPWFF) tree = car(tree);
    if (tree != nullptr && node_get_type(tree) == CONTEXT) tree = cdr(tree);
    return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), tree);
  }
  if (tag == SYMB_TYPE_REAL || tag == SYMB_TYPE_CONTINUOUS) {
    if (TRUX_ERROR_TERM(value)) {
      return NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, "0.0"), nullptr);
    }
    mpq_t q;
    mpq_init(q);
    if (trux_term_to_number(trux_enc_solver(enc), value, q) != 0) {
      mpq_clear(q);
      ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected error in model conversion");
    }
    // An integral value is the real constant n.0; any other is the term's
    // own back-translation (a fraction, or a decimal under
    // "trux_dump_frac_as_float").
    if (mpz_cmp_ui(mpq_denref(q), 1) != 0) {
      mpq_clear(q);
      return TruxEnc_term_to_timed_expr(enc, value);
    }
    const bool negative = mpq_sgn(q) < 0;
    mpq_abs(q, q);
    char* digits = mpz_get_str(nullptr, 10, mpq_numref(q));
    std::string text = std::string(digits) + ".0";
    free(digits);
    mpq_clear(q);
    node_ptr result =
        NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
    return negative ? NodeMgr_find_node(nodes, UMINUS, result, nullptr) : result;
  }
  if (tag == SYMB_TYPE_UNSIGNED_WORD || tag == SYMB_TYPE_SIGNED_WORD) {
    const int kind = tag == SYMB_TYPE_SIGNED_WORD ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD;
    if (TRUX_ERROR_TERM(value)) {
      auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
      return NodeMgr_find_node(nodes, kind, (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, SymbType_get_word_width(type)),
                               nullptr);
    }
    // The solver's text of the value, read as a word number: every digit
    // counts, also beyond 64 bits.
    char* text = trux_term_repr(value);
    const std::string shown = text != nullptr ? text : "";
    trux_free(text);
    WordNumber_ptr w = trux_term_repr_bv(env, shown.c_str());
    if (w == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "failed conversion from term: %s", shown.c_str());
    return NodeMgr_find_node(nodes, kind, (node_ptr)w, nullptr);
  }
  // A memory (word- or integer-indexed array) has no constant expression
  // here: the trace leaves its value out.
  if (tag == SYMB_TYPE_WORDARRAY || tag == SYMB_TYPE_INTARRAY) return nullptr;
  // Enumerations are always read through their bits.
  UTILS_UNREACHABLE();
}

/* ------------------------------------------------------ assertion stack */

int TruxEnc_assert_expr(TruxEnc_ptr enc, node_ptr expr)
{
  trux_term t = TruxEnc_expr_to_term(enc, expr);
  if (verbose(enc, 6)) {
    char* text = trux_term_repr(t);
    Logger_log(Logger_of(env_of(enc)), "Asserted term:\n%s\n\n", text != nullptr ? text : "");
    trux_free(text);
  }
  return trux_assert_formula(trux_enc_solver(enc), t);
}

void TruxEnc_push_backtrack_point(TruxEnc_ptr enc)
{
  if (verbose(enc, 5)) Logger_log(Logger_of(env_of(enc)), "TruxEnc: saving backtrack point (depth = %u)\n", enc->backtrack_count);
  trux_push_backtrack_point(trux_enc_solver(enc));
  ++enc->backtrack_count;
}

int TruxEnc_pop_backtrack_point(TruxEnc_ptr enc)
{
  if (enc->backtrack_count == 0) {
    ErrorMgr_internal_error(ErrorMgr_of(env_of(enc)), "%s:%d:%s: no backtrack point to restore", __FILE__, __LINE__,
                            __func__);
  }
  --enc->backtrack_count;
  trux_pop_backtrack_point(trux_enc_solver(enc));
  if (verbose(enc, 5)) Logger_log(Logger_of(env_of(enc)), "TruxEnc: restoring backtrack point (depth = %u)\n", enc->backtrack_count);
  return 0;
}

static int solved(TruxEnc_ptr enc, trux_result r)
{
  // A search stopped by the interrupt request ends the running command.
  if (r == TRUX_UNKNOWN && Cmd_interrupt_pending()) Cmd_poll_interrupt(env_of(enc));
  if (r == TRUX_UNKNOWN) {
    ErrorMgr_ptr errors = ErrorMgr_of(env_of(enc));
    ErrorMgr_error_msg(errors, "The SMT Solver replied UNKNOWN\nThe SMT solver message is: \"%s\"\n",
                       trux_last_error_message(trux_enc_solver(enc)));
    ErrorMgr_tarvo_exit(errors, 1);
  }
  return r == TRUX_SAT ? 1 : 0;
}

int TruxEnc_solve(TruxEnc_ptr enc) { return solved(enc, trux_solve(trux_enc_solver(enc))); }

int TruxEnc_solve_with_assumptions(TruxEnc_ptr enc, trux_term* assumptions, size_t n)
{
  return solved(enc, trux_solve_with_assumptions(trux_enc_solver(enc), assumptions, n));
}

void TruxEnc_reset_assertions(TruxEnc_ptr enc)
{
  trux_reset_env(trux_enc_solver(enc));
  enc->backtrack_count = 0;
  enc->loop_conditions->clear();
  TarvoEnv_ptr env = env_of(enc);
  if (TarvoEnv_has_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS)) {
    ((std::vector<node_ptr>*)TarvoEnv_get_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS))->clear();
  }
}

namespace {

// The LTL tableau loops vector: the SMT BMC package's, kept in the
// environment, or the encoder's own where the package was not started.
std::vector<node_ptr>* loops_vector(TruxEnc_ptr enc)
{
  TarvoEnv_ptr env = env_of(enc);
  if (TarvoEnv_has_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS)) {
    return (std::vector<node_ptr>*)TarvoEnv_get_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS);
  }
  return enc->loop_conditions;
}

}  // namespace

void TruxEnc_set_loop_conditions(TruxEnc_ptr enc, node_ptr* conditions, int n)
{
  loops_vector(enc)->assign(conditions, conditions + n);
}

int TruxEnc_get_loop_conditions_num(TruxEnc_ptr enc) { return (int)loops_vector(enc)->size(); }

node_ptr TruxEnc_get_loop_condition(TruxEnc_ptr enc, int i) { return (*loops_vector(enc))[(size_t)i]; }

int TruxEnc_write_smt_formula(TruxEnc_ptr enc, node_ptr expr, const char* name, FILE* file)
{
  trux_term t = TruxEnc_expr_to_term(enc, expr);
  fprintf(file, ";; %s\n", name);
  return trux_to_smtlib1_file(trux_enc_solver(enc), t, file);
}

int TruxEnc_write_smt_formulas(TruxEnc_ptr enc, int n, node_ptr* exprs, const char** names, FILE* file)
{
  std::vector<trux_term> terms;
  for (int i = 0; i < n; ++i) terms.push_back(TruxEnc_expr_to_term(enc, exprs[i]));
  return trux_named_list_to_smtlib2_file(trux_enc_solver(enc), (size_t)n, const_cast<char**>(names), terms.data(), file);
}

int TruxEnc_dump_expr(TruxEnc_ptr enc, node_ptr expr, FILE* file)
{
  return trux_to_smtlib1_file(trux_enc_solver(enc), TruxEnc_expr_to_term(enc, expr), file);
}
