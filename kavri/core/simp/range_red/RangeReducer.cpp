// Range reduction: the reduced symbol table, the reduced hierarchy and the
// range invariants.
#include "kavri/core/simp/range_red/RangeReducer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavri/core/simp/range_red/VarDomain.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "kavri/core/simp/simpClusters.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

namespace {

// Names the layer on both sides: RangeRed_build_language reads the source table's layer of this
// name and creates one of the same name in the reduced table, which RangeRed_build_hierarchy then
// looks up again by name.
const char* const kModelLayer = "model";
const char* const kModelClass = "Model Class";

// 128 bits hold 2^64 as well as negative values, so the modulus for a 64-bit word and the
// differences between bounds are computed without overflow.
typedef __int128 wide;

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
bool verbose_gt(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }

// A word constant of `width` bits, unsigned or signed, holding `v` modulo
// 2^width.
node_ptr word_const(TarvoEnv_ptr env, bool is_signed, int width, wide v)
{
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  const wide span = (wide)1 << width;
  // The C++ remainder takes the sign of v, so a negative v needs span added to land in 0..span-1.
  // For width 4 and v = -3 the remainder is -3 and u becomes 13; a signed constant then maps 13,
  // being at least 8, back to -3, while an unsigned one keeps 13.
  wide u = v % span;
  if (u < 0) u += span;
  WordNumber_ptr n;
  if (is_signed) {
    const wide s = u >= span / 2 ? u - span : u;
    n = WordNumberMgr_signed_integer_to_word_number(words, (int64_t)s, width);
  } else {
    n = WordNumberMgr_integer_to_word_number(words, (uint64_t)u, width);
  }
  return NodeMgr_find_node(nodes_of(env), is_signed ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, (node_ptr)n, nullptr);
}

// case c1 : v1; c2 : v2; ..; TRUE : vn from pairs in interval order (the
// last pair's condition is not used).
node_ptr fold_case(TarvoEnv_ptr env, SymbTable_ptr st, const std::vector<std::pair<node_ptr, node_ptr>>& pairs)
{
  // Builds the nested if-then-else from the last pair outwards, so the first pair ends up
  // outermost and is tested first. The callers rely on this: a condition such as s <= k is only
  // right once the smaller codes have been taken by earlier branches. The last pair gets TRUE,
  // which keeps the failure node out of reach; an empty list of pairs would return the failure
  // node itself.
  ExprMgr_ptr em = exprs_of(env);
  node_ptr acc = ErrorMgr_failure_make(ErrorMgr_of(env), "Error in case", 1, 1);
  for (size_t i = pairs.size(); i-- > 0;) {
    node_ptr cond = i + 1 == pairs.size() ? ExprMgr_true(em) : pairs[i].first;
    acc = ExprMgr_ite(em, cond, pairs[i].second, acc, st);
  }
  return acc;
}

// Declares the literals of t in the layer. Different variables can share literals, and
// RangeRed_build_language also copies the source's constants, so each name is declared only if the
// layer can still take it; this makes the order of those declarations irrelevant.
void range_red_declare_enum_literals(SymbTable_ptr st, SymbLayer_ptr layer, SymbType_ptr t)
{
  NodeMgr_ptr nm = nodes_of(env_of(st));
  for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) {
    node_ptr c = car(l);
    node_ptr name = node_get_type(c) == DOT ? ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, c, nullptr))
                                            : NodeMgr_find_atom(nm, c);
    if (SymbLayer_can_declare_constant(layer, name)) SymbLayer_declare_constant(layer, name);
  }
}

// Declares `name` with `type` as the same kind of variable as `x`; the
// values of x's own enumeration type become constants of the layer.
void range_red_declare_variable(SymbTable_ptr src, SymbLayer_ptr layer, node_ptr x, node_ptr name, SymbType_ptr type)
{
  if (SymbTable_is_symbol_state_var(src, x)) SymbLayer_declare_state_var(layer, name, type);
  else if (SymbTable_is_symbol_frozen_var(src, x)) SymbLayer_declare_frozen_var(layer, name, type);
  else if (SymbTable_is_symbol_input_var(src, x)) SymbLayer_declare_input_var(layer, name, type);
  else UTILS_UNREACHABLE();
  // The literals come from x's full original type, not from the reduced one: expressions carried
  // over to the reduced model may still mention a value that x can no longer take, and that name
  // must stay declared.
  SymbType_ptr own = SymbTable_get_var_type(src, x);
  if (SymbType_is_enum(own)) range_red_declare_enum_literals(src, layer, own);
}

