// EkTexturedStyle: the style that paints every control from the textures of a
// skin, and chooses the skin (a style library in the styles directory) by the
// configuration's "Style". Its section readers are static and read into a
// staging copy of the textures, so a refused skin changes nothing.
#pragma once

#include "core/ek_event.h"
#include "styles/ek_base_style.h"
#include "styles/ek_texture.h"

#include <array>
#include <cstdint>

class EkContentHandle;
class EkControl;
class EkXmlItem;

// The textures of a textured style, in the order of the style's members.
struct EkTexturedStyleTextures {
  EkFramedTexture window;
  EkFramedTexture panel;
  EkFramedTexture control;
  EkFramedTexture menu;
  EkFramedTexture edit;
  EkButtonTexture button;
  EkButtonTexture captionbutton;
  EkCheckTexture checkbox;
  EkCheckTexture radiobutton;
  EkValueTexture tracker;
  EkValueTexture progressbar;
  EkRotatorTexture rotator;
  EkScrollBarTexture hscrollbar;
  EkScrollBarTexture vscrollbar;
  EkItemTexture tabset;
  EkItemTexture menubar;
  EkStyleBitmapSet controlCheckBox;
  EkSelectorTexture listSelector;
  EkSelectorTexture menuSelector;
  EkTreeLook tree;
  EkSplitterTexture splitter;
  std::array<EkFrameData, 21> frames{};
};

class EkTexturedStyle;

// What the section readers need of one load: the style (library, renderer),
// the definition being read (main colours, resize factors, sizes to raise) and
// the textures being filled.
struct EkSkinLoad {
  EkTexturedStyle& style;
  EkStyleDefinition& definition;
  EkTexturedStyleTextures& textures;
};

class EkTexturedStyle : public EkBaseStyle, public EkTexturedStyleTextures {
 public:
  EkTexturedStyle() = default;

  EkStyleInfo& GetInfo(EkStyleInfo& info) override;
  // The explicit directory; else "EkTexturedStyles" under the user data folder
  // when that folder exists, else under the common data folder (not tested).
  EkString& GetStylesDirectory(EkString& directory) override;
  // Chooses the library by "Style" (else Default, else the first library of
  // the styles directory), loads it and writes the user settings into it.
  void LoadConfiguration(EkXmlItem& config) override;
  void SaveConfiguration(EkXmlItem& config) override;
  // The base part, the renderer (once), then every section and the frame table.
  void LoadDefinition(EkWindows* windowsManager) override;

