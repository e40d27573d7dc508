// The input side shared by every flex scanner of the system (model language,
// PSL, hybrid language, scenarios, contracts, abstraction problems): opening
// a file or standard input on a scanner, the external pre-processor chain of
// the option pp_list, closing and cleaning up on every path, the parse run
// under a recovery point, the scanners' refill functions and "# N" line
// directives. A reader keeps only what differs: its scanner's functions, its
// error texts and where its progress messages go.
//
// Life of one input (per reader; the state is process-wide like the
// scanners themselves):
//
//   closed --ScanInput_open(list == nullptr)--> file --ScanInput_close--> closed
//   closed --ScanInput_open(list)--> chain  --ScanInput_close--> closed
//   file | chain --ScanInput_abandon (error paths, never reports)--> closed
//
// Pre-processor chain for pp_list = "p1 p2 ... pn": every stage but the last
// writes its output to a temporary file "TarvoXXXXXX" beside the input (the
// working directory for standard input); at most one such file exists at a
// time, and the last stage is read straight from its pipe. The user's file is
// never deleted. File names reach the shell single-quoted, so no name can
// change the command that runs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct yy_buffer_state* YY_BUFFER_STATE;

// The flex scanner a reader feeds: its stream, its line counter and the
// buffer functions generated under its prefix.
struct ScanInput_Scanner {
  FILE** yyin;
  int* lineno;
  int buffer_size;
  YY_BUFFER_STATE (*create_buffer)(FILE* file, int size);
  void (*switch_to_buffer)(YY_BUFFER_STATE buffer);
  void (*restart)(FILE* file);
  void (*delete_buffer)(YY_BUFFER_STATE buffer);
};

// What the readers' pre-processor chains do differently.
struct ScanInput_ChainRules {
  // Refusal of a file that does not open for reading or a temporary file
  // that cannot be created (one %s: the file name).
  const char* cannot_open;
  // Unknown pre-processor names are refused before any stage runs (else
  // when the stage is reached).
  bool names_checked_first;
  // A single stage's input file must open for reading, as every later
  // stage's input must.
  bool check_single_input;
  // Where "Calling %s preprocessor\n" and the command go (one %s); nullptr:
  // the error stream.
  void (*log)(TarvoEnv_ptr env, const char* fmt, const char* arg);
};

// One reader's input: what it is and what it has open.
struct ScanInput {
  ScanInput(const ScanInput_Scanner& s, const ScanInput_ChainRules& r) : scanner(s), rules(r) {}

  ScanInput_Scanner scanner;
  ScanInput_ChainRules rules;
  // The buffer over a file or standard input opened without pre-processors.
  YY_BUFFER_STATE file_buffer = nullptr;
  // The pre-processor chain, alive from its opening to its closing.
  bool chain_active = false;
  // The file the next (or last) stage reads: the user's own file (none for
  // the standard input) or a temporary file of the chain.
  std::optional<std::string> tmpfname1;
  // The temporary file the running stage writes; the single-stage marker
  // "x" when the chain has one stage, so that `tmpfname1` is the user's
  // own file and is never deleted.
  std::string tmpfname2;
  FILE* last_stage = nullptr;  // pipe of the last stage
  YY_BUFFER_STATE chain_buffer = nullptr;
};

// The option pp_list when it names at least one pre-processor, else nullptr.
const char* ScanInput_pp_list(TarvoEnv_ptr env);

// True for a directory: it opens for reading but cannot be read as input.
bool ScanInput_is_directory(const char* path);

// Opens PATH (standard input when nullptr) on the scanner: through the
// pre-processors of LIST when it is not nullptr, else directly ("cannot open
// input file %s" when the file cannot be read). The scanner is restarted on
// the new stream and its line counter set to 1. An error while opening
// cleans up what was started before it unwinds.
void ScanInput_open(ScanInput* in, TarvoEnv_ptr env, const char* path, const char* list);
// The direct opening alone; the line counter is left to the caller.
void ScanInput_open_file(ScanInput* in, TarvoEnv_ptr env, const char* path);
// Closes what ScanInput_open opened; with a chain, the last temporary file
// goes ("error deleting file \"%s\"" when it cannot) and the result is the
// exit status of the last pre-processor (0 without a chain).
int ScanInput_close(ScanInput* in, TarvoEnv_ptr env);
// The direct input's closing: its buffer, and its stream unless standard
// input.
void ScanInput_close_file(ScanInput* in);
// Closes the chain alone (0 when none is open).
int ScanInput_close_chain(ScanInput* in, TarvoEnv_ptr env);
// Cleans up an input left half built or half read by an error; never
// reports.
void ScanInput_abandon(ScanInput* in);

