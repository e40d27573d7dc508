// The core options of an environment and their accessors. Opt_Pkg_init
// creates the options handler under "+,_opts_handler" and registers the core
// options (with their defaults, allowed values and triggers); code reads and
// writes them through the named accessors below, never by name alone.
//
// Accessor conventions: text options set_X (text) / reset_X / get_X; bool
// options set_X / unset_X / opt_X; integer options set_X (n) / get_X or
// opt_X; enum options set_X (code) and get_X or opt_X giving the code.
#pragma once
#include <cstdio>

#include "tarvo/core/utils/OptsHandler.h"

// Declares the typed interface to the options of one environment. A caller runs Opt_Pkg_init on
// the environment, fetches its handler with OptsHandler_of, and passes that handler to the
// accessors. The text, integer and enum setters return bool, so a caller can see whether the value
// was taken, while the setters declared through the macro return void. Checks and triggers take
// the option value as text and the environment as an untyped pointer, which lets the handler call
// them without knowing what they work on.
struct TarvoEnv_TAG;
// Only the tag is declared here, so this header can pass environments around without their
// definition. Code that looks inside one needs the full struct.
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
// C++ accepts a typedef repeated for the same type, so this line can stand beside an equal one in
// an included header. Both must keep naming the same struct.
typedef struct OptsHandler_TAG* OptsHandler_ptr;

// Takes the environment and not a handler, because the handler is what it creates. Until it has
// run there are no registered options for the accessors to work on, so it belongs early in the
// setup of an environment.
void Opt_Pkg_init(TarvoEnv_ptr env);
// Counterpart of Opt_Pkg_init, called while the environment itself still exists. Fetch the handler
// anew through OptsHandler_of after a later init instead of keeping an old pointer across this
// call.
void Opt_Pkg_deinit(TarvoEnv_ptr env);

// The options handler of an environment.
OptsHandler_ptr OptsHandler_of(TarvoEnv_ptr env);

// Triggers of the core options (attached by Opt_Pkg_init with the
// environment as argument). Those that reach a package above the options
// live with it: the reordering triggers with the decision diagrams
// (dd/ddOptions.cpp), the trace plug-in trigger with the trace package.
bool opt_pp_cpp_path_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                             Trigger_Action action, void* env);
// The triggers share one parameter list so that they fit the same function pointer type. Changing
// the parameters of one alone would stop it from being registered like the others. Since env is a
// void*, the compiler cannot check that the pointer attached at registration really is a
// TarvoEnv_ptr.
bool opt_pp_m4_path_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                            Trigger_Action action, void* env);
bool opt_script_file_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                             Trigger_Action action, void* env);
bool opt_trans_order_file_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                  Trigger_Action action, void* env);
// Implemented with the trace package, so a program that registers the core options must link that
// package as well, even though this header sits below it.
bool opt_trace_plugin_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                              Trigger_Action action, void* env);
bool opt_run_cpp_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                         Trigger_Action action, void* env);
bool opt_pp_list_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                         Trigger_Action action, void* env);
bool opt_set_reachable_states_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                      Trigger_Action action, void* env);
// This trigger and the dynamic reordering one act on the decision diagrams, which is why they are
// implemented above the options. Keeping only the declaration here avoids an include from the core
// into the dd package.
bool opt_reorder_method_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                Trigger_Action action, void* env);
bool opt_dynamic_reorder_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                 Trigger_Action action, void* env);
bool opt_rbc_inlining_lazy_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                   Trigger_Action action, void* env);
bool opt_traces_regexp_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                               Trigger_Action action, void* env);

/* ------------------------------------------------------- text options */