  int32_t GetCaptionHeight(int32_t controlType, int32_t captionType, bool windowFrame) override;
  // A caption with a shown caption button of text grows to hold that text's
  // line inside the button's borders and its pressed shift.
  int32_t GetCaptionGrowth(EkWindowClient* control) override;
  void GetBorderSize(int32_t controlType, int32_t kind, int32_t& x, int32_t& y) override;
  void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // Rotators: the whole control; a tracker showing its value button: the
  // button; every type: moved by its content offset.
  void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) override;

  // Painting never throws; a control without the face its type reads
  // (styles/ek_style_faces.h) gets its frame and nothing else.
  void DrawFrame(EkWindowClient* control, EkDrawer* drawer) override;
  void OffsetPressedContent(EkWindowClient* control, EkRect& content) override;
  double PositionToValue(EkWindowClient* control, int32_t x) override;
  EkRect& GetValueButtonRect(EkRect& rect, EkWindowClient* control) override;
  void GetRotatorCenter(EkWindowClient* control, int32_t& x, int32_t& y) override;
  double PointToRotatorValue(EkWindowClient* control, int32_t x, int32_t y) override;
  void RotatorValueToDirection(EkWindowClient* control, double value, double& dx, double& dy) override;
  int32_t ScrollBarMouseEvent(EkWindowClient* scrollBar, const EkSystemEvent& event) override;
  int32_t ScrollBarHitTest(EkWindowClient* scrollBar, int32_t x, int32_t y, int32_t reserved) override;
  void DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) override;
  void DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                    bool isCurrent) override;
  void DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x, int32_t y,
                        bool expanded) override;
  void DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      bool selected) override;
  void DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool selected, bool enabled) override;
  void DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t orientation, bool active) override;

  // The caption text or content in the caption panel's free area; nothing
  // without a panel.
  void DrawCaption(EkWindowClient* control, EkDrawer* drawer);

  // ---- Caption panel and caption buttons (styles/ek_caption_panel.cpp).

  // What the style attaches to a captioned control, owned by the control's
  // properties under kEkPropertyCaptionPanel. The button pointers are null
  // until a button is first shown; the panel owns them.
  class ControlCaptionInstance : public EkEventTarget {
   public:
    // Makes the panel "CaptionPanel" in control: no background, an overlay
    // (the control's layouts leave it alone), no tab stop.
    ControlCaptionInstance(EkControl* control, EkTexturedStyle& style);

    // Hides the button in slot when show is false; else, after an 8-pixel gap
    // when separated, shows it (made in the panel with content and handler
    // when slot is null) in a new right-aligned strip.
    void PlaceCaptionButton(EkControl*& slot, bool show, const EkString& name, const EkContentHandle& content,
                            const EkHandlerNoAdditionals& handler, bool separated, EkSize size);

    EkControl* owner;
    EkControl* panel;
    EkControl* close = nullptr;
    EkControl* minimize = nullptr;
    EkControl* maximize = nullptr;
    EkControl* help = nullptr;
    EkControl* collapse = nullptr;
    int32_t buttonCount = 0;

   private:
    void OnCaptionDoubleClick(EkOnClickParams& params);
    void OnCloseClick(EkOnClickParams& params);
    void OnMaximizeClick(EkOnClickParams& params);
    void OnMinimizeClick(EkOnClickParams& params);
    void OnCollapseClick(EkOnClickParams& params);
    void OnHelpClick(EkOnClickParams& params);
    friend class EkTexturedStyle;
  };

  // On an own caption button (its tags, kEkTagSpecialCaptionButton): the
  // button control made for it, deleted with the tag.
  class SpecialCaptionButtonTag : public EkObject {
   public:
    SpecialCaptionButtonTag() = default;
    ~SpecialCaptionButtonTag() override;
    SpecialCaptionButtonTag(const SpecialCaptionButtonTag&) = delete;
    SpecialCaptionButtonTag& operator=(const SpecialCaptionButtonTag&) = delete;

    EkControl* button = nullptr;
  };

  // The base part, then the caption panel of a control with a caption
  // texture, made once and rebuilt from the current flags; without one an
  // existing panel is hidden.
  void PrepareControl(EkWindowClient* control) override;
  // Drops the panel, its buttons and every tag the style attached.
  void ReleaseControl(EkWindowClient* control) override;
  // Places the panel over the caption band and its buttons from the right,
  // then shows it.
  void CreateCaptionButtons(ControlCaptionInstance& instance, EkControl* control);
  // Whether control is the caption panel of its parent.
  static bool IsCaptionPanel(EkControl* control);
  // The instance of a control, or null.
  static ControlCaptionInstance* CaptionInstanceOf(EkControl* control);

  // The caption texture of a control type and caption type (1..3); null for
  // none. forHeight leaves out the switcher.
  EkCaptionTexture* CaptionTexture(int32_t controlType, int32_t captionType, bool forHeight);

  // Section readers (styles/ek_textured_sections.cpp).
  // invert (default -1, a signed byte) and textshadowalpha (default 100, a byte).
  static void ParseTextElement(EkContentRendering& rendering, const EkXmlItem& element);
  static void ParseBitmapElement(EkTextureImageSettings& settings, const EkXmlItem& element,
                                 const EkTextureImageSettings& inherited);
  static void ParseShapeElement(EkTextureShape& shape, const EkXmlItem& element, const EkTextureShape& inherited);
  static void ParseStateElement(EkTextureState& state, const EkXmlItem& element, EkSkinLoad& load,
                                EkTextureImageSettings settings, EkTextureShape shape);
  static void ParseTextureSet(EkTextureSet& set, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseCaptionElement(EkCaptionTexture& caption, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseFramedSection(EkFramedTexture& section, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseButtonSection(EkButtonTexture& section, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseValueSection(EkValueTexture& section, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseScrollBarSection(EkScrollBarTexture& section, const EkXmlItem& element, EkSkinLoad& load);
  static void ParseItemSection(EkItemTexture& section, const EkXmlItem& element, EkSkinLoad& load);
  // Raises the type's minimal and default sizes to the minimal size of the set's normal state.
  static void RaiseTypeSizes(const EkTextureSet& set, EkSkinLoad& load, int32_t controlType);

  EkString styleName;
  EkString defaultStyleName = "Default";

 private:
  // One file per control family (styles/ek_paint_*.cpp); w and h are the
  // control's size, s its state flags.
  void DrawCheckBoxFrame(EkWindowClient* control, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s);
  // A push button's bevel, its focus ring and, on the button Enter presses,
  // the default button's dark edge.
  void DrawButtonFrame(EkWindowClient* control, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s);
  // The focus mark of controls whose textures show none of their own: a
  // one-pixel ring in the highlight colour around rect.
  // A ring of width nested rectangles from rect inwards, in the highlight
  // colour; the width is one 96-dpi pixel at the desktop's scale.
  static void DrawFocusRing(EkDrawer* drawer, EkRect rect, int32_t width);
  static void DrawFocusRing(EkDrawer* drawer, EkRect rect, int32_t width, EkColor color);
  static EkColor FocusRingColor(EkDrawer* drawer);
  int32_t FocusRingWidth();
  // Focused and enabled: a disabled control keeps the focus it had, but no
  // key reaches it, so it shows none.
  static bool ShowsFocus(uint8_t state) {
    return (state & EkStyleStateFlags::Focused) != 0 && (state & EkStyleStateFlags::Enabled) != 0;
  }
  // The ring of a focused edit, list, tree or button, inside its frame's
  // edge: inset rings wide (a button's bevel: two).
  void DrawInnerFocusRing(EkDrawer* drawer, int32_t w, int32_t h, int32_t inset = 1);
  void DrawValueFrame(const EkValueTexture& section, EkWindowClient* control, EkDrawer* drawer, int32_t w, int32_t h,
                      uint8_t s);
  void DrawRotatorFrame(EkWindowClient* control, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s);
  void DrawScrollBarFrame(EkWindowClient* control, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s);

  void ReadSections(EkXmlItem& root, EkSkinLoad& load);
  void CommitTextures(EkTexturedStyleTextures& staged);
};
