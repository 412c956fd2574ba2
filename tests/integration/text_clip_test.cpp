// No text is clipped: every window a test can open, painted by the built-in
// skin at its default and at its minimal size, with every text run drawn
// recorded through the text-run probe. A run fails when its ink leaves the
// clip it was drawn under (the painted control's rectangle cut to what shows
// of it and to any clip the control set) or when lines of it were left
// undrawn below its box. A text a control shortened itself ends in its
// ellipsis and is whole. EK_CLIP_TRACE=1 names each window as it is checked;
// EK_CLIP_SHOTS=<folder> saves each window at its default size as a PNG there.
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_file_filter.h"
#include "core/ek_startup.h"
#include "editors/ek_editors_xml.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_envelope_menu.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_step_sequencer.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "os/ek_os_shell_icon.h"
#include "presets/ek_preset_window.h"
#include "raster/ek_drawer_style.h"
#include "setup/ek_setup_wizard.h"
#include "setup/ek_uninstall_window.h"
#include "setup/ek_update_installer_window.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "widgets/ek_button.h"
#include "raster/ek_text_probe.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_styleconfig_xml.h"
#include "styles/ek_base_style.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/wired_fixture.h"
#include "tests/setup/setup_window_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_directory_dialog.h"
#include "widgets/files/ek_file_dialog.h"
#include "widgets/menus/ek_menu.h"
#include "widgets/menus/ek_menu_bar.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace EkTest {
namespace {

// The lambda joins the three step lists into one, widgets first, then editors, then style
// configuration, because the windows opened below come from all three.
EkStartupGlobals g_startup([] {
  std::vector<EkStartupStep> all = EkWidgetsStartupSteps();
  for (auto&& part : {EkEditorsStartupSteps(), EkStyleConfigStartupSteps()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}());

// ---- The recorder.

struct DrawnRun {
  // Clipped compares this with the window to find its title run. It stays null for text drawn
  // through another drawer and for a styled drawer whose control is no EkControl.
  EkControl* painted = nullptr;
  std::string control;  // the painted control's id, or "(view)" for text drawn through another drawer
  std::string text;
  // Both rectangles include their right and bottom edges, so ink whose right is smaller than its
  // left is empty.
  EkRect ink, clip;
  // Kept apart from the ink because a run can fail by this alone, with all the ink it did leave
  // lying inside its clip.
  bool linesLeft = false;
};

// Where Record puts its runs. Record receives nothing but the run, so the list has to be reached
// through this global, which is null unless a Recording lives.
std::vector<DrawnRun>* g_runs = nullptr;

// Copies what the later checks need while the text is being drawn, so that nothing in a DrawnRun
// depends on the drawer afterwards.
void Record(const EkTextRun& run) {
  // Without a drawer there is no clip to compare the ink with, so such a run is not recorded.
  if (g_runs == nullptr || run.drawer == nullptr) return;
  DrawnRun drawn;
  // The drawer that paints with a style also knows the control it paints for. Any other drawer
  // type ends in the "(view)" branch, and a style drawer without an EkControl is named "(no
  // control)".
  if (auto* styled = dynamic_cast<EkDrawerUsingStyle<EkDrawerToEkBitmap>*>(run.drawer)) {
    auto* control = dynamic_cast<EkControl*>(styled->control);
    drawn.control = control != nullptr ? control->GetID().Utf8() : "(no control)";
    drawn.painted = control;
  } else {
    drawn.control = "(view)";
  }
  drawn.text = run.text.Utf8();
  drawn.ink = run.ink;
  // Has to be read here, during the call: PaintAll hands the runs on after painting has ended,
  // when the drawer's clip no longer belongs to this text.
  drawn.clip = run.drawer->GetClipRect();
  drawn.linesLeft = run.linesLeft;
  g_runs->push_back(std::move(drawn));
}

// The probe is on while one of these lives.
class Recording {
 public:
  // The list is set before the probe is switched on, and the destructor undoes the two in reverse
  // order. Recordings must not be nested: the destructor clears both globals instead of restoring
  // earlier values, so the end of an inner one would also end the outer one.
  explicit Recording(std::vector<DrawnRun>& runs) {
    g_runs = &runs;
    ekTextRunProbe = &Record;
  }
  ~Recording() {
    ekTextRunProbe = nullptr;
    g_runs = nullptr;
  }
  // A copy would switch the probe off in its own destructor while the first object still counts on
  // it.
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

// Shared edges count as inside: with a clip ending at 99, ink ending at 99 passes and ink ending
// at 100 does not. Empty ink has to be sorted out by the caller.
bool Inside(const EkRect& inner, const EkRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const EkRect& r) {
  std::ostringstream s;
  s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return s.str();
}

// Searches depth first and tests the root itself before its children, so the first match in child
// order wins. Returns null when no control has the id.
EkControl* FindId(EkControl* root, const char* id) {
  if (root->GetID() == id) return root;
  for (EkControl* child : root->children)
    if (EkControl* found = FindId(child, id)) return found;
  return nullptr;
}

// Text drawn in several colours, one column band each (readable over a
// progress fill), is one run whose clip is the bands' union.
std::vector<DrawnRun> JoinColumnBands(const std::vector<DrawnRun>& runs) {
  std::vector<DrawnRun> joined;
  for (const DrawnRun& run : runs) {
    // A run joins an entry when all but the horizontal clip is equal and the clips touch without a
    // gap. Clips 10 to 49 and 50 to 99 touch, as 49 + 1 is 50, and become 10 to 99. Left apart,
    // each band would be reported, since the ink they share reaches over both.
    auto band = std::find_if(joined.begin(), joined.end(), [&](const DrawnRun& j) {
      return j.painted == run.painted && j.control == run.control && j.text == run.text &&
             j.linesLeft == run.linesLeft && j.ink == run.ink && j.clip.top == run.clip.top &&
             j.clip.bottom == run.clip.bottom &&
             (j.clip.right + 1 == run.clip.left || run.clip.right + 1 == j.clip.left);
    });
    if (band == joined.end()) {
      joined.push_back(run);
      continue;
    }
    // Minimum and maximum widen the entry to whichever side the new band lies on, so bands drawn
    // from left to right and from right to left both grow a single entry.
    band->clip.left = std::min(band->clip.left, run.clip.left);
    band->clip.right = std::max(band->clip.right, run.clip.right);
  }
  return joined;
}

// The runs that are not whole, one line each; the window's title is not
// whole either when its ink reaches under a caption button.
std::vector<std::string> Clipped(const std::vector<DrawnRun>& drawn, EkControl* window) {
  const std::vector<DrawnRun> runs = JoinColumnBands(drawn);
  std::vector<std::string> found;
  for (const DrawnRun& run : runs) {
    // The title is the run painted by the window itself whose text equals the caption. A title
    // shortened to an ellipsis no longer equals it and skips this test, but the clip test below
    // still covers it.
    if (run.painted != window || run.text != window->GetCaption().Utf8() || run.ink.right < run.ink.left) continue;
    for (const char* id : {"Close", "Maximize", "Minimize", "Collapse", "Help"}) {
      EkControl* button = FindId(window, id);
      // Not every window has all five buttons, and one that is not showing cannot cover the title.
      if (button == nullptr || !button->IsShowing()) continue;
      const EkPoint at = button->GetAbsolutePosition();
      const EkSize size = button->GetEffectiveSize();
      // The 1 is taken off because the edges are inclusive: a button at x 180 that is 16 wide
      // covers 180 to 195.
      const EkRect r{at.x, at.y, at.x + size.width - 1, at.y + size.height - 1};
      const EkRect overlap = EkRect::Intersect(r, run.ink);
      // With inclusive edges an overlap of a single pixel has left equal to right, so equality
      // already counts as touching the button.
      if (overlap.left <= overlap.right && overlap.top <= overlap.bottom)
        found.push_back("title \"" + run.text + "\" ink " + Describe(run.ink) + " under " + id + " " + Describe(r));
    }
  }
  for (const DrawnRun& run : runs) {
    // Empty ink cannot leave a clip, and its edges would mean nothing to Inside. Such a run still
    // fails when lines of it were left undrawn.
    const bool noInk = run.ink.right < run.ink.left;
    if (!run.linesLeft && (noInk || Inside(run.ink, run.clip))) continue;
    std::string line = run.control + " \"" + run.text.substr(0, 60) + "\"";
    if (run.linesLeft) line += " lines left undrawn";
    if (!noInk && !Inside(run.ink, run.clip)) line += " ink " + Describe(run.ink) + " outside " + Describe(run.clip);
    found.push_back(line);
  }
  // Sorting comes first because std::unique drops only neighbouring duplicates. A run painted
  // twice during one recording is thus listed once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// ---- Windows.

EkWindowSystem* System() { return EkWindows::Instance()->GetWindowSystem(); }
ekos::Handle NativeOf(EkControl* window) { return System()->GetNativeHandle(window); }

// Handles messages until a round finds none. The limit of 200 rounds keeps a window that goes on
// posting messages to itself from hanging the test.
void DrainAll() {
  for (int rounds = 0; rounds < 200 && System()->ProcessPendingMessages() > 0; ++rounds) {
  }
}

// Leaves out entries that are no EkControl, have no native window yet or are hidden, so the result
// holds just what is visible at this moment. OnNewWindow relies on that to tell a new window from
// the earlier ones.
std::vector<EkControl*> ShownWindows() {
  std::vector<EkControl*> shown;
  EkWindows* windows = EkWindows::Instance();
  for (int32_t i = 0; i < windows->WindowCount(); ++i) {
    auto* control = dynamic_cast<EkControl*>(windows->WindowAt(i));
    const ekos::Handle native = control != nullptr ? NativeOf(control) : nullptr;
    if (native != nullptr && ekos::IsWindowVisible(native)) shown.push_back(control);
  }
  return shown;
}

// Goes through the whole tree, so that no control is passed over in the next paint as unchanged.
void MarkTreeDirty(EkControl* control) {
  control->MarkAllDirty();
  for (EkControl* child : control->children) MarkTreeDirty(child);
}

// Every text run of the window painted whole, at the size it has.
std::vector<DrawnRun> PaintAll(EkControl* window) {
  // Paints still waiting from showing or resizing the window are dealt with before the probe is
  // on, so they add no runs.
  DrainAll();
  std::vector<DrawnRun> runs;
  {
    // The inner block ends the recording before the function returns, because g_runs points at the
    // local vector.
    Recording recording(runs);
    MarkTreeDirty(window);
    // Invalidating gives the native window an area to update, without which UpdateWindow would do
    // nothing. UpdateWindow then paints at once instead of waiting for the message queue, and the
    // drain after it takes in any paint that follows, still within the recording.
    ekos::InvalidateRect(NativeOf(window), nullptr, false);
    ekos::UpdateWindow(NativeOf(window));
    DrainAll();
  }
  return runs;
}

// Both maps are filled under the same keys, which lets Report look up one by the rows of the
// other. A window name must be used once per test, as a second check under it would replace the
// first one's rows.
struct Findings {
  std::map<std::string, std::vector<std::string>> clipped;  // "window, size" -> runs
  std::map<std::string, size_t> drawn;                      // runs drawn per "window, size"
};

// The window at the size it was shown with, then at its minimal size.
void CheckSizes(EkControl* window, const std::string& name, Findings& findings) {
  if (std::getenv("EK_CLIP_TRACE") != nullptr) std::fprintf(stderr, "checking %s\n", name.c_str());
  const std::string atDefault = name + ", default size";
  std::vector<DrawnRun> runs = PaintAll(window);
  if (const char* dir = std::getenv("EK_CLIP_SHOTS")) {
    EkBitmap shot;
    System()->GrabWindowImage(window, shot);
    std::string file = name;
    // Makes a plain file name of the window's name: "message box (short)" is saved as
    // "message_box__short_.png".
    for (char& ch : file)
      if (ch == ' ' || ch == '(' || ch == ')') ch = '_';
    EkTest::WritePng(shot, std::string(dir) + "/" + file + ".png");
  }
  findings.drawn[atDefault] = runs.size();
  findings.clipped[atDefault] = Clipped(runs, window);

  // Remembered so that the window can be put back at the end. The installer test checks the same
  // wizard window once per page, and each page has to start from the default size again.
  const EkSize shown = window->GetEffectiveSize();
  auto resize = [&](EkSize size) {
    // The flags make the call change the size alone: the zero position and the null window to
    // insert after are ignored, and the window is not activated.
    ekos::SetWindowPos(NativeOf(window), nullptr, 0, 0, size.width, size.height,
                       ekos::SWP_NOMOVE | ekos::SWP_NOZORDER | ekos::SWP_NOACTIVATE);
    DrainAll();
  };
  resize(window->minimalSize);
  const std::string atMinimal = name + ", minimal size";
  runs = PaintAll(window);
  findings.drawn[atMinimal] = runs.size();
  findings.clipped[atMinimal] = Clipped(runs, window);
  resize(shown);
}

// Fails the rows with clipped runs; the rows of the windows named in known
// are listed only.
void Report(const Findings& findings, const std::set<std::string>& known = {}) {
  for (const auto& [row, clipped] : findings.clipped) {
    SCOPED_TRACE(row);
    // A window that drew nothing has no clipped runs either and would pass unnoticed. This is
    // tested before the known windows are skipped, so it holds for them too.
    EXPECT_GT(findings.drawn.at(row), 0u) << "no text was drawn";
    std::string list;
    for (const std::string& c : clipped) list += "\n  " + c;
    // The row is cut at its first ", ", so "menu, minimal size" is looked up as "menu" and one
    // entry in known covers both sizes. A window name must therefore not contain a comma followed
    // by a space.
    if (known.count(row.substr(0, row.find(", "))) != 0) {
      if (!clipped.empty()) std::printf("known clipped text in %s:%s\n", row.c_str(), list.c_str());
      continue;
    }
    EXPECT_TRUE(clipped.empty()) << clipped.size() << " clipped runs:" << list;
  }
}

// Arms a trigger that runs act on the first window shown that was not shown
// when it was armed (each menu of a chain in turn, a modal window once its
// run began).
void OnNewWindow(std::function<void(EkControl*)> act) {
  // A lambda cannot name itself, so a static function of a local struct does the arming again. The
  // list of earlier windows is handed on unchanged each time, which keeps the comparison with the
  // moment of the first arming.
  struct Armer {
    static void Arm(std::vector<EkControl*> before, std::function<void(EkControl*)> act) {
      ekos::script::Action run(ekos::script::Action::Run);
      run.run = [before, act](ekos::Handle) {
        for (EkControl* w : ShownWindows())
          if (std::find(before.begin(), before.end(), w) == before.end()) {
            // Returning here without arming again is what makes act run once only.
            act(w);
            return;
          }
        // No new window was visible yet, so the same wait is set up again for the next trigger.
        Arm(before, act);
      };
      ekos::script::AddTrigger(ekos::script::Match{}, {run});
    }
  };
  // The visible windows are noted during this call, so it has to come before the window in
  // question is opened.
  Armer::Arm(ShownWindows(), std::move(act));
}

// Builds a window whose children come from the XML text. The caller owns the window and has to
// destroy its native tree before letting it go.
std::unique_ptr<EkWindow> XmlWindow(const char* id, const char* caption, const std::string& xml) {
  auto window = std::make_unique<EkWindow>(nullptr, id, caption, 1);
  EkMemoryStream text;
  text.Write(xml.data(), static_cast<int32_t>(xml.size()));
  // Writing leaves the position at the end of the stream, where the parser would find nothing to
  // read.
  text.Seek(0, EkSeekBegin);
  EkXmlItem root;
  root.Parse(text);
  EkControl::EkXmlLoader::LoadChildren(window.get(), root, true);
  return window;
}

const char kShortText[] = "Are you sure you want to exit the installation.";
// The sentence has 66 characters with its final space. Four copies make 264, still below 300, so a
// fifth brings it to 330, and the cut leaves exactly 300, ending in the middle of a word.
const std::string kLongText = [] {
  std::string text;
  while (text.size() < 300) text += "The sample files could not all be copied to the folder you chose. ";
  return text.substr(0, 300);
}();

class TextClipTest : public SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    // This switch is global and outlives the fixture, so TearDown turns it on again.
    ekos::EnableShellIcons(false);
    // Missing parent folders are created as well, so "gallery" needs no entry of its own, and the
    // files written next find their folders. One folder and one file have names too long for a
    // pane, so that the dialogs have to cope with both.
    for (const char* dir : {"gallery/Presets/Basic", "gallery/Presets/Pads", "gallery/Songs",
                            "gallery/A folder whose name is much longer than the pane that lists it/inside"})
      std::filesystem::create_directories(sysroot.Host(dir));
    for (const char* file : {"gallery/readme.txt", "gallery/Songs/first song.txt",
                             "gallery/A file whose name is much longer than the pane that lists it.txt"})
      WriteHost(sysroot.Host(file), "x");
  }
  void TearDown() override {
    ekos::EnableShellIcons(true);
    SkinWindowsTest::TearDown();
  }

  // A window shown without a modal run.
  void CheckShown(EkControl* window, const std::string& name) {
    // The drain lets the window settle at its first size before CheckSizes takes that as the
    // default. Destroying the window is left to the caller.
    window->ShowWindowTree();
    DrainAll();
    CheckSizes(window, name, findings);
  }

  // A window that runs modally: checked once shown, then closed.
  void CheckModal(const std::string& name, const std::function<void()>& open) {
    // Armed before open is called, because open does not return until the window has been closed,
    // and the check has to happen in between.
    OnNewWindow([this, name](EkControl* w) {
      CheckSizes(w, name, findings);
      // Ends the modal run, so that open returns to this function.
      w->CloseWithResult(2);
    });
    open();
  }

  // Every window of the table at its default and minimal size.
  void CheckEveryWindow();

  TempSysroot sysroot{"ek_textclip"};
  Findings findings;
};

// The style's size factors in both directions, applied as the style
// configuration applies them.
void SetSizeFactor(double factor) {
  auto* style = dynamic_cast<EkBaseStyle*>(EkWindows::Instance()->GetDefaultStyle());
  // A fatal assertion leaves only the function it stands in, which must return void. The calling
  // test goes on after it.
  ASSERT_NE(style, nullptr);
  EkXmlItem config(nullptr, "configuration");
  // The current settings are saved first and just the two factors replaced, so loading them back
  // changes nothing else.
  style->SaveConfiguration(config);
  config.SetAttributeDouble("ResizeX", factor);
  config.SetAttributeDouble("ResizeY", factor);
  // The qualified name calls the base class's own version even if the style's class overrides it.
  // The definition is loaded afterwards, with the new factors in place.
  style->EkBaseStyle::LoadConfiguration(config);
  style->LoadDefinition(EkWindows::Instance());
}

TEST_F(TextClipTest, EveryTextRunOfEveryWindowIsWhole) {
  CheckEveryWindow();
  Report(findings);
}

TEST_F(TextClipTest, EveryTextRunIsWholeAtA150PercentSizeFactor) {
  // Comes before any window is built, so that all of them are laid out with the larger factor from
  // the start.
  SetSizeFactor(1.5);
  CheckEveryWindow();
  Report(findings);
}

// Each block declares the data before the window that uses it, such as an envelope before its
// editor, so the data is destroyed last.
void TextClipTest::CheckEveryWindow() {
  const EkString root = "C:/gallery";
  // Message boxes.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"message box (short)", kShortText}, {"message box (300 characters)", kLongText}}) {
    CheckModal(name, [&] { EkAskQuestion(EkContentHandle::FromText(EkString::FromUtf8(text))); });
  }
  {
    EkEditTextDialog prompt(nullptr, EkContentHandle::FromText("Name of the new folder:"), "New folder", true,
                            "New folder", nullptr, false, false);
    CheckShown(&prompt, "text prompt");
    prompt.DestroyWindowTree();
  }
  {
    EkProgressWindow progress(EkContentHandle::FromText("Copying the sample files..."), nullptr, 0, 100, 40, true, 2);
    progress.SetLineText(EkContentHandle::FromText("Presets/Basic/init.xml"), EkProgressLine(1));
    // A position partway along lets the fill end within the bar, where a text over it may come in
    // the colour bands that JoinColumnBands puts together.
    progress.SetPosition(70, EkProgressLine(1));
    progress.ShowAndActivate();
    // Called directly, so the statistics are brought up to date before the check and not at some
    // later moment.
    progress.UpdateStatistics();
    DrainAll();
    CheckSizes(&progress, "progress window", findings);
    progress.DestroyWindowTree();
  }
  {
    // As the wizard's Browse button opens it.
    EkDirectoryDialog browse(EkString(), "Select directory", EkString(), true);
    CheckShown(&browse, "Browse dialog");
    browse.DestroyWindowTree();
  }
  {
    EkDirectoryDialog dialog("Directory", "Choose a folder", root, true);
    dialog.tree->SelectRelativePath(root + "/Presets", false);
    CheckShown(&dialog, "directory dialog");
    dialog.DestroyWindowTree();
  }
  for (bool save : {false, true}) {
    EkFileDialog dialog(save ? "FileSave" : "FileOpen", save, save ? "Save a file" : "Open a file",
                        &EkGallerySampleFilters(), root, 0x76);
    CheckShown(&dialog, save ? "file dialog (save)" : "file dialog (open)");
    dialog.DestroyWindowTree();
  }
  {
    auto window = XmlWindow("menus", "Menus", EkGalleryMenusXml());
    window->minClientSize = {360, 160};
    CheckShown(window.get(), "menu bar window");
    auto* bar = dynamic_cast<EkMenuBar*>(FindId(window.get(), "bar"));
    ASSERT_NE(bar, nullptr);
    // The File menu, then its sub-menu "Recent" (third row).
    OnNewWindow([this](EkControl* shown) {
      auto* menu = dynamic_cast<EkMenu*>(shown);
      ASSERT_NE(menu, nullptr);
      CheckSizes(menu, "menu", findings);
      // Rows count from 0, so 2 is the third one. The drain after it gives the sub-menu time to
      // appear before it is looked at.
      menu->OpenItemSubMenu(2);
      DrainAll();
      if (menu->SubMenu != nullptr) CheckSizes(menu->SubMenu, "sub-menu", findings);
      menu->Cancel();
    });
    bar->DropDownMode = 1;
    bar->OpenEntryMenu(0);
    DrainAll();
    window->DestroyWindowTree();
  }
  {
    EkEnvelope envelope = EkGallerySampleEnvelope();
    EkEnvelopeEditor editor("envelope", "Envelope editor", &envelope);
    CheckShown(&editor, "envelope editor");
    EkList<EkEnvelopePoint*> all, one;
    for (int32_t i = 0; i < envelope.Points.Count(); ++i) all.Add(envelope.Points[i]);
    // Needs a sample envelope of at least three points. The lists hold pointers into the envelope,
    // which outlives the menus.
    one.Add(envelope.Points[2]);
    for (auto* targets : {&all, &one}) {
      EkEnvelopeGraphMenu menu(editor.graphEditor, &editor.graph, EkPoint{200, 200}, *targets, true);
      CheckModal(targets == &all ? "envelope menu (all points)" : "envelope menu (one point)",
                 [&] { menu.ExecuteMenu(); });
    }
    editor.DestroyWindowTree();
  }
  {
    int32_t count = 16;
    float values[EkStepSequencerEditor::kSteps] = {};
    // Gives steps of both signs and differing heights: step 0 is 0.9, step 1 is 0.2 - 0.3 = -0.1,
    // step 2 is 0.2 - 0.6 = -0.4 and step 4 is 0.9 - 0.3 = 0.6.
    for (int32_t i = 0; i < EkStepSequencerEditor::kSteps; ++i) values[i] = (i % 4 == 0 ? 0.9f : 0.2f) - (i % 3) * 0.3f;
    EkStepSequencerEditor sequencer("StepSequencerEditor", "Step sequencer", &count, values);
    CheckShown(&sequencer, "step sequencer");
    sequencer.DestroyWindowTree();
  }
  {
    EkSignalGenerator generator;
    generator.Target = &generator;
    EkWindow window(nullptr, "signal", "Signal generator", 1);
    auto* editor = new EkSignalGeneratorEditor(&window, "signaleditor", generator, false);
    window.SetClientControl(editor);
    CheckShown(&window, "signal-generator editor");
    EkOnClickParams click{};
    // Both handlers open a modal window and return once CheckModal's trigger has closed it, so the
    // editor beneath stays usable for the second one.
    CheckModal("signal-generator Advanced", [&] { editor->ShowAdvanced(click); });
    CheckModal("signal-generator custom shape", [&] { editor->EditCustomShape(click); });
    window.DestroyWindowTree();
  }
  {
    EkEnvelope envelope = EkGallerySampleEnvelope();
    EkEnvelopeGraph graph;
    graph.SetPoints(&envelope, false);
    EkEnvelopeGraphPresetManager manager;
    EkWindow anchor(nullptr, "anchor", "Anchor", 1);
    manager.Setup(&graph, &anchor);
    // The manager shows this window itself, so it goes straight to CheckSizes. The anchor serves
    // as its owner and is never shown.
    EkControl* window = manager.OpenPresetWindow(&anchor);
    DrainAll();
    ASSERT_NE(window, nullptr);
    CheckSizes(window, "preset window", findings);
  }
  {
    EkWindow window(nullptr, "colours", "Colours", 1);
    (new EkLayoutTop(&window))->Add(new EkColorEditor(&window, "editor"));
    EkAddOkCancelRow(&window, false);
    CheckShown(&window, "colour editor");
    window.DestroyWindowTree();
  }
  {
    auto* base = dynamic_cast<EkBaseStyle*>(EkWindows::Instance()->GetDefaultStyle());
    ASSERT_NE(base, nullptr);
    CheckModal("style configuration", [&] { base->ShowConfiguration(nullptr); });
  }
}

// The installer's windows in the program's own module: each wizard page of
// the sample product in the order a user meets them, the uninstall window
// and the update window.
class SetupTextClipTest : public SetupWindowTest {};

TEST_F(SetupTextClipTest, EveryTextRunOfTheInstallersWindowsIsWhole) {
  Findings findings;
  {
    const std::string product = std::string(EK_SOURCE_DIR) + "/examples/sample/product";
    std::map<std::string, std::string> files;
    // The map's keys are paths relative to the product folder, so the library does not depend on
    // where the sources lie.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(product))
      if (entry.is_regular_file())
        files[std::filesystem::relative(entry.path(), product).string()] = ReadHost(entry.path());
    const std::string path =
        sandbox->BuildLibrary(ReadHost(std::string(EK_SOURCE_DIR) + "/examples/sample/setup.xml"), files);
    EkStdFileStream file;
    file.Open(EkPacker::LogicalFromHost(path), EkFileRead);
    // The wizard reads from the library and the library from the file, so they are declared in
    // this order and destroyed in the reverse one.
    EkLargeResourceLibrary library;
    library.Open(&file);
    EkSetupWindow wizard(&library);
    wizard.ShowWindowTree();
    DrainAll();
    std::set<EkSetupPage*> seen;
    // Inserting a page a second time fails, which ends the loop when GoNext stays on the same
    // page, as on the last one, or leads back to an earlier page. Without this a page that refuses
    // to go on would loop forever.
    while (wizard.currentPage != nullptr && seen.insert(wizard.currentPage).second) {
      EkSetupPage* page = wizard.currentPage;
      CheckSizes(&wizard, "wizard page " + page->GetID().Utf8(), findings);
      // The licence page's check boxes are toggled after its texts were checked and before GoNext,
      // so that the page can be left.
      for (EkControl* child : page->children)
        if (auto* box = dynamic_cast<EkCheckBox*>(child); box != nullptr && page->GetID() == "licence") box->Toggle();
      DrainAll();
      page->GoNext();
      // The wizard leaves this page by itself once the installation is done, so it is checked here
      // at once and not at the top of the loop, where it might already be gone.
      if (auto* processing = dynamic_cast<EkProcessingSetupPage*>(wizard.currentPage)) {
        CheckSizes(&wizard, "wizard page processing", findings);
        processing->installThread->Wait();
        // The thread's end alone does not change the page; messages still have to be handled for
        // that. Up to 1000 rounds with 2 ms of sleep allow at least two seconds, after which the
        // loop gives up and the expectation below decides.
        for (int i = 0; i < 1000 && wizard.currentPage == processing; ++i) {
          DrainAll();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
    }
    // Any other final page, or none at all, means that some page was not passed, and the pages
    // after it were never checked.
    EXPECT_EQ(wizard.currentPage != nullptr ? wizard.currentPage->GetID().Utf8() : "", "onsuccess");
    wizard.DestroyWindowTree();
  }
  WriteState("");
  {
    EkUninstallWindow window(nullptr, MainFolder());
    window.ShowWindowTree();
    DrainAll();
    CheckSizes(&window, "uninstall window", findings);
    window.DestroyWindowTree();
  }
  {
    EkUpdateInstallerWindow window(nullptr, MainFolder());
    window.ShowWindowTree();
    DrainAll();
    CheckSizes(&window, "update window", findings);
    window.DestroyWindowTree();
  }
  Report(findings);
}

}  // namespace
}  // namespace EkTest
