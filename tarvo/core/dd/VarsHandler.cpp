// BDD variable groups (see VarsHandler.h). Every list of groups is kept in
// ascending order of low level; a nested group lies inside its parent and
// has the parent's chunk; after VarsHandler_update_levels every group's
// levels are those of its variables in the current order.
#include "tarvo/core/dd/VarsHandler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"

namespace {

struct VarsGroup {
  int low;
  int high;
  int index;  // the variable at the low level when the group was made
  int chunk;
  dd_block block = nullptr;  // a group with a block is physical
  std::vector<GroupReservation*> users;  // ascending ids
  VarsGroup* parent = nullptr;
  std::vector<VarsGroup*> nested;  // ascending low levels
};

using GroupList = std::vector<VarsGroup*>;

VarsGroup* new_group(int low, int high, int index, int chunk) {
  auto* g = new VarsGroup;
  g->low = low;
  g->high = high;
  g->index = index;
  g->chunk = chunk;
  return g;
}

enum SearchAnswer { SHARE = 0, NEST = 1, NO_OVERLAP = 2, PARTIAL = 3, CHUNK_DIFFERS = 4 };

}  // namespace

struct VarsHandler_TAG {
  DDMgr_ptr dd;
  GroupList groups;
  uint64_t next_id = 0;
  // The package's count of order changes when the groups' levels were last
  // brought up to date: while it stands, they still are (a group made since
  // took the levels of its time), and the walk over every group is skipped.
  // A commit reserves a group per variable: without this each reservation
  // walked all the groups.
  unsigned long levels_stamp = ~0UL;
  // No group of `groups` spans more levels: a group keeps its length, and
  // the groups that take a removed one's place lie inside it.
  int longest = 0;
};

namespace {

TarvoEnv_ptr env_of(const VarsHandler_ptr self) { return DDMgr_get_environment(self->dd); }

bool verbose_above(const VarsHandler_ptr self, int level) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env_of(self), ENV_OPTS_HANDLER);
  return get_verbose_level(opts) > level;
}

Logger_ptr logger_of(const VarsHandler_ptr self) {
  return (Logger_ptr)TarvoEnv_get_value(env_of(self), ENV_LOGGER);
}

// Step 1 of the search applied to group g for [a, c]: returns true when the
// answer is final (stored in *answer, group in *found).
bool search_in(VarsGroup* g, int a, int c, int k, int size, int* answer, VarsGroup** found) {
  for (;;) {
    if (g->low == a && g->high == c) {
      if (g->chunk == k) {
        *answer = SHARE;
        *found = g;
        return true;
      }
      if (size <= 0) {
        *answer = NO_OVERLAP;
        return false;
      }
      *answer = CHUNK_DIFFERS;
      return true;
    }
    if (c < g->low || a > g->high) {
      *answer = NO_OVERLAP;
      return false;
    }
    if (a < g->low || c > g->high) {
      *answer = PARTIAL;
      return true;
    }
    if (g->chunk != k) {
      *answer = CHUNK_DIFFERS;
      return true;
    }
    VarsGroup* inner = nullptr;
    for (VarsGroup* n : g->nested) {
      if (n->low > a) break;
      if (n->high < c) continue;
      inner = n;
      break;
    }
    if (inner == nullptr) {
      *answer = NEST;
      *found = g;
      return true;
    }
    g = inner;
  }
}

// The first group of `list` (ascending low levels, none longer than
// `longest` levels) whose high level may reach `level`: every group before
// it ends below `level`. Lets a walk that ignores the groups below a level
// start there instead of at the front, which a commit of thousands of
// variables, each reserving a group at the deepest level, would make
// quadratic.
GroupList::const_iterator first_reaching(const GroupList& list, int level, int longest) {
  const long bound = (long)level - longest;  // low <= bound: high < level
  return std::upper_bound(list.begin(), list.end(), bound,
                          [](long b, const VarsGroup* g) { return b < (long)g->low; });
}

