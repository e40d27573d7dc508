// Name resolution: a name written inside a module instance (x, sub.x,
// self.x, a[3], w[7], w[7:4], a name passed in through a parameter) and its
// context become the fully qualified name the symbol table declares, with
// its classification: variable, define, array define, variable array,
// parameter, function or constant. A name declared under no kind is
// undefined; one that matches several declarations (typically an
// enumeration constant that is also the short name of a variable of the
// context) is ambiguous.
//
// Every table owns one result record, refilled by SymbTable_resolve_symbol
// and valid until the next resolution on that table. The record owns
// nothing: names are hash-consed nodes.
#pragma once

#include <cstdio>

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct ResolveSymbol_TAG* ResolveSymbol_ptr;

ResolveSymbol_ptr ResolveSymbol_create(void);
void ResolveSymbol_destroy(ResolveSymbol_ptr self);

// Resolves `name` in `context` and returns the resolved name (NULL when the
// name cannot be resolved). Two malformed names raise user errors: a DOT
// whose prefix cannot be resolved and a BIT whose word cannot be resolved.
node_ptr ResolveSymbol_resolve(ResolveSymbol_ptr self, SymbTable_ptr table, node_ptr name, node_ptr context);
node_ptr ResolveSymbol_get_resolved_name(const ResolveSymbol_ptr self);

bool ResolveSymbol_is_undefined(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_defined(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_ambiguous(const ResolveSymbol_ptr self);
// Undefined or ambiguous.
bool ResolveSymbol_is_error(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_var(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_define(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_array_def(const ResolveSymbol_ptr self);
// A variable array.
bool ResolveSymbol_is_array(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_parameter(const ResolveSymbol_ptr self);
bool ResolveSymbol_is_function(const ResolveSymbol_ptr self);
// A constant by exactly one of its short and its qualified name.
bool ResolveSymbol_is_constant(const ResolveSymbol_ptr self);

// The message of an undefined or ambiguous result (MMalloc'ed, the caller
// frees it), else NULL.
char* ResolveSymbol_get_error_message(const ResolveSymbol_ptr self, MasterPrinter_ptr printer);
// Writes the message and a newline.
void ResolveSymbol_print_error_message(const ResolveSymbol_ptr self, MasterPrinter_ptr printer, FILE* out);
// Raises the message as a user error (unwinds to the recovery point).
[[noreturn]] void ResolveSymbol_throw_error(const ResolveSymbol_ptr self, TarvoEnv_ptr env);
