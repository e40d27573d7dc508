// Booleanised expressions to boolean expressions: a post-order walk with an
// explicit stack (expressions of large models nest deeply), memoised per
// node; ATTIME subtrees are converted with timed variables and not memoised.
#include "tarvo/core/enc/be/bmcConv.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/rbc/rbc.h"

namespace {

constexpr int kUntimed = -1;

struct ConvCtx {
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  TarvoEnv_ptr env;
  ErrorMgr_ptr err;
  hash_ptr memo;  // only for untimed conversion
};

// The offending node goes to the error stream in s-expression form before
// the internal error ends the program.
[[noreturn]] void unexpected(ConvCtx& c, node_ptr n, const char* fmt) {
  StreamMgr_nprint_error(StreamMgr_of(c.env), (MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_SEXP_PRINTER), "%N",
                         n);
  StreamMgr_print_error(StreamMgr_of(c.env), "\n");
  ErrorMgr_internal_error(c.err, fmt, node_get_type(n));
}

be_ptr failure_value(ConvCtx& c, node_ptr n) {
  switch (ErrorMgr_failure_get_kind(c.err, n)) {
    case 0: ErrorMgr_warning_possible_div_by_zero(c.err, n); break;
    case 1: ErrorMgr_warning_case_not_exhaustive(c.err, n); break;
    case 2: ErrorMgr_warning_possible_array_out_of_bounds(c.err, n); break;
    default:
      ErrorMgr_report_failure_node(c.err, n);
      ErrorMgr_warning_possible_array_out_of_bounds(c.err, n);
  }
  return Be_Truth(c.mgr);
}

be_ptr convert(ConvCtx& c, node_ptr root, int time);

// Leaves and nodes whose operands are already converted. `l` and `r` are
// the converted operands (for CASE: condition and value of the first branch;
// `rest` the rest of the cases).
be_ptr variable(ConvCtx& c, node_ptr n, int time) {
  if (time == kUntimed) return BeEnc_name_to_untimed(c.enc, n);
  return BeEnc_name_to_timed(c.enc, n, time);
}

be_ptr next_variable(ConvCtx& c, node_ptr n) {
  // next(frozen) is the frozen variable itself.
  be_ptr v = BeEnc_name_to_untimed(c.enc, car(n));
  if (v != nullptr && BeEnc_is_index_untimed_frozen(c.enc, BeEnc_var_to_index(c.enc, v))) return v;
  be_ptr next = BeEnc_name_to_untimed(c.enc, n);
  // The encoding has next-state copies of state variables only: the next
  // value of an input belongs to the following step, which this one-step
  // relation does not see.
  if (next == nullptr) {
    char* name = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER), car(n));
    StreamMgr_print_error(StreamMgr_of(c.env),
                          "Error: the next value of the input variable %s cannot be encoded by SAT-based BMC\n",
                          name != nullptr ? name : "");
    free(name);
    ErrorMgr_tarvo_exit(c.err, 1);
  }
  return next;
}

// Children to convert before `n`, in conversion order (right first).
int children(node_ptr n, node_ptr out[3]) {
  switch (node_get_type(n)) {
    case ASSIGN: case IFF: case EQUAL: case AND: case CONS: case OR: case IMPLIES: case XOR: case XNOR:
      out[0] = cdr(n);
      out[1] = car(n);
      return 2;
    case NOT: out[0] = car(n); return 1;
    case CASE: case IFTHENELSE:
      // ((cond : value), rest): the condition first; the branches are
      // pushed once its value is known (see `convert`).
      out[0] = car(car(n));
      return 1;
    default: return 0;
  }
}

