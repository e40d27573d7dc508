// Finite-state machine package: start and stop.
#pragma once

void Fsm_init(void);
void Fsm_quit(void);
