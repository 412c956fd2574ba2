// The main job as the demo runs it: the sample packed with eksetup and walked
// by examples/walk/ on the suite's host (headless unless EK_WINDOW_HOST=x11;
// the CTest setup_x11_walk runs these tests on a virtual X server, where a
// second X client also reads the windows' pixels and sends a close request).
#include "platform/ek_bitmap.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::ProgramRun;
using EkTest::RunProgram;

std::string WalkFile(const std::string& name) {
  return EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/examples/walk/" + name);
}

// The shot steps of a walk: name and whether it is a box.
std::vector<std::pair<std::string, bool>> Shots(const std::string& walk) {
  std::vector<std::pair<std::string, bool>> shots;
  std::istringstream in(walk);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string verb, name, box;
    words >> verb >> name >> box;
    if (verb == "shot") shots.emplace_back(name, box == "box");
  }
  return shots;
}

// The walk with "await <shot>-seen" after each of the named shots.
std::string WithAwaits(const std::string& walk, const std::vector<std::string>& after) {
  std::ostringstream out;
  std::istringstream in(walk);
  for (std::string line; std::getline(in, line);) {
    out << line << "\n";
    for (const std::string& name : after)
      if (line.starts_with("shot " + name)) out << "await " << name << "-seen\n";
  }
  return out.str();
}

// Every file and folder below root, outside the given top-level folders: its
// bytes, or "<dir>".
std::map<std::string, std::string> Tree(const std::string& root, const std::vector<std::string>& outside) {
  std::map<std::string, std::string> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
    const std::string relative = std::filesystem::relative(it->path(), root).string();
    if (it.depth() == 0 && std::find(outside.begin(), outside.end(), relative) != outside.end()) {
      it.disable_recursion_pending();
      continue;
    }
    std::string bytes = it->is_directory() ? "<dir>" : EkTest::ReadHost(it->path());
    // A shortcut's desktop entry names its target by host path, below each
    // installation's own root.
    if (relative.ends_with(".desktop"))
      for (size_t at; (at = bytes.find(root)) != std::string::npos;) bytes.replace(at, root.size(), "<root>");
    tree[relative] = bytes;
  }
  return tree;
}

const std::vector<std::string> kScratch{"dist", "build", "shots", "notes"};
const std::string kMain = "opt/Example Audio/Sample Synth";

bool OnX11() {
  const char* host = std::getenv("EK_WINDOW_HOST");
  return host != nullptr && std::string(host) == "x11";
}

// The mapped top-level window of that size, and its place on the screen.
struct Placed {
  ::Window window = 0;
  int x = 0, y = 0;
};

Placed MappedWindowOfSize(Display* d, int width, int height) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  Placed found;
  XQueryTree(d, root, &root, &parent, &children, &n);
  for (unsigned i = n; i-- > 0 && found.window == 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (a.width != width || a.height != height) continue;
    ::Window child = 0;
    XTranslateCoordinates(d, children[i], root, 0, 0, &found.x, &found.y, &child);
    found.window = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

int MappedTopLevels(Display* d) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  int mapped = 0;
  XQueryTree(d, root, &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
  }
  if (children != nullptr) XFree(children);
  return mapped;
}

class SetupWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  ProgramRun Walked(const std::string& walk) {
    ProgramRun run;
    std::filesystem::create_directories(sandbox->Host("shots"));
    run.environment = {{"EK_WINDOW_HOST", OnX11() ? "x11" : "headless"},
                       {"EK_SYSROOT", sandbox->Root()},
                       {"EK_UI_SHOTS", sandbox->Host("shots")},
                       {"EK_UI_SCRIPT_TIMEOUT", EkTest::kWalkStepGuard},
                       {"EK_X_CONNECT_TIMEOUT_MS", EkTest::kConnectGuard}};
    run.walkScript = walk;
    run.directory = sandbox->Host("dist");
    return run;
  }

  // The shot as a bitmap; null while it cannot be read whole.
  std::unique_ptr<EkBitmap> Shot(const std::string& name) {
    if (!std::filesystem::exists(sandbox->Host("shots/" + name + ".png"))) return nullptr;
    auto image = std::make_unique<EkBitmap>();
    try {
      image->LoadPngFile(sandbox->Logical("shots/" + name + ".png"));
    } catch (const EkException&) {
      return nullptr;
    }
    if (image->Pixels() == nullptr) return nullptr;
    return image;
  }

  // Every shot of the walk is a PNG of at least its window's least size (a
  // box's much smaller).
  void ExpectShots(const std::string& walk, int32_t width, int32_t height) {
    for (const auto& [name, box] : Shots(walk)) {
      SCOPED_TRACE(name);
      const std::unique_ptr<EkBitmap> image = Shot(name);
      ASSERT_NE(image, nullptr) << "no valid PNG";
      if (box) {
        EXPECT_GT(image->width, 100);
        EXPECT_GT(image->height, 50);
      } else {
        EXPECT_GE(image->width, width);
        EXPECT_GE(image->height, height);
      }
    }
  }

  // What the engine-only driver installs from the same sample on a fresh machine.
  static std::map<std::string, std::string> DriverInstallation() {
    EkTest::SetupSandbox other;
    const std::string program =
        other.PackSample(std::string(EK_BINARY_DIR) + "/examples/ek_install_demo", "dist/SampleSynthSetup.exe");
    ProgramRun run;
    run.environment = {{"EK_SYSROOT", other.Root()}};
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    return Tree(other.Root(), kScratch);
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

TEST_F(SetupWalkTest, WalksInstallLikeTheEngineDriverAndUninstallWithTheNote) {
  const std::map<std::string, std::string> expected = DriverInstallation();
  const std::string program = sandbox->PackSample(EkTest::EksetupPath());
  const std::map<std::string, std::string> before = Tree(sandbox->Root(), kScratch);
  const std::string walk = WalkFile("install.txt");
  const EkTest::ProgramResult r = RunProgram(program, Walked(walk));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer no: Are you sure you want to exit the installation."), std::string::npos);
  EXPECT_EQ(r.out.find("walk: box:"), std::string::npos) << "a box no step expected:\n" << r.out;
  ExpectShots(walk, 750, 400);

  // The files, the uninstall entry (the registry store), the shortcuts and
  // "setup.state" are the driver's; the uninstaller is this program's image.
  std::map<std::string, std::string> installed = Tree(sandbox->Root(), kScratch);
  ASSERT_TRUE(installed.count(kMain + "/setup.exe"));
  EXPECT_TRUE(installed[kMain + "/setup.exe"] == EkTest::ReadHost(EkTest::EksetupPath()));
  installed.erase(kMain + "/setup.exe");
  std::map<std::string, std::string> driver = expected;
  driver.erase(kMain + "/setup.exe");
  for (const auto& [path, bytes] : driver) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(installed.count(path)) << "missing";
    EXPECT_TRUE(installed[path] == bytes) << "differs";
  }
  for (const auto& [path, bytes] : installed)
    EXPECT_TRUE(driver.count(path)) << "not installed by the driver: " << path;

  // The installed uninstaller, walked, sends one note and leaves nothing.
  EkTest::ScriptServer notes(std::string(EK_SOURCE_DIR) + "/scripts/note_server.py", sandbox->Host("notes"));
  ASSERT_NE(notes.Port(), 0);
  const std::string uninstallWalk = WalkFile("uninstall.txt");
  ProgramRun uninstall = Walked(uninstallWalk);
  uninstall.directory = sandbox->Host(kMain);
  uninstall.environment["EK_NOTE_SERVER"] = "127.0.0.1:" + std::to_string(notes.Port());
  const EkTest::ProgramResult u = RunProgram(sandbox->Host(kMain + "/setup.exe"), uninstall);
  ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
  EXPECT_NE(u.out.find("walk: answer ok completed: Uninstallation has been completed."), std::string::npos) << u.out;
  ExpectShots(uninstallWalk, 400, 300);
  EXPECT_EQ(notes.Requests(), std::vector<std::string>{"/submitnoteprog.php"});
  const std::string note = EkTest::ReadHost(sandbox->Host("notes/notes.txt"));
  EXPECT_NE(note.find("subject: UNINSTALLATION - Sample Synth\n"), std::string::npos) << note;
  EXPECT_NE(note.find("text:\n    It is too slow.\n"), std::string::npos) << note;
  EXPECT_NE(note.find("    The knobs are too small for me.\n"), std::string::npos) << note;

  // Nothing stays, the uninstaller's own file and its folders included.
  std::map<std::string, std::string> after = Tree(sandbox->Root(), kScratch);
  for (const auto& [path, bytes] : after) EXPECT_TRUE(before.count(path)) << "left behind: " << path;
  EXPECT_TRUE(after == before) << "the uninstallation left the sysroot changed";
}

