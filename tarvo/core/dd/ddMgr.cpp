// The environment's DDMgr: creation of the package manager with expression
// leaves, the package's memory services and out-of-memory handler, package
// parameters from the "BDD." options, reordering control, and the package
// start and stop (Dd_init / Dd_quit).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "bdd/mtr.h"
#include "tarvo/core/dd/ddInt.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// Callback data comes as void* because the package knows nothing of environments; DDMgr_create
// registers the environment itself as that data, so the cast is valid for the callbacks registered
// there.
TarvoEnv_ptr env_of(void* data) { return (TarvoEnv_ptr)data; }
MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
}

// The leaves are expression nodes, so the package cannot print them by itself; it calls this with
// the data pointer given to Ddk_Init, through which the printer is found. The printer must be in
// the environment by the time a leaf is printed.
void print_leaf(DdkManager*, FILE* f, DdkLeaf leaf, void* data) {
  print_node(wff_printer(env_of(data)), f, (node_ptr)leaf);
}

char* sprint_leaf(DdkManager*, DdkLeaf leaf, void* data) {
  return sprint_node(wff_printer(env_of(data)), (node_ptr)leaf);
}

// Has two routes in: the package calls it as a callback, and dd_leaf_type_error calls it directly.
// The text goes between the start and finish calls of the error manager, and the finish call must
// not return, since this function is declared noreturn.
[[noreturn]] void type_error(DdkManager*, FILE* f, DdkLeaf leaf, void* data) {
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(data));
  ErrorMgr_start_parsing_err(errors);
  fprintf(f, "\ntype error: value = ");
  print_node(wff_printer(env_of(data)), f, (node_ptr)leaf);
  fprintf(f, "\nExpected a boolean expression\n");
  ErrorMgr_finish_parsing_err(errors);
}

// Follows the same start, print, finish sequence as type_error, but carries a text from the
// package instead of a leaf. It must not return to the package either.
[[noreturn]] void fatal_error(DdkManager*, FILE* f, const char* text, void* data) {
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(data));
  ErrorMgr_start_parsing_err(errors);
  fprintf(f, "\nFatal error: %s\n", text);
  ErrorMgr_finish_parsing_err(errors);
}

// The package allocates through these: its own out-of-memory handler slot
// starts as the runtime's reporter, and the package swaps in its soft
// handler around allocations it can do without (cache growth), so the
// allocator must return null when the handler returns.
void runtime_out_of_memory(unsigned long size) { MMoutOfMemory((size_t)size); }
// This is a variable rather than a fixed call because install_package_runtime gives the package
// its address. The allocators below read it at the moment of failure, so they call whichever
// handler is in the slot at that time.
DdkOutOfMemFn package_oom_handler = runtime_out_of_memory;

// A request for 0 bytes is raised to 8, because malloc(0) may return null and that would look like
// a failure. With the raise, null means that memory ran out. The handler is still told the size
// that was asked for, so 0 stays 0 there.
void* package_malloc(size_t size) {
  void* p = malloc(size == 0 ? 8 : size);
  if (p == nullptr) package_oom_handler((unsigned long)size);
  return p;
}

// The size is raised from 0 for the same reason, and also because realloc with size 0 may release
// the block. When the call fails and the handler returns, the old block is still allocated and
// still belongs to the caller.
void* package_realloc(void* old, size_t size) {
  void* p = realloc(old, size == 0 ? 8 : size);
  if (p == nullptr) package_oom_handler((unsigned long)size);
  return p;
}

// The runtime is process-wide while managers are made per environment, so the flag lets only the
// first DDMgr_create install it. Blocks are released with plain free, which fits because both
// allocators use malloc and realloc underneath.
void install_package_runtime() {
  static bool installed = false;
  if (installed) return;
  DdkRuntime rt = {package_malloc, package_realloc, free, &package_oom_handler, nullptr, nullptr};
  Ddk_SetRuntime(&rt);
  installed = true;
}

