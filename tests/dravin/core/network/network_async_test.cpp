// Asynchronous networks built from hybrid models: processes and their
// machines, alphabets, the synchronisation matrix (direct edges, closure,
// duplicates, conditions), the ways events fire together, the constraint
// iterator and shared behaviours.
#include <cstdio>
#include <string>
#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"

namespace {

class AsyncNetwork : public LumoTest {
 protected:
  ~AsyncNetwork() override
  {
    if (net != nullptr) DravinNetwork_destroy(net);
  }

  // Compiles the model and builds its network; "" or the error output.
  std::string build(const std::string& text, bool discrete = true)
  {
    auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
    if (net != nullptr) DravinNetwork_destroy(net);
    net = nullptr;
    if (read_model(text) != 0) return "parse error: " + t.take_err();
    DravinCompiler_ptr c = DravinCompiler_create(t.env, discrete, tree);
    t.take_err();
    const bool failed = t.fails([&] {
      DravinCompiler_construct_hierarchy(c);
      DravinCompiler_populate_symbol_table(c);
      EXPECT_TRUE(DravinCompiler_type_check(c));
      DravinCompiler_create_network(c);
    });
    net = DravinCompiler_get_network(c);
    DravinCompiler_destroy(c);
    return failed ? t.take_err() : "";
  }

  std::string text(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
    std::string r = s != nullptr ? s : "null";
    free(s);
    return r;
  }

  std::string set_text(Set_t s)
  {
    std::vector<std::string> items;
    SET_FOREACH(s, it) items.push_back(text((node_ptr)Set_GetMember(s, it)));
    std::sort(items.begin(), items.end());
    std::string out;
    for (auto& i : items) out += (out.empty() ? "" : " ") + i;
    Set_ReleaseSet(s);
    return out;
  }

  // Alternatives as "p:constraint, q:constraint | ...".
  std::string vec_text(Olist_ptr v)
  {
    std::string out;
    for (Oiter a = Olist_first(v); !Oiter_is_end(a); a = Oiter_next(a)) {
      if (!out.empty()) out += " | ";
      std::string alt;
      auto l = (Olist_ptr)Oiter_element(a);
      for (Oiter p = Olist_first(l); !Oiter_is_end(p); p = Oiter_next(p)) {
        auto pair = (Pair_ptr)Oiter_element(p);
        alt += (alt.empty() ? "" : ", ") + text((node_ptr)Pair_get_first(pair)) + ":" +
               text((node_ptr)Pair_get_second(pair));
      }
      out += alt;
    }
    DravinSyncVector_destroy(v);
    return out;
  }

  // The flat name of a top-level instance.
  node_ptr pn(const char* name) { return CompileFlatten_concat_contexts(t.env, nullptr, t.atom(name)); }
  DravinNetworkProcess_ptr proc(const char* name) { return DravinNetwork_find_process_by_name(net, pn(name)); }

