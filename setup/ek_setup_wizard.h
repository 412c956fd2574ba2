// The setup wizard: EkSetupWindow, the window that builds its pages from the
// setup definition (the installer library's index, root "install") and holds
// what the pages decide for the install thread; EkSetupPage, the base of the
// pages and the navigation the three buttons drive; EkStaticHeader, a page's
// title line.
//
// Navigation: entering a page asks ShouldSkip; a page passed over is
// committed through OnLeaveNext and never shown. The wizard ends only through
// a result: 1 when a page moves forward past the last page, 2 when Exit is
// pressed on a closing page (success, abort, error). A close request (Alt+F4,
// Escape, the window manager's close) acts as the Exit button and does nothing
// where Exit does not show, but for a page that answers it itself
// (CloseRequested: the processing page asks whether to stop).
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/definition/ek_path_macros.h"
#include "platform/ek_bitmap.h"

#include <cstdint>

class EkButton;
class EkInfoSetupPage;
class EkLargeResourceLibrary;
class EkLayout;
class EkSetupWindow;
class EkXmlItem;

// The names of the wizard's pages (their control ids), in the order they can
// show; the abort and error pages last.
inline constexpr const char* kEkSetupPageNames[] = {"onstart",    "licence",     "configuration",
                                                    "components", "directories", "processing",
                                                    "onsuccess",  "onabort",     "onerror"};

class EkSetupPage : public EkPanel {
 public:
  // Hidden, placed at the centre of its cell.
  EkSetupPage(EkControl* parent, const EkString& name);

  // ---- The page's part in the protocol, in slot order; results are flags.

  // Non-zero: pass this page over when it is entered in that direction;
  // kLeftForAnotherPage: the page went to another page itself.
  virtual int32_t ShouldSkip(int32_t backward);
  static constexpr int32_t kLeftForAnotherPage = -1;
  // Next enabled.
  virtual int32_t CanGoNext();
  // Previous enabled.
  virtual int32_t CanGoBack();
  // Exit visible.
  virtual int32_t CanExit();
  // Commits the page's choices; 0 keeps the user on the page.
  virtual int32_t OnLeaveNext();
  virtual int32_t OnLeaveBack();
  // The wizard is left from this page.
  virtual void OnExit();
  // A close request on this page; the base acts as the Exit button where it
  // shows and is enabled.
  virtual void CloseRequested();
  // Ends a worker the page runs and waits for it; the wizard's destructor
  // calls it holding no lock.
  virtual void StopWorker();

  // ---- Navigation.

  // First (last) of the window's pages; false when not among them. An empty
  // list makes every page the last.
  bool IsFirstPage();
  bool IsLastPage();
  // The three buttons for this page.
  void UpdateNavigation();
  // Change handler for the page's controls: the buttons follow them.
  void OnControlChanged(EkOnNotifyParams& params);
  // Enters this page moving forward (0) or back; passes over it when it asks.
  // An EkException on the way shows the error page, then the error box.
  void GoToPage(int32_t backward);
  // The Next, Previous and Exit buttons on this page.
  void GoNext();
  void GoBack();
  void ConfirmExit();
  EkString ExpandPathMacros(const EkString& text);

  EkSetupWindow* Wizard() const;
  // The setup definition's root.
  EkXmlItem* Definition() const;

  EkSetupPage* nextPage = nullptr;
  EkSetupPage* previousPage = nullptr;
  int32_t closing = 0;

 private:
  // Shown as the window's current page.
  void Present();
};

// A page's title: left-aligned, large and red; an empty text shows nothing.
class EkStaticHeader : public EkStaticMultiLine {
 public:
  EkStaticHeader(EkSetupPage* page, const EkString& name, const EkString& text);
  void SetText(const EkString& text);
};

class EkSetupWindow : public EkControl {
 public:
  static constexpr int32_t kResultFinished = 1;
  static constexpr int32_t kResultClosed = 2;

  // Builds the whole wizard over the library (borrowed): reads and checks
  // every payload entry it shows (a damaged one throws before anything else
  // happens), offers to uninstall the earlier products, then the window and
  // its pages, and enters the first page. The window is not shown. A model
  // the program read from this library while checking it is taken over
  // (checked is left empty) rather than read again; without one, the library
  // is checked as the installer checks it (a refused definition throws).
  explicit EkSetupWindow(EkLargeResourceLibrary* library, EkDefinition::Model* checked = nullptr);
  // Ends the pages' workers, then the control tree goes.
  ~EkSetupWindow() override;

  // Never lets the window close: the current page's Exit runs instead, when
  // it shows and is enabled.
  bool QueryClose() override;
  // Neither axis: the user does not resize the wizard.
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  // The result at once when the wizard ended while it was built (every page
  // passed over), else the modal run.
  int32_t ShowModal(EkControl* owner) override;
  // Ends the wizard with result: its modal run, or the one to come.
  void End(int32_t result);
  // The result the wizard ended with; 0 while it runs.
  int32_t EndedWith() const { return endedWith_; }

  // The path-macro table (pathMacros: names and values in two lists).
  void DefinePathMacros();
  void DefinePathMacro(const EkString& name, const EkString& value);
  EkString ExpandPathMacros(const EkString& text) const;

  void OnExit(EkOnClickParams& params);
  void OnNext(EkOnClickParams& params);
  void OnPrevious(EkOnClickParams& params);

  // The setup definition's root.
  EkXmlItem* Definition() const;

  EkBitmap leftImage;
  EkBitmap topImage;
  EkString licenceText;        // the "licence" entry's text
  EkList<EkSetupPage*> pages;  // not owned: the pages are children
  EkButton* exitButton = nullptr;
  EkButton* nextButton = nullptr;
  EkButton* previousButton = nullptr;
  EkInfoSetupPage* errorPage = nullptr;
  EkInfoSetupPage* abortPage = nullptr;
  EkSetupPage* currentPage = nullptr;
  EkString productName;
  EkLargeResourceLibrary* library = nullptr;
  // The definition read once; the pages read it here and write their
  // choices to its elements (they become "setup.state").
  EkDefinition::Model model;
  EkPathMacros pathMacros;
  EkString configurationId;
  EkString uninstallerPath;
  // How the wizard's run ended: failed or cancelled once the error or the
  // abort page was entered (or passed over), else done.
  EkExitStatus outcome = EkExitStatus::kDone;
  int32_t componentsEnabled = 0;
  int32_t adminRights = 0;
  int32_t x64Configuration = 0;
  // The installation was refused by another one's run lock (the error page says so).
  bool refusedByAnother = false;
  // The failure that led to the error page, as its box shows it (the page names it).
  EkString failure;
  // The least width of a wizard button's text area.
  static constexpr int32_t kMinButtonWidth = 80;

 private:
  void UninstallEarlierProducts();
  // The images and the licence text from their checked entries.
  void LoadEntries();
  void BuildButtons(EkLayout* bottom);

  int32_t endedWith_ = 0;
};

// Binds a definition element to the control that stands for it.
void EkSetupBindElement(EkControl* control, EkXmlItem* element);
EkXmlItem* EkSetupBoundElement(EkControl* control);

// The wizard runner: builds the wizard over the application's library, runs
// it modally, notes its outcome as the exit status, then the
// update search when the definition asks for it, and destroys it. An
// EkException from the construction leaves it.
class EkSetupApplication;
void RunSetupWizard(EkSetupApplication& application);
