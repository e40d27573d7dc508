// The IC3 portfolio subprocess protocol, SAT variant (see ic3Portfolio.h).
#include "kavri/core/ic3/ic3Portfolio.h"

#include <csignal>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "kavri/core/aig/Smv2Aig.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "smt/api/parvend.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

struct Ic3ParBoundMap {
  std::map<std::string, int> bounds;
};

Ic3ParBoundMap_ptr ic3_par_boundmap_create(void) { return new Ic3ParBoundMap(); }
void ic3_par_boundmap_destroy(Ic3ParBoundMap_ptr map) { delete map; }

bool ic3_par_boundmap_update(Ic3ParBoundMap_ptr map, const char* engine, int bound)
{
  auto f = map->bounds.find(engine);
  if (f == map->bounds.end() || f->second == 0 || f->second < bound) {
    map->bounds[engine] = bound;
    return true;
  }
  return false;
}

bool ic3_par_getline(FILE* stream, char** buffer, size_t* size)
{
  if (*buffer == nullptr || *size == 0) {
    *size = 128;
    *buffer = (char*)malloc(*size);
  }
  size_t n = 0;
  while (true) {
    const int c = fgetc(stream);
    if (c == EOF) return false;  // text after the last newline is ignored
    if (c == '\n') break;
    if (n + 1 >= *size) {
      *size *= 2;
      *buffer = (char*)realloc(*buffer, *size);
    }
    (*buffer)[n++] = (char)c;
  }
  (*buffer)[n] = '\0';
  return true;
}

int ic3_par_read_progress(FILE* err, TarvoEnv_ptr env, Ic3ParBoundMap_ptr bounds, std::string* engine, bool smt)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  char* line = nullptr;
  size_t size = 0;
  int status = 0;
  while (true) {
    const int first = fgetc(err);
    if (first == EOF) {
      status = 0;
      break;
    }
    // Text after the last newline is not a line: the stream has ended.
    if (!ic3_par_getline(err, &line, &size)) {
      status = 0;
      break;
    }
    if (first == 'u') {
      char* end = nullptr;
      const long bound = strtol(line, &end, 10);
      if (end == line) {
        status = -1;
        break;
      }
      while (*end == ' ' || *end == '\t') ++end;
      if (*end == '\0') {
        status = -1;
        break;
      }
      if (ic3_par_boundmap_update(bounds, end, (int)bound)) {
        StreamMgr_print_output(streams, "-- engine %s reached bound %d\n", end, (int)bound);
        StreamMgr_flush_streams(streams);
      }
    } else if (first == 'e' && smt) {
      if (line[0] == '\0' || line[1] == '\0') {
        status = -1;
        break;
      }
      const std::string rest = line + 1;
      const size_t blank = rest.find(' ');
      const std::string name = rest.substr(0, blank);
      const std::string message = blank == std::string::npos ? "" : rest.substr(blank + 1);
      if (message == "error computing counterexample trace") {
        StreamMgr_print_output(streams, "-- engine %s could not compute a counterexample trace\n", name.c_str());
        continue;
      }
      StreamMgr_print_output(streams, "-- engine %s internal error: %s\n", name.c_str(), message.c_str());
      status = -1;
      break;
    } else if (first == '.') {
      if (line[0] == '\0' || line[1] == '\0') {
        status = -1;
        break;
      }
      StreamMgr_print_output(streams, "-- solution found by engine %s\n", line + 1);
      StreamMgr_flush_streams(streams);
      *engine = std::string(line + 1).substr(0, 80);
      status = 1;
      break;
    } else {
      status = -1;
      break;
    }
  }
  free(line);
  return status;
}

struct GrendalExchange {
  TarvoEnv_ptr env;
  Smv2Aig_ptr conv;
  Ic3ParBoundMap_ptr bounds;
  std::string engine;
  int result;
  std::vector<int> witness;  // ended by two 0s when received
  bool have_witness;
};

namespace {

// Reads one unsigned literal; false at the end of the stream or on junk.
bool read_literal(FILE* in, int* lit)
{
  int c;
  do c = fgetc(in);
  while (c != EOF && isspace(c));
  if (c == EOF || !isdigit(c)) return false;
  long v = 0;
  while (c != EOF && isdigit(c)) {
    v = v * 10 + (c - '0');
    if (v > 0x7fffffff) return false;
    c = fgetc(in);
  }
  *lit = (int)v;
  return true;
}

int communicate(FILE* out, FILE* err, GrendalExchange* x)
{
  const int status = ic3_par_read_progress(err, x->env, x->bounds, &x->engine, false);
  if (status != 1) return status;

  // The result code on a line of its own; codes other than 0 and 1 leave
  // the status as it was.
  char* line = nullptr;
  size_t size = 0;
  bool read = ic3_par_getline(out, &line, &size);
  char* end = line;
  const long code = read ? strtol(line, &end, 10) : 0;
  if (read) {
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    read = end != line && *end == '\0';
  }
  free(line);
  if (!read) return -1;
  x->result = (int)code;
  if (code != 1) return 1;
  // The counterexample: literals, 0 ends a step, two 0s end it. A stream
  // that ends before the first literal leaves the verdict without a trace.
  std::vector<int> w;
  int lit;
  if (!read_literal(out, &lit)) return 1;
  w.push_back(lit);
  while (!(w.size() >= 2 && w[w.size() - 1] == 0 && w[w.size() - 2] == 0)) {
    if (!read_literal(out, &lit)) return -1;
    w.push_back(lit);
  }
  x->witness = w;
  x->have_witness = true;
  return 1;
}

}  // namespace

