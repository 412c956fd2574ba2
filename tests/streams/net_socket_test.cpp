/*
 * Tests address parsing, name lookup and the TCP client over real loopback connections, with the
 * test itself often playing the server. Accept hands the test a raw descriptor for the other end,
 * which it closes itself; that close is also how a finished stream or a lost peer is produced.
 * Time-outs and the cancel object are set before connecting, so they cover the connection attempt
 * as well as later reads and writes. Time checks leave wide margins for a busy machine.
 */
#include "streams/net/ek_socket.h"

#include "core/ek_exception.h"
#include "tests/streams/net_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Runs body and gives the EkException it throws (fails the test when none).
template <class Body>
EkException Thrown(Body body) {
  try {
    body();
  } catch (const EkException& e) {
    return e;
  }
  ADD_FAILURE() << "no EkException";
  return EkException("");
}

// Makes a single read of up to want bytes and cuts the string to what arrived. A result of zero or
// below gives an empty string, so callers that need to tell those apart must call Read directly.
std::string ReadAll(EkSocketStream& s, int32_t want) {
  std::string got(static_cast<size_t>(want), '\0');
  int32_t n = s.Read(got.data(), want);
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return got;
}

}  // namespace

TEST(NetIPAddress, ParsesAndPrintsDottedAddresses) {
  struct Case {
    const char* text;
    // Parse returns true when the text is not an address, the reverse of the usual sense, so the
    // valid rows expect false.
    bool notAddress;
    const char* back;
  } cases[] = {
      {"192.168.1.2", false, "192.168.1.2"}, {"127.0.0.1", false, "127.0.0.1"}, {"10.0.0.255", false, "10.0.0.255"},
      {"localhost", true, nullptr},          {"1.2.3.4.5", true, nullptr},
  };
  for (const Case& c : cases) {
    EkIPAddress ip;
    EXPECT_EQ(ip.Parse(c.text), c.notAddress) << c.text;
    if (c.back != nullptr) {
      EXPECT_EQ(ip.ToText(), c.back);
    }
  }
}

TEST(NetEntity, ResolvesNamesAndReportsUnknownOnes) {
  EkNetEntity e;
  e.Resolve("localhost");
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(EkIPAddress{e.address}.ToText(), "127.0.0.1");

  EkNetEntity local;
  local.ResolveLocalHost();
  EXPECT_EQ(local.valid, 1);
  EXPECT_FALSE(local.hostName.IsEmpty());

  EkNetEntity bad;
  EkException ex = Thrown([&] { bad.Resolve("bad host name"); });
  EXPECT_EQ(ex.Message(), "Could not resolve network name \"bad host name\".");
  EXPECT_EQ(ex.Code(), EkErrSocket);
  // A failed lookup leaves the entity marked as not valid.
  EXPECT_EQ(bad.valid, 0);

  EkNetEntity reverse;
  EkIPAddress ip;
  ip.Parse("127.0.0.1");
  reverse.ResolveHostName(ip.address, 0);
  EXPECT_EQ(reverse.valid, 1);
  // The name found for an address depends on the machine's configuration, so the test asks only
  // that there is one.
  EXPECT_FALSE(reverse.hostName.IsEmpty());
}

TEST(NetSocketStream, UnconnectedStreamRefusesReadAndWrite) {
  EkSocketStream s;
  // A stream that was never connected counts as being at its end, yet reading from it throws
  // instead of returning an end result.
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(Thrown([&] {
              char b;
              s.Read(&b, 1);
            }).Message(),
            "The network socket stream has not been initialized.");
  EXPECT_EQ(Thrown([&] { s.Write("x", 1); }).Message(), "Could not write to socket stream.");
  EXPECT_EQ(Thrown([&] { s.GetSize(); }).Code(), EkErrNotImplemented);
}

TEST(NetTCPClient, ConnectsByNameAndByAddressAndMovesBytes) {
  ektest::LoopbackListener listener;
  EkTCPClient byName;
  // This returns before Accept is called, because the system completes the handshake while the
  // connection waits in the listen queue.
  byName.Connect(listener.Port(), "localhost");
  EXPECT_FALSE(byName.AtEnd());
  EXPECT_EQ(byName.remote.hostName, "localhost");
  EXPECT_EQ(byName.remote.port, listener.Port());
  int first = listener.Accept(5000);
  ASSERT_GE(first, 0);
  ::close(first);

  EkTCPClient client;
  client.Connect(listener.Port(), "127.0.0.1");
  EXPECT_FALSE(client.remote.hostName.IsEmpty());  // from the reverse lookup
  int peer = listener.Accept(5000);
  ASSERT_GE(peer, 0);

  // An empty write puts nothing on the wire: the peer sees only "hello".
  client.Write("", 0);
  client.Write("hello", 5);
  EXPECT_EQ(ektest::ReadRequest(peer, 300), "hello");
  char none;
  // No data is waiting here, so a zero-length read has to return at once instead of waiting for
  // some.
  EXPECT_EQ(client.Read(&none, 0), 0);

  // Bytes sent before the close stay readable, so the client meets the end only after the "f".
  ektest::SendAll(peer, "abcdef");
  ::close(peer);
  EXPECT_EQ(ReadAll(client, 4), "abcd");
  EXPECT_FALSE(client.AtEnd());
  EXPECT_EQ(ReadAll(client, 10), "ef");  // the rest, then the close
  EXPECT_TRUE(client.AtEnd());
  char b[4];
  // Once the end has been reached, a read gives -1, distinct from the 0 of an empty read.
  EXPECT_EQ(client.Read(b, 4), -1);
}

