// The trace data model: language and section layout, steps, values, step
// and symbol iterators, loopbacks, equality, copy and concatenation, and
// rigid-function values.
#include "tarvo/core/trace/Trace.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Keeps a trace as a doubly linked list of frames with value arrays for state and input variables,
// plus one array of frozen values for the whole trace. Creation gives each symbol that is not a
// function a section and a slot; lookup finds that pair and section_array picks the array it
// indexes. Neighbouring frames share a block of define values, owned by the step the transition
// leaves. Loopbacks are computed from the states while the trace is thawed and read from stored
// flags once it is frozen. Rigid-function values belong to no step and have their own table.
static const char* const kSource = "tarvo/core/trace/Trace";
static const char* const kArtifactsClass = "Artifacts Class";

// The seven define arrays of a step: entry 0 the state defines of the step
// itself, entries 1 to 6 sections 5 to 10 of the transition leaving it.
struct TraceDefineBlock_TAG {
  // An array stays null until section_array is asked to create it. The index is the section minus
  // TRACE_SECTION_STATE_DEFINE, so section 5 is found at 5 - 4 = 1.
  node_ptr* arrays[7];
};

namespace {

TarvoEnv_ptr env_of(const Trace_ptr t) { return EnvObject_get_environment(ENV_OBJECT(t)); }
ErrorMgr_ptr errmgr_of(const Trace_ptr t) { return ErrorMgr_of(env_of(t)); }
OptsHandler_ptr opts_of(const Trace_ptr t) { return OptsHandler_of(env_of(t)); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }


// The printed expression; the text is owned by the caller's string, so an
// error raised with it releases nothing by hand.
std::string printed(TarvoEnv_ptr env, node_ptr n) {
  char* s = sprint_node(printer_of(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

node_ptr terminator(const Trace_ptr t) { return ErrorMgr_failure_make(errmgr_of(t), "EOS", 3, -1); }

// Every slot starts null, which means unassigned, and one extra entry holds the end mark. An empty
// section still gets an array of one entry, so the variable arrays of a frame are never null.
node_ptr* new_slot_array(const Trace_ptr t, unsigned size) {
  node_ptr* a = ALLOC(node_ptr, size + 1);
  for (unsigned i = 0; i < size; ++i) a[i] = nullptr;
  a[size] = terminator(t);
  return a;
}

TraceDefineBlock_ptr new_define_block() {
  TraceDefineBlock_ptr b = ALLOC(TraceDefineBlock_TAG, 1);
  for (node_ptr*& a : b->arrays) a = nullptr;
  return b;
}

// A block is released through own_defines only. The pred_defines pointer of the following frame
// borrows the same block and must not be used to free it.
void free_define_block(TraceDefineBlock_ptr b) {
  if (b == nullptr) return;
  for (node_ptr* a : b->arrays) FREE(a);
  MMfree(b);
}

[[noreturn]] void invalid_iterator(const Trace_ptr t, const char* func) {
  ErrorMgr_internal_error(errmgr_of(t), "%s:%d:%s: invalid iterator.", kSource, __LINE__, func);
}

// Constants share the section of the state defines. Functions have no case here, so callers must
// filter them out first.
TraceSection category_to_section(int category) {
  switch (category) {
    case SYMBOL_CONSTANT: return TRACE_SECTION_STATE_DEFINE;
    case SYMBOL_FROZEN_VAR: return TRACE_SECTION_FROZEN_VAR;
    case SYMBOL_STATE_VAR: return TRACE_SECTION_STATE_VAR;
    case SYMBOL_INPUT_VAR: return TRACE_SECTION_INPUT_VAR;
    case SYMBOL_STATE_DEFINE: return TRACE_SECTION_STATE_DEFINE;
    case SYMBOL_INPUT_DEFINE: return TRACE_SECTION_INPUT_DEFINE;
    case SYMBOL_STATE_INPUT_DEFINE: return TRACE_SECTION_STATE_INPUT_DEFINE;
    case SYMBOL_NEXT_DEFINE: return TRACE_SECTION_NEXT_DEFINE;
    case SYMBOL_STATE_NEXT_DEFINE: return TRACE_SECTION_STATE_NEXT_DEFINE;
    case SYMBOL_INPUT_NEXT_DEFINE: return TRACE_SECTION_INPUT_NEXT_DEFINE;
    case SYMBOL_STATE_INPUT_NEXT_DEFINE: return TRACE_SECTION_STATE_INPUT_NEXT_DEFINE;
    default: UTILS_UNREACHABLE();
  }
}

bool lookup(const Trace_ptr t, node_ptr symb, TraceSection* section, unsigned* slot) {
  const uintptr_t sec = (uintptr_t)find_assoc(t->symbol_section, symb);
  // Sections start at 1, so a null from the map means that the symbol has none, which also holds
  // for functions. The slot map could not tell this, since slot 0 is stored as null too.
  if (sec == 0) return false;
  *section = (TraceSection)sec;
  *slot = (unsigned)(uintptr_t)find_assoc(t->symbol_slot, symb);
  return true;
}

// The value array of a section at a step; NULL when it does not exist.
// With `create`, define arrays are allocated on first use.
node_ptr* section_array(const Trace_ptr t, TraceIter step, int section, bool create) {
  switch (section) {
    case TRACE_SECTION_FROZEN_VAR: return t->frozen_values;
    case TRACE_SECTION_STATE_VAR: return step->state_values;
    case TRACE_SECTION_INPUT_VAR: return step->input_values;
    case TRACE_SECTION_STATE_DEFINE: {
      // The reference lets the new array be stored in the block itself, where later calls find it.
      node_ptr*& a = step->own_defines->arrays[0];
      if (a == nullptr && create) a = new_slot_array(t, t->section_sizes[section]);
      return a;
    }
    default: {
      if (section < TRACE_SECTION_INPUT_DEFINE || section > TRACE_SECTION_STATE_INPUT_NEXT_DEFINE) {
        UTILS_UNREACHABLE();
      }
      // The first step has no transition into it and thus no block to read or write.
      if (step->pred_defines == nullptr) return nullptr;
      // The defines of a transition are asked for at the step it enters but live in the block of
      // the step before, so both frames see the same values.
      node_ptr*& a = step->pred_defines->arrays[section - TRACE_SECTION_STATE_DEFINE];
      if (a == nullptr && create) a = new_slot_array(t, t->section_sizes[section]);
      return a;
    }
  }
}

bool same_array(const node_ptr* a, const node_ptr* b, unsigned n) {
  // With no symbols all steps compare equal, so a trace without state variables sees each step
  // before the last as equal to the last one.
  if (n == 0) return true;
  // Compares node pointers and not contents, which relies on equal values being the same shared
  // node. Two unassigned slots also match.
  return memcmp(a, b, n * sizeof(node_ptr)) == 0;
}

bool layer_is_artifact(const Trace_ptr t, node_ptr symb) {
  SymbTable_ptr st = t->st;
  if (!SymbTable_layer_class_exists(st, kArtifactsClass)) return false;
  SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, symb);
  return layer != nullptr && SymbTable_is_layer_in_class(st, SymbLayer_get_name(layer), kArtifactsClass);
}

void log_symbol(const Trace_ptr t, const char* fmt, node_ptr symb) {
  OptsHandler_ptr opts = opts_of(t);
  // Returns before the symbol is printed, as building the text for each symbol would be wasted at
  // lower verbosity.
  if (!opt_verbose_level_ge(opts, 6)) return;
  char* s = sprint_node(printer_of(env_of(t)), symb);
  Logger_log(Logger_of(env_of(t)), fmt, kSource, __LINE__, "trace_set_language", s);
  free(s);
}

// Filters the given symbols into the trace's language and keeps their order, which later decides
// the slots. The list should name each symbol once, because a repeated one would take two slots.
void set_language(Trace_ptr t, NodeList_ptr symbols) {
  SymbTable_ptr st = t->st;
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  NODE_LIST_FOREACH(symbols, it) {
    node_ptr symb = (node_ptr)NodeList_get_elem_at(symbols, it);
    log_symbol(t, "%s:%d:%s: considering symbol '%s' for inclusion in language\n", symb);
    SymbType_ptr type = TypeChecker_get_expression_type(tc, symb, nullptr);
    // Symbols of array type are passed over without a message.
    if (type != nullptr && SymbType_is_array(type)) continue;
    // Bits enter the language only for a trace created with allow_bits.
    if (!t->allow_bits && node_get_type(symb) == BIT) continue;
    if (SymbTable_get_symbol_category(st, symb) == SYMBOL_INVALID) {
      const std::string s = printed(env_of(t), symb);
      ErrorMgr_internal_error(errmgr_of(t), "%s:%d:%s: Invalid symbol detected (%s)", kSource, __LINE__,
                              "trace_set_language", s.c_str());
    }
    if (layer_is_artifact(t, symb)) continue;
    NodeList_append(t->symbols, symb);
    log_symbol(t, "%s:%d:%s: adding symbol '%s' to language\n", symb);
  }
  if (NodeList_is_empty(t->symbols) && opt_verbose_level_ge(opts_of(t), 4)) {
    StreamMgr_print_error(StreamMgr_of(env_of(t)), "Warning: Trace has empty language.\n");
  }
  // The variable lists follow the order of the symbol table, not of the language. State variables
  // land in both the first and the second list, frozen ones only in the second.
  const SymbKindMask masks[3] = {STT_STATE_VAR, STT_STATE_FROZEN_VAR, STT_INPUT_VAR};
  NodeList_ptr lists[3] = {t->s_vars, t->sf_vars, t->i_vars};
  for (int k = 0; k < 3; ++k) {
    SymbTableIter iter;
    SYMB_TABLE_FOREACH(st, iter, masks[k]) {
      node_ptr symb = SymbTable_iter_get_symbol(st, &iter);
      if (NodeList_belongs_to(t->symbols, symb)) NodeList_append(lists[k], symb);
    }
  }
}

// Indexed by section number, so the order must follow TraceSection. Entry 0 is null because the
// loop that prints the headings starts at 1.
const char* const kSectionHeadings[TRACE_SECTION_END] = {
    nullptr,
    "frozen variables [ %d ] : ",
    "state variables: [ %d ] : ",
    "input variables: [ %d ] : ",
    "state defines:  [ %d ] : ",
    "input defines: [ %d ] : ",
    "state-input defines: [ %d ] : ",
    "next defines: [ %d ] : ",
    "state-next defines: [ %d ] : ",
    "input-next defines: [ %d ] : ",
    "state-input-next defines: [ %d ] : ",
};

// Works in two passes, since the arrays can be allocated only when the sizes are known. For x and
// y as state variables and i as input, the sizes are 2 and 1; x gets slot 0, y slot 1 and i slot 0
// of its own section.
void layout_sections(Trace_ptr t) {
  SymbTable_ptr st = t->st;
  for (int s = 0; s < TRACE_SECTION_END; ++s) {
    t->section_sizes[s] = 0;
    t->section_symbols[s] = nullptr;
  }
  NODE_LIST_FOREACH(t->symbols, it) {
    node_ptr symb = (node_ptr)NodeList_get_elem_at(t->symbols, it);
    const int cat = SymbTable_get_symbol_category(st, symb);
    // Functions stay in the language but have no value per step, so they get neither section nor
    // slot. Both passes must skip them alike, or sizes and slots would disagree.
    if (cat == SYMBOL_FUNCTION) continue;
    t->section_sizes[category_to_section(cat)]++;
  }
  for (int s = 1; s < TRACE_SECTION_END; ++s) {
    if (t->section_sizes[s] > 0) t->section_symbols[s] = new_slot_array(t, t->section_sizes[s]);
  }
  unsigned next_slot[TRACE_SECTION_END] = {0};
  NODE_LIST_FOREACH(t->symbols, it) {
    node_ptr symb = (node_ptr)NodeList_get_elem_at(t->symbols, it);
    const int cat = SymbTable_get_symbol_category(st, symb);
    if (cat == SYMBOL_FUNCTION) continue;
    const TraceSection sec = category_to_section(cat);
    // Slots are handed out in language order, so two traces made from the same list have the same
    // layout.
    const unsigned slot = next_slot[sec]++;
    insert_assoc(t->symbol_section, symb, (void*)(uintptr_t)sec);
    insert_assoc(t->symbol_slot, symb, (void*)(uintptr_t)slot);
    SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, symb);
    insert_assoc(t->symbol_layer, symb, (void*)(layer != nullptr ? SymbLayer_get_name(layer) : nullptr));
    t->section_symbols[sec][slot] = symb;
  }
  if (opt_verbose_level_ge(opts_of(t), 4)) {
    TarvoEnv_ptr env = env_of(t);
    Logger_ptr logger = Logger_of(env);
    Logger_log(logger, "\n\n=======================\n");
    Logger_log(logger, "Trace allocation stats:\n");
    Logger_log(logger, "=======================\n\n");
    for (int s = 1; s < TRACE_SECTION_END; ++s) {
      Logger_log(logger, kSectionHeadings[s], t->section_sizes[s]);
      for (unsigned k = 0; k < t->section_sizes[s]; ++k) {
        Logger_nlog(logger, printer_of(env), "%N ", t->section_symbols[s][k]);
      }
      Logger_log(logger, "\n");
    }
    Logger_log(logger, "\n");
  }
}

void frame_finalize(Object_ptr object, void*) {
  TraceVarFrame_ptr f = (TraceVarFrame_ptr)object;
  trace_var_frame_deinit(f);
  MMfree(f);
}

bool trace_equals_method(const Trace_ptr self, const Trace_ptr other);
bool trace_is_complete_method(Trace_ptr self, NodeList_ptr vars, FILE* report);

void trace_finalize(Object_ptr object, void*) {
  trace_deinit(TRACE(object));
  MMfree(object);
}

// Only state variables are compared; inputs and defines do not count. In a trace with states a, b,
// c, b the second step matches the last one.
bool is_loopback_thawed(const Trace_ptr t, TraceIter step) {
  return same_array(step->state_values, t->last_frame->state_values, t->section_sizes[TRACE_SECTION_STATE_VAR]);
}

}  // namespace

/* ------------------------------------------------------------ creation */

void trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr self) {
  object_init(OBJECT(f));
  f->finalize = frame_finalize;
  f->copy = nullptr;
  // The arrays are sized from the layout, so layout_sections must have run for this trace.
  f->state_values = new_slot_array(self, self->section_sizes[TRACE_SECTION_STATE_VAR]);
  f->input_values = new_slot_array(self, self->section_sizes[TRACE_SECTION_INPUT_VAR]);
  f->loopback = false;
  // The block is left to the caller: trace_init and Trace_append_step create one, and Trace_copy
  // moves one over.
  f->own_defines = nullptr;
  f->pred_defines = nullptr;
  f->next = nullptr;
  f->prev = nullptr;
}

