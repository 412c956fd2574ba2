// The update window's texts, apart from its controls so that the rows
// harness links without them.
#include "setup/ek_update_installer_window.h"

#include "core/ek_datetime.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <limits>

namespace {

// A byte count of the index; what is no count adds nothing, and the sums
// stop at the largest count.
int64_t ItemSize(const EkXmlItem& item) { return std::max<int64_t>(item.GetRequiredAttribute("size").ToInteger(), 0); }
// Tests against the room left below the maximum instead of adding first, since the addition itself
// could overflow. Both values must be 0 or more, as ItemSize ensures: with sum 10 below the
// maximum and size 20, 20 > 10 holds and the maximum is returned.
int64_t AddSize(int64_t sum, int64_t size) {
  return size > std::numeric_limits<int64_t>::max() - sum ? std::numeric_limits<int64_t>::max() : sum + size;
}

}  // namespace

EkString EkUpdateInstallerWindow::FormatRow(EkXmlItem& item) {
  const EkString size = FormatByteSize(ItemSize(item));
  const EkString time = EkDateTime::Parse(item.GetRequiredAttribute("time")).ToDisplayText();
  const EkString name = item.GetRequiredAttribute("name");
  EkString text = item.GetText();
  text.Replace("\n", "");
  return EkFormat(EkString("<tr><td valign=center width=140><center>{0}<center><i>{1}</i></td><td><justify><b>{2}</b>"
                           "</justify>{3}</td></tr>"),
                  size, time, name, text);
}

// The total {5} is computed here from both sums, because updates count whole and packages count
// when ticked: 3 updates of 3000 bytes together and 1 of 4 packages ticked with 500 bytes show "1
// of 4" and a download of 3500 bytes.
EkString EkUpdateInstallerWindow::FormatSummary(int32_t updates, int64_t updatesSize, int32_t ticked, int32_t packages,
                                                int64_t tickedSize) {
  return EkFormat(EkTranslate("<tr><td><p>Number of updates: {0}<p>Size: {1}</td><td><p>Number of packages: {2} of "
                              "{3}<p>Size: {4}</td><td valign=center><p><b>To download: <cred>{5}</cred></b>"),
                  updates, FormatByteSize(updatesSize), ticked, packages, FormatByteSize(tickedSize),
                  FormatByteSize(AddSize(updatesSize, tickedSize)));
}

EkString EkUpdateInstallerWindow::FormatStopped(int32_t finished, int32_t planned) {
  return EkFormat(EkTranslate("Processing has been stopped. {0} of {1} items have been installed."), finished, planned);
}

// Asks ticked about each index of packages, so the caller's row numbers must match that vector's
// order. Updates have no such question and count in full: with 2 updates and 1 ticked package
// *itemsToProcess becomes 3. An unticked package is passed over before its size is read.
EkString EkUpdateInstallerWindow::Summarize(const std::vector<EkXmlItem*>& updates,
                                            const std::vector<EkXmlItem*>& packages,
                                            const std::function<bool(int32_t row)>& ticked, int32_t* itemsToProcess) {
  int64_t updatesSize = 0;
  for (EkXmlItem* update : updates) updatesSize = AddSize(updatesSize, ItemSize(*update));
  int32_t tickedCount = 0;
  int64_t tickedSize = 0;
  for (int32_t row = 0; row < static_cast<int32_t>(packages.size()); ++row) {
    if (!ticked(row)) continue;
    ++tickedCount;
    tickedSize = AddSize(tickedSize, ItemSize(*packages[row]));
  }
  const int32_t updateCount = static_cast<int32_t>(updates.size());
  *itemsToProcess = updateCount + tickedCount;
  return FormatSummary(updateCount, updatesSize, tickedCount, static_cast<int32_t>(packages.size()), tickedSize);
}
