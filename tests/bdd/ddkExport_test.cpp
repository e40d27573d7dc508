// Diagram export: BLIF output is read back by a small parser and evaluated
// on every assignment; the dot, daVinci, DDcal and factored-form outputs
// are checked for structure and for the exact texts of small cases.
#include "ddkRandomFn.h"

#include "bdd/ddkInt.h"
#include "tarvo/core/utils/st.h"

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ddktest;

namespace {

std::string dump(const std::function<int(FILE*)>& writer, int* rc = nullptr) {
  FILE* fp = tmpfile();
  int r = writer(fp);
  if (rc != nullptr) *rc = r;
  rewind(fp);
  std::string s;
  for (int ch; (ch = fgetc(fp)) != EOF;) s += (char)ch;
  fclose(fp);
  return s;
}

// A BLIF network of single-output covers: evaluates a signal on an
// assignment of the inputs (input names "x<i>").
struct Blif {
  struct Cover {
    std::vector<std::string> ins;
    std::vector<std::string> rows;  // input part of each row with output 1
  };
  std::map<std::string, Cover> covers;
  std::vector<std::string> inputs, outputs;
  bool parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    Cover* cur = nullptr;
    bool ended = false;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string w;
      ls >> w;
      if (w == ".model") continue;
      if (w == ".inputs") {
        while (ls >> w) inputs.push_back(w);
      } else if (w == ".outputs") {
        while (ls >> w) outputs.push_back(w);
      } else if (w == ".names") {
        std::vector<std::string> sig;
        while (ls >> w) sig.push_back(w);
        if (sig.empty()) return false;
        std::string out = sig.back();
        sig.pop_back();
        cur = &covers[out];
        cur->ins = sig;
      } else if (w == ".end") {
        ended = true;
      } else if (cur != nullptr && !w.empty()) {
        std::string o;
        if (cur->ins.empty()) {
          if (w != "1") return false;
          cur->rows.push_back("");
        } else {
          ls >> o;
          if (o != "1" || w.size() != cur->ins.size()) return false;
          cur->rows.push_back(w);
        }
      }
    }
    return ended;
  }
  bool eval(const std::string& sig, unsigned a) {
    if (sig[0] == 'x' && covers.find(sig) == covers.end()) return (a >> std::stoi(sig.substr(1))) & 1;
    Cover& c = covers.at(sig);
    for (const std::string& row : c.rows) {
      bool match = true;
      for (size_t k = 0; k < row.size() && match; k++)
        if (row[k] != '-' && (row[k] == '1') != eval(c.ins[k], a)) match = false;
      if (match) return true;
    }
    return false;
  }
};

// Evaluates a factored form: sums of products of literals and brackets.
struct FormEval {
  std::string s;
  size_t pos;
  std::map<std::string, bool> vars;
  void skip() {
    while (pos < s.size() && s[pos] == ' ') pos++;
  }
  bool expr() {
    bool v = term();
    for (skip(); pos < s.size() && s[pos] == '+'; skip()) {
      pos++;
      v = term() || v;
    }
    return v;
  }
  bool term() {
    bool v = factor();
    for (skip(); pos < s.size() && s[pos] == '*'; skip()) {
      pos++;
      v = factor() && v;
    }
    return v;
  }
  bool factor() {
    skip();
    if (s[pos] == '!') {
      pos++;
      return !factor();
    }
    if (s[pos] == '(') {
      pos++;
      bool v = expr();
      skip();
      pos++;  // ')'
      return v;
    }
    size_t start = pos;
    while (pos < s.size() && isalnum((unsigned char)s[pos])) pos++;
    return vars.at(s.substr(start, pos - start));
  }
};

using ExportTest = OrderedTest;

