#include "font_app/app/bounded_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices of this length so that a stopping server is noticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// Bytes asked of the socket at a time while a head is read.
constexpr std::size_t kReadChunk = 4096;
// After the last reply, what the client still sends is read and dropped for
// up to this long (and this much), so that closing does not reset the
// connection before the client has read the reply.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
constexpr std::size_t kLingerBytes = 1024 * 1024;
// The head of a reply is looked at for "Connection: close" up to this size.
constexpr std::size_t kMaxReplyHeadBytes = 64 * 1024;

// Set on the accepting thread while it runs a connection that is over the
// limit: that connection is only told 503 and closed.
thread_local bool t_over_limit = false;

enum class Wait { kReady, kTimedOut, kStopping, kFailed };

// Waits until `fd` has one of `events`, `until` passes, or `stopping()`.
Wait wait_for(int fd, short events, Clock::time_point until,
              const std::function<bool()>& stopping) {
  for (;;) {
    if (stopping && stopping()) return Wait::kStopping;
    const auto now = Clock::now();
    if (now >= until) return Wait::kTimedOut;
    const auto slice = std::min<Clock::duration>(until - now, kWaitSlice);
    pollfd p{fd, events, 0};
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
    const int n = ::poll(&p, 1, ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::kFailed;
    }
    if (n > 0) return Wait::kReady;  // an error or hang-up shows in the next recv or send
  }
}

