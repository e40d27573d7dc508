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

// Network step: the flattener flattens the hierarchy into an asynchronous
// network (discrete or hybrid processes by the semantics). The network
// outlives the compiler.
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
void DravinCompiler_create_network(DravinCompiler_ptr self);
DravinNetwork_ptr DravinCompiler_get_network(const DravinCompiler_ptr self);
// A new list of the property entries the network step collected.
typedef struct Olist_TAG* Olist_ptr;
Olist_ptr DravinCompiler_get_prop_list(const DravinCompiler_ptr self);
// Adds every collected property to the hybrid property database; a property
// name given twice or an entry the database refuses aborts with a message.
void DravinCompiler_fill_prop_db(DravinCompiler_ptr self);

// Compiles the stored parse tree ("DRAVIN_PARSE_TREE") in the given
// semantics, reading and setting the steps done in `status`: hierarchy, symbols, type check, network, property database.
// On success the network is stored under "env_dravin_model", its kind (1
// hybrid, 2 discrete) under "env_dravin_model_type", and bit 2 or 4 of the
// status word is set; 0. Without a read model, after a previous success, or
// when a step fails: 1 (with a message).
typedef struct DravinCompileStruct_TAG* DravinCompileStruct_ptr;
int DravinCompileModel(TarvoEnv_ptr env, DravinCompileStruct_ptr status, bool discrete);
DravinNetwork_ptr DravinGetModel(TarvoEnv_ptr env);
int DravinGetModelType(TarvoEnv_ptr env);
// Removes and destroys the stored network and its kind.
void DravinCompile_free_model(TarvoEnv_ptr env);
// The compile package: a fresh status word under "env_dravin_compile_struct"
// and the hybrid type checker, flattener and dependency walkers; the quit
// frees the stored model, the status word and the parse tree.
void DravinCompile_init(TarvoEnv_ptr env);
void DravinCompile_quit(TarvoEnv_ptr env);

#define DRAVIN_ENV_MODEL "env_dravin_model"
#define DRAVIN_ENV_MODEL_TYPE "env_dravin_model_type"
