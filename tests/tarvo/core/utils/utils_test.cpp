// Memory, number parsing, tilde expansion, option parsing and the other
// helpers of the runtime utility library.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"

TEST(Memory, ZeroSizeAndNullReallocGiveUsableBlocks) {
  char* p = (char*)MMalloc(0);
  ASSERT_NE(p, nullptr);
  // Writing 8 bytes demands that a request for zero bytes still returns a block of at least that
  // size.
  memset(p, 1, 8);
  char* q = (char*)MMrealloc(nullptr, 16);
  ASSERT_NE(q, nullptr);
  memset(q, 2, 16);
  // Shrinking to zero hands back a block instead of just freeing the old one, so q still needs its
  // own MMfree.
  q = (char*)MMrealloc(q, 0);
  ASSERT_NE(q, nullptr);
  MMfree(p);
  MMfree(q);
  MMfree(nullptr);
}

// AddressSanitizer aborts on impossible allocation sizes instead of failing them.
#ifdef __SANITIZE_ADDRESS__
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "allocation failure cannot be simulated under ASan"
#else
// Expands to an empty statement, so the macro can be used with a semicolon in both configurations.
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST(Memory, FailureCallsTheHookWithTheSize) {
  SKIP_UNDER_ASAN();
  // Static because the hook is a plain function pointer: a lambda converts to one only without
  // captures, and it can still reach a static.
  static size_t seen = 0;
  MMoutOfMemoryHook saved = MMoutOfMemory;
  MMoutOfMemory = [](size_t size) { seen = size; };
  void* p = MMalloc((size_t)1 << 62);
  // The hook is global, so it is put back before the checks, which may allocate themselves. As the
  // test hook returned instead of exiting, MMalloc reaches its null result.
  MMoutOfMemory = saved;
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(seen, (size_t)1 << 62);
}

TEST(MemoryDeathTest, DefaultHookReportsAndExitsWithOne) {
  SKIP_UNDER_ASAN();
  // The call runs in a child process, so the exit does not end the test program. 2 to the power 62
  // is the 4611686018427387904 in the message.
  EXPECT_EXIT(MMalloc((size_t)1 << 62), testing::ExitedWithCode(1),
              "out of memory allocating 4611686018427387904 bytes");
}

TEST(Numbers, Str2Int) {
  // A number may end at a blank, a tab or the end of the text. A letter after it gives 1 and
  // stores nothing. 4294967296 is 2 to the power 32: it gives 1 as well, but its truncated value 0
  // is stored.
  struct Case {
    const char* text;
    int ret;
    int value;  // expected stored value (when ret 0 or truncated)
    bool stored;
  } cases[] = {
      {"12 ", 0, 12, true},     {"12\t3", 0, 12, true}, {"12a", 1, 0, false},
      {"", 0, 0, true},         {"-7", 0, -7, true},    {"4294967296", 1, 0, true},
      {"2147483647", 0, 2147483647, true},
  };
  for (const Case& c : cases) {
    // 99 is not the result of any row, so it shows whether the function wrote to out.
    int out = 99;
    EXPECT_EQ(util_str2int(c.text, &out), c.ret) << c.text;
    EXPECT_EQ(out, c.stored ? c.value : 99) << c.text;
  }
  long l = 0;
  EXPECT_EQ(util_str2long("4294967296", &l), 0);
  EXPECT_EQ(l, 4294967296L);
  char* end = nullptr;
  int v = 0;
  // This variant accepts trailing text and reports where the number ended, so xyz is no error
  // here. A value too large for an int still returns 1.
  EXPECT_EQ(util_str2int_incr("42xyz", &end, &v), 0);
  EXPECT_EQ(v, 42);
  EXPECT_STREQ(end, "xyz");
  EXPECT_EQ(util_str2int_incr("99999999999", &end, &v), 1);
}

