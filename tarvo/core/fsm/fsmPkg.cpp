// Start and stop of the package: the machines keep no package state, so
// both take nothing and do nothing.
#include "tarvo/core/fsm/fsm.h"

void Fsm_init(void) {}

void Fsm_quit(void) {}
