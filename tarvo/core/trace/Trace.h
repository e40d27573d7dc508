// A trace: a finite sequence of steps over a symbol table, giving the values
// a fixed set of symbols (the language) takes in each state of a run, the
// inputs that led into each state, the values of frozen variables and rigid
// (uninterpreted) functions for the whole run, and loopback marks.
//
// Layout: every symbol of the language gets, once, a section (by its
// symbol category) and a slot in that section; each step keeps one value
// array per section, indexed by slot and ended by a terminator (the FAILURE
// node "EOS"). Frozen values live once per trace; state defines in the
// step's own define block; the transitional defines (sections 5 to 10) of
// the transition into step k live in the define block of step k-1, which
// step k shares, so the first step never holds them.
//
// States: a trace is created unregistered (id -1) and thawed. Thawed, a step
// is a loopback when its state values equal the last step's; frozen, the
// explicit marks decide (Trace_freeze clears them first).
//   thawed --Trace_freeze--> frozen --Trace_thaw--> thawed (marks kept)
#pragma once

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct TraceVarFrame_TAG* TraceVarFrame_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceDefineBlock_TAG* TraceDefineBlock_ptr;
typedef struct st_table* hash_ptr;
struct array_t;

// A step; NULL is past either end.
typedef TraceVarFrame_ptr TraceIter;
#define TRACE_END_ITER ((TraceIter)nullptr)

enum TraceType {
  TRACE_TYPE_UNSPECIFIED = -1,
  TRACE_TYPE_CNTEXAMPLE = 0,
  TRACE_TYPE_SIMULATION = 1,
  TRACE_TYPE_EXECUTION = 2,
  TRACE_TYPE_INDUCTION_SEQUENCE = 3,
};

enum TraceSection {
  TRACE_SECTION_INVALID = 0,
  TRACE_SECTION_FROZEN_VAR = 1,
  TRACE_SECTION_STATE_VAR = 2,
  TRACE_SECTION_INPUT_VAR = 3,
  TRACE_SECTION_STATE_DEFINE = 4,
  TRACE_SECTION_INPUT_DEFINE = 5,
  TRACE_SECTION_STATE_INPUT_DEFINE = 6,
  TRACE_SECTION_NEXT_DEFINE = 7,
  TRACE_SECTION_STATE_NEXT_DEFINE = 8,
  TRACE_SECTION_INPUT_NEXT_DEFINE = 9,
  TRACE_SECTION_STATE_INPUT_NEXT_DEFINE = 10,
  TRACE_SECTION_END = 11,
};

// Bit i selects section i.
typedef unsigned int TraceSectionMask;
constexpr TraceSectionMask TRACE_ITER_NONE = 0;
constexpr TraceSectionMask TRACE_ITER_F_VARS = 2;
constexpr TraceSectionMask TRACE_ITER_S_VARS = 4;
constexpr TraceSectionMask TRACE_ITER_SF_VARS = 6;
constexpr TraceSectionMask TRACE_ITER_I_VARS = 8;
constexpr TraceSectionMask TRACE_ITER_S_DEFINES = 16;
constexpr TraceSectionMask TRACE_ITER_SF_SYMBOLS = 22;
constexpr TraceSectionMask TRACE_ITER_I_SYMBOLS = 40;
constexpr TraceSectionMask TRACE_ITER_SI_DEFINES = 64;
constexpr TraceSectionMask TRACE_ITER_COMBINATORIAL = 1984;
constexpr TraceSectionMask TRACE_ITER_TRANSITIONAL = 2016;
constexpr TraceSectionMask TRACE_ITER_ALL = 2046;

struct TraceStepIter {
  Trace_ptr trace;
  TraceIter step;
  TraceSectionMask mask;
  int section;
  uint32_t cursor;
};

struct TraceSymbolsIter {
  Trace_ptr trace;
  TraceSectionMask mask;
  int section;
  uint32_t cursor;
};

// One step. Finalize frees its value arrays and the record.
struct TraceVarFrame_TAG : Object_TAG {
  node_ptr* state_values;
  node_ptr* input_values;
  bool loopback;
  TraceDefineBlock_ptr own_defines;
  TraceDefineBlock_ptr pred_defines;
  TraceVarFrame_ptr next;
  TraceVarFrame_ptr prev;
};

