// The gallery: a launcher window with one button per window of the framework,
// painted with the built-in skin on the X11 host. Its style library (the
// built-in skin as "Default" and its variants) goes into the styles directory
// at start, for the style configuration to choose from. It works on sample
// data made in code and writes only below EK_SYSROOT (a fresh temporary
// folder when that is unset, removed at the end).
//
// EK_UI_SCRIPT names a walk, one step per line ("#" starts a comment):
//   open <window>   clicks the launcher's button of that window and waits
//                   until it is shown and painted
//   act             the window's one act (drag a point, open a sub-menu, pick
//                   a colour, change folder ...), as pointer and key input
//   shot <name>     the current window's image as <EK_UI_SHOTS>/<name>.png
//   close           closes the windows opened since "open", newest first
//   closed          waits until the windows opened since "open" closed by
//                   themselves (after an act that ends the window)
// A window name the gallery does not know ends it before anything opens, and a
// step that does not happen within EK_UI_SCRIPT_TIMEOUT seconds (30) ends it;
// both with a message on stderr and exit code 3.
#include "automation/ek_walk_script.h"
#include "controls/ek_control_host.h"
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "editors/ek_editors_xml.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "installer/engine/ek_exit_status.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_module.h"
#include "setup/ek_setup_startup.h"
#include "styleconfig/ek_styleconfig_xml.h"
#include "styles/ek_textured_style.h"
#include "widgets/dialogs/ek_help_window.h"
#include "raster/ek_window_system.h"
#include "window/ek_windows.h"
#include "window/ek_windows_control_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace script = ekos::script;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "gallery: %s\n", message.c_str());
  std::fflush(stdout);
  std::_Exit(3);
}

class EkGalleryModule : public EkWindowsModule {
 public:
  EkGalleryModule() { className = "EkGallery"; }
  int32_t Run() override {
    EkWindows::CreateInstance(this);
    if (auto* style = dynamic_cast<EkTexturedStyle*>(EkWindows::Instance()->GetDefaultStyle())) {
      const std::string error =
          EkGalleryPlaceStyles(style, EkString::CombinePath(filePath.FileDirectory(), "EkTexturedStyles"));
      if (!error.empty()) std::fprintf(stderr, "gallery: the style library is not in place: %s\n", error.c_str());
    }
    std::unique_ptr<EkControl> launcher = EkGalleryMakeLauncher();
    launcher->ShowModal(nullptr);
    return 0;
  }
  EkObject* CreateStyle(const EkString& styleName) override {
    if (styleName == "Default") return new EkTexturedStyle;
    return EkWindowsModule::CreateStyle(styleName);
  }
};

EkModule* MakeGallery() { return new EkGalleryModule(); }

// ---- The walk.

struct Step {
  int32_t line = 0;
  std::string text;
  std::string verb;
  std::string field;
};

std::vector<Step> ReadWalk(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read the walk " + path);
  std::vector<Step> steps;
  std::string line;
  for (int32_t number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Step step;
    step.line = number;
    if (!(words >> step.verb)) continue;
    words >> step.field;
    step.text = step.verb + (step.field.empty() ? "" : " " + step.field);
    const bool named = step.verb == "open" || step.verb == "shot";
    if (step.verb != "open" && step.verb != "act" && step.verb != "shot" && step.verb != "close" &&
        step.verb != "closed")
      Fail("walk line " + std::to_string(number) + ": unknown step \"" + step.verb + "\"");
    if (named && step.field.empty())
      Fail("walk line " + std::to_string(number) + ": \"" + step.verb + "\" needs a name");
    if (step.verb == "shot" &&
        step.field.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
            std::string::npos)
      Fail("walk line " + std::to_string(number) + ": a shot name is letters, digits, \"-\" and \"_\"");
    if (step.verb == "open") {
      const auto& entries = EkGalleryEntries();
      if (std::none_of(entries.begin(), entries.end(), [&](const EkGalleryEntry& e) { return e.name == step.field; })) {
        std::string known;
        for (const EkGalleryEntry& e : entries) known += (known.empty() ? "" : ", ") + e.name;
        Fail("walk line " + std::to_string(number) + ": unknown window \"" + step.field +
             "\" (the gallery has: " + known + ")");
      }
    }
    steps.push_back(step);
  }
  return steps;
}

// Runs fn on the GUI thread inside its message fetch and waits for it.
template <class R>
R OnGui(const std::function<R()>& fn, Clock::time_point deadline, const Step& step) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    R result{};
  };
  auto shared = std::make_shared<Shared>();
  script::Action action(script::Action::Run);
  action.run = [shared, fn](ekos::Handle) {
    R result = fn();
    std::lock_guard<std::mutex> g(shared->lock);
    shared->result = result;
    shared->finished = true;
    shared->done.notify_all();
  };
  script::AddTrigger(script::Match{}, {action});
  std::unique_lock<std::mutex> hold(shared->lock);
  if (!shared->done.wait_until(hold, deadline, [&] { return shared->finished; }))
    Fail("walk line " + std::to_string(step.line) + " (" + step.text + ") did not happen in time");
  return shared->result;
}

