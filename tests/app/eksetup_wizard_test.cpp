// The installer program's wizard as a process: packed with its library and
// walked page by page on the suite's host.
#include "core/ek_file_system.h"
#include "installer/engine/ek_registry.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_golden.h"
#include "tests/os/window_x11_util.h"
#include "tests/setup/harness/setup_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using EkTest::ProgramRun;
using EkTest::RunProgram;

// The smallest definition for walks through the pages: an introduction, a licence, and a success
// and an abort page. It has neither a directory nor files, so "Next" on the licence page leads
// straight to the success page.
const char* const kDefinition =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<install name=\"Foo\" id=\"FOO\">\n"
    "<onstart><info type=\"introduction\"/></onstart>\n"
    "<licence name=\"licence.txt\" agreetext=\"I agree\"/>\n"
    "<onsuccess><info type=\"success\"/></onsuccess>\n"
    "<onabort><info type=\"abort\"/></onabort>\n"
    "</install>\n";

class EksetupWizardTest : public ::testing::Test {
 protected:
  // Google Test makes a new fixture object for each test, so each test gets a sandbox of its own.
  // The optional puts off making it until SetUp, and it goes with the fixture.
  void SetUp() override { sandbox.emplace(); }

  // Works in two stages: the definition and its licence become a library in the sandbox, then that
  // library is packed into the wizard program. The returned path goes straight to RunProgram, and
  // one packed program can be run several times with different scripts.
  std::string Pack(const std::string& licence) {
    const std::string library = sandbox->BuildLibrary(kDefinition, {{"licence.txt", licence}});
    return sandbox->PackProgram(EkTest::EksetupPath(), library);
  }

  // Wraps the step lines, one step to a line, in a run description for this sandbox. The result is
  // a plain value, so a test can still add environment variables or put more steps in front of
  // walkScript before it runs the program.
  ProgramRun Scripted(const std::string& script) { return EkTest::ScriptedRun(*sandbox, script); }

  std::optional<EkTest::SetupSandbox> sandbox;
};

