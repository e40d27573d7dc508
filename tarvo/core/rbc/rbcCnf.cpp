// Circuit to CNF: the entry point, the CNF numbering kept in the manager and
// the Tseitin conversion.
//
// Numbering: a vertex keeps its CNF variable across conversions (until
// Rbc_ManagerReset drops the operator and fresh numbers), which is what lets
// incremental solvers receive several conversions of one manager. Variables
// with index 1..maxUnchangedRbcVariable are their own CNF variable; every
// other vertex, and every fresh definition variable, takes the next number
// after maxCnfVariable. As long as no fresh number has been handed out, the
// plain range follows the highest variable made.
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

void record_cnf(Rbc_Manager_t* mgr, int c, RbcNode v, uint8_t kind) {
  if ((size_t)c >= mgr->cnf2vertex.size()) {
    const size_t n = (size_t)c * 2 + 1;
    mgr->cnf2vertex.resize(n, nullptr);
    mgr->cnfKind.resize(n, kCnfUnused);
  }
  mgr->cnf2vertex[(size_t)c] = v;
  mgr->cnfKind[(size_t)c] = kind;
}

inline void push_clause(Slist_ptr clauses, std::initializer_list<int> lits) {
  int* c = ALLOC(int, lits.size() + 1);
  int n = 0;
  for (int l : lits) c[n++] = l;
  c[n] = 0;
  Slist_push(clauses, c);
}

}  // namespace

bool rbc_cnf_prepare(Rbc_Manager_t* mgr, RbcNode f, Slist_ptr clauses, int* literal) {
  *literal = INT_MAX;
  if (f == mgr->one) return true;
  if (f == mgr->zero) {
    int* empty = ALLOC(int, 1);
    empty[0] = 0;
    Slist_push(clauses, empty);
    return true;
  }
  // Move the plain range up to the highest variable made, as long as no
  // fresh number lies beyond it.
  const int d = mgr->maxVarIndexMade > 0 ? mgr->maxVarIndexMade : 0;
  if (mgr->maxUnchangedRbcVariable == mgr->maxCnfVariable && mgr->maxUnchangedRbcVariable < d) {
    mgr->maxUnchangedRbcVariable = d;
    mgr->maxCnfVariable = d;
  }
  Rbc_Dfs_clean(f, mgr);
  return false;
}

int Rbc_get_node_cnf(Rbc_Manager_t* mgr, RbcNode v, int* counter) {
  if (v == RBC_FRESH_CNF_VAR) {
    const int c = ++*counter;
    record_cnf(mgr, c, RBC_FRESH_CNF_VAR, kCnfVertex);
    return c;
  }
  RbcRecord* rec = rbc_rec(v);
  if (rec->cnf != 0) return rec->cnf;
  const RbcNode rv = rbc_regular(v);
  if (rbc_kind(rv) == VAR) {
    const int i = rbc_var_index(rv);
    if (i > 0 && i <= mgr->maxUnchangedRbcVariable) {
      rec->cnf = i;
      record_cnf(mgr, i, rv, kCnfPlainVar);
      return i;
    }
  }
  const int c = ++*counter;
  rec->cnf = c;
  record_cnf(mgr, c, rv, kCnfVertex);
  return c;
}

int Rbc_Convert2Cnf(Rbc_Manager_t* mgr, RbcNode f, int polarity, int algorithm, Slist_ptr clauses,
                    Slist_ptr vars, int* literalAssignedToWholeFormula) {
  if (Rbc_IsConstant(mgr, f)) {
    rbc_cnf_prepare(mgr, f, clauses, literalAssignedToWholeFormula);
    return 0;
  }
  switch (algorithm) {
    case RBC_TSEITIN_CONVERSION:
      return Rbc_Convert2CnfSimple(mgr, f, clauses, vars, literalAssignedToWholeFormula);
    case RBC_SHERIDAN_CONVERSION:
      return Rbc_Convert2CnfCompact(mgr, f, polarity, clauses, vars, literalAssignedToWholeFormula);
    default: {
      StreamMgr_ptr streams = mgr->environment != nullptr ? StreamMgr_of(mgr->environment) : nullptr;
      FILE* err = streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr;
      fprintf(err, "%s: No RBC2CNF conversion algorithm has been enabled.\n", "Rbc_Convert2Cnf");
      UTILS_UNREACHABLE();
    }
  }
}

