#include "rilm/core/sa/saUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of_enc(BddEnc_ptr enc);
DDMgr_ptr dd_of(BddEnc_ptr enc) { return BddEnc_get_dd_manager(enc); }
SymbTable_ptr st_of(BddEnc_ptr enc) { return BaseEnc_get_symb_table(BASE_ENC(enc)); }

TarvoEnv_ptr env_of_enc(BddEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }

// The BDD cube of the encoding variables of a variable expression.
bdd_handle var_support(BddEnc_ptr enc, node_ptr v)
{
  DDMgr_ptr dd = dd_of(enc);
  add_handle a = BddEnc_expr_to_add(enc, v, nullptr);
  add_handle s = add_support(dd, a);
  bdd_handle b = add_to_bdd(dd, s);
  add_free(dd, s);
  add_free(dd, a);
  return b;
}

bool supports_meet(BddEnc_ptr enc, node_ptr v, bdd_handle f)
{
  DDMgr_ptr dd = dd_of(enc);
  bdd_handle sv = var_support(enc, v);
  bdd_handle sf = bdd_support(dd, f);
  bdd_handle both = bdd_cube_intersection(dd, sv, sf);
  const bool meet = !bdd_is_true(dd, both);
  bdd_free(dd, both);
  bdd_free(dd, sf);
  bdd_free(dd, sv);
  return meet;
}

// The values a variable ranges over: the boolean range or the enumeration.
node_ptr values_of(BddEnc_ptr enc, node_ptr v)
{
  SymbTable_ptr st = st_of(enc);
  TarvoEnv_ptr env = env_of_enc(enc);
  node_ptr base = node_get_type(v) == NEXT ? car(v) : v;
  SymbType_ptr type = SymbTable_get_var_type(st, base);
  if (type == nullptr || SymbType_is_boolean(type)) return ExprMgr_boolean_range(exprs_of(env));
  return SymbType_get_enum_type_values(type);
}

bdd_handle literal_bdd(BddEnc_ptr enc, node_ptr v, node_ptr c)
{
  return BddEnc_expr_to_bdd(enc, find(env_of_enc(enc), EQUAL, v, c), nullptr);
}

}  // namespace

/* ------------------------------------------------------ prime implicants */

Set_t compute_primes(BddEnc_ptr enc, add_handle f)
{
  DDMgr_ptr dd = dd_of(enc);
  bdd_handle b = add_to_bdd(dd, f);
  array_t* primes = bdd_compute_primes(dd, b);
  Set_t set = Set_MakeEmpty();
  for (int i = 0; i < array_count(primes); ++i) {
    bdd_handle p = array_fetch(bdd_handle, primes, i);
    set = Set_AddMember(set, (Set_Element_t)bdd_to_add(dd, p));
    bdd_free(dd, p);
  }
  array_free(primes);
  bdd_free(dd, b);
  return set;
}

void release_primes_set(BddEnc_ptr enc, Set_t primes)
{
  for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    add_free(dd_of(enc), (add_handle)Set_GetMember(primes, it));
  }
  Set_ReleaseSet(primes);
}

bool is_consistent_add(BddEnc_ptr enc, add_handle a, add_handle b)
{
  DDMgr_ptr dd = dd_of(enc);
  add_handle c = add_and(dd, a, b);
  const bool r = !add_is_false(dd, c);
  add_free(dd, c);
  return r;
}

bool is_consistent_bdd(BddEnc_ptr enc, bdd_handle a, bdd_handle b) { return bdd_intersected(dd_of(enc), a, b) != 0; }

