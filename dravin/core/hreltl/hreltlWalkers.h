// Walkers of the HRELTL node types (the codes 7000-7016): the normaliser
// and the printer, and the package start and stop that plug them into the
// environment's master walkers.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;

#define HRELTL_NORMALIZER_NAME "HRELTL Normalizer"
#define HRELTL_PRINTER_NAME "HRELTL Printer"
#define HRELTL_CHECKER_NAME "DRAVIN HRELTL CHECKER"
#define HRELTL_FLATTENER_NAME "HRELTL FLATTENER"
#define HRELTL_DEPENDENCY_NAME "DRAVIN HRELTL DEPENDENCY"
typedef struct FlattenerBase_TAG* FlattenerBase_ptr;
typedef struct DependencyBase_TAG* DependencyBase_ptr;
// The flattener and the dependency walker of the HRELTL range, registered by
// Hreltl_Init with the masters under "+=_flattener" and "+>_dependency".
FlattenerBase_ptr FlattenerHreltl_create(TarvoEnv_ptr env);
DependencyBase_ptr DravinHreltlDep_create(TarvoEnv_ptr env);
void FlattenerHreltl_destroy(FlattenerBase_ptr self);
void DravinHreltlDep_destroy(DependencyBase_ptr self);
#define HRELTL_SEXP_PRINTER_NAME "DRAVIN_HRELTL_SEXP_PRINTER_NAME"

typedef struct CheckerBase_TAG* CheckerBase_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
// Types der (its operand's type), time_until and time_since (continuous,
// over a boolean operand) and CONSTRAINT sections.
CheckerBase_ptr CheckerDravinHreltl_create(TarvoEnv_ptr env);
void CheckerDravinHreltl_destroy(CheckerBase_ptr self);
// Adds the checker to a symbol table's type checker (once).
void CheckerDravinHreltl_register(TypeChecker_ptr checker);

NormalizerBase_ptr NormalizerHreltl_create(TarvoEnv_ptr env, const char* name);
PrinterBase_ptr PrinterHreltl_create(TarvoEnv_ptr env, const char* name);
// The HRELTL codes as s-expressions, for the environment's s-expression
// printer ("(HRELTL_DER (x)) " and so on; " Nil " for an absent child).
PrinterBase_ptr DravinHreltlSexpPrinter_create(TarvoEnv_ptr env);

// The flattening of the HRELTL codes: der, time_until and time_since become
// a new (unshared) node over their flattened operand, stamped with the line
// of the node flattened (the parser's line number left as it was); every
// other code of the range cannot be flattened (a user error at that line).
typedef struct SymbTable_TAG* SymbTable_ptr;
struct node;
typedef struct node* node_ptr;
node_ptr FlattenerHreltl_flatten(SymbTable_ptr st, node_ptr expr, node_ptr context);

// Registers the normaliser, the printer and, when the environment has an
// s-expression printer, the s-expression printer (once per master).
void Hreltl_Init(TarvoEnv_ptr env);
// Unregisters and destroys them.
void Hreltl_Quit(TarvoEnv_ptr env);
