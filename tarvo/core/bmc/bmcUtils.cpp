// Loop-back values as text.
#include <cstdio>
#include <cstdlib>

#include "tarvo/core/bmc/bmc.h"

void Bmc_Utils_ConvertLoopFromInteger(int loop, char* buf, size_t size) {
  int n;
  if (loop == BMC_ALL_LOOPBACKS) n = snprintf(buf, size, "*");
  else if (loop == BMC_NO_LOOPBACK) n = snprintf(buf, size, "X");
  else n = snprintf(buf, size, "%d", loop);
  // snprintf returns the length without the terminating zero, so n equal to size is already a
  // truncation: loop 12 needs a size of at least 3.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
}
