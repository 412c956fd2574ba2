/*
 * Carries TCP traffic over the ekos socket calls and turns their failures into EkErrSocket
 * exceptions. Connecting by host makes a fresh socket, finds the remote address and then connects;
 * Read and Write afterwards loop until the count is met, the peer ends or a wait fails. Read keeps
 * surplus bytes in a buffer that later reads empty first, and Close discards them. Waits in Read
 * and Write get their length from WaitMs, and a cancel object, when set, can end them early.
 */
#include "streams/net/ek_socket.h"

#include "core/ek_exception.h"
#include "os/ek_os.h"
#include "os/ek_os_socket.h"
#include "streams/net/ek_net_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void ThrowNet(const EkString& message) { throw EkException(EkString(), message, EkErrSocket); }

[[noreturn]] void ThrowNet(const char* message) { ThrowNet(EkTranslate(message)); }

}  // namespace

void EkSocketsStartup() {
  if (!ekos::SocketStartup()) ThrowNet("WinSock could not be initializated.");
}

void EkSocketsCleanup() { ekos::SocketCleanup(); }

// --- EkIPAddress ---

bool EkIPAddress::Parse(const EkString& text) {
  // All ones stands for text that is no numeric address, so true means failure here and Connect
  // then resolves the text as a name.
  address = ekos::ParseIPv4(text.Utf8().c_str());
  return address == 0xFFFFFFFFu;
}

EkString EkIPAddress::ToText() const {
  // The address is held in network byte order, so its bytes in memory are already in dotted order:
  // 7F 00 00 01 gives 127.0.0.1.
  const auto* b = reinterpret_cast<const uint8_t*>(&address);
  return EkNetFill("{0}.{1}.{2}.{3}", {EkString::FromInt32(b[0]), EkString::FromInt32(b[1]), EkString::FromInt32(b[2]),
                                       EkString::FromInt32(b[3])});
}

// --- EkNetCancel ---

EkNetCancel::EkNetCancel() : signal_(ekos::CreateCancelSignal()) {}

EkNetCancel::~EkNetCancel() { ekos::CloseCancelSignal(signal_); }

void EkNetCancel::Cancel() {
  // The flag is set before the signal is raised, so a wait ended by the signal finds Check ready
  // to throw.
  cancelled_.store(true);
  ekos::RaiseCancelSignal(signal_);
}

void EkNetCancel::Check() const {
  if (Cancelled()) ThrowNet("The network operation has been cancelled.");
}

// --- EkNetEntity ---

void EkNetEntity::Resolve(const EkString& name) {
  uint32_t found = 0;
  std::string official;
  if (!ekos::ResolveHost(name.Utf8(), &found, &official))
    ThrowNet(EkNetFill(EkTranslate("Could not resolve network name \"{0}\"."), {name}));
  // ResolveLocalHost passes hostName itself as name, so name must not be used once hostName is
  // assigned below.
  address = found;
  hostName = EkString::FromUtf8(official);
  valid = 1;
}

void EkNetEntity::ResolveLocalHost() {
  std::string own;
  if (!ekos::LocalHostName(&own)) ThrowNet("Could not resolve host network name.");
  hostName = EkString::FromUtf8(own);
  Resolve(hostName);
}

void EkNetEntity::ResolveHostName(uint32_t addr, int32_t /*family*/) {
  address = addr;
  valid = 1;
  std::string name;
  // A failed reverse lookup is no error: the address stays valid and only the name is left empty.
  hostName = ekos::ReverseLookup(addr, &name) ? EkString::FromUtf8(name) : EkString();
}

// --- EkSocketStream ---

EkSocketStream::~EkSocketStream() { Close(); }

void EkSocketStream::Close() {
  if (socket_ != ekos::kNoSocket) ekos::CloseSocket(socket_);
  socket_ = ekos::kNoSocket;
  // Bytes read ahead belong to the closed connection and must not reach a reader of the next one.
  aheadPos_ = aheadEnd_ = 0;
}

