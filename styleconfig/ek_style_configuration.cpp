/*
 * Builds the modal windows that edit a style while the application is using it. A control's change
 * goes into the style's main colours or its library, then Reload has the style read its definition
 * again and refreshes its windows. The base constructor copies the configuration and the whole
 * library before it adds controls, and OnCancel rebuilds the style from these two copies. Picking
 * a style, loading a file and loading a preset all end in the same Reload, which also records the
 * window sizes the first time.
 */
#include "styleconfig/ek_style_configuration.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_filter.h"
#include "core/ek_formatter.h"
#include "presets/ek_preset_payload.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "styleconfig/ek_color_button.h"
#include "styles/ek_base_style.h"
#include "styles/ek_textured_style.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "widgets/files/ek_file_dialog.h"
#include "window/ek_windows.h"

#include <memory>

namespace {

constexpr const char* kColorLabels[4] = {"General control background", "Control title background",
                                         "Background of editors", "Highlight of selectors"};
constexpr const char* kOkHelp = "<name><img icon=ok> button</name> accepts the settings and closes the window.";
constexpr const char* kCancelHelp = "<name><img icon=cancel> button</name> cancels any changes.";

// path is written only after Ok, so a cancelled dialog leaves the caller's string as it was.
bool AskLibraryFile(EkControl* window, bool save, EkString& path) {
  EkFileFilterList filters;
  auto* filter = new EkFileFilter;
  filter->description = EkTranslate("Style definition files");
  filter->AddPattern("ekrf");
  filters.Add(filter);
  EkFileDialog dialog("BaseStyleLoadDialog", save,
                      EkTranslate(save ? "Save style definition" : "Load style definition"), &filters, EkString(),
                      0x76);
  if (dialog.ShowModal(window) != EkModalValue::Ok) return false;
  path = dialog.GetFullPath();
  return true;
}

void ShowFailure(EkControl* window, const char* text) {
  EkShowError(EkContentHandle::FromText(EkTranslate(text)), window);
}

bool ShowConfigurationWindow(EkBaseStyle* style, EkWindowClient* parentClient) {
  auto* parent = dynamic_cast<EkControl*>(parentClient);
  struct Destroyer {
    void operator()(EkBaseStyleConfiguration* window) const {
      window->DestroyWindowTree();
      delete window;
    }
  };
  std::unique_ptr<EkBaseStyleConfiguration, Destroyer> window;
  // The cast picks the window by the style's real class. Other styles get the plain window, with
  // derived false so that its constructor adds the controls itself.
  if (auto* textured = dynamic_cast<EkTexturedStyle*>(style)) {
    window.reset(new EkTexturedStyleConfiguration(parent, textured));
    window->ShowModal(parent);
  } else {
    window.reset(new EkBaseStyleConfiguration(parent, style, false));
    window->ShowModal(kEkKeepOwner);
  }
  return window->changed;
}

}  // namespace

// OnLoadDefinition and OnSaveDefinition both call through this pointer, so replacing it changes
// how both get their file.
EkBaseStyleConfiguration::FileAsker EkBaseStyleConfiguration::fileAsker = &AskLibraryFile;

void EkInstallStyleConfiguration() { EkSetStyleConfigurationHook(&ShowConfigurationWindow); }

EkBaseStyleConfiguration::EkBaseStyleConfiguration(EkControl* parentArg, EkBaseStyle* styleArg, bool derived)
    : EkControl(nullptr, "EkBaseStyleConfiguration"), style(styleArg) {
  CreateAsWindow(parentArg, EkTranslate("Style configuration"), 1, {0, 0}, {1, 1}, 0);
  // The controls show the style as it is: only the window's place and size
  // are kept between openings.
  SetFlag(EkControlFlag::saveSubControlState, false);
  style->SaveConfiguration(initial);
  // The library in force, for Cancel: the one a style choice or a loaded
  // file replaces need not be a file of the styles folder.
  style->SaveResources(initialLibrary);
  presets.typeName = "ekbasestyleconfiguration";
  presets.target = this;
  presets.owner = this;
  presets.OnPresetLoaded.Connect(static_cast<EkControl*>(this), &EkControl::ForwardChanged);
  // With derived set, the derived constructor makes its own layout and calls AddMainColorRows and
  // AddOkCancel itself.
  if (derived) return;

  auto* row = new EkLayoutBottom(this);
  row->layoutSpace = 3;
  AddMainColorRows(this);
  auto* load = new EkButton(this, "loaddef", EkContentHandle::FromText(EkTranslate("Load definition")));
  load->SetHelpText(EkTranslate("<name>Load definition button</name> loads style resource from a file."));
  load->OnButtonClick.Connect(this, &EkBaseStyleConfiguration::OnLoadClick);
  row->Add(load);
  auto* save = new EkButton(this, "savedef", EkContentHandle::FromText(EkTranslate("Save definition")));
  save->SetHelpText(EkTranslate("<name>Save definition button</name> saves current style resource into a file."));
  save->OnButtonClick.Connect(this, &EkBaseStyleConfiguration::OnSaveClick);
  row->Add(save);
  AddOkCancel(row);
}