// "_x" in double quotes, resolved in the table.
node_ptr range_red_build_support_variable(SymbTable_ptr st, node_ptr x)
{
  TarvoEnv_ptr env = env_of(st);
  char* text = sprint_node(printer_of(env), x);
  const size_t len = strlen(text);
  // The four extra bytes are the opening quote, the underscore, the closing quote and the
  // terminating zero; dropping inner quotes can only shorten the text.
  char* buf = (char*)malloc(len + 4);
  if (buf == nullptr) {
    fputs("Out of memory\n", StreamMgr_get_error_stream(StreamMgr_of(env)));
    UTILS_UNREACHABLE();
  }
  size_t k = 0;
  buf[k++] = '"';
  buf[k++] = '_';
  for (size_t i = 0; i < len; ++i)
    if (text[i] != '"') buf[k++] = text[i];
  buf[k++] = '"';
  buf[k] = '\0';
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr atom = NodeMgr_find_node(nodes_of(env), ATOM, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
  free(buf);
  FREE(text);
  return ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, atom, nullptr));
}

// The integer enumeration 0..n-1, used as the type of a support variable. Counting down while
// consing leaves the list ascending: n = 3 gives 0, 1, 2.
SymbType_ptr enum_type_of_numbers(TarvoEnv_ptr env, int n)
{
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  node_ptr values = nullptr;
  for (int i = n - 1; i >= 0; --i) values = NodeMgr_cons(nm, ExprMgr_number(em, i), values);
  return SymbType_create(env, SYMB_TYPE_ENUM, values);
}

// Declares x as a DEFINE and records it in reduced_vars. The two belong together:
// RangeRed_build_hierarchy uses membership in that set to decide which assignments must become
// constraints, since a DEFINE can't be assigned.
void make_define(RangeRed_ptr self, SymbLayer_ptr layer, node_ptr x, node_ptr body)
{
  SymbLayer_declare_define(layer, x, nullptr, body);
  self->reduced_vars = Set_AddMember(self->reduced_vars, x);
}

// Chooses among four outcomes for a word variable of width d: keep it, make it a constant, or make
// it a DEFINE over a w-bit support variable, by either a table of values or a table of offsets.
// Codes number the values of D from 0 in interval order, in both tables.
void range_red_declare_reduced_word(RangeRed_ptr self, SymbLayer_ptr layer, node_ptr x, SymbType_ptr t, VarDomain_ptr D)
{
  TarvoEnv_ptr env = env_of(self->source_symb_table);
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr nst = self->reduced_symb_table;
  const int d = SymbType_get_word_width(t);
  const bool is_signed = SymbType_is_signed_word(t);
  const int w = VarDomain_compute_width(D);
  // Without a gain of at least one bit the variable is copied with its full type. This also
  // guarantees w < d below, so the zero padding of d - w bits is never empty.
  if (w < 0 || w >= d) {
    range_red_declare_variable(self->source_symb_table, layer, x, x, SymbType_copy(t));
    return;
  }
  if (verbose_gt(env, 1)) {
    FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
    Logger_nlog(Logger_of(env), printer_of(env), "Variable: %N of type ", x);
    SymbType_print(t, printer_of(env), err);
    fputs("\nRecoded as: ", err);
    VarDomain_print(D, err);
    fputs("\n", err);
  }
  // An empty domain offers no value to choose, so x becomes the constant 0 of its own width and
  // signedness, and no support variable is declared.
  if (VarDomain_is_empty(D)) {
    make_define(self, layer, x, word_const(env, is_signed, d, 0));
    return;
  }
  VDIter it;
  if (VarDomain_is_singleton(D)) {
    VarDomain_first(D, &it);
    RRInterval_ptr iv;
    node_ptr lit;
    // The iterator yields either an interval or, with iv null, a single literal. All users of
    // VDIter_interval here have to handle both forms.
    VDIter_interval(&it, &iv, &lit);
    make_define(self, layer, x, iv != nullptr ? RRInterval_get_low_bound(iv) : lit);
    return;
  }
  // One wide interval is enough to switch the whole domain to offsets, which need one branch per
  // interval instead of one per value. Wide means that the bounds differ by 32 or more, that is,
  // at least 33 values; a word of up to 5 bits has at most 32 values and can't qualify.
  bool offset = false;
  for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
    RRInterval_ptr iv;
    node_ptr lit;
    VDIter_interval(&it, &iv, &lit);
    if (iv == nullptr || RRInterval_is_point(iv)) continue;
    if (d > 5 && range_bound_value(RRInterval_get_high_bound(iv)) - range_bound_value(RRInterval_get_low_bound(iv)) >= 32)
      offset = true;
  }
  node_ptr s = range_red_build_support_variable(nst, x);
  SymbType_ptr st_type = SymbType_create(env, SYMB_TYPE_UNSIGNED_WORD, ExprMgr_number(em, w));
  std::vector<std::pair<node_ptr, node_ptr>> pairs;
  if (!offset) {
    // One branch per value, with i running on across intervals. For D = {2, 7..8} and w = 2 the
    // DEFINE is: s = 0 gives 2, s = 1 gives 7, and otherwise 8. Because the last branch is
    // unconditional, the spare code 3 also yields 8 and x stays inside D.
    wide i = 0;
    for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
      for (VDIter_restart_value(&it); VDIter_is_valid_value(&it); VDIter_next_value(&it), ++i) {
        pairs.emplace_back(ExprMgr_equal(em, s, word_const(env, false, w, i), nst), VDIter_interval_value(&it));
      }
    }
    make_define(self, layer, x, fold_case(env, nst, pairs));
  } else {
    // c counts the values up to and including the current interval, so c - 1 is that interval's
    // last code and hi - (c - 1) is what must be added to a code to get the value. For the 8-bit
    // domain {3, 10..60}, the first interval has c = 1 and offset 3; the second has c = 52 and
    // offset 60 - 51 = 9, so code 1 gives 10 and code 51 gives 60.
    wide c = 0;
    for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
      RRInterval_ptr iv;
      node_ptr lit;
      VDIter_interval(&it, &iv, &lit);
      c += (wide)VDIter_interval_size(&it);
      node_ptr k = word_const(env, false, w, c - 1);
      node_ptr hi = iv != nullptr ? RRInterval_get_high_bound(iv) : lit;
      // A single value owns a single code, so equality suffices; an interval is tested by its last
      // code alone, as lower codes were caught by the branches before it.
      const bool point = iv == nullptr || RRInterval_is_point(iv);
      node_ptr cond = point ? ExprMgr_equal(em, s, k, nst) : ExprMgr_le(em, s, k, nst);
      // The offset can be negative for a signed word: -100..-50 has 51 values, so it is -50 - 50 =
      // -100, and word_const wraps it into d bits.
      pairs.emplace_back(cond, word_const(env, is_signed, d, range_bound_value(hi) - (c - 1)));
    }
    // The code is widened with zeros to d bits before the conversion to signed. In the other order
    // a code with its top bit set would count as negative and the sum would be wrong.
    node_ptr base = ExprMgr_word_concatenate(em, word_const(env, false, d - w, 0), s);
    if (is_signed) base = ExprMgr_unsigned_word_to_signed(em, base);
    make_define(self, layer, x, ExprMgr_plus(em, base, fold_case(env, nst, pairs)));
  }
  // The support variable takes over x's kind, so a state, frozen or input variable is replaced by
  // one of the same kind.
  range_red_declare_variable(self->source_symb_table, layer, x, s, st_type);
}

