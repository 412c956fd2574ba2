// The per-type sections of a skin definition, read into a staging copy of the
// textured style's textures after the base part:
//
//   window, panel, control, edit, menu   image, smallcaption, normalcaption,
//                                        largecaption (captionheight required);
//                                        menu also selector, selecteditem
//   button, captionbutton                image; contentmovex, contentmovey
//   checkbox, radiobutton (optional)     image, on, off, grayed
//   tracker, progressbar                 image, selector, valuebutton (with
//                                        enablevaluebutton); selectoroverlay, bordersize
//   rotator                              image, selector, valuebutton (each
//                                        optional); baseangle (0..pi), selectorratio
//   hscrollbar, vscrollbar               image, locator; arrowsize (required)
//   tabset, menubar                      image, item, selecteditem
//   listcontrol                          selector, selecteditem
//   splitter                             vimage, himage
//   treecontrol                          linecolor, fillcolor, parentcrossoffset
//   controlcheckbox                      iconon, iconoff, icongrayed (required), alpha
//
// A texture set: state children normal (required), focused, hl, focusedhl,
// clicked, clickedhl, disabled; the state alphas, borders and content offsets;
// shape and image-settings attributes as defaults of its states, each state
// starting again from the set's values.
//
// Every length a section gives is multiplied by the desktop scale where it is
// stored (never where it is inherited), as its images are resampled.
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer_contrast.h"
#include "raster/ek_renderer.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_skin_values.h"
#include "styles/ek_style_image.h"
#include "styles/ek_textured_style.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

// Truncates toward zero rather than rounding: 3 at a factor of 1.5 gives 4, -3 gives -4, and 1 at
// 0.5 vanishes to 0.
int32_t Times(int32_t value, double factor) { return static_cast<int32_t>(value * factor); }

// Multiplies each field in place and keeps no mark that it did so. A field may be listed only once
// after it is read: 10 at a scale of 1.5 becomes 15, and a second pass would make it 22.
void ScaleLengths(const EkSkinLoad& load, std::initializer_list<int32_t*> lengths) {
  for (int32_t* length : lengths) *length = Times(*length, load.definition.desktopScale);
}

// Meant for fields held in eight bits: the cast keeps only the low byte of what Integer returns.
uint8_t Byte(const EkXmlItem& element, const char* name, int32_t inherited) {
  return static_cast<uint8_t>(EkSkinValues::Integer(element, name, inherited));
}

// Dereferences the result at once, so it relies on GetRequiredSubItem returning only for a child
// that exists.
const EkXmlItem& Required(const EkXmlItem& element, const char* name) { return *element.GetRequiredSubItem(name); }

