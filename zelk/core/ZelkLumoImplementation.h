// Leaf implementations written in the hybrid model language in discrete
// semantics: a network of processes with asynchronous steps and
// synchronisations. The model is compiled and translated (asynchronous to
// synchronous with stuttering, then to one monolithic machine) in an
// environment of its own, and the machine is written as an SMV
// implementation of the component: the component's ports that the model's
// main module declares become variables of the SMV main module passed to one
// instance named after the component, which holds every other variable (one
// sub-module per process) and the machine's constraints.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// True for the file names of hybrid-language models (".lumo").
bool ZelkImplementation_is_lumo_file(const char* file);
// The path of a new temporary SMV file with the translated implementation
// (the caller unlinks it and frees the text), or null after a message when
// the model cannot be read, compiled or translated.
char* ZelkImplementation_lumo_to_smv(TarvoEnv_ptr env, ZelkComponent_ptr component, const char* file);

// The SMV model to read for a leaf's model file: the file itself, or, for a
// hybrid-language model, its translation into a temporary file that lives as
// long as the holder. A translation that fails ends the command (status 1)
// after its message.
class ZelkSmvModelFile {
 public:
  ZelkSmvModelFile(TarvoEnv_ptr env, ZelkComponent_ptr component, const char* file);
  ~ZelkSmvModelFile();
  ZelkSmvModelFile(const ZelkSmvModelFile&) = delete;
  ZelkSmvModelFile& operator=(const ZelkSmvModelFile&) = delete;
  const char* path() const { return translated_ != nullptr ? translated_ : file_; }

 private:
  const char* file_;
  char* translated_ = nullptr;
};
