// EkBaseStyle: the style that holds the standard resources every control asks
// for (cursors, fonts, icons, message pictures, colours, metrics), the per-type
// default and minimal sizes and content rendering, four main colours, two
// resize factors and the style library its skin came from. From the two
// per-type answers a derived style supplies (GetCaptionHeight, GetBorderSize)
// and the per-control caption growth it may add (GetCaptionGrowth) it computes
// all frame and caption geometry.
//
// The user's settings (main colours, resize factors) live in the root of the
// library's definition, so the next LoadDefinition applies them.
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_cursor.h"
#include "platform/ek_font.h"
#include "raster/ek_style.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class EkBaseStyle;
class EkControl;
class EkResourceLibrary;

// How a control type renders its content: invert 0 never, 1 always, any other
// value as its parent; the alpha of its text shadow.
struct EkContentRendering {
  int8_t invert = 0;
  uint8_t textShadowAlpha = 0;
};

// How one of the style's fonts is made: a system face when systemName is set,
// else the library face whose bytes the recipe keeps alive; then the size the
// face accepted and the character spacing.
struct EkStyleFontRecipe {
  EkString systemName;
  bool bold = false;
  bool italic = false;
  std::shared_ptr<const std::vector<uint8_t>> faceBytes;
  bool sized = false;
  double height = 0;
  double width = 0;
  double desktopScale = 1.0;  // the lines' metrics follow it (EkFont::SetScaledSize)
  int32_t charSpacing = 0;

  // Makes font from the recipe; throws what the font throws.
  void Apply(EkFont& font) const;
};

struct EkStyleCursorImage {
  std::unique_ptr<EkBitmap> image;
  int16_t hotSpotX = 0;
  int16_t hotSpotY = 0;
  uint8_t minAlpha = 50;
};

// One reading of the definition, started from the style's current values and
// committed only when the whole definition was read.
struct EkStyleDefinition {
  // The pixels all images of one definition may hold.
  static constexpr int64_t kPixelBudget = int64_t{1} << 25;

  std::array<EkColor, 4> mainColors{};
  EkColor iconColor;
  // The configuration's factors (ResizeX, ResizeY), the desktop's scale, and
  // the factors the configuration's sizes are scaled by: both multiplied.
  double configuredX = 1.0;
  double configuredY = 1.0;
  double desktopScale = 1.0;
  double resizeX = 1.0;
  double resizeY = 1.0;
  std::array<EkSize, 21> defaultSizes{};
  std::array<EkSize, 21> minimalSizes{};
  std::array<int32_t, 27> metrics{};
  std::array<EkColor, 8> colors{};
  std::array<float, 4> alphaFactors{};
  std::array<EkContentRendering, 21> contentRendering{};
  std::array<EkBitmap, 53> icons;
  std::array<EkBitmap, 5> bitmaps;
  std::array<EkStyleFontRecipe, 8> fonts;
  std::array<EkStyleCursorImage, 14> cursors;
  int64_t pixelsLeft = kPixelBudget;
};

// Opens the configuration window that matches the style's class, owned by
// parent; true when the user changed the configuration. The configuration
// windows' library installs it at start-up (null removes it).
using EkStyleConfigurationHook = bool (*)(EkBaseStyle* style, EkWindowClient* parent);
void EkSetStyleConfigurationHook(EkStyleConfigurationHook hook);

class EkBaseStyle : public EkStyle {
 public:
  static constexpr int32_t kControlTypes = 21;
  static constexpr int32_t kCursors = 14;
  static constexpr int32_t kFonts = 8;
  static constexpr int32_t kIcons = 53;
  static constexpr int32_t kBitmaps = 5;
  static constexpr int32_t kColors = 8;
  static constexpr int32_t kMetrics = 27;
  // Style images wider or higher than this are refused, before and after resizing.
  static constexpr int32_t kMaxImageSide = 4096;
  enum AlphaFactor : int32_t { DisabledFactor, FocusedFactor, HighlightedFactor, ClickedFactor };

  EkBaseStyle() = default;
  // The library first, then bitmaps, icons, fonts and cursors.
  ~EkBaseStyle() override;

  // Slots 2 and 3. A failed load keeps the previous library.
  void LoadResources(EkStream& stream) override;
  void SaveResources(EkStream& stream) override;
  // Slots 5 and 6: the main colours and resize factors between a configuration
  // item and the definition's root.
  void LoadConfiguration(EkXmlItem& config) override;
  void SaveConfiguration(EkXmlItem& config) override;
  // Reads the definition of the library (resize factors, sizes, metrics,
  // icons, bitmaps, fonts, cursors, colours, content rendering). A failed load
  // changes nothing; the fonts, cursors, icons and bitmaps keep their addresses.
  void LoadDefinition(EkWindows* windowsManager) override;
  // Runs the configuration hook; false without one.
  bool ShowConfiguration(EkWindowClient* parent) override;

