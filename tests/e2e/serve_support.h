// What the end-to-end tests of kestrelle-serve share: a temporary world
// (home, data folder, resource folder) and one server process in it.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the machine is shared and may be slow.
constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A port that was free on 127.0.0.1 a moment ago.
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// A temporary home, data folder and resource folder (a copy of the shipped
// config.json and index.html), removed at the end.
struct TempWorld {
  TempWorld() {
    char tmpl[] = "/tmp/kestrelle-e2e-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "home");
    fs::create_directories(root / "data");
    fs::create_directories(root / "resources");
    restore_resources();
  }
  ~TempWorld() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  TempWorld(const TempWorld&) = delete;
  TempWorld& operator=(const TempWorld&) = delete;

  void restore_resources() const {
    const fs::path src = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "resources";
    for (const char* name : {"config.json", "index.html"})
      fs::copy_file(src / name, root / "resources" / name, fs::copy_options::overwrite_existing);
  }
  fs::path support_dir() const { return root / "data" / "Kestrelle Font Converter"; }
  fs::path user_config() const { return support_dir() / "config.json"; }
  fs::path resource_config() const { return root / "resources" / "config.json"; }
  fs::path root;
};

// How to start one server: PORT (nullopt leaves it unset), more environment
// variables, and the working folder (the test's own when empty).
struct ServeOptions {
  std::optional<std::string> port_env;
  std::vector<std::pair<std::string, std::string>> env;
  fs::path cwd;
};

// One kestrelle-serve process; killed (and reaped) when the object goes away,
// and by the kernel when the test process dies first.
class ServeProcess {
 public:
  ServeProcess(const TempWorld& world, std::optional<std::string> port_env)
      : ServeProcess(world, ServeOptions{std::move(port_env), {}, {}}) {}

  ServeProcess(const TempWorld& world, const ServeOptions& options) {
    static int n = 0;
    ++n;
    out_ = world.root / ("serve-" + std::to_string(n) + ".stdout");
    err_ = world.root / ("serve-" + std::to_string(n) + ".stderr");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      setenv("HOME", (world.root / "home").c_str(), 1);
      setenv("XDG_DATA_HOME", (world.root / "data").c_str(), 1);
      setenv("KESTRELLE_RESOURCE_DIR", (world.root / "resources").c_str(), 1);
      if (options.port_env)
        setenv("PORT", options.port_env->c_str(), 1);
      else
        unsetenv("PORT");
      for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
      if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
      freopen("/dev/null", "r", stdin);
      freopen(out_.c_str(), "w", stdout);
      freopen(err_.c_str(), "w", stderr);
      execl(KESTRELLE_SERVE_PATH, KESTRELLE_SERVE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ServeProcess() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
      return false;
    }
    return true;
  }

  // The wait status once the process has ended, or nullopt after the timeout.
  std::optional<int> wait_exit(std::chrono::seconds timeout = kExitTimeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }

  // Waits until the server answers (a 404 from a path that touches no
  // settings). False when the process ended or the time ran out.
  bool wait_ready(int port) {
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < end && running()) {
      httplib::Client cli("127.0.0.1", port);
      cli.set_connection_timeout(2, 0);
      if (auto res = cli.Get("/__ready")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Waits until standard output holds at least `n` lines.
  bool wait_stdout_lines(size_t n) {
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < end) {
      if (lines_of(stdout_text()).size() >= n) return true;
      if (!running() && lines_of(stdout_text()).size() < n) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  void send_signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  std::string stdout_text() const { return read_file(out_); }
  std::string stderr_text() const { return read_file(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// A server on a free port in `world`, ready to answer: one more try on
// another port when the first was taken in between. Null when neither
// answered.
inline std::unique_ptr<ServeProcess> start_serving(const TempWorld& world, ServeOptions options,
                                                   int& port) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    port = free_port();
    options.port_env = std::to_string(port);
    auto serve = std::make_unique<ServeProcess>(world, options);
    if (serve->wait_ready(port)) return serve;
  }
  return nullptr;
}

}  // namespace e2e
