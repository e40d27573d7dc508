// Memory, string, CPU-time and number helpers of the runtime.
#include "tarvo/core/utils/utils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ustring.h"

// Supplies the allocation, string, process-statistics and number helpers that other code builds
// on. Allocation goes through MMalloc and MMrealloc, which report failure to the replaceable hook
// defined here; the string helpers that return new text get it from MMalloc, so the caller
// releases it with MMfree. The number parsers return 0 for success and 1 for failure, with the
// value passed through a pointer. Conditions treated as impossible, and formatting that does not
// fit its buffer in the number and macro code, end the process with a message on stderr.
MMoutOfMemoryHook MMoutOfMemory = MMout_of_memory;
size_t MMfailed_request = 0;

// Standard output is flushed first so that text already printed is not left behind the error
// message.
void MMout_of_memory(size_t size) {
  fflush(stdout);
  fprintf(stderr, "\nout of memory allocating %lu bytes\n", (unsigned long)size);
  exit(1);
}

void* MMalloc(size_t size) {
  // malloc(0) may return NULL, which would look like a failure; asking for a few bytes keeps NULL
  // meaning out of memory.
  if (size == 0) size = 8;
  void* p = malloc(size);
  // The hook may be unset or may return. In both cases the caller receives NULL.
  if (p == nullptr && MMoutOfMemory != nullptr) MMoutOfMemory(size);
  return p;
}

void* MMrealloc(void* ptr, size_t size) {
  if (ptr == nullptr) return MMalloc(size);
  // realloc with size 0 may free the block, so a small size is requested and the result remains a
  // block to be freed later.
  if (size == 0) size = 8;
  void* p = realloc(ptr, size);
  if (p == nullptr && MMoutOfMemory != nullptr) MMoutOfMemory(size);
  return p;
}

void MMfree(void* ptr) {
  if (ptr != nullptr) free(ptr);
}

// Status 4 differs from the 1 of MMout_of_memory and the 5 used for failed text formatting further
// down.
void Utils_unreachable_code(const char* file, int line, const char* func) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", file, line, func);
  exit(4);
}

/* --------------------------------------------------------------- strings */

char* util_strsav(const char* s) {
  // NULL is passed through, so optional strings can be copied without a test at the call.
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char* r = (char*)MMalloc(n);
  memcpy(r, s, n);
  return r;
}

// A leading "~" is the home directory; "~user" names the sibling "user" of
// the home directory (its parent followed by the user name).
char* util_tilde_expand(const char* path) {
  // The expanded directory takes at most 255 characters and the rest of the path is no longer than
  // the path itself, so 512 spare bytes are enough.
  size_t room = strlen(path) + 512;
  char* result = (char*)MMalloc(room);
  if (path[0] != '~') {
    strcpy(result, path);
    return result;
  }
  const char* home = getenv("HOME");
  // Without HOME the path is returned as a copy, tilde included, so the caller has a block to free
  // in every case.
  if (home == nullptr) {
    strcpy(result, path);
    return result;
  }
  const char* rest = path + 1;
  while (*rest != '\0' && *rest != '/' && *rest != '\\') rest++;
  size_t user_len = (size_t)(rest - (path + 1));

  char dir[256];
  if (user_len == 0) {
    snprintf(dir, sizeof(dir), "%s", home);
  } else {
    // Home without trailing slashes and without its last component.
    char parent[256];
    snprintf(parent, sizeof(parent), "%s", home);
    size_t n = strlen(parent);
    while (n > 0 && parent[n - 1] == '/') parent[--n] = '\0';
    while (n > 0 && parent[n - 1] != '/') parent[--n] = '\0';
    // With HOME "/home/ann" the parent is "/home/", so "~bob/x" becomes "/home/bob/x". The user
    // name is cut to what dir can still hold, with one byte kept for the terminator.
    size_t room_left = sizeof(dir) - 1 - n;
    if (user_len > room_left) user_len = room_left;
    memcpy(dir, parent, n);
    memcpy(dir + n, path + 1, user_len);
    dir[n + user_len] = '\0';
  }
  snprintf(result, room, "%s%s", dir, rest);
  return result;
}