  // Slots 9-15: table entries by index; control and state are ignored except
  // by GetColor, which fades the alpha by the state and inverts the value of
  // the colours 0-4 for a control whose content is inverted.
  EkBitmap* GetIcon(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkBitmap* GetBitmap(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkFont* GetFont(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkCursor* GetCursor(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkColor& GetColor(EkColor& color, int32_t index, EkWindowClient* control, uint8_t state) override;
  int32_t GetMetric(int32_t index) override;
  uint8_t GetTextShadowAlpha(EkWindowClient* control) override;

  // Slots 16-24 and 27. The frame border is the window border metrics for a
  // control with the window-frame flag, else GetBorderSize(type, 0).
  void AdjustClientForCaption(EkWindowClient* control, EkRect& client) override;
  int32_t AddFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  int32_t SubtractFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) override;
  bool IsPointInside(EkWindowClient* control, int32_t x, int32_t y) override;
  bool IsPointInCaption(EkWindowClient* control, int32_t x, int32_t y) override;
  void GetMinimalClientSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  void GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // The value times the resize factor and the desktop scale toward zero,
  // saturated at the int32 range; NaN gives 0.
  int32_t ScaleX(int32_t value) override;
  int32_t ScaleY(int32_t value) override;
  void SizeFromContent(EkWindowClient* control, int32_t contentWidth, int32_t contentHeight, int32_t& width,
                       int32_t& height, int32_t borderKind) override;
  // Resolves the control's inverted-content flag up its parent chain.
  void PrepareControl(EkWindowClient* control) override;
  int32_t HandleControlEvent(EkWindowClient* control, const EkSystemEvent& event) override;
  void ReleaseControl(EkWindowClient* control) override;

  // Slots 49 and 50.
  virtual int32_t GetCaptionHeight(int32_t controlType, int32_t captionType, bool windowFrame) = 0;
  // kind 0 the frame border, 1 the content border.
  virtual void GetBorderSize(int32_t controlType, int32_t kind, int32_t& x, int32_t& y) = 0;
  // What a control's caption grows by beyond GetCaptionHeight so that its
  // caption buttons show whole; 0 here.
  virtual int32_t GetCaptionGrowth(EkWindowClient*) { return 0; }

  // The loaded library; throws "Style resources have not been loaded." without one.
  EkResourceLibrary* GetResources();
  // The library's TGA entry id (a missing id gives a transparent 1 x 1 pixel),
  // resampled by the resize factors times the desktop scale when resize is set
  // and ResizeApplies. An image over kMaxImageSide pixels a side, before or
  // after resizing, is refused and the bitmap left as it was.
  void LoadStyleBitmap(EkBitmap& bitmap, const EkString& id, bool resize);
  // A texture image of the definition being read, charged to its budget:
  // resampled by the desktop scale only, like the skin's lengths around it.
  void LoadSkinImage(EkBitmap& bitmap, const EkString& id, EkStyleDefinition& definition) {
    LoadStyleImage(bitmap, id, definition.desktopScale != 1.0, definition.desktopScale, definition.desktopScale,
                   &definition.pixelsLeft);
  }
  // Whether images are resampled by these factors: either is below 1 or one reaches 1.5.
  static bool ResizeApplies(double factorX, double factorY);
  // Gives the style the default library: the module's built-in resource
  // "ekstyle", else "ekstyle.ekrf" beside the program, else in the current
  // directory; else "No style definition has been found.".
  void LoadStyleLibrary();
  // The base names of the style libraries (".ekrf") in directory, sorted without regard to case.
  static EkList<EkString> ListStyles(const EkString& directory);
  // The alpha multiplier of a state byte: disabled, then focused, highlighted
  // and clicked for their bits, in single precision.
  float GetStateFactor(uint8_t state) const;

  std::array<EkCursor, kCursors> cursors;
  std::array<EkFont, kFonts> fonts;
  std::array<EkBitmap, kIcons> icons;
  std::array<EkBitmap, kBitmaps> bitmaps;
  std::array<EkColor, kColors> colors{};
  std::array<int32_t, kMetrics> metrics{};
  std::array<float, 4> alphaFactors{};     // by AlphaFactor
  EkResourceLibrary* resources = nullptr;  // owned
  std::array<EkColor, 4> mainColors{};
  EkColor iconColor;
  double resizeX = 1.0;  // the configuration's; ScaleX multiplies the desktop scale in
  double resizeY = 1.0;
  double desktopScale = 1.0;  // ekos::DesktopScale when the definition was last read
  std::array<EkSize, kControlTypes> defaultSizes{};
  std::array<EkSize, kControlTypes> minimalSizes{};
  std::array<EkContentRendering, kControlTypes> contentRendering{};

 protected:
  // The base part of LoadDefinition: read into a staging copy, then commit.
  void ReadBaseDefinition(EkXmlItem& root, EkStyleDefinition& staged);
  void CommitBaseDefinition(EkStyleDefinition& staged);
  // The height of the control's caption of captionType (not 0): the type's
  // caption height (its window-frame variant when asked) and the control's growth.
  int32_t CaptionBand(EkWindowClient* control, int32_t captionType, bool windowFrame);
  // The image resampled to the given factors when resize is set, charging its
  // pixels to the budget when one is given ("Style image is too large ({0})."
  // once spent).
  void LoadStyleImage(EkBitmap& bitmap, const EkString& id, bool resize, double factorX, double factorY,
                      int64_t* pixelsLeft);

  // The frame border of the control: the window border metrics with the
  // window-frame flag, else the border of the given kind.
  void BorderOf(EkWindowClient* control, int32_t kind, int32_t& x, int32_t& y);

 private:
  void ReadFonts(EkXmlItem& root, EkStyleDefinition& staged);
  void ReadCursors(EkStyleDefinition& staged);

  // The library faces' bytes, kept while the fonts use them.
  std::array<std::shared_ptr<const std::vector<uint8_t>>, kFonts> faceBytes_;
};
