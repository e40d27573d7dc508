// Options handler. Option names are interned in a string table private to
// the handler; the interned record is the key of the option table. Beside
// the table the records are kept in registration order, which is the order
// of iteration, copy and test generation: the table's own order follows the
// addresses of the interned names, which change from run to run, and
// `OptsHandler_copy` runs the destination's triggers in that order (a
// source with print_reachable 1 and forward_search 0 copied into a fresh
// core handler would leave forward_search 0 or 1 there depending on the
// heap layout of the run).
#include "tarvo/core/utils/OptsHandler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/avl.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct ValueRec {
  ValueRec* next;
  char* text;
  int code;
};

struct TriggerRec {
  Opts_TriggerFnType fn;
  void* arg;
};

struct Option {
  char* name;
  char* def;
  char* current;
  ValueRec* values;
  bool is_public;
  Opts_CheckFnType check;
  Opts_ReturnFnType get;
  Option_Type kind;
  bool user;
  Slist_ptr triggers;  // of TriggerRec*, newest on top
  void* arg;
};

char* dup_or_null(const char* s) { return s != nullptr ? util_strsav(s) : nullptr; }

// Puts a new value record at the head of `next`.
ValueRec* value_rec_alloc(ValueRec* next, const char* text, int code) {
  auto* v = static_cast<ValueRec*>(MMalloc(sizeof(ValueRec)));
  if (v == nullptr) {
    printf("ovl_rec_alloc: unable to allocate a value record.");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  v->next = next;
  v->text = util_strsav(text);
  v->code = code;
  return v;
}

void free_values(ValueRec* v) {
  while (v != nullptr) {
    ValueRec* next = v->next;
    MMfree(v->text);
    MMfree(v);
    v = next;
  }
}

void free_trigger(void* t) { MMfree(t); }

void free_option(Option* o) {
  MMfree(o->name);
  MMfree(o->def);
  MMfree(o->current);
  free_values(o->values);
  Slist_destroy_and_free_elements(o->triggers, free_trigger);
  MMfree(o);
}

ValueRec* copy_values(const ValueRec* v) {
  // Keeps the list order of the source.
  ValueRec* head = nullptr;
  ValueRec** tail = &head;
  for (; v != nullptr; v = v->next) {
    *tail = value_rec_alloc(nullptr, v->text, v->code);
    tail = &(*tail)->next;
  }
  return head;
}

}  // namespace

struct OptsHandler_TAG {
  UStringMgr_ptr names;         // private: the interned option names
  hash_ptr table;               // interned name -> Option*
  std::vector<Option*>* order;  // registration order
  size_t* gen;                  // position of the iteration in progress, or NULL
  int longest_name;
};

static Option* lookup(OptsHandler_ptr self, const char* name) {
  string_ptr key = UStringMgr_find_string(self->names, name);
  return static_cast<Option*>(find_assoc(self->table, key));
}

static void* extra_of(const Option* o) {
  return o->values != nullptr ? static_cast<void*>(o->values) : o->arg;
}

// Calls every trigger, newest first, also after one has refused; the
// answers are combined with a logical and. The list is walked on a copy: a
// trigger may add or remove triggers of this option.
static bool run_triggers(OptsHandler_ptr self, Option* o, const char* value,
                         Trigger_Action action) {
  bool ok = true;
  Slist_ptr triggers = Slist_copy(o->triggers);
  for (Siter it = Slist_first(triggers); !Siter_is_end(it); it = Siter_next(it)) {
    const auto* t = static_cast<const TriggerRec*>(Siter_element(it));
    ok = t->fn(self, o->name, value, action, t->arg) && ok;
  }
  Slist_destroy(triggers);
  return ok;
}

