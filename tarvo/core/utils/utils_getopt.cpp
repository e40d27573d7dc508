// Reentrant option parser of the shell commands and the named timers.
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TimerBench.h"
#include "tarvo/core/utils/utils.h"

// Splits a command line into option letters, one per call, and keeps named timers in the
// environment. The parser holds its whole position in the caller's state, which must go through
// Utils_getopt_init before a new parse. The timers live in one hash table that Utils_pkg_init
// creates and Utils_pkg_quit destroys; outside that span the timer functions find no table and do
// nothing.
void Utils_getopt_init(UtilsGetoptState* state) {
  state->optarg = nullptr;
  state->optind = 0;
  state->scan = nullptr;
}

int Utils_getopt(UtilsGetoptState* state, int argc, char** argv, const char* letters) {
  state->optarg = nullptr;
  // A non-empty scan means the last word still has letters: -ab gives a on one call and b on the
  // next, without moving optind.
  if (state->scan == nullptr || *state->scan == '\0') {
    if (state->optind == 0) state->optind = 1;
    if (state->optind >= argc) return -1;
    char* word = argv[state->optind];
    // A plain word or a lone - ends the options and stays at optind for the caller; -- ends them
    // too, but is stepped over.
    if (word[0] != '-' || word[1] == '\0') return -1;
    state->optind++;
    if (strcmp(word, "--") == 0) return -1;
    state->scan = word + 1;
  }
  char c = *state->scan++;
  const char* place = c == '\0' ? nullptr : strchr(letters, c);
  // A colon in letters only marks the option before it as taking an argument, so -: is refused
  // even when strchr finds it.
  if (place == nullptr || c == ':') {
    fprintf(stderr, "%s: unknown option %c\n", argv[0], c);
    return '?';
  }
  if (place[1] == ':') {
    // With letters "n:", -n5 takes 5 from the same word and -n 5 takes the following word,
    // whatever that starts with.
    if (*state->scan != '\0') {
      state->optarg = state->scan;
      state->scan = nullptr;
    } else if (state->optind < argc) {
      state->optarg = argv[state->optind++];
    } else {
      fprintf(stderr, "%s: %c requires an argument\n", argv[0], c);
      return '?';
    }
  }
  return c;
}

/* ----------------------------------------------------------- named timers */

static const char* const TIMERS_KEY = "hash_timers";

static hash_ptr timers_of(TarvoEnv_ptr env) {
  return (hash_ptr)TarvoEnv_get_value(env, TIMERS_KEY);
}

void Utils_pkg_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, TIMERS_KEY, new_assoc_string_key());
}

static assoc_retval destroy_timer(void* key, void* value, void*) {
  MMfree(key);
  TimerBench_destroy((TimerBench_ptr)value);
  return ASSOC_DELETE;
}

void Utils_pkg_quit(TarvoEnv_ptr env) {
  hash_ptr timers = (hash_ptr)TarvoEnv_remove_value(env, TIMERS_KEY);
  if (timers == nullptr) return;
  clear_assoc_and_free_entries(timers, destroy_timer);
  free_assoc(timers);
}

// The timer of that name, or NULL; with `create`, made on first use.
static TimerBench_ptr find_timer(TarvoEnv_ptr env, const char* name, bool create) {
  hash_ptr timers = timers_of(env);
  if (timers == nullptr) return nullptr;
  TimerBench_ptr t = (TimerBench_ptr)find_assoc(timers, name);
  if (t == nullptr && create) {
    t = TimerBench_create(name);
    // The table gets its own copy of the name, which destroy_timer frees; the caller keeps its
    // string.
    insert_assoc(timers, util_strsav(name), t);
  }
  return t;
}

void Utils_start_timer(TarvoEnv_ptr env, const char* name) {
  TimerBench_ptr t = find_timer(env, name, true);
  if (t != nullptr) TimerBench_start(t);
}

// Stopping, resetting or printing a timer that does not exist does nothing;
// stopping a stopped timer does nothing either.
void Utils_stop_timer(TarvoEnv_ptr env, const char* name) {
  TimerBench_ptr t = find_timer(env, name, false);
  if (t != nullptr && TimerBench_is_running(t)) TimerBench_stop(t);
}

void Utils_reset_timer(TarvoEnv_ptr env, const char* name) {
  TimerBench_ptr t = find_timer(env, name, false);
  if (t != nullptr) TimerBench_reset(t);
}

void Utils_print_timer(TarvoEnv_ptr env, const char* name, const char* msg) {
  TimerBench_ptr t = find_timer(env, name, false);
  if (t == nullptr) return;
  // The environment's error stream once the stream package runs, else stderr.
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  FILE* err = streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr;
  TimerBench_print(t, err, msg);
}
