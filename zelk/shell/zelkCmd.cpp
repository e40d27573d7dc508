// Start and stop of the package. Nothing is set up yet.
#include "zelk/shell/zelkCmd.h"

void Zelk_Cmd_init(TarvoEnv_ptr) {}

void Zelk_Cmd_quit(TarvoEnv_ptr) {}
