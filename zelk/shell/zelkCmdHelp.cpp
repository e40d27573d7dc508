// Help pages of the contract commands, made from their usage tables.
#include "zelk/shell/zelkCmdHelp.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/shell/zelkCmd.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

// The record whose help page the key names: its name, or its help alias.
const ZelkCommand* page_of(const char* key)
{
  // The first matching record wins. A record with an alias is found by the alias alone, not by its
  // name.
  for (const ZelkCommand* c : zelk_cmd_records()) {
    if (c->help_entry && strcmp(c->help_alias != nullptr ? c->help_alias : c->name, key) == 0) return c;
  }
  return nullptr;
}

// The page is allocated with strdup, so whoever receives it must release it with free. A key
// without a page gives null.
char* generate(TarvoEnv_ptr env, const char* key)
{
  const ZelkCommand* c = page_of(key);
  // A ready-made text takes precedence over the page built from the usage table.
  if (c != nullptr && c->help_text != nullptr) return strdup(c->help_text);
  ZelkUsage usage;
  // The lookup uses the record's name, since the key may be an alias that zelk_cmd_usage_of does
  // not know.
  if (c == nullptr || !zelk_cmd_usage_of(env, c->name, &usage)) return nullptr;
  return strdup(
      ZelkUsage_help_page(c->name, c->title, usage, c->description, c->side_effects ? c->side_effects : "").c_str());
}

}  // namespace

bool zelk_cmd_usage_of(TarvoEnv_ptr env, const char* command, ZelkUsage* usage)
{
  // Commands known to the option tables are answered from there first; the record's own usage
  // function is only the fallback. On false, the usage is left untouched.
  if (ZelkCmdOpts_is_known_command(command)) {
    ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, command);
    *usage = ZelkCmdOpts_usage(opts);
    ZelkCmdOpts_destroy(opts);
    return true;
  }
  const ZelkCommand* c = zelk_cmd_find(command);
  if (c == nullptr || c->usage == nullptr) return false;
  *usage = c->usage();
  return true;
}

std::vector<std::string> zelk_cmd_help_keys()
{
  std::vector<std::string> keys;
  for (const ZelkCommand* c : zelk_cmd_records()) {
    // Must pick the key exactly as page_of does, or a registered key would find no page.
    if (c->help_entry) keys.emplace_back(c->help_alias != nullptr ? c->help_alias : c->name);
  }
  return keys;
}

void zelk_cmd_help_init(TarvoEnv_ptr env)
{
  for (const std::string& key : zelk_cmd_help_keys()) cmd_help_add_generator(env, key.c_str(), generate);
}

void zelk_cmd_help_deinit(TarvoEnv_ptr env)
{
  // free accepts null, so a key for which nothing comes back does no harm.
  for (const std::string& key : zelk_cmd_help_keys()) free(cmd_help_remove(env, key.c_str()));
}