static bool register_common(OptsHandler_ptr self, const char* name, const char* def,
                            ValueRec* values, bool is_public, Opts_CheckFnType check,
                            Opts_ReturnFnType get, Option_Type kind, bool user, void* arg) {
  string_ptr key = UStringMgr_find_string(self->names, name);
  if (find_assoc(self->table, key) != nullptr) {
    free_values(values);
    return false;
  }
  auto* o = static_cast<Option*>(MMalloc(sizeof(Option)));
  if (o == nullptr) {
    printf("option_alloc: unable to allocate option entry.");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  o->name = util_strsav(name);
  o->def = dup_or_null(def);
  o->current = dup_or_null(def);
  o->values = values;
  o->is_public = is_public;
  o->check = check;
  o->get = get;
  o->kind = kind;
  o->user = user;
  o->triggers = Slist_create();
  o->arg = arg;
  insert_assoc(self->table, key, o);
  self->order->push_back(o);
  self->longest_name = std::max(self->longest_name, static_cast<int>(strlen(name)));
  return true;
}

OptsHandler_ptr OptsHandler_create(void) {
  auto* self = static_cast<OptsHandler_ptr>(MMalloc(sizeof(OptsHandler_TAG)));
  self->names = UStringMgr_create();
  self->table = new_assoc();
  self->order = new std::vector<Option*>();
  self->gen = nullptr;
  self->longest_name = 0;
  return self;
}

void OptsHandler_destroy(OptsHandler_ptr self) {
  for (Option* o : *self->order) free_option(o);
  delete self->order;
  MMfree(self->gen);
  free_assoc(self->table);
  UStringMgr_destroy(self->names);
  MMfree(self);
}

bool OptsHandler_register_option(OptsHandler_ptr self, const char* name, const char* def,
                                 Opts_CheckFnType check, Opts_ReturnFnType get, bool is_public,
                                 Option_Type type, void* arg) {
  return register_common(self, name, def, nullptr, is_public, check, get, type, false, arg);
}

bool OptsHandler_register_generic_option(OptsHandler_ptr self, const char* name, const char* def,
                                         bool is_public) {
  return register_common(self, name, def, nullptr, is_public, opts_check_string, opts_get_string,
                         GENERIC_OPTION, false, nullptr);
}

bool OptsHandler_register_user_option(OptsHandler_ptr self, const char* name, const char* value) {
  return register_common(self, name, value, nullptr, true, opts_check_string, opts_get_string,
                         USER_OPTION, true, nullptr);
}

bool OptsHandler_register_enum_option(OptsHandler_ptr self, const char* name, const char* def,
                                      const Opts_EnumRec* values, int num, bool is_public) {
  if (lookup(self, name) != nullptr) return false;
  ValueRec* list = nullptr;
  for (int i = 0; i < num; ++i) list = value_rec_alloc(list, values[i].v, values[i].e);
  return register_common(self, name, def, list, is_public, opt_enum_check, opt_enum_get,
                         ENUM_OPTION, false, nullptr);
}

bool OptsHandler_register_bool_option(OptsHandler_ptr self, const char* name, bool def,
                                      bool is_public) {
  if (lookup(self, name) != nullptr) return false;
  static const Opts_EnumRec kBool[] = {{"0", 0}, {"1", 1}};
  ValueRec* list = nullptr;
  for (const Opts_EnumRec& r : kBool) list = value_rec_alloc(list, r.v, r.e);
  return register_common(self, name, def ? "1" : "0", list, is_public, opt_enum_check,
                         opt_enum_get, BOOL_OPTION, false, nullptr);
}

bool OptsHandler_register_int_option(OptsHandler_ptr self, const char* name, int def,
                                     bool is_public) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", def);
  return register_common(self, name, buf, nullptr, is_public, opts_isinteger, opts_getinteger,
                         INTEGER_OPTION, false, nullptr);
}

bool OptsHandler_unregister_option(OptsHandler_ptr self, const char* name) {
  void* key = UStringMgr_find_string(self->names, name);
  void* value = nullptr;
  if (st_delete(self->table, &key, &value) == 0) return false;
  auto* o = static_cast<Option*>(value);
  self->order->erase(std::find(self->order->begin(), self->order->end(), o));
  free_option(o);
  return true;
}

bool OptsHandler_is_option_registered(OptsHandler_ptr self, const char* name) {
  return lookup(self, name) != nullptr;
}

static Option* must_lookup(OptsHandler_ptr self, const char* name) {
  Option* o = lookup(self, name);
  if (o == nullptr) UTILS_UNREACHABLE();
  return o;
}

bool OptsHandler_is_option_public(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->is_public;
}
bool OptsHandler_is_user_option(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->kind == USER_OPTION;
}
bool OptsHandler_is_bool_option(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->kind == BOOL_OPTION;
}
bool OptsHandler_is_int_option(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->kind == INTEGER_OPTION;
}
bool OptsHandler_is_enum_option(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->kind == ENUM_OPTION;
}
bool OptsHandler_is_generic_option(OptsHandler_ptr self, const char* name) {
  return must_lookup(self, name)->kind == GENERIC_OPTION;
}

