// Output files written completely or not at all: a temporary file in the
// target's directory, renamed over the target once every write succeeded.
// The stream handed out writes through a small layer over the descriptor
// that keeps the first error of the system's writes, so that the message
// says why (a full disk, not just "an error").
#include "tarvo/core/utils/OutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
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
  FILE* file = nullptr;
  Sink sink;
  int failed = 0;  // errno of a write made past `file`, 0 when none
};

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
  self->target = path != nullptr ? path : "";
  // A link is followed: the file it names is the one replaced.
  std::string real = self->target;
  struct stat st;
  bool exists = lstat(real.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* resolved = realpath(real.c_str(), nullptr);
    if (resolved != nullptr) {
      real = resolved;
      free(resolved);
    }
    exists = stat(real.c_str(), &st) == 0;
  }
  self->target = real;
  if (exists && access(real.c_str(), W_OK) != 0) {
    // A file that may not be written is not replaced either.
    const int err = errno;
    delete self;
    errno = err;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written in place.
    self->direct = true;
    self->written = real;
    self->sink.fd = open(real.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } else {
    self->written = directory_of(real) + "/." + base_of(real) + ".XXXXXX";
    self->sink.fd = mkostemp(self->written.data(), O_CLOEXEC);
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
    if (!self->direct && self->sink.fd < 0 && !self->written.empty()) unlink(self->written.c_str());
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
  if (err != 0) {
    if (!self->direct) unlink(self->written.c_str());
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
