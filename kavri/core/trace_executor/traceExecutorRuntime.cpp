// The fixed runtime of the generated stand-alone trace checkers: a
// declaration section written before the model part and an implementation
// section written after it. The generated file is C-style code compiled
// as C++ against the core library's headers (the core is C++) and expat.
#include "kavri/core/trace_executor/TraceExecutor.h"

namespace {

// This text has to come first in the generated file: it holds the types, globals and prototypes
// used after it, and it leaves union _Types incomplete. cycle, living_sets, env and the other
// globals are full definitions, not extern, so the text suits a single translation unit; the
// include guard does not prevent duplicate symbols across two. The raw literal passes quotes,
// backslashes and line ends through unchanged, and must not contain its own closing delimiter.
// Mistakes in the text show up when a generated checker is compiled, not when this code is.
const char* const kRuntimeHeader = R"RUNTIME(#ifndef __KAVRI_CORE_TRACE_EXECUTOR_RUNTIME_MAIN_H__
#define __KAVRI_CORE_TRACE_EXECUTOR_RUNTIME_MAIN_H__

#include <stdio.h>
#include <stdlib.h>
#include <assert.h>
#include <string.h>
#include <stdarg.h>
#include <unistd.h>

#include <expat.h>

#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/TarvoEnv.h"

typedef bool boolean;

#define BUFF_SIZE 1024
#define MAX_STR_SIZE 128

#define TRACE_XML_CNTX_TAG_STRING "counter-example"
#define TRACE_XML_NODE_TAG_STRING "node"
#define TRACE_XML_STATE_TAG_STRING "state"
#define TRACE_XML_COMB_TAG_STRING "combinatorial"
#define TRACE_XML_INPUT_TAG_STRING "input"
#define TRACE_XML_VALUE_TAG_STRING "value"
#define TRACE_XML_LOOPS_TAG_STRING "loops"

#define FAILURE failure_assert()

typedef enum { OK, FAIL } StatusKind;
typedef enum { INIT, INVAR, TRANS, DEFINE } StatusCause;

typedef struct {
  StatusKind status;
  StatusCause cause;
  int step;
  const char* formula;
} Status;

typedef enum { INTEGER, BOOLEAN, SIGNEDWORD, UNSIGNEDWORD, FLOAT, ENUMERATIVE } VarType;
typedef enum { DEFINE_SYMBOL, STATE_VAR, INPUT_VAR } VarKind;

typedef union _Types Types;

/* A set element remembers which kind of value it holds, so that values of
   different kinds with the same bits are never taken for equal. */
typedef struct {
  int kind; /* 0 integral (booleans, integers, enumerations), 1 real, 2 word */
  long long integral;
  double real;
  WordNumber_ptr word;
} SetValue;

typedef struct SetNode {
  struct SetNode* next;
  struct SetNode* previous;
  SetValue value;
} * Set;
#define Empty ((Set)NULL)

typedef struct SSetNode {
  struct SSetNode* next;
  Set element;
} * SSet;

long cycle = -1;
long current_var = -1;
SSet living_sets = (SSet)NULL;
boolean check_defines = true;
boolean defines_completeness = false;
TarvoEnv_ptr env = (TarvoEnv_ptr)NULL;
ErrorMgr_ptr errmgr = (ErrorMgr_ptr)NULL;
WordNumberMgr_ptr words = (WordNumberMgr_ptr)NULL;

const char* getVarName(long index);
VarType getVarType(long index);
long failure_assert(void);
Set makeset(SetValue value);
Set addtoset(Set set, SetValue value);
boolean set_contains(Set set, SetValue value);
void add_to_living_sets(Set set);
void freesets(void);
SetValue castToTypes(int anchor, bool value);
SetValue castToTypes(int anchor, int value);
SetValue castToTypes(int anchor, long value);
SetValue castToTypes(int anchor, long long value);
SetValue castToTypes(int anchor, double value);
SetValue castToTypes(int anchor, WordNumber_ptr value);
void reset_values(void);
void setVariableRead(long index);
boolean isVariableRead(long index);
void print_error(Status status);
void check_completeness(boolean last_state);
boolean get_bit(WordNumber_ptr* value, int n);
boolean get_bit(int* value, int n);
void bad_value(long var, const char* text);
WordNumber_ptr parse_word(long var, const char* text);
long old_div(long a, long b);
long old_mod(long a, long b);

#endif /* __KAVRI_CORE_TRACE_EXECUTOR_RUNTIME_MAIN_H__ */

)RUNTIME";