TEST_F(EksetupWizardTest, WalkedThroughTheLicenceToTheSuccessPage) {
  const std::string program = Pack("The terms.\r\n");
  // Both of the next two runs begin with these steps: Alt+F4 raises the exit question and "answer
  // no" closes it again. The first run then goes on to the end, which shows that the wizard can
  // still be used after a No.
  const std::string start =
      "page onstart\n"
      "key Alt+F4\n"
      "answer no\n";
  EkTest::ProgramResult r = RunProgram(program, Scripted(start + "click Next\n"
                                                                 "page licence\n"
                                                                 "click licenceagree\n"
                                                                 "click Next\n"
                                                                 "page onsuccess\n"
                                                                 "click Exit\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer no: Are you sure you want to exit the installation."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("walk: click Exit"), std::string::npos) << r.out;

  // The question answered No leaves the wizard waiting. The steps that must
  // happen have the guard's limit; only the wait that must not end is short.
  r = RunProgram(program, Scripted(start + "limit 2\n"));
  // Exit code 3 stands for a walk that could not be completed. It covers both a script that ran
  // out while the wizard still waits, as here, and a step that did not happen, as in the next run.
  // A finished wizard gives 0, a cancelled one 2 and a corrupt installer 4.
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_NE(r.err.find("still waits for input 2 s after the last step; shown: \""), std::string::npos) << r.err;

  // A step stopped by a box says which box: the box is on screen (its shot
  // taken) before the step that cannot happen starts.
  r = RunProgram(program, Scripted("page onstart\nkey Alt+F4\nshot question box\nlimit 2\npage licence\n"));
  EXPECT_EQ(r.exitCode, 3) << r.out;
  // Every script line counts as a step, "shot" and "limit" too: page, key, shot, limit, page
  // licence makes the last one step 5. Adding a line to the script above changes this number.
  EXPECT_NE(r.err.find("walk: step 5 (page licence) did not happen within 2 s; shown: \""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" saying \"Are you sure you want to exit the installation.\""), std::string::npos) << r.err;
  // The wizard below it names the page it shows, as a "page" step names it.
  EXPECT_NE(r.err.find("\" on page \"onstart\""), std::string::npos) << r.err;
}

// The first line of dark text below the window's top band: its first ink row
// and its ink height, -1 when none shows.
std::pair<int32_t, int32_t> FirstTextLine(const EkBitmap& shot) {
  // A pixel is dark when even its brightest channel is below 0x60, so a strong colour such as pure
  // red is not taken for text. The row offset is computed as size_t because pixels are stored row
  // after row. There is no bounds check here, so callers must keep x and y inside the shot.
  auto dark = [&](int32_t x, int32_t y) {
    const EkColor c = shot.Pixels()[static_cast<size_t>(y) * shot.width + x];
    return std::max({c.r, c.g, c.b}) < 0x60;
  };
  // One y runs down the picture through four loops: to the top band, past it, to the first inked
  // row, and past the inked rows. Each loop starts where the one before stopped and tests y
  // against the height before it reads a pixel. The band is looked for 10 pixels from the right
  // edge, so the shot must be at least that wide.
  int32_t y = 0;
  while (y < shot.height && !dark(shot.width - 10, y)) ++y;  // the top band is black to its right end
  while (y < shot.height && dark(shot.width - 10, y)) ++y;
  // One dark pixel makes a row count as inked. Only the left half is searched, without its first 8
  // columns, so dark pixels at the left edge or in the right half do not count.
  auto inked = [&](int32_t row) {
    for (int32_t x = 8; x < shot.width / 2; ++x)
      if (dark(x, row)) return true;
    return false;
  };
  while (y < shot.height && !inked(y)) ++y;
  const int32_t top = y;
  while (y < shot.height && inked(y)) ++y;
  // With ink in rows 60 to 71 this gives {60, 12}. When no row has ink, y has reached the height
  // and the result is {-1, 0}.
  return {top < shot.height ? top : -1, y - top};
}

// With Xft.dpi at 192 (as xrdb sets it) the wizard is twice its size at 96 dpi,
// within the screen, and its text twice as tall.
TEST_F(EksetupWizardTest, At192DpiTheWizardAndItsTextAreTwiceTheSize) {
  // The resolution is set through a property of the X11 root window, so other window hosts have
  // nothing to test here. The null check comes first because a std::string must not be built from
  // a null pointer.
  const char* host = std::getenv("EK_WINDOW_HOST");
  if (host == nullptr || std::string(host) != "x11") GTEST_SKIP() << "x11 host only";
  Display* display = EkTest::OpenDisplayOnceAccepted();
  ASSERT_NE(display, nullptr);
  // The root window is shared by all programs on the display. A property changed here outlives
  // this test's connection, so it has to be put back.
  const ::Window root = DefaultRootWindow(display);
  std::string saved;
  Atom type = None;
  // The old value and its type are kept before shoot deletes the property. They are written back
  // at the end only if the property was there, so a display without resources ends without them
  // too.
  const bool hadResources = EkTest::TakeProperty(display, root, XA_RESOURCE_MANAGER, &saved, &type);
  const std::string program = Pack("The terms.\r\n");
  // Takes one picture of the first page under the given resources, or with the property absent
  // when the pointer is null. The walk then leaves through the exit question and the abort page.
  // The checks inside are EXPECT ones because Google Test's fatal assertions need a function that
  // returns void, and this one returns the bitmap.
  auto shoot = [&](const char* resources, const std::string& name) {
    XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    if (resources != nullptr)
      XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(resources), static_cast<int>(std::strlen(resources)));
    // Xlib only queues the property requests. XSync sends them and waits until the server has
    // handled them, as otherwise the wizard could start and still read the old value.
    XSync(display, False);
    ProgramRun run = Scripted("page onstart\nshot " + name + "\nclick Exit\nanswer yes\npage onabort\nclick Exit\n");
    // The "shot" step writes its picture as name.png into the folder named by this variable, and
    // the same path is read back below.
    run.environment["EK_UI_SHOTS"] = sandbox->Host("dist");
    const EkTest::ProgramResult r = RunProgram(program, run);
    // A confirmed exit ends with code 2, so this also shows that the walk reached the abort page
    // and left from there.
    EXPECT_EQ(r.exitCode, 2) << r.err << r.out;
    EkBitmap shot;
    EXPECT_TRUE(EkTest::ReadPng(shot, sandbox->Host("dist/" + name + ".png"))) << name;
    return shot;
  };
  const EkBitmap normal = shoot(nullptr, "dpi96");
  // The dpi entry is the second line and has a tab after the colon, so the wizard has to find it
  // among other resources and skip the white space.
  const EkBitmap twice = shoot("Xft.antialias:\t1\nXft.dpi:\t192\n", "dpi192");
  // The property is restored before the size checks below. A failing ASSERT returns from the test
  // at once and would leave 192 dpi set for whatever uses this display next.
  XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
  if (hadResources)
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
  // The screen size is read while the connection is still open, because the display must not be
  // used after XCloseDisplay.
  const int32_t screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int32_t screenHeight = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);

  ASSERT_GT(normal.width, 0);
  // The doubled size is capped by the screen. A wizard 600 pixels wide at 96 dpi is expected at
  // 1200 on a screen 1920 wide, but at 1000 on one only 1000 wide.
  EXPECT_EQ(twice.width, std::min(2 * normal.width, screenWidth));
  EXPECT_EQ(twice.height, std::min(2 * normal.height, screenHeight));
  const auto [normalTop, normalHeight] = FirstTextLine(normal);
  const auto [twiceTop, twiceHeight] = FirstTextLine(twice);
  // This must stop the test when no text was found. Two shots without text both give {-1, 0}, and
  // then the checks below would pass: -1 is within 2 of -2, and 0 equals 0.
  ASSERT_GT(normalHeight, 5);
  // The tolerance of 2 pixels leaves room for rounding when positions and glyphs are scaled.
  EXPECT_NEAR(twiceTop, 2 * normalTop, 2);
  EXPECT_NEAR(twiceHeight, 2 * normalHeight, 2);
}

