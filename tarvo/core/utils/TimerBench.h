// A named stopwatch of process CPU time (milliseconds, util_cpu_time).
// States: stopped (start == -1) <-> running; start on a running stopwatch
// restarts the current interval and still counts a lap.
#pragma once

#include <cstdio>

typedef struct TimerBench_TAG* TimerBench_ptr;

TimerBench_ptr TimerBench_create(const char* name);
void TimerBench_destroy(TimerBench_ptr self);
long TimerBench_start(TimerBench_ptr self);
// Only on a running stopwatch; returns the length of the interval.
long TimerBench_stop(TimerBench_ptr self);
bool TimerBench_is_running(TimerBench_ptr self);
bool TimerBench_reset(TimerBench_ptr self);
long TimerBench_get_time(TimerBench_ptr self);
long TimerBench_get_laps(TimerBench_ptr self);
void TimerBench_print(TimerBench_ptr self, FILE* out, const char* msg);
