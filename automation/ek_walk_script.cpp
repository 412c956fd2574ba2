#include "automation/ek_walk_script.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_stml.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_interrupt.h"
#include "os/ek_os_files.h"
#include "os/ek_os_random.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_bitmap.h"
#include "setup/ek_setup_wizard.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "raster/ek_window_system.h"
#include "streams/ek_memory_stream.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_scroller.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace script = ekos::script;

const char* const kKeys[] = {"Enter", "Escape", "Tab", "Space", "Alt+F4"};
const char* const kReplies[] = {"ok", "yes", "no", "cancel"};

template <size_t N>
bool OneOf(const std::string& word, const char* const (&words)[N]) {
  for (const char* w : words)
    if (word == w) return true;
  return false;
}

bool ValidShotName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Splits at blanks; a field may be double-quoted (then it may hold blanks and "#").
// Text after an unquoted "#" is a comment. False for an unclosed quote.
bool SplitFields(const std::string& line, std::vector<std::string>* fields, std::string* kept) {
  size_t i = 0;
  size_t end = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string field;
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      field = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') field += line[i++];
    }
    fields->push_back(field);
    end = i;
  }
  *kept = line.substr(0, end);
  const size_t start = kept->find_first_not_of(" \t");
  *kept = start == std::string::npos ? std::string() : kept->substr(start);
  return true;
}

std::string Utf8(const std::u16string& text) {
  return EkString(text.c_str(), static_cast<int32_t>(text.size())).Utf8();
}

