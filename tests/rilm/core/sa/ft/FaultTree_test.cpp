/*
 * Exercises the fault tree library end to end: child lists, node construction, comparison and
 * sorting, layout points, latent expansion, and the printer, XML and table exporters. The tests
 * build small trees bottom-up through one fixture, run a library call on them, then compare node
 * names, captured output or written files with literal expectations. Nodes are raw pointers that
 * the tests release with ft_free, normally once through the root. Calls expected to stop the
 * program run under EXPECT_EXIT in a child process, so the parent's trees stay usable and still
 * have to be freed.
 */
#include "rilm/core/sa/ft/FaultTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "rilm/rilm_test_util.h"
#include "tarvo/core/mc/model_env.h"

namespace {

// Members are constructed in declaration order, so m has to stay above env, which copies its
// environment pointer from it.
struct FtTest : ::testing::Test {
  ModelEnv m{"MODULE main\nVAR x : boolean;\n"};
  TarvoEnv_ptr env = m.env;
  TempDir tmp;

  // The description falls back to the name, which matters for comparisons: ft_cmp ignores names,
  // so it is the description that tells two such leaves apart.
  FaultTree_ptr leaf(const char* name, const char* desc = nullptr)
  {
    return ft_make_leaf(env, name, desc != nullptr ? desc : name, name, "TRUE");
  }
  // Builds a gate whose inputs keep the order of the vector. The description defaults to an empty
  // string, not to the name as in leaf().
  FaultTree_ptr gate(int type, const char* name, std::vector<FaultTree_ptr> children, const char* desc = "")
  {
    FaultTreeList_ptr l = ft_list_init();
    // Despite its name, ft_list_cons appends at the end, so the first child passed in stays at
    // index 0.
    for (FaultTree_ptr c : children) ft_list_cons(c, l);
    switch (type) {
      case FT_TYPE_AND: return ft_make_and(env, name, desc, l);
      case FT_TYPE_PAND: return ft_make_pand(env, name, desc, l);
      case FT_TYPE_OR: return ft_make_or(env, name, desc, l);
      // FT_TYPE_NULL has no case of its own and lands here, as would an unknown type code. A gate
      // with an invalid code therefore has to be made through ft_set_type.
      default: return ft_make_ng(env, name, desc, l);
    }
  }
  std::vector<std::string> names(FaultTreeList_ptr l)
  {
    std::vector<std::string> r;
    for (int i = 0; i < ft_list_get_size(l); ++i) r.push_back(ft_get_name(ft_list_get(l, i)));
    return r;
  }
  std::vector<std::string> child_names(FaultTree_ptr g) { return names(ft_get_children(g)); }
};

// Twenty entries fill the first block, so node 20 opens a second one. Indexing, searching and
// concatenation then have to work across that boundary.
TEST_F(FtTest, ChildListBlocksAndSearch)
{
  FaultTreeList_ptr l = ft_list_init();
  EXPECT_EQ(0, ft_list_get_size(l));
  EXPECT_TRUE(ft_list_is_empty(l));
  // The probe is a separate node with the same content as nodes[21]. Finding it later at index 21
  // shows that the search compares content, not pointers.
  FaultTree_ptr probe = leaf("e21");
  EXPECT_EQ(-1, ft_list_find(l, probe));
  std::vector<FaultTree_ptr> nodes;
  // The name comes from a temporary string that dies at the end of the statement, so the node has
  // to hold its own copy of it.
  for (int i = 0; i < 25; ++i) nodes.push_back(leaf(("e" + std::to_string(i)).c_str()));
  for (int i = 0; i < 20; ++i) ft_list_cons(nodes[i], l);
  EXPECT_EQ(20, ft_list_get_size(l));
  ft_list_cons(nodes[20], l);
  EXPECT_EQ(21, ft_list_get_size(l));
  EXPECT_EQ(nodes[20], ft_list_get(l, 20));
  ft_list_cons(nodes[21], l);
  EXPECT_EQ(21, ft_list_find(l, probe));  // second slot of the second block
  FaultTreeList_ptr other = ft_list_init();
  // The first list is the source and the second the destination: the 22 entries of l are appended
  // to the empty list other, and the new size comes back.
  EXPECT_EQ(22, ft_list_concat(l, other));
  EXPECT_EQ(names(l), names(other));
  // Freeing a list leaves its nodes alive. That is why both lists can hold the same nodes, which
  // are then released one by one.
  ft_list_free(l);
  ft_list_free(other);
  for (FaultTree_ptr n : nodes) ft_free(&n);
  ft_free(&probe);
}

// Contrasts a blank node from ft_init (type 0, page 0, a point array) with a finished leaf (page
// 1, no points), then covers the latent, true and false predicates.
TEST_F(FtTest, ConstructorsAndPredicates)
{
  FaultTree_ptr t = ft_init(env);
  EXPECT_EQ(0u, ft_get_type(t));
  EXPECT_EQ(0, ft_get_page(t));
  EXPECT_EQ(-1.0, ft_get_prob(t));
  EXPECT_NE(nullptr, ft_get_points(t));
  // A blank node is no tree yet: freeing it is an impossible case.
  EXPECT_EXIT(ft_free(&t), ::testing::ExitedWithCode(4), ":ft_free: reached invalid code");
  // ft_free rejects type 0, so the blank node needs a valid type before it can be released.
  // Freeing also sets the caller's pointer to null.
  ft_set_type(t, FT_TYPE_BASIC);
  ft_free(&t);
  EXPECT_EQ(nullptr, t);

  FaultTree_ptr e = leaf("E1");
  EXPECT_EQ(1, ft_get_page(e));
  EXPECT_EQ(nullptr, ft_get_points(e));
  EXPECT_FALSE(ft_is_latent(e));
  // The sign of the latent probability is the flag: 0.0 already counts as latent, while -1.0 means
  // not latent.
  ft_set_latent_prob(e, 0.0);
  EXPECT_TRUE(ft_is_latent(e));
  ft_set_latent_prob(e, -1.0);
  EXPECT_FALSE(ft_is_latent(e));
  std::string longname(2000, 'n');
  ft_set_name(e, longname.c_str());
  // Names longer than 1023 characters are cut without an error, so 2000 characters come back as
  // 1023.
  EXPECT_EQ(1023u, std::string(ft_get_name(e)).size());
  ft_free(&e);

  FaultTree_ptr yes = gate(FT_TYPE_NULL, "g", {ft_make_true_leaf(env)});
  EXPECT_TRUE(ft_is_true(yes));
  EXPECT_FALSE(ft_is_false(yes));
  // A NULL gate counts as true only when the TRUE leaf is its sole input. A second input makes the
  // answer false, even though the first one is still TRUE.
  FaultTree_ptr two = gate(FT_TYPE_NULL, "h", {ft_make_true_leaf(env), leaf("x")});
  EXPECT_FALSE(ft_is_true(two));
  FaultTree_ptr no = gate(FT_TYPE_NULL, "f", {ft_make_false_leaf(env)});
  EXPECT_TRUE(ft_is_false(no));
  EXPECT_TRUE(ft_is_terminal(ft_list_get(ft_get_children(no), 0)));
  ft_free(&yes);
  ft_free(&two);
  ft_free(&no);
}

TEST_F(FtTest, LeavesOnePerNameAndSearchInPreorder)
{
  FaultTree_ptr a1 = leaf("A", "first");
  // Same name as a1 but a different node. The leaf list keeps the first one met, so a1 and B make
  // two entries, and the caller frees that list.
  FaultTree_ptr a2 = leaf("A", "second");
  FaultTree_ptr t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "g1", {a1, leaf("B")}), gate(FT_TYPE_AND, "A", {a2})});
  FaultTreeList_ptr leaves = ft_get_leaves(t);
  ASSERT_EQ(2, ft_list_get_size(leaves));
  EXPECT_EQ(a1, ft_list_get(leaves, 0));
  ft_list_free(leaves);
  EXPECT_EQ(a1, ft_search_by_name(t, "A"));  // the leaf comes before the gate in pre-order
  EXPECT_EQ(nullptr, ft_search_by_name(t, "none"));
  EXPECT_EQ(nullptr, ft_search_by_name(nullptr, "A"));
  FaultTree_ptr single = leaf("only");
  leaves = ft_get_leaves(single);
  EXPECT_EQ(1, ft_list_get_size(leaves));
  ft_list_free(leaves);
  ft_free(&single);
  ft_free(&t);
}