// Encodes an integer enumeration as a support variable over 0..n-1 plus an offset per interval.
// For {1..3, 7}, the first interval ends at code 2 with offset 3 - 2 = 1 and the second at code 3
// with offset 7 - 3 = 4, so codes 0 to 3 give 1, 2, 3 and 7. The support type has exactly n
// values, so no code is left over. A single value v needs no special case: its support variable
// has only the value 0 and the offset is v.
void declare_reduced_int_enum(RangeRed_ptr self, SymbLayer_ptr layer, node_ptr x, VarDomain_ptr D)
{
  TarvoEnv_ptr env = env_of(self->source_symb_table);
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr nst = self->reduced_symb_table;
  if (VarDomain_is_empty(D)) {
    make_define(self, layer, x, ExprMgr_number(em, 0));
    return;
  }
  node_ptr s = range_red_build_support_variable(nst, x);
  std::vector<std::pair<node_ptr, node_ptr>> pairs;
  int n = 0;
  VDIter it;
  for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
    RRInterval_ptr iv;
    node_ptr lit;
    VDIter_interval(&it, &iv, &lit);
    const int lo = (int)range_bound_value(iv != nullptr ? RRInterval_get_low_bound(iv) : lit);
    const int hi = (int)range_bound_value(iv != nullptr ? RRInterval_get_high_bound(iv) : lit);
    n += hi - lo + 1;
    const int last = n - 1;
    node_ptr cond = lo == hi ? ExprMgr_equal(em, s, ExprMgr_number(em, last), nst)
                             : ExprMgr_le(em, s, ExprMgr_number(em, last), nst);
    pairs.emplace_back(cond, ExprMgr_number(em, hi - last));
  }
  range_red_declare_variable(self->source_symb_table, layer, x, s, enum_type_of_numbers(env, n));
  make_define(self, layer, x, ExprMgr_plus(em, s, fold_case(env, nst, pairs)));
}

