// Task files of the earlier toolset: fault modes (fault variable, nominal
// value, probability, history variables, latent probability), observations
// and common causes, read by a SAX push parser into one current task record,
// with the queries the fault-tree code makes on it and the renaming of
// latent fault-tree leaves into fresh variables.
//
//   no task --Veltrum_read_task_file--> loaded --Veltrum_reset_task_file--> no task
//
// Names are interned strings of the environment's string manager and are
// compared by identity.
#pragma once

#include <unordered_map>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct string_* string_ptr;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FaultTree_TAG* FaultTree_ptr;
struct node;
typedef struct node* node_ptr;

struct VeltrumHistoryEntry {
  char* value;         // printed value ("TRUE" for entries of the file)
  string_ptr history;  // boolean history variable
};

struct VeltrumFmStruct {
  string_ptr name;
  std::vector<VeltrumHistoryEntry*> history;
  char* nominal_value;
  double probability;
  char* variable;
  bool latent;
  double latent_probability;
};

struct VeltrumObs {
  char* name;
  char* guess_var;
};

struct VeltrumCcMode {
  string_ptr name;
  int low;
  int high;
};

struct VeltrumCcInfo {
  string_ptr name;
  string_ptr fm;
  double probability;
  std::vector<VeltrumCcMode*> modes;
};

struct VeltrumTaskInfo {
  TarvoEnv_ptr env = nullptr;
  std::vector<VeltrumFmStruct*> fm_list;
  std::unordered_map<string_ptr, VeltrumFmStruct*> fm_by_name;
  std::unordered_map<string_ptr, string_ptr> fm_by_history;
  std::vector<VeltrumObs*> obs_list;
  std::unordered_map<string_ptr, VeltrumCcInfo*> cc_by_fm;
  std::vector<VeltrumCcInfo*> cc_list;
  int cc_event_counter = 0;
  bool latent_active = false;
  UStringMgr_ptr strings = nullptr;
  BddEnc_ptr enc = nullptr;
  SymbLayer_ptr latent_layer = nullptr;
  std::unordered_map<string_ptr, node_ptr> latent_by_leaf;
  std::unordered_map<node_ptr, string_ptr> leaf_by_latent;
};
typedef VeltrumTaskInfo* VeltrumTaskInfo_ptr;

// The current task (none when no task is loaded) and its file name.
extern VeltrumTaskInfo_ptr Veltrum_task_info;
extern char* Veltrum_current_task_file;

int Veltrum_read_task_file(TarvoEnv_ptr env);
int Veltrum_reset_task_file();
int Veltrum_task_load(VeltrumTaskInfo_ptr task, const char* path);
bool Veltrum_task_free(VeltrumTaskInfo_ptr task);

// The parser callbacks (user data: the parse state).
void Veltrum_task_startElement(void* state, const unsigned char* name, const unsigned char** attrs);
void Veltrum_task_endElement(void* state, const unsigned char* name);
void Veltrum_task_charHandler(void* state, const unsigned char* text, int len);

VeltrumFmStruct* Veltrum_get_fm_struct_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm);
VeltrumFmStruct* Veltrum_get_fm_struct_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
bool Veltrum_is_internal_latent_var(VeltrumTaskInfo_ptr task, string_ptr name);
const char* Veltrum_get_nominal_value_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm);
const char* Veltrum_get_nominal_value_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
string_ptr Veltrum_get_name_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
const char* Veltrum_get_value_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
double Veltrum_get_probability_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
bool Veltrum_is_fault_latent(VeltrumTaskInfo_ptr task, string_ptr history);
double Veltrum_get_latent_probability(VeltrumTaskInfo_ptr task, string_ptr history);
int Veltrum_get_number_from_history(VeltrumTaskInfo_ptr task, string_ptr history);
bool Veltrum_some_latent_faults(VeltrumTaskInfo_ptr task);
VeltrumCcInfo* Veltrum_get_ccinfo_from_fm(VeltrumTaskInfo_ptr task, string_ptr fm);
int Veltrum_increment_cc_event_counter(VeltrumTaskInfo_ptr task);

// Renames the latent leaves of the tree into fresh boolean variables of the
// layer "__latent_vars" (committed to the boolean and BDD encodings).
void Veltrum_init_ft_latent_info(VeltrumTaskInfo_ptr task, BddEnc_ptr enc, FaultTree_ptr tree);
void Veltrum_deinit_ft_latent_info(VeltrumTaskInfo_ptr task);
void Veltrum_ft_set_latent_leaves_recur(FaultTree_ptr node, void* context);

// An empty task record of the environment (owned by the caller).
VeltrumTaskInfo_ptr Veltrum_task_create(TarvoEnv_ptr env);
// The interned string of a text in the task's environment.
string_ptr Veltrum_intern(VeltrumTaskInfo_ptr task, const char* text);
