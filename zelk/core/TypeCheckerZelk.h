// Type checker of compiled contract specifications: each component with the
// core type checker of its symbol table, plus three rules of the contract
// layer (assertions are boolean; operations are connected only to
// operations of the same signature; a connection between two plain symbols
// needs the same type and the same noncontinuous annotation). With the
// option zelk_type_checking_keep_going every failure is reported and the
// pass fails once at its end.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
struct node;
typedef struct node* node_ptr;

typedef struct TypeCheckerZelk_TAG* TypeCheckerZelk_ptr;

TypeCheckerZelk_ptr TypeCheckerZelk_create(ZelkSpec_ptr spec);
void TypeCheckerZelk_destroy(TypeCheckerZelk_ptr self);
// The full check; leaves through the error manager on failure.
void TypeCheckerZelk_check_zelk(TypeCheckerZelk_ptr self);
// The guards of parametric items, before instantiation.
void TypeCheckerZelk_check_parametrized_architecture(TypeCheckerZelk_ptr self);
void TypeCheckerZelk_check_contract(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, ZelkContract_ptr k);
void TypeCheckerZelk_check_connection(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr connection);
// Whether the precise rule applies to the two sides; *ok tells its verdict.
bool TypeCheckerZelk_try_precise_check(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr left, node_ptr right,
                                       node_ptr connection, bool* ok);
