// Master printer: dispatch of nodes to printer walkers, output targets and
// the column/indentation layout shared by everything printed through it.
#include "tarvo/core/node/MasterPrinter.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter_private.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Prints node trees as text to a stream, a file, a function or an internal buffer. A printing
// entry selects the target, resets column and indentation, and then dispatches the node to the
// walker registered for its type. Text sent through MasterPrinter_print_string is split at
// newlines, laid out there and passed to write_piece, which alone knows the targets. The printer
// holds a single target, column and indentation stack, so starting a second print on it in the
// middle of a first discards the first one's layout.
ErrorMgr_ptr error_mgr(MasterPrinter_ptr self)
{
  return (ErrorMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)),
                                          ENV_ERROR_MANAGER);
}

FILE* output_file(MasterPrinter_ptr self)
{
  return self->streams != nullptr ? StreamMgr_get_output_stream(self->streams) : stdout;
}

FILE* error_file(MasterPrinter_ptr self)
{
  return self->streams != nullptr ? StreamMgr_get_error_stream(self->streams) : stderr;
}

// Appends n bytes to the text buffer. Capacity grows to the new length plus
// the average of past demands, so repeated string printing rarely reallocates.
void buffer_append(MasterPrinter_ptr self, const char* text, size_t n)
{
  const size_t new_len = self->length + n;
  // Uses >= so that a byte always remains for the closing NUL. From the initial capacity of 1,
  // appending 5 bytes gives 5 + 5/1 + 1 = 11; appending 7 more needs 12, the total becomes 17, and
  // the capacity grows to 12 + 17/2 + 1 = 21.
  if (new_len >= self->capacity) {
    self->growths += 1;
    self->requested_total += new_len;
    self->capacity = new_len + self->requested_total / self->growths + 1;
    self->buffer = REALLOC(char, self->buffer, self->capacity);
  }
  memcpy(self->buffer + self->length, text, n);
  self->length = new_len;
  self->buffer[new_len] = '\0';
}

// Keeps the allocation and its capacity, so the next text reuses the memory.
void buffer_clear(MasterPrinter_ptr self)
{
  self->length = 0;
  self->buffer[0] = '\0';
}

// Writes one piece of text (no newline inside) to the current target.
bool write_piece(MasterPrinter_ptr self, const char* piece, size_t n)
{
  switch (self->stream_type) {
    case STREAM_TYPE_DEFAULT:
    case STREAM_TYPE_STDOUT:
    case STREAM_TYPE_STDERR:
    case STREAM_TYPE_FILE: {
      // fprintf returns 0 for an empty string, which the test below would take for a failure, so
      // empty pieces succeed here first.
      if (n == 0) return true;
      FILE* f = self->target.file;
      if (f == nullptr) return false;
      // Writes up to the NUL and ignores n, so piece must be NUL-terminated with exactly n bytes
      // before it.
      return fprintf(f, "%s", piece) > 0;
    }
    case STREAM_TYPE_STRING:
      buffer_append(self, piece, n);
      return true;
    // Empty pieces do reach the function, for example the one after a trailing newline.
    case STREAM_TYPE_FUNCTION:
      if (self->target.function.func == nullptr) return false;
      return self->target.function.func(piece, self->target.function.argument) != 0;
    default:
      ErrorMgr_internal_error(error_mgr(self), "MasterPrinter::print_string: Invalid stream type\n");
      return false;
  }
}

// An empty stack means that continuation lines start at column 0.
int top_indent(MasterPrinter_ptr self)
{
  if (NodeList_is_empty(self->indent_stack)) return 0;
  return (int)(intptr_t)NodeList_get_elem_at(self->indent_stack,
                                             NodeList_get_first_iter(self->indent_stack));
}

void clear_indent_stack(MasterPrinter_ptr self)
{
  while (!NodeList_is_empty(self->indent_stack)) {
    NodeList_remove_elem_at(self->indent_stack, NodeList_get_first_iter(self->indent_stack));
  }
}

