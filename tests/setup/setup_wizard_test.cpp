// The setup wizard on the headless host with the program's own skin, over
// libraries packed from definitions in a scratch system: the earlier
// products' uninstallers, the pages the definition asks for, the page
// protocol on scripted pages, the information and licence pages, and the
// close request. Boxes are answered by the responder.
#include "controls/ek_layout.h"
#include "installer/definition/ek_path_macros.h"
#include "os/ek_os_process.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "setup/pages/ek_licence_setup_page.h"
#include "widgets/ek_scroll_bar.h"
#include "tests/common/ek_golden.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "widgets/ek_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using namespace EkTest;
using Answer = DialogResponder::Answer;

// A page that fails as it is entered: the one configuration, for 64-bit
// systems only, passed over on a system said to be 32-bit.
const std::string kSixtyFourBitOnly = "<configuration id=\"x64\" name=\"x64\" x64=\"1\"/>";
// The exact text of the box, compared word for word by the test that has no error page.
const std::string kNot32Bit = "This configuration does not support 32-bit operating system.";
// Holds the 32-bit answer for as long as the object lives; the destructor sets -1 again so that
// later tests are not affected. It has to exist before Build, because the pages are entered while
// the wizard is being constructed. Copies are deleted so that one override is ended exactly once.
struct Said32Bit {
  Said32Bit() { ekos::SetSystem64BitForTest(0); }
  ~Said32Bit() { ekos::SetSystem64BitForTest(-1); }
  Said32Bit(const Said32Bit&) = delete;
  Said32Bit& operator=(const Said32Bit&) = delete;
};

// A page whose protocol answers are set by the test; it logs what it is asked to do.
class ScriptedPage : public EkSetupPage {
 public:
  // The log is borrowed, not owned: it belongs to the test and must outlive the page. The name is
  // kept a second time as a std::string to prefix the log entries.
  ScriptedPage(EkSetupWindow* window, const char* name, std::vector<std::string>* log)
      : EkSetupPage(window, name), log_(log), name_(name) {}
  // The first call the protocol makes on a page it enters, so this is where a failing entry is
  // simulated. The call is logged before the throw, and the suffix tells the direction: ".skip?"
  // going forward, ".skip?back" going back.
  int32_t ShouldSkip(int32_t backward) override {
    log_->push_back(name_ + (backward != 0 ? ".skip?back" : ".skip?"));
    if (throwOnEnter) throw EkException(EkString("entering failed"));
    return skip;
  }
  int32_t CanGoNext() override { return canNext; }
  int32_t CanGoBack() override { return canBack; }
  int32_t CanExit() override { return canExit; }
  // Logged before the outcome is decided, so a refusal (0) and a throw both leave their trace. Any
  // test that expects no "leaveNext" entry therefore proves that the call was not made.
  int32_t OnLeaveNext() override {
    log_->push_back(name_ + ".leaveNext");
    if (throwOnLeave) throw EkException(EkString("leaving failed"));
    return leaveNext;
  }
  // Going back can be refused only through canBack; once this is called the page lets go.
  int32_t OnLeaveBack() override {
    log_->push_back(name_ + ".leaveBack");
    return 1;
  }
  void OnExit() override { log_->push_back(name_ + ".exit"); }

  // By default a page shows and permits every button. The values are read when the wizard asks, so
  // a change made in the middle of a test counts from the next question on, and the buttons follow
  // only after a navigation update.
  int32_t skip = 0, canNext = 1, canBack = 1, canExit = 1, leaveNext = 1;
  bool throwOnEnter = false, throwOnLeave = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class SetupWizardTest : public EkTest::SetupWizardFixture {};

// ---- Earlier products

TEST_F(SetupWizardTest, EarlierProductsAreOfferedAndUninstalledInOrder) {
  const std::string a = Recorder("apps/a/uninst", "A", 1, 300);  // fails, and ends after a while
  const std::string b = Recorder("apps/b b/uninst", "B");
  sandbox->AddUninstallEntry("ProdA", {{"UninstallString", a}});
  // B stands in a folder with a space in its name and its command is stored in quotes, while A's
  // is stored bare. Both forms have to lead to the program.
  sandbox->AddUninstallEntry("ProdB", {{"UninstallString", "\"" + b + "\""}});
  WriteHost(sandbox->Host("apps/readme.txt"), "#!/bin/sh\necho never >> log.txt\n");
  // This entry and the next two each name no program that can be run: a text file, a path where
  // nothing stands, and an entry without UninstallString. ProdC has no entry at all. Only ProdA
  // and ProdB may reach the question.
  sandbox->AddUninstallEntry("Text", {{"UninstallString", sandbox->Logical("apps/readme.txt").Utf8()}});
  sandbox->AddUninstallEntry("Gone", {{"UninstallString", sandbox->Logical("apps/gone").Utf8()}});
  sandbox->AddUninstallEntry("NoValue", {{"DisplayName", "x"}});
  const std::string inner =
      "<uninstall>ProdA</uninstall><uninstall>ProdB</uninstall><uninstall>ProdC</uninstall>"
      "<uninstall>Text</uninstall><uninstall>Gone</uninstall><uninstall>NoValue</uninstall>";

  // The answer is queued before Build because the question is asked inside the wizard's
  // construction, and Build does not return until it is answered.
  responder->ExpectTitle(kQuestion, kNo);
  Build(Definition(inner + kSuccess));
  EXPECT_EQ(responder->Pending(), 0u);
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Setup needs to uninstall following software from your "
                                                         "computer.\n\nProdA\nProdB\n\nDo you want to proceed?"});
  EXPECT_EQ(Log(), "") << "No uninstalls nothing";
  // Refusing the uninstall does not cancel the setup; the wizard carries on to its success page.
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess") << "and the wizard is built";

  responder->ExpectTitle(kQuestion, kYes);
  Build(Definition(inner + kSuccess));
  EXPECT_EQ(responder->Pending(), 0u);
  const std::string root = sandbox->Root();
  // A log line holds the recorder's label, the number of arguments, the arguments and the working
  // directory. "A 1 uninstall" thus means one argument, "uninstall", and the folder is that of the
  // test process, not that of the uninstaller.
  EXPECT_EQ(Log(), "A 1 uninstall " + std::filesystem::current_path().string() + "\nB 1 uninstall " +
                       std::filesystem::current_path().string() + "\n")
      << "A ended before B started, each with the one argument; a failing A does not stop B";
}

