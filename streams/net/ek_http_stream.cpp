#include "streams/net/ek_http_stream.h"

#include "core/ek_exception.h"
#include "core/ek_codec.h"
#include "streams/ek_url.h"
#include "streams/net/ek_url_split.h"

#include "os/ek_os.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

[[noreturn]] void ThrowReply(const char* message) {
  throw EkException(EkString(), EkTranslate(message), EkErrHttpReply);
}

// Header names are compared without regard to case.
int32_t CompareNames(const EkString& a, const EkString& b) { return a.CompareNoCase(b); }

// Without leading and trailing characters of code 32 or less.
EkString Trimmed(const EkString& text) {
  int32_t first = 0;
  int32_t last = text.Length();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return text.Mid(first, last - first);
}

// A "Content-Length" value: a plain decimal number that fits in 64 bits.
int64_t ContentLength(const EkString& value) {
  if (value.IsEmpty() || value.Length() > 19) ThrowReply("Invalid HTTP reply Content-Length.");
  uint64_t n = 0;
  for (int32_t i = 0; i < value.Length(); ++i) {
    char16_t c = value[i];
    if (c < u'0' || c > u'9') ThrowReply("Invalid HTTP reply Content-Length.");
    n = n * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (n > static_cast<uint64_t>(INT64_MAX)) ThrowReply("Invalid HTTP reply Content-Length.");
  return static_cast<int64_t>(n);
}

// "name=value" pairs joined by "&".
template <class EncodeName, class EncodeValue>
EkString JoinPairs(const EkList<EkStringPair>* pairs, EncodeName encodeName, EncodeValue encodeValue) {
  EkString out;
  if (pairs == nullptr) return out;
  for (int32_t i = 0; i < pairs->Count(); ++i) {
    if (i > 0) out.Append(u'&');
    out.Append(encodeName((*pairs)[i].key));
    out.Append(u'=');
    out.Append(encodeValue((*pairs)[i].value));
  }
  return out;
}

}  // namespace

EkHTTPStream::~EkHTTPStream() = default;

void EkHTTPStream::ConnectBlocking(uint16_t port, const EkString& host) {
  Connect(port, host);
  SetBlocking(true);
}

void EkHTTPStream::PrepareGet(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters,
                              uint16_t port) {
  status_ = -1;
  method_ = Get;
  body_.clear();
  host_ = host;
  path_ = path;
  port_ = port;
  query_ = JoinPairs(
      parameters, [](const EkString& n) { return n; }, [](const EkString& v) { return EkUrl::Escape(v); });
}

void EkHTTPStream::PreparePost(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters,
                               uint16_t port) {
  status_ = -1;
  method_ = Post;
  host_ = host;
  path_ = path;
  port_ = port;
  query_.Clear();
  // Names and values are form-encoded so that "&", "=", "+" and "%" arrive intact.
  body_ = JoinPairs(parameters, EkUrl::EncodeFormText, EkUrl::EncodeFormText).Utf8();
}

void EkHTTPStream::OpenGet(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters,
                           uint16_t port) {
  status_ = -1;
  method_ = Get;
  ConnectBlocking(port, host);
  PrepareGet(host, path, parameters, port);
}

void EkHTTPStream::OpenPost(const EkString& host, const EkString& path, const EkList<EkStringPair>* parameters,
                            uint16_t port) {
  status_ = -1;
  method_ = Post;
  ConnectBlocking(port, host);
  PreparePost(host, path, parameters, port);
}

void EkHTTPStream::OpenUrl(const EkString& url) {
  EkString host;
  EkString path;
  uint16_t port = 80;
  EkUrl::Split(url, host, path, port);
  status_ = -1;
  method_ = Get;
  ConnectBlocking(port, host);
  body_.clear();
  host_ = host;
  port_ = port;
  int32_t question = path.IndexOf(u'?');
  if (question >= 0) {
    query_ = path.Mid(question + 1, path.Length());
    path_ = path.Mid(0, question);
  } else {
    query_.Clear();
    path_ = path;
  }
}

std::string EkHTTPStream::RequestHead() const {
  EkString head;
  EkString target = EkUrl::EscapeControlChars(path_);
  if (method_ == Get) {
    if (!query_.IsEmpty()) {
      target.Append(u'?');
      target.Append(query_);
    }
    head.Append("GET ").Append(target).Append(" HTTP/1.0\n");
  } else if (method_ == Post) {
    head.Append("POST ").Append(target).Append(" HTTP/1.0\n");
    head.Append("Content-Type: application/x-www-form-urlencoded\n");
    head.Append("Content-Length: ").Append(EkString::FromInt64(static_cast<int64_t>(body_.size()))).Append("\n");
  } else {
    return {};
  }
  head.Append("Host: ").Append(host_).Append(u':').Append(EkString::FromInt32(port_)).Append("\n");
  head.Append("Connection: Close\n");
  for (const auto& [name, value] : requestHeaders_) head.Append(name).Append(": ").Append(value).Append("\n");
  head.Append("\n");
  return head.Utf8();
}

