// CPU-time stopwatches.
#include "tarvo/core/utils/TimerBench.h"

#include "tarvo/core/utils/utils.h"

// Adds up process CPU time over start/stop intervals. `start` doubles as the state: -1 means
// stopped, anything else is the clock reading at which the open interval began. Finished intervals
// go into `total`, and the open one is added only when the time is read.
struct TimerBench_TAG {
  long start;  // CPU ms at the last start, -1 while stopped
  long total;  // ms of the finished intervals
  long laps;
  char* name;
};

TimerBench_ptr TimerBench_create(const char* name) {
  TimerBench_ptr self = (TimerBench_ptr)MMalloc(sizeof(TimerBench_TAG));
  self->start = -1;
  self->total = 0;
  self->laps = 0;
  self->name = util_strsav(name);
  return self;
}

void TimerBench_destroy(TimerBench_ptr self) {
  MMfree(self->name);
  MMfree(self);
}

long TimerBench_start(TimerBench_ptr self) {
  long now = util_cpu_time();
  // Overwriting `start` discards an interval still open; its time never reaches `total`.
  self->start = now;
  self->laps++;
  return now;
}

long TimerBench_stop(TimerBench_ptr self) {
  // On a stopped watch `start` is -1, so the difference would be the whole clock reading plus 1.
  long interval = util_cpu_time() - self->start;
  self->total += interval;
  self->start = -1;
  return interval;
}

bool TimerBench_is_running(TimerBench_ptr self) { return self->start != -1; }

bool TimerBench_reset(TimerBench_ptr self) {
  self->total = 0;
  self->laps = 0;
  bool running = TimerBench_is_running(self);
  // A running watch keeps running from now, with its lap count at 0 until the next start.
  if (running) self->start = util_cpu_time();
  return running;
}

long TimerBench_get_time(TimerBench_ptr self) {
  long t = self->total;
  if (TimerBench_is_running(self)) t += util_cpu_time() - self->start;
  return t;
}

long TimerBench_get_laps(TimerBench_ptr self) { return self->laps; }

void TimerBench_print(TimerBench_ptr self, FILE* out, const char* msg) {
  if (msg != nullptr)
    fprintf(out, "TIMER %s # %s # %ld # ", self->name, msg, TimerBench_get_time(self));
  else
    fprintf(out, "TIMER %s # # %ld # ", self->name, TimerBench_get_time(self));
  fprintf(out, "%ld laps # ", self->laps);
  fputs(TimerBench_is_running(self) ? "Running\n" : "Stopped\n", out);
}
