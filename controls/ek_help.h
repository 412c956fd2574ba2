// Help mark-up: the help vocabulary, its conversion to HTML spans and the
// built-in help of the standard control types (name, description and usage
// lines stored into a help element, every text translated first).
#pragma once

#include "core/ek_string.h"

#include <cstdint>
#include <span>

class EkXmlItem;

// The tags a help text may use besides plain STML. The help page defines the
// first kEkHelpTagSetCount as tag sets; the rest keep their STML meaning.
inline constexpr const char* kEkHelpTags[] = {"name",      "shortcut", "shortcutnop", "control", "value", "range",
                                              "reference", "symbol",   "example",     "cred",    "cblue", "cgreen",
                                              "p",         "l1",       "l2",          "l3"};
inline constexpr int32_t kEkHelpTagSetCount = 9;

// Put in front of each help text joined to others: an empty justified
// paragraph in the small font.
inline constexpr const char kEkHelpSeparator[] = "<justify><s/></justify>";

// Replaces the help tags (exact, case-sensitive) by their HTML forms, row by
// row, start tag before end tag. Other tags stay; whoever writes the result
// as HTML escapes the rest.
void HelpTagsToSpans(EkString& text);

// Sets "controlname" and "control" to the translated name and description and
// appends one "controlitem" per line with the translated line as its text.
void EkStoreTypeHelp(EkXmlItem& item, const char* name, const char* description, std::span<const char* const> lines);

// The built-in help of the standard types, for their StoreHelpInfo overrides
// (after EkControl::StoreHelpInfo). Value entry: option bit 8 of a tracker,
// 16 of a knob.
void EkStoreProgressBarHelp(EkXmlItem& item);
void EkStoreSwitcherHelp(EkXmlItem& item);
void EkStoreTrackerHelp(EkXmlItem& item, bool secondValue, bool valueEntry);
void EkStoreRotatorHelp(EkXmlItem& item, bool valueEntry);
void EkStoreZoomerHelp(EkXmlItem& item);
void EkStoreTabSetHelp(EkXmlItem& item);
void EkStoreSplitterHelp(EkXmlItem& item);
void EkStoreEditHelp(EkXmlItem& item);