bool set_pgm_name(OptsHandler_ptr opts, const char* name);
// The reset forms take no value: the default comes from the registration of the option, so a
// default is changed there and not at the callers.
bool reset_pgm_name(OptsHandler_ptr opts);
// The text getters return const char*, so callers must neither write to nor free the result. That
// differs from remove_non_existant_pps, whose plain char* is a new text.
const char* get_pgm_name(OptsHandler_ptr opts);
bool set_pgm_path(OptsHandler_ptr opts, const char* path);
bool reset_pgm_path(OptsHandler_ptr opts);
const char* get_pgm_path(OptsHandler_ptr opts);
bool set_input_file(OptsHandler_ptr opts, const char* file);
bool reset_input_file(OptsHandler_ptr opts);
const char* get_input_file(OptsHandler_ptr opts);
bool set_pp_cpp_path(OptsHandler_ptr opts, const char* path);
bool reset_pp_cpp_path(OptsHandler_ptr opts);
const char* get_pp_cpp_path(OptsHandler_ptr opts);
bool set_pp_m4_path(OptsHandler_ptr opts, const char* path);
bool reset_pp_m4_path(OptsHandler_ptr opts);
const char* get_pp_m4_path(OptsHandler_ptr opts);
bool set_script_file(OptsHandler_ptr opts, const char* file);
bool reset_script_file(OptsHandler_ptr opts);
const char* get_script_file(OptsHandler_ptr opts);
bool set_input_order_file(OptsHandler_ptr opts, const char* file);
bool reset_input_order_file(OptsHandler_ptr opts);
const char* get_input_order_file(OptsHandler_ptr opts);
bool set_output_order_file(OptsHandler_ptr opts, const char* file);
bool reset_output_order_file(OptsHandler_ptr opts);
const char* get_output_order_file(OptsHandler_ptr opts);
// True when output_order_file is exactly its default "temp.ord".
bool is_default_order_file(OptsHandler_ptr opts);
bool set_trans_order_file(OptsHandler_ptr opts, const char* file);
bool reset_trans_order_file(OptsHandler_ptr opts);
const char* get_trans_order_file(OptsHandler_ptr opts);
// A yes/no reading of the same option that get_trans_order_file returns as text. Use this one in
// conditions and the other one for the file name.
bool opt_trans_order_file(OptsHandler_ptr opts);
bool set_output_flatten_model_file(OptsHandler_ptr opts, const char* file);
bool reset_output_flatten_model_file(OptsHandler_ptr opts);
const char* get_output_flatten_model_file(OptsHandler_ptr opts);
bool set_output_boolean_model_file(OptsHandler_ptr opts, const char* file);
bool reset_output_boolean_model_file(OptsHandler_ptr opts);
const char* get_output_boolean_model_file(OptsHandler_ptr opts);
// This option and traces_regexp have no reset form here, and their getters start with opt_
// although they return text, so the prefix alone does not tell the result type.
bool set_traces_hiding_prefix(OptsHandler_ptr opts, const char* prefix);
const char* opt_traces_hiding_prefix(OptsHandler_ptr opts);
bool set_traces_regexp(OptsHandler_ptr opts, const char* regexp);
const char* opt_traces_regexp(OptsHandler_ptr opts);

// pp_list: an empty text is stored as it is; any other text keeps only the
// pre-processors that can be found (remove_non_existant_pps).
bool set_pp_list(OptsHandler_ptr opts, const char* text, TarvoEnv_ptr env);
// The result can be shorter than the text given to set_pp_list. With "cpp m4" set and only m4
// found, it reads "m4", so do not compare it with the original request.
const char* get_pp_list(OptsHandler_ptr opts);
// The words of `text` whose pre-processor program can be found (as given,
// in open_path or in PATH), joined by single blanks; a new text.
char* remove_non_existant_pps(OptsHandler_ptr opts, const char* text, TarvoEnv_ptr env);

// sat_solver reads back as the canonical solver name ("Zsat").
bool set_sat_solver(OptsHandler_ptr opts, const char* name);
// Because of the canonical form, setting "zsat" or "ZSAT" reads back as "Zsat". Callers can
// therefore compare the result exactly, without ignoring case.
const char* get_sat_solver(OptsHandler_ptr opts);

/* --------------------------------------- options with their own checks */

bool set_output_word_format(OptsHandler_ptr opts, int base);
int get_output_word_format(OptsHandler_ptr opts);
bool set_shown_states_level(OptsHandler_ptr opts, int n);
int opt_shown_states_level(OptsHandler_ptr opts);

// The whole text in base 10, or -9999 when characters follow the number;
// the empty text gives 0.
long opt_get_integer(OptsHandler_ptr opts, const char* text);
// Check functions; `env` is the environment (the option's argument).
bool opt_check_word_format(OptsHandler_ptr opts, const char* text, void* env);
bool opt_check_shown_states(OptsHandler_ptr opts, const char* text, void* env);
// The check and opt_get_sat_solver belong together: the one decides whether a text may be stored,
// the other turns the stored text into what readers see. A new solver name has to be known to
// both.
bool opt_check_sat_solver(OptsHandler_ptr opts, const char* text, void* env);
// The result is untyped to suit a general getter hook, so the reader must cast it to the type of
// this option, which get_sat_solver does not leave to its callers.
void* opt_get_sat_solver(OptsHandler_ptr opts, const char* text, void* extra);