// A caption band light enough that dark text would not stand 4.5:1 from its
// lightest rows nor light text from its darkest (a mid-luminance user title
// colour) is darkened, keeping its hue, until light text does. Every row
// counts: the band is stretched, and text reaches its edges.
void KeepCaptionTextReadable(EkTextureItem& item, EkSkinLoad& load) {
  EkBitmap& b = item.bitmap;
  if (b.width < 1 || b.height < 1 || b.Pixels() == nullptr) return;
  // The two start crossed, so a bitmap without a single pixel of alpha 128 or more still has
  // lightest below darkest after the loop and is left alone below.
  double darkest = 1, lightest = 0;
  // Pixels more than half transparent do not take part in the measurement, though the loop at the
  // end darkens them along with the rest.
  for (int64_t i = 0; i < b.PixelCount(); ++i)
    if (const EkColor p = b.Pixels()[i]; p.a >= 128) {
      const double l = EkRelativeLuminance(p);
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  constexpr double kLightInkLimit = 1.05 / kEkMinTextContrast - 0.05;  // lightest band under white text
  constexpr double kDarkInkLimit = 0.05 * kEkMinTextContrast - 0.05;   // darkest band under black text
  // One readable ink is enough: white text is judged against the lightest pixel, black text
  // against the darkest. With a minimum contrast of 4.5 the limits are about 0.183 and 0.175, so a
  // band of one flat colour always passes one test, while a band running from 0.1 to 0.5 fails
  // both and is darkened.
  if (lightest < darkest || lightest <= kLightInkLimit || darkest >= kDarkInkLimit) return;
  // Luminance is linear in the linear-light channels: one factor for all three.
  const double factor = (kLightInkLimit - 0.01) / lightest;
  // The sRGB transfer curve. The factor may only be applied to linear values; multiplying the
  // stored bytes would miss the luminance aimed at.
  auto toLinear = [](uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Rounds down instead of to nearest, so that no channel ends up brighter than its scaled value
  // and the lightest pixel stays under the limit.
  auto toByte = [](double c) {
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::clamp(std::floor(v * 255.0), 0.0, 255.0));
  };
  // The factor is below 1 here, because lightest lies above the limit. For a lightest of 0.5 it is
  // about 0.173 / 0.5 = 0.35. All pixels get the same factor, so the shading within the band
  // survives, and alpha is not touched.
  for (int64_t i = 0; i < b.PixelCount(); ++i) {
    EkColor& p = b.Pixels()[i];
    p = {toByte(toLinear(p.r) * factor), toByte(toLinear(p.g) * factor), toByte(toLinear(p.b) * factor), p.a};
  }
  // The pixels were changed after the image was loaded, so the renderer is told about it.
  // LoadDefinition creates the renderer before it reads the sections.
  if (load.style.renderer != nullptr) load.style.renderer->UpdateBitmap(b);
}

}  // namespace

// Takes no inherited values, unlike the two parsers below: an absent attribute falls back to the
// fixed text given here.
void EkTexturedStyle::ParseTextElement(EkContentRendering& rendering, const EkXmlItem& element) {
  rendering.invert = static_cast<int8_t>(EkSkinValues::Integer(element, "invert", "-1"));
  rendering.textShadowAlpha = static_cast<uint8_t>(EkSkinValues::Integer(element, "textshadowalpha", "100"));
}

// The settings and inherited arguments may be the same object, and both callers here pass them
// that way. The result is built in a local copy and stored last, so an exception from a bad
// attribute leaves the target as it was.
void EkTexturedStyle::ParseBitmapElement(EkTextureImageSettings& settings, const EkXmlItem& element,
                                         const EkTextureImageSettings& inherited) {
  EkTextureImageSettings read = inherited;
  read.minw = EkSkinValues::Integer(element, "minw", inherited.minw);
  read.minh = EkSkinValues::Integer(element, "minh", inherited.minh);
  read.hcorner = EkSkinValues::Integer(element, "hcorner", inherited.hcorner);
  read.vcorner = EkSkinValues::Integer(element, "vcorner", inherited.vcorner);
  read.vfill = EkSkinValues::Fill(element, "vfill", inherited.vfill);
  read.hfill = EkSkinValues::Fill(element, "hfill", inherited.hfill);
  read.fill = EkSkinValues::Fill(element, "fill", inherited.fill);
  // Four separate attributes, changecolortomain0 to changecolortomain3, each inheriting from its
  // own entry, so an element can override one and keep the other three.
  for (int32_t i = 0; i < 4; ++i)
    read.changecolortomain[i] = static_cast<uint8_t>(
        EkSkinValues::Integer(element, EkFormat("changecolortomain{0}", i), inherited.changecolortomain[i]));
  read.colorizewithsaturation = Byte(element, "colorizewithsaturation", inherited.colorizewithsaturation);
  settings = read;
}

