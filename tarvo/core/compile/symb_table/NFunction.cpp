// Function signatures.
#include "tarvo/core/compile/symb_table/NFunction.h"

#include "tarvo/core/utils/NodeList.h"

namespace {

// The argument whose type decides how the function is encoded: a word
// argument wins; after a word, a boolean unless a number was seen; without
// a word, the last infinite-precision or integer-enumeration argument, or a
// boolean while no number was seen.
SymbType_ptr choose_main_type(int n, SymbType_ptr* args) {
  int choice = -1;
  bool word_seen = false;
  bool number_seen = false;
  for (int i = 0; i < n; ++i) {
    SymbType_ptr t = args[i];
    if (SymbType_is_word(t)) {
      word_seen = true;
      choice = i;
    } else if (word_seen) {
      if (SymbType_is_boolean(t) && !number_seen) choice = i;
    } else if (SymbType_is_infinite_precision(t) || SymbType_is_pure_int_enum(t)) {
      number_seen = true;
      choice = i;
    } else if (SymbType_is_boolean(t) && !number_seen) {
      choice = i;
    }
  }
  return choice < 0 ? nullptr : SymbType_copy(args[choice]);
}

NFunction_ptr make(int n, SymbType_ptr* args, SymbType_ptr ret, bool uninterpreted, node_ptr body) {
  auto* self = new NFunction_TAG();
  self->args = NodeList_create();
  for (int i = 0; i < n; ++i) NodeList_append(self->args, SymbType_copy(args[i]));
  self->return_type = SymbType_copy(ret);
  self->uninterpreted = uninterpreted;
  self->body = body;
  self->main_type = choose_main_type(n, args);
  return self;
}

}  // namespace

NFunction_ptr NFunction_create_uninterpreted(int args_num, SymbType_ptr* args, SymbType_ptr return_type) {
  return make(args_num, args, return_type, true, nullptr);
}

NFunction_ptr NFunction_create_interpreted(int args_num, SymbType_ptr* args, SymbType_ptr return_type,
                                           node_ptr body) {
  return make(args_num, args, return_type, false, body);
}

NFunction_ptr NFunction_copy(const NFunction_ptr self) {
  const int n = NodeList_get_length(self->args);
  SymbType_ptr* args = new SymbType_ptr[n > 0 ? n : 1];
  int i = 0;
  NODE_LIST_FOREACH(self->args, it) args[i++] = (SymbType_ptr)NodeList_get_elem_at(self->args, it);
  NFunction_ptr copy = NFunction_create_uninterpreted(n, args, self->return_type);
  delete[] args;
  return copy;
}

void NFunction_destroy(NFunction_ptr self) {
  if (self == nullptr) return;
  NODE_LIST_FOREACH(self->args, it) SymbType_destroy((SymbType_ptr)NodeList_get_elem_at(self->args, it));
  NodeList_destroy(self->args);
  SymbType_destroy(self->return_type);
  if (self->main_type != nullptr) SymbType_destroy(self->main_type);
  delete self;
}

int NFunction_get_args_number(const NFunction_ptr self) { return NodeList_get_length(self->args); }
NodeList_ptr NFunction_get_args(const NFunction_ptr self) { return self->args; }
SymbType_ptr NFunction_get_return_type(const NFunction_ptr self) { return self->return_type; }
SymbType_ptr NFunction_get_main_type(const NFunction_ptr self) { return self->main_type; }
bool NFunction_is_uninterpreted(const NFunction_ptr self) { return self->uninterpreted; }
node_ptr NFunction_get_body(const NFunction_ptr self) { return self->body; }

bool NFunction_equals(const NFunction_ptr a, const NFunction_ptr b) {
  if (NodeList_get_length(a->args) != NodeList_get_length(b->args)) return false;
  if (!SymbType_equals(a->return_type, b->return_type)) return false;
  ListIter_ptr ia = NodeList_get_first_iter(a->args);
  ListIter_ptr ib = NodeList_get_first_iter(b->args);
  for (; !ListIter_is_end(ia); ia = ListIter_get_next(ia), ib = ListIter_get_next(ib)) {
    if (!SymbType_equals((SymbType_ptr)NodeList_get_elem_at(a->args, ia),
                         (SymbType_ptr)NodeList_get_elem_at(b->args, ib))) {
      return false;
    }
  }
  return true;
}