// Checks the ordering that ft_cmp defines and then how ft_order applies it to a whole tree.
TEST_F(FtTest, CompareAndCanonicalOrder)
{
  FaultTree_ptr x = leaf("n1", "same");
  FaultTree_ptr y = leaf("n2", "same");
  EXPECT_EQ(0, ft_cmp(x, y));  // names are not compared
  FaultTree_ptr and_g = gate(FT_TYPE_AND, "a", {});
  FaultTree_ptr pand_g = gate(FT_TYPE_PAND, "p", {});
  FaultTree_ptr or_g = gate(FT_TYPE_OR, "o", {});
  FaultTree_ptr null_g = gate(FT_TYPE_NULL, "n", {});
  // The gates have no inputs, so the type decides: basic event, AND, PAND, OR, NULL.
  std::vector<FaultTree_ptr> order{x, and_g, pand_g, or_g, null_g};
  for (size_t i = 0; i + 1 < order.size(); ++i) EXPECT_LT(ft_cmp(order[i], order[i + 1]), 0) << i;
  // The loop variable is a copy, so ft_free nulls only that copy. The pointers in the vector are
  // stale afterwards and must not be used.
  for (FaultTree_ptr n : order) ft_free(&n);
  ft_free(&y);

  // Children sorted under AND/OR; a PAND keeps its inputs' order while its
  // sub-gates are sorted.
  FaultTree_ptr pand = gate(FT_TYPE_PAND, "p", {leaf("z", "z"), leaf("a", "a"),
                                                gate(FT_TYPE_AND, "inner", {leaf("d", "d"), leaf("c", "c")})});
  // Expected result: the leaf m first, then the two AND gates, then the PAND. The AND gates have
  // equal types and empty descriptions, so their inputs decide, which puts small (k) before big
  // (q, r).
  FaultTree_ptr t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "big", {leaf("q", "q"), leaf("r", "r")}), pand,
                                             leaf("m", "m"), gate(FT_TYPE_AND, "small", {leaf("k", "k")})});
  // Sorting happens in place, so the pointer pand still refers to the node inside t and can be
  // inspected below.
  ft_order(t);
  EXPECT_EQ((std::vector<std::string>{"m", "small", "big", "p"}), child_names(t));
  EXPECT_EQ((std::vector<std::string>{"z", "a", "inner"}), child_names(pand));
  EXPECT_EQ((std::vector<std::string>{"c", "d"}), child_names(ft_search_by_name(t, "inner")));
  ft_free(&t);
}