  DravinNetwork_ptr net = nullptr;
};

const char* const kPair =
    "MODULE main\n"
    "VAR p1 : P; p2 : Q;\n"
    "SYNC p1, p2 EVENTS a, b;\n"
    "MODULE P\n"
    "EVENT a, c;\n"
    "VAR x : 0..3;\n"
    "INIT x = 0\n"
    "TRANS EVENT = a -> next(x) = x + 1\n"
    "MODULE Q\n"
    "EVENT b, d;\n"
    "VAR y : boolean;\n"
    "ASSIGN init(y) := FALSE;\n";

TEST_F(AsyncNetwork, ProcessesAlphabetsAndMatrix)
{
  ASSERT_EQ(build(kPair), "");
  ASSERT_TRUE(DravinNetwork_is_disc_async(net));
  EXPECT_EQ(DravinNetwork_get_proc_count(net), 3);
  EXPECT_TRUE(DravinNetwork_has_main(net));
  // Processes in declaration order after the main one.
  DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED);
  EXPECT_EQ(text(DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it))), "p1");
  EXPECT_EQ(set_text(Set_Copy(DravinNetworkProcess_get_proc_vars(proc("p1")))), "p1.EVENT p1.x");
  // Assignments became constraints of the process machine.
  SexpFsm_ptr q = DravinNetworkProcDisc_get_fsm((DravinNetworkProcDisc_ptr)proc("p2"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(text(SexpFsm_get_init(q)), "!p2.y");
  EXPECT_EQ(set_text(DravinNetworkAsync_get_proc_alphabet(net, proc("p1"))), "a c");
  EXPECT_EQ(set_text(DravinNetworkAsync_get_local_alphabet(net, proc("p1"))), "c");
  EXPECT_EQ(set_text(DravinNetworkAsync_get_event_vars(net)), "p1.EVENT p2.EVENT");
  EXPECT_EQ(text(DravinNetworkAsync_lookup_shared_event(net, pn("p1"), t.atom("a"), pn("p2"))), "b");
  EXPECT_EQ(text(DravinNetworkAsync_lookup_shared_event(net, pn("p2"), t.atom("b"), pn("p1"))), "a");
  EXPECT_EQ(DravinNetworkAsync_lookup_shared_event(net, pn("p1"), t.atom("b"), pn("p2")), nullptr);
  EXPECT_EQ(set_text(DravinNetworkAsync_get_neighbor_processes_name(net, pn("p1"))), "p2");
  {
    // The processes themselves, found from a name built afresh.
    Set_t near = DravinNetworkAsync_get_neighbor_processes(net, NodeMgr_new_node(t.nodes(), node_get_type(pn("p2")), car(pn("p2")), cdr(pn("p2"))));
    EXPECT_EQ(Set_GiveCardinality(near), 1);
    EXPECT_TRUE(Set_IsMember(near, (Set_Element_t)proc("p1")));
    Set_ReleaseSet(near);
  }
  // One alternative for the synchronised pair, one per local event, none
  // starting from p2's b; the events in the order of their declarations.
  EXPECT_EQ(vec_text(DravinNetworkDiscAsync_get_disj_events(net)),
            "p1:p1.EVENT = a, p2:p2.EVENT = b | p1:p1.EVENT = c | p2:p2.EVENT = d");
  // Only p1's machine mentions variables, all its own.
  EXPECT_FALSE(DravinNetwork_has_shared_behaviors(net));
}

// A weak synchronisation: the alternatives of p1's a are those of the
// matrix enumeration for the two participants, and p2's b starts none of
// its own.
TEST_F(AsyncNetwork, WeakPartnersGiveTheMatrixAlternatives)
{
  ASSERT_EQ(build("MODULE main\nVAR p1 : P; p2 : Q;\nWEAK p1, p2 CAN_DO (a, b, TRUE, TRUE);\n"
                  "MODULE P\nEVENT a;\nMODULE Q\nEVENT b, d;\n"),
            "");
  EXPECT_EQ(vec_text(DravinNetworkDiscAsync_get_disj_events(net)),
            "p1:p1.EVENT = a, p2:FALSE | p2:p2.EVENT = b, p1:p1.EVENT = a | p2:p2.EVENT = b, p1:FALSE"
            " | p2:p2.EVENT = d");
}

TEST_F(AsyncNetwork, SharedBehavioursAndHybridNetworks)
{
  ASSERT_EQ(build("MODULE main VAR p : P; TRANS next(p.x) = p.x\nMODULE P VAR x : boolean;\n"), "");
  EXPECT_TRUE(DravinNetwork_has_shared_behaviors(net));
  ASSERT_EQ(build("MODULE main VAR p : P; q : P;\nMODULE P VAR x : continuous; FLOW der(x) = 1\n", false), "");
  EXPECT_TRUE(DravinNetwork_is_hybrid_async(net));
  EXPECT_EQ(DravinNetwork_get_children_count(net), 2);
  EXPECT_FALSE(DravinNetwork_has_shared_behaviors(net));
  // A process without EVENT gets the single not-time event.
  EXPECT_EQ(set_text(DravinNetworkAsync_get_proc_alphabet(net, proc("q"))), "discrete");
  // The main process of a hybrid network shares whatever non-frozen
  // variable it reads.
  ASSERT_EQ(build("MODULE main VAR p : P; FROZENVAR k : boolean; TRANS next(p.x) = p.x\n"
                  "MODULE P VAR x : continuous; FLOW der(x) = 1\n", false),
            "");
  EXPECT_TRUE(DravinNetwork_is_hybrid_async(net));
  EXPECT_TRUE(DravinNetwork_has_shared_behaviors(net));
  ASSERT_EQ(build("MODULE main VAR p : P; FROZENVAR k : boolean; TRANS next(k) = k\n"
                  "MODULE P VAR x : continuous; FLOW der(x) = 1\n", false),
            "");
  EXPECT_FALSE(DravinNetwork_has_shared_behaviors(net));
}

// A case in a flow: each branch becomes an implication under the negations
// of the conditions before it; a branch's value stays as written, and a
// second case conjoined to the first starts again under TRUE.
TEST_F(AsyncNetwork, FlowCasesBecomeGuardedImplications)
{
  ASSERT_EQ(build("MODULE main VAR p : P;\nMODULE P VAR x : continuous; m : 1..3;\n"
                  "FLOW case m = 1 : der(x) = 1; TRUE : case m = 2 : der(x) = 2; TRUE : der(x) = 3; esac; esac"
                  " & case m = 3 : der(x) = 0; TRUE : der(x) = 1; esac\n",
                  false),
            "");
  DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha((DravinNetworkProcHybrid_ptr)proc("p"));
  EXPECT_EQ(text(DravinSymbolicHA_get_flow_expr(ha)),
            "((((p.m = 1 -> der (p.x)  = 1) & (!(p.m = 1) -> case\np.m = 2 : der (p.x)  = 2;\nTRUE : der (p.x)  = 3;\nesac))"
            " & (p.m = 3 -> der (p.x)  = 0)) & (!(p.m = 3) -> der (p.x)  = 1))");
}

TEST_F(AsyncNetwork, FlatteningErrors)
{
  std::string err = build("MODULE main VAR p : P;\nMODULE P VAR x : boolean; sub : Sub(x); ASSIGN next(x) := TRUE;\n"
                          "MODULE Sub(v) ASSIGN next(v) := FALSE;\n");
  EXPECT_NE(err.find("Double definition of next assign for p.x"), std::string::npos) << err;
  // An invariant assignment takes its left side for every kind; init and
  // next may share one.
  struct {
    const char* own;
    const char* sub;
    const char* message;
  } assigns[] = {
      {"x := TRUE", "next(v) := FALSE", "Double definition of next assign for p.x"},
      {"x := TRUE", "init(v) := FALSE", "Double definition of init assign for p.x"},
      {"next(x) := TRUE", "v := FALSE", "Double definition of invar assign for p.x"},
      {"init(x) := TRUE", "next(v) := FALSE", nullptr},
  };
  for (const auto& a : assigns) {
    err = build(std::string("MODULE main VAR p : P;\nMODULE P VAR x : boolean; sub : Sub(x); ASSIGN ") + a.own +
                ";\nMODULE Sub(v) ASSIGN " + a.sub + ";\n");
    if (a.message == nullptr) EXPECT_EQ(err, "") << a.own;
    else EXPECT_NE(err.find(a.message), std::string::npos) << a.own << ": " << err;
  }
  err = build("MODULE main VAR p : P;\nMODULE P EVENT a; VAR sub : Sub;\nMODULE Sub EVENT b;\n");
  EXPECT_NE(err.find("EVENT"), std::string::npos) << err;
}

// A matrix over hand-made constraints between processes p1, p2, p3.
class Matrix : public AsyncNetwork {
 protected:
  node_ptr sync(const char* p1, const char* p2, const char* e1, const char* e2, node_ptr cond = nullptr)
  {
    return dravin_expr_sync(t.env, t.atom(p1), t.atom(p2), t.atom(e1), t.atom(e2), cond);
  }
  node_ptr weak(const char* p1, const char* p2, const char* e1, const char* e2, node_ptr g1, node_ptr g2)
  {
    return dravin_expr_weak_sync(t.env, t.atom(p1), t.atom(p2),
                                 dravin_expr_can_do_elem(t.env, t.atom(e1), t.atom(e2), g1, g2), nullptr);
  }
  DravinNetworkMatrix_ptr make(std::vector<node_ptr> constraints)
  {
    Olist_ptr cs = Olist_create();
    for (node_ptr c : constraints) Olist_append(cs, c);
    Olist_ptr names = Olist_create();
    for (const char* n : {"p1", "p2", "p3"}) Olist_append(names, t.atom(n));
    DravinNetworkMatrix_ptr m = DravinNetworkMatrix_create(t.env, cs, names);
    Olist_destroy(cs);
    Olist_destroy(names);
    return m;
  }
  Olist_ptr participants(std::vector<std::pair<const char*, const char*>> ps)
  {
    Olist_ptr l = Olist_create();
    for (auto& [p, e] : ps) Olist_append(l, Pair_create(t.atom(p), t.atom(e)));
    return l;
  }
  static void free_participants(Olist_ptr l)
  {
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) Pair_destroy((Pair_ptr)Oiter_element(it));
    Olist_destroy(l);
  }
  std::string dump(DravinNetworkMatrix_ptr m)
  {
    std::string path = dir + "/dump.dot";
    FILE* f = fopen(path.c_str(), "w");
    DravinNetworkMatrix_dump(m, f);
    fclose(f);
    f = fopen(path.c_str(), "r");
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, f) != nullptr) out += buf;
    fclose(f);
    return out;
  }
};

