// EkTexturedStyle: the style that paints every control from the textures of a
// skin, and chooses the skin (a style library in the styles directory) by the
// configuration's "Style". Its section readers are static and read into a
// staging copy of the textures, so a refused skin changes nothing.
#pragma once

#include "styles/ek_base_style.h"
#include "styles/ek_texture.h"

#include <array>
#include <cstdint>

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
  void GetBorderSize(int32_t controlType, int32_t kind, int32_t& x, int32_t& y) override;
  void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // Rotators: the whole control; every type: moved by its content offset.
  void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) override;

  // The painters draw nothing yet; the value geometry answers neutrally.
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
  void DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2) override;
  void DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      bool selected) override;
  void DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool selected, bool enabled) override;
  void DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t orientation, bool active) override;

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
  void ReadSections(EkXmlItem& root, EkSkinLoad& load);
  void CommitTextures(EkTexturedStyleTextures& staged);
};
