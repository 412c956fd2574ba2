/*
 * Keeps one process-wide diagnostic sink behind a mutex; reports are dropped while it is empty,
 * and it runs with the mutex held, so it must not log or replace itself.
 */
#include "core/ek_exception.h"

#include "core/ek_formatter.h"

#include <mutex>

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
EkDiagnosticSink& Sink() {
  static EkDiagnosticSink sink;
  return sink;
}
}  // namespace

void EkDiagnosticLog(EkString text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) Sink()(text);
}

void EkSetDiagnosticSink(EkDiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

void EkReportSystemException(const char* entryName) {
  EkDiagnosticLog(EkFormatter("SYSTEM EXCEPTION! {0}").Argument(entryName).Result());
}