// The program's visible top-level windows, on the GUI thread, oldest first.
std::vector<EkControl*> ShownWindows() {
  std::vector<EkControl*> shown;
  EkWindows* windows = EkWindows::Instance();
  if (windows == nullptr) return shown;
  EkWindowSystem* system = windows->GetWindowSystem();
  for (int32_t i = 0; i < windows->WindowCount(); ++i) {
    auto* control = dynamic_cast<EkControl*>(windows->WindowAt(i));
    const ekos::Handle native = control != nullptr ? system->GetNativeHandle(control) : nullptr;
    if (native != nullptr && ekos::IsWindowVisible(native)) shown.push_back(control);
  }
  return shown;
}

bool Painted(EkControl* window) {
  const ekos::Handle native = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(window);
  return native != nullptr && ekos::IsWindowVisible(native) && !ekos::GetUpdateRect(native, nullptr, false);
}

bool Alive(EkControl* window) {
  auto shown = ShownWindows();
  return std::find(shown.begin(), shown.end(), window) != shown.end();
}

// The windows manager blocks clicks for a moment after a window hid.
void WaitOutMouseBlock() {
  if (EkWindows* windows = EkWindows::Instance()) {
    const uint64_t deadline = windows->MouseBlockDeadline();
    const uint64_t now = ekos::timeGetTime();
    if (deadline > now) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
  }
}

class Walk {
 public:
  Walk(std::vector<Step> steps, uint32_t limitSeconds, std::string shots)
      : steps_(std::move(steps)), limit_(limitSeconds), shots_(std::move(shots)) {}

  void Run() {
    // The launcher first, shown and painted.
    Step start{0, "start", "start", ""};
    launcher_ = WaitForNewWindow({}, start);
    for (const Step& step : steps_) {
      RunStep(step);
      std::printf("walk: %s\n", step.text.c_str());
      std::fflush(stdout);
    }
    Step end{0, "end", "end", ""};
    CloseOpened(end);
    OnGui<bool>(
        [this] {
          ekos::PostMessage(NativeOf(launcher_), ekos::WM_CLOSE, 0, 0);
          return true;
        },
        Clock::now() + std::chrono::seconds(limit_), end);
  }

 private:
  static ekos::Handle NativeOf(EkControl* window) {
    return EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(window);
  }

  Clock::time_point Deadline() const { return Clock::now() + std::chrono::seconds(limit_); }

