// Small services of the compile package used across the system.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct string_* string_ptr;

// The shared ATOM of a text, escaped for atoms.
node_ptr sym_intern(TarvoEnv_ptr env, const char* text);
// The shared ATOM over an interned string.
node_ptr sym_intern_from_ustring(TarvoEnv_ptr env, string_ptr text);