bool OptsHandler_set_option_value(OptsHandler_ptr self, const char* name, const char* value) {
  Option* o = lookup(self, name);
  if (o == nullptr) return false;
  if (!o->check(self, value, extra_of(o))) return false;
  if (!run_triggers(self, o, value, ACTION_SET)) return false;
  if (value == o->current) return true;
  free(o->current);
  o->current = dup_or_null(value);
  return true;
}

bool OptsHandler_set_enum_option_value(OptsHandler_ptr self, const char* name, const char* value) {
  return OptsHandler_set_option_value(self, name, value);
}

bool OptsHandler_set_bool_option_value(OptsHandler_ptr self, const char* name, bool value) {
  Option* o = lookup(self, name);
  if (o == nullptr) return false;
  const char* text = value ? "1" : "0";
  if (!run_triggers(self, o, text, ACTION_SET)) return false;
  free(o->current);
  o->current = strdup(text);
  return true;
}

bool OptsHandler_set_int_option_value(OptsHandler_ptr self, const char* name, int value) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  return OptsHandler_set_option_value(self, name, buf);
}

bool OptsHandler_reset_option_value(OptsHandler_ptr self, const char* name) {
  Option* o = lookup(self, name);
  if (o == nullptr) return false;
  if (!run_triggers(self, o, o->current, ACTION_RESET)) return false;
  free(o->current);
  o->current = dup_or_null(o->def);
  return true;
}

static void* read_value(OptsHandler_ptr self, const char* name, bool want_default) {
  Option* o = lookup(self, name);
  if (o == nullptr) return OPTS_VALUE_ERROR;
  run_triggers(self, o, o->current, ACTION_GET);
  const char* text = want_default ? o->def : o->current;
  if (text == nullptr) return nullptr;
  return o->get(self, text, extra_of(o));
}

void* OptsHandler_get_option_value(OptsHandler_ptr self, const char* name) {
  return read_value(self, name, false);
}

void* OptsHandler_get_option_default_value(OptsHandler_ptr self, const char* name) {
  return read_value(self, name, true);
}

char* OptsHandler_get_string_representation_option_value(OptsHandler_ptr self, const char* name) {
  Option* o = must_lookup(self, name);
  return util_strsav(o->current != nullptr ? o->current : "NULL");
}

char* OptsHandler_get_string_representation_option_default_value(OptsHandler_ptr self,
                                                                 const char* name) {
  Option* o = must_lookup(self, name);
  return util_strsav(o->def != nullptr ? o->def : "NULL");
}

static void* checked(void* v) {
  if (v == OPTS_VALUE_ERROR) UTILS_UNREACHABLE();
  return v;
}

const char* OptsHandler_get_string_option_value(OptsHandler_ptr self, const char* name) {
  return static_cast<const char*>(checked(OptsHandler_get_option_value(self, name)));
}
const char* OptsHandler_get_string_option_default_value(OptsHandler_ptr self, const char* name) {
  return static_cast<const char*>(checked(OptsHandler_get_option_default_value(self, name)));
}
int OptsHandler_get_enum_option_value(OptsHandler_ptr self, const char* name) {
  return static_cast<int>(reinterpret_cast<long>(checked(OptsHandler_get_option_value(self, name))));
}
int OptsHandler_get_enum_option_default_value(OptsHandler_ptr self, const char* name) {
  return static_cast<int>(
      reinterpret_cast<long>(checked(OptsHandler_get_option_default_value(self, name))));
}
int OptsHandler_get_int_option_value(OptsHandler_ptr self, const char* name) {
  return OptsHandler_get_enum_option_value(self, name);
}
int OptsHandler_get_int_option_default_value(OptsHandler_ptr self, const char* name) {
  return OptsHandler_get_enum_option_default_value(self, name);
}

static bool read_bool(OptsHandler_ptr self, const char* name, bool want_default) {
  Option* o = lookup(self, name);
  if (o == nullptr || (want_default ? o->def : o->current) == nullptr) UTILS_UNREACHABLE();
  return read_value(self, name, want_default) != nullptr;
}

bool OptsHandler_get_bool_option_value(OptsHandler_ptr self, const char* name) {
  return read_bool(self, name, false);
}
bool OptsHandler_get_bool_option_default_value(OptsHandler_ptr self, const char* name) {
  return read_bool(self, name, true);
}

