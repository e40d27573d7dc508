// The value of an expression under the BDD encoding: one ADD for a scalar
// or boolean value, one ADD per bit for a word (element 0 the least
// significant bit). Every element holds one reference. Word operations build
// circuits over the bit ADDs and return new arrays; deferred errors (a zero
// divisor, an out-of-range shift or rotate amount) become FAILURE leaves in
// the result bits.
#pragma once

#include <vector>

typedef struct DDMgr_TAG* DDMgr_ptr;
struct DdkNode;
typedef DdkNode* add_handle;
typedef add_handle (*ADDPFDA)(DDMgr_ptr, add_handle);
typedef add_handle (*ADDPFDAA)(DDMgr_ptr, add_handle, add_handle);

struct AddArray_TAG {
  std::vector<add_handle> elems;
};
typedef AddArray_TAG* AddArray_ptr;

AddArray_ptr AddArray_create(int n);
AddArray_ptr AddArray_from_add(add_handle add);  // takes over the reference
AddArray_ptr AddArray_duplicate(const AddArray_ptr a);
void AddArray_destroy(DDMgr_ptr dd, AddArray_ptr a);
int AddArray_get_size(const AddArray_ptr a);
add_handle AddArray_get_add(const AddArray_ptr a);
add_handle AddArray_get_n(const AddArray_ptr a, int i);
const std::vector<add_handle>& AddArray_get_array(const AddArray_ptr a);  // the elements, in order
void AddArray_set_n(AddArray_ptr a, int i, add_handle add);  // takes over the reference
int AddArray_get_add_size(const AddArray_ptr a, DDMgr_ptr dd);
AddArray_ptr AddArray_from_word_number(DDMgr_ptr dd, void* word_number);
add_handle AddArray_make_conjunction(DDMgr_ptr dd, AddArray_ptr a);
add_handle AddArray_make_disjunction(DDMgr_ptr dd, AddArray_ptr a);

AddArray_ptr AddArray_word_apply_unary(DDMgr_ptr dd, AddArray_ptr a, ADDPFDA op);
AddArray_ptr AddArray_word_apply_binary(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b, ADDPFDAA op);
AddArray_ptr AddArray_word_plus(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_minus(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unary_minus(DDMgr_ptr dd, AddArray_ptr a);
AddArray_ptr AddArray_word_times(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_divide(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_mod(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_divide(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_mod(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_less(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_less_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_greater(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_unsigned_greater_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_less(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_less_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_greater(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_signed_greater_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
AddArray_ptr AddArray_word_not_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
// amount / width: a one-element array holding a NUMBER leaf.
AddArray_ptr AddArray_word_signed_extend(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_unsigned_extend(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_signed_resize(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr width);
AddArray_ptr AddArray_word_unsigned_resize(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr width);
AddArray_ptr AddArray_word_left_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_unsigned_right_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_signed_right_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_left_rotate(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_right_rotate(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount);
AddArray_ptr AddArray_word_ite(DDMgr_ptr dd, AddArray_ptr c, AddArray_ptr t, AddArray_ptr e);
// range: one element holding a RANGE(high NUMBER, low NUMBER) leaf.
AddArray_ptr AddArray_word_bit_selection(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr range);
AddArray_ptr AddArray_word_concatenation(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b);
