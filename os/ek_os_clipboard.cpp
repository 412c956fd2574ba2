/*
 * Keeps a clipboard inside the process: memory blocks are handed out as handles, and a block set
 * under a format belongs to the store from then on. A thread opens the clipboard, empties, sets or
 * reads it, then closes it; those steps fail with EACCES for a thread that does not hold it open.
 * When a bridge is set, closing after a change calls its Claim, and reads go to the bridge while
 * it reports foreign contents. One mutex guards the shared state, and the call hook has its own.
 */
#include "os/ek_os_clipboard.h"

#include "os/ek_os_clipboard_host.h"
#include "os/ek_os_files.h"

#include <atomic>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ekos {

namespace {

// Largest block GlobalAlloc grants: exactly 2^30 bytes still passes, one more fails with ENOMEM.
constexpr size_t kMaxBlock = size_t{1} << 30;

struct Block {
  std::vector<uint8_t> bytes;
  // Moved by GlobalLock and GlobalUnlock, never below 0; it decides only what GlobalUnlock
  // returns.
  int32_t locks = 0;
};

struct Store {
  std::mutex lock;
  // Every block handed out and not yet freed; a handle counts as valid only while it is in here.
  std::unordered_set<Block*> live;
  std::map<uint32_t, Block*> formats;
  std::unordered_map<std::u16string, uint32_t> names;  // folded name -> number
  std::map<uint32_t, std::u16string> spellings;        // number -> name as first given
  std::vector<Block*> fetched;                         // another program's data, read while the clipboard is open
  bool changed = false;                                // emptied or written since it was opened
  bool forget = false;                                 // another program took the clipboard while it was open
  uint32_t nextFormat = 0xC000;
  bool open = false;
  std::thread::id owner;
  std::mutex hookLock;
  ClipboardCallHook hook;
};

Store& S() {
  static Store* store = new Store;  // outlives static destructors that may still copy
  return *store;
}

using Lock = std::lock_guard<std::mutex>;

std::atomic<cliphost::Bridge*> bridge{nullptr};

// Asks the hook whether the named call may go on; without a hook it may, and a refusal sets EIO.
// The hook is copied and run outside hookLock, so it can itself call SetClipboardCallHook without
// deadlock.
bool Allowed(const char* call) {
  ClipboardCallHook hook;
  {
    Lock l(S().hookLock);
    hook = S().hook;
  }
  if (!hook || hook(call)) return true;
  SetLastError(EIO);
  return false;
}

bool Fail(int code) {
  SetLastError(code);
  return false;
}

// Compares the pointer with the live set without reading through it, so null or a freed handle
// gives null instead of a bad access. The caller holds S().lock, as for HeldByCaller and Drop.
Block* Find(Handle memory) {
  auto* block = static_cast<Block*>(memory);
  return S().live.count(block) != 0 ? block : nullptr;
}

bool HeldByCaller() { return S().open && S().owner == std::this_thread::get_id(); }

void Drop(Block* block) {
  S().live.erase(block);
  delete block;
}

}  // namespace

Handle GlobalAlloc(uint32_t, size_t bytes) {
  if (!Allowed("GlobalAlloc")) return nullptr;
  if (bytes > kMaxBlock) return (SetLastError(ENOMEM), nullptr);
  auto* block = new Block;
  block->bytes.resize(bytes);
  Lock l(S().lock);
  S().live.insert(block);
  return block;
}

// Returns null on success and the handle itself on failure, so a non-null result means the caller
// still has the block.
Handle GlobalFree(Handle memory) {
  Lock l(S().lock);
  Block* block = Find(memory);
  if (block == nullptr) return (SetLastError(EBADF), memory);
  for (auto& [format, owned] : S().formats)
    if (owned == block) return (SetLastError(EACCES), memory);  // the store's
  Drop(block);
  return nullptr;
}