EkBaseStyleConfiguration::~EkBaseStyleConfiguration() = default;

void EkBaseStyleConfiguration::AddMainColorRows(EkControl* owner) {
  presets.CreatePresetButtons(owner, true, false);
  new EkLayoutGrid(owner, 2, 0);
  for (int32_t i = 0; i < 4; ++i) {
    // Each button is bound to the address of the style's own mainColors entry, so the new colour
    // is already in the style when OnColorChanged calls ApplyMainColors.
    auto* button = new EkColorSelectButton(owner, EkFormat("maincoloreditor{0}", i),
                                           EkValueBinding<EkColor>(&style->mainColors[static_cast<size_t>(i)]));
    button->SetCaption(EkFormat(EkTranslate("Main color {0}"), i));
    button->SetHelpText(EkTranslate("<name>Color button</name> shows a color editor to configure particular color."));
    button->OnChanged.Connect(this, &EkBaseStyleConfiguration::OnColorChanged);
    owner->AddLabeledControl(EkContentHandle::FromText(EkTranslate(kColorLabels[i])), button);
    colorButtons[i] = button;
  }
}

void EkBaseStyleConfiguration::AddOkCancel(EkLayout* layout) {
  auto* ok = new EkButton(this, "ok", EkContentHandle::FromStdIcon(EkStdIcon::Ok, 0));
  // Ok needs no click handler here: the changes are already in the style, and the modal value is
  // the whole answer. Cancel has a handler instead, because the style must be restored before the
  // window closes.
  ok->modalValue = EkModalValue::Ok;
  ok->SetHelpText(EkTranslate(kOkHelp));
  layout->Add(ok);
  auto* cancel = new EkButton(this, "cancel", EkContentHandle::FromStdIcon(EkStdIcon::Cancel, 0));
  cancel->SetHelpText(EkTranslate(kCancelHelp));
  cancel->OnButtonClick.Connect(this, &EkBaseStyleConfiguration::OnCancelClick);
  layout->Add(cancel);
}

// Callers put their changes into the library first, since the definition is read from there. When
// LoadDefinition throws, changed is not set by this call, nothing is refreshed and the exception
// goes on to the caller; OnLoadDefinition relies on that to go back to the previous library.
void EkBaseStyleConfiguration::Reload() {
  if (!sizesKept) {
    // A changed size grows the windows to their new minima; Cancel puts
    // them back, this one's reopening size included.
    sizesKept = true;
    // This has to run before the first LoadDefinition, as sizes read later could already be the
    // grown ones. sizesKept stops later calls from adding to the list, so after three colour
    // changes Cancel still returns to the sizes from before the first.
    for (EkWindowClient* client : EkWindows::Instance()->GetWindows())
      if (auto* shown = dynamic_cast<EkControl*>(client); shown != nullptr && shown->GetFlag(EkControlFlag::visible))
        keptSizes.push_back({shown, shown->GetEffectiveSize()});
  }
  style->LoadDefinition(EkWindows::Instance());
  changed = true;
  EkRefreshWindows(style);
}

// The colours go into the index root as maincolor0 to maincolor3. SaveConfiguration and
// SaveResources read the library and not mainColors, so without this step neither would see a new
// colour.
void EkBaseStyleConfiguration::ApplyMainColors() {
  EkXmlItem& root = style->GetResources()->Index();
  for (int32_t i = 0; i < 4; ++i)
    root.SetAttribute(EkFormat("maincolor{0}", i), EkColor::ToHexText(style->mainColors[static_cast<size_t>(i)]));
  Reload();
  Invalidate();
}