/* ------------------------------------------------------- bool options */

#define OPT_DECLARE_BOOL(set_fn, unset_fn, get_fn) \
  void set_fn(OptsHandler_ptr opts);               \
  void unset_fn(OptsHandler_ptr opts);             \
  bool get_fn(OptsHandler_ptr opts);

// Each use of the macro expands to three prototypes with their own semicolons, so none follows the
// closing bracket. The order of the arguments matters: set, unset, read. Swapping the first two
// would still compile, since both take a handler and return void, but would mislead readers about
// which one turns the option on.
OPT_DECLARE_BOOL(set_quiet_mode, unset_quiet_mode, opt_get_quiet_mode)
OPT_DECLARE_BOOL(set_backward_comp, unset_backward_comp, opt_backward_comp)
OPT_DECLARE_BOOL(set_type_checking_warning_on, unset_type_checking_warning_on,
                 opt_type_checking_warning_on)
OPT_DECLARE_BOOL(set_check_fsm, unset_check_fsm, opt_check_fsm)
OPT_DECLARE_BOOL(set_ignore_spec, unset_ignore_spec, opt_ignore_spec)
OPT_DECLARE_BOOL(set_ignore_compute, unset_ignore_compute, opt_ignore_compute)
OPT_DECLARE_BOOL(set_ignore_ltlspec, unset_ignore_ltlspec, opt_ignore_ltlspec)
OPT_DECLARE_BOOL(set_ignore_pslspec, unset_ignore_pslspec, opt_ignore_pslspec)
OPT_DECLARE_BOOL(set_ignore_invar, unset_ignore_invar, opt_ignore_invar)
OPT_DECLARE_BOOL(set_forward_search, unset_forward_search, opt_forward_search)
OPT_DECLARE_BOOL(set_ltl_tableau_forward_search, unset_ltl_tableau_forward_search,
                 opt_ltl_tableau_forward_search)
OPT_DECLARE_BOOL(set_use_reachable_states, unset_use_reachable_states, opt_use_reachable_states)
OPT_DECLARE_BOOL(set_print_reachable, unset_print_reachable, opt_print_reachable)
OPT_DECLARE_BOOL(set_reorder, unset_reorder, opt_reorder)
OPT_DECLARE_BOOL(set_dynamic_reorder, unset_dynamic_reorder, opt_dynamic_reorder)
OPT_DECLARE_BOOL(set_enable_sexp2bdd_caching, unset_enable_sexp2bdd_caching,
                 opt_enable_sexp2bdd_caching)
OPT_DECLARE_BOOL(set_batch, unset_batch, opt_batch)
OPT_DECLARE_BOOL(set_iwls95_preorder, unset_iwls95_preorder, opt_iwls95_preorder)
OPT_DECLARE_BOOL(set_affinity, unset_affinity, opt_affinity)
OPT_DECLARE_BOOL(set_append_clusters, unset_append_clusters, opt_append_clusters)
OPT_DECLARE_BOOL(set_ignore_init_file, unset_ignore_init_file, opt_ignore_init_file)
OPT_DECLARE_BOOL(set_ag_only, unset_ag_only, opt_ag_only)
OPT_DECLARE_BOOL(set_cone_of_influence, unset_cone_of_influence, opt_cone_of_influence)
OPT_DECLARE_BOOL(set_list_properties, unset_list_properties, opt_list_properties)
OPT_DECLARE_BOOL(set_use_fair_states, unset_use_fair_states, opt_use_fair_states)
OPT_DECLARE_BOOL(set_counter_examples, unset_counter_examples, opt_counter_examples)
OPT_DECLARE_BOOL(set_bdd_encoding_word_bits, unset_bdd_encoding_word_bits,
                 opt_bdd_encoding_word_bits)
void reset_bdd_encoding_word_bits(OptsHandler_ptr opts);
// The macro takes the three names in full and pastes nothing together. That is what allows
// irregular names such as opt_is_daggifier_enabled beside the usual opt_X, and lets a text search
// find each function.
OPT_DECLARE_BOOL(set_on_failure_script_quits, unset_on_failure_script_quits,
                 opt_on_failure_script_quits)
OPT_DECLARE_BOOL(set_write_order_dumps_bits, unset_write_order_dumps_bits,
                 opt_write_order_dumps_bits)