// Frees the value arrays but not the define blocks. Trace_copy and Trace_concat destroy frames
// whose block has been moved or freed already, and trace_deinit frees each block itself.
void trace_var_frame_deinit(TraceVarFrame_ptr f) {
  FREE(f->state_values);
  FREE(f->input_values);
}

TraceVarFrame_ptr trace_create_plain_frame(Trace_ptr self) {
  TraceVarFrame_ptr f = ALLOC(TraceVarFrame_TAG, 1);
  trace_var_frame_init(f, self);
  return f;
}

void trace_init(Trace_ptr self, SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                bool is_volatile, bool allow_bits) {
  env_object_init(ENV_OBJECT(self), EnvObject_get_environment(ENV_OBJECT(st)));
  self->finalize = trace_finalize;
  self->copy = nullptr;
  self->type = type;
  self->desc = desc != nullptr ? util_strsav(desc) : nullptr;
  self->kind = 0;
  self->id = -1;
  self->length = 0;
  self->frozen = false;
  self->is_volatile = is_volatile;
  self->allow_bits = allow_bits;
  // A volatile trace borrows the table, which must then outlive it. Any other trace works on its
  // own copy and destroys it in trace_deinit.
  self->st = is_volatile ? st : SymbTable_copy(st, nullptr);
  self->symbols = NodeList_create();
  self->s_vars = NodeList_create();
  self->sf_vars = NodeList_create();
  self->i_vars = NodeList_create();
  self->rigid_apps = array_alloc(node_ptr, 4);
  self->rigid_values = array_alloc(node_ptr, 4);
  self->rigid_table = new_assoc();
  self->symbol_section = new_assoc();
  self->symbol_slot = new_assoc();
  self->symbol_layer = new_assoc();
  self->equals = trace_equals_method;
  self->create_frame = trace_create_plain_frame;
  self->is_complete = trace_is_complete_method;
  // The order is fixed: the language reads st and allow_bits and fills the lists, the layout
  // counts that language, and the first frame takes its array sizes from the layout.
  set_language(self, symbols);
  layout_sections(self);
  // Uses the plain constructor because create_frame was set to it just above; a derived class can
  // set its own only after this function returns.
  TraceVarFrame_ptr first = trace_create_plain_frame(self);
  self->frozen_values = new_slot_array(self, self->section_sizes[TRACE_SECTION_FROZEN_VAR]);
  first->own_defines = new_define_block();
  self->first_frame = first;
  self->last_frame = first;
}