// The grammar of a reader: its parse function and the release of the parser
// stack an unwind left behind.
struct ScanInput_Grammar {
  int (*parse)(void);
  void (*release_stack)(void);
};

// Runs the grammar under a recovery point of the environment's error
// manager. A report that unwinds to it releases the parser stack, runs
// CLEANUP and becomes "Parser error" at the caller's recovery point, naming
// *REPORT_LINE when given (the line the scanner stood at); any other
// exception runs the same cleanup and goes on. The grammar's result.
int ScanInput_parse_guarded(TarvoEnv_ptr env, ScanInput_Grammar grammar, const std::function<void()>& cleanup,
                            const int* report_line);
// Runs the grammar without a recovery point of its own: whatever unwinds
// through it releases the parser stack and runs CLEANUP first.
int ScanInput_parse(ScanInput_Grammar grammar, const std::function<void()>& cleanup);

// Sets the option input_file for the time of a read and puts it back (unset
// when it was unset), also when an error unwinds. With KEEP_SET, a name the
// caller has already set stays during the read.
class ScanInput_InputName {
 public:
  ScanInput_InputName(OptsHandler_ptr opts, const char* name, bool keep_set = false);
  ~ScanInput_InputName();
  // Puts the earlier name back now (once; the destructor then does nothing).
  void restore();
  ScanInput_InputName(const ScanInput_InputName&) = delete;
  ScanInput_InputName& operator=(const ScanInput_InputName&) = delete;

 private:
  OptsHandler_ptr opts_;
  bool was_set_;
  bool restored_ = false;
  std::string saved_;
};

// How much a scanner's refill takes from its stream at a time.
enum class ScanInput_Unit {
  word,   // up to and including the first blank, tab, newline, CR or FF
  line,   // up to and including the next newline
  block,  // as much as the buffer holds (reads interrupted by a signal are retried)
};

// Refills a scanner buffer of MAX bytes from IN; 0 at the end of the input,
// also when IN is nullptr (a string buffer that ran dry). A read error
// returns 0 with its errno in *ERROR (else *ERROR is 0), for the scanner to
// report in its own words.
size_t ScanInput_read(FILE* in, char* buf, size_t max, ScanInput_Unit unit, int* error);

// A scanner's refill, linear in the input also while a long token is being
// matched. Before each refill the scanner copies the PENDING bytes of the
// token matched so far to the front of its buffer; a refill of one word or
// one line under a token of many words or lines (a long string, a long run
// of blank lines) would make that token cost time quadratic in its length.
// So once PENDING is past a few dozen bytes, further units are read until
// the refill holds at least PENDING bytes, the MAX bytes of room are full or
// the input ends. A terminal is still read one unit at a time: nothing waits
// for input the scanner does not need yet. Otherwise as ScanInput_read.
size_t ScanInput_refill(FILE* in, char* buf, size_t max, size_t pending, ScanInput_Unit unit, int* error);

// The comment skippers read through the scanner's input routine, while the
// scanner keeps the text of the comment's opening token (TEXT, LENG bytes)
// until the next token, followed by everything read since; a refill would
// copy all of it to the front of the buffer again, once per refill, which
// makes a long comment cost time quadratic in its length. Moves the token up
// to just before NEXT, the read position (the byte before it is the NUL the
// input routine leaves behind the last character it read), and returns its
// new start: what was read since is forgotten.
char* ScanInput_drop_read_text(char* text, int leng, char* next);

// For the flex scanners of the system: the bytes of the token matched so far
// in front of BUF, where YY_INPUT is asked to refill the current buffer.
#define SCAN_INPUT_PENDING(buf) ((size_t)((buf) - YY_CURRENT_BUFFER_LVALUE->yy_ch_buf))
// In a scanner's input routine, before yyinput(): when the buffer is about
// to be refilled, the comment read so far is dropped (ScanInput_drop_read_text).
#define SCAN_INPUT_BEFORE_READ()                                                                      \
  do {                                                                                                \
    if (YY_CURRENT_BUFFER && (yy_c_buf_p) >= &YY_CURRENT_BUFFER_LVALUE->yy_ch_buf[(yy_n_chars)])      \
      (yytext_ptr) = ScanInput_drop_read_text((yytext_ptr), yyleng, (yy_c_buf_p));                    \
  } while (0)
// A refill may take all the room the buffer has; ScanInput_refill decides
// how much of it to read.
#define SCAN_INPUT_READ_BUF_SIZE (1 << 30)

// The line number of a "# N ..." directive of a pre-processor in *LINE. A
// number the counter cannot hold with room for the lines that follow gives
// false and leaves *LINE as it was.
bool ScanInput_directive_line(const char* text, int* line);
