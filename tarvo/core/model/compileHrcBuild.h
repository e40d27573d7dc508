// Building a module-instance hierarchy from a parse tree, without flattening:
// a whole hierarchy for a named module of a parsed model, or the sections of
// one module body filed into an existing hierarchy node.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct st_table* hash_ptr;

// A new root for the module named `module_name` (any form of the name) of
// the parse tree `tree` (the list of top-level items), filled recursively.
// An undefined module is reported through the error manager.
HrcNode_ptr Compile_hrc_from_parse_tree(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr module_name,
                                        node_ptr tree);

// Files every section of `body` (newest first, as the grammar builds it) into
// `hrc`. `modules` maps shared module names to MODULE definitions; with no
// table, module instances are reported as undefined modules.
void Compile_fill_hrc_from_mod_body(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr body,
                                    HrcNode_ptr hrc, hash_ptr modules);
