// The zelk identity: banner, rc file name and library directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/core/cinit/cinit.h"
#include "zelk/shell/zelkMain.h"

namespace {

std::string banner() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  zelk_main_banner_print(f);
  fclose(f);
  std::string s(text);
  free(text);
  return s;
}

TEST(ZelkIdentity, BannerRcFileAndLibrary) {
  zelk_main_set_identity();
  EXPECT_STREQ(TarvoCore_get_tool_rc_file_name(), ".zelkrc");
  EXPECT_STREQ(TarvoCore_get_prompt_string(), "zelk > ");

  const std::string b = banner();
  const std::string first = std::string("*** This is zelk ") + TarvoCore_get_tool_version() +
                            " (compiled on " + TarvoCore_get_build_date() + ")\n";
  EXPECT_EQ(b.rfind(first, 0), 0u) << b;
  EXPECT_NE(b.find(std::string("*** For more information on zelk see <") +
                   TarvoCore_get_website() + ">\n"),
            std::string::npos);
  EXPECT_NE(b.find(std::string("*** For bug reports, or any comment, please send an email to <") +
                   TarvoCore_get_email() + ">.\n"),
            std::string::npos);
  // The library, decision-diagram and SAT-solver paragraphs follow in order.
  const size_t library = b.find("*** This version of zelk is linked to Tarvo ");
  const size_t ddk = b.find("*** This version of zelk is linked to the Ddk decision-diagram");
  const size_t zsat = b.find("*** This version of zelk is linked to the Zsat SAT solver. \n");
  ASSERT_NE(library, std::string::npos);
  EXPECT_LT(library, ddk);
  EXPECT_LT(ddk, zsat);
  EXPECT_EQ(b.find("Enabled addons"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 2), "\n\n");

  // The variable is the test environment's: it is put back afterwards, and
  // the tool's identity stays set, for the tests that run after this one in
  // the same process.
  const char* given = getenv("ZELK_LIBRARY_PATH");
  const std::string saved = given != nullptr ? given : "";
  unsetenv("ZELK_LIBRARY_PATH");
  char* lib = CInit_TarvoObtainLibrary();
  EXPECT_STREQ(lib, "/usr/share/tarvo");
  free(lib);
  setenv("ZELK_LIBRARY_PATH", "/opt/zelk/lib", 1);
  lib = CInit_TarvoObtainLibrary();
  EXPECT_STREQ(lib, "/opt/zelk/lib");
  free(lib);
  if (given != nullptr) {
    setenv("ZELK_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    unsetenv("ZELK_LIBRARY_PATH");
  }
}

}  // namespace
