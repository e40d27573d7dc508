// Anonymizers: consistent renaming, mapping back, the map file written and
// read back, merge conflicts, and the symbol-table naming scheme.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../pkg_test_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/compile/symb_table/NodeAnonymizerST.h"
#include "tarvo/core/node/anonymizers/PrinterNonAmbiguousDot.h"
#include "tarvo/core/utils/ustring.h"

namespace {

class AnonymizerTest : public ::testing::Test {
 protected:
  node_ptr a(const char* name) const { return t_.atom(name); }
  node_ptr dot(node_ptr l, node_ptr r) const { return t_.find(DOT, l, r); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t_.find(type, l, r); }

  static std::string map_text(NodeAnonymizerBase_ptr anon)
  {
    FILE* f = tmpfile();
    NodeAnonymizerBase_print_map(anon, f);
    rewind(f);
    std::string text;
    int c;
    while ((c = fgetc(f)) != EOF) text += (char)c;
    fclose(f);
    return text;
  }

  static int read_text(NodeAnonymizerBase_ptr anon, const std::string& text)
  {
    FILE* f = tmpfile();
    fputs(text.c_str(), f);
    rewind(f);
    int res = NodeAnonymizerBase_read_map_from_stream(anon, f);
    fclose(f);
    return res;
  }

  PkgTestEnv t_;
};

TEST_F(AnonymizerTest, AtomAnonymizerRenamesPlainNamesConsistently)
{
  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 16));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("a")), a("x1"));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("b")), a("x2"));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("a")), a("x1"));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, dot(a("a"), a("c"))), dot(a("x1"), a("x3")));

  // A private copy of a name shares the entry of the shared one.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(t_.env, ENV_STRING_MGR);
  node_ptr priv = NodeMgr_new_node(t_.nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings, "b")), nullptr);
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, priv), a("x2"));
  NodeMgr_free_node(t_.nodes(), priv);

  // Constants are leaves and stay; NULL stays NULL.
  node_ptr tru = op(TRUEEXP, nullptr);
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, tru), tru);
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, t_.num(7)), t_.num(7));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, nullptr), nullptr);

  node_ptr e = op(AND, op(EQUAL, a("a"), t_.num(3)), op(NOT, a("d")));
  node_ptr m = NodeAnonymizerBase_map_expr(anon, e);
  EXPECT_EQ(m, op(AND, op(EQUAL, a("x1"), t_.num(3)), op(NOT, a("x4"))));
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, m), e);
  EXPECT_EQ(NodeAnonymizerBase_get_map_size(anon), 4u);
  EXPECT_TRUE(NodeAnonymizerBase_is_id_original(anon, a("d")));
  EXPECT_TRUE(NodeAnonymizerBase_is_id_anonymous(anon, a("x4")));
  EXPECT_FALSE(NodeAnonymizerBase_is_id_anonymous(anon, a("d")));
  NodeAnonymizerBase_destroy(anon);
}

TEST_F(AnonymizerTest, DotAnonymizerRenamesWholeDottedNamesWithPrefix)
{
  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t_.env, "v", 16));
  EXPECT_TRUE(NodeAnonymizerBase_is_map_empty(anon));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, dot(a("a"), a("c"))), a("v1"));
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("a")), a("v2"));
  NodeAnonymizerBase_map(anon, a("q"), "p_");
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("q")), a("p_3"));
  // Not an anonymous name: becomes NULL when mapped back.
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, op(NOT, a("zz"))), op(NOT, nullptr));
  NodeAnonymizerBase_destroy(anon);
}

