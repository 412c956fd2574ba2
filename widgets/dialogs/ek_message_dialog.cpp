#include "widgets/dialogs/ek_message_dialog.h"

#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "widgets/ek_button.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// ---- The GUI thread and the marshalling of boxes asked from other threads.

// Function-local, so that a start-up step run during static initialisation
// (before this file's own) finds it made.
struct GuiThread {
  std::atomic<bool> known{false};
  std::thread::id id;
};

GuiThread& Gui() {
  static GuiThread gui;
  return gui;
}

bool OnGuiThread() { return !Gui().known.load() || std::this_thread::get_id() == Gui().id; }

// Runs a box on the GUI thread for a caller on another: one event, posted
// once per request to the program's processor, carries the request's number.
// The requests are numbered rather than pointed at, so that a delivery that
// comes after its caller gave up finds nothing.
class BoxMarshal : public EkEventTarget {
 public:
  static BoxMarshal& Instance() {
    static BoxMarshal marshal;
    return marshal;
  }

  // show's answer, or dropped when the processor let the event go unrun.
  bool Call(const std::function<bool()>& show, bool dropped) {
    Request request{show};
    uint64_t number;
    {
      // The host and the processor are taken off under the event lock
      // (EkSetControlHost, EkWindows::DestroyInstance): held here, neither
      // goes before the record is posted and the processor woken.
      EkEventsLocker events;
      EkEventProcessor* processor = EkControl::EventProcessor();
      {
        std::lock_guard<std::mutex> hold(lock_);
        number = next_++;
        requests_[number] = &request;
      }
      if (processor == nullptr || !event_.Post(processor, EkOnItemParams<uint64_t>{nullptr, nullptr, number})) {
        Forget(number);
        return dropped;
      }
      processor->Wake();
    }
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return request.state == Request::Done || request.state == Request::Dropped; });
    requests_.erase(number);
    return request.state == Request::Done ? request.answer : dropped;
  }

 private:
  struct Request {
    std::function<bool()> show;
    enum State { Waiting, Running, Done, Dropped } state = Waiting;
    bool answer = false;
  };

  // Records dropped by a dying processor release every caller still waiting.
  class MarshalEvent : public EkEvent<EkOnItemParams<uint64_t>> {
   public:
    explicit MarshalEvent(BoxMarshal* owner) : owner_(owner) {}
    void CancelPending() override {
      EkEvent<EkOnItemParams<uint64_t>>::CancelPending();
      owner_->DropWaiting();
    }

   private:
    BoxMarshal* owner_;
  };

  BoxMarshal() { event_.Connect(this, &BoxMarshal::Run); }

  void Run(EkOnItemParams<uint64_t>& params) {
    Request* request;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto found = requests_.find(params.item);
      if (found == requests_.end() || found->second->state != Request::Waiting) return;
      request = found->second;
      request->state = Request::Running;
    }
    bool answer = false;
    // The caller waits for an answer: a failing box answers as a dropped one.
    EkCatchAll("EkAskQuestion (marshalled)", [&] { answer = request->show(); });
    {
      std::lock_guard<std::mutex> hold(lock_);
      request->answer = answer;
      request->state = Request::Done;
    }
    done_.notify_all();
  }

  void DropWaiting() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto& [number, request] : requests_)
        if (request->state == Request::Waiting) request->state = Request::Dropped;
    }
    done_.notify_all();
  }

  void Forget(uint64_t number) {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.erase(number);
  }

  std::mutex lock_;
  std::condition_variable done_;
  std::map<uint64_t, Request*> requests_;
  uint64_t next_ = 1;
  MarshalEvent event_{this};
};

// show on the GUI thread: at once there, else marshalled; dropped is the
// answer when the event is let go.
bool OnGui(const std::function<bool()>& show, bool dropped) {
  if (OnGuiThread()) return show();
  return BoxMarshal::Instance().Call(show, dropped);
}

// ---- Running a box.

enum class BoxKind { Information, Error, Question };

