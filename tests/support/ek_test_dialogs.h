// Dialogs answered by script. A test queues the dialogs it expects, each
// matched by its title or its window's id, with the answer: a click on a
// control (by id: "Button0", "okbutton", ...), Enter, Escape or a close
// request, optionally after typing a text. The window host checks the queue
// in every message fetch, drains and modal loops included, so the answer
// comes while the dialog runs. The "Info" text of each answered dialog is
// recorded. A dialog nobody expected is left running: the host's watchdog
// ends the hang and fails the test. Needs the windows manager (the wired
// fixture of tests/integration/). A click waits out the windows manager's
// block of clicks after a window hid.
#pragma once

#include "os/ek_os_window_script.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace EkTest {

class DialogResponder {
 public:
  struct Answer {
    enum Kind { Click, Enter, Escape, Close };
    static Answer ClickOn(const char* control) { return {Click, control, {}}; }
    static Answer Key(Kind kind) { return {kind, {}, {}}; }
    Kind kind = Enter;
    std::string control;   // Click
    std::u16string typed;  // typed first when not empty
  };

  DialogResponder();
  ~DialogResponder();
  DialogResponder(const DialogResponder&) = delete;
  DialogResponder& operator=(const DialogResponder&) = delete;

  void ExpectTitle(const std::u16string& title, const Answer& answer);
  void ExpectId(const std::string& id, const Answer& answer);
  // Expected dialogs not met yet.
  size_t Pending() const;
  // The "Info" texts (a viewer's "static" text) of the answered dialogs, oldest first.
  std::vector<std::string> Infos() const;
  // The title of the answered dialogs, oldest first.
  std::vector<std::string> Titles() const;

 private:
  void Expect(const ekos::script::Match& match, const Answer& answer);

  struct Record {
    mutable std::mutex lock;
    std::vector<std::string> infos;
    std::vector<std::string> titles;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  size_t pendingBefore_ = 0;
};

}  // namespace EkTest
