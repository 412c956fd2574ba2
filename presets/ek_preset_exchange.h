// The online preset exchange of one preset type: the pieces of
// EkPresetManagerBase::ExchangeOnline that need no network, so that tests and
// the fuzz harness reach them directly.
//
// The exchange address has no setter reachable from files, XML, the registry
// or the command line: code sets it, and in the product it stays empty. It
// speaks plain HTTP without authentication, so before it is ever given a value
// the transport must be authenticated and the user must agree to the upload.
//
// Download reply body (read whole, at most kMaxExchangeReplyBytes):
//   hexadecimal text, two digits a byte ("0"-"9", "a"-"f", "A"-"F"), no
//   separators; a last odd digit is dropped
//   -> a zlib stream inflating to at most kMaxExchangeDocumentBytes, or, when
//      the bytes are no zlib stream, the bytes themselves
//   -> XML (strict) in the presets file's structure:
//        <anyname ...>                      name and attributes not read
//          <preset name="..." ExchangeIndex="12" .../>   "name" required
//          <Directory Name="...">           "Name" required; presets and
//            ...                            folders nested to any depth
//          </Directory>
//        </anyname>
//      at most kMaxExchangePresets "preset" elements; a root with neither
//      attributes nor sub-elements is no answer.
// Upload form value "data": the upload document as a UTF-8 XML document,
// zlib-packed, in upper-case hexadecimal. Upload reply: its first line,
// trimmed of characters up to code 32, equals "OK" without regard to case.
#pragma once

#include "core/ek_datetime.h"
#include "core/ek_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class EkProgressWindow;
class EkXmlItem;

inline constexpr int64_t kMaxExchangeReplyBytes = 32 * 1024 * 1024;
inline constexpr int64_t kMaxExchangeDocumentBytes = 64 * 1024 * 1024;
inline constexpr int32_t kMaxExchangePresets = 100000;

namespace EkPresetExchange {

// The local date and time the exchange stamps and compares with;
// GetLocalDateTime unless a test replaced the clock (null restores it).
EkDateTime Now();
void SetClock(EkDateTime (*clock)());

// Called after every move of the exchange's progress bar (tests watch the
// positions and press Cancel through it); empty by default.
extern std::function<void(EkProgressWindow&)> progressObserver;

// The download reply body into received; false when it is no answer: too
// long, not hexadecimal, inflating beyond the limit, no XML, or a root with
// neither attributes nor sub-elements.
bool ReadReply(const uint8_t* body, size_t size, EkXmlItem& received);

// The received walk: every preset whose "ExchangeIndex" (missing: -1) is below
// localIndex is removed with its content; largest receives the largest index
// met (0 at least), removed presets included. False, with the tree in an
// unspecified state, when the tree is no answer: a preset without "name", a
// folder without "Name" or more than kMaxExchangePresets presets.
bool FilterReceived(EkXmlItem& received, int64_t localIndex, int64_t& largest);

// The upload document: a deep copy of local without the presets that carry an
// "ExchangeIndex" (also one inside a packed preset's data), have no "name",
// cannot be unpacked or are named "Preset..." (six characters, any case), and
// without "Directory" elements that have neither attributes nor sub-elements.
// Returns the number of presets that stay.
int32_t SelectUpload(const EkXmlItem& local, EkXmlItem& upload);

// The "data" form value of an upload document.
EkString EncodeUpload(const EkXmlItem& upload);

// Whether an upload reply's first line says "OK".
bool IsUploadAccepted(const EkString& firstLine);

// The start rule: whether an exchange is due for a root whose
// "LastOnlineExchange" is lastText (hasLast false when missing) at now. A
// missing or unreadable time is due; otherwise more than interval days must lie
// between the stored time and now.
bool IsDue(bool hasLast, const EkString& lastText, const EkDateTime& now, int32_t intervalDays);

}  // namespace EkPresetExchange
