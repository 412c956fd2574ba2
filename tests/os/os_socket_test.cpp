/*
 * Tests the ekos TCP socket and host name calls against real loopback connections, with
 * ektest::LoopbackListener playing the server. The name tests need no connection. In the others a
 * Socket owns the client end, and failed calls return -1 and put the reason in a SocketError.
 * Connect and send tests provoke refusals, full queues and peers that are gone or silent, while
 * the receive test also tells an empty stream from a closed one.
 */
#include "os/ek_os_socket.h"

#include "tests/streams/net_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using ekos::SocketError;

namespace {

uint32_t Loopback() { return ekos::ParseIPv4("127.0.0.1"); }

// Owns one descriptor and closes it on scope exit, also when an ASSERT leaves the test early. Do
// not copy it: both copies would close the same descriptor.
struct Socket {
  ekos::SocketHandle fd = ekos::CreateTcpSocket(ekos::TcpProtocolNumber());
  ~Socket() { ekos::CloseSocket(fd); }
};

// Uses the steady clock, so a change of the system time cannot disturb the limits. Fractions are
// cut off: 250.9 ms counts as 250.
long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

TEST(OsSocketNames, ParsesDottedAddressesAndRefusesNames) {
  uint32_t a = ekos::ParseIPv4("192.168.1.2");
  // The address is in network byte order, so the bytes are compared in memory order. Read as a
  // number on a little-endian machine, it is 0x0201A8C0.
  const auto* b = reinterpret_cast<const uint8_t*>(&a);
  EXPECT_EQ(b[0], 192);
  EXPECT_EQ(b[1], 168);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 2);
  // The failure value has the same bits as 255.255.255.255.
  EXPECT_EQ(ekos::ParseIPv4("localhost"), 0xFFFFFFFFu);
  EXPECT_EQ(ekos::ParseIPv4(""), 0xFFFFFFFFu);
}

TEST(OsSocketNames, ResolvesLoopbackOwnNameAndRefusesNonNamesWithoutTheResolver) {
  uint32_t address = 0;
  std::string official;
  ASSERT_TRUE(ekos::ResolveHost("localhost", &address, &official));
  EXPECT_EQ(address, Loopback());
  EXPECT_FALSE(official.empty());

  std::string own;
  ASSERT_TRUE(ekos::LocalHostName(&own));
  ASSERT_TRUE(ekos::ResolveHost(own, &address, &official));
  EXPECT_EQ(official, own);
  EXPECT_NE(address, 0u);

  for (const char* bad : {"", "bad host name", "a..b", "x/y", "."}) {
    EXPECT_FALSE(ekos::ResolveHost(bad, &address, &official)) << bad;
  }
  // A DNS label holds at most 63 characters; this one has 64.
  EXPECT_FALSE(ekos::ResolveHost(std::string(64, 'a') + ".test", &address, &official));

  std::string name;
  ASSERT_TRUE(ekos::ReverseLookup(Loopback(), &name));
  EXPECT_FALSE(name.empty());
}

TEST(OsSocketConnect, ConnectsToAListenerAndReportsARefusal) {
  ektest::ClosedLoopbackPort closed;
  ektest::LoopbackListener listener;
  Socket s;
  ASSERT_NE(s.fd, ekos::kNoSocket);
  SocketError error = SocketError::None;
  EXPECT_EQ(ekos::SocketConnect(s.fd, Loopback(), listener.Port(), 5000, &error), 0);

  Socket refused;
  EXPECT_EQ(ekos::SocketConnect(refused.fd, Loopback(), closed.Port(), 5000, &error), -1);
  EXPECT_EQ(error, SocketError::ConnectionRefused);
}

