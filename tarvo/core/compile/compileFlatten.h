// Flattening: a parsed module hierarchy becomes a flat model (every name a
// full instance name, every section gathered into a FlatHierarchy over one
// symbol-table layer), and expressions written in a module context become
// expressions over flat names.
#pragma once

#include <cstdint>

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
struct st_table;
typedef st_table* hash_ptr;

/* ---------------------------------------------------- expression flattening */

// Package start and end (the flattener of the environment).
void FlatteningPkg_init(TarvoEnv_ptr env);
void FlatteningPkg_quit(TarvoEnv_ptr env);

// The expression read in `context` over flat names: identifiers resolved
// (parameters replaced by their actuals); defines stay names.
node_ptr Compile_FlattenSexp(const SymbTable_ptr st, node_ptr sexp, node_ptr context);
// The same with every define replaced by its flattened, expanded body.
node_ptr Compile_FlattenSexpExpandDefine(const SymbTable_ptr st, node_ptr sexp, node_ptr context);
// Node types of extension languages flattened by a function of their own
// (called with the flattener's table, the node and its context; children
// are flattened with Compile_FlattenSexp). Registering a type again
// replaces its function; NULL removes it.
typedef node_ptr (*CompileFlattenExtensionFn)(SymbTable_ptr st, node_ptr expr, node_ptr context);
void CompileFlatten_set_extension(int node_type, CompileFlattenExtensionFn fn);
// The same for node types whose children are flattened in the flattening's
// own mode (`expand_defines` tells which): their function is looked up
// first.
typedef node_ptr (*CompileFlattenModeExtensionFn)(SymbTable_ptr st, node_ptr expr, node_ptr context,
                                                  bool expand_defines);
void CompileFlatten_set_mode_extension(int node_type, CompileFlattenModeExtensionFn fn);
// Ranges lo..hi are kept as written unless an extension language asks the
// environment's flattener to flatten their bounds like any operand (in the
// flattening's mode, so a bound that is a parameter or define becomes its
// value).
void CompileFlatten_set_flatten_range_bounds(TarvoEnv_ptr env, bool on);
bool CompileFlatten_get_flatten_range_bounds(TarvoEnv_ptr env);
// The definition step: the flattened body of a define (its name when not
// `expand`, unless the body is a whole array value), the name itself for
// variables, constants, arrays and functions; anything else is undefined.
node_ptr Flatten_GetDefinition(const SymbTable_ptr st, node_ptr name, bool expand);
// Forgets what flattening remembers about a symbol (module table entry,
// cached define body).
void Flatten_remove_symbol_info(TarvoEnv_ptr env, node_ptr name);

// The expression evaluated to a constant: the NUMBER, NUMBER_UNSIGNED_WORD
// or NUMBER_SIGNED_WORD node it stands for, or NULL when it is not one.
node_ptr CompileFlatten_resolve_number(SymbTable_ptr table, node_ptr expr, node_ptr context);
// The expression reached by following defines and parameters (a next is
// kept around the result).
node_ptr CompileFlatten_resolve_define_chains(SymbTable_ptr st, node_ptr expr, node_ptr context);
// The enclosing context of a dotted name, NULL at the top.
node_ptr CompileFlatten_pop_context(TarvoEnv_ptr env, node_ptr name);

/* ----------------------------------------------------- module instantiation */

// Module table and instantiation state of the environment.
void CompileFlatten_init_flattener(TarvoEnv_ptr env);
void CompileFlatten_quit_flattener(TarvoEnv_ptr env);
// Enters one MODULE declaration; a second module of the same name is an error.
void CompileFlatten_hash_module(TarvoEnv_ptr env, node_ptr module);
// The stored definition (a LAMBDA of parameters and body) of the module
// named by the atom `name`, or null when no module of that name is known.
node_ptr lookup_module_hash(TarvoEnv_ptr env, node_ptr name);
// Stores `definition` under the module atom `name` (the table must exist).
void insert_module_hash(TarvoEnv_ptr env, node_ptr name, node_ptr definition);

