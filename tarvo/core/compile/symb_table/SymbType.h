// Types of declared symbols and of expressions: a kind tag and a
// kind-specific body (enumeration values, word width, array bounds and
// element type, function signature).
//
// Two populations coexist. Non-shared types belong to whoever made them (a
// declaration hands its type over to the symbol table). Memory-shared types
// exist once per distinct type and environment (the registry getters
// SymbTablePkg_*_type of symb_table.h), so shared types are equal exactly
// when their pointers are; SymbType_destroy never frees them.
//
// Body layout by kind:
//   enumeration    fresh node whose type field is the SymbTypeEnumKind and
//                  whose left child is the value list (not owned)
//   function       the NFunction (owned)
//   words          NUMBER node, left = width; its line = declaration line
//   word array     fresh CONS(NUMBER address width, element type); a
//                  non-shared one owns the cell and the element type
//   array          fresh CONS(element type, fresh CONS(lower, upper)),
//                  bounds stored as integers; owns the element type
//   integer array  fresh CONS(element type, NULL); a non-shared one owns
//                  the cell and the element type
// (A shared word array or integer array has the registry's hash-consed key
// as its body, over a shared element type.)
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

typedef struct SymbType_TAG* SymbType_ptr;
typedef struct NFunction_TAG* NFunction_ptr;

enum SymbTypeTag {
  SYMB_TYPE_NONE = 0,
  SYMB_TYPE_STATEMENT = 1,
  SYMB_TYPE_BOOLEAN = 2,
  SYMB_TYPE_ENUM = 3,
  SYMB_TYPE_INTEGER = 4,
  SYMB_TYPE_REAL = 5,
  SYMB_TYPE_NFUNCTION = 6,
  SYMB_TYPE_CONTINUOUS = 7,
  SYMB_TYPE_CLOCK = 8,
  SYMB_TYPE_SIGNED_WORD = 9,
  SYMB_TYPE_UNSIGNED_WORD = 10,
  SYMB_TYPE_WORDARRAY = 11,
  SYMB_TYPE_ARRAY = 12,
  SYMB_TYPE_SET_BOOL = 13,
  SYMB_TYPE_SET_INT = 14,
  SYMB_TYPE_SET_REAL = 15,
  SYMB_TYPE_SET_SYMB = 16,
  SYMB_TYPE_SET_INT_SYMB = 17,
  SYMB_TYPE_INTARRAY = 18,
  SYMB_TYPE_ERROR = 19,
};
typedef int SymbTypeKind;

// The values an enumeration holds.
enum SymbTypeEnumKind {
  ENUM_TYPE_PURE_INT = 0,
  ENUM_TYPE_PURE_SYMBOLIC = 1,
  ENUM_TYPE_INT_SYMBOLIC = 2,
};

struct SymbType_TAG : EnvObject_TAG {
  int tag;             // a SymbTypeTag
  node_ptr body;       // see the layout above
  bool memory_shared;  // shared instances are never freed by SymbType_destroy
};

#define SYMB_TYPE(x) ((SymbType_ptr)(x))

// A new non-shared type. For an enumeration `body` is the value list (the
// type wraps it and computes its kind); other bodies are stored as given.
SymbType_ptr SymbType_create(TarvoEnv_ptr env, int tag, node_ptr body);
// A non-shared array over `subtype` (owned from now on), lower..upper.
SymbType_ptr SymbType_create_array(SymbType_ptr subtype, int lower, int upper);
// A function type owning `nfunction`.
SymbType_ptr SymbType_create_nfunction(TarvoEnv_ptr env, NFunction_ptr nfunction);
// Shared instances: only the registry makes them.
SymbType_ptr SymbType_create_memory_sharing_type(TarvoEnv_ptr env, int tag, node_ptr body);
SymbType_ptr SymbType_create_memory_sharing_array_type(SymbType_ptr subtype, int lower, int upper);
// Destroys a non-shared type and what it owns; does nothing on a shared one.
void SymbType_destroy(SymbType_ptr self);
void SymbType_destroy_memory_sharing_type(SymbType_ptr self);
// A non-shared deep copy (enumerations share the value list).
SymbType_ptr SymbType_copy(const SymbType_ptr self);

