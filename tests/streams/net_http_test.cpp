/*
 * Checks the HTTP client at three depths: address splitting and text encoding on their own,
 * request building and reply parsing without a connection, and whole exchanges with scripted
 * servers on loopback ports. A scripted server gets its replies up front and hands them out in
 * order, so a script must list them in the order the requests will come. The requests it recorded
 * are then compared byte for byte with the expected text. The number passed to Request is how many
 * redirects it may follow. Failures are checked through the message and code of the exception.
 */
#include "streams/net/ek_http_stream.h"

#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/net/ek_url_split.h"
#include "tests/streams/net_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Runs body and returns the exception it throws, so that message and code can be checked after the
// call. If nothing is thrown, it records a failure and returns an exception with an empty message,
// which lets the test go on. Exceptions of other types pass through.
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

// Keeps the order given, which becomes the order of the fields in the query or body. Keys and
// values go in unescaped, because the stream does the encoding.
EkList<EkStringPair> Pairs(std::initializer_list<std::pair<const char*, const char*>> items) {
  EkList<EkStringPair> list;
  for (const auto& [k, v] : items) list.Add(EkStringPair{EkString::FromUtf8(k), EkString::FromUtf8(v)});
  return list;
}

// Builds the exact bytes a GET is expected to send: bare line feeds, the port after the host in
// any case, and no further headers. The caller passes path already escaped, so a wrong escape in
// the client shows up as a difference.
std::string Head(const std::string& path, uint16_t port, const std::string& host = "127.0.0.1") {
  return "GET " + path + " HTTP/1.0\nHost: " + host + ":" + std::to_string(port) + "\nConnection: Close\n\n";
}

}  // namespace

TEST(NetUrl, SplitsHostPathAndPort) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
    uint16_t port;
    bool portGiven;
  } cases[] = {
      {"http://example.test/files/a.zip", "example.test", "/files/a.zip", 80, false},
      {"HTTP://example.test", "example.test", "/", 80, false},
      {"example.test:8080/x?y=1", "example.test", "/x?y=1", 8080, true},
      {"http://h:0/p", "h", "/p", 80, true},
      {"http://h:65535/p", "h", "/p", 65535, true},
      {"h:/p", "h", "/p", 80, true},
      {"http://h/p:81", "h", "/p:81", 80, false},
      {"", "", "/", 80, false},
  };
  for (const Case& c : cases) {
    EkString host, path;
    // Both outputs start with values that no case expects, so one that Split forgets to set is
    // noticed.
    uint16_t port = 1;
    bool portGiven = !c.portGiven;
    EkUrl::Split(c.url, host, path, port, &portGiven);
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(portGiven, c.portGiven) << c.url;
  }
  // "httpx" shows that the whole scheme is compared, not just its first four letters.
  for (const char* refused : {"https://example.test/", "ftp://h/x", "file:///etc/passwd", "httpx://h/"}) {
    EkString host, path;
    uint16_t port = 0;
    EkException e = Thrown([&] { EkUrl::Split(refused, host, path, port); });
    EXPECT_EQ(e.Message().Utf8(), std::string("Only plain HTTP addresses can be fetched (\"") + refused + "\").");
  }
  // A port that would wrap to another one, or is no number at all.
  for (const char* refused :
       {"127.0.0.1:83637/upd", "http://h:65536/", "h:99999999999999999999", "h:-1/p", "h:x/p", "h:80x"}) {
    // Cut to 16 bits, 83637 would become 18101 and 65536 would become 0, so the range has to be
    // checked before the value is narrowed. "80x" shows that digits followed by other text are
    // refused as well.
    EkString host, path;
    uint16_t port = 0;
    EkException e = Thrown([&] { EkUrl::Split(refused, host, path, port); });
    EXPECT_EQ(e.Message().Utf8(), std::string("The port of \"") + refused + "\" is not a number from 1 to 65535.");
  }
}

