// Inlining: one walk down the tree of positive conjunctions at the top of a
// formula. Every conjunct below it is either learned (a variable literal, or
// an equivalence with a variable operand) or kept as an atom; a conjunct that
// was inlined before (found in the manager's cache) contributes its learned
// set and its rebuilt formula whole. The learned set is then flattened and
// substituted into the rebuilt formula.
#include "tarvo/core/rbc/InlineResult.h"

#include <vector>

#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/LRUCache.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/OStream.h"

struct InlineResult_TAG {
  Rbc_Manager_t* mgr;
  ConjSet_ptr conj;       // owned
  RbcNode f;              // the formula given
  RbcNode f_rebuilt;      // f as rebuilt by the walk
  RbcNode f_inlined;      // f_rebuilt with the assignments substituted
  RbcNode f_and_c;        // cached constraints ∧ f_inlined, NULL until asked
  RbcNode c;              // cached constraints, NULL until asked
  int refs;
};

namespace {

void inline_log(Rbc_Manager_t* mgr, const char* text) {
  TarvoEnv_ptr env = mgr->environment;
  if (env == nullptr) return;
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  if (opts != nullptr && logger != nullptr && opt_verbose_level_gt(opts, 2)) {
    OStream_print_text(Logger_get_ostream(logger), text);
  }
}

// The walk. Operand results of a conjunction are collected on `vals`: Back
// pushes the result of the operand just done, Last of a conjunction pops its
// two and rebuilds it.
struct InlineWalk {
  Rbc_Manager_t* mgr;
  ConjSet_ptr conj;
  RbcNode cur;
  std::vector<RbcNode> vals;

  int set(RbcNode v, int sign) {
    const RbcNode h = rbc_with_sign(v, sign);
    InlineResult_ptr cached = (InlineResult_ptr)LRUCache_lookup(mgr->inlineCache, h);
    if (cached != nullptr) {
      ConjSet_inherit_from(conj, cached->conj);
      cur = cached->f_rebuilt;
      return 1;
    }
    switch (rbc_kind(v)) {
      case CASE:
        cur = h;
        return 1;
      case IFF: {
        const RbcNode l = rbc_operand(v, 0);
        const RbcNode r = rbc_operand(v, 1);
        if (rbc_kind(l) == VAR) {
          ConjSet_add_var_assign(conj, l, rbc_with_sign(r, sign));
        } else if (rbc_kind(r) == VAR) {
          ConjSet_add_var_assign(conj, r, rbc_with_sign(l, sign));
        }
        cur = h;
        return 1;
      }
      case AND:
        if (sign) {
          cur = h;
          return 1;
        }
        return -1;
      case VAR:
      case TRUEEXP:
        return -1;
      default:
        UTILS_UNREACHABLE();
    }
  }
  void first(RbcNode, int) {}
  void back(RbcNode, int) { vals.push_back(cur); }
  void last(RbcNode v, int sign) {
    switch (rbc_kind(v)) {
      case VAR:
        ConjSet_add_var_assign(conj, v, sign ? mgr->zero : mgr->one);
        cur = rbc_with_sign(v, sign);
        break;
      case AND: {
        const size_t n = vals.size();
        if (n < 2) UTILS_UNREACHABLE();
        cur = Rbc_MakeAnd(mgr, vals[n - 2], vals[n - 1], sign);
        vals.resize(n - 2);
        break;
      }
      default:
        UTILS_UNREACHABLE();
    }
  }
};

}  // namespace

InlineResult_ptr RbcInline_apply_inlining(Rbc_Manager_t* rbcm, RbcNode f) {
  InlineResult_ptr res = (InlineResult_ptr)LRUCache_lookup(rbcm->inlineCache, f);
  if (res != nullptr) return InlineResult_ref(res);
  inline_log(rbcm, "Rbc: starting inlining ... \n");
  res = InlineResult_create(rbcm, f);
  // The cache keeps a reference of its own; an evicted entry loses it.
  LRUCache_insert(rbcm->inlineCache, f, InlineResult_ref(res));
  inline_log(rbcm, "RBC: end of inlining\n");
  return res;
}

InlineResult_ptr InlineResult_create(Rbc_Manager_t* mgr, RbcNode f) {
  InlineResult_ptr self = ALLOC(InlineResult_TAG, 1);
  self->mgr = mgr;
  self->conj = ConjSet_create(mgr);
  self->f = f;
  self->f_and_c = nullptr;
  self->c = nullptr;
  self->refs = 1;

  Rbc_Dfs_clean(f, mgr);
  InlineWalk walk{mgr, self->conj, nullptr, {}};
  rbc_dfs(mgr, f, walk);
  ConjSet_flattenize(self->conj);
  self->f_rebuilt = walk.cur;
  self->f_inlined = ConjSet_substitute(self->conj, self->f_rebuilt);
  return self;
}

InlineResult_ptr InlineResult_copy(const InlineResult_ptr self) {
  InlineResult_ptr copy = ALLOC(InlineResult_TAG, 1);
  *copy = *self;
  copy->conj = ConjSet_copy(self->conj);
  copy->refs = 1;
  return copy;
}

InlineResult_ptr InlineResult_ref(InlineResult_ptr self) {
  self->refs += 1;
  return self;
}

void InlineResult_destroy(InlineResult_ptr self) {
  self->refs -= 1;
  if (self->refs > 0) return;
  ConjSet_destroy(self->conj);
  MMfree(self);
}

RbcNode InlineResult_get_original_f(InlineResult_ptr self) { return self->f; }
RbcNode InlineResult_get_inlined_f(InlineResult_ptr self) { return self->f_inlined; }

RbcNode InlineResult_get_c(InlineResult_ptr self) {
  if (self->c == nullptr) self->c = ConjSet_conjoin(self->conj, self->mgr->one);
  return self->c;
}

RbcNode InlineResult_get_inlined_f_and_c(InlineResult_ptr self) {
  if (self->f_and_c == nullptr) {
    self->f_and_c = Rbc_MakeAnd(self->mgr, InlineResult_get_c(self), self->f_inlined, 0);
  }
  return self->f_and_c;
}

ConjSet_ptr InlineResult_get_conj_set(InlineResult_ptr self) { return self->conj; }
