// Output files written completely or not at all: a temporary file in the
// target's directory, renamed over the target once every write succeeded.
// The stream handed out writes through a small layer over the descriptor
// that keeps the first error of the system's writes, so that the message
// says why (a full disk, not just "an error").
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/OutFileCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// The descriptor under the stream and the first error met on it.
struct Sink {
  int fd = -1;
  int err = 0;
};

ssize_t sink_write(void* cookie, const char* buf, size_t n)
{
  auto s = static_cast<Sink*>(cookie);
  size_t done = 0;
  while (done < n) {
    const ssize_t k = write(s->fd, buf + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (s->err == 0) s->err = k < 0 ? errno : EIO;
      return 0;  // the stream sets its error indicator
    }
    done += (size_t)k;
  }
  return (ssize_t)n;
}

int sink_close(void* cookie)
{
  auto s = static_cast<Sink*>(cookie);
  const int r = close(s->fd);
  if (r != 0 && s->err == 0) s->err = errno;
  s->fd = -1;
  return r;
}

}  // namespace

struct OutFile_TAG {
  TarvoEnv_ptr env;
  std::string target;   // the file replaced (a link followed)
  std::string written;  // the temporary file, or the target when written directly
  bool direct = false;
  bool temporary = false;  // `written` is a temporary file made here
  int pending = -1;        // its slot in the table below
  FILE* file = nullptr;
  Sink sink;
  int failed = 0;  // errno of a write made past `file`, 0 when none
};

