/*
 * Lists the installed font files through fontconfig and finds a face that can draw a given
 * character. A listing turns host paths into logical ones where a drive covers them and remembers
 * the rest in a process-wide set. The path lookup asks that set first, so such a path is
 * recognised once a listing in this process has returned it. The set has one mutex; character
 * lookups share a long-lived configuration under another.
 */
#include "os/ek_os_fonts.h"

#include "os/ek_os_files.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace ekos {
namespace {

std::mutex g_mutex;
// Font files outside every drive that a listing gave as host paths.
std::set<std::string> g_hostFiles;

// The host directory of the fonts standard folder, when it exists.
bool FontsFolderHost(std::string* host) {
  std::string logical;
  struct stat st;
  // The host string may already be filled when stat fails, so callers must go by the result and
  // not by the string.
  return StandardFolder(13, &logical) && HostPath(logical, host) && stat(host->c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> FontFiles() {
  // A configuration of its own for each listing: fontconfig reads its caches
  // and scans the folders changed since, so nothing must be rebuilt by hand.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  std::string folder;
  bool haveFolder = FontsFolderHost(&folder);
  if (haveFolder) FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  // The empty pattern matches every font, and the object set limits what is returned to file and
  // index.
  FcFontSet* set = all != nullptr && fields != nullptr ? FcFontList(config, all, fields) : nullptr;
  std::vector<std::string> hosts;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
    // A collection file yields one pattern per face; skipping nonzero indexes lists it through
    // face 0.
    if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
    hosts.emplace_back(reinterpret_cast<const char*>(file));
  }
  if (set != nullptr) FcFontSetDestroy(set);
  if (fields != nullptr) FcObjectSetDestroy(fields);
  if (all != nullptr) FcPatternDestroy(all);
  FcConfigDestroy(config);

  // The fonts standard folder first (what the installations put there), then
  // by path: the same order on every listing.
  auto inFolder = [&](const std::string& h) {
    // The "/" test keeps "/a/fonts2/x.ttf" out of the folder "/a/fonts".
    return haveFolder && h.size() > folder.size() && h.compare(0, folder.size(), folder) == 0 &&
           h[folder.size()] == '/';
  };
  std::sort(hosts.begin(), hosts.end(), [&](const std::string& a, const std::string& b) {
    bool fa = inFolder(a), fb = inFolder(b);
    return fa != fb ? fa : a < b;
  });
  // Removes adjacent equals, so it relies on the sort above.
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  std::vector<std::string> paths;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& h : hosts) {
    std::string logical;
    if (LogicalFromHost(h, &logical)) {
      paths.push_back(logical);
    } else {
      g_hostFiles.insert(h);
      paths.push_back(h);
    }
  }
  return paths;
}

bool FontFileHostPath(const std::string& path, std::string* host) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Must come before HostPath, which would read "/usr/x.ttf" as a path on C: and put it below
    // EK_SYSROOT when that is set.
    if (g_hostFiles.count(path) != 0) {
      *host = path;
      return true;
    }
  }
  return HostPath(path, host);
}

bool FontFaceForCharacter(char32_t character, std::string* host, int* index) {
  // The process's configuration, loaded once; lookups are serialised.
  static std::mutex lookup;
  std::lock_guard<std::mutex> lock(lookup);
  // A failed load is kept too: later calls then return false without another try.
  static FcConfig* const config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  bool found = false;
  if (pattern != nullptr && wanted != nullptr && FcCharSetAddChar(wanted, character) &&
      FcPatternAddCharSet(pattern, FC_CHARSET, wanted) && FcConfigSubstitute(config, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      // The sort ranks by closeness and does not promise coverage, so each candidate's charset is
      // checked.
      if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, character))
        continue;
      if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
      // Both outputs are written just for the accepted face; on false they stay untouched.
      if (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, index) != FcResultMatch) *index = 0;
      *host = reinterpret_cast<const char*>(file);
      found = true;
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
  }
  if (wanted != nullptr) FcCharSetDestroy(wanted);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return found;
}

}  // namespace ekos