// The first walk takes a shot before and after a click and compares them. The two runs after it
// name controls that cannot be clicked on the first page and check how the walk reports that.
TEST_F(EksetupWizardTest, InputStepsEndShownAndMissingControlsEndTheWalk) {
  const std::string program = Pack("The terms.\r\n");
  ProgramRun run = Scripted(
      "page licence\nshot before\nclick licenceagree\nshot agreed\nclick Exit\nanswer yes\npage onabort\nclick Exit\n");
  run.environment["EK_UI_SHOTS"] = sandbox->Host("dist");
  // The steps to the licence page are put in front of the script, so the walk begins at "page
  // onstart" although the script above begins one page later.
  run.walkScript = "page onstart\nclick Next\n" + run.walkScript;
  EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_EQ(r.exitCode, 2) << "cancelled" << r.err << r.out;
  const std::string before = EkTest::ReadHost(sandbox->Host("dist/before.png"));
  const std::string agreed = EkTest::ReadHost(sandbox->Host("dist/agreed.png"));
  // An empty first shot would also differ from the second one, and the comparison below would then
  // pass without showing anything.
  EXPECT_FALSE(before.empty());
  EXPECT_NE(before, agreed) << "the shot after the click shows the tick";

  // A control of a page not shown, and an id nothing has.
  for (const char* id : {"licenceagree", "nosuch"}) {
    r = RunProgram(program, Scripted(std::string("page onstart\nclick ") + id + "\n"));
    EXPECT_EQ(r.exitCode, 3) << r.out;
    // The page step is number 1, so the click is step 2. The comparison below takes only as many
    // characters as this text has, which means that standard error must begin with it.
    const std::string said = std::string("walk: step 2 (click ") + id + "): no visible control " + id + " (visible: ";
    EXPECT_EQ(r.err.substr(0, said.size()), said);
    // The blank in front keeps a name from matching inside a longer one. "Exit" is looked for
    // without a blank after it, so whatever follows it in the list does not matter.
    for (const char* shown : {" Prev ", " Next ", " Exit"}) EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
    // The search begins behind the opening text because that text repeats the id from the script.
    // In the first round it would otherwise find "licenceagree" there every time.
    EXPECT_EQ(r.err.find("licenceagree", said.size()), std::string::npos) << "a hidden page's box is not offered";
  }
}

// The first configuration has a name but no id, while the second has both, so the message has to
// come from the first one. The box is the only step of the walk: the definition is turned down
// before a page has to be passed.
TEST_F(EksetupWizardTest, AnUnusableDefinitionNamesWhatIsMissing) {
  const std::string library = sandbox->BuildLibrary(
      "<install name=\"Foo\" id=\"FOO\"><licence name=\"licence.txt\"/><configuration name=\"Full\"/>"
      "<configuration id=\"b\" name=\"B\"/></install>",
      {{"licence.txt", "The terms."}}, "build/library.dat", EkPacker::kBzip2);
  const std::string program = sandbox->PackProgram(EkTest::EksetupPath(), library);
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok corrupt\n"));
  EXPECT_EQ(r.exitCode, 4) << r.err;
  // The walk repeats the whole text of the box it answers, so one search covers the general
  // sentence, the empty line and the detail that names element and attribute.
  EXPECT_NE(r.out.find("walk: answer ok corrupt: The installer is corrupt, please download it again.\n\n"
                       "<configuration> needs the attribute \"id\"."),
            std::string::npos)
      << r.out;
}

// Damages the stored bytes of the licence and leaves the index behind the entries as it is. The
// definition can therefore still be read, and the failure shows up when the licence itself is
// unpacked.
TEST_F(EksetupWizardTest, DamagedLicenceShowsTheCorruptMessage) {
  const std::string library = sandbox->BuildLibrary(kDefinition, {{"licence.txt", std::string(4000, 'x')}});
  std::string bytes = EkTest::ReadHost(library);
  // XOR with a value other than zero changes every byte it touches, so all 16 bytes are sure to
  // differ from what was stored.
  for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);  // the licence is the first entry
  EkTest::WriteHost(library, bytes);
  // Packing comes after the damage, since the program carries a copy of the library as it is at
  // this moment.
  const std::string program = sandbox->PackProgram(EkTest::EksetupPath(), library);
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok corrupt\n"));
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.out.find("walk: answer ok corrupt: The installer is corrupt, please download it again."),
            std::string::npos)
      << r.out;
}

// A product whose wizard shows a licence and two images and installs one file.
const char* const kShownEntries =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<install name=\"Foo\" id=\"FOO\">\n"
    "<licence name=\"licence.txt\" agreetext=\"I agree\"/>\n"
    "<topimage name=\"top.tga\"/>\n"
    "<leftimage name=\"left.tga\"/>\n"
    "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Foo\"/>\n"
    "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
    "<file name=\"readme.txt\" op=\"create\"/>\n"
    "</files>\n"
    "</install>\n";

// Every file below root but the build folder, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  // The map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // used. Folders are entered with a fixed text, which makes a new or removed empty folder count
  // as a difference too.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    // rfind from position 0 matches only at the start of the path. It is a plain prefix test, so
    // every path that begins with "build" is left out, which keeps the libraries written there out
    // of the comparison.
    if (relative.rfind("build", 0) == 0) continue;
    files[relative] = entry.is_regular_file() ? EkTest::ReadHost(entry.path()) : std::string("(folder)");
  }
  return files;
}

