// Saved control states in tests: a round trip of SaveState into a fresh
// "ControlState" element and LoadState from it, the element as compact XML
// text, and an application module whose data folder lies in a scratch
// EK_SYSROOT (for window-state files).
#pragma once

#include "controls/ek_control.h"
#include "platform/ek_module.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"

#include <memory>
#include <string>

namespace EkTest {

// The element as compact XML without the declaration and line breaks.
inline std::string StateText(const EkXmlItem& element) {
  EkMemoryStream stream;
  element.Write(stream, true);
  std::string text(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.Size()));
  size_t end = text.find("?>");
  if (end != std::string::npos) text.erase(0, end + 2);
  std::erase(text, '\n');
  return text;
}

struct SavedState {
  bool answer = false;
  std::unique_ptr<EkXmlItem> element;
  std::string Text() const { return StateText(*element); }
};

// from's state, saved into a fresh "ControlState" element.
inline SavedState SaveStateOf(EkControl& from) {
  SavedState saved;
  saved.element = std::make_unique<EkXmlItem>(nullptr, "ControlState");
  saved.answer = from.SaveState(*saved.element);
  return saved;
}

// Saves from's state and loads it into to; the element stays for a look.
inline SavedState RoundTripState(EkControl& from, EkControl& to) {
  SavedState saved = SaveStateOf(from);
  to.LoadState(*saved.element);
  return saved;
}

// The current application module for a scope, named name, its data folder in
// a scratch EK_SYSROOT.
class StateFileModule {
 public:
  explicit StateFileModule(const char* name) {
    EkSetModuleFactory([]() -> EkModule* { return new Module; });
    EkCreateModuleInstance();
    EkCurrentModule()->name = name;
  }
  ~StateFileModule() {
    DeleteModuleInstance();
    EkSetModuleFactory(nullptr);
  }
  StateFileModule(const StateFileModule&) = delete;
  StateFileModule& operator=(const StateFileModule&) = delete;

  EkString DataPath() const { return EkCurrentModule()->GetDataPath(); }
  EkString FilePath(const char* fileName) const { return EkString::CombinePath(DataPath(), fileName); }

  TempSysroot sysroot{"ek_state"};

 private:
  struct Module : EkModule {
    int32_t Run() override { return 0; }
  };
};

}  // namespace EkTest