void trace_deinit(Trace_ptr self) {
  // After Trace_concat has taken the frames this pointer is null, and the loop does nothing.
  TraceVarFrame_ptr f = self->first_frame;
  while (f != nullptr) {
    // The link has to be read before the frame is destroyed.
    TraceVarFrame_ptr next = f->next;
    free_define_block(f->own_defines);
    Object_destroy(OBJECT(f), nullptr);
    f = next;
  }
  FREE(self->frozen_values);
  for (int s = 0; s < TRACE_SECTION_END; ++s) FREE(self->section_symbols[s]);
  free_assoc(self->rigid_table);
  free_assoc(self->symbol_section);
  free_assoc(self->symbol_slot);
  free_assoc(self->symbol_layer);
  array_free(self->rigid_apps);
  array_free(self->rigid_values);
  NodeList_destroy(self->symbols);
  NodeList_destroy(self->s_vars);
  NodeList_destroy(self->sf_vars);
  NodeList_destroy(self->i_vars);
  // Mirrors trace_init, where only a trace that is not volatile made its own copy.
  if (!self->is_volatile) SymbTable_destroy(self->st);
  FREE(self->desc);
  env_object_deinit(ENV_OBJECT(self));
}

// Bits in the list are left out of the language; Trace_create_allow_bits keeps them.
Trace_ptr Trace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols, bool is_volatile) {
  Trace_ptr self = ALLOC(Trace_TAG, 1);
  trace_init(self, st, desc, type, symbols, is_volatile, false);
  return self;
}

Trace_ptr Trace_create_allow_bits(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                  bool is_volatile) {
  Trace_ptr self = ALLOC(Trace_TAG, 1);
  trace_init(self, st, desc, type, symbols, is_volatile, true);
  return self;
}