// The package manager is shut down first, while the object that owns it is still whole. Only then
// is the base part taken down and the memory from MMalloc released.
void ddmgr_finalize(Object_ptr object, void*) {
  auto self = (DDMgr_ptr)object;
  Ddk_Quit(self->dd);
  env_object_deinit(self);
  free(self);
}

// Ends the whole process with status 4 instead of unwinding to the command loop, so it is meant
// for states that callers must rule out beforehand.
[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

}  // namespace

// The deferral lasts exactly as long as the object lives, so leaving the scope by an early return
// resumes stops as well. Keep the object as a named local; a temporary would end the deferral at
// once.
DdStopDeferral::DdStopDeferral() { Ddk_DeferStop(); }
DdStopDeferral::~DdStopDeferral() { Ddk_ResumeStop(); }

void dd_report(DDMgr_ptr self, const char* text) {
  // An operation that a stop request ended is no error: the command ends as
  // interrupted, without a message of its own. (A manager that could not be
  // made has no error code to read.)
  if (self->dd != nullptr && Ddk_ReadErrorCode(self->dd) == DDK_INTERRUPTED) Ddk_ClearErrorCode(self->dd);
  // The interrupted code is cleared before this call because the call does not come back when the
  // command ends as interrupted. Left in place, the code would still be read by the next failure
  // report on the same manager.
  Cmd_poll_interrupt(self->environment);
  ErrorMgr_rpterr(ErrorMgr_of(self->environment), "%s", text);
}

// Meant to be wrapped directly around a package call: a null result never reaches the caller, and
// any other result comes back with one reference already added, which the caller must release
// later. For example, a null r with the name "bdd_and" is reported as "bdd_and: result = NULL".
DdkNode* dd_checked(DDMgr_ptr self, DdkNode* r, const char* name) {
  if (r == nullptr) {
    std::string text = std::string(name) + ": result = NULL";
    dd_report(self, text.c_str());
  }
  // The reference is taken before any other package operation can run, since a node without
  // references may be reclaimed by garbage collection.
  Ddk_Ref(r);
  return r;
}

// Lets code outside the package raise the same message as the package's own callback, on the
// tool's error stream. The stream manager must be present, as it is not tested for null here.
void dd_leaf_type_error(DDMgr_ptr self, node_ptr leaf) {
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER);
  type_error(self->dd, StreamMgr_get_error_stream(streams), leaf, self->environment);
}

// The expression manager must already be in the environment, because its nodes for 0, 1, false and
// true become the package's constants. The environment is passed as the last argument and comes
// back as the data pointer of each callback.
DDMgr_ptr DDMgr_create(TarvoEnv_ptr env) {
  // Has to come before Ddk_Init, so that the manager's first blocks already come from the
  // allocators above.
  install_package_runtime();
  auto self = (DDMgr_ptr)MMalloc(sizeof(DDMgr_TAG));
  env_object_init(self, env);
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  self->dd = Ddk_Init(0, 0, 256, 262144, 0, ExprMgr_number(exprs, 0), ExprMgr_number(exprs, 1),
                      ExprMgr_false(exprs), ExprMgr_true(exprs), print_leaf, sprint_leaf, type_error, fatal_error,
                      env);
  // The null stored in self->dd is what tells dd_report not to read an error code. The report does
  // not return, so the lines below can rely on a manager.
  if (self->dd == nullptr) dd_report(self, "init_dd_package: Unable to initialize the manager.");
  // The package reports on the tool's streams.
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  // An environment without a stream manager is accepted; the package then keeps the streams it
  // started with.
  if (streams != nullptr) {
    Ddk_SetStdout(self->dd, StreamMgr_get_output_stream(streams));
    Ddk_SetStderr(self->dd, StreamMgr_get_error_stream(streams));
  }
  // FAILURE leaves are deferred errors that the boolean operators pass on.
  Ddk_SetFailureTest(self->dd, [](DdkLeaf leaf, void*) {
    // The order of the tests matters: the undefined marker and null are ruled out before the leaf
    // is cast and its type read, since neither is an expression node that could be examined.
    return leaf != DDK_ADD_UNDEFINED && leaf != nullptr && node_get_type((node_ptr)leaf) == FAILURE ? 1 : 0;
  });
  // Set only after everything has succeeded, so this finalizer never meets an object whose dd is
  // null.
  self->finalize = ddmgr_finalize;
  return self;
}

