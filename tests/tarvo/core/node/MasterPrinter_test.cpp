// Output targets, layout and dispatch of master printers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "node_test_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/MasterPrinter_private.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Prints every node of its range as its type code in brackets; NULL as "nil".
int print_code(PrinterBase_ptr self, node_ptr n, int)
{
  if (n == nullptr) return printer_base_print_string(self, "nil");
  char buf[16];
  // AND, whose code is 174, prints as "<174>". The longest int takes 11 characters, so with
  // brackets and the final zero 14 of the 16 bytes are used.
  snprintf(buf, sizeof(buf), "<%d>", node_get_type(n));
  return printer_base_print_string(self, buf);
}

// Builds a printer on the base initialiser and replaces only its print_node. It covers num type
// codes starting at low; null_ok lets it take a NULL node as well, which print_code prints as
// "nil".
PrinterBase_ptr code_printer(TarvoEnv_ptr env, const char* name, int low, size_t num, bool null_ok)
{
  PrinterBase_ptr p = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(p, env, name, low, num, null_ok);
  p->print_node = print_code;
  return p;
}

// State behind the function target: the accepted text and the number of calls. Calls count from 0,
// so the default fail_at of -1 matches none of them.
struct Collected {
  std::string text;
  int calls = 0;
  int fail_at = -1;  // answer 0 at this call
};

int collect(const char* piece, void* arg)
{
  Collected* c = static_cast<Collected*>(arg);
  // The count rises even for a refused call, and a refused piece is not added to the text.
  if (c->calls++ == c->fail_at) return 0;
  c->text += piece;
  return 1;
}

// Gives each test a new printer on its own environment. TearDown runs before the members are
// destroyed, so the printer goes while the environment still exists.
class MasterPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { printer_ = MasterPrinter_create(t_.env); }
  void TearDown() override { MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer_)); }

  // Returns a copy, so later printing does not change a result already taken.
  std::string streamed() { return MasterPrinter_get_streamed_string(printer_); }

  NodeTestEnv t_;
  MasterPrinter_ptr printer_ = nullptr;
};

TEST_F(MasterPrinterTest, NewlinesContinueAtTheIndentationOnTop)
{
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STRING, nullptr);
  MasterPrinter_reset_stream(printer_, 4);
  // Pushes the current column, 4, so the newline in "a\nb" is followed by four blanks. The b then
  // ends at column 5.
  master_printer_indent(printer_);
  EXPECT_EQ(MasterPrinter_print_string(printer_, "a\nb"), 1);
  EXPECT_EQ(streamed(), "a\n    b");
  EXPECT_EQ(MasterPrinter_get_column(printer_), 5);

  // With the 4 popped, new lines start at column 0 again.
  master_printer_deindent(printer_);
  EXPECT_EQ(MasterPrinter_print_string(printer_, "\nc\n"), 1);
  EXPECT_EQ(streamed(), "a\n    b\nc\n");
  EXPECT_EQ(MasterPrinter_get_column(printer_), 0);

  // A negative start column counts as 0, and resetting empties the buffer.
  MasterPrinter_reset_stream(printer_, -3);
  EXPECT_EQ(streamed(), "");
  EXPECT_EQ(MasterPrinter_get_column(printer_), 0);
}

TEST_F(MasterPrinterTest, TextBufferIsClearedOnlyWhenSwitchingToIt)
{
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STRING, nullptr);
  MasterPrinter_print_string(printer_, "kept");
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STRING, nullptr);
  EXPECT_EQ(streamed(), "kept");
  // Going through another kind makes the next change to the string kind a real switch, which
  // clears the buffer.
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STDOUT, nullptr);
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STRING, nullptr);
  EXPECT_EQ(streamed(), "");

  // Growth: long texts survive repeated appends, also of the buffer itself.
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    MasterPrinter_print_string(printer_, "0123456789");
    expected += "0123456789";
  }
  EXPECT_EQ(streamed(), expected);
  const std::string copy = streamed();
  // Source and destination are the same buffer here, so growing it must not lose the text being
  // appended. The copy taken before gives the expected doubling.
  MasterPrinter_print_string(printer_, MasterPrinter_get_streamed_string(printer_));
  EXPECT_EQ(streamed(), copy + copy);
}

