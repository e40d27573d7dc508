// Problems, the problem database and its tag-filtered views.
//
// Slots never move: removal leaves NULL, so indices handed out stay valid
// for the database's life. Tags: row 0 "no-tag" (mask 0) and row 1
// "all-tags" (all ones) exist from the start; named tags take successive
// powers of two; a problem is bound to a row of the tag table, so renaming
// a row's mask retags every problem bound to it.
#include "tarvo/core/prob/Problem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/IntVector.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

/* ------------------------------------------------------------- Problem */

static bool problem_pre_finalize(Object_ptr object, void*) { return PROBLEM(object)->owners == 0; }

// The base clean-up runs before the memory is released, because problem_deinit still works on the
// object's own fields.
static void problem_finalize(Object_ptr object, void*) {
  problem_deinit(PROBLEM(object));
  MMfree(object);
}

// Allocates the base struct without running problem_init, so problem_copy_aux has to fill the
// fields. A derived type with more fields needs its own copy method, as Prop has, since this one
// reserves room for a bare Problem.
static Object_ptr problem_copy(const Object_ptr object) {
  Problem_ptr copy = ALLOC(Problem_TAG, 1);
  problem_copy_aux(PROBLEM(object), copy);
  return OBJECT(copy);
}

// Default for the print slot. A derived type that does not install its own gets an internal error
// on the first Problem_print, not a silently empty listing.
static void problem_print(const Problem_ptr self, OStream_ptr) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                          "Virtual Method Problem_print had to be implemented in derived class");
}

Problem_ptr Problem_create(TarvoEnv_ptr env) {
  Problem_ptr self = ALLOC(Problem_TAG, 1);
  problem_init(self, env);
  return self;
}