void DDMgr_destroy(DDMgr_ptr self) { Object_destroy(self, nullptr); }
DdManager* DDMgr_get_dd_manager(const DDMgr_ptr self) { return self->dd; }
TarvoEnv_ptr DDMgr_get_environment(const DDMgr_ptr self) { return self->environment; }

// The variables handler is built on the manager, so the manager comes first. Both are published in
// the environment only once both exist.
void Dd_init(TarvoEnv_ptr env) {
  DDMgr_ptr dd = DDMgr_create(env);
  VarsHandler_ptr handler = VarsHandler_create(dd);
  TarvoEnv_set_value(env, ENV_DD_MGR, dd);
  TarvoEnv_set_value(env, ENV_DD_VARS_HANDLER, handler);
}

// Both entries leave the environment before anything is destroyed, so a lookup made during the
// teardown cannot find a half-destroyed object. The handler goes before the manager it was built
// on, and an absent entry is skipped.
void Dd_quit(TarvoEnv_ptr env) {
  auto dd = (DDMgr_ptr)TarvoEnv_remove_value(env, ENV_DD_MGR);
  auto handler = (VarsHandler_ptr)TarvoEnv_remove_value(env, ENV_DD_VARS_HANDLER);
  if (handler != nullptr) VarsHandler_destroy(handler);
  if (dd != nullptr) DDMgr_destroy(dd);
}


// The match is exact and case-sensitive. Null and unknown words both give -1, which callers must
// reject before calling Dd_dynamic_var_ordering, because an unknown action there ends the process.
int Dd_action_str_to_enum(const char* text) {
  if (text == nullptr) return -1;
  if (strcmp(text, "disable_dyn_var_order") == 0) return DD_DYN_DISABLE;
  if (strcmp(text, "enable_dyn_var_order") == 0) return DD_DYN_ENABLE;
  if (strcmp(text, "force_dyn_var_order") == 0) return DD_DYN_FORCE;
  return -1;
}

// The inverse of Dd_action_str_to_enum; a code outside the three actions gives null, so test the
// result before printing it.
const char* Dd_action_enum_to_str(int action) {
  switch (action) {
    case DD_DYN_DISABLE: return "disable_dyn_var_order";
    case DD_DYN_ENABLE: return "enable_dyn_var_order";
    case DD_DYN_FORCE: return "force_dyn_var_order";
    default: return nullptr;
  }
}

/* ------------------------------------------------- statistics and output */

int dd_checkzeroref(DDMgr_ptr dd) { return Ddk_CheckZeroRef(dd->dd); }
unsigned int get_dd_nodes_allocated(DDMgr_ptr dd) { return Ddk_ReadKeys(dd->dd); }

int dd_print_stats(TarvoEnv_ptr, DDMgr_ptr dd, FILE* file) {
  Ddk_PrintInfo(dd->dd, file);
  fprintf(file, "\nMore detailed information about the semantics ");
  fprintf(file, "and values of these parameters\n");
  fprintf(file, "can be found in the documentation about the decision-diagram package.\n");
  return 0;
}

int dd_printminterm(DDMgr_ptr dd, DdkNode* f) { return Ddk_PrintMinterm(dd->dd, f); }

// The casts drop const only to fit the parameter types of the package function.
int dd_dump_dot(DDMgr_ptr dd, int n, DdkNode** f, const char** inames, const char** onames, FILE* fp) {
  return Ddk_DumpDot(dd->dd, n, f, (char**)inames, (char**)onames, fp);
}

int dd_dump_davinci(DDMgr_ptr dd, int n, DdkNode** f, const char** inames, const char** onames, FILE* fp) {
  return Ddk_DumpDaVinci(dd->dd, n, f, (char**)inames, (char**)onames, fp);
}

