/*
 * Loads a task file into one current record of fault modes, observations and common causes,
 * answers lookups on that record, and renames latent fault-tree leaves to fresh variables. A load
 * feeds the file in chunks to a libxml push parser, whose callbacks share a ParseState and append
 * to the record. Lookups by fault mode need nothing but a loaded record; lookups by history
 * variable go through an index that the monitor code fills later. The latent renaming adds a
 * symbol layer that must be withdrawn before the record is deleted, which Veltrum_reset_task_file
 * sees to.
 */
#include "rilm/core/sa/veltrum/Veltrum.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saOpt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

// Stays set after a failed load too, so a non-null pointer does not by itself mean that a file was
// read.
VeltrumTaskInfo_ptr Veltrum_task_info = nullptr;
// A strdup copy of the path, set after a successful load alone. While it is null,
// Veltrum_read_task_file cannot take its shortcut and replaces the record.
char* Veltrum_current_task_file = nullptr;

namespace {

// Travels through libxml as the user data of the callbacks and lives for one Veltrum_task_load
// call. cc and fm point at the element now open, so that a nested cc_mode or latent tag knows what
// it belongs to, and go back to null at the closing tag.
struct ParseState {
  VeltrumTaskInfo_ptr task;
  char text[10001];
  size_t text_len;
  bool error;
  // Borrowed: start_cc has already put it in the task's cc_list, which frees it.
  VeltrumCcInfo* cc;
  // Owned here while fm_refused is set, and by the task's fm_list otherwise.
  VeltrumFmStruct* fm;
  bool fm_refused;  // the current fault mode was refused (not in the task)
};

StreamMgr_ptr streams_of(VeltrumTaskInfo_ptr task) { return StreamMgr_of(task->env); }

// The fault mode's name and its history names are interned, so they are not freed here; value,
// nominal_value and variable are strdup copies.
void free_fm(VeltrumFmStruct* fm)
{
  for (VeltrumHistoryEntry* h : fm->history) {
    free(h->value);
    delete h;
  }
  free(fm->nominal_value);
  free(fm->variable);
  delete fm;
}

void free_cc(VeltrumCcInfo* cc)
{
  for (VeltrumCcMode* m : cc->modes) delete m;
  delete cc;
}

// Accepts text that is one whole decimal int and leaves *out alone otherwise. For 12x, strtol
// stops at the x, so *end is not the terminator and the result is false. 99999999999 fails the
// INT_MAX test where long has 64 bits and the errno test where it has 32.
bool read_int(const char* text, int* out)
{
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would reject
  // a good number.
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = (int)v;
  return true;
}

// Reports a problem and lets parsing go on. The flag makes Veltrum_task_load return 1 at the end
// of the file, so one run can report several bad elements. The format must take exactly one
// string.
void refuse(ParseState* s, const char* fmt, const char* what)
{
  StreamMgr_print_error(streams_of(s->task), fmt, what);
  s->error = true;
}

// Builds a fault mode from the attributes, which arrive as name and value pairs ended by a null.
// After a refusal the record stays in s->fm, so a nested latent tag still has something to write
// to, and the closing fm tag frees it.
void start_fm(ParseState* s, const char** attrs)
{
  VeltrumTaskInfo_ptr task = s->task;
  auto fm = new VeltrumFmStruct();
  fm->name = nullptr;
  fm->nominal_value = nullptr;
  fm->probability = 0;
  fm->variable = nullptr;
  fm->latent = false;
  fm->latent_probability = 0;
  s->fm = fm;
  // Refusal is assumed until the checks are through, so the early returns below need no cleanup of
  // their own.
  s->fm_refused = true;
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    const char* key = attrs[i];
    const char* value = attrs[i + 1] != nullptr ? attrs[i + 1] : "";
    if (strcmp(key, "name") == 0) {
      fm->name = Veltrum_intern(task, value);
    } else if (strcmp(key, "nominal_value") == 0) {
      free(fm->nominal_value);
      fm->nominal_value = strdup(value);
    } else if (strcmp(key, "probability") == 0) {
      fm->probability = strtod(value, nullptr);
    } else if (strcmp(key, "variable") == 0) {
      free(fm->variable);
      fm->variable = strdup(value);
    } else if (strcmp(key, "history") == 0 && *value != '\0') {
      auto h = new VeltrumHistoryEntry();
      h->value = strdup("TRUE");
      h->history = Veltrum_intern(task, value);
      fm->history.push_back(h);
      // A fault mode without a name yet takes its history variable's name.
      if (fm->name == nullptr || *UStringMgr_get_string_text(fm->name) == '\0') fm->name = h->history;
    } else {
      refuse(s, "Invalid attribute: %s\n", key);
      return;
    }
  }
  // An attribute that is present but empty passes these checks; what they refuse is its absence.
  if (fm->name == nullptr) {
    refuse(s, "Missing attribute: %s\n", "name");
    return;
  }
  if (fm->nominal_value == nullptr) {
    refuse(s, "Missing attribute: %s\n", "nominal_value");
    return;
  }
  // Ownership passes to fm_list here. With the flag still set, the closing tag would free a record
  // that the list keeps.
  s->fm_refused = false;
  task->fm_list.push_back(fm);
  // A repeated name points the index at the later fault mode, while the list keeps both.
  task->fm_by_name[fm->name] = fm;
}

