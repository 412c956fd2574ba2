// Any bytes pasted into edits: byte 0 chooses single- or multi-line, wrapping,
// the character filter and a small maximal length; byte 1 the number of key
// bytes that follow; the rest is UTF-16 text put on the in-memory clipboard
// and pasted. The keys then edit, move and paste again, and the edit is
// painted. After every step the caret and the selection lie inside the text,
// the line table covers the text in order and the text keeps its limit.
// Links: ek_widgets ek_controls
#include "controls/ek_control_host.h"
#include "controls/ek_window.h"
#include "core/ek_event.h"
#include "platform/ek_clipboard_system.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "fuzz/fuzz_control_host.h"
#include "widgets/ek_edit.h"

// The style double of the test suites, compiled in here.
#include "tests/common/ek_control_double.cpp"
#include "tests/common/ek_style_double.cpp"
#include "tests/common/ek_window_system_double.cpp"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using Ev = EkSystemEvent;

using Host = ekfuzz::DoublesHost;

Host* gHost = nullptr;

void Setup() {
  if (gHost != nullptr) {
    gHost->system.calls.clear();
    return;
  }
  static Host host;
  gHost = &host;
  EkSetControlHost(&host);
  EkClipboard::InstallSystemProvider();
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInvariants(EkEdit& e) {
  const int32_t n = e.text.Length();
  Check(n <= e.maxLength);
  Check(e.cursorPosition >= 0 && e.cursorPosition <= n);
  Check(e.selectionAnchor >= 0 && e.selectionAnchor <= n);
  Check(e.selectionEnd >= -1 && e.selectionEnd <= n);
  Check(e.lines.Count() >= 1);
  int32_t at = 0;
  for (const EkEditLine& l : e.lines) {
    Check(l.start >= at && l.length >= 0 && l.start + l.length <= n);
    at = l.start + l.length;
  }
  Check(e.firstLine >= 0 && e.firstLine < e.lines.Count());
}

struct Key {
  int32_t code;
  uint8_t modifiers;
};
constexpr Key kKeys[] = {
    {8, 0},
    {46, 0},
    {37, 0},
    {39, 0},
    {36, 0},
    {35, 0},
    {38, 0},
    {40, 0},
    {33, 0},
    {34, 0},
    {13, 0},
    {'A', Ev::CtrlKey},
    {'V', Ev::CtrlKey},
    {9, Ev::CtrlKey},
    {37, Ev::ShiftKey},
    {39, Ev::ShiftKey},
    {35, Ev::ShiftKey},
    {38, Ev::ShiftKey},
};

const EkCharFilter::Interface& FilterOf(int32_t index) {
  switch (index & 3) {
    case 1: return EkCharFilter::Shared<EkCharFilter::IntegerFilter>();
    case 2: return EkCharFilter::Shared<EkCharFilter::FloatFilter>();
    case 3: return EkCharFilter::Shared<EkCharFilter::IntegerHexaFilter>();
    default: return EkCharFilter::Shared<EkCharFilter::AllFilter>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  Setup();
  const uint8_t config = data[0];
  const size_t keyCount = std::min<size_t>(data[1] % 32, size - 2);
  const uint8_t* keys = data + 2;
  const uint8_t* textBytes = keys + keyCount;
  const size_t textSize = (size - 2 - keyCount) / 2;
  std::u16string clip(textSize, u'\0');
  for (size_t i = 0; i < textSize; ++i) clip[i] = static_cast<char16_t>(textBytes[2 * i] | textBytes[2 * i + 1] << 8);

  EkWindow window(nullptr, "w", "w", 1);
  auto* edit = new EkEdit(&window, "edit", EkString("seed"));
  edit->SetFlag(EkControlFlag::styleDefaultSize, false);
  edit->sizex = 80;
  edit->sizey = 36;
  edit->clientRect = {0, 0, 79, 35};
  if ((config & 1) != 0) edit->SetMultiLine(true);
  if ((config & 2) != 0) edit->Options() &= static_cast<uint8_t>(~EkEdit::WrapLines);
  edit->SetCharFilter(FilterOf(config >> 2));
  if ((config & 0x80) != 0) edit->SetMaxLength((config >> 4) & 7);
  if ((config & 0x10) != 0) edit->SetShowChar(u'*');
  edit->UpdateTextLayout();
  CheckInvariants(*edit);

  try {
    EkClipboard::SetText(EkString(clip.c_str()));
  } catch (const EkException&) {
    return 0;
  }
  edit->PasteFromClipboard();
  CheckInvariants(*edit);
  EkTest::EkFixedStyleDrawer canvas(80, 36);
  for (size_t i = 0; i < keyCount; ++i) {
    const uint8_t k = keys[i];
    if (k >= 0xE0) {
      edit->SetCursorPosition(k - 0xF0);
    } else if (k >= 0xC0) {
      edit->SetSelection(k & 7, (k >> 3) & 3 ? (k & 0x0F) : -1);
    } else if (k >= 0x80) {
      Ev event;
      event.type = Ev::Character;
      event.character = k - 0x60;
      edit->OnEvent(event);
    } else {
      const Key& key = kKeys[k % (sizeof kKeys / sizeof kKeys[0])];
      Ev event;
      event.type = Ev::KeyDown;
      event.keyCode = key.code;
      event.modifiers = key.modifiers;
      edit->OnEvent(event);
    }
    CheckInvariants(*edit);
  }
  edit->Paint(&canvas);
  CheckInvariants(*edit);
  gHost->queue.ProcessEvents();
  return 0;
}