// On the X11 host a second X client reads the screen while the walk stands
// still, and asks the wizard to close while the install thread is held.
TEST_F(SetupWalkTest, ShotsShowWhatTheXServerShows) {
  if (!OnX11()) GTEST_SKIP() << "x11 host only";
  Display* display = EkTest::OpenDisplayOnceAccepted();
  ASSERT_NE(display, nullptr);
  const std::string program = sandbox->PackSample(EkTest::EksetupPath());
  const std::vector<std::string> seen{"01-introduction", "03-licence", "08-processing", "09-success"};
  const ProgramRun run = Walked(WithAwaits(WalkFile("install.txt"), seen));
  EkTest::ProgramResult r;
  std::atomic<bool> ended{false};
  std::thread walker([&] {
    r = RunProgram(program, run);
    ended = true;
  });

  // Each shot comes or the program ends (its walk guards every step).
  for (const std::string& name : seen) {
    SCOPED_TRACE(name);
    std::unique_ptr<EkBitmap> image;
    while (!(image = Shot(name)) && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!image) image = Shot(name);
    if (!image) {
      ADD_FAILURE() << "no shot";
      break;
    }
    XSync(display, False);
    const Placed placed = MappedWindowOfSize(display, image->width, image->height);
    EXPECT_NE(placed.window, 0u) << "no mapped window of the shot's size";
    if (placed.window != 0 && name == "08-processing") {
      // The window answers while the install thread runs, and nothing opens
      // or closes meanwhile (a close request's question is the interrupted
      // installation tests' part).
      const int before = MappedTopLevels(display);
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = placed.window;
      e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
      XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
      e.xclient.data.l[0] = static_cast<long>(ping);
      e.xclient.data.l[1] = 4242;
      e.xclient.data.l[2] = static_cast<long>(placed.window);
      XSendEvent(display, placed.window, False, NoEventMask, &e);
      XSync(display, False);
      bool answered = false;
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a hung program
      while (!answered && std::chrono::steady_clock::now() < guard) {
        XEvent reply{};
        if (XCheckTypedWindowEvent(display, DefaultRootWindow(display), ClientMessage, &reply))
          answered = static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == 4242;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      XSelectInput(display, DefaultRootWindow(display), NoEventMask);
      ASSERT_TRUE(answered) << "the program did not answer a ping";
      EXPECT_EQ(MappedTopLevels(display), before) << "a window opened or closed";
      EXPECT_NE(MappedWindowOfSize(display, image->width, image->height).window, 0u);
    } else if (placed.window != 0) {
      XImage* screen =
          XGetImage(display, DefaultRootWindow(display), placed.x, placed.y, static_cast<unsigned>(image->width),
                    static_cast<unsigned>(image->height), AllPlanes, ZPixmap);
      EXPECT_NE(screen, nullptr);
      for (int j = 0; screen != nullptr && j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const int x = image->width * (2 * i + 1) / 8, y = image->height * (2 * j + 1) / 8;
          const EkColor shot = image->Pixels()[static_cast<size_t>(y) * image->width + x];
          const unsigned long pixel = XGetPixel(screen, x, y);
          EXPECT_EQ(pixel & 0xFFFFFFu,
                    (static_cast<unsigned long>(shot.r) << 16) | (static_cast<unsigned long>(shot.g) << 8) | shot.b)
              << "at " << x << "," << y;
        }
      }
      if (screen != nullptr) XDestroyImage(screen);
    }
    EkTest::WriteHost(sandbox->Host("shots/" + name + "-seen"), "");
  }
  walker.join();
  XCloseDisplay(display);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("walk: box:"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox->Host(kMain + "/setup.state"))) << "the installation completed";
}

}  // namespace
