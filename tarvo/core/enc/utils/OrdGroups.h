// Ordering groups: numbered groups of variable names meant to stay together
// in the BDD order, carried from an order file (or a rebuilt order) to the
// BDD encoding. A name belongs to the last group it was added to; a group
// lists its names in insertion order without duplicates.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct OrdGroups_TAG* OrdGroups_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

OrdGroups_ptr OrdGroups_create(void);
OrdGroups_ptr OrdGroups_copy(const OrdGroups_ptr self);
void OrdGroups_destroy(OrdGroups_ptr self);
int OrdGroups_create_group(OrdGroups_ptr self);
void OrdGroups_add_variable(OrdGroups_ptr self, node_ptr name, int group);
void OrdGroups_add_variables(OrdGroups_ptr self, NodeList_ptr names, int group);
// The group's names, owned by the groups.
NodeList_ptr OrdGroups_get_vars_in_group(const OrdGroups_ptr self, int group);
int OrdGroups_get_var_group(const OrdGroups_ptr self, node_ptr name);  // -1 for none
int OrdGroups_get_size(const OrdGroups_ptr self);

// The groups of an ordered list of names: a boolean variable (or bit) gets
// a group of its own, any other variable is taken as its bits (one group
// for all of them, or one per bit when some bit is grouped already);
// undeclared and repeated names are warned about and skipped.
OrdGroups_ptr enc_utils_create_vars_ord_groups(BoolEnc_ptr enc, NodeList_ptr names);

// Inserts var into a list kept in descending order of key (the bit number
// of a bit, 32767 for anything else), equal keys in arrival order; `chain`
// is a private cons list of (key, last list position) cells, one per key,
// that makes each insertion direct. Within one cluster booleans come first,
// then bits from the highest number down, words interleaved bit by bit.
void Enc_append_bit_to_sorted_list(SymbTable_ptr st, NodeList_ptr list, node_ptr var, node_ptr* chain);

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
// The groups of a variable-order file (empty groups for a null or empty
// name); a file that cannot be opened is an error.
OrdGroups_ptr enc_utils_parse_ordering_file(TarvoEnv_ptr env, const char* file_name, BoolEnc_ptr enc);
// The names of a variable-order text, in order: DOT chains, BIT(v, n) for
// "v.n", ARRAY(v, NUMBER n) for "v[n]"; a new list the caller destroys.
NodeList_ptr enc_utils_read_order_names(TarvoEnv_ptr env, const char* text);
