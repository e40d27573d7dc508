// The hybrid compiler: turns the parse tree of a hybrid model into a
// hierarchy of DravinHrcNodes rooted at the module "main". The compiler owns
// its hierarchy and destroys it (with every descendant) when it goes; callers
// that keep the hierarchy take a recursive copy first. Errors abort through
// the error manager to the caller's recovery point.
//   create -> construct_hierarchy -> populate_symbol_table -> type_check
//     ... -> destroy
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
typedef struct DravinCompiler_TAG* DravinCompiler_ptr;

// `tree`: the list of top-level items of a parsed model (last written first).
DravinCompiler_ptr DravinCompiler_create(TarvoEnv_ptr env, bool discrete, node_ptr tree);
// A compiler that owns an existing hierarchy (construction is then skipped).
DravinCompiler_ptr DravinCompiler_create_from_hierarchy(TarvoEnv_ptr env, bool discrete, DravinHrcNode_ptr root);
void DravinCompiler_destroy(DravinCompiler_ptr self);

void DravinCompiler_construct_hierarchy(DravinCompiler_ptr self);
DravinHrcNode_ptr DravinCompiler_get_hrc_node(const DravinCompiler_ptr self);
// Declares the model's symbols in the environment's symbol table: layers
// "model" and "dravin_reserved_symbols_layer" (class "Model Class"), in
// hybrid semantics each process's time (real state) and delta (real input)
// variables and the time-event constant, the stutter-event constant, then
// every symbol of the hierarchy.
void DravinCompiler_populate_symbol_table(DravinCompiler_ptr self);
// True when the model is well typed; placement, semantics and shape errors
// abort through the error manager with their message.
bool DravinCompiler_type_check(DravinCompiler_ptr self);
bool DravinCompiler_is_discrete(const DravinCompiler_ptr self);
