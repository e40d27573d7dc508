// Bounded model checking package: options, stop and loop-back texts.
#pragma once
#include <cstddef>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Bmc_init_opt(TarvoEnv_ptr env);
void Bmc_Quit(TarvoEnv_ptr env);

// Loop-back values that are not step numbers.
#define BMC_ALL_LOOPBACKS (-2147483645)
#define BMC_NO_LOOPBACK (-2147483646)
// Writes the text of a loop-back value: "*" for all loop-backs, "X" for
// none, else the number. A text that does not fit ends the program (5).
void Bmc_Utils_ConvertLoopFromInteger(int loop, char* buf, size_t size);