TEST_F(MasterPrinterTest, FunctionTargetGetsPiecesAndItsFailureStopsPrinting)
{
  Collected c;
  StreamTarget target;
  target.function.func = collect;
  target.function.argument = &c;
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_FUNCTION, &target);
  MasterPrinter_reset_stream(printer_, 0);
  master_printer_indent(printer_);  // column 0: no blanks
  EXPECT_EQ(MasterPrinter_print_string(printer_, "ab\ncd"), 1);
  EXPECT_EQ(c.text, "ab\ncd");

  Collected failing;
  // The pieces are "ab", the newline and "cd", numbered 0 to 2. Had printing gone on after the
  // refusal, the text would be "abcd".
  failing.fail_at = 1;  // the newline
  target.function.argument = &failing;
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_FUNCTION, &target);
  EXPECT_EQ(MasterPrinter_print_string(printer_, "ab\ncd"), 0);
  EXPECT_EQ(failing.text, "ab");
  EXPECT_EQ(MasterPrinter_flush_stream(printer_), 1);
}

TEST_F(MasterPrinterTest, FileTargetsAndTheStandardStreams)
{
  FILE* f = tmpfile();
  StreamTarget target;
  target.file = f;
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_FILE, &target);
  EXPECT_EQ(MasterPrinter_print_string(printer_, "x\ny"), 1);
  EXPECT_EQ(MasterPrinter_flush_stream(printer_), 1);
  rewind(f);
  char buf[16] = {};
  // One byte is held back so the zeroed buffer stays terminated for the string comparison.
  ASSERT_EQ(fread(buf, 1, sizeof(buf) - 1, f), 3u);
  EXPECT_STREQ(buf, "x\ny");
  MasterPrinter_close_stream(printer_);  // closes f
  EXPECT_EQ(MasterPrinter_get_stream_type(printer_), STREAM_TYPE_DEFAULT);

  // The standard output and the stream manager's streams are never closed.
  target.file = stdout;
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_FILE, &target);
  MasterPrinter_close_stream(printer_);
  // fcntl gives -1 for a closed descriptor, so this checks standard output without writing to it.
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
  // The take_out calls further down read this same stream, so they depend on it staying open after
  // the close.
  target.file = t_.out;
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_FILE, &target);
  MasterPrinter_close_stream(printer_);

  // Kind 0 and 1 write to the environment's output stream, 2 to its error stream.
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_DEFAULT, nullptr);
  EXPECT_EQ(MasterPrinter_flush_stream(printer_), 1);
  MasterPrinter_print_string(printer_, "to out");
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STDERR, nullptr);
  MasterPrinter_print_string(printer_, "to err");
  EXPECT_EQ(MasterPrinter_flush_stream(printer_), 1);
  EXPECT_EQ(t_.take_out(), "to out");
  EXPECT_EQ(t_.take_err(), "to err");

  // The stream is taken when the kind is set: a later redirection of the
  // stream manager's output does not move what is printed.
  MasterPrinter_set_stream_type(printer_, STREAM_TYPE_STDOUT, nullptr);
  StreamMgr_ptr streams = StreamMgr_of(t_.env);
  FILE* out = StreamMgr_reset_output_stream(streams);
  FILE* other = tmpfile();
  StreamMgr_set_output_stream(streams, other);
  MasterPrinter_print_string(printer_, "still to out");
  EXPECT_EQ(MasterPrinter_flush_stream(printer_), 1);
  // Position 0 shows that nothing reached the new stream.
  EXPECT_EQ(ftell(other), 0L);
  StreamMgr_reset_output_stream(streams);
  // The original stream goes back before the other is closed, so the manager never holds a closed
  // file.
  StreamMgr_set_output_stream(streams, out);
  fclose(other);
  EXPECT_EQ(t_.take_out(), "still to out");
}

