/*
 * Registers the DTD directory in the environment for the fixture's lifetime, and turns SMV text
 * into a hierarchy by way of a temporary file and the parser's global tree.
 */
#include "fe_fixture.h"

#include <cstdlib>

#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"

FeFixture::FeFixture()
{
  // The environment keeps only the raw character pointer, so the string is static to outlive the
  // constructor.
  static std::string dir = source_path("rilm/share");
  TarvoEnv_set_value(env, "fe_check_dtd_file_path", (void*)dir.c_str());
}

FeFixture::~FeFixture() { TarvoEnv_remove_value(env, "fe_check_dtd_file_path"); }

HrcNode_ptr FeFixture::read_hrc(const std::string& smv)
{
  const std::string path = tmp.write("nominal.smv", smv);
  if (Parser_ReadSMVFromFile(env, path.c_str()) != 0) return nullptr;
  HrcNode_ptr hrc = nullptr;
  node_ptr tree = parsed_tree;
  // An error raised while compiling ends here, leaving hrc null for the caller.
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    hrc = Compile_hrc_from_parse_tree(env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), sym_intern(env, "main"),
                                      tree);
  });
  return hrc;
}

std::string FeFixture::print(node* n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}