void master_printer_finalize(Object_ptr object, void* /*arg*/)
{
  MasterPrinter_ptr self = MASTER_PRINTER(object);
  // The printer's own list and buffer go first, then the walker base, and the object itself last,
  // since each earlier step still reads it.
  NodeList_destroy(self->indent_stack);
  self->indent_stack = nullptr;
  MMfree(self->buffer);
  self->buffer = nullptr;
  master_node_walker_deinit(MASTER_NODE_WALKER(self));
  MMfree(self);
}

// The "%N" conversion of the streams prints with the master printer.
char* sprint_for_streams(MasterPrinter_ptr printer, void* node)
{
  // Goes through sprint_node, so using "%N" leaves this printer switched to its string target with
  // its layout reset.
  return sprint_node(printer, static_cast<node_ptr>(node));
}

}  // namespace

MasterPrinter_ptr MasterPrinter_create(TarvoEnv_ptr env)
{
  // The hook is process-wide, not kept per environment; each creation sets it again to the same
  // function.
  UtilsIO_set_master_printer_sprinter(sprint_for_streams);
  MasterPrinter_ptr self = ALLOC(MasterPrinter_TAG, 1);
  master_node_walker_init(MASTER_NODE_WALKER(self), env);
  self->indent_stack = NodeList_create();
  self->column = 0;
  // One byte holds the empty string, so the buffer can be read and cleared before anything is
  // printed.
  self->capacity = 1;
  self->buffer = ALLOC(char, self->capacity);
  self->buffer[0] = '\0';
  self->length = 0;
  self->requested_total = 0;
  self->growths = 0;
  self->streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  self->finalize = master_printer_finalize;
  // Has to follow the assignment of streams, which output_file reads to choose between the
  // manager's stream and stdout.
  MasterPrinter_set_stream_type(self, STREAM_TYPE_DEFAULT, nullptr);
  return self;
}

void MasterPrinter_set_stream_type(MasterPrinter_ptr self, int kind, const StreamTarget* target)
{
  switch (kind) {
    case STREAM_TYPE_DEFAULT:
    case STREAM_TYPE_STDOUT:
      // The file is looked up now and stored, so a later change of the manager's output stream is
      // not seen until the kind is set again.
      self->target.file = output_file(self);
      break;
    case STREAM_TYPE_STDERR:
      self->target.file = error_file(self);
      break;
    case STREAM_TYPE_STRING:
      // Text is cleared only on entry from another kind. Selecting the string kind again keeps
      // what was gathered, and MasterPrinter_reset_stream is what empties it.
      if (self->stream_type != STREAM_TYPE_STRING) buffer_clear(self);
      break;
    case STREAM_TYPE_FILE:
      // A null target stores a null file, and later non-empty writes then report failure. The file
      // and function members share storage, so setting one overwrites the other.
      self->target.file = (target != nullptr) ? target->file : nullptr;
      break;
    case STREAM_TYPE_FUNCTION:
      self->target.function.func = (target != nullptr) ? target->function.func : nullptr;
      self->target.function.argument = (target != nullptr) ? target->function.argument : nullptr;
      break;
    default:
      ErrorMgr_internal_error(error_mgr(self), "MasterPrinter::set_stream_type: Invalid stream type\n");
      // Returns before the kind is stored, so the previous target stays in force.
      return;
  }
  self->stream_type = kind;
}

int MasterPrinter_get_stream_type(const MasterPrinter_ptr self)
{
  return self->stream_type;
}

void MasterPrinter_reset_stream(MasterPrinter_ptr self, int initial_column)
{
  if (self->stream_type < STREAM_TYPE_DEFAULT || self->stream_type > STREAM_TYPE_FUNCTION) {
    UTILS_UNREACHABLE();
  }
  // A caller whose line already holds text passes that column, so indentation lines up with it;
  // negative values count as 0.
  self->column = initial_column >= 0 ? initial_column : 0;
  // A print that stopped halfway may have left pushed columns behind, and they would shift the
  // next output.
  clear_indent_stack(self);
  if (self->stream_type == STREAM_TYPE_STRING) buffer_clear(self);
}

