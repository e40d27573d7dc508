// The model writer in the solver's format: timed names, instantiation at a
// step, and the sections of a written model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/write/parvendWrite.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/parser/parser.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

std::string name_at(const Model& m, node_ptr v, int step)
{
  char* s = Parvend_sprint_var_at_time(m.env, v, step);
  std::string r = s;
  free(s);
  return r;
}

TEST(ParvendWrite, TimedNames)
{
  Model m("MODULE main\nVAR x : integer; a : array 0..2 of boolean; x__AT3 : integer;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr a1 = NodeMgr_find_node(nodes, ARRAY, m.atom("a"), NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(1), nullptr));
  struct Case {
    node_ptr var;
    int step;
    const char* name;
  } cases[] = {
      {m.atom("x"), 3, "x__AT3"},           {m.atom("x"), PARVEND_UNTIMED_CURRENT, "x"},
      {m.atom("x"), PARVEND_UNTIMED_NEXT, "next(x)"}, {a1, 3, "\"a[1]__AT3\""},
      {a1, PARVEND_UNTIMED_CURRENT, "\"a[1]\""},      {m.atom("x__AT3"), PARVEND_UNTIMED_CURRENT, "x"},
      {m.atom("x__AT3"), 0, "x__AT3__AT0"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_at(m, c.var, c.step), c.name) << m.print(c.var) << " @" << c.step;
  // Instantiation: next() moves one step on; numbers stay.
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "next(x) = x + 1");
  EXPECT_EQ(m.print(Parvend_instantiate_expr_at_time(m.st(), e, 4)), "x__AT5 = x__AT4 + 1");
}

TEST(ParvendWrite, ModelSections)
{
  Model m("MODULE main\nVAR a : boolean; b : boolean; x : integer; y : integer;\nIVAR i : integer;\n"
          "DEFINE d := x + 1;\nINIT x = 0\nINVAR a & b\nTRANS next(x) = y + i\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  Trux_init_trux_encoding(m.env);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  char path[] = "/tmp/zelk_parvend_write_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  ASSERT_EQ(Parvend_write_model_flat(m.env, fh, path), 0) << m.take_err();
  FILE* f = fopen(path, "r");
  const std::string text = Model::drain(f);
  fclose(f);
  unlink(path);
  auto at = [&](const std::string& s) { return text.find(s); };
  const std::vector<std::string> in_order = {
      "# VARs at step 0\n", "VAR a__AT0 : boolean\n", "VAR x__AT0 : integer\n", "# VARs at step 1\n", "VAR y__AT1 : integer\n",
      "VAR i__AT0 : integer\n", "# DEFINEs at step 0\n", "DEFINE d__AT0 : integer := ((x__AT0 + 1))\n",
      "# DEFINEs at step 1\n", "\n# INITIAL CONDITION\nFORMULA (x__AT0 = 0)\n", "\n# INVARIANT at step 0\n",
      "FORMULA a__AT0\nFORMULA b__AT0\n", "\n# INVARIANT at step 1\nFORMULA a__AT1\nFORMULA b__AT1\n",
      "\n# TRANS at step 0-1\nFORMULA (x__AT1 = (y__AT0 + i__AT0))\n"};
  size_t last = 0;
  for (const std::string& s : in_order) {
    const size_t p = at(s);
    ASSERT_NE(p, std::string::npos) << "missing: " << s << "\n" << text;
    EXPECT_GE(p, last) << "out of order: " << s << "\n" << text;
    last = p;
  }
  EXPECT_EQ(at("VAR i__AT1"), std::string::npos) << "inputs only up to k - 2";
  EXPECT_EQ(Parvend_write_model_flat(m.env, fh, "/nonexistent/dir/model.txt"), 1);
  EXPECT_NE(m.take_err().find("Unable to open file \"/nonexistent/dir/model.txt\"."), std::string::npos);
  Trux_quit_encodings(m.env);
}

// Enumerations are written through their encoding bits: the bits are the
// declared variables and an equality of two enumerations becomes a formula
// over them; a model without defines still ends each defines section with
// an empty line.
TEST(ParvendWrite, EnumerationsBecomeTheirEncodingBits)
{
  Model m("MODULE main\nVAR e : {r, g, b}; f : {r, g, b};\nINVAR e = f\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  Trux_init_trux_encoding(m.env);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  char path[] = "/tmp/zelk_parvend_enum_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  ASSERT_EQ(Parvend_write_model_flat(m.env, fh, path), 0) << m.take_err();
  FILE* f = fopen(path, "r");
  const std::string text = Model::drain(f);
  fclose(f);
  unlink(path);
  EXPECT_EQ(text.find("VAR e__AT0 "), std::string::npos) << text;
  EXPECT_EQ(text.find(" = "), std::string::npos) << "the equality is booleanised:\n" << text;
  EXPECT_EQ(text.find("DEFINE"), std::string::npos) << text;
  // The bits: boolean declarations at steps 0 and 1, each group under a
  // header of its own, and every name in the invariant is one of them.
  const size_t inv = text.find("\n# INVARIANT at step 0\n");
  ASSERT_NE(inv, std::string::npos) << text;
  std::set<std::string> declared;
  for (size_t p = text.find("VAR "); p != std::string::npos && p < inv; p = text.find("VAR ", p + 1)) {
    const size_t colon = text.find(" : ", p);
    EXPECT_EQ(text.substr(colon, 11), " : boolean\n") << text;
    declared.insert(text.substr(p + 4, colon - p - 4));
  }
  EXPECT_GE(declared.size(), 4u) << text;
  const std::string inv0 = text.substr(inv, text.find("\n# INVARIANT at step 1") - inv);
  ASSERT_NE(inv0.find("FORMULA "), std::string::npos) << text;
  size_t names = 0;
  for (const std::string& d : declared) {
    if (d.find("__AT0") != std::string::npos && inv0.find(d) != std::string::npos) ++names;
  }
  EXPECT_GE(names, 2u) << text;
  // State declarations, then the empty lines of the input, second-array and
  // two defines sections, then the initial condition.
  EXPECT_NE(text.find(" : boolean\n\n# VARs at step 0\n\n# VARs at step 0\n# VARs at step 1\n\n\n\n\n# INITIAL CONDITION\n"),
            std::string::npos)
      << text;
  Trux_quit_encodings(m.env);
}

}  // namespace
