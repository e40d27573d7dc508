// Contract commands: registration and removal, and the command table.
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct ZelkCommand;

void Zelk_Cmd_init(TarvoEnv_ptr env);
// 1 when every command init registered was removed, 0 when one was no
// longer registered (the removals stop there).
int Zelk_Cmd_quit(TarvoEnv_ptr env);
// The record of a contract command (the receptiveness package's two
// included); null for another name.
const ZelkCommand* zelk_cmd_find(const char* name);
// Every record, in the order of the command table.
std::vector<const ZelkCommand*> zelk_cmd_records();
