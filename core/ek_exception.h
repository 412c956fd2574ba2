// EkException, the one failure type of the framework, the diagnostic log and the
// catch-all guard that every entry point from the system wraps its body in.
#pragma once

#include "core/ek_string.h"

#include <cstdint>
#include <functional>
#include <utility>

// Integer codes carried by EkException.
enum EkExceptionCode : int32_t {
  EkErrGeneral = 0,         // general and content errors
  EkErrNotImplemented = 1,  // a stream service that the medium lacks
  EkErrSeekOrigin = 2,      // invalid seek origin
  EkErrStream = 256,        // read, write, seek and data-format errors (XML parse errors too)
  EkErrOpen = 257,          // a file that cannot be opened, a codec that cannot start
  EkErrNotInitialized = 258,
  EkErrSocket = 512,     // socket and name-resolution failures, time-outs
  EkErrHttpReply = 513,  // malformed HTTP reply head or missing header
};

class EkException {
 public:
  EkException(const EkString& secondText, const EkString& message, int32_t code = 0)
      : second_(secondText), message_(message), code_(code) {}
  explicit EkException(const EkString& message, int32_t code = 0) : message_(message), code_(code) {}
  EkException(const EkException&) = default;
  EkException& operator=(const EkException&) = default;
  virtual ~EkException() = default;

  const EkString& SecondText() const { return second_; }
  const EkString& Message() const { return message_; }
  int32_t Code() const { return code_; }

 private:
  EkString second_;
  EkString message_;
  int32_t code_;
};

// Receives the "SYSTEM EXCEPTION! {0}" reports of the catch-all convention and
// discards them. Tests may install a sink to observe the reports.
void EkDiagnosticLog(EkString text);
using EkDiagnosticSink = std::function<void(const EkString&)>;
void EkSetDiagnosticSink(EkDiagnosticSink sink);

// Builds the catch-all report for an entry point name and passes it to the log.
void EkReportSystemException(const char* entryName);

// The catch-all convention. Runs body; an EkException goes to onError (which
// swallows it when empty); anything else is reported to the diagnostic log under
// entryName. Returns true when body finished normally.
template <class Body>
bool EkCatchAll(const char* entryName, Body&& body, const std::function<void(const EkException&)>& onError = {}) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const EkException& e) {
    if (onError) {
      try {
        onError(e);
      } catch (...) {
        EkReportSystemException(entryName);
      }
    }
  } catch (...) {
    EkReportSystemException(entryName);
  }
  return false;
}
