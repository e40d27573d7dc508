/*
 * Checks the operating-system helpers against the real system: child processes, temporary files,
 * descriptors, terminal detection, memory and CPU figures, and the version text. Subprocess cases
 * pass a callback that receives the parent's pipe ends, and its result takes part in the value
 * returned. Cases that need another process identity run in a forked child and report through its
 * exit status, where 77 means the setup is impossible and the test is skipped.
 */
#include "smt/utils/osutils.h"

#include "smt/utils/exception.h"
#include "smt/utils/rusage.h"
#include "smt/utils/version.h"

#include <gtest/gtest.h>

#include "pid_namespace.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace os = trux::os;

// Records the descriptors it was given and optionally talks to the child.
struct Recorder : os::SubprocessCommunicateFunc {
    // The value -2 marks a slot the callback never filled, as opposed to -1, which is what it
    // receives for a stream without a pipe.
    int fds[3] = {-2, -2, -2};
    int result = 0;
    std::string input;
    std::string output;
    int operator()(int in, int out, int err) override
    {
        fds[0] = in;
        fds[1] = out;
        fds[2] = err;
        if (in >= 0) {
            if (!input.empty()) {
                // All input is written before any output is read, so it has to be short enough for
                // the pipes to hold.
                EXPECT_EQ(write(in, input.data(), input.size()), ssize_t(input.size()));
            }
            // The child sees end of input only after this close. Without it cat would keep
            // waiting, and the read loop below would not end.
            close(in);
        }
        if (out >= 0) {
            char buf[256];
            ssize_t n;
            while ((n = read(out, buf, sizeof buf)) > 0) output.append(buf, size_t(n));
            close(out);
        }
        if (err >= 0) close(err);
        return result;
    }
};

// The pipes argument selects the streams: 0 opens none, 2 only the child's output, and 7 is used
// where input and output are both needed.
int run(const std::vector<std::string> &args, Recorder &rec, int pipes, bool search = true)
{
    os::SubprocessOpts opts;
    opts.pipes = pipes;
    opts.search_path = search;
    return os::subprocess_popen(args, rec, opts);
}

TEST(Subprocess, DescriptorsAndResults)
{
    Recorder none;
    EXPECT_EQ(run({"/bin/sh", "-c", "exit 3"}, none, 0, false), 3);
    EXPECT_EQ(none.fds[0], -1);
    EXPECT_EQ(none.fds[1], -1);
    EXPECT_EQ(none.fds[2], -1);

    Recorder out;
    EXPECT_EQ(run({"sh", "-c", "echo hi"}, out, 2), 0);
    EXPECT_EQ(out.fds[0], -1);
    EXPECT_GE(out.fds[1], 0);
    EXPECT_EQ(out.fds[2], -1);
    EXPECT_EQ(out.output, "hi\n");

    Recorder cat;
    cat.input = "piped text";
    EXPECT_EQ(run({"cat"}, cat, 7), 0);
    EXPECT_EQ(cat.output, "piped text");

    Recorder five;
    five.result = 5;
    // A non-zero result from the callback takes precedence over the child's exit code, so 5 is
    // returned and not 9.
    EXPECT_EQ(run({"sh", "-c", "exit 9"}, five, 0), 5);

    Recorder killed;
    // Death by a signal leaves no exit code, and the call then returns 0.
    EXPECT_EQ(run({"sh", "-c", "kill -9 $$"}, killed, 0), 0);

    // Environment replaced when given.
    Recorder env;
    char var[] = "ZELK_PROBE=42";
    char *envp[] = {var, nullptr};
    os::SubprocessOpts opts;
    opts.pipes = 2;
    opts.env = envp;
    char sh[] = "/bin/sh", c[] = "-c", cmd[] = "echo $ZELK_PROBE";
    char *argv[] = {sh, c, cmd, nullptr};
    EXPECT_EQ(os::subprocess_popen("/bin/sh", argv, env, opts), 0);
    EXPECT_EQ(env.output, "42\n");
}

TEST(Subprocess, MissingProgramFailsOnlyInTheChild)
{
    pid_t self = getpid();
    Recorder rec;
    int r = run({"/nonexistent/program"}, rec, 2, false);
    // If the exec failed and the child returned from the call, it would go on running this test as
    // a second process; the pid comparison detects that.
    ASSERT_EQ(getpid(), self);
    EXPECT_NE(r, 0);
    EXPECT_EQ(rec.output, "");
    Recorder empty;
    EXPECT_NE(run({}, empty, 0), 0);
}