// With two or more values left, x stays a variable under its own name, merely with a shorter list
// of values. It isn't entered in reduced_vars, so its assignments remain assignments.
void declare_reduced_enum(RangeRed_ptr self, SymbLayer_ptr layer, node_ptr x, SymbType_ptr t, VarDomain_ptr D)
{
  TarvoEnv_ptr env = env_of(self->source_symb_table);
  NodeMgr_ptr nm = nodes_of(env);
  std::vector<node_ptr> values;
  VDIter it;
  for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it))
    for (VDIter_restart_value(&it); VDIter_is_valid_value(&it); VDIter_next_value(&it))
      values.push_back(VDIter_interval_value(&it));
  // One remaining value makes x a constant DEFINE. An empty domain falls back on the first literal
  // of the original type, since a DEFINE needs some body. The literals are declared here because
  // make_define doesn't do it; on the other path range_red_declare_variable does.
  if (values.size() <= 1) {
    node_ptr v = values.empty() ? car(SymbType_get_enum_type_values(t)) : values[0];
    range_red_declare_enum_literals(self->source_symb_table, layer, t);
    make_define(self, layer, x, v);
    return;
  }
  node_ptr list = nullptr;
  for (size_t i = values.size(); i-- > 0;) list = NodeMgr_cons(nm, values[i], list);
  range_red_declare_variable(self->source_symb_table, layer, x, x, SymbType_create(env, SymbType_get_tag(t), list));
}

// What remains of the assignments `a` in the reduced assignment list.
node_ptr range_red_process_assigns_recur(RangeRed_ptr self, bool processes, node_ptr name, node_ptr a, Olist_ptr pending,
                         hash_ptr cases, Olist_ptr case_order)
{
  TarvoEnv_ptr env = env_of(self->source_symb_table);
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  if (a == nullptr || node_get_type(a) == TRUEEXP) return a;
  if (node_get_type(a) == AND) {
    node_ptr l = range_red_process_assigns_recur(self, processes, name, car(a), pending, cases, case_order);
    node_ptr r = range_red_process_assigns_recur(self, processes, name, cdr(a), pending, cases, case_order);
    return ExprMgr_simplify(em, self->reduced_symb_table, ExprMgr_and_nil(em, l, r));
  }
  node_ptr lhs = car(a);
  // The left-hand side is next(x), init(x) or plain x; the lookups need the bare variable.
  node_ptr x = node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT ? car(lhs) : lhs;
  // Several processes may assign next(x), each only while it is running. Every assignment wraps
  // the case built so far: e1 from p1 and then e2 from p2 give case p2.running : e2, else case
  // p1.running : e1, else x. The innermost x makes the variable keep its value when none of them
  // runs. Whether x was replaced is decided later, in RangeRed_build_hierarchy, once the case is
  // complete.
  if (processes && node_get_type(lhs) == NEXT) {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    node_ptr running = NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, "running"), nullptr);
    node_ptr guard = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(self->source_symb_table, running, name));
    node_ptr prev = (node_ptr)find_assoc(cases, x);
    // Recorded on the first assignment only, so that the finished cases are later visited once
    // each and in order of appearance, independent of the hash table's order.
    if (prev == nullptr) Olist_append(case_order, x);
    insert_assoc(cases, x, NodeMgr_find_node(nm, CASE, NodeMgr_find_node(nm, COLON, guard, cdr(a)), prev != nullptr ? prev : x));
    return a;
  }
  if (Set_IsMember(self->reduced_vars, x)) {
    Olist_append(pending, a);
    return ExprMgr_true(em);
  }
  node_ptr nlhs = MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), lhs);
  FlatHierarchy_insert_assign(self->reduced_hierarchy, nlhs, cdr(a));
  return a;
}

// Strips the EQDEF assignments out of a constraint, since they are carried over through the
// assignment list or through pending; keeping them here would leave assignments to variables that
// are now DEFINEs. Only conjunctions are entered, and any other expression is kept whole. The
// TRUEs left behind, also for a null constraint, are simplified by the caller at the end.
node_ptr range_red_remove_assignments(ExprMgr_ptr em, NodeMgr_ptr nm, node_ptr e)
{
  if (e == nullptr) return ExprMgr_true(em);
  if (node_get_type(e) == AND)
    return NodeMgr_find_node(nm, AND, range_red_remove_assignments(em, nm, car(e)), range_red_remove_assignments(em, nm, cdr(e)));
  if (node_get_type(e) == EQDEF) return ExprMgr_true(em);
  return e;
}

}  // namespace