void start_latent(ParseState* s, const char** attrs)
{
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    if (strcmp(attrs[i], "probability") != 0) {
      refuse(s, "Invalid attribute: %s\n", attrs[i]);
      return;
    }
    // Outside a fault mode there is nothing to mark.
    if (s->fm == nullptr) continue;
    s->fm->latent = true;
    s->fm->latent_probability = strtod(attrs[i + 1] != nullptr ? attrs[i + 1] : "", nullptr);
  }
}

// Observation names are plain copies instead of interned strings, so the task frees them itself.
// guess_var stays null until the guess monitors choose a variable name.
void start_obs(ParseState* s, const char** attrs)
{
  char* name = nullptr;
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    if (strcmp(attrs[i], "name") == 0) {
      free(name);
      name = strdup(attrs[i + 1] != nullptr ? attrs[i + 1] : "");
    } else {
      free(name);
      refuse(s, "Invalid attribute: %s\n", attrs[i]);
      return;
    }
  }
  if (name == nullptr) {
    refuse(s, "Missing attribute: %s\n", "name");
    return;
  }
  auto obs = new VeltrumObs();
  obs->name = name;
  obs->guess_var = nullptr;
  s->task->obs_list.push_back(obs);
}

// Files the cause in the task before its modes are read, because the cc_mode children come as
// later callbacks that reach it through s->cc. A refused cause is freed at once and never becomes
// s->cc.
void start_cc(ParseState* s, const char** attrs)
{
  VeltrumTaskInfo_ptr task = s->task;
  auto cc = new VeltrumCcInfo();
  cc->name = nullptr;
  cc->fm = nullptr;
  cc->probability = 0;
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    const char* key = attrs[i];
    const char* value = attrs[i + 1] != nullptr ? attrs[i + 1] : "";
    if (strcmp(key, "name") == 0) {
      cc->name = Veltrum_intern(task, value);
    } else if (strcmp(key, "fm") == 0) {
      cc->fm = Veltrum_intern(task, value);
    } else if (strcmp(key, "probability") == 0) {
      cc->probability = strtod(value, nullptr);
    } else {
      free_cc(cc);
      refuse(s, "Invalid attribute: %s\n", key);
      return;
    }
  }
  const char* missing = cc->name == nullptr ? "name" : cc->fm == nullptr ? "fm" : nullptr;
  if (missing != nullptr) {
    free_cc(cc);
    refuse(s, "Missing attribute: %s\n", missing);
    return;
  }
  // Two causes for one fault mode leave the later one in the index, while cc_list keeps both for
  // Veltrum_task_free.
  task->cc_by_fm[cc->fm] = cc;
  task->cc_list.push_back(cc);
  s->cc = cc;
}