// A step limit in whole seconds, under a day; 0 when the text is none.
uint32_t LimitSeconds(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long value = std::stoul(text);
  return value > 0 && value < 86400 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

namespace {

using Fields = std::vector<std::string>;

std::string OneControlId(const Fields& f, const char* verb) {
  return f.size() == 1 ? std::string() : std::string(verb) + " takes one control id";
}

std::string CheckPage(const Fields& f) {
  if (f.size() != 1) return "page takes one page name";
  std::string names;
  for (const char* name : kEkSetupPageNames) {
    if (f[0] == name) return {};
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return "unknown page \"" + f[0] + "\" (pages: " + names + ")";
}

std::string CheckShotName(const Fields& f) {
  return f.size() == 1 && ValidShotName(f[0]) ? std::string()
                                              : "a shot name holds only letters, digits, \"-\" and \"_\"";
}

std::string CheckShot(const Fields& f) {
  if (f.size() != 2) return CheckShotName(f);
  return ValidShotName(f[0]) && f[1] == "box" ? std::string() : "shot takes a name and optionally \"box\"";
}

std::string CheckInstall(const Fields& f, const char* verb) {
  return f.size() == 1 && f[0] == "install" ? std::string() : std::string(verb) + " takes \"install\"";
}

constexpr uintmax_t kMaxScriptBytes = 1 << 20;

// The script's text: a regular file (also through a link) of at most
// kMaxScriptBytes; false with the reason in *error. A FIFO or a device is
// refused before it is opened, so that it can neither block nor run on.
bool ReadScript(const std::string& path, std::string* text, std::string* error) {
  std::error_code failed;
  const std::filesystem::file_status status = std::filesystem::status(path, failed);
  if (failed || !std::filesystem::exists(status)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *error = path + " is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  text->resize(kMaxScriptBytes + 1);
  in.read(text->data(), static_cast<std::streamsize>(text->size()));
  text->resize(static_cast<size_t>(in.gcount()));
  if (text->size() > kMaxScriptBytes) {
    *error = path + " is larger than 1 MiB";
    return false;
  }
  return true;
}

}  // namespace

// A verb of the script: the forms the reference lists, the check of a step's
// fields (why they do not fit; empty when they do) and what the step does.
struct EkWalkScript::Verb {
  const char* name;
  std::vector<const char*> forms;
  std::string (*check)(const Fields& fields);
  bool (EkWalkScript::*run)(const Step& step, std::string* printed, Hold& hold);
};

const std::vector<EkWalkScript::Verb>& EkWalkScript::Verbs() {
  static const std::vector<Verb> verbs = {
      {"window", {"window <id>"}, [](const Fields& f) { return OneControlId(f, "window"); }, &EkWalkScript::RunWindow},
      {"page", {"page <name>"}, &CheckPage, &EkWalkScript::RunPage},
      {"click", {"click <control>"}, [](const Fields& f) { return OneControlId(f, "click"); }, &EkWalkScript::RunInput},
      {"type",
       {"type <control> <text>"},
       [](const Fields& f) { return f.size() == 2 ? std::string() : "type takes a control id and a text"; },
       &EkWalkScript::RunInput},
      {"key",
       {"key <Enter|Escape|Tab|Space|Alt+F4>"},
       [](const Fields& f) {
         return f.size() == 1 && OneOf(f[0], kKeys) ? std::string() : "key takes Enter, Escape, Tab, Space or Alt+F4";
       },
       &EkWalkScript::RunKey},
      {"answer",
       {"answer <ok|yes|no|cancel> [text]"},
       [](const Fields& f) {
         return !f.empty() && f.size() <= 2 && OneOf(f[0], kReplies)
                    ? std::string()
                    : "answer takes ok, yes, no or cancel and an optional text";
       },
       &EkWalkScript::RunAnswer},
      {"shot", {"shot <name>", "shot <name> box"}, &CheckShot, &EkWalkScript::RunShot},
      {"limit",
       {"limit <seconds>"},
       [](const Fields& f) {
         return f.size() == 1 && LimitSeconds(f[0]) != 0 ? std::string() : "limit takes whole seconds, under a day";
       },
       &EkWalkScript::RunLimit},
      {"hold", {"hold install"}, [](const Fields& f) { return CheckInstall(f, "hold"); }, &EkWalkScript::RunHold},
      {"release",
       {"release install"},
       [](const Fields& f) { return CheckInstall(f, "release"); },
       &EkWalkScript::RunHold},
      {"await", {"await <name>"}, &CheckShotName, &EkWalkScript::RunAwait},
  };
  return verbs;
}

const EkWalkScript::Verb* EkWalkScript::FindVerb(const std::string& name) {
  for (const Verb& verb : Verbs())
    if (name == verb.name) return &verb;
  return nullptr;
}

std::vector<std::string> EkWalkScript::StepForms() {
  std::vector<std::string> forms;
  for (const Verb& verb : Verbs()) forms.insert(forms.end(), verb.forms.begin(), verb.forms.end());
  return forms;
}

bool EkWalkScript::Parse(const std::string& text, std::vector<Step>* steps, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    Step step;
    step.number = number;
    auto refuse = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::vector<std::string> fields;
    if (!SplitFields(line, &fields, &step.line)) return refuse("a quote is not closed");
    if (fields.empty()) continue;
    step.verb = fields[0];
    step.fields.assign(fields.begin() + 1, fields.end());
    const Verb* verb = FindVerb(step.verb);
    if (verb == nullptr) return refuse("unknown step \"" + step.verb + "\"");
    const std::string why = verb->check(step.fields);
    if (!why.empty()) return refuse(why);
    steps->push_back(step);
  }
  return true;
}

std::unique_ptr<EkWalkScript> EkWalkScript::Start(const std::string& path, std::string* error) {
  std::string text;
  if (!ReadScript(path, &text, error)) return nullptr;
  std::vector<Step> steps;
  if (!Parse(text, &steps, error)) return nullptr;
  uint32_t limit = 30;
  if (const char* t = std::getenv("EK_UI_SCRIPT_TIMEOUT"); t != nullptr && *t != '\0') {
    limit = LimitSeconds(t);
    if (limit == 0) {
      *error = "EK_UI_SCRIPT_TIMEOUT takes whole seconds, under a day, not \"" + std::string(t) + "\"";
      return nullptr;
    }
  }
  const char* shots = std::getenv("EK_UI_SHOTS");
  const std::string folder = shots != nullptr && *shots != '\0' ? shots : ".";
  if (folder == ".") {
    // Shots go to the working folder then: never into an installation (its
    // folder holds setup.state), which they would keep from being removed.
    const auto shot = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.verb == "shot"; });
    std::error_code failed;
    std::filesystem::path at = std::filesystem::current_path(failed);
    for (; shot != steps.end() && !failed && !at.empty(); at = at.parent_path()) {
      if (std::filesystem::exists(at / "setup.state", failed)) {
        *error = "line " + std::to_string(shot->number) +
                 ": shot without EK_UI_SHOTS would write into the installation " + at.string() + "; set EK_UI_SHOTS";
        return nullptr;
      }
      if (at == at.root_path()) break;
    }
  } else {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (!std::filesystem::is_directory(folder, failed)) {
      *error = "EK_UI_SHOTS: cannot make the folder " + folder + (failed ? ": " + failed.message() : "");
      return nullptr;
    }
  }
  return std::make_unique<EkWalkScript>(std::move(steps), limit, folder);
}

EkWalkScript::EkWalkScript(std::vector<Step> steps, uint32_t limitSeconds, std::string shotsDirectory)
    : steps_(std::move(steps)),
      limitSeconds_(limitSeconds),
      answerSeconds_(limitSeconds),
      shotsDirectory_(std::move(shotsDirectory)) {
  script::SetMessageBoxHook([this](const script::MessageBoxCall& box) { return AnswerBox(box.text, box.flags); });
  thread_ = std::thread([this] { Walk(); });
}