TEST_F(AnonymizerTest, MapFileRoundTrip)
{
  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t_.env, nullptr, 16));
  std::vector<node_ptr> ids = {a("a"), dot(a("a"), a("b")), dot(dot(a("a"), a("b")), a("c")),
                               dot(a("a"), dot(a("b"), a("c"))), dot(nullptr, a("a"))};
  for (node_ptr id : ids) NodeAnonymizerBase_map(anon, id, "");
  EXPECT_EQ(map_text(anon),
            "ORIGINAL ID : ANONYMOUS ID\n"
            "a:x1\n.a,b:x2\n..a,b,c:x3\n.a.b,c:x4\n.,a:x5\n");

  auto fresh = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t_.env, nullptr, 16));
  ASSERT_EQ(read_text(fresh, map_text(anon)), 0);
  EXPECT_EQ(NodeAnonymizerBase_get_map_size(fresh), ids.size());
  for (node_ptr id : ids) {
    EXPECT_EQ(NodeAnonymizerBase_map_expr(fresh, id), NodeAnonymizerBase_map_expr(anon, id));
  }
  // Reading its own map back agrees with every pair and adds nothing.
  EXPECT_EQ(read_text(anon, map_text(anon)), 0);
  EXPECT_EQ(NodeAnonymizerBase_get_map_size(anon), ids.size());

  // New names skip anonymous names already taken from a file.
  auto other = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 16));
  ASSERT_EQ(read_text(other, "h\nq:x1\n"), 0);
  EXPECT_EQ(NodeAnonymizerBase_map_expr(other, a("a")), a("x2"));

  auto empty = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 4));
  FILE* f = tmpfile();
  EXPECT_EQ(NodeAnonymizerBase_print_map(empty, f), 0) << "an empty map reports 0";
  EXPECT_EQ(ftell(f), 27L) << "but still has its header line";
  fclose(f);
  NodeAnonymizerBase_destroy(empty);
  NodeAnonymizerBase_destroy(anon);
  NodeAnonymizerBase_destroy(fresh);
  NodeAnonymizerBase_destroy(other);
}

TEST_F(AnonymizerTest, MapPrinterRejectsNonIdentifierTypesOfItsRange)
{
  MasterPrinter_ptr printer = MasterPrinter_create(t_.env);
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer),
                                   NODE_WALKER(PrinterNonAmbiguousDot_create(t_.env)));
  char* text = sprint_node(printer, dot(t_.num(3), a("b")));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, ".3,b");
  free(text);
  EXPECT_TRUE(t_.fails([&] { sprint_node(printer, op(IMPLIES, a("a"), a("b"))); }));
  EXPECT_NE(t_.take_err().find("printer_anon_map_entry_print_node: not supported type = 169"),
            std::string::npos);
  MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer));
}

TEST_F(AnonymizerTest, ReadMapFileCases)
{
  struct Case {
    const char* text;
    int result;
    unsigned size;  // pairs in the anonymizer afterwards (it starts with a:x1)
  };
  const Case cases[] = {
      {"", 0, 1},                                  // no line at all: empty map
      {"ORIGINAL ID : ANONYMOUS ID\n", 0, 1},     // header only
      {"anything\nb:y1\r\n.m,n:y2\n", 0, 3},      // CR LF like LF; dotted names
      {"h\nb::y1\n", 0, 2},                        // runs of colons are one separator
      {"h\na:x1\n", 0, 1},                         // agrees with the existing pair
      {"h\nb\n", 1, 1},                            // no second field
      {"h\nb:y1:z\n", 1, 1},                       // a third field
      {"h\nb:y1\n,:y2\n", 1, 1},                   // NULL identifier: nothing merged
      {"h\nb:x1\n", 1, 1},                         // x1 already names a
      {"h\nb:y1\na:y2\nc:y3\n", 1, 2},            // a is x1: b stays merged, c is not
      {"h\nb:y1\nc:y1\n", 1, 2},                   // file maps two names to one: b stays
      {"h\nb:y1\nb:y2\nc:y3\n", 1, 2},            // one name mapped twice: b:y1 stays
  };
  for (const Case& c : cases) {
    auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 16));
    NodeAnonymizerBase_map(anon, a("a"), "");
    EXPECT_EQ(read_text(anon, c.text), c.result) << c.text;
    EXPECT_EQ(NodeAnonymizerBase_get_map_size(anon), c.size) << c.text;
    NodeAnonymizerBase_destroy(anon);
  }
  // A line that does not fit the 1000-byte line buffer is refused rather
  // than read as truncated names; a long header is still skipped.
  auto longer = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 16));
  EXPECT_EQ(read_text(longer, "h\nb:" + std::string(1200, 'y') + "\n"), 1);
  // Cut at the buffer, this line of three fields would read as the two
  // pairs b:yyy... and c:z.
  std::string three_fields = "h\nb:" + std::string(997, 'y');
  three_fields += "c:z\n";
  EXPECT_EQ(read_text(longer, three_fields), 1);
  EXPECT_EQ(NodeAnonymizerBase_get_map_size(longer), 0u);
  std::string long_header(1500, 'h');  // (appended: g++ 12 warns of + on the temporary)
  long_header += "\nb:y1\n";
  EXPECT_EQ(read_text(longer, long_header), 0);
  EXPECT_EQ(NodeAnonymizerBase_get_map_size(longer), 1u);
  NodeAnonymizerBase_destroy(longer);

  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t_.env, nullptr, 16));
  ASSERT_EQ(read_text(anon, "h\n.m,n:y2\r\n"), 0);
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, a("y2")), dot(a("m"), a("n")));
  // A name that ends the field empty is the empty name.
  ASSERT_EQ(read_text(anon, "h\n.m,:y3\n"), 0);
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, a("y3")), dot(a("m"), a("")));
  NodeAnonymizerBase_destroy(anon);
}