void EkSocketStream::CheckOpen() const {
  if (socket_ == ekos::kNoSocket) ThrowNet("The network socket stream has not been initialized.");
}

void EkSocketStream::SetDeadline(int32_t milliseconds) {
  deadlineMs_ = milliseconds;
  deadlineStart_ = ekos::TickCount();
}

int32_t EkSocketStream::WaitMs() const {
  if (!blocking_) return 0;
  if (deadlineMs_ <= 0) return timeoutMs_;
  // With a time-out of 5000 and a deadline of 8000, a call 6000 ms in waits 2000; at 9000 ms left
  // is -1000 and the wait becomes 1. A negative time-out leaves the deadline as the only limit.
  const int64_t left = deadlineMs_ - static_cast<int64_t>(ekos::TickCount() - deadlineStart_);
  const int64_t wait = timeoutMs_ < 0 ? left : std::min<int64_t>(left, timeoutMs_);
  // Past the deadline a wait still takes a moment, so that it ends timed out
  // rather than as a non-blocking read.
  return static_cast<int32_t>(std::max<int64_t>(wait, 1));
}

int EkSocketStream::CancelSignal() const { return cancel_ != nullptr ? cancel_->Signal() : ekos::kNoSocket; }

void EkSocketStream::ThrowTimeout(const char* what) const {
  ThrowNet(EkNetFill(EkTranslate(what), {EkString::FromInt32(timeoutMs_)}));
}

void EkSocketStream::CreateTcp() {
  Close();
  protocol_ = ekos::TcpProtocolNumber();
  if (protocol_ < 0) ThrowNet("Could not retrieve TCP protocol info.");
  socket_ = ekos::CreateTcpSocket(protocol_);
  if (socket_ == ekos::kNoSocket) ThrowNet("Could not create TCP socket.");
  blocking_ = true;
  ResolveLocalHost();
  datagramFlag = 0;
}

int32_t EkSocketStream::Read(void* buffer, int32_t count) {
  CheckOpen();
  CheckCancel();
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // Bytes left by an earlier receive go out first to keep the stream in order; the loop below runs
  // only once they are used up.
  int32_t total = std::min(count, aheadEnd_ - aheadPos_);
  if (total > 0) {
    std::memcpy(out, readAhead_.get() + aheadPos_, static_cast<size_t>(total));
    aheadPos_ += total;
  }
  while (total < count) {
    const int32_t want = count - total;
    // Large requests are received straight into the caller's memory. Smaller ones fetch up to
    // kReadAhead bytes: if 6 are wanted and 100 arrive, 6 are copied and positions 6 to 100 stay
    // for later calls, which makes byte-by-byte reading cheap.
    const bool direct = want >= kReadAhead;
    if (!direct && !readAhead_) readAhead_ = std::make_unique<uint8_t[]>(kReadAhead);
    ekos::SocketError error = ekos::SocketError::None;
    int32_t n = direct ? ekos::SocketReceive(socket_, out + total, want, WaitMs(), &error, CancelSignal())
                       : ekos::SocketReceive(socket_, readAhead_.get(), kReadAhead, WaitMs(), &error, CancelSignal());
    if (n > 0) {
      int32_t take = direct ? n : std::min(n, want);
      if (!direct) {
        std::memcpy(out + total, readAhead_.get(), static_cast<size_t>(take));
        aheadPos_ = take;
        aheadEnd_ = n;
      }
      total += take;
      continue;
    }
    // Nothing more to read on a non-blocking socket is not the end: the result may be 0, while -1
    // is kept for a finished connection.
    if (n < 0 && error == ekos::SocketError::WouldBlock) return total;
    if (n < 0 && error == ekos::SocketError::Cancelled) CheckCancel();
    if (n < 0 && error == ekos::SocketError::TimedOut)
      ThrowTimeout("The network connection timed out: no data arrived within {0} ms.");
    // An orderly end and the remaining errors are treated alike; bytes already gathered are
    // returned first.
    endFlag_ = 1;
    return total > 0 ? total : -1;
  }
  return total;
}