TEST_P(ExportTest, BlifReadsBackAsTheSameFunctions) {
  std::vector<std::string> nameStore;
  for (int i = 0; i < kMaxVars; i++) nameStore.push_back("x" + std::to_string(i));
  std::vector<char*> inames;
  for (std::string& s : nameStore) inames.push_back(s.data());
  char o0[] = "out0", o1[] = "out1", o2[] = "out2";
  char* onames[3] = {o0, o1, o2};
  for (int round = 0; round < 10; round++) {
    int nv = 3 + pick(4);
    TT ta = randomTT(nv), tb = randomTT(nv);
    DdkNode* f[3] = {build(ta, nv), build(tb, nv), nullptr};
    f[2] = Ddk_Not(f[0]);
    int rc;
    std::string text = dump([&](FILE* fp) { return Ddk_DumpBlif(dd, 3, f, inames.data(), onames, nullptr, fp); }, &rc);
    ASSERT_EQ(rc, 1);
    Blif net;
    ASSERT_TRUE(net.parse(text)) << text;
    ASSERT_EQ(net.outputs, (std::vector<std::string>{"out0", "out1", "out2"}));
    for (unsigned a = 0; a < (1u << nv); a++) {
      EXPECT_EQ(net.eval("out0", a), (bool)ta[a]) << text;
      EXPECT_EQ(net.eval("out1", a), (bool)tb[a]);
      EXPECT_EQ(net.eval("out2", a), !ta[a]);
    }
    drop(f[0]);
    drop(f[1]);
  }
}

// The node collection behind the writers: every node of f, leaves included,
// lands in the pointer table once; a second function adds only its nodes
// that are new.
TEST_P(ExportTest, CollectNodesFillsAPointerTable) {
  for (int round = 0; round < 10; round++) {
    int nv = 3 + pick(4);
    DdkNode* f = build(randomTT(nv), nv);
    DdkNode* g = build(randomTT(nv), nv);
    std::set<DdkNode*> want;
    st_table* t = st_init_table(st_ptrcmp, st_ptrhash);
    for (DdkNode* h : {f, Ddk_Not(g)}) {
      int n = 0;
      DdkNode** nodes = ddkNodeArray(Ddk_Regular(h), &n);
      ASSERT_NE(nodes, nullptr);
      want.insert(nodes, nodes + n);
      ddkFree(nodes);
      ASSERT_EQ(ddkCollectNodes(h, t), 1);
      EXPECT_EQ((size_t)st_count(t), want.size());
      for (DdkNode* N : want) EXPECT_TRUE(st_is_member(t, N));
    }
    st_free_table(t);
    drop(f);
    drop(g);
  }
}

TEST_P(ExportTest, DotHasOneLinePerNodeAndEdge) {
  DdkNode* a = keep(Ddk_bddAnd(dd, var(0), var(1)));
  DdkNode* f = keep(Ddk_bddXor(dd, a, var(2)));
  DdkNode* outs[2] = {f, Ddk_Not(a)};
  int rc;
  std::string text = dump([&](FILE* fp) { return Ddk_DumpDot(dd, 2, outs, nullptr, nullptr, fp); }, &rc);
  ASSERT_EQ(rc, 1);
  EXPECT_EQ(text.rfind("digraph \"DD\" {\nsize = \"7.5,10\"\ncenter = true;\nedge [dir = none];\n", 0), 0u);
  EXPECT_NE(text.find("\"F1\" -> \""), std::string::npos);
  EXPECT_NE(text.find("\" [style = dotted];\n"), std::string::npos);  // complemented output or else edge
  // Every internal node of the shared DAG has one then edge and one else
  // edge line; output edges start at the output labels.
  std::regex thenRe("^\"[0-9a-f]+\" -> \"[0-9a-f]+\";$");
  std::regex elseRe("^\"[0-9a-f]+\" -> \"[0-9a-f]+\" \\[style = (dotted|dashed)\\];$");
  std::istringstream in(text);
  std::string line;
  int thenEdges = 0, elseEdges = 0;
  while (std::getline(in, line)) {
    thenEdges += std::regex_match(line, thenRe);
    elseEdges += std::regex_match(line, elseRe);
  }
  DdkNode* both[2] = {f, a};
  int shared = 0;
  {
    // Internal nodes of both outputs: DAG sizes less the shared part.
    std::set<DdkNode*> nodes;
    std::vector<DdkNode*> st(both, both + 2);
    while (!st.empty()) {
      DdkNode* N = Ddk_Regular(st.back());
      st.pop_back();
      if (Ddk_IsConstant(N) || !nodes.insert(N).second) continue;
      st.push_back(N->thenp);
      st.push_back(N->elsep);
    }
    shared = (int)nodes.size();
  }
  EXPECT_EQ(thenEdges, shared);
  EXPECT_EQ(elseEdges, shared);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
  drop(a);
  drop(f);
}

