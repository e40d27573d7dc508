// Runs a check as the first process of a new pid namespace, where getpid()
// is 1 while /proc stays the one of the namespace outside: code that names
// its own /proc entry by getpid() reads another process's there.
#pragma once

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The exit status of body() run as pid 1 of a new namespace (body returns
// it), 77 when namespaces cannot be made here (it needs root), 2 when the
// check did not end normally.
inline int run_as_pid_one(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t inner = fork();  // the new namespace's first process
    if (inner < 0) _exit(2);
    if (inner == 0) _exit(getpid() == 1 ? body() : 77);
    int status = 0;
    if (waitpid(inner, &status, 0) != inner) _exit(2);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
