// The sockets service: IPv4 TCP sockets, host-name lookups and the process-wide
// start and stop of the network layer.
//
// Sockets are non-blocking underneath. Every connect, send and receive takes a
// wait in milliseconds: below 0 waits without limit, 0 does not wait (a call that
// would have to wait fails with SocketError::WouldBlock), above 0 waits at most
// that long for the socket to become ready and then fails with
// SocketError::TimedOut. Sends never raise SIGPIPE. Addresses are 32-bit words
// in network byte order; ports are in host byte order.
#pragma once

#include <cstdint>
#include <string>

namespace ekos {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// Failure kinds, numbered as the Windows Sockets codes the callers know.
enum class SocketError : int32_t {
  None = 0,
  WouldBlock = 10035,
  ConnectionReset = 10054,
  NotConnected = 10057,
  TimedOut = 10060,
  ConnectionRefused = 10061,
  HostUnreachable = 10065,
  Cancelled = 10004,  // the wait's cancel signal was raised
  Other = 10000,
};

// Process-wide start and stop; start-up fails only when the layer is unusable.
bool SocketStartup();
void SocketCleanup();

// The protocol number of "tcp", or -1 when it is unknown.
int TcpProtocolNumber();

// A new IPv4 stream socket (non-blocking, closed on exec), or kNoSocket.
SocketHandle CreateTcpSocket(int protocol);
void CloseSocket(SocketHandle socket);

// The address of a dotted IPv4 text (inet_addr rules), 0xFFFFFFFF when the text
// is no address.
uint32_t ParseIPv4(const char* text);

// This machine's host name; false when it cannot be read.
bool LocalHostName(std::string* name);

// Forward lookup of a host name: the first IPv4 address and the official name.
// This machine's own name is answered from its interfaces. A text that is no
// valid host name fails without reaching the resolver.
bool ResolveHost(const std::string& name, uint32_t* address, std::string* officialName);

// Reverse lookup of an address; false when it has no name.
bool ReverseLookup(uint32_t address, std::string* name);

// A cancel signal for socket waits, raised from any thread: the waits of
// SocketConnect, SocketSend and SocketReceive that are given it watch it
// beside their socket and end at once with SocketError::Cancelled once it is
// raised. kNoSocket when none can be made.
SocketHandle CreateCancelSignal();
void RaiseCancelSignal(SocketHandle signal);
void CloseCancelSignal(SocketHandle signal);

// Connects to address:port. Returns 0, or -1 with *error set.
int SocketConnect(SocketHandle socket, uint32_t address, uint16_t port, int32_t waitMs, SocketError* error,
                  SocketHandle cancel = kNoSocket);

// Sends or receives up to count bytes. Returns the bytes moved (> 0), 0 when the
// peer has closed the connection, or -1 with *error set.
int32_t SocketSend(SocketHandle socket, const void* data, int32_t count, int32_t waitMs, SocketError* error,
                   SocketHandle cancel = kNoSocket);
int32_t SocketReceive(SocketHandle socket, void* buffer, int32_t count, int32_t waitMs, SocketError* error,
                      SocketHandle cancel = kNoSocket);

// One datagram to address:port; never waits. Returns the bytes sent or -1 with *error set.
int32_t SocketSendTo(SocketHandle socket, const void* data, int32_t count, int32_t flags, uint32_t address,
                     uint16_t port, SocketError* error);

}  // namespace ekos