TEST_F(Matrix, ClosureThroughAnIntermediary)
{
  // p1.a with p2.b (strong) and with p3.c (weak): p2.b and p3.c pair up,
  // weakly, with no guard; conditions x1 = x2 and x1 = x3 give x2 = x3.
  node_ptr c12 = t.find(CONS, t.atom("x1"), t.atom("x2"));
  node_ptr c13 = t.find(CONS, t.atom("x1"), t.atom("x3"));
  node_ptr s12 = sync("p1", "p2", "a", "b", c12);
  node_ptr w13 = dravin_expr_weak_sync(t.env, t.atom("p1"), t.atom("p3"),
                                       dravin_expr_can_do_elem(t.env, t.atom("a"), t.atom("c"), t.atom("g1"), t.atom("g3")),
                                       c13);
  DravinNetworkMatrix_ptr m = make({s12, w13});
  EXPECT_EQ(text(DravinNetworkMatrix_lookup_shared_event(m, t.atom("p2"), t.atom("b"), t.atom("p3"))), "c");
  EXPECT_EQ(text(DravinNetworkMatrix_lookup_shared_event(m, t.atom("p3"), t.atom("c"), t.atom("p2"))), "b");
  EXPECT_EQ(DravinNetworkMatrix_sync_involves_weak(m, t.atom("p2"), t.atom("b"), t.atom("p3")), 1);
  EXPECT_EQ(DravinNetworkMatrix_sync_involves_weak(m, t.atom("p1"), t.atom("a"), t.atom("p2")), 0);
  Set_t conds = DravinNetworkMatrix_get_shared_vars(m, t.atom("p2"), t.atom("p3"));
  ASSERT_EQ(Set_GiveCardinality(conds), 1);
  node_ptr joined = (node_ptr)Set_GetMember(conds, Set_GetFirstIter(conds));
  Set_ReleaseSet(conds);
  EXPECT_TRUE((car(joined) == t.atom("x2") && cdr(joined) == t.atom("x3")) ||
              (car(joined) == t.atom("x3") && cdr(joined) == t.atom("x2")));
  EXPECT_TRUE(DravinNetworkMatrix_is_event_shared(m, t.atom("p1"), t.atom("a")));
  EXPECT_FALSE(DravinNetworkMatrix_is_event_shared(m, t.atom("p1"), t.atom("b")));
  Olist_ptr edges = DravinNetworkMatrix_convert_to_list(m);
  EXPECT_EQ(Olist_get_size(edges), 6);
  DravinNetworkMatrix_free_edge_list(edges);
  DravinNetworkMatrix_destroy(m);
}

