// Every test process gets a temporary directory of its own: before any test
// runs, TEST_TMPDIR (which testing::TempDir() returns) names a fresh
// directory under the system's temporary directory, removed with all it
// holds when the process ends. CTest runs each test in its own process and
// many at once, and several suites may run at once on one machine: a fixed
// name under TempDir() would otherwise be shared by all of them.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

pid_t g_owner = 0;
std::string g_dir;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

void remove_dir() {
  // Forked children that exit normally run this too: only the creator removes.
  if (getpid() != g_owner || g_dir.empty()) return;
  nftw(g_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

struct ProcessTempDir {
  ProcessTempDir() {
    // Inside a TEST_TMPDIR or TMPDIR the caller gives, else in /tmp.
    const char* base = std::getenv("TEST_TMPDIR");
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string templ = std::string(base) + "/zelk_test_XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return;  // TempDir() keeps its default
    g_dir = templ;
    g_owner = getpid();
    setenv("TEST_TMPDIR", (g_dir + "/").c_str(), 1);
    std::atexit(remove_dir);
  }
};

const ProcessTempDir g_process_temp_dir;

// The tool's library folder (fe.dtd among its files) is the build's copy,
// unless the caller names one.
struct BuildLibraryDir {
  BuildLibraryDir() { setenv("ZELK_LIBRARY_PATH", ZELK_BINARY_DIR "/share/zelk", 0); }
};

const BuildLibraryDir g_build_library_dir;

}  // namespace
