// The door through which fault trees leave the safety layer: FT+ tables and
// XML, optionally after computing the exact probability of every node (the
// tree becomes an ADD over one variable per basic event and its latent
// variant, evaluated by Shannon expansion in GMP rationals), and optionally
// the top event's probability as a symbolic function written for
// MATLAB/Octave and Python.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct FaultTree_TAG* FaultTree_ptr;
struct VeltrumTaskInfo;
typedef struct SaProbMgr_TAG* SaProbMgr_ptr;
typedef struct SaSymbolicProb_TAG* SaSymbolicProb_ptr;
struct node;
typedef struct node* node_ptr;

// Writes the tree (tables unless an XML file name is given, then the XML
// to that file or to prefix + "ft.xml"); with `compute`, probabilities from
// the task record first. 0, or -1 when a file could not be written (after
// its message).
int Sa_print_ft(TarvoEnv_ptr env, VeltrumTaskInfo* task, FaultTree_ptr tree, void* unused, const char* prefix,
                bool compute, bool top_only, bool symbolic, const char* xml_file);
// "\nProbability = %.<N>e\n" with N = sa_print_probability_digits.
int Sa_print_ft_probability(TarvoEnv_ptr env, double probability);

node_ptr sa_prob_mgr_add_to_probability(SaProbMgr_ptr mgr, FaultTree_ptr node, bool symbolic);
node_ptr sa_prob_mgr_get_symbol(VeltrumTaskInfo* task, const char* event_name, bool latent);
void sa_print_ft_other_formats(SaSymbolicProb_ptr record, const char* prefix);
// Language 0 is MATLAB/Octave, 1 is Python.
void sa_prob_dump_ft_symbolic_probability(SaSymbolicProb_ptr record, int language, void* file);
