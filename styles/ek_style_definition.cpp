// The base part of reading a skin definition (the root of the style library's
// index) into a style:
//
//   root "ekstyle"  maincolor0..3 (FFFFFFFF), iconcolor (required), ResizeX and
//                   ResizeY (1.000000; 0.25..8), inverticons, invertbitmaps,
//                   the 27 metric names (0)
//   defaultcontrolsizes, minimalcontrolsizes (required)  x, y (12), <type>x, <type>y
//   fonts (required)  normal ... large3 (required), large4 (else large3 x 3):
//                   height (12), width (0), spacebetweenchars, id, bold, italic,
//                   "face" children: name, bold, italic, height, width
//   colors          text ... blue (required), disabledalpha ... clickedalpha (1.000000)
//   contentrendering  <type>: invert (-1), textshadowalpha (100)
//   resources       "icon"+name and "bitmap"+name (missing: 1 x 1 transparent),
//                   "cursor"+name (required): hotx, hoty, minalpha (50)
//
// The desktop scale (ekos::DesktopScale) multiplies what the resize factors
// scale; the lengths they leave alone (the other metrics, the minimal sizes,
// the textures' lengths and images) follow the desktop scale alone, so at a
// scale of 2 every length the skin gives is twice its number.
//
// Everything is read into a staging copy and committed only when the whole
// definition was read, so a refused skin leaves the style as it was.
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "os/ek_os_window.h"
#include "platform/ek_font.h"
#include "streams/ek_resource_library.h"
#include "styles/ek_base_style.h"
#include "styles/ek_skin_values.h"
#include "styles/ek_textured_style.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace {

constexpr int32_t kFontSizeRetries = 40;
constexpr double kMaxFontSize = 1024;
constexpr uint32_t kCursorIndexTag = 0x69726353;  // "Scri"

// value x factor toward zero; the factors are checked finite and small.
int32_t Times(int32_t value, double factor) { return static_cast<int32_t>(value * factor); }

// The installed fonts are scanned once per process, and only for a skin that names a face.
void ScanSystemFontsOnce() {
  static std::atomic<bool> scanned{false};
  if (!scanned.exchange(true)) EkFont::ReScanSystemFonts();
}

const EkXmlItem& ChildOrEmpty(const EkXmlItem& parent, const EkString& name, const EkXmlItem& empty) {
  const EkXmlItem* child = parent.FindSubItem(name);
  return child != nullptr ? *child : empty;
}

}  // namespace

void EkStyleFontRecipe::Apply(EkFont& font) const {
  if (!systemName.IsEmpty()) {
    font.LoadSystemFont(systemName, bold, italic, true);
  } else {
    font.LoadMemory(faceBytes->data(), static_cast<int32_t>(faceBytes->size()));
    font.ApplySyntheticStyle(bold, italic);
  }
  if (sized) font.SetScaledSize(height, width, desktopScale);
  font.charSpacing = charSpacing;
}

void EkBaseStyle::LoadDefinition(EkWindows* windowsManager) {
  EkStyle::LoadDefinition(windowsManager);
  if (resources == nullptr) LoadStyleLibrary();
  EkXmlItem& root = GetResources()->Index();
  auto staged = std::make_unique<EkStyleDefinition>();
  ReadBaseDefinition(root, *staged);
  CommitBaseDefinition(*staged);
}