TEST_F(Matrix, DumpOfAnEmptyMatrix)
{
  DravinNetworkMatrix_ptr m = make({});
  EXPECT_EQ(dump(m),
            "graph {\n  center = true;\n  edge [fontname=\"Courier\", fontsize=10];\n"
            "node1 [shape = circle] [label = \"p1\"]\nnode2 [shape = circle] [label = \"p2\"]\n"
            "node3 [shape = circle] [label = \"p3\"]\n}\n");
  DravinNetworkMatrix_destroy(m);
  m = make({sync("p1", "p2", "a", "b")});
  EXPECT_NE(dump(m).find("\"node1\" -- \"node2\" [label = \"a_b_sync\"]"), std::string::npos);
  DravinNetworkMatrix_destroy(m);
}

// Each side of a condition is placed at the time of the process it names,
// in both directions of the edge: a written condition p1.x = p2.y is
// shared unchanged by the mirror edge.
TEST_F(Matrix, SharedVariableEqualitiesTakeEachProcessAtItsTime)
{
  node_ptr x = t.find(DOT, t.atom("p1"), t.atom("x"));
  node_ptr y = t.find(DOT, t.atom("p2"), t.atom("y"));
  DravinNetworkMatrix_ptr m = make({sync("p1", "p2", "a", "b", t.find(EQUAL, x, y)),
                                    sync("p1", "p2", "c", "d", t.find(CONS, x, y))});
  EXPECT_EQ(text(DravinNetworkMatrix_get_shared_vars_eq(m, t.atom("p1"), t.atom("a"), 0, t.atom("p2"), nullptr, 1)),
            "@0{p1.x} = @1{p2.y}");
  EXPECT_EQ(text(DravinNetworkMatrix_get_shared_vars_eq(m, t.atom("p2"), t.atom("b"), 0, t.atom("p1"), nullptr, 1)),
            "@1{p1.x} = @0{p2.y}");
  EXPECT_EQ(text(DravinNetworkMatrix_get_shared_vars_eq(m, t.atom("p2"), t.atom("d"), 0, t.atom("p1"), nullptr, 1)),
            "(@0{p2.y} = @1{p1.x} & @1{p1.x} = @0{p2.y})");
  EXPECT_EQ(text(DravinNetworkMatrix_get_shared_vars_eq(m, t.atom("p1"), t.atom("b"), 0, t.atom("p2"), nullptr, 1)),
            "TRUE");
  DravinNetworkMatrix_destroy(m);
}

