/*
 * Reduces target paths to comparison keys and counts the entries in flight on each, so an Enter
 * has to be matched by a Leave with the same key.
 */
#include "installer/definition/ek_install_clashes.h"

#include "core/ek_char.h"
#include "os/ek_os_files.h"

std::u16string EkInstallClashes::Key(const EkString& target) {
  // A target the resolution refuses (a NUL in it) keeps its own spelling.
  std::string resolved;
  return (ekos::ResolveLogical(target.Utf8(), &resolved) ? EkString::FromUtf8(resolved) : target).ToU16();
}

std::u16string EkInstallClashes::Folded(const EkString& text) {
  std::u16string out;
  out.reserve(static_cast<size_t>(text.Length()));
  for (int32_t i = 0; i < text.Length(); ++i) {
    char16_t c = text.CharAt(i);
    if (c == 0) break;  // the comparison ends there too
    if (c >= 0xC0) c = EkChar::FoldAccent(c);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    out.push_back(c);
  }
  return out;
}

// An entry that gets false is counted too: the second on a key raises its count to 2 and still
// needs its own Leave.
bool EkInstallClashes::Enter(const std::u16string& key) { return ++counts_[key] == 1; }

void EkInstallClashes::Leave(const std::u16string& key) {
  auto i = counts_.find(key);
  if (i != counts_.end() && --i->second <= 0) counts_.erase(i);
}
