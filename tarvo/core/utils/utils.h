// Small runtime library under everything else: allocation that never comes
// back empty-handed, string helpers, CPU time and process statistics, number
// parsing, path and file helpers, the reentrant option parser of the shell
// commands, named timers kept in the environment and the text-macro expander.
#pragma once

#include <cstddef>
#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct Olist_TAG;
typedef struct Olist_TAG* Olist_ptr;
struct UStringMgr_TAG;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
struct string_;
typedef struct string_* string_ptr;
struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

/* ---------------------------------------------------------------- memory */

// Process-wide out-of-memory hook, called with the requested size when an
// allocation fails. Starts as MMout_of_memory; the error package installs
// its own reporter at start-up (see init_memory). The hooks in use never
// return.
typedef void (*MMoutOfMemoryHook)(size_t size);
extern MMoutOfMemoryHook MMoutOfMemory;
// The size of the last request of the allocation function (operator new)
// that found no memory, for the report of the std::bad_alloc it threw; 0
// when not known.
extern size_t MMfailed_request;

void* MMalloc(size_t size);
void* MMrealloc(void* ptr, size_t size);
void MMfree(void* ptr);
// Flushes stdout, prints "\nout of memory allocating %lu bytes\n" on stderr
// and exits with status 1.
[[noreturn]] void MMout_of_memory(size_t size);

// Typed allocation helpers (sizes in elements).
#define ALLOC(type, num) ((type*)MMalloc(sizeof(type) * (size_t)(num)))
#define REALLOC(type, obj, num) ((type*)MMrealloc((obj), sizeof(type) * (size_t)(num)))
#define FREE(obj) ((obj) ? (MMfree(obj), (obj) = nullptr) : nullptr)

/* ------------------------------------------------------ impossible cases */

// Prints "%s:%d:%s: reached invalid code\n" on stderr and exits with 4.
[[noreturn]] void Utils_unreachable_code(const char* file, int line, const char* func);
#define UTILS_UNREACHABLE() Utils_unreachable_code(__FILE__, __LINE__, __func__)

/* --------------------------------------------------------------- strings */

char* util_strsav(const char* s);
char* util_tilde_expand(const char* path);
char* Utils_util_tilde_expand(const char* path);
bool util_is_string_null(const char* s);
int Utils_strcasecmp(const char* a, const char* b);
char* Utils_strupr(char* s);
// Formats into a 100-byte buffer (longer results are cut) and interns.
string_ptr Utils_generate_string(UStringMgr_ptr strings, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// Splits `text` in place at any of `delims`; the new list's tokens point into it.
Olist_ptr Utils_split_string(char* text, const char* delims);
void Utils_str_escape_xml_file(const char* s, FILE* out);

/* ------------------------------------------------------- CPU and process */

long util_cpu_time(void);
void util_print_cpu_stats(FILE* out);
long getSoftDataLimit(void);

/* --------------------------------------------------------------- numbers */

int util_str2int(const char* s, int* out);
int util_str2long(const char* s, long* out);
int util_str2int_incr(const char* s, char** endptr, int* out);
int Utils_log2_round(unsigned long n);
int Utils_int_size_as_string(int n);
char* Utils_int_to_str(int n);
int Utils_ptr_compar(const void* a, const void* b);

// A pattern replaced by a formatted value by apply_string_macro_expansion.
enum class SubstValueType { sv_string = 0, sv_integer = 1, sv_floating = 2, sv_undef = 4 };
struct SubstString {
  const char* symbol;      // pattern text
  SubstValueType type;
  union {
    const char* string;
    int integer;
    double floating;
  } value;
  const char* format;      // printf format for the value
};
using StringMacro = SubstString;  // the name the file-name macro tables use
// Replaces every occurrence of the macro's pattern in `text` (in place; the
// caller's buffer must be large enough for the result).
void apply_string_macro_expansion(const SubstString* macro, char* text, size_t size);

/* ------------------------------------------------------ paths and files */

const char* Utils_StripPath(const char* path);
void Utils_StripPathNoExtension(const char* path, char* out);
void Utils_StripPathNoFilenameNoExtension(const char* path, char* out);
bool Utils_file_exists(const char* path);
bool Utils_exe_file_exists(const char* path);
bool Utils_file_can_be_written(const char* path);
bool Utils_files_are_the_same(const char* a, const char* b);
// fopen(path, "r"), except that a named pipe without a writer is waited
// for in a way an interrupt ends (NULL, errno EINTR).
FILE* Utils_fopen_read(const char* path);
bool Utils_fcopy(FILE* from, FILE* to);
bool Utils_file_exists_in_directory(const char* name, const char* dir);
bool Utils_file_exists_in_paths(const char* name, const char* paths, const char* delims);
// New (MMalloc'ed) unique file name, or NULL. `dir` NULL: $TEMPDIR or /tmp.
char* Utils_get_temp_filename_in_dir(const char* dir, const char* templ);

/* ----------------------------------------------------------- named timers */

void Utils_pkg_init(TarvoEnv_ptr env);
void Utils_pkg_quit(TarvoEnv_ptr env);
void Utils_start_timer(TarvoEnv_ptr env, const char* name);
void Utils_stop_timer(TarvoEnv_ptr env, const char* name);
void Utils_reset_timer(TarvoEnv_ptr env, const char* name);
void Utils_print_timer(TarvoEnv_ptr env, const char* name, const char* msg);

/* ------------------------------------------------ lists and value ranges */

// A fresh cons list (NodeMgr_cons) of the list's elements; NULL when empty.
node_ptr Utils_olist_to_nodelist(NodeMgr_ptr nodes, Olist_ptr list);
// A new Olist of the non-NULL elements of a cons list, in order.
Olist_ptr Utils_nodelist_to_olist(node_ptr list);
// Destroys each inner generic list (not its data) and then the outer list.
void Utils_FreeListOfLists(struct lsLinkedList_TAG* list);
// True when the value, or every element of a CONS list of values, is a
// member (by pointer) of the range list; false for an empty range.
bool Utils_is_in_range(node_ptr values, node_ptr range);
// For a range node a..b: whether a <= b (and, for the second, a >= 0).
bool Utils_check_subrange(node_ptr range);
bool Utils_check_subrange_not_negative(node_ptr range);
// Context of the range checks of assignments: the variable being assigned
// (for messages) and its allowed values ("eucrv", "eucrr"), and whether a
// value out of range is an error (true, the default) or a warning ("eucrif").
void Utils_set_data_for_range_check(TarvoEnv_ptr env, node_ptr var, node_ptr range);
void Utils_set_mode_for_range_check(TarvoEnv_ptr env, bool is_error);
// Checks a value, or each element of a CONS list of values, against the
// allowed values: out of range is the range error (ends the operation) or,
// in warning mode, a warning after which the check goes on. FAILURE nodes
// pass. A NULL value is an internal error.
void Utils_range_check(TarvoEnv_ptr env, node_ptr value);
// A FAILURE node is reported as an error (its message at its line).
void Utils_failure_node_check(TarvoEnv_ptr env, node_ptr node);

/* --------------------------------------------------------- option parser */

// Reentrant replacement of getopt(3) for shell commands.
struct UtilsGetoptState {
  char* optarg;     // argument of the last option, or NULL
  int optind;       // index of the next word (0 before the first call)
  char* scan;       // position inside a word of grouped options, or NULL
};
void Utils_getopt_init(UtilsGetoptState* state);
// The next option letter, '?' on a problem (reported on stderr), -1 at the end.
int Utils_getopt(UtilsGetoptState* state, int argc, char** argv, const char* letters);
