// Address splitting and form encoding for the HTTP client (the percent-escapes
// of request paths and GET values are in streams/ek_url.h).
#pragma once

#include "core/ek_string.h"
#include "streams/ek_url.h"

#include <cstdint>

namespace EkUrl {

// Splits "http://host:port/path" into host, path (from the first "/", "/" when
// there is none) and port (80 when missing or 0). A url without "://" is taken
// as host and path. Only plain HTTP is spoken: any other scheme throws
// "Only plain HTTP addresses can be fetched (\"{0}\")." (code 0).
// A port that is not a number up to 65535 throws "The port of \"{0}\" is not a
// number from 1 to 65535." (an empty port or 0 is the default, 80).
// portGiven, when given, tells whether the host part names a port at all.
void Split(const EkString& url, EkString& host, EkString& path, uint16_t& port, bool* portGiven = nullptr);

// Throws as Split does for url's port, whatever its scheme.
void CheckPort(const EkString& url);

// application/x-www-form-urlencoded form of a text: its UTF-8 bytes, with every
// byte other than a-z, A-Z, 0-9, "-", ".", "_" and "~" as "%XX".
EkString EncodeFormText(const EkString& text);

}  // namespace EkUrl