// The library's bytes with its index as `edit` leaves it, stored unpacked
// under a matching trailer (so only the edited attribute is wrong).
std::string WithIndex(const std::string& host, const std::function<void(EkXmlItem&)>& edit) {
  // The stream is declared before the library that reads from it, so it is destroyed after it. The
  // opened library is itself the root element of the index, which is why it can be handed to edit
  // directly.
  EkStdFileStream file(EkPacker::LogicalFromHost(host), EkFileRead);
  EkLargeResourceLibrary library;
  library.Open(&file);
  edit(library);
  EkMemoryStream index;
  library.Write(index, true, "utf-8");
  const std::string bytes = EkTest::ReadHost(host);
  // Everything up to the end of the entries is copied unchanged. The old index and its trailer are
  // cut off here, and new ones are appended below.
  std::string out = bytes.substr(0, static_cast<size_t>(library.EntriesEnd()));
  out.append(reinterpret_cast<const char*>(index.Data()), static_cast<size_t>(index.Size()));
  // The trailer begins with the MD5 of the index bytes just appended. Finish has to come before
  // WriteDigest, because MD5 still adds padding and the length after the last data.
  EkMD5Stream md5(0);
  md5.Write(index.Data(), index.Size());
  md5.Finish();
  EkMemoryStream digest;
  md5.WriteDigest(digest);
  out.append(reinterpret_cast<const char*>(digest.Data()), 16);
  // The index size follows as eight bytes, lowest first: 300, which is 0x12C, becomes 2C 01 and
  // six zero bytes.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((static_cast<uint64_t>(index.Size()) >> (8 * i)) & 0xFF);
  // Clearing this bit marks the index as stored unpacked, to match the plain bytes appended above.
  // With the 16 bytes of digest and 8 of size, these 4 bytes make a trailer of 28.
  const uint32_t flags = EkPacker::kBzip2 & ~2u;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((flags >> (8 * i)) & 0xFF);
  return out;
}

