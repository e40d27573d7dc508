// Context utilities of hierarchy translators and the dependency record.
#include "tarvo/core/hrc/hrcPrefixUtils.h"

#include <gtest/gtest.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/HrcVarDependencies.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Checks the helpers that build, shorten and compare context paths, those that derive a module
// name per instance, and the record of variables, defines and parameters. Paths are made of shared
// nodes, so two equal paths are one pointer and EXPECT_EQ compares them whole. An empty path is
// nil, and several helpers are tried with it. The dependency record is a separate object that
// sorts names into sets and is destroyed by its test.
struct HrcPrefix : ParserTest {
  node_ptr dot(node_ptr l, const char* r) { return t.find(DOT, l, t.atom(r)); }
  // a.b.c as the shared context path DOT(DOT(DOT(nil, a), b), c).
  node_ptr path(std::initializer_list<const char*> names) {
    // Starting from nil keeps the leading nil in each path: {a} gives DOT(nil, a), not the bare
    // atom, and no names give nil.
    node_ptr p = nullptr;
    for (const char* n : names) p = dot(p, n);
    return p;
  }
};

TEST_F(HrcPrefix, ContextsAndNames) {
  NodeMgr_ptr m = t.nodes();
  node_ptr ab = path({"a", "b"}), abc = path({"a", "b", "c"}), a = path({"a"});
  EXPECT_EQ(hrc_prefix_utils_concat_context(t.env, a, t.atom("b")), ab);
  EXPECT_EQ(hrc_prefix_utils_concat_context(t.env, nullptr, t.atom("a")), a);
  EXPECT_EQ(hrc_prefix_utils_pop_context(t.env, abc), ab);
  EXPECT_EQ(hrc_prefix_utils_pop_context(t.env, a), nullptr);
  // The context of an element a.b[3] is a, as for the flattener.
  EXPECT_EQ(hrc_prefix_utils_pop_context(t.env, t.find(ARRAY, ab, t.find(NUMBER, NODE_FROM_INT(3), nullptr))), a);

  node_ptr x = t.atom("x");
  EXPECT_EQ(hrc_prefix_utils_contextualize_expr(t.env, nullptr, a), nullptr);
  EXPECT_EQ(hrc_prefix_utils_contextualize_expr(t.env, x, a), t.find(CONTEXT, a, x));
  // A context already on the expression is joined to the new one: CONTEXT(b, x) read in a becomes
  // CONTEXT(a.b, x), not a context inside a context.
  EXPECT_EQ(hrc_prefix_utils_contextualize_expr(t.env, t.find(CONTEXT, t.atom("b"), x), a),
            t.find(CONTEXT, ab, x));

  EXPECT_TRUE(hrc_prefix_utils_is_subprefix(ab, ab));
  EXPECT_TRUE(hrc_prefix_utils_is_subprefix(a, abc));
  EXPECT_TRUE(hrc_prefix_utils_is_subprefix(nullptr, abc));
  EXPECT_FALSE(hrc_prefix_utils_is_subprefix(path({"b"}), abc));
  EXPECT_FALSE(hrc_prefix_utils_is_subprefix(abc, ab));

  // Re-rooting under a context and back.
  node_ptr name = t.find(DOT, t.find(DOT, nullptr, t.atom("p")), t.atom("q"));  // p.q
  // The nil at the far left of p.q gives way to a.b, which makes a.b.p.q; a bare atom such as v
  // below is just appended.
  node_ptr rooted = hrc_prefix_utils_add_context(m, ab, name);
  EXPECT_EQ(rooted, t.find(DOT, t.find(DOT, ab, t.atom("p")), t.atom("q")));
  EXPECT_EQ(hrc_prefix_utils_add_context(m, ab, t.atom("v")), t.find(DOT, ab, t.atom("v")));
  // What is left begins with a bare atom instead of a nil: taking a off a.b.c gives DOT(b, c). A
  // context that is no prefix leaves the name as it was.
  EXPECT_EQ(hrc_prefix_utils_remove_context(m, abc, ab), t.atom("c"));
  EXPECT_EQ(hrc_prefix_utils_remove_context(m, abc, a), t.find(DOT, t.atom("b"), t.atom("c")));
  EXPECT_EQ(hrc_prefix_utils_remove_context(m, abc, path({"z"})), abc);
  EXPECT_EQ(hrc_prefix_utils_remove_context(m, nullptr, a), nullptr);

  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(abc), ab);
  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(t.find(ARRAY, abc, t.num(1))), ab);
  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(a), nullptr);
  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(x), nullptr);
  // The walk stops at a leaf instead of reading its value as a node.
  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(t.find(ARRAY, x, t.num(1))), nullptr);
  EXPECT_EQ(hrc_prefix_utils_get_first_subcontext(t.find(ARRAY, t.num(2), t.num(1))), nullptr);

  Set_t symbols = Set_MakeEmpty();
  node_ptr s1 = t.find(DOT, ab, t.atom("v")), s2 = t.find(DOT, path({"z"}), t.atom("w"));
  node_ptr s3 = t.find(DOT, abc, t.atom("u"));
  symbols = Set_AddMember(Set_AddMember(Set_AddMember(symbols, s1), s2), s3);
  // Depth does not matter: a.b.v and a.b.c.u both lie under a.b, z.w does not. The result is a set
  // of its own, released apart from symbols.
  Set_t below = hrc_prefix_utils_get_prefix_symbols(symbols, ab);
  EXPECT_EQ(Set_GiveCardinality(below), 2);
  EXPECT_TRUE(Set_IsMember(below, s1));
  EXPECT_TRUE(Set_IsMember(below, s3));
  Set_ReleaseSet(below);
  Set_ReleaseSet(symbols);
}