VarsGroup* search(const GroupList& list, int a, int size, int k, int longest, int* answer) {
  const int c = a + size - 1;
  // With a non-empty range only groups that reach [a, c] can answer, and
  // those lie between the groups ending below a and those starting past c.
  auto it = size > 0 ? first_reaching(list, a, longest) : list.begin();
  for (; it != list.end(); ++it) {
    VarsGroup* g = *it;
    if (size > 0 && g->low > c) break;
    VarsGroup* found = nullptr;
    if (search_in(g, a, c, k, size, answer, &found)) return found;
  }
  return nullptr;
}

void insert_by_low(GroupList* list, VarsGroup* g) {
  auto it = std::upper_bound(list->begin(), list->end(), g->low,
                             [](int low, const VarsGroup* x) { return low < x->low; });
  list->insert(it, g);
}

void destroy_group(VarsHandler_ptr self, VarsGroup* g) {
  if (g->block != nullptr) dd_free_var_block(self->dd, g->block);
  for (GroupReservation* r : g->users) {
    r->low = -1;
    r->high = -1;
  }
  for (VarsGroup* n : g->nested) destroy_group(self, n);
  delete g;
}

// Takes g out of `list` (at position pos): its nested groups take its place,
// its block is dissolved, and g is destroyed with no nested groups left.
void remove_group_at(VarsHandler_ptr self, GroupList* list, size_t pos) {
  VarsGroup* g = (*list)[pos];
  for (VarsGroup* n : g->nested) n->parent = g->parent;
  if (verbose_above(self, 9)) {
    Logger_log(logger_of(self), "VarsHandler: removing %s group at level %d, size %d\n",
               g->block != nullptr ? "physical" : "logical", g->low, g->high - g->low + 1);
  }
  list->erase(list->begin() + (long)pos);
  list->insert(list->begin() + (long)pos, g->nested.begin(), g->nested.end());
  g->nested.clear();
  if (g->block != nullptr) {
    dd_free_var_block(self->dd, g->block);
    g->block = nullptr;
  }
  destroy_group(self, g);
}

// The last level a walk for record r must look at: its high level, or its
// low level for an empty reservation (high = low - 1), whose group starts
// at that low level. Stopping above the high level would leave such a
// record among its group's users after it was freed.
int record_top(const GroupReservation* r) { return std::max(r->low, r->high); }

// Removes record r from the groups of `list`; the number of groups that
// died because r was their last user.
int remove_record(VarsHandler_ptr self, GroupList* list, GroupReservation* r) {
  int destroyed = 0;
  size_t i = 0;
  while (i < list->size()) {
    VarsGroup* g = (*list)[i];
    if (g->low > record_top(r)) break;
    if (!(g->low <= r->low && r->high <= g->high)) {
      ++i;
      continue;
    }
    auto it = g->users.begin();
    while (it != g->users.end() && (*it)->id < r->id) ++it;
    if (it != g->users.end() && *it == r) {
      g->users.erase(it);
      if (g->users.empty()) {
        remove_group_at(self, list, i);
        ++destroyed;
        continue;  // the element now at i follows g
      }
    } else {
      destroyed += remove_record(self, &g->nested, r);
    }
    ++i;
  }
  return destroyed;
}

// The group whose users hold r, or null.
VarsGroup* find_owner(GroupList& list, GroupReservation* r) {
  for (VarsGroup* g : list) {
    if (g->low > record_top(r)) break;
    if (!(g->low <= r->low && r->high <= g->high)) continue;
    if (std::find(g->users.begin(), g->users.end(), r) != g->users.end()) return g;
    if (VarsGroup* o = find_owner(g->nested, r)) return o;
  }
  return nullptr;
}

int update_group(VarsHandler_ptr self, VarsGroup* g);

void update_list(VarsHandler_ptr self, GroupList* list) {
  bool resort = false;
  int prev = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    const int shift = update_group(self, (*list)[i]);
    if (i > 0 && shift != prev) resort = true;
    prev = shift;
  }
  if (resort) {
    std::stable_sort(list->begin(), list->end(), [](VarsGroup* x, VarsGroup* y) { return x->low < y->low; });
  }
}

