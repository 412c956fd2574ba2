// The presets file of one preset type, and the part of a preset manager that
// does not depend on the edited class.
//
// One file per type, "<type name>presets.xml", in the application's data
// folder (the user's application-data folder itself when no application
// module runs): UTF-8 XML with its declaration. Names of elements and
// attributes compare without regard to case.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <StepSequencepresets ExchangeIndex="12"          root; its name is not read;
//       LastOnlineExchange="2026-01-02 10:00:00">    both attributes optional
//     <preset name="Kick" Count="16" Item0=".."/>    plain: optional "name" and
//                                                    "ExchangeIndex", then the
//                                                    kind's payload (attributes,
//                                                    children)
//     <Directory Name="Drums">                       a folder ("Name" required);
//       <preset name="Snare" compressed="1">         holds presets and folders,
//         789CB5..                                   nested to any depth
//       </preset>
//     </Directory>
//   </StepSequencepresets>
//
// A packed preset keeps only "name" and "compressed" (any value: its presence
// decides) outside; its text is the hexadecimal form (upper case when written,
// two digits a byte, high digit first; either case read, a last odd digit
// dropped) of a zlib stream (level 9) of the whole plain element written as a
// UTF-8 document with declaration. Reading one inflates at most 16 MiB, parses
// strictly (the raw bytes as plain XML when they are no zlib stream) and
// accepts only one root element named "preset". Only named presets are packed.
//
// Presets are numbered 0, 1, 2 ... in tree order: depth first in document
// order, an element before its children, over every "preset" at any depth.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_event.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "streams/ek_compress_stream.h"

#include <cstdint>
#include <vector>

class EkControl;
class EkMemoryStream;
class EkStream;
class EkXmlItem;

// Pointers to the "preset" elements of one document in tree order; the
// document owns them.
class EkPresetList : public EkList<EkXmlItem*> {
 public:
  // Appends every "preset" below root (not root itself).
  void Load(EkXmlItem& root);
};

// The most a packed preset may inflate to.
inline constexpr int32_t kMaxPackedPresetBytes = 16 * 1024 * 1024;

// The readers' two steps, shared with the exchange reply: the inflation
// (EkInflateLimited, streams/ek_compress_stream.h) and a strict parse (every
// element closed, errors naming their line); false when the data holds no
// mark-up at all.
bool EkParsePresetsXml(EkStream& stream, EkXmlItem& into);

// One preset entry of the preset menu: the kind's content and its value.
struct EkPresetMenuEntry {
  EkContentHandle content;
  int32_t value;
};
// The value of the preset menu's "Edit" entry ("Close" has -1).
inline constexpr int32_t kPresetMenuEdit = 100000;

class EkPresetManagerBase : public EkEventTarget {
 public:
  EkPresetManagerBase() = default;
  ~EkPresetManagerBase() override = default;
  EkPresetManagerBase(const EkPresetManagerBase&) = delete;
  EkPresetManagerBase& operator=(const EkPresetManagerBase&) = delete;

  // The type name followed by "presets.xml".
  EkString PresetsFileName() const;
  // The file in the current module's data folder (EkModule::GetDataPath),
  // else in the user's application-data folder; a type name that would lead
  // elsewhere throws "Invalid presets file name.".
  EkString GetPresetsPath() const;
  // Where the file was kept before it moved into the module's folder: the
  // user's application-data folder itself.
  EkString GetOldPresetsPath() const;
  // False, with document emptied (its name kept), when the file is missing or
  // holds only white space; while the file is missing, the one at the old
  // place is read instead (the next save writes the new place). Otherwise a
  // strict parse: a file cut short or not XML throws the parser's message and
  // leaves document emptied. Never writes.
  bool ReadPresetsFile(EkXmlItem& document) const;

  // Packs every plain named "preset" below root in tree order and returns how
  // many; a preset without "name" ends the walk with 0 (what was packed stays).
  static int32_t CompressPresets(EkXmlItem& root);
  // Whether the preset is stored packed.
  static bool IsPacked(const EkXmlItem& preset);
  // The plain preset inside a packed one, into result. Bad hexadecimal throws
  // "Invalid character to be converted to a number.", unparsable data the
  // parser's message; too large, empty or another root throws "The packed
  // preset \"{0}\" is damaged." with the outer name.
  static void ReadPackedPreset(const EkXmlItem& packed, EkXmlItem& result);

  // The online exchange (ek_preset_exchange.h). Downloads what the server at
  // address offers for the type, merges what is new into the presets file,
  // uploads the user's presets not sent yet and saves the file; a progress
  // window owned by ownerControl shows the steps. Returns the number of
  // presets added. No answer saves the file with the new
  // "LastOnlineExchange" only and throws "Could not access the preset exchange
  // server."; every other failure leaves the file as it was.
  int32_t ExchangeOnline(EkString address, EkControl* ownerControl);
  // The start rule of a preset window that has read document: with an address
  // and an exchange due, exchanges and, when presets were added, reads the
  // file into document again and returns true. Failures of the exchange are
  // swallowed; one of the reading throws.
  bool ExchangeIfDue(EkXmlItem& document, EkControl* ownerControl);
  // Appends copies of the received presets whose names local lacks, each with
  // "ExchangeIndex" = index, adds new folders whole (their presets stamped)
  // and merges known ones; returns the number of presets added. Local presets
  // without "name" take no part; a received one without it, or a folder
  // without "Name", throws the missing-attribute message.
  static int32_t MergeExchangedPresets(EkXmlItem& local, EkXmlItem& received, int64_t index);
  // "ExchangeIndex" = text on the presets of directory and of its folders, at
  // any depth; without overwrite only where it is missing. Returns the number
  // of presets changed.
  static int32_t SetPresetExchangeIndex(EkXmlItem& directory, bool overwrite, const EkString& text);

  // Shows the preset menu: the entries, then "Edit" (kPresetMenuEdit, icon
  // "process") and "Close" (-1, icon "close") with the given descriptions,
  // modally at anchor; returns the chosen value, negative when dismissed.
  // The pop-up menu of widgets/menus/ (ek_preset_menu.cpp) unless a test
  // replaced it.
  using MenuRunner = int32_t (*)(EkControl* anchor, const std::vector<EkPresetMenuEntry>& entries,
                                 const EkString& editText, const EkString& closeText);
  static MenuRunner menuRunner;

  EkString typeName;
  EkControl* owner = nullptr;    // re-laid out after a preset was applied; not owned
  EkString exchangeAddress;      // the online exchange runs only when set
  int32_t exchangeInterval = 7;  // days between automatic exchanges
  int32_t currentPreset = -1;    // tree-order number of the last preset applied, saved or replaced
  EkEvent<EkOnNotifyParams> OnPresetLoaded;

 protected:
  // Reads the file and picks the preset step away from the current one,
  // wrapping around; null (list and document as read) when the file is
  // missing, unreadable, damaged or holds no preset. index receives its number.
  EkXmlItem* FindAdjacentPreset(EkXmlItem& document, EkPresetList& list, int32_t step, int32_t& index) const;
  // After a reader applied a preset: OnPresetLoaded is posted on the control
  // host's processor with sender, then the owner is asked to lay out again.
  void PresetApplied(EkObject* sender);

 private:
  // The file in folder, checked to stay there.
  EkString PresetsPathIn(const EkString& folder) const;
};
