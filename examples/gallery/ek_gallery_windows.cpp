// The gallery's windows on sample data made here, and the one act played in
// each. Acts are pointer and key input fed to the window host, as a user
// gives it.
#include "examples/gallery/ek_gallery_windows.h"

#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "controls/ek_stml.h"
#include "core/ek_exception.h"
#include "controls/ek_window.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_file_filter.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_step_sequencer.h"
#include "os/ek_os_window.h"
#include "presets/ek_preset_window.h"
#include "os/ek_os_window_script.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_color_field.h"
#include "styles/ek_base_style.h"
#include "widgets/dialogs/ek_help_window.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_button.h"
#include "widgets/ek_scroller.h"
#include "widgets/files/ek_directory_dialog.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_dialog.h"
#include "widgets/files/ek_file_list_box.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/menus/ek_menu.h"
#include "widgets/menus/ek_menu_bar.h"
#include "widgets/trees/ek_tree_control.h"
#include "widgets/trees/ek_tree_control_item.h"
#include "raster/ek_window_system.h"
#include "window/ek_windows.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace script = ekos::script;

namespace {

// ---- Input.

ekos::Handle NativeOf(EkControl* window) {
  // A missing EkWindows instance yields a null handle instead of a crash, and ScreenPoint passes
  // whatever comes back straight on to ClientToScreen.
  EkWindows* windows = EkWindows::Instance();
  return windows != nullptr ? windows->GetWindowSystem()->GetNativeHandle(window) : nullptr;
}

// The screen point of a point in control's client area.
ekos::POINT ScreenPoint(EkControl* control, int32_t x, int32_t y) {
  // The conversion takes two steps: the control's absolute position plus the offset gives a point
  // in its window's client area, and ClientToScreen then turns that point into screen coordinates
  // in place. The handle belongs to control->window, because the position is counted from that
  // window.
  const EkPoint at = control->GetAbsolutePosition();
  ekos::POINT p{at.x + x, at.y + y};
  ekos::ClientToScreen(NativeOf(control->window), &p);
  return p;
}

// The halves are integer divisions, so a control 75 wide is hit at 37.
ekos::POINT CentreOf(EkControl* control) {
  const EkSize size = control->GetEffectiveSize();
  return ScreenPoint(control, size.width / 2, size.height / 2);
}

// Click takes only a button and no position, so the move has to come first; without it the click
// would land wherever the pointer was left.
void ClickAt(ekos::POINT p) {
  script::Move(p.x, p.y);
  script::Click(script::Left);
}

// Press and release are joined by four moves, so the control under the pointer sees a drag and not
// a jump. Multiplying before dividing makes the last move land exactly on the end point: a
// distance of 10 gives offsets 2, 5, 7 and 10.
void Drag(ekos::POINT from, ekos::POINT to) {
  script::Move(from.x, from.y);
  script::Press(script::Left);
  for (int32_t i = 1; i <= 4; ++i) script::Move(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
  script::Release(script::Left);
}

// The text carries no target, so a caller first clicks the field that is to receive it, as
// TypeFileName does.
void TypeText(const std::u16string& text) { script::Text(text); }

// The first control below root (root included) of type T.
template <class T>
T* Find(EkControl* root) {
  // The search goes depth first and tests a control before its children, in child order. The
  // dynamic_cast also accepts classes derived from T, so the result may be a more special control
  // than the one asked for. Callers must expect null when nothing matches.
  if (root == nullptr) return nullptr;
  if (auto* found = dynamic_cast<T*>(root)) return found;
  for (EkControl* child : root->children)
    if (T* found = Find<T>(child)) return found;
  return nullptr;
}

// The same depth-first walk as Find, but by id. If two controls share an id, the one met first
// wins.
EkControl* FindId(EkControl* root, const char* id) {
  if (root == nullptr) return nullptr;
  if (root->GetID() == id) return root;
  for (EkControl* child : root->children)
    if (EkControl* found = FindId(child, id)) return found;
  return nullptr;
}

// ---- Sample data.

EkEnvelope& SampleEnvelope() {
  // The lambda runs on the first call only. Each later call returns the same object, so the
  // windows given its address and callers of EkGallerySampleEnvelope all work on one set of
  // points, which lives until the program ends.
  static EkEnvelope envelope = [] {
    EkEnvelope e;
    // Each pair is x, then y, with x rising from 0 to 1. DragEnvelopePoint takes the point at
    // index 2, here {0.4, 0.6}, so the list must keep at least three.
    const double points[][2] = {{0.0, 0.0}, {0.15, 1.0}, {0.4, 0.6}, {0.8, 0.55}, {1.0, 0.0}};
    for (const auto& xy : points) {
      auto* p = new EkEnvelopePoint;
      p->x = xy[0];
      p->y = xy[1];
      // The list receives the raw pointer, and nothing here deletes the point afterwards.
      e.Points.Add(p);
    }
    return e;
  }();
  return envelope;
}

EkSignalGenerator& SampleGenerator() {
  static EkSignalGenerator generator;
  // The generator is its own target, which works because the static object never moves. The line
  // runs on each call, so a Target changed meanwhile is set back whenever the sample is asked for
  // again.
  generator.Target = &generator;
  return generator;
}

// A window built from a control tree in XML, laid out from its content.
std::unique_ptr<EkWindow> XmlWindow(EkControl* owner, const char* id, const char* caption, const std::string& xml) {
  // The stream and the parsed tree are locals that end with this call; only the window, with the
  // controls loaded into it, passes to the caller.
  auto window = std::make_unique<EkWindow>(owner, id, caption, 1);
  EkMemoryStream text;
  text.Write(xml.data(), static_cast<int32_t>(xml.size()));
  // Writing leaves the position at the end of the text, so without this step Parse would start
  // reading where nothing is left.
  text.Seek(0, EkSeekBegin);
  EkXmlItem root;
  root.Parse(text);
  // The loader is given the parsed item to take children from, which is why the XML texts wrap
  // their controls in one outer root element.
  EkControl::EkXmlLoader::LoadChildren(window.get(), root, true);
  return window;
}

// The dialogs see the sample folder under this path, while EkGalleryMakeSampleFiles makes it as
// "gallery" below EK_SYSROOT. Renaming one means renaming the other.
EkString SampleRoot() { return "C:/gallery"; }

// ---- The windows.

void OpenEnvelope(EkControl* launcher) {
  // A window on the stack is enough here, since ShowModal holds this function until the window is
  // closed.
  EkEnvelopeEditor window("envelope", "Envelope editor", &SampleEnvelope());
  window.ShowModal(launcher);
}

// As with the other acts, a window of an unexpected type is left alone: the cast gives null and no
// input is sent.
void DragEnvelopePoint(EkControl* window) {
  auto* editor = dynamic_cast<EkEnvelopeEditor*>(window);
  if (editor == nullptr) return;
  EkEnvelopePoint* p = editor->graph.Envelope->Points[2];
  EkGraphEditor* e = editor->graphEditor;
  // RoundX and RoundY turn the point's own coordinates into pixels of the graph, and the drag
  // distance is added after that, in pixels. Because y grows downwards, minus 30 moves the point
  // up while plus 40 moves it right.
  Drag(ScreenPoint(e, editor->graph.RoundX(p->x), editor->graph.RoundY(p->y)),
       ScreenPoint(e, editor->graph.RoundX(p->x) + 40, editor->graph.RoundY(p->y) - 30));
}

void OpenSequencer(EkControl* launcher) {
  // The editor is given the addresses of both statics. The count is set once for the whole run,
  // whereas the values are filled again below at each opening, which discards what an earlier
  // window drew.
  static int32_t count = 16;
  static float values[EkStepSequencerEditor::kSteps] = {};
  // Every fourth step starts from 0.9 and the others from 0.2, less 0, 0.3 or 0.6 in turn. Steps 0
  // to 4 become 0.9, -0.1, -0.4, 0.2 and 0.6, so the pattern has values on both sides of zero.
  for (int32_t i = 0; i < EkStepSequencerEditor::kSteps; ++i) values[i] = (i % 4 == 0 ? 0.9f : 0.2f) - (i % 3) * 0.3f;
  EkStepSequencerEditor window("StepSequencerEditor", "Step sequencer", &count, values);
  window.ShowModal(launcher);
}

void DrawSequencerSteps(EkControl* window) {
  auto* editor = dynamic_cast<EkStepSequencerEditor*>(window);
  if (editor == nullptr) return;
  EkGraphEditor* e = editor->graphEditor;
  const EkRect& r = e->plotRect;
  const int32_t w = r.right - r.left;
  // The stroke runs from the upper left down to the right, starting just inside the second
  // sixteenth of the plot. For a plot 320 wide it goes from 22 to 120 pixels off the left edge.
  Drag(ScreenPoint(e, r.left + w / 16 + 2, r.top + 10), ScreenPoint(e, r.left + w * 6 / 16, r.bottom - 10));
}

void OpenSignal(EkControl* launcher) {
  EkWindow window(launcher, "signal", "Signal generator", 1);
  auto* editor = new EkSignalGeneratorEditor(&window, "signaleditor", SampleGenerator(), false);
  window.SetClientControl(editor);
  window.minClientSize.width = 560;
  window.ShowModal(launcher);
}

void OpenAdvanced(EkControl* window) {
  // The click brings up a further window, so the table in EkGalleryEntries marks this stage with
  // true and the walk waits for that window.
  if (auto* editor = Find<EkSignalGeneratorEditor>(window)) ClickAt(CentreOf(editor->advancedButton));
}

// The envelope kind's presets of the sample envelope; the presets file is
// made in the user's application-data folder (below EK_SYSROOT). The manager
// owns its window and goes when the gallery closes it.
struct SamplePresets {
  // The graph must stay declared before the manager: members are destroyed in reverse order, so
  // the manager, which Setup gave the graph's address, goes first.
  EkEnvelopeGraph graph;
  EkEnvelopeGraphPresetManager manager;
};

std::unique_ptr<SamplePresets>& Presets() {
  // Null until OpenPresets fills it, and null again once the entry's close function resets it.
  static std::unique_ptr<SamplePresets> presets;
  return presets;
}

void OpenPresets(EkControl* launcher) {
  auto& presets = Presets();
  // The new sample is built first and the assignment then destroys one left from an earlier
  // opening. It is kept on the heap and not as a local, so the graph and the manager are still
  // there after this function returns.
  presets = std::make_unique<SamplePresets>();
  presets->graph.SetPoints(&SampleEnvelope(), false);
  // The graph has its points by now, and Setup has to come before OpenPresetWindow, which works
  // with what the manager was given here.
  presets->manager.Setup(&presets->graph, launcher);
  presets->manager.OpenPresetWindow(launcher);
}

// The question for a new folder's name.
void AddFolder(EkControl* window) {
  if (auto* presets = dynamic_cast<EkPresetWindowBase*>(window); presets != nullptr && presets->folderAdd != nullptr)
    ClickAt(CentreOf(presets->folderAdd));
}

void OpenColours(EkControl* launcher) {
  EkWindow window(launcher, "colours", "Colours", 1);
  (new EkLayoutTop(&window))->Add(new EkColorEditor(&window, "editor"));
  auto* row = new EkLayoutBottom(&window);
  const EkColor colours[] = {{200, 40, 40, 255}, {40, 120, 220, 255}};
  int32_t index = 0;
  for (const EkColor& colour : colours) {
    // The running index makes the ids distinct: "colour0" and "colour1".
    auto* button = new EkColorButton(&window, EkString("colour") + EkString::FromInt32(index++));
    button->ownColor = colour;
    row->Add(button);
  }
  auto* select = new EkColorSelectButton(&window, "select");
  select->ownColor = {60, 180, 90, 255};
  row->Add(select);
  window.ShowModal(launcher);
}

// Opens the "Select a color" window of the first colour row.
void OpenColourSelect(EkControl* window) {
  if (auto* button = Find<EkColorSelectButton>(window)) ClickAt(CentreOf(button));
}

void PickColour(EkControl* window) {
  if (auto* field = Find<EkColorEditorField>(window)) {
    const EkSize size = field->GetEffectiveSize();
    // The point lies a third across and a quarter down, so a field of 300 by 200 is clicked at
    // 100, 50.
    ClickAt(ScreenPoint(field, size.width / 3, size.height / 4));
  }
}

void OpenStyle(EkControl* launcher) {
  auto* style = dynamic_cast<EkBaseStyle*>(EkWindows::Instance()->GetDefaultStyle());
  // A default style that is not an EkBaseStyle has no configuration window to show, so the button
  // then does nothing.
  if (style != nullptr) style->ShowConfiguration(launcher);
}

// The file dialogs take the address of this list, so it is a static that outlives them. The text
// filter has the pattern "txt", without dot or asterisk; the second filter is left with no pattern
// at all.
const EkFileFilterList& SampleFilters() {
  static EkFileFilterList filters = [] {
    EkFileFilterList list;
    auto* text = new EkFileFilter;
    text->description = "Text files";
    text->AddPattern("txt");
    list.Add(text);
    auto* all = new EkFileFilter;
    all->description = "All files";
    list.Add(all);
    return list;
  }();
  return filters;
}

// One opener serves two entries of the table, whose lambdas fix the flag; the flag selects the
// dialog's id, its mode and its title together.
void OpenFile(EkControl* launcher, bool save) {
  EkFileDialog dialog(save ? "FileSave" : "FileOpen", save, save ? "Save a file" : "Open a file", &SampleFilters(),
                      SampleRoot(), 0x76);
  dialog.ShowModal(launcher);
}

// Rows of the folder trees, as the built-in skin lays them out.
constexpr int32_t kTreeRow = 18;

// Changes folder: a click on the tree's fourth row ("Songs").
void ClickFourthFolder(EkControl* window) {
  // With rows of 18 pixels, the fourth begins at 54 and its middle is at 63. This holds only while
  // the tree is not scrolled and the skin keeps this row height.
  if (auto* tree = Find<EkDirectoryTreeControl>(window)) ClickAt(ScreenPoint(tree, 60, kTreeRow * 3 + kTreeRow / 2));
}

void TypeFileName(EkControl* window) {
  auto* dialog = dynamic_cast<EkFileDialog*>(window);
  if (dialog == nullptr || dialog->fileNameEdit == nullptr) return;
  ClickAt(CentreOf(reinterpret_cast<EkControl*>(dialog->fileNameEdit)));
  // The click just before puts the cursor in the name field, so the typed text arrives there.
  TypeText(u"notes.txt");
}

void OpenDirectory(EkControl* launcher) {
  EkDirectoryDialog dialog("Directory", "Choose a folder", SampleRoot(), true);
  // The selection has to be made before ShowModal, which returns only after the dialog is closed.
  dialog.tree->SelectRelativePath(SampleRoot() + "/Presets", false);
  dialog.ShowModal(launcher);
}

// The temporary owner lives to the end of the whole expression, so the window exists throughout
// its modal loop and is destroyed right after it.
void OpenMenus(EkControl* launcher) { EkGalleryMakeMenusWindow(launcher)->ShowModal(launcher); }

// A click on the bar's first entry, "File", opens its menu.
void OpenFirstMenu(EkControl* window) {
  ekos::SetForegroundWindow(NativeOf(window));
  auto* bar = Find<EkMenuBar>(window);
  if (bar == nullptr) return;
  // The rectangle is relative to the bar, so its middle goes through ScreenPoint before the click.
  const EkRect r = bar->GetEntryRect(0);
  ClickAt(ScreenPoint(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// Points at the pop-up menu's third row, the sub-menu "Recent".
void OpenSubMenu(EkControl* window) {
  // The window received here is the pop-up that the OpenFirstMenu stage opened, not the Menus
  // window itself.
  auto* menu = Find<EkMenu>(window);
  if (menu == nullptr) return;
  const EkRect r = menu->GetItemRect(2);
  const ekos::POINT p = ScreenPoint(menu, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Two moves guarantee that the position changes inside the row even if the pointer already rests
  // on the target. The Right key then opens the sub-menu of the row pointed at.
  script::Move(p.x - 5, p.y);
  script::Move(p.x, p.y);
  script::KeyPress(ekos::VK_RIGHT);
}

// Only the pointer moves and no button is pressed, so the dialog stays open with its first button
// under the pointer.
void Hover(EkControl* window) {
  if (auto* button = Find<EkButton>(window)) {
    const ekos::POINT p = CentreOf(button);
    script::Move(p.x, p.y);
  }
}

// The progress sample works on the GUI thread as the installer's own work
// does: the bar of line 1 runs round until Cancel is confirmed, whose
// exception unwinds the work and takes the window with it.
struct ProgressSample {
  // True while OpenProgress is at work; a further call made in that time returns at once and opens
  // no second window.
  bool running = false;
  bool stop = false;  // set by the walk's close
};

ProgressSample& Progress() {
  static ProgressSample sample;
  return sample;
}

void OpenProgress(EkControl* launcher) {
  ProgressSample& sample = Progress();
  if (sample.running) return;
  sample.running = true;
  sample.stop = false;
  auto window = std::make_unique<EkProgressWindow>(EkContentHandle::FromText("Copying the sample files..."), launcher,
                                                   0, 100, 40, true, 2);
  window->SetLineText(EkContentHandle::FromText("Presets/Basic/init.xml"), EkProgressLine(1));
  window->SetPosition(70, EkProgressLine(1));
  // The window is shown without a modal loop, because this function must keep control to do the
  // sample's work itself.
  window->ShowWindowTree();
  window->UpdateStatistics();
  try {
    // The step starts at 70, climbs to 100 and wraps to 0, since 101 % 101 is 0. The loop ends
    // when the entry's close function sets stop or when the window is no longer visible. At 20
    // milliseconds a step, one round takes at least two seconds.
    for (int32_t step = 70; !sample.stop && ekos::IsWindowVisible(NativeOf(window.get())); step = (step + 1) % 101) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      window->SetPosition(step, EkProgressLine(1));
    }
  } catch (const EkException&) {
    // A confirmed Cancel is the expected way out and ends here. Any other EkException is passed on
    // to OnOpen, and running is cleared first because the line after the handler is then not
    // reached.
    if (!window->IsCancelled()) {
      sample.running = false;
      throw;
    }
  }
  sample.running = false;
}

// Cancel, then Yes on the question it asks.
void CancelProgress(EkControl* window) {
  if (auto* progress = dynamic_cast<EkProgressWindow*>(window)) ClickAt(CentreOf(progress->cancelButton));
}

// This stage runs on the question that CancelProgress brought up, and "Button0" is the id of its
// Yes button. If no control has that id, nothing is clicked and the progress loop runs on.
void AnswerYes(EkControl* window) {
  if (EkControl* yes = FindId(window, "Button0")) ClickAt(CentreOf(yes));
}

void OpenViewer(EkControl* launcher) {
  auto* text = new EkSTML;
  text->Parse(EkString::FromUtf8(EkGalleryViewerText()));
  EkViewerWindow window(launcher, "viewer", EkContentHandle::FromSTML(text), "Viewer", 1);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  window.minClientSize = {400, 160};
  window.ShowModal(launcher);
}

// A turn of the wheel over the viewer scrolls its text.
void ScrollViewer(EkControl* window) {
  if (auto* viewer = dynamic_cast<EkViewerWindow*>(window)) {
    const ekos::POINT p = CentreOf(viewer->viewer);
    script::Move(p.x, p.y);
    // The wheel acts at the pointer, hence the move before it. One notch is 120 on Windows and a
    // negative value turns towards the user, so this scrolls two notches down.
    script::Wheel(-240);
  }
}

// F1 with the pointer over the viewer's text opens its help page.
void ViewerHelp(EkControl* window) {
  if (auto* viewer = dynamic_cast<EkViewerWindow*>(window)) {
    const ekos::POINT p = CentreOf(viewer->viewer);
    script::Move(p.x, p.y);
    script::KeyPress(ekos::VK_F1);
  }
}

void OpenLists(EkControl* launcher) {
  auto window =
      XmlWindow(launcher, "lists", "List box and tree",
                "<root><left><listbox id=\"list\" itemchecks=\"1\" minvisiblerows=\"6\">"
                "<item text=\"Init\" check=\"1\"/><item text=\"Bright pad\"/><item text=\"Warm pad\"/>"
                "<item text=\"Bass\" check=\"1\"/><item text=\"Lead\"/><item text=\"Pluck\"/></listbox></left>"
                "<left><treecontrol id=\"tree\"><item text=\"Presets\"><item text=\"Basic\"><item text=\"init\"/>"
                "<item text=\"bright\"/></item><item text=\"Pads\"><item text=\"warm\"/></item></item>"
                "</treecontrol></left></root>");
  window->minClientSize = {420, 220};
  // Bars only for rows that do not fit.
  if (auto* list = Find<EkListBox>(window.get())) list->scrollBarOnlyWhenNeeded = true;
  // The lookup is checked for null, so the XML above can lose its tree without breaking this line.
  if (auto* tree = Find<EkTreeControl>(window.get())) tree->scrollBarOnlyWhenNeeded = true;
  window->ShowModal(launcher);
}

void SelectListRow(EkControl* window) {
  auto* list = Find<EkListBox>(window);
  // Index 2 needs at least three rows. In the sample list it is "Warm pad", which starts
  // unchecked.
  if (list == nullptr || list->GetItemCount() < 3) return;
  const EkRect r = list->GetItemRect(2);
  ClickAt(ScreenPoint(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// The launcher ties buttons to entries by name alone: the constructor gives each button its
// entry's name as id, and OnOpen looks that id up again. Names in the table must therefore be
// unique, or the first of two equal ones would open for both buttons.
class EkGalleryLauncher : public EkWindow {
 public:
  EkGalleryLauncher() : EkWindow(nullptr, "gallery", "Gallery", 1) {
    SetFlag(EkControlFlag::autoSaveState, false);
    SetFlag(EkControlFlag::closeOnEscape, false);
    new EkLayoutOccupyBorder(this, 8, 8, 8, 8);
    auto* grid = new EkLayoutGrid(this, 2, 0);
    for (const EkGalleryEntry& entry : EkGalleryEntries()) {
      auto* button = new EkButton(this, EkString::FromUtf8(entry.name),
                                  EkContentHandle::FromText(EkString::FromUtf8(entry.label)));
      button->OnButtonClick.Connect(this, &EkGalleryLauncher::OnOpen);
      button->minClientSize.width = 160;
      grid->Add(button);
    }
  }

  void OnOpen(EkOnClickParams& params) {
    const std::string name = params.sender->GetID().Utf8();
    for (const EkGalleryEntry& entry : EkGalleryEntries())
      if (entry.name == name) {
        // The opener runs inside EkCatchAll, under this method's name, so this is where an
        // exception rethrown by OpenProgress arrives. A modal opener keeps the button's click
        // handler busy until its window closes.
        EkCatchAll("EkGalleryLauncher::OnOpen", [&] { entry.open(this); });
        return;
      }
  }
};

}  // namespace

// Handing out the base type keeps the launcher class private to this source file.
std::unique_ptr<EkControl> EkGalleryMakeLauncher() { return std::make_unique<EkGalleryLauncher>(); }

std::unique_ptr<EkControl> EkGalleryMakeMenusWindow(EkControl* launcher) {
  auto window = XmlWindow(launcher, "menus", "Menus", EkGalleryMenusXml());
  window->minClientSize = {360, 160};
  window->SetFlag(EkControlFlag::closeOnEscape, false);
  return window;
}

EkEnvelope& EkGallerySampleEnvelope() { return SampleEnvelope(); }

const EkFileFilterList& EkGallerySampleFilters() { return SampleFilters(); }

const char* EkGalleryMenusXml() {
  // The order matters to the acts: OpenFirstMenu clicks entry 0, "File", and OpenSubMenu takes row
  // 2 below it, "Recent". Only entries without a sub-menu carry an id, numbered 1 to 8.
  return "<root><top><menubar id=\"bar\">"
         "<item text=\"File\"><item text=\"New\" id=\"1\"/><item text=\"Open...\" id=\"2\"/>"
         "<item text=\"Recent\"><item text=\"song.txt\" id=\"3\"/><item text=\"drums.txt\" id=\"4\"/></item>"
         "<item text=\"Quit\" id=\"5\"/></item>"
         "<item text=\"Edit\"><item text=\"Copy\" id=\"6\"/><item text=\"Paste\" id=\"7\"/></item>"
         "<item text=\"Help\"><item text=\"About\" id=\"8\"/></item></menubar></top>"
         "<top><multilinestatic text=\"A window with a menu bar: its entries open pop-up menus, and an entry with "
         "an arrow opens a sub-menu.\"/></top></root>";
}

const char* EkGalleryViewerText() {
  // The text must stay taller than the viewer's area, or the wheel turn in ScrollViewer would have
  // nothing to scroll.
  return "<left><b>The viewer window</b></left><p>It shows rich text in a scrolling viewer.</p>"
         "<p><i>Sample text:</i> one, two, three.</p><p>Four.</p><p>Five.</p><p>Six.</p><p>Seven.</p><p>Eight.</p>"
         "<p>Nine.</p><p>Ten.</p><p>Eleven.</p><p>Twelve.</p>";
}

void EkGalleryMakeSampleFiles() {
  const char* sysroot = std::getenv("EK_SYSROOT");
  // Unset and empty are treated alike. An empty value would otherwise give the relative path
  // "gallery" and put the samples into the current directory.
  if (sysroot == nullptr || *sysroot == 0) return;
  const std::filesystem::path root = std::filesystem::path(sysroot) / "gallery";
  // Missing parents are made as well and existing folders are no error, so the samples can be made
  // again. Another folder listed before "Songs" would shift the row ClickFourthFolder relies on.
  for (const char* dir : {"Presets/Basic", "Presets/Pads", "Songs", "Samples/Drums"})
    std::filesystem::create_directories(root / dir);
  for (const char* file : {"readme.txt", "Presets/Basic/init.xml", "Presets/Basic/bright.xml", "Presets/Pads/warm.xml",
                           "Songs/first song.txt", "Songs/second song.txt", "Samples/Drums/kick.raw"}) {
    // Opening truncates an existing file, so each run restores the sample text.
    std::ofstream out(root / file);
    out << "Sample file " << file << "\n";
  }
}

const std::vector<EkGalleryEntry>& EkGalleryEntries() {
  using Stage = EkGalleryEntry::Stage;
  // The table is built once, and its order is the order of the launcher's buttons. The last member
  // is the close function; where it is written as {}, the std::function is empty and must be
  // tested before a call, since calling an empty one throws.
  static const std::vector<EkGalleryEntry> entries{
      {"envelope", "Envelope editor", OpenEnvelope, {Stage{DragEnvelopePoint}}, {}},
      {"sequencer", "Step sequencer", OpenSequencer, {Stage{DrawSequencerSteps}}, {}},
      {"signal", "Signal generator", OpenSignal, {Stage{OpenAdvanced, true}}, {}},
      {"presets", "Presets", OpenPresets, {Stage{AddFolder, true}}, [] { Presets().reset(); }},
      {"colours", "Colours", OpenColours, {Stage{PickColour}}, {}},
      {"style", "Style configuration", OpenStyle, {Stage{OpenColourSelect, true}}, {}},
      {"fileopen", "Open file", [](EkControl* l) { OpenFile(l, false); }, {Stage{ClickFourthFolder}}, {}},
      {"filesave", "Save file", [](EkControl* l) { OpenFile(l, true); }, {Stage{TypeFileName}}, {}},
      {"directory", "Directory", OpenDirectory, {Stage{ClickFourthFolder}}, {}},
      {"menus", "Menus", OpenMenus, {Stage{OpenFirstMenu, true}, Stage{OpenSubMenu, true}}, {}},
      {"message",
       "Message",
       [](EkControl* l) { EkShowInformation(EkContentHandle::FromText("The sample files are in place."), l); },
       {Stage{Hover}},
       {}},
      {"question",
       "Question",
       [](EkControl* l) { EkAskQuestion(EkContentHandle::FromText("Replace the sample files?"), l); },
       {Stage{Hover}},
       {}},
      {"error",
       "Error",
       [](EkControl* l) { EkShowError(EkContentHandle::FromText("The sample file cannot be read."), l); },
       {Stage{Hover}},
       {}},
      {"progress",
       "Progress",
       OpenProgress,
       {Stage{CancelProgress, true}, Stage{AnswerYes}},
       [] { Progress().stop = true; }},
      {"viewer", "Viewer", OpenViewer, {Stage{ScrollViewer}, Stage{ViewerHelp, true}}, {}},
      {"lists", "List box and tree", OpenLists, {Stage{SelectListRow}}, {}},
  };
  return entries;
}
