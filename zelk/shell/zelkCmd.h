// Contract commands: registration and removal.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Zelk_Cmd_init(TarvoEnv_ptr env);
void Zelk_Cmd_quit(TarvoEnv_ptr env);