// VARNUM, names, vartypes, varkinds, getVarIndex, assignVarValue, verifyStep and the two scalar
// vectors are used here but defined in neither fixed text, so the model part between them has to
// supply them, with VARNUM as a constant. The arrays have VARNUM + 1 entries, which keeps their
// size above zero for a model without symbols. getVarIndex has to answer a negative number for an
// unknown name, as starter relies on that to refuse it.
const char* const kRuntimeBody = R"RUNTIME(
static boolean in_value_tag = false;
static char values[VARNUM + 1][MAX_STR_SIZE];
static int values_pos[VARNUM + 1];
static boolean wasread[VARNUM + 1];
static boolean wasread1[VARNUM + 1];
static boolean seen_value = false;

const char* getVarName(long index) { return names[index]; }
VarType getVarType(long index) { return vartypes[index]; }

long failure_assert(void)
{
  printf("Error, reached FAILURE node!\n");
  exit(2);
  return 0;
}

Set makeset(SetValue value)
{
  Set res = (Set)malloc(sizeof(struct SetNode));
  res->next = Empty;
  res->previous = Empty;
  res->value = value;
  add_to_living_sets(res);
  return res;
}

Set addtoset(Set set, SetValue value)
{
  if (set == Empty) return makeset(value);
  Set res = (Set)malloc(sizeof(struct SetNode));
  res->next = set;
  res->previous = Empty;
  res->value = value;
  set->previous = res;
  /* the living register keeps the last node of the chain: freeing walks
     previous from there */
  return res;
}

static boolean equal_set_values(SetValue a, SetValue b)
{
  if (a.kind == 2 || b.kind == 2) return a.kind == b.kind && WordNumber_equal(a.word, b.word);
  if (a.kind == 1 || b.kind == 1) {
    double x = a.kind == 1 ? a.real : (double)a.integral;
    double y = b.kind == 1 ? b.real : (double)b.integral;
    return x == y;
  }
  return a.integral == b.integral;
}

boolean set_contains(Set set, SetValue value)
{
  for (; set != Empty; set = set->next) {
    if (equal_set_values(set->value, value)) return true;
  }
  return false;
}

void add_to_living_sets(Set set)
{
  SSet node = (SSet)malloc(sizeof(struct SSetNode));
  node->next = living_sets;
  node->element = set;
  living_sets = node;
}

void freesets(void)
{
  while (living_sets != (SSet)NULL) {
    SSet node = living_sets;
    Set s = node->element;
    while (s != Empty) {
      Set prev = s->previous;
      free(s);
      s = prev;
    }
    living_sets = node->next;
    free(node);
  }
}

SetValue castToTypes(int, bool value) { SetValue v = {0, value ? 1 : 0, 0.0, (WordNumber_ptr)NULL}; return v; }
SetValue castToTypes(int, int value) { SetValue v = {0, value, 0.0, (WordNumber_ptr)NULL}; return v; }
SetValue castToTypes(int, long value) { SetValue v = {0, value, 0.0, (WordNumber_ptr)NULL}; return v; }
SetValue castToTypes(int, long long value) { SetValue v = {0, value, 0.0, (WordNumber_ptr)NULL}; return v; }
SetValue castToTypes(int, double value) { SetValue v = {1, 0, value, (WordNumber_ptr)NULL}; return v; }
SetValue castToTypes(int, WordNumber_ptr value) { SetValue v = {2, 0, 0.0, value}; return v; }

long old_div(long a, long b)
{
  if (b == 0) failure_assert();
  return a / b - (a % b < 0 ? 1 : 0);
}

long old_mod(long a, long b)
{
  if (b == 0) failure_assert();
  return a % b + (a % b < 0 ? b : 0);
}

boolean get_bit(WordNumber_ptr* value, int n) { return WordNumber_get_bit(*value, n); }
boolean get_bit(int* value, int n) { return ((*value) >> n) & 1; }

void reset_values(void)
{
  long i;
  for (i = 0; i < VARNUM; ++i) {
    values_pos[i] = 0;
    if (cycle % 2 == 0) wasread1[i] = false;
    else wasread[i] = false;
  }
}