void Trace_destroy(Trace_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Copies the steps up to and including until_here, or all of them when it is null. Stopping at the
// third step gives three frames and length 2. The copy has the id -1 and so starts unregistered,
// even when the source is registered.
Trace_ptr Trace_copy(const Trace_ptr self, TraceIter until_here, bool is_volatile) {
  Trace_ptr copy = ALLOC(Trace_TAG, 1);
  trace_init(copy, self->st, self->desc, (TraceType)self->type, self->symbols, is_volatile, self->allow_bits);
  copy->kind = self->kind;
  copy->equals = self->equals;
  copy->create_frame = self->create_frame;
  copy->is_complete = self->is_complete;
  // The first frame of the copy was made by the plain constructor; a derived
  // class whose frames differ replaces it here.
  if (copy->create_frame != trace_create_plain_frame) {
    TraceVarFrame_ptr f = copy->create_frame(copy);
    // The block moves to the new frame before the old one is destroyed, which leaves the block
    // alone.
    f->own_defines = copy->first_frame->own_defines;
    Object_destroy(OBJECT(copy->first_frame), nullptr);
    copy->first_frame = copy->last_frame = f;
  }
  const unsigned nf = self->section_sizes[TRACE_SECTION_FROZEN_VAR];
  for (unsigned k = 0; k < nf; ++k) copy->frozen_values[k] = self->frozen_values[k];
  TraceIter dst = Trace_first_iter(copy);
  for (TraceIter src = Trace_first_iter(self); src != nullptr; src = src->next) {
    // The copy already has its first frame, so a step is appended only from the second one on.
    if (src != self->first_frame) dst = Trace_append_step(copy);
    for (int s = TRACE_SECTION_STATE_VAR; s < TRACE_SECTION_END; ++s) {
      const node_ptr* from = section_array(self, src, s, false);
      // Arrays the source never created are skipped, so the copy does not allocate them either.
      if (from == nullptr) continue;
      node_ptr* to = section_array(copy, dst, s, true);
      if (to == nullptr) continue;
      // Copying by slot is right here because the copy was laid out from the source's symbols in
      // the same order.
      for (unsigned k = 0; k < self->section_sizes[s]; ++k) to[k] = from[k];
    }
    // Flags have a meaning only in a frozen trace; a thawed copy works its loopbacks out from the
    // states.
    if (self->frozen) dst->loopback = src->loopback;
    if (src == until_here) break;
  }
  // The field is set directly, because Trace_freeze would clear the flags just copied.
  copy->frozen = self->frozen;
  for (int k = 0; k < array_count(self->rigid_apps); ++k) {
    array_push<node_ptr>(copy->rigid_apps, array_fetch(node_ptr, self->rigid_apps, k));
    array_push<node_ptr>(copy->rigid_values, array_fetch(node_ptr, self->rigid_values, k));
  }
  st_generator* gen;
  void *key, *value;
  // The table is copied apart from the two arrays, since it also holds applications of artifact
  // functions that the arrays leave out.
  st_foreach_item(self->rigid_table, gen, &key, &value) insert_assoc(copy->rigid_table, key, value);
  return copy;
}

// Whether every symbol has the same section and slot in both traces, so
// that steps of one can be linked into the other as they are.
static bool same_layout(const Trace_ptr a, const Trace_ptr b) {
  NODE_LIST_FOREACH(a->symbols, it) {
    auto symb = (node_ptr)NodeList_get_elem_at(a->symbols, it);
    // Functions have no entry in either map, so they compare as null with null and do not spoil
    // the match.
    if (find_assoc(a->symbol_section, symb) != find_assoc(b->symbol_section, symb) ||
        find_assoc(a->symbol_slot, symb) != find_assoc(b->symbol_slot, symb)) {
      return false;
    }
  }
  return true;
}

// Copies the value of every symbol of `sections` from step `from` of `src`
// into step `to` of `dst`; with `only_missing`, values `dst` has are kept.
static void copy_values(Trace_ptr dst, TraceIter to, const Trace_ptr src, TraceIter from, TraceSectionMask sections,
                        bool only_missing) {
  for (int sec = TRACE_SECTION_FROZEN_VAR; sec < TRACE_SECTION_END; ++sec) {
    if ((sections & (1u << sec)) == 0) continue;
    const node_ptr* values = section_array(src, from, sec, false);
    if (values == nullptr) continue;
    for (unsigned k = 0; k < src->section_sizes[sec]; ++k) {
      // A value the source does not have never erases one in the target.
      if (values[k] == nullptr) continue;
      TraceSection dsec;
      unsigned dslot;
      // The slot is looked up again by symbol, because the two traces may order their symbols
      // differently.
      if (!lookup(dst, src->section_symbols[sec][k], &dsec, &dslot)) continue;
      // The target array is created on demand. It stays null for transitional sections of a first
      // step, and those values are dropped.
      node_ptr* target = section_array(dst, to, dsec, true);
      if (target == nullptr || (only_missing && target[dslot] != nullptr)) continue;
      target[dslot] = values[k];
    }
  }
}

// Rigid applications of t2 that self does not record, with t2's values.
static void merge_rigid_functions(Trace_ptr self, const Trace_ptr t2) {
  for (int k = 0; k < array_count(t2->rigid_apps); ++k) {
    node_ptr app = array_fetch(node_ptr, t2->rigid_apps, k);
    node_ptr val = array_fetch(node_ptr, t2->rigid_values, k);
    // Where both traces know an application, the value of self stays.
    if (find_assoc(self->rigid_table, app) == nullptr) Trace_rigidfunctions_put_value(self, app, val);
  }
}

// Concatenation of traces whose languages list the same symbols in other
// orders: the second trace's steps are copied value by value into new steps.
static void concat_by_symbol(Trace_ptr self, Trace_ptr t2) {
  TraceVarFrame_ptr first2 = t2->first_frame;
  // The first step of t2 stands for the same moment as the last step of self, so it only fills
  // gaps there and adds no step.
  copy_values(self, self->last_frame, t2, first2, TRACE_ITER_F_VARS, true);
  copy_values(self, self->last_frame, t2, first2, TRACE_ITER_S_VARS, true);
  for (TraceVarFrame_ptr g = first2->next; g != nullptr; g = g->next) {
    TraceIter step = Trace_append_step(self);
    step->loopback = g->loopback;
    copy_values(self, step, t2, g, TRACE_ITER_S_VARS | TRACE_ITER_I_VARS | TRACE_ITER_S_DEFINES, false);
    // As when steps are linked: the defines of the transition out of the
    // second trace's first step are not carried over.
    if (g != first2->next) copy_values(self, step, t2, g, TRACE_ITER_TRANSITIONAL, false);
  }
  merge_rigid_functions(self, t2);
  Trace_destroy(t2);
}

// Joins t2 to the end of self, consumes it and sets the caller's pointer to null. The joint step
// is shared, so lengths simply add up: 3 steps and 4 steps, with lengths 2 and 3, give length 5
// and 6 steps. When *other is null, self is only thawed and returned.
Trace_ptr Trace_concat(Trace_ptr self, Trace_ptr* other) {
  Trace_thaw(self);
  Trace_ptr t2 = *other;
  if (t2 == nullptr) return self;
  // Equal list lengths together with one covering the other mean the same set of symbols, as each
  // is listed once.
  if (NodeList_get_length(self->symbols) != NodeList_get_length(t2->symbols) ||
      !Trace_covers_language(t2, self->symbols)) {
    ErrorMgr_internal_error(errmgr_of(self), "%s:%d:%s: Trace languages mismatch detected. [L(t1) != L(t2)]",
                            kSource, __LINE__, "Trace_concat");
  }
  // A registered trace can still be asked for by its id, while this call destroys t2.
  if (Trace_is_registered(t2)) {
    ErrorMgr_internal_error(errmgr_of(self), "%s:%d:%s: Cannot concatenate a registered trace", kSource, __LINE__,
                            "Trace_concat");
  }
  // Frames can be linked as they are only when each slot means the same symbol in both traces.
  if (!same_layout(self, t2)) {
    concat_by_symbol(self, t2);
    *other = nullptr;
    return self;
  }
  const unsigned nf = self->section_sizes[TRACE_SECTION_FROZEN_VAR];
  for (unsigned k = 0; k < nf; ++k) {
    if (self->frozen_values[k] == nullptr) self->frozen_values[k] = t2->frozen_values[k];
  }
  TraceVarFrame_ptr last = self->last_frame;
  TraceVarFrame_ptr first2 = t2->first_frame;
  const unsigned ns = self->section_sizes[TRACE_SECTION_STATE_VAR];
  for (unsigned k = 0; k < ns; ++k) {
    // A value that self already has at the joint step wins over the one of t2.
    if (last->state_values[k] == nullptr) last->state_values[k] = first2->state_values[k];
  }
  TraceVarFrame_ptr rest = first2->next;
  if (rest != nullptr) {
    // The transitional defines t2 held for its first transition are dropped.
    free_define_block(first2->own_defines);
    // Until now this pointed to the block of first2, which has just been freed. It must move to
    // the block of last, which now comes before it.
    rest->pred_defines = last->own_defines;
    rest->prev = last;
    last->next = rest;
    self->last_frame = t2->last_frame;
  } else {
    // A t2 of one step adds no frame, so only its define block has to go.
    free_define_block(first2->own_defines);
  }
  self->length += t2->length;
  // Its values are merged and its block is freed, so only the frame with its two arrays is left.
  Object_destroy(OBJECT(first2), nullptr);
  merge_rigid_functions(self, t2);
  // Release what is left of t2 without touching the frames now owned by self.
  t2->first_frame = nullptr;
  t2->last_frame = nullptr;
  Trace_destroy(t2);
  *other = nullptr;
  return self;
}

/* --------------------------------------------------------------- steps */

TraceIter Trace_first_iter(const Trace_ptr self) { return self->first_frame; }
TraceIter Trace_last_iter(const Trace_ptr self) { return self->last_frame; }

TraceIter Trace_ith_iter(const Trace_ptr self, unsigned i) {
  // The length counts transitions, so there is always one step more.
  const unsigned steps = self->length + 1;
  if (i == 0 || i > steps) return nullptr;
  // Steps are numbered from 1 and the walk starts at the nearer end. Among 5 steps, number 2 is
  // reached from the front (1 < 3), number 4 by one step back from the end.
  if (i - 1 < steps - i) {
    TraceIter it = self->first_frame;
    for (unsigned k = 1; k < i; ++k) it = it->next;
    return it;
  }
  TraceIter it = self->last_frame;
  for (unsigned k = steps; k > i; --k) it = it->prev;
  return it;
}

TraceIter trace_first_iter(const Trace_ptr self) { return Trace_first_iter(self); }
TraceIter trace_ith_iter(const Trace_ptr self, unsigned i) { return Trace_ith_iter(self, i); }

TraceIter TraceIter_get_next(const TraceIter iter) { return iter->next; }
TraceIter TraceIter_get_prev(const TraceIter iter) { return iter->prev; }
bool TraceIter_is_end(const TraceIter iter) { return iter == nullptr; }

// Adds an unassigned step at the end; it is the one place that keeps links, shared define block
// and length in line for a new frame. The frame comes from create_frame, so derived classes get
// their own kind.
TraceIter Trace_append_step(Trace_ptr self) {
  TraceVarFrame_ptr f = self->create_frame(self);
  f->prev = self->last_frame;
  // Has to be read before last_frame moves on, or the new step would share its own block instead
  // of that of the step before.
  f->pred_defines = self->last_frame->own_defines;
  f->own_defines = new_define_block();
  self->last_frame->next = f;
  self->last_frame = f;
  self->length++;
  return f;
}

unsigned Trace_get_length(const Trace_ptr self) { return self->length; }

// Empty means a single step with no value in the sections of the mask; values in other sections do
// not count.
bool Trace_is_empty(const Trace_ptr self) {
  if (self->length != 0) return false;
  TraceStepIter it;
  node_ptr s, v;
  Trace_step_iter(&it, self, self->first_frame, TRACE_ITER_SF_SYMBOLS);
  return !Trace_step_iter_fetch(&it, &s, &v);
}

/* -------------------------------------------------------------- values */

bool Trace_step_put_value(Trace_ptr self, TraceIter step, node_ptr symb, node_ptr value) {
  if (step == nullptr) invalid_iterator(self, "Trace_step_put_value");
  TraceSection sec;
  unsigned slot;
  // False here means that the symbol has no slot and nothing was stored.
  if (!lookup(self, symb, &sec, &slot)) return false;
  if (value == nullptr) {
    // Forgets the symbol's value in the step.
    node_ptr* a = section_array(self, step, sec, true);
    if (a != nullptr) a[slot] = nullptr;
    return true;
  }
  ExprMgr_ptr exprs = exprs_of(env_of(self));
  // A union stands for several possible values, so its types are checked with a membership test
  // instead of an equality.
  node_ptr check = (value != nullptr && node_get_type(value) == UNION)
                       ? ExprMgr_setin(exprs, symb, value, self->st)
                       : ExprMgr_equal(exprs, symb, value, self->st);
  // The check decides only the result: an ill-typed value is stored all the same, and false tells
  // the caller about it.
  const bool ok = TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(self->st), check, nullptr);
  // For a frozen variable this is the array of the whole trace, so the value shows at every step,
  // whichever one was passed.
  node_ptr* a = section_array(self, step, sec, true);
  // The first step has no place for transitional defines: they are dropped.
  if (a != nullptr) a[slot] = value;
  return ok;
}

