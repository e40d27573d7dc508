/*
 * Drives model text through a temporary file, the parser and the flattener, then gives the results
 * back as text that tests can compare. The stages share the test environment: flattening leaves
 * its flat hierarchy there and the lookup helpers fetch it again on each call, so they need a
 * successful load first. The global cmps is shared as well, and is replaced when a fixture starts
 * or a model is dropped.
 */
#include "flatten_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

FlattenFixture::FlattenFixture()
{
  Parser_Init(t.env);
  unset_batch(OptsHandler_of(t.env));
  TarvoEnv_set_value(t.env, "env_time_domain_type", (void*)(intptr_t)1);
  cmp_struct_quit(cmps);
  cmps = cmp_struct_init();
  char tmpl[] = "/tmp/zelk_flatten_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  path = tmpl;
}

FlattenFixture::~FlattenFixture()
{
  // The entry leaves the environment before it is destroyed, so no dangling pointer stays there.
  // The guard covers tests that loaded nothing.
  if (TarvoEnv_has_value(t.env, ENV_FLAT_HIERARCHY)) {
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(t.env, ENV_FLAT_HIERARCHY));
  }
  CompileFlatten_quit_flattener(t.env);
  cmp_struct_quit(cmps);
  cmps = nullptr;
  Parser_Quit(t.env);
  unlink(path.c_str());
}

bool FlattenFixture::read(const std::string& model)
{
  FILE* f = fopen(path.c_str(), "w");
  fputs(model.c_str(), f);
  fclose(f);
  int res = 1;
  // res starts nonzero and both conditions must hold, so a parse cut short by an error cannot pass
  // for success.
  const bool ok = !t.fails([&] { res = Parser_ReadSMVFromFile(t.env, path.c_str()); }) && res == 0;
  if (!ok) errors = t.take_err();
  return ok;
}

int FlattenFixture::load(const std::string& model, bool calc_constraints)
{
  if (!read(model)) return 1;
  // Drops what the successful parse printed, so errors holds only messages from flattening.
  t.take_err();
  const int res = CompileFlatten_flatten_smv(t.env, calc_constraints);
  errors = t.take_err();
  return res;
}

FlatHierarchy_ptr FlattenFixture::fh() const
{
  return (FlatHierarchy_ptr)TarvoEnv_get_value(t.env, ENV_FLAT_HIERARCHY);
}

SymbTable_ptr FlattenFixture::st() const { return (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE); }

std::string FlattenFixture::text(node_ptr n) const
{
  if (n == nullptr) return "<nil>";
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
  std::string r;
  // One line, single spaces: the printer's layout is not what is tested.
  for (const char* c = s; *c != '\0'; ++c) {
    const char ch = (*c == '\n') ? ' ' : *c;
    // Skips a space at the start or after another space, so a newline followed by two spaces
    // prints as one space.
    if (ch == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += ch;
  }
  free(s);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

std::string FlattenFixture::names(Set_t s) const
{
  std::vector<std::string> v;
  SET_FOREACH(s, it) v.push_back(text((node_ptr)Set_GetMember(s, it)));
  // Sorting by text makes the result independent of set order; 10 = y would come before 2 = y.
  std::sort(v.begin(), v.end());
  std::string r = "{";
  for (size_t i = 0; i < v.size(); ++i) r += (i ? ", " : "") + v[i];
  return r + "}";
}

// Nests from the left: a.b gives DOT(DOT(nil, a), b). An empty string gives null.
node_ptr FlattenFixture::var(const char* dotted) const
{
  node_ptr n = nullptr;
  std::stringstream ss(dotted);
  std::string part;
  while (std::getline(ss, part, '.')) n = t.find(DOT, n, t.atom(part.c_str()));
  return n;
}

NodeWalker_ptr FlattenFixture::walker_for(const char* key, const char* name, node_ptr expr)
{
  auto master = TarvoEnv_has_value(t.env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, key) : nullptr;
  NodeWalker_ptr w = master != nullptr ? MasterNodeWalker_get_walker(master, name) : nullptr;
  EXPECT_NE(w, nullptr) << key << " " << name;
  if (w == nullptr) return nullptr;
  EXPECT_EQ(master_node_walker_find_walker(master, expr), w) << name;
  EXPECT_EQ(master_node_walker_find_walker(master, nullptr), w) << name;
  return w;
}

node_ptr FlattenFixture::parse_expr(const std::string& text)
{
  node_ptr tree = nullptr;
  const std::string item = "NEXTWFF " + text + " ;\n";
  const char* argv[] = {"cmd"};
  int res = -1;
  if (t.fails([&] { res = Parser_ReadCmdFromString(t.env, 1, argv, item.c_str(), "", &tree); }) || res != 0) {
    ADD_FAILURE() << "cannot read " << text;
    return nullptr;
  }
  node_ptr e = car(tree);
  // A CONTEXT node with a null context is peeled off to give the bare expression; one with a real
  // context is kept whole.
  return node_get_type(e) == CONTEXT && car(e) == nullptr ? cdr(e) : e;
}

namespace {
// Builds the map key: init wraps the name in SMALLINIT, next in NEXT, and any other kind, the
// empty string included, gives the plain name.
node_ptr key_of(const FlattenFixture& f, const char* kind, const char* name)
{
  node_ptr v = f.var(name);
  if (strcmp(kind, "init") == 0) return f.t.find(SMALLINIT, v);
  if (strcmp(kind, "next") == 0) return f.t.find(NEXT, v);
  return v;
}
}  // namespace

std::string FlattenFixture::assign(const char* kind, const char* name)
{
  return text(FlatHierarchy_lookup_assign(fh(), key_of(*this, kind, name)));
}

std::string FlattenFixture::constraints(const char* kind, const char* name)
{
  return text(FlatHierarchy_lookup_constraints(fh(), key_of(*this, kind, name)));
}

// Leaves the fixture ready for another load: the parser and the temporary file stay, and cmps is
// created anew, where the destructor sets it to null.
void FlattenFixture::TearDownModel()
{
  if (TarvoEnv_has_value(t.env, ENV_FLAT_HIERARCHY)) {
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(t.env, ENV_FLAT_HIERARCHY));
  }
  if (SymbTable_has_layer(st(), "model")) {
    SymbTable_layer_remove_from_class(st(), "model", "Model Class");
    SymbTable_remove_layer(st(), SymbTable_get_layer(st(), "model"));
  }
  CompileFlatten_quit_flattener(t.env);
  cmp_struct_quit(cmps);
  cmps = cmp_struct_init();
}