void MasterPrinter_close_stream(MasterPrinter_ptr self)
{
  switch (self->stream_type) {
    case STREAM_TYPE_DEFAULT:
    case STREAM_TYPE_STDOUT:
    case STREAM_TYPE_STDERR:
    case STREAM_TYPE_FUNCTION:
      break;
    case STREAM_TYPE_STRING:
      buffer_clear(self);
      break;
    case STREAM_TYPE_FILE: {
      // The standard streams and the stream manager's streams stay open.
      FILE* f = self->target.file;
      // A stream that others still use is merely let go; just a file that matches none of these is
      // closed.
      if (f != nullptr && f != output_file(self) && f != error_file(self) && f != stdout &&
          f != stderr && f != stdin) {
        fclose(f);
      }
      break;
    }
    default:
      UTILS_UNREACHABLE();
  }
  // Going back to the default also drops the pointer to a file that may just have been closed.
  MasterPrinter_set_stream_type(self, STREAM_TYPE_DEFAULT, nullptr);
}

int MasterPrinter_flush_stream(MasterPrinter_ptr self)
{
  switch (self->stream_type) {
    case STREAM_TYPE_DEFAULT:
    case STREAM_TYPE_STRING:
    case STREAM_TYPE_FUNCTION:
      // These kinds report success without flushing; for the default kind that means its text may
      // still sit in the stream's buffer.
      return 1;
    case STREAM_TYPE_STDOUT:
    case STREAM_TYPE_STDERR:
    case STREAM_TYPE_FILE: {
      // A NULL FILE of kind 4 flushes every output stream, as fflush does.
      return fflush(self->target.file) == 0 ? 1 : 0;
    }
    default:
      UTILS_UNREACHABLE();
  }
}

int MasterPrinter_print_string(MasterPrinter_ptr self, const char* text)
{
  // Work on a copy: the text may live in this printer's own buffer.
  const size_t total = strlen(text);
  char small[256];
  // Texts of up to 255 characters fit the local array with their NUL, and longer ones are
  // allocated.
  char* copy = total < sizeof(small) ? small : ALLOC(char, total + 1);
  memcpy(copy, text, total + 1);

  int ok = 1;
  const char* piece = copy;
  while (true) {
    char* nl = strchr((char*)piece, '\n');
    // Cutting the copy at the newline gives write_piece the NUL-terminated piece it needs.
    if (nl != nullptr) *nl = '\0';
    const size_t n = nl != nullptr ? (size_t)(nl - piece) : strlen(piece);
    if (!write_piece(self, piece, n)) {
      ok = 0;
      break;
    }
    // Counts bytes, so a multi-byte character moves the column by more than one.
    self->column += (int)n;
    if (nl == nullptr) break;

    // With 2 on top of the stack and the column at 0, "a\nbc" writes "a", a newline and two
    // spaces, sets the column to 2, then writes "bc" and ends at column 4. A trailing newline
    // still writes the indentation of the line it opens.
    const int indent = top_indent(self);
    if (indent >= 0) {
      if (!write_piece(self, "\n", 1)) {
        ok = 0;
        break;
      }
      for (int i = 0; i < indent && ok; ++i) ok = write_piece(self, " ", 1) ? 1 : 0;
      if (!ok) break;
    }
    self->column = indent;
    piece = nl + 1;
  }

  // Failures leave the loop by break, not return, so that an allocated copy is released here.
  if (copy != small) MMfree(copy);
  return ok;
}

const char* MasterPrinter_get_streamed_string(const MasterPrinter_ptr self)
{
  return self->buffer;
}

int MasterPrinter_print_node(MasterPrinter_ptr self, node_ptr node)
{
  return master_printer_print_node(self, node, 0);
}

int MasterPrinter_get_column(const MasterPrinter_ptr self)
{
  return self->column;
}

int master_printer_print_node(MasterPrinter_ptr self, node_ptr node, int priority)
{
  // The missing-value marker goes where NULL goes (it cannot be dereferenced).
  node_ptr probe = node == NODE_NO_VALUE ? nullptr : node;
  NodeWalker_ptr w = master_node_walker_find_walker(MASTER_NODE_WALKER(self), probe);
  if (w == nullptr) return 1;  // nobody prints this type: nothing, but no failure
  // The original node is passed on, not the probe, so the walker can tell the missing-value marker
  // from NULL.
  return PrinterBase_print_node(PRINTER_BASE(w), node, priority);
}