// Flattens the parsed model into the environment's flat hierarchy; 0 on
// success, 1 on failure. A failed instantiation resets the whole system
// through the reset installed below; without one only the partial model is
// dropped.
int CompileFlatten_flatten_smv(TarvoEnv_ptr env, bool calc_vars_constraints);
// The system reset a failed instantiation runs (the core installs its own
// when it starts).
typedef void (*CompileFlattenSystemReset)(TarvoEnv_ptr env);
void CompileFlatten_set_system_reset(CompileFlattenSystemReset reset);

// Instantiates module `name` as `instance` with the actual parameters
// `actuals` (a list) into `layer`; returns a new flat hierarchy owned by the
// caller. With `hrc`, the instance tree is recorded there.
FlatHierarchy_ptr Compile_FlattenHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name,
                                           node_ptr instance, node_ptr actuals, bool create_process_variables,
                                           bool calc_vars_constraints, HrcNode_ptr hrc);
// Instantiates one instance of module `module_name` into `layer` and `fh`,
// prepending its ASSIGN element to the hierarchy's assignment list;
// `instances` (owned by the caller) records the instance names declared so
// far, so that none of them is declared again as a variable.
void Compile_ConstructHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, node_ptr module_name,
                                node_ptr instance_name, node_ptr actuals, FlatHierarchy_ptr fh, HrcNode_ptr hrc,
                                hash_ptr instances);
// Flattens the collected sections of `fh`, builds its assignment map and
// runs the model checks (see the processes note in the source).
void Compile_ProcessHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, FlatHierarchy_ptr fh,
                              node_ptr context, bool create_process_variables, bool calc_vars_constraints);

// Gives `hrc`, the node of instance `instance_name` (none for the top
// module), the module's formal parameters and the instance's actual ones,
// paired one by one in declaration order, as (formal, none) and (actual,
// none) entries. A count mismatch is reported through the error manager:
// "module 'main' cannot have formal parameters", "too few actual
// parameters" (after "While creating instance" and the name) or "too many
// actual parameters".
void compile_make_params_hrc(TarvoEnv_ptr env, node_ptr instance_name, node_ptr actuals, node_ptr formals,
                             HrcNode_ptr hrc);

/* ------------------------------------------------------------ declarations */

// The SymbType of a type node of the parse tree (owned by the caller).
SymbType_ptr Compile_InstantiateType(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, node_ptr type,
                                     node_ptr context);
// kind: 0 state, 1 frozen, 2 input. False when the declaration became a
// constant define (single-value enumeration). Takes `type` over.
bool Compile_DeclareVariable(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, SymbType_ptr type,
                             node_ptr context, int kind);
// kind 1 (frozen) only. False for a NULL type.
bool Compile_DeclareFunction(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, SymbType_ptr type,
                             node_ptr context, int kind);
void flatten_declare_constants_within_list(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr list);
void instantiate_array_define(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, node_ptr context,
                              node_ptr body);
// A new list of the normalised values (lines kept), in reverse order.
node_ptr CompileFlatten_normalise_value_list(TarvoEnv_ptr env, node_ptr list);
// NUMBER nodes lo..hi ascending; NULL when lo > hi.
node_ptr CompileFlatten_expand_range(TarvoEnv_ptr env, int lo, int hi);
// The most values a range may have, in a type or in an expression, and the
// most elements of an array: a range is expanded into its values when it is
// declared and encoded, at some kilobytes each, so a wider one could only
// end in exhausted memory. A range of this size already takes minutes and
// gigabytes.
constexpr int COMPILE_MAX_RANGE_VALUES = 1 << 22;

// An integer expression equal to the value of the word `expr` of type
// `word_type` (sums of its bits), NULL for a type that is not a word.
// Unsigned words up to 31 bits, signed words up to 32 bits.
node_ptr compile_flatten_rewrite_word_toint_cast(TarvoEnv_ptr env, node_ptr expr, SymbType_ptr word_type);