int update_group(VarsHandler_ptr self, VarsGroup* g) {
  const int shift = dd_get_level_at_index(self->dd, g->index) - g->low;
  if (shift != 0) {
    g->low += shift;
    g->high += shift;
    for (GroupReservation* r : g->users) {
      if (r->low >= 0 && r->high >= 0) {
        r->low += shift;
        r->high += shift;
      }
    }
  }
  update_list(self, &g->nested);
  return shift;
}

void print_group(const VarsGroup* g, FILE* file, int depth) {
  for (int i = 0; i < depth; ++i) fprintf(file, "  ");
  fprintf(file, "%s %d-%d idx:%d chunk:%d (%d users:", g->block != nullptr ? "P" : "L", g->low, g->high, g->index,
          g->chunk, (int)g->users.size());
  for (const GroupReservation* r : g->users) fprintf(file, " %lu", (unsigned long)r->id);
  fprintf(file, ")\n");
  for (const VarsGroup* n : g->nested) print_group(n, file, depth + 1);
}

GroupList& list_of(VarsHandler_ptr self, VarsGroup* g) {
  return g->parent == nullptr ? self->groups : g->parent->nested;
}

}  // namespace

VarsHandler_ptr VarsHandler_create(DDMgr_ptr dd) {
  auto* self = new VarsHandler_TAG;
  self->dd = dd;
  return self;
}

void VarsHandler_destroy(VarsHandler_ptr self) {
  for (VarsGroup* g : self->groups) destroy_group(self, g);
  delete self;
}

DDMgr_ptr VarsHandler_get_dd_manager(const VarsHandler_ptr self) { return self->dd; }

bool VarsHandler_can_group(const VarsHandler_ptr self, int from, int size, int chunk) {
  VarsHandler_update_levels(self);
  int answer = NO_OVERLAP;
  search(self->groups, from, size, chunk, self->longest, &answer);
  return answer != PARTIAL && answer != CHUNK_DIFFERS;
}

GroupReservation* VarsHandler_reserve_group(VarsHandler_ptr self, int from, int size, int chunk, bool share,
                                            int* low) {
  // `from` is a level of the current order: the groups are compared with it
  // at the levels their variables hold now.
  VarsHandler_update_levels(self);
  VarsGroup* owner = nullptr;
  if (from >= 0 && share) {
    int answer = NO_OVERLAP;
    VarsGroup* found = search(self->groups, from, size, chunk, self->longest, &answer);
    if (answer == SHARE) {
      owner = found;
    } else if (answer == NEST) {
      owner = new_group(from, from + size - 1, dd_get_index_at_level(self->dd, from), chunk);
      owner->parent = found;
      insert_by_low(&found->nested, owner);
    }
  }

  if (owner == nullptr) {
    int method = 0;
    const bool reordering = dd_reordering_status(self->dd, &method) != 0;
    dd_autodyn_disable(self->dd);
    const int nvars = dd_get_size(self->dd);
    int start = -1;
    if (from >= 0) {
      // The first run of `size` levels from `from` on that holds neither a
      // group's variable nor the placeholder (index 0, which reordering may
      // have moved away from level 0).
      // The groups are read in place, in their order by low level, with the
      // placeholder's level taken at its rank among them.
      int level = from;
      auto take = [&](int lo, int hi) {  // false: the run fits before lo
        if (hi < level) return true;
        if (lo - level >= size) return false;
        level = std::max(level, hi + 1);
        return true;
      };
      GroupList::const_iterator at = self->groups.end();
      int p = -1;
      if (nvars > 0) {
        p = dd_get_level_at_index(self->dd, 0);
        at = std::upper_bound(self->groups.begin(), self->groups.end(), std::make_pair(p, p),
                              [](const std::pair<int, int>& v, const VarsGroup* g) {
                                return v < std::make_pair(g->low, g->high);
                              });
      }
      // The groups ending below `from` take nothing: the walk starts after
      // them (with the placeholder first when it ranks among them).
      auto it = first_reaching(self->groups, from, self->longest);
      bool fits = true;
      if (p >= 0 && at < it) fits = take(p, p);
      for (; fits; ++it) {
        if (p >= 0 && it == at && !take(p, p)) break;
        if (it == self->groups.end() || !take((*it)->low, (*it)->high)) break;
      }
      if (level + size <= nvars) start = level;
    }
    if (start < 0) {
      start = nvars == 0 ? 1 : nvars;
      if (nvars > 2147483646) ErrorMgr_error_too_many_vars(ErrorMgr_of(env_of(self)));
      for (int i = start; i < start + size; ++i) add_free(self->dd, add_new_var_with_index(self->dd, i));
    }
    const int index = size > 0 || start < dd_get_size(self->dd) ? dd_get_index_at_level(self->dd, start) : start;
    owner = new_group(start, start + size - 1, index, chunk);
    if (size > 0) {
      if (verbose_above(self, 9)) {
        Logger_log(logger_of(self), "VarsHandler: creating physical var block at index %d, size %d\n", index,
                   size);
      }
      ErrorMgr_ptr errors = ErrorMgr_of(env_of(self));
      const bool ok = ErrorMgr_protect(errors, [&] { owner->block = dd_new_var_block(self->dd, index, size); });
      if (!ok) {
        if (reordering) dd_autodyn_enable(self->dd, method);
        delete owner;
        ErrorMgr_internal_error(errors, "vars_handler: Failure during variable group construction\n");
      }
    }
    if (reordering) dd_autodyn_enable(self->dd, method);
    insert_by_low(&self->groups, owner);
    self->longest = std::max(self->longest, size);
  }

  auto* record = (GroupReservation*)malloc(sizeof(GroupReservation));
  record->id = self->next_id++;
  record->low = owner->low;
  record->high = owner->low + size - 1;
  auto it = owner->users.begin();
  while (it != owner->users.end() && (*it)->id <= record->id) ++it;
  owner->users.insert(it, record);
  *low = owner->low;
  return record;
}