int grendal_subprocess_communicate(int in_fd, int out_fd, int err_fd, void* data)
{
  auto x = (GrendalExchange*)data;
  FILE* in = trux_open_fd(in_fd, "w");
  FILE* out = trux_open_fd(out_fd, "r");
  FILE* err = trux_open_fd(err_fd, "r");
  int res = -1;
  if (in != nullptr && out != nullptr && err != nullptr) {
    // A child that stops reading must not end this process.
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    try {
      // The whole model, then the end of the child's input.
      Smv2Aig_dump(x->conv, in, false);
      fclose(in);
      in = nullptr;
      res = communicate(out, err, x);
    } catch (...) {
      res = -1;
    }
    signal(SIGPIPE, old);
  }
  if (in != nullptr) fclose(in);
  if (out != nullptr) fclose(out);
  if (err != nullptr) fclose(err);
  return res;
}

Trace_ptr Ic3_aiger_check_property_portfolio(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // As in the library bridge: LTL properties are the liveness checks. The
  // graph has a justice property exactly for them, so an invariant that the
  // as-invariant driver made of an LTL property is a safety check whatever
  // record came with it (its witness read as a lasso breaks the trace).
  Ic3GrendalOpts own = *opts;
  own.liveness = Prop_get_type(prop) == Prop_Ltl;
  opts = &own;
  const char* exe = OptsHandler_is_option_registered(OptsHandler_of(env), "ic3.portfolio_exe")
                        ? OptsHandler_get_string_option_value(OptsHandler_of(env), "ic3.portfolio_exe")
                        : nullptr;
  if (exe == nullptr || exe[0] == '\0') ErrorMgr_rpterr(errors, "grendal portfolio executable not set\n");
  if (!Utils_exe_file_exists(exe)) ErrorMgr_rpterr(errors, "grendal portfolio executable '%s' not found\n", exe);
  if (enc == nullptr) enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  Prop_compute_ground_sexp_fsm(env, prop);
  BoolSexpFsm_ptr fsm = Prop_get_bool_sexp_fsm(prop);
  if (fsm == nullptr) fsm = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
  if (fsm == nullptr) ErrorMgr_rpterr(errors, "The boolean model must be built before checking properties with IC3.\n");
  Smv2Aig_ptr conv = Smv2Aig_create(enc, fsm);
  GrendalExchange x{env, conv, ic3_par_boundmap_create(), "", -1, {}, false};
  Trace_ptr trace = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    Smv2Aig_set_property(conv, prop);
    Smv2Aig_get_aiger_manager(conv);
    std::vector<char*> argv{const_cast<char*>(exe), const_cast<char*>("--sat"), const_cast<char*>("-c"),
                            const_cast<char*>(opts->liveness ? "live" : "single"), nullptr};
    const int res = trux_subprocess_popen(exe, argv.data(), grendal_subprocess_communicate, &x, 7, nullptr);
    if (res != 1) ErrorMgr_rpterr(errors, "error %d while executing grendal\n", res);
    if (x.result == 1) {
      Prop_set_status(prop, Prop_False);
      if (opts->counterexample && x.have_witness) {
        x.witness.push_back(0);  // room for the reader's look-ahead
        trace = ic3_aiger_create_trace(env, x.witness.data(), opts,
                                       aiger_is_reencoded(Smv2Aig_get_aiger_manager(conv)) != 0, conv);
        std::string desc = x.engine;
        for (char& c : desc) c = (char)toupper((unsigned char)c);
        desc += " counterexample";
        Trace_set_desc(trace, desc.c_str());
        const int index = TraceMgr_register_trace(TraceMgr_of(env), trace);
        Prop_set_trace(prop, index + 1);
      }
    } else if (x.result == 0) {
      Prop_set_status(prop, Prop_True);
    }
  });
  ic3_par_boundmap_destroy(x.bounds);
  Smv2Aig_destroy(conv);
  if (!ok) ErrorMgr_rpterr(errors, nullptr);
  return trace;
}
