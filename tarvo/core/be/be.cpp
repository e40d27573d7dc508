// The boolean-expression layer over the circuit manager: every operation
// passes its operands to the circuit constructors and its result back
// through the manager's callbacks.
#include "tarvo/core/be/be.h"

#include <cstdint>
#include <cstdlib>

#include "tarvo/core/rbc/InlineResult.h"
#include "tarvo/core/rbc/rbc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

// Ties an environment to a circuit manager and to the two callbacks that translate between be_ptr
// and the circuit manager's own nodes. An operation turns its operands with be2spec, calls the
// circuit constructor and turns the result back with spec2be. Whoever creates the manager supplies
// both callbacks, and they must be inverse to each other.
struct Be_Manager_TAG {
  TarvoEnv_ptr environment;
  void* spec_manager;       // the circuit manager
  void* data;               // the client's
  Be_Be2Spec_fun be2spec;   // operands on their way to the spec manager
  Be_Spec2Be_fun spec2be;   // results on their way back
};

namespace {

// The field is untyped, but the operations below all go through this cast, so they need a manager
// whose spec_manager is an Rbc_Manager_t.
inline Rbc_Manager_t* rbc(Be_Manager_ptr m) { return (Rbc_Manager_t*)m->spec_manager; }
inline RbcNode in(Be_Manager_ptr m, be_ptr f) { return (RbcNode)m->be2spec(m, f); }
inline be_ptr out(Be_Manager_ptr m, RbcNode r) { return m->spec2be(m, r); }

// For the circuit manager a be_ptr is the circuit node itself, so both directions hand the pointer
// through unchanged.
void* identity_be2spec(Be_Manager_ptr, be_ptr be) { return be; }
void* identity_spec2be(Be_Manager_ptr, void* spec) { return spec; }

// True only when an environment, its options and its logger all exist, so callers may log without
// testing again. The comparison is strict: verbose(m, 0) needs a verbosity of at least 1.
bool verbose(Be_Manager_ptr m, int level) {
  if (m->environment == nullptr) return false;
  OptsHandler_ptr opts = OptsHandler_of(m->environment);
  return opts != nullptr && Logger_of(m->environment) != nullptr &&
         opt_verbose_level_gt(opts, level);
}

}  // namespace

/* --------------------------------------------------------- manager, package */

void Be_Init(void) { Rbc_pkg_init(); }
void Be_Quit(void) { Rbc_pkg_quit(); }

void Be_PrintStats(Be_Manager_ptr manager, int clustSize, FILE* outFile) {
  Rbc_PrintStats(rbc(manager), clustSize, outFile);
}

// Stores the pointers as given; the manager does not take over spec_manager, and Be_Manager_Delete
// leaves it alone.
Be_Manager_ptr Be_Manager_Create(TarvoEnv_ptr env, void* spec_manager, Be_Be2Spec_fun be2spec,
                                 Be_Spec2Be_fun spec2be) {
  Be_Manager_ptr self = ALLOC(Be_Manager_TAG, 1);
  self->environment = env;
  self->spec_manager = spec_manager;
  self->data = nullptr;
  self->be2spec = be2spec;
  self->spec2be = spec2be;
  return self;
}

void Be_Manager_Delete(Be_Manager_ptr self) {
  // Null is accepted. The client's data is not freed either.
  if (self != nullptr) MMfree(self);
}

TarvoEnv_ptr Be_Manager_GetEnvironment(const Be_Manager_ptr self) { return self->environment; }
void* Be_Manager_GetSpecManager(Be_Manager_ptr self) { return self->spec_manager; }
void* Be_Manager_GetData(const Be_Manager_ptr self) { return self->data; }
void Be_Manager_SetData(Be_Manager_ptr self, void* data) { self->data = data; }
be_ptr Be_Manager_Spec2Be(const Be_Manager_ptr self, void* spec_expr) {
  return self->spec2be(self, spec_expr);
}
void* Be_Manager_Be2Spec(const Be_Manager_ptr self, be_ptr be) { return self->be2spec(self, be); }

Be_Manager_ptr Be_RbcManager_Create(TarvoEnv_ptr env, size_t capacity) {
  // The capacity is narrowed to int for the circuit manager, so it has to fit one; the same goes
  // for the size in Be_RbcManager_Reserve.
  Rbc_Manager_t* spec = Rbc_ManagerAlloc(env, (int)capacity);
  return Be_Manager_Create(env, spec, identity_be2spec, identity_spec2be);
}

// Counterpart of Be_RbcManager_Create. The circuit manager goes first, because its pointer is read
// from the struct that the second call frees. Unlike Be_Manager_Delete, it needs a non-null
// manager.
void Be_RbcManager_Delete(Be_Manager_ptr self) {
  Rbc_ManagerFree(rbc(self));
  Be_Manager_Delete(self);
}

void Be_RbcManager_Reserve(Be_Manager_ptr self, size_t size) {
  Rbc_ManagerReserve(rbc(self), (int)size);
}

