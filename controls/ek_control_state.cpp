// Control states: the base SaveState/LoadState, the caption buttons' flags,
// the window-state file and the state rows shared by the standard controls.
#include "controls/ek_control_state.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "platform/ek_module.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// The default is text and goes through the same ToInteger as a saved value, so a caller can pass
// "0" or a marker that stands for a missing attribute.
int64_t ReadInteger(const EkXmlItem& item, const EkString& name, const EkString& defaultText) {
  return item.GetAttribute(name, defaultText).ToInteger();
}

// With the current value as the default, an element that lacks the attribute leaves the caller's
// value as it was.
int64_t ReadInteger(const EkXmlItem& item, const EkString& name, int64_t current) {
  return ReadInteger(item, name, EkString::FromInt64(current));
}

// Saturates instead of wrapping: a saved 3000000000 becomes 2147483647, not a negative number.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A negative index means the attribute is not there, and then nothing changes.
void RemoveAttribute(EkXmlItem& item, const EkString& name) {
  int32_t i = item.FindAttributeIndex(name);
  if (i >= 0) item.Attributes().RemoveAt(i);
}

// Letters, digits, "-" and "_" stay, anything else becomes "_"; never empty.
EkString SafeFileName(const EkString& id) {
  EkString name;
  for (int32_t i = 0; i < id.Length(); ++i) {
    char16_t c = id[i];
    bool keep =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    // Replaced one for one, so "main.wnd" becomes "main_wnd". Dots and path separators do not get
    // through, which keeps the name a single path component.
    name += keep ? c : u'_';
  }
  if (name.IsEmpty()) name += u'_';
  return name;
}

// Places a window at its saved rectangle, fitted to the work area of the
// monitor nearest to its corner; false when the rectangle lies far outside.
bool RestoreWindowRect(EkControl* w, const EkXmlItem& item) {
  EkWindowSystem* system = EkGetWindowSystem();
  if (system == nullptr) return false;
  // Each number is cut to 32 bits but kept in 64, so that the sums of position and size below
  // cannot overflow. A missing attribute falls back to the window's present value.
  int64_t x = Clamp32(ReadInteger(item, "windowposx", int64_t{w->posx}));
  int64_t y = Clamp32(ReadInteger(item, "windowposy", int64_t{w->posy}));
  int64_t width = Clamp32(ReadInteger(item, "windowsizex", int64_t{w->sizex}));
  int64_t height = Clamp32(ReadInteger(item, "windowsizey", int64_t{w->sizey}));
  // A rectangle without area cannot be a window's: the file is damaged.
  if (width < 1 || height < 1) return false;
  // Right and bottom are inclusive, here and in the work area: x 100 with width 300 ends at 399.
  // That is why sizes add 1 and far edges subtract 1 throughout.
  int64_t right = x + width - 1, bottom = y + height - 1;
  EkPoint corner{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  EkRect work = system->GetWorkArea(&corner);
  int64_t wl = work.left, wt = work.top, wr = work.right, wb = work.bottom;
  // A work area from 0 to 1919 is 1920 wide. The test below then refuses an x under -1920 or a
  // right edge from 3840 on; anything nearer is pulled back in.
  int64_t workWidth = wr - wl + 1, workHeight = wb - wt + 1;
  if (workWidth <= 0 || workHeight <= 0) return false;
  // Far outside, measured from the work area's own edges.
  if (x < wl - workWidth || y < wt - workHeight || right >= wl + 2 * workWidth || bottom >= wt + 2 * workHeight)
    return false;
  // Moved in along one axis: first off the far edge, then off the near one.
  auto moveIn = [](int64_t& start, int64_t& end, int64_t workStart, int64_t workEnd) {
    // With a work area ending at 1919, a window from 1800 to 2099 moves by -180 and lies from 1620
    // to 1919. Both ends shift together, so the length stays.
    if (workEnd < end) {
      start += workEnd - end;
      end = workEnd;
    }
    // Runs second so that the near edge wins for a window longer than the work area; its end then
    // sticks out and is cut by the caller.
    if (start < workStart) {
      end += workStart - start;
      start = workStart;
    }
  };
  moveIn(x, right, wl, wr);
  moveIn(y, bottom, wt, wb);
  w->posx = static_cast<int32_t>(x);
  w->posy = static_cast<int32_t>(y);
  // The cut for an oversized window: -100 to 2099 in a work area 0 to 1919 has become 0 to 2199,
  // and its width of 2200 is reduced to 1920.
  w->sizex = static_cast<int32_t>(std::min(right - x + 1, workWidth));
  w->sizey = static_cast<int32_t>(std::min(bottom - y + 1, workHeight));
  // sizex and sizey keep the size to expand to, while a collapsed window is placed with its
  // collapsed size. A collapsed extent of 0 leaves the full size on that axis. LoadState has set
  // the collapsed flag before it calls this function.
  int32_t applyWidth = w->sizex, applyHeight = w->sizey;
  if (w->GetFlag(EkControlFlag::collapsed)) {
    if (EkStyle* style = w->GetStyle()) style->GetCaptionSize(w, w->collapsedSize.width, w->collapsedSize.height);
    if (w->collapsedSize.width != 0) applyWidth = w->collapsedSize.width;
    if (w->collapsedSize.height != 0) applyHeight = w->collapsedSize.height;
  }
  w->SetWindowPosition({w->posx, w->posy, Clamp32(x + applyWidth - 1), Clamp32(y + applyHeight - 1)});
  return true;
}

}  // namespace

