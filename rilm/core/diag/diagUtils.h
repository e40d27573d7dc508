// Names of the twin plant: the user's model runs twice, as the instances
// twin_L and twin_R of one module, so every symbol of the twin plant is a
// dot name whose first component is a twin tag. Building dot names from
// text, well-formedness of atoms and dot names, attaching, finding and
// removing tags, twin equality, and the line utilities of the
// diagnosability files. Stateless; nodes are shared (hash-consed).
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

#define DIAG_TWIN_L "twin_L"
#define DIAG_TWIN_R "twin_R"

bool atom_name_is_valid(node_ptr n);
bool is_twin_tag(node_ptr n);
bool dot_name_is_valid(node_ptr n);
// The dot name of a text such as "twin_L.a.b"; none (after a message on the
// error stream) when the result is malformed, none without a message for a
// text over 65,536 characters.
node_ptr build_dot_name_from_string(TarvoEnv_ptr env, const char* text);
node_ptr attach_twin_tag(NodeMgr_ptr nodes, node_ptr name, node_ptr tag);
node_ptr get_twin_tag(node_ptr name);
node_ptr strip_twin_tag(NodeMgr_ptr nodes, node_ptr name);
bool names_are_twins(TarvoEnv_ptr env, node_ptr a, node_ptr b, bool ignore_tags);
bool symbols_are_twins(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr a, node_ptr b);
bool assign_ids_are_equal(TarvoEnv_ptr env, node_ptr a, node_ptr b);
// The text without leading and trailing white space (cut in place).
char* trim(char* text);
// Cuts the text at its first "--".
void strip_comments(char* text);
void print_node_type(FILE* out, node_ptr n);
void print_type_structure(TarvoEnv_ptr env, node_ptr n, int indent);
// The twin tag atoms of the environment.
node_ptr diag_twin_tag(TarvoEnv_ptr env, bool left);
