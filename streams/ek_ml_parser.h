// The markup tokenizer shared by XML and the rich-text mark-up.
//
// EkMLParserState holds the reading position: a line (read through a text
// reader, or a whole text given at once), a position in it and an end flag.
// The line is scanned up to its terminating zero, which counts as a separator.
// Character classes: 0 name character, 1 separator (codes 0-32), 2 special
// (< > " / ! =); codes above 255 are name characters.
//
// EkMLParser::Parse drives the loop; a concrete parser receives every tag in
// OnElement (an empty element arrives as a start tag, then an end tag) and every
// piece of normalised text in OnText. Either hook stops the parse by returning true.
#pragma once

#include "core/ek_codec.h"
#include "core/ek_exception.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <utility>

class EkTextReader;

class EkMLParserState {
 public:
  // Reads lines from reader (not owned).
  explicit EkMLParserState(EkTextReader* reader);
  // Scans one whole text.
  explicit EkMLParserState(const EkString& text);

  void SetCharClasses(const char* extraSeparators = "", const char* specials = "<>\"/!=");
  int Class(char16_t c) const { return c > 255 ? 0 : classes[c]; }

  // Reads the next line when the one held is used up; skipBlanks as for
  // EkTextReader::ReadLine.
  bool Fill(bool skipBlanks = false);
  char16_t NextSpecial();
  char16_t NextNonSpace();
  EkString ReadToken();
  // ReadToken's scan without building the string: the units stay valid until
  // the next read. False at the end of the data.
  bool ReadTokenUnits(const char16_t*& units, int32_t& count);
  EkString ReadTextUntil(char16_t delimiter);
  EkString ReadUntilDelimiter(char16_t delimiter, bool normalise);
  EkString ReadUntilString(const EkString& terminator);

  // The units as a string; a short piece met again shares the block of the last
  // one its slot made.
  EkString Share(const char16_t* units, int32_t count);
  static constexpr int32_t kSharedPieceLength = 32;

  // "Invalid file contents. " followed by the reason (code 256).
  [[noreturn]] static void Fail(const char* reason);

  EkTextReader* reader;
  uint8_t classes[256];
  EkString line;
  int32_t position = 0;
  int32_t lineNumber = 0;  // of the line held, counted from 1 (reader mode)
  bool endOfData = false;
  // Set by a reader that trims texts: ReadTextUntil then gives no space at either end.
  bool trimText = false;
  // Whether the last ReadTextUntil, or ReadUntilDelimiter without normalising,
  // met "&" or the XML own escape's character (ReadToken sets it, unchecked).
  bool textHasReferences = false;

 private:
  EkString Normalised(char16_t delimiter, bool failAtEnd);

  static constexpr int32_t kSharedPieces = 512;
  EkString shared_[kSharedPieces];
  // Per slot: the hash of the piece it holds, and of the last piece asked for
  // (a piece is kept from its second sighting on, so one seen once costs no
  // reference counting). Hashes have their low bit set; 0 is none.
  uint64_t heldHash_[kSharedPieces] = {};
  uint64_t seenHash_[kSharedPieces] = {};
};

// The entity table of the parser (decoding values and text).
const EkXmlEntityTable& EkMLEntities();
inline EkString EkMLEntitiesDecode(const EkString& text) { return EkMLEntities().Decode(text); }

template <class Attribute, class AttributeList>
class EkMLParser {
 public:
  virtual ~EkMLParser() = default;
  // name, attributes (the handler may take the records), closing flag -> stop.
  virtual bool OnElement(const EkString& name, AttributeList& attributes, bool closing) = 0;
  virtual bool OnText(const EkString&) { return false; }
  // Decode in place the text before a tag as normalised (blank runs as one
  // space) and a value as read; by default the entity rows of EkMLEntities.
  virtual void DecodeText(EkString& normalised) { normalised = EkMLEntitiesDecode(normalised); }
  virtual void DecodeValue(EkString& raw) { raw = EkMLEntitiesDecode(raw); }

  // True when a hook asked to stop or at least one mark-up construct was read.
  bool Parse(EkMLParserState& state);