void start_cc_mode(ParseState* s, const char** attrs)
{
  VeltrumTaskInfo_ptr task = s->task;
  string_ptr name = nullptr;
  // -1 stands for a bound not given, so a written -1 is reported as missing. Other negative
  // numbers get through here and are rejected when the enclosing cc closes.
  int low = -1, high = -1;
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    const char* key = attrs[i];
    const char* value = attrs[i + 1] != nullptr ? attrs[i + 1] : "";
    if (strcmp(key, "name") == 0) {
      name = Veltrum_intern(task, value);
    } else if (strcmp(key, "low") == 0 || strcmp(key, "high") == 0) {
      int v = 0;
      if (!read_int(value, &v)) {
        StreamMgr_print_error(streams_of(task), "Number was expected for '%s', got '%s' instead\n", key, value);
        refuse(s, "Invalid attribute: %s\n", key);
        return;
      }
      (key[0] == 'l' ? low : high) = v;
    } else {
      refuse(s, "Invalid attribute: %s\n", key);
      return;
    }
  }
  const char* missing = name == nullptr ? "name" : low == -1 ? "low" : high == -1 ? "high" : nullptr;
  if (missing != nullptr) {
    refuse(s, "Missing attribute: %s\n", missing);
    return;
  }
  // A mode outside any common cause has nowhere to go.
  if (s->cc == nullptr) return;
  s->cc->modes.push_back(new VeltrumCcMode{name, low, high});
}

bool is_container(const char* name)
{
  return strcmp(name, "veltrum") == 0 || strcmp(name, "fmlist") == 0 || strcmp(name, "obslist") == 0 ||
         strcmp(name, "cclist") == 0;
}

}  // namespace

/* ------------------------------------------------------------- callbacks */

void Veltrum_task_startElement(void* state, const unsigned char* uname, const unsigned char** uattrs)
{
  auto s = (ParseState*)state;
  auto name = (const char*)uname;
  auto attrs = (const char**)uattrs;
  s->text_len = 0;
  s->text[0] = '\0';
  if (is_container(name)) return;
  if (strcmp(name, "fm") == 0) return start_fm(s, attrs);
  if (strcmp(name, "latent") == 0) return start_latent(s, attrs);
  if (strcmp(name, "obs") == 0) return start_obs(s, attrs);
  if (strcmp(name, "cc") == 0) return start_cc(s, attrs);
  if (strcmp(name, "cc_mode") == 0) return start_cc_mode(s, attrs);
  // An unknown tag does not set the error flag, so the load can still succeed. Its children are
  // handled as if the tag were not there.
  StreamMgr_print_error(streams_of(s->task), "Warning: The tag %s is not valid and will be ignored.\n", name);
}

void Veltrum_task_endElement(void* state, const unsigned char* uname)
{
  auto s = (ParseState*)state;
  auto name = (const char*)uname;
  StreamMgr_ptr streams = streams_of(s->task);
  if (strcmp(name, "fm") == 0) {
    // An accepted fault mode belongs to fm_list by now, so just the pointer to it is dropped.
    if (s->fm != nullptr && s->fm_refused) free_fm(s->fm);
    s->fm = nullptr;
    s->fm_refused = false;
    return;
  }
  if (strcmp(name, "cc") == 0) {
    if (s->cc != nullptr) {
      // The cause stays in the task even when a bound fails; the error flag is what makes the load
      // fail. Zero passes both sign tests. Low 3 with high 1 trips the last test alone, while low
      // -2 with high -3 trips all three.
      for (VeltrumCcMode* m : s->cc->modes) {
        if (m->low < 0) {
          StreamMgr_print_error(streams, "Attribute 'low' must be a positive integer: %d\n", m->low);
          s->error = true;
        }
        if (m->high < 0) {
          StreamMgr_print_error(streams, "Attribute 'high' must be a positive integer: %d\n", m->high);
          s->error = true;
        }
        if (m->high < m->low) {
          StreamMgr_print_error(streams, "Attribute 'low' (%d) must be lesseror equal to <= 'high' (%d)\n", m->low,
                                m->high);
          s->error = true;
        }
      }
    }
    s->cc = nullptr;
    return;
  }
  if (is_container(name) || strcmp(name, "latent") == 0 || strcmp(name, "obs") == 0 || strcmp(name, "cc_mode") == 0) {
    return;
  }
  StreamMgr_print_error(streams, "Warning: The tag %s is not valid and will be ignored.\n", name);
}