void OptsHandler_get_enum_option_values(OptsHandler_ptr self, const char* name, char*** values,
                                        int* num) {
  Option* o = lookup(self, name);
  int n = 0;
  for (ValueRec* v = o != nullptr ? o->values : nullptr; v != nullptr; v = v->next) ++n;
  char** arr = static_cast<char**>(MMalloc(sizeof(char*) * (n > 0 ? n : 1)));
  int i = 0;
  for (ValueRec* v = o != nullptr ? o->values : nullptr; v != nullptr; v = v->next) {
    arr[i++] = util_strsav(v->text);
  }
  *values = arr;
  *num = n;
}

bool OptsHandler_add_option_trigger(OptsHandler_ptr self, const char* name,
                                    Opts_TriggerFnType trigger, void* arg) {
  Option* o = lookup(self, name);
  if (o == nullptr) return false;
  auto* t = static_cast<TriggerRec*>(MMalloc(sizeof(TriggerRec)));
  t->fn = trigger;
  t->arg = arg;
  Slist_push(o->triggers, t);
  return true;
}

bool OptsHandler_remove_option_trigger(OptsHandler_ptr self, const char* name,
                                       Opts_TriggerFnType trigger) {
  Option* o = lookup(self, name);
  if (o == nullptr) return false;
  for (Siter it = Slist_first(o->triggers); !Siter_is_end(it); it = Siter_next(it)) {
    auto* t = static_cast<TriggerRec*>(Siter_element(it));
    if (t->fn == trigger) {
      Slist_remove(o->triggers, t);
      MMfree(t);
      return true;
    }
  }
  return false;
}

