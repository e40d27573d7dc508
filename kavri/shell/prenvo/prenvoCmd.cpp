// The zeno and pattern commands' shared pieces.
#include "kavri/shell/prenvo/prenvoCmd.h"

#include "kavri/core/prenvo/prenvo.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Logger.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"

node_ptr PrenvoCmd_parse_time_var(TarvoEnv_ptr env, const char* text)
{
  node_ptr parsed = nullptr;
  if (text != nullptr && Parser_ReadIdentifierExprFromString(env, text, &parsed) == 0 && parsed != nullptr &&
      node_get_type(parsed) == COMPID && car(parsed) != nullptr) {
    return car(parsed);
  }
  StreamMgr_print_error(StreamMgr_of(env), "Error parsing the time variable name %s\n", text != nullptr ? text : "");
  return nullptr;
}

void Prenvo_init(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "%s", "Initializing the prenvo package... \n");
}

void Prenvo_quit(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "%s", "Quitting the prenvo addon... \n");
}

void Prenvo_reset(TarvoEnv_ptr env)
{
  Prenvo_quit(env);
  Prenvo_init(env);
}
