// Type checking, normalisation, flattening and dependencies of the
// transcendental functions and the constant pi (node types 5241 to 5251):
// a checker walker in the symbol table's type checker (with pi declared as a
// constant of its own layer), a normalizer walker that shares the nodes, a
// flattener walker and a dependency walker. All take their range from
// TranscendentalPrinter.h and hand operands back to their master.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct CheckerBase_TAG* CheckerBase_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct FlattenerBase_TAG* FlattenerBase_ptr;
typedef struct DependencyBase_TAG* DependencyBase_ptr;

// The layer that holds pi as a constant while the checker package is up.
#define TRANSCENDENTAL_PI_LAYER "____PI___LAYER___"

// Unary functions of integers or reals are real; pow of two integers is an
// integer, of a real base and an integer exponent real, anything else (a
// real exponent among them) an operand-type error; pi is real.
CheckerBase_ptr TranscendentalChecker_create(TarvoEnv_ptr env);
void transcendental_checker_init(CheckerBase_ptr self, TarvoEnv_ptr env);
void TranscendentalChecker_destroy(CheckerBase_ptr self);
// Registers a new "Transcendental Checker" in a type checker, unless one is
// there already or another walker covers the range.
void TranscendentalChecker_register(TypeChecker_ptr checker);
NormalizerBase_ptr TranscendentalNormalizer_create(TarvoEnv_ptr env, const char* name);
void TranscendentalNormalizer_destroy(NormalizerBase_ptr self);

// The checker package: the pi layer (in the layer class "Artifacts Class")
// and "Transcendental Checker" in the environment's type checker. Quit
// takes the layer out of the BDD and boolean encodings where committed,
// out of the class and the symbol table, and removes the checker.
void TranscendentalCheckerPkg_init(TarvoEnv_ptr env);
void TranscendentalCheckerPkg_quit(TarvoEnv_ptr env);
// "Trascendental Normalizer" in the node normalizer (kept out when another
// language's walker already covers the range).
void TranscendentalNormalizerPkg_init(TarvoEnv_ptr env);
void TranscendentalNormalizerPkg_quit(TarvoEnv_ptr env);

// Flattening gives a new, unshared node over the flattened operands (pi
// stays the shared pi node).
FlattenerBase_ptr TranscendentalFlattener_create(TarvoEnv_ptr env, const char* name);
void TranscendentalFlattener_destroy(FlattenerBase_ptr self);
// "Transcendental Flattener" in the master flattener.
void TranscendentalFlattenerPkg_init(TarvoEnv_ptr env);
void TranscendentalFlattenerPkg_quit(TarvoEnv_ptr env);

// A function depends on its operand; a power on its base only, and its
// exponent must be a constant number; pi depends on nothing.
DependencyBase_ptr TranscendentalDependency_create(TarvoEnv_ptr env, const char* name);
void TranscendentalDependency_destroy(DependencyBase_ptr self);
// "Transcendental Dependency Calculator" in the dependency master.
void TranscendentalDependencyPkg_init(TarvoEnv_ptr env);
void TranscendentalDependencyPkg_quit(TarvoEnv_ptr env);