int bdd_DumpBlif(DDMgr_ptr dd, int n, DdkNode** f, char** inames, char** onames, char* model_name, FILE* fp) {
  return Ddk_DumpBlif(dd->dd, n, f, inames, onames, model_name, fp);
}

int bdd_DumpBlifBody(DDMgr_ptr dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  return Ddk_DumpBlifBody(dd->dd, n, f, inames, onames, fp);
}

// Builds a new list of the results in the order of the input and leaves the input list unchanged.
// An empty list gives null. Reference counts are not touched here, so any reference the results
// need must be taken by fun.
node_ptr map_dd(DDMgr_ptr dd, NPFDD fun, node_ptr list) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(dd->environment, ENV_NODE_MGR);
  node_ptr head = nullptr;
  node_ptr tail = nullptr;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    // The cells must be fresh and unshared, because setcdr changes each one when its successor is
    // linked. Keeping the tail makes an append constant-time instead of a walk from the head.
    node_ptr cell = NodeMgr_new_node(nodes, CONS, fun(dd->dd, (DdkNode*)car(l)), nullptr);
    if (tail == nullptr) head = cell; else setcdr(tail, cell);
    tail = cell;
  }
  return head;
}

// The next cell is read after fun returns, so fun may work on the diagram but must not release or
// relink the current cell.
void walk_dd(DDMgr_ptr dd, VPFDD fun, node_ptr list) {
  for (node_ptr l = list; l != nullptr; l = cdr(l)) fun(dd->dd, (DdkNode*)car(l));
}

/* -------------------------------------------------------- parameters */

namespace {

enum class ParamKind { Unsigned, Integer, Real, YesNo };

// Accepts the text only if all of it is a decimal number: "12" gives 12, while "12x" stops at the
// x and is refused. An out-of-range number is caught through errno, which strtol sets but never
// clears, hence the reset before the call.
bool parse_long(const char* text, long* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0) return false;
  *out = v;
  return true;
}

// Fills only the output that belongs to the kind. A false result means the outputs are not to be
// used, even if one was written: "-3" as Unsigned stores -3 in *l and then fails the range test.
bool parse_value(ParamKind kind, const char* text, long* l, double* d, bool* yes) {
  switch (kind) {
    case ParamKind::Unsigned: return parse_long(text, l) && *l >= 0;
    case ParamKind::Integer: return parse_long(text, l);
    case ParamKind::Real: {
      if (text == nullptr || *text == '\0') return false;
      char* end = nullptr;
      *d = strtod(text, &end);
      return *end == '\0';
    }
    case ParamKind::YesNo:
      if (text != nullptr && strcmp(text, "yes") == 0) { *yes = true; return true; }
      if (text != nullptr && strcmp(text, "no") == 0) { *yes = false; return true; }
      return false;
  }
  return false;
}

const char* kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::Unsigned: return "unsigned integer";
    case ParamKind::Integer: return "integer";
    case ParamKind::Real: return "real";
    case ParamKind::YesNo: return "(yes,no)";
  }
  return "";
}

// Carries the reordering methods from one parameter to a later one within a single call of
// dd_set_parameters. Both start at 0, which is the method used if reordering is enabled without a
// default method being given.
struct ParamPass {
  int bdd_method = 0;
  int zdd_method = 0;
};

// One row of the parameter table. The apply function gets all three parsed values but only the one
// matching kind has been filled; the others hold 0 or false.
struct Param {
  const char* name;
  ParamKind kind;
  void (*apply)(DdkManager*, ParamPass*, long, double, bool);
};

