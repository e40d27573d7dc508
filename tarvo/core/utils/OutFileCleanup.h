// Clean-up of the output files being written, for a process that ends
// without unwinding.
#pragma once

// Removes the temporary files being written (no target is replaced).
void OutFile_remove_pending(void);
