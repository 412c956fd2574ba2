// The state rows the standard controls add to their element after the base
// state (EkControl::SaveState), and read back with the current values as
// defaults. The one-attribute rows are written in place by their classes:
// "switched" (a switchable or grouped button, 0/1), "check" (a check box's
// state 0/1/2), "selected" (a selector's or tab set's index), "text" (an edit
// without a show character), "color" (eight hexadecimal digits).
#pragma once

#include <cstdint>

class EkStorable;
class EkXmlItem;

// A value control: the value's attribute and the second value's in the
// sub-element "MaxValue". The answer is the value's (baseAnswer without one),
// or'ed with the second value's.
bool EkSaveValueState(EkXmlItem& item, bool baseAnswer, EkStorable* value, EkStorable* secondValue);
// The values' LoadXml; "MaxValue" is made when missing, so a second value
// without one goes back to its default.
void EkLoadValueState(EkXmlItem& item, EkStorable* value, EkStorable* secondValue);

// Scroll bars (integers) and zoomers (doubles, six decimals): "ekmin", "ekmax", "pos", "pagesize".
struct EkRangeState {
  double minimum = 0;
  double maximum = 0;
  double position = 0;
  double pageSize = 0;
};
void EkSaveRangeState(EkXmlItem& item, const EkRangeState& range, bool integers);
EkRangeState EkLoadRangeState(const EkXmlItem& item, const EkRangeState& current, bool integers);

// Splitters: "row0", "row1", ... and "columns0", "columns1", ... as doubles
// with six decimals. A saved size that is no finite number of at least 0 is
// ignored on load, so a damaged file cannot poison the layout.
void EkSaveSplitState(EkXmlItem& item, const double* rows, int32_t rowCount, const double* columns,
                      int32_t columnCount);
void EkLoadSplitState(const EkXmlItem& item, double* rows, int32_t rowCount, double* columns, int32_t columnCount);

// The window-state files SaveStateFile wrote in this process are deleted; a
// program that keeps no state between runs (the setup program) calls it at its
// end. Files that are gone or cannot be deleted are passed over.
void EkRemoveWrittenStateFiles();
