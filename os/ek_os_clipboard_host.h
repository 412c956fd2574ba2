// How a window host bridges the clipboard store to the desktop's clipboard.
// While another program holds the desktop's clipboard, reads go to it through
// the bridge; when the store changes, the bridge takes the desktop's clipboard
// and serves the store from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ekos::cliphost {

class Bridge {
 public:
  virtual ~Bridge() = default;
  // True while another program holds the desktop's clipboard.
  virtual bool Foreign() = 0;
  // That program's data in a format; false (last error set) when it has none
  // or does not answer in time.
  virtual bool Fetch(uint32_t format, std::vector<uint8_t>* bytes) = 0;
  virtual bool Offers(uint32_t format) = 0;
  // The store was emptied or written: take the desktop's clipboard.
  virtual void Claim() = 0;
};

// Installs the bridge (not owned); null removes it. Bridge calls are made
// without the store's lock held.
void SetBridge(Bridge* bridge);

// For the bridge: a copy of a format's bytes (false when absent), the formats
// the store holds, and emptying the store when another program took the
// desktop's clipboard.
bool CopyFormat(uint32_t format, std::vector<uint8_t>* bytes);
std::vector<uint32_t> Formats();
void Forget();
// A registered format's name as first registered; empty for other numbers.
std::u16string FormatName(uint32_t format);

}  // namespace ekos::cliphost