// A child outlives no process that started it: a process killed while its
// child computes (as on a time limit) takes the child with it.
TEST(Subprocess, ChildEndsWithItsParent)
{
    // Three processes take part: this test, the middle one that starts the child, and the child
    // itself. The pipe carries the child's pid up to the test, since the middle process will be
    // gone.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        close(report[0]);
        struct Reader : os::SubprocessCommunicateFunc {
            int to = -1;
            int operator()(int, int out, int) override
            {
                char buf[32] = {0};
                ssize_t n = read(out, buf, sizeof buf - 1);
                if (n > 0 && write(to, buf, (size_t)n) != n)
                    _exit(3);
                // _exit ends the forked copy at once, without running the test framework's exit
                // handlers.
                _exit(0); // dies while its child still sleeps
            }
        } reader;
        reader.to = report[1];
        // The exec keeps the shell's pid, so the number printed by "echo $$" is also that of the
        // sleep.
        char sh[] = "/bin/sh", c[] = "-c", cmd[] = "echo $$; exec sleep 30";
        char *argv[] = {sh, c, cmd, nullptr};
        os::SubprocessOpts opts;
        opts.pipes = 2;
        opts.search_path = false;
        os::subprocess_popen("/bin/sh", argv, reader, opts);
        _exit(4);
    }
    // While this process held the write end itself, the read below could not see end of file if
    // the middle process died silently.
    close(report[1]);
    char buf[32] = {0};
    ASSERT_GT(read(report[0], buf, sizeof buf - 1), 0);
    close(report[0]);
    int status = 0;
    waitpid(middle, &status, 0);
    const long child = std::strtol(buf, nullptr, 10);
    // Guards the later kill, because pid 0 or a negative one would address a whole group of
    // processes.
    ASSERT_GT(child, 1);
    // Gone, or a zombie waiting for whoever adopted it.
    auto ended = [child]() {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        // The program name in parentheses may itself contain blanks or parentheses, so the state
        // letter is located from the last ')'.
        size_t close_paren = line.rfind(')');
        return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'Z';
    };
    bool gone = false;
    // The wait lasts about 5 seconds at most, well below the 30 of the sleep, so a child that
    // merely finished by itself cannot pass as ended.
    for (int i = 0; i < 100 && !(gone = ended()); ++i)
        usleep(50 * 1000);
    if (!gone)
        kill((pid_t)child, SIGKILL);
    EXPECT_TRUE(gone) << "the child " << child << " outlived its parent";
}

TEST(TempFiles, NameShapeAndDeletion)
{
    std::string a = os::temp_file_name();
    std::string b = os::temp_file_name();
    // The name has 20 letters, a dot and 6 more characters. The file already exists, empty, when
    // the call returns.
    ASSERT_EQ(a.size(), 27u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_GE(a[i], 'a');
        EXPECT_LE(a[i], 'y');
    }
    EXPECT_EQ(a[20], '.');
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_NE(a, b);
    os::delete_file(a);
    os::delete_file(b);
    EXPECT_NE(stat(a.c_str(), &st), 0);
    try {
        os::delete_file(a);
        FAIL();
    } catch (const trux::Exception &e) {
        EXPECT_EQ(e.get_msg(), "impossible to delete file '" + a + "'");
    }
}

TEST(Terminal, OnlyStdioBuffersOnTerminals)
{
    std::ostringstream s;
    EXPECT_FALSE(trux::is_terminal(s));
    std::istringstream in("x");
    EXPECT_FALSE(trux::is_terminal(in));
    FILE *f = std::tmpfile();
    trux::file_ostream out(f);
    EXPECT_FALSE(trux::is_terminal(out));
    trux::file_istream fin(f);
    EXPECT_FALSE(trux::is_terminal(fin));
    std::fclose(f);
}

TEST(Descriptors, PassThrough)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    FILE *w = os::open_fd(p[1], "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(os::get_fd(w), p[1]);
    std::fclose(w);
    EXPECT_EQ(os::close_fd(p[0]), 0);
    // The first close released the number and nothing was opened since, so the second must fail.
    EXPECT_EQ(os::close_fd(p[0]), -1);
    EXPECT_EQ(os::open_fd(-1, "r"), nullptr);
}

