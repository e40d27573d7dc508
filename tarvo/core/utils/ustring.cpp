// Interned strings. Records come from blocks of 1022 and go onto a free list;
// a record is never released before its manager, so a string_ptr stays
// valid (and unique for its text) for the manager's whole life. The chains
// hang off 511 buckets.
#include "tarvo/core/utils/ustring.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/utils.h"

namespace {
constexpr unsigned kBuckets = 511;
constexpr int kBlockRecords = 1022;
}  // namespace

// Two pointers, as records always were: some walks read past an atom into
// its string record as if it were a node, and find a record's neighbour in
// the block there.
struct string_ {
  string_* link;  // next record of the chain (or of the free list)
  char* text;     // owned copy
};

struct StringBlock {
  StringBlock* prev;
  string_ records[kBlockRecords];
};

struct UStringMgr_TAG {
  long string_count;
  long memory_in_use;
  StringBlock* blocks;
  string_* free_records;
  string_** buckets;  // kBuckets chain heads
};

// h = c + 2h over the bytes taken as signed chars, with 32-bit wrap-around;
// the bucket is h, read as unsigned, modulo the bucket count.
static unsigned bucket_of(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p != '\0'; ++p) h = (uint32_t)(int32_t)(signed char)*p + 2u * h;
  return h % kBuckets;
}

// NULL only when the allocator's out-of-memory hook returned.
static string_** new_buckets(unsigned count) {
  string_** b = (string_**)MMalloc(sizeof(string_*) * count);
  if (b != nullptr) memset(b, 0, sizeof(string_*) * count);
  return b;
}

UStringMgr_ptr UStringMgr_create(void) {
  UStringMgr_ptr self = (UStringMgr_ptr)MMalloc(sizeof(UStringMgr_TAG));
  self->string_count = 0;
  self->memory_in_use = 0;
  self->blocks = nullptr;
  self->free_records = nullptr;
  self->buckets = new_buckets(kBuckets);
  if (self->buckets == nullptr) {
    printf("UStringMgr: Out of Memory in allocating the string hash.");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  return self;
}

void UStringMgr_destroy(UStringMgr_ptr self) {
  for (unsigned b = 0; b < kBuckets; ++b)
    for (string_* s = self->buckets[b]; s != nullptr; s = s->link) MMfree(s->text);
  MMfree(self->buckets);
  StringBlock* blk = self->blocks;
  while (blk != nullptr) {
    StringBlock* prev = blk->prev;
    MMfree(blk);
    blk = prev;
  }
  MMfree(self);
}

static string_* take_record(UStringMgr_ptr self) {
  if (self->free_records == nullptr) {
    StringBlock* blk = (StringBlock*)MMalloc(sizeof(StringBlock));
    if (blk == nullptr) {
      printf("string_alloc: out of memoryMemory in use for UStringMgr = %ld\n", self->memory_in_use);
      fflush(stdout);
      UTILS_UNREACHABLE();
    }
    blk->prev = self->blocks;
    self->blocks = blk;
    self->memory_in_use += (long)sizeof(StringBlock);
    for (int i = 0; i < kBlockRecords - 1; ++i) blk->records[i].link = &blk->records[i + 1];
    blk->records[kBlockRecords - 1].link = nullptr;
    self->free_records = &blk->records[0];
  }
  string_* r = self->free_records;
  self->free_records = r->link;
  return r;
}

string_ptr UStringMgr_find_string(UStringMgr_ptr self, const char* text) {
  string_** head = &self->buckets[bucket_of(text)];
  for (string_* s = *head; s != nullptr; s = s->link)
    if (strcmp(s->text, text) == 0) return s;
  string_* r = take_record(self);
  self->string_count++;
  r->text = util_strsav(text);
  r->link = *head;
  *head = r;
  return r;
}

char* UStringMgr_get_string_text(string_ptr str) { return str->text; }

long UStringMgr_get_string_count(UStringMgr_ptr self) { return self->string_count; }

// Keeps the first quote and the last unescaped quote after it; every other
// unescaped quote strictly between them gets a backslash.
string_ptr UStringMgr_escape_string_for_atom(UStringMgr_ptr self, const char* text) {
  const char* first = strchr(text, '"');
  const char* last = nullptr;
  if (first != nullptr) {
    for (const char* p = text + strlen(text) - 1; p > first; --p) {
      if (*p == '"' && p[-1] != '\\') {
        last = p;
        break;
      }
    }
  }
  if (last == nullptr) return UStringMgr_find_string(self, text);

  size_t n = strlen(text);
  char* buf = (char*)MMalloc(2 * n + 1);
  char* out = buf;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"' && p > first && p < last && p[-1] != '\\') *out++ = '\\';
    *out++ = *p;
  }
  *out = '\0';
  string_ptr r = UStringMgr_find_string(self, buf);
  MMfree(buf);
  return r;
}

void init_string(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_STRING_MGR, UStringMgr_create());
}

void quit_string(TarvoEnv_ptr env) {
  UStringMgr_ptr mgr = (UStringMgr_ptr)TarvoEnv_remove_value(env, ENV_STRING_MGR);
  if (mgr != nullptr) UStringMgr_destroy(mgr);
}