be_ptr combine(ConvCtx& c, node_ptr n, int time, std::vector<be_ptr>& vals) {
  const int type = node_get_type(n);
  const char* bad = time == kUntimed ? "bmc_conv_bexp2be_recur: Unexpected case value. Node type = %d\n"
                                     : "bmc_apply_time_on_expr: Unexpected case value. Node type = %d\n";
  switch (type) {
    case ASSIGN: case IFF: case EQUAL: case AND: case CONS: case OR: case IMPLIES: case XOR: case XNOR: {
      be_ptr left = vals.back(); vals.pop_back();
      be_ptr right = vals.back(); vals.pop_back();
      switch (type) {
        case AND: case CONS: return Be_And(c.mgr, left, right);
        case OR: return Be_Or(c.mgr, left, right);
        case IMPLIES: return Be_Implies(c.mgr, left, right);
        case XOR: return Be_Xor(c.mgr, left, right);
        case XNOR: return Be_Not(c.mgr, Be_Xor(c.mgr, left, right));
        default: return Be_Iff(c.mgr, left, right);
      }
    }
    case NOT: {
      be_ptr a = vals.back(); vals.pop_back();
      return Be_Not(c.mgr, a);
    }
    case CASE: case IFTHENELSE: {
      // Reached with both branches converted (a constant condition never
      // gets here: `convert` takes the one branch that counts).
      be_ptr rest = vals.back(); vals.pop_back();
      be_ptr value = vals.back(); vals.pop_back();
      be_ptr cond = vals.back(); vals.pop_back();
      return Be_Ite(c.mgr, cond, value, rest);
    }
    case TRUEEXP: return Be_Truth(c.mgr);
    case FALSEEXP: return Be_Falsity(c.mgr);
    case NUMBER: {
      const int v = node_get_int(n);
      if (v == 0) return Be_Falsity(c.mgr);
      if (v == 1) return Be_Truth(c.mgr);
      if (time != kUntimed) ErrorMgr_internal_error(c.err, "bmc_apply_time_on_expr: Unexpected number value [%d]\n", v);
      unexpected(c, n, bad);
    }
    case FAILURE: return failure_value(c, n);
    case DOT: case ARRAY: case BIT: return variable(c, n, time);
    case NEXT: return next_variable(c, n);
    case ATTIME:
      if (time != kUntimed) unexpected(c, n, bad);
      return convert(c, car(n), ExprMgr_attime_get_time((ExprMgr_ptr)TarvoEnv_get_value(c.env, ENV_EXPR_MANAGER), n));
    case ATOM: ErrorMgr_internal_error(c.err, "Not DOT node as variable has been found!\n");
    case UNSIGNED_WORD: ErrorMgr_internal_error(c.err, "Words cannot be met in boolean expressions!\n");
    default: unexpected(c, n, bad);
  }
}

// Iterative post-order conversion. Untimed results are memoised; timed ones
// live in a local table for this call only.
be_ptr convert(ConvCtx& c, node_ptr root, int time) {
  if (root == nullptr) return Be_Truth(c.mgr);
  hash_ptr memo = time == kUntimed ? c.memo : new_assoc();
  // Stages of a frame: 0 not expanded, 1 operands converted; a case has
  // stage 1 with its condition converted and stage 2 with both branches.
  // A case whose condition is a constant takes the one branch that counts
  // as a forwarding frame (`forward`), so the other branch (and any failure
  // warning it holds) is never converted.
  struct Frame { node_ptr n; int stage; bool forward; };
  std::vector<Frame> stack{{root, 0, false}};
  std::vector<be_ptr> vals;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (f.forward) {  // the chosen branch's value stands for the case
      insert_assoc(memo, f.n, vals.back());
      continue;
    }
    be_ptr hit = (be_ptr)find_assoc(memo, f.n);
    if (hit != nullptr) { vals.push_back(hit); continue; }
    const int type = node_get_type(f.n);
    node_ptr kids[3];
    const int nk = type == ATTIME ? 0 : children(f.n, kids);
    if (f.stage == 0 && nk > 0) {
      stack.push_back({f.n, 1, false});
      // Pushed in reverse so that kids[0] is converted first.
      for (int i = nk - 1; i >= 0; --i) stack.push_back({kids[i], 0, false});
      continue;
    }
    if (f.stage == 1 && (type == CASE || type == IFTHENELSE)) {
      be_ptr cond = vals.back();
      if (Be_IsTrue(c.mgr, cond) || Be_IsFalse(c.mgr, cond)) {
        vals.pop_back();
        stack.push_back({f.n, 0, true});
        stack.push_back({Be_IsTrue(c.mgr, cond) ? cdr(car(f.n)) : cdr(f.n), 0, false});
        continue;
      }
      stack.push_back({f.n, 2, false});
      stack.push_back({cdr(f.n), 0, false});
      stack.push_back({cdr(car(f.n)), 0, false});
      continue;
    }
    be_ptr r = combine(c, f.n, time, vals);
    insert_assoc(memo, f.n, r);
    vals.push_back(r);
  }
  if (time != kUntimed) free_assoc(memo);
  return vals.back();
}

}  // namespace

