// The safety layer's options, their triggers, and the small utilities it
// shares: the fmea list, the push parser and the name mangler.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/sa/saOpt.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"

namespace {

// A core environment with the safety options and its output captured.
struct OptEnv {
  TarvoEnv_ptr env = nullptr;
  OptsHandler_ptr opts = nullptr;
  FILE* out = nullptr;
  OptEnv()
  {
    // The core's data is set up before the environment exists, and the output stream is swapped
    // before the safety options are registered. Text printed through the environment's output
    // stream from then on can be read back with take_out.
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    out = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    Sa_init_opt(env);
    opts = OptsHandler_of(env);
  }
  ~OptEnv()
  {
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  // Returns what was printed since the previous call and leaves the capture file empty, so
  // consecutive calls see separate pieces of output.
  std::string take_out()
  {
    fflush(out);
    std::string text;
    rewind(out);
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    // ftruncate does not move the file position. Without this second rewind the next print would
    // land at the old offset and leave a gap of zero bytes in front of it.
    rewind(out);
    // The marker makes an exact comparison of the captured text fail instead of letting stale
    // output pass unnoticed.
    if (ftruncate(fileno(out), 0) != 0) text += "<truncate failed>";
    return text;
  }
};

TEST(SaOptions, DefaultsAfterRegistration)
{
  OptEnv e;
  EXPECT_FALSE(opt_sa_ft_layering(e.opts));
  EXPECT_FALSE(opt_sa_ft_dcoi(e.opts));
  EXPECT_FALSE(opt_sa_veltrum(e.opts));
  // The two unset file names differ: the fm file reads as an empty string, the task file as a null
  // pointer. Callers must test each in its own way.
  EXPECT_STREQ(get_sa_fm_file(e.opts), "");
  EXPECT_EQ(get_sa_veltrum_task_file(e.opts), nullptr);
  EXPECT_EQ(get_sa_print_probability_digits(e.opts), 2);
  EXPECT_TRUE(OptsHandler_is_option_registered(e.opts, SA_OPTIONS_INITIALIZED));
  EXPECT_FALSE(OptsHandler_is_option_public(e.opts, SA_OPTIONS_INITIALIZED));
  EXPECT_TRUE(OptsHandler_is_option_public(e.opts, SA_PRINT_PROBABILITY_DIGITS));
}

// A refused text leaves the previous value. A value that does not fit an
// int is refused too: read back it would be some other number of digits,
// or no value at all (3000000000 is negative as an int).
TEST(SaOptions, ProbabilityDigitsAcceptOnlyNonNegativeIntegers)
{
  OptEnv e;
  // 3 differs from the default 2, so the loop can tell a refused text that keeps the old value
  // from one that falls back to the default.
  ASSERT_TRUE(OptsHandler_set_option_value(e.opts, SA_PRINT_PROBABILITY_DIGITS, "3"));
  EXPECT_EQ(get_sa_print_probability_digits(e.opts), 3);
  for (const char* bad : {"3x", "-1", "", " 3", "+3", "3 ", "-", "3000000000", "99999999999"}) {
    EXPECT_FALSE(OptsHandler_set_option_value(e.opts, SA_PRINT_PROBABILITY_DIGITS, bad)) << bad;
    EXPECT_EQ(get_sa_print_probability_digits(e.opts), 3) << bad;
  }
  // Zero is the lower bound and is accepted, while "-1" is not.
  EXPECT_TRUE(OptsHandler_set_option_value(e.opts, SA_PRINT_PROBABILITY_DIGITS, "0"));
  EXPECT_EQ(get_sa_print_probability_digits(e.opts), 0);
}

TEST(SaOptions, VeltrumModeSelectsTheXmlDumper)
{
  OptEnv e;
  // The environment holds the plugin index plus one. A missing entry reads as null and gives -1,
  // which the next check catches.
  const int xml = (int)(intptr_t)TarvoEnv_get_value(e.env, "env_trace_xml_dumper") - 1;
  ASSERT_GE(xml, 0);
  ASSERT_TRUE(set_default_trace_plugin(e.opts, 0));
  // If the dumper were plugin 0, the checks below could not tell a switch to it from no switch at
  // all.
  ASSERT_NE(xml, 0);
  EXPECT_TRUE(OptsHandler_set_option_value(e.opts, SA_VELTRUM, "0"));
  EXPECT_EQ(get_default_trace_plugin(e.opts), 0);
  EXPECT_TRUE(set_sa_veltrum(e.opts));
  EXPECT_EQ(get_default_trace_plugin(e.opts), xml);
  EXPECT_TRUE(opt_sa_veltrum(e.opts));
  // A reset hands the trigger the current value "1": the dumper again.
  ASSERT_TRUE(set_default_trace_plugin(e.opts, 0));
  EXPECT_TRUE(OptsHandler_reset_option_value(e.opts, SA_VELTRUM));
  EXPECT_EQ(get_default_trace_plugin(e.opts), xml);
  EXPECT_FALSE(opt_sa_veltrum(e.opts));
  EXPECT_TRUE(unset_sa_veltrum(e.opts));
}

TEST(SaOptions, TaskFileIsRefusedOnceAModelIsRead)
{
  OptEnv e;
  // cmps is global, not part of OptEnv, so the test first makes sure that no model is marked as
  // read.
  ASSERT_EQ(cmp_struct_get_read_model(cmps), 0);
  EXPECT_TRUE(set_sa_veltrum_task_file(e.opts, "a.xml"));
  EXPECT_STREQ(get_sa_veltrum_task_file(e.opts), "a.xml");
  EXPECT_EQ(e.take_out(), "");
  cmp_struct_set_read_model(cmps);
  EXPECT_FALSE(set_sa_veltrum_task_file(e.opts, "b.xml"));
  EXPECT_STREQ(get_sa_veltrum_task_file(e.opts), "a.xml");
  EXPECT_EQ(e.take_out(),
            "***** Warning: a model is already loaded -- sa_veltrum_task_file not changed.\n"
            "***** The model should be reset (e.g., using command \"reset\")\n"
            "***** before the sa_veltrum_task_file can be changed.\n");
  // Only setting a new name is refused here: the reset succeeds while the model is still marked as
  // read.
  EXPECT_TRUE(reset_sa_veltrum_task_file(e.opts));
  EXPECT_EQ(get_sa_veltrum_task_file(e.opts), nullptr);
  cmp_struct_unset_read_model(cmps);
}

TEST(SaOptions, SecondRegistrationKeepsEverything)
{
  OptEnv e;
  // All three options are moved off their defaults (false, "" and 2), so a second registration
  // that overwrote any of them would show.
  ASSERT_TRUE(set_sa_ft_layering(e.opts));
  ASSERT_TRUE(set_sa_fm_file(e.opts, "modes.txt"));
  ASSERT_TRUE(OptsHandler_set_option_value(e.opts, SA_PRINT_PROBABILITY_DIGITS, "5"));
  Sa_init_opt(e.env);
  EXPECT_TRUE(opt_sa_ft_layering(e.opts));
  EXPECT_STREQ(get_sa_fm_file(e.opts), "modes.txt");
  EXPECT_EQ(get_sa_print_probability_digits(e.opts), 5);
  EXPECT_TRUE(reset_sa_fm_file(e.opts));
  EXPECT_STREQ(get_sa_fm_file(e.opts), "");
}

TEST(SaUtils, ReplaceDotGivesAFreshCopy)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a.b.c", "a_b_c"}, {"plain", "plain"}, {"", ""}, {".x.", "_x_"}};
  for (const auto& c : cases) {
    char* r = string_replace_dot(c.in);
    EXPECT_STREQ(r, c.out);
    // Even a name without a dot comes back in new storage, so the caller can free the result in
    // every case.
    EXPECT_NE((const void*)r, (const void*)c.in);
    free(r);
  }
}

TEST(SaUtils, FmeaListOwnsCopiesOfTheRecords)
{
  fmea_lsList list = fmea_lsCreate();
  fmea_lsGeneric item = nullptr;
  fmea_lsHandle handle = nullptr;
  EXPECT_EQ(fmea_lsFirstItem(list, &item, &handle), -1);
  EXPECT_EQ(fmea_lsLastItem(list, &item, &handle), -1);
  // The records differ in size, 2048 bytes and one int, because the list takes the size with each
  // insertion.
  std::vector<unsigned char> big(2048, 7);
  ASSERT_EQ(fmea_lsNewEnd(list, big.data(), big.size(), nullptr), 0);
  int small = 42;
  ASSERT_EQ(fmea_lsNewEnd(list, &small, sizeof small, &handle), 0);
  // Both sources are overwritten after insertion. Reading 7 and 42 below, not 9 and 0, shows that
  // the list holds its own bytes.
  big.assign(big.size(), 9);
  small = 0;
  EXPECT_EQ(fmea_lsLength(list), 2);
  ASSERT_EQ(fmea_lsFirstItem(list, &item, &handle), 0);
  const auto* first = (const unsigned char*)item;
  EXPECT_EQ(first[0], 7);
  EXPECT_EQ(first[2047], 7);
  ASSERT_EQ(fmea_lsLastItem(list, &item, &handle), 0);
  EXPECT_EQ(*(const int*)item, 42);
  // The generator delivers the items in order, then reports the end.
  fmea_lsGen gen = fmea_lsStart(list);
  std::vector<void*> seen;
  while (fmea_lsNext(gen, &item, &handle) == 0) seen.push_back(item);
  fmea_lsFinish(gen);
  ASSERT_EQ(seen.size(), 2u);
  // The generator hands out the stored record itself, at the same address fmea_lsFirstItem gave,
  // not another copy.
  EXPECT_EQ(seen[0], (void*)first);
  // Deleting passes the record to the caller, who must free it; the length drops from 2 to 1.
  ASSERT_EQ(fmea_lsDelBegin(list, &item), 0);
  free(item);
  EXPECT_EQ(fmea_lsLength(list), 1);
  fmea_lsDestroy(list);
}

struct SaxLog {
  std::string text;
};

// attrs alternates names and values up to a null entry, hence the step of two. The array itself is
// null for an element without attributes.
void on_start(void* user, const unsigned char* name, const unsigned char** attrs)
{
  auto log = (SaxLog*)user;
  log->text += "<" + std::string((const char*)name);
  for (int i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    log->text += " " + std::string((const char*)attrs[i]) + "=" + (const char*)attrs[i + 1];
  }
  log->text += ">";
}

void on_end(void* user, const unsigned char* name) { ((SaxLog*)user)->text += "</" + std::string((const char*)name) + ">"; }

// The text is not null-terminated, so len bounds it. One run of text may arrive in several calls,
// so it is appended.
void on_chars(void* user, const unsigned char* text, int len) { ((SaxLog*)user)->text.append((const char*)text, len); }

TEST(SaUtils, PushParserDeliversTheThreeCallbacksAcrossChunks)
{
  SaxLog log;
  void* parser = SA_Utils_parser_create(&log, on_start, on_end, on_chars);
  ASSERT_NE(parser, nullptr);
  // The XML declaration and the comment have no callback of their own, so neither appears in the
  // expected log.
  const std::string doc = "<?xml version=\"1.0\"?><task><fm name=\"a.b\">x</fm><!-- note --></task>";
  auto ctxt = (xmlParserCtxtPtr)parser;
  // Feed it in chunks of three bytes.
  for (size_t i = 0; i < doc.size(); i += 3) {
    const std::string chunk = doc.substr(i, 3);
    ASSERT_EQ(xmlParseChunk(ctxt, chunk.data(), (int)chunk.size(), 0), 0);
  }
  // An empty chunk with the last argument set to 1 ends the document; the calls above pass 0
  // because more input follows.
  ASSERT_EQ(xmlParseChunk(ctxt, nullptr, 0, 1), 0);
  EXPECT_EQ(log.text, "<task><fm name=a.b>x</fm></task>");
  SA_Utils_parser_free(parser);
}

}  // namespace
