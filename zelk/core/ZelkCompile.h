// Compilation of a contract-language parse tree into a ZelkSpec.
//
// Two phases. The first fills the components from the tree and checks the
// parametric declarations and the time model; the second (after the
// parametric items are instantiated) checks the component tree,
// declarations, connections, events and types, enters the contract
// properties and normalizes the specification. Every error has been
// printed when a compilation returns null; the spec is then destroyed.
//
//   empty spec --phase 1--> partially compiled --instantiate--> --phase 2--> compiled
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
struct node;
typedef struct node* node_ptr;

// The full compilation: the spec (created empty by the caller), or null
// after an error (the spec is destroyed then).
ZelkSpec_ptr ZelkCompile_compile(ZelkSpec_ptr spec, node_ptr tree);
// The full compilation with values for the architectural parameters: the
// CONS list of parameter assignments the reader builds.
ZelkSpec_ptr ZelkCompile_compile_with_assignments(ZelkSpec_ptr spec, node_ptr tree, node_ptr assignments);
// The first phase only: parametric items stay uninstantiated.
ZelkSpec_ptr ZelkCompile_compile_partial(ZelkSpec_ptr spec, node_ptr tree);
// The second phase on a partially compiled and instantiated spec: the spec
// or null (destroyed).
ZelkSpec_ptr ZelkCompile_complete_compilation(ZelkSpec_ptr spec);
// Declares one symbol of a component and records the spec's type facts
// (continuous and clock variables, noncontinuous annotations, enumeration
// constants).
void ZelkSpec_declare_symbol(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr declaration);