// A type code outside 1 to 5 stops the program naming the function that
// met it.
TEST_F(FtTest, InvalidTypeCodeStopsNamingTheFunction)
{
  FaultTree_ptr bad = leaf("bad");
  // The leaf is made valid first and changed afterwards. It sits below top, so the calls on top
  // meet the bad code only while walking down.
  ft_set_type(bad, 7);
  FaultTree_ptr top = gate(FT_TYPE_OR, "top", {bad});
  FaultTree_ptr other = leaf("other");
  // Each row pairs a call with the function named in the message, which may be an inner one:
  // ft_get_leaves reports ft_get_leaves_lowlevel.
  const struct {
    const char* func;
    std::function<void()> call;
  } cases[] = {
      {"ft_type2string", [&] { ft_type2string(env, 7); }},
      {"ft_cmp", [&] { ft_cmp(bad, other); }},
      {"ft_order", [&] { ft_order(top); }},
      {"ft_get_leaves_lowlevel", [&] { ft_get_leaves(top); }},
      {"ft_free", [&] { ft_free(&top); }},
      // The printers name the type through ft_type2string.
      {"ft_type2string", [&] { ft_print_tree_preorder(top); }},
  };
  // Each call ends its own child process, so even the ft_free row leaves top intact here for the
  // rows after it.
  for (const auto& c : cases) {
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(4), std::string(":") + c.func + ": reached invalid code") << c.func;
  }
  // The valid type has to be restored first, since ft_free would otherwise stop the test program
  // itself on code 7.
  ft_set_type(bad, FT_TYPE_BASIC);
  ft_free(&top);
  ft_free(&other);
}

