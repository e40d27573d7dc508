// Receptiveness package frame. Its only per-run state is the list of
// uncontrollable variables that the hidden commands edit, released when the
// package stops (at shutdown and on reset, with the model it names).
#include "zelk/core/recept/recept.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Slist.h"

void Recept_init(TarvoEnv_ptr) {}

// The list goes with the model it names: kept over a reset it would hold
// freed expression cells (after "_recept_edit_uncontrollables -a i", "reset"
// and another model, "-l" listed init(Buf.o), and the check used it).
void Recept_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, "RECEPT_UNCONTROLLABLES")) {
    Slist_destroy((Slist_ptr)TarvoEnv_remove_value(env, "RECEPT_UNCONTROLLABLES"));
  }
}