node_ptr generate_tree(BddEnc_ptr enc, bdd_handle f, node_ptr assignments, node_ptr vars, bdd_handle consistency)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  DDMgr_ptr dd = dd_of(enc);
  SymbTable_ptr st = st_of(enc);
  node_ptr l = vars;
  for (; l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    node_ptr base = node_get_type(v) == NEXT ? car(v) : v;
    if (!SymbTable_is_symbol_var(st, base)) continue;
    if (!supports_meet(enc, v, f)) continue;
    break;
  }
  if (l == nullptr) {
    node_ptr conj = ExprMgr_true(exprs);
    for (node_ptr a = assignments; a != nullptr; a = cdr(a)) {
      conj = ExprMgr_and(exprs, find(env, EQUAL, car(car(a)), cdr(car(a))), conj);
    }
    if (ExprMgr_is_true(exprs, conj)) return conj;
    return find(env, AND, conj, ExprMgr_true(exprs));
  }
  node_ptr v = car(l);
  node_ptr d = ExprMgr_false(exprs);
  for (node_ptr c = values_of(enc, v); c != nullptr; c = cdr(c)) {
    bdd_handle lit = literal_bdd(enc, v, car(c));
    bdd_handle g = bdd_and(dd, f, lit);
    bdd_free(dd, lit);
    if (is_consistent_bdd(enc, g, consistency)) {
      node_ptr pair = NodeMgr_cons(nodes_of(env), v, car(c));
      node_ptr more = NodeMgr_cons(nodes_of(env), pair, assignments);
      node_ptr e = generate_tree(enc, g, more, cdr(l), consistency);
      d = ExprMgr_or(exprs, e, d);
    }
    bdd_free(dd, g);
  }
  return d;
}

void insert_tree_set(BddEnc_ptr enc, node_ptr expr, Set_t* set)
{
  switch (node_get_type(expr)) {
    case FALSEEXP: return;
    case TRUEEXP:
      Set_ReleaseSet(*set);
      *set = Set_MakeSingleton(expr);
      return;
    case OR:
      insert_tree_set(enc, car(expr), set);
      insert_tree_set(enc, cdr(expr), set);
      return;
    case AND: *set = Set_AddMember(*set, expr); return;
    default: UTILS_UNREACHABLE();
  }
}

Set_t build_primes_set(BddEnc_ptr enc, Set_t primes, node_ptr vars, add_handle mask, bdd_handle consistency)
{
  DDMgr_ptr dd = dd_of(enc);
  Set_t result = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (add_handle)Set_GetMember(primes, it);
    if (is_consistent_add(enc, p, mask)) {
      bdd_handle b = add_to_bdd(dd, p);
      node_ptr tree = generate_tree(enc, b, nullptr, vars, consistency);
      insert_tree_set(enc, tree, &result);
      bdd_free(dd, b);
    }
    add_free(dd, p);
  }
  return result;
}

add_handle compute_add_positive_primes(BddEnc_ptr enc, node_ptr vars, add_handle f)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  DDMgr_ptr dd = dd_of(enc);
  if (add_isleaf(f)) return add_dup(f);
  const int x = add_index(dd, f);
  add_handle f0 = add_else(dd, f), f1 = add_then(dd, f);
  add_handle p = add_and(dd, f0, f1);
  node_ptr w = nullptr;
  add_handle xv = add_new_var_with_index(dd, x);
  bdd_handle xb = add_to_bdd(dd, xv);
  bdd_handle xs = bdd_support(dd, xb);
  for (node_ptr l = vars; l != nullptr && w == nullptr; l = cdr(l)) {
    bdd_handle s = var_support(enc, car(l));
    bdd_handle both = bdd_cube_intersection(dd, s, xs);
    if (!bdd_is_true(dd, both)) w = car(l);
    bdd_free(dd, both);
    bdd_free(dd, s);
  }
  bdd_free(dd, xs);
  bdd_free(dd, xb);
  if (w == nullptr) UTILS_UNREACHABLE();
  ExprMgr_ptr exprs = exprs_of(env);
  add_handle a = BddEnc_expr_to_add(enc, ExprMgr_not(exprs, find(env, EQUAL, w, ExprMgr_false(exprs))), nullptr);
  add_handle X = add_and(dd, xv, a);
  add_handle nx = add_not(dd, xv);
  add_handle NX = add_and(dd, nx, a);
  add_free(dd, nx);
  add_handle r = compute_add_positive_primes(enc, vars, p);
  add_handle nr = add_not(dd, r);
  add_handle neg = add_false(dd);
  if (!add_is_false(dd, NX)) {
    add_free(dd, neg);
    add_handle pr = compute_add_positive_primes(enc, vars, f0);
    add_handle t = add_and(dd, NX, pr);
    neg = add_and(dd, t, nr);
    add_free(dd, t);
    add_free(dd, pr);
  }
  add_handle pos = add_false(dd);
  if (!add_is_false(dd, X)) {
    add_free(dd, pos);
    add_handle pr = compute_add_positive_primes(enc, vars, f1);
    add_handle t = add_and(dd, X, pr);
    pos = add_and(dd, t, nr);
    add_free(dd, t);
    add_free(dd, pr);
  }
  add_handle pr = add_or(dd, pos, r);
  add_handle result = add_or(dd, neg, pr);
  for (add_handle h : {pr, pos, neg, nr, r, NX, X, a, xv, p}) add_free(dd, h);
  return result;
}