TEST_F(SetupWizardTest, NoQuestionWithoutAnUninstallerFound) {
  sandbox->AddUninstallEntry("NoValue", {{"DisplayName", "x"}});
  sandbox->AddUninstallEntry("Gone", {{"UninstallString", sandbox->Logical("apps/gone").Utf8()}});
  // The first definition names no earlier product; the second names three, of which one is not
  // registered, one has no command and one points at a missing program. In both cases the walk
  // goes straight to the processing page.
  for (const char* inner :
       {"", "<uninstall>Missing</uninstall><uninstall>NoValue</uninstall><uninstall>Gone</uninstall>"}) {
    SCOPED_TRACE(inner);
    Build(Definition(inner + kSuccess));  // a question would hang until the watchdog
    EXPECT_EQ(Current(), "processing");
  }
  EXPECT_TRUE(responder->Titles().empty());
}

// ---- The window and its pages

TEST_F(SetupWizardTest, PagesInOrderSuccessLastOfTheChain) {
  Build(Definition("<onstart>" + Info("Hello") + "</onstart><licence name=\"licence.txt\"/><onsuccess>" + Info("Done") +
                   "</onsuccess><onabort>" + Info("Gone") + "</onabort><onerror>" + Info("Bad") + "</onerror>"),
        {{"licence.txt", "Terms"}});
  std::vector<std::string> ids;
  for (EkSetupPage* page : wizard->pages) ids.push_back(page->GetID().Utf8());
  // The processing page has no element in the definition; the wizard places it between the licence
  // and the success page. The abort and error pages stand at the end of the list but are not
  // linked to it.
  EXPECT_EQ(ids, (std::vector<std::string>{"onstart", "licence", "processing", "onsuccess", "onabort", "onerror"}));
  // The list goes on after this page but the chain stops here, so Next can never walk from success
  // into the abort or error page.
  EkSetupPage* success = wizard->pages[3];
  EXPECT_EQ(success->nextPage, nullptr);
  EXPECT_EQ(success->previousPage, wizard->pages[2]);
  EXPECT_EQ(wizard->pages[0]->previousPage, nullptr);
  EXPECT_EQ(wizard->pages[0]->nextPage, wizard->pages[1]);
  // These two are reached only by a confirmed Exit or a failure, so neither has neighbours to step
  // to.
  for (EkSetupPage* closing :
       {static_cast<EkSetupPage*>(wizard->abortPage), static_cast<EkSetupPage*>(wizard->errorPage)}) {
    EXPECT_EQ(closing->nextPage, nullptr);
    EXPECT_EQ(closing->previousPage, nullptr);
    EXPECT_EQ(closing->closing, 1);
  }
  EXPECT_EQ(success->closing, 1);
  EXPECT_EQ(Current(), "onstart");
  EXPECT_EQ(wizard->GetCaption().Utf8(), "Foo installer");
  EXPECT_EQ(wizard->componentsEnabled, 1);
  EXPECT_EQ(wizard->adminRights, 1);
  EXPECT_EQ(wizard->x64Configuration, 0);
  EXPECT_TRUE(wizard->GetFlag(EkControlFlag::closeOnEscape)) << "Escape is a close request";
  EXPECT_FALSE(wizard->GetFlag(EkControlFlag::resizableX));
  Show();
  // In this notation N, P and E are Next, Previous and Exit, + is enabled and - is disabled. A
  // button that is hidden is left out altogether.
  EXPECT_EQ(Buttons(), "N+ P- E") << "Previous shows disabled on the first page";
  EXPECT_TRUE(wizard->nextButton->IsFocused());
  for (EkSetupPage* page : wizard->pages) EXPECT_EQ(page->GetFlag(EkControlFlag::visible), page == wizard->pages[0]);
}

TEST_F(SetupWizardTest, HeaderImagesAndConstructionFailures) {
  Build(Definition(""));
  // Without a top image the first child is the gradient header that carries the title. With one,
  // the image takes that same first place, which is why the check further down looks at index 0
  // again.
  auto* gradient = dynamic_cast<EkControlContent*>(wizard->children[0]);
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->GetID().Utf8(), "gradient");
  EXPECT_EQ(Shown(gradient), "Foo installer");

  Build(Definition("<topimage name=\"top.tga\"/><leftimage name=\"left.tga\"/>"),
        {{"top.tga", SmallTga()}, {"left.tga", SmallTga()}});
  EXPECT_EQ(wizard->topImage.width, 2);
  EXPECT_EQ(wizard->leftImage.width, 2);
  EXPECT_EQ(Shown(wizard->children[0]), "") << "the image, no title";

  // BuildFails gives the text of the failure, or "(built)" when the construction succeeded. Only
  // the fact of failing is pinned for the broken image, while the missing attribute is held to its
  // exact message.
  EXPECT_NE(BuildFails(Definition("<topimage name=\"top.tga\"/>"), {{"top.tga", "not an image at all"}}), "(built)");
  EXPECT_EQ(BuildFails("<install id=\"X\"/>"), "<install> needs the attribute \"name\".");
}

// ---- The page protocol

