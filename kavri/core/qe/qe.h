// Quantifier elimination over models: removes existentially quantified
// variables (EXISTS nodes) from formulas over boolean, finite, integer and
// real variables. Three engines: the hybrid BDD and SMT engine (projection
// onto kept boolean variables), the SMT engine (the solver's existential
// elimination or all-SMT projection) and the structural engine (splits a
// formula into small problems solved by one of the other two). The package
// owns the "qe." options, the layer "qe_layer" (class "qe_lclass": the
// layers whose variables the engines may encode), a benchmark timer and the
// writer of abstract-problem files.
#pragma once

#include <cstdint>
#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct BaseEnc_TAG* BaseEnc_ptr;
typedef struct Set_TAG* Set_t;
struct array_t;

#define QE_LAYER_NAME "qe_layer"
#define QE_LAYER_CLASS "qe_lclass"
#define QE_OUTPUT_IDX "qe.output_idx"
#define QE_TRUX_MTIMER_CUBES "qe_trux_mtimer_cubes"

enum QeTruxEngine : int32_t { QE_TRUX_FM = 0, QE_TRUX_LW = 1, QE_TRUX_ALLSMT = 2 };
enum QeStructuralCore : int32_t { QE_CORE_HYBRID = 0, QE_CORE_TRUX = 1 };
enum QeEngine : int32_t { QE_ENGINE_HYBRID = 0, QE_ENGINE_TRUX = 1, QE_ENGINE_STRUCTURAL = 2 };

struct QeTruxOptions {
  QeTruxEngine engine;
  bool toplevel_propagation;
  bool boolean_simplifications;
  bool remove_redundant_constraints;
};

struct QeHybridOptions {
  bool partitioning;
  bool dagostino;
  bool threshold_enabled;
  int32_t threshold_value;
  bool backjumping;
};

struct QeStructuralOptions {
  QeStructuralCore core_engine;
  QeHybridOptions hybrid;
  QeTruxOptions trux;
  bool low_level;
  bool analyze_conjuncts;
  bool preassert_conjuncts;
  bool incremental;
  bool inline_;  // "inline"
  int32_t inline_num;
  bool generate_bdds;
  bool variable_sampling;
  bool dnf;
  bool dagostino;
  bool assert_conjuncts;
};

struct QeOptions {
  QeEngine engine;
  QeTruxOptions trux;
  QeHybridOptions hybrid;
  QeStructuralOptions structural;
};

void Qe_init(TarvoEnv_ptr env);
void Qe_quit(TarvoEnv_ptr env);

QeOptions Qe_get_opts(OptsHandler_ptr opts);
QeOptions Qe_get_default(TarvoEnv_ptr env);
QeStructuralOptions Qe_Structural_get_opts(OptsHandler_ptr opts);
QeStructuralOptions Qe_Structural_get_default(TarvoEnv_ptr env);
QeHybridOptions Qe_Hybrid_get_opts(OptsHandler_ptr opts);
QeHybridOptions Qe_Hybrid_get_default(TarvoEnv_ptr env);
QeTruxOptions Qe_Trux_get_opts(OptsHandler_ptr opts);
QeTruxOptions Qe_Trux_get_default(TarvoEnv_ptr env);
// Sets the letter-controlled structural fields from the letters in `text`.
void Qe_Structural_read_opts(QeStructuralOptions* opts, const char* text);

// The quantifier-free equivalent of `formula` (for the hybrid and SMT
// engines one EXISTS node at the top).
node_ptr Qe_quantifier_elimination(TarvoEnv_ptr env, node_ptr formula, QeOptions opts);
// The projection of `formula` onto the kept variables, a referenced BDD of
// the environment's BDD encoding.
bdd_handle Qe_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula, QeOptions opts);
node_ptr Qe_Structural_quantifier_elimination(TarvoEnv_ptr env, node_ptr formula, QeStructuralOptions opts);
bdd_handle Qe_Structural_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula, QeStructuralOptions opts);

/* Variables and formulas. */
// Variable leaves in first-occurrence order of a left-to-right walk (bound
// variables included); the caller releases the set.
Set_t qe_get_variables(TarvoEnv_ptr env, node_ptr expr);
Set_t qe_get_free_variables(TarvoEnv_ptr env, node_ptr formula);
typedef void (*QeVisitFun)(void* user_data, node_ptr leaf);
void qe_visit_variables(TarvoEnv_ptr env, node_ptr expr, QeVisitFun fun, void* user_data);
bool qe_leaf_is_variable(TarvoEnv_ptr env, node_ptr leaf);
bool qe_is_formula(TarvoEnv_ptr env, node_ptr expr);
bool qe_is_quantifier_free_formula(TarvoEnv_ptr env, node_ptr formula);
// The names of the layers of "qe_lclass" (the symbol table's array).
array_t* qe_get_layer_names(TarvoEnv_ptr env);
void qe_commit_language(TarvoEnv_ptr env, BaseEnc_ptr enc);

// Failures of the engines. An elimination works on formulas, not on a
// place in an input file: its errors are printed without the file and line
// of a model error (they would name whatever was read last), and then end
// the innermost protected region of the error manager.
[[noreturn]] void Qe_error(TarvoEnv_ptr env, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Passes an error already reported inside an engine on to the enclosing
// protected region, after the caller has released what it holds.
[[noreturn]] void Qe_pass_on_error(TarvoEnv_ptr env);

/* Abstract-problem files. */
// Reads an abstract-problem file (variables and one formula) and
// eliminates its quantifiers; null, after a message on the error stream,
// when the file does not parse, declares predicates or mirrors, or its
// formula is not well formed.
node_ptr Qe_go(TarvoEnv_ptr env, const char* file, QeOptions opts);
void qe_output_qformula(TarvoEnv_ptr env, node_ptr formula);
void qe_output_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula);
node_ptr qe_allsmt_to_qformula(TarvoEnv_ptr env, Set_t keep, node_ptr formula);
void qe_write_aprob_file(TarvoEnv_ptr env, node_ptr formula, FILE* out);

void Qe_Trux_print_benchmark(TarvoEnv_ptr env, FILE* out);