TEST_F(FtTest, PreorderPrinterWithLevelLines)
{
  FaultTree_ptr t = gate(FT_TYPE_OR, "top", {leaf("E1")}, "d");
  // Discards earlier output so that the comparison below sees only the printed tree. Each level
  // indents its marker by two more spaces, from three at level 1 to five at level 2.
  m.take_out();
  ft_print_tree_preorder(t);
  EXPECT_EQ(m.take_out(),
            "Printing tree...\n"
            "   >>> Level 1\n"
            "Node:\n  name:        top\n  description: d\n  type         OR\n\n"
            "     >>> Level 2\n"
            "Node:\n  name:        E1\n  description: E1\n  type         BASIC\n\n"
            "...done!\n\n");
  ft_free(&t);
}

// Covers the coordinates kept on nodes: adding, deleting, proximity and finding a node by
// position.
TEST_F(FtTest, LayoutPoints)
{
  FaultTree_ptr n = ft_init(env);
  ft_add_point_coordarr(n, FtPoint{10, 10});
  ft_add_point_coordarr(n, FtPoint{10, 10});
  ft_add_point_coordarr(n, FtPoint{40, 40});
  EXPECT_TRUE(ft_search_point_leaf(n, FtPoint{40, 40}));
  // An offset of 4 in x and 14 in y counts as near, whereas 8 in x and 1 in y does not. Identical
  // points are not neighbours.
  EXPECT_TRUE(check_neighbour(FtPoint{14, 24}, FtPoint{10, 10}));
  EXPECT_FALSE(check_neighbour(FtPoint{18, 11}, FtPoint{10, 10}));
  EXPECT_FALSE(check_neighbour(FtPoint{10, 10}, FtPoint{10, 10}));
  // One delete is enough although {10, 10} was added twice: {40, 40} moves to index 0, and a
  // second delete finds nothing and returns null.
  EXPECT_EQ(n, ft_delete_point_coordarr(n, FtPoint{10, 10}));
  EXPECT_EQ(40, ft_get_points(n)[0].x);
  EXPECT_EQ(nullptr, ft_delete_point_coordarr(n, FtPoint{10, 10}));
  // A page-0 node hides its children from the point search.
  FaultTree_ptr child = ft_init(env);
  ft_add_point_coordarr(child, FtPoint{100, 100});
  FaultTreeList_ptr l = ft_list_init();
  ft_list_cons(child, l);
  ft_set_children(n, l);
  // Nodes from ft_init have type 0, which ft_free refuses, so both need a real type before the end
  // of the test.
  ft_set_type(n, FT_TYPE_OR);
  ft_set_type(child, FT_TYPE_BASIC);
  EXPECT_EQ(nullptr, ft_search_by_point(n, FtPoint{100, 105}));
  ft_set_page(n, 1);
  EXPECT_EQ(child, ft_search_by_point(n, FtPoint{100, 105}));
  // The child is unlinked from n but not freed, and the result is null even though the removal
  // worked. The test therefore frees child itself.
  EXPECT_EQ(nullptr, ft_delete(nullptr, n, FtPoint{100, 105}));
  EXPECT_EQ(0, ft_list_get_size(ft_get_children(n)));
  ft_free(&child);
  ft_free(&n);
}