EkWalkScript::~EkWalkScript() {
  Finish();
  script::SetMessageBoxHook(nullptr);
}

bool EkWalkScript::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return current_ >= steps_.size();
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  finished_ = true;
  if (current_ >= steps_.size()) return true;
  const Step& step = steps_[current_];
  std::fprintf(stderr, "%s did not happen: the program ended\n", StepName(step).c_str());
  return false;
}

void EkWalkScript::Fail(const std::string& message) {
  // The running installation is undone first, then the process ends; an
  // undo that does not end within the step limit (at least 30 s) does not
  // hold it.
  const auto undoLimit = std::chrono::seconds(std::max<uint32_t>(limitSeconds_, 30));
  auto end = [message, undoLimit] {
    const bool undone = EkInterrupt::StopAndWait(undoLimit);
    std::fflush(stdout);
    if (!undone)
      std::fprintf(stderr, "walk: the running work did not undo itself within %lld s; the next run undoes it\n",
                   static_cast<long long>(undoLimit.count()));
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(static_cast<int>(EkExitStatus::kWalkFailed));
  };
  static std::atomic<bool> failing{false};
  if (failing.exchange(true)) {
    // Another step failed first: it ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (std::this_thread::get_id() == thread_.get_id()) end();
  // On the GUI thread, which the undo needs: it goes on taking events while
  // another thread waits for the undo.
  std::thread(end).detach();
  for (;;) {
    if (EkWindows* windows = EkWindows::Instance()) windows->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string EkWalkScript::StepName(const Step& step) {
  return "walk: step " + std::to_string(step.number) + " (" + step.line + ")";
}

void EkWalkScript::StepFailed(const Step& step, const std::string& why) { Fail(StepName(step) + ": " + why); }

void EkWalkScript::FailStep() {
  // Called holding lock_, never to return: let go of it so that the GUI
  // thread can say what it shows.
  lock_.unlock();
  const std::string shown = OnTop();
  if (current_ >= steps_.size())
    Fail("walk: the program still waits for input " + std::to_string(limitSeconds_) + " s after the last step" + shown);
  Fail(StepName(steps_[current_]) + " did not happen within " + std::to_string(limitSeconds_) + " s" + shown);
}

EkWalkScript::Clock::time_point EkWalkScript::Deadline() const {
  return Clock::now() + std::chrono::seconds(limitSeconds_);
}

bool EkWalkScript::WaitUntil(Hold& hold, Clock::time_point deadline, std::chrono::milliseconds poll,
                             const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    if (finishing_) return false;
    if (Clock::now() >= deadline) FailStep();
    // Parked: a box that comes now is decided on this step.
    parked_ = true;
    changed_.notify_all();
    changed_.wait_until(hold, std::min(deadline, Clock::now() + poll));
    parked_ = false;
  }
}

bool EkWalkScript::WaitFor(Hold& hold, const bool& flag) {
  return WaitUntil(hold, Deadline(), std::chrono::seconds(limitSeconds_), [&] { return flag; });
}

void EkWalkScript::Walk() {
  Hold hold(lock_);
  for (; current_ < steps_.size(); ++current_) {
    std::string printed = "walk: " + steps_[current_].line;
    if (!RunStep(steps_[current_], &printed, hold)) return;
    std::printf("%s\n", printed.c_str());
    std::fflush(stdout);
  }
  // The program must end within the limit.
  WaitUntil(hold, Deadline(), std::chrono::seconds(limitSeconds_), [] { return false; });
}

struct EkWalkScript::Signal {
  bool done = false;
  ekos::Handle window = nullptr;
  std::string error;
};

namespace {

script::Action RunOnWindow(std::function<void(ekos::Handle)> run) {
  script::Action a(script::Action::Run);
  a.run = std::move(run);
  return a;
}

// The program's window behind a native one; on the GUI thread.
EkControl* ProgramWindow(ekos::Handle window) {
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows != nullptr ? windows->GetWindowSystem() : nullptr;
  if (system == nullptr) return nullptr;
  const int32_t count = windows->WindowCount();
  for (int32_t i = 0; i < count; ++i) {
    EkWindowClient* c = windows->WindowAt(i);
    if (c != nullptr && system->GetNativeHandle(c) == window) return dynamic_cast<EkControl*>(c);
  }
  return nullptr;
}

void PressKey(ekos::Handle window, const std::string& key) {
  ekos::SetForegroundWindow(window);
  if (key == "Tab") {
    script::KeyPress(ekos::VK_TAB);
  } else if (key == "Space") {
    script::KeyPress(ekos::VK_SPACE);
  } else if (key == "Alt+F4") {
    script::KeyDown(ekos::VK_MENU);
    script::KeyPress(ekos::VK_F4);
    script::KeyUp(ekos::VK_MENU);
  }
}

}  // namespace

std::string EkSaveWindowShot(EkControl* window, const std::string& path) {
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows != nullptr ? windows->GetWindowSystem() : nullptr;
  if (system == nullptr) return "no window system";
  EkBitmap image;
  if (!system->GrabWindowImage(window, image)) return "the window's image cannot be taken";
  try {
    EkMemoryStream png;
    image.SavePng(png);
    png.Seek(0, 0);
    // Written under a name of its own, made afresh and never through a link
    // there, then renamed into place: a link another user planted at the
    // shot's name in a shared folder is replaced, never written through.
    uint64_t unique = 0;
    ekos::SecureRandom(&unique, sizeof unique);
    const std::filesystem::path target(path);
    const std::filesystem::path part =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(unique) + ".part");
    const std::string bytes(reinterpret_cast<const char*>(png.GetCurrentPointer()), static_cast<size_t>(png.Size()));
    if (!ekos::WriteFreshHostFile(part.string(), bytes, 0644))
      return "cannot write " + path + ": " + ekos::ErrorText(ekos::LastError());
    std::error_code failed;
    std::filesystem::rename(part, target, failed);
    if (failed) {
      const std::string cause = failed.message();
      std::filesystem::remove(part, failed);
      return "cannot write " + path + ": " + cause;
    }
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return {};
}

namespace {

// The window's image through the window system; on the GUI thread.
std::string SaveShot(ekos::Handle window, const std::string& path) {
  EkControl* client = ProgramWindow(window);
  if (client == nullptr) return "the window is not one of the program's";
  return EkSaveWindowShot(client, path);
}

struct BoxScan {
  std::atomic<bool> cancelled{false};  // the step ended meanwhile
  bool found = false;
  std::string text;
  ekos::Handle native = nullptr;
};

// The words of rich text: the runs of each paragraph, paragraphs apart by a
// line feed, cells by a blank; walked without recursion.
std::string RichTextWords(const EkSTMLContainer& document) {
  std::string out;
  std::vector<const EkSTMLItem*> pending;
  auto push = [&](const EkSTMLContainer& container) {
    for (int32_t i = container.items.Count(); i-- > 0;) pending.push_back(container.items[i]);
  };
  push(document);
  while (!pending.empty()) {
    const EkSTMLItem* item = pending.back();
    pending.pop_back();
    if (const auto* paragraph = dynamic_cast<const EkSTMLParagraph*>(item)) {
      if (!out.empty() && out.back() != '\n') out += '\n';
      for (const EkSTMLRun* run : paragraph->runs) out += run->text.Utf8();
    } else if (const auto* row = dynamic_cast<const EkSTMLTableRow*>(item)) {
      for (int32_t i = row->cells.Count(); i-- > 0;) pending.push_back(row->cells[i]);
    } else if (const auto* container = dynamic_cast<const EkSTMLContainer*>(item)) {
      push(*container);
    }
  }
  return out;
}

// A message box or a text dialog as the answer step sees it: its text and
// its first two buttons.
struct AnswerableBox {
  EkControl* window = nullptr;
  EkStatic* info = nullptr;
  EkButton* first = nullptr;
  EkButton* second = nullptr;
};

AnswerableBox AsAnswerable(EkWindowClient* client) {
  if (auto* box = dynamic_cast<EkMessageDialogWindow*>(client))
    return {box, box->info, box->buttonCount > 0 ? box->buttons[0] : nullptr,
            box->buttonCount > 1 ? box->buttons[1] : nullptr};
  if (auto* prompt = dynamic_cast<EkEditTextDialog*>(client))
    return {prompt, prompt->info, prompt->okButton, prompt->cancelButton};
  return {};
}

// The windows manager blocks clicks for a moment after a window hid (a box
// just answered): a scripted click waits that out.
void WaitOutMouseBlock() {
  if (EkWindows* windows = EkWindows::Instance()) {
    const uint64_t deadline = windows->MouseBlockDeadline();
    const uint64_t now = ekos::timeGetTime();
    if (deadline > now) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
  }
}

// Presses a control of a window: a click at its centre, after the windows
// manager's block of clicks that follows a hidden window has passed. A
// control scrolled out of its view is scrolled in first, as a user would.
void ClickOn(ekos::Handle window, EkControl* control) {
  WaitOutMouseBlock();
  for (EkControl* c = control->parent; c != nullptr; c = c->parent)
    if (auto* scroller = dynamic_cast<EkScroller*>(c)) scroller->ScrollIntoView(control);
  const EkPoint at = control->GetAbsolutePosition();
  const EkSize size = control->GetEffectiveSize();
  ekos::POINT p{at.x + size.width / 2, at.y + size.height / 2};
  ekos::ClientToScreen(window, &p);
  script::Move(p.x, p.y);
  script::Click(script::Left);
}

// On the GUI thread: the first showing control of the window with the id,
// depth first; null when none shows.
// In the wizard, a field or box that stands for a definition element (a
// directory's field, a component's or a configuration's box) also answers to
// that element's "id", else to its "name"; empty for any other control.
std::string ElementName(EkControl* control) {
  if (dynamic_cast<EkEdit*>(control) == nullptr && dynamic_cast<EkCheckBox*>(control) == nullptr) return {};
  EkXmlItem* element = EkSetupBoundElement(control);
  if (element == nullptr) return {};
  return (element->HasAttribute("id") ? element->GetAttribute("id") : element->GetAttribute("name")).Utf8();
}

// The window's showing control with that id (or, in the wizard, element
// name); null when none, with the names a step could use in *visible.
EkControl* ShowingControl(ekos::Handle window, const std::string& id, std::string* visible = nullptr) {
  EkControl* top = ProgramWindow(window);
  if (top == nullptr) return nullptr;
  const bool wizard = dynamic_cast<EkSetupWindow*>(top) != nullptr;
  EkSyncLocker locker(top->GetLock(), EkSyncShared);
  std::vector<EkControl*> pending{top};
  std::vector<std::string> names;
  while (!pending.empty()) {
    EkControl* control = pending.back();
    pending.pop_back();
    if (control->IsShowing()) {
      const std::string own = control->GetID().Utf8();
      const std::string element = wizard ? ElementName(control) : std::string();
      if (own == id || (!element.empty() && element == id)) return control;
      for (const std::string& name : {own, element})
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (int32_t i = control->children.Count(); i-- > 0;) pending.push_back(control->children[i]);
  }
  if (visible != nullptr)
    for (const std::string& name : names) *visible += (visible->empty() ? "" : " ") + name;
  return nullptr;
}

// On the GUI thread: the input given to a window has been handled (none of
// its key or mouse messages waits). Its painting is left to the steps that
// look at the window (shot, page), which wait for it: a window that keeps
// invalidating itself (a blinking caret) must not hold up an input step.
bool InputSettled() {
  ekos::Msg waiting;
  if (ekos::PeekMessage(&waiting, nullptr, ekos::WM_KEYDOWN, ekos::WM_SYSCHAR, ekos::PM_NOREMOVE) ||
      ekos::PeekMessage(&waiting, nullptr, ekos::WM_MOUSEMOVE, ekos::WM_MOUSEWHEEL, ekos::PM_NOREMOVE))
    return false;
  return true;
}

// On the GUI thread: the first message box or text dialog, shown and painted,
// whose text holds wanted (any when empty); null when there is none.
ekos::Handle ShownBox(const std::string& wanted, AnswerableBox* found = nullptr, std::string* shownText = nullptr) {
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows != nullptr ? windows->GetWindowSystem() : nullptr;
  if (system == nullptr) return nullptr;
  const int32_t count = windows->WindowCount();
  for (int32_t i = 0; i < count; ++i) {
    EkWindowClient* client = windows->WindowAt(i);
    const AnswerableBox box = AsAnswerable(client);
    if (box.window == nullptr) continue;
    const ekos::Handle native = system->GetNativeHandle(client);
    if (native == nullptr || !ekos::IsWindowVisible(native) || ekos::GetUpdateRect(native, nullptr, false)) continue;
    const std::string text = EkShownWords(box.info);
    if (!wanted.empty() && text.find(wanted) == std::string::npos) continue;
    if (found != nullptr) *found = box;
    if (shownText != nullptr) *shownText = text;
    return native;
  }
  return nullptr;
}

// On the GUI thread: the first shown message box whose text holds wanted is
// ended with the reply.
void AnswerShownBox(const std::string& reply, const std::string& wanted, BoxScan* scan) {
  if (scan->cancelled) return;
  AnswerableBox box;
  std::string text;
  // A box is answered once it has been laid out and painted.
  const ekos::Handle native = ShownBox(wanted, &box, &text);
  if (native == nullptr) return;
  scan->found = true;
  scan->text = text;
  scan->native = native;
  ekos::SetForegroundWindow(native);
  if (reply == "ok") {
    script::KeyPress(ekos::VK_RETURN);
  } else if (reply == "cancel") {
    // A question box does not close on Escape: it gets a close request,
    // which ends it the way its caption's Close would.
    if (box.window->GetFlag(EkControlFlag::closeOnEscape))
      script::KeyPress(ekos::VK_ESCAPE);
    else
      ekos::PostMessage(native, ekos::WM_CLOSE, 0, 0);
  } else {
    EkButton* button = reply == "yes" ? box.first : box.second;
    if (button != nullptr) ClickOn(native, button);
  }
}

// On the GUI thread: the wizard whose current page is named page, shown and
// painted; null when there is none yet.
ekos::Handle WizardOnPage(const std::string& page) {
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows != nullptr ? windows->GetWindowSystem() : nullptr;
  if (system == nullptr) return nullptr;
  const int32_t count = windows->WindowCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* wizard = dynamic_cast<EkSetupWindow*>(windows->WindowAt(i));
    if (wizard == nullptr || wizard->currentPage == nullptr) continue;
    if (wizard->currentPage->GetID().Utf8() != page || !wizard->currentPage->GetFlag(EkControlFlag::visible)) continue;
    const ekos::Handle native = system->GetNativeHandle(wizard);
    if (native != nullptr && ekos::IsWindowVisible(native) && !ekos::GetUpdateRect(native, nullptr, false))
      return native;
  }
  return nullptr;
}

}  // namespace

namespace {

// On the GUI thread: the shown top-level windows, top first: "title", the
// wizard's page after it, and a message box's text.
std::string ShownWindows() {
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows != nullptr ? windows->GetWindowSystem() : nullptr;
  if (system == nullptr) return {};
  std::string list;
  for (int32_t i = windows->WindowCount(); i-- > 0;) {
    EkWindowClient* client = windows->WindowAt(i);
    const ekos::Handle native = client != nullptr ? system->GetNativeHandle(client) : nullptr;
    if (native == nullptr || !ekos::IsWindowVisible(native)) continue;
    std::u16string title(static_cast<size_t>(ekos::GetWindowTextLength(native)) + 1, u'\0');
    title.resize(static_cast<size_t>(ekos::GetWindowText(native, title.data(), static_cast<int32_t>(title.size()))));
    list += (list.empty() ? "\"" : ", \"") + EkString(title.data(), static_cast<int32_t>(title.size())).Utf8() + "\"";
    // The wizard's page showing, by the name a "page" step waits for.
    if (auto* wizard = dynamic_cast<EkSetupWindow*>(client); wizard != nullptr && wizard->currentPage != nullptr)
      list += " on page \"" + wizard->currentPage->GetID().Utf8() + "\"";
    const AnswerableBox box = AsAnswerable(client);
    if (box.info != nullptr) list += " saying \"" + EkShownWords(box.info) + "\"";
  }
  return list;
}

}  // namespace

std::string EkWalkScript::OnTop() {
  struct Answer {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    std::string text;
  };
  auto answer = std::make_shared<Answer>();
  script::AddTrigger(script::Match{}, {RunOnWindow([answer](ekos::Handle) {
                       std::string text = ShownWindows();
                       std::lock_guard<std::mutex> g(answer->lock);
                       answer->text = std::move(text);
                       answer->done = true;
                       answer->ready.notify_all();
                     })});
  std::unique_lock<std::mutex> wait(answer->lock);
  // A GUI thread that does not answer within the walk's first limit is stuck
  // (a step's own limit may be shorter: a step that must not happen).
  if (!answer->ready.wait_for(wait, std::chrono::seconds(answerSeconds_), [&] { return answer->done; })) return {};
  return answer->text.empty() ? "; no window shows" : "; shown: " + answer->text;
}

void EkWalkScript::Trigger(Hold& hold, const std::string& window, std::vector<script::Action> actions,
                           const std::shared_ptr<Signal>& signal) {
  actions.push_back(RunOnWindow([sync = sync_, signal](ekos::Handle shown) {
    std::lock_guard<std::mutex> g(sync->lock);
    signal->done = true;
    if (signal->window == nullptr) signal->window = shown;
    sync->parked = false;
    sync->changed.notify_all();
  }));
  script::Match match;
  match.name = window;
  // Triggers run on the GUI thread inside its message fetch, so the walk's
  // lock is not held while one is added.
  parked_ = true;
  changed_.notify_all();
  hold.unlock();
  script::AddTrigger(match, actions);
  hold.lock();
  parked_ = false;
}

bool EkWalkScript::PollGui(Hold& hold, const std::function<void*(std::string*)>& look, void** found,
                           std::string* error) {
  const auto deadline = Deadline();
  // Looked at again shortly after each answer: a step is reported within a
  // few milliseconds of what it waits for holding.
  return WaitUntil(hold, deadline, std::chrono::milliseconds(4), [&] {
    auto seen = std::make_shared<Signal>();
    parked_ = true;
    changed_.notify_all();
    hold.unlock();
    script::AddTrigger(script::Match{}, {RunOnWindow([sync = sync_, seen, look](ekos::Handle) {
                         std::string failed;
                         const ekos::Handle window = look(&failed);
                         std::lock_guard<std::mutex> g(sync->lock);
                         seen->window = window;
                         seen->error = std::move(failed);
                         seen->done = true;
                         sync->changed.notify_all();
                       })});
    hold.lock();
    changed_.wait_until(hold, deadline, [&] { return seen->done || finishing_; });
    parked_ = false;
    if (seen->window == nullptr) return false;
    *found = seen->window;
    *error = seen->error;
    return true;
  });
}

bool EkWalkScript::WaitForInput(Hold& hold, void* window) {
  void* settled = nullptr;
  std::string unused;
  PollGui(
      hold, [window](std::string*) -> void* { return InputSettled() ? window : nullptr; }, &settled, &unused);
  return true;
}

bool EkWalkScript::RunStep(const Step& step, std::string* printed, Hold& hold) {
  const Verb* verb = FindVerb(step.verb);
  if (verb == nullptr) StepFailed(step, "unknown step");
  return (this->*verb->run)(step, printed, hold);
}

bool EkWalkScript::RunWindow(const Step& step, std::string*, Hold& hold) {
  auto signal = std::make_shared<Signal>();
  Trigger(hold, step.fields[0], {}, signal);
  if (!WaitFor(hold, signal->done)) return false;
  currentWindow_ = signal->window;
  currentId_ = step.fields[0];
  const ekos::Handle window = currentWindow_;
  return WaitUntil(hold, Deadline(), std::chrono::milliseconds(10), [&] {
    hold.unlock();
    const bool painted = ekos::IsWindowVisible(window) && !ekos::GetUpdateRect(window, nullptr, false);
    hold.lock();
    return painted;
  });
}

bool EkWalkScript::RunPage(const Step& step, std::string*, Hold& hold) {
  const std::string page = step.fields[0];
  void* wizard = nullptr;
  std::string unused;
  auto look = [page](std::string*) { return WizardOnPage(page); };
  if (!PollGui(hold, look, &wizard, &unused)) return false;
  currentWindow_ = wizard;
  currentId_ = "EkSetupWindow";
  return true;
}

bool EkWalkScript::RunLimit(const Step& step, std::string*, Hold&) {
  limitSeconds_ = LimitSeconds(step.fields[0]);
  return true;
}

bool EkWalkScript::RunHold(const Step& step, std::string*, Hold&) {
  if (step.verb == "hold")
    EkInstallHold::Hold();
  else
    EkInstallHold::Release();
  return true;
}

bool EkWalkScript::RunAwait(const Step& step, std::string*, Hold& hold) {
  // Only the walking thread waits: the GUI thread goes on taking messages.
  const std::string path = shotsDirectory_ + "/" + step.fields[0];
  return WaitUntil(hold, Deadline(), std::chrono::milliseconds(20), [&] {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
  });
}

bool EkWalkScript::RunInput(const Step& step, std::string*, Hold& hold) {
  const std::string id = step.fields[0];
  const bool typed = step.verb == "type";
  const std::u16string text = typed ? EkString::FromUtf8(step.fields[1]).ToU16() : std::u16string();
  auto signal = std::make_shared<Signal>();
  auto input = [this, &step, id, text, typed](ekos::Handle window) {
    std::string visible;
    EkControl* control = ShowingControl(window, id, &visible);
    if (control == nullptr) StepFailed(step, "no visible control " + id + " (visible: " + visible + ")");
    // The typed text replaces what a field held.
    if (auto* edit = typed ? dynamic_cast<EkEdit*>(control) : nullptr) edit->SetText(EkString());
    ClickOn(window, control);
    if (typed) {
      ekos::SetForegroundWindow(window);
      script::Text(text);
    }
  };
  Trigger(hold, currentId_, {RunOnWindow(input)}, signal);
  return WaitFor(hold, signal->done) && WaitForInput(hold, signal->window);
}

bool EkWalkScript::RunKey(const Step& step, std::string*, Hold& hold) {
  const std::string key = step.fields[0];
  auto signal = std::make_shared<Signal>();
  if (key == "Enter" || key == "Escape")
    Trigger(hold, currentId_, {key == "Enter" ? script::Action::Enter : script::Action::Escape}, signal);
  else
    Trigger(hold, currentId_, {RunOnWindow([key](ekos::Handle window) { PressKey(window, key); })}, signal);
  return WaitFor(hold, signal->done) && WaitForInput(hold, signal->window);
}

bool EkWalkScript::RunAnswer(const Step& step, std::string* printed, Hold& hold) {
  // A native box meets the step through the box hook; the program's own
  // boxes are looked for on the GUI thread until one is shown.
  boxAnswered_ = false;
  const std::string reply = step.fields[0];
  const std::string wanted = step.fields.size() > 1 ? step.fields[1] : std::string();
  const auto deadline = Deadline();
  ekos::Handle answered = nullptr;
  auto scanned = [&] {
    auto scan = std::make_shared<BoxScan>();
    auto look = std::make_shared<Signal>();
    auto seen = [sync = sync_, look](ekos::Handle) {
      std::lock_guard<std::mutex> g(sync->lock);
      look->done = true;
      sync->changed.notify_all();
    };
    parked_ = true;
    changed_.notify_all();
    hold.unlock();
    script::AddTrigger(script::Match{},
                       {RunOnWindow([scan, reply, wanted](ekos::Handle) { AnswerShownBox(reply, wanted, scan.get()); }),
                        RunOnWindow(seen)});
    hold.lock();
    parked_ = true;
    changed_.wait_until(hold, deadline, [&] { return look->done || boxAnswered_ || finishing_; });
    parked_ = false;
    scan->cancelled = !look->done;
    if (boxAnswered_) return true;
    if (!look->done || !scan->found) return false;
    boxText_ = scan->text;
    answered = scan->native;
    return true;
  };
  if (!WaitUntil(hold, deadline, std::chrono::milliseconds(20), scanned)) return false;
  // The step ends when the program's box has gone, so that the next step's
  // input does not meet it still blocking its owner.
  auto gone = [&] { return answered == nullptr || !ekos::IsWindow(answered) || !ekos::IsWindowVisible(answered); };
  if (!WaitUntil(hold, deadline, std::chrono::milliseconds(10), gone)) return false;
  *printed += ": " + boxText_;
  return true;
}

bool EkWalkScript::RunShot(const Step& step, std::string*, Hold& hold) {
  const std::string path = shotsDirectory_ + "/" + step.fields[0] + ".png";
  void* shown = nullptr;
  std::string error;
  bool ran = false;
  if (step.fields.size() == 2) {
    // The box opens in answer to earlier input: looked for until it is shown.
    auto take = [path](std::string* failed) {
      const ekos::Handle box = ShownBox(std::string());
      if (box != nullptr) *failed = SaveShot(box, path);
      return box;
    };
    ran = PollGui(hold, take, &shown, &error);
  } else if (const ekos::Handle chosen = currentWindow_; chosen != nullptr) {
    // Taken once the input before it has been painted.
    auto take = [chosen, path](std::string* failed) -> void* {
      if (!ekos::IsWindow(chosen) || ekos::GetUpdateRect(chosen, nullptr, false)) return nullptr;
      *failed = SaveShot(chosen, path);
      return chosen;
    };
    ran = PollGui(hold, take, &shown, &error);
  } else {
    // No current window yet: the foreground one.
    auto signal = std::make_shared<Signal>();
    auto take = [signal, path](ekos::Handle) { signal->error = SaveShot(ekos::GetForegroundWindow(), path); };
    Trigger(hold, currentId_, {RunOnWindow(take)}, signal);
    ran = WaitFor(hold, signal->done);
    error = signal->error;
  }
  if (!ran) return false;
  if (!error.empty()) StepFailed(step, error);
  return true;
}

int32_t EkWalkScript::AnswerBox(const std::u16string& text, uint32_t flags) {
  const std::string shown = Utf8(text);
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_for(hold, std::chrono::seconds(limitSeconds_),
                    [&] { return parked_ || finishing_ || current_ >= steps_.size(); });
  const uint32_t buttons = flags & 0xFu;
  if (current_ < steps_.size() && !boxAnswered_) {
    const Step& step = steps_[current_];
    if (step.verb == "answer" && (step.fields.size() < 2 || shown.find(step.fields[1]) != std::string::npos)) {
      boxText_ = shown;
      boxAnswered_ = true;
      parked_ = false;
      changed_.notify_all();
      const std::string& reply = step.fields[0];
      const bool yesNo = buttons == ekos::MB_YESNO;
      const bool okCancel = buttons == ekos::MB_OKCANCEL;
      if (reply == "ok" || reply == "yes") return yesNo ? ekos::IDYES : ekos::IDOK;
      if (reply == "no") return yesNo ? ekos::IDNO : okCancel ? ekos::IDCANCEL : ekos::IDOK;
      return yesNo ? ekos::IDNO : okCancel ? ekos::IDCANCEL : ekos::IDOK;
    }
  }
  std::printf("walk: box: %s\n", shown.c_str());
  std::fflush(stdout);
  return ekos::IDOK;
}

std::string EkShownWords(EkStatic* label) {
  if (label == nullptr) return {};
  EkContentHandle shown = label->GetContent();
  if (shown.IsEmpty()) return {};
  if (shown->stml != nullptr) return RichTextWords(*shown->stml);
  return shown->text.Utf8();
}
