// Path and file helpers: stripping paths, existence tests, copying streams
// and unique temporary file names.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarvo/core/utils/interrupt.h"
#include "tarvo/core/utils/utils.h"

const char* Utils_StripPath(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void Utils_StripPathNoExtension(const char* path, char* out) {
  const char* name = Utils_StripPath(path);
  const char* dot = strrchr(name, '.');
  size_t n = dot == nullptr ? strlen(name) : (size_t)(dot - name);
  memcpy(out, name, n);
  out[n] = '\0';
}

void Utils_StripPathNoFilenameNoExtension(const char* path, char* out) {
  const char* slash = strrchr(path, '/');
  size_t n = slash == nullptr ? 0 : (size_t)(slash - path);
  memcpy(out, path, n);
  out[n] = '\0';
}

bool Utils_file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool Utils_exe_file_exists(const char* path) { return access(path, X_OK) == 0; }

bool Utils_file_can_be_written(const char* path) {
  FILE* f = fopen(path, "a");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

FILE* Utils_fopen_read(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return fopen(path, "r");
  // A named pipe: opening it without waiting, then waiting for its writer's
  // first text (or its end) in short steps, so that an interrupt ends the
  // wait as it ends any command. A blocking open would wait in the system,
  // past every interrupt, for a writer that may never come.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  for (;;) {
    if (Cmd_interrupt_pending()) {
      close(fd);
      errno = EINTR;
      return nullptr;
    }
    struct pollfd p = {fd, POLLIN, 0};
    const int n = poll(&p, 1, 20);
    if (n < 0 && errno != EINTR) {
      const int err = errno;
      close(fd);
      errno = err;
      return nullptr;
    }
    // Text, or a writer that came and went: the reads that follow wait for
    // the writer as usual.
    if (n > 0 && p.revents != 0) break;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "r");
  if (f == nullptr) {
    const int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

bool Utils_files_are_the_same(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  // An inode number identifies a file only together with its device.
  return sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

bool Utils_fcopy(FILE* from, FILE* to) {
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), from)) > 0) {
    if (fwrite(buf, 1, n, to) != n) return false;
  }
  return feof(from) != 0;
}

bool Utils_file_exists_in_directory(const char* name, const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return false;
  bool found = false;
  for (struct dirent* e = readdir(d); e != nullptr && !found; e = readdir(d))
    found = strcmp(e->d_name, name) == 0;
  closedir(d);
  return found;
}

bool Utils_file_exists_in_paths(const char* name, const char* paths, const char* delims) {
  char* copy = util_strsav(paths);
  bool found = false;
  char* save = nullptr;
  for (char* dir = strtok_r(copy, delims, &save); dir != nullptr && !found;
       dir = strtok_r(nullptr, delims, &save))
    found = Utils_file_exists_in_directory(name, dir);
  MMfree(copy);
  return found;
}

// Reserves a unique name with mkstemp (in the directory, else in the working
// directory). The empty file stays (mode 0600), and the caller opens it
// under that name: removing it first would let another process put a file
// or a link of its own under the name before the caller's open, in a
// directory such as /tmp that everyone writes.
char* Utils_get_temp_filename_in_dir(const char* dir, const char* templ) {
  const char* base = dir;
  if (base == nullptr) {
    base = getenv("TEMPDIR");
    if (base == nullptr) base = "/tmp";
  }
  size_t len = strlen(base);
  if (len > 0 && base[len - 1] == '/') len--;

  char* name = nullptr;
  int fd = -1;
  if (len > 0) {
    size_t room = len + 1 + strlen(templ) + 1;
    name = (char*)MMalloc(room);
    snprintf(name, room, "%.*s%c%s", (int)len, base, '/', templ);
    fd = mkstemp(name);
    if (fd == -1) {
      MMfree(name);
      name = nullptr;
    }
  }
  if (fd == -1) {
    name = util_strsav(templ);
    fd = mkstemp(name);
    if (fd == -1) {
      MMfree(name);
      return nullptr;
    }
  }
  close(fd);
  return name;
}