void Problem_destroy(Problem_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void Problem_print(const Problem_ptr self, OStream_ptr stream) { self->print(self, stream); }

void problem_init(Problem_ptr self, TarvoEnv_ptr env) {
  env_object_init(ENV_OBJECT(self), env);
  // With no owner yet, a problem that was never stored can be destroyed directly. The slots set
  // below are defaults; a derived init calls this function first and then overwrites those it
  // needs.
  self->owners = 0;
  self->print = problem_print;
  self->pre_finalize = problem_pre_finalize;
  self->finalize = problem_finalize;
  self->copy = problem_copy;
}

void problem_deinit(Problem_ptr self) { env_object_deinit(ENV_OBJECT(self)); }

void problem_copy_aux(const Problem_ptr self, Problem_ptr copy) {
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  // The copy sits in no database, whatever the original's count. Carrying over an owners value of
  // 1 would make the pre-finaliser refuse the copy with no database left to lower the count.
  copy->owners = 0;
  copy->print = self->print;
}

/* ------------------------------------------------------------ database */

struct ProblemDb_TAG : EnvObject_TAG {
  std::vector<Problem_ptr> problems;
  // A problem with no entry counts as having tags 0. Readers subtract 1 to get the row, so the 0
  // that operator[] creates by default never names a row.
  std::unordered_map<Problem_ptr, size_t> problem_tags;  // 1 + row
  UStringMgr_ptr strings;                                // tag names are interned here
  // Keyed by the interned pointer, not the text, so each lookup passes the name through db_intern
  // first. Several names may lead to one row.
  std::unordered_map<string_ptr, size_t> tag_names;      // 1 + row
  std::vector<string_ptr> row_names;                     // NULL for a nameless row
  // Runs parallel to row_names: db_add_row pushes to both, so one row number serves both. Rows are
  // not removed while the database lives, which keeps the numbers stored in the two maps valid.
  std::vector<uint64_t> row_masks;
  int32_t next_tag;
};

static void problem_db_finalize(Object_ptr object, void*) {
  ProblemDb_ptr self = (ProblemDb_ptr)object;
  self->tag_names.clear();
  // The name tables hold pointers interned in strings, so they are emptied before that manager is
  // destroyed.
  self->row_names.clear();
  self->row_masks.clear();
  UStringMgr_destroy(self->strings);
  self->strings = nullptr;
  self->problem_tags.clear();
  for (Problem_ptr p : self->problems) {
    if (p == nullptr) continue;
    // Give up this slot's claim first, or the pre-finaliser would refuse. A problem stored in two
    // slots starts with owners 2: the first pass lowers it to 1 and the destroy does nothing, the
    // second reaches 0 and frees it.
    p->owners--;
    Problem_destroy(p);
  }
  env_object_deinit(ENV_OBJECT(self));
  // Pairs with the new in ProblemDb_create; the standard containers inside need their destructors
  // run, which MMfree would not do.
  delete self;
}

static string_ptr db_intern(const ProblemDb_ptr self, const char* name) {
  return UStringMgr_find_string(self->strings, name);
}

// Returns the zero-based row; callers add 1 before storing it in a map. No check is made for an
// equal mask, so callers that want to share a row search for it first.
static size_t db_add_row(ProblemDb_ptr self, string_ptr name, uint64_t mask) {
  self->row_names.push_back(name);
  self->row_masks.push_back(mask);
  return self->row_names.size() - 1;
}

ProblemDb_ptr ProblemDb_create(TarvoEnv_ptr env) {
  ProblemDb_ptr self = new ProblemDb_TAG();
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = problem_db_finalize;
  self->copy = nullptr;
  // The two reserved rows use up no power of two, so the first tags handed out are 1, 2 and 4.
  self->next_tag = 1;
  self->strings = UStringMgr_create();
  string_ptr none = db_intern(self, "no-tag"), all = db_intern(self, "all-tags");
  self->tag_names[none] = 1 + db_add_row(self, none, 0);
  self->tag_names[all] = 1 + db_add_row(self, all, ~(uint64_t)0);
  return self;
}

void ProblemDb_destroy(ProblemDb_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Counts slots, emptied ones included: after three additions and one removal it is still 3.
// ProblemDb_count_problems counts the live problems that match a mask.
int ProblemDb_get_size(const ProblemDb_ptr self) { return (int)self->problems.size(); }

// Every call takes a new slot and one more claim on the problem, with no test for a problem
// already stored.
int ProblemDb_add_problem(ProblemDb_ptr self, Problem_ptr problem) {
  problem->owners++;
  self->problems.push_back(problem);
  return (int)self->problems.size() - 1;
}

// A range test only. An emptied slot is still a valid index, so ProblemDb_get_problem_at can
// return NULL without any error.
bool ProblemDb_is_index_valid(const ProblemDb_ptr self, int index) {
  return index >= 0 && index < (int)self->problems.size();
}

Problem_ptr ProblemDb_get_problem_at(const ProblemDb_ptr self, int index) {
  if (!ProblemDb_is_index_valid(self, index)) {
    ErrorMgr_rpterr(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                    "ProblemDB %x: invalid problem index %d", (unsigned)(uintptr_t)self, index);
  }
  return self->problems[(size_t)index];
}

// Looks at the last slot, not the last live problem: the result is NULL for an empty database and
// also once the last slot has been emptied.
Problem_ptr ProblemDb_get_last_problem(const ProblemDb_ptr self) {
  return self->problems.empty() ? nullptr : self->problems.back();
}

int ProblemDb_find_problem(const ProblemDb_ptr self, const Problem_ptr problem) {
  for (size_t i = 0; i < self->problems.size(); ++i) {
    if (self->problems[i] == problem) return (int)i;
  }
  return -1;
}

static void db_remove_at(ProblemDb_ptr self, size_t i) {
  Problem_ptr p = self->problems[i];
  self->problems[i] = nullptr;
  // Dropping the tag entry keeps a later problem allocated at the same address from inheriting
  // these tags. The claim is then given up before Problem_destroy, which would otherwise do
  // nothing.
  self->problem_tags.erase(p);
  p->owners--;
  Problem_destroy(p);
}

// Returns the slot the problem occupied, or -1 with nothing changed when it is not stored. Only
// the first slot holding it is emptied.
int ProblemDb_remove_problem(ProblemDb_ptr self, Problem_ptr problem) {
  const int i = ProblemDb_find_problem(self, problem);
  if (i >= 0) db_remove_at(self, (size_t)i);
  return i;
}

int ProblemDb_remove_problems(ProblemDb_ptr self, uint64_t mask) {
  int removed = 0;
  for (size_t i = 0; i < self->problems.size(); ++i) {
    Problem_ptr p = self->problems[i];
    if (p == nullptr) continue;
    // All ones is tested apart because an untagged problem has no bit to share. Under any other
    // mask untagged problems stay: with mask 2, tags 6 are removed and tags 0 are kept.
    if (mask != ~(uint64_t)0 && (ProblemDb_get_problem_tags(self, p) & mask) == 0) continue;
    db_remove_at(self, i);
    ++removed;
  }
  return removed;
}

/* ---------------------------------------------------------------- tags */

uint64_t ProblemDb_new_tag(ProblemDb_ptr self) {
  // Only 31 distinct single-bit tags fit the signed counter; later tags
  // keep giving the highest one rather than overflowing into the sign.
  const uint64_t tag = (uint64_t)(uint32_t)self->next_tag;
  if (self->next_tag < (1 << 30)) self->next_tag *= 2;
  return tag;
}

// The lowest matching row wins, which matters once ProblemDb_set_tags has given two rows the same
// mask.
static int db_find_row_by_mask(const ProblemDb_ptr self, uint64_t mask) {
  for (size_t i = 0; i < self->row_masks.size(); ++i) {
    if (self->row_masks[i] == mask) return (int)i;
  }
  return -1;
}

// Asking for an unknown name registers it with a fresh tag, so this call can change the database;
// ProblemDb_tag_name_exists asks without registering. In a new database the first two unknown
// names get 1 and 2.
uint64_t ProblemDb_get_tags(ProblemDb_ptr self, const char* name) {
  string_ptr key = db_intern(self, name);
  auto it = self->tag_names.find(key);
  if (it != self->tag_names.end()) return self->row_masks[it->second - 1];
  const uint64_t mask = ProblemDb_new_tag(self);
  const int row = db_find_row_by_mask(self, mask);
  if (row >= 0) {
    // The name is bound to the row already holding the mask; the row keeps
    // the name it had (none for a row appended for a problem's tags).
    self->tag_names[key] = (size_t)row + 1;
  } else {
    self->tag_names[key] = 1 + db_add_row(self, key, mask);
  }
  return mask;
}

uint64_t ProblemDb_set_tags(ProblemDb_ptr self, const char* name, uint64_t mask) {
  string_ptr key = db_intern(self, name);
  auto it = self->tag_names.find(key);
  if (it != self->tag_names.end()) {
    const uint64_t old = self->row_masks[it->second - 1];
    // Overwriting the row reaches every name and problem bound to it. If two names share a row
    // with mask 4, setting one of them to 12 makes the other read 12 as well.
    self->row_masks[it->second - 1] = mask;
    return old;
  }
  const int row = db_find_row_by_mask(self, mask);
  if (row >= 0) self->tag_names[key] = (size_t)row + 1;
  else self->tag_names[key] = 1 + db_add_row(self, key, mask);
  // Means the name was new. An existing name whose mask was 0 returns the same value, so the
  // result alone does not tell the two cases apart.
  return 0;
}

bool ProblemDb_tag_name_exists(const ProblemDb_ptr self, const char* name) {
  return self->tag_names.count(db_intern(self, name)) != 0;
}

// The whole mask must match a row: 3 is not resolved into the names of 1 and 2. NULL means either
// that no row has this mask or that its row is nameless.
const char* ProblemDb_tags_to_name(const ProblemDb_ptr self, uint64_t mask) {
  const int row = db_find_row_by_mask(self, mask);
  string_ptr name = row < 0 ? nullptr : self->row_names[(size_t)row];
  return name == nullptr ? nullptr : UStringMgr_get_string_text(name);
}

uint64_t ProblemDb_get_problem_tags(const ProblemDb_ptr self, const Problem_ptr problem) {
  auto it = self->problem_tags.find(problem);
  return it == self->problem_tags.end() ? 0 : self->row_masks[it->second - 1];
}

void ProblemDb_set_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask) {
  int row = db_find_row_by_mask(self, mask);
  // An unknown combination gets a nameless row, which the next problem with the same mask reuses.
  // Two problems tagged 5 thus share one row.
  if (row < 0) row = (int)db_add_row(self, nullptr, mask);
  self->problem_tags[problem] = (size_t)row + 1;
}

// Moves this problem to another row and leaves the old row's mask alone, so its former neighbours
// keep their tags. Tags 1 with 4 added means the row for 5.
void ProblemDb_add_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask) {
  ProblemDb_set_problem_tags(self, problem, ProblemDb_get_problem_tags(self, problem) | mask);
}

