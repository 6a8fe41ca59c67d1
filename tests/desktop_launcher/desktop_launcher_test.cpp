#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_launcher/dev_mode.h"
#include "desktop_launcher/free_port.h"
#include "desktop_launcher/server_thread.h"
#include "desktop_launcher/stop_routine.h"

namespace desktop_launcher {
namespace {

using namespace std::chrono_literals;

// ---- development mode ---------------------------------------------------

struct DevModeCase {
  bool dev_switch;
  std::optional<std::string_view> qv_font_dev;
  bool expected;
};

TEST(DevMode, SwitchAndVariableTable) {
  const DevModeCase cases[] = {
      {false, "YES", true},    {false, "True", true},   {false, "true", true},
      {false, "1", true},      {false, "yes", true},    {false, "on", false},
      {false, "2", false},     {false, "false", false}, {false, "yes ", false},
      {false, " 1", false},    {false, "", false},      {false, std::nullopt, false},
      {false, "yes\n", false}, {false, "tru", false},   {true, std::nullopt, true},
      {true, "false", true},   {true, "", true},        {true, "no", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "--dev=" << c.dev_switch << " QV_FONT_DEV="
                 << (c.qv_font_dev ? "\"" + std::string(*c.qv_font_dev) + "\"" : "(absent)"));
    EXPECT_EQ(decide_dev_mode(c.dev_switch, c.qv_font_dev), c.expected);
  }
}

TEST(DevMode, ReadsTheEnvironment) {
  setenv("QV_FONT_DEV", "Yes", 1);
  EXPECT_TRUE(decide_dev_mode_from_env(false));
  setenv("QV_FONT_DEV", "on", 1);
  EXPECT_FALSE(decide_dev_mode_from_env(false));
  EXPECT_TRUE(decide_dev_mode_from_env(true));
  unsetenv("QV_FONT_DEV");
  EXPECT_FALSE(decide_dev_mode_from_env(false));
}

// ---- free port ------------------------------------------------------------

size_t open_descriptor_count() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A plain listening socket on 127.0.0.1:port, without SO_REUSEPORT.
class PortHolder {
 public:
  explicit PortHolder(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // As servers do; a listening socket still keeps every other one out.
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot hold the port");
    }
  }
  ~PortHolder() { ::close(fd_); }

