// The records an installation keeps of an earlier installation of the
// product in its folder, group by group.
#include "installer/engine/ek_install_threads.h"
#include "installer/update/ek_update_installer.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how the records of an earlier installation are carried into those of a new one, by
// comparing XML trees as text. Parsed fills a tree from a literal through a memory stream, and
// Text turns a result back into one line. EkKeepEarlierRecords changes its first tree in place,
// which is why both tests parse new trees for each case. The first test compares with results
// written out in full, the second with what EkUpdateInstaller::MergeFileLists makes of the same
// entries.
EkXmlItem* Parsed(EkXmlItem& root, const std::string& text) {
  EkMemoryStream m;
  m.Write(text.data(), static_cast<int32_t>(text.size()));
  m.Seek(0, EkSeekBegin);
  root.Parse(m);
  return &root;
}

// Drops line breaks and tabs, so the layout of the written XML does not count, but keeps spaces.
// The order of elements and attributes stays in the text: two trees with the same entries in
// another order compare as different.
std::string Text(EkXmlItem& root) {
  EkMemoryStream m;
  root.Write(m, true);
  std::string text(reinterpret_cast<const char*>(m.Data()), static_cast<size_t>(m.Size()));
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') compact += c;
  return compact;
}

}  // namespace

TEST(EarlierRecordsTest, EachGroupKeepsWhatItsEarlierSelfInstalled) {
  const std::string earlier =
      R"(<install name="P"><files name="Program" enabled="1" currentpath="C:/opt/P">)"
      R"(<file name="a.txt" op="create"/><file name="new.txt" op="create"/>)"
      R"(<dir name="docs" op="create"><file name="m.txt" op="create"/><file name="n.txt" op="create"/></dir>)"
      R"(<copy enabled="1" currentpath="C:/vst3"/></files>)"
      R"(<files name="Plug-in" enabled="1" currentpath="C:/vst2"><file name="p.dll" op="create"/></files>)"
      R"(<files name="Extras" enabled="1" currentpath="C:/extras"><file name="x.txt" op="create"/></files></install>)";
  // now is the new record before the call, kept the same record after it. In the first case the
  // copy with enabled="0" takes the earlier enabled="1" and the folder C:/vst3, new.txt and
  // docs/n.txt are added, and a.txt ends up last, since the literal fixes the order too. In the
  // second, Program lies in C:/other instead of C:/opt/P, so new.txt is not added, and More gets
  // nothing from Extras although both name C:/extras.
  const struct {
    const char* name;
    const char* now;
    const char* kept;
  } cases[] = {
      {"same folders: the entries it lacks are added",
       R"(<install name="P"><files name="Program" enabled="1" currentpath="C:/opt/P"><file name="a.txt" op="create"/>)"
       R"(<dir name="docs" op="create"><file name="m.txt" op="create"/></dir><copy enabled="0"/></files>)"
       R"(<files name="Plug-in" enabled="1" currentpath="C:/vst2"><file name="p.dll" op="create"/></files>)"
       R"(<files name="Extras" enabled="1" currentpath="C:/extras"><file name="x.txt" op="create"/></files></install>)",
       R"(<install name="P"><files name="Program" enabled="1" currentpath="C:/opt/P">)"
       R"(<copy enabled="1" currentpath="C:/vst3"/><file name="new.txt" op="create"/>)"
       R"(<dir name="docs" op="create"><file name="n.txt" op="create"/><file name="m.txt" op="create"/></dir>)"
       R"(<file name="a.txt" op="create"/></files>)"
       R"(<files name="Plug-in" enabled="1" currentpath="C:/vst2"><file name="p.dll" op="create"/></files>)"
       R"(<files name="Extras" enabled="1" currentpath="C:/extras"><file name="x.txt" op="create"/></files></install>)"},
      {"a group not installed now takes the earlier folder; one installed elsewhere is left; a renamed one too",
       R"(<install name="P"><files name="Program" enabled="1" currentpath="C:/other"><file name="a.txt" op="create"/>)"
       R"(<copy enabled="1" currentpath="C:/vst3b"/></files>)"
       R"(<files name="Plug-in" enabled="0"><file name="p.dll" op="create"/></files>)"
       R"(<files name="More" enabled="1" currentpath="C:/extras"><file name="y.txt" op="create"/></files></install>)",
       R"(<install name="P"><files name="Program" enabled="1" currentpath="C:/other"><file name="a.txt" op="create"/>)"
       R"(<copy enabled="1" currentpath="C:/vst3b"/></files>)"
       R"(<files name="Plug-in" enabled="1" currentpath="C:/vst2"><file name="p.dll" op="create"/></files>)"
       R"(<files name="More" enabled="1" currentpath="C:/extras"><file name="y.txt" op="create"/></files></install>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EkXmlItem before, now, expected;
    Parsed(before, earlier);
    Parsed(now, c.now);
    Parsed(expected, c.kept);
    EXPECT_TRUE(EkIsSameProduct(now, before));
    EkKeepEarlierRecords(now, before);
    EXPECT_EQ(Text(now), Text(expected));
  }
  // The same name "P" is not enough: with an installationname that the earlier record lacks, the
  // two count as different products.
  EkXmlItem other, before;
  Parsed(other, R"(<install name="P" installationname="P 2"/>)");
  Parsed(before, earlier);
  EXPECT_FALSE(EkIsSameProduct(other, before));
}

// The reinstall's merge is the update's: the installer's own entries over
// what the earlier installation recorded give what an update of the same
// entries records, names compared as the file system compares them (an
// entry that differs only in case is another file, and both stay recorded).
TEST(EarlierRecordsTest, TheEarlierRecordIsMergedAsAnUpdatesIs) {
  const struct {
    const char* what;
    const char* earlier;  // one group's entries
    const char* now;
  } cases[] = {
      {"a case change of a file", R"(<file name="Readme.txt" op="create"/><file name="a" op="create"/>)",
       R"(<file name="readme.txt" op="create"/><file name="a" op="create"/>)"},
      {"case twins in folders", R"(<dir name="Sys" op="create"><file name="A.pm" op="create"/></dir>)",
       R"(<dir name="sys" op="create"><file name="b.pm" op="create"/></dir><dir name="Sys" op="create"/>)"},
      {"one path split otherwise",
       R"(<dir name="d" op="create"><dir name="e" op="create"><file name="x" op="create"/></dir></dir>)",
       R"(<dir name="d/e" op="create"><file name="x" op="create"/><file name="w" op="create"/></dir>)"},
      {"a file named by its path", R"(<dir name="d" op="create"><file name="x" op="create"/></dir>)",
       R"(<file name="./d//x" op="create"/>)"},
      {"nothing in common", R"(<file name="a" op="create"/>)", R"(<dir name="b" op="create"/>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides get the same group name and folder, since a group recorded in another folder is
    // left as it is and would show nothing about how entries merge.
    auto state = [](const char* entries) {
      return std::string(R"(<install name="P"><files name="G" enabled="1" currentpath="C:/opt/P">)") + entries +
             "</files></install>";
    };
    // Two pairs of trees from the same text, because each call changes its first argument. The
    // roles are swapped: EkKeepEarlierRecords takes the new record first, MergeFileLists the
    // earlier one.
    EkXmlItem earlier, now, updated, package;
    Parsed(earlier, state(c.earlier));
    Parsed(now, state(c.now));
    EkKeepEarlierRecords(now, earlier);
    Parsed(updated, state(c.earlier));
    Parsed(package, state(c.now));
    EkUpdateInstaller::MergeFileLists(updated, package);
    EXPECT_EQ(Text(now), Text(updated));
    // Every spelling either side recorded stays recorded.
    const std::string kept = Text(now);
    // The quotes make each name count only as a whole attribute value. The comparison works both
    // ways: a name in either input must be in the result, and one in neither, as "Sys" in the
    // Readme case, must not.
    for (const char* name : {"Readme.txt", "readme.txt", "Sys", "sys", "A.pm", "b.pm"})
      EXPECT_EQ(kept.find(std::string("\"") + name + "\"") != std::string::npos,
                (std::string(c.earlier) + c.now).find(std::string("\"") + name + "\"") != std::string::npos)
          << name << "\n"
          << kept;
  }
}