be_ptr Bmc_Conv_Bexp2Be(BeEnc_ptr be_enc, node_ptr bexp) {
  ConvCtx c;
  c.enc = be_enc;
  c.mgr = BeEnc_get_be_manager(be_enc);
  c.env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  c.err = ErrorMgr_of(c.env);
  c.memo = SymbTable_get_handled_hash_ptr(BaseEnc_get_symb_table(BASE_ENC(be_enc)), "bcbh", nullptr, nullptr,
                                          nullptr, nullptr, SymbTable_clear_handled_remove_action_hash, nullptr);
  // The table holds one memo for every BE encoding over it, and a handle is
  // valid only in the manager that made it: the memo remembers which
  // encoding filled it (under a key that is no node) and is emptied when
  // another one converts.
  const auto owner_key = (node_ptr)(uintptr_t)1;
  const auto owner = (node_ptr)(uintptr_t)BeEnc_get_serial(be_enc);
  if (find_assoc(c.memo, owner_key) != owner) {
    clear_assoc(c.memo);
    insert_assoc(c.memo, owner_key, owner);
  }
  return convert(c, bexp, kUntimed);
}

node_ptr Bmc_Conv_BexpList2BeList(BeEnc_ptr be_enc, node_ptr bexp_list) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(be_enc)), ENV_NODE_MGR);
  node_ptr rev = nullptr;
  for (node_ptr l = bexp_list; l != nullptr; l = cdr(l)) {
    rev = NodeMgr_cons(nodes, (node_ptr)Bmc_Conv_Bexp2Be(be_enc, car(l)), rev);
  }
  node_ptr out = nullptr;
  while (rev != nullptr) {
    node_ptr next = cdr(rev);
    setcdr(rev, out);
    out = rev;
    rev = next;
  }
  return out;
}

/* ------------------------------------------------------- back conversion */

namespace {

// Post-order construction over the circuit. A vertex is built once and kept
// in its scratch field; a later visit pushes the kept node instead of
// walking the vertex again.
struct BackConv {
  BeEnc_ptr enc;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr err;
  array_t* stack;  // built expressions; `top` indexes the last one (-1: empty)
  int top;
  std::vector<RbcNode> built;  // vertices whose scratch field was set

  void push(node_ptr n) { array_insert(node_ptr, stack, ++top, n); }
  node_ptr pop() { return array_fetch(node_ptr, stack, top--); }

  node_ptr signed_node(node_ptr n, int sign) const {
    if (!sign) return n;
    return node_get_type(n) == TRUEEXP ? Wff_make_falsity(nodes) : Wff_make_not(nodes, n);
  }

  static int set(RbcNode f, void* data, int sign) {
    auto* self = (BackConv*)data;
    auto* done = (node_ptr)Rbc_GetData(f);
    if (done == nullptr) return -1;
    self->push(self->signed_node(done, sign));
    return 1;
  }
  static void nothing(RbcNode, void*, int) {}
  static void last(RbcNode f, void* data, int sign) {
    auto* self = (BackConv*)data;
    node_ptr n;
    if (Rbc_is_top(f)) {
      n = Wff_make_truth(self->nodes);
    } else if (Rbc_is_var(f)) {
      const int idx = Rbc_GetVarIndex(f);
      const int untimed = BeEnc_index_to_untimed_index(self->enc, idx);
      const int time = BeEnc_index_to_time(self->enc, idx);
      n = Wff_make_opnext_times(self->nodes, BeEnc_index_to_name(self->enc, untimed), time < 0 ? 0 : time);
    } else if (Rbc_is_and(f) || Rbc_is_iff(f)) {
      node_ptr right = self->pop();
      node_ptr left = self->pop();
      n = NodeMgr_find_node(self->nodes, Rbc_is_and(f) ? AND : IFF, left, right);
    } else if (Rbc_is_ite(f)) {
      node_ptr e = self->pop();
      node_ptr t = self->pop();
      node_ptr c = self->pop();
      n = Wff_make_or(self->nodes, Wff_make_and(self->nodes, c, t),
                      Wff_make_and(self->nodes, Wff_make_not(self->nodes, c), e));
    } else {
      ErrorMgr_internal_error(self->err, "rbc had an invalid value.\n");
    }
    Rbc_SetData(f, n);
    self->built.push_back(f);
    self->push(self->signed_node(n, sign));
  }
};

}  // namespace

node_ptr Bmc_Conv_Be2Bexp(BeEnc_ptr be_enc, be_ptr be) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  auto* rbc_mgr = (Rbc_Manager_t*)Be_Manager_GetSpecManager(mgr);
  auto root = (RbcNode)Be_Manager_Be2Spec(mgr, be);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  BackConv conv{be_enc, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), ErrorMgr_of(env),
                array_alloc(node_ptr, 10), -1, {}};
  Rbc_DfsFunctions_t fns{&BackConv::set, &BackConv::nothing, &BackConv::nothing, &BackConv::last};
  Rbc_Dfs_clean_exported(root, rbc_mgr);
  Rbc_Dfs_exported(root, &fns, &conv, rbc_mgr);
  for (RbcNode f : conv.built) Rbc_SetData(f, nullptr);
  node_ptr result = array_fetch(node_ptr, conv.stack, conv.top);
  array_free(conv.stack);
  return result;
}

