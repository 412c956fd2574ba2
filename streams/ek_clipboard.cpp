/*
 * Forwards clipboard reads and writes to the installed provider, which is held in one atomic
 * pointer.
 */
#include "streams/ek_clipboard.h"

#include "core/ek_exception.h"

#include <atomic>

namespace {
std::atomic<EkClipboardProvider*> g_provider{nullptr};

EkClipboardProvider& Provider() {
  // Loaded once, so the null test and the returned reference concern the same pointer even if
  // SetProvider runs in between.
  EkClipboardProvider* p = g_provider.load();
  if (p == nullptr)
    throw EkException(EkTranslate("Error accessing clipboard. ") + EkString("No error description available."));
  return *p;
}
}  // namespace

namespace EkClipboard {
void GetData(uint32_t format, EkMemoryStream& stream) { Provider().GetData(format, stream); }
void SetData(uint32_t format, const EkMemoryStream& stream) { Provider().SetData(format, stream); }
void SetProvider(EkClipboardProvider* provider) { g_provider.store(provider); }
}  // namespace EkClipboard
