// Leaf implementations of contract components: naming of their module
// instances.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zelk/core/ZelkComponent.h"
#include "zelk/core/utils/ZelkInputFileScope.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;


typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

// The hybrid-language implementations of hybrid time
// (ZelkHybridImplementation.h): the contracts' formulas read in the refinement problem of the
// component (ZelkSpec_flatten_refinement_formula), and the model worked on in an environment of its own, from
// its read through the checks of each contract to its release. They build
// on the helpers of this module and stand above it: they are handed over
// when the zelk package starts (ZelkPkg_Init).
struct ZelkImplementationHybridCheck {
  node_ptr (*refinement_formula)(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula);
  int (*open)(TarvoEnv_ptr env, const char* file);
  bool (*is_open)(TarvoEnv_ptr env);
  void (*release)(TarvoEnv_ptr env);
  void (*check_compatibility)(ZelkComponent_ptr component);
  int (*build)(TarvoEnv_ptr env, int algorithm);
  SexpFsm_ptr (*sexp_fsm)(TarvoEnv_ptr env);
  void (*read_contract)(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract);
  bool (*run)(TarvoEnv_ptr env, Prop_ptr prop, int engine, int bound);
  void (*checked)(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract, Prop_ptr prop);
  void (*probe_divergence)(TarvoEnv_ptr env);
  void (*warn_vacuity)(TarvoEnv_ptr env);
};
void ZelkImplementation_set_hybrid_check(const ZelkImplementationHybridCheck* check);

// In hybrid time every implementation is read as a hybrid-language model,
// except the system model of an architecture that is no hybrid network
// (Zelk2Hrc_is_hybrid_model false): it is written as SMV and `file` is read
// and checked as SMV by the discrete engines until the name is cleared
// (null). Read as a hybrid-language model, its constraints and tableaux
// bind only the discrete steps, and a constraint such as always (a -> X (not
// a)) would no longer imply the contract that restates it.
void ZelkImplementation_set_smv_system_model(const char* file);

// The receptiveness check of a contract (every contract when null) on the
// implementation built in the environment (ZelkReceptiveness.h), run by
// the leaf checks in full and receptiveness mode. It stands above this
// module and is handed over when the zelk package starts.
typedef void (*ZelkImplementationReceptivenessCheck)(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                     ZelkContract_ptr contract);
void ZelkImplementation_set_receptiveness_check(ZelkImplementationReceptivenessCheck check);

// Checks the main module of an implementation (its hierarchy and the
// table of its flattened symbols) against the component's interface.
// Prints every mismatch found and then ends through the error manager;
// returns normally when the implementation is compatible. The messages
// name the file held by the input file option: the caller sets it to the
// implementation's file around the check.
void ZelkComponent_check_implementation_compatibility(ZelkComponent_ptr component, HrcNode_ptr main,
                                                      SymbTable_ptr table);

// Whether the implementation's symbol for the interface symbol `symbol`
// fits it: the symbol itself in main (`context` null) or inside the module
// instance named by `context`, declared in the implementation's table `st`.
// 0 when compatible; 1 after printing the mismatch on the error stream.
int ZelkImplementation_is_zelk_var_compatible_with_impl_var(ZelkComponent_ptr component, node_ptr symbol,
                                                            SymbTable_ptr st, node_ptr context);

// Reads the SMV model of an implementation into the parser's tree. A file
// that is missing, a directory or unreadable, and a syntax error, are
// reported with the file's name and end through the error manager.
void ZelkImplementation_read_model_file(TarvoEnv_ptr env, const char* file);

// While alive, error reports name the file of the contract specification
// last read (the command state's), unless the option input_file names a
// file already: the compilation and instantiation of a specification report
// its errors against the file it came from.
struct ZelkSpecFileScope {
  explicit ZelkSpecFileScope(TarvoEnv_ptr env);
  std::optional<ZelkInputFileScope> named;
};

// Reads the model in `file`, checks it against the component's interface
// and checks the contract (every contract of the component when null) on
// it with the engine of `algorithm` (BMC up to `bound`), reporting through
// an implementation-check dumper on `manager`. Counterexamples are kept as
// traces of the component with the implementation check category.
// In hybrid time a component whose contracts read continuous ports,
// derivatives or event clocks, and a hybrid-language model with continuous
// variables, are checked through the hybrid translation of the model
// (ZelkHybridImplementation.h); plain contracts on a discrete model get the
// discrete check. Failures end through the error manager.
// With the SMT IC3 engine, `bound` limits its frames and `klive_bound` its
// k-liveness (and the depth of its search for lassos): a check that reaches
// either ends without a verdict.
// `mode` says what is checked on the model once it is built and matched
// against the interface: the contracts (ZELK_LEAF_IMPLEMENTATION), the
// receptiveness with respect to them (ZELK_LEAF_RECEPTIVENESS: no dumper
// is made), each contract and then the receptiveness with respect to it
// (ZELK_LEAF_FULL), or nothing (ZELK_LEAF_NONE: the model is read, matched
// and built all the same, a hybrid-language one for IC3 whatever the
// engine, and the dumper's result stays empty). A
// hybrid-language model of hybrid time has no receptiveness check: the
// modes that ask for one end with an error.
enum {
  ZELK_LEAF_FULL = 0,
  ZELK_LEAF_IMPLEMENTATION = 1,
  ZELK_LEAF_RECEPTIVENESS = 2,
  ZELK_LEAF_NONE = 3,
};
// `algorithm` is the code the model is built for; when `resolve` is given,
// the code the contracts are checked with is its answer on the built
// model's scalar machine (it may end through the error manager).
typedef struct SexpFsm_TAG* SexpFsm_ptr;
using ZelkImplementationResolver = std::function<int(SexpFsm_ptr fsm)>;
void ZelkImplementation_check_file(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                   const char* file, int algorithm, int bound, int klive_bound,
                                   ZelkOutputMgr_ptr manager, int mode = ZELK_LEAF_IMPLEMENTATION,
                                   const ZelkImplementationResolver& resolve = nullptr, bool check_interface = true);

