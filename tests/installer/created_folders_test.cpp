// The uninstaller's removal of the folders "setup.state" records as made by
// the installation: only those of its recorded tree (or the launcher folders),
// never through a link.
#include "installer/engine/ek_install_threads.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Each case builds a fresh sysroot with folders and links, records one path as created by the
// installation, runs the removal and looks at what is left on disk. The state names a main folder,
// C:/opt/V/P, and a copy's folder, C:/plug/VST3, while the launcher folder C:/menu/apps is passed
// to the removal separately. Recording has to come first, because the removal works from the state
// that it fills.
TEST(CreatedFoldersTest, OnlyFoldersOfTheInstallationGoAndNeverThroughALink) {
  struct Case {
    const char* name;
    std::vector<const char*> made;   // folders made in the sysroot before the run
    std::vector<const char*> links;  // "link=target" pairs, both below the sysroot
    // Logical paths begin with C:/, which stands for the top of the sysroot, so C:/opt/V/P/data is
    // opt/V/P/data in the other columns.
    const char* recorded;            // the <createdfolder> path (logical)
    const char* gone;                // the folder removed, or null
    std::vector<const char*> stay;   // folders still there after the run
  };
  const Case cases[] = {
      {"inside the main folder", {"opt/V/P/data"}, {}, "C:/opt/V/P/data", "opt/V/P/data", {"opt/V/P"}},
      {"the main folder's parent", {"opt/V"}, {}, "C:/opt/V", "opt/V", {"opt"}},
      {"a copy's folder", {"plug/VST3"}, {}, "C:/plug/VST3", "plug/VST3", {"plug"}},
      {"a launcher folder's parent", {"menu"}, {}, "C:/menu", "menu", {}},
      {"inside a launcher folder", {"menu/apps/sub"}, {}, "C:/menu/apps/sub", "menu/apps/sub", {"menu/apps"}},
      {"outside the installation", {"srv/empty"}, {}, "C:/srv/empty", nullptr, {"srv/empty"}},
      {"a sibling sharing the name's start", {"opt/V/Pother"}, {}, "C:/opt/V/Pother", nullptr, {"opt/V/Pother"}},
      {"through a link inside the main folder",
       {"opt/V/P", "outside/sub"},
       {"opt/V/P/link=outside"},
       "C:/opt/V/P/link/sub",
       nullptr,
       {"outside/sub"}},
      {"through a link inside a launcher folder",
       {"menu/apps", "outside/sub"},
       {"menu/apps/link=outside"},
       "C:/menu/apps/link/sub",
       nullptr,
       {"outside/sub"}},
      {"a link itself",
       {"opt/V/P", "outside/dir"},
       {"opt/V/P/dir=outside/dir"},
       "C:/opt/V/P/dir",
       nullptr,
       {"opt/V/P/dir", "outside/dir"}},
      {"dot-dot out of the main folder", {"opt/V/P", "srv/x"}, {}, "C:/opt/V/P/../../../srv/x", nullptr, {"srv/x"}},
      {"a relative path", {"opt/V/P/data"}, {}, "opt/V/P/data", nullptr, {"opt/V/P/data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkTest::TempSysroot sysroot("ek_created");
    // Parents are made as well, so opt/V/P/data alone also gives opt/V/P to check afterwards.
    for (const char* folder : c.made) fs::create_directories(sysroot.Host(folder));
    for (const std::string link : c.links) {
      const size_t at = link.find('=');
      // The pair is written link first, but the call takes the target first. In
      // opt/V/P/link=outside the sign is at 12, giving the target "outside". The targets were made
      // by the loop above.
      fs::create_directory_symlink(sysroot.Host(link.substr(at + 1)), sysroot.Host(link.substr(0, at)));
    }
    EkXmlItem state(nullptr, "install", EkString());
    state.SetAttribute("mainpath", "C:/opt/V/P");
    auto* group = new EkXmlItem(&state, "files", EkString());
    group->SetAttribute("currentpath", "C:/opt/V/P");
    (new EkXmlItem(group, "copy", EkString()))->SetAttribute("currentpath", "C:/plug/VST3");
    EkRecordCreatedFolders(state, {EkString(c.recorded)});
    EkRemoveCreatedFolders(state, {"C:/menu/apps"});
    if (c.gone != nullptr) {
      EXPECT_FALSE(fs::exists(sysroot.Host(c.gone))) << c.gone;
    }
    // is_directory follows links, so for the case of a link itself this fails if either the link
    // or its target has gone.
    for (const char* folder : c.stay) EXPECT_TRUE(fs::is_directory(sysroot.Host(folder))) << folder;
  }
}
