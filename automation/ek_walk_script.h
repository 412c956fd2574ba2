// The walk script: test support that drives the installer program from a text
// file (EK_UI_SCRIPT, a host path). One step per line, in order; "#" starts a
// comment; a text field may be double-quoted.
//
//   window <id>                 a visible, painted top-level window with that
//                               control id becomes the current window
//   page <name>                 the setup wizard shows the page of that control
//                               name, painted; the wizard becomes the current
//                               window
//   limit <seconds>             the steps after it, and the wait after the
//                               last step, end the process when they do not
//                               happen within that many seconds: a test's
//                               step that must not happen
//   hold install                the next install thread waits at its first
//                               progress update
//   release install             it goes on
//   click <control>             a click at the centre of the window's showing
//                               control with that id (in the wizard also the
//                               "id", else "name", of the definition element a
//                               field or box stands for), scrolled into view
//                               first when it lies in a scrolled view
//   type <control> <text>       a click on it, then the text typed (replacing
//                               an edit field's text)
//   key <Enter|Escape|Tab|Space|Alt+F4>
//                               Space presses a focused button or check box
//   answer <ok|yes|no|cancel> [text]
//                               a message box or text dialog (with text in its
//                               "Info" when given) is printed and ended: Enter,
//                               its first button, its second, or Escape (a
//                               close request for a box Escape does not end)
//   shot <name>                 the current (else the foreground) window's
//                               image as <EK_UI_SHOTS>/<name>.png; a name only
//                               of letters, digits, "-" and "_"
//   shot <name> box             the image of the message box or text dialog
//                               shown (waited for until it is painted)
//   await <name>                messages keep running until a file <name>
//                               (the shot name rules) exists in EK_UI_SHOTS:
//                               an outside test looks at a page standing still
//
// The steps are the verbs of one table in the source; StepForms() lists them
// as docs/walk-scripts.md does, and a test holds the page to it.
//
// A step that gives input (click, type, key) finishes when the window has
// handled it and is painted again, so a "shot" after it shows its effect.
// click or type on an id that no showing control of the window has ends the
// process with exit code 3 and "no visible control <id> (visible: <ids>)" on
// stderr. docs/walk-scripts.md is the reference for script authors.
// Start refuses, naming it, a script that is not a regular file of at most
// 1 MiB, an unknown page name, a bad EK_UI_SCRIPT_TIMEOUT, and a shot
// without EK_UI_SHOTS (the working folder then) from inside an installation.
// The EK_UI_SHOTS folder is made when missing.
// Each finished step prints "walk: " and its line to stdout. A step that does
// not happen within EK_UI_SCRIPT_TIMEOUT seconds (30 by default) or the last
// "limit", or a program still running that long after the last step, ends
// the process with exit
// code 3 and a line on stderr naming the windows shown (a box with its
// text). Native message boxes that no step answers are printed and answered
// OK.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EkControl;
class EkStatic;
namespace ekos::script {
struct Action;
}

// The words a label shows: its text, or the runs of its rich text with a line
// feed between paragraphs. Empty for null.
std::string EkShownWords(EkStatic* label);

// Writes the window's image, as the window system grabs it, to a PNG file;
// on the GUI thread. Empty, else why it failed.
std::string EkSaveWindowShot(EkControl* window, const std::string& path);

class EkWalkScript {
 public:
  struct Step {
    int32_t number = 0;  // line number in the file
    std::string line;    // as written, without comment and outer blanks
    std::string verb;
    std::vector<std::string> fields;
  };

  // Reads and checks the script and starts walking it; null with the reason
  // in *error when the file cannot be read or a step is malformed.
  static std::unique_ptr<EkWalkScript> Start(const std::string& path, std::string* error);
  // Checks a script text; false with the reason (naming the line) in *error.
  static bool Parse(const std::string& text, std::vector<Step>* steps, std::string* error);
  // The forms of the steps ("window <id>", "shot <name> box", ...) in the
  // order of the reference's table.
  static std::vector<std::string> StepForms();