 private:
  int fd_;
};

TEST(FindFreePort, GivesABindablePortAndClosesItsSocket) {
  const size_t before = open_descriptor_count();
  const int port = find_free_port();
  EXPECT_EQ(open_descriptor_count(), before);
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
  // Released: the port can be bound right away.
  EXPECT_NO_THROW(PortHolder{port});
}

TEST(FindFreePort, ThrowsWhenNoSocketCanBeMade) {
  // With no descriptor left the socket cannot even be created: the probe
  // throws instead of returning a port.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  EXPECT_THROW(find_free_port(), std::system_error);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// ---- server thread ------------------------------------------------------

std::unique_ptr<httplib::Server> hello_server() {
  auto server = std::make_unique<httplib::Server>();
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  return server;
}

bool answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(5, 0);
  auto result = client.Get("/");
  return result && result->status == 200 && result->body == "hello";
}

TEST(ServerThread, ServesAfterStartAndStopsOnShutdown) {
  const int port = find_free_port();
  ServerThread server("127.0.0.1", port, hello_server());
  EXPECT_EQ(server.host, "127.0.0.1");
  EXPECT_EQ(server.port, port);
  server.start();
  EXPECT_TRUE(answers(port));
  server.shutdown();
  EXPECT_FALSE(answers(port));
  server.shutdown();  // a second call returns at once
  // The port is free again.
  EXPECT_NO_THROW(PortHolder{port});
}

TEST(ServerThread, ShutdownReturnsOnlyAfterServingHasEnded) {
  const int port = find_free_port();
  auto owned = hello_server();
  httplib::Server* raw = owned.get();
  ServerThread server("127.0.0.1", port, std::move(owned));
  std::thread serving([&] { server.run(); });  // run() as another thread's body
  EXPECT_TRUE(answers(port));
  // Keep a connection open, as a web view does between requests.
  httplib::Client keep_alive("127.0.0.1", port);
  keep_alive.set_keep_alive(true);
  ASSERT_TRUE(keep_alive.Get("/"));
  server.shutdown();
  EXPECT_FALSE(raw->is_running());
  serving.join();
}

TEST(ServerThread, ShutdownRightAfterStartStopsTheServer) {
  // No wait between start and shutdown: the serving loop may not have begun.
  for (int i = 0; i < 20; ++i) {
    const int port = find_free_port();
    ServerThread server("127.0.0.1", port, hello_server());
    server.start();
    server.shutdown();
    EXPECT_FALSE(answers(port));
  }
}

TEST(ServerThread, NeverStartedServerReleasesItsPort) {
  const int port = find_free_port();
  {
    ServerThread server("127.0.0.1", port, hello_server());
    server.shutdown();
  }
  EXPECT_NO_THROW(PortHolder{port});
}

TEST(ServerThread, TakenPortFailsInTheConstructorWithTheBindError) {
  const int port = find_free_port();
  PortHolder holder(port);
  try {
    ServerThread server("127.0.0.1", port, hello_server());
    FAIL() << "the constructor bound a taken port";
  } catch (const BindError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
    EXPECT_NE(message.find("Address already in use"), std::string::npos) << message;
  }
}

TEST(ServerThread, PortHeldByAnotherServerIsNotShared) {
  // cpp-httplib's own default would let a second server share the port.
  const int port = find_free_port();
  ServerThread first("127.0.0.1", port, hello_server());
  first.start();
  EXPECT_THROW(ServerThread("127.0.0.1", port, hello_server()), BindError);
  EXPECT_TRUE(answers(port));
}

TEST(ServerThread, BoundedShutdownDoesNotWaitForARequestThatRunsOn) {
  // A request that cannot be interrupted (as a sheet being parsed): it runs
  // until the test lets it go.
  const int port = find_free_port();
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  auto owned = std::make_unique<httplib::Server>();
  owned->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    res.set_content("late", "text/plain");
  });
  ServerThread server("127.0.0.1", port, std::move(owned));
  server.start();
  std::thread client([port] {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    c.Get("/slow");
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return entered; });
  }
  EXPECT_FALSE(server.shutdown_within(200ms));
  EXPECT_FALSE(answers(port));                  // no longer accepting
  EXPECT_FALSE(server.shutdown_within(200ms));  // nor on a second call
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  server.shutdown();
  EXPECT_TRUE(server.shutdown_within(0ms));
  client.join();
}

// ---- stop routine -------------------------------------------------------

TEST(StopRoutine, ConcurrentCallersShutDownOnce) {
  std::atomic<int> shutdowns{0};
  StopRoutine stop([&] { ++shutdowns; }, 20ms);
  EXPECT_FALSE(stop.stopped());
  std::vector<std::thread> callers;
  std::atomic<bool> go{false};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      stop.stop_server();
    });
  }
  go = true;
  for (auto& caller : callers) caller.join();
  stop.stop_server();  // the call after the event loop
  EXPECT_EQ(shutdowns, 1);
  EXPECT_TRUE(stop.stopped());
}

TEST(StopRoutine, PausesAfterTheShutdown) {
  std::chrono::steady_clock::time_point shutdown_done;
  StopRoutine stop([&] { shutdown_done = std::chrono::steady_clock::now(); });
  stop.stop_server();
  EXPECT_GE(std::chrono::steady_clock::now() - shutdown_done, 150ms);
}

TEST(StopRoutine, FailedShutdownPassesOnAfterThePauseAndIsNotRetried) {
  int attempts = 0;
  std::chrono::steady_clock::time_point failed_at;
  StopRoutine stop([&] {
    ++attempts;
    failed_at = std::chrono::steady_clock::now();
    throw std::runtime_error("shutdown failed");
  });
  EXPECT_THROW(stop.stop_server(), std::runtime_error);
  EXPECT_GE(std::chrono::steady_clock::now() - failed_at, 150ms);
  EXPECT_NO_THROW(stop.stop_server());
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace desktop_launcher
