// The interactive prompt on a real terminal: the line editor shows the
// prompt, completes command names, and the history records the lines.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "test_limits.h"
#include "zelk/shell/zelkMain.h"

namespace {

// Reads from fd until `needle` shows up in the accumulated text or the
// deadline passes.
bool read_until(int fd, std::string* text, const std::string& needle, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (text->find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return text->find(needle) != std::string::npos;
    text->append(buf, n);
  }
  return true;
}

TEST(Interactive, PromptCompletionAndHistoryOnATerminal) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char* argv[] = {const_cast<char*>("zelk"), const_cast<char*>("-quiet"),
                    const_cast<char*>("-s"), nullptr};
    _exit(zelk_main(3, argv) & 0xff);
  }
  std::string text;
  EXPECT_TRUE(read_until(master, &text, "zelk > ", zelk_test::scaled_limit(30000))) << text;
  ASSERT_EQ(write(master, "echo hi\r", 8), 8);
  EXPECT_TRUE(read_until(master, &text, "hi \r\n", zelk_test::scaled_limit(30000))) << text;
  // Tab completes "hist" to the only command that begins with it.
  ASSERT_EQ(write(master, "hist\t\r", 6), 6);
  EXPECT_TRUE(read_until(master, &text, "2\thistory", zelk_test::scaled_limit(30000))) << text;
  EXPECT_NE(text.find("1\techo hi"), std::string::npos) << text;
  ASSERT_EQ(write(master, "quit\r", 5), 5);
  int status = 0;
  pid_t done = 0;
  // Up to 30 s: a loaded machine can be slow to let the child finish.
  for (int i = 0; i < 3000 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) done = 0;
    read_until(master, &text, "\x01", 10);  // keep the terminal drained
    // Once the child has closed its side the read returns at once: wait
    // here instead, or the loop ends before the child has exited.
    if (done == 0) usleep(10000);
  }
  close(master);
  ASSERT_EQ(done, pid) << text;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
