// Loopback servers for the network tests: a listener on 127.0.0.1 and a
// recording server that stores each request and answers with a scripted reply.
// Test code only; every wait is bounded so a failing test cannot hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ektest {

// A listening socket on 127.0.0.1 with a port chosen by the system.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, backlog);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { Close(); }

  uint16_t Port() const { return port_; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // An accepted connection, or -1 when none arrives within waitMs.
  int Accept(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that refuses connections for as long as this object lives:
// it is bound but never listens, so no other test's server can take it meanwhile.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
  ~ClosedLoopbackPort() { ::close(fd_); }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Reads until the request head ("\n\n" or "\r\n\r\n") and any Content-Length body
// have arrived, the peer closes, or waitMs passes without data.
inline std::string ReadRequest(int fd, int waitMs = 5000) {
  std::string got;
  size_t want = std::string::npos;
  char buf[4096];
  for (;;) {
    if (want == std::string::npos) {
      size_t end = got.find("\n\n");
      size_t endCr = got.find("\r\n\r\n");
      size_t headEnd =
          end != std::string::npos ? end + 2 : (endCr != std::string::npos ? endCr + 4 : std::string::npos);
      if (headEnd != std::string::npos) {
        size_t body = 0;
        size_t cl = got.find("Content-Length: ");
        if (cl != std::string::npos && cl < headEnd) body = std::stoul(got.substr(cl + 16));
        want = headEnd + body;
      }
    }
    if (want != std::string::npos && got.size() >= want) return got;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return got;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

inline void SendAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// A form field decoded: "+" a blank, "%XX" the byte.
inline std::string FormDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The decoded fields of a recorded request's form body, in order.
inline std::vector<std::pair<std::string, std::string>> BodyFields(const std::string& request) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t head = request.find("\n\n");
  if (head == std::string::npos) return fields;
  std::string body = request.substr(head + 2);
  size_t start = 0;
  while (start <= body.size() && !body.empty()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    fields.emplace_back(FormDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

// Serves one connection per scripted reply, in order: records the request bytes,
// sends the reply and closes. A reply of kSilent accepts and says nothing until
// the server is destroyed; one made by Endless sends its head, then its chunk
// again and again (one byte at a time when paced) until the peer goes away.
class RecordingServer {
 public:
  static constexpr const char* kSilent = "\x01silent";
  static std::string Endless(const std::string& head, const std::string& chunk, int paceMs = 0) {
    return std::string(kEndless) + std::to_string(paceMs) + "\x01" + head + "\x01" + chunk;
  }

  explicit RecordingServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingServer() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return listener_.Port(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    for (const std::string& reply : replies_) {
      int fd = -1;
      // Waits for the client however long it takes to come (a program under
      // the sanitizers on a loaded machine); only stopping the server ends it.
      while (fd < 0 && !stop_) fd = listener_.Accept(50);
      if (fd < 0) return;
      if (reply == kSilent) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
        return;
      }
      std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      if (reply.rfind(kEndless, 0) == 0) {
        SendEndless(fd, reply.substr(std::strlen(kEndless)));
        ::close(fd);
        continue;
      }
      SendAll(fd, reply);
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  static constexpr const char* kEndless = "\x01endless";

  void SendEndless(int fd, const std::string& script) {
    size_t a = script.find('\x01');
    size_t b = script.find('\x01', a + 1);
    int pace = std::stoi(script.substr(0, a));
    std::string head = script.substr(a + 1, b - a - 1);
    std::string chunk = script.substr(b + 1);
    SendAll(fd, head);
    for (size_t i = 0; !stop_; ++i) {
      if (pace > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pace));
        if (::send(fd, &chunk[i % chunk.size()], 1, MSG_NOSIGNAL) <= 0) return;
      } else if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) {
        return;
      }
    }
  }

  LoopbackListener listener_;
  std::vector<std::string> replies_;
  std::vector<std::string> requests_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ektest