void EkBaseStyleConfiguration::OnCancel() {
  // The window closes whatever becomes of the restoration.
  struct Close {
    // The destructor runs on the normal way out and when a step below throws, and in the normal
    // case only after RestoreWindowSizes has finished.
    EkBaseStyleConfiguration* window;
    ~Close() { window->CloseWithResult(EkModalValue::Cancel); }
  } close{this};
  // The library must come back before the configuration: LoadConfiguration writes into the index
  // of the current library, and LoadResources replaces that library as a whole. The stream is
  // rewound first because the constructor's write moved its position.
  initialLibrary.Seek(0, EkSeekBegin);
  style->LoadResources(initialLibrary);
  // The qualified call runs the base version whatever the style's class, so the colours and
  // factors land in the library just restored. The base version does not touch styleName, which is
  // why the textured style gets it back separately.
  style->EkBaseStyle::LoadConfiguration(initial);
  if (auto* textured = dynamic_cast<EkTexturedStyle*>(style)) textured->styleName = initial.GetAttribute("Style");
  Reload();
  RestoreWindowSizes();
}

void EkBaseStyleConfiguration::RestoreWindowSizes() {
  EkList<EkWindowClient*> windows = EkWindows::Instance()->GetWindows();
  for (const KeptSize& kept : keptSizes) {
    // Only windows that still exist, and never below their minima.
    bool alive = false;
    // kept.window is only compared here and not used until a match is found, since a window
    // destroyed in the meantime leaves a dangling pointer in the list.
    for (EkWindowClient* client : windows) alive = alive || client == kept.window;
    if (!alive) continue;
    EkControl* w = kept.window;
    const EkSize now = w->GetEffectiveSize();
    if (now.width == kept.size.width && now.height == kept.size.height) continue;
    // Right and bottom edges are inclusive: a window at posx 100 that was 300 wide gets the right
    // edge 100 + 300 - 1 = 399.
    w->SetWindowPosition({w->posx, w->posy, w->posx + kept.size.width - 1, w->posy + kept.size.height - 1});
  }
}

bool EkBaseStyleConfiguration::QueryClose() {
  // OnCancel closes the window itself through CloseWithResult, so the answer to the close request
  // is false.
  OnCancel();
  return false;
}

void EkBaseStyleConfiguration::OnLoadDefinition() {
  EkString path;
  if (!fileAsker(this, false, path)) return;
  try {
    // The library in force, to be put back when the new one's definition fails.
    EkMemoryStream previous;
    style->SaveResources(previous);
    EkStdFileStream file(path, EkFileRead);
    style->LoadResources(file);
    // A file that cannot be opened or parsed needs no undo, because EkBaseStyle::LoadResources
    // keeps the old library until the new one has loaded. A library that loads but fails in Reload
    // has already replaced the old one, so previous is put back here, and the rethrow lets the
    // outer handler show the message for both cases.
    try {
      Reload();
    } catch (const EkException&) {
      previous.Seek(0, EkSeekBegin);
      style->LoadResources(previous);
      throw;
    }
  } catch (const EkException&) {
    ShowFailure(this, "Error loading specified style definition.");
  }
}

void EkBaseStyleConfiguration::OnSaveDefinition() {
  EkString path;
  if (!fileAsker(this, true, path)) return;
  try {
    // The library is built in memory first, so an exception from SaveResources comes before the
    // chosen file is touched.
    EkMemoryStream library;
    style->SaveResources(library);
    EkWriteFileReplacing(path, library.Data(), library.Size());
  } catch (const EkException&) {
    ShowFailure(this, "Error saving specified style definition.");
  }
}

void EkBaseStyleConfiguration::OnColorChanged(EkOnNotifyParams&) { ApplyMainColors(); }
void EkBaseStyleConfiguration::OnCancelClick(EkOnClickParams&) { OnCancel(); }
void EkBaseStyleConfiguration::OnLoadClick(EkOnClickParams&) { OnLoadDefinition(); }
void EkBaseStyleConfiguration::OnSaveClick(EkOnClickParams&) { OnSaveDefinition(); }

bool EkBaseStyleConfiguration::SavePreset(EkXmlItem& preset) {
  EkColor colors[4];
  for (int32_t i = 0; i < 4; ++i) colors[i] = style->mainColors[static_cast<size_t>(i)];
  EkPresetPayload::WriteMainColors(preset, colors);
  return true;
}

bool EkBaseStyleConfiguration::LoadPreset(EkXmlItem& preset) {
  EkColor colors[4];
  // The array starts with the current colours, so an entry that ReadMainColors does not write
  // keeps its present value.
  for (int32_t i = 0; i < 4; ++i) colors[i] = style->mainColors[static_cast<size_t>(i)];
  EkPresetPayload::ReadMainColors(preset, colors);
  for (int32_t i = 0; i < 4; ++i) style->mainColors[static_cast<size_t>(i)] = colors[i];
  ApplyMainColors();
  return true;
}

bool EkBaseStyleConfiguration::MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control) {
  // The icon takes the style of the control it is made for, or this window's own style when
  // control is null.
  return EkPresetPayload::MakeMainColorsIcon(preset, content, control != nullptr ? control->GetStyle() : GetStyle());
}

