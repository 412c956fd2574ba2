/*
 * Supplies the name tables that the lookup templates work on, and ties each enumeration to its
 * parser and, for some, a name getter. A value is nothing but the position of its name, so
 * inserting, removing or sorting entries renumbers those behind. EkBitmapFill, EkColorOp and
 * EkAlignment parse strictly and throw on an unknown text; the others fall back to 0, so their
 * first entry also stands for unreadable input. The hash table behind a parser is built from the
 * names at its first lookup.
 */
#include "core/ek_enum_tables.h"

// Build settles on a prefix of two characters for these names, so the three that begin with "Mode"
// share one chain and Find tells them apart by comparing the full text. The blank and the digit
// are part of the name.
const char* const EkEnvelopePointType::Names[EkEnvelopePointType::Count] = {
    "Mode 1", "Mode 2", "Mode 3", "Free 1", "Smooth 1", "Smooth 2", "Stairs", "Pulses",
};

// An empty or unknown text gives 0, the same as "Mode 1". A caller that has to tell these cases
// apart can use EkEnumFind, which gives -1 for an unknown text.
int32_t EkEnvelopePointType::Parse(const EkString& text) { return EkEnumParseLenient<EkEnvelopePointType>(text); }

// Gives the text that Parse accepts, so 3 becomes "Free 1" and parses to 3 again. A value out of
// range becomes an empty string, which Parse turns into 0.
EkString EkEnvelopePointTypeName(int32_t value) { return EkEnumNameOf<EkEnvelopePointType>(value); }

// Both names start alike, but two names in one bucket are few enough for Build to stop at prefix
// length 1. "Mode 2" is then found on the second step of the chain, after "Mode 1" has failed to
// match.
const char* const EkEnvelopeSmoothing::Names[EkEnvelopeSmoothing::Count] = {
    "Mode 1",
    "Mode 2",
};

int32_t EkEnvelopeSmoothing::Parse(const EkString& text) { return EkEnumParseLenient<EkEnvelopeSmoothing>(text); }

EkString EkEnvelopeSmoothingName(int32_t value) { return EkEnumNameOf<EkEnvelopeSmoothing>(value); }

// "Left" stands first and is therefore also the result for an unknown text. "Center" is 1 here and
// in the vertical table, so the two must keep their middle entries in step if code relies on that.
const char* const EkHorizontalObjectLayout::Names[EkHorizontalObjectLayout::Count] = {
    "Left",
    "Center",
    "Right",
};

int32_t EkHorizontalObjectLayout::Parse(const EkString& text) {
  return EkEnumParseLenient<EkHorizontalObjectLayout>(text);
}

EkString EkHorizontalObjectLayoutName(int32_t value) { return EkEnumNameOf<EkHorizontalObjectLayout>(value); }

// Each enumeration has its own lookup table, so "Left" is unknown here and parses to 0, which is
// "Top".
const char* const EkVerticalObjectLayout::Names[EkVerticalObjectLayout::Count] = {
    "Top",
    "Center",
    "Bottom",
};

int32_t EkVerticalObjectLayout::Parse(const EkString& text) { return EkEnumParseLenient<EkVerticalObjectLayout>(text); }

EkString EkVerticalObjectLayoutName(int32_t value) { return EkEnumNameOf<EkVerticalObjectLayout>(value); }

// The whole text has to match, so "Pattern" gives 3 and is not mistaken for the end of "HPattern"
// (1) or "VPattern" (2).
const char* const EkBitmapFill::Names[EkBitmapFill::Count] = {
    "Stretch",
    "HPattern",
    "VPattern",
    "Pattern",
};

// Only an empty text falls back to 0, "Stretch". The last argument is the name shown in the
// exception message, so it has to follow a renaming of the type by hand.
int32_t EkBitmapFill::Parse(const EkString& text) { return EkEnumParseStrict<EkBitmapFill>(text, 0, "EkBitmapFill"); }