void EkBaseStyle::ReadBaseDefinition(EkXmlItem& root, EkStyleDefinition& d) {
  // What a definition does not rewrite keeps its current value.
  d.mainColors = mainColors;
  d.iconColor = iconColor;
  d.defaultSizes = defaultSizes;
  d.minimalSizes = minimalSizes;
  d.metrics = metrics;
  d.colors = colors;
  d.alphaFactors = alphaFactors;
  d.contentRendering = contentRendering;

  for (int32_t i = 0; i < 4; ++i) d.mainColors[i] = EkSkinValues::Color(root, EkFormat("maincolor{0}", i), "FFFFFFFF");
  d.iconColor = EkColor::FromHexText(root.GetRequiredAttribute("iconcolor"));
  d.configuredX = EkSkinValues::Checked(EkSkinValues::Number(root, "ResizeX", "1.000000"), 0.25, 8, "ResizeX");
  d.configuredY = EkSkinValues::Checked(EkSkinValues::Number(root, "ResizeY", "1.000000"), 0.25, 8, "ResizeY");
  d.desktopScale = ekos::DesktopScale();
  d.resizeX = d.configuredX * d.desktopScale;
  d.resizeY = d.configuredY * d.desktopScale;
  const double desktop = d.desktopScale;

  // Control sizes: the general values of D default the minimal sizes, those of
  // M bound the defaults from below; only the defaults are scaled.
  const EkXmlItem& sizesD = *root.GetRequiredSubItem("defaultcontrolsizes");
  const EkXmlItem& sizesM = *root.GetRequiredSubItem("minimalcontrolsizes");
  for (int32_t t = 0; t <= EkControlType::Window; ++t) d.defaultSizes[t] = d.minimalSizes[t] = {0, 0};
  const int32_t dx = EkSkinValues::Integer(sizesD, "x", "12"), dy = EkSkinValues::Integer(sizesD, "y", "12");
  const int32_t mx = EkSkinValues::Integer(sizesM, "x", "12"), my = EkSkinValues::Integer(sizesM, "y", "12");
  for (int32_t t = EkControlType::Panel; t < EkControlType::Count; ++t) {
    const EkString name(EkControlType::Names[t]);
    const int32_t minimalX = EkSkinValues::Integer(sizesM, name + "x", dx);
    const int32_t minimalY = EkSkinValues::Integer(sizesM, name + "y", dy);
    d.minimalSizes[t] = {Times(minimalX, desktop), Times(minimalY, desktop)};
    d.defaultSizes[t].width = Times(EkSkinValues::Integer(sizesD, name + "x", std::max(minimalX, mx)), d.resizeX);
    d.defaultSizes[t].height = Times(EkSkinValues::Integer(sizesD, name + "y", std::max(minimalY, my)), d.resizeY);
  }

  for (int32_t i = 0; i < kMetrics; ++i) d.metrics[i] = EkSkinValues::Integer(root, EkStdSize::Names[i], "0");
  const int32_t iconSize = Times(d.metrics[EkStdSize::CheckBoxIconSize], desktop);
  for (auto* sizes : {&d.defaultSizes, &d.minimalSizes}) {
    EkSize& box = (*sizes)[EkControlType::CheckBox];
    box.width = std::max(box.width, iconSize);
    box.height = std::max(box.height, 0);
  }
  std::array<bool, kMetrics> resized{};
  for (int32_t m : {EkStdSize::VSplitterSize, EkStdSize::XSpaceInEkContent, EkStdSize::XBorderInEkContent,
                    EkStdSize::WindowBorderSizeX, EkStdSize::MaxStdIconSizeX, EkStdSize::MaxStdBitmapSizeX}) {
    d.metrics[m] = Times(d.metrics[m], d.resizeX);
    resized[m] = true;
  }
  for (int32_t m : {EkStdSize::DefaultListBoxItemHeight, EkStdSize::DefaultTreeItemHeight, EkStdSize::HSplitterSize,
                    EkStdSize::MaxStdIconSizeY, EkStdSize::MaxStdBitmapSizeY}) {
    d.metrics[m] = Times(d.metrics[m], d.resizeY);
    resized[m] = true;
  }
  // Every other length follows the desktop; the two alphas are no lengths, and
  // the scroller's space is a layout's space, which the layout scales.
  resized[EkStdSize::AlphaEnabled] = resized[EkStdSize::AlphaDisabled] = true;
  resized[EkStdSize::ScrollerLayoutSpace] = true;
  for (int32_t m = 0; m < kMetrics; ++m)
    if (!resized[m]) d.metrics[m] = Times(d.metrics[m], desktop);

  const bool invertIcons = EkSkinValues::Integer(root, "inverticons", "0") != 0;
  for (int32_t i = 0; i < kIcons; ++i) {
    LoadStyleImage(d.icons[i], EkString("icon") + EkStdIcon::Names[i], ResizeApplies(d.resizeX, d.resizeY), d.resizeX,
                   d.resizeY, &d.pixelsLeft);
    if (invertIcons) d.icons[i].Invert();
  }
  const bool invertBitmaps = EkSkinValues::Integer(root, "invertbitmaps", "0") != 0;
  for (int32_t i = 0; i < kBitmaps; ++i) {
    LoadStyleImage(d.bitmaps[i], EkString("bitmap") + EkStdBitmap::Names[i], ResizeApplies(d.resizeX, d.resizeY),
                   d.resizeX, d.resizeY, &d.pixelsLeft);
    if (invertBitmaps) d.bitmaps[i].Invert();
  }

  ReadFonts(root, d);
  ReadCursors(d);

  const EkXmlItem empty;
  const EkXmlItem& colorItem = ChildOrEmpty(root, "colors", empty);
  for (int32_t i = 0; i < kColors; ++i)
    d.colors[i] = EkColor::FromHexText(colorItem.GetRequiredAttribute(EkStdColor::Names[i]));
  const char* const factorNames[] = {"disabledalpha", "focusedalpha", "highlightedalpha", "clickedalpha"};
  for (int32_t i = 0; i < 4; ++i)
    d.alphaFactors[i] = static_cast<float>(EkSkinValues::Number(colorItem, factorNames[i], "1.000000"));

  const EkXmlItem& rendering = ChildOrEmpty(root, "contentrendering", empty);
  for (int32_t t = 0; t < kControlTypes; ++t)
    EkTexturedStyle::ParseTextElement(d.contentRendering[t], ChildOrEmpty(rendering, EkControlType::Names[t], empty));
}

