#include "installer/update/ek_web_note.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/net/ek_http_stream.h"
#include "streams/net/ek_url_split.h"

#include "os/ek_os.h"

#include <algorithm>

EkString WebNoteHash(const EkString& checkText, const EkString& subject, const EkString& email) {
  return EkMD5::HashString(checkText + subject + email);
}

void PostWebNote(const EkString& url, const EkString& subject, const EkString& checkText, const EkString& text,
                 const EkString& email, const EkString& attachmentName, const EkString& attachmentData,
                 bool attachmentIsHex, int32_t timeoutMs) {
  EkList<EkStringPair> fields;
  fields.Add({"email", email});
  fields.Add({"text", text});
  fields.Add({"subject", subject});
  fields.Add({"hash", WebNoteHash(checkText, subject, email)});
  if (!attachmentName.IsEmpty()) {
    fields.Add({"attachementname", attachmentName});
    fields.Add({attachmentIsHex ? "attachementhex" : "attachement", attachmentData});
  }

  EkString host;
  EkString path;
  uint16_t port = 80;
  EkUrl::Split(url, host, path, port);
  EkHTTPStream http;
  // Each step may wait only for what is left of the whole time-out.
  const uint32_t start = ekos::TickCount();
  auto bound = [&] {
    if (timeoutMs <= 0) return;
    const int64_t left = std::max<int64_t>(int64_t{timeoutMs} - (ekos::TickCount() - start), 1);
    http.SetTimeout(static_cast<int32_t>(left));
    http.SetHeadDeadline(static_cast<int32_t>(left));
  };
  bound();
  http.OpenPost(host, path, &fields, port);
  bound();
  bool accepted = http.Request(1);
  // The body is read against the same limit, so a server that trickles
  // bytes cannot hold the caller either: a read waits until its buffer is
  // full, so with a limit it takes one byte at a time.
  EkMemoryStream body;
  uint8_t chunk[256];
  const int32_t step = timeoutMs > 0 ? 1 : static_cast<int32_t>(sizeof chunk);
  for (;;) {
    if (timeoutMs > 0 && static_cast<int64_t>(ekos::TickCount() - start) >= timeoutMs)
      throw EkException(EkTranslate("The server's reply did not arrive in time."), EkErrSocket);
    bound();
    const int32_t got = http.Read(chunk, step);
    if (got <= 0) break;
    if (body.Size() + got > kMaxWebNoteReplyBytes)
      throw EkException(EkTranslate("Could not connect the server. Please try again later."), EkErrSocket);
    body.Write(chunk, got);
  }
  EkString reply = body.ReadAllText(true);
  if (!reply.IsEmpty()) throw EkException(reply);
  if (!accepted)
    throw EkException(EkFormat(EkTranslate("The note was refused by the server (HTTP status {0})."), http.Status()));
}
