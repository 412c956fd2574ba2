// EkHTTPStream, the HTTP/1.0 client: one request per connection
// ("Connection: Close"), every request line ended by a line feed alone. After
// Request the caller reads the reply body straight from the socket with Read.
//
// Request bytes:
//   GET <escaped path>[?<query>] HTTP/1.0\n          (or POST <escaped path> HTTP/1.0\n
//                                                     Content-Type: application/x-www-form-urlencoded\n
//                                                     Content-Length: <body bytes>\n)
//   Host: <host>:<port>\n
//   Connection: Close\n
//   <name>: <value>\n                                 (additional request headers)
//   \n
//   <form body>                                       (POST)
//
// Reply head: a status line "<version> <3-digit status> <reason>", then header
// lines "<name>:<value>" up to an empty line; carriage returns are dropped.
// The head may hold 64 KiB, a line 8 KiB, and it must be complete within the
// head deadline (60 s by default) besides the socket's per-receive time-out;
// "Content-Length" is a plain decimal number. Each breach fails with code 513.
#pragma once

#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "streams/net/ek_socket.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class EkHTTPStream : public EkTCPClient {
 public:
  enum Method : int32_t { Get = 0, Post = 1 };

  EkHTTPStream() = default;
  ~EkHTTPStream() override;

  // Connect to host:port and prepare a GET of path with the parameters as query
  // (values escaped), or a POST of them as a form body.
  void OpenGet(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters, uint16_t port);
  void OpenPost(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters, uint16_t port);
  // Connect to the url's host and port and prepare a GET of its path and query.
  // Only plain HTTP addresses are accepted.
  void OpenUrl(const EkString& url);

  // The preparing halves of OpenGet and OpenPost, for a stream that is already
  // connected: they store the request without connecting.
  void PrepareGet(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters, uint16_t port);
  void PreparePost(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters, uint16_t port);

  // Sends the request and reads the reply head, following up to `redirects`
  // redirects. True when the final status is 2xx.
  bool Request(int32_t redirects);

  // The bytes Request sends before the body ("" for an unknown method).
  std::string RequestHead() const;
  static constexpr int64_t kMaxHead = 65536;
  static constexpr int32_t kMaxHeadLine = 8192;
  static constexpr int32_t kDefaultHeadDeadlineMs = 60000;
  // The longest time a reply head may take to arrive in whole (0: no limit).
  void SetHeadDeadline(int32_t milliseconds) { headDeadlineMs_ = milliseconds; }
  int32_t HeadDeadline() const { return headDeadlineMs_; }

  // Reads a reply head from source: status, reason, headers, content length.
  // The headers of an earlier reply are dropped first.
  void ReadReplyHead(EkStream& source);

  // The reply's "Content-length", 0 without one.
  int64_t GetSize() override { return contentLength_; }
  // Value of a reply header (name without regard to case); throws
  // "Requested HTTP header not found." (513) when absent.
  EkString GetHeader(const EkString& name) const;
  virtual void AddReplyHeader(const EkString& name, const EkString& value);
  void AddRequestHeader(const EkString& name, const EkString& value);

  int32_t Status() const { return status_; }
  const EkString& Reason() const { return reason_; }
  const EkString& Host() const { return host_; }
  const EkString& Path() const { return path_; }
  const EkString& Query() const { return query_; }
  uint16_t Port() const { return port_; }
  int32_t RequestMethod() const { return method_; }
  const std::string& Body() const { return body_; }

 private:
  void ConnectBlocking(uint16_t port, const EkString& host);
  void FollowRedirect();
  bool ReadHeadLine(EkStream& source, EkString& line, int64_t& headBytes);

  std::vector<std::pair<EkString, EkString>> requestHeaders_;
  std::vector<std::pair<EkString, EkString>> replyHeaders_;  // sorted by name once the head is read
  EkString host_;
  EkString path_;
  EkString query_;
  uint16_t port_ = 0;
  std::string body_;  // the encoded form of a POST
  int64_t contentLength_ = 0;
  int32_t headDeadlineMs_ = kDefaultHeadDeadlineMs;
  uint32_t headStart_ = 0;
  int32_t status_ = -1;
  EkString reason_;
  int32_t method_ = Get;
};