void setVariableRead(long index)
{
  if (cycle % 2 == 0) wasread[index] = true;
  else wasread1[index] = true;
}

boolean isVariableRead(long index)
{
  if (cycle % 2 == 0) return wasread1[index];
  return wasread[index];
}

void bad_value(long var, const char* text)
{
  printf(" -- Invalid value '%s' for the symbol '%s' in state %ld. --\n", text, getVarName(var), cycle + 2);
  exit(1);
}

/* A word constant as the trace prints it: an optional minus, "0", an
   optional "s" or "u", a base letter, an optional width, "_" and digits.
   The text is checked before the word-number parser sees it. */
WordNumber_ptr parse_word(long var, const char* text)
{
  const char* p = text;
  boolean negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  const char* start = p;
  if (*p != '0') bad_value(var, text);
  ++p;
  if (*p == 's' || *p == 'u' || *p == 'S' || *p == 'U') ++p;
  if (strchr("bBoOdDhH", *p) == NULL || *p == 0) bad_value(var, text);
  ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '_') bad_value(var, text);
  ++p;
  if (*p == 0) bad_value(var, text);
  for (; *p != 0; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F') || *p == '_')) bad_value(var, text);
  }
  const char* error = (const char*)NULL;
  WordNumber_ptr w = WordNumberMgr_parsed_string_to_word_number(words, start, &error);
  if (w == (WordNumber_ptr)NULL) bad_value(var, text);
  if (negative) w = WordNumberMgr_unary_minus(words, w);
  return w;
}

void print_error(Status status)
{
  if (status.status == OK) return;
  printf(" -- Trace incorrect for the given model from state %d. --\n", status.step + 1);
  switch (status.cause) {
    case INVAR: printf(" --   The problem was caused by an unmatching INVAR    --\n"); break;
    case INIT: printf(" --    The problem was caused by an unmatching INIT    --\n"); break;
    case TRANS: printf(" --   The problem was caused by an unmatching TRANS    --\n"); break;
    case DEFINE: printf(" --   The problem was caused by an unmatching DEFINE   --\n"); break;
  }
  printf(" -- The formula: \n\"%s\"\nis not true as expected --\n\n", status.formula);
  exit(1);
}

void check_completeness(boolean last_state)
{
  long i;
  for (i = 0; i < VARNUM; ++i) {
    if (isVariableRead(i)) continue;
    if (varkinds[i] == DEFINE_SYMBOL && (!defines_completeness || last_state)) continue;
    if (varkinds[i] == INPUT_VAR && last_state) continue;
    printf(" --   Incomplete trace given!   --\n");
    printf(" --   In state %ld there is no symbol '%s'  --\n", cycle + 1, getVarName(i));
    printf(" --   Check the value of 'counter_examples_hiding_prefix' variable, because maybe the symbol was "
           "omitted by trace printer  --\n");
    exit(1);
  }
}

static void XMLCALL starter(void*, const char* el, const char** attr)
{
  if (strcmp(el, TRACE_XML_VALUE_TAG_STRING) != 0) return;
  const char* name = (const char*)NULL;
  int i;
  for (i = 0; attr[i] != (const char*)NULL; i += 2) {
    if (strcmp(attr[i], "variable") == 0) name = attr[i + 1];
  }
  if (name == (const char*)NULL) {
    printf(" -- A \"value\" element without the \"variable\" attribute in state %ld. --\n", cycle + 2);
    exit(1);
  }
  current_var = getVarIndex(name);
  if (current_var < 0) {
    printf(" -- Unknown symbol '%s' in state %ld: it is not a symbol of the model. --\n", name, cycle + 2);
    exit(1);
  }
  in_value_tag = true;
}

static void XMLCALL ender(void*, const char* el)
{
  in_value_tag = false;
  if (strcmp(el, TRACE_XML_NODE_TAG_STRING) != 0) return;
  long i;
  for (i = 0; i < VARNUM; ++i) {
    values[i][values_pos[i]] = 0;
    if (values_pos[i] > 0) {
      assignVarValue(i, values[i]);
      setVariableRead(i);
    }
  }
  if (cycle >= 0) {
    if (cycle % 2) print_error(verifyStep(scalarvector1, scalarvector, cycle));
    else print_error(verifyStep(scalarvector, scalarvector1, cycle));
  }
  seen_value = true;
  reset_values();
  cycle = cycle + 1;
}

