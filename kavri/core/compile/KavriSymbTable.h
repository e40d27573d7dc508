// The symbol table of the extended model language and the compile package
// of the extended engines.
//
// A KavriSymbTable is a SymbTable whose own type checker carries the
// extended checker and type-in-expression walkers in place of the core
// ones; every table made for a model of the extended language (ported,
// translated, abstracted models) should be one. It has no state of its
// own and is destroyed as any symbol table.
#pragma once

#include "tarvo/core/compile/symb_table/SymbTable.h"

typedef SymbTable_ptr KavriSymbTable_ptr;

KavriSymbTable_ptr KavriSymbTable_create(TarvoEnv_ptr env);
void KavriSymbTable_destroy(KavriSymbTable_ptr self);
// For subclasses, on storage from symb_table_alloc: the base initialiser,
// then the extended walkers in the table's own type checker. The
// deinitialiser is the base one; destruction through the object system
// (SymbTable_destroy) already runs it.
void kavri_symb_table_init(KavriSymbTable_ptr self, TarvoEnv_ptr env);
void kavri_symb_table_deinit(KavriSymbTable_ptr self);

// Installs the extended type checking, dependency, flattening, predicate
// normalising and predicate extracting walkers in the environment, whose
// core compile packages must be running.
void KavriCompilePkg_init(TarvoEnv_ptr env);
void KavriCompilePkg_quit(TarvoEnv_ptr env);