TEST_F(AnonymizerTest, MapBackSeesPairsAddedAfterEarlierCalls)
{
  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerAtom_create(t_.env, nullptr, 16));
  node_ptr e = op(AND, a("y1"), a("y2"));
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, e), op(AND, nullptr, nullptr));
  ASSERT_EQ(read_text(anon, "h\nb:y1\n"), 0);
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, e), op(AND, a("b"), nullptr));
  NodeAnonymizerBase_force_map(anon, a("c"), a("y2"));
  EXPECT_EQ(NodeAnonymizerBase_map_back(anon, e), op(AND, a("b"), a("c")));
  NodeAnonymizerBase_destroy(anon);
}

TEST_F(AnonymizerTest, SymbolTableAnonymizerNamesByCategoryAndType)
{
  SymbTable_ptr st = SymbTable_create(t_.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  auto top = [&](const char* n) { return dot(nullptr, a(n)); };
  SymbLayer_declare_state_var(layer, top("a"), SymbType_create(t_.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_state_var(layer, top("w"), SymbType_create(t_.env, SYMB_TYPE_UNSIGNED_WORD, t_.num(8)));
  SymbLayer_declare_state_var(layer, top("p"), SymbType_create(t_.env, SYMB_TYPE_INTARRAY, nullptr));
  SymbLayer_declare_state_var(layer, top("q"), SymbType_create(t_.env, SYMB_TYPE_INTARRAY, nullptr));
  SymbLayer_declare_state_var(layer, top("n"), SymbType_create(t_.env, SYMB_TYPE_INTEGER, nullptr));
  SymbLayer_declare_state_var(layer, dot(top("m"), a("e")), SymbType_create(t_.env, SYMB_TYPE_ENUM, nullptr));
  SymbLayer_declare_state_var(layer, top("z"), SymbType_create(t_.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_constant(layer, a("red"));

  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerST_create(t_.env, nullptr, 16, st));
  const std::pair<node_ptr, const char*> cases[] = {
      {a("a"), "sb_0"},   {a("w"), "sw8_0"}, {a("p"), "sia_0"}, {a("q"), "sia_1"},
      {a("n"), "si_0"},   {dot(a("m"), a("e")), "ss_0"},        {a("red"), "c_0"},
      {a("a"), "sb_0"},   {top("a"), "sb_0"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, id), a(name)) << name;
  // Undeclared names keep their names and are not recorded.
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("undeclared")), a("undeclared"));
  EXPECT_FALSE(NodeAnonymizerBase_is_id_original(anon, a("undeclared")));
  // A requested prefix uses the counter rule.
  NodeAnonymizerBase_map(anon, a("z"), "v");
  EXPECT_EQ(NodeAnonymizerBase_map_expr(anon, a("z")), a("v1"));

  std::string text = map_text(anon);
  EXPECT_EQ(text.substr(0, text.find('\n', 27) + 1), "ORIGINAL ID : ANONYMOUS ID\n.,a:sb_0\n");
  NodeAnonymizerBase_destroy(anon);
  SymbTable_destroy(st);
}

}  // namespace
