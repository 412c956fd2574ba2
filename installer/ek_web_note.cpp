/*
 * Posts a note as form fields over HTTP and returns normally only when the request is accepted and
 * the reply is empty.
 */
#include "installer/ek_web_note.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "streams/ek_hash_stream.h"
#include "streams/net/ek_http_stream.h"
#include "streams/net/ek_url_split.h"

EkString WebNoteHash(const EkString& checkText, const EkString& subject, const EkString& email) {
  // The parts are joined in this order without separators, so a receiver must do the same to get
  // an equal hash.
  return EkMD5::HashString(checkText + subject + email);
}

void PostWebNote(const EkString& url, const EkString& subject, const EkString& checkText, const EkString& text,
                 const EkString& email, const EkString& attachmentName, const EkString& attachmentData,
                 bool attachmentIsHex) {
  EkList<EkStringPair> fields;
  fields.Add({"email", email});
  fields.Add({"text", text});
  fields.Add({"subject", subject});
  fields.Add({"hash", WebNoteHash(checkText, subject, email)});
  // Without a name the attachment data is not sent; the flag only picks the field name, and the
  // data goes unconverted.
  if (!attachmentName.IsEmpty()) {
    fields.Add({"attachementname", attachmentName});
    fields.Add({attachmentIsHex ? "attachementhex" : "attachement", attachmentData});
  }

  EkString host;
  EkString path;
  uint16_t port = 80;
  EkUrl::Split(url, host, path, port);
  EkHTTPStream http;
  http.OpenPost(host, path, &fields, port);
  bool accepted = http.Request(1);
  EkString reply = http.ReadAllText(false);
  // Checked before the status: any reply text is thrown as the message, even for an accepted
  // request.
  if (!reply.IsEmpty()) throw EkException(reply);
  if (!accepted)
    throw EkException(EkFormat(EkTranslate("The note was refused by the server (HTTP status {0})."), http.Status()));
}
