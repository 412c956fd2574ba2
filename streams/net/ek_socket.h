// The network layer: IPv4 addresses, network end points, a byte stream over a
// TCP socket and the TCP client that resolves a host and connects.
//
// Connect, send and receive wait at most the stream's time-out (30 s unless set
// otherwise); a time-out throws an EkException with code 512, like every other
// failure of this layer. A stream given an EkNetCancel also stops at once when
// it is cancelled, from any thread.
#pragma once

#include "core/ek_string.h"
#include "streams/ek_stream.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Process-wide start and stop of the network layer. The start throws
// "WinSock could not be initializated." when the layer cannot be used.
void EkSocketsStartup();
void EkSocketsCleanup();

// One IPv4 address, a 32-bit word in network byte order.
struct EkIPAddress {
  uint32_t address = 0;

  // Stores the address of a dotted text; returns true when the text is NOT a
  // dotted address.
  bool Parse(const EkString& text);
  // "{0}.{1}.{2}.{3}", the first octet of the address first.
  EkString ToText() const;
};

// An IPv4 socket address: family, port in network order, address, 8 zero bytes.
struct EkSocketAddress {
  uint16_t family = 0;
  uint16_t port = 0;
  uint32_t address = 0;
  uint8_t zero[8] = {};
};

// Ends the network waits of the streams it is given to, from any thread: a
// wait in progress wakes at once, and that connect, send or receive and every
// later one throws "The network operation has been cancelled." (512).
class EkNetCancel {
 public:
  EkNetCancel();
  ~EkNetCancel();
  EkNetCancel(const EkNetCancel&) = delete;
  EkNetCancel& operator=(const EkNetCancel&) = delete;

  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  // Throws the cancel's exception once cancelled.
  void Check() const;
  int Signal() const { return signal_; }

 private:
  std::atomic<bool> cancelled_{false};
  int signal_;
};

// One network end point.
class EkNetEntity {
 public:
  // Forward lookup; throws "Could not resolve network name \"{0}\"." (512).
  void Resolve(const EkString& name);
  // This machine's name, then Resolve of it; throws "Could not resolve host
  // network name." (512) when the name cannot be read.
  void ResolveLocalHost();
  // Takes the address as it is and looks up its name (empty when it has none).
  void ResolveHostName(uint32_t address, int32_t family);

  int32_t valid = 0;
  EkString hostName;
  uint32_t address = 0;  // network byte order
  uint16_t port = 0;     // host byte order
  EkSocketAddress socketAddress;
};

// A byte stream over one socket; the EkNetEntity part is the local end point.
class EkSocketStream : public EkStream, public EkNetEntity {
 public:
  static constexpr int32_t kDefaultTimeoutMs = 30000;

  EkSocketStream() = default;
  EkSocketStream(const EkSocketStream&) = delete;
  EkSocketStream& operator=(const EkSocketStream&) = delete;
  ~EkSocketStream() override;

  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;

  // A new TCP socket (closing the one held) and the local end point.
  void CreateTcp();
  void Close();
  // Throws "The network socket stream has not been initialized." (512) without a socket.
  void CheckOpen() const;
  // One datagram; returns the count sent, 0 when the socket would block, -1 on failure.
  int32_t SendDatagram(const void* data, int32_t count, uint32_t address, uint16_t port, int32_t flags);

  // Blocking mode (the default of a new socket): Read and Write wait for the
  // peer, at most the time-out. Otherwise they return what moved at once.
  void SetBlocking(bool blocking) { blocking_ = blocking; }
  bool IsBlocking() const { return blocking_; }
  // The longest wait of a connect, send or receive, in milliseconds.
  void SetTimeout(int32_t milliseconds) { timeoutMs_ = milliseconds; }
  int32_t Timeout() const { return timeoutMs_; }
  // From now, every wait of a send or receive also ends when milliseconds
  // have passed (0: no such limit) and throws the time-out: a peer that sends
  // a byte at a time cannot hold a read of many bytes past it.
  void SetDeadline(int32_t milliseconds);

  // The cancel that ends this stream's waits (borrowed; null for none).
  void SetCancel(EkNetCancel* cancel) { cancel_ = cancel; }

  bool AtEnd() const { return endFlag_ != 0; }
  int Handle() const { return socket_; }

  // Datagram target of Write while the datagram flag is set.
  uint32_t datagramAddress = 0;
  uint16_t datagramPort = 0;
  int32_t datagramFlag = 0;

 protected:
  int32_t WaitMs() const;
  [[noreturn]] void ThrowTimeout(const char* what) const;
  void CheckCancel() const {
    if (cancel_ != nullptr) cancel_->Check();
  }
  int CancelSignal() const;

  // Bytes received ahead of the caller's reads, so that small reads (a head
  // read byte by byte, 4 KB copies) do not cost one receive each.
  static constexpr int32_t kReadAhead = 65536;
  std::unique_ptr<uint8_t[]> readAhead_;
  int32_t aheadPos_ = 0;
  int32_t aheadEnd_ = 0;

  int socket_ = -1;
  int protocol_ = -1;
  int32_t endFlag_ = 1;
  bool blocking_ = true;
  int32_t timeoutMs_ = kDefaultTimeoutMs;
  int32_t deadlineMs_ = 0;
  uint32_t deadlineStart_ = 0;
  EkNetCancel* cancel_ = nullptr;
};

// A TCP client: resolves the remote host and connects.
class EkTCPClient : public EkSocketStream {
 public:
  EkTCPClient() = default;
  ~EkTCPClient() override;

  // Creates the socket, resolves host (a dotted address needs no lookup) and connects.
  void Connect(uint16_t port, const EkString& host);
  // Connects to the remote end point; a nonzero port replaces its port. Throws
  // "The connection was refused by {0}:{1}." or "Could not connect to a TCP
  // server (host {0}, port {1}, code {2})." (512).
  void Connect(uint16_t port);

  EkNetEntity remote;
};
