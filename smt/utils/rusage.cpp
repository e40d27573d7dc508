// Resource figures from getrusage and the kernel's /proc files.
#include "smt/utils/rusage.h"

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace trux {

namespace rusage_detail {

long statm_field(const char *text, int k)
{
    const char *p = text;
    if (k > 0) {
        size_t len = strnlen(text, 1024);
        int spaces = 0;
        for (size_t i = 0; i < len; ++i) {
            if (text[i] == ' ' && ++spaces == k) {
                p = text + i + 1;
                break;
            }
        }
    }
    return static_cast<int32_t>(std::strtol(p, nullptr, 10));
}

int64_t meminfo_total(const char *path)
{
    FILE *f = std::fopen(path, "r");
    if (!f) return 0;
    int kb = 0;
    int got = std::fscanf(f, "MemTotal: %d kB", &kb);
    std::fclose(f);
    if (got != 1) return 0;
    return static_cast<int64_t>(kb) * 1024;
}

} // namespace rusage_detail

namespace {

long read_mem_stat(int field)
{
    // /proc/self, not /proc/<pid>: inside a pid namespace whose /proc is the
    // host's (`unshare -p -f`, where getpid() is 1), /proc/<pid> is another
    // process and its figures would be reported as ours.
    const char *path = "/proc/self/statm";
    int fd = open(path, O_RDONLY | O_NOATIME);
    // O_NOATIME needs ownership: a non-root process made non-dumpable
    // (prctl PR_SET_DUMPABLE 0) finds its /proc files owned by root, the
    // open fails with EPERM, and every figure would read 0.
    if (fd < 0) fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    char buf[1025];
    ssize_t n = read(fd, buf, 1024);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    return rusage_detail::statm_field(buf, field);
}

int64_t page_size()
{
    static const int64_t size = getpagesize();
    return size;
}

} // namespace

double get_cpu_time_sec()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6) +
           (ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6);
}

namespace {

double wall_time_sec()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

CpuDeadline::CpuDeadline(double seconds) : cpu_read(get_cpu_time_sec()), wall_read(wall_time_sec())
{
    end = cpu_read + seconds;
}

bool CpuDeadline::passed() const
{
    double w = wall_time_sec(), since = w - wall_read;
    if (since >= 0 && since < 1e-3 && cpu_read + since <= end)
        return false;
    cpu_read = get_cpu_time_sec();
    wall_read = w;
    return cpu_read > end;
}

int64_t get_mem_used_bytes()
{
    return static_cast<int64_t>(read_mem_stat(1)) * page_size();
}

int64_t get_mem_allocated_bytes()
{
    return static_cast<int64_t>(read_mem_stat(0) - (read_mem_stat(2) + read_mem_stat(3))) *
           getpagesize();
}

int64_t get_total_system_memory_bytes()
{
    return rusage_detail::meminfo_total("/proc/meminfo");
}

std::tm get_local_time(const long *t)
{
    std::tm out;
    std::memset(&out, 0, sizeof out);
    time_t tt = static_cast<time_t>(*t);
    if (!localtime_r(&tt, &out)) {
        std::memset(&out, 0, sizeof out);
    }
    return out;
}

} // namespace trux
