// Mapping files from leaf components to implementation files: the line
// format, quoted names, and the checks on the components named.
#include "zelk/core/ZelkImplementation.h"

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Runs mapping texts through Zelk_read_component_impl_file and checks the resulting table together
// with the exact messages. The fixture compiles this small system once per test; A and B are its
// leaves, while System has a refinement and so may not be mapped. Each call of read() puts a text
// in a temporary file and replaces the table in map, which file_of() then queries. Messages are
// collected in the ZelkEnv and fetched with take_err().
const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
 REFINEMENT
  SUB a : A;
  SUB b : B;
  CONNECTION a.i := req;
  CONNECTION b.i := a.o;
  CONNECTION ack := b.o;
COMPONENT A
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
COMPONENT B
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
)";

struct MappingFileTest : ::testing::Test {
  MappingFileTest()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    // Starts at 1 so that the 0 expected below can only come from the parser's own return value.
    int read = 1;
    EXPECT_FALSE(t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, kSpec, false); }));
    EXPECT_EQ(read, 0);
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
  }
  ~MappingFileTest() override
  {
    if (map != nullptr) free_assoc(map);
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  // Reads `text` as a mapping file; false when the reading ended in an error.
  bool read(const std::string& text, bool missing_as_warnings = false)
  {
    FILE* f = tmpfile();
    fputs(text.c_str(), f);
    // After writing, the stream stands at its end; without going back to the start the reader
    // would find no text.
    rewind(f);
    // The table of the previous case is freed and the pointer cleared before reading. A failing
    // read assigns nothing, so map stays null and the destructor does not free an old table twice.
    if (map != nullptr) free_assoc(map);
    map = nullptr;
    const bool failed = t.fails([&] { map = Zelk_read_component_impl_file(spec, f, missing_as_warnings); });
    fclose(f);
    return !failed;
  }
  std::string file_of(const char* component)
  {
    auto s = (string_ptr)find_assoc(map, t.atom(component));
    // A component without an entry reads as an empty name, so a missing mapping shows up as a
    // failed comparison.
    return s != nullptr ? UStringMgr_get_string_text(s) : "";
  }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  hash_ptr map = nullptr;
};

TEST_F(MappingFileTest, AcceptedFilesMapEveryLeaf)
{
  // The texts cover blank lines, both quote styles, extra spaces, a carriage return, a missing
  // final newline and an identical line given twice. Sharing one file between components is
  // accepted with a warning.
  struct Case {
    const char* text;
    const char* a;
    const char* b;
    const char* err;
  } cases[] = {
      {"A a.smv\nB b.smv\n", "a.smv", "b.smv", ""},
      {"\nA 'my file.smv'\n\nB \"other file.smv\"   \n", "my file.smv", "other file.smv", ""},
      {"   A    a.smv\r\nB b.smv", "a.smv", "b.smv", ""},
      {"A a.smv\nA a.smv\nB b.smv\n", "a.smv", "b.smv", ""},
      {"A x.smv\nB x.smv\n", "x.smv", "x.smv", "Warning: multiple components are mapped to the same file x.smv\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The streamed message is evaluated only when the assertion fails, so on success the warnings
    // are still there for the comparison at the end of the loop.
    ASSERT_TRUE(read(c.text)) << t.take_err();
    EXPECT_EQ(file_of("A"), c.a);
    EXPECT_EQ(file_of("B"), c.b);
    EXPECT_EQ(t.take_err(), c.err);
  }
}

TEST_F(MappingFileTest, RejectedFilesSayWhy)
{
  const std::string format =
      "Error: the format of the mapping file is wrong.\nThe correct format is:\n(<JOV component name> +<SMV "
      "filename>\\n)+\n";
  // The first four texts break the line format: an unquoted name with a space, no file name, an
  // unclosed quote, and a word after the closing quote. The others are well formed but fail on the
  // components. Mapping A again is an error here because the file differs, unlike the repeated
  // line among the accepted texts.
  struct Case {
    const char* text;
    std::string err;
  } cases[] = {
      {"A my file.smv\nB b.smv\n", format},
      {"A\nB b.smv\n", format},
      {"A 'a.smv\nB b.smv\n", format},
      {"A 'a.smv' x\nB b.smv\n", format},
      {"Nobody n.smv\n", "Error: component Nobody does not belong to the jov model\n"},
      {"A a.smv\nA c.smv\n", "Error: component A mapped twice\n"},
      {"System s.smv\n", "Error: component System is not a leaf as it should be\n"},
      {"A a.smv\n", "Error: the mapping file misses component B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(read(c.text));
    EXPECT_EQ(t.take_err(), c.err);
  }
}

TEST_F(MappingFileTest, MissingLeavesCanBeWarnings)
{
  // The same text is rejected above when missing leaves are errors; with the flag set, the table
  // is returned with A alone in it.
  ASSERT_TRUE(read("A a.smv\n", true)) << t.take_err();
  EXPECT_EQ(file_of("A"), "a.smv");
  EXPECT_EQ(t.take_err(), "Warning: the mapping file misses component B\n");
}

TEST_F(MappingFileTest, LongLinesAreReadInPieces)
{
  // A line of more than 1024 characters is read as several lines: here the
  // second piece is a mapping of its own.
  const std::string line = "A " + std::string(1022, 'x').replace(0, 1, "a") + "B b.smv\n";
  // The component name and space take 2 characters and the file name 1022, so the first piece ends
  // at exactly 1024 and the next one starts at B. Replacing one x by a keeps the length.
  ASSERT_TRUE(read(line)) << t.take_err();
  EXPECT_EQ(file_of("A").size(), 1022u);
  EXPECT_EQ(file_of("B"), "b.smv");
}

}  // namespace
