// Output streams: indentation, conversions and the node conversion.
#include "tarvo/core/utils/OStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An OStream over a temporary FILE whose text can be read back.
struct Capture {
  FILE* f = tmpfile();
  OStream_ptr s = OStream_create(f);
  ~Capture() { OStream_destroy(s); }
  std::string text() {
    fflush(f);
    rewind(f);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
  }
};

char* fake_node_printer(MasterPrinter_ptr, void* node) {
  return strdup(static_cast<const char*>(node));
}

TEST(OStream, IndentsTheFormatsLinesButNotNewlinesFromArguments) {
  Capture c;
  OStream_set_indent_size(c.s, 2);
  OStream_printf(c.s, "a\nb\n");
  OStream_printf(c.s, "%s|", "x\ny");
  OStream_printf(c.s, "\n");
  // A newline that ends a "%s" argument does not start a line either: the
  // next print goes on without indentation, until the format's own newline.
  OStream_printf(c.s, "%s", "Done\n");
  OStream_printf(c.s, "next%s\n", "!");
  OStream_printf(c.s, "last\n");
  EXPECT_EQ(c.text(), "    a\n    b\n    x\ny|\n    Done\nnext!\n    last\n");
}

TEST(OStream, FinishedTextIsIndentedLikeAFormat) {
  Capture c;
  OStream_set_indent_size(c.s, 1);
  // Every line of the text starts indented, a "%" in it is written as it is,
  // and its final newline starts a line for the next print.
  OStream_print_text(c.s, "first\n\n100% done\nno end");
  OStream_printf(c.s, "|\n");
  OStream_print_text(c.s, "");
  OStream_print_text(c.s, nullptr);
  OStream_printf(c.s, "next\n");
  EXPECT_EQ(c.text(), "  first\n  \n  100% done\n  no end|\n  next\n");
}

TEST(OStream, IndentsOnlyAtLineStart) {
  Capture c;
  OStream_set_indent_size(c.s, 1);
  OStream_printf(c.s, "x");
  OStream_printf(c.s, "y\n");
  OStream_set_split_newline(c.s, false);
  OStream_printf(c.s, "p\nq\n");
  EXPECT_EQ(c.text(), "  xy\n  p\nq\n");
}

TEST(OStream, ConversionsTakeTheirArgumentTypes) {
  Capture c;
  long double ld = 2.5L;
  OStream_printf(c.s, "%5.2f|%ld|%hhd|%Lf|%%|%c|%-3s|%05x", 3.14159, 1L << 40, (signed char)7, ld, 'z', "ab",
                 255);
  EXPECT_EQ(c.text(), " 3.14|1099511627776|7|2.500000|%|z|ab |000ff");
}

TEST(OStream, NodeConversionUsesThePrinterHook) {
  UtilsIO_set_node_sprinter(fake_node_printer);
  Capture c;
  OStream_set_indent_size(c.s, 1);
  const char* node = "a &\nb";
  OStream_nprintf(c.s, nullptr, "[%N]\n", node);
  UtilsIO_set_node_sprinter(nullptr);
  EXPECT_EQ(c.text(), "  [a &\nb]\n");
}

TEST(OStream, WithoutFileNothingIsWritten) {
  OStream_ptr s = OStream_create(nullptr);
  OStream_set_indent_size(s, 1);
  OStream_printf(s, "dropped %d", 1);
  EXPECT_EQ(OStream_get_stream(s), nullptr);
  // Nothing was written, so the stream is still at a line start: the first
  // text written once a FILE is installed gets the indentation.
  FILE* f = tmpfile();
  OStream_set_stream(s, f);
  OStream_printf(s, "kept\n");
  fflush(f);
  rewind(f);
  char buf[64] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  EXPECT_EQ(std::string(buf, n), "  kept\n");
  OStream_destroy(s);
}

TEST(OStream, SetStreamWithTheSameFileKeepsIt) {
  Capture c;
  OStream_set_stream(c.s, c.f);
  OStream_printf(c.s, "still open");
  EXPECT_EQ(c.text(), "still open");
}

TEST(UtilsIO, SnprintfTruncatesAndCountsTheWholeOutput) {
  char buf[4];
  EXPECT_EQ(UtilsIO_node_snprintf(nullptr, buf, sizeof buf, "abcdef"), 6);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(UtilsIO_node_snprintf(nullptr, buf, sizeof buf, "100%%"), 4);
  EXPECT_STREQ(buf, "100");
}

TEST(UtilsIO, ParamLength) {
  UtilsIOArgClass cls;
  int mod;
  EXPECT_EQ(UtilsIO_get_param_len("%5.2f", &cls, &mod), 5);
  EXPECT_EQ(cls, UTILSIO_DOUBLE);
  EXPECT_EQ(UtilsIO_get_param_len("%lld", &cls, &mod), 4);
  EXPECT_EQ(cls, UTILSIO_LONG);
  EXPECT_EQ(UtilsIO_get_param_len("%-10s", &cls, &mod), 5);
  EXPECT_EQ(cls, UTILSIO_STRING);
}

TEST(UtilsIODeathTest, UnsupportedConversionsAreImpossibleCases) {
  for (const char* fmt : {"%n", "%5N", "%j", "%ls", "%hf", "%5"}) {
    SCOPED_TRACE(fmt);
    EXPECT_EXIT(UtilsIO_get_param_len(fmt, nullptr, nullptr), testing::ExitedWithCode(4),
                "reached invalid code");
  }
}

}  // namespace
