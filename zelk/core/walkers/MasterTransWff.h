// Formula translation before the validation checks: a master walker that
// walks a formula bottom-up and lets translation walkers rewrite
// sub-expressions. A walker answers a sub-expression with a translation
// map: the rewriting, auxiliary variables to declare, a local constraint
// that must hold where the rewriting is used, and global constraints that
// must hold at every step.
//
// The translator declares the auxiliary variables, attaches each local
// constraint to the nearest enclosing boolean expression, and turns the
// global constraints into TRANS constraints of a module (hierarchy mode) or
// into premises G(c) of the translated formula (symbol-table mode). It
// follows defines into their bodies and caches every translated
// sub-expression by its flattened normal form. With no walker registered a
// formula comes back unchanged.
#pragma once

#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/Object.h"

struct Set_TAG;
typedef struct Set_TAG* Set_t;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
#include "tarvo/core/utils/st.h"
typedef st_table* hash_ptr;

/* Translation maps */
typedef struct TransWffMap_TAG* TransWffMap_ptr;
struct TransWffMap_TAG : Object_TAG {
  Set_t new_symbols;         // VAR, FROZENVAR or IVAR nodes over (name, type)
  node_ptr rewriting;        // replaces the translated expression
  Set_t global_constraints;  // hold at every step
  node_ptr local_constraint; // holds where the rewriting is used
};

TransWffMap_ptr TransWffMap_create(void);
// Releases the two sets (not the expressions in them).
void TransWffMap_destroy(TransWffMap_ptr self);
node_ptr TransWffMap_get_rewriting(const TransWffMap_ptr self);
void TransWffMap_set_rewriting(TransWffMap_ptr self, node_ptr rewriting);
node_ptr TransWffMap_get_local_constraint(const TransWffMap_ptr self);
void TransWffMap_set_local_constraint(TransWffMap_ptr self, node_ptr constraint);
Set_t TransWffMap_get_global_constraints(const TransWffMap_ptr self);
void TransWffMap_add_global_constraint(TransWffMap_ptr self, node_ptr constraint);
Set_t TransWffMap_get_new_symbols(const TransWffMap_ptr self);
void TransWffMap_add_new_symbol(TransWffMap_ptr self, node_ptr declaration);

/* Translation walkers */
typedef struct TransWffBase_TAG* TransWffBase_ptr;
typedef TransWffMap_ptr (*TransWffComputeMap)(TransWffBase_ptr self, node_ptr expr);
typedef void (*TransWffPrint)(TransWffBase_ptr self);
struct TransWffBase_TAG : NodeWalker_TAG {
  // A new map for the expression, or none when it is left unchanged.
  TransWffComputeMap compute_trans_wff_map;
  TransWffPrint print;
};

// The base operations stop the program: every concrete walker replaces them.
void trans_wff_base_init(TransWffBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                         bool handle_null);
void trans_wff_base_deinit(TransWffBase_ptr self);
TransWffMap_ptr TransWffBase_compute_trans_wff_map(TransWffBase_ptr self, node_ptr expr);
void TransWffBase_destroy(TransWffBase_ptr self);

/* The translator */
typedef struct MasterTransWff_TAG* MasterTransWff_ptr;
struct MasterTransWff_TAG : MasterNodeWalker_TAG {
  HrcNode_ptr hrc;
  hash_ptr cache;            // flattened normal form -> translation
  Set_t local_constraints;   // not yet attached
  Set_t global_constraints;  // symbol-table mode: pending, each wrapped in G
  Set_t declared;            // auxiliary variables declared so far
  bool hrc_mode;
  SymbTable_ptr st;
  int depth;                 // log indentation
};

// In hierarchy mode the symbol table is the module's own.
MasterTransWff_ptr MasterTransWff_create(TarvoEnv_ptr env, HrcNode_ptr hrc, SymbTable_ptr st, bool hrc_mode);
void MasterTransWff_destroy(MasterTransWff_ptr self);
node_ptr MasterTransWff_translate(MasterTransWff_ptr self, node_ptr formula);
HrcNode_ptr MasterTransWff_get_hrc(const MasterTransWff_ptr self);
SymbTable_ptr MasterTransWff_get_symb_table(const MasterTransWff_ptr self);
Set_t MasterTransWff_get_new_symbols(const MasterTransWff_ptr self);