// Covers ft_mk_latent, which builds a new tree where an AND gate with latent inputs becomes an OR
// over cases. Source and result are freed separately.
TEST_F(FtTest, LatentExpansion)
{
  auto latent = [&](const char* name) {
    FaultTree_ptr e = leaf(name);
    ft_set_latent_prob(e, 0.5);
    return e;
  };
  // One latent and one plain input: a latent case and the non-latent case.
  FaultTree_ptr t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "G", {latent("A"), leaf("B")}, "d")});
  FaultTree_ptr x = ft_mk_latent(env, t);
  FaultTree_ptr g = ft_list_get(ft_get_children(x), 0);
  EXPECT_EQ(FT_TYPE_OR, (int)ft_get_type(g));
  // The digits follow the inputs in order, with 1 marking the one taken as latent. B is not
  // latent, so only 10 appears, followed by the case in which no input is latent.
  EXPECT_EQ((std::vector<std::string>{"G LATENT case 10", "G NON-LATENT case"}), child_names(g));
  FaultTree_ptr c0 = ft_list_get(ft_get_children(g), 0);
  // In a latent case the chosen event gets an L after its name and LATENT after its description,
  // and it stays flagged as latent. B is carried over under its own name.
  EXPECT_EQ((std::vector<std::string>{"AL", "B"}), child_names(c0));
  EXPECT_STREQ("A LATENT", ft_get_desc(ft_list_get(ft_get_children(c0), 0)));
  EXPECT_TRUE(ft_is_latent(ft_list_get(ft_get_children(c0), 0)));
  FaultTree_ptr c1 = ft_list_get(ft_get_children(g), 1);
  EXPECT_FALSE(ft_is_latent(ft_list_get(ft_get_children(c1), 0)));
  // The given tree keeps its latent flags.
  EXPECT_TRUE(ft_is_latent(ft_list_get(ft_get_children(ft_list_get(ft_get_children(t), 0)), 0)));
  ft_free(&x);
  ft_free(&t);

  // Two latent inputs give 10 and 01 but no 11.
  t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "G", {latent("A"), latent("B")})});
  x = ft_mk_latent(env, t);
  EXPECT_EQ((std::vector<std::string>{"G LATENT case 10", "G LATENT case 01", "G NON-LATENT case"}),
            child_names(ft_list_get(ft_get_children(x), 0)));
  ft_free(&x);
  ft_free(&t);

  // With a single input, pattern 1 would mark the whole gate latent. It is left out, so only the
  // non-latent case remains.
  t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "G", {latent("A")})});
  x = ft_mk_latent(env, t);
  EXPECT_EQ((std::vector<std::string>{"G NON-LATENT case"}), child_names(ft_list_get(ft_get_children(x), 0)));
  ft_free(&x);
  ft_free(&t);

  // Without latent inputs an AND gate is copied, latent events below a
  // NULL gate included; copies have page 0.
  FaultTree_ptr inner = gate(FT_TYPE_NULL, "N", {latent("C")});
  // A page other than 0 makes the reset visible: the copy reads 0, not 2.
  ft_set_page(inner, 2);
  t = gate(FT_TYPE_OR, "top", {gate(FT_TYPE_AND, "G", {inner, leaf("D")})});
  x = ft_mk_latent(env, t);
  FaultTree_ptr copied = ft_search_by_name(x, "N");
  EXPECT_EQ(0, ft_get_page(copied));
  EXPECT_TRUE(ft_is_latent(ft_list_get(ft_get_children(copied), 0)));
  ft_free(&x);
  ft_free(&t);

  // A NULL-gate input of a case is copied with its events not latent and
  // shows its own flag; the enumeration gives every probability back.
  FaultTree_ptr a = latent("A");
  t = gate(FT_TYPE_NULL, "top", {gate(FT_TYPE_AND, "G", {a, gate(FT_TYPE_NULL, "N", {latent("C")})})});
  x = ft_mk_latent(env, t);
  EXPECT_FALSE(ft_is_latent(ft_search_by_name(x, "C")));
  ft_free(&x);
  // Here the AND gate itself is the root, so the returned node is already the OR over the cases,
  // with no gate above it.
  x = ft_mk_latent(env, ft_list_get(ft_get_children(t), 0));
  EXPECT_EQ((std::vector<std::string>{"G LATENT case 10", "G NON-LATENT case"}), child_names(x));
  FaultTree_ptr n_copy = ft_list_get(ft_get_children(ft_list_get(ft_get_children(x), 0)), 1);
  EXPECT_STREQ("N", ft_get_name(n_copy));
  EXPECT_FALSE(ft_is_latent(ft_list_get(ft_get_children(n_copy), 0)));
  EXPECT_EQ(0.5, ft_get_latent_prob(a));
  ft_free(&x);
  ft_free(&t);

  // Node kinds the expansion does not take stop it, naming the step.
  FaultTree_ptr e = leaf("E");
  EXPECT_EXIT(ft_mk_latent(env, e), ::testing::ExitedWithCode(4), ":ft_mk_latent: reached invalid code");
  // The latent input A makes the gate go through case building, where the PAND input is refused.
  // The message therefore names ft_mk_latent_aux, not the entry function.
  t = gate(FT_TYPE_AND, "G", {latent("A"), gate(FT_TYPE_PAND, "P", {leaf("B")})});
  EXPECT_EXIT(ft_mk_latent(env, t), ::testing::ExitedWithCode(4), ":ft_mk_latent_aux: reached invalid code");
  ft_set_type(e, 9);
  EXPECT_EXIT(ft_copy(env, e), ::testing::ExitedWithCode(4), ":ft_copy: reached invalid code");
  EXPECT_EXIT(make_leaves_not_latent(&e), ::testing::ExitedWithCode(4), ":make_leaves_not_latent: reached invalid code");
  ft_set_type(e, FT_TYPE_BASIC);
  ft_free(&e);
  ft_free(&t);
}