// ---- The base state.

bool EkControl::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // The answer tells the caller whether the element holds something worth keeping; for a child,
  // false lets the parent drop its sub-element below.
  bool answer = false;
  if (GetFlag(EkControlFlag::collapsable)) {
    item.SetAttributeInteger("collapsed", GetFlag(EkControlFlag::collapsed) ? 1 : 0);
    answer = true;
  }
  for (EkCaptionButton* button : captionButtons)
    if ((button->flags & EkCaptionButton::SavedWithState) != 0 && !button->name.IsEmpty())
      item.SetAttributeInteger(button->name, *button->flagPointer != 0 ? 1 : 0);
  if (GetFlag(EkControlFlag::saveWindowPosSize) && window == this) {
    answer = true;
    if (IsWindowMaximized()) {
      item.SetAttributeInteger("maximized", 1);
    } else {
      // The element may come from an earlier save. LoadState looks at "maximized" first, so a
      // leftover would hide the rectangle written here.
      RemoveAttribute(item, "maximized");
      item.SetAttributeInteger("windowposx", posx);
      item.SetAttributeInteger("windowposy", posy);
      item.SetAttributeInteger("windowsizex", sizex);
      item.SetAttributeInteger("windowsizey", sizey);
    }
  }
  if (GetFlag(EkControlFlag::saveSubControlState)) {
    // Children with one id share a sub-element: it goes only when none of them kept anything in it.
    EkList<EkXmlItem*> kept;
    for (EkControl* child : children) {
      if (!child->GetFlag(EkControlFlag::enableSaveState)) continue;
      EkXmlItem* sub = item.GetOrAddSubItem(child->GetID());
      if (child->SaveState(*sub)) {
        answer = true;
        if (kept.IndexOf(sub) < 0) kept.Add(sub);
      } else if (kept.IndexOf(sub) < 0) {
        // For two children with one id, a first that answers true protects the element from a
        // second that answers false. In the other order the element is deleted, and
        // GetOrAddSubItem makes a new one for the second.
        sub->Delete();
      }
    }
  }
  return answer;
}

