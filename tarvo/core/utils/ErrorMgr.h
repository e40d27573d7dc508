// The error manager of one environment (key "+&_error_manager"). Errors found
// while running a command are reported here with fixed texts; a reported
// error then unwinds to the innermost recovery point (normally the one the
// command dispatcher sets around each command), so only that command fails.
// Without a recovery point the process exits with status 1.
//
// Recovery points: C++ frames own objects, so unwinding is done by throwing
// ErrorMgrUnwind, never by a long jump. A protected region is
//   ErrorMgr_new_long_jmp(mgr);
//   try { body; ErrorMgr_cancel_long_jmp(mgr); }
//   catch (const ErrorMgrUnwind&) { failure branch (depth already lowered) }
// or simply ErrorMgr_protect(mgr, body), which returns false after an unwind.
#pragma once
#include <cstddef>

#include "tarvo/core/utils/EnvObject.h"

typedef struct ErrorMgr_TAG* ErrorMgr_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
struct node;
typedef struct node* node_ptr;

// Thrown to unwind to the innermost recovery point.
struct ErrorMgrUnwind {};

void Error_init(TarvoEnv_ptr env);
void Error_quit(TarvoEnv_ptr env);
// Installs error_out_of_memory as the allocator's out-of-memory hook.
void init_memory(void);
[[noreturn]] void error_out_of_memory(size_t size);

ErrorMgr_ptr ErrorMgr_create(TarvoEnv_ptr env);
void ErrorMgr_destroy(ErrorMgr_ptr self);
// The error manager of an environment.
ErrorMgr_ptr ErrorMgr_of(TarvoEnv_ptr env);

StreamMgr_ptr ErrorMgr_get_stream_manager(const ErrorMgr_ptr self);
UStringMgr_ptr ErrorMgr_get_string_manager(const ErrorMgr_ptr self);
OptsHandler_ptr ErrorMgr_get_options_handler(const ErrorMgr_ptr self);
node_ptr ErrorMgr_get_the_node(const ErrorMgr_ptr self);
void ErrorMgr_set_the_node(ErrorMgr_ptr self, node_ptr node);

// Recovery points.
void ErrorMgr_new_long_jmp(ErrorMgr_ptr self);
void ErrorMgr_cancel_long_jmp(ErrorMgr_ptr self);
// Unwinds to the process's innermost recovery point (this manager's, or the running command's), lowering
// that manager's depth, by throwing ErrorMgrUnwind. Without any recovery point: returns, doing nothing.
void ErrorMgr_long_jmp(ErrorMgr_ptr self);
void ErrorMgr_reset_long_jmp(ErrorMgr_ptr self);
int ErrorMgr_get_long_jmp_depth(const ErrorMgr_ptr self);
// Unwinds when a recovery point exists, else exits the process with status.
[[noreturn]] void ErrorMgr_tarvo_exit(ErrorMgr_ptr self, int status);

// Runs body inside a recovery point; false when an error unwound it.
template <typename F>
bool ErrorMgr_protect(ErrorMgr_ptr mgr, F&& body) {
  ErrorMgr_new_long_jmp(mgr);
  try {
    body();
  } catch (const ErrorMgrUnwind&) {
    return false;
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    throw;
  }
  ErrorMgr_cancel_long_jmp(mgr);
  return true;
}

