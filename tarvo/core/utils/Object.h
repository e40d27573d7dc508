// Root of the procedural class trees. A class record begins with its parent's
// whole record, so an object pointer is a valid pointer to every ancestor.
// Virtual operations are function-pointer fields; a subclass overrides one
// by storing another pointer into the inherited slot in its init.
//
// Life cycle of a class C with parent P:
//   C_create   = MMalloc + c_init          c_init     = p_init, own fields, slots
//   C_destroy  = Object_destroy(o, NULL)   c_deinit   = release own fields, p_deinit
//   c_finalize = c_deinit + free           c_copy     = MMalloc + c_copy_aux
//   c_copy_aux = p_copy_aux + own fields
#pragma once

typedef struct Object_TAG* Object_ptr;

typedef bool (*Object_PreFinalizer)(Object_ptr self, void* arg);
typedef void (*Object_FinalizeMethod)(Object_ptr self, void* arg);
typedef Object_ptr (*Object_CopyMethod)(const Object_ptr self);

struct Object_TAG {
  Object_PreFinalizer pre_finalize;  // may refuse destruction (answers false)
  Object_FinalizeMethod finalize;
  Object_CopyMethod copy;
};

#define OBJECT(x) ((Object_ptr)(x))

// Destroys through the slots; a pre-finalizer answering false keeps the object.
void Object_destroy(Object_ptr self, void* arg);
Object_ptr Object_copy(const Object_ptr self);

void object_init(Object_ptr self);
void object_deinit(Object_ptr self);
void object_copy_aux(const Object_ptr self, Object_ptr copy);
// Defaults of Object: both report an impossible case (exit 4) because a
// class must override them to be finalized or copied.
[[noreturn]] void object_finalize(Object_ptr self, void* arg);
[[noreturn]] Object_ptr object_copy(const Object_ptr self);
