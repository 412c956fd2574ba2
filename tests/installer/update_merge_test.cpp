// The file lists of an update or package against the installation's
// records: what the package applies and what the installation then records.
#include "installer/update/ek_update_installer.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writing leaves the stream's position behind the last byte, so the stream has to be rewound
// before the item is parsed, or the parser would start at the end and see no XML. The size is
// narrowed to 32 bits, which these short literals never come near.
void ParseLists(EkXmlItem& item, const std::string& xml) {
  EkMemoryStream m;
  m.Write(xml.data(), static_cast<int32_t>(xml.size()));
  m.Seek(0, EkSeekBegin);
  item.Parse(m);
}

// Turns the lists into one line that can be compared with a literal. Whatever the writer puts
// before the first "<install" is cut, and so are the line feeds. If that element were not there,
// substr would throw and the test would fail. The expected strings below name attributes in
// alphabetical order even where the input does not: enabled, currentpath, keep is read back as
// currentpath, enabled, keep.
std::string CompactLists(const EkXmlItem& item) {
  EkMemoryStream out;
  item.Write(out, true);
  std::string text(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
  text = text.substr(text.find("<install"));
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

}  // namespace

// What a package applies: the paired groups only, each with the package's
// entries and the installed group's other children, its path cut by
// "removelastfilefrompath".
TEST(UpdateMerge, ChangedListsArePairedByPosition) {
  // The log has three groups and the index two. The first two are paired by position and the
  // third, C:/third, has no partner, so it must be gone from the result.
  EkXmlItem log, index;
  // In the first group the recorded file and dir give way to the package's, while the unknown
  // child and both copies stay, ahead of the new entries. C:/vst/x.dll is cut to C:/vst and the
  // enabled copy to C:/vst3, but the copy with enabled="0" keeps its full path. The second group
  // is itself disabled, and its C:/main stays whole too.
  ParseLists(log, R"(<install>
      <files enabled="1" currentpath="C:/vst/x.dll" keep="1"><file name="old"/><dir name="d"/><other/>
        <copy enabled="1" currentpath="C:/vst3/x.vst3"/><copy enabled="0" currentpath="C:/off/x.dll"/></files>
      <files enabled="0" currentpath="C:/main"><file name="m"/></files>
      <files enabled="1" currentpath="C:/third"><file name="t"/></files></install>)");
  // The package's own copy, with destination "z", must not reach the result: of the package's
  // children only the file and dir entries are taken.
  ParseLists(index, R"(<install>
      <files removelastfilefrompath="1"><file name="new" op="create"/><copy destination="z"/><dir name="n"/></files>
      <files removelastfilefrompath="1"><file name="m2"/></files></install>)");
  // The result is written into the log, which is why the log is what gets compared.
  EkUpdateInstaller::ChangedFileLists(log, index);
  EXPECT_EQ(
      CompactLists(log),
      R"(<install><files currentpath="C:/vst" enabled="1" keep="1"><other/><copy currentpath="C:/vst3" enabled="1"/>)"
      R"(<copy currentpath="C:/off/x.dll" enabled="0"/><file name="new" op="create"/><dir name="n"/></files>)"
      R"(<files currentpath="C:/main" enabled="0"><file name="m2"/></files></install>)");
}

// What the installation records after a package: the package's entries
// replace those of the same path, wherever and however split they were
// recorded; every other entry and an unpaired group stay.
TEST(UpdateMerge, RecordedListsKeepWhatThePackageDoesNotName) {
  // The strings hold only the entries inside a group. The loop below wraps them in the same
  // surrounding document for every case, so a case shows nothing but what differs.
  struct Case {
    const char* what;
    const char* log;      // one group's entries
    const char* package;  // its package group's entries
    // Order matters here. A replaced file is taken out and the package's entry goes to the end: a,
    // b merged with a new a gives b, a. A folder found in the records stays in its place, takes
    // the package's op and is merged inside. Where the package's path goes deeper than the
    // records, only the rest is added: d/n/m under a recorded d becomes n/m. A file named d/x
    // removes x from d, yet is itself recorded at the group's level, and d stays even when empty.
    const char* merged;
  } cases[] = {
      {"a new file is added", R"(<file name="a" op="create"/>)", R"(<file name="b" op="create"/>)",
       R"(<file name="a" op="create"/><file name="b" op="create"/>)"},
      {"a named file is replaced, its op applies", R"(<file name="a" op="create"/><file name="b" op="create"/>)",
       R"(<file name="a" op="delete"/>)", R"(<file name="b" op="create"/><file name="a" op="delete"/>)"},
      {"a folder merges entry by entry",
       R"(<dir name="d" op="create"><file name="x" op="create"/><file name="y" op="create"/></dir>)",
       R"(<dir name="d" op="leave"><file name="y" op="update"/><file name="z" op="create"/></dir>)",
       R"(<dir name="d" op="leave"><file name="x" op="create"/><file name="y" op="update"/><file name="z" op="create"/></dir>)"},
      {"a folder path split otherwise",
       R"(<dir name="d" op="create"><dir name="e" op="create"><file name="x" op="create"/></dir></dir>)",
       R"(<dir name="d/e" op="create"><file name="x" op="update"/><file name="w" op="create"/></dir>)",
       R"(<dir name="d" op="create"><dir name="e" op="create"><file name="x" op="update"/><file name="w" op="create"/></dir></dir>)"},
      {"a deeper new folder under a recorded one", R"(<dir name="d" op="create"><file name="x" op="create"/></dir>)",
       R"(<dir name="d/n/m" op="create"><file name="q" op="create"/></dir>)",
       R"(<dir name="d" op="create"><file name="x" op="create"/><dir name="n/m" op="create"><file name="q" op="create"/></dir></dir>)"},
      {"a file recorded in a folder, named by its path",
       R"(<dir name="d" op="create"><file name="x" op="create"/></dir>)", R"(<file name="d/x" op="update"/>)",
       R"(<dir name="d" op="create"/><file name="d/x" op="update"/>)"},
      {"an empty package", R"(<file name="a" op="create"/>)", "", R"(<file name="a" op="create"/>)"},
      {"names of one path spelt otherwise",
       R"(<dir name="Docs" op="create"><file name="A.txt" op="create"/><file name="b" op="create"/></dir>)",
       R"(<dir name="./Docs/" op="leave"><file name="A.txt" op="update"/></dir><file name="Docs\b" op="delete"/>)",
       R"(<dir name="Docs" op="leave"><file name="A.txt" op="update"/></dir><file name="Docs\b" op="delete"/>)"},
      // The file system decides what is one name: case and accents count.
      {"names that differ in case are two entries",
       R"(<file name="Readme.txt" op="create"/><dir name="Sys" op="create"><file name="A.pm" op="create"/></dir>)",
       R"(<file name="readme.txt" op="update"/><dir name="sys" op="create"><file name="A.pm" op="create"/></dir>)",
       R"(<file name="Readme.txt" op="create"/><dir name="Sys" op="create"><file name="A.pm" op="create"/></dir>)"
       R"(<file name="readme.txt" op="update"/><dir name="sys" op="create"><file name="A.pm" op="create"/></dir>)"},
      {"names that differ in accents are two entries",
       R"(<dir name="Été" op="create"><file name="x" op="create"/></dir>)",
       R"(<dir name="Ete" op="create"><file name="x" op="update"/></dir>)",
       R"(<dir name="Été" op="create"><file name="x" op="create"/></dir><dir name="Ete" op="create"><file name="x" op="update"/></dir>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EkXmlItem log, index;
    // The first group carries a copy before the case's entries, and the second group has no
    // partner in the package. Both must come through each merge, unlike in ChangedFileLists, which
    // drops an unpaired group.
    ParseLists(
        log,
        std::string(
            R"(<install><files enabled="1" currentpath="C:/p/x.dll"><copy enabled="1" currentpath="C:/q/x.dll"/>)") +
            c.log + R"(</files><files currentpath="C:/r"><file name="r"/></files></install>)");
    // The attribute on the package's group makes the merge cut the recorded paths: C:/p/x.dll
    // becomes C:/p and the copy's C:/q/x.dll becomes C:/q. This happens for the empty package as
    // well.
    ParseLists(index, std::string(R"(<install><files removelastfilefrompath="1">)") + c.package + "</files></install>");
    EkUpdateInstaller::MergeFileLists(log, index);
    // The recorded entries that stay come after the copy, and the second group is expected exactly
    // as it was written.
    EXPECT_EQ(CompactLists(log),
              std::string(R"(<install><files currentpath="C:/p" enabled="1"><copy currentpath="C:/q" enabled="1"/>)") +
                  c.merged + R"(</files><files currentpath="C:/r"><file name="r"/></files></install>)");
  }
}

// A group's own file without a name is the file its group's "path" names:
// it replaces the record of that file, and no other.
TEST(UpdateMerge, AnUnnamedFileIsTheFileItsGroupsPathNames) {
  // These strings hold the whole files element, since the cases turn on its path attribute. The
  // merged group keeps the path of the log, not that of the package.
  struct Case {
    const char* what;
    const char* log;      // one group, attributes and entries
    const char* package;  // its package group
    // Only the last part of the path names the file: bin/a.dll and src/a.dll are both a.dll, so
    // one record replaces the other, while b.dll is added beside it. A record with a name is
    // matched by that name, whatever its group's path: a.dll under path "x" is replaced by the
    // unnamed file of bin/a.dll. A.dll is another name and stays.
    const char* merged;
  } cases[] = {
      {"the same file", R"(<files path="bin/a.dll"><file op="create"/></files>)",
       R"(<files path="src/a.dll"><file op="update"/></files>)",
       R"(<files path="bin/a.dll"><file op="update"/></files>)"},
      {"another file", R"(<files path="bin/a.dll"><file op="create"/></files>)",
       R"(<files path="bin/b.dll"><file op="create"/></files>)",
       R"(<files path="bin/a.dll"><file op="create"/><file op="create"/></files>)"},
      {"a named record of it",
       R"(<files path="x"><file name="a.dll" op="create"/><file name="c" op="create"/></files>)",
       R"(<files path="bin/a.dll"><file op="update"/></files>)",
       R"(<files path="x"><file name="c" op="create"/><file op="update"/></files>)"},
      {"a record of another case", R"(<files path="x"><file name="A.dll" op="create"/></files>)",
       R"(<files path="bin/a.dll"><file op="update"/></files>)",
       R"(<files path="x"><file name="A.dll" op="create"/><file op="update"/></files>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EkXmlItem log, index;
    ParseLists(log, std::string("<install>") + c.log + "</install>");
    ParseLists(index, std::string("<install>") + c.package + "</install>");
    EkUpdateInstaller::MergeFileLists(log, index);
    EXPECT_EQ(CompactLists(log), std::string("<install>") + c.merged + "</install>");
  }
}
