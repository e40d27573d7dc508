// Help pages of the contract commands. A page is made when it is asked for,
// from the command's title, description and side effects and from the same
// usage table that its -h prints, so that the two always list the same
// options (and the same valid values, which may follow the time domain).
#pragma once

#include <string>
#include <vector>

#include "zelk/core/utils/ZelkUsage.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// The usages of the commands that scan their options themselves.
const ZelkUsage& zelk_cmd_show_traces_usage();
const ZelkUsage& zelk_cmd_check_ltlspec_on_trace_usage();

// The usage that the command's -h prints; false for a command that is not a
// contract command.
bool zelk_cmd_usage_of(TarvoEnv_ptr env, const char* command, ZelkUsage* usage);

// The commands of the contract layer, as registered with the shell.
std::vector<std::string> zelk_cmd_command_names();

// The help keys (command names, and two keys without the underscore of their
// hidden commands); registered with the shell by init, removed by quit.
std::vector<std::string> zelk_cmd_help_keys();
void zelk_cmd_help_init(TarvoEnv_ptr env);
void zelk_cmd_help_deinit(TarvoEnv_ptr env);
