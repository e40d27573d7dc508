/*
 * Swaps the input file option, copying the old name before overwriting it, and on destruction
 * restores or resets it, zeroing the line counter each time.
 */
#include "zelk/core/utils/ZelkInputFileScope.h"

#include "tarvo/core/parser/parser.h"

ZelkInputFileScope::ZelkInputFileScope(TarvoEnv_ptr env, const char* file) : opts_(OptsHandler_of(env))
{
  const char* previous = get_input_file(opts_);
  had_ = previous != nullptr;
  if (had_) saved_ = previous;
  set_input_file(opts_, file);
  tarvo_yylineno = 0;
}

ZelkInputFileScope::~ZelkInputFileScope()
{
  if (had_) set_input_file(opts_, saved_.c_str());
  else reset_input_file(opts_);
  tarvo_yylineno = 0;
}