// Covers both ways of naming the output file, attribute escaping, and the attributes added when
// the third argument is 1. The documents are also checked against the schema.
TEST_F(FtTest, XmlDocumentValidatesAndEscapes)
{
  const std::string schema = source_path("rilm/share/fault_tree.xsd");
  FaultTree_ptr e = leaf("E1", "tab\there \"q\" & <x>\nline");
  // With no explicit file name, the prefix gets ft.xml appended, which gives one_ft.xml. Tab and
  // newline are written as character references because an XML parser would otherwise normalise
  // them to spaces in an attribute.
  ASSERT_EQ(0, fault_tree2xml(tmp.path("one_").c_str(), e, 0, nullptr));
  EXPECT_EQ("<fault-tree>\n    <event name=\"E1\" description=\"tab&#9;here &quot;q&quot; &amp; &lt;x&gt;&#10;line\"/>\n"
            "</fault-tree>\n",
            read_file(tmp.path("one_ft.xml")));
  EXPECT_EQ("", xsd_errors(tmp.path("one_ft.xml"), schema));
  ft_free(&e);

  FaultTree_ptr a = leaf("E2", "a");
  ft_set_prob(a, 0.0015);
  FaultTree_ptr t = gate(FT_TYPE_OR, "G1", {gate(FT_TYPE_AND, "G2", {a, leaf("E3")}), leaf("E4")}, "top");
  ft_set_page(t, 2);
  // An explicit file name is used as it stands. The third argument turns on probabilities, where
  // 0.0015 prints as 1.50e-03 and an unset one as NA, and the page flag, which page 2 turns On.
  ASSERT_EQ(0, fault_tree2xml(nullptr, t, 1, tmp.path("tree.xml").c_str()));
  EXPECT_EQ("<fault-tree>\n"
            "    <gate type=\"OR\" name=\"G1\" description=\"top\" probability=\"NA\" page=\"On\">\n"
            "      <gate type=\"AND\" name=\"G2\" description=\"\" probability=\"NA\" page=\"Off\">\n"
            "        <event name=\"E2\" description=\"a\" probability=\"1.50e-03\"/>\n"
            "        <event name=\"E3\" description=\"E3\" probability=\"NA\"/>\n"
            "      </gate>\n"
            "      <event name=\"E4\" description=\"E4\" probability=\"NA\"/>\n"
            "    </gate>\n"
            "</fault-tree>\n",
            read_file(tmp.path("tree.xml")));
  EXPECT_EQ("", xsd_errors(tmp.path("tree.xml"), schema));
  m.take_err();
  // A file that cannot be opened gives -1 and a message on the error stream; the program goes on.
  EXPECT_EQ(-1, fault_tree2xml(nullptr, t, 0, "/nonexistent/dir/x.xml"));
  EXPECT_EQ("Error: file /nonexistent/dir/x.xml cannot be written: No such file or directory\n", m.take_err());
  ft_free(&t);
}

