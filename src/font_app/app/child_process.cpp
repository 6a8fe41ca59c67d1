#include "font_app/app/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <cstring>

#include "font_app/app/error_kind.h"
#include "util/number_format.h"

extern char** environ;

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0)
      throw KindedError("ChildStartError",
                        fmt::format("cannot create a pipe: {}", std::strerror(errno)));
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Reads what is there without blocking. Returns false at end of file.
bool drain(int fd, std::string& into) {
  char buf[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      const size_t room = kMaxChildOutput - std::min(kMaxChildOutput, into.size());
      into.append(buf, std::min(room, static_cast<size_t>(n)));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

int wait_status_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);  // its whole process group, helpers included
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string seconds_text(std::chrono::milliseconds ms) {
  const double s = static_cast<double>(ms.count()) / 1000.0;
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000);
  return util::format_shortest(s);
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const std::function<bool()>& interrupted) {
  if (argv.empty()) throw KindedError("ChildStartError", "no program to run");
  Pipe out_pipe, err_pipe;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end(), STDERR_FILENO);

  // The service may block or ignore signals (SIGINT, SIGTERM, SIGPIPE); the
  // child starts with the defaults, in a process group of its own.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    throw KindedError("ChildStartError",
                      fmt::format("cannot start {}: {}", argv[0], std::strerror(rc)));

  out_pipe.close_write();
  err_pipe.close_write();
  for (int fd : {out_pipe.read_end(), err_pipe.read_end()})
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  ChildResult result;
  bool out_open = true, err_open = true;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // What the child wrote before it ended is in the pipes; helpers it
      // left behind are not waited for.
      if (out_open) drain(out_pipe.read_end(), result.out);
      if (err_open) drain(err_pipe.read_end(), result.err);
      result.exit_status = wait_status_code(status);
      return result;
    }
    if (done < 0 && errno != EINTR) {
      throw KindedError("ChildStartError",
                        fmt::format("cannot wait for {}: {}", argv[0], std::strerror(errno)));
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      kill_and_reap(pid);
      throw KindedError("TimeoutExpired", fmt::format("{} did not finish within {} seconds",
                                                      argv[0], seconds_text(limit)));
    }
    if (interrupted && interrupted()) {
      kill_and_reap(pid);
      throw KindedError("Interrupted",
                        fmt::format("{} was stopped: the service is stopping", argv[0]));
    }

    pollfd fds[2];
    nfds_t n = 0;
    if (out_open) fds[n++] = {out_pipe.read_end(), POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe.read_end(), POLLIN, 0};
    const auto slice = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(100));
    const int wait_ms = std::max<int>(
        1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    if (::poll(n ? fds : nullptr, n, wait_ms) > 0) {
      for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const bool is_out = fds[i].fd == out_pipe.read_end();
        const bool open = drain(fds[i].fd, is_out ? result.out : result.err);
        if (!open) (is_out ? out_open : err_open) = false;
      }
    }
  }
}

}  // namespace app