void Veltrum_task_charHandler(void* state, const unsigned char* text, int len)
{
  auto s = (ParseState*)state;
  // One byte is held back for the terminator. With 9990 characters stored and 50 arriving, room is
  // 10, so 10 are copied, text_len becomes 10000 and the terminator goes into the last slot; the
  // rest is dropped.
  const size_t room = sizeof(s->text) - 1 - s->text_len;
  const size_t n = (size_t)len < room ? (size_t)len : room;
  memcpy(s->text + s->text_len, text, n);
  s->text_len += n;
  s->text[s->text_len] = '\0';
}

/* ------------------------------------------------------------ task life */

VeltrumTaskInfo_ptr Veltrum_task_create(TarvoEnv_ptr env)
{
  auto task = new VeltrumTaskInfo();
  task->env = env;
  task->strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return task;
}

string_ptr Veltrum_intern(VeltrumTaskInfo_ptr task, const char* text)
{
  if (task->strings == nullptr) task->strings = (UStringMgr_ptr)TarvoEnv_get_value(task->env, ENV_STRING_MGR);
  return UStringMgr_find_string(task->strings, text);
}

// Returns 0 on success and 1 on failure. A file that cannot be opened leaves the task untouched,
// malformed XML empties it, and refused elements leave in place what was read. The caller keeps
// ownership of the record in each case.
int Veltrum_task_load(VeltrumTaskInfo_ptr task, const char* path)
{
  StreamMgr_ptr streams = streams_of(task);
  FILE* f = fopen(path, "rb");
  if (f == nullptr) {
    StreamMgr_print_error(streams, "Error: XML File \"%s\" does not exist\n", path);
    return 1;
  }
  auto state = new ParseState();
  state->task = task;
  state->text_len = 0;
  state->text[0] = '\0';
  state->error = false;
  state->cc = nullptr;
  state->fm = nullptr;
  state->fm_refused = false;
  auto parser = (xmlParserCtxtPtr)SA_Utils_parser_create(state, Veltrum_task_startElement, Veltrum_task_endElement,
                                                          Veltrum_task_charHandler);
  char chunk[1024];
  bool failed = false;
  while (true) {
    const size_t n = fread(chunk, 1, sizeof chunk, f);
    // A short read marks the end and tells libxml to finish the document. A file of exactly 1024
    // bytes takes two rounds: a full chunk that is not the last, then one of 0 bytes that is.
    const bool last = n < sizeof chunk;
    if (xmlParseChunk(parser, chunk, (int)n, last ? 1 : 0) != 0) {
      failed = true;
      break;
    }
    if (last) break;
  }
  if (failed) {
    // The error record belongs to the parser context, so it must be printed before the parser is
    // freed.
    const xmlError* e = xmlCtxtGetLastError(parser);
    if (e != nullptr && e->message != nullptr) {
      std::string msg = e->message;
      while (!msg.empty() && msg.back() == '\n') msg.pop_back();
      StreamMgr_print_error(streams, "Error: %s at line %lu\n", msg.c_str(), (unsigned long)e->line);
    }
    // Parsing can stop inside an fm element whose closing callback will not come. A refused record
    // would then be lost, while an accepted one is freed with the list by Veltrum_task_free below.
    if (state->fm != nullptr && state->fm_refused) free_fm(state->fm);
    SA_Utils_parser_free(parser);
    delete state;
    fclose(f);
    Veltrum_task_free(task);
    return 1;
  }
  SA_Utils_parser_free(parser);
  if (fclose(f) != 0) StreamMgr_print_error(streams, "Warning: could not close XML File \"%s\"\n", path);
  const int result = state->error ? 1 : 0;
  delete state;
  return result;
}

