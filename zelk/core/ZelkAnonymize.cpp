// Anonymisation of a specification through its text: the specification is
// written, read back into a parse tree, every identifier of the tree is
// replaced through the anonymiser, and the tree is compiled again. The
// same names are replaced in the same way everywhere they occur, so the
// copy means exactly what the original does.
#include "zelk/core/ZelkAnonymize.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Names with a meaning of their own in the language.
const char* const kReserved[] = {"ASSUMPTION", "GUARANTEE", "system", "stutter", "time", "delta", "main"};

bool reserved(TarvoEnv_ptr env, node_ptr atom)
{
  char* text = Zelk_sprint(env, atom);
  bool r = false;
  for (const char* name : kReserved) r = r || std::string(text) == name;
  free(text);
  return r;
}

// Children that are plain numbers (directions, indices) are not nodes.
bool is_node(node_ptr child) { return (uintptr_t)child >= 65536; }

node_ptr anonymize_tree(TarvoEnv_ptr env, NodeAnonymizerBase_ptr a, node_ptr n,
                        std::unordered_map<node_ptr, node_ptr>& done)
{
  if (n == nullptr || !is_node(n)) return n;
  switch (node_get_type(n)) {
    case ATOM: return reserved(env, n) ? n : NodeAnonymizerBase_map_expr(a, ZelkNode_normalize(env, n));
    case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE:
      return n;
    default: break;
  }
  auto hit = done.find(n);
  if (hit != done.end()) return hit->second;
  node_ptr l = anonymize_tree(env, a, car(n), done);
  node_ptr r = node_get_type(n) == BIT ? cdr(n) : anonymize_tree(env, a, cdr(n), done);
  node_ptr out = NodeMgr_new_lined_node(nodes_of(env), node_get_type(n), l, r, node_get_lineno(n));
  done.emplace(n, out);
  return out;
}

}  // namespace

ZelkSpec_ptr Zelk_Anonymize_spec(ZelkSpec_ptr spec, NodeAnonymizerBase_ptr anonymizer)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const char* dir = getenv("TEMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/zelk_anonymous_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written\n", name.data());
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_print(spec, f);
  if (!OutFile_close_checked(f)) {
    unlink(name.data());
    StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written\n", name.data());
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_ptr copy = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkParser_ReadJOVFromFile(env, name.data(), false) != 0) return;
    std::unordered_map<node_ptr, node_ptr> done;
    node_ptr tree = anonymize_tree(env, anonymizer, zelk_parsed, done);
    copy = ZelkCompile_compile(ZelkSpec_create(env), tree);
  });
  unlink(name.data());
  if (!ok || copy == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the specification could not be anonymized\n");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_normalize(copy);
  return copy;
}
