// The scripts being run and the rc files of the session, by file identity.
#include "tarvo/core/utils/SessionInputs.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"

namespace {

struct Entry {
  SessionInputKind kind;
  std::string name;
  dev_t dev;
  ino_t ino;
};

const char* const kKey = "session_inputs";

// The scripts nest as `source` does; the rc files stay.
struct Inputs {
  std::vector<Entry> entries;
  SessionInput found;
};

Inputs& inputs(TarvoEnv_ptr env)
{
  auto* in = static_cast<Inputs*>(TarvoEnv_get_value(env, kKey));
  if (in == nullptr) {
    in = new Inputs();
    TarvoEnv_set_value(env, kKey, in);
  }
  return *in;
}

}  // namespace

void SessionInputs_push_script(TarvoEnv_ptr env, FILE* f, const char* name)
{
  struct stat st{};
  // A script without an identity (fstat failing) cannot be written over by
  // name either; it still takes its place so that pop stays paired.
  if (fstat(fileno(f), &st) != 0) st = {};
  inputs(env).entries.push_back({SessionInputKind::Script, name, st.st_dev, st.st_ino});
}

void SessionInputs_pop_script(TarvoEnv_ptr env)
{
  std::vector<Entry>& all = inputs(env).entries;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->kind != SessionInputKind::Script) continue;
    all.erase(std::next(it).base());
    return;
  }
}

void SessionInputs_add_rc_file(TarvoEnv_ptr env, const char* path)
{
  struct stat st{};
  if (stat(path, &st) != 0) return;
  std::vector<Entry>& all = inputs(env).entries;
  for (const Entry& e : all) {
    if (e.kind == SessionInputKind::RcFile && e.dev == st.st_dev && e.ino == st.st_ino) return;
  }
  all.push_back({SessionInputKind::RcFile, path, st.st_dev, st.st_ino});
}

const SessionInput* SessionInputs_find(TarvoEnv_ptr env, const char* path)
{
  struct stat st{};
  if (path == nullptr || stat(path, &st) != 0) return nullptr;
  Inputs& in = inputs(env);
  for (const Entry& e : in.entries) {
    if (e.ino == 0 || e.dev != st.st_dev || e.ino != st.st_ino) continue;
    in.found = {e.kind, e.name.c_str()};
    return &in.found;
  }
  return nullptr;
}

void SessionInputs_quit(TarvoEnv_ptr env)
{
  delete static_cast<Inputs*>(TarvoEnv_remove_value(env, kKey));
}