class SetupProtocolTest : public SetupWizardTest {
 public:
  // The wizard with scripted pages a, b, c before the success page.
  void BuildChain(const std::string& extra = "", bool withAbort = true) {
    // The wizard stops on its introduction; the scripted pages then take the
    // place of the pages before the success page.
    std::string inner = extra + "<onstart>" + Info("Start") + "</onstart><onsuccess>" + Info("Done") + "</onsuccess>";
    // Left out for the case where a confirmed Exit finds no abort page to go to.
    if (withAbort) inner += "<onabort>" + Info("Gone") + "</onabort>";
    inner += "<onerror>" + Info("Bad") + "</onerror>";
    Build(Definition(inner));
    EkLayoutSwitch* overlay = nullptr;
    // The switch layout is the one that holds the pages on top of each other; scripted pages must
    // be added to it to be laid out like real ones.
    for (EkLayout* layout : wizard->layouts)
      if (auto* s = dynamic_cast<EkLayoutSwitch*>(layout)) overlay = s;
    ASSERT_NE(overlay, nullptr);
    // Build left this page showing. Once it is out of the list no walk over the pages would hide
    // it, so it is hidden here.
    Page("onstart")->SetVisible(false);
    EkList<EkSetupPage*> kept;
    // What stays is the success page, the abort page if asked for, and the error page, in that
    // order.
    for (EkSetupPage* page : wizard->pages)
      if (page->GetID().Utf8() != "onstart" && page->GetID().Utf8() != "processing") kept.Add(page);
    wizard->pages = kept;
    const char* names[] = {"a", "b", "c"};
    // Counting down while inserting at the front gives the order a, b, c in both lists, so
    // scripted[i] and wizard->pages[i] are the same page for i from 0 to 2.
    for (int i = 2; i >= 0; --i) {
      auto* page = new ScriptedPage(wizard.get(), names[i], &log);
      overlay->Add(page);
      wizard->pages.InsertAt(0, page);
      scripted.insert(scripted.begin(), page);
    }
    // Links a, b, c and the success page, which is now at index 3, into a chain. The old links
    // still named the pages just removed. Whatever follows index 3 is a closing page and stays
    // unlinked.
    for (int32_t i = 0; i < 4; ++i) {
      wizard->pages[i]->nextPage = i < 3 ? wizard->pages[i + 1] : nullptr;
      wizard->pages[i]->previousPage = i > 0 ? wizard->pages[i - 1] : nullptr;
    }
    // With no current page the first GoToPage has nothing to leave, so every log starts with the
    // question to the page being entered.
    wizard->currentPage = nullptr;
  }

  // Joins the names of all pages showing, so two visible at once would give "ab" and match no
  // single page's name.
  std::string Visible() {
    std::string s;
    for (EkSetupPage* page : wizard->pages)
      if (page->GetFlag(EkControlFlag::visible)) s += page->GetID().Utf8();
    return s;
  }

  std::vector<std::string> log;
  std::vector<ScriptedPage*> scripted;
};