int master_printer_indent(MasterPrinter_ptr self)
{
  // The column is stored in the pointer itself, so nothing needs freeing when it is popped. Column
  // 0 is a valid entry, which is why emptiness is tested on the list and not on the value.
  NodeList_prepend(self->indent_stack, (void*)(intptr_t)self->column);
  return 1;
}

int master_printer_deindent(MasterPrinter_ptr self)
{
  // Each deindent must match an earlier indent since the last reset, as a reset empties the stack.
  if (NodeList_is_empty(self->indent_stack)) {
    ErrorMgr_internal_error(error_mgr(self), "printout failure: empty indentation stack!");
    return 0;
  }
  NodeList_remove_elem_at(self->indent_stack, NodeList_get_first_iter(self->indent_stack));
  return 1;
}

/* ------------------------------------------------------ everyday entries */

int print_node_indent_at(MasterPrinter_ptr printer, FILE* out, node_ptr node, int column)
{
  StreamTarget target;
  target.file = out;
  MasterPrinter_set_stream_type(printer, STREAM_TYPE_FILE, &target);
  // Runs after the target is chosen, because the reset acts on the current kind. The result is
  // nonzero only when both the printing and the flush succeed.
  MasterPrinter_reset_stream(printer, column);
  if (!MasterPrinter_print_node(printer, node)) return 0;
  return MasterPrinter_flush_stream(printer) ? 1 : 0;
}

int print_node(MasterPrinter_ptr printer, FILE* out, node_ptr node)
{
  return print_node_indent_at(printer, out, node, 0);
}

int print_node_indent(MasterPrinter_ptr printer, FILE* out, node_ptr node)
{
  return print_node_indent_at(printer, out, node, 0);
}

char* sprint_node_indent_at(MasterPrinter_ptr printer, node_ptr node, int column)
{
  MasterPrinter_set_stream_type(printer, STREAM_TYPE_STRING, nullptr);
  MasterPrinter_reset_stream(printer, column);
  if (!MasterPrinter_print_node(printer, node)) return nullptr;
  MasterPrinter_flush_stream(printer);
  // The text is duplicated because the printer's buffer is overwritten by its next string print.
  return util_strsav(MasterPrinter_get_streamed_string(printer));
}

char* sprint_node(MasterPrinter_ptr printer, node_ptr node)
{
  return sprint_node_indent_at(printer, node, 0);
}

char* sprint_node_indent(MasterPrinter_ptr printer, node_ptr node)
{
  return sprint_node_indent_at(printer, node, 0);
}

namespace {

FILE* env_output_file(TarvoEnv_ptr env)
{
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  // Does for an environment what output_file does for a printer: stdout serves when no stream
  // manager is registered.
  return streams != nullptr ? StreamMgr_get_output_stream(streams) : stdout;
}

}  // namespace

void debug_print_node(TarvoEnv_ptr env, node_ptr node)
{
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // Leaves the environment's shared printer on the file target, so code that uses it afterwards
  // must select its own.
  print_node(wff, env_output_file(env), node);
}

void debug_print_sexp(TarvoEnv_ptr env, node_ptr node)
{
  MasterPrinter_ptr sexp = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER);
  print_node(sexp, env_output_file(env), node);
}

void debug_print_node_type(TarvoEnv_ptr env, node_ptr node)
{
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamTarget target;
  target.file = env_output_file(env);
  MasterPrinter_set_stream_type(wff, STREAM_TYPE_FILE, &target);
  MasterPrinter_reset_stream(wff, 0);
  // A null node has no type to read, so it prints the same fallback as a type without a name.
  const char* name = node != nullptr ? NodeType_get_name(node_get_type(node)) : nullptr;
  MasterPrinter_print_string(wff, name != nullptr ? name : "UNKNOWN_SYMBOL");
  MasterPrinter_flush_stream(wff);
}