// Checks the two tab-separated tables, gates and events, first without and then with the
// probability columns. Rows end in a carriage return and a line feed.
TEST_F(FtTest, FtPlusTables)
{
  // A single basic event: header-only gates table, one event row.
  FaultTree_ptr e = leaf("E1", "one");
  fault_tree2FTPlus(env, nullptr, tmp.path("s_").c_str(), e, 0);
  std::string header = "Name\tType\tDescription";
  // Three leading columns, 18 input columns and the page flag make 22 columns in the short form.
  for (int i = 0; i < 18; ++i) header += "\tInput  " + std::to_string(i) + " Type and Name";
  header += "\tPage Flag";
  EXPECT_EQ(header + "\r\n", read_file(tmp.path("s_gates.txt")));
  EXPECT_EQ("Name\tSymbol Type\tDescription\r\nE1\tBasic\tone\r\n", read_file(tmp.path("s_events.txt")));
  ft_free(&e);

  // A gate shared by two parents is written once per reference.
  FaultTree_ptr shared = gate(FT_TYPE_OR, "S", {leaf("E2")});
  FaultTree_ptr t = gate(FT_TYPE_OR, "G1", {gate(FT_TYPE_AND, "A", {shared, leaf("E3")}),
                                           gate(FT_TYPE_AND, "B", {shared})});
  ft_set_prob(ft_search_by_name(t, "E3"), 0.0015);
  ft_set_prob(ft_search_by_name(t, "B"), 0.0015);
  fault_tree2FTPlus(env, nullptr, tmp.path("t_").c_str(), t, 1);
  std::string gates = read_file(tmp.path("t_gates.txt"));
  // Builds an expected gate row. Unused input columns are padded with tabs up to 18 so that the
  // trailing columns stay aligned.
  auto row = [](std::string label, std::string type, std::string desc, std::vector<std::string> in,
                std::string prob = "NA") {
    std::string r = label + "\t" + type + "\t\"" + desc + "\"";
    for (auto& i : in) r += "\t" + i;
    for (size_t k = in.size(); k < 18; ++k) r += "\t";
    return r + "\tOff\tOn\tTarvo-SA probability: " + prob + "\r\n";
  };
  std::string expected_header = header + "\tRetain Results\tNotes1\r\n";
  // Rows follow a depth-first walk, and the number after a name counts references to it: S is
  // S_000 under A and S_001 under B. These gates have empty descriptions, so their names are
  // written in the description column.
  EXPECT_EQ(expected_header + row("G1_000", "OR", "G1", {"G:A_000", "G:B_000"}) +
                row("A_000", "AND", "A", {"G:S_000", "E:E3"}) + row("S_000", "OR", "S", {"E:E2"}) +
                row("B_000", "AND", "B", {"G:S_001"}, "1.50e-03") + row("S_001", "OR", "S", {"E:E2"}),
            gates);
  // E2 gets one row although S is written twice. Probabilities use a decimal comma here, while the
  // notes in the gates table use a point.
  EXPECT_EQ("Name\tSymbol Type\tDescription\tFailure Model Type\tFailure Model Parameter 0\r\n"
            "E2\tBasic\tE2\tFixed\tNA\r\nE3\tBasic\tE3\tFixed\t1,50e-03\r\n",
            read_file(tmp.path("t_events.txt")));
  ft_free(&t);
}

// A table that cannot be opened is named on the output stream; the events
// table is still written after a gates table that could not be.
TEST_F(FtTest, FtPlusTableThatCannotBeOpened)
{
  FaultTree_ptr t = gate(FT_TYPE_AND, "G", {leaf("E1"), leaf("E2")});
  // A directory already at the output path makes opening it for writing fail, whatever the file
  // permissions of the user running the test.
  ASSERT_EQ(0, mkdir(tmp.path("a_gates.txt").c_str(), 0755));
  ASSERT_EQ(0, mkdir(tmp.path("b_events.txt").c_str(), 0755));
  m.take_out();
  fault_tree2FTPlus(env, nullptr, tmp.path("a_").c_str(), t, 0);
  EXPECT_EQ("Unable to open file \"" + tmp.path("a_gates.txt") + "\".\n", m.take_out());
  EXPECT_EQ("Name\tSymbol Type\tDescription\r\nE1\tBasic\tE1\r\nE2\tBasic\tE2\r\n", read_file(tmp.path("a_events.txt")));
  fault_tree2FTPlus(env, nullptr, tmp.path("b_").c_str(), t, 0);
  EXPECT_EQ("Unable to open file \"" + tmp.path("b_events.txt") + "\".\n", m.take_out());
  EXPECT_NE(std::string::npos, read_file(tmp.path("b_gates.txt")).find("G_000\tAND\t\"G\"\tE:E1\tE:E2"));
  rmdir(tmp.path("a_gates.txt").c_str());
  rmdir(tmp.path("b_events.txt").c_str());
  ft_free(&t);
}

