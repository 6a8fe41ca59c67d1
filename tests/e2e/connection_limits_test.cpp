// kestrelle-serve against clients that misbehave at the HTTP level: slow
// request heads, endless headers, oversized heads, pipelined requests and
// idle connections. Raw sockets on loopback; every wait of the test is
// bounded by a timeout of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serve_support.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// One client connection with a raw socket.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // False once the service has closed or reset the connection.
  bool send_text(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Everything received until the service closes the connection, or what
  // came before `timeout` ran out (then `closed` stays false).
  std::string read_until_closed(std::chrono::milliseconds timeout, bool* closed = nullptr) {
    std::string out;
    const auto end = Clock::now() + timeout;
    if (closed) *closed = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }

  // Whether the service has sent something (or closed the connection).
  bool readable() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

class ConnectionLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new TempWorld();
    serve_ = start_serving(*world_, {}, port_).release();
  }
  static void TearDownTestSuite() {
    delete serve_;
    delete world_;
  }
  void SetUp() override { ASSERT_TRUE(serve_ && serve_->running()); }
  void TearDown() override { expect_serving(); }

  std::string host_line() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  // One GET /api/config on a fresh connection; its reply within `timeout`.
  std::string get_config(std::chrono::milliseconds timeout) {
    RawClient c(port_);
    if (!c.connected()) return "";
    c.send_text("GET /api/config HTTP/1.1\r\n" + host_line() + "Connection: close\r\n\r\n");
    return c.read_until_closed(timeout);
  }

  void expect_serving() {
    EXPECT_EQ(get_config(std::chrono::seconds(30)).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  }

  static TempWorld* world_;
  static ServeProcess* serve_;
  static int port_;
};

TempWorld* ConnectionLimits::world_ = nullptr;
ServeProcess* ConnectionLimits::serve_ = nullptr;
int ConnectionLimits::port_ = 0;

TEST_F(ConnectionLimits, HeadsOverALimitAreRefusedAndClosed) {
  const std::string host = host_line();
  std::string many_headers;
  for (int i = 0; i < 150; ++i) many_headers += "X-N" + std::to_string(i) + ": 1\r\n";
  std::string large_head;
  for (int i = 0; i < 20; ++i)
    large_head += "X-L" + std::to_string(i) + ": " + std::string(4000, 'a') + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    const char* status_line;
  } cases[] = {
      {"150 header lines", "GET /api/config HTTP/1.1\r\n" + host + many_headers + "\r\n",
       "HTTP/1.1 431 "},
      {"one 9000-byte line",
       "GET /api/config HTTP/1.1\r\n" + host + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 "},
      {"80 KiB in 20 lines", "GET /api/config HTTP/1.1\r\n" + host + large_head + "\r\n",
       "HTTP/1.1 431 "},
      {"a 9000-byte target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 414 "},
      {"request line ending in a lone LF", "GET /api/config HTTP/1.1\n" + host + "\r\n",
       "HTTP/1.1 400 "},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send_text(c.request);
    bool closed = false;
    const std::string reply = client.read_until_closed(std::chrono::seconds(20), &closed);
    EXPECT_EQ(reply.rfind(c.status_line, 0), 0u) << c.what << ": " << reply.substr(0, 60);
    EXPECT_TRUE(closed) << c.what;
  }
}

TEST_F(ConnectionLimits, EndlessHeadersEndInA431) {
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  client.send_text("GET /api/config HTTP/1.1\r\n" + host_line());
  const std::string block = [] {
    std::string b;
    for (int i = 0; i < 64; ++i) b += "X-Flood: " + std::string(100, 'a') + "\r\n";
    return b;
  }();
  // Header lines until the service answers; 64 MiB is far more than the
  // socket buffers hold, so a service that never answers fails here.
  size_t sent = 0;
  while (sent < 64u * 1024 * 1024 && !client.readable() && client.send_text(block))
    sent += block.size();
  EXPECT_LT(sent, 64u * 1024 * 1024) << "the service kept reading header lines";
  bool closed = false;
  const std::string reply = client.read_until_closed(std::chrono::seconds(20), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reply.rfind("HTTP/1.1 431 ", 0), 0u) << reply.substr(0, 60);
}

