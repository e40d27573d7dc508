/* The AIGER circuit record (format version 1.9): a plain public structure
 * that callers read field by field, with private bookkeeping behind it in
 * the same allocation. All memory goes through the two callbacks chosen at
 * creation. Literals are 2 * variable + sign; literal 0 is FALSE, 1 TRUE. */
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aiger aiger;
typedef struct aiger_and aiger_and;
typedef struct aiger_symbol aiger_symbol;

struct aiger_and {
    unsigned lhs;
    unsigned rhs0;
    unsigned rhs1;
};

struct aiger_symbol {
    unsigned lit;
    unsigned next;   /* latches: next-state literal */
    unsigned reset;  /* latches: 0, 1 or the latch literal (uninitialised) */
    unsigned size;   /* justice: number of literals */
    unsigned* lits;  /* justice: the literals */
    char* name;
};

struct aiger {
    unsigned maxvar;
    unsigned num_inputs;
    unsigned num_latches;
    unsigned num_outputs;
    unsigned num_ands;
    unsigned num_bad;
    unsigned num_constraints;
    unsigned num_justice;
    unsigned num_fairness;
    aiger_symbol* inputs;
    aiger_symbol* latches;
    aiger_symbol* outputs;
    aiger_symbol* bad;
    aiger_symbol* constraints;
    aiger_symbol* justice;
    aiger_symbol* fairness;
    aiger_and* ands;
    char** comments; /* ended by a null entry */
};

typedef void* (*aiger_malloc)(void* memory_mgr, size_t bytes);
typedef void (*aiger_free)(void* memory_mgr, void* block, size_t bytes);
typedef int (*aiger_get)(void* state);
typedef int (*aiger_put)(char ch, void* state);

enum aiger_mode {
    aiger_binary_mode = 0,
    aiger_ascii_mode = 1,
    aiger_stripped_mode = 2
};

/* A new empty record over malloc and free, or over the given callbacks.
 * When the allocation callback returns null, the operation that asked for
 * memory throws std::bad_alloc and leaves the record as it was. */
aiger* aiger_init(void);
aiger* aiger_init_mem(void* memory_mgr, aiger_malloc m, aiger_free f);
void aiger_reset(aiger* r);

void aiger_add_input(aiger* r, unsigned lit, const char* name);
void aiger_add_latch(aiger* r, unsigned lit, unsigned next, const char* name);
void aiger_add_reset(aiger* r, unsigned lit, unsigned reset);
void aiger_add_output(aiger* r, unsigned lit, const char* name);
void aiger_add_bad(aiger* r, unsigned lit, const char* name);
void aiger_add_constraint(aiger* r, unsigned lit, const char* name);
void aiger_add_fairness(aiger* r, unsigned lit, const char* name);
void aiger_add_justice(aiger* r, unsigned size, unsigned* lits, const char* name);
void aiger_add_and(aiger* r, unsigned lhs, unsigned rhs0, unsigned rhs1);
void aiger_add_comment(aiger* r, const char* text);

const char* aiger_check(aiger* r);
const char* aiger_error(aiger* r);

int aiger_is_reencoded(aiger* r);
void aiger_reencode(aiger* r);
unsigned char* aiger_coi(aiger* r);
unsigned aiger_strip_symbols_and_comments(aiger* r);

const char* aiger_get_symbol(aiger* r, unsigned lit);
int aiger_lit2tag(aiger* r, unsigned lit);
aiger_symbol* aiger_is_input(aiger* r, unsigned lit);
aiger_symbol* aiger_is_latch(aiger* r, unsigned lit);
aiger_and* aiger_is_and(aiger* r, unsigned lit);

const char* aiger_id(void);
const char* aiger_version(void);

/* Reading: null on success, else the first error (also kept in the record). */
const char* aiger_read_generic(aiger* r, void* state, aiger_get get);
const char* aiger_read_from_file(aiger* r, FILE* file);
const char* aiger_open_and_read_from_file(aiger* r, const char* name);

/* Writing: 1 on success, 0 when a character could not be written. */
int aiger_write_generic(aiger* r, enum aiger_mode mode, void* state, aiger_put put);
int aiger_write_to_file(aiger* r, enum aiger_mode mode, FILE* file);
int aiger_write_to_string(aiger* r, enum aiger_mode mode, char* buffer, size_t length);
int aiger_open_and_write_to_file(aiger* r, const char* name);
int aiger_write_symbols_to_file(aiger* r, FILE* file);
int aiger_write_comments_to_file(aiger* r, FILE* file);

#ifdef __cplusplus
}
#endif