// ---- The textured style's window.

EkTexturedStyleConfiguration::EkTexturedStyleConfiguration(EkControl* parentArg, EkTexturedStyle* texturedStyle)
    : EkBaseStyleConfiguration(parentArg, texturedStyle, true),
      resizeX(EkValueDoubleRef(texturedStyle->resizeX), 0.1, 0.8, 2.0),
      resizeY(EkValueDoubleRef(texturedStyle->resizeY), 0.1, 0.8, 2.0) {
  auto* row = new EkLayoutBottom(this);
  row->layoutSpace = 3;
  auto* column = new EkLayoutVertical(this);
  column->layoutSpace = 1;

  texturedStyle->GetStylesDirectory(stylesDirectory);
  const EkList<EkString> names = EkBaseStyle::ListStyles(stylesDirectory);

  EkContentHandle warningText = EkContentHandle::Create();
  warningText->SetSTML(EkTranslate(
      "When you select different style, size of most control will change. However some of the properties cannot be "
      "adjusted correctly, so the style will be fully updated after you restart the application."));
  auto* warning = new EkStatic(this, "warning", EkContentHandle::Create());
  warning->SetWrappingContent(warningText);
  // Wrapped at the width the column gets (about 60 characters at least), as
  // tall as it is there; the spare height goes to the list.
  warning->SetFlag(EkControlFlag::plastic, true);
  warning->minClientSize.width = 420;
  warning->layoutRatio.height = 0;
  column->Add(warning);

  styleList = new EkStringListBox(this, "styles");
  styleList->SetCaption(EkTranslate("Available styles"), 2);
  styleList->scrollBarOnlyWhenNeeded = true;
  // Stays -1 when styleName matches none of the listed names. The list then opens without a
  // selection, and Apply leaves the library in force.
  int32_t selected = -1;
  for (int32_t i = 0; i < names.Count(); ++i) {
    styleList->AddItemValue(new EkStringListBoxItem(names[i]));
    if (names[i].CompareNoCase(texturedStyle->styleName) == 0) selected = i;
  }
  if (selected >= 0) styleList->SetSelectedItem(selected, false);
  // Connected after the initial selection is set, so that opening the window does not run Apply.
  styleList->OnSelectionChange.Connect(this, &EkTexturedStyleConfiguration::OnApply);
  column->Add(styleList);

  auto* size = new EkPanel(this, "size", true);
  size->SetCaption(EkTranslate("Size"), 2);
  // The trackers edit resizeX and resizeY through pointers, and those values refer to the style's
  // own factors. Apply reads both and passes them on in the configuration.
  resizeXTracker = new EkTracker(size, "resizex", &resizeX, false);
  size->AddLabeledControl(EkContentHandle::FromText(EkTranslate("X")), resizeXTracker);
  resizeYTracker = new EkTracker(size, "resizey", &resizeY, false);
  size->AddLabeledControl(EkContentHandle::FromText(EkTranslate("Y")), resizeYTracker);
  size->layoutRatio.height = 0;
  resizeXTracker->OnChanged.Connect(this, &EkTexturedStyleConfiguration::OnApply);
  resizeYTracker->OnChanged.Connect(this, &EkTexturedStyleConfiguration::OnApply);
  column->Add(size);

  auto* colors = new EkPanel(this, "colors", true);
  colors->SetCaption(EkTranslate("Color settings"), 2);
  AddMainColorRows(colors);
  colors->layoutRatio.height = 0;
  column->Add(colors);

  AddOkCancel(row);
}

void EkTexturedStyleConfiguration::Apply() {
  EkXmlItem config(nullptr, "configuration");
  // Starting from the style's current configuration carries the four main colours over to a newly
  // picked style; the selection and the factors are then written on top.
  style->SaveConfiguration(config);
  EkStringListBoxItem* item = styleList != nullptr ? styleList->GetSelectedItem() : nullptr;
  if (item != nullptr) config.SetAttribute("Style", item->text);
  config.SetAttributeDouble("ResizeX", resizeX.Get());
  config.SetAttributeDouble("ResizeY", resizeY.Get());
  // With a selection the virtual call lets the style act on the Style attribute. Without one the
  // base version is called directly, which ignores that attribute and writes only colours and
  // factors into the library in force.
  if (item != nullptr)
    style->LoadConfiguration(config);
  else
    style->EkBaseStyle::LoadConfiguration(config);
  Reload();
}

void EkTexturedStyleConfiguration::OnApply(EkOnNotifyParams&) { Apply(); }
