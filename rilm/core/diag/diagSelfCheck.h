// Self-checks of the diagnosability package (no command runs them): each
// answers 0 when its group of behaviours holds and 1 otherwise, after a
// message naming what went wrong.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

int unit_utils_trim_01();
int unit_utils_trim_02();
int unit_utils_trim_03();
int unit_utils_trim_04();
int unit_utils_trim_05();
int unit_utils_trim_06();
int unit_utils_builddotnamefromstring(TarvoEnv_ptr env);
int unit_utils_istwintag(TarvoEnv_ptr env);
int unit_utils_gettwintag(TarvoEnv_ptr env);
int unit_utils_namesaretwins(TarvoEnv_ptr env);
int unit_utils_striptwintag(TarvoEnv_ptr env);
int unit_utils_attachtwintag(TarvoEnv_ptr env);
int unit_utils_atomnameisvalid(TarvoEnv_ptr env);
int unit_utils_dotnameisvalid(TarvoEnv_ptr env);

int unit_btp_isobservable(TarvoEnv_ptr env);
int unit_btp_findmodulename_existing(TarvoEnv_ptr env);
int unit_btp_findmodulename_nonexisting(TarvoEnv_ptr env);
int unit_btp_findmodulename_twinmain(TarvoEnv_ptr env);
int unit_btp_parsenewmodel_identicalstructure(TarvoEnv_ptr env);
// A parse tree of two modules, "main" and "other".
node_ptr unit_btp_helper_buildmockupfile(TarvoEnv_ptr env);
// MODULE main VAR twin_L : twin; twin_R : twin; as a tree built directly.
node_ptr get_twin_mockup(TarvoEnv_ptr env);
bool have_identical_structure(node_ptr a, node_ptr b);

int unit_ldc_getmonitorname(TarvoEnv_ptr env);
int unit_ldc_add_ltl_context(TarvoEnv_ptr env);
int unit_ldc_identifyldclinetype();
int unit_ldc_striplinetag();

int unit_trace_leq(TarvoEnv_ptr env);
int unit_trace_sort(TarvoEnv_ptr env);
