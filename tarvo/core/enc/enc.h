// Encodings package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Enc_init_encodings(TarvoEnv_ptr env);
void Enc_quit_encodings(TarvoEnv_ptr env);