node_ptr Trace_step_get_value(const Trace_ptr self, TraceIter step, node_ptr symb) {
  if (step == nullptr) invalid_iterator(self, "Trace_step_get_value");
  TraceSection sec;
  unsigned slot;
  // Unlike the put method, reading a symbol without a slot is an internal error. Callers that may
  // hold functions or foreign symbols must test first.
  if (!lookup(self, symb, &sec, &slot)) {
    const std::string s = printed(env_of(self), symb);
    ErrorMgr_internal_error(errmgr_of(self), "%s:%d:%s:  symbol not in language (%s).", kSource, __LINE__,
                            "Trace_step_get_value", s.c_str());
  }
  const node_ptr* a = section_array(self, step, sec, false);
  // Null covers both an unassigned slot and a define array that was never created.
  return a != nullptr ? a[slot] : nullptr;
}

bool Trace_symbol_is_assigned(const Trace_ptr self, TraceIter step, node_ptr symb) {
  return Trace_step_get_value(self, step, symb) != nullptr;
}

// Also true for functions in the language, which have no slot; it is therefore no proof that
// Trace_step_get_value accepts the symbol.
bool Trace_symbol_in_language(const Trace_ptr self, node_ptr symb) { return NodeList_belongs_to(self->symbols, symb); }

// Tests one direction only: the trace may have further symbols. An empty list is always covered.
bool Trace_covers_language(const Trace_ptr self, NodeList_ptr symbols) {
  NODE_LIST_FOREACH(symbols, it) {
    if (!Trace_symbol_in_language(self, (node_ptr)NodeList_get_elem_at(symbols, it))) return false;
  }
  return true;
}