TEST(NetUrl, FormEncodingKeepsReservedCharactersIntact) {
  // The characters that separate form fields are escaped, so a value cannot split into two fields.
  // A space becomes %20, not a plus sign.
  EXPECT_EQ(EkUrl::EncodeFormText("a&b=c+d%e f"), "a%26b%3Dc%2Bd%25e%20f");
  // Form text is escaped as UTF-8, so the single character U+00E9 gives two bytes, C3 and A9. The
  // marks - . _ ~ pass unchanged.
  EXPECT_EQ(EkUrl::EncodeFormText(u"\u00e9-._~Z9"), "%C3%A9-._~Z9");
  EXPECT_EQ(EkUrl::EncodeFormText(""), "");
}

TEST(NetHttpRequest, BuildsTheExactRequestBytes) {
  EkHTTPStream s;
  EkList<EkStringPair> params = Pairs({{"a", "1 2"}, {"b", "x&y"}});
  // The Prepare calls only fill in the request, so the bytes can be checked without a connection.
  s.PrepareGet("h", "/downloadupdate/", &params, 80);
  EXPECT_EQ(s.RequestHead(), "GET /downloadupdate/?a=1%202&b=x%26y HTTP/1.0\nHost: h:80\nConnection: Close\n\n");

  s.PrepareGet("h", u"/a b/\u00e9.zip", nullptr, 8080);
  // In a path the same U+00E9 becomes the single byte E9, unlike the two bytes it gives in form
  // text. The slashes stay as they are.
  EXPECT_EQ(s.RequestHead(), "GET /a%20b/%E9.zip HTTP/1.0\nHost: h:8080\nConnection: Close\n\n");

  EkList<EkStringPair> form = Pairs({{"email", ""}, {"text", "hi"}});
  s.PreparePost("h", "/submitnoteprog.php", &form, 80);
  // Added headers come after the fixed ones. The Content-Length of 14 is the length of
  // "email=&text=hi", where the empty value still keeps its key and equals sign.
  s.AddRequestHeader("X-One", "1");
  EXPECT_EQ(s.RequestHead(),
            "POST /submitnoteprog.php HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
            "Content-Length: 14\nHost: h:80\nConnection: Close\nX-One: 1\n\n");
  EXPECT_EQ(s.Body(), "email=&text=hi");
  // For a POST the parameters go into the body, so the query stays empty.
  EXPECT_EQ(s.Query(), "");
}

TEST(NetHttpRequest, SendsGetWithTheGivenHostTextOverTheConnection) {
  ektest::RecordingServer server({"HTTP/1.0 200 OK\nContent-length: 5\n\nhello"});
  EkHTTPStream s;
  // Connecting separately from PrepareGet lets the Host line name "h:80" while the bytes go to the
  // test server's own port.
  s.Connect(server.Port(), "127.0.0.1");
  EkList<EkStringPair> params = Pairs({{"a", "1 2"}, {"b", "x&y"}});
  s.PrepareGet("h", "/downloadupdate/", &params, 80);
  ASSERT_TRUE(s.Request(0));
  EXPECT_EQ(s.Status(), 200);
  EXPECT_EQ(s.Reason(), "OK");
  EXPECT_EQ(s.GetSize(), 5);
  char body[16];
  EXPECT_EQ(s.Read(body, sizeof body), 5);
  EXPECT_EQ(std::string(body, 5), "hello");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /downloadupdate/?a=1%202&b=x%26y HTTP/1.0\nHost: h:80\nConnection: Close\n\n");
}

TEST(NetHttpRequest, OpenUrlSendsEscapedPathQueryAndPort) {
  // Two replies, because each of the two streams below makes a connection of its own.
  ektest::RecordingServer server({"HTTP/1.0 200 OK\n\n", "HTTP/1.0 200 OK\n\n"});
  std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  EkHTTPStream withPath;
  // The space in the path is escaped, but the question mark must survive as the start of the
  // query.
  withPath.OpenUrl(EkString::FromUtf8(base + "/files/a b.zip?x=1"));
  EXPECT_TRUE(withPath.Request(0));
  // Without a Content-Length header the size is reported as 0.
  EXPECT_EQ(withPath.GetSize(), 0);
  EkHTTPStream bare;
  bare.OpenUrl(EkString::FromUtf8(base));
  EXPECT_TRUE(bare.Request(0));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Head("/files/a%20b.zip?x=1", server.Port()));
  EXPECT_EQ(requests[1], Head("/", server.Port()));
}