void EkBaseStyle::ReadFonts(EkXmlItem& root, EkStyleDefinition& d) {
  const EkXmlItem& fontsItem = *root.GetRequiredSubItem("fonts");
  // Fonts from one resource share one copy of its bytes.
  std::map<const EkResource*, std::shared_ptr<std::vector<uint8_t>>> faces;
  for (int32_t f = 0; f < kFonts; ++f) {
    EkStyleFontRecipe& recipe = d.fonts[f];
    recipe = EkStyleFontRecipe{};
    double factor = 1;
    const EkXmlItem* element = fontsItem.FindSubItem(EkStdFont::Names[f]);
    if (element == nullptr && f == EkStdFont::Large4) {
      element = fontsItem.GetRequiredSubItem("large3");
      factor = 3;
    } else if (element == nullptr) {
      element = fontsItem.GetRequiredSubItem(EkStdFont::Names[f]);
    }
    // Defaults are the unscaled sizes, scaled once.
    const double baseHeight = EkSkinValues::Number(*element, "height", "12.000000");
    const double baseWidth = EkSkinValues::Number(*element, "width", "0.000000");
    double height = baseHeight * factor * d.resizeY, width = baseWidth * factor * d.resizeX;

    EkFont trial;
    bool loaded = false;
    for (EkXmlItemIterator faces(const_cast<EkXmlItem*>(element), "face"); EkXmlItem* face = faces.Next();) {
      const EkString name = face->GetAttribute("name");
      if (name.IsEmpty()) continue;
      try {
        ScanSystemFontsOnce();
        const bool italic = EkSkinValues::Integer(*face, "italic", "0") != 0;
        const bool bold = EkSkinValues::Integer(*face, "bold", "0") != 0;
        trial.LoadSystemFont(name, bold, italic, true);
        recipe.systemName = name;
        recipe.bold = bold;
        recipe.italic = italic;
        height = EkSkinValues::Number(*face, "height", baseHeight) * factor * d.resizeY;
        width = EkSkinValues::Number(*face, "width", baseWidth) * factor * d.resizeX;
        loaded = true;
        break;
      } catch (const EkException&) {
      }
    }
    if (!loaded) {
      EkResource& resource = GetResources()->Find(element->GetRequiredAttribute("id"));
      std::shared_ptr<std::vector<uint8_t>>& bytes = faces[&resource];
      if (bytes == nullptr) {
        const EkMemoryStream& stream = resource.GetMemoryStream();
        bytes = std::make_shared<std::vector<uint8_t>>(stream.Data(), stream.Data() + stream.Size());
      }
      recipe.faceBytes = bytes;
      recipe.bold = EkSkinValues::Integer(*element, "bold", "0") != 0;
      recipe.italic = EkSkinValues::Integer(*element, "italic", "0") != 0;
      trial.LoadMemory(bytes->data(), static_cast<int32_t>(bytes->size()));
      trial.ApplySyntheticStyle(recipe.bold, recipe.italic);
    }
    EkSkinValues::Checked(height, 0, kMaxFontSize, "height");
    EkSkinValues::Checked(width, 0, kMaxFontSize, "width");
    // A refused size is retried smaller, a bounded number of times.
    for (int32_t retries = 0; height >= 1 || width >= 1; ++retries) {
      try {
        trial.SetScaledSize(height, width, d.desktopScale);
        recipe.sized = true;
        recipe.desktopScale = d.desktopScale;
        recipe.height = height;
        recipe.width = width;
        break;
      } catch (const EkException&) {
        if (retries == kFontSizeRetries) throw;
        height *= 0.9;
        width *= 0.9;
      }
    }
    recipe.charSpacing = EkSkinValues::Integer(*element, "spacebetweenchars", "0");
  }
}

