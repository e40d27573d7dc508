// The type-checker walker of the hybrid node range (8000-8014): types
// synchronisations (boolean, when their events are values of the processes'
// event variables and their conditions and guards are boolean), FLOW,
// EXPLICIT_FLOW and URGENT bodies, and der() (continuous operands only).
// Violations are reported and give the error type; nothing aborts.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct CheckerBase_TAG* CheckerBase_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;

#define DRAVIN_CHECKER_NAME "DRAVIN CHECKER"

CheckerBase_ptr CheckerDravin_create(TarvoEnv_ptr env);
void CheckerDravin_destroy(CheckerBase_ptr self);
// Registers a new walker with the type checker (once per checker).
void CheckerDravin_register(TypeChecker_ptr checker);
void CheckerDravin_unregister(TypeChecker_ptr checker);