add_handle ImplicantTree2Add(BddEnc_ptr enc, node_ptr tree)
{
  DDMgr_ptr dd = dd_of(enc);
  switch (node_get_type(tree)) {
    case TRUEEXP: return add_true(dd);
    case AND: {
      add_handle l = ImplicantTree2Add(enc, car(tree));
      add_handle r = ImplicantTree2Add(enc, cdr(tree));
      add_handle res = add_and(dd, l, r);
      add_free(dd, l);
      add_free(dd, r);
      return res;
    }
    case EQUAL: return BddEnc_expr_to_add(enc, tree, nullptr);
    default: UTILS_UNREACHABLE();
  }
}

bdd_handle get_mask_on_vars(BddEnc_ptr enc, node_ptr vars)
{
  DDMgr_ptr dd = dd_of(enc);
  bdd_handle r = bdd_true(dd);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    add_handle m = BddEnc_get_var_mask(enc, car(l));
    bdd_handle b = add_to_bdd(dd, m);
    bdd_and_accumulate(dd, &r, b);
    bdd_free(dd, b);
    add_free(dd, m);
  }
  return r;
}

/* ------------------------------------------------------------ subsumption */

namespace {

void literals_of(node_ptr tree, std::vector<node_ptr>& out)
{
  switch (node_get_type(tree)) {
    case TRUEEXP: return;
    case EQUAL: out.push_back(tree); return;
    case AND:
      literals_of(car(tree), out);
      literals_of(cdr(tree), out);
      return;
    default: UTILS_UNREACHABLE();
  }
}

bool values_equal(node_ptr a, node_ptr b)
{
  if (a == b) return true;
  if (a == nullptr || b == nullptr || node_get_type(a) != node_get_type(b)) return false;
  switch (node_get_type(a)) {
    case FALSEEXP:
    case TRUEEXP: return true;
    case ATOM: return car(a) == car(b);
    case NUMBER: return node_get_int(a) == node_get_int(b);
    default: return false;
  }
}

bool literal_in(node_ptr lit, const std::vector<node_ptr>& lits)
{
  for (node_ptr x : lits) {
    if (car(x) == car(lit) && values_equal(cdr(x), cdr(lit))) return true;
  }
  return false;
}

}  // namespace

bool subsumed_elem(node_ptr a, node_ptr b)
{
  if (node_get_type(b) == TRUEEXP) return true;
  if (node_get_type(a) == TRUEEXP) return false;
  std::vector<node_ptr> la, lb;
  literals_of(a, la);
  literals_of(b, lb);
  for (node_ptr x : lb) {
    if (!literal_in(x, la)) return false;
  }
  return true;
}

Set_t simplify_implicant_set(Set_t set)
{
  std::vector<node_ptr> members;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    members.push_back((node_ptr)Set_GetMember(set, it));
  }
  std::vector<node_ptr> kept;
  for (size_t i = 0; i < members.size(); ++i) {
    bool dropped = false;
    for (size_t j = i + 1; j < members.size() && !dropped; ++j) dropped = subsumed_elem(members[i], members[j]);
    for (size_t j = 0; j < kept.size() && !dropped; ++j) dropped = subsumed_elem(members[i], kept[j]);
    if (!dropped) kept.push_back(members[i]);
  }
  Set_t result = Set_MakeEmpty();
  for (node_ptr m : kept) result = Set_AddMember(result, m);
  return result;
}

