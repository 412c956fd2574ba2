// The enumerations whose values have text names, with their names tables.
// Lenient parsers give 0 for an empty text and for a text that is no name;
// the strict ones are marked.
#pragma once

#include "core/ek_enum.h"

#include <cstdint>

// Point types of the envelope computer.
class EkEnvelopePointType {
 public:
  // Values start at 0 and rise by one, and each is also the index of its text in Names. A new
  // value belongs at the end, since one put in the middle shifts every later number and pairs it
  // with the wrong text.
  enum Value : int32_t { Mode1, Mode2, Mode3, Free1, Smooth1, Smooth2, Stairs, Pulses };
  // Must equal the last enumerator plus one: Pulses is 7, so the count is 8. Nothing ties it to
  // the enum, so both have to be changed together.
  static constexpr int32_t Count = 8;
  // Declared only, so exactly one source file has to define it, in enumerator order. Too many
  // texts fail to compile, but too few compile and leave null pointers at the end.
  static const char* const Names[Count];
  // Returns a plain int32_t, so a caller needing a Value has to cast. As the parser is lenient, a
  // result of 0 may mean Mode1 or an unknown text; a caller that must tell them apart has to check
  // the text itself.
  static int32_t Parse(const EkString& text);
};

// Takes int32_t, to which an enumerator of any of these classes converts silently. The compiler
// therefore accepts a value of the wrong enumeration, and the text is then that of whichever entry
// shares its number.
EkString EkEnvelopePointTypeName(int32_t value);

