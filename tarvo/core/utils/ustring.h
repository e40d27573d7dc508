// Interned strings: equal texts map to one string record, so strings are
// compared and hashed by pointer. Records are carved from blocks and live
// until their manager is destroyed.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct UStringMgr_TAG* UStringMgr_ptr;
typedef struct string_* string_ptr;

UStringMgr_ptr UStringMgr_create(void);
void UStringMgr_destroy(UStringMgr_ptr self);
// The record of `text`, interning a copy when it is new (text must not be NULL).
string_ptr UStringMgr_find_string(UStringMgr_ptr self, const char* text);
// Interns `text` with every inner unescaped double quote backslash-escaped.
string_ptr UStringMgr_escape_string_for_atom(UStringMgr_ptr self, const char* text);
char* UStringMgr_get_string_text(string_ptr str);
// Number of strings interned so far.
long UStringMgr_get_string_count(UStringMgr_ptr self);

// The environment's string manager, under "+#_ustring_manager".
void init_string(TarvoEnv_ptr env);
void quit_string(TarvoEnv_ptr env);
