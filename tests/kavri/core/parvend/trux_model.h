// A flat model with infinite domains for the SMT encoder's tests: read from
// text, flattened and encoded, with its scalar machine only; output and
// error streams go to temporary files the test can read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "peer_session.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace trux_test {

// Writes the model text to a temporary file, has it parsed, flattened and encoded in an
// environment of its own, and stores the resulting scalar machine there. Construction does not
// report failure itself, so a test checks ok before it uses the machine. The accessors look
// objects up in that environment on every call, and the take functions hand over what was printed
// since the last take. A separate helper reduces the text z3 prints to one verdict.
struct Model {
  TarvoEnv_ptr env = nullptr;
  FsmBuilder_ptr builder = nullptr;
  std::string path;
  bool ok = false;
  FILE* out = nullptr;
  FILE* err = nullptr;

  // `before_read` runs on the fresh environment before the model is read
  // (a package whose walkers the model needs, say).
  explicit Model(const std::string& text, void (*before_read)(TarvoEnv_ptr) = nullptr)
  {
    // mkstemp replaces the X's in place, so this must be a writable array, and path is copied only
    // afterwards.
    char tmpl[] = "/tmp/zelk_truxm_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    // Closing flushes the buffered text, which the parser then reads by name.
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    set_counter_examples(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    // The extended printers, as the tool installs them: the core ones do
    // not print function applications.
    KavriPrintersPkg_init(env);
    // Runs outside the protected block below, after the streams and printers are in place.
    if (before_read != nullptr) before_read(env);
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
    });
    // A plain return after a failed parse or flattening raises no error, so the machine's presence
    // is checked as well.
    ok = ok && TarvoEnv_has_value(env, ENV_SEXP_FSM);
  }
  ~Model()
  {
    // The machine is taken out of the environment and destroyed while the environment still
    // exists; after a failed read there is none.
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    if (builder != nullptr) FsmBuilder_destroy(builder);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
  // A copy would destroy the same environment and builder a second time.
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  BddEnc_ptr bdd() const { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
  TraceMgr_ptr traces() const { return (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR); }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
  SexpFsm_ptr fsm() const { return (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM); }

  static std::string drain(FILE* f)
  {
    fflush(f);
    rewind(f);
    std::string text;
    char buf[512];
    while (fgets(buf, sizeof buf, f) != nullptr) text += buf;
    // Truncating does not move the file position: without this rewind the next output would land
    // at the old offset, behind a gap of zero bytes.
    rewind(f);
    if (ftruncate(fileno(f), 0) != 0) return text;
    return text;
  }
  std::string take_out() const { return drain(out); }
  std::string take_err() const { return drain(err); }

  std::string print(node_ptr n) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  // Builds the name under a null context: "x" becomes DOT(nullptr, ATOM x). The symbol table is
  // not consulted, so an undeclared name yields a node too.
  node_ptr atom(const char* name) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  }
};

// z3 on an SMT-LIB 2 text: "sat", "unsat", "unknown" or "error".
inline std::string z3_answer(const std::string& smtlib)
{
  const std::string text = zelk_test::z3_output(smtlib, 30);
  // Only the start of the output is compared, so "sat" followed by more lines still gives "sat"; a
  // timeout counts as "unknown".
  if (text.rfind("unsat", 0) == 0) return "unsat";
  if (text.rfind("sat", 0) == 0) return "sat";
  if (text.rfind("unknown", 0) == 0 || text.rfind("timeout", 0) == 0) return "unknown";
  // The whole output is kept, so a failed comparison shows what z3 printed.
  return "error: " + text;
}

}  // namespace trux_test