TEST_P(ExportTest, SmallTexts) {
  DdkNode* consts[2] = {one(), zero()};
  EXPECT_EQ(dump([&](FILE* fp) { return Ddk_DumpFactoredForm(dd, 2, consts, nullptr, nullptr, fp); }),
            "f0 = CONST1\nf1 = CONST0");
  DdkNode* g = keep(Ddk_bddAnd(dd, var(3), Ddk_Not(var(4))));
  DdkNode* outs[1] = {g};
  std::string ff = dump([&](FILE* fp) { return Ddk_DumpFactoredForm(dd, 1, outs, nullptr, nullptr, fp); });
  ASSERT_EQ(ff.rfind("f0 = ", 0), 0u);
  for (unsigned a = 0; a < 4; a++) {
    FormEval ev{ff.substr(5), 0, {{"x3", (a & 1) != 0}, {"x4", (a & 2) != 0}}};
    EXPECT_EQ(ev.expr(), (a & 1) && !(a & 2)) << ff;
    EXPECT_EQ(ev.pos, ev.s.size()) << ff;
  }
  // DDcal: " * " after every level, names only for the support.
  std::string cal = dump([&](FILE* fp) { return Ddk_DumpDDcal(dd, 1, outs, nullptr, nullptr, fp); });
  std::string header = cal.substr(0, cal.find('\n'));
  size_t stars = 0;
  for (size_t p = 0; (p = header.find(" * ", p)) != std::string::npos; p += 3) stars++;
  EXPECT_EQ(stars, (size_t)kMaxVars);
  EXPECT_NE(header.find("v3"), std::string::npos);
  EXPECT_EQ(header.find("v5"), std::string::npos);
  EXPECT_NE(cal.find("\n[f0]\n"), std::string::npos);
  // daVinci: one root term, balanced brackets.
  std::string dv = dump([&](FILE* fp) { return Ddk_DumpDaVinci(dd, 1, outs, nullptr, nullptr, fp); });
  EXPECT_EQ(dv.rfind("[l(\"f0\",n(\"root\",[a(\"OBJECT\",\"f0\")],[e(\"edge\",[a(\"EDGECOLOR\",\"", 0), 0u);
  int depth = 0;
  for (char ch : dv) depth += (ch == '(' || ch == '[') - (ch == ')' || ch == ']');
  EXPECT_EQ(depth, 0);
  int rc0 = 0;
  // No outputs: daVinci and DDcal still write their (empty) lists.
  EXPECT_EQ(dump([&](FILE* fp) { return Ddk_DumpDaVinci(dd, 0, outs, nullptr, nullptr, fp); }, &rc0), "[]\n");
  EXPECT_EQ(rc0, 1);
  std::string none = dump([&](FILE* fp) { return Ddk_DumpDDcal(dd, 0, outs, nullptr, nullptr, fp); }, &rc0);
  EXPECT_EQ(rc0, 1);
  EXPECT_EQ(none.substr(none.size() - 4), "\n[]\n");
  // BLIF of the single output x0, no names.
  DdkNode* x[1] = {var(0)};
  std::string blif = dump([&](FILE* fp) { return Ddk_DumpBlif(dd, 1, x, nullptr, nullptr, nullptr, fp); });
  EXPECT_EQ(blif.rfind(".model DD\n.inputs 0\n.outputs f0\n", 0), 0u);
  EXPECT_NE(blif.find("\n1 1\n.end\n"), std::string::npos);
  // A leaf BLIF cannot express fails the dump.
  static int five;
  DdkNode* leaf = keep(Ddk_addConst(dd, &five));
  DdkNode* bad[1] = {leaf};
  int rc = 1;
  dump([&](FILE* fp) { return Ddk_DumpBlif(dd, 1, bad, nullptr, nullptr, nullptr, fp); }, &rc);
  EXPECT_EQ(rc, 0);
  drop(leaf);
  drop(g);
}

INSTANTIATE_TEST_SUITE_P(Orders, ExportTest, ::testing::Bool());

}  // namespace