// One line of the reply head, read a byte at a time so that no byte of the body
// is taken. Lines are cut at the byte level (a line feed or zero byte ends one,
// carriage returns are dropped) before their bytes are decoded as UTF-8, so a
// broken sequence cannot swallow a line end and run into the body. At the end
// of the source the bytes read so far are the last line; false when there were none.
// A line may hold kMaxHeadLine bytes and the head kMaxHead bytes in all; when
// source is this stream, the head must be complete within the head deadline.
bool EkHTTPStream::ReadHeadLine(EkStream& source, EkString& line, int64_t& headBytes) {
  EkSocketStream* socket = &source == this ? this : nullptr;
  const int32_t timeout = Timeout();
  struct RestoreTimeout {
    EkSocketStream* socket;
    int32_t timeout;
    ~RestoreTimeout() {
      if (socket != nullptr) socket->SetTimeout(timeout);
    }
  } restore{socket, timeout};
  std::string bytes;
  bool ended = false;
  for (;;) {
    // The wait for the next bytes ends at the deadline when that comes first.
    bool untilDeadline = false;
    if (socket != nullptr && headDeadlineMs_ > 0) {
      int64_t remaining = headDeadlineMs_ - static_cast<int32_t>(ekos::TickCount() - headStart_);
      if (remaining <= 0) ThrowReply("The HTTP reply head did not arrive in time.");
      untilDeadline = remaining < timeout;
      socket->SetTimeout(static_cast<int32_t>(untilDeadline ? remaining : timeout));
    }
    uint8_t b = 0;
    int32_t n = 0;
    try {
      n = source.Read(&b, 1);
    } catch (const EkException& e) {
      if (untilDeadline && e.Code() == EkErrSocket) ThrowReply("The HTTP reply head did not arrive in time.");
      throw;
    }
    if (n <= 0) break;
    if (++headBytes > kMaxHead) ThrowReply("The HTTP reply head is too long.");
    if (b == '\n' || b == 0) {
      ended = true;
      break;
    }
    if (b != '\r') {
      if (bytes.size() >= static_cast<size_t>(kMaxHeadLine)) ThrowReply("An HTTP reply header line is too long.");
      bytes += static_cast<char>(b);
    }
  }
  line = EkEncoding::UTF8().Decode(EkSharedBuffer::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
  return ended || !line.IsEmpty();
}

void EkHTTPStream::ReadReplyHead(EkStream& source) {
  replyHeaders_.clear();
  contentLength_ = 0;
  headStart_ = ekos::TickCount();
  int64_t headBytes = 0;
  EkString line;
  if (!ReadHeadLine(source, line, headBytes)) ThrowReply("Invalid HTTP reply header.");
  int32_t blank = line.IndexOf(u' ');
  if (blank < 0) ThrowReply("Invalid HTTP reply header line.");
  status_ = static_cast<int32_t>(line.Mid(blank + 1, 3).ToInteger(10));
  reason_ = Trimmed(line.Mid(blank + 4, line.Length()));
  for (;;) {
    if (!ReadHeadLine(source, line, headBytes)) ThrowReply("EkHTTPStream reading HTTP reply header.");
    if (line.IsEmpty()) break;
    int32_t colon = line.IndexOf(u':');
    if (colon < 0) ThrowReply("EkHTTPStream invalid HTTP reply header line.");
    EkString name = Trimmed(line.Mid(0, colon));
    EkString value = Trimmed(line.Mid(colon + 1, line.Length()));
    AddReplyHeader(name, value);
    if (CompareNames(name, "Content-length") == 0) contentLength_ = ContentLength(value);
  }
  std::stable_sort(replyHeaders_.begin(), replyHeaders_.end(),
                   [](const auto& a, const auto& b) { return CompareNames(a.first, b.first) < 0; });
}

bool EkHTTPStream::Request(int32_t redirects) {
  replyHeaders_.clear();
  contentLength_ = 0;
  std::string head = RequestHead();
  if (head.empty()) return false;
  Write(head.data(), static_cast<int32_t>(head.size()));
  if (!body_.empty()) Write(body_.data(), static_cast<int32_t>(body_.size()));
  ReadReplyHead(*this);
  if (redirects >= 1 && status_ / 100 == 3) {
    FollowRedirect();
    return Request(redirects - 1);
  }
  return status_ / 100 == 2;
}

void EkHTTPStream::FollowRedirect() {
  EkString location = GetHeader("Location");
  bool absolute = false;
  for (int32_t i = 0; i + 2 < location.Length() && !absolute; ++i)
    absolute = location[i] == u':' && location[i + 1] == u'/' && location[i + 2] == u'/';
  if (absolute) {
    // Split refuses a scheme other than plain HTTP.
    EkUrl::Split(location, host_, path_, port_);
  } else if (!location.IsEmpty() && location[0] == u'/') {
    path_ = location;
  } else {
    // Relative to the directory of the current path ("\\" wins as separator).
    int32_t cut = path_.LastIndexOf(u'\\');
    if (cut < 0) cut = path_.LastIndexOf(u'/');
    EkString directory = cut >= 0 ? path_.Mid(0, cut + 1) : EkString();
    if (directory.IsEmpty() || directory[0] != u'/') directory = EkString("/") + directory;
    path_ = directory + location;
  }
  query_.Clear();
  ConnectBlocking(port_, host_);
}

EkString EkHTTPStream::GetHeader(const EkString& name) const {
  auto it = std::lower_bound(replyHeaders_.begin(), replyHeaders_.end(), name,
                             [](const auto& entry, const EkString& key) { return CompareNames(entry.first, key) < 0; });
  if (it == replyHeaders_.end() || CompareNames(it->first, name) != 0) ThrowReply("Requested HTTP header not found.");
  return it->second;
}

void EkHTTPStream::AddReplyHeader(const EkString& name, const EkString& value) {
  replyHeaders_.emplace_back(name, value);
}

void EkHTTPStream::AddRequestHeader(const EkString& name, const EkString& value) {
  requestHeaders_.emplace_back(name, value);
}
