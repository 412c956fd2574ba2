// The fixture of the wizard suites: the headless host with the program's own
// skin (the module's built-in resources), a scratch system, libraries packed
// from definition texts, the responder for the boxes, and readers of what
// the wizard shows.
#pragma once

#include "controls/ek_control_content.h"
#include "controls/ek_stml.h"
#include "os/ek_os_module.h"
#include "os/ek_os_window.h"
#include "platform/ek_bitmap.h"
#include "core/ek_file_system.h"
#include "raster/ek_window_system.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_wizard.h"
#include "setup/pages/ek_info_setup_page.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/integration/wired_fixture.h"
#include "tests/setup/harness/setup_harness.h"
#include "tests/setup/setup_globals.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_windows_host.h"
#include "widgets/ek_button.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace EkTest {

inline const std::u16string kQuestion = u"Question";
inline const std::u16string kError = u"Error";
inline const DialogResponder::Answer kYes = DialogResponder::Answer::ClickOn("Button0");
inline const DialogResponder::Answer kNo = DialogResponder::Answer::ClickOn("Button1");
inline const DialogResponder::Answer kOk = DialogResponder::Answer::Key(DialogResponder::Answer::Enter);

inline std::string Definition(const std::string& inner, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Foo\" id=\"FOO\"" + rootAttributes + ">\n" +
         inner + "</install>\n";
}

inline std::string Info(const std::string& title, const std::string& text = "body") {
  return "<info title=\"" + title + "\">" + text + "</info>";
}

inline const std::string kSuccess = "<onsuccess>" + Info("Done") + "</onsuccess>";

inline std::string SmallTga() { return Tga(2, 1); }

// PATH as it was before, back when the scope ends; Set replaces it meanwhile.
class ScopedPath {
 public:
  ScopedPath() : old_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {}
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;
  void Set(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
  // directory first, then the old PATH.
  void Prepend(const std::string& directory) { Set(directory + ":" + old_); }

 private:
  std::string old_;
};

class SetupWizardFixture : public WindowHostTest {
 public:
  void SetUp() override {
    SetupGlobals();
    WindowHostTest::SetUp();
    sandbox.emplace();
    module = std::make_unique<EkSetupApplication>();
    EkTest::GiveBuiltInResources(*module);
    EkWindows::CreateInstance(module.get());
    host.emplace();
    responder.emplace();
    // The program whose image an installation copies as the uninstaller: a
    // stand-in of three write blocks, not this suite's own executable, whose
    // size (a hundred blocks under the sanitizers) would set how many write
    // steps an installation has and how long each takes.
    WriteHost(sandbox->Host("dist/setup.exe"), std::string((2 << 20) + 4096, 'p'));
    ekos::SetModuleFilePath(sandbox->Logical("dist/setup.exe").Utf8());
  }

  void TearDown() override {
    ekos::SetModuleFilePath("");
    responder.reset();
    wizard.reset();
    opened.reset();
    host.reset();
    EkWindows::DestroyInstance(module.get());
    module.reset();
    sandbox.reset();
    WindowHostTest::TearDown();
  }

  struct Opened {
    EkStdFileStream file;
    EkLargeResourceLibrary library;
  };

  // The library of the definition (the files it names beside it), opened.
  EkLargeResourceLibrary& Library(const std::string& definition, const std::map<std::string, std::string>& files = {}) {
    wizard.reset();
    opened.reset();
    const std::string path = sandbox->BuildLibrary(definition, files);
    opened = std::make_unique<Opened>();
    opened->file.Open(EkPacker::LogicalFromHost(path), EkFileRead);
    opened->library.Open(&opened->file);
    return opened->library;
  }

  EkSetupWindow& Build(const std::string& definition, const std::map<std::string, std::string>& files = {}) {
    EkLargeResourceLibrary& library = Library(definition, files);
    wizard = std::make_unique<EkSetupWindow>(&library);
    return *wizard;
  }

  // The message of the wizard's construction failing.
  std::string BuildFails(const std::string& definition, const std::map<std::string, std::string>& files = {}) {
    EkLargeResourceLibrary& library = Library(definition, files);
    try {
      EkSetupWindow failed(&library);
    } catch (const EkException& e) {
      return e.Message().Utf8();
    }
    return "(built)";
  }

  // Shown without a modal run, laid out and painted.
  void Show() {
    wizard->ShowWindowTree();
    Drain();
  }