TEST(Numbers, Log2RoundAndDecimalText) {
  // The result is the number of binary digits: 4 is 100 and needs 3, 255 needs 8 and 256 needs 9.
  // Zero counts as one digit.
  const unsigned long ns[] = {0, 1, 2, 3, 4, 255, 256};
  const int bits[] = {1, 1, 2, 2, 3, 8, 9};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Utils_log2_round(ns[i]), bits[i]) << ns[i];
  // The smallest int is written as a subtraction because 2147483648 itself does not fit in an int.
  const int values[] = {0, 1, 9, 10, 99, 100, -5, -2147483647 - 1, 2147483647};
  for (int n : values) {
    char* s = Utils_int_to_str(n);
    EXPECT_EQ(std::string(s), std::to_string(n));
    // The size has to cover the sign and the terminating zero, and it may be larger than needed.
    EXPECT_GE(Utils_int_size_as_string(n), (int)strlen(s) + 1);
    MMfree(s);
  }
}

// Pointers further apart than an int can hold must still sort by address.
TEST(Numbers, PointerComparatorKeepsTheSignOfFarApartPointers) {
  // Made-up addresses that are compared but never dereferenced.
  const char* base = (const char*)0x1000;
  const char* far = base + 0x100000000L;    // 2^32 above: truncates to 0
  const char* farther = base + 0x180000000L;  // truncates to a negative int
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{base, base, 0},  {base, base + 8, -1},    {base + 8, base, 1},
               {base, far, -1},  {far, base, 1},          {base, farther, -1},
               {farther, base, 1}};
  for (const Case& c : cases) {
    // Takes the addresses of the pointers, as qsort does for an array of pointers, and not the
    // pointers themselves.
    int r = Utils_ptr_compar(&c.a, &c.b);
    // Reduces the result to -1, 0 or 1, since a comparator promises just the sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (const void*)c.a << " vs " << (const void*)c.b;
  }
}

TEST(Strings, TildeExpansion) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string saved = getenv("HOME") ? getenv("HOME") : "";
  // The trailing slash is deliberate. ~/x only has its tilde replaced, which leaves a double
  // slash, while ~bob replaces the last directory of HOME and must skip that slash to reach
  // /home/bob.
  setenv("HOME", "/home/alice/", 1);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"~", "/home/alice/"}, {"~/x", "/home/alice//x"}, {"x~", "x~"},
      {"~bob", "/home/bob"}, {"~bob/f", "/home/bob/f"},
  };
  for (const Case& c : cases) {
    char* r = util_tilde_expand(c.in);
    EXPECT_STREQ(r, c.out) << c.in;
    MMfree(r);
  }
  setenv("HOME", "/home/alice", 1);
  char* r = Utils_util_tilde_expand("~/x");
  EXPECT_STREQ(r, "/home/alice/x");
  MMfree(r);
  unsetenv("HOME");
  // Without HOME the text comes back unexpanded, still as a block that the caller frees.
  r = util_tilde_expand("~/x");
  EXPECT_STREQ(r, "~/x");
  MMfree(r);
  // The environment belongs to the whole process, so later tests would otherwise run without HOME.
  if (!saved.empty()) setenv("HOME", saved.c_str(), 1);
}

TEST(Strings, CaseHelpersAndSplit) {
  EXPECT_EQ(Utils_strcasecmp("HeLLo", "hello"), 0);
  EXPECT_LT(Utils_strcasecmp("abc", "ABD"), 0);
  EXPECT_GT(Utils_strcasecmp("b", "A"), 0);
  // An array and not a literal, because the conversion happens in place. The digit and the letter
  // already in upper case stay as they are.
  char up[] = "ab1Cz";
  EXPECT_STREQ(Utils_strupr(up), "AB1CZ");
  EXPECT_TRUE(util_is_string_null(nullptr));
  EXPECT_TRUE(util_is_string_null(""));
  EXPECT_FALSE(util_is_string_null(" "));
  EXPECT_EQ(util_strsav(nullptr), nullptr);

  // Writable for the same reason. The two adjacent colons produce no empty token, so three tokens
  // come out.
  char text[] = "a:b::c";
  Olist_ptr toks = Utils_split_string(text, ":");
  std::vector<std::string> got;
  OLIST_FOREACH(toks, it) got.push_back((const char*)Oiter_element(it));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
  Olist_destroy(toks);
}

