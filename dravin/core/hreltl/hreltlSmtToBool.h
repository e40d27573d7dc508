// LTL over infinite-precision variables turned into LTL over booleans by
// predicate abstraction: every relation whose operands are not boolean
// becomes a fresh boolean variable, and one added property states that in
// every state the values of these variables are jointly realisable by the
// predicates they stand for. That constraint is computed exactly by
// enumerating, with the SMT solver, the models of each group of predicates
// sharing variables. The abstraction is sound: the abstract problem has at
// least the runs of the concrete one, so an abstract "no run" is a concrete
// one (and exact when no predicate relates two time steps).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
struct st_table;
typedef st_table* hash_ptr;

// The map between predicates and their variables. While no expression is
// being abstracted, the layer is committed to the encoder, its BDD encoding
// and its boolean encoding.
struct TruxLtlSat_translator {
  TruxEnc_ptr enc;
  hash_ptr pred2var;
  hash_ptr var2pred;
  SymbLayer_ptr layer;
  NodeList_ptr order;  // the variables in the order they were made
};
typedef TruxLtlSat_translator* TruxLtlSat_translator_ptr;

TruxLtlSat_translator_ptr TruxLtlSat_translator_create(TruxEnc_ptr enc, SymbLayer_ptr layer);
// Frees the maps and the record, not the layer.
void TruxLtlSat_translator_destroy(TruxLtlSat_translator_ptr self);
// The predicate's variable, made and declared (boolean state variable of the
// layer) on first use: DOT(null, "\"__<printed predicate>__\""), or a fresh
// name from it when that one is taken.
node_ptr TruxLtlSat_translator_get_var(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self, node_ptr pred);
hash_ptr TruxLtlSat_translator_get_var_pred(TruxLtlSat_translator_ptr self);
node_ptr TruxLtlSat_translator_get_pred(TruxLtlSat_translator_ptr self, node_ptr var);
SymbLayer_ptr TruxLtlSat_translator_get_layer(TruxLtlSat_translator_ptr self);
// The abstraction of a flat expression (null for null); `problem` is
// accepted for its types, which the environment's symbol table answers.
node_ptr TruxLtlSat_translator_smt_to_bool(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self, node_ptr expr,
                                           HrcNode_ptr problem);
// G(realisable combinations of the predicate variables), under the optional
// extra constraint; TRUE without predicates.
node_ptr TruxLtlSat_translator_get_allsat_expression(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self,
                                                     node_ptr extra);

// A new problem over booleans equivalent (up to the abstraction) to the
// given one, which is destroyed. Its LTL properties are the abstracted
// properties, the constraints as formulas (INIT e, INVAR G e, TRANS G e,
// JUSTICE G F e) and the realisability property.
HrcNode_ptr Hreltl_Sat_translate_ltl_smt_to_bool_ltl(HrcNode_ptr problem);

// The abstracted formula conjoined with its realisability property; the
// layer is removed from the encodings and the symbol table afterwards.
node_ptr TruxLtlSat_get_ltl_no_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr formula, SymbLayer_ptr layer);
