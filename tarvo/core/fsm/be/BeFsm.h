// The machine that bounded model checking unrolls: initial condition,
// invariant and transition relation of a booleanised model as boolean
// expressions over a BE encoding, with the propositional justice
// constraints. The expressions belong to the encoding's manager; the
// fairness list is shared by copies.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;

typedef struct BeFsm_TAG* BeFsm_ptr;

BeFsm_ptr BeFsm_create(BeEnc_ptr be_enc, be_ptr init, be_ptr invar, be_ptr trans, node_ptr list_of_be_fairness);
BeFsm_ptr BeFsm_create_from_sexp_fsm(BeEnc_ptr be_enc, const BoolSexpFsm_ptr bfsm);
// Frees the record only (not the expressions, not the list).
void BeFsm_destroy(BeFsm_ptr self);
BeFsm_ptr BeFsm_copy(BeFsm_ptr self);
BeEnc_ptr BeFsm_get_be_encoding(const BeFsm_ptr self);
be_ptr BeFsm_get_init(const BeFsm_ptr self);
be_ptr BeFsm_get_invar(const BeFsm_ptr self);
be_ptr BeFsm_get_trans(const BeFsm_ptr self);
node_ptr BeFsm_get_fairness_list(const BeFsm_ptr self);
void BeFsm_apply_synchronous_product(BeFsm_ptr self, BeFsm_ptr other);