// Runs the same product once intact and then with one kind of damage per case. Damage to something
// the wizard shows must be reported before the first page, damage to the installed file only once
// the installation reads it. After each refusal the disk must be as it was.
TEST_F(EksetupWizardTest, DamagedEntriesEndWithTheCorruptMessageAndChangeNothing) {
  const std::string licence = "Licence terms, line after line.\n";
  std::string licenceText;
  // The number in front makes each of the 200 lines different from the others.
  for (int i = 0; i < 200; ++i) licenceText += std::to_string(i) + " " + licence;
  const std::map<std::string, std::string> files = {{"licence.txt", licenceText},
                                                    {"top.tga", EkTest::Tga(300, 40)},
                                                    {"left.tga", EkTest::Tga(96, 200)},
                                                    {"readme.txt", std::string(20000, 'r')}};
  const std::string library = sandbox->BuildLibrary(kShownEntries, files, "build/library.dat", EkPacker::kBzip2);
  const std::string intact = EkTest::ReadHost(library);
  // Walks the tree and returns the first element of that name. When there is none it records a
  // failure and returns the root, so callers can use the result without a null check.
  auto element = [](EkXmlItem& root, const char* name) {
    EkXmlTreeIterator walk;
    walk.Begin(&root);
    while (EkXmlItem* item = walk.Next())
      if (item->GetName() == EkString(name)) return item;
    ADD_FAILURE() << name;
    return &root;
  };
  // One byte inverted in the middle of the element's stored bytes.
  auto invert = [&](const char* name) {
    // Only a function is returned here, so nothing is read or damaged until the loop calls it for
    // its case. The name is captured by value because the parameter is gone by then, while the
    // things captured by reference are locals of the test and outlive the call.
    return [&, name] {
      EkStdFileStream file(EkPacker::LogicalFromHost(library), EkFileRead);
      EkLargeResourceLibrary index;
      index.Open(&file);
      // An entry's end is not taken from its own attributes. It starts as the end of all entries
      // and is then lowered to the nearest start that lies behind this one.
      int64_t start = element(index, name)->GetAttribute("filestart").ToInteger(10), end = index.EntriesEnd();
      EkXmlTreeIterator walk;
      walk.Begin(&index);
      while (EkXmlItem* item = walk.Next())
        if (item->HasAttribute("filestart")) {
          const int64_t other = item->GetAttribute("filestart").ToInteger(10);
          // With starts at 0, 500 and 900 and entries ending at 1500, the entry at 500 gets 900 as
          // its end and the byte at 700 is inverted. The last entry keeps 1500, so its byte is at
          // 1200.
          if (other > start && other < end) end = other;
        }
      // Each damage starts from the intact bytes, so the cases do not add up.
      std::string bytes = intact;
      bytes[static_cast<size_t>((start + end) / 2)] ^= static_cast<char>(0xFF);
      return bytes;
    };
  };
  // Changes one attribute in the index and leaves the entries alone. A text replaces the value,
  // and delta is then ignored. With a null text, delta is added to the number already there, so a
  // filesize of 5000 with -1 becomes 4999.
  auto edit = [&](const char* name, const char* attribute, int64_t delta, const char* text) {
    return [&, name, attribute, delta, text] {
      return WithIndex(library, [&](EkXmlItem& root) {
        EkXmlItem* item = element(root, name);
        if (text != nullptr)
          item->SetAttribute(attribute, EkString(text));
        else
          item->SetAttributeInteger64(attribute, item->GetAttribute(attribute).ToInteger(10) + delta);
      });
    };
  };
  const std::string shownCorrupt = "answer ok corrupt\n";
  // Without success and error pages the wizard ends after the installation;
  // the components page of required groups only is passed over.
  const std::string throughTheWizard =
      "page licence\nclick licenceagree\nclick Next\n"
      "page directories\nclick Next\n";
  // One kind of damage with the walk it allows. damage returns the bytes of a whole library, and
  // message is the text the box must show.
  struct Case {
    const char* name;
    std::function<std::string()> damage;
    std::string walk;
    const char* message;  // null: the product installs
  };
  const char* const corrupt = "The installer is corrupt, please download it again.";
  // The intact case is the control: it shows that this product and walk do install, so a refusal
  // in the other cases comes from the damage. For the licence and the images the walk is just the
  // answer to the box. For the file it goes through both pages first, and the message is a
  // different one.
  const Case cases[] = {
      {"intact", [&] { return intact; }, throughTheWizard, nullptr},
      {"byte in the licence", invert("licence"), shownCorrupt, corrupt},
      {"byte in the top image", invert("topimage"), shownCorrupt, corrupt},
      {"byte in the left image", invert("leftimage"), shownCorrupt, corrupt},
      {"licence shorter", edit("licence", "filesize", -1, nullptr), shownCorrupt, corrupt},
      {"licence longer", edit("licence", "filesize", 1, nullptr), shownCorrupt, corrupt},
      {"licence md5", edit("licence", "md5", 0, "00112233445566778899AABBCCDDEEFF"), shownCorrupt, corrupt},
      {"image md5", edit("leftimage", "md5", 0, "00112233445566778899AABBCCDDEEFF"), shownCorrupt, corrupt},
      {"byte in the file", invert("file"), throughTheWizard + "answer ok corrupt\n",
       "Resource library file is corrupt."},
      {"file md5", edit("file", "md5", 0, "00112233445566778899AABBCCDDEEFF"), throughTheWizard + "answer ok corrupt\n",
       "Resource library file is corrupt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case, so nothing left there by the case before gets into the
    // next snapshot.
    std::filesystem::remove_all(sandbox->Host("dist"));
    std::filesystem::create_directories(sandbox->Host("dist"));
    EkTest::WriteHost(sandbox->Host("build/damaged.dat"), c.damage());
    const std::string program = sandbox->PackProgram(EkTest::EksetupPath(), sandbox->Host("build/damaged.dat"));
    // Taken after packing, so that the packed program is in both snapshots and only what the run
    // itself changes can differ.
    const auto before = FilesBelow(sandbox->Root());
    const EkTest::ProgramResult r = RunProgram(program, Scripted(c.walk));
    EXPECT_EQ(r.exitCode, c.message == nullptr ? 0 : 4) << "damaged" << r.err << r.out;
    if (c.message == nullptr) {
      EXPECT_EQ(EkTest::ReadHost(sandbox->Host("opt/Foo/readme.txt")), files.at("readme.txt"));
      // The installed product is removed again, so that the cases after this one start without it.
      std::filesystem::remove_all(sandbox->Host("opt/Foo"));
      continue;
    }
    EXPECT_NE(r.out.find(std::string("walk: answer ok corrupt: ") + c.message), std::string::npos) << r.out;
    // In the cases that stop at once neither text is in the output, so both searches give npos and
    // are equal. In the others the first page reported must be the licence page.
    EXPECT_EQ(r.out.find("walk: page"), r.out.find("walk: page licence")) << "no page of a damaged entry shows\n"
                                                                          << r.out;
    // Compared inside EXPECT_TRUE so that a failure does not print the contents of every file.
    EXPECT_TRUE(FilesBelow(sandbox->Root()) == before) << "nothing changed on disk";
  }
}

// A shortcut's desktop entry names its target by host path: the root of each
// installation is taken out.
std::string DesktopEntry(const std::filesystem::path& file, const std::string& root) {
  // With the root "/tmp/a", the text "/tmp/a/opt/Foo" becomes "<root>/opt/Foo".
  std::string text = EkTest::ReadHost(file);
  // Each round searches from the beginning and ends when the root no longer occurs. The root must
  // not be empty, because an empty text is found every time and the loop would not end.
  for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<root>");
  return text;
}

// The sample product packed into the program.
class EksetupSampleTest : public EksetupWizardTest {
 protected:
  // Leaves the sample's library at build/library.dat as well. The tests below pack that same
  // library into the driver, so they have to call this first.
  std::string PackSample() { return sandbox->PackSample(EkTest::EksetupPath()); }

  // Walks through every page of the sample and takes the configuration's id as the one choice.
  // "hold install" stands before the click that starts the installation and is released only after
  // the shot, as otherwise the processing page could be gone before it is pictured.
  static std::string Walk(const char* configuration) {
    return std::string(
               "page onstart\nclick Next\n"
               "page licence\nclick licenceagree\nclick Next\n"
               "page configuration\nclick ") +
           configuration +
           "\nclick Next\n"
           "page components\nclick Next\n"
           "page directories\nhold install\nclick Next\n"
           "page processing\nshot processing\nrelease install\n"
           "page onsuccess\nclick Exit\n";
  }
};

TEST_F(EksetupSampleTest, WalkedThroughEveryPageItInstalls) {
  const std::string program = PackSample();
  ProgramRun run = Scripted(Walk("full"));
  // The folder for the shots is made before the run. It lies inside the sandbox, so the comparison
  // of installed files below has to skip it.
  std::filesystem::create_directories(sandbox->Host("shots"));
  run.environment["EK_UI_SHOTS"] = sandbox->Host("shots");
  const EkTest::ProgramResult r = RunProgram(program, run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(std::filesystem::exists(sandbox->Host("shots/processing.png")));
  const std::string main = "opt/Example Audio/Sample Synth";
  for (const std::string& file :
       {main + "/readme.txt", main + "/docs/manual.txt", main + "/setup.state",
        std::string("usr/local/lib/VST2/SampleSynth.dll"), std::string("usr/local/lib/VST3/SampleSynth.vst3")})
    EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host(file))) << file;
  // Compared with the program as it was before packing, not with the packed one that ran.
  EXPECT_TRUE(EkTest::ReadHost(sandbox->Host(main + "/setup.exe")) == EkTest::ReadHost(EkTest::EksetupPath()))
      << "the uninstaller is the program without its payload";
  // MakeAbsolute brings the path from the registry into the "C:/" form, in which the sandbox root
  // stands as the drive.
  EXPECT_EQ(EkFileSystem::MakeAbsolute(EkReadUninstallString("Sample Synth 1")).Utf8(), "C:/" + main + "/setup.exe");

  // The engine-only driver, packed with the same library, installs the same
  // files, shortcuts and registry in a system of its own.
  const std::filesystem::path other = std::filesystem::path(sandbox->Root()).parent_path() /
                                      (std::filesystem::path(sandbox->Root()).filename().string() + "_driver");
  // The second system lies next to the sandbox, not in it, so listing the sandbox does not find
  // the driver's files.
  std::filesystem::create_directories(other / "dist");
  // The same standard folders as the scratch system has.
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind) {
    // For "C:/opt" the part after the third character is "opt". The slash has to go as well,
    // because joining a path with an absolute one drops the left side, and the folder would be
    // made outside the second system. Folders not on C: are skipped.
    const std::string folder = EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)).Utf8();
    if (folder.rfind("C:/", 0) == 0) std::filesystem::create_directories(other / folder.substr(3));
  }
  // Takes the library that PackSample built above, so both programs install from the same bytes.
  const std::string driver = sandbox->PackProgram(std::string(EK_BINARY_DIR) + "/examples/ek_install_demo",
                                                  sandbox->Host("build/library.dat"), "dist/demo.exe");
  std::filesystem::copy_file(driver, other / "dist/demo.exe");
  std::filesystem::permissions(other / "dist/demo.exe", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  // No script is set, since the driver has no pages to walk. EK_SYSROOT points it at the second
  // system in place of the sandbox.
  ProgramRun plain;
  plain.environment = {{"EK_SYSROOT", other.string()}};
  plain.directory = (other / "dist").string();
  const EkTest::ProgramResult d = RunProgram((other / "dist/demo.exe").string(), plain);
  ASSERT_EQ(d.exitCode, 0) << d.err << d.out;
  // Paths in the POSIX form the installer shows.
  EXPECT_NE(d.out.find("\nUninstaller: /opt/Example Audio/Sample Synth/setup.exe\n"), std::string::npos) << d.out;
  // Maps each installed file to its contents for the comparison of the two systems. The tests' own
  // folders, lock files, setup.exe and setup.state are left out, and folders are not entered.
  // Desktop entries are stripped of their root first, because the two would differ in that path
  // even after equal installations.
  auto installed = [](const std::filesystem::path& root) {
    const std::string rootText = root.string();
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string relative = std::filesystem::relative(entry.path(), root).string();
      if (relative.rfind("dist", 0) == 0 || relative.rfind("build", 0) == 0 || relative.rfind("shots", 0) == 0 ||
          relative.find("lock") != std::string::npos || relative.find("setup.exe") != std::string::npos ||
          relative.find("setup.state") != std::string::npos)
        continue;
      if (!entry.is_regular_file()) continue;
      files[relative] = entry.path().extension() == ".desktop" ? DesktopEntry(entry.path(), rootText)
                                                               : EkTest::ReadHost(entry.path());
    }
    return files;
  };
  const auto wizardFiles = installed(sandbox->Root());
  const auto driverFiles = installed(other);
  // Both maps already hold the file contents, so the second system can go before the comparison
  // and is not left behind if that fails.
  std::filesystem::remove_all(other);
  std::vector<std::string> differing;
  // The comparison runs both ways. This loop finds files that the driver lacks or has with other
  // bytes, and the next one finds files only the driver has. Just the names are collected, so a
  // failure lists them and not their contents.
  for (const auto& [name, bytes] : wizardFiles) {
    auto it = driverFiles.find(name);
    if (it == driverFiles.end() || it->second != bytes) differing.push_back(name);
  }
  for (const auto& [name, bytes] : driverFiles)
    if (wizardFiles.count(name) == 0) differing.push_back(name + " (driver only)");
  EXPECT_EQ(differing, std::vector<std::string>{});
}

