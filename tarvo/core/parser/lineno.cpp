// The process-wide source line counter: the model lexer advances it while it
// reads, error reporting and node creation read it.
#include "tarvo/core/utils/node.h"

int tarvo_yylineno = 0;