TEST_F(ConnectionLimits, OthersAreAnsweredWhileSlowClientsTrickleHeaders) {
  constexpr int kSlowClients = 40;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send_text("GET /api/config HTTP/1.1\r\n" + host_line());
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int n = 0; !stop; ++n) {
      for (auto& c : slow) c->send_text("X-Slow-" + std::to_string(n) + ": 1\r\n");
      for (int i = 0; i < 10 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // While all forty are held, another client is answered: its wait is
  // bounded well below the time the slow clients stay.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 3; ++i) {
    const std::string reply = get_config(std::chrono::seconds(3));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << "attempt " << i << ": " << reply;
  }
  // The heads never end: the service gives up on each with a 408.
  size_t timed_out = 0;
  for (auto& c : slow) {
    bool closed = false;
    const std::string reply = c->read_until_closed(std::chrono::seconds(30), &closed);
    EXPECT_TRUE(closed);
    if (reply.rfind("HTTP/1.1 408 ", 0) == 0) ++timed_out;
  }
  stop = true;
  trickle.join();
  EXPECT_EQ(timed_out, static_cast<size_t>(kSlowClients));
}

TEST_F(ConnectionLimits, PipelinedRequestsAreAnsweredInOrder) {
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  const std::string host = host_line();
  client.send_text("GET /__first HTTP/1.1\r\n" + host + "\r\n" + "POST /api/config HTTP/1.1\r\n" +
                   host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}" +
                   "GET /api/config HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  bool closed = false;
  const std::string replies = client.read_until_closed(std::chrono::seconds(4), &closed);
  EXPECT_TRUE(closed) << "the connection stalled after: " << replies.substr(0, 200);
  const size_t first = replies.find("HTTP/1.1 404 ");
  const size_t second = replies.find("HTTP/1.1 200 OK", first);
  const size_t third = replies.find("HTTP/1.1 200 OK", second + 1);
  EXPECT_EQ(first, 0u);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_NE(replies.find("\"app_title\"", third), std::string::npos);
  EXPECT_EQ(count_of(replies, "HTTP/1.1 "), 3u);
}

TEST_F(ConnectionLimits, RefusedRequestClosesItsConnectionUnreadBodyAndAll) {
  // A cross-origin POST is refused before its body is read; the body, which
  // here holds a whole request, must not be taken for the next request.
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  const std::string inner =
      "POST /api/reset-glyph-transforms HTTP/1.1\r\n" + host_line() + "Content-Length: 0\r\n\r\n";
  client.send_text("POST /api/config HTTP/1.1\r\n" + host_line() +
                   "Origin: http://evil.example\r\nContent-Type: text/plain\r\n" +
                   "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner);
  bool closed = false;
  const std::string replies = client.read_until_closed(std::chrono::seconds(20), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(replies.rfind("HTTP/1.1 403 ", 0), 0u);
  EXPECT_EQ(count_of(replies, "HTTP/1.1 "), 1u) << replies;
}

TEST_F(ConnectionLimits, IdleConnectionsAreClosed) {
  // One that never sends, and one that is kept alive after a request.
  RawClient silent(port_);
  RawClient kept(port_);
  ASSERT_TRUE(silent.connected() && kept.connected());
  kept.send_text("GET /__ready HTTP/1.1\r\n" + host_line() + "\r\n");
  bool closed = false;
  silent.read_until_closed(std::chrono::seconds(30), &closed);
  EXPECT_TRUE(closed);
  const std::string reply = kept.read_until_closed(std::chrono::seconds(30), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u);
}

}  // namespace
