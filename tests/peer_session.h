// One z3 process per test process for the tests that ask z3 many small
// questions: each script is written to a `z3 -in` kept alive, followed by
// (reset) and an echoed end marker, and its answer is what z3 prints before
// the marker. Starting z3 costs far more than most of these questions.
//
// The answer is the one `z3 -T:N FILE 2>&1` gives on the same script:
// (reset) drops the declarations, assertions, frames and logic; a script
// that sets an option (z3 keeps option values across a reset) or leaves a
// parenthesis open is run by a fresh process as before; the line numbers of
// error messages are counted from the script's start; the hard limit N is
// kept here: at N seconds the peer is stopped and "timeout" printed, as z3
// does, and the next script starts a new peer. A peer that stopped is
// started again for the next script.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace zelk_test {

// Whether SCRIPT may go to a session: every parenthesis outside strings,
// quoted symbols and comments closed, none closing more than was opened,
// and no option set.
inline bool session_script(const std::string& s)
{
  int depth = 0;
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '"') {
      for (++i; i < n; ++i) {
        if (s[i] != '"') continue;
        if (i + 1 < n && s[i + 1] == '"') { ++i; continue; }
        break;
      }
      if (i >= n) return false;
    } else if (c == '|') {
      const size_t j = s.find('|', i + 1);
      if (j == std::string::npos) return false;
      i = j;
    } else if (c == ';') {
      const size_t j = s.find('\n', i);
      if (j == std::string::npos) break;
      i = j;
    } else if (c == '(') {
      size_t k = i + 1;
      while (k < n && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
      if (s.compare(k, 10, "set-option") == 0) return false;
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

// The output of a fresh `z3 -T:HARD FILE 2>&1` on SCRIPT (no -T when HARD is
// 0).
inline std::string z3_fresh_output(const std::string& script, int hard)
{
  char tmpl[] = "/tmp/zelk_peer_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  fputs(script.c_str(), f);
  fclose(f);
  const std::string cmd = "z3 " + (hard > 0 ? "-T:" + std::to_string(hard) + " " : std::string()) + tmpl + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
  }
  unlink(tmpl);
  return out;
}

class Z3Session {
 public:
  ~Z3Session() { stop(); }

  // What `z3 -T:HARD FILE 2>&1` prints on SCRIPT (no limit when HARD is 0).
  std::string output(const std::string& script, int hard)
  {
    std::lock_guard<std::mutex> hold(lock_);
    const char* sessions = std::getenv("ZELK_ORACLE_SESSIONS");
    if (!session_script(script) || (sessions != nullptr && std::strcmp(sessions, "0") == 0)) {
      return z3_fresh_output(script, hard);
    }
    if (pid_ > 0 && owner_ != getpid()) forget();  // a forked child: the peer is its parent's
    if (pid_ <= 0 && !start()) return z3_fresh_output(script, hard);
    const long first = lines_;
    std::string payload = script;
    if (payload.empty() || payload.back() != '\n') payload += '\n';
    payload += "(reset)\n(echo \"" + std::string(kEnd) + "\")\n";
    std::string out;
    const Outcome how = exchange(payload, hard, out);
    if (how == Outcome::late) {
      stop();
      return renumber(out, first) + "timeout\n";
    }
    if (how == Outcome::eof) stop();
    return renumber(out, first);
  }

 private:
  static constexpr const char* kEnd = "zelk-oracle-session-end";
  enum class Outcome { done, eof, late };

  bool start()
  {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    // The peer frees and takes back its memory at every reset: a heap kept
    // at its size spares the page faults (no answer depends on it).
    std::vector<std::string> env = {"MALLOC_TRIM_THRESHOLD_=67108864", "MALLOC_TOP_PAD_=16777216",
                                    "MALLOC_MMAP_THRESHOLD_=33554432"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "MALLOC_", 7) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    char arg0[] = "z3", arg1[] = "-in";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "z3", &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]);
      close(out[0]);
      return false;
    }
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    owner_ = getpid();
    to_ = in[1];
    from_ = out[0];
    lines_ = 0;
    return true;
  }

  void stop()
  {
    if (pid_ <= 0) return;
    if (owner_ == getpid()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    forget();
  }

  void forget()
  {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    to_ = from_ = -1;
    pid_ = -1;
  }

  // Writes PAYLOAD and reads up to the end marker (OUT: what came before it),
  // to the end of the output when the peer stopped, or to the HARD limit
  // (none when it is 0).
  Outcome exchange(const std::string& payload, int hard, std::string& out)
  {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(hard);
    for (char c : payload) lines_ += c == '\n';
    const std::string marker = "\n" + std::string(kEnd) + "\n";
    std::string got = "\n";
    size_t sent = 0;
    // A peer that stops while it is written to must not stop the test.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    Outcome how = Outcome::late;
    for (;;) {
      long left = -1;
      if (hard > 0) {
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
      }
      pollfd fds[2] = {{from_, POLLIN, 0}, {to_, POLLOUT, 0}};
      const int nfds = sent < payload.size() ? 2 : 1;
      if (poll(fds, nfds, static_cast<int>(left)) < 0) continue;
      if (nfds == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        const ssize_t w = write(to_, payload.data() + sent, payload.size() - sent);
        if (w > 0) {
          sent += static_cast<size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
          sent = payload.size();
        }
      }
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[65536];
        const ssize_t r = read(from_, buf, sizeof buf);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
          how = Outcome::eof;
          break;
        }
        if (r > 0) got.append(buf, static_cast<size_t>(r));
        const size_t at = got.find(marker);
        if (at != std::string::npos) {
          got.resize(at + 1);
          how = Outcome::done;
          break;
        }
      }
    }
    timespec zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    out = got.substr(1);
    return how;
  }

  // OUT with the positions of error messages counted from the script's
  // start, line FIRST + 1 of the session (a fresh z3 counts the columns of
  // its first input line from 1, of the others from 0).
  static std::string renumber(const std::string& out, long first)
  {
    static const std::string head = "(error \"line ";
    if (first == 0 || out.find(head) == std::string::npos) return out;
    std::string r;
    size_t pos = 0;
    for (size_t at; (at = out.find(head, pos)) != std::string::npos;) {
      r.append(out, pos, at + head.size() - pos);
      char* end = nullptr;
      const long line = std::strtol(out.c_str() + at + head.size(), &end, 10) - first;
      pos = static_cast<size_t>(end - out.c_str());
      r += std::to_string(line);
      static const std::string col = " column ";
      if (line == 1 && out.compare(pos, col.size(), col) == 0) {
        const long c = std::strtol(out.c_str() + pos + col.size(), &end, 10);
        r += col + std::to_string(c + 1);
        pos = static_cast<size_t>(end - out.c_str());
      }
    }
    r.append(out, pos, std::string::npos);
    return r;
  }

  std::mutex lock_;
  pid_t pid_ = -1;
  pid_t owner_ = -1;
  int to_ = -1;
  int from_ = -1;
  long lines_ = 0;
};

// What `z3 -T:HARD FILE 2>&1` prints on SCRIPT (no limit when HARD is 0),
// from the test process's z3 session.
inline std::string z3_output(const std::string& script, int hard)
{
  static Z3Session session;
  return session.output(script, hard);
}

// The same for the script in the file PATH ("" when it cannot be read).
inline std::string z3_file_output(const std::string& path, int hard)
{
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return "";
  std::string script;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) script.append(buf, got);
  std::fclose(f);
  return z3_output(script, hard);
}

}  // namespace zelk_test