// Some names begin with another one, such as "LightenByContrast" (14) with "Lighten" (9) and
// "AddAndOverflow" (16) with "Add" (7). A hash prefix may not separate them; the full comparison
// does.
const char* const EkColorOp::Names[EkColorOp::Count] = {
    "None",
    "Alphablend",
    "Modulate",
    "Copy",
    "Overlay",
    "Color",
    "Invert",
    "Add",
    "Subtract",
    "Lighten",
    "Darken",
    "Difference",
    "IncContrast",
    "DecContrast",
    "LightenByContrast",
    "DarkenByContrast",
    "AddAndOverflow",
};

// An empty text means 1, "Alphablend", and not the first entry. To get 0 the text has to say
// "None"; any other unknown text throws.
int32_t EkColorOp::Parse(const EkString& text) { return EkEnumParseStrict<EkColorOp>(text, 1, "EkColorOp"); }

// The rows hold seven names each, so a value is 7 * row + column: "hscrollbar", in row 1 and
// column 4, is 11. Adding a name inside a row shifts everything after it, so new ones belong at
// the end.
const char* const EkControlType::Names[EkControlType::Count] = {
    "empty",         "nobackground", "window",  "panel",       "control",    "static",     "button",
    "captionbutton", "checkbox",     "tracker", "rotator",     "hscrollbar", "vscrollbar", "edit",
    "switcher",      "progressbar",  "listbox", "treecontrol", "tabset",     "menu",       "menubar",
};

// An unknown control name gives 0, "empty", without an exception, so a misspelt type shows up only
// in the result.
int32_t EkControlType::Parse(const EkString& text) { return EkEnumParseLenient<EkControlType>(text); }

EkString EkControlTypeName(int32_t value) { return EkEnumNameOf<EkControlType>(value); }

// "none" is 0, so a missing, an unknown and an explicit "none" caption type all parse to the same
// value.
const char* const EkCaptionType::Names[EkCaptionType::Count] = {
    "none",
    "small",
    "normal",
    "large",
};

int32_t EkCaptionType::Parse(const EkString& text) { return EkEnumParseLenient<EkCaptionType>(text); }

EkString EkCaptionTypeName(int32_t value) { return EkEnumNameOf<EkCaptionType>(value); }

// The position combines two parts: the low two bits are horizontal (0 center, 1 left, 2 right) and
// the rest is vertical (0 center, 1 top, 2 bottom), so "left,bottom" is 2 * 4 + 1 = 9. "yyy" and
// "xxx" occupy positions 3 and 7, where the low bits are 3; without them the later names would
// move. Both can be parsed like the other names.
const char* const EkAlignment::Names[EkAlignment::Count] = {
    "center,center", "left,center", "right,center",  "yyy",         "center,top",   "left,top",
    "right,top",     "xxx",         "center,bottom", "left,bottom", "right,bottom",
};

// Empty text gives 0, "center,center". The comma is part of the name and has no blank behind it,
// so "left, top" throws while "LEFT,TOP" gives 5.
int32_t EkAlignment::Parse(const EkString& text) { return EkEnumParseStrict<EkAlignment>(text, 0, "EkAlignment"); }

// "no" (4) is the beginning of "none" (0), and the two stay apart because Find compares whole
// names. An unknown answer parses to 0, not to "cancel".
const char* const EkModalValue::Names[EkModalValue::Count] = {
    "none", "ok", "cancel", "yes", "no",
};

int32_t EkModalValue::Parse(const EkString& text) { return EkEnumParseLenient<EkModalValue>(text); }

EkString EkModalValueName(int32_t value) { return EkEnumNameOf<EkModalValue>(value); }

// With prefix length 1, "off" and "on" both hash to 554, which is slot 2 of 3, and "grayed" hashes
// to 514, slot 1. "off" takes slot 2, "on" moves to the free slot 0, and next[2] = 0 leads Find to
// it.
const char* const EkCheckBoxState::Names[EkCheckBoxState::Count] = {
    "off",
    "on",
    "grayed",
};

