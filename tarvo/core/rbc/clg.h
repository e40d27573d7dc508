// Clause graphs: a CNF kept as a tree of conjunctions and disjunctions over
// literals, with the number of clauses it expands to, so a converter can see
// the cost of distributing a disjunction before paying it. A NULL graph is
// neutral for both operations.
//
// Vertices come from one process-wide arena and are released all at once by
// Clg_Free, whatever graph it is given; so at most one conversion may build
// graphs at a time.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct Clg_Vertex_TAG* clause_graph;

// Extraction kinds; both give the same clauses.
enum { CLG_EXTRACT_ARRAY = 20, CLG_EXTRACT_LIST = 22 };

typedef void (*Clg_Commit)(void* data, int* clause, int len);

clause_graph Clg_Lit(int literal);
clause_graph Clg_Conj(clause_graph left, clause_graph right);
clause_graph Clg_Disj(clause_graph left, clause_graph right);
// Clauses the graph expands to (0 for NULL); saturates at INT_MAX.
int Clg_Size(clause_graph graph);
// Releases every graph vertex made so far.
void Clg_Free(clause_graph graph);
// Calls commit once per clause of the graph, its literals in the order they
// were met; repeated literals appear once and clauses holding a literal and
// its negation are dropped. Errors go through the environment's error manager.
void Clg_Extract(TarvoEnv_ptr env, clause_graph graph, int type, Clg_Commit commit, void* data);
