// The fault-extension document read once into lookup structures: per
// nominal component its fault models, their fault modes, the nominal
// symbols their effects overwrite, the inputs their effects and dynamics
// read, their events, the events connected to nominal inputs, and the
// common causes. Names are interned strings compared by identity; element
// references point into the document, which the maps own.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rilm/core/fault_ext/FeLib.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct string_* string_ptr;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct Olist_TAG* Olist_ptr;

struct FeModeRecord {
  FeLibElem_ptr elem;
  string_ptr name;
  char* probability;         // owned, "0" when absent
  FeLibElem_ptr latent_elem;  // or none
  bool latent;
  char* latent_probability;  // owned, "0" when absent
};

struct FeOutputEntry {
  const FeModeRecord* mode;
  string_ptr reads;
  string_ptr writes;
};

struct FeOutputRecord {
  FeLibElem_ptr elem;
  string_ptr binds;
  string_ptr read_name;
  string_ptr write_name;
  string_ptr type;  // or none
  std::vector<FeOutputEntry> entries;
};

struct FeInputEntry {
  const FeModeRecord* mode;
  string_ptr reads;
};

struct FeInputRecord {
  FeLibElem_ptr elem;  // none when a local-dynamics input created it
  string_ptr name;     // the fault-model input name
  string_ptr value;
  std::vector<FeInputEntry> em_entries;
  std::vector<FeInputEntry> ldm_entries;
};

struct FeFmRecord {
  FeLibElem_ptr elem;
  string_ptr name;
  bool has_patterns;
  std::vector<std::string> patterns;
  std::deque<FeModeRecord> modes;
  std::vector<FeOutputRecord*> outputs;
  std::vector<FeInputRecord*> inputs;
  std::vector<std::pair<const FeModeRecord*, FeLibElemsSet_ptr>> local_events;
  FeLibElemsSet_ptr global_events;
};

struct FeComponentRecord {
  FeLibElem_ptr elem;
  string_ptr name;
  std::vector<FeFmRecord*> fms;
};

struct FeConnEntry {
  FeLibElem_ptr fm_elem;
  string_ptr event_input;
  std::vector<std::pair<const FeModeRecord*, FeLibElem_ptr>> local;
  std::vector<FeLibElem_ptr> global;
};

struct FeConnGroup {
  string_ptr input;  // the nominal input name ("binds")
  std::vector<FeConnEntry*> entries;
};

struct FeConnRecord {
  string_ptr component;
  std::vector<FeConnGroup*> groups;
};

struct FeCauseMode {
  string_ptr module;
  string_ptr slice;
  string_ptr mode;
  int low;
  int high;
  FeLibElem_ptr elem;
};

struct FeCauseModule {
  string_ptr name;
  bool has_patterns;
  std::vector<std::string> patterns;
  std::vector<FeCauseMode> modes;
  FeLibElem_ptr elem;
};

struct FeCauseRecord {
  string_ptr name;
  std::vector<FeCauseModule> modules;
  char* probability;  // owned, "0" when absent
  FeLibElem_ptr elem;
};

typedef struct FeMaps_TAG* FeMaps_ptr;

FeMaps_ptr FeMaps_create(FeLibDoc_ptr doc, UStringMgr_ptr strings, StreamMgr_ptr streams, OptsHandler_ptr opts);
void FeMaps_destroy(FeMaps_ptr maps);
FeComponentRecord* FeMaps_get_nc_info(FeMaps_ptr maps, const char* component);
FeFmRecord* FeMaps_get_FM_info(FeMaps_ptr maps, FeComponentRecord* component, const char* fm);
const FeModeRecord* FMinfo_get_fm_info(FeFmRecord* fm, string_ptr mode);
FeConnRecord* FeMaps_get_ce_info(FeMaps_ptr maps, const char* component);
FeCauseRecord* FeMaps_get_cc_info(FeMaps_ptr maps, const char* cause);
// Lists of interned names (owned by the maps).
Olist_ptr FeMaps_get_ncs(FeMaps_ptr maps);
Olist_ptr FeMaps_get_ccs(FeMaps_ptr maps);
FeLibDoc_ptr FeMaps_get_doc(FeMaps_ptr maps);
UStringMgr_ptr FeMaps_get_ustring_mgr(FeMaps_ptr maps);
void FeMaps_print(FeMaps_ptr maps, void* file);

// The text of an interned name ("" for none).
const char* fe_text(string_ptr s);