int32_t EkCheckBoxState::Parse(const EkString& text) { return EkEnumParseLenient<EkCheckBoxState>(text); }

EkString EkCheckBoxStateName(int32_t value) { return EkEnumNameOf<EkCheckBoxState>(value); }

// Sizes with an x and a y part are neighbours, x first: "maxstdiconsizex" is 19 and
// "maxstdiconsizey" is 20. The names contain no blanks or separators, and a text has to be written
// the same way apart from case.
const char* const EkStdSize::Names[EkStdSize::Count] = {
    "deflayoutspace",
    "scrollerlayoutspace",
    "xspaceinekcontent",
    "yspaceinekcontent",
    "xborderinekcontent",
    "yborderinekcontent",
    "defaultlistboxitemheight",
    "listboxitemcheckboxsize",
    "defaulttreeitemheight",
    "treeitemcheckboxsize",
    "alphaenabled",
    "alphadisabled",
    "tabsetleftsize",
    "tabsetrightsize",
    "tabsetoverlapsize",
    "menubarleftsize",
    "menubarrightsize",
    "menubaroverlapsize",
    "checkboxiconsize",
    "maxstdiconsizex",
    "maxstdiconsizey",
    "maxstdbitmapsizex",
    "maxstdbitmapsizey",
    "hsplittersize",
    "vsplittersize",
    "windowbordersizex",
    "windowbordersizey",
};

// The fallback 0 is a real size, "deflayoutspace", so a misspelt name yields that size and the
// caller cannot see the difference.
int32_t EkStdSize::Parse(const EkString& text) { return EkEnumParseLenient<EkStdSize>(text); }

// Seven names to a row: "eraser" opens the second row and is 7. The same word in EkStdIcon is 34,
// so values must not be carried from one enumeration to the other.
const char* const EkStdCursor::Names[EkStdCursor::Count] = {
    "arrow",  "wait",      "cross", "ibeam", "link",    "no",      "pen",
    "eraser", "selection", "move",  "size",  "arrowud", "arrowlr", "hollow",
};

int32_t EkStdCursor::Parse(const EkString& text) { return EkEnumParseLenient<EkStdCursor>(text); }

EkString EkStdCursorName(int32_t value) { return EkEnumNameOf<EkStdCursor>(value); }

// The digit in a name is not its value: "large1" is 4 and "large4" is 7. An unknown font name
// gives 0, "normal".
const char* const EkStdFont::Names[EkStdFont::Count] = {
    "normal", "bold", "italic", "small", "large1", "large2", "large3", "large4",
};

int32_t EkStdFont::Parse(const EkString& text) { return EkEnumParseLenient<EkStdFont>(text); }

EkString EkStdFontName(int32_t value) { return EkEnumNameOf<EkStdFont>(value); }

// Six names to a row, so "saveas", the first of row 4, is 24. The three check box icons stand in
// the order of EkCheckBoxState, off, on, grayed, from 47 to 49, so 47 plus the state is the
// matching icon; reordering either table breaks that relation.
const char* const EkStdIcon::Names[EkStdIcon::Count] = {
    "left",          "right",          "up",        "down",        "add",     "delete",
    "moveup",        "movedown",       "duplicate", "report",      "list",    "eye",
    "plus",          "minus",          "mul",       "div",         "close",   "maximize",
    "unmaximize",    "minimize",       "help",      "collapse",    "load",    "save",
    "saveas",        "deletefile",     "directory", "directoryup", "cancel",  "ok",
    "default",       "enable",         "pencil",    "selector",    "eraser",  "arrow",
    "clipboardcopy", "clipboardpaste", "process",   "play",        "pause",   "zoomin",
    "zoomout",       "zoomdefault",    "bullet1",   "bullet2",     "bullet3", "checkboxoff",
    "checkboxon",    "checkboxgrayed", "www",       "mail",        "phone",
};

// An unknown icon name gives 0, which is the icon "left" and not an empty one.
int32_t EkStdIcon::Parse(const EkString& text) { return EkEnumParseLenient<EkStdIcon>(text); }

