// Context paths: the canonical, shared form of a name read inside a context.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// The shared, normalized identifier of `name` read inside `context` (a
// context identifier or NULL): an ATOM or NUMBER n becomes DOT(context, n);
// DOT(NULL, r) becomes DOT(context, r); DOT(l, r) becomes
// DOT(concat(context, l), r); any other T(l, r) becomes T(concat(context, l),
// r) (BIT keeps its right child as it is); NULL gives the context.
node_ptr CompileFlatten_concat_contexts(TarvoEnv_ptr env, node_ptr context, node_ptr name);