TraceSection Trace_symbol_get_section(const Trace_ptr self, node_ptr symb) {
  TraceSection sec;
  unsigned slot;
  // A function in the language also gives TRACE_SECTION_INVALID, as lookup knows only symbols with
  // a slot.
  return lookup(self, symb, &sec, &slot) ? sec : TRACE_SECTION_INVALID;
}

SymbTable_ptr Trace_get_symb_table(const Trace_ptr self) { return self->st; }
// This list and the three variable lists below remain the trace's own and are freed with it.
NodeList_ptr Trace_get_symbols(const Trace_ptr self) { return self->symbols; }
NodeList_ptr Trace_get_s_vars(const Trace_ptr self) { return self->s_vars; }
NodeList_ptr Trace_get_sf_vars(const Trace_ptr self) { return self->sf_vars; }
NodeList_ptr Trace_get_i_vars(const Trace_ptr self) { return self->i_vars; }

/* ----------------------------------------------------------- iterators */

static void step_iter_seek(TraceStepIter* it, int from) {
  // Moves to the next section that is in the mask and has an array at this step. Fetch depends on
  // this, as it indexes the array without a null test.
  for (int s = from; s < TRACE_SECTION_END; ++s) {
    if ((it->mask & (1u << s)) == 0) continue;
    if (section_array(it->trace, it->step, s, false) == nullptr) continue;
    it->section = s;
    it->cursor = 0;
    return;
  }
  // Parking at the end value makes later fetches return false.
  it->section = TRACE_SECTION_END;
}

TraceStepIter* Trace_step_iter(TraceStepIter* iter, const Trace_ptr self, TraceIter step, TraceSectionMask mask) {
  if (step == nullptr) invalid_iterator(self, "Trace_step_iter");
  iter->trace = self;
  iter->step = step;
  iter->mask = mask;
  step_iter_seek(iter, TRACE_SECTION_FROZEN_VAR);
  return iter;
}

bool Trace_step_iter_fetch(TraceStepIter* iter, node_ptr* symb, node_ptr* value) {
  if (iter == nullptr) return false;
  // Returns assigned symbols only, section by section and in slot order. A section with the values
  // null, 1, null gives one pair, and then the next section is sought.
  while (iter->section < TRACE_SECTION_END) {
    const Trace_ptr t = iter->trace;
    const node_ptr* a = section_array(t, iter->step, iter->section, false);
    const unsigned size = t->section_sizes[iter->section];
    while (iter->cursor < size) {
      // The cursor moves before the value is looked at, so the next call resumes after the slot
      // returned here.
      const unsigned k = iter->cursor++;
      if (a[k] != nullptr) {
        *symb = t->section_symbols[iter->section][k];
        *value = a[k];
        return true;
      }
    }
    step_iter_seek(iter, iter->section + 1);
  }
  return false;
}

// Unlike Trace_step_iter this one knows no step: it yields each symbol of the chosen sections,
// assigned or not.
TraceSymbolsIter* Trace_symbols_iter(TraceSymbolsIter* iter, const Trace_ptr self, TraceSectionMask mask) {
  iter->trace = self;
  iter->mask = mask;
  iter->cursor = 0;
  iter->section = TRACE_SECTION_FROZEN_VAR;
  return iter;
}

bool Trace_symbols_iter_fetch(TraceSymbolsIter* iter, node_ptr* symb) {
  while (iter->section < TRACE_SECTION_END) {
    const Trace_ptr t = iter->trace;
    // An empty section fails the size test, so its null symbol array is not touched.
    if ((iter->mask & (1u << iter->section)) != 0 && iter->cursor < t->section_sizes[iter->section]) {
      *symb = t->section_symbols[iter->section][iter->cursor++];
      return true;
    }
    iter->section++;
    iter->cursor = 0;
  }
  return false;
}

/* ------------------------------------------------- loopbacks and state */

bool Trace_step_is_loopback(const Trace_ptr self, TraceIter step) {
  if (step == nullptr) return false;
  // A simulation has no loopbacks, even when a state comes back.
  if (self->type == TRACE_TYPE_SIMULATION) return false;
  // The last step would always equal itself.
  if (step == self->last_frame) return false;
  if (self->frozen) return step->loopback;
  return is_loopback_thawed(self, step);
}

void Trace_step_force_loopback(Trace_ptr self, TraceIter step) {
  // A mismatch only prints a warning and the flag is set anyway. Flags are read only in a frozen
  // trace and Trace_freeze clears them, so freeze first and force afterwards.
  if (!is_loopback_thawed(self, step)) {
    StreamMgr_print_error(StreamMgr_of(env_of(self)), "WARNING: state not a loopback state\n");
  }
  step->loopback = true;
}

// Sets the flag without comparing states; as with forcing, it counts only once the trace is
// frozen.
void Trace_step_copy_loopback(Trace_ptr, TraceIter step, bool loopback) { step->loopback = loopback; }

bool Trace_has_loopback(const Trace_ptr self) {
  for (TraceIter it = self->first_frame; it != nullptr; it = it->next) {
    if (Trace_step_is_loopback(self, it)) return true;
  }
  return false;
}

unsigned Trace_get_loopback_count(const Trace_ptr self) {
  unsigned n = 0;
  for (TraceIter it = self->first_frame; it != nullptr; it = it->next) n += Trace_step_is_loopback(self, it) ? 1 : 0;
  return n;
}

