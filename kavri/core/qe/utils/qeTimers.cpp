// Benchmark timers stored in the environment. An mtimer remembers the total
// at the end of its last lap, so a lap's duration is the growth of the
// total since then; the lap list is a plain vector of milliseconds.
#include "kavri/core/qe/utils/qeTimers.h"

#include <cstring>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TimerBench.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Records benchmark times under names in the environment, as plain timers or as timers split into
// laps. The environment returns untyped pointers, so a name must be used with the functions of the
// kind that registered it. An init call comes first; the start, stop, lap and reset calls then
// look the timer up by name, and quit removes and frees it. Snapshots copy a lap timer's figures
// into a separately named list, and the command function prints figures through a callback.
struct MTimer {
  TimerBench_ptr timer;
  std::vector<long> laps;
  long previous = 0;
};

struct Snapshot {
  long total;
  std::vector<long> laps;
};

TimerBench_ptr timer_of(TarvoEnv_ptr env, const char* name)
{
  auto t = (TimerBench_ptr)TarvoEnv_get_value(env, name);
  if (t == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "timer %s does not exist", name);
  return t;
}

MTimer* mtimer_of(TarvoEnv_ptr env, const char* name)
{
  auto t = (MTimer*)TarvoEnv_get_value(env, name);
  if (t == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "mtimer %s does not exist", name);
  return t;
}

// With totals of 120 and then 200 ms at two closings, the laps are 120 and 80. Closing while the
// timer is stopped still records a lap, of 0 if the total has not grown.
void close_lap(MTimer* t)
{
  if (TimerBench_is_running(t->timer)) TimerBench_stop(t->timer);
  const long total = TimerBench_get_time(t->timer);
  t->laps.push_back(total - t->previous);
  t->previous = total;
}

}  // namespace

void Qe_utils_init_timer(TarvoEnv_ptr env, const char* name)
{
  TarvoEnv_set_value(env, name, TimerBench_create(name));
}

void Qe_utils_quit_timer(TarvoEnv_ptr env, const char* name)
{
  auto t = (TimerBench_ptr)TarvoEnv_remove_value(env, name);
  if (t != nullptr) TimerBench_destroy(t);
}

void Qe_utils_start_timer(TarvoEnv_ptr env, const char* name) { TimerBench_start(timer_of(env, name)); }

void Qe_utils_stop_timer(TarvoEnv_ptr env, const char* name)
{
  TimerBench_ptr t = timer_of(env, name);
  if (TimerBench_is_running(t)) TimerBench_stop(t);
}

void Qe_utils_reset_timer(TarvoEnv_ptr env, const char* name) { TimerBench_reset(timer_of(env, name)); }

void Qe_utils_print_timer(TarvoEnv_ptr env, const char* name, FILE* file)
{
  const char* input = get_input_file(OptsHandler_of(env));
  fprintf(file, "%s # %ld \n", input != nullptr ? Utils_StripPath(input) : "", TimerBench_get_time(timer_of(env, name)));
}

void Qe_utils_init_mtimer(TarvoEnv_ptr env, const char* name)
{
  auto t = new MTimer;
  t->timer = TimerBench_create(name);
  TarvoEnv_set_value(env, name, t);
}

void Qe_utils_quit_mtimer(TarvoEnv_ptr env, const char* name)
{
  auto t = (MTimer*)TarvoEnv_remove_value(env, name);
  if (t == nullptr) return;
  TimerBench_destroy(t->timer);
  delete t;
}

void Qe_utils_start_mtimer(TarvoEnv_ptr env, const char* name) { TimerBench_start(mtimer_of(env, name)->timer); }

// Restarts the timer because close_lap leaves it stopped; the new lap is measured from the total
// just stored.
void Qe_utils_lap_mtimer(TarvoEnv_ptr env, const char* name)
{
  MTimer* t = mtimer_of(env, name);
  close_lap(t);
  TimerBench_start(t->timer);
}

// Closes the last lap as well, so start, lap, stop gives two laps.
void Qe_utils_stop_mtimer(TarvoEnv_ptr env, const char* name) { close_lap(mtimer_of(env, name)); }