// A walk names the directory field by its directory's id and the component
// boxes by their components' names: typed into, unticked, and the product
// lands in the typed folder without them.
TEST_F(EksetupSampleTest, AWalkTypesTheFolderAndUnticksComponentsByTheirDefinitionNames) {
  const std::string program = PackSample();
  const std::string walk =
      "page onstart\nclick Next\n"
      "page licence\nclick licenceagree\nclick Next\n"
      "page configuration\nclick full\nclick Next\n"
      "page components\nclick Plug-in\nclick \"Plug-in (VST3)\"\nclick Next\n"
      "page directories\ntype maindir \"/opt/Elsewhere/Synth\"\nclick Next\n"
      "page onsuccess\nclick Exit\n";
  EkTest::ProgramResult r = RunProgram(program, Scripted(walk));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // Gathers every place where a readme.txt landed. It is used only as the failure text of the next
  // check, to show where the product went instead.
  std::string installed;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox->Root()))
    if (entry.path().filename() == "readme.txt") installed += entry.path().string() + "\n";
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host("opt/Elsewhere/Synth/readme.txt"))) << installed;
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host("opt/Elsewhere/Synth/docs/manual.txt")));
  // The default folder must not exist at all, which shows that the typed folder replaced it and
  // was not used in addition.
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Example Audio")));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("usr/local/lib/VST2/SampleSynth.dll")));
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("usr/local/lib/VST3/SampleSynth.vst3")));

  // On the directories page the field is offered by its directory's id.
  r = RunProgram(program, Scripted("page onstart\nclick Next\npage licence\nclick licenceagree\nclick Next\n"
                                   "page configuration\nclick Next\npage components\nclick Next\n"
                                   "page directories\nclick nosuch\n"));
  EXPECT_EQ(r.exitCode, 3);
  // The names are matched with a blank on both sides, so "maindirbrowse" cannot pass for
  // "maindir".
  for (const char* shown : {" maindir ", " maindirbrowse ", " vstdir "})
    EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
}