// A page passed over is still committed: it is asked whether to skip and then gets OnLeaveNext, as
// if the user had pressed Next on it. This holds going back as well, where the page started from
// gets OnLeaveBack first.
TEST_F(SetupProtocolTest, PassingOverCommitsAndNeverShows) {
  struct Case {
    const char* name;
    std::vector<int> skip;  // a, b, c
    std::function<void(SetupProtocolTest&)> act;
    const char* current;
    std::vector<std::string> log;
    int32_t ended;
  } cases[] = {
      {"forward over a and b",
       {1, 1, 0},
       [](SetupProtocolTest&) {},
       "c",
       {"a.skip?", "a.leaveNext", "b.skip?", "b.leaveNext", "c.skip?"},
       0},
      {"back over b",
       {0, 1, 0},
       [](SetupProtocolTest& t) {
         // With b skipping, this Next lands on c. The log is cleared afterwards so that only the
         // way back is compared: c is left, b is asked and committed, a is asked and shown.
         t.wizard->pages[0]->GoNext();  // a -> b passed over -> c
         t.log.clear();
         t.wizard->currentPage->GoBack();
       },
       "a",
       {"c.leaveBack", "b.skip?back", "b.leaveNext", "a.skip?back"},
       0},
      {"back run out stays where it started",
       {0, 0, 0},
       [](SetupProtocolTest& t) {
         t.wizard->pages[0]->GoNext();
         // Page a begins to skip only after it has been left. Going back from b then finds a
         // skipping with nothing before it, so b stays current, and a gets no OnLeaveNext.
         t.scripted[0]->skip = 1;
         t.log.clear();
         t.wizard->currentPage->GoBack();
       },
       "b",
       {"b.leaveBack", "a.skip?back"},
       0},
      {"a Next kept by the page",
       {0, 0, 0},
       [](SetupProtocolTest& t) {
         // The refusal comes from the page itself: it is asked to leave, answers 0, and no other
         // page is entered.
         t.scripted[0]->leaveNext = 0;
         t.log.clear();
         t.wizard->currentPage->GoNext();
       },
       "a",
       {"a.leaveNext"},
       0},
      {"Next refused",
       {0, 0, 0},
       [](SetupProtocolTest& t) {
         // Here the refusal comes earlier. The log stays empty because CanGoNext writes nothing
         // and OnLeaveNext is never reached.
         t.scripted[0]->canNext = 0;
         t.log.clear();
         t.wizard->currentPage->GoNext();
       },
       "a",
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // BuildChain puts new pages in front and does not empty the list. Clearing it drops the
    // pointers to the previous round's pages, which went with their wizard.
    scripted.clear();
    BuildChain();
    // Set after BuildChain, which makes fresh pages that do not skip, and before GoToPage, which
    // starts the walk that reads these values.
    for (int i = 0; i < 3; ++i) scripted[i]->skip = c.skip[i];
    wizard->pages[0]->GoToPage(0);
    c.act(*this);
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(Visible(), c.current) << "only the current page shows";
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(wizard->EndedWith(), c.ended);
  }
}

TEST_F(SetupProtocolTest, EndingResultsAndButtons) {
  // Passing over the last page ends with 1.
  BuildChain();
  // Without its element the success page has nothing to show and is passed over too. The walk then
  // runs off the end of the chain, where nextPage is null, and the wizard ends.
  InfoPage("onsuccess")->element = nullptr;
  for (ScriptedPage* p : scripted) p->skip = 1;
  wizard->pages[0]->GoToPage(0);
  EXPECT_EQ(wizard->EndedWith(), 1);

  // The buttons follow the page.
  BuildChain();
  Show();
  // The list of scripted pages has grown to six by now; the new ones are in front, so only indexes
  // 0 to 2 may be used.
  wizard->pages[0]->GoToPage(0);
  EXPECT_EQ(Buttons(), "N+ P- E");
  // A page that forbids Exit loses the button entirely, while a forbidden Next or Previous stays
  // visible and is only disabled.
  scripted[1]->canExit = 0;
  scripted[1]->canBack = 0;
  wizard->currentPage->GoNext();
  EXPECT_EQ(Buttons(), "N+ P-");
  scripted[1]->canBack = 1;
  scripted[1]->canNext = 0;
  // The page on show does not watch its own answers; this call makes the wizard ask again. Exit
  // stays hidden because canExit is still 0.
  wizard->currentPage->UpdateNavigation();
  EXPECT_EQ(Buttons(), "N- P+");
  scripted[1]->canNext = 1;
  wizard->currentPage->GoNext();
  wizard->currentPage->GoNext();
  EXPECT_EQ(Current(), "onsuccess");
  EXPECT_EQ(Buttons(), "E") << "a closing page shows Exit only";
  EXPECT_EQ(wizard->EndedWith(), 0);
  // On a closing page Exit asks no question, so no answer is queued, and the wizard ends with 2.
  wizard->currentPage->ConfirmExit();
  EXPECT_EQ(wizard->EndedWith(), 2);
}

TEST_F(SetupProtocolTest, ExitQuestionAbortAndErrorPages) {
  // The root's "exitconfirm" asked exactly; No changes nothing.
  BuildChain();
  // (The wizard reads its definition once, into its model.)
  wizard->model.exitConfirm = "Really quit?";
  wizard->model.hasExitConfirm = true;
  wizard->pages[0]->GoToPage(0);
  responder->ExpectTitle(kQuestion, kNo);
  wizard->currentPage->ConfirmExit();
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Really quit?"});
  EXPECT_EQ(Current(), "a");
  // Only the entry into a is logged: OnExit is not called until the question has been answered
  // with Yes.
  EXPECT_EQ(log, (std::vector<std::string>{"a.skip?"}));

  // Yes: the page's OnExit, then the abort page, whose Exit ends with 2.
  responder->ExpectTitle(kQuestion, kYes);
  wizard->currentPage->ConfirmExit();
  EXPECT_EQ(Current(), "onabort");
  EXPECT_EQ(Visible(), "onabort");
  EXPECT_EQ(log.back(), "a.exit");
  wizard->currentPage->ConfirmExit();
  EXPECT_EQ(wizard->EndedWith(), 2);

  // The default question; without "onabort" a confirmed Exit ends with 1.
  BuildChain("", false);
  wizard->pages[0]->GoToPage(0);
  responder->ExpectTitle(kQuestion, kYes);
  wizard->currentPage->ConfirmExit();
  EXPECT_EQ(responder->Infos().back(), "Are you sure you want to exit the installation.");
  EXPECT_EQ(wizard->EndedWith(), 1);
  EXPECT_EQ(Visible(), "");

  // An exception while entering: the error page, then the box with its text.
  BuildChain();
  // Page b throws while it is asked whether to skip, which happens after a has been left. The
  // wizard catches this itself and goes to the error page.
  scripted[1]->throwOnEnter = true;
  wizard->pages[0]->GoToPage(0);
  responder->ExpectTitle(kError, kOk);
  wizard->currentPage->GoNext();
  EXPECT_EQ(responder->Pending(), 0u);
  EXPECT_EQ(responder->Infos().back(), "entering failed");
  EXPECT_EQ(Current(), "onerror");
  EXPECT_EQ(Visible(), "onerror");

  // One from OnLeaveNext during Next is not the protocol's to catch.
  BuildChain();
  // The throw is armed only after a has been entered, so it can come from nothing but the Next
  // that follows, and it passes through GoNext to the caller.
  wizard->pages[0]->GoToPage(0);
  scripted[0]->throwOnLeave = true;
  EXPECT_THROW(wizard->currentPage->GoNext(), EkException);
}

TEST_F(SetupProtocolTest, WithoutErrorPageTheBoxShowsAndTheWizardEnds) {
  // Declared before Build and kept to the end of the test, since the configuration is checked
  // during construction.
  const Said32Bit said;
  responder->ExpectTitle(kError, kOk);
  Build(Definition(kSixtyFourBitOnly + "<onsuccess>" + Info("Done") + "</onsuccess>"));
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{kNot32Bit});
  EXPECT_EQ(wizard->EndedWith(), 1) << "the error page has nothing to show";
}

// ---- Close requests

