// Interned strings and CPU-time stopwatches.
#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/TimerBench.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

TEST(UString, EqualTextsShareOneRecord) {
  UStringMgr_ptr m = UStringMgr_create();
  // Same text at another address, so the lookup below can match only by content.
  std::string copy = "alpha";
  string_ptr a = UStringMgr_find_string(m, "alpha");
  EXPECT_EQ(UStringMgr_find_string(m, copy.c_str()), a);
  EXPECT_EQ(UStringMgr_get_string_count(m), 1);
  EXPECT_STREQ(UStringMgr_get_string_text(a), "alpha");
  EXPECT_NE(UStringMgr_get_string_text(a), copy.c_str());  // an owned copy

  // Short texts that differ in one byte stay distinct and findable.
  string_ptr x = UStringMgr_find_string(m, "a");
  string_ptr y = UStringMgr_find_string(m, "d4h");
  EXPECT_NE(x, y);
  EXPECT_EQ(UStringMgr_find_string(m, "a"), x);
  EXPECT_EQ(UStringMgr_find_string(m, "d4h"), y);

  // The empty text is a record like the others. With alpha, a and d4h it makes the count 4.
  string_ptr e = UStringMgr_find_string(m, "");
  EXPECT_EQ(UStringMgr_find_string(m, ""), e);
  EXPECT_STREQ(UStringMgr_get_string_text(e), "");
  EXPECT_EQ(UStringMgr_get_string_count(m), 4);
  UStringMgr_destroy(m);
}

TEST(UString, ManyStringsAcrossBlocksStayUnique) {
  UStringMgr_ptr m = UStringMgr_create();
  // Keeps the record pointers from the first pass. The second pass expects the same pointers, so
  // records must not move while the manager grows.
  std::vector<string_ptr> recs;
  for (int i = 0; i < 5000; ++i)
    recs.push_back(UStringMgr_find_string(m, ("s" + std::to_string(i)).c_str()));
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(UStringMgr_find_string(m, ("s" + std::to_string(i)).c_str()), recs[i]);
    ASSERT_EQ(UStringMgr_get_string_text(recs[i]), "s" + std::to_string(i));
  }
  // The second pass looked up existing texts only, so it added nothing to the count.
  EXPECT_EQ(UStringMgr_get_string_count(m), 5000);
  UStringMgr_destroy(m);
}

TEST(UString, EscapeForAtom) {
  // Quotes strictly between the first and the last unescaped one get a backslash, unless they
  // already have one. With fewer than two such quotes the text stays as it is, so one\"quote is
  // unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"one\"quote", "one\"quote"},
      {"\"a\"b\"", "\"a\\\"b\""},
      {"\"a\\\"b\"", "\"a\\\"b\""},  // already escaped
      {"x\"a\"b\"c\"y", "x\"a\\\"b\\\"c\"y"},
      {"\"ab\\\"", "\"ab\\\""},  // the closing quote is escaped: fewer than two
  };
  UStringMgr_ptr m = UStringMgr_create();
  for (const Case& c : cases) {
    string_ptr s = UStringMgr_escape_string_for_atom(m, c.in);
    EXPECT_STREQ(UStringMgr_get_string_text(s), c.out) << c.in;
    // The escaped text is interned as well, so looking up the expected text must return the very
    // same record.
    EXPECT_EQ(s, UStringMgr_find_string(m, c.out));
  }
  UStringMgr_destroy(m);
}

TEST(UString, EnvironmentManager) {
  TarvoEnv_ptr env = TarvoEnv_create();
  init_string(env);
  EXPECT_NE(TarvoEnv_get_value(env, ENV_STRING_MGR), nullptr);
  // Must run before the environment is destroyed, since the manager is found through it.
  quit_string(env);
  EXPECT_EQ(TarvoEnv_get_value(env, ENV_STRING_MGR), nullptr);
  TarvoEnv_destroy(env);
}

// Spins on consumed CPU time because the stopwatch counts that. Sleeping would pass wall time
// without advancing it.
static void burn_cpu(long ms) {
  long until = util_cpu_time() + ms;
  // The volatile counter keeps the compiler from dropping the work in the loop.
  volatile unsigned long x = 0;
  while (util_cpu_time() < until) x = x + 1;
}

TEST(TimerBench, LapsAndAccumulatedTime) {
  TimerBench_ptr t = TimerBench_create("t");
  EXPECT_FALSE(TimerBench_is_running(t));
  long total = 0;
  for (int i = 0; i < 2; ++i) {
    TimerBench_start(t);
    EXPECT_TRUE(TimerBench_is_running(t));
    burn_cpu(15);
    // Stopping returns the length of the lap just ended, so the sum over both laps must equal the
    // accumulated time exactly.
    total += TimerBench_stop(t);
  }
  EXPECT_EQ(TimerBench_get_laps(t), 2);
  EXPECT_EQ(TimerBench_get_time(t), total);
  EXPECT_GE(total, 30);

  // The result tells whether the stopwatch was running: false here after a stop, true further
  // down.
  EXPECT_FALSE(TimerBench_reset(t));
  EXPECT_EQ(TimerBench_get_laps(t), 0);
  EXPECT_EQ(TimerBench_get_time(t), 0);

  // Reset of a running stopwatch restarts its interval and keeps it running:
  // what it counts then is no more than the CPU time spent since the reset
  // (a bound measured around it, not a fixed one a loaded machine can miss).
  TimerBench_start(t);
  burn_cpu(15);
  const long before_reset = util_cpu_time();
  EXPECT_TRUE(TimerBench_reset(t));
  // Read before the closing util_cpu_time call, so the measured window encloses the interval being
  // checked.
  const long since_reset = TimerBench_get_time(t);
  EXPECT_LE(since_reset, util_cpu_time() - before_reset);
  EXPECT_TRUE(TimerBench_is_running(t));
  TimerBench_stop(t);
  TimerBench_destroy(t);
}

TEST(TimerBench, PrintFormat) {
  TimerBench_ptr t = TimerBench_create("t");
  char* buf = nullptr;
  size_t len = 0;
  // The stream updates buf and len when it is flushed or closed, so they are read after fclose.
  // The buffer then has to be freed by the caller.
  FILE* f = open_memstream(&buf, &len);
  TimerBench_print(t, f, nullptr);
  TimerBench_print(t, f, "phase");
  TimerBench_start(t);
  TimerBench_print(t, f, nullptr);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  std::string third = out.substr(out.rfind("TIMER"));
  // Searching from position 1 skips the TIMER at the start and finds the second one, which cuts
  // out the first line.
  EXPECT_EQ(out.substr(0, out.find("TIMER", 1)), "TIMER t # # 0 # 0 laps # Stopped\n");
  EXPECT_NE(out.find("TIMER t # phase # 0 # 0 laps # Stopped\n"), std::string::npos);
  // Compares just the last 17 characters, because the times printed before them vary. A running
  // lap already counts, hence 1 before any stop.
  EXPECT_EQ(third.substr(third.size() - 17), "1 laps # Running\n");
  TimerBench_stop(t);
  TimerBench_destroy(t);
}