typedef bool (*Trace_equals_method)(const Trace_ptr self, const Trace_ptr other);
typedef TraceVarFrame_ptr (*Trace_create_frame_method)(Trace_ptr self);
typedef bool (*Trace_is_complete_method)(Trace_ptr self, NodeList_ptr vars, FILE* report);

struct Trace_TAG : EnvObject_TAG {
  int type;
  char* desc;
  uint16_t kind;  // 0 plain; derived trace classes set their own code
  int id;
  unsigned length;
  bool frozen;
  bool is_volatile;
  bool allow_bits;
  SymbTable_ptr st;
  NodeList_ptr symbols;
  NodeList_ptr s_vars;
  NodeList_ptr sf_vars;
  NodeList_ptr i_vars;
  TraceVarFrame_ptr first_frame;
  TraceVarFrame_ptr last_frame;
  node_ptr* frozen_values;
  unsigned section_sizes[TRACE_SECTION_END];     // index by section (0 unused)
  node_ptr* section_symbols[TRACE_SECTION_END];  // index by section (0 unused)
  array_t* rigid_apps;    // node_ptr, in recording order
  array_t* rigid_values;  // node_ptr, parallel to rigid_apps
  hash_ptr rigid_table;
  hash_ptr symbol_section;  // symbol -> section; absent (0) outside the language
  hash_ptr symbol_slot;     // symbol -> slot within its section
  hash_ptr symbol_layer;
  Trace_equals_method equals;
  Trace_create_frame_method create_frame;
  Trace_is_complete_method is_complete;
};

#define TRACE(x) ((Trace_ptr)(x))

/* ------------------------------------------------------ creation */

Trace_ptr Trace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols, bool is_volatile);
Trace_ptr Trace_create_allow_bits(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                  bool is_volatile);
Trace_ptr Trace_copy(const Trace_ptr self, TraceIter until_here, bool is_volatile);
// Appends `*other` to `self` and consumes it (the handle is set to NULL).
Trace_ptr Trace_concat(Trace_ptr self, Trace_ptr* other);
void Trace_destroy(Trace_ptr self);

// For derived trace classes.
void trace_init(Trace_ptr self, SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                bool is_volatile, bool allow_bits);
void trace_deinit(Trace_ptr self);
TraceVarFrame_ptr trace_create_plain_frame(Trace_ptr self);
// The init of a step record allocated by a derived class with its own size
// (empty value arrays of the trace's layout, the base finalize, which the
// class may replace), and the release of its value arrays.
void trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr self);
void trace_var_frame_deinit(TraceVarFrame_ptr f);
// The base comparison of steps, values and loops, for derived equals methods.
bool trace_base_equals(const Trace_ptr a, const Trace_ptr b);

/* ---------------------------------------------------------- steps */

TraceIter Trace_first_iter(const Trace_ptr self);
TraceIter Trace_last_iter(const Trace_ptr self);
TraceIter Trace_ith_iter(const Trace_ptr self, unsigned i);
// The same walks under the names derived traces and plug-ins use inside
// their own methods.
TraceIter trace_first_iter(const Trace_ptr self);
TraceIter trace_ith_iter(const Trace_ptr self, unsigned i);
TraceIter TraceIter_get_next(const TraceIter iter);
TraceIter TraceIter_get_prev(const TraceIter iter);
bool TraceIter_is_end(const TraceIter iter);
TraceIter Trace_append_step(Trace_ptr self);
unsigned Trace_get_length(const Trace_ptr self);
bool Trace_is_empty(const Trace_ptr self);

/* --------------------------------------------------------- values */

