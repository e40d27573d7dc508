// Contract properties and the contract property database.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

#define ZELK_ENV_PROP_DBA "env_zelk_prop_dba"

void ZelkPropPkg_init(TarvoEnv_ptr env);
void ZelkPropPkg_quit(TarvoEnv_ptr env);
// Removes every contract property from the database of the environment.
void ZelkPropDb_clean(TarvoEnv_ptr env);
