// The scripts being run and the rc files of the session, by file identity.
#include "tarvo/core/utils/SessionInputs.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  SessionInputKind kind;
  std::string name;
  dev_t dev;
  ino_t ino;
};

// One process, one session: the scripts nest as `source` does, the rc
// files stay.
std::vector<Entry>& entries()
{
  static std::vector<Entry> all;
  return all;
}

}  // namespace

void SessionInputs_push_script(FILE* f, const char* name)
{
  struct stat st{};
  // A script without an identity (fstat failing) cannot be written over by
  // name either; it still takes its place so that pop stays paired.
  if (fstat(fileno(f), &st) != 0) st = {};
  entries().push_back({SessionInputKind::Script, name, st.st_dev, st.st_ino});
}

void SessionInputs_pop_script(void)
{
  std::vector<Entry>& all = entries();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->kind != SessionInputKind::Script) continue;
    all.erase(std::next(it).base());
    return;
  }
}

void SessionInputs_add_rc_file(const char* path)
{
  struct stat st{};
  if (stat(path, &st) != 0) return;
  for (const Entry& e : entries()) {
    if (e.kind == SessionInputKind::RcFile && e.dev == st.st_dev && e.ino == st.st_ino) return;
  }
  entries().push_back({SessionInputKind::RcFile, path, st.st_dev, st.st_ino});
}

const SessionInput* SessionInputs_find(const char* path)
{
  struct stat st{};
  if (path == nullptr || stat(path, &st) != 0) return nullptr;
  static SessionInput found;
  for (const Entry& e : entries()) {
    if (e.ino == 0 || e.dev != st.st_dev || e.ino != st.st_ino) continue;
    found = {e.kind, e.name.c_str()};
    return &found;
  }
  return nullptr;
}