void* GlobalLock(Handle memory) {
  if (!Allowed("GlobalLock")) return nullptr;
  Lock l(S().lock);
  Block* block = Find(memory);
  if (block == nullptr) return (SetLastError(EBADF), nullptr);
  ++block->locks;
  // A block of no bytes still has an address.
  return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

bool GlobalUnlock(Handle memory) {
  Lock l(S().lock);
  Block* block = Find(memory);
  if (block == nullptr) return Fail(EBADF);
  if (block->locks > 0) --block->locks;
  // True while locks remain. False after the last one is no failure and leaves the last error
  // alone; only an unknown handle sets EBADF.
  return block->locks > 0;
}

size_t GlobalSize(Handle memory) {
  Lock l(S().lock);
  Block* block = Find(memory);
  if (block == nullptr) return (SetLastError(EBADF), 0);
  return block->bytes.size();
}

bool OpenClipboard(Handle) {
  if (!Allowed("OpenClipboard")) return false;
  Lock l(S().lock);
  if (S().open && S().owner != std::this_thread::get_id()) return Fail(EACCES);
  S().open = true;
  S().owner = std::this_thread::get_id();
  return true;
}

bool CloseClipboard() {
  bool changed;
  {
    Lock l(S().lock);
    if (!HeldByCaller()) return Fail(EACCES);
    S().open = false;
    changed = S().changed;
    S().changed = false;
    // Contents another program replaced are dropped now, unless this session emptied or wrote the
    // clipboard: then the newer data stays and is claimed below.
    if (S().forget && !changed) {
      for (auto& [format, block] : S().formats) Drop(block);
      S().formats.clear();
    }
    S().forget = false;
    for (Block* block : S().fetched) Drop(block);
    S().fetched.clear();
  }
  // Called after the lock is released, since a bridge that came back through CopyFormat or Formats
  // would otherwise deadlock on it.
  if (cliphost::Bridge* b = bridge.load(); b && changed) b->Claim();
  return true;
}

bool EmptyClipboard() {
  Lock l(S().lock);
  if (!HeldByCaller()) return Fail(EACCES);
  for (auto& [format, block] : S().formats) Drop(block);
  S().formats.clear();
  S().changed = true;
  return true;
}

Handle SetClipboardData(uint32_t format, Handle memory) {
  if (!Allowed("SetClipboardData")) return nullptr;
  Lock l(S().lock);
  if (!HeldByCaller()) return (SetLastError(EACCES), nullptr);
  Block* block = Find(memory);
  if (block == nullptr || format == 0) return (SetLastError(block == nullptr ? EBADF : EINVAL), nullptr);
  Block*& slot = S().formats[format];
  // Setting the same block again under its format must not free it; only a different predecessor
  // is dropped.
  if (slot != nullptr && slot != block) Drop(slot);
  slot = block;
  S().changed = true;
  return block;
}

Handle GetClipboardData(uint32_t format) {
  if (!Allowed("GetClipboardData")) return nullptr;
  {
    Lock l(S().lock);
    if (!HeldByCaller()) return (SetLastError(EACCES), nullptr);
  }
  // Fetch runs without the lock; it is taken again just to record the new block.
  if (cliphost::Bridge* b = bridge.load(); b && b->Foreign()) {
    std::vector<uint8_t> bytes;
    if (!b->Fetch(format, &bytes)) return nullptr;
    auto* block = new Block;
    block->bytes = std::move(bytes);
    Lock l(S().lock);
    S().live.insert(block);
    S().fetched.push_back(block);  // freed when the clipboard closes
    return block;
  }
  Lock l(S().lock);
  auto it = S().formats.find(format);
  if (it == S().formats.end()) return (SetLastError(ENODATA), nullptr);
  return it->second;
}

bool IsClipboardFormatAvailable(uint32_t format) {
  if (cliphost::Bridge* b = bridge.load(); b && b->Foreign()) return b->Offers(format);
  Lock l(S().lock);
  return S().formats.count(format) != 0;
}

uint32_t RegisterClipboardFormat(const std::u16string& name) {
  if (name.empty()) return (SetLastError(EINVAL), 0u);
  std::u16string folded = name;
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  Lock l(S().lock);
  // Names differing only in ASCII case share a number: if "Abc" gets 0xC000, "ABC" gets 0xC000
  // too, and the spelling stays "Abc".
  auto [it, added] = S().names.emplace(folded, S().nextFormat);
  if (added) {
    // 0xFFFF is never given out, so numbers run from 0xC000 to 0xFFFE, 16383 names. The tentative
    // entry is erased, or a later call would find the name with an unassigned number.
    if (S().nextFormat == 0xFFFF) {
      S().names.erase(it);
      return (SetLastError(ENOMEM), 0u);
    }
    S().spellings[S().nextFormat] = name;
    ++S().nextFormat;
  }
  return it->second;
}

void SetClipboardCallHook(ClipboardCallHook hook) {
  Lock l(S().hookLock);
  S().hook = std::move(hook);
}

namespace cliphost {

void SetBridge(Bridge* b) { bridge.store(b); }

// Hands out a copy, so the bytes stay valid after the lock is released even if the block is then
// dropped. Unlike GetClipboardData, it does not need the clipboard open.
bool CopyFormat(uint32_t format, std::vector<uint8_t>* bytes) {
  Lock l(S().lock);
  auto it = S().formats.find(format);
  if (it == S().formats.end()) return false;
  *bytes = it->second->bytes;
  return true;
}

std::vector<uint32_t> Formats() {
  Lock l(S().lock);
  std::vector<uint32_t> out;
  for (const auto& entry : S().formats) out.push_back(entry.first);
  return out;
}

void Forget() {
  Lock l(S().lock);
  if (S().open) {  // a reader may hold a block's address: empty at the close
    S().forget = true;
    return;
  }
  for (auto& [format, block] : S().formats) Drop(block);
  S().formats.clear();
}

std::u16string FormatName(uint32_t format) {
  Lock l(S().lock);
  auto it = S().spellings.find(format);
  return it == S().spellings.end() ? std::u16string() : it->second;
}

}  // namespace cliphost
}  // namespace ekos