// Receives what `fd` holds, waiting for it as wait_for does: the count of
// bytes (0 when the peer has closed), or -1 on an error, a timeout or a stop.
// Interrupted and would-block receives are tried again.
ssize_t receive_within(int fd, char* buf, size_t size, Clock::time_point until,
                       const std::function<bool()>& stopping) {
  for (;;) {
    if (wait_for(fd, POLLIN, until, stopping) != Wait::kReady) return -1;
    const ssize_t n = ::recv(fd, buf, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether a reply head (status line and header lines) says "Connection: close".
bool reply_head_says_close(std::string_view head) {
  std::size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line =
        head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && lower_ascii(line.substr(0, colon)) == "connection" &&
        lower_ascii(line.substr(colon + 1)).find("close") != std::string::npos)
      return true;
    pos = end;
  }
  return false;
}

bool ip_and_port(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  ip = host;
  port = std::atoi(serv);
  return true;
}

// One accepted connection as the library's Stream: reads come from the bytes
// already received first (the buffered head and whatever the client sent
// after it), then from the socket; every wait is bounded.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const ConnectionLimits& limits, std::function<bool()> stopping)
      : fd_(fd), limits_(limits), stopping_(std::move(stopping)) {}

  enum class Head {
    kReady,
    kIdle,
    kClosed,
    kTimedOut,
    kBadRequestLine,
    kRequestLineTooLong,
    kTooLarge,
    kStopping
  };

  // Reads the next request head whole into the buffer, within the limits.
  Head read_head() {
    in_.erase(0, in_pos_);
    in_pos_ = 0;
    if (in_.capacity() > 2 * kReadChunk && in_.size() < kReadChunk) in_.shrink_to_fit();

    if (in_.empty()) {
      switch (wait_for(fd_, POLLIN, Clock::now() + limits_.idle_timeout, stopping_)) {
        case Wait::kReady:
          break;
        case Wait::kTimedOut:
          return Head::kIdle;
        case Wait::kStopping:
          return Head::kStopping;
        case Wait::kFailed:
          return Head::kClosed;
      }
      const ssize_t got = receive_more();
      if (got == 0) return Head::kClosed;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Head::kClosed;
    }
    const auto deadline = Clock::now() + limits_.head_deadline;
    HeadScanner scanner(limits_.head);
    for (;;) {
      switch (scanner.feed(in_)) {
        case HeadState::kComplete:
          return Head::kReady;
        case HeadState::kBadRequestLine:
          return Head::kBadRequestLine;
        case HeadState::kRequestLineTooLong:
          return Head::kRequestLineTooLong;
        case HeadState::kHeadersTooLarge:
          return Head::kTooLarge;
        case HeadState::kIncomplete:
          break;
      }
      switch (wait_for(fd_, POLLIN, deadline, stopping_)) {
        case Wait::kReady:
          break;
        case Wait::kTimedOut:
          return Head::kTimedOut;
        case Wait::kStopping:
          return Head::kStopping;
        case Wait::kFailed:
          return Head::kClosed;
      }
      const ssize_t got = receive_more();
      if (got == 0) return Head::kClosed;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return Head::kClosed;
    }
  }

  // Called before each request is handed to the library: the next bytes
  // written are the head of its reply.
  void begin_reply() {
    reply_head_.clear();
    reply_head_done_ = false;
    reply_says_close_ = false;
  }
  bool reply_says_close() const { return reply_says_close_; }

  // A short plain-text reply that ends the connection.
  void send_closing_reply(int status, std::string_view reason) {
    const std::string text = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
        status, reason, reason.size(), reason);
    write(text.data(), text.size());
  }

  bool is_readable() const override {
    if (in_pos_ < in_.size()) return true;
    return wait_for(fd_, POLLIN, Clock::now() + limits_.io_timeout, stopping_) == Wait::kReady;
  }

  bool is_writable() const override {
    return wait_for(fd_, POLLOUT, Clock::now() + limits_.io_timeout, nullptr) == Wait::kReady;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (in_pos_ < in_.size()) {
      const size_t n = std::min(size, in_.size() - in_pos_);
      std::memcpy(ptr, in_.data() + in_pos_, n);
      in_pos_ += n;
      return static_cast<ssize_t>(n);
    }
    return receive_within(fd_, ptr, size, Clock::now() + limits_.io_timeout, stopping_);
  }

  ssize_t write(const char* ptr, size_t size) override {
    watch_reply(ptr, size);
    size_t done = 0;
    auto until = Clock::now() + limits_.io_timeout;
    while (done < size) {
      const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
        until = Clock::now() + limits_.io_timeout;  // the client is reading
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (wait_for(fd_, POLLOUT, until, nullptr) != Wait::kReady) return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ip_and_port(addr, len, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ip_and_port(addr, len, ip, port);
  }

  socket_t socket() const override { return fd_; }

 private:
  // Appends what the socket holds now, up to kReadChunk bytes.
  ssize_t receive_more() {
    const size_t old = in_.size();
    in_.resize(old + kReadChunk);
    const ssize_t n = ::recv(fd_, in_.data() + old, kReadChunk, MSG_DONTWAIT);
    in_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    return n;
  }

  void watch_reply(const char* ptr, size_t size) {
    if (reply_head_done_) return;
    reply_head_.append(ptr, std::min(size, kMaxReplyHeadBytes - reply_head_.size()));
    for (;;) {
      const size_t end = reply_head_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (reply_head_.size() >= kMaxReplyHeadBytes) {
          reply_head_done_ = reply_says_close_ = true;  // not a head this code knows
          reply_head_.clear();
        }
        return;
      }
      const std::string_view head(reply_head_.data(), end + 2);
      // "HTTP/1.1 100 Continue" and the like come before the real reply.
      if (head.size() > 9 && head.substr(0, 5) == "HTTP/" && head[9] == '1') {
        reply_head_.erase(0, end + 4);
        continue;
      }
      reply_says_close_ = reply_head_says_close(head);
      reply_head_done_ = true;
      reply_head_.clear();
      return;
    }
  }

  int fd_;
  const ConnectionLimits& limits_;
  std::function<bool()> stopping_;
  std::string in_;
  size_t in_pos_ = 0;
  std::string reply_head_;
  bool reply_head_done_ = false;
  bool reply_says_close_ = false;
};