int SymbType_get_tag(const SymbType_ptr self);
bool SymbType_is_enum(const SymbType_ptr self);
bool SymbType_is_boolean(const SymbType_ptr self);
bool SymbType_is_integer(const SymbType_ptr self);
bool SymbType_is_real(const SymbType_ptr self);
bool SymbType_is_continuous(const SymbType_ptr self);
bool SymbType_is_clock(const SymbType_ptr self);
bool SymbType_is_pure_int_enum(const SymbType_ptr self);
bool SymbType_is_pure_symbolic_enum(const SymbType_ptr self);
bool SymbType_is_int_symbolic_enum(const SymbType_ptr self);
bool SymbType_is_word_1(const SymbType_ptr self);
bool SymbType_is_unsigned_word(const SymbType_ptr self);
bool SymbType_is_signed_word(const SymbType_ptr self);
bool SymbType_is_word(const SymbType_ptr self);
// Kinds 13 to 17.
bool SymbType_is_set(const SymbType_ptr self);
bool SymbType_is_function(const SymbType_ptr self);
bool SymbType_is_error(const SymbType_ptr self);
bool SymbType_is_statement(const SymbType_ptr self);
// Integer, real, continuous or clock.
bool SymbType_is_infinite_precision(const SymbType_ptr self);
bool SymbType_is_array(const SymbType_ptr self);
bool SymbType_is_wordarray(const SymbType_ptr self);
bool SymbType_is_intarray(const SymbType_ptr self);
// Boolean, enumeration or integer.
bool SymbType_is_back_comp(const SymbType_ptr self);
bool SymbType_is_single_value_enum(const SymbType_ptr self);
bool SymbType_is_memory_shared(const SymbType_ptr self);

// Accessors: the caller guarantees the kind.
int SymbType_get_word_width(const SymbType_ptr self);
int SymbType_get_word_line_number(const SymbType_ptr self);
node_ptr SymbType_get_enum_type_values(const SymbType_ptr self);
int SymbType_get_wordarray_awidth(const SymbType_ptr self);
SymbType_ptr SymbType_get_wordarray_subtype(const SymbType_ptr self);
SymbType_ptr SymbType_get_array_subtype(const SymbType_ptr self);
int SymbType_get_array_lower_bound(const SymbType_ptr self);
int SymbType_get_array_upper_bound(const SymbType_ptr self);
SymbType_ptr SymbType_get_intarray_subtype(const SymbType_ptr self);
NFunction_ptr SymbType_get_nfunction_type(const SymbType_ptr self);

// Bits needed by a boolean, enumeration or word type.
int SymbType_calculate_type_size(const SymbType_ptr self);
// A fresh cons list of the word constants 0 .. 2^width - 1, ascending.
node_ptr SymbType_generate_all_word_values(const SymbType_ptr self);

void SymbType_print(const SymbType_ptr self, MasterPrinter_ptr printer, FILE* out);
// A new string (MMalloc'ed) that the caller frees.
char* SymbType_sprint(const SymbType_ptr self, MasterPrinter_ptr printer);

// The parse-tree form of a type declaration (hash-consed nodes).
node_ptr SymbType_to_node(const SymbType_ptr self, NodeMgr_ptr nodes);
// The shared type of a type declaration node.
SymbType_ptr SymbType_from_node(TarvoEnv_ptr env, node_ptr node);

// Structural equality.
bool SymbType_equals(const SymbType_ptr a, const SymbType_ptr b);
// The shared type equal to a (non-shared) type.
SymbType_ptr SymbType_make_memory_shared(const SymbType_ptr self);

// Type algebra on shared types; NULL where no type fits.
SymbType_ptr SymbType_convert_right_to_left(SymbType_ptr left, SymbType_ptr right);
SymbType_ptr SymbType_get_greater(SymbType_ptr a, SymbType_ptr b);
SymbType_ptr SymbType_get_minimal_common(SymbType_ptr a, SymbType_ptr b);
SymbType_ptr SymbType_make_set_type(SymbType_ptr self);
SymbType_ptr SymbType_make_from_set_type(SymbType_ptr self);
