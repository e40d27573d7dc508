// The whole architecture as a network of the hybrid model language, for
// system implementations in hybrid time. Every leaf becomes processes of
// the network: the processes of its model (the model's main module merged
// into the system's main under the leaf's instance name; every model is
// one of the hybrid language, whatever its file is called), or
// one process of its component module when no model implements it. The
// composite levels are flattened into the system's main: their ports and
// definitions become defines (or variables where nothing drives them) under
// their instance paths, their connections defines of the driven inputs (a
// port array one define per element), their behaviours, constraints and
// temporal connections variables and constraints of main (a tableau).
// main declares no continuous variable and no fairness condition:
// continuous symbols that nothing drives are variables of one extra
// process, shown in main through defines (a port array of continuous
// elements one variable per element), and the fairness conditions of
// main's tableaux and behaviours are justice constraints of that process
// (a compassion pair through a monitor of main and a justice condition).
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
struct st_table;
typedef st_table* hash_ptr;

// Whether the architecture is written in the hybrid language: some
// component reads hybrid time (continuous ports, derivatives, event
// clocks), or some leaf is implemented by a hybrid-language model with
// continuous variables. Otherwise a system implementation in hybrid time is
// the architecture's hierarchy, its leaves' models modules of it.
bool Zelk2HrcHybrid_is_hybrid_architecture(ZelkSpec_ptr spec, hash_ptr impl_files);

// The main module of the network, with the processes as its children
// (hybrid hierarchy nodes; the caller owns the tree). `impl_files` maps leaf
// names to model files; an entry is taken out once its file is read. With
// `norm_guarantees` each contract adds its normalised guarantee as a named
// HRELTL property. Any failure (a model that cannot be read or does not
// match its component, a construct the network cannot express) ends
// through the error manager after its message.
HrcNode_ptr Zelk2HrcHybrid_build(ZelkSpec_ptr spec, hash_ptr impl_files, bool norm_guarantees);
