// CPU time from getrusage, resident memory from /proc/self/statm.
#include "aigic3/miscutils.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace grendal {

double get_cpu_time_sec() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 +
           (double)ru.ru_stime.tv_sec + (double)ru.ru_stime.tv_usec / 1e6;
}

int32_t read_mem_stat(int) {
    // /proc/self, not /proc/<pid>: inside a pid namespace whose /proc is the
    // host's, getpid() names another process or none.
    const char* path = "/proc/self/statm";
    int fd = open(path, O_RDONLY | O_NOATIME);
    if (fd < 0) return 0;
    char buf[1025];
    ssize_t n = read(fd, buf, 1024);
    if (n <= 0) {
        close(fd);
        return 0;
    }
    buf[n] = 0;
    char* p = (char*)std::memchr(buf, ' ', (size_t)n);
    p = p ? p + 1 : buf;
    int32_t v = (int32_t)std::strtol(p, nullptr, 10);
    close(fd);
    return v;
}

uint64_t get_mem_used_bytes() {
    static const long page = getpagesize();
    return (uint64_t)read_mem_stat(1) * (uint64_t)page;
}

std::string aiglist2str(const std::vector<Aig>& lits) {
    std::string out = "[ ";
    for (Aig a : lits) {
        if (!a) {
            out += "<ERR>";
            continue;
        }
        if (AigManager::is_neg(a)) out += "~";
        if (AigManager::is_and(a))
            out += "{" + std::to_string(AigManager::id(a)) + "} ";
        else
            out += "v" + std::to_string(AigManager::var_index(a)) + " ";
    }
    return out + "]";
}

namespace {
template <class T>
void add_stat_t(Stats& stats, const std::string& name, T value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << value;
    stats.emplace_back(name, out.str());
}
}  // namespace

void add_stat(Stats& s, const std::string& n, double v) { add_stat_t(s, n, v); }
void add_stat(Stats& s, const std::string& n, int v) { add_stat_t(s, n, v); }
void add_stat(Stats& s, const std::string& n, uint64_t v) { add_stat_t(s, n, v); }

TimeKeeper::TimeKeeper(double& counter) : target(&counter) {
    start = stop = get_cpu_time_sec();
}

TimeKeeper::~TimeKeeper() {
    stop = get_cpu_time_sec();
    // The scope's time first, then the sum: (counter + stop) - start can
    // round away from the counter when no time passed.
    const double sum = *target + (stop - start);
    *target = sum < 0 ? 0 : sum;
}

}  // namespace grendal