// Reads and drops what the client still sends, within kLingerTime and
// kLingerBytes, after this side has said it will send no more; then closes.
void close_connection(int fd, bool linger, const std::function<bool()>& stopping) {
  ::shutdown(fd, SHUT_WR);
  if (linger) {
    const auto until = Clock::now() + kLingerTime;
    std::size_t dropped = 0;
    char buf[4096];
    while (dropped < kLingerBytes) {
      const ssize_t n = receive_within(fd, buf, sizeof buf, until, stopping);
      if (n <= 0) break;
      dropped += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

// A thread for every connection, up to `max` at once. A connection beyond
// that runs on the accepting thread, marked as over the limit, which only
// refuses it. shutdown() tells the lifetime, then waits for every thread.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  ConnectionThreads(std::shared_ptr<ServiceLifetime> lifetime, std::size_t max)
      : lifetime_(std::move(lifetime)), max_(max), state_(std::make_shared<State>()) {}

  void enqueue(std::function<void()> fn) override {
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    bool admitted = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->running < max_) {
        ++state_->running;
        admitted = true;
      }
    }
    if (admitted) {
      try {
        std::thread([state = state_, task] {
          (*task)();
          std::lock_guard lock(state->mutex);
          if (--state->running == 0) state->all_done.notify_all();
        }).detach();
        return;
      } catch (const std::system_error&) {
        std::lock_guard lock(state_->mutex);
        --state_->running;
      }
    }
    t_over_limit = true;
    (*task)();
    t_over_limit = false;
  }

  void shutdown() override {
    lifetime_->begin_stop();
    std::unique_lock lock(state_->mutex);
    state_->all_done.wait(lock, [&] { return state_->running == 0; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable all_done;
    std::size_t running = 0;
  };
  std::shared_ptr<ServiceLifetime> lifetime_;
  std::size_t max_;
  std::shared_ptr<State> state_;
};

}  // namespace

BoundedServer::BoundedServer(std::shared_ptr<ServiceLifetime> lifetime,
                             const ConnectionLimits& limits)
    : limits_(limits) {
  const auto seconds = [](std::chrono::milliseconds ms) {
    return std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(ms).count());
  };
  // What the library writes into Keep-Alive reply headers and sets as the
  // accepted sockets' own timeouts.
  set_keep_alive_timeout(seconds(limits_.idle_timeout));
  set_keep_alive_max_count(limits_.max_requests_per_connection);
  set_read_timeout(seconds(limits_.io_timeout));
  set_write_timeout(seconds(limits_.io_timeout));
  new_task_queue = [this, lifetime = std::move(lifetime)]() -> httplib::TaskQueue* {
    // Called once the socket listens, before the first accept: a longer
    // queue of pending connections than the library's.
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, limits_.listen_backlog);
    return new ConnectionThreads(lifetime, limits_.max_connections);
  };
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  // Replies go out in two writes (head, then body); without this, Nagle's
  // algorithm holds a small body back until the client acknowledges the head.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const std::function<bool()> is_stopping = [this] { return stopping(); };
  ConnectionStream strm(sock, limits_, is_stopping);
  if (t_over_limit) {
    strm.send_closing_reply(503, "Service Unavailable");
    close_connection(sock, false, nullptr);
    return false;
  }
  bool ok = false;
  for (std::size_t served = 0; served < limits_.max_requests_per_connection; ++served) {
    const auto head = strm.read_head();
    if (head == ConnectionStream::Head::kBadRequestLine) {
      strm.send_closing_reply(400, "Bad Request");
    } else if (head == ConnectionStream::Head::kRequestLineTooLong) {
      strm.send_closing_reply(414, "URI Too Long");
    } else if (head == ConnectionStream::Head::kTooLarge) {
      strm.send_closing_reply(431, "Request Header Fields Too Large");
    } else if (head == ConnectionStream::Head::kTimedOut) {
      strm.send_closing_reply(408, "Request Timeout");
    }
    if (head != ConnectionStream::Head::kReady) break;

    const bool last = served + 1 == limits_.max_requests_per_connection || stopping();
    bool client_closes = false;
    strm.begin_reply();
    ok = process_request(strm, last, client_closes, nullptr);
    if (!ok || last || client_closes || strm.reply_says_close()) break;
  }
  close_connection(sock, !stopping(), is_stopping);
  return ok;
}

}  // namespace app
