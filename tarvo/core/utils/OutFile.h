// Output files written completely or not at all.
//
// The text goes to a temporary file in the target's directory; commit checks
// every write and the close and then renames the temporary file over the
// target, so that a failure (a full disk, a lost device) leaves the target
// as it was and no partial file behind. A target that is not a regular file
// (a device such as /dev/null or /dev/full, a pipe, a terminal) cannot be
// replaced: it is written directly, its writes and close still checked. The
// tool's own standard output or error (/dev/stdout, or the file it is
// redirected to) is written through that stream, after what it holds.
//
//   open --write--> commit (ok: target replaced; failed: message, target kept)
//        \--------> discard (target kept)
#pragma once

#include <csignal>
#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct OutFile_TAG* OutFile_ptr;

// A file ready for writing, or none after the message
// "Error: file %s cannot be written: %s\n" on the error stream.
OutFile_ptr OutFile_open(TarvoEnv_ptr env, const char* path);
// The same without a message (errno tells why), for commands that have
// their own.
OutFile_ptr OutFile_try_open(TarvoEnv_ptr env, const char* path);
// A file written in place from its end on (appending), its writes and
// close checked; no temporary file.
OutFile_ptr OutFile_try_open_append(TarvoEnv_ptr env, const char* path);
FILE* OutFile_stream(const OutFile_ptr self);
// The name of the file being written (the temporary one until commit).
const char* OutFile_written_path(const OutFile_ptr self);
// Checks the writes, closes and renames; frees the record. False after the
// message "Error: could not write file %s: %s\n" (the target is kept).
bool OutFile_commit(OutFile_ptr self);
// Closes and removes the temporary file; frees the record (none allowed).
void OutFile_discard(OutFile_ptr self);

// Records a failed write made past the stream (e.g. through a duplicate of
// its descriptor); commit then reports `err` and keeps the target.
void OutFile_fail(OutFile_ptr self, int err);
// For a writer that closes the stream it is given (the hierarchy dumpers):
// a second stream on the same file, and the check of what went through it,
// made before that writer closes it.
FILE* OutFile_share(OutFile_ptr self);
void OutFile_check_shared(OutFile_ptr self, FILE* shared);

// Whether `path` could be written (a link followed): an existing file that
// may be written, or a new file in a directory that takes it. Nothing is
// opened or made.
bool OutFile_can_write(const char* path);

// The interrupt request that ends the wait for the reader of a named pipe
// (the open then fails with EINTR).
void OutFile_set_stop_flag(const volatile sig_atomic_t* flag);

// Makes SIGTERM and SIGHUP remove the temporary files being written before
// the process ends by the signal (unless the process ignores or handles
// them already).
void OutFile_install_signal_cleanup(void);

// Closes a stream of a scratch file (one the tool reads back itself): true
// when every write reached the file, so that a truncated file is never
// read as if it were whole.
bool OutFile_close_checked(FILE* f);

// Commits `self` and leaves through the error manager when it fails.
void OutFile_commit_or_leave(TarvoEnv_ptr env, OutFile_ptr self);

// Owns an output file until it is committed: one left uncommitted (an error
// unwinding the command) is discarded, so no partial file stays behind.
class OutFileScope {
 public:
  explicit OutFileScope(OutFile_ptr f = nullptr) : f_(f) {}
  ~OutFileScope() { OutFile_discard(f_); }
  OutFileScope(const OutFileScope&) = delete;
  OutFileScope& operator=(const OutFileScope&) = delete;
  void reset(OutFile_ptr f)
  {
    OutFile_discard(f_);
    f_ = f;
  }
  OutFile_ptr get() const { return f_; }
  FILE* stream() const { return OutFile_stream(f_); }
  bool commit()
  {
    OutFile_ptr f = f_;
    f_ = nullptr;
    return OutFile_commit(f);
  }
  void commit_or_leave(TarvoEnv_ptr env)
  {
    OutFile_ptr f = f_;
    f_ = nullptr;
    OutFile_commit_or_leave(env, f);
  }

 private:
  OutFile_ptr f_;
};
