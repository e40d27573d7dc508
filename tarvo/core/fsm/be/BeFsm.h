// The machine of the SAT-based engines: initial condition, invariant,
// transition relation and justice constraints as untimed boolean
// expressions of one boolean-expression encoding. The transition relation
// relates current-state, frozen and input variables to next-state ones.
// The machine owns its justice list (the cells, not the expressions, which
// belong to the encoding's manager).
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;

// `fairness` is a cons list of untimed expressions, held as given (not
// copied, never freed by the machine).
BeFsm_ptr BeFsm_create(BeEnc_ptr be_enc, be_ptr init, be_ptr invar, be_ptr trans, node_ptr fairness);
// From a boolean expression-level machine, converting its parts.
BeFsm_ptr BeFsm_create_from_sexp_fsm(BeEnc_ptr be_enc, BoolSexpFsm_ptr bfsm);
// A copy shares the encoding, the expressions and the fairness list.
BeFsm_ptr BeFsm_copy(BeFsm_ptr self);
// Frees the record only.
void BeFsm_destroy(BeFsm_ptr self);

BeEnc_ptr BeFsm_get_be_encoding(const BeFsm_ptr self);
be_ptr BeFsm_get_init(const BeFsm_ptr self);
be_ptr BeFsm_get_invar(const BeFsm_ptr self);
be_ptr BeFsm_get_trans(const BeFsm_ptr self);
node_ptr BeFsm_get_fairness_list(const BeFsm_ptr self);
// Conjoins the parts of `other` (same encoding) to this machine.
void BeFsm_apply_synchronous_product(BeFsm_ptr self, const BeFsm_ptr other);