// Works like ParseBitmapElement, with the same freedom to pass one object twice. The lengths come
// out in the skin's own units; ParseStateElement scales them, and a caller that stores a shape
// elsewhere has to do the same.
void EkTexturedStyle::ParseShapeElement(EkTextureShape& shape, const EkXmlItem& element,
                                        const EkTextureShape& inherited) {
  EkTextureShape read = inherited;
  read.width = EkSkinValues::Integer(element, "width", inherited.width);
  read.height = EkSkinValues::Integer(element, "height", inherited.height);
  read.minimalsizebycorners = Byte(element, "minimalsizebycorners", inherited.minimalsizebycorners);
  read.cornersize = EkSkinValues::Integer(element, "cornersize", inherited.cornersize);
  read.op = EkSkinValues::Operator(element, "op", inherited.op);
  read.alpha = Byte(element, "alpha", inherited.alpha);
  read.color = EkSkinValues::StateColor(element, "color", inherited.color);
  read.rectanglecolor = EkSkinValues::StateColor(element, "rectanglecolor", inherited.rectanglecolor);
  read.rectangleborderx = EkSkinValues::Integer(element, "rectangleborderx", inherited.rectangleborderx);
  read.rectanglebordery = EkSkinValues::Integer(element, "rectanglebordery", inherited.rectanglebordery);
  read.gradient = EkSkinValues::Integer(element, "Gradient", inherited.gradient);
  shape = read;
}

// Settings and shape come by value, so what this state overrides does not leak into the next one
// read from the same set.
void EkTexturedStyle::ParseStateElement(EkTextureState& state, const EkXmlItem& element, EkSkinLoad& load,
                                        EkTextureImageSettings settings, EkTextureShape shape) {
  ParseShapeElement(state.shape, element, shape);
  EkTextureShape& own = state.shape;
  // Only the state's own copy is scaled; the inherited shape stays in skin units. With a set width
  // of 20 and a scale of 1.5, every state without a width of its own gets 30. Scaling the set's
  // shape as well would give 45.
  ScaleLengths(load, {&own.width, &own.height, &own.cornersize, &own.rectangleborderx, &own.rectanglebordery});
  // From here on settings holds the set's values overlaid with the state's, and these are the
  // defaults of each image below.
  ParseBitmapElement(settings, element, settings);
  // The staging textures begin as a copy of the style's current ones, so the former images have to
  // go before the new ones are added.
  state.images.Clear();
  // The iterator wants a non-const item, hence the cast.
  for (EkXmlItemIterator images(const_cast<EkXmlItem*>(&element), "image"); EkXmlItem* image = images.Next();) {
    auto* item = new EkTextureItem;
    // Added before it is loaded: should Load throw, the item is already in the list and not held
    // by this local pointer alone.
    state.images.Add(item);
    EkStyleImage::Load(*item, *image, load, settings);
  }
  // The first image decides the size and overrides the width and height attributes: with width 10
  // and a bitmap 24 pixels wide, the state is 24 wide. It has to follow the loading, and the
  // bitmap's size is taken without further scaling. Further images do not affect it.
  if (!state.images.IsEmpty()) {
    state.shape.width = state.images[0]->bitmap.width;
    state.shape.height = state.images[0]->bitmap.height;
  }
  // Set even when the state has neither images nor attributes: it says that the element was
  // present, and ParseTextureSet writes 0 for a state that was not.
  state.loaded = 1;
  // The shape's colours are blended with the state's merged settings, not with those an individual
  // image may have changed.
  EkStyleImage::BlendTowardsMain(state.shape.color, load, settings);
  EkStyleImage::BlendTowardsMain(state.shape.rectanglecolor, load, settings);
}

