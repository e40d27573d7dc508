// Type checking of the extended model language: three walkers that take
// the place of the core ones in a symbol table's type checker.
//   KavriCheckerExpr       "Kavri expr SMV Type Checker", types 133..274:
//                          real constants, floor, function applications and
//                          the at-expressions "@F~" / "@O~"; every other
//                          node goes to the core expression rules, run as
//                          this walker so nested extended nodes come back.
//   KavriCheckerStatement  "Kavri statement SMV Type Checker", types
//                          100..131: the core statement checker renamed.
//   KavriTypeInExpr        "Kavri Type In Expr", types 100..274 and NULL:
//                          the sub-expression of a given type, memoised for
//                          one queried type at a time.
// The timed checkers derive from these and call the protected operations.
#pragma once

#include <cstdio>

#include "tarvo/core/compile/type_checking/checkers/CheckerStatement.h"
#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprCore.h"

typedef struct KavriCheckerExpr_TAG* KavriCheckerExpr_ptr;
typedef struct KavriCheckerStatement_TAG* KavriCheckerStatement_ptr;
typedef struct KavriTypeInExpr_TAG* KavriTypeInExpr_ptr;

struct KavriCheckerExpr_TAG : CheckerCore_TAG {};
struct KavriCheckerStatement_TAG : CheckerStatement_TAG {};
// The memo, the type of the last query and the not-found marker are those
// of the core finder.
struct KavriTypeInExpr_TAG : TypeInExprCore_TAG {};

#define KAVRI_CHECKER_EXPR(x) ((KavriCheckerExpr_ptr)(x))
#define KAVRI_TYPE_IN_EXPR(x) ((KavriTypeInExpr_ptr)(x))

/* ----------------------------------------------------- expression checker */

KavriCheckerExpr_ptr KavriCheckerExpr_create(TarvoEnv_ptr env);
void KavriCheckerExpr_destroy(KavriCheckerExpr_ptr self);
void kavri_checker_expr_init(KavriCheckerExpr_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void kavri_checker_expr_deinit(KavriCheckerExpr_ptr self);
SymbType_ptr kavri_checker_expr_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool kavri_checker_expr_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void kavri_checker_expr_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);

/* ------------------------------------------------------ statement checker */

KavriCheckerStatement_ptr KavriCheckerStatement_create(TarvoEnv_ptr env);
void KavriCheckerStatement_destroy(KavriCheckerStatement_ptr self);
void kavri_checker_statement_init(KavriCheckerStatement_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                  size_t num);
void kavri_checker_statement_deinit(KavriCheckerStatement_ptr self);
SymbType_ptr kavri_checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool kavri_checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void kavri_checker_statement_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);

/* --------------------------------------------------- type-in-expr finder */

KavriTypeInExpr_ptr KavriTypeInExpr_create(TypeChecker_ptr checker);
void KavriTypeInExpr_destroy(KavriTypeInExpr_ptr self);
void kavri_type_in_expr_init(KavriTypeInExpr_ptr self, TypeChecker_ptr checker, const char* name, int low,
                             size_t num, bool can_handle_null);
void kavri_type_in_expr_deinit(KavriTypeInExpr_ptr self);
void kavri_type_in_expr_copy_aux(const KavriTypeInExpr_ptr self, KavriTypeInExpr_ptr copy);
KavriTypeInExpr_ptr kavri_type_in_expr_copy(const KavriTypeInExpr_ptr self);
node_ptr kavri_type_in_expr_find_type_in_expr(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                              SymbType_ptr type);

/* ---------------------------------------------------------------- packages */

// Puts `walker` into `master` in place of the walker named `replaced`, else
// of the one named `fallback` (when not null), else of one with the
// walker's own name; the replaced walker is destroyed. With none of them
// registered, `walker` is destroyed and nothing changes.
void KavriTypeChecking_replace_walker(MasterNodeWalker_ptr master, const char* replaced, const char* fallback,
                                      NodeWalker_ptr walker);
// The type checker of the environment's symbol table, or null without one.
TypeChecker_ptr KavriTypeChecking_env_checker(TarvoEnv_ptr env);

// Replaces "Core SMV Type Checker" and "Statements SMV Type Checker" of the
// checker by the extended walkers (the replaced ones are destroyed).
void KavriCheckerPkg_register_walkers(TypeChecker_ptr checker);
// Replaces "Type In Expr Core" in the checker's type-in-expression master.
void KavriTypeInExprWalkerPkg_register_walkers(TypeChecker_ptr checker);
// The two registrations on the type checker of the environment's symbol
// table.
void KavriCheckerPkg_init(TarvoEnv_ptr env);
void KavriCheckerPkg_quit(TarvoEnv_ptr env);
void KavriTypeInExprWalkerPkg_init(TarvoEnv_ptr env);
void KavriTypeInExprWalkerPkg_quit(TarvoEnv_ptr env);
void KavriTypeCheckingPkg_init(TarvoEnv_ptr env);
void KavriTypeCheckingPkg_quit(TarvoEnv_ptr env);
