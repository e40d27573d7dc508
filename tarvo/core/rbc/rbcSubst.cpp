// Variable substitution and time shift. All six rewrites share one
// post-order walk: a variable is mapped by the operation's rule, an operator
// is rebuilt by its constructor from its operands' new handles (kept in the
// operands' data fields during the walk), so shared subformulas are rebuilt
// once and the constructors simplify what the substitution made trivial.
#include <climits>

#include "tarvo/core/rbc/rbcInt.h"

namespace {

inline RbcNode rewritten(RbcNode operand) {
  return rbc_with_sign((RbcNode)rbc_rec(operand)->data, rbc_sign(operand));
}

// `newVar` maps a variable index to its new handle; `name` prefixes the
// error for a vertex that is neither a variable nor an operator.
template <class NewVar>
RbcNode rewrite(Rbc_Manager_t* mgr, RbcNode f, const char* name, NewVar&& newVar) {
  struct Visitor {
    Rbc_Manager_t* mgr;
    const char* name;
    NewVar& newVar;
    int set(RbcNode, int) { return 0; }
    void first(RbcNode, int) {}
    void back(RbcNode, int) {}
    void last(RbcNode v, int) {
      RbcNode res;
      switch (rbc_kind(v)) {
        case VAR:
          res = newVar(rbc_var_index(v));
          break;
        case AND:
          res = Rbc_MakeAnd(mgr, rewritten(rbc_operand(v, 0)), rewritten(rbc_operand(v, 1)), 0);
          break;
        case IFF:
          res = Rbc_MakeIff(mgr, rewritten(rbc_operand(v, 0)), rewritten(rbc_operand(v, 1)), 0);
          break;
        case CASE:
          res = Rbc_MakeIte(mgr, rewritten(rbc_operand(v, 0)), rewritten(rbc_operand(v, 1)),
                            rewritten(rbc_operand(v, 2)), 0);
          break;
        default:
          rbc_internal_error(mgr, "%s: unknown RBC symbol", name);
      }
      rbc_rec(v)->data = res;
    }
  } vis{mgr, name, newVar};
  rbc_dfs(mgr, f, vis);
  return rewritten(f);
}

}  // namespace

RbcNode Rbc_Subst(Rbc_Manager_t* mgr, RbcNode f, int* subst) {
  return rewrite(mgr, f, "SubstLast", [&](int i) {
    if (subst[i] == INT_MAX) {
      rbc_internal_error(mgr, "%s: Tried to substitute an invalid index", "SubstLast");
    }
    return Rbc_GetIthVar(mgr, subst[i]);
  });
}

RbcNode Rbc_LogicalSubst(Rbc_Manager_t* mgr, RbcNode f, int* subst, const int* log2phy,
                         const int* phy2log) {
  return rewrite(mgr, f, "LogicalSubstLast", [&](int i) {
    const int k = subst[phy2log[i]];
    if (k == INT_MAX) {
      rbc_internal_error(mgr, "%s: Tried to substitute an invalid index", "LogicalSubstLast");
    }
    return Rbc_GetIthVar(mgr, log2phy[k]);
  });
}

RbcNode Rbc_Shift(Rbc_Manager_t* mgr, RbcNode f, int shift) {
  return rewrite(mgr, f, "ShiftLast", [&](int i) { return Rbc_GetIthVar(mgr, i + shift); });
}

RbcNode Rbc_LogicalShift(Rbc_Manager_t* mgr, RbcNode f, int shift, const int* log2phy,
                         const int* phy2log) {
  return rewrite(mgr, f, "LogicalShiftLast",
                 [&](int i) { return Rbc_GetIthVar(mgr, log2phy[phy2log[i] + shift]); });
}

RbcNode Rbc_SubstRbc(Rbc_Manager_t* mgr, RbcNode f, RbcNode* subst) {
  if (Rbc_IsConstant(mgr, f)) return f;
  return rewrite(mgr, f, "SubstRbcLast", [&](int i) { return subst[i]; });
}

RbcNode Rbc_SubstRbcSparse(Rbc_Manager_t* mgr, RbcNode f, const std::unordered_map<int, RbcNode>& subst) {
  if (Rbc_IsConstant(mgr, f)) return f;
  return rewrite(mgr, f, "SubstRbcLast", [&](int i) {
    auto it = subst.find(i);
    return it != subst.end() ? it->second : Rbc_GetIthVar(mgr, i);
  });
}

RbcNode Rbc_LogicalSubstRbc(Rbc_Manager_t* mgr, RbcNode f, RbcNode* subst, int* phy2log) {
  return rewrite(mgr, f, "LogicalSubstRbcLast", [&](int i) { return subst[phy2log[i]]; });
}