// Settings and shape start from the defaults of their types, not from what the set held before.
// The set's attributes are laid over them, and the result is handed to each state unscaled.
void EkTexturedStyle::ParseTextureSet(EkTextureSet& set, const EkXmlItem& element, EkSkinLoad& load) {
  EkTextureImageSettings settings;
  ParseBitmapElement(settings, element, settings);
  EkTextureShape shape;
  ParseShapeElement(shape, element, shape);
  ParseStateElement(set.states[EkTextureSet::Normal], Required(element, "normal"), load, settings, shape);
  set.alphas[EkTextureSet::Normal] = Byte(element, "normalalpha", 255);
  // The two tables run in parallel and in the order of the states after Normal, entry i - 1
  // belonging to state i. A state added to the set needs an entry in both, at the matching place.
  static const char* const kStates[] = {"focused", "hl", "focusedhl", "clicked", "clickedhl", "disabled"};
  static const char* const kAlphas[] = {"Focusedalpha", "HLalpha",        "FocusedHLalpha",
                                        "Clickedalpha", "ClickedHLalpha", "Disabledalpha"};
  for (int32_t i = 1; i < EkTextureSet::kStates; ++i) {
    EkTextureState& state = set.states[i];
    if (const EkXmlItem* child = element.FindSubItem(kStates[i - 1])) {
      ParseStateElement(state, *child, load, settings, shape);
    } else {
      // The old images would otherwise survive from the style's previous skin, as the set being
      // filled is a copy.
      state.images.Clear();
      state.loaded = 0;
    }
    // The alpha is an attribute of the set, not of the state's child, so it is read for absent
    // states too and is 255 when not given.
    set.alphas[i] = Byte(element, kAlphas[i - 1], 255);
  }
  set.borderx = EkSkinValues::Integer(element, "borderx", 0);
  set.bordery = EkSkinValues::Integer(element, "bordery", 0);
  set.contentoffsetx = EkSkinValues::Integer(element, "contentoffsetx", 0);
  set.contentoffsety = EkSkinValues::Integer(element, "contentoffsety", 0);
  // These four have a plain default of 0 and no inheritance, so they can be scaled right after
  // reading. ReadSections later copies them into the frame table as they are.
  ScaleLengths(load, {&set.borderx, &set.bordery, &set.contentoffsetx, &set.contentoffsety});
}

// Two scales are in use here: the caption height and the image band follow resizeY, the borders
// and the text offset follow the desktop scale.
void EkTexturedStyle::ParseCaptionElement(EkCaptionTexture& caption, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(caption.texture, element, load);
  // Each image of each state is judged by itself, so one state may be darkened while another keeps
  // its colours. It has to come after ParseTextureSet, which loads the bitmaps.
  for (EkTextureState& state : caption.texture.states)
    for (EkTextureItem* item : state.images) KeepCaptionTextReadable(*item, load);
  caption.captiontextcolor = EkSkinValues::Color(element, "captiontextcolor", "FFFFFFFF");
  caption.captiontextop = EkSkinValues::Operator(element, "captiontextop", EkColorOp::Alphablend);
  caption.captionfont = EkSkinValues::Font(element, "captionfont");
  const double factor = load.definition.resizeY;
  // Called for its check alone, the result is dropped: a skin without the attribute is refused
  // instead of getting a caption of height 0.
  element.GetRequiredAttribute("captionheight");
  // Kept unscaled because it is also the default of the band below. With a height of 20 and a
  // factor of 1.5 both become 30; using the scaled 30 as the default would give a band of 45.
  const int32_t height = EkSkinValues::Integer(element, "captionheight", 0);
  caption.captionheight = Times(height, factor);
  caption.topborder = EkSkinValues::Integer(element, "topborder", 0);
  // The band defaults to the unscaled caption height, so it is scaled once like the caption.
  caption.captionimageheight = Times(EkSkinValues::Integer(element, "captionimageheight", height), factor);
  caption.contenttopborder = EkSkinValues::Integer(element, "contenttopborder", 0);
  caption.contentbottomborder = EkSkinValues::Integer(element, "contentbottomborder", 0);
  caption.contentleftborder = EkSkinValues::Integer(element, "contentleftborder", 0);
  caption.contentrightborder = EkSkinValues::Integer(element, "contentrightborder", 0);
  caption.captiontextoffset = EkSkinValues::Integer(element, "captiontextoffset", 0);
  ScaleLengths(load, {&caption.topborder, &caption.contenttopborder, &caption.contentbottomborder,
                      &caption.contentleftborder, &caption.contentrightborder, &caption.captiontextoffset});
  // This and centertext are switches rather than lengths, so they stay out of the scaled list.
  caption.backgroundundercaption = EkSkinValues::Integer(element, "backgroundundercaption", 0);
  caption.centertext = EkSkinValues::Integer(element, "centertext", 1);
}

