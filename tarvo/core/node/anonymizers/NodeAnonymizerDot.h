// Anonymizers by identifier shape: NodeAnonymizerDot renames whole dotted
// names (ATOM and DOT are identifiers), NodeAnonymizerAtom renames every
// plain name (only ATOM is an identifier, so a.c becomes x1.x2).
#pragma once

#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"

typedef struct NodeAnonymizerDot_TAG* NodeAnonymizerDot_ptr;
typedef struct NodeAnonymizerAtom_TAG* NodeAnonymizerAtom_ptr;

struct NodeAnonymizerDot_TAG : NodeAnonymizerBase_TAG {};
struct NodeAnonymizerAtom_TAG : NodeAnonymizerBase_TAG {};

#define NODE_ANONYMIZER_DOT(x) ((NodeAnonymizerDot_ptr)(x))
#define NODE_ANONYMIZER_ATOM(x) ((NodeAnonymizerAtom_ptr)(x))

// prefix NULL means "x".
NodeAnonymizerDot_ptr NodeAnonymizerDot_create(TarvoEnv_ptr env, const char* prefix,
                                               size_t memoization_size);
void NodeAnonymizerDot_destroy(NodeAnonymizerDot_ptr self);
NodeAnonymizerAtom_ptr NodeAnonymizerAtom_create(TarvoEnv_ptr env, const char* prefix,
                                                 size_t memoization_size);
void NodeAnonymizerAtom_destroy(NodeAnonymizerAtom_ptr self);

void node_anonymizer_dot_init(NodeAnonymizerDot_ptr self, TarvoEnv_ptr env, const char* prefix,
                              size_t memoization_size);
void node_anonymizer_dot_deinit(NodeAnonymizerDot_ptr self);
void node_anonymizer_atom_init(NodeAnonymizerAtom_ptr self, TarvoEnv_ptr env, const char* prefix,
                               size_t memoization_size);
void node_anonymizer_atom_deinit(NodeAnonymizerAtom_ptr self);
