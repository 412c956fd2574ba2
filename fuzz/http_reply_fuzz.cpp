// Reply-head parser of the HTTP client, fed from a memory stream.
// Links: ek_streams
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/net/ek_http_stream.h"
#include "streams/net/ek_url_split.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Records the names the parser adds, to check that each can be found again.
class RecordingHTTPStream : public EkHTTPStream {
 public:
  void AddReplyHeader(const EkString& name, const EkString& value) override {
    names.push_back(name);
    EkHTTPStream::AddReplyHeader(name, value);
  }
  std::vector<EkString> names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkMemoryStream source;
  source.Write(data, static_cast<int32_t>(size));
  source.Seek(0, EkSeekBegin);
  RecordingHTTPStream http;
  try {
    http.ReadReplyHead(source);
  } catch (const EkException& e) {
    if (e.Code() != EkErrHttpReply) std::abort();
    return 0;
  }
  // The head ends at a line end: the body's first byte is still unread.
  int64_t position = source.GetPosition();
  if (position < 1 || position > static_cast<int64_t>(size)) std::abort();
  if (data[position - 1] != '\n' && data[position - 1] != 0) std::abort();
  for (const EkString& name : http.names) (void)http.GetHeader(name);  // throws if the sort lost it
  (void)http.GetSize();
  try {
    EkString location = http.GetHeader("Location");
    EkString host, path;
    uint16_t port = 0;
    EkUrl::Split(location, host, path, port);
    if (path.IsEmpty() || port == 0) std::abort();
  } catch (const EkException&) {
  }
  return 0;
}
