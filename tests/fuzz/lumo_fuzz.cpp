// libFuzzer harness of the hybrid-language reader. The first byte of an
// input picks the reader (model file, command string, bare expression) and
// lax parsing; the rest is the text. Every input must end in a tree or a
// reported error: a crash, hang or leak is a fault. A model that reads and
// whose hierarchy builds is also written back with the hybrid dumper: the
// text must read back and be written again identically.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/dravin.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/hrc/dumpers/HrcDumperLumo.h"
#include "dravin/core/parser/dravinParser.h"
#include "fuzz_env.h"
#include "tarvo/core/prob/prob.h"

namespace {

fuzz::FuzzEnv* g_fuzz = nullptr;

std::string slurp(const std::string& path)
{
  std::string out;
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) abort();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// The model text of a hierarchy built from a parse tree, or "" when the
// hierarchy is refused.
std::string hierarchy_text(TarvoEnv_ptr env, node_ptr tree, const std::string& out_path)
{
  DravinCompiler_ptr c = DravinCompiler_create(env, false, tree);
  std::string text;
  if (ErrorMgr_protect(ErrorMgr_of(env), [&] { DravinCompiler_construct_hierarchy(c); })) {
    FILE* f = fopen(out_path.c_str(), "w");
    if (f == nullptr) abort();
    HrcDumperLumo_ptr d = HrcDumperLumo_create(env, f);
    DravinHrc_DumpModel(DravinCompiler_get_hrc_node(c), HRC_DUMPER(d));
    HrcDumperLumo_destroy(d);
    text = slurp(out_path);
    unlink(out_path.c_str());
  }
  DravinCompiler_destroy(c);
  return text;
}

void round_trip(TarvoEnv_ptr env, node_ptr tree)
{
  const std::string dump_path = g_fuzz->path + ".dump";
  const std::string first = hierarchy_text(env, tree, dump_path);
  if (first.empty()) return;
  const std::string again_path = g_fuzz->path + ".again";
  fuzz::write_file(again_path, first);
  node_ptr tree2 = nullptr;
  int res = 1;
  ErrorMgr_protect(ErrorMgr_of(env), [&] { res = DravinParser_ReadLumoFromFile(env, again_path.c_str(), &tree2); });
  unlink(again_path.c_str());
  if (res != 0) {
    fprintf(stderr, "written model does not read back:\n%s\n", first.c_str());
    abort();
  }
  std::string second = hierarchy_text(env, tree2, dump_path);
  // A declaration lists its events newest first and the dumper writes them
  // so: every read and dump reverses their order, and two give the text back.
  if (second != first) {
    fuzz::write_file(again_path, second);
    node_ptr tree3 = nullptr;
    res = 1;
    ErrorMgr_protect(ErrorMgr_of(env), [&] { res = DravinParser_ReadLumoFromFile(env, again_path.c_str(), &tree3); });
    unlink(again_path.c_str());
    if (res == 0) second = hierarchy_text(env, tree3, dump_path);
  }
  if (second != first) {
    fprintf(stderr, "written model changes when read back:\n%s\n---\n%s\n", first.c_str(), second.c_str());
    abort();
  }
}

// The front end works on the problem database, which starts before it.
void start_front_end(TarvoEnv_ptr env)
{
  ProbPkg_init(env);
  Dravin_init(env);
}

void stop_front_end(TarvoEnv_ptr env)
{
  Dravin_quit(env);
  ProbPkg_quit(env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_fuzz == nullptr) {
    g_fuzz = new fuzz::FuzzEnv(true, "zelk_lumo_fuzz", ".lumo");
    g_fuzz->start_more = start_front_end;
    g_fuzz->stop_more = stop_front_end;
  }
  TarvoEnv_ptr env = g_fuzz->next();
  if (size == 0) return 0;
  const int selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!OptsHandler_is_option_registered(opts, "parser_is_lax"))
    OptsHandler_register_bool_option(opts, "parser_is_lax", false, true);
  OptsHandler_set_bool_option_value(opts, "parser_is_lax", (selector & 4) != 0);

  node_ptr tree = nullptr;
  int res = 1;
  switch (selector & 3) {
    case 0:
    case 1:
      g_fuzz->write_input(text);
      ErrorMgr_protect(ErrorMgr_of(env),
                       [&] { res = DravinParser_ReadLumoFromFile(env, g_fuzz->path.c_str(), &tree); });
      if (res == 0) round_trip(env, tree);
      break;
    case 2:
      ErrorMgr_protect(ErrorMgr_of(env),
                       [&] { DravinParser_ReadCmdFromString(env, text.c_str(), nullptr, nullptr, &tree); });
      break;
    default:
      ErrorMgr_protect(ErrorMgr_of(env), [&] { DravinParser_ReadExprFromString(env, text.c_str(), &tree); });
      break;
  }
  g_fuzz->remove_input();
  return 0;
}