TEST(NetTCPClient, RefusedConnectionNamesHostAndPort) {
  ektest::ClosedLoopbackPort closed;
  uint16_t port = closed.Port();
  EkTCPClient client;
  EkException ex = Thrown([&] { client.Connect(port, "127.0.0.1"); });
  EXPECT_EQ(ex.Message().Utf8(), "The connection was refused by 127.0.0.1:" + std::to_string(port) + ".");
  EXPECT_EQ(ex.Code(), EkErrSocket);
  EXPECT_TRUE(client.AtEnd());
}

TEST(NetTCPClient, WriteToAGonePeerThrowsWhenNothingWentOut) {
  ektest::LoopbackListener listener;
  EkTCPClient client;
  client.Connect(listener.Port(), "127.0.0.1");
  int peer = listener.Accept(5000);
  ASSERT_GE(peer, 0);
  ::close(peer);
  EkString message;
  // The first write after the peer has gone can still succeed, since the system merely queues the
  // byte; the failure shows up once the peer's reset has come back. Up to 50 tries, 20 ms apart,
  // give it about a second.
  for (int i = 0; i < 50 && message.IsEmpty(); ++i) {
    try {
      client.Write("x", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const EkException& e) {
      message = e.Message();
    }
  }
  EXPECT_EQ(message, "All data were not sent before target disconnected.");
  EXPECT_TRUE(client.AtEnd());
}

TEST(NetTCPClient, SilentServerTimesOutInsteadOfHanging) {
  ektest::RecordingServer server({ektest::RecordingServer::kSilent});
  EkTCPClient client;
  client.SetTimeout(200);
  client.Connect(server.Port(), "127.0.0.1");
  auto start = std::chrono::steady_clock::now();
  char b[16];
  EkException ex = Thrown([&] { client.Read(b, sizeof b); });
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(ex.Code(), EkErrSocket);
  EXPECT_EQ(ex.Message(), "The network connection timed out: no data arrived within 200 ms.");
  // The lower bound proves that the read really waited; it sits 50 ms under the limit to allow for
  // timer differences.
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 200 + 20000);  // guards the 200 ms limit against a silent server; margin for load

  // Non-blocking mode returns at once with what is there.
  client.SetBlocking(false);
  // The time-out did not end the connection: with nothing to read, the result is 0, not an
  // exception or the -1 of a closed stream.
  EXPECT_EQ(client.Read(b, sizeof b), 0);
  EXPECT_EQ(EkSocketStream().Timeout(), 30000);
}

TEST(NetTCPClient, ConnectTimesOutWhenTheServerNeverCompletesTheHandshake) {
  ektest::LoopbackListener listener(0);  // never accepts; a full queue drops handshakes
  // Keeping the clients in a vector holds the earlier connections open, so they go on filling the
  // queue while the next one tries.
  std::vector<EkTCPClient> clients(4);
  for (EkTCPClient& c : clients) {
    c.SetTimeout(300);
    try {
      c.Connect(listener.Port(), "127.0.0.1");
    } catch (const EkException& e) {
      EXPECT_EQ(e.Code(), EkErrSocket);
      EXPECT_EQ(e.Message().Utf8(), "Timed out connecting to a TCP server (host 127.0.0.1, port " +
                                        std::to_string(listener.Port()) + ") after 300 ms.");
      // Which client is the first to time out depends on the system's queue, so one time-out is
      // enough.
      return;
    }
  }
  GTEST_SKIP() << "this network stack completes handshakes beyond the listen queue";
}

// A cancel from another thread ends a wait in progress at once: the waits
// here are allowed a minute, so only the cancel can end them with its
// message. Once cancelled, every later step throws without waiting, even a
// read that would find bytes ready.
TEST(NetTCPClient, ACancelEndsEveryWaitAtOnce) {
  const char* const cancelled = "The network operation has been cancelled.";
  struct Case {
    const char* name;
    bool write;  // else a read
  } cases[] = {{"read from a silent server", false}, {"write to a peer that never reads", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ektest::LoopbackListener listener(16, 4096);
    // Declared before the clients that are given its address, so it outlives them.
    EkNetCancel cancel;
    EkTCPClient client;
    client.SetTimeout(60000);
    client.SetCancel(&cancel);
    client.Connect(listener.Port(), "127.0.0.1");
    const int peer = listener.Accept(5000);
    ASSERT_GE(peer, 0);
    std::thread canceller([&] {
      // Gives the main thread time to enter its wait. A cancel that came earlier would end in the
      // same message.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancel.Cancel();
    });
    EkException ex = Thrown([&] {
      if (c.write) {
        const std::string block(1 << 20, 'x');
        // The peer never reads, so the 1 MiB blocks fill the buffers on both sides until a write
        // has to wait. Only an exception leaves this loop.
        for (;;) client.Write(block.data(), static_cast<int32_t>(block.size()));
      }
      char b[16];
      client.Read(b, sizeof b);
    });
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program.
    canceller.join();
    EXPECT_EQ(ex.Message(), cancelled);
    EXPECT_EQ(ex.Code(), EkErrSocket);
    EXPECT_TRUE(cancel.Cancelled());

    // With bytes on their way to the client, a read that ignored the cancel could succeed.
    ektest::SendAll(peer, "ready");
    char b[16];
    EXPECT_EQ(Thrown([&] { client.Read(b, sizeof b); }).Message(), cancelled);
    EXPECT_EQ(Thrown([&] { client.Write("x", 1); }).Message(), cancelled);
    // A client that has never connected is stopped by the same cancel object, even though the
    // listener would take the connection.
    EkTCPClient late;
    late.SetCancel(&cancel);
    EXPECT_EQ(Thrown([&] { late.Connect(listener.Port(), "127.0.0.1"); }).Message(), cancelled);
    ::close(peer);
  }
}
