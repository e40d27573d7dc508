/* Function interface of the AIG engine library. A handle owns the option
 * set, the model loaded from an AIGER record, the working model and the
 * engine of the last proof. Failing calls return -1 or null and keep a text
 * for grendal_last_error_message. Memory returned by the interface is
 * released with grendal_free.
 *
 * Handle states: created --grendal_init--> loaded --grendal_prove--> proved
 * (options, callbacks and initial clauses may be set in any state). */
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
#include <iosfwd>
extern "C" {
#endif

struct aiger;
typedef struct grendal_state* grendal_t;

typedef int (*grendal_search_bound_cb)(int bound, void* user_data);
typedef int (*grendal_region_cb)(const int* cube, void* user_data);
typedef int (*grendal_layer_cb)(int layer, void* user_data);

grendal_t grendal_new(void);
int grendal_init(grendal_t h, struct aiger* record);
void grendal_delete(grendal_t h);
void grendal_free(void* p);
const char* grendal_last_error_message(grendal_t h);
int grendal_setopt(grendal_t h, const char* name, const char* value);
const char* grendal_getopt(grendal_t h, const char* name);
int grendal_set_search_bound_callback(grendal_t h, grendal_search_bound_cb f, void* user_data);
int grendal_set_param_region_callbacks(grendal_t h, grendal_region_cb region, grendal_layer_cb layer,
                                       void* user_data);
int grendal_set_initial_clauses(grendal_t h, const int* clauses);
int grendal_prove(grendal_t h, unsigned property_index);
int* grendal_witness(grendal_t h);
char** grendal_stats(grendal_t h);
char* grendal_get_version(void);
const char* grendal_get_version_id(void);
char** grendal_get_algorithms(unsigned* count);
char** grendal_get_solvers(unsigned* count);
char* grendal_opthelp(grendal_t h);

int grendal_witness_to_aiger(grendal_t h, const char* file_name);
int grendal_witness_to_aiger_file(grendal_t h, FILE* file);
int grendal_check_witness(grendal_t h);
int grendal_dump_check_witness(grendal_t h, const char* file_name);
int grendal_do_check_dump_witness(grendal_t h, const char* file_name);

#ifdef __cplusplus
}
int grendal_witness_to_aiger_stream(grendal_t h, std::ostream& out);
#endif
