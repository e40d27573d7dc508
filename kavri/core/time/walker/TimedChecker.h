// Type checking of timed expressions. Three walkers of a type checker take
// the places of the extended ones:
//   TimedCheckerExpr       "Timed expr SMV Type Checker", types 133..274:
//                          clocks and `time` (the clock type), time_until
//                          and time_since (clocks over a boolean operand),
//                          the timed next and previous operators "X~" and
//                          "Y~", the time intervals of the bounded temporal
//                          operators and the modulo of a discrete clock;
//   TimedCheckerStatement  "Timed statement SMV Type Checker", types
//                          100..131: URGENT constraints;
//   TimedTypeInExpr        "Timed Type In Expr", types 100..274 and NULL:
//                          the type-in-expression search through clocks,
//                          `time`, time_until and time_since.
// Every other node goes to the extended walker each one derives from. The
// time domain ("env_time_domain_type") decides what is allowed: in an
// untimed model the timed operators are errors and the bounded operators
// keep the extended rules.
#pragma once

#include <cstdio>

#include "kavri/core/compile/KavriTypeChecking.h"

typedef struct TimedCheckerExpr_TAG* TimedCheckerExpr_ptr;
typedef struct TimedCheckerStatement_TAG* TimedCheckerStatement_ptr;
typedef struct TimedTypeInExpr_TAG* TimedTypeInExpr_ptr;

struct TimedCheckerExpr_TAG : KavriCheckerExpr_TAG {};
struct TimedCheckerStatement_TAG : KavriCheckerStatement_TAG {};
struct TimedTypeInExpr_TAG : KavriTypeInExpr_TAG {};

// Violation kinds of timed models, in the type checker's numbering.
enum {
  // A timed construct in an untimed model.
  TC_VIOLATION_NOT_IN_UNTIMED = 19,
  // time_until or time_since where they can not be used.
  TC_VIOLATION_TIME_AT_USAGE = 20,
};

TimedCheckerExpr_ptr TimedCheckerExpr_create(TarvoEnv_ptr env);
TimedCheckerStatement_ptr TimedCheckerStatement_create(TarvoEnv_ptr env);
TimedTypeInExpr_ptr TimedTypeInExpr_create(TypeChecker_ptr checker);

SymbType_ptr timed_checker_expr_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool timed_checker_expr_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void timed_checker_expr_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);
SymbType_ptr timed_checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool timed_checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void timed_checker_statement_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);
node_ptr timed_type_in_expr_find_type_in_expr(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                              SymbType_ptr type);
TimedTypeInExpr_ptr timed_type_in_expr_copy(const TimedTypeInExpr_ptr self);

// Puts the timed expression and statement checkers in place of the
// extended ones of `checker` (or of the core ones, in a checker that never
// got the extended walkers); the replaced walkers are destroyed.
void TimedCheckerPkg_register_walkers(TypeChecker_ptr checker);
// Puts the timed type-in-expression walker in place of "Kavri Type In Expr"
// (or of the core one).
void TimedTypeInExprWalkerPkg_register_walkers(TypeChecker_ptr checker);
// The registrations on the type checker of the environment's symbol table.
void TimedCheckerPkg_init(TarvoEnv_ptr env);
void TimedCheckerPkg_quit(TarvoEnv_ptr env);
void TimedTypeInExprWalkerPkg_init(TarvoEnv_ptr env);
void TimedTypeInExprWalkerPkg_quit(TarvoEnv_ptr env);
void TimedTypeCheckingPkg_init(TarvoEnv_ptr env);
void TimedTypeCheckingPkg_quit(TarvoEnv_ptr env);