// The order matters: the collapsed flag comes first because RestoreWindowRect picks the size to
// apply by it. Children follow the window's own rectangle, and a child without a saved sub-element
// keeps its state.
void EkControl::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A missing "collapsed" counts as expanded, not as the present state.
  if (GetFlag(EkControlFlag::collapsable)) SetCollapsed(ReadInteger(item, "collapsed", "0") != 0);
  if (GetFlag(EkControlFlag::saveSubControlState))
    for (EkCaptionButton* button : captionButtons) button->LoadState(item);
  if (GetFlag(EkControlFlag::saveWindowPosSize) && window == this) {
    // "maximized" goes before any rectangle. In the other branch 2147483647 is the default that
    // marks a missing "windowposx", in which case the window stays where it is. positionRestored
    // later keeps RealizeWindow from centring the window over the restored place.
    if (ReadInteger(item, "maximized", "0") != 0) {
      MaximizeWindow();
      SetFlag(EkControlFlag::positionRestored, true);
    } else if (ReadInteger(item, "windowposx", "2147483647") != 2147483647) {
      if (RestoreWindowRect(this, item)) SetFlag(EkControlFlag::positionRestored, true);
    }
  }
  if (GetFlag(EkControlFlag::saveSubControlState))
    for (EkControl* child : children) {
      if (!child->GetFlag(EkControlFlag::enableSaveState)) continue;
      if (EkXmlItem* sub = item.FindSubItem(child->GetID())) child->LoadState(*sub);
    }
}

void EkCaptionButton::LoadState(EkXmlItem& item) {
  if ((flags & SavedWithState) == 0 || name.IsEmpty()) return;
  int64_t value = ReadInteger(item, name, *flagPointer != 0 ? "1" : "0");
  assign = 1;
  // The flag is one byte, so just the low eight bits count: 256 loads as 0 and -1 as 255.
  auto low = static_cast<uint8_t>(value & 0xFF);
  if (*flagPointer != low) *flagPointer = low;
}

// ---- The window-state file.

EkString EkControl::GetStateFilePath() {
  // The path is the module's data folder plus the cleaned id and ".winstate", so windows with
  // equal ids share one file. Problems are thrown as EkException, which SaveStateFile and
  // LoadStateFile turn into their failure answer.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkModule* module = EkCurrentModule();
  if (module == nullptr) throw EkException("No application module.");
  EkString folder = EkFileSystem::MakeAbsolute(module->GetDataPath());
  EkString fileName = SafeFileName(GetID());
  fileName += ".winstate";
  EkString path = EkFileSystem::MakeAbsolute(EkString::CombinePath(folder, fileName));
  // The finished path must still split into the folder and name it was built from; if making it
  // absolute changed either part, it is refused.
  if (path.FileDirectory() != folder || path.FileName() != fileName)
    throw EkException(EkTranslate("Invalid window-state file name."));
  return path;
}

namespace {

// The window-state files written in this process, each once.
struct WrittenStateFiles {
  std::mutex lock;
  std::vector<EkString> paths;
};

// The function-local static is built on first use, and the language makes that safe between
// threads.
WrittenStateFiles& Written() {
  static WrittenStateFiles written;
  return written;
}

}  // namespace

void EkRemoveWrittenStateFiles() {
  std::vector<EkString> paths;
  {
    std::lock_guard<std::mutex> hold(Written().lock);
    // The list is taken out under the lock and the files are deleted without it, so a save on
    // another thread does not wait for the disk. A second call starts with an empty list.
    paths.swap(Written().paths);
  }
  // Every file has its own catch, so one that cannot be deleted does not stop the rest.
  for (const EkString& path : paths)
    EkCatchAll("EkRemoveWrittenStateFiles", [&] {
      if (EkFileSystem::Exists(path)) EkFileSystem::Delete(path);
    });
}

// The answer is inverted: true means failure, false means the file was written.
bool EkControl::SaveStateFile() {
  try {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    EkString path = GetStateFilePath();
    EkXmlItem root(nullptr, "ControlState");
    SaveState(root);
    // Written beside the file and renamed over it: a failure leaves the old one whole.
    root.SaveFile(path, false, "utf-8");
    // Reached when SaveFile did not throw, so a failed save is not recorded for deletion.
    std::lock_guard<std::mutex> hold(Written().lock);
    if (std::find(Written().paths.begin(), Written().paths.end(), path) == Written().paths.end())
      Written().paths.push_back(path);
    return false;
  } catch (const EkException&) {
    return true;
  }
}