struct ButtonSpec {
  EkContentHandle content;
  int32_t modalValue;
};

// Builds, runs and destroys a box; the modal result.
int32_t RunBox(BoxKind kind, const EkContentHandle& text, EkControl* owner, const EkString& title, bool defaultYes) {
  EkModalStateSaver saver;
  static constexpr const char* kTitles[] = {"Information", "Error", "Question"};
  static constexpr int32_t kBitmaps[] = {EkStdBitmap::Notice, EkStdBitmap::Exclamation, EkStdBitmap::Question};
  const auto k = static_cast<size_t>(kind);
  const EkString shownTitle = title.IsEmpty() ? EkTranslate(kTitles[k]) : title;
  std::vector<ButtonSpec> specs;
  switch (kind) {
    case BoxKind::Information:
      specs.push_back({EkContentHandle::FromStdIcon(EkStdIcon::Ok, 0), EkModalValue::Ok});
      break;
    case BoxKind::Error:
      specs.push_back(
          {EkContentHandle::FromTextAndStdIcon(EkTranslate("Close"), EkStdIcon::Close, EkContentData::ImageLeft),
           EkModalValue::Ok});
      break;
    case BoxKind::Question:
      specs.push_back({EkContentHandle::FromTextAndStdIcon(EkTranslate("Yes"), EkStdIcon::Ok, EkContentData::ImageLeft),
                       EkModalValue::Yes});
      specs.push_back(
          {EkContentHandle::FromTextAndStdIcon(EkTranslate("No"), EkStdIcon::Close, EkContentData::ImageLeft),
           EkModalValue::No});
      break;
  }
  const int32_t defaultButton = kind == BoxKind::Question && !defaultYes ? 1 : 0;
  struct Destroyer {
    void operator()(EkMessageDialogWindow* box) const {
      box->DestroyWindowTree();
      delete box;
    }
  };
  std::unique_ptr<EkMessageDialogWindow, Destroyer> box(
      new EkMessageDialogWindow(owner, shownTitle, text, EkContentHandle::FromStdBitmap(kBitmaps[k], 0),
                                static_cast<int32_t>(specs.size()), defaultButton));
  for (size_t i = 0; i < specs.size(); ++i) {
    box->buttons[i]->SetContent(specs[i].content);
    box->buttons[i]->modalValue = specs[i].modalValue;
  }
  // Escape ends a question as its close does: with the cancel result, read as No.
  return box->ShowModal(kEkKeepOwner);
}

// The close question of every window.
class DialogQuestionAsker : public EkQuestionAsker {
 public:
  bool AskYesNo(EkControl* window, const EkString& question) override {
    return EkAskQuestion(EkContentHandle::FromText(question, EkContentData::kDefaultTextAlignment), window, true,
                         EkString());
  }
};

DialogQuestionAsker& Asker() {
  static DialogQuestionAsker asker;
  return asker;
}

EkQuestionAsker* g_previousAsker = nullptr;
std::once_flag g_started;

}  // namespace

// ---- EkMessageDialogWindow.

EkMessageDialogWindow::EkMessageDialogWindow(EkControl* owner, const EkString& title, const EkContentHandle& text,
                                             const EkContentHandle& icon, int32_t count, int32_t defaultButton)
    : EkControl(nullptr, EkString()) {
  if (count < 1 || count > kMaxButtons)
    throw EkException(EkFormat(EkTranslate("Invalid number of message box buttons ({0})."), count));
  const EkRect work = GetWorkArea(owner);
  CreateAsWindow(owner, title, 1, {0, 0}, {1, 1}, 0);
  SetFlag(EkControlFlag::resizableX, false);
  SetFlag(EkControlFlag::resizableY, false);
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  SetFlag(EkControlFlag::initialSizeDone, false);

  image = new EkStatic(this, "Image", icon, false);
  EkContentHandle own = text;
  own.MakeUnique();
  // Beside the icon at the layout's gap however wide the box is, centred down its height.
  if (EkContentData* data = own.Get()) data->alignment = EkAlignment::LeftCenter;
  info = new EkStatic(this, "Info", own, false);
  info->layoutRatio = {100, 100};
  info->layoutBorder = {10, 10};
  SetClientControl(info);
  SizeText(work);

  auto* row = new EkLayoutBottom(this);
  buttonCount = count;
  for (int32_t i = 0; i < count; ++i) {
    buttons[i] = new EkButton(this, EkFormat(EkString("Button{0}"), i),
                              EkContentHandle::FromText("", EkContentData::kDefaultTextAlignment));
    buttons[i]->modalValue = EkModalValue::Ok;
    buttons[i]->minClientSize.width = kMinButtonWidth;  // the box is never narrower than its row
    row->Add(buttons[i]);
  }
  if (defaultButton >= 0 && defaultButton < count) {
    buttons[defaultButton]->MakeDefaultButton();
    buttons[defaultButton]->SetFocus();
  }
  (new EkLayoutLeft(this))->Add(image);
  SetCaptionFlags(0);
}