static std::string escaped(const char* s) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  Utils_str_escape_xml_file(s, f);
  fclose(f);
  std::string r(buf, len);
  free(buf);
  return r;
}

TEST(Strings, XmlEscapes) {
  // Blanks, control characters and some punctuation become decimal references padded to three
  // digits: a blank is 32, so &#032;. Characters with an XML name use that name.
  EXPECT_EQ(escaped("a b"), "a&#032;b");
  EXPECT_EQ(escaped("\t!\""), "&#009;&#033;&quot;");
  EXPECT_EQ(escaped("<&'>x#"), "&lt;&amp;&apos;&gt;x#");
  EXPECT_EQ(escaped(nullptr), "");
}

TEST(Strings, MacroExpansionDoesNotReexpandInsertedText) {
  char text[128] = "out_$N.smv and $N";
  SubstString m{"$N", SubstValueType::sv_integer, {}, "%d"};
  // The kind chosen above decides which member of value is read, so the matching member has to be
  // set before the expansion.
  m.value.integer = 42;
  apply_string_macro_expansion(&m, text, sizeof(text));
  EXPECT_STREQ(text, "out_42.smv and 42");

  // Both dollar signs are replaced by two, giving four. If the inserted text were scanned again,
  // the replacement would contain its own pattern and never finish.
  char text2[128] = "x$$y";
  SubstString s{"$", SubstValueType::sv_string, {}, "%s"};
  s.value.string = "$$";
  apply_string_macro_expansion(&s, text2, sizeof(text2));
  EXPECT_STREQ(text2, "x$$$$y");
}

TEST(StringsDeathTest, MacroOverflowAndUnsetKind) {
  char text[64] = "$X";
  // 300 characters cannot fit into the 64 bytes of text, so the expansion exits with 5 instead of
  // writing past the end.
  std::string big(300, 'a');
  SubstString m{"$X", SubstValueType::sv_string, {}, "%s"};
  m.value.string = big.c_str();
  EXPECT_EXIT(apply_string_macro_expansion(&m, text, sizeof(text)), testing::ExitedWithCode(5),
              "String buffer overflow");
  // The first expansion ran in a child process, so text still holds $X here and the pattern is
  // found again.
  m.type = SubstValueType::sv_undef;
  EXPECT_EXIT(apply_string_macro_expansion(&m, text, sizeof(text)), testing::ExitedWithCode(4),
              "reached invalid code");
}

TEST(Paths, StripTable) {
  // Only the last extension is removed, so model.tar.gz keeps .tar. A path without a directory and
  // one directly below the root both give an empty directory.
  struct Case {
    const char* path;
    const char* base;
    const char* noext;
    const char* dir;
  } cases[] = {
      {"/a/b/model.smv", "model.smv", "model", "/a/b"},
      {"model.tar.gz", "model.tar.gz", "model.tar", ""},
      {"dir/noext", "noext", "noext", "dir"},
      {"/top", "top", "top", ""},
  };
  for (const Case& c : cases) {
    // The caller supplies the output buffer, and no size is passed, so it must be large enough for
    // the longest path in the table.
    char buf[64];
    EXPECT_STREQ(Utils_StripPath(c.path), c.base);
    Utils_StripPathNoExtension(c.path, buf);
    EXPECT_STREQ(buf, c.noext);
    Utils_StripPathNoFilenameNoExtension(c.path, buf);
    EXPECT_STREQ(buf, c.dir);
  }
}