// Message framing.
// The file that error reports name when the option input_file is unset: a
// layer that reads its own input files (contract specifications) gives the
// file it last read; none means the standard input.
typedef const char* (*ErrorMgrSourceName)(TarvoEnv_ptr env);
void ErrorMgr_set_source_name_fn(ErrorMgr_ptr self, ErrorMgrSourceName fn);
// The file reports name: the option input_file, else the source name, else
// none (the standard input).
const char* ErrorMgr_input_name(ErrorMgr_ptr self);
void ErrorMgr_start_parsing_err(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_finish_parsing_err(ErrorMgr_ptr self);
void ErrorMgr_print_io_atom_stack(ErrorMgr_ptr self);
void ErrorMgr_io_atom_push(ErrorMgr_ptr self, node_ptr node);
void ErrorMgr_io_atom_pop(ErrorMgr_ptr self);
node_ptr ErrorMgr_io_atom_head(ErrorMgr_ptr self);
bool ErrorMgr_io_atom_is_empty(ErrorMgr_ptr self);

[[noreturn]] void ErrorMgr_rpterr(ErrorMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void ErrorMgr_rpterr_node(ErrorMgr_ptr self, node_ptr node, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void ErrorMgr_error_msg(ErrorMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void ErrorMgr_warning_msg(ErrorMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void ErrorMgr_internal_error(ErrorMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// Tags that switch warnings off.
void ErrorMgr_disable_tag(ErrorMgr_ptr self, const char* name);
void ErrorMgr_enable_tag(ErrorMgr_ptr self, const char* name);
bool ErrorMgr_is_tag_enabled(ErrorMgr_ptr self, const char* name);

// Reporters that need no expression node.
[[noreturn]] void ErrorMgr_error_array_out_of_bounds(ErrorMgr_ptr self, int index, int low,
                                                     int high);
[[noreturn]] void ErrorMgr_error_lhs_of_index_is_not_array(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_too_many_vars(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_out_of_memory(ErrorMgr_ptr self, size_t size);
[[noreturn]] void ErrorMgr_error_unknown_preprocessor(ErrorMgr_ptr self, const char* name);
void ErrorMgr_error_set_preprocessor(ErrorMgr_ptr self, const char* name, bool is_warning);
[[noreturn]] void ErrorMgr_error_type_system_violation(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_psl_not_supported_feature(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_psl_not_supported_feature_next_number(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_not_supported_feature(ErrorMgr_ptr self, const char* msg);
[[noreturn]] void ErrorMgr_error_expected_number(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_psl_repeated_replicator_id(ErrorMgr_ptr self);
void ErrorMgr_error_invalid_number(ErrorMgr_ptr self, const char* text);
void ErrorMgr_error_property_already_specified(ErrorMgr_ptr self);
[[noreturn]] void ErrorMgr_error_invalid_numeric_value(ErrorMgr_ptr self, int value,
                                                       const char* reason);
[[noreturn]] void ErrorMgr_error_file_not_found(ErrorMgr_ptr self, const char* path);
[[noreturn]] void ErrorMgr_error_file_clobbering(ErrorMgr_ptr self, const char* path);
void ErrorMgr_warning_processes_deprecated(ErrorMgr_ptr self);
void ErrorMgr_warning_ag_only_without_reachables(ErrorMgr_ptr self);
// Reporters about properties (printed in the prop_print_method format, or
// as their tabular row); made with the properties (prob/prop/PropErrors.cpp).
typedef struct Prop_TAG* Prop_ptr;
void ErrorMgr_warning_non_ag_only_spec(ErrorMgr_ptr self, Prop_ptr prop);
[[noreturn]] void ErrorMgr_error_property_contains_input_vars(ErrorMgr_ptr self, Prop_ptr prop);
// Silent while the tag "fsm_init_empty" (resp. "fsm_invar_empty") is disabled.
void ErrorMgr_warning_fsm_init_empty(ErrorMgr_ptr self);
void ErrorMgr_warning_fsm_invar_empty(ErrorMgr_ptr self);
void ErrorMgr_warning_fsm_fairness_empty(ErrorMgr_ptr self);
void ErrorMgr_warning_fsm_init_and_fairness_empty(ErrorMgr_ptr self);

// Reporters that print expression nodes (with the "+(_wff_printer").
typedef struct NodeList_TAG* NodeList_ptr;
[[noreturn]] void ErrorMgr_error_multiple_substitution(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_div_by_zero(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_div_by_nonconst(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_mod_by_nonword(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_type_error(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_range_error(ErrorMgr_ptr self, node_ptr value, node_ptr var);
void ErrorMgr_range_warning(ErrorMgr_ptr self, node_ptr value, node_ptr var);
[[noreturn]] void ErrorMgr_error_multiple_assignment(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_empty_range(ErrorMgr_ptr self, node_ptr n, int low, int high);
// A range type of more than `limit` values, or an array of more than `limit`
// elements, for the declaration of n.
[[noreturn]] void ErrorMgr_error_range_too_wide(ErrorMgr_ptr self, node_ptr n, int low, int high, int limit);
[[noreturn]] void ErrorMgr_error_array_too_wide(ErrorMgr_ptr self, node_ptr n, int low, int high, int limit);
[[noreturn]] void ErrorMgr_error_not_word_wsizeof(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_extend_width(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_resize_width(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_wtoint(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_width_of_word_type(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_width_of_word_array_type(ErrorMgr_ptr self,
                                                                       node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_width_of_array_type(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_constant_number_expression(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_wrong_word_operand(ErrorMgr_ptr self, const char* msg,
                                                    node_ptr n);
[[noreturn]] void ErrorMgr_error_assign_both(ErrorMgr_ptr self, node_ptr v, node_ptr v1,
                                             int lineno, int lineno2);
[[noreturn]] void ErrorMgr_error_unknown_var_in_order_file(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_variable_not_declared(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_missing_variable(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_missing_variables(ErrorMgr_ptr self, NodeList_ptr vars);
[[noreturn]] void ErrorMgr_error_var_appear_twice_in_order_file(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_var_appear_twice_in_order_file(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_id_appears_twice_in_idlist_file(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_var_not_in_order_file(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_proper_number(ErrorMgr_ptr self, const char* op, node_ptr n);
[[noreturn]] void ErrorMgr_error_not_proper_numbers(ErrorMgr_ptr self, const char* op, node_ptr a,
                                                    node_ptr b);
[[noreturn]] void ErrorMgr_error_ambiguous(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_undefined(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_shadowing(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_redefining(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_redefining_operational_symbol(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_redefining_input_var(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_reassigning(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_assign_input_var(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_assign_frozen_var(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_assign_expected_var(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_circular(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invalid_subrange(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invalid_bool_cast(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_out_of_bounds_word_toint_cast(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invalid_toint_cast(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invalid_count_operator(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invalid_enum_value(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_game_definition_contains_input_vars(ErrorMgr_ptr self,
                                                                     node_ptr n);
[[noreturn]] void ErrorMgr_error_assign_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_next_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_invar_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_init_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_second_player_var(ErrorMgr_ptr self, node_ptr n);
[[noreturn]] void ErrorMgr_error_second_player_next_var(ErrorMgr_ptr self, node_ptr n);
void ErrorMgr_warning_psl_not_supported_feature(ErrorMgr_ptr self, node_ptr n, int index);
void ErrorMgr_error_bmc_invalid_k_l(ErrorMgr_ptr self, int k, int l);

// Failure nodes: FAILURE(COLON(message, kind), line), hash-consed. Kinds:
// 0 division by zero, 1 case conditions not exhaustive, 2 array index out of
// bounds, 3 any other failure.
node_ptr ErrorMgr_failure_make(ErrorMgr_ptr self, const char* msg, int kind, int lineno);
const char* ErrorMgr_failure_get_msg(ErrorMgr_ptr self, node_ptr failure);
int ErrorMgr_failure_get_kind(ErrorMgr_ptr self, node_ptr failure);
int ErrorMgr_failure_get_lineno(ErrorMgr_ptr self, node_ptr failure);
[[noreturn]] void ErrorMgr_report_failure_node(ErrorMgr_ptr self, node_ptr failure);
void ErrorMgr_warning_failure_node(ErrorMgr_ptr self, node_ptr failure);
void ErrorMgr_warning_case_not_exhaustive(ErrorMgr_ptr self, node_ptr failure);
void ErrorMgr_warning_possible_div_by_zero(ErrorMgr_ptr self, node_ptr failure);
void ErrorMgr_warning_possible_array_out_of_bounds(ErrorMgr_ptr self, node_ptr failure);
