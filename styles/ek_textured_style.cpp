/*
 * Finds a skin library on disk, loads its definition and answers the geometry questions that
 * depend on it. LoadConfiguration opens the library; LoadDefinition then reads the base part and
 * the sections into staging objects and commits both only after everything has been read. The
 * geometry methods work from the committed textures and the frame table, so they give meaningful
 * sizes only after a definition was loaded.
 */
#include "styles/ek_textured_style.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_xml_item.h"
#include "window/ek_renderer_bitmap.h"

#include <algorithm>
#include <memory>

namespace {

const EkString kLibraryExtension("ekrf");

// A configured name that would leave the styles directory counts as absent.
bool IsPlainName(const EkString& name) {
  if (name.IsEmpty() || name.IndexOf(u'/') >= 0 || name.IndexOf(u'\\') >= 0 || name.IndexOf(u':') >= 0) return false;
  // Refuses two dots in a row anywhere, so "a..b" fails while "a.b" passes.
  for (int32_t i = 0; i + 1 < name.Length(); ++i)
    if (name.CharAt(i) == u'.' && name.CharAt(i + 1) == u'.') return false;
  return true;
}

}  // namespace

EkStyleInfo& EkTexturedStyle::GetInfo(EkStyleInfo& info) {
  info = EkStyleInfo{};
  info.className = "EkTexturedStyle";
  info.description = "Universal textured style using XML definition";
  info.version = 1;
  return info;
}

EkString& EkTexturedStyle::GetStylesDirectory(EkString& directory) {
  // A directory that was set explicitly wins without a test for its existence. Otherwise the
  // user's folder is taken if it exists, and else the shared one, again untested.
  if (!stylesDirectory.IsEmpty()) return directory = stylesDirectory;
  directory = EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData), "EkTexturedStyles");
  if (!EkFileSystem::DirectoryExists(directory))
    directory = EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data), "EkTexturedStyles");
  return directory;
}

// Tries the configured name, then the default, then the first style found in the directory, and
// throws only when there is none at all.
void EkTexturedStyle::LoadConfiguration(EkXmlItem& config) {
  EkString name = config.GetAttribute("Style");
  if (!IsPlainName(name)) name = defaultStyleName;
  EkString directory;
  GetStylesDirectory(directory);
  auto pathOf = [&directory](const EkString& style) {
    return EkString::CombinePath(directory, style + "." + kLibraryExtension);
  };
  EkString path = pathOf(name);
  if (!EkFileSystem::Exists(path)) {
    name = defaultStyleName;
    path = pathOf(name);
  }
  if (!EkFileSystem::Exists(path)) {
    const EkList<EkString> styles = ListStyles(directory);
    if (styles.IsEmpty()) throw EkException(EkTranslate("No styles are available. Please reinstall the software."));
    name = styles[0];
    path = pathOf(name);
  }
  {
    EkStdFileStream file(path, EkFileRead);
    LoadResources(file);
  }
  // The name changes only with the library it names.
  styleName = name;
  EkBaseStyle::LoadConfiguration(config);
}

void EkTexturedStyle::SaveConfiguration(EkXmlItem& config) {
  EkBaseStyle::SaveConfiguration(config);
  // Stores the name of the library really loaded, so after a fallback the configured name that was
  // not found is replaced on saving.
  config.SetAttribute("Style", styleName);
}

void EkTexturedStyle::LoadDefinition(EkWindows* windowsManager) {
  EkStyle::LoadDefinition(windowsManager);
  if (resources == nullptr) LoadStyleLibrary();
  EkXmlItem& root = GetResources()->Index();
  auto definition = std::make_unique<EkStyleDefinition>();
  ReadBaseDefinition(root, *definition);
  // Created once and kept for later loads. It must exist before ReadSections, where darkened
  // caption images are passed to it.
  if (renderer == nullptr) {
    renderer = new EkRenderer_EkBitmap(false, true);
    renderer->SetOwner(windowsManager);
  }
  // Starts from the current textures because sections may leave parts unset, such as a rotator's
  // images or a disabled value button, and these keep their former values.
  auto textures = std::make_unique<EkTexturedStyleTextures>(static_cast<const EkTexturedStyleTextures&>(*this));
  EkSkinLoad load{*this, *definition, *textures};
  ReadSections(root, load);
  CommitBaseDefinition(*definition);
  CommitTextures(*textures);
}

// Moves member by member, so a texture added to EkTexturedStyleTextures needs a line here too, or
// it would be read and then lost with the staging object.
void EkTexturedStyle::CommitTextures(EkTexturedStyleTextures& staged) {
  window = std::move(staged.window);
  panel = std::move(staged.panel);
  control = std::move(staged.control);
  menu = std::move(staged.menu);
  edit = std::move(staged.edit);
  button = std::move(staged.button);
  captionbutton = std::move(staged.captionbutton);
  checkbox = std::move(staged.checkbox);
  radiobutton = std::move(staged.radiobutton);
  tracker = std::move(staged.tracker);
  progressbar = std::move(staged.progressbar);
  rotator = std::move(staged.rotator);
  hscrollbar = std::move(staged.hscrollbar);
  vscrollbar = std::move(staged.vscrollbar);
  tabset = std::move(staged.tabset);
  menubar = std::move(staged.menubar);
  // After the swap the former bitmaps belong to the staging copy and go with it at the end of
  // LoadDefinition.
  controlCheckBox.on.Swap(staged.controlCheckBox.on);
  controlCheckBox.off.Swap(staged.controlCheckBox.off);
  controlCheckBox.grayed.Swap(staged.controlCheckBox.grayed);
  controlCheckBox.alpha = staged.controlCheckBox.alpha;
  listSelector = std::move(staged.listSelector);
  menuSelector = std::move(staged.menuSelector);
  tree = staged.tree;
  splitter = std::move(staged.splitter);
  frames = staged.frames;
}

