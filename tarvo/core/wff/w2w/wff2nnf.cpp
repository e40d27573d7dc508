// Conversion of temporal formulas to negation normal form. nnf(f, p) builds
// the normal form of f (p = 1) or of its negation (p = 0) bottom-up, pushing
// negations down to the atoms through De Morgan and the temporal dualities
// (G/F, U/R, S/T, Y/Z, H/O). Results are kept in the environment's handled
// hash under CONS(f, p), so a shared subformula is converted once per
// polarity for the life of the environment.
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

struct Nnf {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
  hash_ptr memo;
};

node_ptr nnf(const Nnf& c, node_ptr f, int pol);

// A FAILURE at the end of a case list stands for "no branch matched": the
// benign kinds are reported as warnings and read as TRUE.
node_ptr expand_failure(const Nnf& c, node_ptr failure) {
  switch (ErrorMgr_failure_get_kind(c.errors, failure)) {
    case 0: ErrorMgr_warning_possible_div_by_zero(c.errors, failure); break;
    case 1: ErrorMgr_warning_case_not_exhaustive(c.errors, failure); break;
    case 2: ErrorMgr_warning_possible_array_out_of_bounds(c.errors, failure); break;
    default: ErrorMgr_report_failure_node(c.errors, failure);
  }
  return Wff_make_truth(c.nodes);
}

// Rewrites a case list CASE(COLON(c, v), rest) into (c & v) | (!c & rest),
// short-cutting constant conditions.
node_ptr expand(const Nnf& c, node_ptr e) {
  const int type = node_get_type(e);
  if (type == CASE || type == IFTHENELSE) {
    node_ptr cond = car(car(e));
    node_ptr value = cdr(car(e));
    node_ptr rest = cdr(e);
    if (node_get_type(cond) == TRUEEXP) return value;
    // Expanded too, so that a FAILURE tail behind a FALSE condition is
    // treated like every other case end.
    if (node_get_type(cond) == FALSEEXP) return expand(c, rest);
    return Wff_make_or(c.nodes, Wff_make_and(c.nodes, cond, value),
                       Wff_make_and(c.nodes, Wff_make_not(c.nodes, cond), expand(c, rest)));
  }
  if (type == FAILURE) return expand_failure(c, e);
  return e;
}

inline node_ptr mk(const Nnf& c, int type, node_ptr l, node_ptr r) {
  return NodeMgr_find_node(c.nodes, type, l, r);
}

// The dual of a temporal operator under negation.
int dual_of(int type) {
  switch (type) {
    case UNTIL: return RELEASES;
    case RELEASES: return UNTIL;
    case SINCE: return TRIGGERED;
    case TRIGGERED: return SINCE;
    case OP_GLOBAL: return OP_FUTURE;
    case OP_FUTURE: return OP_GLOBAL;
    case OP_PREC: return OP_NOTPRECNOT;
    case OP_NOTPRECNOT: return OP_PREC;
    case OP_HISTORICAL: return OP_ONCE;
    case OP_ONCE: return OP_HISTORICAL;
    default: return type;  // OP_NEXT, NEXT are self-dual
  }
}

node_ptr nnf_step(const Nnf& c, node_ptr f, int pol) {
  const int type = node_get_type(f);
  switch (type) {
    case ARRAY:
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case DOT:
    case BIT:
    case NFUNCTION:
      return pol ? f : Wff_make_not(c.nodes, f);

    case TRUEEXP: return pol ? Wff_make_truth(c.nodes) : Wff_make_falsity(c.nodes);
    case FALSEEXP: return pol ? Wff_make_falsity(c.nodes) : Wff_make_truth(c.nodes);

    case CASE:
    case IFTHENELSE:
    case FAILURE:  // a bare case end: case FALSE : p; esac booleanises to its FAILURE
      return nnf(c, expand(c, f), pol);

    case NOT: return nnf(c, car(f), 1 - pol);

    // The right operand is converted before the left one in every row, so
    // warnings and errors come out in a fixed order.
    case AND:
    case OR: {
      node_ptr r = nnf(c, cdr(f), pol);
      node_ptr l = nnf(c, car(f), pol);
      return (type == AND) == (pol == 1) ? Wff_make_and(c.nodes, l, r) : Wff_make_or(c.nodes, l, r);
    }

    case IMPLIES: {
      node_ptr r = nnf(c, cdr(f), pol);
      node_ptr l = nnf(c, car(f), 1 - pol);
      return pol ? Wff_make_or(c.nodes, l, r) : Wff_make_and(c.nodes, l, r);
    }

    // iff/xnor: (!l | r) & (l | !r), negated (l & !r) | (!l & r);
    // xor: (l & !r) | (!l & r), negated (l | !r) & (!l | r).
    case IFF:
    case XNOR:
    case XOR: {
      node_ptr rp = nnf(c, cdr(f), 1);
      node_ptr ln = nnf(c, car(f), 0);
      node_ptr rn = nnf(c, cdr(f), 0);
      node_ptr lp = nnf(c, car(f), 1);
      if (type != XOR && pol == 1) {
        return Wff_make_and(c.nodes, Wff_make_or(c.nodes, ln, rp), Wff_make_or(c.nodes, lp, rn));
      }
      if (type == XOR && pol == 0) {
        return Wff_make_and(c.nodes, Wff_make_or(c.nodes, lp, rn), Wff_make_or(c.nodes, ln, rp));
      }
      return Wff_make_or(c.nodes, Wff_make_and(c.nodes, lp, rn), Wff_make_and(c.nodes, ln, rp));
    }

    case UNTIL:
    case RELEASES:
    case SINCE:
    case TRIGGERED: {
      node_ptr r = nnf(c, cdr(f), pol);
      node_ptr l = nnf(c, car(f), pol);
      return mk(c, pol ? type : dual_of(type), l, r);
    }

    case OP_NEXT:
    case NEXT:
    case OP_PREC:
    case OP_NOTPRECNOT:
      return mk(c, pol ? type : dual_of(type), nnf(c, car(f), pol), nullptr);

    // These may carry a bound (a range) as the right child; the dual keeps
    // the same bound, so the bound is carried over unchanged.
    case OP_GLOBAL:
    case OP_FUTURE:
    case OP_HISTORICAL:
    case OP_ONCE:
      return mk(c, pol ? type : dual_of(type), nnf(c, car(f), pol), cdr(f));

    case ATOM:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      ErrorMgr_internal_error(c.errors, "w2w_wff_mk_nnf: unexpected leaf %d\n", type);

    case MOD: ErrorMgr_internal_error(c.errors, "w2w_wff_mk_nnf: unexpected mod operator\n");

    default: ErrorMgr_internal_error(c.errors, "w2w_wff_mk_nnf: unexpected TOKEN %d\n", type);
  }
}

node_ptr nnf(const Nnf& c, node_ptr f, int pol) {
  if (f == nullptr) return nullptr;
  node_ptr key = NodeMgr_find_node(c.nodes, CONS, f, NODE_FROM_INT(pol));
  node_ptr res = (node_ptr)find_assoc(c.memo, key);
  if (res != nullptr) return res;
  res = nnf_step(c, f, pol);
  insert_assoc(c.memo, key, res);
  return res;
}

}  // namespace

node_ptr Wff2Nnf(TarvoEnv_ptr env, node_ptr f) {
  const Nnf c{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), ErrorMgr_of(env),
              TarvoEnv_get_handled_hash_ptr(env, ENV_WFF_NNF_HASH)};
  return nnf(c, f, 1);
}
