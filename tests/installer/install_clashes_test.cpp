#include "installer/definition/ek_install_clashes.h"
#include "installer/engine/ek_install_threads.h"
#include "streams/ek_xml_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Two spellings name one file when they resolve to one logical path of the
// same characters (the drive's letter in either case): the file system
// decides what is one name, so a name in another case is another file.
TEST(EkInstallClashesTest, SpellingsOfOneFileShareAKey) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  };
  const Case cases[] = {
      {u"C:/P/a.txt", u"C:/P/a.txt", true},
      {u"C:/P/a.txt", u"c:/P/a.txt", true},
      {u"C:/P/a.txt", u"C:/P/A.TXT", false},
      {u"C:/P/a.txt", u"C:/p/a.txt", false},
      {u"C:/P/a.txt", u"C:\\P\\a.txt", true},
      {u"C:/P/a.txt", u"C:/P//a.txt", true},
      {u"C:/P/a.txt", u"C:/P/./a.txt", true},
      {u"C:/P/a.txt", u"C:/P/q/../a.txt", true},
      {u"C:/P/a.txt", u"/P/a.txt", true},
      {u"C:/P/\u00e9t\u00e9.txt", u"C:/P/ete.txt", false},
      {u"C:/P/a.txt", u"C:/P/a.txt.ekpart", false},
      {u"C:/P/a.txt", u"D:/P/a.txt", false},
      {u"C:/P/a.txt", u"C:/Q/a.txt", false},
      {u"C:/P/a.txt", u"C:/P/a.tx", false},
      {u"C:/P/ab", u"C:/P/a/b", false},
      {u"C:/P/a b", u"C:/P/a_b", false},
  };
  for (const Case& c : cases) {
    const EkString a(c.a), b(c.b);
    SCOPED_TRACE(a.Utf8() + " | " + b.Utf8());
    EXPECT_EQ(EkInstallClashes::Key(a) == EkInstallClashes::Key(b), c.same);
    EkInstallClashes clashes;
    EXPECT_TRUE(clashes.Enter(EkInstallClashes::Key(a)));
    EXPECT_EQ(clashes.Enter(EkInstallClashes::Key(b)), !c.same);
    clashes.Leave(EkInstallClashes::Key(a));
    clashes.Leave(EkInstallClashes::Key(b));
    EXPECT_EQ(clashes.Size(), 0u);
  }
}

// The dispatcher's walk over 100,000 planned files, each one of 3,000 files in
// one of its spellings: jobs enter in plan order up to a window that grows and
// shrinks, and leave in plan order. An entering job is alone exactly when no
// job in flight names its file, and the table holds only the files in flight.
TEST(EkInstallClashesTest, AJobIsAloneExactlyWhenNoJobInFlightNamesItsFile) {
  const int32_t kFiles = 3000, kJobs = 100000;
  auto spelling = [](int32_t file, int32_t form) {
    const std::string dir = "C:/Prog/d" + std::to_string(file % 7);
    const std::string name = "File" + std::to_string(file) + ".dat";
    switch (form) {
      case 0: return dir + "/" + name;
      case 1: return "c:" + dir.substr(2) + "/" + name;
      case 2: return dir + "/./" + name;
      case 3: return dir + "//" + name;
      case 4: return "C:\\Prog\\d" + std::to_string(file % 7) + "\\" + name;
      default: return "/Prog/x/../d" + std::to_string(file % 7) + "/" + name;
    }
  };
  std::mt19937 random(143);
  std::vector<int32_t> files(kJobs);
  std::vector<std::u16string> keys(kJobs);
  for (int32_t i = 0; i < kJobs; ++i) {
    files[i] = static_cast<int32_t>(random() % kFiles);
    keys[i] = EkInstallClashes::Key(EkString::FromUtf8(spelling(files[i], static_cast<int32_t>(random() % 6))));
  }
  EkInstallClashes clashes;
  std::vector<int32_t> inFlight(kFiles, 0);
  int32_t distinct = 0, alone = 0;
  std::deque<int32_t> window;
  int32_t next = 0;
  while (next < kJobs || !window.empty()) {
    // Fill to a window of 1 to 3,000 jobs, then take a few.
    const size_t size = 1 + random() % 3000;
    while (next < kJobs && window.size() < size) {
      const int32_t file = files[next];
      ASSERT_EQ(clashes.Enter(keys[next]), inFlight[file] == 0) << "job " << next;
      alone += inFlight[file] == 0 ? 1 : 0;
      distinct += inFlight[file]++ == 0 ? 1 : 0;
      window.push_back(next++);
    }
    for (size_t k = 1 + random() % 64; k > 0 && !window.empty(); --k) {
      const int32_t job = window.front();
      window.pop_front();
      clashes.Leave(keys[job]);
      distinct -= --inFlight[files[job]] == 0 ? 1 : 0;
    }
    ASSERT_EQ(clashes.Size(), static_cast<size_t>(distinct));
  }
  EXPECT_EQ(clashes.Size(), 0u);
  // Both outcomes were seen often.
  EXPECT_GT(alone, kJobs / 100);
  EXPECT_LT(alone, kJobs - kJobs / 100);
}

// The folders an installation made are recorded once each beside those the
// state knew, compared as the file system compares names: a folder in
// another case or with other accents is another folder, which the
// uninstaller must remove too. A tree of 20,000 folders is recorded in one
// pass (the lookup does not compare folder by folder).
TEST(EkInstallClashesTest, CreatedFoldersAreRecordedOnceEach) {
  EkXmlItem state;
  state.SetName("install");
  EkRecordCreatedFolders(state, {EkString("C:/P/Old")});
  std::vector<EkString> folders = {EkString("C:/P/Old"),
                                   EkString("C:/P/old"),
                                   EkString("C:/P/New"),
                                   EkString("C:/P/NEW"),
                                   EkString(u"C:/P/\u00c9t\u00e9"),
                                   EkString("C:/P/ete")};
  for (int i = 0; i < 20000; ++i) folders.push_back(EkString::FromUtf8("C:/P/d" + std::to_string(i)));
  for (int i = 0; i < 20000; i += 7) folders.push_back(EkString::FromUtf8("C:/P/d" + std::to_string(i)));
  EkRecordCreatedFolders(state, folders);
  std::vector<std::string> recorded;
  for (EkXmlItem* item : state.SubItems()) recorded.push_back(item->GetAttribute("path").Utf8());
  ASSERT_EQ(recorded.size(), 20006u);
  EXPECT_EQ(std::vector<std::string>(recorded.begin(), recorded.begin() + 7),
            (std::vector<std::string>{"C:/P/Old", "C:/P/old", "C:/P/New", "C:/P/NEW", "C:/P/\xc3\x89t\xc3\xa9",
                                      "C:/P/ete", "C:/P/d0"}));
  EXPECT_EQ(recorded.back(), "C:/P/d19999");
}
