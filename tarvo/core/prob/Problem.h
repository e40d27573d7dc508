// Verification problems and the environment's store of them.
//
// A Problem is anything a client keeps in the problem database: a property,
// a contract check, a requirement. The database holds problems in numbered
// slots that never move (a removed problem leaves an empty slot) and tags
// each problem with a bit mask; named tags let several clients share the
// store, each seeing its own problems through a ProblemDbAccessor.
//
// Ownership: a problem counts the databases holding it (owners). Its
// pre-finaliser refuses destruction while that count is above 0, so
// Problem_destroy on a stored problem does nothing; the database destroys
// it when removing it or when the database itself goes away.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/EnvObject.h"

typedef struct OStream_TAG* OStream_ptr;
typedef struct Vector_TAG* Vector_ptr;
typedef struct IntVector_TAG* IntVector_ptr;

typedef struct Problem_TAG* Problem_ptr;
typedef void (*Problem_print_method)(const Problem_ptr self, OStream_ptr stream);

struct Problem_TAG : EnvObject_TAG {
  uint64_t owners;  // databases holding the problem
  Problem_print_method print;
};

#define PROBLEM(x) ((Problem_ptr)(x))

Problem_ptr Problem_create(TarvoEnv_ptr env);
void Problem_destroy(Problem_ptr self);
void Problem_print(const Problem_ptr self, OStream_ptr stream);

void problem_init(Problem_ptr self, TarvoEnv_ptr env);
void problem_deinit(Problem_ptr self);
void problem_copy_aux(const Problem_ptr self, Problem_ptr copy);

/* ------------------------------------------------------------ database */

typedef struct ProblemDb_TAG* ProblemDb_ptr;

// Filled by value; index -1 once exhausted.
struct ProblemDbIter {
  int index;
  uint64_t mask;
};

ProblemDb_ptr ProblemDb_create(TarvoEnv_ptr env);
void ProblemDb_destroy(ProblemDb_ptr self);

int ProblemDb_get_size(const ProblemDb_ptr self);
int ProblemDb_add_problem(ProblemDb_ptr self, Problem_ptr problem);
bool ProblemDb_is_index_valid(const ProblemDb_ptr self, int index);
// An invalid index is an error that unwinds to the innermost recovery point.
Problem_ptr ProblemDb_get_problem_at(const ProblemDb_ptr self, int index);
Problem_ptr ProblemDb_get_last_problem(const ProblemDb_ptr self);
int ProblemDb_find_problem(const ProblemDb_ptr self, const Problem_ptr problem);
int ProblemDb_remove_problem(ProblemDb_ptr self, Problem_ptr problem);
// Mask -1 removes everything; otherwise the problems sharing a bit with it.
int ProblemDb_remove_problems(ProblemDb_ptr self, uint64_t mask);
// A new vector of the problems named by an index text such as "0,2-4:7".
// Parse and range errors unwind to the innermost recovery point.
Vector_ptr ProblemDb_get_problems_at_indices(ProblemDb_ptr self, const char* text, uint64_t mask);

uint64_t ProblemDb_new_tag(ProblemDb_ptr self);
uint64_t ProblemDb_get_tags(ProblemDb_ptr self, const char* name);
uint64_t ProblemDb_set_tags(ProblemDb_ptr self, const char* name, uint64_t mask);
bool ProblemDb_tag_name_exists(const ProblemDb_ptr self, const char* name);
const char* ProblemDb_tags_to_name(const ProblemDb_ptr self, uint64_t mask);
uint64_t ProblemDb_get_problem_tags(const ProblemDb_ptr self, const Problem_ptr problem);
void ProblemDb_set_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask);
void ProblemDb_add_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask);
void ProblemDb_remove_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask);

void ProblemDb_iter_begin(const ProblemDb_ptr self, uint64_t mask, ProblemDbIter* iter);
void ProblemDb_iter_begin_at(const ProblemDb_ptr self, int index, uint64_t mask, ProblemDbIter* iter);
void ProblemDb_iter_next(const ProblemDb_ptr self, ProblemDbIter* iter);
bool ProblemDb_iter_is_end(const ProblemDb_ptr self, const ProblemDbIter* iter);
Problem_ptr ProblemDb_iter_get_problem(const ProblemDb_ptr self, const ProblemDbIter* iter);
int ProblemDb_count_problems(const ProblemDb_ptr self, uint64_t mask);

#define PROBLEM_DB_FOREACH(db, mask, iter) \
  for (ProblemDb_iter_begin(db, mask, &iter); !ProblemDb_iter_is_end(db, &iter); ProblemDb_iter_next(db, &iter))

/* ------------------------------------------------------------ accessor */

typedef struct ProblemDbAccessor_TAG* ProblemDbAccessor_ptr;
typedef void (*ProblemDbAccessor_print_method)(const ProblemDbAccessor_ptr self, OStream_ptr stream,
                                               uint64_t mask);

struct ProblemDbAccessor_TAG : EnvObject_TAG {
  ProblemDb_ptr db;
  uint64_t mask;
  ProblemDbAccessor_print_method print;
};

#define PROBLEM_DB_ACCESSOR(x) ((ProblemDbAccessor_ptr)(x))

ProblemDbAccessor_ptr ProblemDbAccessor_create(ProblemDb_ptr db, uint64_t mask);
void ProblemDbAccessor_destroy(ProblemDbAccessor_ptr self);
void problem_db_accessor_init(ProblemDbAccessor_ptr self, ProblemDb_ptr db, uint64_t mask);
void problem_db_accessor_deinit(ProblemDbAccessor_ptr self);
void problem_db_accessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask);

ProblemDb_ptr ProblemDbAccessor_get_db(const ProblemDbAccessor_ptr self);
uint64_t ProblemDbAccessor_get_tags_mask(const ProblemDbAccessor_ptr self);
int ProblemDbAccessor_add(ProblemDbAccessor_ptr self, Problem_ptr problem);
int ProblemDbAccessor_clean(ProblemDbAccessor_ptr self);
int ProblemDbAccessor_count_problems(const ProblemDbAccessor_ptr self);
IntVector_ptr ProblemDbAccessor_get_problem_indices(const ProblemDbAccessor_ptr self);
// Lookups never fail: NULL when the slot is invalid, empty or not visible.
Problem_ptr ProblemDbAccessor_get_problem_at_index(const ProblemDbAccessor_ptr self, int index);
bool ProblemDbAccessor_is_index_valid(const ProblemDbAccessor_ptr self, int index);
bool ProblemDbAccessor_is_iter_valid(const ProblemDbAccessor_ptr self, const ProblemDbIter* iter);
Problem_ptr ProblemDbAccessor_get_problem_at_iter(const ProblemDbAccessor_ptr self, const ProblemDbIter* iter);
Problem_ptr ProblemDbAccessor_get_first_problem(const ProblemDbAccessor_ptr self, int* out_index);
Problem_ptr ProblemDbAccessor_get_last_problem(const ProblemDbAccessor_ptr self, int* out_index);
void ProblemDbAccessor_get_indices_range(const ProblemDbAccessor_ptr self, int* out_first, int* out_last);
void ProblemDbAccessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask);