bool Trace_step_put_value(Trace_ptr self, TraceIter step, node_ptr symb, node_ptr value);
node_ptr Trace_step_get_value(const Trace_ptr self, TraceIter step, node_ptr symb);
bool Trace_symbol_is_assigned(const Trace_ptr self, TraceIter step, node_ptr symb);
bool Trace_symbol_in_language(const Trace_ptr self, node_ptr symb);
bool Trace_covers_language(const Trace_ptr self, NodeList_ptr symbols);
// The section of a symbol of the language, TRACE_SECTION_INVALID otherwise.
TraceSection Trace_symbol_get_section(const Trace_ptr self, node_ptr symb);
SymbTable_ptr Trace_get_symb_table(const Trace_ptr self);
NodeList_ptr Trace_get_symbols(const Trace_ptr self);
NodeList_ptr Trace_get_s_vars(const Trace_ptr self);
NodeList_ptr Trace_get_sf_vars(const Trace_ptr self);
NodeList_ptr Trace_get_i_vars(const Trace_ptr self);

/* ------------------------------------------------------ iterators */

TraceStepIter* Trace_step_iter(TraceStepIter* iter, const Trace_ptr self, TraceIter step, TraceSectionMask mask);
bool Trace_step_iter_fetch(TraceStepIter* iter, node_ptr* symb, node_ptr* value);
TraceSymbolsIter* Trace_symbols_iter(TraceSymbolsIter* iter, const Trace_ptr self, TraceSectionMask mask);
bool Trace_symbols_iter_fetch(TraceSymbolsIter* iter, node_ptr* symb);

#define TRACE_STEP_FOREACH(trace, step, mask, it, sym, val) \
  for (Trace_step_iter(&(it), trace, step, mask); Trace_step_iter_fetch(&(it), &(sym), &(val));)
#define TRACE_SYMBOLS_FOREACH(trace, mask, it, sym) \
  for (Trace_symbols_iter(&(it), trace, mask); Trace_symbols_iter_fetch(&(it), &(sym));)
#define TRACE_FOREACH(trace, step) \
  for ((step) = Trace_first_iter(trace); !TraceIter_is_end(step); (step) = TraceIter_get_next(step))

/* ----------------------------------------------- loopbacks, state */

bool Trace_step_is_loopback(const Trace_ptr self, TraceIter step);
void Trace_step_force_loopback(Trace_ptr self, TraceIter step);
// Sets the mark of a frozen trace's step as another trace had it (no check
// against the values: a trace restricted to some symbols keeps the loops
// of the run it was taken from).
void Trace_step_copy_loopback(Trace_ptr self, TraceIter step, bool loopback);
bool Trace_has_loopback(const Trace_ptr self);
unsigned Trace_get_loopback_count(const Trace_ptr self);
bool Trace_validate_loopback(const Trace_ptr self, unsigned index);
int Trace_get_first_loopback_from(const Trace_ptr self, TraceIter* from);
void Trace_print_loopbacks(const Trace_ptr self, FILE* out);

void Trace_freeze(Trace_ptr self);
void Trace_thaw(Trace_ptr self);
bool Trace_is_frozen(const Trace_ptr self);
bool Trace_is_thawed(const Trace_ptr self);
bool Trace_is_volatile(const Trace_ptr self);

bool Trace_equals(const Trace_ptr self, const Trace_ptr other);
bool Trace_is_complete(Trace_ptr self, NodeList_ptr vars, bool report);

/* ------------------------------------------------- identity, texts */

void Trace_register(Trace_ptr self, int id);
void Trace_unregister(Trace_ptr self);
bool Trace_is_registered(const Trace_ptr self);
int Trace_get_id(const Trace_ptr self);
const char* Trace_get_desc(const Trace_ptr self);
void Trace_set_desc(Trace_ptr self, const char* desc);
TraceType Trace_get_type(const Trace_ptr self);
void Trace_set_type(Trace_ptr self, TraceType type);
const char* TraceType_to_string(TarvoEnv_ptr env, TraceType type);

const char* trace_symb_category_to_string(int category);
// Category of the symbols of a section (2 to 11 for sections 1 to 10).
int trace_section_to_category(TraceSection section);

/* ---------------------------------------------------- rigid functions */

bool Trace_rigidfunctions_put_value(Trace_ptr self, node_ptr application, node_ptr value);
// A new list of EQUAL(application, value), in recording order.
NodeList_ptr Trace_rigidfunctions_get_values(const Trace_ptr self);
node_ptr Trace_get_initial_functions_formula(TarvoEnv_ptr env, const Trace_ptr self);
node_ptr Trace_get_initial_frozenvars_formula(TarvoEnv_ptr env, const Trace_ptr self);
