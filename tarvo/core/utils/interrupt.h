// The interrupt request: SIGINT during a command sets it (the shell's
// dispatcher owns the handler and clears the request once it is honoured).
// Code below the shell reads it to stop printing or a long loop early.
#pragma once
#include <csignal>

extern volatile sig_atomic_t cmd_interrupt_request;
inline bool Cmd_interrupt_pending(void) { return cmd_interrupt_request != 0; }