void unset_use_ansi_c_div_op(OptsHandler_ptr opts);
// Written by hand because the macro would also declare a set form, and this option offers only
// unset and read here.
bool opt_use_ansi_c_div_op(OptsHandler_ptr opts);
OPT_DECLARE_BOOL(set_symb_inlining, unset_symb_inlining, opt_symb_inlining)
OPT_DECLARE_BOOL(set_rbc_inlining, unset_rbc_inlining, opt_rbc_inlining)
OPT_DECLARE_BOOL(set_rbc_inlining_lazy, unset_rbc_inlining_lazy, opt_rbc_inlining_lazy)
OPT_DECLARE_BOOL(set_show_defines_in_traces, unset_show_defines_in_traces,
                 opt_show_defines_in_traces)
OPT_DECLARE_BOOL(set_show_defines_with_next, unset_show_defines_with_next,
                 opt_show_defines_with_next)
OPT_DECLARE_BOOL(opt_enable_daggifier, opt_disable_daggifier, opt_is_daggifier_enabled)
OPT_DECLARE_BOOL(set_daggifier_statistics, unset_daggifier_statistics,
                 opt_get_daggifier_statistics)
OPT_DECLARE_BOOL(set_use_coi_size_sorting, unset_use_coi_size_sorting, opt_use_coi_size_sorting)
// opt_disable_syntactic_checks sets disable_syntactic_checks to true.
OPT_DECLARE_BOOL(opt_disable_syntactic_checks, opt_enable_syntactic_checks,
                 opt_syntactic_checks_disabled)
OPT_DECLARE_BOOL(set_keep_single_value_vars, unset_keep_single_value_vars,
                 opt_keep_single_value_vars)
// The unset forms of these three restore the default instead of storing false.
OPT_DECLARE_BOOL(set_ltl2smv_single_justice, unset_ltl2smv_single_justice,
                 opt_ltl2smv_single_justice)
OPT_DECLARE_BOOL(set_boolconv_uses_prednorm, unset_boolconv_uses_prednorm,
                 opt_boolconv_uses_prednorm)
OPT_DECLARE_BOOL(set_expand_wordarrays, unset_expand_wordarrays, opt_expand_wordarrays)

#undef OPT_DECLARE_BOOL

/* ---------------------------------------------------- integer options */

bool set_verbose_level(OptsHandler_ptr opts, int level);
int get_verbose_level(OptsHandler_ptr opts);
// The five comparisons spare callers from fetching the level first. When the stored level equals
// the argument, eq, ge and le hold while gt and lt do not, so pick between gt and ge with the
// boundary level in mind.
bool opt_verbose_level_eq(OptsHandler_ptr opts, int level);
bool opt_verbose_level_gt(OptsHandler_ptr opts, int level);
bool opt_verbose_level_ge(OptsHandler_ptr opts, int level);
bool opt_verbose_level_lt(OptsHandler_ptr opts, int level);
bool opt_verbose_level_le(OptsHandler_ptr opts, int level);
bool set_default_trace_plugin(OptsHandler_ptr opts, int plugin);
int get_default_trace_plugin(OptsHandler_ptr opts);
bool set_conj_part_threshold(OptsHandler_ptr opts, int n);
// Not every integer option has a reset: conj_part_threshold, image_cluster_size and
// default_simulation_steps do, while verbose_level, prop_no and the daggifier thresholds do not.
// For those, a caller that wants the old value back must read it before setting.
bool reset_conj_part_threshold(OptsHandler_ptr opts);
int get_conj_part_threshold(OptsHandler_ptr opts);
bool set_image_cluster_size(OptsHandler_ptr opts, int n);
bool reset_image_cluster_size(OptsHandler_ptr opts);
int get_image_cluster_size(OptsHandler_ptr opts);
bool set_prop_no(OptsHandler_ptr opts, int n);
int get_prop_no(OptsHandler_ptr opts);
bool set_check_invar_bddbmc_heuristic_threshold(OptsHandler_ptr opts, int n);
int opt_check_invar_bddbmc_heuristic_threshold(OptsHandler_ptr opts);
// The daggifier thresholds put opt_ in front of both set and get, unlike the other integer
// options, so look for opt_set_ and not set_ here.
bool opt_set_daggifier_counter_threshold(OptsHandler_ptr opts, int n);
int opt_get_daggifier_counter_threshold(OptsHandler_ptr opts);
bool opt_set_daggifier_depth_threshold(OptsHandler_ptr opts, int n);
int opt_get_daggifier_depth_threshold(OptsHandler_ptr opts);
bool set_default_simulation_steps(OptsHandler_ptr opts, int n);
bool reset_default_simulation_steps(OptsHandler_ptr opts);
int get_default_simulation_steps(OptsHandler_ptr opts);