// ---- geometry

EkCaptionTexture* EkTexturedStyle::CaptionTexture(int32_t controlType, int32_t captionType, bool forHeight) {
  // Type 0 ends here as well; GetCaptionSize passes it for a client that is not an EkControl.
  if (captionType < 1 || captionType > 3) return nullptr;
  EkFramedTexture* section = nullptr;
  switch (controlType) {
    case EkControlType::Window: section = &window; break;
    case EkControlType::Panel: section = &panel; break;
    case EkControlType::Control:
    case EkControlType::ListBox:
    case EkControlType::TreeControl: section = &control; break;
    case EkControlType::Edit: section = &edit; break;
    // A switcher borrows the edit caption, but not for heights: GetCaptionHeight and
    // GetCaptionGrowth both give 0 for it.
    case EkControlType::Switcher: section = forHeight ? nullptr : &edit; break;
    case EkControlType::Menu: section = &menu; break;
    default: break;
  }
  return section != nullptr ? &section->Caption(captionType) : nullptr;
}

int32_t EkTexturedStyle::GetCaptionHeight(int32_t controlType, int32_t captionType, bool windowFrame) {
  const EkCaptionTexture* caption = CaptionTexture(controlType, captionType, true);
  if (caption == nullptr) return 0;
  // With a top border of 4 and a caption of 24 the result is 28, or 24 for a window frame.
  return caption->captionheight + (windowFrame ? 0 : caption->topborder);
}

// Gives the extra height the caption needs for its tallest shown button with text. With a line of
// 20, button borders of 3, a move of 1 and content borders of 2 and 2, 31 are needed; a band of 24
// then grows by 7.
int32_t EkTexturedStyle::GetCaptionGrowth(EkWindowClient* client) {
  auto* control = dynamic_cast<EkControl*>(client);
  if (control == nullptr) return 0;
  const EkCaptionTexture* caption = CaptionTexture(control->controlType, control->captionType, true);
  if (caption == nullptr) return 0;
  int32_t line = 0;
  for (EkCaptionButton* own : control->captionButtons) {
    const EkContentHandle content = own->GetContent();
    if (!own->IsShown() || content.IsEmpty() || content->text.IsEmpty()) continue;
    // A negative index stands for the normal font.
    const int32_t index = content->fontIndex >= 0 ? content->fontIndex : EkStdFont::Normal;
    if (EkFont* font = GetFont(index, control, 0)) line = std::max(line, font->lineHeight);
  }
  if (line == 0) return 0;
  int32_t bx = 0, by = 0;
  GetBorderSize(EkControlType::CaptionButton, 1, bx, by);
  const int32_t needed =
      line + 2 * by + captionbutton.contentmovey + caption->contenttopborder + caption->contentbottomborder;
  return std::max(0, needed - caption->captionimageheight);
}

// The unnamed second parameter has no effect here. A type outside the table gets zero borders
// instead of reading past its end.
void EkTexturedStyle::GetBorderSize(int32_t controlType, int32_t, int32_t& x, int32_t& y) {
  const bool known = controlType >= 0 && controlType < kControlTypes;
  x = known ? frames[controlType].borderx : 0;
  y = known ? frames[controlType].bordery : 0;
}

void EkTexturedStyle::GetCaptionSize(EkWindowClient* client, int32_t& width, int32_t& height) {
  const int32_t type = client->GetControlType();
  auto* asControl = dynamic_cast<EkControl*>(client);
  const EkCaptionTexture* caption = CaptionTexture(type, asControl != nullptr ? asControl->captionType : 0, false);
  int32_t x = 0, y = 0;
  GetBorderSize(type, 0, x, y);
  width = 0;
  // A caption takes the place of the upper border, so y counts once: 24 + 3 = 27 without growth,
  // against 2 * 3 = 6 for a client without a caption.
  height = caption != nullptr ? caption->captionheight + GetCaptionGrowth(client) + y : 2 * y;
}

void EkTexturedStyle::GetClientRects(EkWindowClient* client, EkRect& frame, EkRect& content) {
  const int32_t type = client->GetControlType();
  // Starts out empty, with right below left, which the test further down reads as no value button.
  // Rectangles here include their right and bottom edges.
  EkRect valueButton{0, 0, -1, -1};
  if (type == EkControlType::Tracker) GetValueButtonRect(valueButton, client);
  if (type == EkControlType::Rotator) {
    const EkSize size = client->GetEffectiveSize();
    frame = content = {0, 0, size.width - 1, size.height - 1};
  } else if (valueButton.right >= valueButton.left) {
    // A tracker's text goes into its value button.
    frame = content = valueButton;
  } else if (type == EkControlType::Tracker) {
    // Without one it runs along the whole track, one line centred in its
    // height, so that it is never cut by the track's borders.
    const EkSize size = client->GetEffectiveSize();
    // Capped at half the width so that the two sides hardly cross: a width of 100 and a border of
    // 4 give 4 to 95, a width of 10 and a border of 8 give 5 to 4, which is empty.
    const int32_t b = std::min(tracker.bordersize, size.width / 2);
    frame = content = {b, 0, size.width - 1 - b, size.height - 1};
  } else {
    EkBaseStyle::GetClientRects(client, frame, content);
  }
  if (type < 0 || type >= kControlTypes) return;
  const int32_t dx = frames[type].contentoffsetx, dy = frames[type].contentoffsety;
  // Shifts both rectangles without changing their size, and does so for every branch above, the
  // value button included.
  for (EkRect* r : {&frame, &content}) *r = {r->left + dx, r->top + dy, r->right + dx, r->bottom + dy};
}
