// The feedback note against a recording loopback server: the form body, its
// hash and the server's verdict.
#include "installer/update/ek_web_note.h"

#include "core/ek_exception.h"
#include "tests/streams/net_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

using ektest::BodyFields;

// The text goes into the shell command between single quotes, so it must not contain one itself.
// printf '%s' adds no line feed, which would change the hash.
std::string Md5Hex(const std::string& text) {
  // md5sum as the oracle, upper-cased.
  std::string command = "printf '%s' '" + text + "' | md5sum";
  FILE* p = ::popen(command.c_str(), "r");
  char buf[64] = {};
  // Takes just the 32 hex digits and leaves the file name column of md5sum unread. If the command
  // cannot be started the result is empty, and the comparison with a real hash fails.
  size_t n = p != nullptr ? std::fread(buf, 1, 32, p) : 0;
  if (p != nullptr) ::pclose(p);
  std::string hex(buf, n);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The empty body matters: the client takes any text in the body as a refusal, even with status
// 200.
const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";

struct Sent {
  std::string request;
  std::string error;  // the thrown message, "" when accepted
  // Stays -1 when nothing was thrown.
  int32_t code = -1;
};

// Sends one note to a server of its own and returns both sides of the exchange. An EkException
// becomes part of the result, so a test can check a refusal as plainly as a success.
Sent Post(const std::string& reply, const EkString& subject, const EkString& check, const EkString& text,
          const EkString& email, const EkString& attachmentName = EkString(), const EkString& data = EkString(),
          bool hex = false) {
  ektest::RecordingServer server({reply});
  Sent sent;
  EkString url = EkString::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/submitnoteprog.php");
  try {
    PostWebNote(url, subject, check, text, email, attachmentName, data, hex);
  } catch (const EkException& e) {
    sent.error = e.Message().Utf8();
    sent.code = e.Code();
  }
  auto requests = server.Requests();
  // Guards against a post that failed before any request was recorded. The request is then empty.
  if (!requests.empty()) sent.request = requests[0];
  return sent;
}

TEST(WebNoteTest, FieldsAndHashOfAPlainNote) {
  // The "&" and "=" in the text would split the form body if sent as they are, so the field comes
  // back whole only if they were escaped.
  Sent sent = Post(kOk, "s1", "k1", "why & how = fine", "");
  EXPECT_EQ(sent.error, "");
  EXPECT_EQ(sent.request.rfind("POST /submitnoteprog.php HTTP/1.0\n", 0), 0u) << sent.request;
  EXPECT_NE(sent.request.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos);
  // The fields are compared as a list, so their order counts too. The hash is over the check text
  // followed by the subject, "k1s1", with the empty email adding nothing.
  Fields expected = {{"email", ""}, {"text", "why & how = fine"}, {"subject", "s1"}, {"hash", Md5Hex("k1s1")}};
  EXPECT_EQ(BodyFields(sent.request), expected);
  EXPECT_EQ(WebNoteHash("k1", "s1", "").Utf8(), Md5Hex("k1s1"));
}

TEST(WebNoteTest, HashCoversCheckSubjectAndEmailButNotText) {
  EkString base = WebNoteHash("k1", "s1", "");
  EXPECT_NE(WebNoteHash("k1", "s1", "a@b.test"), base);
  EXPECT_EQ(WebNoteHash("k1", "s1", "a@b.test").Utf8(), Md5Hex("k1s1a@b.test"));
  Sent one = Post(kOk, "s1", "k1", "first", "");
  Sent two = Post(kOk, "s1", "k1", "second text", "");
  // Index 3 is the hash, the fourth field. It is equal for both notes although their texts differ.
  EXPECT_EQ(BodyFields(one.request)[3], BodyFields(two.request)[3]);
  // The uninstaller's check text follows the multiplier setting.
  int32_t saved = EkYearCheckMultiplier();
  EkString before = YearCheckText();
  // The multiplier is shared by the process, so it is put back after the comparison.
  EkSetYearCheckMultiplier(saved + 1);
  EXPECT_NE(YearCheckText(), before);
  EkSetYearCheckMultiplier(saved);
}

TEST(WebNoteTest, AttachmentFields) {
  // The flag chooses the name of the data field and does not convert the data: "4142" arrives as
  // "4142". The name and data follow the four plain fields, hence indexes 4 and 5 of six.
  Sent hex = Post(kOk, "s", "k", "t", "", "log.txt", "4142", true);
  Fields f = BodyFields(hex.request);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[4], std::make_pair(std::string("attachementname"), std::string("log.txt")));
  EXPECT_EQ(f[5], std::make_pair(std::string("attachementhex"), std::string("4142")));
  Sent plain = Post(kOk, "s", "k", "t", "", "log.txt", "a=b&c", false);
  f = BodyFields(plain.request);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[5], std::make_pair(std::string("attachement"), std::string("a=b&c")));
  // Data without a name is not sent.
  EXPECT_EQ(BodyFields(Post(kOk, "s", "k", "t", "", "", "4142", true).request).size(), 4u);
}

TEST(WebNoteTest, ServerVerdicts) {
  // A note is accepted only with a 2xx status and an empty body. Otherwise the body is the error,
  // with its CR LF turned into a line feed, and it wins over the status: the 404 gives "no such
  // page". Only a failure without a body gets the built message with the status number.
  struct Case {
    std::string reply;
    std::string error;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", ""},
      {"HTTP/1.0 204 No Content\r\n\r\n", ""},
      {"HTTP/1.0 200 OK\r\n\r\nOK", "OK"},
      {"HTTP/1.0 200 OK\r\n\r\nDuplicate note.\r\n", "Duplicate note.\n"},
      {"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
       "The note was refused by the server (HTTP status 500)."},
      {"HTTP/1.0 404 Not Found\r\n\r\nno such page", "no such page"},
  };
  for (const Case& c : cases) {
    Sent sent = Post(c.reply, "s", "k", "t", "");
    EXPECT_EQ(sent.error, c.error) << c.reply;
  }
}

TEST(WebNoteTest, ATimeOutBoundsTheWholeExchange) {
  // A server that accepts and says nothing, and one that trickles its body.
  const std::string replies[] = {ektest::RecordingServer::kSilent,
                                 ektest::RecordingServer::Endless("HTTP/1.0 200 OK\r\n\r\n", "x", 50)};
  for (const std::string& reply : replies) {
    ektest::RecordingServer server({reply});
    EkString url = EkString::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/submitnoteprog.php");
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the time-out in milliseconds. Both servers must end in an exception,
    // including the trickling one, whose reply has already begun with status 200.
    EXPECT_THROW(PostWebNote(url, "s", "k", "t", "", "", "", false, 500), EkException);
    // Guards the time-out over the whole exchange (500 ms here): a limit per
    // read would never end the trickle. The margin is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500) + std::chrono::seconds(20));
  }
}

TEST(WebNoteTest, RefusedConnectionThrowsSocketError) {
  ektest::ClosedLoopbackPort closed;
  EkString url = EkString::FromUtf8("http://127.0.0.1:" + std::to_string(closed.Port()) + "/submitnoteprog.php");
  try {
    PostWebNote(url, "s", "k", "t", "", "", "", false);
    // Without this a post that throws nothing would pass, as the only check is in the handler.
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Code(), EkErrSocket);
  }
}

}  // namespace
