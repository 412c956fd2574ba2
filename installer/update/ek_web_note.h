// The feedback note: a short note posted as an HTML form to a page of the
// maker's web server, signed with a hash the server can recompute.
//
// Form body (application/x-www-form-urlencoded, UTF-8, fields in this order):
//   email=<e-mail address>&text=<text>&subject=<subject>&hash=<hash>
//   [&attachementname=<name>&(attachementhex|attachement)=<data>]
// hash = MD5 of the 8-bit narrow bytes of check text + subject + e-mail
// address, as 32 upper-case hexadecimal digits. The attachment fields come only
// with a name; the data is named "attachementhex" when it is the hexadecimal
// text of raw bytes.
//
// The uninstaller passes YearCheckText() (core/ek_string.h) as the check text;
// its multiplier is the setting EkSetYearCheckMultiplier shares with the server.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

// The hash field of a note.
EkString WebNoteHash(const EkString& checkText, const EkString& subject, const EkString& email);

// The longest reply body read; a server's complaint is a line or two.
inline constexpr int32_t kMaxWebNoteReplyBytes = 64 * 1024;

// Posts the note to url (plain HTTP, one redirect followed) and returns when the
// server has accepted it: a 2xx reply with an empty body. A reply body is the
// server's complaint and is thrown as it is (one longer than
// kMaxWebNoteReplyBytes throws "Could not connect the server. Please try again
// later." as soon as it is); any other status throws "The note
// was refused by the server (HTTP status {0})."; network failures throw the
// socket and HTTP layers' EkException. A timeoutMs above 0 bounds the whole
// exchange (connect, send, reply head and body); past it the socket layer's
// time-out (code 512) or the HTTP reply's (513) is thrown.
void PostWebNote(const EkString& url, const EkString& subject, const EkString& checkText, const EkString& text,
                 const EkString& email, const EkString& attachmentName, const EkString& attachmentData,
                 bool attachmentIsHex, int32_t timeoutMs = 0);