// Empties the record without deleting it, and returns false for success, which
// Veltrum_reset_task_file turns into 0. The maps point into the lists, so they are cleared before
// the records go.
bool Veltrum_task_free(VeltrumTaskInfo_ptr task)
{
  task->fm_by_name.clear();
  task->fm_by_history.clear();
  task->cc_by_fm.clear();
  for (VeltrumFmStruct* fm : task->fm_list) free_fm(fm);
  task->fm_list.clear();
  for (VeltrumObs* o : task->obs_list) {
    free(o->name);
    free(o->guess_var);
    delete o;
  }
  task->obs_list.clear();
  for (VeltrumCcInfo* cc : task->cc_list) free_cc(cc);
  task->cc_list.clear();
  return false;
}

int Veltrum_read_task_file(TarvoEnv_ptr env)
{
  const char* file = get_sa_veltrum_task_file(OptsHandler_of(env));
  if (file == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Warning: Veltrum task file not set\n");
    return 1;
  }
  // The path text is compared, so a file changed on disk under the same path is not read again
  // until a reset.
  if (Veltrum_task_info != nullptr && Veltrum_current_task_file != nullptr &&
      strcmp(Veltrum_current_task_file, file) == 0) {
    return 0;
  }
  if (Veltrum_task_info != nullptr) {
    const int r = Veltrum_reset_task_file();
    if (r != 0) return r;
  }
  Veltrum_task_info = Veltrum_task_create(env);
  const int r = Veltrum_task_load(Veltrum_task_info, file);
  if (r == 0) Veltrum_current_task_file = strdup(file);
  return r;
}

int Veltrum_reset_task_file()
{
  int result = 0;
  if (Veltrum_task_info != nullptr) {
    // Withdrawing the layer reads enc and latent_layer from the record, so it must come before the
    // delete, and the encoder must still exist at this point.
    if (Veltrum_task_info->latent_active) Veltrum_deinit_ft_latent_info(Veltrum_task_info);
    result = Veltrum_task_free(Veltrum_task_info) ? 1 : 0;
    delete Veltrum_task_info;
    Veltrum_task_info = nullptr;
  }
  free(Veltrum_current_task_file);
  Veltrum_current_task_file = nullptr;
  return result;
}

/* --------------------------------------------------------------- queries */

VeltrumFmStruct* Veltrum_get_fm_struct_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm)
{
  auto it = task->fm_by_name.find(fm);
  return it == task->fm_by_name.end() ? nullptr : it->second;
}

VeltrumFmStruct* Veltrum_get_fm_struct_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  // The first round looks the name up as a history variable. If that misses while a renaming is
  // active, the name may be a fresh latent variable, so it is mapped back to the leaf it replaced
  // and the second round looks up that leaf. Two rounds are enough because the leaf is the
  // original name.
  for (int round = 0; round < 2 && history != nullptr; ++round) {
    auto it = task->fm_by_history.find(history);
    if (it != task->fm_by_history.end()) return Veltrum_get_fm_struct_from_fm(task, it->second);
    if (!task->latent_active || task->enc == nullptr) return nullptr;
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(task->enc));
    node_ptr sym = SymbTable_get_symbol_from_str(st, UStringMgr_get_string_text(history));
    auto back = task->leaf_by_latent.find(sym);
    if (back == task->leaf_by_latent.end()) return nullptr;
    history = back->second;
  }
  return nullptr;
}

bool Veltrum_is_internal_latent_var(VeltrumTaskInfo_ptr task, string_ptr name)
{
  // A name known as a history variable is not internal, even if the renaming also knows it.
  if (task->fm_by_history.count(name) != 0 || !task->latent_active || task->enc == nullptr) return false;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(task->enc));
  node_ptr sym = SymbTable_get_symbol_from_str(st, UStringMgr_get_string_text(name));
  return task->leaf_by_latent.count(sym) != 0;
}

const char* Veltrum_get_nominal_value_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm)
{
  VeltrumFmStruct* s = Veltrum_get_fm_struct_from_fm(task, fm);
  return s != nullptr ? s->nominal_value : nullptr;
}

const char* Veltrum_get_nominal_value_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  VeltrumFmStruct* s = Veltrum_get_fm_struct_from_history(task, history);
  return s != nullptr ? s->nominal_value : nullptr;
}