static void XMLCALL text(void*, const char* s, int len)
{
  if (!in_value_tag || current_var < 0) return;
  if (values_pos[current_var] + len > MAX_STR_SIZE - 1) {
    printf(" -- The value of the symbol '%s' in state %ld is longer than %d characters. --\n",
           getVarName(current_var), cycle + 2, MAX_STR_SIZE - 1);
    exit(1);
  }
  memcpy(values[current_var] + values_pos[current_var], s, len);
  values_pos[current_var] += len;
}

static void usage(const char* program)
{
  printf(" This is a generated tarvo trace verifier\n");
  printf(" Usage:\n");
  printf(" %s [-h] [-d] [-c] [filename]\n\n", program);
  printf("    -h               Show usage information\n");
  printf("    -d               Disable defines check\n");
  printf("    -c               Force define completeness check (will stop if a define is missing in the trace)\n");
  printf("    <filename>       The filename of the xml trace to verify, if the filename is not specified than STDIN "
         "will be used\n\n");
}

int main(int argc, char** argv)
{
  env = TarvoEnv_create();
  TarvoEnv_set_value(env, ENV_STRING_MGR, UStringMgr_create());
  TarvoEnv_set_value(env, ENV_OPTS_HANDLER, OptsHandler_create());
  TarvoEnv_set_value(env, ENV_STREAM_MANAGER, StreamMgr_create());
  errmgr = ErrorMgr_create(env);
  TarvoEnv_set_value(env, ENV_ERROR_MANAGER, errmgr);
  words = WordNumberMgr_create(env);
  TarvoEnv_set_value(env, ENV_WORD_NUMBER_MGR, words);

  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "hdc")) != -1) {
    switch (c) {
      case 'h': usage(argv[0]); return 0;
      case 'd': check_defines = false; break;
      case 'c': defines_completeness = true; break;
      default: break;
    }
  }
  FILE* input = stdin;
  if (optind < argc) {
    input = fopen(argv[optind], "rt");
    if (input == (FILE*)NULL) {
      printf("Unable to open the specified file.\n");
      return 1;
    }
  }
  // The parser is freed on every way out, the failures included.
  XML_Parser parser = XML_ParserCreate(NULL);
  XML_SetElementHandler(parser, starter, ender);
  XML_SetCharacterDataHandler(parser, text);
  reset_values();
  for (;;) {
    void* buff = XML_GetBuffer(parser, BUFF_SIZE);
    if (buff == NULL) {
      printf("Unable to allocate the needed buffer, check the remaining memory or the buffer size!");
      XML_ParserFree(parser);
      if (input != stdin) fclose(input);
      return 1;
    }
    size_t len = fread(buff, 1, BUFF_SIZE, input);
    if (ferror(input)) {
      printf("Error while reading from buffer!");
      XML_ParserFree(parser);
      if (input != stdin) fclose(input);
      return 1;
    }
    if (XML_ParseBuffer(parser, (int)len, len == 0) == XML_STATUS_ERROR) {
      printf("The given XML trace file is not sintactically correct!");
      XML_ParserFree(parser);
      if (input != stdin) fclose(input);
      return 1;
    }
    if (len == 0) break;
  }
  /* A document without a "node" element (<counter-example><loops> </loops>
     </counter-example>) would check unset values and call the trace
     compatible: it is refused instead. */
  if (!seen_value) {
    printf(" -- The given XML trace has no step. --\n");
    XML_ParserFree(parser);
    if (input != stdin) fclose(input);
    return 1;
  }
  if (cycle % 2) print_error(verifyStep(scalarvector1, (Types*)NULL, cycle));
  else print_error(verifyStep(scalarvector, (Types*)NULL, cycle));
  printf(" -- The given trace is compatible with the given model. --\n");
  XML_ParserFree(parser);
  if (input != stdin) fclose(input);
  return 0;
}
)RUNTIME";

}  // namespace

// fputs copies the text as it stands; used as a printf format, a percent sign in a fixed text
// would be read as a conversion.
void print_runtime_main_h(FILE* out) { fputs(kRuntimeHeader, out); }

// The body uses names from both the header text and the model part, so it has to be written last.
// It opens with a line break and so starts on a fresh line.
void print_runtime_main_c(FILE* out) { fputs(kRuntimeBody, out); }
