// Package frame of the contract property database.
#include "zelk/core/prop/ZelkProp.h"

void ZelkPropPkg_init(TarvoEnv_ptr) {}
void ZelkPropPkg_quit(TarvoEnv_ptr) {}
void ZelkPropDb_clean(TarvoEnv_ptr) {}