TEST_F(HrcPrefix, ModuleNamesPerInstance) {
  HrcNode_ptr n = HrcNode_create(t.env);
  HrcNode_set_name(n, t.atom("m"));
  EXPECT_EQ(hrc_prefix_utils_assign_module_name(n, path({"a", "b"})), t.atom("m_a_b"));
  EXPECT_EQ(hrc_prefix_utils_assign_module_name(n, nullptr), t.atom("m"));
  HrcNode_set_name(n, t.atom("\"x.y\""));
  // The quotes and the dot of the module name become underscores, the instance follows after
  // another underscore, and new quotes go around the whole: _x_y_ and _i give _x_y__i.
  EXPECT_EQ(hrc_prefix_utils_assign_module_name(n, t.atom("i")), t.atom("\"_x_y__i\""));
  HrcNode_destroy(n);
}

TEST_F(HrcPrefix, VariableDependencies) {
  HrcVarDependencies_ptr d = HrcVarDependencies_create(t.nodes());
  EXPECT_EQ(HrcVarDependencies_get_node_manager(d), t.nodes());
  HrcVarDependencies_add_variable(d, t.atom("v"));
  HrcVarDependencies_add_variable(d, t.atom("v"));
  HrcVarDependencies_add_define(d, t.atom("d"));
  // A private formal name is kept in its shared form.
  node_ptr formal = NodeMgr_new_node(t.nodes(), ATOM, car(t.atom("p")), nullptr);
  HrcVarDependencies_add_parameter(d, formal, t.atom("x"));
  EXPECT_EQ(Set_GiveCardinality(HrcVarDependencies_get_variables_set(d)), 1);
  EXPECT_TRUE(Set_IsMember(HrcVarDependencies_get_defines_set(d), t.atom("d")));
  EXPECT_TRUE(Set_IsMember(HrcVarDependencies_get_formal_par_set(d), t.atom("p")));
  EXPECT_TRUE(Set_IsMember(HrcVarDependencies_get_actual_par_set(d), t.atom("x")));
  // The query normalizes its argument too, so the private p matches the shared one; x is an actual
  // and does not count as formal.
  EXPECT_TRUE(HrcVarDependencies_has_formal_parameter(d, formal));
  EXPECT_FALSE(HrcVarDependencies_has_formal_parameter(d, t.atom("x")));
  HrcVarDependencies_destroy(d);
}

}  // namespace