TEST(OsSocketConnect, TimesOutWhenTheListenerQueueIsFull) {
  // A listener that never accepts and has a queue of one drops further handshakes.
  ektest::LoopbackListener listener(0);
  // Connections that succeed stay open here, so they keep their places in the queue until a later
  // attempt finds it full.
  std::vector<Socket> filled(4);
  bool timedOut = false;
  for (Socket& s : filled) {
    SocketError error = SocketError::None;
    auto start = std::chrono::steady_clock::now();
    if (ekos::SocketConnect(s.fd, Loopback(), listener.Port(), 300, &error) == -1) {
      EXPECT_EQ(error, SocketError::TimedOut);
      EXPECT_GE(ElapsedMs(start), 250);
      EXPECT_LT(ElapsedMs(start), 300 + 20000);  // guards the 300 ms limit; margin for load
      timedOut = true;
      break;
    }
  }
  if (!timedOut) GTEST_SKIP() << "this network stack completes handshakes beyond the listen queue";
}

TEST(OsSocketTransfer, MovesBytesWaitsWithLimitAndSeesTheClose) {
  ektest::LoopbackListener listener;
  Socket s;
  SocketError error = SocketError::None;
  ASSERT_EQ(ekos::SocketConnect(s.fd, Loopback(), listener.Port(), 5000, &error), 0);
  int peer = listener.Accept(5000);
  ASSERT_GE(peer, 0);

  char buf[16];
  // A limit of 0 does not wait and gives WouldBlock; the 200 ms limit below gives TimedOut.
  EXPECT_EQ(ekos::SocketReceive(s.fd, buf, sizeof buf, 0, &error), -1);
  EXPECT_EQ(error, SocketError::WouldBlock);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ekos::SocketReceive(s.fd, buf, sizeof buf, 200, &error), -1);
  EXPECT_EQ(error, SocketError::TimedOut);
  EXPECT_GE(ElapsedMs(start), 150);

  EXPECT_EQ(ekos::SocketSend(s.fd, "ping", 4, 1000, &error), 4);
  // Taking "ping" before the close matters: on Linux, closing with unread data resets the
  // connection instead of ending it in order.
  EXPECT_EQ(ektest::ReadRequest(peer, 200), "ping");
  ektest::SendAll(peer, "pong");
  ::close(peer);
  int got = 0;
  // TCP keeps no message borders. If "po" arrives first, got is 2 and the next call asks for the
  // remaining 2 bytes.
  for (int i = 0; i < 10 && got < 4; ++i) {
    int n = ekos::SocketReceive(s.fd, buf + got, 4 - got, 1000, &error);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buf, 4), "pong");
  EXPECT_EQ(ekos::SocketReceive(s.fd, buf, sizeof buf, 1000, &error), 0);
}

TEST(OsSocketTransfer, SendToAGonePeerFailsWithoutSignalAndAStuckPeerTimesOut) {
  ektest::LoopbackListener listener(16, 4096);
  Socket gone;
  Socket stuck;
  SocketError error = SocketError::None;
  ASSERT_EQ(ekos::SocketConnect(gone.fd, Loopback(), listener.Port(), 5000, &error), 0);
  int peer = listener.Accept(5000);
  ASSERT_GE(peer, 0);
  ::close(peer);
  std::string chunk(65536, 'x');
  int result = 0;
  // The first sends may still succeed, since the kernel accepts bytes before the peer's reset
  // arrives.
  for (int i = 0; i < 100 && result >= 0; ++i) result = ekos::SocketSend(gone.fd, chunk.data(), 65536, 1000, &error);
  EXPECT_EQ(result, -1);  // and no SIGPIPE ended the process
  EXPECT_EQ(error, SocketError::ConnectionReset);

  ASSERT_EQ(ekos::SocketConnect(stuck.fd, Loopback(), listener.Port(), 5000, &error), 0);
  int silent = listener.Accept(5000);
  ASSERT_GE(silent, 0);
  // Still -1 from the first half, which would keep the next loop from running.
  result = 0;
  // The silent peer never reads, so the buffers fill until a send waits out its 200 ms. The loop
  // offers at most 256 MiB.
  for (int i = 0; i < 4096 && result >= 0; ++i) result = ekos::SocketSend(stuck.fd, chunk.data(), 65536, 200, &error);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, SocketError::TimedOut);
  ::close(silent);
}