bool is_subsumed_order(BddEnc_ptr enc, node_ptr implicant, Set_t set, node_ptr vars, add_handle mask)
{
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    if (subsumed_elem(implicant, (node_ptr)Set_GetMember(set, it))) return true;
  }
  if (vars == nullptr) return false;
  node_ptr l = vars;
  node_ptr value = nullptr;
  while (l != nullptr && retrieve_var_value(car(l), implicant, &value) != 0) l = cdr(l);
  if (l == nullptr) return false;
  TarvoEnv_ptr env = env_of_enc(enc);
  DDMgr_ptr dd = dd_of(enc);
  node_ptr q = car(l);
  for (node_ptr c = values_of(enc, q); c != nullptr; c = cdr(c)) {
    node_ptr extended = find(env, AND, find(env, EQUAL, q, car(c)), implicant);
    add_handle a = ImplicantTree2Add(enc, extended);
    const bool consistent = is_consistent_add(enc, a, mask);
    add_free(dd, a);
    if (consistent && !is_subsumed_order(enc, extended, set, cdr(l), mask)) return false;
  }
  return true;
}

Set_t simplify_implicant_set_order(BddEnc_ptr enc, Set_t set, node_ptr vars, add_handle mask)
{
  std::vector<node_ptr> members;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    members.push_back((node_ptr)Set_GetMember(set, it));
  }
  Set_t kept = Set_MakeEmpty();
  for (size_t i = 0; i < members.size(); ++i) {
    Set_t others = Set_Copy(kept);
    for (size_t j = i + 1; j < members.size(); ++j) others = Set_AddMember(others, members[j]);
    if (!is_subsumed_order(enc, members[i], others, vars, mask)) kept = Set_AddMember(kept, members[i]);
    Set_ReleaseSet(others);
  }
  return kept;
}

/* --------------------------------------------------------------- cut sets */

void ComputeMinimalCutSets(BddEnc_ptr enc, bdd_handle cut_sets, node_ptr vars, bdd_handle cube, bdd_handle* result)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  DDMgr_ptr dd = dd_of(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  bdd_handle primed = BddEnc_state_var_to_next_state_var(enc, cut_sets);
  bdd_handle n = bdd_and(dd, primed, cut_sets);
  bdd_free(dd, primed);
  bdd_handle eq = bdd_true(dd), le = bdd_true(dd);
  add_handle false_add = BddEnc_expr_to_add(enc, ExprMgr_false(exprs), nullptr);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    add_handle v = BddEnc_expr_to_add(enc, car(l), nullptr);
    add_handle vn = BddEnc_state_var_to_next_state_var_add(enc, v);
    add_handle same = add_apply(dd, node_equal, v, vn);
    add_handle vn_false = add_apply(dd, node_equal, vn, false_add);
    bdd_handle same_b = add_to_bdd(dd, same);
    bdd_handle active = add_to_bdd(dd, vn_false);
    bdd_handle not_active = bdd_not(dd, active);
    bdd_handle imp = bdd_imply(dd, not_active, same_b);
    bdd_and_accumulate(dd, &eq, same_b);
    bdd_and_accumulate(dd, &le, imp);
    for (bdd_handle h : {imp, not_active, active, same_b}) bdd_free(dd, h);
    for (add_handle h : {vn_false, same, vn, v}) add_free(dd, h);
  }
  add_free(dd, false_add);
  bdd_handle neq = bdd_not(dd, eq);
  bdd_handle smaller = bdd_and(dd, le, neq);
  bdd_handle cube_n = BddEnc_state_var_to_next_state_var(enc, cube);
  bdd_handle covered = bdd_and_abstract(dd, n, smaller, cube_n);
  bdd_handle not_covered = bdd_not(dd, covered);
  *result = bdd_and(dd, cut_sets, not_covered);
  for (bdd_handle h : {not_covered, covered, cube_n, smaller, neq, le, eq, n}) bdd_free(dd, h);
}