// Borrows everything from the FSM, which must therefore outlive the reducer. The reduced parts
// start as null so that RangeRed_destroy works even if nothing was built. By default, normal range
// detection is on, with a fixpoint setting of 20, and counter detection is off.
RangeRed_ptr RangeRed_create(SexpFsm_ptr fsm)
{
  auto self = ALLOC(RangeRed_TAG, 1);
  self->source_fsm = fsm;
  self->source_hierarchy = SexpFsm_get_hierarchy(fsm);
  self->source_symb_table = SexpFsm_get_symb_table(fsm);
  self->fsm_builder = (FsmBuilder_ptr)TarvoEnv_get_value(env_of(self->source_symb_table), ENV_FSM_BUILDER);
  self->reduced_hierarchy = nullptr;
  self->reduced_symb_table = nullptr;
  self->var_ranges = nullptr;
  self->reduced_vars = Set_MakeEmpty();
  self->fixpoint = 20;
  self->detect_normal_ranges = true;
  self->detect_counters = false;
  return self;
}

// Leaves the reduced symbol table alone, as it belongs to the reduced model and not to the
// reducer.
void RangeRed_destroy(RangeRed_ptr self)
{
  Set_ReleaseSet(self->reduced_vars);
  if (self->reduced_hierarchy != nullptr) FlatHierarchy_destroy(self->reduced_hierarchy);
  if (self->var_ranges != nullptr) Simp_RangeRed_free_var_ranges(self->var_ranges);
  FREE(self);
}

// RangeRed_build_language reads these settings while it runs, so changing them afterwards doesn't
// alter ranges already computed.
uint32_t RangeRed_get_fixpoint(RangeRed_ptr self) { return self->fixpoint; }
void RangeRed_set_fixpoint(RangeRed_ptr self, uint32_t n) { self->fixpoint = n; }
void RangeRed_enable_detect_normal_ranges(RangeRed_ptr self) { self->detect_normal_ranges = true; }
void RangeRed_disable_detect_normal_ranges(RangeRed_ptr self) { self->detect_normal_ranges = false; }
void RangeRed_enable_detect_counters(RangeRed_ptr self) { self->detect_counters = true; }
void RangeRed_disable_detect_counters(RangeRed_ptr self) { self->detect_counters = false; }
bool RangeRed_detect_counters_enabled(RangeRed_ptr self) { return self->detect_counters; }