// All four children are required, even for a type whose captions are seldom shown, and one missing
// child ends the whole load before anything is committed.
void EkTexturedStyle::ParseFramedSection(EkFramedTexture& section, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(section.image, Required(element, "image"), load);
  ParseCaptionElement(section.captions[0], Required(element, "smallcaption"), load);
  ParseCaptionElement(section.captions[1], Required(element, "normalcaption"), load);
  ParseCaptionElement(section.captions[2], Required(element, "largecaption"), load);
}

void EkTexturedStyle::ParseButtonSection(EkButtonTexture& section, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(section.image, Required(element, "image"), load);
  // Scaled like the other lengths. The caption button's vertical move also counts in
  // GetCaptionGrowth, which adds it to the height a text button needs.
  section.contentmovex = EkSkinValues::Integer(element, "contentmovex", 0);
  section.contentmovey = EkSkinValues::Integer(element, "contentmovey", 0);
  ScaleLengths(load, {&section.contentmovex, &section.contentmovey});
}

void EkTexturedStyle::ParseValueSection(EkValueTexture& section, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(section.image, Required(element, "image"), load);
  ParseTextureSet(section.selector, Required(element, "selector"), load);
  section.selectoroverlay = EkSkinValues::Integer(element, "selectoroverlay", 0);
  section.bordersize = Times(EkSkinValues::Integer(element, "bordersize", 0), load.definition.desktopScale);
  // Stored before the early return, so a section that switches the value button off still records
  // that, although the texture set of the button stays as it was.
  section.enablevaluebutton = EkSkinValues::Integer(element, "enablevaluebutton", 0);
  if (section.enablevaluebutton == 0) return;  // the value button keeps what it had
  ParseTextureSet(section.valuebutton, Required(element, "valuebutton"), load);
  // Only the first image of the normal state is adjusted, and only once per load, since
  // ParseTextureSet has just read it anew. A minw of 40 with a configured factor of 1.25 becomes
  // 50.
  EkTextureState& normal = section.valuebutton.states[EkTextureSet::Normal];
  if (!normal.images.IsEmpty())
    // Its minw already follows the desktop: only the configuration's factor is left.
    normal.images[0]->settings.minw = Times(normal.images[0]->settings.minw, load.definition.configuredX);
}

void EkTexturedStyle::ParseScrollBarSection(EkScrollBarTexture& section, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(section.image, Required(element, "image"), load);
  ParseTextureSet(section.locator, Required(element, "locator"), load);
  element.GetRequiredAttribute("arrowsize");
  section.arrowsize = Times(EkSkinValues::Integer(element, "arrowsize", 0), load.definition.desktopScale);
  // Needs the locator to be parsed first. The height is already final, either scaled or taken from
  // the first bitmap, so it is not multiplied again. Both scroll bars use the height, the
  // horizontal one included.
  section.locatorsize = section.locator.states[EkTextureSet::Normal].shape.height;
}

void EkTexturedStyle::ParseItemSection(EkItemTexture& section, const EkXmlItem& element, EkSkinLoad& load) {
  ParseTextureSet(section.image, Required(element, "image"), load);
  ParseTextureSet(section.item, Required(element, "item"), load);
  ParseTextureSet(section.selecteditem, Required(element, "selecteditem"), load);
}

// Sizes only grow, each axis by itself: a minimum of 10 x 20 and a set of 16 x 12 give 16 x 20.
// The order of calls for one type therefore does not matter. The set must have been parsed, and
// controlType must be a valid index into both size tables.
void EkTexturedStyle::RaiseTypeSizes(const EkTextureSet& set, EkSkinLoad& load, int32_t controlType) {
  const EkSize size = set.states[EkTextureSet::Normal].GetMinimalSize();
  for (EkSize* s : {&load.definition.minimalSizes[controlType], &load.definition.defaultSizes[controlType]}) {
    s->width = std::max(s->width, size.width);
    s->height = std::max(s->height, size.height);
  }
}