bool Trace_validate_loopback(const Trace_ptr self, unsigned index) {
  // The index counts from 0 but Trace_ith_iter from 1. An index past the end gives a null step,
  // which is no loopback.
  return Trace_step_is_loopback(self, Trace_ith_iter(self, index + 1));
}

int Trace_get_first_loopback_from(const Trace_ptr self, TraceIter* from) {
  TraceIter it = (from != nullptr && *from != nullptr) ? *from : self->first_frame;
  int index = 0;
  // The index is counted from the start of the trace even when the search begins later: with
  // loopbacks at 1 and 3, a search from step 2 returns 3. A given *from must be a step of this
  // trace, as the count ends only there.
  for (TraceIter k = self->first_frame; k != it; k = k->next) ++index;
  for (; it != nullptr; it = it->next, ++index) {
    if (Trace_step_is_loopback(self, it)) {
      // The step found is handed back, so a caller looking for the next loopback must move past it
      // first. When nothing is found, *from is unchanged.
      if (from != nullptr) *from = it;
      return index;
    }
  }
  return -1;
}

void Trace_print_loopbacks(const Trace_ptr self, FILE* out) {
  bool any = false;
  int index = 0;
  for (TraceIter it = self->first_frame; it != nullptr; it = it->next, ++index) {
    if (!Trace_step_is_loopback(self, it)) continue;
    // The first hit prints the heading and later ones a comma, so loopbacks at 1 and 3 read "are:
    // 1, 3".
    fprintf(out, any ? ", %d" : "The available loopbacks are: %d", index);
    any = true;
  }
  if (!any) fprintf(out, "The trace does not contain any loopback");
  fprintf(out, ". \n");
}

void Trace_freeze(Trace_ptr self) {
  if (!self->frozen) {
    // Flags left from before are cleared only on the change from thawed to frozen. After it no
    // step is a loopback until one is forced or copied, and freezing twice keeps the flags.
    for (TraceIter it = self->first_frame; it != nullptr; it = it->next) it->loopback = false;
  }
  self->frozen = true;
  Logger_vlog(Logger_of(env_of(self)), opts_of(self), 4, "trace (id = %d) is now frozen\n", self->id);
}

void Trace_thaw(Trace_ptr self) {
  // The flags stay in the frames but are not read any more; loopbacks follow from the states
  // again.
  self->frozen = false;
  Logger_vlog(Logger_of(env_of(self)), opts_of(self), 4, "trace (id = %d) is now thawed\n", self->id);
}

bool Trace_is_frozen(const Trace_ptr self) { return self->frozen; }
bool Trace_is_thawed(const Trace_ptr self) { return !self->frozen; }
bool Trace_is_volatile(const Trace_ptr self) { return self->is_volatile; }

namespace {

bool trace_equals_method(const Trace_ptr a, const Trace_ptr b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // Equal lengths are needed first, because the loop below moves through both lists and tests only
  // one for its end. Description, id and defines play no part in equality.
  if (a->length != b->length || a->kind != b->kind) return false;
  if (NodeList_get_length(a->symbols) != NodeList_get_length(b->symbols) || !Trace_covers_language(b, a->symbols)) {
    return false;
  }
  if (a->section_sizes[TRACE_SECTION_FROZEN_VAR] != b->section_sizes[TRACE_SECTION_FROZEN_VAR] ||
      !same_array(a->frozen_values, b->frozen_values, a->section_sizes[TRACE_SECTION_FROZEN_VAR])) {
    return false;
  }
  const unsigned ni = a->section_sizes[TRACE_SECTION_INPUT_VAR];
  const unsigned ns = a->section_sizes[TRACE_SECTION_STATE_VAR];
  if (ni != b->section_sizes[TRACE_SECTION_INPUT_VAR] || ns != b->section_sizes[TRACE_SECTION_STATE_VAR]) return false;
  for (TraceIter x = a->first_frame, y = b->first_frame; x != nullptr; x = x->next, y = y->next) {
    if (!same_array(x->input_values, y->input_values, ni)) return false;
    if (!same_array(x->state_values, y->state_values, ns)) return false;
    // The same values can still differ here, as the answer depends on the trace type and on
    // whether each trace is frozen.
    if (Trace_step_is_loopback(a, x) != Trace_step_is_loopback(b, y)) return false;
  }
  if (array_count(a->rigid_apps) != array_count(b->rigid_apps) ||
      array_count(a->rigid_values) != array_count(b->rigid_values)) {
    return false;
  }
  for (int k = 0; k < array_count(a->rigid_apps); ++k) {
    // Applications are compared position by position, so the order in which they were recorded
    // matters.
    if (array_fetch(node_ptr, a->rigid_apps, k) != array_fetch(node_ptr, b->rigid_apps, k)) return false;
    if (array_fetch(node_ptr, a->rigid_values, k) != array_fetch(node_ptr, b->rigid_values, k)) return false;
  }
  return true;
}

bool trace_is_complete_method(Trace_ptr self, NodeList_ptr vars, FILE* report) {
  if (self->first_frame == nullptr) return true;
  SymbTable_ptr st = self->st;
  MasterPrinter_ptr printer = printer_of(env_of(self));
  bool complete = true;
  int n = 1;
  for (TraceIter step = self->first_frame; step != nullptr; step = step->next, ++n) {
    NODE_LIST_FOREACH(vars, it) {
      node_ptr var = (node_ptr)NodeList_get_elem_at(vars, it);
      // Functions have no slot and would fail the lookup, although their values do not depend on a
      // step.
      if (SymbTable_get_symbol_category(st, var) == SYMBOL_FUNCTION) continue;
      TraceSection sec;
      unsigned slot;
      if (lookup(self, var, &sec, &slot)) {
        // No transition enters the first step, so it needs no input values.
        if (sec == TRACE_SECTION_INPUT_VAR && step == self->first_frame) continue;
        if (Trace_step_get_value(self, step, var) != nullptr) continue;
        if (report != nullptr) {
          fprintf(report, "Trace is missing a value for variable at step %d : ", n);
          print_node(printer, report, var);
          fprintf(report, "\n");
        }
      } else {
        // In a trace of a single step there is no transition, so an input variable outside the
        // language is no gap.
        if (SymbTable_is_symbol_input_var(st, var) && self->length == 0) continue;
        if (report != nullptr) {
          fprintf(report, "Variable does not belong to trace language : ");
          print_node(printer, report, var);
          fprintf(report, "\n");
        }
      }
      complete = false;
      // Leaves the variables but not the steps: at most one gap is reported for each step, and the
      // following steps are still checked.
      break;
    }
  }
  return complete;
}

}  // namespace

// Gives a derived class with its own equals pointer access to the base comparison.
bool trace_base_equals(const Trace_ptr a, const Trace_ptr b) { return trace_equals_method(a, b); }