void Be_RbcManager_Reset(Be_Manager_ptr self) { Rbc_ManagerReset(rbc(self)); }

/* --------------------------------------------------------------- formulas */

be_ptr Be_Truth(Be_Manager_ptr manager) { return out(manager, Rbc_GetOne(rbc(manager))); }
be_ptr Be_Falsity(Be_Manager_ptr manager) { return out(manager, Rbc_GetZero(rbc(manager))); }
// Constants are recognised by pointer, so spec2be must give the same be_ptr each time for the same
// circuit node. This compares the node only and does not decide whether a larger formula is valid.
bool Be_IsTrue(Be_Manager_ptr manager, be_ptr arg) { return arg == Be_Truth(manager); }
bool Be_IsFalse(Be_Manager_ptr manager, be_ptr arg) { return arg == Be_Falsity(manager); }
bool Be_IsConstant(Be_Manager_ptr manager, be_ptr arg) {
  return Be_IsTrue(manager, arg) || Be_IsFalse(manager, arg);
}

be_ptr Be_Not(Be_Manager_ptr manager, be_ptr arg) {
  return out(manager, Rbc_MakeNot(rbc(manager), in(manager, arg)));
}

be_ptr Be_And(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2) {
  return out(manager, Rbc_MakeAnd(rbc(manager), in(manager, arg1), in(manager, arg2), 0));
}

be_ptr Be_Or(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2) {
  return out(manager, Rbc_MakeOr(rbc(manager), in(manager, arg1), in(manager, arg2), 0));
}

be_ptr Be_Xor(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2) {
  return out(manager, Rbc_MakeXor(rbc(manager), in(manager, arg1), in(manager, arg2), 0));
}

be_ptr Be_Implies(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2) {
  // Built as (not arg1) or arg2 from the operations above, so the intermediate negation passes
  // through both callbacks on its way.
  return Be_Or(manager, Be_Not(manager, arg1), arg2);
}

be_ptr Be_Iff(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2) {
  return out(manager, Rbc_MakeIff(rbc(manager), in(manager, arg1), in(manager, arg2), 0));
}

be_ptr Be_Ite(Be_Manager_ptr manager, be_ptr arg_if, be_ptr arg_then, be_ptr arg_else) {
  return out(manager, Rbc_MakeIte(rbc(manager), in(manager, arg_if), in(manager, arg_then),
                                  in(manager, arg_else), 0));
}

be_ptr Be_Index2Var(Be_Manager_ptr manager, int varIndex) {
  return out(manager, Rbc_GetIthVar(rbc(manager), varIndex));
}

// The result is a plain index, so only the operand is translated. Be_Index2Var goes the other way.
int Be_Var2Index(Be_Manager_ptr manager, be_ptr var) { return Rbc_GetVarIndex(in(manager, var)); }

be_ptr Be_LogicalShiftVar(Be_Manager_ptr manager, be_ptr f, int shift, const int* log2phy,
                          const int* phy2log) {
  // A constant has no variables to shift, so it is returned before the circuit is walked.
  if (Be_IsConstant(manager, f)) return f;
  return out(manager, Rbc_LogicalShift(rbc(manager), in(manager, f), shift, log2phy, phy2log));
}

be_ptr Be_LogicalVarSubst(Be_Manager_ptr manager, be_ptr f, int* subst, const int* log2phy,
                          const int* phy2log) {
  return out(manager, Rbc_LogicalSubst(rbc(manager), in(manager, f), subst, log2phy, phy2log));
}

be_ptr Be_apply_inlining(Be_Manager_ptr be_mgr, be_ptr f, bool add_conj) {
  if (Be_IsConstant(be_mgr, f)) return f;
  InlineResult_ptr res = RbcInline_apply_inlining(rbc(be_mgr), in(be_mgr, f));
  // The result must be read out before the next line destroys the object holding it. With add_conj
  // the formula comes joined with the second part of the result, without it the inlined formula
  // comes alone.
  RbcNode r = add_conj ? InlineResult_get_inlined_f_and_c(res) : InlineResult_get_inlined_f(res);
  InlineResult_destroy(res);
  return out(be_mgr, r);
}

/* --------------------------------------------------------------------- CNF */