 protected:
  // Whether the tag handed to OnElement gives an attribute name twice (without
  // regard to case); such attributes stand next to each other.
  bool repeatedNames_ = false;
  // Called for "<?...?>" declarations; the base switches the reader's codec.
  virtual void OnDeclaration(EkMLParserState& state, const EkString& name, const AttributeList& attributes);
  // Reads a closing tag after its "</" -> stop; the base hands its name to OnElement.
  virtual bool OnClosingTag(EkMLParserState& state);
};

// Moves a declaration's encoding onto the state's reader, from the byte after
// the declaration on.
void EkMLApplyEncoding(EkMLParserState& state, const EkString& encoding);

template <class Attribute, class AttributeList>
void EkMLParser<Attribute, AttributeList>::OnDeclaration(EkMLParserState& state, const EkString&,
                                                         const AttributeList& attributes) {
  for (const Attribute* a : attributes) {
    if (a->name.CompareNoCase("encoding") == 0) {
      EkMLApplyEncoding(state, a->value);
      return;
    }
  }
}

template <class Attribute, class AttributeList>
bool EkMLParser<Attribute, AttributeList>::OnClosingTag(EkMLParserState& state) {
  EkString name = state.ReadToken();
  if (state.NextSpecial() != u'>') EkMLParserState::Fail("Invalid closing element syntax.");
  AttributeList none;
  return OnElement(name, none, true);
}

template <class Attribute, class AttributeList>
bool EkMLParser<Attribute, AttributeList>::Parse(EkMLParserState& state) {
  state.SetCharClasses();
  int32_t constructs = 0;
  for (;;) {
    EkString text = state.ReadTextUntil(u'<');
    if (!text.IsEmpty()) {
      DecodeText(text);
      if (!text.IsEmpty() && OnText(text)) return constructs != 0;
    }
    if (state.endOfData) return constructs != 0;
    char16_t c = state.NextSpecial();
    if (c == 0) {
      // Start tag.
      EkString name = state.ReadToken();
      if (name.IsEmpty()) EkMLParserState::Fail("No element name found.");
      bool closing = false;
      AttributeList attributes;
      repeatedNames_ = false;
      for (;;) {
        char16_t s = state.NextSpecial();
        if (s == u'>') break;
        if (s == u'/') {
          if (state.NextSpecial() != u'>') EkMLParserState::Fail("Invalid element finishing sequence.");
          if (OnElement(name, attributes, false)) return true;
          closing = true;
          break;
        }
        if (s != 0) EkMLParserState::Fail("Special character found where attribute expected.");
        EkString attributeName = state.ReadToken();
        if (attributeName.Length() == 1 && attributeName.CharAt(0) == u'?') {
          if (state.NextSpecial() != u'>') EkMLParserState::Fail("Invalid special element sequence.");
          closing = true;
          break;
        }
        if (state.NextSpecial() != u'=') EkMLParserState::Fail("Invalid character found where attribute expected.");
        // A quoted value is read raw up to the quote; otherwise one word.
        EkString value = state.NextSpecial() == u'"' ? state.ReadUntilDelimiter(u'"', false) : state.ReadToken();
        DecodeValue(value);
        // Sorted insertion; a repeated name goes in before the earlier one. The
        // list is sorted, so the place is found from its end: one comparison for
        // the attributes of a written file, which come in order.
        int32_t i = attributes.Count();
        int order = 1;
        for (int c; i > 0 && (c = attributes[i - 1]->name.CompareNoCase(attributeName)) >= 0; --i) order = c;
        if (i < attributes.Count() && order == 0) repeatedNames_ = true;
        attributes.InsertAt(i, new Attribute{std::move(attributeName), std::move(value)});
      }
      if (name.CharAt(0) == u'?') {
        OnDeclaration(state, name, attributes);
      } else if (OnElement(name, attributes, closing)) {
        return true;
      }
    } else if (c == u'/') {
      if (OnClosingTag(state)) return true;
    } else if (c == u'!') {
      char16_t c2 = state.NextNonSpace();
      if (c2 == u'-') {
        state.ReadUntilString("-->");
      } else if (c2 == u'[') {
        EkString keyword = state.ReadTextUntil(u'[');
        EkString body = state.ReadUntilString("]]>");
        keyword.Trim();
        if (keyword.CompareNoCase("CDATA") == 0) {
          body.Trim();
          if (!body.IsEmpty()) OnText(body);
        }
      } else {
        state.ReadUntilDelimiter(u'>', true);
      }
    }
    ++constructs;
  }
}