int32_t EkSocketStream::SendDatagram(const void* data, int32_t count, uint32_t addr, uint16_t toPort, int32_t flags) {
  CheckOpen();
  ekos::SocketError error = ekos::SocketError::None;
  int32_t n = ekos::SocketSendTo(socket_, data, count, flags, addr, toPort, &error);
  // A full send queue gives 0 and other failures give -1, both of which Write sees as too few
  // bytes.
  if (n < 0) return error == ekos::SocketError::WouldBlock ? 0 : -1;
  return n == 0 ? -1 : n;
}

void EkSocketStream::Write(const void* data, int32_t count) {
  if (datagramFlag != 0) {
    if (SendDatagram(data, count, datagramAddress, datagramPort, 0) < count) ThrowNet("Not all data have been sent.");
    return;
  }
  if (socket_ == ekos::kNoSocket) ThrowNet("Could not write to socket stream.");
  CheckCancel();
  if (count <= 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  int32_t sent = 0;
  while (sent < count) {
    ekos::SocketError error = ekos::SocketError::None;
    int32_t n = ekos::SocketSend(socket_, in + sent, count - sent, WaitMs(), &error, CancelSignal());
    if (n > 0) {
      sent += n;
      continue;
    }
    // Leaving the loop here still ends in the exception below, since sent is short of count.
    if (n < 0 && error == ekos::SocketError::WouldBlock) break;
    if (n < 0 && error == ekos::SocketError::Cancelled) CheckCancel();
    if (n < 0 && error == ekos::SocketError::TimedOut)
      ThrowTimeout("The network connection timed out: no data could be sent within {0} ms.");
    endFlag_ = 1;
    if (sent == 0) ThrowNet("All data were not sent before target disconnected.");
    break;
  }
  if (sent < count) ThrowNet("Not all data have been sent.");
}

// --- EkTCPClient ---

EkTCPClient::~EkTCPClient() = default;

void EkTCPClient::Connect(uint16_t port, const EkString& host) {
  CreateTcp();
  EkIPAddress ip;
  // A numeric host needs no forward lookup, only an optional name; any other text must resolve or
  // the call throws.
  if (!ip.Parse(host))
    remote.ResolveHostName(ip.address, 0);
  else
    remote.Resolve(host);
  Connect(port);
}

void EkTCPClient::Connect(uint16_t port) {
  CheckOpen();
  // Port 0 keeps the port already stored in remote.
  if (port != 0) remote.port = port;
  remote.socketAddress.family = 2;  // AF_INET
  // The port is stored high byte first whatever the machine's byte order: 8080 becomes 1F 90.
  const uint8_t portBytes[2] = {static_cast<uint8_t>(remote.port >> 8), static_cast<uint8_t>(remote.port)};
  std::memcpy(&remote.socketAddress.port, portBytes, 2);
  remote.socketAddress.address = remote.address;
  CheckCancel();
  ekos::SocketError error = ekos::SocketError::None;
  int result = ekos::SocketConnect(socket_, remote.address, remote.port, timeoutMs_, &error, CancelSignal());
  if (result != 0 && error == ekos::SocketError::Cancelled) CheckCancel();
  EkIPAddress ip{remote.address};
  if (result != 0 && error == ekos::SocketError::TimedOut)
    ThrowNet(EkNetFill(EkTranslate("Timed out connecting to a TCP server (host {0}, port {1}) after {2} ms."),
                       {ip.ToText(), EkString::FromInt32(remote.port), EkString::FromInt32(timeoutMs_)}));
  if (result != 0 && error == ekos::SocketError::ConnectionRefused)
    ThrowNet(EkNetFill(EkTranslate("The connection was refused by {0}:{1}."),
                       {ip.ToText(), EkString::FromInt32(remote.port)}));
  if (result != 0)
    ThrowNet(EkNetFill(EkTranslate("Could not connect to a TCP server (host {0}, port {1}, code {2})."),
                       {ip.ToText(), EkString::FromInt32(remote.port), EkString::FromInt32(result)}));
  // Cleared only after success, so an end seen on an earlier connection does not mark this one.
  endFlag_ = 0;
}