  // Polls until a window not in before is shown and painted; gives the newest.
  EkControl* WaitForNewWindow(const std::vector<EkControl*>& before, const Step& step) {
    const auto deadline = Deadline();
    for (;;) {
      EkControl* found = OnGui<EkControl*>(
          [&before]() -> EkControl* {
            auto shown = ShownWindows();
            for (auto it = shown.rbegin(); it != shown.rend(); ++it)
              if (std::find(before.begin(), before.end(), *it) == before.end() && Painted(*it)) return *it;
            return nullptr;
          },
          deadline, step);
      if (found != nullptr) return found;
      if (Clock::now() + std::chrono::milliseconds(500) > deadline) {
        const std::string shown = OnGui<std::string>(
            [] {
              std::string names;
              for (EkControl* w : ShownWindows())
                names += " \"" + w->GetID().Utf8() + "\"" + (Painted(w) ? "" : " (not painted)");
              return names;
            },
            deadline + std::chrono::seconds(5), step);
        Fail("walk line " + std::to_string(step.line) + " (" + step.text +
             "): no new window was shown in time; shown:" + shown);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void WaitPainted(EkControl* window, const Step& step) {
    const auto deadline = Deadline();
    while (!OnGui<bool>([window] { return !Alive(window) || Painted(window); }, deadline, step)) {
      if (Clock::now() > deadline)
        Fail("walk line " + std::to_string(step.line) + " (" + step.text + "): the window was not painted in time");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void RunStep(const Step& step) {
    if (step.verb == "open") {
      CloseOpened(step);
      for (const EkGalleryEntry& e : EkGalleryEntries())
        if (e.name == step.field) entry_ = &e;
      WaitOutMouseBlock();
      auto before = OnGui<std::vector<EkControl*>>(ShownWindows, Deadline(), step);
      OnGui<bool>(
          [this, &step] {
            EkControl* button = nullptr;
            for (EkControl* child : launcher_->children)
              if (child->GetID().Utf8() == step.field) button = child;
            if (button == nullptr) return false;
            ekos::SetForegroundWindow(NativeOf(launcher_));
            const EkPoint at = button->GetAbsolutePosition();
            const EkSize size = button->GetEffectiveSize();
            ekos::POINT p{at.x + size.width / 2, at.y + size.height / 2};
            ekos::ClientToScreen(NativeOf(launcher_), &p);
            script::Move(p.x, p.y);
            script::Click(script::Left);
            return true;
          },
          Deadline(), step);
      opened_.push_back(WaitForNewWindow(before, step));
      return;
    }
    if (opened_.empty()) Fail("walk line " + std::to_string(step.line) + " (" + step.text + "): no window is open");
    if (step.verb == "act") {
      for (const EkGalleryEntry::Stage& stage : entry_->act) {
        EkControl* current = opened_.back();
        auto before = OnGui<std::vector<EkControl*>>(ShownWindows, Deadline(), step);
        OnGui<bool>(
            [&stage, current] {
              stage.run(current);
              return true;
            },
            Deadline(), step);
        if (stage.opensWindow)
          opened_.push_back(WaitForNewWindow(before, step));
        else
          WaitPainted(current, step);
      }
      return;
    }
    if (step.verb == "shot") {
      EkControl* current = opened_.back();
      WaitPainted(current, step);
      const std::string path = shots_ + "/" + step.field + ".png";
      const std::string error = OnGui<std::string>(
          [current, &path]() -> std::string {
            if (!Alive(current)) return "the window is gone";
            return EkSaveWindowShot(current, path);
          },
          Deadline(), step);
      if (!error.empty()) Fail("walk line " + std::to_string(step.line) + " (" + step.text + "): " + error);
      return;
    }
    if (step.verb == "closed") {
      const auto deadline = Deadline();
      while (!OnGui<bool>([this] { return std::none_of(opened_.begin(), opened_.end(), Alive); }, deadline, step)) {
        if (Clock::now() > deadline)
          Fail("walk line " + std::to_string(step.line) + " (" + step.text + "): a window is still open");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      opened_.clear();
      return;
    }
    CloseOpened(step);  // close
  }

  // Closes the opened windows newest first: Escape, then a close request,
  // then the entry's own close; each is waited for.
  void CloseOpened(const Step& step) {
    while (!opened_.empty()) {
      EkControl* window = opened_.back();
      const auto deadline = Deadline();
      for (int32_t attempt = 0;; ++attempt) {
        const bool gone = OnGui<bool>(
            [this, window, attempt] {
              if (!Alive(window)) return true;
              if (attempt == 0) {
                ekos::SetForegroundWindow(NativeOf(window));
                script::KeyPress(ekos::VK_ESCAPE);
              } else if (attempt == 25) {
                ekos::PostMessage(NativeOf(window), ekos::WM_CLOSE, 0, 0);
              } else if (attempt == 50 && opened_.size() == 1 && entry_ != nullptr && entry_->close) {
                entry_->close();
              }
              return false;
            },
            deadline, step);
        if (gone) break;
        if (Clock::now() > deadline)
          Fail("walk line " + std::to_string(step.line) + " (" + step.text + "): a window did not close in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      opened_.pop_back();
    }
    if (entry_ != nullptr && entry_->close)
      OnGui<bool>(
          [this] {
            entry_->close();
            return true;
          },
          Deadline(), step);
  }

  std::vector<Step> steps_;
  uint32_t limit_;
  std::string shots_;
  EkControl* launcher_ = nullptr;
  const EkGalleryEntry* entry_ = nullptr;
  std::vector<EkControl*> opened_;
};

}  // namespace

int main(int argc, char** argv) {
  // Everything the windows write (presets, window states, the sample tree)
  // goes below EK_SYSROOT; without one, a temporary folder stands in.
  std::string ownRoot;
  const char* sysroot = std::getenv("EK_SYSROOT");
  if (sysroot == nullptr || *sysroot == 0) {
    char pattern[] = "/tmp/ek-gallery.XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("cannot make a temporary EK_SYSROOT");
    ownRoot = pattern;
    setenv("EK_SYSROOT", pattern, 1);
  }
  EkGalleryMakeSampleFiles();

  std::vector<Step> steps;
  const char* scriptPath = std::getenv("EK_UI_SCRIPT");
  const bool scripted = scriptPath != nullptr && *scriptPath != 0;
  if (scripted) steps = ReadWalk(scriptPath);
  const char* shots = std::getenv("EK_UI_SHOTS");
  const char* limitText = std::getenv("EK_UI_SCRIPT_TIMEOUT");
  const uint32_t limit =
      limitText != nullptr && std::atoi(limitText) > 0 ? static_cast<uint32_t>(std::atoi(limitText)) : 30;

  std::string error;
  if (!ekos::InstallWindowHost("x11", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return static_cast<int>(EkExitStatus::kNoDisplay);  // as the installer ends
  }
  int code = 0;
  {
    std::vector<EkStartupStep> all = EkSetupStartupSteps();
    for (auto&& part : {EkEditorsStartupSteps(), EkStyleConfigStartupSteps()})
      all.insert(all.end(), part.begin(), part.end());
    EkStartupGlobals globals(all);
    EkWindowsControlHost<EkControlHost> host(&EkShowHostHelp);
    EkControlHost* previous = EkSetControlHost(&host);
    EkSetModuleFactory(&MakeGallery);
    std::thread walker;
    if (scripted)
      walker = std::thread([steps, limit, shotFolder = std::string(shots != nullptr ? shots : ".")] {
        Walk(steps, limit, shotFolder).Run();
      });
    code = EkMain(argc, argv);
    if (walker.joinable()) walker.join();
    EkSetControlHost(previous);
  }
  if (!ownRoot.empty()) std::filesystem::remove_all(ownRoot);
  return code;
}