// Each name must equal the option's name after the "BDD." prefix, character for character. The
// order of the rows does not decide the order of application; that follows the sorted option names
// in dd_set_parameters.
const Param kParams[] = {
    {"Hard limit for cache size", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetMaxCacheHard(m, (unsigned)l); }},
    {"Cache hit threshold for resizing", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetMinHit(m, (unsigned)l); }},
    {"Garbage collection enabled", ParamKind::YesNo,
     [](DdkManager* m, ParamPass*, long, double, bool y) {
       if (y) Ddk_EnableGarbageCollection(m); else Ddk_DisableGarbageCollection(m);
     }},
    {"Limit for fast unique table growth", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetLooseUpTo(m, (unsigned)l); }},
    {"Maximum number of variables sifted per reordering", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetSiftMaxVar(m, (int)l); }},
    {"Maximum number of variable swaps per reordering", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetSiftMaxSwap(m, (int)l); }},
    {"Maximum growth while sifting a variable", ParamKind::Real,
     [](DdkManager* m, ParamPass*, long, double d, bool) { Ddk_SetMaxGrowth(m, d); }},
    {"Dynamic reordering of BDDs enabled", ParamKind::YesNo,
     [](DdkManager* m, ParamPass* p, long, double, bool y) {
       // Uses the method stored by "Default BDD reordering method", which has already been applied
       // because "Default" sorts before "Dynamic".
       if (y) Ddk_AutodynEnable(m, p->bdd_method); else Ddk_AutodynDisable(m);
     }},
    {"Default BDD reordering method", ParamKind::Unsigned,
     [](DdkManager* m, ParamPass* p, long l, double, bool) {
       // The method is kept for a later enabling in the same pass. If reordering is already on, it
       // is also enabled again at once, so that the running manager takes up the new method; if it
       // is off, it stays off.
       p->bdd_method = (int)l;
       int current;
       if (Ddk_ReorderingStatus(m, &current)) Ddk_AutodynEnable(m, p->bdd_method);
     }},
    {"Dynamic reordering of ZDDs enabled", ParamKind::YesNo,
     [](DdkManager* m, ParamPass* p, long, double, bool y) {
       if (y) Ddk_AutodynEnableZdd(m, p->zdd_method); else Ddk_AutodynDisableZdd(m);
     }},
    {"Default ZDD reordering method", ParamKind::Integer,
     [](DdkManager* m, ParamPass* p, long l, double, bool) {
       // Works like the BDD method above, but on the separate ZDD setting. Its kind is Integer, so
       // a negative value passes the parser here.
       p->zdd_method = (int)l;
       int current;
       if (Ddk_ReorderingStatusZdd(m, &current)) Ddk_AutodynEnableZdd(m, p->zdd_method);
     }},
    {"Realignment of ZDDs to BDDs enabled", ParamKind::YesNo,
     [](DdkManager* m, ParamPass*, long, double, bool y) {
       if (y) Ddk_zddRealignEnable(m); else Ddk_zddRealignDisable(m);
     }},
    {"Realignment of BDDs to ZDDs enabled", ParamKind::YesNo,
     [](DdkManager* m, ParamPass*, long, double, bool y) {
       if (y) Ddk_bddRealignEnable(m); else Ddk_bddRealignDisable(m);
     }},
    {"Dead nodes counted in triggering reordering", ParamKind::YesNo,
     [](DdkManager* m, ParamPass*, long, double, bool y) {
       if (y) Ddk_TurnOnCountDead(m); else Ddk_TurnOffCountDead(m);
     }},
    {"Group checking criterion", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetGroupcheck(m, (int)l); }},
    {"Recombination threshold", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetRecomb(m, (int)l); }},
    {"Symmetry violation threshold", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetSymmviolation(m, (int)l); }},
    {"Arc violation threshold", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetArcviolation(m, (int)l); }},
    {"GA population size", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetPopulationSize(m, (int)l); }},
    {"Number of crossovers for GA", ParamKind::Integer,
     [](DdkManager* m, ParamPass*, long l, double, bool) { Ddk_SetNumberXovers(m, (int)l); }},
};

}  // namespace

