// The files the session reads its commands from: the scripts that `source`
// is running (for as long as they run) and the rc files read at start (for
// the whole session). A command that writes a file refuses to write over
// one of them. Files are known by device and inode, so another name of the
// same file (a link, another path) is found too.
#pragma once

#include <cstdio>

enum class SessionInputKind { Script, RcFile };

struct SessionInput {
  SessionInputKind kind;
  const char* name;  // as it was given
};

// `f` (open on `name`) is a script being run, until the matching pop.
void SessionInputs_push_script(FILE* f, const char* name);
void SessionInputs_pop_script(void);
// `path` is an rc file of the session; nothing when it does not exist.
void SessionInputs_add_rc_file(const char* path);
// The script or rc file that `path` names, or none (no such file either).
const SessionInput* SessionInputs_find(const char* path);