// Computes the ranges, then fills a new symbol table from the source's model layer. Each
// variable's name survives there, either as a variable or as a DEFINE, which is why bodies of
// defines and specifications can be carried over without rewriting.
void RangeRed_build_language(RangeRed_ptr self)
{
  SymbTable_ptr src = self->source_symb_table;
  TarvoEnv_ptr env = env_of(src);
  // With detection off the table starts empty; a variable without an entry is later copied
  // unchanged.
  self->var_ranges = self->detect_normal_ranges ? Simp_RangeRed_extract_var_ranges(env, self->source_fsm, (int)self->fixpoint)
                                                : new_assoc();
  if (self->detect_counters) {
    // Only proved bounds narrow the ranges: a wrong guess cuts off
    // reachable values and changes verdicts. The counter q : unsigned
    // word[5] with init(q) := 0ud5_0 and next(q) := case q < 0ud5_3 :
    // q + 0ud5_2; TRUE : 0ud5_0; esac is guessed q <= 0ud5_3 but reaches
    // 4: with the unchecked guess the reduced model proved q != 0ud5_4.
    Set_t guesses = Simp_RangeRed_detect_and_check_counter_invariants(
        env, self->source_hierarchy, nullptr, src, nullptr, nullptr, Simp_RangeRed_detect_cnt_check_invar);
    if (!Set_IsEmpty(guesses)) {
      // The guesses are v <= M: pairs (v, M) for the domain builder.
      NodeMgr_ptr nm = nodes_of(env);
      Set_t bounds = Set_MakeEmpty();
      SET_FOREACH(guesses, it)
      {
        node_ptr g = (node_ptr)Set_GetMember(guesses, it);
        bounds = Set_AddMember(bounds, NodeMgr_find_node(nm, CONS, car(g), cdr(g)));
      }
      hash_ptr guessed = Simp_RangeRed_extract_var_ranges_from_preds(env, src, bounds);
      st_generator* gen;
      void *k, *v;
      st_foreach_item(guessed, gen, &k, &v)
      {
        // A variable that already has a domain must satisfy both bounds, so its domain is narrowed
        // in place: 0..10 with a bound of 3 becomes 0..3. Otherwise a copy is stored, because the
        // domains in guessed are freed right after the loop.
        VarDomain_ptr have = Simp_RangeRed_get_var_range(self->var_ranges, (node_ptr)k);
        if (have != nullptr) VarDomain_intersection(have, (VarDomain_ptr)v);
        else Simp_range_set_var_range(self->var_ranges, (node_ptr)k, VarDomain_copy((VarDomain_ptr)v));
      }
      Simp_RangeRed_free_var_ranges(guessed);
      Set_ReleaseSet(bounds);
    }
    Set_ReleaseSet(guesses);
  }

  SymbTable_ptr nst = KavriSymbTable_create(env);
  SymbLayer_ptr layer = SymbTable_create_layer(nst, kModelLayer, SYMB_LAYER_POS_DEFAULT);
  SymbTable_create_layer_class(nst, kModelClass);
  SymbTable_layer_add_to_class(nst, kModelLayer, kModelClass);
  SymbTable_set_default_layers_class_name(nst, kModelClass);
  // Must be set before the symbols are visited: the functions that declare reduced variables take
  // the table from self.
  self->reduced_symb_table = nst;

  SymbLayer_ptr model = SymbTable_get_layer(src, kModelLayer);
  if (model == nullptr) return;
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(model, &iter, STT_ALL); !SymbLayer_iter_is_end(model, &iter);
       SymbLayer_iter_next(model, &iter)) {
    node_ptr sym = SymbLayer_iter_get_symbol(model, &iter);
    if (SymbTable_is_symbol_var(src, sym)) {
      SymbType_ptr t = SymbTable_get_var_type(src, sym);
      VarDomain_ptr D = Simp_RangeRed_get_var_range(self->var_ranges, sym);
      // Nothing is known about the values, so the variable keeps its full type.
      if (D == nullptr || VarDomain_is_undef(D)) {
        range_red_declare_variable(src, layer, sym, sym, SymbType_copy(t));
      } else if (SymbType_is_word(t)) {
        range_red_declare_reduced_word(self, layer, sym, t, D);
      } else if (SymbType_is_pure_int_enum(t)) {
        declare_reduced_int_enum(self, layer, sym, D);
      } else if (SymbType_is_boolean(t)) {
        range_red_declare_variable(src, layer, sym, sym, SymbType_copy(t));
      } else if (SymbType_is_enum(t)) {
        declare_reduced_enum(self, layer, sym, t, D);
      } else {
        fputs("Unsupported variable type?\n", err);
        UTILS_UNREACHABLE();
      }
    } else if (SymbTable_is_symbol_constant(src, sym)) {
      if (SymbLayer_can_declare_constant(layer, sym)) SymbLayer_declare_constant(layer, sym);
    } else if (SymbTable_is_symbol_array_define(src, sym)) {
      SymbLayer_declare_array_define(layer, sym, SymbTable_get_array_define_context(src, sym),
                                     SymbTable_get_array_define_body(src, sym));
    } else if (SymbTable_is_symbol_define(src, sym)) {
      SymbLayer_declare_define(layer, sym, SymbTable_get_define_context(src, sym), SymbTable_get_define_body(src, sym));
    } else if (SymbTable_is_symbol_variable_array(src, sym)) {
      SymbLayer_declare_variable_array(layer, sym, SymbType_copy(SymbTable_get_variable_array_type(src, sym)));
    } else if (SymbTable_is_symbol_parameter(src, sym)) {
      SymbLayer_declare_parameter(layer, sym, SymbTable_get_actual_parameter_context(src, sym),
                                  SymbTable_get_actual_parameter(src, sym));
    } else if (SymbTable_is_symbol_function(src, sym)) {
      SymbLayer_declare_function(layer, sym, SymbTable_get_function_context(src, sym),
                                 SymbType_copy(SymbTable_get_function_type(src, sym)));
    } else {
      fputs("Symbol ", err);
      print_node(printer_of(env), err, sym);
      fputs(" not handled\n", err);
      UTILS_UNREACHABLE();
    }
  }
}