// Tags 6 without 2 leave 4. Taking away the last bit leaves 0, and such a problem is then visible
// to iterators under every mask.
void ProblemDb_remove_problem_tags(ProblemDb_ptr self, Problem_ptr problem, uint64_t mask) {
  ProblemDb_set_problem_tags(self, problem, ProblemDb_get_problem_tags(self, problem) & ~mask);
}

/* ------------------------------------------------------ index selection */

namespace {

// Parses a whole decimal integer; false on anything else.
bool parse_int(const std::string& text, int* out) {
  return util_str2int(text.c_str(), out) == 0;
}

}  // namespace

// Items are single indices or low-high ranges, separated by commas or colons: "0,2-4" asks for 0,
// 2, 3 and 4. Results follow the order of the text and repeats are kept. The caller owns the
// vector, while the problems still belong to the database.
Vector_ptr ProblemDb_get_problems_at_indices(ProblemDb_ptr self, const char* text, uint64_t mask) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  ErrorMgr_ptr errmgr = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The items are copied before the work starts, so an unwinding error
  // leaves nothing behind but the result vector, freed on the way out.
  std::vector<std::string> items;
  {
    std::string cur;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == ',' || *p == ':') {
        items.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(*p);
      }
    }
    // The last item has no separator behind it, so it is added here. The list therefore holds at
    // least one item, and a trailing comma adds an empty one.
    items.push_back(cur);
  }
  Vector_ptr result = Vector_create();
  try {
    for (const std::string& item : items) {
      // A single index is handled as a range with equal ends, so "7" runs the loop below once. A
      // range is split at its first dash.
      std::string lo = item, hi = item;
      const size_t dash = item.find('-');
      if (dash != std::string::npos) {
        lo = item.substr(0, dash);
        hi = item.substr(dash + 1);
      }
      int a = 0, b = 0;
      const bool ok_a = parse_int(lo, &a);
      const bool ok_b = parse_int(hi, &b);
      if (!ok_a || !ok_b) {
        StreamMgr_print_error(streams, "Error: string \"%s\" is not valid. An integer was expected.\n",
                              !ok_a ? lo.c_str() : hi.c_str());
        ErrorMgr_finish_parsing_err(errmgr);
      }
      if (b < a) ErrorMgr_rpterr(errmgr, "Range error: %d-%d", a, b);
      for (int i = a; i <= b; ++i) {
        Problem_ptr p = nullptr;
        // The lookup error is caught here so that it can be raised again with the permitted range
        // in its text.
        const bool fetched = ErrorMgr_protect(errmgr, [&] { p = ProblemDb_get_problem_at(self, i); });
        if (!fetched) {
          ErrorMgr_rpterr(errmgr, "Problem index %d is not valid (must be in the range [0,%d])", i,
                          ProblemDb_get_size(self) - 1);
        }
        // An emptied slot inside the range is passed over without an error. The mask test below
        // drops untagged problems unless the mask is all ones, which differs from db_matches.
        if (p == nullptr) continue;
        if (mask == ~(uint64_t)0 || (ProblemDb_get_problem_tags(self, p) & mask) != 0) {
          Vector_push(result, p);
        }
      }
    }
  } catch (...) {
    Vector_destroy(result);
    throw;
  }
  return result;
}

