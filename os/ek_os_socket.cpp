/*
 * Wraps IPv4 sockets, name lookup and a cancel signal, and reports failures as SocketError values.
 * Sockets are created non-blocking; connect, send and receive try the system call first and go to
 * WaitReady only when it cannot finish at once. There waitMs sets the limit: 0 returns WouldBlock
 * without waiting, a negative value waits without end. Addresses are in network byte order
 * throughout, ports in host order until MakeAddress converts them.
 */
#include "os/ek_os_socket.h"

#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ekos {
namespace {

SocketError FromErrno(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, a second case label with it would not compile.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS: return SocketError::WouldBlock;
    case ECONNRESET:
    case EPIPE: return SocketError::ConnectionReset;
    case ENOTCONN: return SocketError::NotConnected;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case EHOSTUNREACH:
    case ENETUNREACH: return SocketError::HostUnreachable;
    default: return SocketError::Other;
  }
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  return sa;
}

// Waits until the socket is ready for `events`. waitMs < 0 waits without limit.
// Returns true when ready, false on time-out (*error = TimedOut), a raised
// cancel signal (Cancelled) or failure.
bool WaitReady(SocketHandle socket, short events, int32_t waitMs, SocketError* error, SocketHandle cancel) {
  using Clock = std::chrono::steady_clock;
  // The end time is fixed once, so a wait broken off by a signal goes on with the time left and
  // does not start anew.
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    int timeout = -1;
    if (waitMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Less than a millisecond left rounds down to 0, which makes a last poll that only looks.
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p[2] = {{socket, events, 0}, {cancel, POLLIN, 0}};
    int r = ::poll(p, cancel != kNoSocket ? 2 : 1, timeout);
    // Cancelling is tested first and wins when the socket is ready too. Without a cancel handle
    // poll gets one entry, and revents here keeps its initial 0.
    if (r > 0 && p[1].revents != 0) {
      *error = SocketError::Cancelled;
      return false;
    }
    if (r > 0) return true;  // ready, or an error/hang-up the next call will report
    if (r == 0) {
      *error = SocketError::TimedOut;
      return false;
    }
    if (errno != EINTR) {
      *error = FromErrno(errno);
      return false;
    }
  }
}

// A text the resolver may be asked about: 1 to 253 characters of letters,
// digits, '-', '_' and '.', no label longer than 63.
bool IsHostNameText(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      // Refuses an empty label, as in ".a" or "a..b". A single dot at the end passes, because the
      // loop finishes right after it.
      if (label == 0) return false;
      label = 0;
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || ++label > 63) return false;
  }
  return true;
}