TEST_F(SetupWizardTest, CloseRequestsActAsTheExitButton) {
  // Escape and Alt+F4 alike, on the wizard shown as the program shows it: a dialog.
  const std::vector<std::pair<const char*, std::function<void()>>> requests = {
      {"Escape", [] { ekos::script::KeyPress(ekos::VK_ESCAPE); }},
      {"Alt+F4",
       [] {
         // Alt is held around F4 and released again, so that the key does not stay down for the
         // next request.
         ekos::script::KeyDown(ekos::VK_MENU);
         ekos::script::KeyPress(ekos::VK_F4);
         ekos::script::KeyUp(ekos::VK_MENU);
       }},
  };
  for (const auto& [name, press] : requests) {
    SCOPED_TRACE(name);
    Build(Definition("<onstart>" + Info("Hi") + "</onstart><onabort>" + Info("Gone") + "</onabort>"));
    wizard->Show(nullptr);
    Drain();
    const ekos::Handle hwnd = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get());
    auto request = [&] {
      // Scripted keys go to the foreground window, and a question box may have taken that place
      // since the last request.
      ekos::SetForegroundWindow(hwnd);
      press();
      Drain();
    };
    // The request's key held down: its repeats reach the wizard while the
    // question runs, and ask nothing more.
    DialogResponder::Answer noAfterRepeats = kNo;
    noAfterRepeats.first = [&](EkControl*) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        // SendMessage delivers straight to the wizard's window procedure and returns when it is
        // done, so the repeats are certain to arrive while the question is still up.
        ekos::SendMessage(hwnd, ekos::WM_KEYDOWN, ekos::VK_ESCAPE, 0);
        // Bit 29 of the message's LPARAM is the context code, which is set while Alt is held down.
        ekos::SendMessage(hwnd, ekos::WM_SYSKEYDOWN, ekos::VK_F4, ekos::LPARAM{1} << 29);
      }
    };
    // A second question would run unanswered until the watchdog ends it.
    responder->ExpectTitle(kQuestion, noAfterRepeats);
    request();
    EXPECT_EQ(responder->Pending(), 0u) << "the exit question was asked";
    EXPECT_EQ(Current(), "onstart");
    EXPECT_TRUE(ekos::IsWindowVisible(hwnd));

    // This second question also shows that the repeats have not left the wizard deaf to later
    // requests.
    responder->ExpectTitle(kQuestion, kYes);
    request();
    EXPECT_EQ(Current(), "onabort");
    EXPECT_TRUE(ekos::IsWindowVisible(hwnd));
    EXPECT_EQ(wizard->EndedWith(), 0);
    request();
    EXPECT_EQ(wizard->EndedWith(), 2) << "on the abort page a close request is its Exit";
    wizard->HideWindowTree();
  }
}

// ---- Information pages

TEST_F(SetupWizardTest, InfoScreensOneAfterAnotherAndBuiltInTypes) {
  // The success screen has a title and text of its own, and both give way to the built-in ones of
  // its type. The type written in capitals checks that case does not matter.
  Build(Definition("<onstart>" + Info("One", "first body") + Info("Two", "second body") +
                   "</onstart><onsuccess><info type=\"success\" title=\"Mine\">not shown</info></onsuccess>"
                   "<onabort><info type=\"INTRODUCTION\"/></onabort>"));
  EkInfoSetupPage* start = InfoPage("onstart");
  EXPECT_EQ(Shown(start->header), "One");
  EXPECT_EQ(Shown(start->infoText), "first body");
  // The page holds two screens. The first Next only moves on to the second and keeps the page
  // current; the next one leaves it.
  wizard->currentPage->GoNext();
  EXPECT_EQ(Current(), "onstart");
  EXPECT_EQ(Shown(start->header), "Two");
  wizard->currentPage->GoNext();
  EXPECT_EQ(Current(), "processing");
  FinishInstall();
  EXPECT_EQ(Current(), "onsuccess");
  EkInfoSetupPage* success = InfoPage("onsuccess");
  EXPECT_EQ(Shown(success->header), "Installation successfuly finished.");
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix and the rest of the text is left open.
  EXPECT_EQ(Shown(success->infoText)
                .rfind("Thank you for choosing Foo. For more information about Vorlandt products see ", 0),
            0u)
      << Shown(success->infoText);
  EkString title, body;
  // The introduction belongs to the abort page, which is not reached here. The text is composed
  // from the step passed in and not from the page asked, so the success page can be used for it.
  EkDefinition::InfoStep intro;
  intro.screen = true;
  intro.type = "INTRODUCTION";
  success->ComposeInfo(intro, title, body);
  EXPECT_EQ(title.Utf8(), "Welcome to Foo installation wizard.");
  EXPECT_EQ(body.Utf8().rfind("<p>You are going to install Foo.</p> It is strongly recommended that you uninstall any "
                              "previous version of Foo and exit",
                              0),
            0u);
}