EkString EkStdIconName(int32_t value) { return EkEnumNameOf<EkStdIcon>(value); }

// "yes" and "no" are 0 and 1 here but 3 and 4 in EkModalValue, so a conversion between the two has
// to go by name or by an explicit mapping.
const char* const EkStdBitmap::Names[EkStdBitmap::Count] = {
    "yes", "no", "notice", "question", "exclamation",
};

int32_t EkStdBitmap::Parse(const EkString& text) { return EkEnumParseLenient<EkStdBitmap>(text); }

EkString EkStdBitmapName(int32_t value) { return EkEnumNameOf<EkStdBitmap>(value); }

const char* const EkStdColor::Names[EkStdColor::Count] = {
    "text", "shape", "highlight", "light", "dark", "red", "green", "blue",
};

// Only the listed names count. A hexadecimal colour such as "FF0000" is unknown here and gives 0,
// "text"; EkColor::FromHexText reads that kind of text.
int32_t EkStdColor::Parse(const EkString& text) { return EkEnumParseLenient<EkStdColor>(text); }

EkString EkStdColorName(int32_t value) { return EkEnumNameOf<EkStdColor>(value); }

// Digits belong to the names and say nothing about the value: "Sine power 8" is 2 and "Sine
// 4-root" is 10. Plain "Sine" is 5, although other names begin with it.
const char* const EkSignalShapeNames::Names[EkSignalShapeNames::Count] = {
    "Exponencial",    "Triangle",     "Sine power 8",     "Sine power 4", "Sine square", "Sine", "Harmonics",
    "More harmonics", "Disharmonics", "Sine square root", "Sine 4-root",  "Rectangle",   "Saw",  "Full saw",
    "Noise",          "Mess",
};

int32_t EkSignalShapeNames::Parse(const EkString& text) { return EkEnumParseLenient<EkSignalShapeNames>(text); }

// Six names to a row, so "German", the first of row 7, is 42. "Nynorsk" stands at 141 behind
// "Zulu", out of alphabetical order; sorting it in would renumber the languages after its new
// place.
const char* const EkLocale::Language::Names[EkLocale::Language::Count] = {
    "Default",     "C",          "Abkhazian",   "Afan",      "Afar",          "Afrikaans",
    "Albanian",    "Amharic",    "Arabic",      "Armenian",  "Assamese",      "Aymara",
    "Azerbaijani", "Bashkir",    "Basque",      "Bengali",   "Bhutani",       "Bihari",
    "Bislama",     "Breton",     "Bulgarian",   "Burmese",   "Byelorussian",  "Cambodian",
    "Catalan",     "Chinese",    "Corsican",    "Croatian",  "Czech",         "Danish",
    "Dutch",       "English",    "Esperanto",   "Estonian",  "Faroese",       "Fiji",
    "Finnish",     "French",     "Frisian",     "Gaelic",    "Galician",      "Georgian",
    "German",      "Greek",      "Greenlandic", "Guarani",   "Gujarati",      "Hausa",
    "Hebrew",      "Hindi",      "Hungarian",   "Icelandic", "Indonesian",    "Interlingua",
    "Interlingue", "Inuktitut",  "Inupiak",     "Irish",     "Italian",       "Japanese",
    "Javanese",    "Kannada",    "Kashmiri",    "Kazakh",    "Kinyarwanda",   "Kirghiz",
    "Korean",      "Kurdish",    "Kurundi",     "Laothian",  "Latin",         "Latvian",
    "Lingala",     "Lithuanian", "Macedonian",  "Malagasy",  "Malay",         "Malayalam",
    "Maltese",     "Maori",      "Marathi",     "Moldavian", "Mongolian",     "Nauru",
    "Nepali",      "Norwegian",  "Occitan",     "Oriya",     "Pashto",        "Persian",
    "Polish",      "Portuguese", "Punjabi",     "Quechua",   "RhaetoRomance", "Romanian",
    "Russian",     "Samoan",     "Sangho",      "Sanskrit",  "Serbian",       "SerboCroatian",
    "Sesotho",     "Setswana",   "Shona",       "Sindhi",    "Singhalese",    "Siswati",
    "Slovak",      "Slovenian",  "Somali",      "Spanish",   "Sundanese",     "Swahili",
    "Swedish",     "Tagalog",    "Tajik",       "Tamil",     "Tatar",         "Telugu",
    "Thai",        "Tibetan",    "Tigrinya",    "Tonga",     "Tsonga",        "Turkish",
    "Turkmen",     "Twi",        "Uigur",       "Ukrainian", "Urdu",          "Uzbek",
    "Vietnamese",  "Volapuk",    "Welsh",       "Wolof",     "Xhosa",         "Yiddish",
    "Yoruba",      "Zhuang",     "Zulu",        "Nynorsk",
};

