// Walkers of the hybrid node range (8000-8014): the printer of concrete
// syntax, the s-expression printer and the normaliser into shared nodes,
// registered with the environment's masters by the package start-up; and
// the iterator over the conjuncts of an AND tree.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeWalker_TAG* NodeWalker_ptr;

#define DRAVIN_PRINTER_NAME "DRAVIN PRINTER"
#define DRAVIN_SEXP_PRINTER_NAME "DRAVIN_SEXP_PRINTER_NAME"
#define DRAVIN_NORMALIZER_NAME "DRAVIN NORMALIZER"
// The function terms (sin ... sqrt, pow, pi), which no core walker handles.
#define DRAVIN_FUN_PRINTER_NAME "DRAVIN FUNCTION PRINTER"
#define DRAVIN_FUN_NORMALIZER_NAME "DRAVIN FUNCTION NORMALIZER"

PrinterBase_ptr DravinPrinter_create(TarvoEnv_ptr env);
PrinterBase_ptr DravinSexpPrinter_create(TarvoEnv_ptr env);
NormalizerBase_ptr NormalizerDravin_create(TarvoEnv_ptr env);
PrinterBase_ptr DravinFunPrinter_create(TarvoEnv_ptr env);
NormalizerBase_ptr DravinFunNormalizer_create(TarvoEnv_ptr env);

// Registers the three walkers with their masters (each name once); a
// master that refuses one unwinds through the error manager.
void Dravin_register_walkers(TarvoEnv_ptr env);
// Unregisters and destroys them by name (absent ones are skipped).
void Dravin_unregister_walkers(TarvoEnv_ptr env);

// Flattening of the hybrid node range inside the core flattener (installed
// by the compile package): der(x) becomes der of the flattened x; SYNC and
// WEAK get flat process names, the pair condition (x, y) becomes
// p1.x = p2.y and the guards are read in their processes; the section
// nodes (EVENTS, CONDITION, CAN_DO, EVENT, FLOW, URGENT, EXPLICIT_FLOW) are
// refused through the error manager; the other codes flatten to null.
node_ptr FlattenerDravin_flatten(SymbTable_ptr st, node_ptr expr, node_ptr context);

#define DRAVIN_FLATTENER_NAME "DRAVIN FLATTENER"
#define DRAVIN_DEPENDENCY_NAME "DRAVIN DEPENDENCY"
typedef struct FlattenerBase_TAG* FlattenerBase_ptr;
typedef struct DependencyBase_TAG* DependencyBase_ptr;
// The flattener (FlattenerDravin_flatten) and the dependency walker (der(x)
// depends on x) of the hybrid node range, for the masters under
// "+=_flattener" and "+>_dependency"; the compile package registers them
// (each name once) and unregisters and destroys them at its quit.
FlattenerBase_ptr FlattenerDravin_create(TarvoEnv_ptr env);
DependencyBase_ptr DependencyDravin_create(TarvoEnv_ptr env);
// Registers walker with the master stored under key, unless there is no
// such master or it already has a walker of that name (then walker is
// destroyed).
void DravinWalkers_register_in(TarvoEnv_ptr env, const char* key, NodeWalker_ptr walker);
void DravinCompile_register_walkers(TarvoEnv_ptr env);
void DravinCompile_unregister_walkers(TarvoEnv_ptr env);

// Depth-first over AND nodes, leftmost conjunct first.
typedef struct DravinExprIter_TAG* DravinExprIter_ptr;
DravinExprIter_ptr DravinExprIter_create(node_ptr expr);
void DravinExprIter_next(DravinExprIter_ptr self);
bool DravinExprIter_is_empty(const DravinExprIter_ptr self);
node_ptr DravinExprIter_get_expr(const DravinExprIter_ptr self);
void DravinExprIter_destroy(DravinExprIter_ptr self);