// As with SaveStateFile, true means failure: no file, a refused parse or an EkException on the
// way.
bool EkControl::LoadStateFile() {
  try {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    EkString path = GetStateFilePath();
    if (!EkFileSystem::Exists(path)) return true;
    EkXmlItem root;
    {
      // Strict: a file cut short is refused whole rather than applied in part.
      EkXmlLines lines;
      EkStdFileStream file(path, EkFileRead);
      if (!root.Parse(file, &lines)) return true;
    }
    // The inner block has closed the stream by now, so the file is not held open while the
    // controls take their state.
    LoadState(root);
    return false;
  } catch (const EkException&) {
    return true;
  }
}

// ---- State rows of the standard controls.

bool EkSaveValueState(EkXmlItem& item, bool baseAnswer, EkStorable* value, EkStorable* secondValue) {
  bool answer = value != nullptr ? value->SaveXml(item) : baseAnswer;
  // GetOrAddSubItem runs before SaveXml, so "MaxValue" exists for a second value even when that
  // value answers false.
  if (secondValue != nullptr && secondValue->SaveXml(*item.GetOrAddSubItem("MaxValue"))) answer = true;
  return answer;
}

void EkLoadValueState(EkXmlItem& item, EkStorable* value, EkStorable* secondValue) {
  if (value != nullptr) value->LoadXml(item);
  if (secondValue != nullptr) secondValue->LoadXml(*item.GetOrAddSubItem("MaxValue"));
}

void EkSaveRangeState(EkXmlItem& item, const EkRangeState& range, bool integers) {
  const char* names[4] = {"ekmin", "ekmax", "pos", "pagesize"};
  const double values[4] = {range.minimum, range.maximum, range.position, range.pageSize};
  for (int i = 0; i < 4; ++i) {
    // The integer form drops the fraction towards zero, so 12.9 is saved as 12.
    if (integers)
      item.SetAttributeInteger(names[i], Clamp32(static_cast<int64_t>(values[i])));
    else
      item.SetAttribute(names[i], EkString::FromDouble(values[i], 6));
  }
}

EkRangeState EkLoadRangeState(const EkXmlItem& item, const EkRangeState& current, bool integers) {
  // Attributes are read one by one, so a partly filled element replaces some fields and keeps the
  // others. The default of a double has 12 decimals against the 6 that are saved, so a missing
  // attribute costs the current value little precision.
  auto read = [&](const char* name, double value) {
    if (integers) return static_cast<double>(Clamp32(ReadInteger(item, name, static_cast<int64_t>(value))));
    return item.GetAttribute(name, EkString::FromDouble(value, 12)).ToDouble();
  };
  return {read("ekmin", current.minimum), read("ekmax", current.maximum), read("pos", current.position),
          read("pagesize", current.pageSize)};
}

void EkSaveSplitState(EkXmlItem& item, const double* rows, int32_t rowCount, const double* columns,
                      int32_t columnCount) {
  for (int32_t i = 0; i < rowCount; ++i) item.SetAttribute(EkFormat("row{0}", i), EkString::FromDouble(rows[i], 6));
  for (int32_t i = 0; i < columnCount; ++i)
    item.SetAttribute(EkFormat("columns{0}", i), EkString::FromDouble(columns[i], 6));
}

namespace {

// A saved size that is no finite number of at least 0 leaves the size alone.
void LoadSplitSize(const EkXmlItem& item, const EkString& name, double& size) {
  const int32_t index = item.FindAttributeIndex(name);
  if (index < 0) return;
  const double saved = item.Attributes()[index]->value.ToDouble();
  // The finite test also rejects NaN and infinity. A saved 0 is accepted, while -5 leaves the size
  // alone.
  if (std::isfinite(saved) && saved >= 0) size = saved;
}

}  // namespace

// The caller's counts rule, and the arrays must hold that many entries. Extra saved rows are
// ignored, and rows the file lacks keep their size.
void EkLoadSplitState(const EkXmlItem& item, double* rows, int32_t rowCount, double* columns, int32_t columnCount) {
  for (int32_t i = 0; i < rowCount; ++i) LoadSplitSize(item, EkFormat("row{0}", i), rows[i]);
  for (int32_t i = 0; i < columnCount; ++i) LoadSplitSize(item, EkFormat("columns{0}", i), columns[i]);
}