// The first IPv4 address of an interface that is up and not loopback, or the
// loopback address: what the system answers for its own name.
uint32_t OwnAddress() {
  // The loopback address stays the answer when the interfaces cannot be listed or none fits.
  uint32_t found = htonl(INADDR_LOOPBACK);
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    found = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    break;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

bool SocketStartup() {
  // A peer that closes early must not end the process: writes report EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

void SocketCleanup() {}

int TcpProtocolNumber() {
  // The protocols database may be missing from small systems; TCP's number is fixed.
  protoent* p = ::getprotobyname("tcp");
  return p != nullptr ? p->p_proto : IPPROTO_TCP;
}

SocketHandle CreateTcpSocket(int protocol) {
  // SOCK_NONBLOCK is what lets the time limits and the cancel signal work: a blocking call would
  // never come back to reach WaitReady.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  return s < 0 ? kNoSocket : s;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) ::close(socket);
}

uint32_t ParseIPv4(const char* text) { return ::inet_addr(text); }

bool LocalHostName(std::string* name) {
  char buffer[256];
  if (::gethostname(buffer, sizeof buffer) != 0) return false;
  // A name cut to fit the buffer may come without its terminating zero.
  buffer[sizeof buffer - 1] = 0;
  *name = buffer;
  return true;
}

bool ResolveHost(const std::string& name, uint32_t* address, std::string* officialName) {
  if (!IsHostNameText(name)) return false;
  std::string own;
  // The system's own name is answered without the resolver, in any ASCII case, and the official
  // name is then the spelling the system has.
  if (LocalHostName(&own) && ::strcasecmp(own.c_str(), name.c_str()) == 0) {
    *address = OwnAddress();
    *officialName = own;
    return true;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool ok = false;
  // Takes the first IPv4 entry. The canonical name is read from the head of the list because
  // getaddrinfo sets it only there.
  for (addrinfo* i = result; i != nullptr; i = i->ai_next) {
    if (i->ai_family != AF_INET || i->ai_addr == nullptr) continue;
    *address = reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
    *officialName = result->ai_canonname != nullptr ? result->ai_canonname : name;
    ok = true;
    break;
  }
  ::freeaddrinfo(result);
  return ok;
}

bool ReverseLookup(uint32_t address, std::string* name) {
  sockaddr_in sa = MakeAddress(address, 0);
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name a failure; otherwise the number as text would come
  // back as its name.
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
    return false;
  *name = host;
  return true;
}

SocketHandle CreateCancelSignal() {
  // The counter starts at 0, not readable, and a write makes it readable. WaitReady polls it
  // without reading, so a raised signal also ends later waits that use it.
  const int signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return signal >= 0 ? signal : kNoSocket;
}

void RaiseCancelSignal(SocketHandle signal) {
  if (signal == kNoSocket) return;
  const uint64_t one = 1;
  // Only full counters refuse the write, and those are raised already.
  [[maybe_unused]] ssize_t n = ::write(signal, &one, sizeof one);
}

void CloseCancelSignal(SocketHandle signal) {
  if (signal != kNoSocket) ::close(signal);
}

int SocketConnect(SocketHandle socket, uint32_t address, uint16_t port, int32_t waitMs, SocketError* error,
                  SocketHandle cancel) {
  sockaddr_in sa = MakeAddress(address, port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  // After EINTR the connection goes on being set up in the background just as after EINPROGRESS,
  // so both lead to the wait.
  if (errno != EINPROGRESS && errno != EINTR) {
    *error = FromErrno(errno);
    return -1;
  }
  // The attempt is still running when this returns; WouldBlock does not mean it was given up.
  if (waitMs == 0) {
    *error = SocketError::WouldBlock;
    return -1;
  }
  if (!WaitReady(socket, POLLOUT, waitMs, error, cancel)) return -1;
  // A failed attempt makes the socket ready as well, so only SO_ERROR tells the outcome: 0 for
  // connected, or a code such as ECONNREFUSED.
  int code = 0;
  socklen_t len = sizeof code;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &len) != 0) code = errno;
  if (code != 0) {
    *error = FromErrno(code);
    return -1;
  }
  return 0;
}

int32_t SocketSend(SocketHandle socket, const void* data, int32_t count, int32_t waitMs, SocketError* error,
                   SocketHandle cancel) {
  for (;;) {
    ssize_t n = ::send(socket, data, static_cast<size_t>(count), MSG_NOSIGNAL);
    // May be less than count when the send buffer has little room; the caller has to send the
    // rest. The cancel signal is looked at only when a wait is needed.
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = FromErrno(errno);
      return -1;
    }
    if (waitMs == 0) {
      *error = SocketError::WouldBlock;
      return -1;
    }
    if (!WaitReady(socket, POLLOUT, waitMs, error, cancel)) return -1;
  }
}

int32_t SocketReceive(SocketHandle socket, void* buffer, int32_t count, int32_t waitMs, SocketError* error,
                      SocketHandle cancel) {
  for (;;) {
    ssize_t n = ::recv(socket, buffer, static_cast<size_t>(count), 0);
    // With a count above 0, a result of 0 means the peer has closed its sending side, not that the
    // time ran out.
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = FromErrno(errno);
      return -1;
    }
    if (waitMs == 0) {
      *error = SocketError::WouldBlock;
      return -1;
    }
    if (!WaitReady(socket, POLLIN, waitMs, error, cancel)) return -1;
  }
}

int32_t SocketSendTo(SocketHandle socket, const void* data, int32_t count, int32_t flags, uint32_t address,
                     uint16_t port, SocketError* error) {
  sockaddr_in sa = MakeAddress(address, port);
  for (;;) {
    ssize_t n = ::sendto(socket, data, static_cast<size_t>(count), flags | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return static_cast<int32_t>(n);
    // Only an interruption is retried. There is no wait here, so a full send buffer is reported at
    // once as WouldBlock.
    if (errno == EINTR) continue;
    *error = FromErrno(errno);
    return -1;
  }
}

}  // namespace ekos