  explicit EkWalkScript(std::vector<Step> steps, uint32_t limitSeconds, std::string shotsDirectory);
  ~EkWalkScript();
  EkWalkScript(const EkWalkScript&) = delete;
  EkWalkScript& operator=(const EkWalkScript&) = delete;

  // The program's end: a step still waiting did not happen (message on
  // stderr, false); the walking thread is joined.
  bool Finish();

 private:
  using Clock = std::chrono::steady_clock;
  using Hold = std::unique_lock<std::mutex>;
  struct Verb;
  struct Signal;
  static const std::vector<Verb>& Verbs();
  static const Verb* FindVerb(const std::string& name);

  void Walk();
  // False when the program ended first.
  bool RunStep(const Step& step, std::string* printed, Hold& hold);
  // The verbs' steps, each as RunStep.
  bool RunWindow(const Step& step, std::string* printed, Hold& hold);
  bool RunPage(const Step& step, std::string* printed, Hold& hold);
  bool RunLimit(const Step& step, std::string* printed, Hold& hold);
  bool RunHold(const Step& step, std::string* printed, Hold& hold);
  bool RunInput(const Step& step, std::string* printed, Hold& hold);
  bool RunKey(const Step& step, std::string* printed, Hold& hold);
  bool RunAnswer(const Step& step, std::string* printed, Hold& hold);
  bool RunShot(const Step& step, std::string* printed, Hold& hold);
  bool RunAwait(const Step& step, std::string* printed, Hold& hold);

  // The end of the current step's time.
  Clock::time_point Deadline() const;
  // Parked until ready() (asked holding the lock) holds, asking again after
  // poll or a change: false when the program ended first; the process ends
  // when the deadline passes.
  bool WaitUntil(Hold& hold, Clock::time_point deadline, std::chrono::milliseconds poll,
                 const std::function<bool()>& ready);
  // Parked until the flag is set, as WaitUntil.
  bool WaitFor(Hold& hold, const bool& flag);
  // Hands the host a trigger on the window of that id (any when empty): the
  // actions, then the signal is set.
  void Trigger(Hold& hold, const std::string& window, std::vector<ekos::script::Action> actions,
               const std::shared_ptr<Signal>& signal);
  // Runs look on the GUI thread until it gives a window (in *found, with what
  // it put in *error); false when the program ended first. The process ends
  // when the limit passes.
  bool PollGui(Hold& hold, const std::function<void*(std::string*)>& look, void** found, std::string* error);
  // After an input step's input was given to the window: waits until the
  // window has handled it and is painted again (or gone, or the program
  // ended, which took the input too). True.
  bool WaitForInput(Hold& hold, void* window);
  // The native box hook: answers a waiting "answer" step, else OK.
  int32_t AnswerBox(const std::u16string& text, uint32_t flags);
  [[noreturn]] void Fail(const std::string& message);
  // "walk: step <n> (<line>)".
  static std::string StepName(const Step& step);
  // The step failed for the reason given.
  [[noreturn]] void StepFailed(const Step& step, const std::string& why);
  // Called holding lock_: the current step did not happen in time, with the
  // windows shown.
  [[noreturn]] void FailStep();
  // Waits briefly for the GUI thread to name its shown windows ("; shown:
  // ..."); empty when it does not answer.
  std::string OnTop();

  std::vector<Step> steps_;
  uint32_t limitSeconds_;
  // How long a failure waits for the GUI thread to say what it shows.
  const uint32_t answerSeconds_;
  std::string shotsDirectory_;

  // What the triggers handed to the host touch: shared, since a trigger that
  // never fired outlives the script.
  struct Sync {
    std::mutex lock;
    std::condition_variable changed;
    // The walking thread waits for something to happen (or is adding the
    // trigger of its step): a box that comes now is decided on that step.
    bool parked = false;
  };
  std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
  std::mutex& lock_ = sync_->lock;
  std::condition_variable& changed_ = sync_->changed;
  bool& parked_ = sync_->parked;
  size_t current_ = 0;
  bool boxAnswered_ = false;
  std::string boxText_;
  bool finishing_ = false;
  bool finished_ = false;
  void* currentWindow_ = nullptr;
  std::string currentId_;
  std::thread thread_;
};
