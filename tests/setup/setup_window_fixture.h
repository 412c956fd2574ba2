// The fixture of the installer windows' in-process suites: the program's own
// module with its built-in skin and windows manager, a scratch system with an
// installation folder, and message boxes answered in order.
#pragma once

#include "automation/ek_walk_script.h"
#include "controls/ek_control.h"
#include "core/ek_file_system.h"
#include "os/ek_os_window.h"
#include "platform/ek_bitmap.h"
#include "os/ek_os_window_script.h"
#include "raster/ek_window_system.h"
#include "setup/ek_setup_application.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/setup/harness/setup_harness.h"
#include "tests/setup/setup_globals.h"
#include "tests/support/ek_test_windows_host.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "window/ek_windows.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace EkTest {

// Answers the program's message boxes in the order they come, each once:
// records its
// words (rich text included), runs the step's hook, then ends it with the
// step's result. Boxes a hook opens are answered by the later steps.
class BoxAnswers {
 public:
  struct Step {
    int32_t result;
    std::function<void()> before;
  };
  explicit BoxAnswers(std::vector<Step> steps) : state_(std::make_shared<State>()) {
    state_->steps = std::move(steps);
    for (const char16_t* title : {u"Information", u"Question", u"Error"}) Arm(state_, title);
  }
  // Triggers still armed do nothing once their answers are gone.
  ~BoxAnswers() { state_->next = state_->steps.size(); }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;
  std::vector<std::string> Seen() const { return state_->seen; }
  size_t Left() const { return state_->steps.size() - state_->next; }

 private:
  struct State {
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<std::string> seen;
  };
  static void Arm(const std::shared_ptr<State>& state, const std::u16string& title) {
    ekos::script::Action answer(ekos::script::Action::Run);
    answer.run = [state, title](ekos::Handle hwnd) {
      if (state->next >= state->steps.size()) return;
      // The answered box keeps its title until it hides; renamed, the next
      // step cannot meet it.
      ekos::SetWindowText(hwnd, u"answered");
      Arm(state, title);
      EkWindows* windows = EkWindows::Instance();
      EkMessageDialogWindow* box = nullptr;
      for (int32_t i = 0; box == nullptr && i < windows->WindowCount(); ++i) {
        auto* candidate = dynamic_cast<EkMessageDialogWindow*>(windows->WindowAt(i));
        if (candidate != nullptr && windows->GetWindowSystem()->GetNativeHandle(candidate) == hwnd) box = candidate;
      }
      if (box == nullptr) return;
      state->seen.push_back(EkShownWords(box->info));
      const Step step = state->steps[state->next++];
      if (step.before) step.before();
      box->CloseWithResult(step.result);
    };
    ekos::script::Match match;
    match.caption = title;
    ekos::script::AddTrigger(match, {answer});
  }
  std::shared_ptr<State> state_;
};

// The window's image as its first showing in a modal run paints it; the run
// then ends with 1.
inline EkBitmap ShownImage(EkControl& window) {
  EkBitmap image;
  ekos::script::Action grab(ekos::script::Action::Run);
  grab.run = [&](ekos::Handle) {
    EkWindows::Instance()->GetWindowSystem()->GrabWindowImage(&window, image);
    window.CloseWithResult(1);
  };
  ekos::script::Match match;
  match.name = window.GetID().Utf8();
  ekos::script::AddTrigger(match, {grab});
  window.ShowModal(nullptr);
  return image;
}

class SetupWindowTest : public WindowHostTest {
 protected:
  void SetUp() override {
    SetupGlobals();
    WindowHostTest::SetUp();
    sandbox.emplace();
    app = std::make_unique<EkSetupApplication>();
    app->filePath = sandbox->Logical("dist/setup.exe");
    EkTest::GiveBuiltInResources(*app);
    EkWindows::CreateInstance(app.get());
    host.emplace();
    main = "inst/Sample Synth";
    std::filesystem::create_directories(sandbox->Host(main + "/files"));
    EkFileSystem::SetCurrentDirectory(sandbox->Logical(main));
  }

  void TearDown() override {
    host.reset();
    app.reset();
    sandbox.reset();
    WindowHostTest::TearDown();
  }

  // "setup.state" of the installation: "a.txt" in its "files" folder, extra
  // attributes on its root.
  void WriteState(const std::string& extra, bool withMainPath = true) {
    std::string xml = "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\"" + extra;
    if (withMainPath) xml += " mainpath=\"" + sandbox->Logical(main).Utf8() + "\"";
    xml += "><files destination=\"x\" enabled=\"1\" currentpath=\"" + sandbox->Logical(main + "/files").Utf8() +
           "\"><file name=\"a.txt\" op=\"create\"/></files></install>";
    WriteHost(sandbox->Host(main + "/setup.state"), xml);
  }

  // The installation folder, absolute: where the windows read "setup.state".
  EkString MainFolder() const { return sandbox->Logical(main); }

  std::optional<SetupSandbox> sandbox;
  std::unique_ptr<EkSetupApplication> app;
  std::optional<EkInstalledWindowsHost> host;
  std::string main;
};

}  // namespace EkTest
