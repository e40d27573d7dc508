// Types of declared symbols and of expressions: a kind tag and a
// kind-specific body. Word types carry their width in a NUMBER body node.
// This is the part of the type object the expression layer queries; the
// type algebra (conversions, common types, printing) lives with the type
// checker.
#pragma once

#include "tarvo/core/utils/EnvObject.h"

struct node;
typedef struct node* node_ptr;

typedef struct SymbType_TAG* SymbType_ptr;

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

struct SymbType_TAG : EnvObject_TAG {
  int tag;               // a SymbTypeTag
  node_ptr body;         // words: NUMBER node holding the width; else kind-specific or NULL
  bool memory_shared;    // shared instances are never freed by SymbType_destroy
};

#define SYMB_TYPE(x) ((SymbType_ptr)(x))

// A new type owned by the caller; `body` is taken as it is.
SymbType_ptr SymbType_create(TarvoEnv_ptr env, int tag, node_ptr body);
// Does nothing for a memory-shared type.
void SymbType_destroy(SymbType_ptr self);
// A memory-shared instance (only for the owner of a type registry).
SymbType_ptr SymbType_create_memory_shared(TarvoEnv_ptr env, int tag, node_ptr body);
void SymbType_destroy_memory_shared(SymbType_ptr self);

int SymbType_get_tag(const SymbType_ptr self);
bool SymbType_is_boolean(const SymbType_ptr self);
bool SymbType_is_integer(const SymbType_ptr self);
bool SymbType_is_enum(const SymbType_ptr self);
bool SymbType_is_infinite_precision(const SymbType_ptr self);
// Signed and unsigned words.
bool SymbType_is_word(const SymbType_ptr self);
bool SymbType_is_unsigned_word(const SymbType_ptr self);
bool SymbType_is_signed_word(const SymbType_ptr self);
// Kinds 13 to 17.
bool SymbType_is_set(const SymbType_ptr self);
bool SymbType_is_error(const SymbType_ptr self);
int SymbType_get_word_width(const SymbType_ptr self);