bool VarsHandler_release_group(VarsHandler_ptr self, GroupReservation* record) {
  if (verbose_above(self, 9)) {
    Logger_log(logger_of(self), "VarsHandler: freeing group: id=%lu low=%d, len=%d\n", (unsigned long)record->id,
               record->low, record->high - record->low + 1);
  }
  if (record->low < 0 || record->high < 0) {
    free(record);
    return false;
  }
  const int destroyed = remove_record(self, &self->groups, record);
  free(record);
  return destroyed > 0;
}

void VarsHandler_dissolve_group(VarsHandler_ptr self, GroupReservation* record) {
  if (verbose_above(self, 9)) {
    Logger_log(logger_of(self), "VarsHandler: dissolving group: id=%lu low=%d, len=%d\n", (unsigned long)record->id,
               record->low, record->high - record->low + 1);
  }
  VarsHandler_update_levels(self);
  if (record->low >= 0 && record->high >= 0) {
    VarsGroup* owner = find_owner(self->groups, record);
    // Every group enclosing a nested owner is dissolved from the innermost
    // outwards: its block goes (each nested group gets a block of its own),
    // its records are invalidated and its nested groups take its place.
    while (owner != nullptr && owner->parent != nullptr) {
      VarsGroup* p = owner->parent;
      if (p->block != nullptr) {
        dd_free_var_block(self->dd, p->block);
        p->block = nullptr;
        for (VarsGroup* n : p->nested) {
          if (n->block == nullptr && n->high >= n->low) n->block = dd_new_var_block(self->dd, n->index, n->high - n->low + 1);
        }
      }
      for (GroupReservation* r : p->users) {
        r->low = -1;
        r->high = -1;
      }
      p->users.clear();
      GroupList& list = list_of(self, p);
      const size_t pos = (size_t)(std::find(list.begin(), list.end(), p) - list.begin());
      remove_group_at(self, &list, pos);
    }
    if (owner != nullptr) {
      auto pos = std::find(self->groups.begin(), self->groups.end(), owner);
      self->groups.erase(pos);
      destroy_group(self, owner);
    }
  }
  free(record);
}

void VarsHandler_update_levels(VarsHandler_ptr self) {
  const unsigned long stamp = dd_get_order_changes(self->dd);
  if (stamp == self->levels_stamp) return;
  update_list(self, &self->groups);
  self->levels_stamp = stamp;
}

void VarsHandler_print(const VarsHandler_ptr self, FILE* file) {
  for (const VarsGroup* g : self->groups) print_group(g, file, 0);
}
