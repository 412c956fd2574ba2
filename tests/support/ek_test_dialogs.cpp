/*
 * Turns each expected dialog into one script trigger: a match on caption or name, plus a list of
 * actions for the window that meets it. The list is built in a fixed order: record the window's
 * texts, do the optional steps, then give the closing answer. The actions get only a native
 * handle, which is looked up among the control host's windows to reach the control tree. Results
 * collect in a record shared by the responder and its queued actions, guarded by a mutex.
 */
#include "tests/support/ek_test_dialogs.h"

#include "controls/ek_control.h"
#include "controls/ek_control_content.h"
#include "controls/ek_control_host.h"
#include "os/ek_os_window.h"
#include "raster/ek_window_system.h"
#include "window/ek_windows.h"

#include <chrono>
#include <thread>

namespace EkTest {

namespace {

// The control window of the host's list with this native handle, or null.
EkControl* WindowOf(ekos::Handle hwnd) {
  EkControlHost* host = EkGetControlHost();
  EkWindowSystem* system = EkGetWindowSystem();
  if (host == nullptr || system == nullptr) return nullptr;
  for (int32_t i = 0; i < host->GetWindowCount(); ++i) {
    // Entries of the host's list that are not controls give null here and are passed over.
    auto* window = dynamic_cast<EkControl*>(host->GetWindowAt(i));
    if (window != nullptr && system->GetNativeHandle(window) == hwnd) return window;
  }
  return nullptr;
}

// Depth first, the control itself before its children, so with duplicate ids the first in tree
// order wins. The control must not be null.
EkControl* FindById(EkControl* control, const std::string& id) {
  if (control->GetID().Utf8() == id) return control;
  for (EkControl* child : control->children)
    if (EkControl* found = FindById(child, id)) return found;
  return nullptr;
}

// The text of the window's "Info" label (a viewer's "static" text), empty
// without one or for rich text.
std::string InfoText(EkControl* window) {
  EkControl* label = FindById(window, "Info");
  if (label == nullptr) label = FindById(window, "static");
  // The cast of a null label is null too, so a missing label and one without content both end in
  // the empty text below.
  auto* content = dynamic_cast<EkControlContent*>(label);
  if (content == nullptr) return {};
  EkContentHandle shown = content->GetContent();
  return shown.IsEmpty() ? std::string() : shown->text.Utf8();
}

}  // namespace

DialogResponder::DialogResponder() : pendingBefore_(ekos::script::PendingTriggers()) {}

DialogResponder::~DialogResponder() = default;

void DialogResponder::ExpectTitle(const std::u16string& title, const Answer& answer) {
  ekos::script::Match match;
  match.caption = title;
  Expect(match, answer);
}

void DialogResponder::ExpectId(const std::string& id, const Answer& answer) {
  ekos::script::Match match;
  match.name = id;
  Expect(match, answer);
}

void DialogResponder::Expect(const ekos::script::Match& match, const Answer& answer) {
  using ekos::script::Action;
  std::vector<Action> actions;
  Action note(Action::Run);
  // The action keeps its own reference to the record, so the record outlives the responder if the
  // trigger runs later.
  std::shared_ptr<Record> record = record_;
  note.run = [record](ekos::Handle hwnd) {
    EkControl* window = WindowOf(hwnd);
    std::lock_guard<std::mutex> hold(record->lock);
    // An unknown window still adds an empty entry to both lists, which keeps an index in one valid
    // for the same dialog in the other.
    record->infos.push_back(window != nullptr ? InfoText(window) : std::string());
    record->titles.push_back(window != nullptr ? window->GetCaption().Utf8() : std::string());
  };
  // Goes first because the texts must be read before an answer can close the window.
  actions.push_back(note);
  if (answer.first) {
    Action first(Action::Run);
    first.run = [run = answer.first](ekos::Handle hwnd) {
      if (EkControl* window = WindowOf(hwnd)) run(window);
    };
    actions.push_back(first);
  }
  if (!answer.typed.empty()) {
    Action type(Action::Type);
    type.text = answer.typed;
    actions.push_back(type);
  }
  switch (answer.kind) {
    case Answer::Click: {
      // The windows manager drops clicks for 100 ms after a window hides
      // (against a click landing on what lies below a closed box): a box
      // that follows another waits that out, as a person would.
      Action wait(Action::Run);
      wait.run = [](ekos::Handle) {
        EkWindows* windows = EkWindows::Instance();
        if (windows == nullptr) return;
        const uint64_t deadline = windows->MouseBlockDeadline();
        const uint64_t now = ekos::timeGetTime();
        // Also keeps the unsigned difference below from wrapping: a deadline of 1100 at time 1040
        // waits 60 ms, at 1100 or later nothing.
        if (deadline <= now) return;
        if (ekos::script::IsVirtualClock())
          ekos::script::Advance(static_cast<uint32_t>(deadline - now));
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
      };
      actions.push_back(wait);
      Action click(Action::ClickControl);
      click.control = answer.control;
      actions.push_back(click);
      break;
    }
    case Answer::Enter: actions.emplace_back(Action::Enter); break;
    case Answer::Escape: actions.emplace_back(Action::Escape); break;
    case Answer::Close: actions.emplace_back(Action::Close); break;
  }
  ekos::script::AddTrigger(match, actions);
}

size_t DialogResponder::Pending() const {
  const size_t now = ekos::script::PendingTriggers();
  // The trigger count is shared, so the count at construction is taken off: 2 then and 5 now gives
  // 3. A lower count than at the start gives 0.
  return now > pendingBefore_ ? now - pendingBefore_ : 0;
}

std::vector<std::string> DialogResponder::Infos() const {
  // The lock covers the copying, so the caller's list is unaffected by later answers.
  std::lock_guard<std::mutex> hold(record_->lock);
  return record_->infos;
}

std::vector<std::string> DialogResponder::Titles() const {
  std::lock_guard<std::mutex> hold(record_->lock);
  return record_->titles;
}

}  // namespace EkTest