  // The wizard's screen surface, opaque.
  EkBitmap Screenshot() {
    struct Reader : WiredFixture {
      using WiredFixture::Screen;
    };
    return Reader::Screen(EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get()));
  }

  // Waits for the processing page's install thread and lets its end reach
  // the page (the success page, or the error box and page).
  void FinishInstall() {
    auto* page = dynamic_cast<EkProcessingSetupPage*>(Page("processing"));
    ASSERT_NE(page, nullptr);
    page->installThread->Wait();
    for (int i = 0; i < 1000 && Current() == "processing"; ++i) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void Drain() {
    EkWindowSystem* system = EkWindows::Instance()->GetWindowSystem();
    for (int rounds = 0; rounds < 100 && system->ProcessPendingMessages() > 0; ++rounds) {
    }
  }

  std::string Current() const {
    return wizard->currentPage != nullptr ? wizard->currentPage->GetID().Utf8() : std::string("(none)");
  }

  // The control's text, or the words of its rich text (paragraphs on lines of their own).
  static std::string Shown(EkControl* control) {
    auto* content = dynamic_cast<EkControlContent*>(control);
    if (content == nullptr) return {};
    EkContentHandle handle = content->GetContent();
    if (handle.IsEmpty()) return {};
    if (handle->stml == nullptr) return handle->text.Utf8();
    std::string text;
    std::vector<const EkSTMLItem*> todo{handle->stml};
    while (!todo.empty()) {
      const EkSTMLItem* item = todo.back();
      todo.pop_back();
      if (const auto* paragraph = dynamic_cast<const EkSTMLParagraph*>(item)) {
        std::string line;
        for (const EkSTMLRun* run : paragraph->runs) line += run->text.Utf8();
        if (line.empty()) continue;
        if (!text.empty()) text += "\n";
        text += line;
      } else if (const auto* container = dynamic_cast<const EkSTMLContainer*>(item)) {
        for (int32_t i = container->items.Count() - 1; i >= 0; --i) todo.push_back(container->items[i]);
      }
    }
    return text;
  }

  EkSetupPage* Page(const char* id) {
    for (EkSetupPage* page : wizard->pages)
      if (page->GetID().Utf8() == id) return page;
    return nullptr;
  }
  EkInfoSetupPage* InfoPage(const char* id) { return dynamic_cast<EkInfoSetupPage*>(Page(id)); }

  // "N" visible/enabled, "P" ..., "E" visible: e.g. "N+ P- E" (next enabled,
  // previous disabled, exit shown); a hidden button is left out.
  std::string Buttons() const {
    std::string s;
    auto one = [&](EkButton* b, const char* name, bool withState) {
      if (!b->GetFlag(EkControlFlag::visible)) return;
      if (!s.empty()) s += " ";
      s += name;
      if (withState) s += b->GetFlag(EkControlFlag::enabled) ? "+" : "-";
    };
    one(wizard->nextButton, "N", true);
    one(wizard->previousButton, "P", true);
    one(wizard->exitButton, "E", false);
    return s;
  }

  // The program that records its arguments into the log (host path), failing with code.
  std::string Recorder(const std::string& relative, const std::string& tag, int code = 0, int sleepMs = 0) {
    const std::string log = sandbox->Host("log.txt");
    std::string script = "#!/bin/sh\n";
    if (sleepMs > 0) script += "sleep " + std::to_string(sleepMs / 1000.0) + "\n";
    script += "echo \"" + tag + " $# $1 $(pwd)\" >> '" + log + "'\nexit " + std::to_string(code) + "\n";
    WriteHost(sandbox->Host(relative), script);
    std::filesystem::permissions(sandbox->Host(relative), std::filesystem::perms::owner_all);
    return sandbox->Logical(relative).Utf8();
  }
  // The log's lines sorted, once it has count of them (or after 5 s).
  std::vector<std::string> LogLines(size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 250; ++i) {
      lines.clear();
      std::istringstream in(Log());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::string Log() const {
    return std::filesystem::exists(sandbox->Host("log.txt")) ? ReadHost(sandbox->Host("log.txt")) : std::string();
  }

  std::optional<SetupSandbox> sandbox;
  std::unique_ptr<EkSetupApplication> module;
  std::optional<EkInstalledWindowsHost> host;
  std::optional<DialogResponder> responder;
  std::unique_ptr<Opened> opened;
  std::unique_ptr<EkSetupWindow> wizard;
};

}  // namespace EkTest