typedef struct CheckImplementationDumper_TAG* CheckImplementationDumper_ptr;

// Reads the implementation model in `file` and compiles and flattens it in
// `env`: its hierarchy and the table of its flattened symbols are kept in
// the environment for the build and the checks that follow (a new read
// replaces them). 0 on success; 1 after the error has been reported.
int ZelkImplementation_compile_flatten_smv_model(TarvoEnv_ptr env, const char* file);
int ZelkImplementation_compile_flatten_input_model(TarvoEnv_ptr env, const char* file);

// Builds the machine of the implementation compiled in `env` for the
// engine of `algorithm`: its flat model (in timed time with the untimed
// translation), the variables' encoding, the theory check of the machine
// (whether SMT reasoning is needed) and then the SMT encoding with its
// trace services, the BDD machine or the boolean model. The model stays the
// environment's until it is released. 0 on success.
int ZelkImplementation_build_smv_model(TarvoEnv_ptr env, const char* file, int algorithm);
int ZelkImplementation_build_input_model(TarvoEnv_ptr env, const char* file, int algorithm);

// The implementation's scalar machine, once built (null before): in
// hybrid time the destination of the translation of the hybrid-language
// model, otherwise the environment's scalar machine.
typedef struct SexpFsm_TAG* SexpFsm_ptr;
SexpFsm_ptr ZelkImplementation_get_sexp_fsm(TarvoEnv_ptr env);

// The hierarchy of the implementation compiled in `env` (null before), and
// the context of the component's module instance in it (null in the old
// format, where main is the component).
HrcNode_ptr ZelkImplementation_get_hrc(TarvoEnv_ptr env);
node_ptr ZelkImplementation_get_context(TarvoEnv_ptr env);

// Releases what the compilation and the build left in `env`.
void ZelkImplementation_release_model(TarvoEnv_ptr env);

// Checks one contract on the implementation built in the component's
// environment with the engine of `algorithm` (the automatic code is
// resolved on the implementation's machine) and reports through `dumper`.
// A contract that reads symbols outside the interface is skipped with a
// message. Engine failures end through the error manager.
void ZelkImplementation_check_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                       CheckImplementationDumper_ptr dumper, int algorithm, int bound,
                                       int klive_bound);

// Checks every contract of the component on the implementation built in
// its environment: begins the dumper's result, checks the compatibility
// and the contracts in their order, and writes the end of the result
// before an error is passed on. The caller sets the input file option to
// the implementation's file: the compatibility messages name it.
void ZelkImplementation_check(ZelkSpec_ptr spec, ZelkComponent_ptr component, CheckImplementationDumper_ptr dumper,
                              int algorithm, int bound, int klive_bound);

// Whether the component's contracts read hybrid time: a continuous port or
// parameter, a derivative or an event clock.
bool ZelkImplementation_component_reads_hybrid_time(ZelkComponent_ptr component);

// 0 when the contract can be checked on an implementation; 1 when it
// mentions symbols outside the component's interface: it is then reported
// (on the error stream) as skipped.
int zelk_implementation_check_unsupported_warnings(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr k);

typedef struct st_table* hash_ptr;
// Reads a mapping file, one "<component> <file>" a line (the file name may
// be quoted with ' or " to hold spaces), into a new table from the
// component name (identifier node) to the file name (interned string). The
// caller owns the table, not its keys and values. Malformed lines, unknown
// or non-leaf components and a component mapped to two files end through
// the error manager; leaves without a mapping do too, or are only warnings
// when `missing_as_warnings`.
typedef hash_ptr ImplementationMap;
ImplementationMap Zelk_read_component_impl_file(ZelkSpec_ptr spec, FILE* in, bool missing_as_warnings);

// The file names of the well-formed lines of the mapping file `path` (the
// files a command given that map reads), without a specification and
// without messages; nothing unless `path` is a regular file, so that a pipe
// is not consumed.
std::vector<std::string> Zelk_mapping_file_names(const char* path);