Be_Cnf_ptr Be_ConvertToCnf(Be_Manager_ptr manager, be_ptr f, int polarity, int algorithm) {
  if (verbose(manager, 0)) {
    Logger_log(Logger_of(manager->environment), "\nConverting the BE problem into CNF problem...\n");
  }
  // A conversion can be long (a deep unrolling): an interrupt ends the
  // command before and after it.
  Cmd_poll_interrupt(manager->environment);
  // Created first because the converter fills the clause and variable lists that belong to this
  // object.
  Be_Cnf_ptr cnf = Be_Cnf_Create(f);
  // Receives the literal that stands for the whole formula; it is stored in the CNF at the end.
  int literal = 0;
  const int maxVar = Rbc_Convert2Cnf(rbc(manager), in(manager, f), polarity, algorithm,
                                     Be_Cnf_GetClausesList(cnf), Be_Cnf_GetVarsList(cnf), &literal);
  // The half-used CNF is deleted before polling, because the poll ends the command and control
  // does not come back here to free it.
  if (Cmd_interrupt_pending()) {
    Be_Cnf_Delete(cnf);
    Cmd_poll_interrupt(manager->environment);
  }
  // Runs before the clauses are counted and returned, so callers see clauses without repeated
  // literals.
  Be_Cnf_RemoveDuplicateLiterals(cnf);
  Be_Cnf_SetMaxVarIndex(cnf, maxVar);
  if (verbose(manager, 1)) {
    Logger_ptr logger = Logger_of(manager->environment);
    Logger_log(logger, " Conversion returned maximum variable index = %d\n", maxVar);
    Logger_log(logger, " Length of list of clauses = %lu\n",
               (unsigned long)Be_Cnf_GetClausesNumber(cnf));
    Logger_log(logger, " Length of list of variables = %lu\n",
               (unsigned long)Be_Cnf_GetVarsNumber(cnf));
  }
  Be_Cnf_SetFormulaLiteral(cnf, literal);
  return cnf;
}

/* ---------------------------------------------------------------- literals */

int Be_BeLiteral2BeIndex(const Be_Manager_ptr, int beLiteral) { return std::abs(beLiteral) - 1; }
// Indices start at 0, but 0 cannot carry a sign, so literals are shifted by one: index 3 becomes
// literal 4. In the other direction both 4 and -4 give index 3, and the sign is lost.
int Be_BeIndex2BeLiteral(const Be_Manager_ptr, int beIndex) { return beIndex + 1; }

int Be_BeIndex2CnfLiteral(const Be_Manager_ptr manager, int beIndex) {
  // The result is the CNF variable as the circuit manager numbers it, which need not equal the
  // index plus one.
  return Rbc_RbcIndex2CnfVar(rbc(manager), beIndex);
}

int Be_BeLiteral2CnfLiteral(const Be_Manager_ptr manager, int beLiteral) {
  // The sign is taken off for the lookup and put back afterwards: literal -4 looks up index 3, and
  // if that maps to CNF variable 9 the result is -9.
  const int c = Rbc_RbcIndex2CnfVar(rbc(manager), std::abs(beLiteral) - 1);
  return beLiteral > 0 ? c : -c;
}

// Inverse of Be_BeLiteral2CnfLiteral. If the lookup gives index -1, the sum i + 1 is 0 and so is
// its negation, so 0 is the result for either sign and means that there is no BE literal.
int Be_CnfLiteral2BeLiteral(const Be_Manager_ptr manager, int cnfLiteral) {
  const int i = Rbc_CnfVar2RbcIndex(rbc(manager), std::abs(cnfLiteral));
  return cnfLiteral > 0 ? i + 1 : -(i + 1);
}

// Translates a model literal by literal into a new list, which the caller destroys; the given list
// is only read. The literals are integers kept in the list's pointer elements, hence the casts
// through intptr_t.
Slist_ptr Be_CnfModelToBeModel(Be_Manager_ptr manager, const Slist_ptr cnfModel) {
  Slist_ptr beModel = Slist_create();
  SLIST_FOREACH(cnfModel, it) {
    const int be = Be_CnfLiteral2BeLiteral(manager, (int)(intptr_t)Siter_element(it));
    // CNF variables without a BE variable come back as 0 and are left out, so the result can be
    // shorter than the CNF model.
    if (be != 0) Slist_push(beModel, (void*)(intptr_t)be);
  }
  return beModel;
}

// The sign tests and negations work on the number alone and ignore the manager. Zero counts as not
// positive and stays zero when negated, so it should not be passed as a literal.
bool Be_CnfLiteral_IsSignPositive(const Be_Manager_ptr, int cnfLiteral) { return cnfLiteral > 0; }
int Be_CnfLiteral_Negate(const Be_Manager_ptr, int cnfLiteral) { return -cnfLiteral; }
bool Be_BeLiteral_IsSignPositive(const Be_Manager_ptr, int beLiteral) { return beLiteral > 0; }
int Be_BeLiteral_Negate(const Be_Manager_ptr, int beLiteral) { return -beLiteral; }

/* ------------------------------------------------------------------ dumps */

void Be_DumpDavinci(Be_Manager_ptr manager, be_ptr f, FILE* outFile) {
  // The dumps translate the formula as the other operations do, but write to the stream and
  // produce no be_ptr. Each writes one format; the stream is opened and closed by the caller.
  Rbc_OutputDaVinci(rbc(manager), in(manager, f), outFile);
}

void Be_DumpGdl(Be_Manager_ptr manager, be_ptr f, FILE* outFile) {
  Rbc_OutputGdl(rbc(manager), in(manager, f), outFile);
}

void Be_DumpSexpr(Be_Manager_ptr manager, be_ptr f, FILE* outFile) {
  Rbc_OutputSexpr(rbc(manager), in(manager, f), outFile);
}