// Tseitin: every vertex gets its CNF variable a (kept in the record's counter
// during the walk) and both directions of its definition. The walk carries
// the current literal: Set reads it from the vertex's counter (0 until the
// vertex is converted), Last makes it the vertex's own, and Back appends its
// negation to the parent's list of operand literals (held in the parent's
// data field from First to Last).
int Rbc_Convert2CnfSimple(Rbc_Manager_t* mgr, RbcNode f, Slist_ptr clauses, Slist_ptr vars,
                          int* literalAssignedToWholeFormula) {
  if (rbc_cnf_prepare(mgr, f, clauses, literalAssignedToWholeFormula)) return 0;
  struct Visitor {
    Rbc_Manager_t* mgr;
    Slist_ptr clauses;
    Slist_ptr vars;
    int current = 0;
    static std::vector<int>& operands(RbcNode v) { return *(std::vector<int>*)rbc_rec(v)->data; }
    int set(RbcNode v, int sign) {
      const int c = rbc_rec(v)->counter;
      current = sign ? -c : c;
      return 0;
    }
    void first(RbcNode v, int) {
      if (!rbc_is_leaf(v)) rbc_rec(v)->data = new std::vector<int>();
    }
    void back(RbcNode v, int) { operands(v).push_back(-current); }
    void last(RbcNode v, int sign) {
      const int a = Rbc_get_node_cnf(mgr, v, &mgr->maxCnfVariable);
      rbc_rec(v)->counter = a;
      switch (rbc_kind(v)) {
        case VAR:
          Slist_push(vars, (void*)(intptr_t)a);
          break;
        case AND: {
          const int l1 = -operands(v)[0];
          const int l2 = -operands(v)[1];
          push_clause(clauses, {-a, l1});
          push_clause(clauses, {-a, l2});
          push_clause(clauses, {-l1, -l2, a});
          break;
        }
        case IFF: {
          const int l1 = -operands(v)[0];
          const int l2 = -operands(v)[1];
          push_clause(clauses, {-a, l1, -l2});
          push_clause(clauses, {-a, -l1, l2});
          push_clause(clauses, {l1, l2, a});
          push_clause(clauses, {-l1, -l2, a});
          break;
        }
        case CASE: {
          const int i = -operands(v)[0];
          const int t = -operands(v)[1];
          const int e = -operands(v)[2];
          push_clause(clauses, {-a, -i, t});
          push_clause(clauses, {-a, i, e});
          push_clause(clauses, {a, -i, -t});
          push_clause(clauses, {a, i, -e});
          break;
        }
        default:
          rbc_internal_error(mgr, "CnfLast: unkown RBC symbol");
      }
      if (!rbc_is_leaf(v)) {
        delete &operands(v);
        rbc_rec(v)->data = nullptr;
      }
      current = sign ? -a : a;
    }
  } vis{mgr, clauses, vars};
  rbc_dfs(mgr, f, vis);
  *literalAssignedToWholeFormula = vis.current;
  return mgr->maxCnfVariable;
}

int Rbc_CnfVar2RbcIndex(Rbc_Manager_t* mgr, int cnfVar) {
  if (cnfVar <= 0 || (size_t)cnfVar >= mgr->cnf2vertex.size()) return -1;
  if (mgr->cnfKind[(size_t)cnfVar] == kCnfUnused) return -1;
  const RbcNode v = mgr->cnf2vertex[(size_t)cnfVar];
  if (v == RBC_FRESH_CNF_VAR || rbc_kind(v) != VAR) return -1;
  return rbc_var_index(v);
}

int Rbc_RbcIndex2CnfVar(Rbc_Manager_t* mgr, int rbcIndex) {
  return rbc_rec(Rbc_GetIthVar(mgr, rbcIndex))->cnf;
}

int Rbc_CnfConversionAlgorithmFromStr(const char* str) {
  if (str == nullptr) return RBC_INVALID_CONVERSION;
  if (strcmp(str, "tseitin") == 0) return RBC_TSEITIN_CONVERSION;
  if (strcmp(str, "sheridan") == 0) return RBC_SHERIDAN_CONVERSION;
  return RBC_INVALID_CONVERSION;
}

const char* Rbc_CnfConversionAlgorithm2Str(int algorithm) {
  switch (algorithm) {
    case RBC_TSEITIN_CONVERSION: return "tseitin";
    case RBC_SHERIDAN_CONVERSION: return "sheridan";
    default: return "invalid";
  }
}

const char* Rbc_CnfGetValidRbc2CnfAlgorithms(void) { return "tseitin, sheridan"; }