TEST_F(MasterPrinterTest, DispatchAndEverydayEntries)
{
  // No walker: nothing printed, but success.
  char* s = sprint_node(printer_, NodeMgr_find_node(t_.mgr(), AND, nullptr, nullptr));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  // The string from sprint_node belongs to the caller, even when it is empty.
  free(s);

  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer_),
                                   NODE_WALKER(code_printer(t_.env, "codes", 100, 171, true)));
  s = sprint_node(printer_, NodeMgr_find_node(t_.mgr(), AND, nullptr, nullptr));
  EXPECT_STREQ(s, "<174>");
  free(s);

  EXPECT_EQ(print_node(printer_, t_.out, nullptr), 1);
  // Nothing to write on a NULL FILE, and its flush flushes every stream.
  EXPECT_EQ(print_node(printer_, nullptr, NodeMgr_find_node(t_.mgr(), 300, nullptr, nullptr)), 1);
  EXPECT_EQ(print_node(printer_, t_.out, NodeMgr_find_node(t_.mgr(), 300, nullptr, nullptr)), 1);
  // Only the NULL node left text: code 300 is outside the printer's range, yet printing it still
  // returned 1.
  EXPECT_EQ(t_.take_out(), "nil");
  // print_node leaves its file target set instead of going back to the earlier one.
  EXPECT_EQ(MasterPrinter_get_stream_type(printer_), STREAM_TYPE_FILE);
}

TEST_F(MasterPrinterTest, MisuseIsAnInternalError)
{
  ErrorMgr_ptr errmgr = ErrorMgr_of(t_.env);
  // Nothing was indented on this new printer, so the first deindent already finds the stack empty.
  // ErrorMgr_protect answers false when an error is raised, and take_err empties the stream so
  // each check sees just its own message.
  EXPECT_FALSE(ErrorMgr_protect(errmgr, [&] { master_printer_deindent(printer_); }));
  EXPECT_NE(t_.take_err().find("printout failure: empty indentation stack!"), std::string::npos);

  EXPECT_FALSE(ErrorMgr_protect(errmgr, [&] { MasterPrinter_set_stream_type(printer_, 6, nullptr); }));
  EXPECT_NE(t_.take_err().find("MasterPrinter::set_stream_type: Invalid stream type\n"),
            std::string::npos);

  // This printer has no print_node of its own. It covers 100 to 109, so node 105 is dispatched to
  // it and reaches the base version, which raises the error.
  PrinterBase_ptr bare = PrinterBase_create(t_.env, "bare", 100, 10);
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer_), NODE_WALKER(bare));
  EXPECT_FALSE(ErrorMgr_protect(errmgr, [&] {
    MasterPrinter_print_node(printer_, NodeMgr_find_node(t_.mgr(), 105, nullptr, nullptr));
  }));
  EXPECT_NE(t_.take_err().find("PrinterBase: Pure virtual method print_node not implemented\n"),
            std::string::npos);
}

TEST_F(MasterPrinterTest, DebugPrintNodeTypeNamesTheCode)
{
  TarvoEnv_set_value(t_.env, ENV_WFF_PRINTER, printer_);
  struct Case {
    int type;
    const char* text;
  };
  // Codes with a name must print exactly that name; the last four have none and share one fallback
  // text.
  const Case cases[] = {
      {AND, "AND"},
      {TARVO_CORE_SYMBOL_FIRST, "TARVO_CORE_SYMBOL_FIRST"},
      {TARVO_EXPR_SYMBOL_LAST, "TARVO_EXPR_SYMBOL_LAST"},
      {CAST_TO_UNSIGNED_WORD, "CAST_TO_UNSIGNED_WORD"},
      {PLUS_INFINITY, "UNKNOWN_SYMBOL"},
      {187, "UNKNOWN_SYMBOL"},
      {AT_NEXT, "UNKNOWN_SYMBOL"},
      {DELAY_EVENT, "UNKNOWN_SYMBOL"},
  };
  for (const Case& c : cases) {
    debug_print_node_type(t_.env, NodeMgr_find_node(t_.mgr(), c.type, nullptr, nullptr));
    // Taking the output each round empties the stream, so one name is compared at a time.
    EXPECT_EQ(t_.take_out(), c.text) << c.type;
  }
  // Removed before TearDown destroys the printer, so the environment keeps no pointer to it.
  TarvoEnv_remove_value(t_.env, ENV_WFF_PRINTER);
}

}  // namespace
