// Booleanisation: an expression over finite-domain variables (booleans,
// enumerations, bounded integers, words) becomes an equivalent expression
// over boolean variables and encoding bits. Boolean structure is kept and
// simplified, words become words of bits, and every other atom is evaluated
// through the BDD encoding and read back as an if-then-else over bits. Sets
// of values are made deterministic by fresh variables declared in the given
// layer. Results are memoised in the symbol table (emptied whenever a
// symbol is removed).
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
struct st_table;
typedef st_table* hash_ptr;

node_ptr Compile_expr2bexpr(BddEnc_ptr enc, SymbLayer_ptr det_layer, node_ptr expr);
// For expressions known to be deterministic (no layer).
node_ptr Compile_detexpr2bexpr(BddEnc_ptr enc, node_ptr expr);
// A conjunction given as an AND/CONS list (NEXT(list) booleanises under next).
node_ptr Compile_detexpr2bexpr_list(BddEnc_ptr enc, node_ptr expr);
// Whether every variable of the expression has a finite type that can be
// encoded as bits (words only when words_not_booleanizable is false). memo
// may be null.
bool Compile_is_expr_booleanizable(SymbTable_ptr st, node_ptr expr, bool words_not_booleanizable, hash_ptr memo);