void Opts_Gen_init(OptsHandler_ptr self) {
  if (self->gen == nullptr) self->gen = static_cast<size_t*>(MMalloc(sizeof(size_t)));
  if (self->gen == nullptr) {
    printf("Opts_GenInit: Unable to allocate generator");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  *self->gen = 0;
}

bool Opts_Gen_next(OptsHandler_ptr self, char** name, char** value) {
  if (self->gen == nullptr || *self->gen >= self->order->size()) return false;
  Option* o = (*self->order)[(*self->gen)++];
  *name = o->name;
  *value = o->current;
  return true;
}

void Opts_Gen_deinit(OptsHandler_ptr self) {
  MMfree(self->gen);
  self->gen = nullptr;
}

// The listing is sorted by name without regard to letter case; names that
// compare equal keep the table order.
void OptsHandler_print_all_options(OptsHandler_ptr self, FILE* out, bool print_private) {
  avl_table* sorted = avl_init_table(Utils_strcasecmp);
  for (Option* o : *self->order) {
    if (o->is_public || print_private) avl_insert(sorted, o->name, o->current);
  }
  avl_generator* gen = nullptr;
  char* name = nullptr;
  char* current = nullptr;
  avl_foreach_item(sorted, gen, AVL_FORWARD, &name, &current) {
    // The name, the blank after it and the padding are the longest name
    // plus two characters wide.
    fprintf(out, "%s ", name);
    const int pad = self->longest_name + 1 - static_cast<int>(strlen(name));
    for (int i = 0; i < pad; ++i) fputc(' ', out);
    if (current != nullptr) fprintf(out, " \"%s\"\n", current);
    else fprintf(out, " NULL\n");
  }
  avl_free_table(sorted, nullptr, nullptr);
}

void OptsHandler_generate_test(OptsHandler_ptr self, FILE* out, bool unset) {
  if (unset) {
    fprintf(out, "COMMAND unset\n");
    fprintf(out, "MODELS nomodelneeded\n");
    fprintf(out, "OPTS {\"-h\", FAIL[usage: unset]}\n");
  } else {
    fprintf(out, "COMMAND set\n");
    fprintf(out, "MODELS nomodelneeded\n");
    fprintf(out, "OPTS {\"-h\", FAIL[usage: set]}\n");
  }
  fprintf(out, "OPTS ");
  // The entries of an option: each a format with the option name as its
  // first conversion.
  static const char* const kWordFormat[] = {
      " {%s 2, PASS[]}\n|", " {%s 8, PASS[]}\n|", " {%s 10, PASS[]}\n|",
      " {%s 16, PASS[]}\n|", " {%s 1, FAIL[]}\n|", " {%s 7, FAIL[]}\n|", nullptr};
  static const char* const kSatSolver[] = {" {%s zsat, PASS[]}\n|",
                                           " {%s iamnotasatsolver, FAIL[]}\n|", nullptr};
  static const char* const kPpList[] = {" {%s m4, PASS[]}\n|", " {%s \"m4 cpp\", PASS[]}\n|",
                                        " {%s \"cpp\", PASS[]}\n|", nullptr};
  static const char* const kLoopback[] = {" {%s \"*\", PASS[]}\n|", nullptr};
  static const char* const kIncInvarAlg[] = {" {%s zigzag, PASS[]}\n|", " {%s dual, PASS[]}\n|",
                                             " {%s falsification, PASS[]}\n|", nullptr};
  static const char* const kInvarAlg[] = {" {%s classic, PASS[]}\n|",
                                          " {%s een-sorensson, PASS[]}\n|", nullptr};
  static const char* const kBool[] = {" {%s, PASS[]}\n|", " {%s 1, PASS[]}\n|",
                                      " {%s 0, PASS[]}\n|", " {%s 2, FAIL[]}\n|", nullptr};
  static const char* const kInteger[] = {" {%s 1, PASS[]}\n|", " {%s 2, PASS[]}\n|",
                                         " {%s 3, PASS[]}\n|", " {%s NaN, FAIL[]}\n|", nullptr};
  static const char* const kGeneric[] = {" {%s \"\", PASS[]}\n|",
                                         " {%s \"custom_string\", PASS[]}\n|", nullptr};
  static const struct {
    const char* name;
    const char* const* entries;
  } kNamed[] = {{"output_word_format", kWordFormat}, {"sat_solver", kSatSolver},
                {"pp_list", kPpList},                {"bmc_loopback", kLoopback},
                {"bmc_inc_invar_alg", kIncInvarAlg}, {"bmc_invar_alg", kInvarAlg}};
  for (const Option* o : *self->order) {
    if (!o->is_public) continue;
    const char* n = o->name;
    if (unset) {
      fprintf(out, " {%s, PASS[]}\n|", n);
      continue;
    }
    const char* const* entries = nullptr;
    for (const auto& named : kNamed) {
      if (strcmp(n, named.name) == 0) entries = named.entries;
    }
    if (entries == nullptr && o->kind == ENUM_OPTION) {
      for (ValueRec* v = o->values; v != nullptr; v = v->next) {
        fprintf(out, " {%s %s, PASS[]}\n|", n, v->text);
      }
      fprintf(out, " {%s __i_am_not_valid__, FAIL[]}\n|", n);
      continue;
    }
    if (entries == nullptr) {
      if (o->kind == BOOL_OPTION) entries = kBool;
      else if (o->kind == INTEGER_OPTION) entries = kInteger;
      else if (o->kind == GENERIC_OPTION) entries = kGeneric;
      else continue;  // user options
    }
    for (const char* const* e = entries; *e != nullptr; ++e) fprintf(out, *e, n);
  }
}

void OptsHandler_copy(OptsHandler_ptr src, OptsHandler_ptr dst) {
  for (const Option* o : *src->order) {
    Option* d = lookup(dst, o->name);
    if (d == nullptr) {
      register_common(dst, o->name, o->def, copy_values(o->values), o->is_public, o->check, o->get,
                      o->kind, o->user, nullptr);
      d = lookup(dst, o->name);
    }
    if (d->current != nullptr && o->current != nullptr && strcmp(d->current, o->current) != 0) {
      OptsHandler_set_option_value(dst, o->name, o->current);
    }
  }
}

bool opts_check_string(OptsHandler_ptr, const char*, void*) { return true; }

void* opts_get_string(OptsHandler_ptr, const char* value, void*) {
  return const_cast<char*>(value);
}

// A value that does not fit a signed 32-bit int is refused rather than
// truncated (4294967297 would otherwise become 1).
bool opts_isinteger(OptsHandler_ptr, const char* value, void*) {
  if (value == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long v = strtol(value, &end, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  return *end == '\0';
}

void* opts_getinteger(OptsHandler_ptr, const char* value, void*) {
  char* end = nullptr;
  long v = strtol(value, &end, 10);
  if (*end != '\0') return OPTS_VALUE_ERROR;
  return reinterpret_cast<void*>(static_cast<long>(static_cast<int>(v)));
}

bool opt_enum_check(OptsHandler_ptr, const char* value, void* extra) {
  if (value == nullptr) return false;
  for (auto* v = static_cast<ValueRec*>(extra); v != nullptr; v = v->next) {
    if (strcmp(v->text, value) == 0) return true;
  }
  return false;
}

void* opt_enum_get(OptsHandler_ptr, const char* value, void* extra) {
  for (auto* v = static_cast<ValueRec*>(extra); v != nullptr; v = v->next) {
    if (strcmp(v->text, value) == 0) return reinterpret_cast<void*>(static_cast<long>(v->code));
  }
  return OPTS_VALUE_ERROR;
}
