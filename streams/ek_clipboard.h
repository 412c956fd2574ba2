// Clipboard access for the stream layer. The window system installs the real
// provider; until one is installed every access fails as an inaccessible
// clipboard does.
#pragma once

#include <cstdint>

class EkMemoryStream;

class EkClipboardProvider {
 public:
  virtual ~EkClipboardProvider() = default;
  // Copies the clipboard data of a registered format into stream.
  virtual void GetData(uint32_t format, EkMemoryStream& stream) = 0;
  // Puts the stream's bytes on the clipboard under the format.
  virtual void SetData(uint32_t format, const EkMemoryStream& stream) = 0;
};

namespace EkClipboard {
// Fails with "Error accessing clipboard. " when no provider is installed.
void GetData(uint32_t format, EkMemoryStream& stream);
void SetData(uint32_t format, const EkMemoryStream& stream);
// Installs the provider (not owned); null removes it.
void SetProvider(EkClipboardProvider* provider);
}  // namespace EkClipboard