// Runs in two phases: the options are first collected into a table, then applied. An unknown name
// or a malformed value costs only a warning in file and leaves that setting alone, while the rest
// are still applied; the result is 1 in every case.
int dd_set_parameters(DDMgr_ptr dd, OptsHandler_ptr opts, FILE* file) {
  static const char kPrefix[] = "BDD.";
  // The map sorts the names, which gives a fixed order of application whatever order the options
  // come in. The reordering rows depend on it, as they need the default method before the enabling
  // switch. The strings are copies, so nothing here relies on the generator after its deinit.
  std::map<std::string, std::string> table;
  char* name = nullptr;
  char* value = nullptr;
  Opts_Gen_init(opts);
  while (Opts_Gen_next(opts, &name, &value)) {
    // sizeof counts the terminating zero, so the prefix length is 5 - 1 = 4. "BDD.GA population
    // size" is therefore stored under "GA population size".
    if (name != nullptr && strncmp(name, kPrefix, sizeof kPrefix - 1) == 0) {
      table[name + sizeof kPrefix - 1] = value != nullptr ? value : "";
    }
  }
  Opts_Gen_deinit(opts);

  ParamPass pass;
  for (const auto& [pname, pvalue] : table) {
    const Param* param = nullptr;
    for (const Param& p : kParams) {
      // No break is needed, since the names in the table are distinct and at most one row can
      // match.
      if (pname == p.name) param = &p;
    }
    if (param == nullptr) {
      fprintf(file, "Warning: Parameter %s not recognized.", pname.c_str());
      fprintf(file, " Ignored.\n");
      continue;
    }
    long l = 0;
    double d = 0;
    bool yes = false;
    if (!parse_value(param->kind, pvalue.c_str(), &l, &d, &yes)) {
      // A reordering method is an integer that may not be negative.
      fprintf(file, "Warning: In parameter \"%s\"\n", pname.c_str());
      fprintf(file, "Illegal type detected. %s expected\n",
              param->kind == ParamKind::Unsigned && strcmp(param->name, "Default BDD reordering method") == 0
                  ? "integer"
                  : kind_name(param->kind));
      continue;
    }
    param->apply(dd->dd, &pass, l, d, yes);
  }
  return 1;
}

// Warnings and statistics go to the same output stream. The statistics come last, so they show the
// settings after the options were applied.
int Dd_set_bdd_parameters(TarvoEnv_ptr env, DDMgr_ptr dd, bool print) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  FILE* out = StreamMgr_get_output_stream(streams);
  dd_set_parameters(dd, opts, out);
  if (print) dd_print_stats(env, dd, out);
  return 0;
}

/* ------------------------------------------------------------ reordering */

void dd_autodyn_enable(DDMgr_ptr dd, int method) { Ddk_AutodynEnable(dd->dd, method); }
void dd_autodyn_disable(DDMgr_ptr dd) { Ddk_AutodynDisable(dd->dd); }
int dd_reordering_status(DDMgr_ptr dd, int* method) { return Ddk_ReorderingStatus(dd->dd, method) ? 1 : 0; }

// Returns the method whether or not automatic reordering is on, since the status itself is
// dropped; use dd_reordering_status to learn both.
int dd_get_ordering_method(DDMgr_ptr dd) {
  int method = 0;
  Ddk_ReorderingStatus(dd->dd, &method);
  return method;
}

// A package result of 0 means failure and is reported without returning, so callers only ever see
// a non-zero value.
int dd_reorder(DDMgr_ptr dd, int method, int minsize) {
  int r = Ddk_ReduceHeap(dd->dd, method, minsize);
  if (r == 0) dd_report(dd, "dd_reorder: reordering of ADD/BDD fails.");
  return r;
}

int dd_get_reorderings(DDMgr_ptr dd) { return (int)Ddk_ReadReorderings(dd->dd); }
unsigned long dd_get_order_changes(DDMgr_ptr dd) { return Ddk_ReadOrderChanges(dd->dd); }
unsigned dd_get_next_reordering(DDMgr_ptr dd) { return Ddk_ReadNextReordering(dd->dd); }
void dd_set_next_reordering(DDMgr_ptr dd, unsigned count) { Ddk_SetNextReordering(dd->dd, count); }

