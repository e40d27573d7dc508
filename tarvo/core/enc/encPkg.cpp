// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/enc/enc.h"

void Enc_init_encodings(TarvoEnv_ptr) {}

void Enc_quit_encodings(TarvoEnv_ptr) {}