void Qe_utils_reset_mtimer(TarvoEnv_ptr env, const char* name)
{
  MTimer* t = mtimer_of(env, name);
  TimerBench_reset(t->timer);
  t->laps.clear();
  // The old mark must go along with the total: with 200 left here, a next lap ending at a total of
  // 30 would be recorded as -170.
  t->previous = 0;
}

long Qe_utils_get_mtimer_total(TarvoEnv_ptr env, const char* name)
{
  return TimerBench_get_time(mtimer_of(env, name)->timer);
}

void Qe_utils_print_mtimer(TarvoEnv_ptr env, const char* name, FILE* file)
{
  MTimer* t = mtimer_of(env, name);
  fprintf(file, "MTIMER %s # tot # %ld ms\n", name, TimerBench_get_time(t->timer));
  for (size_t i = 0; i < t->laps.size(); ++i) fprintf(file, "MTIMER %s # lap %d # %ld ms\n", name, (int)i + 1, t->laps[i]);
}

void Qe_utils_init_mtimer_snapshot(TarvoEnv_ptr env, const char* name)
{
  TarvoEnv_set_value(env, name, Olist_create());
}

// The lap vector is copied, so the snapshot keeps its figures when the timer runs on or is reset.
// The list holds the snapshot until the quit function deletes it.
void Qe_utils_take_mtimer_snapshot(TarvoEnv_ptr env, const char* mtimer, const char* snapshots)
{
  MTimer* t = mtimer_of(env, mtimer);
  auto list = (Olist_ptr)TarvoEnv_get_value(env, snapshots);
  if (list == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "snapshot list %s does not exist", snapshots);
  Olist_append(list, new Snapshot{TimerBench_get_time(t->timer), t->laps});
}

// Entries are numbered from 1 in the order taken, under the snapshot list's name, not the timer's.
// A missing list prints nothing here, whereas taking a snapshot reports it as an internal error.
void Qe_utils_print_mtimer_snapshot(TarvoEnv_ptr env, const char* name, FILE* file)
{
  auto list = (Olist_ptr)TarvoEnv_get_value(env, name);
  if (list == nullptr) return;
  int i = 0;
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto s = (Snapshot*)Oiter_element(it);
    ++i;
    fprintf(file, "MTIMER %s.%d # tot # %ld ms\n", name, i, s->total);
    for (size_t j = 0; j < s->laps.size(); ++j)
      fprintf(file, "MTIMER %s.%d # lap %d # %ld ms\n", name, i, (int)j + 1, s->laps[j]);
  }
}

void Qe_utils_quit_mtimer_snapshot(TarvoEnv_ptr env, const char* name)
{
  auto list = (Olist_ptr)TarvoEnv_remove_value(env, name);
  if (list == nullptr) return;
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) delete (Snapshot*)Oiter_element(it);
  Olist_destroy(list);
}

// Options are read before anything is printed, so a usage error returns 1 with no figures shown.
// One file is accepted: after -w out, a further -a or -w finds file already set and is refused.
// With a file given, print is called twice, first for the output stream and then for the file.
int Qe_utils_cmd_benchmark(Qe_utils_print_fun print, TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  const char* file = nullptr;
  const char* mode = nullptr;
  UtilsGetoptState state;
  Utils_getopt_init(&state);
  for (int c; (c = Utils_getopt(&state, argc, argv, "w:a:e:")) != -1;) {
    if ((c == 'w' || c == 'a') && file == nullptr) {
      file = state.optarg;
      mode = c == 'w' ? "w" : "a";
      continue;
    }
    StreamMgr_print_error(streams, "Bad usage of %s.\n", argv[0]);
    return 1;
  }
  print(env, StreamMgr_get_output_stream(streams));
  if (file != nullptr) {
    FILE* f = fopen(file, mode);
    // A file that cannot be opened is reported; the figures were printed.
    if (f == nullptr) {
      StreamMgr_print_error(streams, "Cannot open file %s.\n", file);
      return 1;
    }
    print(env, f);
    fclose(f);
  }
  return 0;
}