// A stutterer's can-do guard is the one of the event it would take with
// the mover (its partner event), not that of an own event that happens to
// carry the mover's event name: p2 joins p1.a with b when gb holds, and
// its event a (paired with p1.c, guard ga) has nothing to do with it.
TEST_F(Matrix, StuttererGuardIsThatOfItsPartnerEvent)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "guards", SYMB_LAYER_POS_BOTTOM);
  for (const char* v : {"ga", "gb"})
    SymbLayer_declare_state_var(layer, t.find(DOT, t.atom("p2"), t.atom(v)), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  DravinNetworkMatrix_ptr m = make({weak("p1", "p2", "a", "b", nullptr, t.atom("gb")),
                                    weak("p1", "p2", "c", "a", nullptr, t.atom("ga"))});
  Olist_ptr ps = participants({{"p1", "a"}, {"p2", "b"}});
  EXPECT_EQ(vec_text(DravinNetworkMatrix_get_sync_vectors(m, ps)),
            "p1:p1.EVENT = a, p2:(!p2.gb & p2.EVENT = stutter) | "
            "p2:(p2.gb & p2.EVENT = b), p1:p1.EVENT = a | "
            "p2:p2.EVENT = b, p1:p1.EVENT = stutter");
  free_participants(ps);
  DravinNetworkMatrix_destroy(m);
}

TEST_F(Matrix, DuplicateEdgeStops)
{
  EXPECT_EXIT(make({sync("p1", "p2", "a", "b"), sync("p1", "p2", "a", "c")}), ::testing::ExitedWithCode(1), "");
}

TEST_F(Matrix, SyncVectorAlternatives)
{
  // The can-do guards are variables of their processes: p1.g1 and p2.g.
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "guards", SYMB_LAYER_POS_BOTTOM);
  for (auto [p, v] : {std::pair<const char*, const char*>{"p1", "g1"}, {"p2", "g"}})
    SymbLayer_declare_state_var(layer, t.find(DOT, t.atom(p), t.atom(v)), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  node_ptr g = t.atom("g");
  DravinNetworkMatrix_ptr m = make({weak("p1", "p2", "a", "b", t.atom("g1"), g), sync("p1", "p3", "e", "f")});
  // Two weakly linked participants: three alternatives in a fixed order; a
  // mover needs its own can-do guard, a stutterer must not be able to join.
  Olist_ptr ps = participants({{"p1", "a"}, {"p2", "b"}});
  EXPECT_EQ(vec_text(DravinNetworkMatrix_get_sync_vectors(m, ps)),
            "p1:p1.EVENT = a, p2:(!p2.g & p2.EVENT = stutter) | "
            "p2:(p2.g & p2.EVENT = b), p1:(p1.g1 & p1.EVENT = a) | "
            "p2:p2.EVENT = b, p1:(!p1.g1 & p1.EVENT = stutter)");
  free_participants(ps);
  // A strong pair moves together only.
  ps = participants({{"p1", "e"}, {"p3", "f"}});
  EXPECT_EQ(vec_text(DravinNetworkMatrix_get_sync_vectors(m, ps)), "p1:p1.EVENT = e, p3:p3.EVENT = f");
  free_participants(ps);
  ps = participants({{"p1", "a"}});
  EXPECT_EQ(vec_text(DravinNetworkMatrix_get_sync_vectors(m, ps)), "p1:p1.EVENT = a");
  free_participants(ps);
  DravinNetworkMatrix_destroy(m);
}