// Needs the table and the reduced_vars set left by RangeRed_build_language. Source assignments to
// variables that still exist stay assignments; those to replaced variables are collected in
// pending and turned into INIT, TRANS or INVAR constraints.
void RangeRed_build_hierarchy(RangeRed_ptr self)
{
  SymbTable_ptr src = self->source_symb_table;
  SymbTable_ptr nst = self->reduced_symb_table;
  TarvoEnv_ptr env = env_of(src);
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  FlatHierarchy_ptr sh = self->source_hierarchy;
  self->reduced_hierarchy = FlatHierarchy_create(nst);
  FlatHierarchy_ptr fh = self->reduced_hierarchy;
  SymbLayer_ptr layer = SymbTable_get_layer(nst, kModelLayer);
  SymbLayerIter iter;
  // Taken from the reduced layer and restricted to variables, so the support variables are
  // included and the variables turned into DEFINEs are not.
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter))
    FlatHierarchy_add_var(fh, SymbLayer_iter_get_symbol(layer, &iter));

  Olist_ptr pending = Olist_create();
  node_ptr assigns = FlatHierarchy_get_assign(sh);
  node_ptr result = nullptr;
  if (assigns != nullptr && car(assigns) != nullptr) {
    // Each list entry pairs a process name with its assignments. One entry with a name is enough
    // for next assignments to be merged into guarded cases, including those of the entry without a
    // name.
    bool processes = false;
    for (node_ptr l = assigns; l != nullptr; l = cdr(l))
      if (car(car(l)) != nullptr) processes = true;
    hash_ptr cases = new_assoc();
    Olist_ptr case_order = Olist_create();
    for (node_ptr l = assigns; l != nullptr; l = cdr(l)) {
      node_ptr name = car(car(l));
      node_ptr r = range_red_process_assigns_recur(self, processes, name, cdr(car(l)), pending, cases, case_order);
      result = NodeMgr_cons(nm, NodeMgr_cons(nm, name, r), result);
    }
    // Runs only after all entries were walked, since until then another process could still add a
    // branch to a case.
    OLIST_FOREACH(case_order, it)
    {
      node_ptr x = (node_ptr)Oiter_element(it);
      node_ptr c = (node_ptr)find_assoc(cases, x);
      node_ptr nx = ExprMgr_next(em, x, src);
      if (Set_IsMember(self->reduced_vars, x)) Olist_append(pending, NodeMgr_find_node(nm, EQDEF, nx, c));
      else FlatHierarchy_insert_assign(fh, nx, c);
    }
    Olist_destroy(case_order);
    free_assoc(cases);
    if (verbose_gt(env, 2)) {
      Logger_nlog(Logger_of(env), printer_of(env), "ASSIGN: \n%N\n------------------------------\n", result);
    }
  }
  FlatHierarchy_set_assign(fh, result);

  node_ptr init = range_red_remove_assignments(em, nm, FlatHierarchy_get_init(sh));
  node_ptr trans = range_red_remove_assignments(em, nm, FlatHierarchy_get_trans(sh));
  node_ptr invar = range_red_remove_assignments(em, nm, FlatHierarchy_get_invar(sh));
  // Each constraint is put in front of what is there, so walking the list backwards restores the
  // order of collection: a1, a2 are visited as a2, a1 and give a1 & (a2 & init).
  Olist_reverse(pending);
  OLIST_FOREACH(pending, it)
  {
    node_ptr a = (node_ptr)Oiter_element(it);
    node_ptr lhs = car(a);
    node_ptr x = node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT ? car(lhs) : lhs;
    // The type comes from the source table because x is only a DEFINE in the reduced one. Words
    // are constrained by equality; for the other types the right-hand side may be a set of values,
    // so membership is used.
    const int op = SymbType_is_word(SymbTable_get_var_type(src, x)) ? EQUAL : SETIN;
    if (node_get_type(lhs) == SMALLINIT) {
      // INIT already speaks about the initial state, so the constraint is put on x itself, without
      // the init wrapper. For TRANS the whole next(x) is kept, as it has to refer to the following
      // state. In both, x reaches the support variable through its DEFINE.
      init = ExprMgr_and_nil(em, ExprMgr_resolve(em, nst, op, x, cdr(a)), init);
    } else if (node_get_type(lhs) == NEXT) {
      trans = ExprMgr_and_nil(em, ExprMgr_resolve(em, nst, op, lhs, cdr(a)), trans);
    } else {
      invar = ExprMgr_and_nil(em, ExprMgr_resolve(em, nst, op, x, cdr(a)), invar);
    }
  }
  Olist_destroy(pending);
  FlatHierarchy_set_init(fh, ExprMgr_simplify(em, nst, init));
  FlatHierarchy_set_trans(fh, ExprMgr_simplify(em, nst, trans));
  FlatHierarchy_set_invar(fh, ExprMgr_simplify(em, nst, invar));
  if (verbose_gt(env, 2)) {
    Logger_nlog(Logger_of(env), printer_of(env), "INIT: \n%N\n------------------------------\n", FlatHierarchy_get_init(fh));
    Logger_nlog(Logger_of(env), printer_of(env), "TRANS: \n%N\n------------------------------\n", FlatHierarchy_get_trans(fh));
    Logger_nlog(Logger_of(env), printer_of(env), "INVAR: \n%N\n------------------------------\n", FlatHierarchy_get_invar(fh));
  }
  // Fairness conditions and specifications are handed over as they stand; they use the original
  // names, which the reduced table still defines.
  FlatHierarchy_set_input(fh, FlatHierarchy_get_input(sh));
  FlatHierarchy_set_compassion(fh, FlatHierarchy_get_compassion(sh));
  FlatHierarchy_set_justice(fh, FlatHierarchy_get_justice(sh));
  FlatHierarchy_set_spec(fh, FlatHierarchy_get_spec(sh));
  FlatHierarchy_set_pslspec(fh, FlatHierarchy_get_pslspec(sh));
  FlatHierarchy_set_ltlspec(fh, FlatHierarchy_get_ltlspec(sh));
  FlatHierarchy_set_invarspec(fh, FlatHierarchy_get_invarspec(sh));
  FlatHierarchy_set_compute(fh, FlatHierarchy_get_compute(sh));
}