TEST(NetHttpRequest, PostSendsAFormEncodedBody) {
  ektest::RecordingServer server({"HTTP/1.0 200 OK\n\n"});
  EkHTTPStream s;
  EkList<EkStringPair> form = Pairs({{"email", "a+b@x.test"}, {"text", "50% & more=yes"}});
  s.OpenPost("127.0.0.1", "/submit", &form, server.Port());
  EXPECT_TRUE(s.Request(0));
  // Content-Length has to count these encoded bytes, not the shorter raw text: "@" alone grows
  // from one byte to three.
  std::string body = "email=a%2Bb%40x.test&text=50%25%20%26%20more%3Dyes";
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "POST /submit HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\nConnection: Close\n\n" + body);
}

TEST(NetHttpRedirect, FollowsRelativeAbsoluteAndFullLocations) {
  // The target is created first because its port has to appear in the other server's third reply.
  ektest::RecordingServer target({"HTTP/1.0 200 OK\n\n"});
  std::string full = "http://127.0.0.1:" + std::to_string(target.Port()) + "/last?q=1";
  // The three forms of Location: "next.php" replaces the last part of /dir/page.php, "/other/x"
  // replaces the whole path on the same server, and the full address also changes the port.
  ektest::RecordingServer server({"HTTP/1.1 302 Found\r\nLocation: next.php\r\n\r\n",
                                  "HTTP/1.1 301 Moved\r\nLocation: /other/x\r\n\r\n",
                                  "HTTP/1.1 302 Found\r\nLocation: " + full + "\r\n\r\n"});
  EkHTTPStream s;
  s.OpenGet("127.0.0.1", "/dir/page.php", nullptr, server.Port());
  // Three redirects are followed to reach the final 200, so a limit of 3 still allows the last
  // one.
  EXPECT_TRUE(s.Request(3));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], Head("/dir/page.php", server.Port()));
  EXPECT_EQ(requests[1], Head("/dir/next.php", server.Port()));
  EXPECT_EQ(requests[2], Head("/other/x", server.Port()));
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_EQ(target.Requests()[0], Head("/last?q=1", target.Port()));
}

TEST(NetHttpRedirect, EachRedirectFollowsItsOwnLocation) {
  ektest::RecordingServer target({"HTTP/1.0 200 OK\nContent-length: 2\n\nok"});
  std::string full = "http://127.0.0.1:" + std::to_string(target.Port()) + "/final";
  ektest::RecordingServer server(
      {"HTTP/1.0 302 Found\nLocation: /one\n\n", "HTTP/1.0 302 Found\nLocation: " + full + "\n\n"});
  EkHTTPStream s;
  s.OpenGet("127.0.0.1", "/start", nullptr, server.Port());
  EXPECT_TRUE(s.Request(5));
  EXPECT_EQ(s.GetSize(), 2);
  EXPECT_EQ(s.Port(), target.Port());
  // Headers belong to the latest reply only. If those of the earlier 302 replies were kept, this
  // lookup would find an old Location, and a later redirect could follow the wrong one.
  EXPECT_EQ(Thrown([&] { s.GetHeader("Location"); }).Message(), "Requested HTTP header not found.");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], Head("/one", server.Port()));
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_EQ(target.Requests()[0], Head("/final", target.Port()));
}