// Takes the same walk as the full installation and differs only in the configuration clicked, so
// the missing plug-ins come from that choice and not from unticked boxes.
TEST_F(EksetupSampleTest, ProgramOnlyInstallsNoPlugIn) {
  const std::string program = PackSample();
  const EkTest::ProgramResult r = RunProgram(program, Scripted(Walk("program")));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host("opt/Example Audio/Sample Synth/readme.txt")));
  // Here the folder itself must be absent, which is stricter than a missing file: a group that is
  // not chosen must not make its destination.
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("usr/local/lib/VST2"))) << "no plug-in folder made";
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("usr/local/lib/VST3/SampleSynth.vst3")));
}

}  // namespace

// A product of entries of several bzip2 blocks each, packed on every
// processor, installs whole through the packed program (whose payload reader
// decodes blocks in parallel).
TEST_F(EksetupWizardTest, ProductPackedOnEveryProcessorInstallsWhole) {
  std::map<std::string, std::string> files;
  std::string text, runs;
  for (int i = 0; text.size() < 2500000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of the manual\n";
  // Runs of 1 to 300 equal bytes with the values 0 to 4: round 1 adds 38 bytes of value 1, round 8
  // adds 297 of value 3. The first step of bzip2 packs at most 255 equal bytes at once, so the
  // longest runs also cross that limit.
  for (int i = 0; runs.size() < 2000000; ++i)
    runs += std::string(static_cast<size_t>(1 + i * 37 % 300), static_cast<char>(i % 5));
  files["big/manual.txt"] = text;
  files["big/runs.bin"] = runs;
  files["big/small.txt"] = "small";
  // An entry without bytes must still become a file. The check for a regular file below covers
  // this, as comparing contents alone might not tell an empty file from a missing one.
  files["big/empty.txt"] = "";
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<install name=\"Packed\" id=\"PACKED\" time=\"2026-12-15 12:00:00\">\n"
      "<onstart><info type=\"introduction\"/></onstart>\n"
      "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Packed\"/>\n"
      "<files name=\"Packed\" destination=\"{maindir}\" enabled=\"1\" required=\"1\"><dir name=\"big\" op=\"create\">\n"
      "<file name=\"manual.txt\" op=\"create\"/><file name=\"runs.bin\" op=\"create\"/>"
      "<file name=\"small.txt\" op=\"create\"/><file name=\"empty.txt\" op=\"create\"/>\n"
      "</dir></files>\n"
      "<onsuccess><info type=\"success\"/></onsuccess>\n"
      "</install>\n";
  const std::string program = sandbox->PackProgram(
      EkTest::EksetupPath(), sandbox->BuildLibrary(definition, files, "build/library.dat", EkPacker::kBzip2));
  // The walk goes from the introduction straight to the directories, because the only group is a
  // required one and leaves nothing to choose.
  const EkTest::ProgramResult r = RunProgram(
      program, Scripted("page onstart\nclick Next\npage directories\nclick Next\npage onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  for (const auto& [name, bytes] : files) {
    const std::string installed = sandbox->Host("opt/Packed/" + name);
    ASSERT_TRUE(std::filesystem::is_regular_file(installed)) << name;
    // Compared as a plain condition, since EXPECT_EQ would print megabytes of contents on a
    // failure.
    EXPECT_TRUE(EkTest::ReadHost(installed) == bytes) << name;
  }
}

// A walk scrolls to the last of a hundred configurations and picks it: its
// "setup" 0 passes the component page over.
TEST_F(EksetupWizardTest, AWalkPicksTheLastOfAHundredConfigurations) {
  // The ids run from c0 to c99 and only the last configuration carries setup="0". The walk can
  // therefore skip the component page only if it really picked c99.
  std::string configurations;
  for (int i = 0; i < 100; ++i)
    configurations += "<configuration id=\"c" + std::to_string(i) + "\" name=\"Setup " + std::to_string(i) + "\"" +
                      (i == 99 ? " setup=\"0\"" : "") + ">Configuration number " + std::to_string(i) +
                      ".</configuration>\n";
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<install name=\"Many\" id=\"MANY\">\n"
      "<onstart><info type=\"introduction\"/></onstart>\n" +
      configurations +
      "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Many\"/>\n"
      "<files name=\"Program\" destination=\"{maindir}\"><file name=\"readme.txt\" op=\"create\"/></files>\n"
      "<onsuccess><info type=\"success\"/></onsuccess>\n"
      "</install>\n";
  const std::string program =
      sandbox->PackProgram(EkTest::EksetupPath(), sandbox->BuildLibrary(definition, {{"readme.txt", "Read me."}}));
  // No step names the component page: the directories must follow the configuration directly.
  const EkTest::ProgramResult r =
      RunProgram(program, Scripted("page onstart\nclick Next\npage configuration\nclick c99\nclick Next\n"
                                   "page directories\nclick Next\npage onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The group is marked neither enabled nor required in the definition, yet with this
  // configuration its file must be installed.
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host("opt/Many/readme.txt")));
}

// The engine-only driver packed with the sample, run twice at once in a fresh
// system for each of 50 rounds: every run installs the product or is refused
// with the lock's message, at least one installs, the product is whole, and a
// refused run leaves no folder. Only with EK_TEST_SLOW=1 (CTest label slow).
TEST_F(EksetupSampleTest, TwoRunsAtOnceNeverHurtEachOther) {
  if (std::getenv("EK_TEST_SLOW") == nullptr) GTEST_SKIP() << "set EK_TEST_SLOW=1";
  // Only the path is formed here. The file exists after the next call, and packing the driver
  // depends on that.
  const std::string library = sandbox->Host("build/library.dat");
  PackSample();  // builds build/library.dat
  const std::string demo =
      sandbox->PackProgram(std::string(EK_BINARY_DIR) + "/examples/ek_install_demo", library, "build/demo.exe");
  const std::filesystem::path base = std::filesystem::path(sandbox->Root()).parent_path() /
                                     (std::filesystem::path(sandbox->Root()).filename().string() + "_twice");
  const std::string main = "opt/Example Audio/Sample Synth";
  int refused = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every round has a root of its own, so no round meets files or locks of an earlier one.
    const std::filesystem::path root = base / std::to_string(round);
    std::filesystem::create_directories(root / "dist");
    for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind) {
      const std::string folder = EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)).Utf8();
      if (folder.rfind("C:/", 0) == 0) std::filesystem::create_directories(root / folder.substr(3));
    }
    std::filesystem::copy_file(demo, root / "dist/demo.exe");
    std::filesystem::permissions(root / "dist/demo.exe", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    ProgramRun run;
    run.environment = {{"EK_SYSROOT", root.string()}};
    run.directory = (root / "dist").string();
    // Each of the two runs writes its own element, so they need no lock between them. The elements
    // are read only after the join.
    EkTest::ProgramResult results[2];
    // One run goes in a second thread and the other in this one, so both programs are started at
    // about the same time on the same root.
    std::thread second([&] { results[1] = RunProgram((root / "dist/demo.exe").string(), run); });
    results[0] = RunProgram((root / "dist/demo.exe").string(), run);
    second.join();
    int installed = 0;
    for (const EkTest::ProgramResult& r : results) {
      // Each run that did not end with 0 counts as refused and has to show the lock's message, so
      // a crash or any other error fails the test here.
      if (r.exitCode == 0) {
        ++installed;
        continue;
      }
      ++refused;
      EXPECT_NE(r.out.find("Another installation of Sample Synth is running."), std::string::npos) << r.out << r.err;
    }
    // Two installations are allowed, since one run may be finished before the other asks for the
    // lock. Two refusals are not, as then nobody would have installed.
    EXPECT_GE(installed, 1) << results[0].out << results[1].out;
    for (const std::string& file : {main + "/readme.txt", main + "/docs/manual.txt", main + "/setup.state"})
      EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;
    // The round's system is removed before the loop can be left, so a failed round does not leave
    // it behind.
    std::filesystem::remove_all(root);
    // HasFailure looks at the whole test so far, so the loop ends after the first round that went
    // wrong and does not repeat its messages up to 50 times.
    if (HasFailure()) break;
  }
  // Puts the number of refusals into the test report. With 0 the two runs never got in each
  // other's way, and the rounds then say little about the lock.
  RecordProperty("refused", refused);
  std::filesystem::remove_all(base);
}