/* ------------------------------------------------------- enum options */

// reorder_method: the method codes of the decision-diagram package.
bool set_reorder_method(OptsHandler_ptr opts, int method);
int get_reorder_method(OptsHandler_ptr opts);

// partition_method: 0 Monolithic, 1 Threshold, 2 Iwls95CP.
bool set_partition_method(OptsHandler_ptr opts, int method);
// Gives the number from the list above, so 2 means Iwls95CP. The numbers are shared by
// set_partition_method and the shorthands below, and must stay in step with them.
int get_partition_method(OptsHandler_ptr opts);
// The three shorthands name a method without its code and take no value. They write the same
// single option, so the last call wins and the methods cannot be combined.
bool set_monolithic(OptsHandler_ptr opts);
bool set_conj_partitioning(OptsHandler_ptr opts);
bool set_iwls95cp_partitioning(OptsHandler_ptr opts);
bool reset_partitioning_method(OptsHandler_ptr opts);
bool opt_monolithic(OptsHandler_ptr opts);
bool opt_conj_partitioning(OptsHandler_ptr opts);
bool opt_iwls95cp_partitioning(OptsHandler_ptr opts);
// Takes a stream but no handler, so it cannot be told which environment to report on. Ask
// get_partition_method for the current choice.
void print_partition_method(FILE* out);

// prop_print_method: 0 formula, 1 truncated, 2 index, 3 name.
bool set_prop_print_method(OptsHandler_ptr opts, const char* text);
bool reset_prop_print_method(OptsHandler_ptr opts);
// The setter takes text but this returns a code: after "truncated" is set, the result is 1. It
// cannot be handed back to set_prop_print_method without turning it into text first.
int get_prop_print_method(OptsHandler_ptr opts);

// Enum values travel as plain int, so the compiler does not notice a code that belongs to another
// option. The bool result is the place to notice a refused code.
bool set_vars_order_type(OptsHandler_ptr opts, int type);
int get_vars_order_type(OptsHandler_ptr opts);
bool set_bdd_static_order_heuristics(OptsHandler_ptr opts, int heuristics);
int get_bdd_static_order_heuristics(OptsHandler_ptr opts);

// rbc_rbc2cnf_algorithm: 1 tseitin, 2 sheridan; unset restores the default.
bool set_rbc2cnf_algorithm(OptsHandler_ptr opts, int algorithm);
bool unset_rbc2cnf_algorithm(OptsHandler_ptr opts);
// The codes start at 1, so do not use the result directly as an array index from zero or as a
// truth value.
int get_rbc2cnf_algorithm(OptsHandler_ptr opts);

// The three to_string functions depend on the code alone and need no handler, so they also serve
// for codes that are not currently set. The as_string forms further down start from the handler
// and name its current value.
const char* opt_check_invar_strategy_to_string(int code);
const char* opt_check_invar_fb_heuristic_to_string(int code);
const char* opt_check_invar_bddbmc_heuristic_to_string(int code);
bool set_check_invar_strategy(OptsHandler_ptr opts, int code);
int opt_check_invar_strategy(OptsHandler_ptr opts);
const char* opt_check_invar_strategy_as_string(OptsHandler_ptr opts);
bool set_check_invar_fb_heuristic(OptsHandler_ptr opts, int code);
int opt_check_invar_fb_heuristic(OptsHandler_ptr opts);
const char* opt_check_invar_fb_heuristic_as_string(OptsHandler_ptr opts);
bool set_check_invar_bddbmc_heuristic(OptsHandler_ptr opts, int code);
int opt_check_invar_bddbmc_heuristic(OptsHandler_ptr opts);
const char* opt_check_invar_bddbmc_heuristic_as_string(OptsHandler_ptr opts);

// oreg_justice_emptiness_bdd_algorithm: 0 EL_bwd, 1 EL_fwd.
bool set_oreg_justice_emptiness_bdd_algorithm(OptsHandler_ptr opts, int algorithm);
bool reset_oreg_justice_emptiness_bdd_algorithm(OptsHandler_ptr opts);
// Zero is a real choice here, EL_bwd, and must not be read as "not set".
int get_oreg_justice_emptiness_bdd_algorithm(OptsHandler_ptr opts);