TEST(NetHttpRedirect, LimitsMissingLocationAndSchemeChanges) {
  // The three replies serve the three streams below in turn, so the blocks cannot be reordered
  // without changing the script.
  ektest::RecordingServer server({"HTTP/1.1 302 Found\nLocation: next.php\n\n", "HTTP/1.1 301 Moved\n\n",
                                  "HTTP/1.1 302 Found\nLocation: https://127.0.0.1/x\n\n"});
  EkHTTPStream none;
  none.OpenGet("127.0.0.1", "/dir/page.php", nullptr, server.Port());
  // With no redirects allowed, a 302 is an ordinary unsuccessful result: false, with the status
  // kept and nothing thrown.
  EXPECT_FALSE(none.Request(0));
  EXPECT_EQ(none.Status(), 302);

  EkHTTPStream missing;
  missing.OpenGet("127.0.0.1", "/", nullptr, server.Port());
  // A redirect that may be followed but names no target throws instead of returning false.
  EkException e = Thrown([&] { missing.Request(1); });
  EXPECT_EQ(e.Message(), "Requested HTTP header not found.");
  EXPECT_EQ(e.Code(), EkErrHttpReply);

  EkHTTPStream scheme;
  scheme.OpenGet("127.0.0.1", "/", nullptr, server.Port());
  EXPECT_EQ(Thrown([&] { scheme.Request(1); }).Message(),
            "Only plain HTTP addresses can be fetched (\"https://127.0.0.1/x\").");
  // One request per stream: neither failed redirect sent a second one here.
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(NetHttpRequest, RefusedAndSilentServersFail) {
  ektest::ClosedLoopbackPort closed;
  uint16_t port = closed.Port();
  EkHTTPStream refused;
  // OpenGet itself connects, so the refusal is thrown here, before any Request.
  EkException e = Thrown([&] { refused.OpenGet("127.0.0.1", "/", nullptr, port); });
  EXPECT_EQ(e.Message().Utf8(), "The connection was refused by 127.0.0.1:" + std::to_string(port) + ".");
  EXPECT_EQ(e.Code(), EkErrSocket);

  ektest::RecordingServer silent({ektest::RecordingServer::kSilent});
  EkHTTPStream s;
  // Set before OpenGet so that it is in force from the connection onwards.
  s.SetTimeout(300);
  s.OpenGet("127.0.0.1", "/", nullptr, silent.Port());
  auto start = std::chrono::steady_clock::now();
  // The silent server lets the client connect, so the wait ends in Request, where the reply is
  // read.
  EXPECT_EQ(Thrown([&] { s.Request(0); }).Code(), EkErrSocket);
  // Guards the 300 ms time-out against a server that never answers; the
  // margin is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300) + std::chrono::seconds(20));
}

TEST(NetHttpReply, ParsesTheHeadAndLeavesTheBody) {
  struct Case {
    const char* head;
    int32_t status;
    const char* reason;
    // Needs 64 bits: the 5000000000 below does not fit in 32. Heads without the header give 0.
    int64_t size;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 42\r\n\r\n", 200, "OK", 42},
      {"HTTP/1.0 404 Not Found \nServer: x\n\n", 404, "Not Found", 0},
      {"HTTP/1.0 2\n\n", 2, "", 0},
      {"HTTP/1.0 200 OK\nContent-length: 5000000000\n\n", 200, "OK", 5000000000},
      // A broken UTF-8 sequence before a line end does not run into the body.
      {"HTTP/1.0 200 OK\nY: \xE2\x82"
       "b\nX: a\xC2\n\n",
       200, "OK", 0},
  };
  for (const Case& c : cases) {
    EkMemoryStream m;
    // The four bytes after the blank line must still be unread when the head has been parsed. A
    // parser that read ahead would take them from the body.
    std::string bytes = std::string(c.head) + "BODY";
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.Seek(0, EkSeekBegin);
    EkHTTPStream s;
    s.ReadReplyHead(m);
    EXPECT_EQ(s.Status(), c.status) << c.head;
    EXPECT_EQ(s.Reason(), c.reason) << c.head;
    EXPECT_EQ(s.GetSize(), c.size) << c.head;
    char rest[8];
    EXPECT_EQ(m.Read(rest, 8), 4);
    EXPECT_EQ(std::string(rest, 4), "BODY");
  }

  EkMemoryStream m;
  std::string head = "HTTP/1.0 200 OK\nX-Test:   spaced value  \nb: 2\na: 1\n\n";
  m.Write(head.data(), static_cast<int32_t>(head.size()));
  m.Seek(0, EkSeekBegin);
  EkHTTPStream s;
  s.ReadReplyHead(m);
  // Names match whatever their case, and spaces around the value are dropped. "b" arrives before
  // "a", so lookups must not rely on the server sending sorted headers.
  EXPECT_EQ(s.GetHeader("x-test"), "spaced value");
  EXPECT_EQ(s.GetHeader("A"), "1");
  EXPECT_EQ(s.GetHeader("b"), "2");
}

TEST(NetHttpReply, MalformedHeadsThrowTheirMessages) {
  // The rows cover a missing or short status line, input that ends before the blank line, a line
  // without a colon, and bad lengths. 9223372036854775808 is one more than a signed 64-bit integer
  // can hold, and an empty length is refused, not read as 0.
  struct Case {
    const char* head;
    const char* message;
  } cases[] = {
      {"", "Invalid HTTP reply header."},
      {"\r", "Invalid HTTP reply header."},
      {"HTTP/1.0\n\n", "Invalid HTTP reply header line."},
      {"HTTP/1.0 200 OK\nA: b\n", "EkHTTPStream reading HTTP reply header."},
      {"HTTP/1.0 200 OK\nA: b", "EkHTTPStream reading HTTP reply header."},
      {"HTTP/1.0 200 OK\n\x95\xb8", "EkHTTPStream reading HTTP reply header."},
      {"HTTP/1.0 200 OK\nno colon\n\n", "EkHTTPStream invalid HTTP reply header line."},
      {"HTTP/1.0 200 OK\nContent-Length: -5\n\n", "Invalid HTTP reply Content-Length."},
      {"HTTP/1.0 200 OK\nContent-Length: 12345678901234567890123\n\n", "Invalid HTTP reply Content-Length."},
      {"HTTP/1.0 200 OK\nContent-Length: 9223372036854775808\n\n", "Invalid HTTP reply Content-Length."},
      {"HTTP/1.0 200 OK\nContent-Length: 12x\n\n", "Invalid HTTP reply Content-Length."},
      {"HTTP/1.0 200 OK\nContent-Length:\n\n", "Invalid HTTP reply Content-Length."},
  };
  for (const Case& c : cases) {
    EkMemoryStream m;
    m.Write(c.head, static_cast<int32_t>(std::strlen(c.head)));
    m.Seek(0, EkSeekBegin);
    EkHTTPStream s;
    EkException e = Thrown([&] { s.ReadReplyHead(m); });
    EXPECT_EQ(e.Message(), c.message) << c.head;
    // Whatever the message, a malformed head carries this one code, which tells it apart from the
    // EkErrSocket of a failed connection.
    EXPECT_EQ(e.Code(), EkErrHttpReply) << c.head;
  }
}

// Servers that never finish the head: lines without end, one line without end,
// and a byte every 50 ms (each receive in time, the whole head not). The size
// limits end the first two, however slowly the bytes come: their deadline is
// only a guard.
TEST(NetHttpReply, EndlessAndSlowHeadsFailWithTheirMessages) {
  using ektest::RecordingServer;
  const std::string status = "HTTP/1.0 200 OK\n";
  struct Case {
    std::string reply;
    int32_t deadlineMs;
    const char* message;
  } cases[] = {
      {RecordingServer::Endless(status, "X-Filler: 0123456789\n"), EkHTTPStream::kDefaultHeadDeadlineMs,
       "The HTTP reply head is too long."},
      {RecordingServer::Endless(status + "X: ", "0123456789abcdef"), EkHTTPStream::kDefaultHeadDeadlineMs,
       "An HTTP reply header line is too long."},
      {RecordingServer::Endless(status, "X: y\n", 50), 600, "The HTTP reply head did not arrive in time."},
  };
  for (const Case& c : cases) {
    RecordingServer server({c.reply});
    EkHTTPStream s;
    // Longer than both the 50 ms gaps and the 600 ms deadline, so in the slow case no single
    // receive times out and the deadline for the whole head has to end the wait.
    s.SetTimeout(2000);
    s.SetHeadDeadline(c.deadlineMs);
    s.OpenGet("127.0.0.1", "/", nullptr, server.Port());
    auto start = std::chrono::steady_clock::now();
    EkException e = Thrown([&] { s.Request(0); });
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Code(), EkErrHttpReply);
    // Guards the head's deadline and the limits on its size: each endless
    // reply would otherwise be read for ever. Margin for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.deadlineMs) + std::chrono::seconds(20));
    s.Close();
  }
  // A fresh stream allows one minute for the head.
  EXPECT_EQ(EkHTTPStream().HeadDeadline(), 60000);
}
