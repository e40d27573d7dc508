// The boolean-expression encoding: every boolean variable of the committed
// layers gets variables of the boolean-expression manager, untimed (current
// and next for state variables) and one copy per time step for bounded
// model checking. Logical indices follow a fixed layout, S state, F frozen
// and I input variables with W = S + F + I and U = W + S:
//
//   0..S-1 current | S..S+F-1 frozen | S+F..W-1 input | W..U-1 next
//   U + tW .. U + tW + W - 1: timed block t (state, frozen, input)
//
// A two-way map P (logical to physical) / Q (physical to logical) turns a
// time shift into a uniform logical offset. Frozen variables have one copy
// shared by all times. Layers can come and go: blocks are moved and the
// space compacted, physical indices of removed variables reused first in,
// first out.
#pragma once

#include "tarvo/core/enc/base/BaseEnc.h"

typedef struct Be_Manager_TAG* Be_Manager_ptr;
typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;

#define BE_ENC(x) ((BeEnc_ptr)(x))

enum BeVarType {
  BE_VAR_TYPE_CURR = 1,
  BE_VAR_TYPE_FROZEN = 2,
  BE_VAR_TYPE_INPUT = 4,
  BE_VAR_TYPE_NEXT = 8,
  BE_VAR_TYPE_TIMED = 16,
  BE_VAR_TYPE_ALL = 31,
};

BeEnc_ptr BeEnc_create(SymbTable_ptr symb_table, BoolEnc_ptr bool_enc);
void BeEnc_destroy(BeEnc_ptr self);

int BeEnc_get_state_vars_num(const BeEnc_ptr self);
int BeEnc_get_frozen_vars_num(const BeEnc_ptr self);
int BeEnc_get_input_vars_num(const BeEnc_ptr self);
int BeEnc_get_vars_num(const BeEnc_ptr self);
int BeEnc_get_max_time(const BeEnc_ptr self);
int BeEnc_get_max_var_index(const BeEnc_ptr self);
Be_Manager_ptr BeEnc_get_be_manager(const BeEnc_ptr self);
// A number no other encoding of the process has (never 0), for memo tables
// shared by the encodings of one symbol table.
unsigned long BeEnc_get_serial(const BeEnc_ptr self);

be_ptr BeEnc_name_to_untimed(const BeEnc_ptr self, node_ptr name);
int BeEnc_name_to_index(const BeEnc_ptr self, node_ptr name);
node_ptr BeEnc_index_to_name(const BeEnc_ptr self, int index);
node_ptr BeEnc_var_to_name(const BeEnc_ptr self, be_ptr var);
be_ptr BeEnc_index_to_var(const BeEnc_ptr self, int index);
int BeEnc_var_to_index(const BeEnc_ptr self, be_ptr var);
be_ptr BeEnc_index_to_timed(BeEnc_ptr self, int index, int time);
be_ptr BeEnc_var_to_timed(BeEnc_ptr self, be_ptr var, int time);
be_ptr BeEnc_name_to_timed(BeEnc_ptr self, node_ptr name, int time);
int BeEnc_index_to_untimed_index(const BeEnc_ptr self, int index);
be_ptr BeEnc_var_to_untimed(const BeEnc_ptr self, be_ptr var);
int BeEnc_index_to_time(const BeEnc_ptr self, int index);
be_ptr BeEnc_var_curr_to_next(const BeEnc_ptr self, be_ptr var);
be_ptr BeEnc_var_next_to_curr(const BeEnc_ptr self, be_ptr var);

bool BeEnc_is_index_state_var(const BeEnc_ptr self, int index);
bool BeEnc_is_index_input_var(const BeEnc_ptr self, int index);
bool BeEnc_is_index_frozen_var(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed_frozen(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed_curr(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed_input(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed_curr_frozen_input(const BeEnc_ptr self, int index);
bool BeEnc_is_index_untimed_next(const BeEnc_ptr self, int index);

int BeEnc_get_first_untimed_var_index(const BeEnc_ptr self, int flags);
int BeEnc_get_var_index_with_offset(const BeEnc_ptr self, int index, int offset, int flags);
int BeEnc_get_next_var_index(const BeEnc_ptr self, int index, int flags);
bool BeEnc_is_var_index_valid(const BeEnc_ptr self, int index);

be_ptr BeEnc_untimed_expr_to_timed(BeEnc_ptr self, be_ptr expr, int time);
// Times per part: current, frozen, input, next; -1 .. -4 are the special
// codes (untimed next, untimed current, unchanged, not allowed).
be_ptr BeEnc_untimed_expr_to_times(BeEnc_ptr self, be_ptr expr, int curr_time, int frozen_time, int input_time,
                                   int next_time);
be_ptr BeEnc_shift_curr_to_next(BeEnc_ptr self, be_ptr expr);
be_ptr BeEnc_untimed_to_timed_and_interval(BeEnc_ptr self, be_ptr expr, int from, int to);
be_ptr BeEnc_untimed_to_timed_or_interval(BeEnc_ptr self, be_ptr expr, int from, int to);
