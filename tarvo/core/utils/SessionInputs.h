// The files the session reads its commands from: the scripts that `source`
// is running (for as long as they run) and the rc files read at start (for
// the whole session). A command that writes a file refuses to write over
// one of them. Files are known by device and inode, so another name of the
// same file (a link, another path) is found too. The record belongs to the
// environment's shell: made on first use, freed by SessionInputs_quit.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

enum class SessionInputKind { Script, RcFile };

struct SessionInput {
  SessionInputKind kind;
  const char* name;  // as it was given
};

// `f` (open on `name`) is a script being run, until the matching pop.
void SessionInputs_push_script(TarvoEnv_ptr env, FILE* f, const char* name);
void SessionInputs_pop_script(TarvoEnv_ptr env);
// `path` is an rc file of the session; nothing when it does not exist.
void SessionInputs_add_rc_file(TarvoEnv_ptr env, const char* path);
// The script or rc file that `path` names, or none (no such file either);
// valid until the next call.
const SessionInput* SessionInputs_find(TarvoEnv_ptr env, const char* path);
// Frees the record (the shell's end).
void SessionInputs_quit(TarvoEnv_ptr env);