TEST_F(SetupWizardTest, ExecutesRunWhenTheWalkPassesThem) {
  // The programs stand in a folder under a macro the pages expand from the start.
  EkPathMacros macros;
  macros.DefinePathMacros(false);
  // The first character is cut off so that the rest serves as a path relative to the sandbox,
  // which is what Recorder and Host are given.
  const std::string tools = EkFileSystem::DisplayPath(macros.ExpandPathMacros("{data}/tools")).Utf8().substr(1);
  const std::string a = Recorder(tools + "/a", "A");
  Recorder(tools + "/b", "B");
  Recorder(tools + "/c", "C");
  Recorder(tools + "/slow", "SLOW", 0, 300);
  // The desktop's opener, first on PATH, records what it is given.
  WriteHost(sandbox->Host("bin/xdg-open"), "#!/bin/sh\necho \"open $1\" >> '" + sandbox->Host("log.txt") + "'\n");
  std::filesystem::permissions(sandbox->Host("bin/xdg-open"), std::filesystem::perms::owner_all);
  ScopedPath path;
  path.Prepend(sandbox->Host("bin"));

  const std::string apps = sandbox->Host(tools);
  // One action of each kind stands between two screens: with a text, which gets a box; without
  // one; disabled; missing, which raises no box; waited for; a web address in capitals; and an
  // address of a kind that is refused with an error. The second screen then stops the walk, so one
  // Next runs them all.
  const std::string start =
      "<onstart>" + Info("One") + "<execute destination=\"" + a + "\">Run &lt;b&gt;A&lt;/b&gt;</execute>" +
      "<execute destination=\"{data}/tools/b\"/><execute destination=\"{data}/tools/c\" enabled=\"0\"/>"
      "<execute destination=\"{data}/tools/missing\"/><execute destination=\"{data}/tools/slow\" wait=\"1\"/>" +
      "<execute destination=\"HTTPS://example.com/x\"/><execute destination=\"ftp://x\"/>" + Info("Two") +
      "</onstart><onsuccess>" + Info("Done") + "<execute destination=\"{data}/tools/c\"/></onsuccess>";
  // Programs started without waiting end in any order: the log's lines sorted.
  struct Case {
    bool untick;
    std::vector<std::string> lines;
  } cases[] = {
      {false, {"A 0  " + apps, "B 0  " + apps, "SLOW 0  " + apps, "open HTTPS://example.com/x"}},
      {true, {"B 0  " + apps, "SLOW 0  " + apps, "open HTTPS://example.com/x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.untick);
    std::filesystem::remove(sandbox->Host("log.txt"));
    Build(Definition(start));
    EkInfoSetupPage* page = InfoPage("onstart");
    // Only the action with a text has a box, so there is just this one to find. It starts ticked,
    // and its label shows without the markup.
    EkCheckBox* box = nullptr;
    for (EkControl* child : page->children)
      if (auto* b = dynamic_cast<EkCheckBox*>(child)) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Shown(box), "Run A");
    EXPECT_EQ(box->GetState(), 1);
    if (c.untick) {
      box->Toggle();
      Drain();
    }
    responder->ExpectTitle(kError, kOk);
    wizard->currentPage->GoNext();
    // Read as soon as GoNext returns: the slow program takes 300 ms, so its line could not be here
    // yet had the walk not waited for it.
    EXPECT_NE(Log().find("SLOW 0"), std::string::npos) << "the slow one was waited for";
    EXPECT_EQ(responder->Infos().back(), "Could not execute file \"ftp://x\".");
    EXPECT_EQ(Shown(page->header), "Two");
    EXPECT_EQ(LogLines(c.lines.size()), c.lines);
    // Exit on the success page runs the actions left.
    wizard->currentPage->GoNext();
    FinishInstall();
    ASSERT_EQ(Current(), "onsuccess");
    // C was disabled on the first page and has not run so far. Leaving through Exit still runs
    // what follows the last screen of the success page.
    wizard->currentPage->ConfirmExit();
    EXPECT_EQ(wizard->EndedWith(), 2);
    std::vector<std::string> withC = c.lines;
    withC.push_back("C 0  " + apps);
    // The new line has to be sorted in. Capitals come before small letters, so A, B, SLOW, open, C
    // becomes A, B, C, SLOW, open.
    std::sort(withC.begin(), withC.end());
    EXPECT_EQ(LogLines(withC.size()), withC);
  }

  // One without a destination is refused as the program refuses it, before any page.
  EXPECT_EQ(BuildFails(Definition("<onstart><execute/>" + Info("One") + "</onstart>" + kSuccess)),
            "<execute> needs the attribute \"destination\".");
}

TEST_F(SetupWizardTest, WebLinkOpensTheAddressOrNamesIt) {
  // A stub opener that records how many arguments it got and what they were.
  WriteHost(sandbox->Host("bin/xdg-open"), "#!/bin/sh\necho \"$# $*\" >> '" + sandbox->Host("log.txt") + "'\n");
  std::filesystem::permissions(sandbox->Host("bin/xdg-open"), std::filesystem::perms::owner_all);
  std::filesystem::create_directories(sandbox->Host("empty"));
  ScopedPath path;

  Build(Definition("<onstart>" + Info("One") + "</onstart><onsuccess><info type=\"success\"/></onsuccess>"));
  wizard->currentPage->GoNext();
  FinishInstall();
  wizard->SetFlag(EkControlFlag::moveToScreenCenter, false);
  Show();
  Drain();
  EkStatic* text = InfoPage("onsuccess")->infoText;
  const EkContentHandle shown = text->GetContent();
  ASSERT_NE(shown->stml, nullptr);
  // The sentence keeps the address inline; its one run is the link, drawn on one line.
  ASSERT_EQ(shown->stml->linkAreas.size(), 1u);
  // The rectangle is relative to the text control. HitTest takes it as it is, the screenshot needs
  // the control's position added, and a click needs the conversion to screen coordinates on top.
  const EkRect area = shown->stml->linkAreas[0].rect;
  EXPECT_GT(area.right - area.left, 60) << "the whole address";
  EkCursor* cursor = nullptr;
  EXPECT_EQ(text->HitTest((area.left + area.right) / 2, (area.top + area.bottom) / 2, cursor), EkStdCursor::Link);
  EXPECT_NE(text->HitTest(area.left - 30, (area.top + area.bottom) / 2, cursor), EkStdCursor::Link);
  // Underlined: one row of the area is red all along (descenders may cross it).
  {
    const EkBitmap shot = Screenshot();
    const EkPoint at = text->GetAbsolutePosition();
    // Pixels lie row by row: the row in the window times the width of the shot, plus the column.
    const auto pixel = [&](int32_t x, int32_t y) { return shot.Pixels()[(at.y + y) * shot.width + at.x + x]; };
    bool underlined = false;
    // Looks for one row that is red from the left edge to the right. Letters leave gaps, so only a
    // line can fill a row.
    for (int32_t y = area.top; y <= area.bottom && !underlined; ++y) {
      bool whole = true;
      for (int32_t x = area.left; x <= area.right && whole; ++x) {
        const EkColor c = pixel(x, y);
        // Red must be more than twice green and twice blue. A colour of 200, 40, 40 passes, as 200
        // is above 80; white fails, as 255 is not above 510, and black fails, as 0 is not above 0.
        whole = c.r > 2 * c.g && c.r > 2 * c.b;
      }
      underlined = whole;
    }
    EXPECT_TRUE(underlined);
  }
  const auto clickAt = [&](int32_t x, int32_t y) {
    const EkPoint at = text->GetAbsolutePosition();
    ekos::POINT p{at.x + x, at.y + y};
    ekos::ClientToScreen(EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get()), &p);
    ekos::script::Move(p.x, p.y);
    ekos::script::Click(ekos::script::Left);
    Drain();
  };
  const auto clickLink = [&] { clickAt((area.left + area.right) / 2, (area.top + area.bottom) / 2); };

  path.Prepend(sandbox->Host("bin"));
  // The opener is already on PATH at this point, so an empty log means that nothing was started
  // and not that nothing could be found.
  clickAt(area.left - 30, (area.top + area.bottom) / 2);
  EXPECT_EQ(Log(), "") << "a click beside the link opens nothing";
  clickLink();
  EXPECT_EQ(LogLines(1), std::vector<std::string>{"1 https://www.vorlandt.example"});
  EXPECT_EQ(responder->Infos().size(), 0u);

  // No opener on PATH: the address in an information box.
  path.Set(sandbox->Host("empty"));
  responder->ExpectTitle(u"Information", kOk);
  clickLink();
  EXPECT_EQ(responder->Pending(), 0u);
  ASSERT_EQ(responder->Infos().size(), 1u);
  EXPECT_EQ(responder->Infos().back(), "No web browser could be started. Please visit www.vorlandt.example.");
  EXPECT_EQ(Log(), "1 https://www.vorlandt.example\n") << "the opener ran once";
}