// Tests name their files under TempDir(): a directory of this process alone
// (many test processes run at once, and other suites on the same machine),
// not the shared /tmp.
TEST(Paths, TestTempDirBelongsToThisProcess) {
  const std::string dir = ::testing::TempDir();
  EXPECT_NE(dir, "/tmp/");
  EXPECT_NE(dir.find("/zelk_test_"), std::string::npos) << dir;
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask leaves the permission bits. 0700 gives access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, FilesAndTemporaryNames) {
  char* name = Utils_get_temp_filename_in_dir("/tmp/", "zelkXXXXXX");
  ASSERT_NE(name, nullptr);
  // Compares the fixed 9 characters, since the X characters of the template are replaced by a
  // generated part.
  EXPECT_EQ(strncmp(name, "/tmp/zelk", 9), 0);
  // Reserved and kept, empty and private to the user, for the caller to open.
  struct stat reserved;
  ASSERT_EQ(stat(name, &reserved), 0);
  EXPECT_EQ(reserved.st_size, 0);
  EXPECT_EQ(reserved.st_mode & 0777, 0600u);
  EXPECT_TRUE(Utils_file_can_be_written(name));
  EXPECT_TRUE(Utils_file_exists(name));
  EXPECT_TRUE(Utils_files_are_the_same(name, name));
  // The root directory exists, so the false result comes from comparing two real files and not
  // from a failed stat.
  EXPECT_FALSE(Utils_files_are_the_same(name, "/"));
  EXPECT_TRUE(Utils_file_exists_in_directory(Utils_StripPath(name), "/tmp"));
  // The first directory is missing and has to be skipped for the search to reach /tmp.
  EXPECT_TRUE(Utils_file_exists_in_paths(Utils_StripPath(name), "/nonexistent:/tmp", ":"));
  EXPECT_FALSE(Utils_file_exists_in_paths("no-such-file-zelk", "/tmp:/", ":"));
  // The file exists but its mode 0600 has no execute bit, so it does not count as a program.
  EXPECT_FALSE(Utils_exe_file_exists(name));

  FILE* out = fopen(name, "w");
  std::string data(3000, 'q');
  FILE* in = fmemopen(data.data(), data.size(), "r");
  EXPECT_TRUE(Utils_fcopy(in, out));
  // Closing out flushes its buffer, so the size read by stat below is complete.
  fclose(in);
  fclose(out);
  struct stat st;
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_size, 3000);
  // The caller has two things to clean up: the reserved file and the name string.
  remove(name);
  MMfree(name);
}

// Inode numbers are only unique within one file system: the roots of two
// pseudo file systems often share inode 1 and are still different files.
TEST(Paths, SameInodeOnAnotherDeviceIsAnotherFile) {
  const char* pairs[][2] = {{"/proc", "/sys"}, {"/proc", "/dev"}, {"/sys", "/dev"}};
  int checked = 0;
  for (const auto& p : pairs) {
    struct stat a, b;
    if (stat(p[0], &a) != 0 || stat(p[1], &b) != 0) continue;
    // Keeps only pairs that share an inode number on different devices, the one situation where
    // comparing inodes alone would give the wrong answer.
    if (a.st_ino != b.st_ino || a.st_dev == b.st_dev) continue;
    EXPECT_FALSE(Utils_files_are_the_same(p[0], p[1])) << p[0] << " " << p[1];
    checked++;
  }
  // A skip shows in the report that nothing was compared, where a plain pass would hide it.
  if (checked == 0) GTEST_SKIP() << "no two file systems here share a root inode number";
}

TEST(Process, CpuTimeAndDataLimit) {
  EXPECT_GE(util_cpu_time(), 0);
  struct rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &rl), 0);
  // With no limit set, the function falls back to 64 * 1024 * 1024 = 67108864 bytes. Otherwise it
  // returns the soft limit itself.
  if (rl.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(getSoftDataLimit(), 67108864L);
  } else {
    EXPECT_EQ(getSoftDataLimit(), (long)rl.rlim_cur);
  }
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  util_print_cpu_stats(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  // rfind with position 0 can match just at the start, so this checks a prefix. The machine name
  // after it varies.
  EXPECT_EQ(s.rfind("Runtime Statistics\n------------------\nMachine name: ", 0), 0u);
  EXPECT_NE(s.find("Context switch (involuntary) = "), std::string::npos);
}