string_ptr Veltrum_get_name_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  VeltrumFmStruct* s = Veltrum_get_fm_struct_from_history(task, history);
  return s != nullptr ? s->name : nullptr;
}

namespace {

// The history entry of the name in its fault mode, and its position.
VeltrumHistoryEntry* entry_of(VeltrumFmStruct* fm, string_ptr history, int* position)
{
  // Interned names make the pointer comparison enough. Positions count from 1.
  for (size_t i = 0; i < fm->history.size(); ++i) {
    if (fm->history[i]->history == history) {
      if (position != nullptr) *position = (int)i + 1;
      return fm->history[i];
    }
  }
  return nullptr;
}

// For queries whose result has no value to spare for "unknown": a history name without a fault
// mode counts as a programming error here, while the queries that return pointers answer null.
VeltrumFmStruct* known_fm(VeltrumTaskInfo_ptr task, string_ptr history)
{
  VeltrumFmStruct* s = Veltrum_get_fm_struct_from_history(task, history);
  if (s == nullptr) UTILS_UNREACHABLE();
  return s;
}

}  // namespace

const char* Veltrum_get_value_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  VeltrumFmStruct* s = Veltrum_get_fm_struct_from_history(task, history);
  if (s == nullptr) return nullptr;
  VeltrumHistoryEntry* e = entry_of(s, history, nullptr);
  // A fault mode found through a name must also list that name in its history.
  if (e == nullptr) UTILS_UNREACHABLE();
  return e->value;
}

double Veltrum_get_probability_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  return known_fm(task, history)->probability;
}

bool Veltrum_is_fault_latent(VeltrumTaskInfo_ptr task, string_ptr history) { return known_fm(task, history)->latent; }

double Veltrum_get_latent_probability(VeltrumTaskInfo_ptr task, string_ptr history)
{
  return known_fm(task, history)->latent_probability;
}

// Numbers the history variables from 1 across the whole task, in file order of the fault modes.
// With history sizes 2, 1 and 3, the second entry of the third fault mode gets 2 + 1 + 2 = 5.
// Adding an entry to an earlier fault mode shifts the later numbers.
int Veltrum_get_number_from_history(VeltrumTaskInfo_ptr task, string_ptr history)
{
  VeltrumFmStruct* s = known_fm(task, history);
  int base = 0;
  for (VeltrumFmStruct* fm : task->fm_list) {
    if (fm == s) break;
    base += (int)fm->history.size();
  }
  int position = 0;
  if (entry_of(s, history, &position) == nullptr) UTILS_UNREACHABLE();
  return base + position;
}

bool Veltrum_some_latent_faults(VeltrumTaskInfo_ptr task)
{
  for (VeltrumFmStruct* fm : task->fm_list) {
    if (fm->latent) return true;
  }
  return false;
}

VeltrumCcInfo* Veltrum_get_ccinfo_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm)
{
  auto it = task->cc_by_fm.find(fm);
  return it == task->cc_by_fm.end() ? nullptr : it->second;
}

// Hands out the value before the increment, so a new task starts at 0.
int Veltrum_increment_cc_event_counter(VeltrumTaskInfo_ptr task) { return task->cc_event_counter++; }

/* --------------------------------------------------- latent renaming */

namespace {

// Reaches the recursive walk through its void pointer. fresh collects the new variables because
// they are declared after the walk, once their layer exists.
struct LatentRenaming {
  VeltrumTaskInfo_ptr task;
  SymbTable_ptr st;
  std::vector<node_ptr> fresh;
};

}  // namespace