TEST_F(AsyncNetwork, ConstraintIteratorAndStaleMatrix)
{
  DravinNetwork_ptr n = DravinNetworkDiscAsync_create(t.env, t.atom("EVENT"));
  EXPECT_TRUE(DravinSyncIter_is_end(DravinSyncIter_get_first(n, DRAVIN_SYNC_ITER_ALL)));
  Set_t none = Set_MakeEmpty();
  for (const char* p : {"p1", "p2"})
    DravinNetwork_add_process(n, DRAVIN_NETWORK_PROCESS(DravinNetworkProcDisc_create(t.env, t.atom(p), none)));
  Set_ReleaseSet(none);
  node_ptr w1 = dravin_expr_weak_sync(t.env, t.atom("p1"), t.atom("p2"),
                                      dravin_expr_can_do_elem(t.env, t.atom("a"), t.atom("b"), nullptr, nullptr), nullptr);
  node_ptr s = dravin_expr_sync(t.env, t.atom("p1"), t.atom("p2"), t.atom("c"), t.atom("d"), nullptr);
  node_ptr w2 = dravin_expr_weak_sync(t.env, t.atom("p1"), t.atom("p2"),
                                      dravin_expr_can_do_elem(t.env, t.atom("e"), t.atom("f"), nullptr, nullptr), nullptr);
  DravinNetworkAsync_add_sync(n, w1, false);
  DravinNetworkAsync_add_sync(n, s, false);
  // Without the update the matrix answers for its last state.
  EXPECT_EQ(DravinNetworkAsync_lookup_shared_event(n, t.atom("p1"), t.atom("c"), t.atom("p2")), nullptr);
  DravinNetworkAsync_add_sync(n, w2, true);
  EXPECT_EQ(DravinNetworkAsync_lookup_shared_event(n, t.atom("p1"), t.atom("c"), t.atom("p2")), t.atom("d"));
  std::vector<node_ptr> strong, all;
  for (DravinSyncIter it = DravinSyncIter_get_first(n, DRAVIN_SYNC_ITER_STRONG); !DravinSyncIter_is_end(it);
       it = DravinSyncIter_get_next(it))
    strong.push_back(DravinSyncIter_get_sync(it));
  for (DravinSyncIter it = DravinSyncIter_get_first(n, DRAVIN_SYNC_ITER_ALL); !DravinSyncIter_is_end(it);
       it = DravinSyncIter_get_next(it))
    all.push_back(DravinSyncIter_get_sync(it));
  EXPECT_EQ(strong, (std::vector<node_ptr>{s}));
  EXPECT_EQ(all, (std::vector<node_ptr>{w1, s, w2}));
  // Processes without a machine yet read no variables.
  EXPECT_FALSE(DravinNetwork_has_shared_behaviors(n));
  DravinNetwork_destroy(n);
}

}  // namespace

