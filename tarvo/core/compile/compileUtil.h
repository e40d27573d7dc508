// Small services of the compile package used across the system.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct string_* string_ptr;

// The shared ATOM of a text, escaped for atoms.
node_ptr sym_intern(TarvoEnv_ptr env, const char* text);
// The shared ATOM over an interned string.
node_ptr sym_intern_from_ustring(TarvoEnv_ptr env, string_ptr text);

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Set_TAG* Set_t;
typedef struct NodeList_TAG* NodeList_ptr;

// The process-wide record of the compilation steps done so far.
typedef struct cmp_struct* cmp_struct_ptr;
extern cmp_struct_ptr cmps;

cmp_struct_ptr cmp_struct_init(void);
void cmp_struct_quit(cmp_struct_ptr self);

#define CMP_STRUCT_FLAG(flag)                    \
  int cmp_struct_get_##flag(cmp_struct_ptr self); \
  void cmp_struct_set_##flag(cmp_struct_ptr self);
CMP_STRUCT_FLAG(read_model)
CMP_STRUCT_FLAG(hrc_built)
CMP_STRUCT_FLAG(flatten_hrc)
CMP_STRUCT_FLAG(encode_variables)
CMP_STRUCT_FLAG(process_selector)
CMP_STRUCT_FLAG(build_frames)
CMP_STRUCT_FLAG(build_model)
CMP_STRUCT_FLAG(build_flat_model)
CMP_STRUCT_FLAG(build_bool_model)
CMP_STRUCT_FLAG(bmc_init)
CMP_STRUCT_FLAG(bmc_setup)
CMP_STRUCT_FLAG(fairness)
CMP_STRUCT_FLAG(coi)
#undef CMP_STRUCT_FLAG
void cmp_struct_unset_read_model(cmp_struct_ptr self);
void cmp_struct_unset_bmc_init(cmp_struct_ptr self);
void cmp_struct_unset_bmc_setup(cmp_struct_ptr self);
// Clears every flag, as a new record has them.
void cmp_struct_reset(cmp_struct_ptr self);

// An ATOM whose text is prefix + the printed expression + suffix; a quoted
// identifier keeps its quotes around the whole new name.
node_ptr Compile_Util_symbol_from_expr(TarvoEnv_ptr env, node_ptr expr, const char* prefix, const char* suffix);
// Structural equality of two names (ATOM, NUMBER, DOT, ARRAY, BIT).
bool sym_names_are_equal(TarvoEnv_ptr env, node_ptr a, node_ptr b);
// The variables of `order` found in `vars` first, then the rest of `vars`.
Set_t Compile_make_sorted_vars_list_from_order(SymbTable_ptr st, NodeList_ptr vars, NodeList_ptr order);
// The formula with bounded LTL operators (G[l,u], F[l,u], O, H, U[l,u],
// S[l,u]) rewritten with next and previous operators.
node_ptr Compile_remove_ltl_bop(TarvoEnv_ptr env, node_ptr formula);
// The formula with repeated and distributive temporal operators merged:
// G G p -> G p, G p & G q -> G(p & q), F p | F q -> F(p | q).
node_ptr Compile_pop_distrib_ops(TarvoEnv_ptr env, node_ptr formula);