// Names of two words are written as one, so "SerboCroatian" gives 101 while "Serbo Croatian" is
// unknown and gives 0, "Default".
int32_t EkLocale::Language::Parse(const EkString& text) { return EkEnumParseLenient<EkLocale::Language>(text); }

EkString EkLocale::LanguageName(int32_t value) { return EkEnumNameOf<EkLocale::Language>(value); }

// The order is not strictly alphabetical: "IvoryCoast" is 53, between "CostaRica" and "Croatia".
// "DemocraticRepublicOfCongo" and "DemocraticRepublicOfKorea" agree in their first 20 characters,
// so a shorter hash prefix puts them in one chain.
const char* const EkLocale::Country::Names[EkLocale::Country::Count] = {
    "Default",
    "Afghanistan",
    "Albania",
    "Algeria",
    "AmericanSamoa",
    "Andorra",
    "Angola",
    "Anguilla",
    "Antarctica",
    "AntiguaAndBarbuda",
    "Argentina",
    "Armenia",
    "Aruba",
    "Australia",
    "Austria",
    "Azerbaijan",
    "Bahamas",
    "Bahrain",
    "Bangladesh",
    "Barbados",
    "Belarus",
    "Belgium",
    "Belize",
    "Benin",
    "Bermuda",
    "Bhutan",
    "Bolivia",
    "BosniaAndHerzegowina",
    "Botswana",
    "BouvetIsland",
    "Brazil",
    "BritishIndianOceanTerritory",
    "BruneiDarussalam",
    "Bulgaria",
    "BurkinaFaso",
    "Burundi",
    "Cambodia",
    "Cameroon",
    "Canada",
    "CapeVerde",
    "CaymanIslands",
    "CentralAfricanRepublic",
    "Chad",
    "Chile",
    "China",
    "ChristmasIsland",
    "CocosIslands",
    "Colombia",
    "Comoros",
    "DemocraticRepublicOfCongo",
    "PeoplesRepublicOfCongo",
    "CookIslands",
    "CostaRica",
    "IvoryCoast",
    "Croatia",
    "Cuba",
    "Cyprus",
    "CzechRepublic",
    "Denmark",
    "Djibouti",
    "Dominica",
    "DominicanRepublic",
    "EastTimor",
    "Ecuador",
    "Egypt",
    "ElSalvador",
    "EquatorialGuinea",
    "Eritrea",
    "Estonia",
    "Ethiopia",
    "FalklandIslands",
    "FaroeIslands",
    "Fiji",
    "Finland",
    "France",
    "MetropolitanFrance",
    "FrenchGuiana",
    "FrenchPolynesia",
    "FrenchSouthernTerritories",
    "Gabon",
    "Gambia",
    "Georgia",
    "Germany",
    "Ghana",
    "Gibraltar",
    "Greece",
    "Greenland",
    "Grenada",
    "Guadeloupe",
    "Guam",
    "Guatemala",
    "Guinea",
    "GuineaBissau",
    "Guyana",
    "Haiti",
    "HeardAndMcDonaldIslands",
    "Honduras",
    "HongKong",
    "Hungary",
    "Iceland",
    "India",
    "Indonesia",
    "Iran",
    "Iraq",
    "Ireland",
    "Israel",
    "Italy",
    "Jamaica",
    "Japan",
    "Jordan",
    "Kazakhstan",
    "Kenya",
    "Kiribati",
    "DemocraticRepublicOfKorea",
    "RepublicOfKorea",
    "Kuwait",
    "Kyrgyzstan",
    "Lao",
    "Latvia",
    "Lebanon",
    "Lesotho",
    "Liberia",
    "LibyanArabJamahiriya",
    "Liechtenstein",
    "Lithuania",
    "Luxembourg",
    "Macau",
    "Macedonia",
    "Madagascar",
    "Malawi",
    "Malaysia",
    "Maldives",
    "Mali",
    "Malta",
    "MarshallIslands",
    "Martinique",
    "Mauritania",
    "Mauritius",
    "Mayotte",
    "Mexico",
    "Micronesia",
    "Moldova",
    "Monaco",
    "Mongolia",
    "Montserrat",
    "Morocco",
    "Mozambique",
    "Myanmar",
    "Namibia",
    "Nauru",
    "Nepal",
    "Netherlands",
    "NetherlandsAntilles",
    "NewCaledonia",
    "NewZealand",
    "Nicaragua",
    "Niger",
    "Nigeria",
    "Niue",
    "NorfolkIsland",
    "NorthernMarianaIslands",
    "Norway",
    "Oman",
    "Pakistan",
    "Palau",
    "PalestinianTerritory",
    "Panama",
    "PapuaNewGuinea",
    "Paraguay",
    "Peru",
    "Philippines",
    "Pitcairn",
    "Poland",
    "Portugal",
    "PuertoRico",
    "Qatar",
    "Reunion",
    "Romania",
    "RussianFederation",
    "Rwanda",
    "SaintKittsAndNevis",
    "StLucia",
    "StVincentAndTheGrenadines",
    "Samoa",
    "SanMarino",
    "SaoTomeAndPrincipe",
    "SaudiArabia",
    "Senegal",
    "Seychelles",
    "SierraLeone",
    "Singapore",
    "Slovakia",
    "Slovenia",
    "SolomonIslands",
    "Somalia",
    "SouthAfrica",
    "SouthGeorgiaAndTheSouthSandwichIslands",
    "Spain",
    "SriLanka",
    "StHelena",
    "StPierreAndMiquelon",
    "Sudan",
    "Suriname",
    "SvalbardAndJanMayenIslands",
    "Swaziland",
    "Sweden",
    "Switzerland",
    "SyrianArabRepublic",
    "Taiwan",
    "Tajikistan",
    "Tanzania",
    "Thailand",
    "Togo",
    "Tokelau",
    "Tonga",
    "TrinidadAndTobago",
    "Tunisia",
    "Turkey",
    "Turkmenistan",
    "TurksAndCaicosIslands",
    "Tuvalu",
    "Uganda",
    "Ukraine",
    "UnitedArabEmirates",
    "UnitedKingdom",
    "UnitedStates",
    "UnitedStatesMinorOutlyingIslands",
    "Uruguay",
    "Uzbekistan",
    "Vanuatu",
    "VaticanCityState",
    "Venezuela",
    "VietNam",
    "BritishVirginIslands",
    "USVirginIslands",
    "WallisAndFutunaIslands",
    "WesternSahara",
    "Yemen",
    "Yugoslavia",
    "Zambia",
    "Zimbabwe",
};

// Languages and countries are numbered separately although some names occur in both: "Fiji" is 72
// here and 35 as a language. The text alone does not show which parser it belongs to.
int32_t EkLocale::Country::Parse(const EkString& text) { return EkEnumParseLenient<EkLocale::Country>(text); }

// A negative value gives an empty string, which Country::Parse reads as 0, so an invalid number
// comes back from a round trip through text as "Default".
EkString EkLocale::CountryName(int32_t value) { return EkEnumNameOf<EkLocale::Country>(value); }