// Runs the parser over `words` and records "letter[=arg]" per call, ending
// with the index where it stopped.
static std::vector<std::string> parse(std::vector<const char*> words, const char* letters) {
  // The parser takes char** like main, so the const is cast away to pass string literals.
  std::vector<char*> argv;
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  // All parsing state lives in this struct and is initialised per call, so one run cannot affect
  // the next.
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  std::vector<std::string> out;
  int c;
  while ((c = Utils_getopt(&st, (int)argv.size(), argv.data(), letters)) != -1) {
    std::string r(1, (char)c);
    if (st.optarg != nullptr) r += "=" + std::string(st.optarg);
    out.push_back(r);
  }
  out.push_back("@" + std::to_string(st.optind));
  return out;
}

TEST(Getopt, Table) {
  using V = std::vector<std::string>;
  // Two letters share one word. The index 2 left at the end points to a, the first operand.
  EXPECT_EQ(parse({"cmd", "-2n", "a"}, "ha2no:"), (V{"2", "n", "@2"}));
  // The argument of o may be the rest of its word or the next word. The second form uses up one
  // word more, so it stops at 3 instead of 2.
  EXPECT_EQ(parse({"cmd", "-oout"}, "ha2no:"), (V{"o=out", "@2"}));
  EXPECT_EQ(parse({"cmd", "-o", "out", "f"}, "ha2no:"), (V{"o=out", "@3"}));
  // The double dash is consumed and ends the options, so -n is left as an operand at index 3.
  EXPECT_EQ(parse({"cmd", "-h", "--", "-n"}, "ha2no:"), (V{"h", "@3"}));
  // A lone dash is an operand: parsing stops at it without consuming it, and the index stays 1.
  EXPECT_EQ(parse({"cmd", "-", "-n"}, "hn"), (V{"@1"}));
  EXPECT_EQ(parse({"cmd"}, "hn"), (V{"@1"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse({"cmd", "-x"}, "hn"), (V{"?", "@2"}));
  // An option without its required argument is answered like an unknown one, with ?, and differs
  // just in the message.
  EXPECT_EQ(parse({"cmd", "-o"}, "o:"), (V{"?", "@2"}));
  // The colon in the letter string marks an argument and must not be accepted as an option letter
  // itself.
  EXPECT_EQ(parse({"cmd", "-:"}, "o:"), (V{"?", "@2"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cmd: unknown option x\ncmd: o requires an argument\ncmd: unknown option :\n");
}

TEST(Timers, NamedTimersLiveInTheEnvironment) {
  TarvoEnv_ptr env = TarvoEnv_create();
  // Sets up the timer table in the environment, so it comes before the first timer call.
  // Utils_pkg_quit removes it again, before the environment goes.
  Utils_pkg_init(env);
  Utils_stop_timer(env, "none");  // unknown names are ignored
  Utils_reset_timer(env, "none");
  Utils_start_timer(env, "t");
  Utils_stop_timer(env, "t");
  Utils_stop_timer(env, "t");  // already stopped
  testing::internal::CaptureStderr();
  Utils_print_timer(env, "t", "msg");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.rfind("TIMER t # msg # ", 0), 0u) << out;
  // One lap in spite of two stops: the second stop adds nothing.
  EXPECT_NE(out.find("1 laps # Stopped\n"), std::string::npos) << out;
  Utils_pkg_quit(env);
  EXPECT_EQ(TarvoEnv_get_value(env, "hash_timers"), nullptr);
  TarvoEnv_destroy(env);
}