/* ------------------------------------------------------------ iterators */

static bool db_matches(const ProblemDb_ptr self, Problem_ptr p, uint64_t mask) {
  if (p == nullptr) return false;
  const uint64_t tags = ProblemDb_get_problem_tags(self, p);
  // An untagged problem is visible under any mask, even 0; a tagged one must share a bit. Tags 4
  // pass mask 6 and fail mask 3.
  return tags == 0 || (tags & mask) != 0;
}

// Shared by the start and the step of an iteration. The size is read on each call, so problems
// appended during a loop are visited too, and removing the current one does not disturb the index.
static void db_iter_seek(const ProblemDb_ptr self, int from, ProblemDbIter* iter) {
  for (int i = from; i < (int)self->problems.size(); ++i) {
    if (db_matches(self, self->problems[(size_t)i], iter->mask)) {
      iter->index = i;
      return;
    }
  }
  iter->index = -1;
}

void ProblemDb_iter_begin(const ProblemDb_ptr self, uint64_t mask, ProblemDbIter* iter) {
  ProblemDb_iter_begin_at(self, 0, mask, iter);
}

void ProblemDb_iter_begin_at(const ProblemDb_ptr self, int index, uint64_t mask, ProblemDbIter* iter) {
  iter->mask = mask;
  if (index < 0 || index >= (int)self->problems.size()) {
    iter->index = -1;
    return;
  }
  db_iter_seek(self, index, iter);
}