// Requires both build steps. The stream is flushed but not closed, so closing it remains with the
// caller.
void RangeRed_write_reduced_model(RangeRed_ptr self, FILE* out)
{
  SymbTable_ptr st = self->reduced_symb_table;
  Compile_WriteFlattenModel(env_of(st), out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main",
                            self->reduced_hierarchy, true);
  fflush(out);
}

SexpFsm_ptr RangeRed_build_reduced_fsm(RangeRed_ptr self)
{
  return FsmBuilder_create_scalar_sexp_fsm(self->fsm_builder, self->reduced_hierarchy,
                                           FlatHierarchy_get_vars(self->reduced_hierarchy));
}

// The invariants go to the source FSM and speak about the original variables, not the support
// ones. They are added without being verified here, and var_ranges must have been filled by
// RangeRed_build_language.
int RangeRed_gen_and_add_invars(RangeRed_ptr self)
{
  return simp_range_add_invariants(env_of(self->source_symb_table), self->source_fsm, self->var_ranges, false);
}

int simp_range_add_invariants(TarvoEnv_ptr env, SexpFsm_ptr fsm, hash_ptr ranges, bool verify)
{
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr list = nullptr;
  int count = 0;
  // In the order of the variables' names, which numbers the invariants
  // and orders the list the same way in every run.
  for (auto& entry : Simp_RangeRed_ordered_ranges(env, ranges)) {
    node_ptr x = entry.first;
    VarDomain_ptr D = entry.second;
    // Entries for next(x) and undefined domains state no bound on a current value. They are
    // skipped before count is used, so the names re0, re1 and so on have no gaps.
    if (node_get_type(x) == NEXT || D == nullptr || VarDomain_is_undef(D)) continue;
    // FALSE is neutral for the disjunction built below: the domain {2, 5..7} gives x = 2 or (x >=
    // 5 and x <= 7). An empty domain leaves it at FALSE.
    node_ptr disj = ExprMgr_false(em);
    VDIter it;
    for (VarDomain_first(D, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
      RRInterval_ptr iv;
      node_ptr lit;
      VDIter_interval(&it, &iv, &lit);
      node_ptr term;
      if (iv == nullptr) term = ExprMgr_equal(em, x, lit, st);
      else if (RRInterval_is_point(iv)) term = ExprMgr_equal(em, x, RRInterval_get_low_bound(iv), st);
      else
        term = ExprMgr_and(em, ExprMgr_ge(em, x, RRInterval_get_low_bound(iv), st),
                           ExprMgr_le(em, x, RRInterval_get_high_bound(iv), st));
      disj = ExprMgr_or(em, term, disj);
    }
    // Room for "re", seven digits and the terminating zero, so re9999999 is the last name that
    // fits; a longer one ends the program with status 5 rather than being used cut short.
    char name[10];
    const int n = snprintf(name, sizeof name, "re%d", count++);
    if (n < 0 || n > 9) {
      fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
      exit(5);
    }
    node_ptr atom = NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    list = NodeMgr_cons(nm, NodeMgr_find_node(nm, INVARSPEC, NodeMgr_find_node(nm, CONTEXT, nullptr, disj), atom), list);
  }
  FlatHierarchy_ptr fh = SexpFsm_get_hierarchy(fsm);
  // The hierarchy gets the old specifications followed by the new ones in
  // cells of its own, so that the new list can be freed below.
  std::vector<node_ptr> specs;
  for (node_ptr l = FlatHierarchy_get_invarspec(fh); l != nullptr; l = cdr(l)) specs.push_back(car(l));
  for (node_ptr l = list; l != nullptr; l = cdr(l)) specs.push_back(car(l));
  node_ptr all = nullptr;
  for (size_t i = specs.size(); i-- > 0;) all = NodeMgr_cons(nm, specs[i], all);
  FlatHierarchy_set_invarspec(fh, all);
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  // Read before the new properties are added, so that it is the index of the first of them; the
  // verification loop starts there and leaves older properties alone.
  const int former = ProblemDb_get_size(ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db)));
  // Only the new invariants are passed, not the combined list set in the hierarchy, so the earlier
  // specifications aren't entered a second time.
  const int rc = PropDbAccessor_fill(db, st, nullptr, nullptr, nullptr, nullptr, list);
  if (verify) {
    int first = -1, last = -1;
    ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
    // first stays -1 if no index range is reported, in which case the loop body never runs.
    for (int i = former; first >= 0 && i <= last; ++i) PropDbAccessor_verify_prop_at_index(db, i);
  }
  free_list(nm, list);
  return rc;
}
