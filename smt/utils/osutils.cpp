// POSIX helpers: descriptors, temporary files, child processes, terminals.
#include "smt/utils/osutils.h"

#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace trux {

namespace {

bool buffer_is_terminal(std::streambuf *sb)
{
    auto *fb = dynamic_cast<__gnu_cxx::stdio_filebuf<char> *>(sb);
    if (!fb) return false;
    int fd = fb->fd();
    if (fd < 0) return false;
    return isatty(fd) != 0;
}

} // namespace

bool is_terminal(const std::ostream &out)
{
    return buffer_is_terminal(out.rdbuf());
}

bool is_terminal(const std::istream &in)
{
    return buffer_is_terminal(in.rdbuf());
}

namespace os {

SubprocessCommunicateFunc::~SubprocessCommunicateFunc() = default;

FILE *open_fd(int fd, const char *mode)
{
    return fdopen(fd, mode);
}

int get_fd(FILE *file)
{
    return fileno(file);
}

int close_fd(int fd)
{
    return close(fd);
}

std::string temp_file_name()
{
    // Twenty letters from a 48-bit linear congruential generator seeded with
    // the time; mkstemp makes the name unique.
    uint64_t s = static_cast<uint32_t>(time(nullptr));
    std::string name;
    for (int i = 0; i < 20; ++i) {
        s = (s * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        uint32_t v = static_cast<uint32_t>(s >> 16);
        name += static_cast<char>('a' + v % 25);
    }
    name += ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        throw Exception("impossible to create temporary file name", false);
    }
    close(fd);
    return name;
}

void delete_file(const std::string &path)
{
    if (unlink(path.c_str()) != 0) {
        throw Exception("impossible to delete file '" + path + "'", false);
    }
}

int subprocess_popen(const char *path, char *const *argv, SubprocessCommunicateFunc &func,
                     SubprocessOpts opts)
{
    hsh::HashSet<int> fds(31);
    int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto close_all = [&fds]() {
        for (auto it = fds.begin(); it != fds.end(); ++it) close(*it);
        fds.clear();
    };
    for (int k = 0; k < 3; ++k) {
        if (!(opts.pipes & (1 << k))) continue;
        if (pipe(ends[k]) != 0) {
            close_all();
            return -1;
        }
        fds.insert(ends[k][0]);
        fds.insert(ends[k][1]);
    }
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close_all();
        return -1;
    }
    if (pid == 0) {
        // The child ends with the process that started it: a caller killed
        // on its time limit while its portfolio child runs would otherwise
        // leave that solver computing on its own, with no one to read it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // Child: stdin reads the input pipe, stdout/stderr write the others.
        for (int k = 0; k < 3; ++k) {
            if (!(opts.pipes & (1 << k))) continue;
            int parent_end = k == 0 ? ends[k][1] : ends[k][0];
            int child_end = k == 0 ? ends[k][0] : ends[k][1];
            close(parent_end);
            if (child_end != k) {
                dup2(child_end, k);
                close(child_end);
            }
        }
        if (path && argv) {
            if (opts.env) {
                if (opts.search_path) {
                    environ = const_cast<char **>(opts.env);
                    execvp(path, argv);
                } else {
                    execve(path, argv, opts.env);
                }
            } else if (opts.search_path) {
                execvp(path, argv);
            } else {
                execv(path, argv);
            }
        }
        _exit(127);
    }
    // Parent: close the child's ends, hand ours to func.
    int mine[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
        if (!(opts.pipes & (1 << k))) continue;
        close(k == 0 ? ends[k][0] : ends[k][1]);
        mine[k] = k == 0 ? ends[k][1] : ends[k][0];
    }
    fds.clear();
    int res = func(mine[0], mine[1], mine[2]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int code = (status >> 8) & 0xff;
    return res != 0 ? res : code;
}

int subprocess_popen(const std::vector<std::string> &args, SubprocessCommunicateFunc &func,
                     SubprocessOpts opts)
{
    std::vector<std::string> copies(args);
    std::vector<char *> argv;
    for (std::string &s : copies) argv.push_back(s.data());
    argv.push_back(nullptr);
    return subprocess_popen(copies.empty() ? nullptr : argv[0], argv.data(), func, opts);
}

} // namespace os
} // namespace trux
