// Signature of a declared function: argument types, return type, whether it
// is uninterpreted, and the body of an interpreted one. Every type in it is
// a copy owned by the record; the body is not owned.
//
// The main type is one argument type chosen at creation: the SMT encoding
// of function applications decides by it whether boolean arguments become
// words or integers.
#pragma once

#include "tarvo/core/compile/symb_table/SymbType.h"

typedef struct NodeList_TAG* NodeList_ptr;

struct NFunction_TAG {
  NodeList_ptr args;         // SymbType_ptr, in argument order
  SymbType_ptr return_type;
  bool uninterpreted;
  node_ptr body;             // interpreted functions only
  SymbType_ptr main_type;    // NULL when no argument was chosen
};

NFunction_ptr NFunction_create_uninterpreted(int args_num, SymbType_ptr* args, SymbType_ptr return_type);
NFunction_ptr NFunction_create_interpreted(int args_num, SymbType_ptr* args, SymbType_ptr return_type,
                                           node_ptr body);
// An uninterpreted copy (the body of an interpreted function is dropped).
NFunction_ptr NFunction_copy(const NFunction_ptr self);
void NFunction_destroy(NFunction_ptr self);

int NFunction_get_args_number(const NFunction_ptr self);
NodeList_ptr NFunction_get_args(const NFunction_ptr self);
SymbType_ptr NFunction_get_return_type(const NFunction_ptr self);
SymbType_ptr NFunction_get_main_type(const NFunction_ptr self);
bool NFunction_is_uninterpreted(const NFunction_ptr self);
node_ptr NFunction_get_body(const NFunction_ptr self);
// Same count, equal return type, equal argument types pairwise.
bool NFunction_equals(const NFunction_ptr a, const NFunction_ptr b);