// Writes to load.textures and load.definition only, so the style keeps its present look if any
// section throws. Sections are read in a fixed order where one depends on another: the radio
// button may copy the check box, and the frame table at the end needs every set it points to.
void EkTexturedStyle::ReadSections(EkXmlItem& root, EkSkinLoad& load) {
  EkTexturedStyleTextures& t = load.textures;
  // A negative raise means the section leaves the type sizes alone, as for the window.
  auto framed = [&](EkFramedTexture& section, const char* name, int32_t raise) {
    ParseFramedSection(section, Required(root, name), load);
    if (raise >= 0) RaiseTypeSizes(section.image, load, raise);
  };
  framed(t.window, "window", -1);
  framed(t.panel, "panel", EkControlType::Panel);
  framed(t.control, "control", EkControlType::Control);
  framed(t.edit, "edit", EkControlType::Edit);
  framed(t.menu, "menu", EkControlType::Menu);
  ParseButtonSection(t.button, Required(root, "button"), load);
  RaiseTypeSizes(t.button.image, load, EkControlType::Button);
  ParseButtonSection(t.captionbutton, Required(root, "captionbutton"), load);
  RaiseTypeSizes(t.captionbutton.image, load, EkControlType::CaptionButton);

  auto check = [&](EkCheckTexture& section, const EkXmlItem& element) {
    ParseTextureSet(section.image, Required(element, "image"), load);
    ParseTextureSet(section.on, Required(element, "on"), load);
    ParseTextureSet(section.off, Required(element, "off"), load);
    ParseTextureSet(section.grayed, Required(element, "grayed"), load);
  };
  check(t.checkbox, Required(root, "checkbox"));
  // The fallback copies the finished check box, so this must stay after the line that reads it.
  if (const EkXmlItem* radio = root.FindSubItem("radiobutton"))
    check(t.radiobutton, *radio);
  else
    t.radiobutton = t.checkbox;

  ParseValueSection(t.tracker, Required(root, "tracker"), load);
  RaiseTypeSizes(t.tracker.image, load, EkControlType::Tracker);
  ParseValueSection(t.progressbar, Required(root, "progressbar"), load);
  RaiseTypeSizes(t.progressbar.image, load, EkControlType::ProgressBar);

  const EkXmlItem& rotator = Required(root, "rotator");
  // Each of the three parts is optional, and a missing one keeps the set from the textures the
  // staging copy was made of.
  if (const EkXmlItem* part = rotator.FindSubItem("image")) ParseTextureSet(t.rotator.image, *part, load);
  if (const EkXmlItem* part = rotator.FindSubItem("selector")) ParseTextureSet(t.rotator.selector, *part, load);
  if (const EkXmlItem* part = rotator.FindSubItem("valuebutton")) ParseTextureSet(t.rotator.valuebutton, *part, load);
  // An angle of pi or more, or a ratio that is not finite, breaks the rotator geometry.
  const double angle = EkSkinValues::Number(rotator, "baseangle", 0.785398);
  // Written as a negated range because comparisons with NaN are false: NaN then fails the test and
  // is refused, which testing for angle < 0 or angle >= pi would let through.
  if (!(angle >= 0 && angle < std::numbers::pi)) EkSkinValues::ThrowInvalid("baseangle");
  t.rotator.baseangle = angle;
  t.rotator.selectorratio =
      EkSkinValues::Checked(EkSkinValues::Number(rotator, "selectorratio", 0.5), -1e300, 1e300, "selectorratio");

  ParseScrollBarSection(t.hscrollbar, Required(root, "hscrollbar"), load);
  RaiseTypeSizes(t.hscrollbar.image, load, EkControlType::HScrollBar);
  ParseScrollBarSection(t.vscrollbar, Required(root, "vscrollbar"), load);
  RaiseTypeSizes(t.vscrollbar.image, load, EkControlType::VScrollBar);
  ParseItemSection(t.tabset, Required(root, "tabset"), load);
  RaiseTypeSizes(t.tabset.image, load, EkControlType::TabSet);
  // The second call for the same type takes the larger of bar and item on each axis; the menu bar
  // does likewise.
  RaiseTypeSizes(t.tabset.item, load, EkControlType::TabSet);
  ParseItemSection(t.menubar, Required(root, "menubar"), load);
  RaiseTypeSizes(t.menubar.image, load, EkControlType::MenuBar);
  RaiseTypeSizes(t.menubar.item, load, EkControlType::MenuBar);

  // These marks are single images without states. All three names are required, and only the alpha
  // has a default.
  const EkXmlItem& marks = Required(root, "controlcheckbox");
  LoadSkinImage(t.controlCheckBox.on, marks.GetRequiredAttribute("iconon"), load.definition);
  LoadSkinImage(t.controlCheckBox.off, marks.GetRequiredAttribute("iconoff"), load.definition);
  LoadSkinImage(t.controlCheckBox.grayed, marks.GetRequiredAttribute("icongrayed"), load.definition);
  t.controlCheckBox.alpha = Byte(marks, "alpha", 255);

  const EkXmlItem& list = Required(root, "listcontrol");
  ParseTextureSet(t.listSelector.selector, Required(list, "selector"), load);
  ParseTextureSet(t.listSelector.selecteditem, Required(list, "selecteditem"), load);
  // The same element that was read above as a framed section; its two selector sets are kept apart
  // in menuSelector.
  const EkXmlItem& menu = Required(root, "menu");
  ParseTextureSet(t.menuSelector.selector, Required(menu, "selector"), load);
  ParseTextureSet(t.menuSelector.selecteditem, Required(menu, "selecteditem"), load);

  const EkXmlItem& tree = Required(root, "treecontrol");
  t.tree.linecolor = EkSkinValues::Color(tree, "linecolor", "000000A0");
  t.tree.fillcolor = EkSkinValues::Color(tree, "fillcolor", "C0C0C0C0");
  // The default is in skin units as well and is scaled too: an absent attribute gives 6 at a
  // desktop scale of 2.
  t.tree.parentcrossoffset = Times(EkSkinValues::Integer(tree, "parentcrossoffset", 3), load.definition.desktopScale);
  const EkXmlItem& splitter = Required(root, "splitter");
  ParseTextureSet(t.splitter.vimage, Required(splitter, "vimage"), load);
  ParseTextureSet(t.splitter.himage, Required(splitter, "himage"), load);

  // The frame table: each type's borders and offsets from one image set.
  using T = EkControlType;
  // Indexed by control type, so the rows must follow the order of EkControlType exactly. Several
  // types share a set, such as the two rows for edit. Types beyond the last row get nullptr, as
  // the language fills the rest of the array.
  const EkTextureSet* const frameSets[T::Count] = {nullptr,
                                                   nullptr,
                                                   &t.window.image,
                                                   &t.panel.image,
                                                   &t.control.image,
                                                   nullptr,
                                                   &t.button.image,
                                                   &t.captionbutton.image,
                                                   &t.radiobutton.image,
                                                   &t.tracker.image,
                                                   &t.rotator.image,
                                                   &t.hscrollbar.image,
                                                   &t.vscrollbar.image,
                                                   &t.edit.image,
                                                   &t.edit.image,
                                                   &t.progressbar.image,
                                                   &t.control.image,
                                                   &t.control.image,
                                                   &t.tabset.image,
                                                   &t.menu.image,
                                                   &t.menubar.image};
  for (int32_t type = 0; type < T::Count; ++type) {
    const EkTextureSet* set = frameSets[type];
    // The numbers are copied, not the pointers, which lead into the staging textures and would not
    // outlast them. A type without a set gets a frame of zeros.
    t.frames[type] = set == nullptr ? EkFrameData{}
                                    : EkFrameData{set->borderx, set->bordery, set->contentoffsetx, set->contentoffsety};
  }
}
