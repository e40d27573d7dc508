// Thin layer over POSIX: stdio streams on descriptors, temporary files,
// starting a program in a child process connected by pipes, and the
// terminal test of a stream.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

// True when the stream's buffer is a stdio_filebuf (as in file_ostream) whose
// descriptor is a terminal; false for every other kind of stream buffer,
// including the default ones behind std::cout and std::cin.
bool is_terminal(const std::ostream &out);
bool is_terminal(const std::istream &in);

namespace os {

// Called once per started program, in the parent, with the parent's ends of
// the pipes (input, output, error); -1 for a pipe that was not requested.
// The descriptors belong to the callee, which must close the input pipe
// before the child can see the end of its input.
class SubprocessCommunicateFunc {
public:
    virtual ~SubprocessCommunicateFunc();
    virtual int operator()(int in_fd, int out_fd, int err_fd) = 0;
};

struct SubprocessOpts {
    int pipes = 0;           // bit set: 1 stdin, 2 stdout, 4 stderr
    char *const *env = nullptr; // NAME=value strings, null-terminated; null: inherit
    bool search_path = false;   // look a name without '/' up in PATH
};

FILE *open_fd(int fd, const char *mode);
int get_fd(FILE *file);
int close_fd(int fd);

// Creates an empty file with a fresh name in the current directory.
std::string temp_file_name();
void delete_file(const std::string &path);

// Runs path with argv in a child process, calls func in the parent, then
// waits for the child. Returns func's result when it is not 0, else the
// child's exit code; -1 when a pipe or the child cannot be created.
int subprocess_popen(const char *path, char *const *argv, SubprocessCommunicateFunc &func,
                     SubprocessOpts opts);
int subprocess_popen(const std::vector<std::string> &args, SubprocessCommunicateFunc &func,
                     SubprocessOpts opts);

} // namespace os
} // namespace trux