// Walks the tree depth first and gives latent basic events a fresh variable name, filling the two
// maps that lead from leaf to variable and back. Leaves with the same name share one variable, so
// a fault that occurs in several places stays one event.
void Veltrum_ft_set_latent_leaves_recur(FaultTree_ptr node, void* context)
{
  auto r = (LatentRenaming*)context;
  const unsigned type = ft_get_type(node);
  if (type == FT_TYPE_BASIC) {
    if (!ft_is_latent(node)) return;
    string_ptr leaf = Veltrum_intern(r->task, ft_get_tarvo_node(node));
    node_ptr var;
    auto it = r->task->latent_by_leaf.find(leaf);
    if (it != r->task->latent_by_leaf.end()) {
      var = it->second;
    } else {
      std::string prefix = UStringMgr_get_string_text(leaf);
      // Turns the leaf text into a plain identifier: m.fault[2] becomes m_fault_2_. The cast keeps
      // isalnum defined for characters with a negative value.
      for (char& c : prefix) {
        if (!isalnum((unsigned char)c) && c != '_') c = '_';
      }
      var = SymbTable_get_fresh_symbol_name(r->st, prefix.c_str());
      // Names already handed out in this walk are not declared yet.
      while (r->task->leaf_by_latent.count(var) != 0) var = SymbTable_get_fresh_symbol_name(r->st, (prefix + "_").c_str());
      r->task->latent_by_leaf[leaf] = var;
      r->task->leaf_by_latent[var] = leaf;
      r->fresh.push_back(var);
    }
    char* printed = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(r->task->env, ENV_WFF_PRINTER), var);
    ft_set_tarvo_node(node, printed);
    free(printed);
    return;
  }
  // Gates must lie in the type range from FT_TYPE_AND to FT_TYPE_NULL; anything else means a
  // damaged tree.
  if (type < FT_TYPE_AND || type > FT_TYPE_NULL) UTILS_UNREACHABLE();
  FaultTreeList_ptr ch = ft_get_children(node);
  const int n = ch != nullptr ? ft_list_get_size(ch) : 0;
  for (int i = 0; i < n; ++i) Veltrum_ft_set_latent_leaves_recur(ft_list_get(ch, i), context);
}

void Veltrum_init_ft_latent_info(VeltrumTaskInfo_ptr task, BddEnc_ptr enc, FaultTree_ptr tree)
{
  task->enc = enc;
  task->strings = (UStringMgr_ptr)TarvoEnv_get_value(task->env, ENV_STRING_MGR);
  // Drops the maps of an earlier renaming, whose variables would otherwise be reused without being
  // declared in the new layer.
  task->latent_by_leaf.clear();
  task->leaf_by_latent.clear();
  task->latent_active = true;
  LatentRenaming r{task, BaseEnc_get_symb_table(BASE_ENC(enc)), {}};
  if (tree != nullptr) Veltrum_ft_set_latent_leaves_recur(tree, &r);
  // Without latent leaves no layer is made, but latent_active stays set;
  // Veltrum_deinit_ft_latent_info copes with the missing layer.
  if (r.fresh.empty()) return;
  SymbLayer_ptr layer = SymbTable_create_layer(r.st, "__latent_vars", SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(r.st, "__latent_vars", nullptr);
  // The variables are declared before the layer is committed, so that the encodings see them. The
  // boolean encoding comes first and the BDD encoding second; removal goes the other way round.
  for (node_ptr v : r.fresh) SymbLayer_declare_state_var(layer, v, SymbTablePkg_boolean_type(task->env));
  task->latent_layer = layer;
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), "__latent_vars");
  BaseEnc_commit_layer(BASE_ENC(enc), "__latent_vars");
}

void Veltrum_deinit_ft_latent_info(VeltrumTaskInfo_ptr task)
{
  // Takes the layer out of the encodings before the symbol table drops it, since they refer to its
  // variables. A second call finds latent_layer null and merely clears the maps again.
  if (task->latent_layer != nullptr && task->enc != nullptr) {
    BaseEnc_ptr bdd = BASE_ENC(task->enc);
    BaseEnc_ptr boolean = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(task->enc)));
    if (BaseEnc_layer_occurs(bdd, "__latent_vars")) BaseEnc_remove_layer(bdd, "__latent_vars");
    if (BaseEnc_layer_occurs(boolean, "__latent_vars")) BaseEnc_remove_layer(boolean, "__latent_vars");
    SymbTable_remove_layer(BaseEnc_get_symb_table(bdd), task->latent_layer);
  }
  task->latent_layer = nullptr;
  task->latent_by_leaf.clear();
  task->leaf_by_latent.clear();
  task->latent_active = false;
}