char* Utils_util_tilde_expand(const char* path) { return util_tilde_expand(path); }

bool util_is_string_null(const char* s) { return s == nullptr || s[0] == '\0'; }

// Folds only the letters A to Z, whatever the locale, and compares as unsigned bytes. The result
// is the difference at the first mismatch: "Ab" against "aC" gives -1. A shorter string that is a
// prefix sorts first, as its terminator is 0.
int Utils_strcasecmp(const char* a, const char* b) {
  const unsigned char* p = (const unsigned char*)a;
  const unsigned char* q = (const unsigned char*)b;
  for (;; ++p, ++q) {
    int c1 = (*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p;
    int c2 = (*q >= 'A' && *q <= 'Z') ? *q - 'A' + 'a' : *q;
    if (c1 != c2 || c1 == 0) return c1 - c2;
  }
}

// Changes the caller's buffer and returns it, so s must be writable; only a to z are affected.
char* Utils_strupr(char* s) {
  for (char* p = s; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  return s;
}

string_ptr Utils_generate_string(UStringMgr_ptr strings, const char* fmt, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, fmt);
  // At most 99 characters survive, so results that agree that far yield the same record. The local
  // buffer can be dropped afterwards because interning copies the text.
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return UStringMgr_find_string(strings, buf);
}

Olist_ptr Utils_split_string(char* text, const char* delims) {
  Olist_ptr result = Olist_create();
  char* save = nullptr;
  // strtok_r writes terminators into text and skips runs of delimiters: "a,,b" split at "," gives
  // two tokens, never an empty one. The text must be writable and outlive the list.
  for (char* tok = strtok_r(text, delims, &save); tok != nullptr;
       tok = strtok_r(nullptr, delims, &save))
    Olist_append(result, tok);
  return result;
}

void Utils_str_escape_xml_file(const char* s, FILE* out) {
  if (s == nullptr) return;
  for (const char* p = s; *p != '\0'; ++p) {
    unsigned char c = (unsigned char)*p;
    // Whitespace and '!' become three-digit character references, a space "&#032;" for instance.
    // Reading the byte as unsigned keeps those above 127 out of this range, and they are written
    // unchanged.
    if (c >= 9 && c <= 33) fprintf(out, "&#%03d;", c);
    else if (c == '"') fputs("&quot;", out);
    else if (c == '&') fputs("&amp;", out);
    else if (c == '\'') fputs("&apos;", out);
    else if (c == '<') fputs("&lt;", out);
    else if (c == '>') fputs("&gt;", out);
    else fputc(c, out);
  }
}

/* ------------------------------------------------------- CPU and process */

long util_cpu_time(void) {
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  long ms = (long)self.ru_utime.tv_sec * 1000 + (long)self.ru_utime.tv_usec / 1000;
  ms += (long)children.ru_utime.tv_sec * 1000 + (long)children.ru_utime.tv_usec / 1000;
  return ms;
}

extern "C" {
// Symbols placed by the linker at the ends of the program's segments. Only their addresses mean
// anything; their contents must not be read.
extern char etext;
extern char edata;
extern char end;
}

// Rounds halves up: 1536 bytes give 2, 1535 give 1.
static long kb_rounded(double bytes) { return (long)floor(bytes / 1024.0 + 0.5); }

void util_print_cpu_stats(FILE* out) {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double u = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6;
  double s = (double)ru.ru_stime.tv_sec + (double)ru.ru_stime.tv_usec / 1e6;
  double scale = 100.0 * (u + s);
  // Keeps the divisions below finite when no CPU time has been recorded yet.
  if (scale == 0.0) scale = 0.001;

  char host[257];
  if (gethostname(host, sizeof(host) - 1) != 0) strcpy(host, "unknown");
  // A name that was cut to fit may come back without a terminator, hence the size one short above
  // and the explicit zero here.
  host[sizeof(host) - 1] = '\0';

  long text_end = (long)(size_t)&etext;
  long data_end = (long)(size_t)&edata;
  long bss_end = (long)(size_t)&end;
  // sbrk(0) reports the current end of the heap without moving it.
  long brk_now = (long)(size_t)sbrk(0);
  long init_kb = kb_rounded((double)(data_end - text_end));
  long uninit_kb = kb_rounded((double)(bss_end - data_end));
  long sbrk_kb = kb_rounded((double)(brk_now - bss_end));

  struct rlimit rl;
  // These values also stay, and print as -1K, when the limit cannot be read.
  long soft = -1, hard = -1;
  if (getrlimit(RLIMIT_DATA, &rl) == 0) {
    // An unlimited limit is printed as -1K.
    soft = rl.rlim_cur == RLIM_INFINITY ? -1 : kb_rounded((double)rl.rlim_cur);
    hard = rl.rlim_max == RLIM_INFINITY ? -1 : kb_rounded((double)rl.rlim_max);
  }

  fprintf(out, "Runtime Statistics\n");
  fprintf(out, "------------------\n");
  fprintf(out, "Machine name: %s\n", host);
  fprintf(out, "User time   %6.3f seconds\n", u);
  fprintf(out, "System time %6.3f seconds\n\n", s);
  fprintf(out, "Average resident text size       = %5dK\n",
          (int)floor((double)ru.ru_ixrss / scale + 0.5));
  fprintf(out, "Average resident data+stack size = %5dK\n",
          (int)floor((double)(ru.ru_idrss + ru.ru_isrss) / scale + 0.5));
  fprintf(out, "Maximum resident size            = %5ldK\n\n", (long)ru.ru_maxrss / 2);
  fprintf(out, "Virtual text size                = %5ldK\n", kb_rounded((double)text_end));
  fprintf(out, "Virtual data size                = %5ldK\n", init_kb + uninit_kb + sbrk_kb);
  fprintf(out, "    data size initialized        = %5ldK\n", init_kb);
  fprintf(out, "    data size uninitialized      = %5ldK\n", uninit_kb);
  fprintf(out, "    data size sbrk               = %5ldK\n", sbrk_kb);
  fprintf(out, "Virtual memory limit             = %5dK (%dK)\n\n", (int)soft, (int)hard);
  fprintf(out, "Major page faults = %ld\n", (long)ru.ru_majflt);
  fprintf(out, "Minor page faults = %ld\n", (long)ru.ru_minflt);
  fprintf(out, "Swaps = %ld\n", (long)ru.ru_nswap);
  fprintf(out, "Input blocks = %ld\n", (long)ru.ru_inblock);
  fprintf(out, "Output blocks = %ld\n", (long)ru.ru_oublock);
  fprintf(out, "Context switch (voluntary) = %ld\n", (long)ru.ru_nvcsw);
  fprintf(out, "Context switch (involuntary) = %ld\n", (long)ru.ru_nivcsw);
}

long getSoftDataLimit(void) {
  struct rlimit rl;
  // An unreadable or unlimited limit is reported as 64 MiB, so callers get a finite number.
  if (getrlimit(RLIMIT_DATA, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 67108864L;
  return (long)rl.rlim_cur;
}

/* --------------------------------------------------------------- numbers */

int util_str2int(const char* s, int* out) {
  char* endp = nullptr;
  long v = strtol(s, &endp, 10);
  // The number may be followed by a blank or tab and then anything: "12 abc" is accepted as 12,
  // "12x" is refused.
  if (*endp != '\0' && *endp != ' ' && *endp != '\t') return 1;
  *out = (int)v;
  // Where long is wider than int, 2147483648 parses without trouble and is turned down here.
  if (v < INT_MIN || v > INT_MAX) return 1;
  return 0;
}

int util_str2long(const char* s, long* out) {
  char* endp = nullptr;
  long v = strtol(s, &endp, 10);
  if (*endp != '\0' && *endp != ' ' && *endp != '\t') return 1;
  *out = v;
  return 0;
}

int util_str2int_incr(const char* s, char** endptr, int* out) {
  // strtol sets errno only on failure, so an old value would otherwise be taken for an error of
  // this call. For "12,34" the value is 12 and endptr is left at the comma, from where the caller
  // can go on.
  errno = 0;
  long v = strtol(s, endptr, 10);
  if (errno == ERANGE) return 1;
  if (errno != 0 && v == 0) return 1;
  if (v < INT_MIN || v > INT_MAX) return 1;
  *out = (int)v;
  return 0;
}

// Counts the bits needed to write n: 7 gives 3, 8 gives 4. Zero counts as one bit.
int Utils_log2_round(unsigned long n) {
  int bits = 0;
  while (n != 0) {
    bits++;
    n >>= 1;
  }
  return bits == 0 ? 1 : bits;
}

// Room for the decimal text of n and its terminator: ceil(log10 n) + 2 for a
// positive n; for zero and negative numbers the digits, the sign and the
// terminator.
int Utils_int_size_as_string(int n) {
  // For 1000 this is 3 + 2 = 5, exactly four digits and the terminator; for 999 it is also 5, one
  // byte more than needed.
  if (n > 0) return (int)ceil(log10((double)n)) + 2;
  // Widened before negating, because the smallest int has no positive counterpart in int. For -45
  // the result is 2 digits, 1 sign and 1 terminator, so 4.
  long v = -(long)n;
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    digits++;
  }
  return digits + (n < 0 ? 1 : 0) + 1;
}

char* Utils_int_to_str(int n) {
  int room = Utils_int_size_as_string(n);
  char* s = (char*)MMalloc((size_t)room);
  int c = snprintf(s, (size_t)room, "%d", n);
  if (c < 0 || c >= room) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  return s;
}

// The arguments point at the elements, as qsort passes them, so one dereference gives the pointers
// to order.
int Utils_ptr_compar(const void* a, const void* b) {
  const uintptr_t pa = (uintptr_t) * (const void* const*)a;
  const uintptr_t pb = (uintptr_t) * (const void* const*)b;
  // The sign of the difference: the difference itself may not fit an int.
  return (pa > pb) - (pa < pb);
}

void apply_string_macro_expansion(const SubstString* macro, char* text, size_t size) {
  // One buffer is shared by all calls, so calls must not overlap in different threads.
  static char buf[256];
  (void)size;  // the caller guarantees room for the expanded text
  size_t pat_len = strlen(macro->symbol);
  // strstr finds an empty pattern at every position, so the loop would never run out of matches.
  if (pat_len == 0) return;
  char* pos = strstr(text, macro->symbol);
  while (pos != nullptr) {
    int c;
    switch (macro->type) {
      case SubstValueType::sv_integer:
        c = snprintf(buf, sizeof(buf), macro->format, macro->value.integer);
        break;
      case SubstValueType::sv_floating:
        c = snprintf(buf, sizeof(buf), macro->format, macro->value.floating);
        break;
      case SubstValueType::sv_undef:
        UTILS_UNREACHABLE();
      default:
        c = snprintf(buf, sizeof(buf), macro->format, macro->value.string);
        break;
    }
    if (c < 0) {
      fprintf(stderr, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, __func__);
      exit(5);
    }
    // snprintf's count leaves out the terminator, so 255 characters is the longest value that
    // fits.
    if (c >= (int)sizeof(buf)) {
      fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
      exit(5);
    }
    size_t ins = (size_t)c;
    // The tail moves before the value is written, or a value longer than the pattern would
    // overwrite it. Putting "12345" for "$N" in "log_$N.txt" shifts ".txt" and its terminator from
    // offset 6 to 9.
    memmove(pos + ins, pos + pat_len, strlen(pos + pat_len) + 1);
    memcpy(pos, buf, ins);
    // The search resumes behind the inserted value, so a pattern inside the value is not expanded
    // again and the loop ends.
    pos = strstr(pos + ins, macro->symbol);
  }
}

void Utils_FreeListOfLists(lsList list) { lsDestroyListList(list); }