namespace {

// Names are compared as names: processes whose name nodes are not the
// shared ones are still found as neighbours.
TEST_F(AsyncNetwork, NeighboursOfProcessesWithUnsharedNames)
{
  DravinNetwork_ptr n = DravinNetworkDiscAsync_create(t.env, t.atom("EVENT"));
  Set_t none = Set_MakeEmpty();
  std::vector<DravinNetworkProcess_ptr> procs;
  for (const char* p : {"p1", "p2"}) {
    node_ptr name = NodeMgr_new_node(t.nodes(), ATOM, car(t.atom(p)), nullptr);
    procs.push_back(DRAVIN_NETWORK_PROCESS(DravinNetworkProcDisc_create(t.env, name, none)));
    DravinNetwork_add_process(n, procs.back());
  }
  Set_ReleaseSet(none);
  DravinNetworkAsync_add_sync(n, dravin_expr_sync(t.env, t.atom("p1"), t.atom("p2"), t.atom("a"), t.atom("b"), nullptr),
                              true);
  Set_t near = DravinNetworkAsync_get_neighbor_processes(n, t.atom("p1"));
  EXPECT_EQ(Set_GiveCardinality(near), 1);
  EXPECT_TRUE(Set_IsMember(near, (Set_Element_t)procs[1]));
  Set_ReleaseSet(near);
  DravinNetwork_destroy(n);
}

TEST_F(AsyncNetwork, SimplifiedTransitionsAreInlinedAndCached)
{
  ASSERT_EQ(build(kPair), "");
  node_ptr on_a = DravinNetworkDiscAsync_get_simpl_trans(net, proc("p1"), t.atom("a"));
  EXPECT_EQ(DravinNetworkDiscAsync_get_simpl_trans(net, proc("p1"), t.atom("a")), on_a);
  // The event value is inlined: under a the counter moves, under c the
  // transition says nothing about it.
  EXPECT_NE(text(on_a).find("next(p1.x)"), std::string::npos) << text(on_a);
  node_ptr on_c = DravinNetworkDiscAsync_get_simpl_trans(net, proc("p1"), t.atom("c"));
  EXPECT_EQ(text(on_c).find("next(p1.x)"), std::string::npos) << text(on_c);
  EXPECT_EQ(DravinNetworkDiscAsync_get_local_trans(net, proc("p1")), on_c);
}

}  // namespace

namespace {

// Equal declarations are one node, and a missing condition reads as none in
// both shapes of a weak synchronisation (built, or parsed without CONDITION).
TEST_F(AsyncNetwork, SynchronisationDeclarationShapes)
{
  node_ptr c = t.atom("c");
  node_ptr s1 = dravin_expr_sync(t.env, t.atom("p1"), t.atom("p2"), t.atom("a"), t.atom("b"), nullptr);
  node_ptr s2 = dravin_expr_sync(t.env, t.atom("p1"), t.atom("p2"), t.atom("a"), t.atom("b"), nullptr);
  node_ptr sc = dravin_expr_sync(t.env, t.atom("p1"), t.atom("p2"), t.atom("a"), t.atom("b"), c);
  EXPECT_EQ(s1, s2);
  EXPECT_NE(s1, sc);
  EXPECT_EQ(dravin_expr_sync_get_condition(s1), nullptr);
  EXPECT_EQ(dravin_expr_sync_get_condition(sc), c);
  EXPECT_EQ(dravin_expr_strong_sync_get_p1_event(sc), dravin_expr_events_get_first(dravin_expr_sync_get_events_node(sc)));
  EXPECT_EQ(dravin_expr_strong_sync_get_p2_event(sc), t.atom("b"));

  node_ptr elem = dravin_expr_can_do_elem(t.env, t.atom("a"), t.atom("b"), t.atom("g1"), t.atom("g2"));
  node_ptr built = dravin_expr_weak_sync(t.env, t.atom("p1"), t.atom("p2"), elem, nullptr);
  ASSERT_NE(dravin_expr_weak_get_can_do_node(built), nullptr);
  EXPECT_NE(cdr(dravin_expr_weak_get_can_do_node(built)), nullptr);
  EXPECT_EQ(dravin_expr_sync_get_condition(built), nullptr);
  node_ptr parsed = t.find(DRAVIN_WEAK, t.find(CONS, t.atom("p1"), t.atom("p2")), t.find(DRAVIN_CAN_DO, elem, nullptr));
  EXPECT_EQ(dravin_expr_sync_get_condition(parsed), nullptr);
  EXPECT_EQ(dravin_expr_sync_get_p2_name(parsed), t.atom("p2"));
  EXPECT_EQ(dravin_expr_can_do_get_guard2(dravin_expr_weak_sync_get_can_do(built)), t.atom("g2"));
  EXPECT_EQ(dravin_expr_sync_get_condition(dravin_expr_weak_sync(t.env, t.atom("p1"), t.atom("p2"), elem, c)), c);
}

}  // namespace
