// The command shell: the per-environment command table, aliases and
// history, the executor that turns a line into commands (shell escape,
// ";" splitting, quotes, "#" comments, aliases, "$" option references), the
// dispatcher with its recovery point and interrupt handling, line input with
// history substitution, rc files and file search.
#pragma once
#include <csignal>
#include <cstdio>

#include "tarvo/core/utils/interrupt.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// A shell command: 0 success, 1 failure, a negative value ends the command
// loop (-1 quit, -2 quit -s, -3 failed script with on_failure_script_quits,
// -4 quit -x). argv[0] is the command name; the words belong to the caller.
typedef int (*CommandHandler)(TarvoEnv_ptr env, int argc, char** argv);

struct CommandDescr {
  char* name;
  CommandHandler command_fp;
  int changes;
  bool reentrant;
};

void Cmd_Init(TarvoEnv_ptr env);
void Cmd_End(TarvoEnv_ptr env);
void Cmd_CommandAdd(TarvoEnv_ptr env, const char* name, CommandHandler fp, int changes,
                    bool reentrant);
bool Cmd_CommandRemove(TarvoEnv_ptr env, const char* name);
void Cmd_CommandRemoveAllBut(TarvoEnv_ptr env, const char** keep);
bool Cmd_CommandDefined(TarvoEnv_ptr env, const char* name);
CommandDescr* Cmd_CommandGet(TarvoEnv_ptr env, const char* name);
CommandDescr* CmdCommandCopy(const CommandDescr* descr);
void CmdCommandFree(CommandDescr* descr);
void CmdFreeArgv(int argc, char** argv);
int Cmd_command_not_available(TarvoEnv_ptr env, int argc, char** argv);

// Executes a line; the code of the last command run (0 for an empty line).
int Cmd_CommandExecute(TarvoEnv_ptr env, const char* line);
// The same inside its own recovery point: 1 when an error report ends it.
int Cmd_SecureCommandExecute(TarvoEnv_ptr env, const char* line);

// Interrupts: SIGINT during a command sets a flag (in utils/interrupt.h,
// with Cmd_interrupt_pending). Long loops call Cmd_poll_interrupt, which ends
// the running command (as an error report does) when the flag is set; the
// dispatcher also honours it when the command returns. The poll is one read
// of the flag, cheap enough for the steps of a hot loop.
[[gnu::cold]] void Cmd_unwind_interrupted(TarvoEnv_ptr env);
inline void Cmd_poll_interrupt(TarvoEnv_ptr env)
{
  if (cmd_interrupt_request != 0) Cmd_unwind_interrupted(env);
}
// The request itself, for loops that test it inline (a plain read) before
// calling Cmd_poll_interrupt; the solvers poll it as their stop flag.
const volatile int* Cmd_interrupt_flag(void);

// The shell's own commands and their help texts.
void Cmd_init_cmd(TarvoEnv_ptr env);
void Cmd_quit_cmd(TarvoEnv_ptr env);
// Creates the help-text table when absent and enters the built-in texts in
// their order (a later entry of a name replaces an earlier one).
void cmd_help_init(TarvoEnv_ptr env);
const char* cmd_help_get(TarvoEnv_ptr env, const char* name);
void cmd_help_add(TarvoEnv_ptr env, const char* name, const char* text);
// A help text made on every look-up by `generator` (an allocated text the
// table frees; none: no help), for texts that follow the current options.
typedef char* (*CmdHelpGenerator)(TarvoEnv_ptr env, const char* name);
void cmd_help_add_generator(TarvoEnv_ptr env, const char* name, CmdHelpGenerator generator);
// Removes the help of `name`: its text (the caller frees it), or none.
char* cmd_help_remove(TarvoEnv_ptr env, const char* name);

// Line input, history and files.
// Reads one line into buf (at most size - 1 characters, the newline kept).
// When `length` is given it receives the number of characters read, so that
// a NUL byte in the line shows as a length beyond strlen(buf).
char* CmdFgetsFilec(TarvoEnv_ptr env, char* buf, int size, FILE* stream, const char* prompt,
                    size_t* length = nullptr);
// The line after history substitution (new malloc'ed text), or NULL after an
// error message. *changed tells whether a substitution took place.
char* CmdHistorySubstitution(TarvoEnv_ptr env, const char* line, bool* changed);
bool Cmd_Misc_TarvorcSource(TarvoEnv_ptr env);
FILE* Cmd_FileOpen(TarvoEnv_ptr env, const char* name, const char* mode, char** used_name,
                   bool silent);
char* util_file_search(const char* name, const char* path, const char* mode);
char* util_path_search(const char* name);
FILE* CmdOpenPipe(TarvoEnv_ptr env);
void CmdClosePipe(FILE* pipe);
// A file written through the checked writer: it replaces the named file
// when CmdCloseFile closes it (false after the message of a failed write,
// the named file kept). One still open when the command ends (an error
// unwound it) is discarded (CmdDiscardOpenFiles, called by the dispatcher).
FILE* CmdOpenFile(TarvoEnv_ptr env, const char* name);
bool CmdCloseFile(FILE* file);
void CmdDiscardOpenFiles(void);
int Cmd_Misc_open_pipe_or_file(TarvoEnv_ptr env, const char* name, FILE** out);
int Cmd_Misc_set_global_out_stream(TarvoEnv_ptr env, const char* name, FILE** previous);
void Cmd_Misc_restore_global_out_stream(TarvoEnv_ptr env, bool is_file, FILE* previous);

// The process-wide history file (opened by `set history`).
// The history file belongs to the environment whose `set history` opened
// it: another environment started and stopped inside the same process (a
// translator's own discrete environment) neither forgets nor closes it.
void Cmd_history_file_set(FILE* file, TarvoEnv_ptr owner);
FILE* Cmd_history_file_get(void);
void Cmd_history_file_forget(TarvoEnv_ptr env);
void Cmd_history_file_close(TarvoEnv_ptr env);