bdd_handle WidenedCutSets(BddEnc_ptr enc, node_ptr vars, bdd_handle set)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  DDMgr_ptr dd = dd_of(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  bdd_handle s = bdd_dup(set);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    bdd_handle f = literal_bdd(enc, car(l), ExprMgr_false(exprs));
    bdd_handle c = var_support(enc, car(l));
    bdd_handle nf = bdd_not(dd, f);
    bdd_handle keep = bdd_and(dd, s, nf);
    bdd_handle with_f = bdd_and(dd, s, f);
    bdd_handle any = bdd_forsome(dd, with_f, c);
    bdd_free(dd, s);
    s = bdd_or(dd, keep, any);
    for (bdd_handle h : {any, with_f, keep, nf, c, f}) bdd_free(dd, h);
  }
  return s;
}

bdd_handle WidenedCutSetsNM(BddEnc_ptr enc, node_ptr vars, bdd_handle set)
{
  DDMgr_ptr dd = dd_of(enc);
  add_handle a = bdd_to_add(dd, set);
  add_handle p = compute_add_positive_primes(enc, vars, a);
  bdd_handle r = add_to_bdd(dd, p);
  add_free(dd, p);
  add_free(dd, a);
  return r;
}

/* ------------------------------------------------------------- evaluation */

namespace {

void restrict_to_model(BddFsm_ptr fsm, bdd_handle* result)
{
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = dd_of(enc);
  bdd_handle reach = BddFsm_get_reachable_states(fsm);
  if (reach != nullptr) {
    bdd_and_accumulate(dd, result, reach);
    bdd_free(dd, reach);
  }
  bdd_handle constraints = BddFsm_get_state_constraints(fsm);
  if (constraints != nullptr) {
    bdd_and_accumulate(dd, result, constraints);
    bdd_free(dd, constraints);
  }
}

}  // namespace

void EvaluateSpecFsm(BddFsm_ptr fsm, node_ptr expr, bdd_handle* result)
{
  *result = BddEnc_expr_to_bdd(BddFsm_get_bdd_encoding(fsm), expr, nullptr);
  restrict_to_model(fsm, result);
}

void EvaluateCtlSpecFsm(BddFsm_ptr fsm, node_ptr formula, bdd_handle* result)
{
  *result = eval_ctl_spec(fsm, BddFsm_get_bdd_encoding(fsm), formula, nullptr);
  restrict_to_model(fsm, result);
}

/* ------------------------------------------------------ expression utils */

void my_sprint_node(TarvoEnv_ptr env, char* buf, int limit, node_ptr expr)
{
  char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), expr);
  const int len = (int)strlen(buf);
  if (len < limit) strncat(buf, text, (size_t)(limit - len));
  free(text);
}

node_ptr string2node(BddEnc_ptr enc, const char* name)
{
  SymbTable_ptr st = st_of(enc);
  TarvoEnv_ptr env = env_of_enc(enc);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, layers, i));
    if (layer == nullptr) continue;
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_STATE_FROZEN_VAR); !SymbLayer_iter_is_end(layer, &it);
         SymbLayer_iter_next(layer, &it)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &it);
      char* text = sprint_node(printer, v);
      const bool hit = strcmp(text, name) == 0;
      free(text);
      if (hit) return v;
    }
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\nSymbol \"%s\" not found", name);
  StreamMgr_print_error(streams, "\nInternal Error in string2node function\n");
  exit(1);
}

int retrieve_var_value(node_ptr var, node_ptr tree, node_ptr* value)
{
  switch (node_get_type(tree)) {
    case TRUEEXP: return 0;
    case EQUAL:
      if (car(tree) != var) return 0;
      *value = cdr(tree);
      return 1;
    case AND: return retrieve_var_value(var, car(tree), value) != 0 || retrieve_var_value(var, cdr(tree), value) != 0;
    default: UTILS_UNREACHABLE();
  }
}

