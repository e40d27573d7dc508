// Type checking of timed expressions: `time` has the clock type. The timed
// expression checker takes the place of the core one in a type checker and
// hands it every other node.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;

void TimedCheckerPkg_register_walkers(TypeChecker_ptr checker);
// Applies the registration to the type checker of the environment's symbol
// table.
void TimedCheckerPkg_init(TarvoEnv_ptr env);
void TimedCheckerPkg_quit(TarvoEnv_ptr env);