namespace {

// Rewrites one literal list into assignments: booleans as they come, then
// one entry per scalar variable in order of its first bit.
node_ptr literals_to_scalars(NodeMgr_ptr nodes, ExprMgr_ptr exprs, BoolEnc_ptr benc, node_ptr list) {
  node_ptr result = nullptr;
  std::vector<BitValues_ptr> scalars;
  std::unordered_map<node_ptr, BitValues_ptr> by_var;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr lit = car(l);
    const bool negated = node_get_type(lit) == NOT;
    node_ptr name = negated ? car(lit) : lit;
    if (BoolEnc_is_var_bit(benc, name)) {
      node_ptr var = BoolEnc_get_scalar_var_from_bit(benc, name);
      BitValues_ptr& bv = by_var[var];
      if (bv == nullptr) {
        bv = BitValues_create(benc, var);
        scalars.push_back(bv);
      }
      BitValues_set(bv, BoolEnc_get_index_from_bit(benc, name), negated ? BIT_VALUE_FALSE : BIT_VALUE_TRUE);
    } else {
      node_ptr value = negated ? ExprMgr_false(exprs) : ExprMgr_true(exprs);
      result = NodeMgr_new_node(nodes, AND, NodeMgr_new_node(nodes, EQUAL, name, value), result);
    }
  }
  for (BitValues_ptr bv : scalars) {
    node_ptr eq = NodeMgr_new_node(nodes, EQUAL, BitValues_get_scalar_var(bv),
                                   BoolEnc_get_value_from_var_bits(benc, bv));
    result = NodeMgr_new_node(nodes, AND, eq, result);
    BitValues_destroy(bv);
  }
  // Only the AND cells are ours: the literals are shared or owned by the
  // entries just built.
  free_list(nodes, list);
  return result;
}

}  // namespace

void Bmc_Conv_get_BeModel2SymbModel(const BeEnc_ptr be_enc, const Slist_ptr be_model, int k,
                                    bool convert_to_scalars, node_ptr* frozen, array_t** states,
                                    array_t** inputs) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  const int max_index = BeEnc_get_max_var_index(be_enc);

  *frozen = nullptr;
  *states = array_alloc(node_ptr, k + 1);
  *inputs = array_alloc(node_ptr, k + 1);
  for (int t = 0; t <= k; ++t) {
    array_put<node_ptr>(*states, t, nullptr);
    array_put<node_ptr>(*inputs, t, nullptr);
  }

  for (Siter it = Slist_first(be_model); !Siter_is_end(it); it = Siter_next(it)) {
    const int lit = (int)(intptr_t)Siter_element(it);
    const int index = Be_BeLiteral2BeIndex(mgr, lit);
    if (index < 0 || index > max_index) continue;  // not a model variable (e.g. a loop label)
    const int untimed = BeEnc_index_to_untimed_index(be_enc, index);
    const int time = BeEnc_index_to_time(be_enc, index);
    node_ptr name = BeEnc_index_to_name(be_enc, untimed);
    if (lit < 0) name = ExprMgr_not(exprs, name);
    if (BeEnc_is_index_untimed_frozen(be_enc, untimed)) {
      *frozen = NodeMgr_new_node(nodes, AND, name, *frozen);
      continue;
    }
    // Untimed current/next variables carry no time step of the path.
    if (time < 0 || time > k) continue;
    array_t* target = nullptr;
    if (BeEnc_is_index_untimed_curr(be_enc, untimed)) target = *states;
    else if (BeEnc_is_index_untimed_input(be_enc, untimed)) target = *inputs;
    else continue;
    array_put<node_ptr>(target, time, NodeMgr_new_node(nodes, AND, name, array_get<node_ptr>(target, time)));
  }

  if (!convert_to_scalars) return;
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc));
  *frozen = literals_to_scalars(nodes, exprs, benc, *frozen);
  for (array_t* arr : {*states, *inputs}) {
    for (int t = 0; t <= k; ++t) {
      array_put<node_ptr>(arr, t, literals_to_scalars(nodes, exprs, benc, array_get<node_ptr>(arr, t)));
    }
  }
}