node_ptr get_var_from_string(TarvoEnv_ptr env, const char* name)
{
  node_ptr r = nullptr;
  std::string text = name;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    r = find(env, DOT, r, sym_intern(env, part.c_str()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return r;
}

char* get_define_body_string(SymbTable_ptr st, const char* name)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  SymbTableIter it;
  for (SymbTable_gen_iter(st, &it, STT_DEFINE); !SymbTable_iter_is_end(st, &it); SymbTable_iter_next(st, &it)) {
    node_ptr d = SymbTable_iter_get_symbol(st, &it);
    char* text = sprint_node(printer, d);
    const bool hit = strcmp(text, name) == 0;
    free(text);
    if (hit) return sprint_node(printer, SymbTable_get_define_body(st, d));
  }
  return strdup("");
}

NodeList_ptr formula_get_leaves(node_ptr formula, bool skip_negated, NodeList_ptr list)
{
  if (list == nullptr) list = NodeList_create();
  std::vector<node_ptr> stack;
  if (formula != nullptr) stack.push_back(formula);
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const int type = node_get_type(n);
    if (type == ATOM || type == DOT) {
      NodeList_append(list, n);
      continue;
    }
    if (type == NUMBER || node_is_leaf(n)) continue;
    if (skip_negated && type == NOT && car(n) != nullptr && node_get_type(car(n)) == DOT) continue;
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return list;
}

NodeList_ptr formula_get_variables(TarvoEnv_ptr env, node_ptr formula, NodeList_ptr list)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = dd_of(enc);
  bdd_handle b = BddEnc_expr_to_bdd(enc, formula, nullptr);
  bdd_handle s = bdd_support(dd, b);
  node_ptr support = BddEnc_bdd_to_expr(enc, s);
  bdd_free(dd, s);
  bdd_free(dd, b);
  return formula_get_leaves(support, false, list);
}

node_ptr get_minimal_cutsets_dnf(TarvoEnv_ptr env, node_ptr formula)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = dd_of(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  bdd_handle b = BddEnc_expr_to_bdd(enc, formula, nullptr);
  // m counts the minterms over the formula's variables; the array of BDD
  // variables is sized by the support, which is larger when a variable is
  // encoded with several BDD variables.
  NodeList_ptr formula_vars = formula_get_variables(env, formula, nullptr);
  const int n = NodeList_get_length(formula_vars);
  NodeList_destroy(formula_vars);
  std::vector<bdd_handle> vars;
  bdd_handle s = bdd_support(dd, b);
  for (bdd_handle c = s; !bdd_isleaf(c); c = bdd_then(dd, c)) {
    vars.push_back(bdd_new_var_with_index(dd, bdd_index(dd, c)));
  }
  bdd_free(dd, s);
  const int m = (int)bdd_count_minterm(dd, b, n);
  std::vector<bdd_handle> terms((size_t)m);
  if (m > 0) bdd_pick_all_terms(dd, b, vars.data(), (int)vars.size(), terms.data(), m);
  std::vector<node_ptr> conj;
  std::vector<bdd_handle> conj_bdd;
  for (int i = 0; i < m; ++i) {
    node_ptr e = BddEnc_bdd_to_expr(enc, terms[(size_t)i]);
    NodeList_ptr leaves = formula_get_leaves(e, true, nullptr);
    node_ptr c = ExprMgr_true(exprs);
    NODE_LIST_FOREACH(leaves, it) c = ExprMgr_and(exprs, c, (node_ptr)NodeList_get_elem_at(leaves, it));
    NodeList_destroy(leaves);
    if (ExprMgr_is_true(exprs, c)) c = ExprMgr_false(exprs);
    conj.push_back(c);
    conj_bdd.push_back(BddEnc_expr_to_bdd(enc, c, nullptr));
    bdd_free(dd, terms[(size_t)i]);
  }
  node_ptr result = ExprMgr_false(exprs);
  for (size_t i = 0; i < conj.size(); ++i) {
    bool minimal = true;
    for (size_t j = 0; j < conj.size() && minimal; ++j) {
      if (conj_bdd[j] == conj_bdd[i]) continue;
      if (bdd_leq(dd, conj_bdd[i], conj_bdd[j])) minimal = false;
    }
    if (minimal) result = ExprMgr_or(exprs, result, conj[i]);
  }
  for (bdd_handle h : conj_bdd) bdd_free(dd, h);
  for (bdd_handle h : vars) bdd_free(dd, h);
  bdd_free(dd, b);
  return result;
}

node_ptr gen_count_expr(TarvoEnv_ptr env, node_ptr list, int bound)
{
  ExprMgr_ptr exprs = exprs_of(env);
  return find(env, LE, find(env, COUNT, list, nullptr), ExprMgr_number(exprs, bound));
}