void ProblemDb_iter_next(const ProblemDb_ptr self, ProblemDbIter* iter) {
  // Without this test an exhausted iterator at -1 would seek from slot 0 and start over.
  if (iter->index < 0) return;
  db_iter_seek(self, iter->index + 1, iter);
}

bool ProblemDb_iter_is_end(const ProblemDb_ptr, const ProblemDbIter* iter) { return iter->index < 0; }

// The iterator must not be at its end: -1 is reported as an invalid index.
Problem_ptr ProblemDb_iter_get_problem(const ProblemDb_ptr self, const ProblemDbIter* iter) {
  return ProblemDb_get_problem_at(self, iter->index);
}

int ProblemDb_count_problems(const ProblemDb_ptr self, uint64_t mask) {
  int n = 0;
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self, mask, iter) ++n;
  return n;
}

/* ------------------------------------------------------------ accessor */

// The default print: one line "%03d: " + the problem per problem matching
// both the accessor's mask and the given one. Subclasses that override the
// slot may call it for the plain listing.
void problem_db_accessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask) {
  ProblemDbIter iter;
  // Only bits in both masks count. Masks 2 and 6 select 2; masks 2 and 4 leave 0, which lists just
  // the untagged problems.
  PROBLEM_DB_FOREACH(self->db, self->mask & mask, iter) {
    OStream_printf(stream, "%03d: ", iter.index);
    Problem_print(ProblemDb_iter_get_problem(self->db, &iter), stream);
    OStream_printf(stream, "\n");
  }
}

static void accessor_finalize(Object_ptr object, void*) {
  problem_db_accessor_deinit(PROBLEM_DB_ACCESSOR(object));
  MMfree(object);
}

ProblemDbAccessor_ptr ProblemDbAccessor_create(ProblemDb_ptr db, uint64_t mask) {
  ProblemDbAccessor_ptr self = ALLOC(ProblemDbAccessor_TAG, 1);
  problem_db_accessor_init(self, db, mask);
  return self;
}