void EkBaseStyle::ReadCursors(EkStyleDefinition& d) {
  for (int32_t c = 0; c < kCursors; ++c) {
    const EkString id = EkString("cursor") + EkStdCursor::Names[c];
    EkResource& resource = GetResources()->Find(id);
    EkStyleCursorImage& cursor = d.cursors[c];
    const EkXmlItem& entry = *resource.entry;
    const int32_t hotX = EkSkinValues::Integer(entry, "hotx", "0");
    const int32_t hotY = EkSkinValues::Integer(entry, "hoty", "0");
    cursor.minAlpha = static_cast<uint8_t>(EkSkinValues::Integer(entry, "minalpha", "50"));
    cursor.image = std::make_unique<EkBitmap>();
    LoadStyleImage(*cursor.image, id, false, 1, 1, &d.pixelsLeft);
    if (hotX < 0 || hotX >= std::max(1, cursor.image->width)) EkSkinValues::ThrowInvalid("hotx");
    if (hotY < 0 || hotY >= std::max(1, cursor.image->height)) EkSkinValues::ThrowInvalid("hoty");
    cursor.hotSpotX = static_cast<int16_t>(hotX);
    cursor.hotSpotY = static_cast<int16_t>(hotY);
  }
}

void EkBaseStyle::CommitBaseDefinition(EkStyleDefinition& d) {
  // Fonts first: the only step that can still fail.
  for (int32_t f = 0; f < kFonts; ++f) d.fonts[f].Apply(fonts[f]);
  for (int32_t f = 0; f < kFonts; ++f) faceBytes_[f] = d.fonts[f].faceBytes;
  mainColors = d.mainColors;
  iconColor = d.iconColor;
  resizeX = d.configuredX;
  resizeY = d.configuredY;
  desktopScale = d.desktopScale;
  defaultSizes = d.defaultSizes;
  minimalSizes = d.minimalSizes;
  metrics = d.metrics;
  colors = d.colors;
  alphaFactors = d.alphaFactors;
  contentRendering = d.contentRendering;
  for (int32_t i = 0; i < kIcons; ++i) icons[i].Swap(d.icons[i]);
  for (int32_t i = 0; i < kBitmaps; ++i) bitmaps[i].Swap(d.bitmaps[i]);
  for (int32_t c = 0; c < kCursors; ++c) {
    EkCursor& cursor = cursors[c];
    EkStyleCursorImage& staged = d.cursors[c];
    cursor.ReleaseAll();
    cursor.image = staged.image.release();
    cursor.hotSpotX = staged.hotSpotX;
    cursor.hotSpotY = staged.hotSpotY;
    cursor.alphaThreshold = staged.minAlpha;
    cursor.attachments.Insert(kCursorIndexTag, 1, c);
  }
}