void EkMessageDialogWindow::SizeText(const EkRect& work) {
  EkMeasuringDrawer measuring(info);
  EkDrawer* drawer = measuring.Get();
  EkContentHandle shown = info->GetContent();
  if (drawer == nullptr || shown.IsEmpty()) return;
  // The widest text: about kMaxAverageCharacters of the font, at most half
  // the work area less the icon and the borders beside the text.
  int32_t average = 7;
  if (EkFont* font = drawer->GetFont(shown->fontIndex)) {
    const EkString sample("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    average = std::max(1, font->TextWidth(sample) / sample.Length());
  }
  int32_t iconWidth = 0, iconHeight = 0;
  if (EkContentHandle icon = image->GetContent(); !icon.IsEmpty()) icon->GetSize(icon, drawer, iconWidth, iconHeight);
  const int32_t half = static_cast<int32_t>((int64_t{work.right} - work.left + 1) / 2);
  const int32_t widest = std::max(
      average * 10, std::min(average * kMaxAverageCharacters, half - iconWidth - 4 * info->LayoutBorderPixels().width));
  // The width of the text unwrapped: the narrowest at its height on a line.
  const int32_t oneLine = shown->GetWidthForHeight(shown, drawer, shown->GetHeightForWidth(shown, drawer, 1 << 20));
  // Plastic: the text wraps at the width it is given, at least this one, and
  // is as tall as it is at that width.
  const int32_t width = std::min(oneLine, widest);
  info->SetFlag(EkControlFlag::plastic, true);
  // Measured in pixels; minClientSize is in the style's unscaled units.
  info->minClientSize = info->UnscaledSize({width, shown->GetHeightForWidth(shown, drawer, width)});
  // The window's client area, where the text sits, is at least as wide.
  minClientSize.width = UnscaledSize({width, 0}).width;
}

// ---- The boxes.

void EkShowInformation(const EkContentHandle& text, EkControl* owner, const EkString& title) {
  OnGui([&] { return RunBox(BoxKind::Information, text, owner, title, false) != 0; }, false);
}

void EkShowError(const EkContentHandle& text, EkControl* owner, const EkString& title) {
  OnGui([&] { return RunBox(BoxKind::Error, text, owner, title, false) != 0; }, false);
}

bool EkAskQuestion(const EkContentHandle& text, EkControl* owner, bool defaultYes, const EkString& title) {
  return OnGui([&] { return RunBox(BoxKind::Question, text, owner, title, defaultYes) == EkModalValue::Yes; }, false);
}

std::vector<EkStartupStep> EkDialogsStartupSteps() {
  return {{EkStartupSlot::XmlLoaderRegistry,
           [] {
             std::call_once(g_started, [] {
               Gui().id = std::this_thread::get_id();
               Gui().known.store(true);
               g_previousAsker = EkSetQuestionAsker(&Asker());
             });
           },
           [] {
             if (EkGetQuestionAsker() == &Asker()) EkSetQuestionAsker(g_previousAsker);
           }}};
}