// A path of 1024 characters or more stops the program with status 5.
TEST_F(FtTest, OverlongPathStops)
{
  FaultTree_ptr e = leaf("E1");
  const std::string prefix = "/tmp/" + std::string(1015, 'p');  // with "ft.xml": 1026 characters
  EXPECT_EXIT(fault_tree2xml(prefix.c_str(), e, 0, nullptr), ::testing::ExitedWithCode(5),
              ":fault_tree2xml: String buffer overflow");
  // The table names are longer than ft.xml: the 1020-character prefix with gates.txt gives 1029,
  // so the same prefix is too long here as well.
  EXPECT_EXIT(fault_tree2FTPlus(env, nullptr, prefix.c_str(), e, 0), ::testing::ExitedWithCode(5),
              ":fault_tree2FTPlus: String buffer overflow");
  ft_free(&e);
}

// A row has 18 input columns but carries at most 17 inputs when more follow, as the last column
// then links to a continuation row. The counts sit at the edges: 17 fits one row, 18 needs two and
// 35 (17 + 17 + 1) needs three.
TEST_F(FtTest, FtPlusContinuationRows)
{
  for (int count : {17, 18, 35}) {
    std::vector<FaultTree_ptr> kids;
    for (int i = 0; i < count; ++i) kids.push_back(leaf(("E" + std::to_string(i)).c_str()));
    FaultTree_ptr t = gate(FT_TYPE_OR, "G", kids, "d");
    fault_tree2FTPlus(env, nullptr, tmp.path("c_").c_str(), t, 0);
    std::string gates = read_file(tmp.path("c_gates.txt"));
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = gates.find("\r\n", p)) != std::string::npos; p = q + 2) lines.push_back(gates.substr(p, q - p));
    // Splits at tabs and keeps empty fields, the last one included, so a row with 21 tabs always
    // gives 22 columns.
    auto cols = [](const std::string& l) {
      std::vector<std::string> c;
      size_t p = 0, q;
      while ((q = l.find('\t', p)) != std::string::npos) {
        c.push_back(l.substr(p, q - p));
        p = q + 1;
      }
      c.push_back(l.substr(p));
      return c;
    };
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(22u, cols(lines[i]).size()) << count << " row " << i;
    if (count == 17) {
      ASSERT_EQ(2u, lines.size());
      // Column 20 is the last input column and column 21 the page flag. With 17 inputs the link
      // column stays empty.
      EXPECT_EQ("", cols(lines[1])[20]);
      EXPECT_EQ("Off", cols(lines[1])[21]);
    } else if (count == 18) {
      ASSERT_EQ(3u, lines.size());
      // The eighteenth event does not take the free column: E17 moves to the row of gate_0 as its
      // first input, in column 3.
      EXPECT_EQ("G:gate_0", cols(lines[1])[20]);
      EXPECT_EQ("gate_0", cols(lines[2])[0]);
      EXPECT_EQ("E:E17", cols(lines[2])[3]);
      EXPECT_EQ("On", cols(lines[2])[21]);
    } else {
      ASSERT_EQ(4u, lines.size());
      // The second row is itself a continuation and links on to gate_1. The numbers restart with
      // each export, since the run with 18 inputs had already used gate_0.
      EXPECT_EQ("G:gate_1", cols(lines[2])[20]);
      EXPECT_EQ("On", cols(lines[2])[21]);
      EXPECT_EQ("gate_1", cols(lines[3])[0]);
      EXPECT_EQ("On", cols(lines[3])[21]);
    }
    ft_free(&t);
  }
}

}  // namespace