TEST_F(SetupWizardTest, UpdateBoxWritesExecuteUpdate) {
  Build(Definition(kSuccess, " updateaddress=\"example.com\""));
  EkInfoSetupPage* success = InfoPage("onsuccess");
  // The definition has no such element. The wizard adds it when an update address is given,
  // switched off until the user ticks the box.
  EkXmlItem* update = wizard->Definition()->FindSubItem("executeupdate");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->GetAttribute("enabled").Utf8(), "0");
  EkCheckBox* box = nullptr;
  for (EkControl* child : success->children)
    if (auto* b = dynamic_cast<EkCheckBox*>(child)) box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetState(), 0);
  EXPECT_EQ(Shown(box).rfind("Search for updates", 0), 0u);
  box->Toggle();
  Drain();
  EXPECT_EQ(update->GetAttribute("enabled").Utf8(), "1");
}

// The search after the wizard reads the choice from the model: the box keeps
// it in step with the element, which a definition may already hold.
TEST_F(SetupWizardTest, UpdateChoiceReachesTheModel) {
  for (const char* held : {"", "<executeupdate enabled=\"1\"/>"}) {
    SCOPED_TRACE(held);
    Build(Definition(std::string(held) + kSuccess, " updateaddress=\"example.com\""));
    // A reference into the model of the wizard just built, so the checks below see each change at
    // once. It is valid only until the next Build.
    const EkDefinition::UpdateOffer& offer = wizard->model.executeUpdate;
    // The model points at the very element found in the definition and not at a copy, so one
    // toggle can be checked in both places.
    ASSERT_EQ(offer.item, wizard->Definition()->FindSubItem("executeupdate"));
    EkCheckBox* box = nullptr;
    for (EkControl* child : InfoPage("onsuccess")->children)
      if (auto* b = dynamic_cast<EkCheckBox*>(child)) box = b;
    ASSERT_NE(box, nullptr);
    // Even an element that already says "1" is offered unticked; the choice is left to the user
    // each time.
    EXPECT_FALSE(offer.enabled) << "offered unticked";
    // Two toggles, on and off again, so that both directions are written.
    for (const char* written : {"1", "0"}) {
      box->Toggle();
      Drain();
      EXPECT_EQ(offer.item->GetAttribute("enabled").Utf8(), written);
      EXPECT_EQ(offer.enabled, written[0] == '1');
    }
  }
}

// ---- Licence page

TEST_F(SetupWizardTest, LicenceShowsTheSameWordsInEveryEncoding) {
  // The literals are split because a hexadecimal escape takes every hex digit that follows: with
  // the "e" directly behind it, "\x9F" would be read as "\x9Fe".
  const std::string words =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x80\x93 \xC3\x9C \xC2\xA7 \xE2\x82\xAC\n";  // UTF-8
  std::string utf16 = "\xFF\xFE";
  // Low byte first, as the mark FF FE announces: the euro sign U+20AC becomes AC 20.
  for (char16_t c : std::u16string(u"Größe – Ü § €\r\n"))
    utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  // The Windows-1252 bytes are not valid UTF-8, which is what tells the two apart without a mark.
  // 0x96 and 0x80 are the dash and the euro sign there but control characters in Latin-1, so the
  // case also separates those two. Line ends of CR LF are shown as LF.
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"UTF-8", words, words},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + words, words},
      {"UTF-16 LE with mark", utf16, words},
      {"Windows-1252",
       "Gr\xF6\xDF"
       "e \x96 \xDC \xA7 \x80\r\n",
       words},
      {"ASCII", "Size - U\r\n", "Size - U\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(Definition("<licence name=\"licence.txt\"/>" + std::string(kSuccess)), {{"licence.txt", c.bytes}});
    auto* page = dynamic_cast<EkLicenceSetupPage*>(wizard->currentPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->licenceEdit->GetText().Utf8(), c.shown);
  }
}

TEST_F(SetupWizardTest, LicenceMustBeTickedToGoOn) {
  for (const char* agree : {"", " agreetext=\"Yes, <b>really</b>\""}) {
    SCOPED_TRACE(agree);
    // The files element brings in a components page, giving Next somewhere to stop after the
    // licence.
    Build(Definition(
              "<licence name=\"licence.txt\"" + std::string(agree) + "/>" +
              "<files name=\"Program\" destination=\"{programfiles}/x\"><dir name=\"data\" op=\"create\"/></files>" +
              kSuccess),
          {{"licence.txt", "Line one\r\nLine two\r\n"}});
    auto* page = dynamic_cast<EkLicenceSetupPage*>(wizard->currentPage);
    ASSERT_NE(page, nullptr);
    // The agreement text is shown as written, tags included, unlike the label of an action's box,
    // where the markup is taken out.
    EXPECT_EQ(Shown(page->agreeBox), *agree ? "Yes, <b>really</b>" : "I agree to the licence terms.");
    EXPECT_EQ(page->licenceEdit->GetText().Utf8(), "Line one\nLine two\n");
    EXPECT_TRUE(page->licenceEdit->IsReadOnly());
    Show();
    EXPECT_EQ(Buttons(), "N- P- E");
    page->agreeBox->Toggle();
    Drain();
    EXPECT_EQ(Buttons(), "N+ P- E");
    page->agreeBox->Toggle();
    Drain();
    EXPECT_EQ(Buttons(), "N- P- E");
    // Calls the page directly and so gets round the disabled button: the tick must be checked by
    // the step itself as well.
    page->GoNext();
    EXPECT_EQ(Current(), "licence") << "Next does nothing unticked";
    page->agreeBox->Toggle();
    Drain();
    page->GoNext();
    EXPECT_EQ(Current(), "components");
    wizard->currentPage->GoBack();
    EXPECT_EQ(Current(), "licence");
    EXPECT_EQ(page->agreeBox->GetState(), 1) << "kept going back";
    EXPECT_EQ(Buttons(), "N+ P- E");
  }
}

