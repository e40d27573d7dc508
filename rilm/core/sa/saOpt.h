// Options of the safety layer, their command-line switches, and the small
// utilities its parts share: the fmea list (a list of fixed-size records
// copied by value), a push parser with SAX callbacks, and a name mangler.
#pragma once

#include <cstddef>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

#define SA_FT_LAYERING "sa_ft_layering"
#define SA_FT_DCOI "sa_ft_dcoi"
#define SA_FM_FILE "sa_fm_file"
#define SA_VELTRUM "sa_veltrum"
#define SA_VELTRUM_TASK_FILE "sa_veltrum_task_file"
#define SA_PRINT_PROBABILITY_DIGITS "sa_print_probability_digits"
#define SA_OPTIONS_INITIALIZED "__sa_options_initialized__"

// Registers the options once per environment (guarded by the hidden
// option above) and the command-line switches.
void Sa_init_opt(TarvoEnv_ptr env);
void Sa_init_cmd_opt();

bool set_sa_ft_layering(OptsHandler_ptr opts);
bool unset_sa_ft_layering(OptsHandler_ptr opts);
bool opt_sa_ft_layering(OptsHandler_ptr opts);
bool set_sa_ft_dcoi(OptsHandler_ptr opts);
bool unset_sa_ft_dcoi(OptsHandler_ptr opts);
bool opt_sa_ft_dcoi(OptsHandler_ptr opts);
bool set_sa_veltrum(OptsHandler_ptr opts);
bool unset_sa_veltrum(OptsHandler_ptr opts);
bool opt_sa_veltrum(OptsHandler_ptr opts);
bool set_sa_fm_file(OptsHandler_ptr opts, const char* file);
bool reset_sa_fm_file(OptsHandler_ptr opts);
const char* get_sa_fm_file(OptsHandler_ptr opts);
bool set_sa_veltrum_task_file(OptsHandler_ptr opts, const char* file);
bool reset_sa_veltrum_task_file(OptsHandler_ptr opts);
// The file name, or none when unset.
const char* get_sa_veltrum_task_file(OptsHandler_ptr opts);
// Digits after the point of probabilities in exponent form.
int get_sa_print_probability_digits(OptsHandler_ptr opts);

/* ------------------------------------------------------------ fmea list */

typedef void* fmea_lsList;
typedef void* fmea_lsGen;
typedef void* fmea_lsGeneric;
typedef void* fmea_lsHandle;

fmea_lsList fmea_lsCreate();
// Frees every item (they are blocks owned by the list), then the list.
int fmea_lsDestroy(fmea_lsList list);
fmea_lsList fmea_lsCopy(fmea_lsList list, fmea_lsGeneric (*copy)(fmea_lsGeneric));
// Appends a fresh copy of the `size` bytes at `record`.
int fmea_lsNewEnd(fmea_lsList list, const void* record, size_t size, fmea_lsHandle* handle);
int fmea_lsDelBegin(fmea_lsList list, fmea_lsGeneric* item);
int fmea_lsFirstItem(fmea_lsList list, fmea_lsGeneric* item, fmea_lsHandle* handle);
int fmea_lsLastItem(fmea_lsList list, fmea_lsGeneric* item, fmea_lsHandle* handle);
int fmea_lsLength(fmea_lsList list);
fmea_lsGen fmea_lsStart(fmea_lsList list);
// 0 while an item is delivered, nonzero at the end.
int fmea_lsNext(fmea_lsGen gen, fmea_lsGeneric* item, fmea_lsHandle* handle);
int fmea_lsFinish(fmea_lsGen gen);

/* ------------------------------------------------------- push parser */

typedef void (*SaStartElementFn)(void* user, const unsigned char* name, const unsigned char** attrs);
typedef void (*SaEndElementFn)(void* user, const unsigned char* name);
typedef void (*SaCharactersFn)(void* user, const unsigned char* text, int len);

// A libxml2 push-parser context with exactly these three SAX callbacks;
// the caller feeds the document in chunks (xmlParseChunk).
void* SA_Utils_parser_create(void* user, SaStartElementFn start, SaEndElementFn end, SaCharactersFn chars);
void SA_Utils_parser_free(void* parser);

// A new copy of the name with every "." replaced by "_".
char* string_replace_dot(const char* name);