bool Trace_equals(const Trace_ptr self, const Trace_ptr other) {
  // The null and identity cases are settled here, so an equals method is called with two
  // different, existing traces.
  if (self == other) return true;
  if (self == nullptr || other == nullptr) return false;
  return self->equals(self, other);
}

bool Trace_is_complete(Trace_ptr self, NodeList_ptr vars, bool report) {
  FILE* out = report ? StreamMgr_get_error_stream(StreamMgr_of(env_of(self))) : nullptr;
  return self->is_complete(self, vars, out);
}

/* ----------------------------------------------------- identity, texts */

void Trace_register(Trace_ptr self, int id) {
  self->id = id;
  Logger_vlog(Logger_of(env_of(self)), opts_of(self), 4, "trace is now registered (id = %d)\n", id);
}

void Trace_unregister(Trace_ptr self) {
  self->id = -1;
  Logger_vlog(Logger_of(env_of(self)), opts_of(self), 4, "trace is now unregistered\n");
}

// The value -1 is what trace_init and Trace_unregister set, so it must not be given as an id.
bool Trace_is_registered(const Trace_ptr self) { return self->id != -1; }
int Trace_get_id(const Trace_ptr self) { return self->id; }
const char* Trace_get_desc(const Trace_ptr self) { return self->desc != nullptr ? self->desc : "<generic trace>"; }

void Trace_set_desc(Trace_ptr self, const char* desc) {
  // The old text is freed before the new one is copied, so the argument must not be the string
  // returned by Trace_get_desc for this trace.
  FREE(self->desc);
  self->desc = desc != nullptr ? util_strsav(desc) : nullptr;
}

TraceType Trace_get_type(const Trace_ptr self) { return (TraceType)self->type; }
void Trace_set_type(Trace_ptr self, TraceType type) { self->type = type; }

const char* TraceType_to_string(TarvoEnv_ptr env, TraceType type) {
  switch (type) {
    case TRACE_TYPE_UNSPECIFIED: return "Unspecified";
    case TRACE_TYPE_CNTEXAMPLE: return "Counterexample";
    case TRACE_TYPE_SIMULATION: return "Simulation";
    case TRACE_TYPE_EXECUTION: return "Execution";
    case TRACE_TYPE_INDUCTION_SEQUENCE: return "Induction Sequence";
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: unexpected trace type. (%d)", kSource, __LINE__,
                              "TraceType_to_string", (int)type);
  }
}

// Returns literals that nobody frees. Functions have no text here, so the caller has to handle
// them before.
const char* trace_symb_category_to_string(int category) {
  switch (category) {
    case SYMBOL_CONSTANT: return "constant";
    case SYMBOL_FROZEN_VAR: return "frozen variable";
    case SYMBOL_STATE_VAR: return "state variable";
    case SYMBOL_INPUT_VAR: return "input variable";
    case SYMBOL_STATE_DEFINE: return "state define";
    case SYMBOL_INPUT_DEFINE: return "input define";
    case SYMBOL_STATE_INPUT_DEFINE: return "state-input define";
    case SYMBOL_NEXT_DEFINE: return "next define";
    case SYMBOL_STATE_NEXT_DEFINE: return "state-next define";
    case SYMBOL_INPUT_NEXT_DEFINE: return "input-next define";
    case SYMBOL_STATE_INPUT_NEXT_DEFINE: return "state-input-next define";
    default: UTILS_UNREACHABLE();
  }
}

int trace_section_to_category(TraceSection section) {
  if (section < TRACE_SECTION_FROZEN_VAR || section > TRACE_SECTION_STATE_INPUT_NEXT_DEFINE) UTILS_UNREACHABLE();
  // Relies on the category numbers running in the same order as the sections, one higher: section
  // 1 gives category 2. A change to either list must keep this in step.
  return (int)section + 1;
}

/* ----------------------------------------------------- rigid functions */

bool Trace_rigidfunctions_put_value(Trace_ptr self, node_ptr application, node_ptr value) {
  node_ptr old = (node_ptr)find_assoc(self->rigid_table, application);
  // The first value stays for good. After f(1) = 3, storing 3 again returns true, while 4 returns
  // false and changes nothing; a null value is accepted and ignored.
  if (old != nullptr) return value == nullptr || old == value;
  if (value == nullptr) return true;
  insert_assoc(self->rigid_table, application, value);
  // Applications of artifact functions go into the table only, so they are known to later puts but
  // do not appear in the listed values, the formulas or the equality test.
  if (!layer_is_artifact(self, car(application))) {
    array_push<node_ptr>(self->rigid_apps, application);
    array_push<node_ptr>(self->rigid_values, value);
  }
  return true;
}

// Builds one equation for each recorded application in a new list that the caller must destroy.
NodeList_ptr Trace_rigidfunctions_get_values(const Trace_ptr self) {
  ExprMgr_ptr exprs = exprs_of(env_of(self));
  NodeList_ptr out = NodeList_create();
  for (int k = 0; k < array_count(self->rigid_apps); ++k) {
    node_ptr app = array_fetch(node_ptr, self->rigid_apps, k);
    node_ptr val = array_fetch(node_ptr, self->rigid_values, k);
    NodeList_append(out, ExprMgr_equal(exprs, app, val, nullptr));
  }
  return out;
}

node_ptr Trace_get_initial_functions_formula(TarvoEnv_ptr env, const Trace_ptr self) {
  ExprMgr_ptr exprs = exprs_of(env);
  // Starting from true gives a valid formula when no application is recorded.
  node_ptr f = ExprMgr_true(exprs);
  NodeList_ptr eqs = Trace_rigidfunctions_get_values(self);
  NODE_LIST_FOREACH(eqs, it) f = ExprMgr_and(exprs, (node_ptr)NodeList_get_elem_at(eqs, it), f);
  // Only the list is released; the equations live on as parts of the formula.
  NodeList_destroy(eqs);
  return f;
}

node_ptr Trace_get_initial_frozenvars_formula(TarvoEnv_ptr env, const Trace_ptr self) {
  ExprMgr_ptr exprs = exprs_of(env);
  node_ptr f = ExprMgr_true(exprs);
  const unsigned nf = self->section_sizes[TRACE_SECTION_FROZEN_VAR];
  for (unsigned k = 0; k < nf; ++k) {
    // Unassigned frozen variables put no constraint on the formula, which stays true when none has
    // a value.
    if (self->frozen_values[k] == nullptr) continue;
    f = ExprMgr_and(exprs, f,
                    ExprMgr_equal(exprs, self->section_symbols[TRACE_SECTION_FROZEN_VAR][k], self->frozen_values[k],
                                  self->st));
  }
  return f;
}
