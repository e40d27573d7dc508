// Contract properties and their database: adding beside the core's own
// properties, lookups by name, status changes, trace lists, the listing
// with its filters, and cleaning when a specification goes away.
#include <cstdio>
#include <string>

#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include <cstdint>

#include "tarvo/core/node/Set.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk_fixture.h"

namespace {

// Returns everything written to f from its first byte, wherever the position stands. Buffered
// output is flushed before the read, and f stays open for the caller to close.
std::string read_all(FILE* f)
{
  fflush(f);
  rewind(f);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// The listing's switches: -a, -g, -q, -r, -t, -f and the index.
struct Filter {
  // The rows of the ListingFilters table fill these by position, so another order here would still
  // compile but change what each row asks for.
  bool a, g, q, r, t, f;
  int index;
};

struct ZelkPropTest : ::testing::Test {
  ZelkPropTest()
  {
    dba = ZelkPropDb_of(t.env);
    spec = ZelkSpec_create(t.env);
    comp = ZelkComponent_create(t.env);
    ZelkComponent_set_name(comp, t.atom("Sys"));
    ZelkSpec_add_component(spec, comp);
    ZelkSpec_set_system(spec, comp);
  }
  ~ZelkPropTest() override
  {
    // A test that destroys the specification itself sets spec to null, so that it is not destroyed
    // twice. This body runs before the member t goes, so the environment is still there.
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  ZelkContract_ptr contract(const char* id)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(k, t.atom(id));
    ZelkComponent_add_contract(comp, k);
    return k;
  }
  // Builds an LTL property on the atom x and registers it. It is created with number -1 and gets
  // its real number on adding, so a test that expects fixed numbers must add in order, starting at
  // 0.
  ZelkProp_ptr add(int category, int status)
  {
    ZelkProp_ptr p = ZelkProp_create(t.env, -1, comp, category, Prop_create_partial(t.env, t.atom("x"), Prop_Ltl));
    ZelkProp_set_status(p, status);
    ZelkPropDbAccessor_add(dba, p);
    return p;
  }
  // Prints one of the two trace lists of p, as ok selects, and returns the text. Destroying the
  // stream must leave f open, since f is still read and closed afterwards.
  std::string traces(ZelkProp_ptr p, bool ok)
  {
    FILE* f = tmpfile();
    OStream_ptr s = OStream_create(f);
    if (ok) {
      ZelkProp_print_traces_ok(p, s);
    } else {
      ZelkProp_print_traces_not_ok(p, s);
    }
    OStream_destroy_safe(s);
    std::string out = read_all(f);
    fclose(f);
    return out;
  }
  // The numbers of the listed properties, in listing order.
  std::string listed(const Filter& c)
  {
    FILE* f = tmpfile();
    // The false after the null component keeps the listing non-verbose. Each entry then starts
    // with its number, " :" and a line end, which the loop below searches for; a verbose entry has
    // the formula on that line instead.
    ZelkPropDbAccessor_show_property(dba, spec, false, 0, 101, 0, -1, f, nullptr, false, c.a, c.g, c.q, c.r, c.t, c.f,
                                     c.index);
    std::string text = read_all(f);
    fclose(f);
    std::string out;
    for (size_t pos = text.find(" :\n"); pos != std::string::npos; pos = text.find(" :\n", pos + 1)) {
      // The three characters before the marker are the zero-padded number: "002" becomes 2, and
      // entries 000 and 002 give "0,2".
      out += (out.empty() ? "" : ",") + std::to_string(std::stoi(text.substr(pos - 3, 3)));
    }
    return out;
  }

  ZelkEnv t;
  ZelkPropDbAccessor_ptr dba = nullptr;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr comp = nullptr;
};

// A core property added between two contract properties takes number 1 from the same sequence, so
// the second contract property gets 2. Asking this database for number 1 gives null, and its count
// of 2 leaves the core property out.
TEST_F(ZelkPropTest, IndexesAreSharedWithTheCoreProperties)
{
  ASSERT_NE(dba, nullptr);
  auto core = (PropDbAccessor_ptr)TarvoEnv_get_value(t.env, ENV_PROP_DB);
  ZelkProp_ptr p0 = add(ZELK_PROP_ASSUMPTION, ZELK_PROP_NA);
  PropDbAccessor_add(core, Prop_create_partial(t.env, t.atom("y"), Prop_Ltl));
  ZelkProp_ptr p2 = add(ZELK_PROP_GUARANTEE, ZELK_PROP_NA);
  EXPECT_EQ(ZelkProp_get_prop_id(p0), 0);
  EXPECT_EQ(ZelkProp_get_prop_id(p2), 2);
  EXPECT_EQ(Prop_get_index(ZelkProp_get_prop(p2)), 2);
  EXPECT_EQ(ZelkPropDbAccessor_get_prop_at_index(dba, 2), p2);
  EXPECT_EQ(ZelkPropDbAccessor_get_prop_at_index(dba, 1), nullptr);  // a core property
  EXPECT_EQ(ProblemDbAccessor_count_problems(dba), 2);
}

TEST_F(ZelkPropTest, TraceListsArePadded)
{
  ZelkProp_ptr p = add(ZELK_PROP_GUARANTEE, ZELK_PROP_OK);
  // Two spaces, then the list padded to 15 characters. "N/A" and "1,3" have 3 characters and get
  // 12 spaces; the numbers 0 to 8 with their commas take 17, so they are printed whole and without
  // padding.
  EXPECT_EQ(traces(p, true), "  N/A            ");
  ZelkProp_add_trace_ok(p, 1);
  ZelkProp_add_trace_ok(p, 3);
  EXPECT_EQ(traces(p, true), "  1,3" + std::string(12, ' '));
  for (int i = 0; i < 9; ++i) ZelkProp_add_trace_not_ok(p, i);
  EXPECT_EQ(traces(p, false), "  0,1,2,3,4,5,6,7,8");
  EXPECT_TRUE(ZelkProp_is_member_on_trace_not_ok(p, 0));
  EXPECT_FALSE(ZelkProp_is_member_on_trace_ok(p, 0));
  // The sets hold the trace numbers themselves.
  EXPECT_TRUE(Set_IsMember(ZelkProp_get_traces_ok(p), (Set_Element_t)(intptr_t)3));
  EXPECT_FALSE(Set_IsMember(ZelkProp_get_traces_ok(p), (Set_Element_t)(intptr_t)4));
}

TEST_F(ZelkPropTest, ListingOfANewProperty)
{
  ZelkSpec_add_contract_property(spec, contract("k"), comp);
  FILE* f = tmpfile();
  ZelkPropDbAccessor_show_property(dba, spec, false, 0, 101, 0, -1, f, t.atom("Sys"), false, false, false, false,
                                   false, false, false, -1);
  EXPECT_EQ(read_all(f),
            "Property list for component: 'Sys'.\n"
            "**** PROPERTY LIST [ Category, Context type, Component, Status, Ctx/Witness Number, Traces OK, "
            "Traces NOT OK, Name ] ****\n"
            "--------------------------  PROPERTY LIST  -------------------------\n"
            "000 :\n  [ASSUMPTION PROP  N/A           Sys              N/A            N/A    "
            "  N/A              N/A              Sys.k.ASSUMPTION]\n"
            "001 :\n  [GUARANTEE PROP   N/A           Sys              N/A            N/A    "
            "  N/A              N/A              Sys.k.GUARANTEE]\n");
  fclose(f);
  // With the third argument true, the count is printed in place of the list. With a null file the
  // text goes to the environment's own output, which take_out collects.
  ZelkPropDbAccessor_show_property(dba, spec, true, 0, 101, 0, -1, nullptr, nullptr, false, false, false, false, false,
                                   false, false, -1);
  EXPECT_EQ(t.take_out(), "Current number of stored properties: 2\n");
}

// Switches of one group widen the choice: t and f together list both OK and NOT_OK, dropping only
// 3, whose status is N/A, and a with r lists 0 and 2. The switch q covers both consistency and
// entailment.
TEST_F(ZelkPropTest, ListingFilters)
{
  add(ZELK_PROP_ASSUMPTION, ZELK_PROP_OK);        // 0
  add(ZELK_PROP_GUARANTEE, ZELK_PROP_NOT_OK);     // 1
  add(ZELK_PROP_PROOF_OBLIGATION, ZELK_PROP_OK);  // 2
  add(ZELK_PROP_CONSISTENCY, ZELK_PROP_NA);       // 3
  add(ZELK_PROP_ENTAILMENT, ZELK_PROP_NOT_OK);    // 4
  struct Case {
    Filter filter;
    const char* listed;
  } cases[] = {
      {{false, false, false, false, false, false, -1}, "0,1,2,3,4"},
      {{false, false, false, false, true, true, -1}, "0,1,2,4"},
      {{false, false, false, false, false, true, -1}, "1,4"},
      {{false, false, false, false, true, false, -1}, "0,2"},
      {{true, false, false, true, false, false, -1}, "0,2"},
      {{false, false, true, false, false, false, -1}, "3,4"},
      {{false, true, false, false, true, false, 3}, "3"},  // an index wins over the filters
  };
  // In the last row, property 3 is a consistency property without a result, so neither g nor t
  // would list it; the index alone does.
  for (const Case& c : cases) EXPECT_EQ(listed(c.filter), c.listed);
}

// The verbose listing shows the formula; a possibility property adds its
// left operand after "and", an entailment after "implies".
TEST_F(ZelkPropTest, VerboseListingShowsTheFormula)
{
  node_ptr f = t.find(AND, t.atom("a"), t.atom("b"));
  struct Case {
    int category;
    const char* first_line;
  } cases[] = {
      {ZELK_PROP_POSSIBILITY, "000 : (a & b) and a \n"},
      {ZELK_PROP_ENTAILMENT, "001 : (a & b) implies a \n"},
      {ZELK_PROP_GUARANTEE, "002 : (a & b)\n"},
  };
  for (const Case& c : cases) {
    ZelkProp_ptr p = ZelkProp_create(t.env, -1, comp, c.category, Prop_create_partial(t.env, f, Prop_Ltl));
    // Adding returns the new number, which then serves as the index filter, so the listing holds
    // just this property although earlier ones stay in the database. That is why the expected
    // lines count up from 000 to 002.
    const int index = ZelkPropDbAccessor_add(dba, p);
    FILE* out = tmpfile();
    ZelkPropDbAccessor_show_property(dba, spec, false, 0, 101, 0, -1, out, nullptr, true, false, false, false, false,
                                     false, false, index);
    const std::string text = read_all(out);
    fclose(out);
    // The dashed heading ends in "-" and a line end; adding 2 skips both, so start is the first
    // character of the entry.
    const size_t start = text.find("-\n") + 2;
    EXPECT_EQ(text.substr(start, text.find('\n', start) + 1 - start), c.first_line);
  }
}

TEST_F(ZelkPropTest, NamesResultsAndCleaning)
{
  ZelkContract_ptr k = contract("k");
  ZelkSpec_add_contract_property(spec, k, comp);
  EXPECT_EQ(ZelkPropDbAccessor_prop_parse_name(dba, "Sys.k.GUARANTEE"), 1) << t.take_err();
  EXPECT_EQ(ZelkPropDbAccessor_prop_parse_name(dba, "Sys.k.NOPE"), -1);
  EXPECT_EQ(t.take_err(), "");
  EXPECT_EQ(ZelkPropDbAccessor_prop_parse_name(dba, ""), -1);
  const std::string err = t.take_err();  // after the reader's own report
  EXPECT_EQ(err.substr(err.size() - 41), "Parsing error: expected a property name.\n") << err;

  ZelkProp_ptr g = ZelkPropDbAccessor_get_prop_at_index(dba, 1);
  EXPECT_EQ(ZelkProp_get_contract(g), k);
  EXPECT_EQ(ZelkProp_get_category_prop(g), ZELK_PROP_GUARANTEE);
  // The last argument selects the half of the contract: false gives the guarantee's name, by which
  // the update that follows finds g.
  node_ptr name = ZelkSpec_construct_contract_name_prop(spec, comp, k, false);
  ZelkSpec_update_property(spec, name, ZELK_PROP_NOT_OK, 4, true);
  EXPECT_EQ(ZelkProp_get_status(g), ZELK_PROP_NOT_OK);
  EXPECT_TRUE(ZelkProp_is_member_on_trace_ok(g, 4));
  EXPECT_EQ(ZelkProp_get_context_type(g), ZELK_PROP_CTX_ARCH);
  EXPECT_EQ(Prop_get_trace(ZelkProp_get_prop(g)), 4);

  // Proof obligations keep counterexamples only.
  ZelkProp_ptr po = ZelkProp_create(t.env, -1, comp, ZELK_PROP_PROOF_OBLIGATION, Prop_create_partial(t.env, t.atom("x"), Prop_Ltl));
  // The helper add() sets no name, and ZelkSpec_update_property finds its property by name, so
  // this one is built by hand and named before it goes into the database.
  Prop_set_name(ZelkProp_get_prop(po), t.top("po"));
  ZelkPropDbAccessor_add(dba, po);
  ZelkSpec_update_property(spec, t.atom("po"), ZELK_PROP_OK, 5, false);
  EXPECT_FALSE(ZelkProp_is_member_on_trace_ok(po, 5));
  EXPECT_FALSE(ZelkProp_is_member_on_trace_not_ok(po, 5));
  ZelkSpec_update_property(spec, t.atom("po"), ZELK_PROP_NOT_OK, 6, false);
  EXPECT_TRUE(ZelkProp_is_member_on_trace_not_ok(po, 6));
  EXPECT_TRUE(ZelkProp_is_not_ok_proof_oblig(po));
  EXPECT_TRUE(ZelkPropDbAccessor_exists_proof_oblig(dba, spec));

  // Destroying the specification takes its properties out of the database, so g and po must not be
  // used after this. Clearing spec keeps the destructor from destroying it again.
  ZelkSpec_destroy(spec);
  spec = nullptr;
  EXPECT_EQ(ProblemDbAccessor_count_problems(dba), 0);
}

TEST_F(ZelkPropTest, AssertionsValidationAndTraceProperties)
{
  node_ptr assertion = t.find(LTLSPEC, t.find(EQDEF, t.atom("Asrt"), t.atom("x")));
  EXPECT_EQ(ZelkSpec_add_ltlspec_property(spec, assertion, comp), 0);
  Olist_ptr ids = Olist_create();
  ZelkValidationProp_ptr v = ZelkValidationProp_create(t.env, t.atom("v"), t.atom("Sys"), ids, nullptr,
                                                       ZELK_VALIDATION_CONSISTENCY);
  EXPECT_EQ(ZelkSpec_add_validation_property(spec, v, t.atom("x"), comp, ZELK_PROP_CONSISTENCY), 1);
  EXPECT_EQ(ZelkPropDbAccessor_prop_parse_name(dba, "Sys.Asrt"), 0);
  EXPECT_EQ(ZelkPropDbAccessor_prop_parse_name(dba, "Sys.v"), 1);
  // The formula of a trace property is given as text, and "G i" refers to the port i, so the port
  // is added first.
  t.add_port(comp, 2, "i", t.boolean_type());
  EXPECT_EQ(ZelkSpec_add_trace_property(spec, "G i", nullptr), 2);
  EXPECT_EQ(ZelkProp_get_category_prop(ZelkPropDbAccessor_get_prop_at_index(dba, 2)), ZELK_PROP_TRACE);
  // An unfinished formula is refused with -1 and gets no number. The report is then taken out and
  // dropped, as its wording is not checked here.
  EXPECT_EQ(ZelkSpec_add_trace_property(spec, "G (", nullptr), -1);
  t.take_err();
  ZelkValidationProp_destroy(v);
}

}  // namespace