// The process's own resident size also where its pid names another entry
// of /proc (a pid namespace whose /proc is the host's): 128 MB touched here,
// far more than what the process outside with that pid holds.
TEST(Rusage, MemoryUsedInsideAPidNamespaceIsTheProcesssOwn)
{
    const int status = run_as_pid_one([] {
        std::vector<char> block(size_t(128) << 20);
        // Volatile stores: a block only filled and freed may be elided.
        volatile char *touch = block.data();
        for (size_t i = 0; i < block.size(); i += 4096) touch[i] = 1;
        return trux::get_mem_used_bytes() >= static_cast<int64_t>(block.size()) ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "no pid namespace can be made here";
    EXPECT_EQ(status, 0);
}

// A process that is not root and not dumpable finds its /proc files owned by
// root, so opening them with O_NOATIME fails; the figures still come.
TEST(Rusage, MemoryUsedOfANonDumpableProcessIsRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take another user id";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        _exit(trux::get_mem_used_bytes() > 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user id here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Rusage, FiguresAndParsing)
{
    EXPECT_GE(trux::get_cpu_time_sec(), 0.0);
    EXPECT_GT(trux::get_mem_used_bytes(), 0);
    EXPECT_GT(trux::get_total_system_memory_bytes(), 0);
    const char statm[] = "100 20 5 3 0 40 0";
    EXPECT_EQ(trux::rusage_detail::statm_field(statm, 0), 100);
    EXPECT_EQ(trux::rusage_detail::statm_field(statm, 3), 3);
    // Index 9 lies beyond the seven fields and yields 100, the same as field 0.
    EXPECT_EQ(trux::rusage_detail::statm_field(statm, 9), 100);
    std::string path = ::testing::TempDir() + "meminfo_test_" + std::to_string(getpid());
    std::ofstream(path) << "MemTotal:       16777216 kB\nMemFree: 1 kB\n";
    // The kB figure is multiplied by 1024: 16777216 * 1024 = 17179869184, which needs more than 32
    // bits.
    EXPECT_EQ(trux::rusage_detail::meminfo_total(path.c_str()), 17179869184LL);
    std::ofstream(path) << "Garbage\n";
    EXPECT_EQ(trux::rusage_detail::meminfo_total(path.c_str()), 0);
    std::remove(path.c_str());
    EXPECT_EQ(trux::rusage_detail::meminfo_total("/nonexistent"), 0);
}

// A deadline polled in a busy loop is passed once its CPU time is spent,
// not before and not much after, although the CPU clock is read far less
// often than the deadline is polled.
TEST(Rusage, DeadlinesPassWhenTheirCpuTimeIsSpent)
{
    EXPECT_FALSE(trux::CpuDeadline(1000).passed());
    // Read before the deadline is made, so the measured time cannot come out shorter than the
    // deadline's own.
    double start = trux::get_cpu_time_sec();
    trux::CpuDeadline d(0.05);
    bool early = false;
    while (!d.passed()) {
        // Gives the loop a way out, at 0.2 s of CPU time, if the deadline never passes.
        early = early || trux::get_cpu_time_sec() - start > 0.2;
        if (early)
            break;
    }
    double spent = trux::get_cpu_time_sec() - start;
    EXPECT_FALSE(early) << "the deadline was still ahead after " << spent << " s";
    EXPECT_GE(spent, 0.05);
    EXPECT_LT(spent, 0.2);
}

TEST(Rusage, LocalTime)
{
    long t = 0;
    std::tm tm = trux::get_local_time(&t);
    // Years count from 1900, and time 0 still falls in 1969 in zones west of Greenwich.
    EXPECT_GE(tm.tm_year, 69);
    // The year for this time does not fit the int field, and the result is then a structure of
    // zeros.
    long huge = LONG_MAX;
    std::tm bad = trux::get_local_time(&huge);
    EXPECT_EQ(bad.tm_year, 0);
    EXPECT_EQ(bad.tm_mday, 0);
    EXPECT_EQ(bad.tm_zone, nullptr);
}

TEST(Version, Shape)
{
    std::string v = trux::program_version();
    const std::string head = "Parvend5 version ";
    ASSERT_EQ(v.rfind(head, 0), 0u) << v;
    std::string id = v.substr(head.size(), 12);
    for (char ch : id) EXPECT_TRUE(std::isdigit((unsigned char)ch) || (ch >= 'a' && ch <= 'f')) << v;
    char mon[4] = {};
    int day = 0, year = 0, hh = -1, mm = -1, ss = -1, g1 = -1, g2 = -1, g3 = -1, c1 = -1, c2 = -1, c3 = -1;
    // The count of 12 covers the conversions only, so the closing ", 64-bit)" is compared
    // separately. A blank in the format matches any run of blanks, hence the extra check for a
    // padded day.
    int got = std::sscanf(v.c_str() + head.size() + 12, " (%3s %d %d %d:%d:%d, gmp %d.%d.%d, gcc %d.%d.%d, 64-bit)",
                          mon, &day, &year, &hh, &mm, &ss, &g1, &g2, &g3, &c1, &c2, &c3);
    EXPECT_EQ(got, 12) << v;
    EXPECT_TRUE(day >= 1 && day <= 31 && year >= 2000) << v;
    EXPECT_EQ(v.substr(v.size() - 9), ", 64-bit)");
    EXPECT_EQ(v.find(mon + std::string("  ")), std::string::npos) << "day must not be padded: " << v;
    EXPECT_NE(v.find(trux::program_version_id()), std::string::npos);
    EXPECT_EQ(trux::program_name(), "Parvend5");
    EXPECT_EQ(trux::program_authors().find('\n'), std::string::npos);
}

} // namespace