// Enabling and disabling change both the manager and the options, which have to agree. Forcing is
// a single reordering and leaves the options, and with them automatic reordering, as they were.
int Dd_dynamic_var_ordering(TarvoEnv_ptr env, DDMgr_ptr dd, int method, int action) {
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  switch (action) {
    case DD_DYN_ENABLE:
      dd_autodyn_enable(dd, method);
      // The method is stored before the switch. Its trigger, opt_reorder_method_trigger, turns the
      // manager off again while the dynamic option is still unset; setting that option next turns
      // it back on with the method just stored.
      set_reorder_method(opts, method);
      set_dynamic_reorder(opts);
      StreamMgr_print_output(streams, "Dynamic variable ordering is enabled ");
      StreamMgr_print_output(streams, "with method \"%s\".\n", DynOrderTypeConvertToString(method));
      break;
    case DD_DYN_FORCE:
      // Printed before the work starts, as reordering can take long and may also end in an error
      // report.
      StreamMgr_print_output(streams, "Dynamic variable ordering forced ");
      StreamMgr_print_output(streams, "with method %s....\n", DynOrderTypeConvertToString(method));
      dd_reorder(dd, method, 10);
      break;
    case DD_DYN_DISABLE: {
      int current = 0;
      dd_reordering_status(dd, &current);
      if (current == 1) {
        StreamMgr_print_output(streams, "Dynamic variable ordering is already disabled.\n");
      } else {
        StreamMgr_print_output(streams, "Dynamic variable ordering is disabled.\n");
        dd_autodyn_disable(dd);
        unset_dynamic_reorder(opts);
      }
      break;
    }
    default: invalid_code("Dd_dynamic_var_ordering", __LINE__);
  }
  return 0;
}

/* ---------------------------------------------------- variables and levels */

int dd_get_size(DDMgr_ptr dd) { return Ddk_ReadSize(dd->dd); }

// A negative index from the package marks a level without a variable and is raised as an error, so
// callers need no check of their own.
int dd_get_index_at_level(DDMgr_ptr dd, int level) {
  int index = Ddk_ReadInvPerm(dd->dd, level);
  if (index < 0) ErrorMgr_rpterr(ErrorMgr_of(dd->environment), "dd_get_index_at_level: level %d out of bound.", level);
  return index;
}

int dd_get_level_at_index(DDMgr_ptr dd, int index) { return Ddk_ReadPerm(dd->dd, index); }
int dd_set_order(DDMgr_ptr dd, int* permutation) { return Ddk_ShuffleHeap(dd->dd, permutation); }


// Asks for a group of size variables beginning at start_index, with MTR_FIXED so that reordering
// keeps their order inside the group. A constant has no variable to group, so its index gives null
// instead of an error.
dd_block dd_new_var_block(DDMgr_ptr dd, int start_index, int size) {
  if (start_index == (int)DDK_CONST_INDEX) return nullptr;
  MtrTreeNode* group = Ddk_MakeTreeNode(dd->dd, (unsigned)start_index, (unsigned)size, MTR_FIXED);
  if (group == nullptr) dd_report(dd, "dd_new_var_block: group = NULL");
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(dd->environment, ENV_OPTS_HANDLER);
  if (get_verbose_level(opts) > 5) {
    auto* logger = (Logger_ptr)TarvoEnv_get_value(dd->environment, ENV_LOGGER);
    Logger_log(logger, "dd_new_var_block: low=%d, idx=%d, size=%d\n", (int)group->low, (int)group->index,
               (int)group->size);
  }
  return group;
}

// The block must be a live group from dd_new_var_block. Its fields are logged before the group is
// dissolved, because the tree node may not be read afterwards.
int dd_free_var_block(DDMgr_ptr dd, dd_block block) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(dd->environment, ENV_OPTS_HANDLER);
  if (get_verbose_level(opts) > 5) {
    auto* logger = (Logger_ptr)TarvoEnv_get_value(dd->environment, ENV_LOGGER);
    Logger_log(logger, "dd_free_var_block: low=%d, idx=%d, size=%d\n", (int)block->low, (int)block->index,
               (int)block->size);
  }
  return Mtr_DissolveGroup(block) == nullptr ? 1 : 0;
}