// The licence view has a scroll bar only for a text taller than it: none for
// the sample product's licence, one for 120 long clauses.
TEST_F(SetupWizardTest, LicenceScrollBarOnlyForATallText) {
  std::string clauses;
  for (int i = 1; i <= 120; ++i)
    clauses += std::to_string(i) +
               ". The licensee shall keep this clause and every notice that comes with the "
               "software in each copy it makes of the software.\n";
  struct Case {
    const char* name;
    std::string text;
    bool bar;
  } cases[] = {
      {"sample",
       "SAMPLE SYNTH LICENCE AGREEMENT\n\nThis is the licence text of the sample product that ships with the "
       "installer\nframework. It exists so that the installer has a licence page to show and the\ntests have a "
       "licence entry to read. You may copy and use the sample freely.\n",
       false},
      {"clauses", clauses, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(Definition("<licence name=\"licence.txt\"/>" + kSuccess), {{"licence.txt", c.text}});
    auto* page = dynamic_cast<EkLicenceSetupPage*>(wizard->currentPage);
    ASSERT_NE(page, nullptr);
    // The text is taller or shorter than the view only once the window has been laid out, so it is
    // shown before the bar is looked at.
    Show();
    EXPECT_EQ(page->licenceEdit->verticalScrollBar->IsShowing(), c.bar);
  }
}

TEST_F(SetupWizardTest, DamagedLicenceFailsTheConstruction) {
  const std::string definition = Definition("<licence name=\"licence.txt\"/>" + kSuccess);
  const std::string path = sandbox->BuildLibrary(definition, {{"licence.txt", std::string(4000, 'x')}});
  std::string bytes = ReadHost(path);
  // XOR with a value other than 0 changes each of the 16 bytes, whatever it was, so the damage
  // does not depend on how the entry was packed.
  for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);  // the entry comes first
  WriteHost(path, bytes);
  // Opened by hand and not through Build, because the file has to be altered between packing and
  // opening. Both Open calls lie outside the expected throw: the damage comes to light only when
  // the wizard reads the licence. The library works on the file, which is therefore opened first.
  opened = std::make_unique<Opened>();
  opened->file.Open(EkPacker::LogicalFromHost(path), EkFileRead);
  opened->library.Open(&opened->file);
  EXPECT_THROW(EkSetupWindow failed(&opened->library), EkException);
}

// ---- Goldens

TEST_F(SetupWizardTest, GoldenPages) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  // Added to every case that does not bring its own pages, so that each wizard has somewhere to
  // finish, to abort and to show an error.
  const std::string closing =
      kSuccess + "<onabort><info type=\"abort\"/></onabort><onerror><info type=\"error\"/></onerror>";
  struct Case {
    const char* golden;
    std::string inner;
    std::string rootAttributes;
    // Takes the wizard from where Build leaves it to the page to be shot. It is empty where Build
    // already stops on that page.
    std::function<void(SetupWizardTest&)> reach;
  } cases[] = {
      {"setup_introduction", "<onstart><info type=\"introduction\"/></onstart>" + closing, "", [](SetupWizardTest&) {}},
      {"setup_licence", "<licence name=\"licence.txt\"/>" + closing, "", [](SetupWizardTest&) {}},
      {"setup_success",
       "<onsuccess><info type=\"success\"/><execute destination=\"readme.txt\">Show the &lt;b&gt;readme&lt;/b&gt;"
       "</execute></onsuccess>",
       " updateaddress=\"example.test\"", [](SetupWizardTest& t) { t.FinishInstall(); }},
      {"setup_abort", "<onstart>" + Info("Hello") + "</onstart>" + closing, "",
       [](SetupWizardTest& t) {
         // Queued just before the Exit that asks the question; the shot is then of the abort page.
         t.responder->ExpectTitle(kQuestion, kYes);
         t.wizard->currentPage->ConfirmExit();
       }},
      {"setup_error", kSixtyFourBitOnly + closing, "", [](SetupWizardTest&) {}},
      {"setup_images",
       "<topimage name=\"top.tga\"/><leftimage name=\"left.tga\"/><onstart>" + Info("Images") + "</onstart>" + closing,
       "", [](SetupWizardTest&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Optional, so that the 32-bit answer covers the error case alone. It is declared inside the
    // loop and ends with its round, leaving the next golden on the real system.
    std::optional<Said32Bit> said;
    if (std::string(c.golden) == "setup_error") {
      said.emplace();
      responder->ExpectTitle(kError, kOk);
    }
    // The same three files are packed for every case, and only those named by the definition come
    // to be shown.
    Build(Definition(c.inner, c.rootAttributes), {{"licence.txt", "Licence agreement\n\nThe terms of use."},
                                                  {"top.tga", Tga(300, 40)},
                                                  {"left.tga", Tga(96, 200)}});
    c.reach(*this);
    wizard->SetFlag(EkControlFlag::moveToScreenCenter, false);
    Show();
    EXPECT_TRUE(MatchesGolden(Screenshot(), c.golden));
  }
}

}  // namespace