namespace {

// The temporary files being written, for the SIGTERM and SIGHUP handler,
// which removes them before the process ends: a fixed table of names, so
// that the handler only reads memory and calls unlink (both safe in a
// signal handler). A slot is filled with the signals blocked and marked in
// use last; a file beyond the table's size is written all the same, without
// that clean-up.
constexpr int kPendingSlots = 32;
struct PendingName {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
PendingName g_pending[kPendingSlots];

// Blocks SIGTERM and SIGHUP for a scope, so that a slot is never seen half
// written.
class TermSignalsBlocked {
 public:
  TermSignalsBlocked()
  {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~TermSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TermSignalsBlocked(const TermSignalsBlocked&) = delete;
  TermSignalsBlocked& operator=(const TermSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

int pending_add(const std::string& path)
{
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    if (g_pending[i].used) continue;
    memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
    g_pending[i].used = 1;
    return i;
  }
  return -1;
}

void pending_remove(int slot)
{
  if (slot >= 0) g_pending[slot].used = 0;
}

void remove_pending_and_end(int sig)
{
  for (PendingName& p : g_pending) {
    if (p.used) unlink(p.path);
  }
  // The handler was installed with SA_RESETHAND: the signal, raised again,
  // ends the process as it would have without the handler once this
  // returns.
  raise(sig);
}

}  // namespace

namespace {

// The directory part of a path ("." for a bare name).
std::string directory_of(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that `path` names once its symbolic links are followed, also
// when the last one dangles (then the file it names, which does not exist
// yet). A loop of links is left to open, which reports it.
std::string follow_links(const std::string& path)
{
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || (size_t)n >= sizeof buf) return p;
    std::string to(buf, (size_t)n);
    if (to[0] != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) to = p.substr(0, slash + 1) + to;
    }
    p = to;
  }
  return p;
}

// The name of the temporary file for `target`: hidden, beside it, and short
// enough for the directory (a target name near the length limit is cut).
std::string temporary_name(const std::string& target)
{
  const std::string dir = directory_of(target);
  long max = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (max <= 0) max = NAME_MAX;
  std::string base = base_of(target);
  const size_t room = (size_t)max - 8;  // "." and ".XXXXXX"
  if (base.size() > room) base.resize(room);
  return (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
}

// The interrupt request polled while an open waits (none: not polled).
const volatile sig_atomic_t* g_stop_flag = nullptr;

// 1 or 2 when `st` is the file the process's standard output or error
// writes to; -1 otherwise.
int own_stream_of(const struct stat& st)
{
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own;
    if (fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) return fd;
  }
  return -1;
}

// Whether the path `real` (the text of the links followed) names the file
// `st` describes; not so for the links of /proc to open files.
bool names_same_file(const std::string& real, const struct stat& st)
{
  struct stat at;
  return stat(real.c_str(), &at) == 0 && at.st_dev == st.st_dev && at.st_ino == st.st_ino;
}

// Opens `path` for writing where it is. A named pipe without a reader is
// waited for without blocking in the system, so that an interrupt ends the
// wait (errno EINTR) as it ends any command.
int open_in_place(const char* path, int flags, const struct stat& st)
{
  if (!S_ISFIFO(st.st_mode)) return open(path, flags, 0666);
  for (;;) {
    const int fd = open(path, flags | O_NONBLOCK);
    if (fd >= 0) {
      // Writes wait for the reader as usual.
      const int fl = fcntl(fd, F_GETFL);
      if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (g_stop_flag != nullptr && *g_stop_flag != 0) {
      errno = EINTR;
      return -1;
    }
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// The mode a file created now by fopen would get.
mode_t creation_mode()
{
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void cannot_write(TarvoEnv_ptr env, const char* path, int err)
{
  StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written: %s\n", path, strerror(err));
}

// The stream over the sink's descriptor; none (the descriptor closed) when
// it cannot be made.
FILE* stream_over(OutFile_TAG* self)
{
  cookie_io_functions_t io{};
  io.write = sink_write;
  io.close = sink_close;
  FILE* f = fopencookie(&self->sink, "w", io);
  if (f == nullptr) {
    const int err = errno;
    close(self->sink.fd);
    self->sink.fd = -1;
    errno = err;
  }
  return f;
}

}  // namespace

OutFile_ptr OutFile_open(TarvoEnv_ptr env, const char* path)
{
  OutFile_ptr self = OutFile_try_open(env, path);
  if (self == nullptr) cannot_write(env, path != nullptr ? path : "", errno);
  return self;
}

OutFile_ptr OutFile_try_open(TarvoEnv_ptr env, const char* path)
{
  auto self = new OutFile_TAG;
  self->env = env;
  const char* given = path != nullptr ? path : "";
  // What the name reaches, every link followed by the system (the links
  // under /proc and /dev/fd too, which name open files rather than paths).
  struct stat st;
  const bool exists = stat(given, &st) == 0;
  if (exists && access(given, W_OK) != 0) {
    // A file that may not be written is not replaced either.
    const int err = errno;
    delete self;
    errno = err;
    return nullptr;
  }
  // A link is followed, a dangling one too: the file it names is the one
  // written, the link stays.
  const std::string real = follow_links(given);
  self->target = real;
  const int own = exists ? own_stream_of(st) : -1;
  if (own >= 0) {
    // The tool's own standard output or error (/dev/stdout, or the file
    // it is redirected to): the text joins that stream where it stands, so
    // that what was printed before and after stays.
    self->direct = true;
    self->target = self->written = given;
    fflush(nullptr);
    self->sink.fd = fcntl(own, F_DUPFD_CLOEXEC, 3);
  } else if (exists && (!S_ISREG(st.st_mode) || !names_same_file(real, st))) {
    // A device, a pipe, a terminal, or an open file reached through /proc
    // (whose link text is no path to it): written in place.
    self->direct = true;
    self->target = self->written = given;
    self->sink.fd = open_in_place(given, O_WRONLY | O_TRUNC | O_CLOEXEC, st);
  } else {
    self->written = temporary_name(real);
    {
      TermSignalsBlocked blocked;
      self->sink.fd = mkostemp(self->written.data(), O_CLOEXEC);
      self->temporary = self->sink.fd >= 0;
      if (self->temporary) self->pending = pending_add(self->written);
    }
    if (self->sink.fd >= 0) {
      fchmod(self->sink.fd, exists ? (st.st_mode & 07777) : creation_mode());
    } else if (exists) {
      // A directory that takes no new file, the target itself writable:
      // the target is written in place, its writes still checked.
      self->direct = true;
      self->written = real;
      self->sink.fd = open(real.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
  }
  if (self->sink.fd >= 0) self->file = stream_over(self);
  if (self->file == nullptr) {
    const int err = errno;
    if (self->temporary) unlink(self->written.c_str());
    pending_remove(self->pending);
    delete self;
    errno = err;
    return nullptr;
  }
  return self;
}

OutFile_ptr OutFile_try_open_append(TarvoEnv_ptr env, const char* path)
{
  auto self = new OutFile_TAG;
  self->env = env;
  self->target = path != nullptr ? path : "";
  self->written = self->target;
  self->direct = true;
  struct stat st{};  // a new file: no named pipe
  const int own = stat(self->target.c_str(), &st) == 0 ? own_stream_of(st) : -1;
  if (own >= 0) {
    fflush(nullptr);
    self->sink.fd = fcntl(own, F_DUPFD_CLOEXEC, 3);
  } else {
    self->sink.fd = open_in_place(self->target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, st);
  }
  if (self->sink.fd >= 0) self->file = stream_over(self);
  if (self->file == nullptr) {
    const int err = errno;
    delete self;
    errno = err;
    return nullptr;
  }
  return self;
}

FILE* OutFile_stream(const OutFile_ptr self) { return self->file; }
const char* OutFile_written_path(const OutFile_ptr self) { return self->written.c_str(); }

void OutFile_fail(OutFile_ptr self, int err)
{
  if (self->failed == 0) self->failed = err != 0 ? err : EIO;
}

FILE* OutFile_share(OutFile_ptr self)
{
  fflush(self->file);
  const int fd = dup(self->sink.fd);
  FILE* shared = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (shared == nullptr) {
    OutFile_fail(self, errno);
    if (fd >= 0) close(fd);
    // What goes there is lost, as the failure recorded says.
    shared = fopen("/dev/null", "w");
  }
  return shared;
}

void OutFile_check_shared(OutFile_ptr self, FILE* shared)
{
  if (shared == nullptr) return;
  if (fflush(shared) != 0) OutFile_fail(self, errno);
  if (ferror(shared)) OutFile_fail(self, EIO);
}

bool OutFile_commit(OutFile_ptr self)
{
  // A buffered write fails at the latest when the buffer is flushed; the
  // sink keeps the first error of the writes.
  const bool flushed = fflush(self->file) == 0 && !ferror(self->file);
  const bool closed = fclose(self->file) == 0;
  self->file = nullptr;
  int err = self->failed;
  if (err == 0 && (!flushed || !closed)) err = self->sink.err != 0 ? self->sink.err : EIO;
  if (err == 0 && !self->direct && rename(self->written.c_str(), self->target.c_str()) != 0) err = errno;
  if (err != 0 && !self->direct) unlink(self->written.c_str());
  pending_remove(self->pending);
  if (err != 0) {
    StreamMgr_print_error(StreamMgr_of(self->env), "Error: could not write file %s: %s\n", self->target.c_str(),
                          strerror(err));
  }
  delete self;
  return err == 0;
}

void OutFile_discard(OutFile_ptr self)
{
  if (self == nullptr) return;
  if (self->file != nullptr) fclose(self->file);
  if (!self->direct) unlink(self->written.c_str());
  pending_remove(self->pending);
  delete self;
}

bool OutFile_close_checked(FILE* f)
{
  if (f == nullptr) return false;
  bool ok = fflush(f) == 0 && !ferror(f);
  if (fclose(f) != 0) ok = false;
  return ok;
}

void OutFile_commit_or_leave(TarvoEnv_ptr env, OutFile_ptr self)
{
  if (!OutFile_commit(self)) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void OutFile_set_stop_flag(const volatile sig_atomic_t* flag) { g_stop_flag = flag; }

void OutFile_remove_pending(void)
{
  TermSignalsBlocked blocked;
  for (PendingName& p : g_pending) {
    if (!p.used) continue;
    unlink(p.path);
    p.used = 0;
  }
}

void OutFile_install_signal_cleanup(void)
{
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) continue;
    // A signal the caller ignores (nohup) or handles itself stays so.
    if (now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction act{};
    act.sa_handler = remove_pending_and_end;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND;
    sigaction(sig, &act, nullptr);
  }
}

bool OutFile_can_write(const char* path)
{
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  if (stat(path, &st) == 0) {
    // An existing file (a device, a pipe too) is tested without opening
    // it: opening a named pipe waits for its reader, and would hand it an
    // end of file.
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    return access(path, W_OK) == 0;
  }
  if (errno != ENOENT) return false;
  // A new file: its directory must take it.
  const std::string dir = directory_of(follow_links(path));
  return access(dir.c_str(), W_OK | X_OK) == 0;
}