// Smoothing modes of the envelope computer.
class EkEnvelopeSmoothing {
 public:
  // Mode1 and Mode2 are also point types with the same numbers, 0 and 1. Only the class qualifier
  // tells the two enumerations apart, so a bare integer has to be kept with its meaning.
  enum Value : int32_t { Mode1, Mode2 };
  static constexpr int32_t Count = 2;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkEnvelopeSmoothingName(int32_t value);

// Numbered differently from the horizontal part of EkAlignment: here Left is 0 and Center 1, there
// center is 0 and left 1. Converting between them needs a mapping, 0 to 1, 1 to 0 and 2 to 2;
// passing Left unchanged as an alignment would give CenterCenter.
class EkHorizontalObjectLayout {
 public:
  enum Value : int32_t { Left, Center, Right };
  static constexpr int32_t Count = 3;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkHorizontalObjectLayoutName(int32_t value);

// The vertical counterpart, again with Center in the middle. Top is 0 here but 1 in the vertical
// part of EkAlignment, so Top with a centered horizontal part becomes 1 * 4 + 0 = 4, CenterTop.
class EkVerticalObjectLayout {
 public:
  enum Value : int32_t { Top, Center, Bottom };
  static constexpr int32_t Count = 3;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkVerticalObjectLayoutName(int32_t value);

// Strict: an empty text gives 0; a text that is no name throws
// "Invalid EkBitmapFill identifier to parse ({0}).".
class EkBitmapFill {
 public:
  enum Value : int32_t { Stretch, HPattern, VPattern, Pattern };
  static constexpr int32_t Count = 4;
  static const char* const Names[Count];
  // An empty text and the name of Stretch both give 0 without an exception. Callers passing text
  // from outside must be ready for the throw, which the lenient parsers do not have.
  static int32_t Parse(const EkString& text);
};

// Pixel operators.
// Strict: an empty text gives 1; a text that is no name throws
// "Invalid EkColorOp identifier to parse ({0}).".
class EkColorOp {
 public:
  // None is 0 and Alphablend 1, so the result for an empty text is Alphablend, not None. Moving
  // either of them changes what an omitted operator means.
  enum Value : int32_t {
    None,
    Alphablend,
    Modulate,
    Copy,
    Overlay,
    Color,
    Invert,
    Add,
    Subtract,
    Lighten,
    Darken,
    Difference,
    IncContrast,
    DecContrast,
    LightenByContrast,
    DarkenByContrast,
    AddAndOverflow
  };
  static constexpr int32_t Count = 17;
  // An index taken from a stored number has to be checked against 0 to 16 before it is used here,
  // as a plain array does no range check.
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

class EkControlType {
 public:
  // Empty is the fallback of the lenient parser, so it has to stay first. MenuBar, the last value,
  // is 20.
  enum Value : int32_t {
    Empty,
    NoBackground,
    Window,
    Panel,
    Control,
    Static,
    Button,
    CaptionButton,
    CheckBox,
    Tracker,
    Rotator,
    HScrollBar,
    VScrollBar,
    Edit,
    Switcher,
    ProgressBar,
    ListBox,
    TreeControl,
    TabSet,
    Menu,
    MenuBar
  };
  static constexpr int32_t Count = 21;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkControlTypeName(int32_t value);

class EkCaptionType {
 public:
  // None comes first, so an unknown caption text means no caption type instead of an arbitrary
  // size. Small is 1 and Normal 2 here, while EkStdFont has Normal at 0 and Small at 3.
  enum Value : int32_t { None, Small, Normal, Large };
  static constexpr int32_t Count = 4;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkCaptionTypeName(int32_t value);

// Alignments: horizontal part value % 4 (0 center, 1 left, 2 right), vertical part value / 4
// (0 center, 1 top, 2 bottom); "yyy" and "xxx" fill the unused horizontal position 3.
// Strict: an empty text gives 0; a text that is no name throws
// "Invalid EkAlignment identifier to parse ({0}).".
class EkAlignment {
 public:
  // The order is the encoding: value = vertical * 4 + horizontal. LeftTop is 1 * 4 + 1 = 5, and
  // RightBottom is 2 * 4 + 2 = 10, from which 10 % 4 = 2 and 10 / 4 = 2 give the parts back.
  // Unused3 and Unused7 hold their places so that the next row starts at a multiple of four;
  // removing one would break the arithmetic for all later values.
  enum Value : int32_t {
    CenterCenter,
    LeftCenter,
    RightCenter,
    Unused3,
    CenterTop,
    LeftTop,
    RightTop,
    Unused7,
    CenterBottom,
    LeftBottom,
    RightBottom
  };
  // Includes the two unused positions, so only nine of the eleven values are real alignments. A
  // loop over the whole range has to skip those with value % 4 == 3.
  static constexpr int32_t Count = 11;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

class EkModalValue {
 public:
  // None is 0, so a value can be tested for being set by comparing it with zero. Yes and No are 3
  // and 4 here but 0 and 1 in EkStdBitmap, so the two must not be exchanged.
  enum Value : int32_t { None, Ok, Cancel, Yes, No };
  static constexpr int32_t Count = 5;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkModalValueName(int32_t value);

class EkCheckBoxState {
 public:
  // The order matches the icons CheckBoxOff, CheckBoxOn and CheckBoxGrayed of EkStdIcon, which are
  // 47, 48 and 49: CheckBoxOff plus Grayed is 47 + 2 = 49. Keep both sequences in step.
  enum Value : int32_t { Off, On, Grayed };
  static constexpr int32_t Count = 3;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkCheckBoxStateName(int32_t value);

// Style sizes.
class EkStdSize {
 public:
  enum Value : int32_t {
    DefLayoutSpace,
    ScrollerLayoutSpace,
    XSpaceInEkContent,
    YSpaceInEkContent,
    XBorderInEkContent,
    YBorderInEkContent,
    DefaultListBoxItemHeight,
    ListBoxItemCheckBoxSize,
    DefaultTreeItemHeight,
    TreeItemCheckBoxSize,
    AlphaEnabled,
    AlphaDisabled,
    TabSetLeftSize,
    TabSetRightSize,
    TabSetOverlapSize,
    MenuBarLeftSize,
    MenuBarRightSize,
    MenuBarOverlapSize,
    CheckBoxIconSize,
    MaxStdIconSizeX,
    MaxStdIconSizeY,
    MaxStdBitmapSizeX,
    MaxStdBitmapSizeY,
    HSplitterSize,
    VSplitterSize,
    WindowBorderSizeX,
    WindowBorderSizeY
  };
  static constexpr int32_t Count = 27;
  static const char* const Names[Count];
  // An unknown name gives 0, which is DefLayoutSpace, a real entry. A misspelt size name is thus
  // not reported but selects that one.
  static int32_t Parse(const EkString& text);
};

class EkStdCursor {
 public:
  // Arrow is the fallback for unknown names. Some names recur in EkStdIcon with other numbers:
  // Eraser is 7 here and 34 there.
  enum Value : int32_t {
    Arrow,
    Wait,
    Cross,
    IBeam,
    Link,
    No,
    Pen,
    Eraser,
    Selection,
    Move,
    Size,
    ArrowUD,
    ArrowLR,
    Hollow
  };
  static constexpr int32_t Count = 14;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkStdCursorName(int32_t value);

class EkStdFont {
 public:
  // Normal is 0, so an unknown font name falls back to the normal font.
  enum Value : int32_t { Normal, Bold, Italic, Small, Large1, Large2, Large3, Large4 };
  static constexpr int32_t Count = 8;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkStdFontName(int32_t value);

class EkStdIcon {
 public:
  // Numbered from Left, 0, to Phone, 52. There is no value for "no icon": the lenient parser
  // answers an empty text with Left, so a caller to whom empty means no icon has to test for it
  // before parsing.
  enum Value : int32_t {
    Left,
    Right,
    Up,
    Down,
    Add,
    Delete,
    MoveUp,
    MoveDown,
    Duplicate,
    Report,
    List,
    Eye,
    Plus,
    Minus,
    Mul,
    Div,
    Close,
    Maximize,
    Unmaximize,
    Minimize,
    Help,
    Collapse,
    Load,
    Save,
    SaveAs,
    DeleteFile,
    Directory,
    DirectoryUp,
    Cancel,
    Ok,
    Default,
    Enable,
    Pencil,
    Selector,
    Eraser,
    Arrow,
    ClipboardCopy,
    ClipboardPaste,
    Process,
    Play,
    Pause,
    ZoomIn,
    ZoomOut,
    ZoomDefault,
    Bullet1,
    Bullet2,
    Bullet3,
    CheckBoxOff,
    CheckBoxOn,
    CheckBoxGrayed,
    Www,
    Mail,
    Phone
  };
  static constexpr int32_t Count = 53;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkStdIconName(int32_t value);

class EkStdBitmap {
 public:
  // Yes is 0 and so also the result for an empty or unknown text; a caller wanting no bitmap then
  // has to check the text first.
  enum Value : int32_t { Yes, No, Notice, Question, Exclamation };
  static constexpr int32_t Count = 5;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkStdBitmapName(int32_t value);

class EkStdColor {
 public:
  // Text is the fallback for unknown names. Red, Green and Blue are the entries 5, 6 and 7 of this
  // list, not color values.
  enum Value : int32_t { Text, Shape, Highlight, Light, Dark, Red, Green, Blue };
  static constexpr int32_t Count = 8;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

EkString EkStdColorName(int32_t value);

// Names of the signal generator's predefined shapes.
class EkSignalShapeNames {
 public:
  // Here too the number is the position, from Exponencial at 0 to Mess at 15. The spelling of an
  // enumerator does not affect parsing, which goes by the texts.
  enum Value : int32_t {
    Exponencial,
    Triangle,
    SinePower8,
    SinePower4,
    SineSquare,
    Sine,
    Harmonics,
    MoreHarmonics,
    Disharmonics,
    SineSquareRoot,
    Sine4Root,
    Rectangle,
    Saw,
    FullSaw,
    Noise,
    Mess
  };
  static constexpr int32_t Count = 16;
  static const char* const Names[Count];
  static int32_t Parse(const EkString& text);
};

// Languages and countries.
class EkLocale {
 public:
  // Nested so that names found in both lists can coexist: Fiji is 35 as a language and 72 as a
  // country, Nauru 83 and 149, Tonga 123 and 214.
  class Language {
   public:
    // Alphabetical only from Abkhazian, 2, to Zulu, 140. Nynorsk follows as 141, so a search must
    // not rely on sorted order, and sorting it in would renumber the languages after it.
    enum Value : int32_t {
      Default,
      C,
      Abkhazian,
      Afan,
      Afar,
      Afrikaans,
      Albanian,
      Amharic,
      Arabic,
      Armenian,
      Assamese,
      Aymara,
      Azerbaijani,
      Bashkir,
      Basque,
      Bengali,
      Bhutani,
      Bihari,
      Bislama,
      Breton,
      Bulgarian,
      Burmese,
      Byelorussian,
      Cambodian,
      Catalan,
      Chinese,
      Corsican,
      Croatian,
      Czech,
      Danish,
      Dutch,
      English,
      Esperanto,
      Estonian,
      Faroese,
      Fiji,
      Finnish,
      French,
      Frisian,
      Gaelic,
      Galician,
      Georgian,
      German,
      Greek,
      Greenlandic,
      Guarani,
      Gujarati,
      Hausa,
      Hebrew,
      Hindi,
      Hungarian,
      Icelandic,
      Indonesian,
      Interlingua,
      Interlingue,
      Inuktitut,
      Inupiak,
      Irish,
      Italian,
      Japanese,
      Javanese,
      Kannada,
      Kashmiri,
      Kazakh,
      Kinyarwanda,
      Kirghiz,
      Korean,
      Kurdish,
      Kurundi,
      Laothian,
      Latin,
      Latvian,
      Lingala,
      Lithuanian,
      Macedonian,
      Malagasy,
      Malay,
      Malayalam,
      Maltese,
      Maori,
      Marathi,
      Moldavian,
      Mongolian,
      Nauru,
      Nepali,
      Norwegian,
      Occitan,
      Oriya,
      Pashto,
      Persian,
      Polish,
      Portuguese,
      Punjabi,
      Quechua,
      RhaetoRomance,
      Romanian,
      Russian,
      Samoan,
      Sangho,
      Sanskrit,
      Serbian,
      SerboCroatian,
      Sesotho,
      Setswana,
      Shona,
      Sindhi,
      Singhalese,
      Siswati,
      Slovak,
      Slovenian,
      Somali,
      Spanish,
      Sundanese,
      Swahili,
      Swedish,
      Tagalog,
      Tajik,
      Tamil,
      Tatar,
      Telugu,
      Thai,
      Tibetan,
      Tigrinya,
      Tonga,
      Tsonga,
      Turkish,
      Turkmen,
      Twi,
      Uigur,
      Ukrainian,
      Urdu,
      Uzbek,
      Vietnamese,
      Volapuk,
      Welsh,
      Wolof,
      Xhosa,
      Yiddish,
      Yoruba,
      Zhuang,
      Zulu,
      Nynorsk
    };
    static constexpr int32_t Count = 142;
    static const char* const Names[Count];
    // Default, 0, is the answer to an unknown language, which keeps it distinct from C, 1.
    static int32_t Parse(const EkString& text);
  };
  class Country {
   public:
    // Default is 0 and Zimbabwe 240. The numbers are positions in this list, not dialling or
    // standard country codes: Germany is 82.
    enum Value : int32_t {
      Default,
      Afghanistan,
      Albania,
      Algeria,
      AmericanSamoa,
      Andorra,
      Angola,
      Anguilla,
      Antarctica,
      AntiguaAndBarbuda,
      Argentina,
      Armenia,
      Aruba,
      Australia,
      Austria,
      Azerbaijan,
      Bahamas,
      Bahrain,
      Bangladesh,
      Barbados,
      Belarus,
      Belgium,
      Belize,
      Benin,
      Bermuda,
      Bhutan,
      Bolivia,
      BosniaAndHerzegowina,
      Botswana,
      BouvetIsland,
      Brazil,
      BritishIndianOceanTerritory,
      BruneiDarussalam,
      Bulgaria,
      BurkinaFaso,
      Burundi,
      Cambodia,
      Cameroon,
      Canada,
      CapeVerde,
      CaymanIslands,
      CentralAfricanRepublic,
      Chad,
      Chile,
      China,
      ChristmasIsland,
      CocosIslands,
      Colombia,
      Comoros,
      DemocraticRepublicOfCongo,
      PeoplesRepublicOfCongo,
      CookIslands,
      CostaRica,
      IvoryCoast,
      Croatia,
      Cuba,
      Cyprus,
      CzechRepublic,
      Denmark,
      Djibouti,
      Dominica,
      DominicanRepublic,
      EastTimor,
      Ecuador,
      Egypt,
      ElSalvador,
      EquatorialGuinea,
      Eritrea,
      Estonia,
      Ethiopia,
      FalklandIslands,
      FaroeIslands,
      Fiji,
      Finland,
      France,
      MetropolitanFrance,
      FrenchGuiana,
      FrenchPolynesia,
      FrenchSouthernTerritories,
      Gabon,
      Gambia,
      Georgia,
      Germany,
      Ghana,
      Gibraltar,
      Greece,
      Greenland,
      Grenada,
      Guadeloupe,
      Guam,
      Guatemala,
      Guinea,
      GuineaBissau,
      Guyana,
      Haiti,
      HeardAndMcDonaldIslands,
      Honduras,
      HongKong,
      Hungary,
      Iceland,
      India,
      Indonesia,
      Iran,
      Iraq,
      Ireland,
      Israel,
      Italy,
      Jamaica,
      Japan,
      Jordan,
      Kazakhstan,
      Kenya,
      Kiribati,
      DemocraticRepublicOfKorea,
      RepublicOfKorea,
      Kuwait,
      Kyrgyzstan,
      Lao,
      Latvia,
      Lebanon,
      Lesotho,
      Liberia,
      LibyanArabJamahiriya,
      Liechtenstein,
      Lithuania,
      Luxembourg,
      Macau,
      Macedonia,
      Madagascar,
      Malawi,
      Malaysia,
      Maldives,
      Mali,
      Malta,
      MarshallIslands,
      Martinique,
      Mauritania,
      Mauritius,
      Mayotte,
      Mexico,
      Micronesia,
      Moldova,
      Monaco,
      Mongolia,
      Montserrat,
      Morocco,
      Mozambique,
      Myanmar,
      Namibia,
      Nauru,
      Nepal,
      Netherlands,
      NetherlandsAntilles,
      NewCaledonia,
      NewZealand,
      Nicaragua,
      Niger,
      Nigeria,
      Niue,
      NorfolkIsland,
      NorthernMarianaIslands,
      Norway,
      Oman,
      Pakistan,
      Palau,
      PalestinianTerritory,
      Panama,
      PapuaNewGuinea,
      Paraguay,
      Peru,
      Philippines,
      Pitcairn,
      Poland,
      Portugal,
      PuertoRico,
      Qatar,
      Reunion,
      Romania,
      RussianFederation,
      Rwanda,
      SaintKittsAndNevis,
      StLucia,
      StVincentAndTheGrenadines,
      Samoa,
      SanMarino,
      SaoTomeAndPrincipe,
      SaudiArabia,
      Senegal,
      Seychelles,
      SierraLeone,
      Singapore,
      Slovakia,
      Slovenia,
      SolomonIslands,
      Somalia,
      SouthAfrica,
      SouthGeorgiaAndTheSouthSandwichIslands,
      Spain,
      SriLanka,
      StHelena,
      StPierreAndMiquelon,
      Sudan,
      Suriname,
      SvalbardAndJanMayenIslands,
      Swaziland,
      Sweden,
      Switzerland,
      SyrianArabRepublic,
      Taiwan,
      Tajikistan,
      Tanzania,
      Thailand,
      Togo,
      Tokelau,
      Tonga,
      TrinidadAndTobago,
      Tunisia,
      Turkey,
      Turkmenistan,
      TurksAndCaicosIslands,
      Tuvalu,
      Uganda,
      Ukraine,
      UnitedArabEmirates,
      UnitedKingdom,
      UnitedStates,
      UnitedStatesMinorOutlyingIslands,
      Uruguay,
      Uzbekistan,
      Vanuatu,
      VaticanCityState,
      Venezuela,
      VietNam,
      BritishVirginIslands,
      USVirginIslands,
      WallisAndFutunaIslands,
      WesternSahara,
      Yemen,
      Yugoslavia,
      Zambia,
      Zimbabwe
    };
    static constexpr int32_t Count = 241;
    static const char* const Names[Count];
    static int32_t Parse(const EkString& text);
  };
  // Takes a Language value; a Country value compiles as well but names something unrelated.
  // Germany, 82 as a country, is the number of Mongolian here.
  static EkString LanguageName(int32_t value);
  // Takes a Country value. German, 42 as a language, is the number of Chad here, so language and
  // country numbers must be kept apart by the caller.
  static EkString CountryName(int32_t value);
};