void ProblemDbAccessor_destroy(ProblemDbAccessor_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void problem_db_accessor_init(ProblemDbAccessor_ptr self, ProblemDb_ptr db, uint64_t mask) {
  env_object_init(ENV_OBJECT(self), EnvObject_get_environment(ENV_OBJECT(db)));
  // The database is borrowed: the accessor's finaliser does not touch it, so it has to outlive the
  // accessor.
  self->db = db;
  self->mask = mask;
  self->print = problem_db_accessor_print;
  self->finalize = accessor_finalize;
  self->copy = nullptr;
}

void problem_db_accessor_deinit(ProblemDbAccessor_ptr self) { env_object_deinit(ENV_OBJECT(self)); }

ProblemDb_ptr ProblemDbAccessor_get_db(const ProblemDbAccessor_ptr self) { return self->db; }
uint64_t ProblemDbAccessor_get_tags_mask(const ProblemDbAccessor_ptr self) { return self->mask; }

int ProblemDbAccessor_add(ProblemDbAccessor_ptr self, Problem_ptr problem) {
  // The accessor's mask is not put on the problem; tagging is a separate call on the database.
  return ProblemDb_add_problem(self->db, problem);
}

// Uses the stricter test of ProblemDb_remove_problems, so untagged problems that this accessor
// lists stay in place unless its mask is all ones.
int ProblemDbAccessor_clean(ProblemDbAccessor_ptr self) { return ProblemDb_remove_problems(self->db, self->mask); }

int ProblemDbAccessor_count_problems(const ProblemDbAccessor_ptr self) {
  return ProblemDb_count_problems(self->db, self->mask);
}

IntVector_ptr ProblemDbAccessor_get_problem_indices(const ProblemDbAccessor_ptr self) {
  IntVector_ptr out = IntVector_create();
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) IntVector_push(out, iter.index);
  return out;
}

Problem_ptr ProblemDbAccessor_get_problem_at_index(const ProblemDbAccessor_ptr self, int index) {
  // Testing the range first turns a bad index into NULL, where ProblemDb_get_problem_at would
  // raise an error.
  if (!ProblemDb_is_index_valid(self->db, index)) return nullptr;
  Problem_ptr p = self->db->problems[(size_t)index];
  return db_matches(self->db, p, self->mask) ? p : nullptr;
}

bool ProblemDbAccessor_is_index_valid(const ProblemDbAccessor_ptr self, int index) {
  return ProblemDbAccessor_get_problem_at_index(self, index) != nullptr;
}

bool ProblemDbAccessor_is_iter_valid(const ProblemDbAccessor_ptr self, const ProblemDbIter* iter) {
  // Only the iterator's index is used; visibility is judged by the accessor's mask, not the one
  // stored in the iterator. An exhausted iterator is not valid.
  return ProblemDbAccessor_is_index_valid(self, iter->index);
}

Problem_ptr ProblemDbAccessor_get_problem_at_iter(const ProblemDbAccessor_ptr self, const ProblemDbIter* iter) {
  return ProblemDbAccessor_get_problem_at_index(self, iter->index);
}

Problem_ptr ProblemDbAccessor_get_first_problem(const ProblemDbAccessor_ptr self, int* out_index) {
  ProblemDbIter iter;
  ProblemDb_iter_begin(self->db, self->mask, &iter);
  if (out_index != nullptr) *out_index = iter.index;
  return iter.index < 0 ? nullptr : self->db->problems[(size_t)iter.index];
}

Problem_ptr ProblemDbAccessor_get_last_problem(const ProblemDbAccessor_ptr self, int* out_index) {
  // Iterators only move upwards, so the last match is found by a separate scan down from the end.
  for (int i = (int)self->db->problems.size() - 1; i >= 0; --i) {
    if (db_matches(self->db, self->db->problems[(size_t)i], self->mask)) {
      if (out_index != nullptr) *out_index = i;
      return self->db->problems[(size_t)i];
    }
  }
  if (out_index != nullptr) *out_index = -1;
  return nullptr;
}

void ProblemDbAccessor_get_indices_range(const ProblemDbAccessor_ptr self, int* out_first, int* out_last) {
  // Both outputs are -1 when nothing is visible. Otherwise slots between the two may still be
  // empty or hidden.
  ProblemDbAccessor_get_first_problem(self, out_first);
  ProblemDbAccessor_get_last_problem(self, out_last);
}

void ProblemDbAccessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask) {
  self->print(self, stream, mask);
}
