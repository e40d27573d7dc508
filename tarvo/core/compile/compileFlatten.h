// Flattening services: expressions written in a module context turned into
// expressions over flat names, with defines kept as names or expanded.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The expression evaluated to a constant: the NUMBER, NUMBER_UNSIGNED_WORD
// or NUMBER_SIGNED_WORD node it stands for, or NULL when it is not one.
node_ptr CompileFlatten_resolve_number(SymbTable_ptr table, node_ptr expr, node_ptr context);

// The expression read in `context` over flat names: identifiers resolved
// (parameters replaced by their actuals); defines stay names.
node_ptr Compile_FlattenSexp(const SymbTable_ptr st, node_ptr sexp, node_ptr context);
// The same with every define replaced by its flattened, expanded body.
node_ptr Compile_FlattenSexpExpandDefine(const SymbTable_ptr st, node_ptr sexp, node_ptr context);
// The flattened body of a define (expanded when `expand`), the flattened
// actual of a parameter, the name itself for other symbols.
node_ptr Flatten_GetDefinition(const SymbTable_ptr st, node_ptr name, bool expand);
// Forgets what flattening remembers about a symbol.
void Flatten_remove_symbol_info(TarvoEnv_ptr env, node_ptr name);
