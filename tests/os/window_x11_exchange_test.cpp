// The X11 host exchanging with other programs: the CLIPBOARD selection, the
// hand-over to a clipboard manager at exit, XDND drops and the message box.
#include "tests/os/window_x11_util.h"

#include "os/ek_os_clipboard.h"
#include "os/ek_os_files.h"
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Puts data on the clipboard, drags files and opens a message box through the ekos calls, and
// meets them from the other side with plain Xlib clients. Put and Get each run one clipboard
// session from open to close; PutText and GetText convert UTF-16 text to and from their bytes. The
// exit test starts this same executable again with an environment variable set, and the test it
// selects there acts as the ending program. DragSource plays a foreign drag source on a connection
// of its own. The polling loops stop at a guard time, so a missing answer becomes a failed check
// and not a hang.
extern char** environ;

using namespace ekos;
using EkTest::ReadSelection;
using EkTest::SelectionOwner;
using EkTest::X11Windows;

namespace {

std::u16string U16(const std::string& utf8) { return x11::Utf16(utf8.data(), utf8.size()); }

// The block is filled and unlocked before the clipboard is opened. False means that the clipboard
// did not open, refused the data or did not close. With emptyFirst false the clearing step is left
// out, so formats put earlier are not removed here.
bool Put(uint32_t format, const std::string& bytes, bool emptyFirst = true) {
  Handle h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  if (!OpenClipboard(nullptr)) return false;
  if (emptyFirst) EmptyClipboard();
  bool ok = SetClipboardData(format, h) != nullptr;
  // CloseClipboard stands left of the && so that it also runs when SetClipboardData failed; a
  // clipboard left open would get in the way of the next open.
  return CloseClipboard() && ok;
}

bool PutText(const std::u16string& text) {
  // Two bytes for each UTF-16 unit and two for the terminator: "ours" becomes (4 + 1) * 2 = 10
  // bytes.
  std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);  // with the zero
  return Put(CF_UNICODETEXT, bytes);
}

// The clipboard's bytes of a format, or "(none)" with the last error kept.
std::string Get(uint32_t format) {
  if (!OpenClipboard(nullptr)) return "(closed)";
  Handle h = GetClipboardData(format);
  std::string out = "(none)";
  // Read before CloseClipboard, which may change the last error, and set again after it, so that a
  // test can still check LastError() once Get has returned.
  int error = LastError();
  // The length is the block's size and not the distance to the first zero, so a terminator counts:
  // "abc" read as CF_TEXT comes back as four bytes.
  if (h) out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  CloseClipboard();
  SetLastError(error);
  return out;
}

// Undoes PutText: the 10 bytes of "ours" become five units, and the text is cut at the zero found
// at index 4. Fewer than two bytes cannot hold a unit and count as no text.
std::u16string GetText() {
  std::string bytes = Get(CF_UNICODETEXT);
  if (bytes == "(none)" || bytes.size() < 2) return u"(none)";
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  text.resize(text.find(u'\0'));
  return text;
}

TEST_F(X11Windows, ClipboardTextReachesOtherPrograms) {
  ASSERT_TRUE(PutText(u"grüße"));
  std::string got, type;
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "UTF8_STRING", &got, &type));
  // The literal is split because a hex escape takes in every hex digit that follows it: \x9F
  // directly before an e would be read as one escape.
  EXPECT_EQ(got,
            "gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(type, "UTF8_STRING");
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "TARGETS", &got, &type));
  EXPECT_EQ(type, "ATOM");
  EXPECT_FALSE(ReadSelection("CLIPBOARD", "STRING", &got));  // no CF_TEXT was put

  // A megabyte goes in pieces and arrives whole.
  std::u16string big(1 << 20, u'a');
  // Every 997th letter takes two bytes in UTF-8, 1052 of them in all, so the selection is 1049628
  // bytes for 1048576 letters. Byte counts and letter counts differ, and a piece may end inside a
  // letter.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = u'é';
  ASSERT_TRUE(PutText(big));
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "UTF8_STRING", &got));
  EXPECT_EQ(U16(got), big);

  // The length 6 is given because a string made from the pointer alone would stop at the zero.
  // CF_TEXT is put as UTF-8, while STRING is read as Latin-1: the two bytes of the accented letter
  // become one, and the terminator is not sent.
  ASSERT_TRUE(Put(CF_TEXT, std::string("caf\xC3\xA9\0", 6)));
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "STRING", &got, &type));
  EXPECT_EQ(got, "caf\xE9");  // Latin-1
}

TEST_F(X11Windows, ClipboardReadsWhatAnotherProgramOwns) {
  {
    SelectionOwner other("CLIPBOARD", {{"STRING", "abc"}});
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetText(), u"(none)");  // no UTF-8 offered: a caller falls back to CF_TEXT
    EXPECT_EQ(LastError(), ENODATA);
    // The owner offers three bytes; the zero that ends a CF_TEXT is added on the way in.
    EXPECT_EQ(Get(CF_TEXT), std::string("abc\0", 4));
  }
  {
    std::string big(1 << 20, 'x');
    // One different letter at a known index shows a piece that is shifted or out of order, which a
    // run of equal letters would hide.
    big[12345] = 'y';
    SelectionOwner other("CLIPBOARD", {{"UTF8_STRING", big}});
    std::u16string got = GetText();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(got, U16(big));
  }
  // Taking it back: our data again.
  ASSERT_TRUE(PutText(u"ours"));
  EXPECT_EQ(GetText(), u"ours");
}

TEST_F(X11Windows, RegisteredFormatsGoByTheirName) {
  uint32_t color = RegisterClipboardFormat(u"Vorlandt Color");
  ASSERT_TRUE(Put(color, "0123456789"));
  std::string targets, type, got;
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "TARGETS", &targets, &type));
  Atom atom = XInternAtom(display_, "Vorlandt Color", False);
  // Xlib hands over 32-bit items as longs, which take eight bytes each on 64-bit Linux. The number
  // of atoms is therefore the size divided by sizeof(long), not by four.
  const long* atoms = reinterpret_cast<const long*>(targets.data());
  EXPECT_NE(std::find(atoms, atoms + targets.size() / sizeof(long), static_cast<long>(atom)),
            atoms + targets.size() / sizeof(long));
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "Vorlandt Color", &got, &type));
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(type, "Vorlandt Color");

  // From another program, and a format it does not have.
  SelectionOwner other("CLIPBOARD", {{"Vorlandt Color", "abcdefghij"}});
  // A registered format is plain bytes: unlike CF_TEXT it gets no zero added, so ten bytes stay
  // ten.
  EXPECT_EQ(Get(color), "abcdefghij");
  EXPECT_EQ(Get(RegisterClipboardFormat(u"Vorlandt Size")), "(none)");
  EXPECT_EQ(LastError(), ENODATA);
}

TEST_F(X11Windows, ClipboardReadGivesUpOnASilentOwner) {
  // An owner that never answers: the read gives up once the answer time has
  // passed (a read that waited on it would never end), and not before.
  const auto answerTime = std::chrono::milliseconds(300);
  ekos::x11::SetClipboardAnswerTime(answerTime);
  // Nothing reads the events of this connection, so a request for the selection reaches it and
  // stays unanswered, while the server goes on naming it as the owner.
  Display* silent = XOpenDisplay(nullptr);
  ::Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  // The read below runs on another connection. Without this round trip it might ask before the
  // server knows the new owner.
  XSync(silent, False);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(CF_UNICODETEXT), "(none)");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(LastError(), ENODATA);
  // Only the lower bound is checked, as how much later the read returns depends on the load of the
  // machine.
  EXPECT_GE(waited, answerTime);
  XCloseDisplay(silent);
}

// The program of the exit test: puts text on the clipboard and ends.
TEST_F(X11Windows, ExitChildPutsText) {
  // In a plain run of the suite the variable is not set and the test skips; only the process
  // started by RunExitChild goes on to put the text.
  if (!std::getenv("EK_X11_EXIT_CHILD")) GTEST_SKIP() << "run by ClipboardOutlivesTheProgramOnlyWithAManager";
  ASSERT_TRUE(PutText(u"kept"));
}

// Runs only the child test in a new process and waits for its end. An ASSERT here leaves this
// helper alone: the calling test is marked as failed but runs on.
void RunExitChild() {
  const char* argv[] = {"ek_os_tests", "--gtest_brief=1", "--gtest_filter=X11Windows.ExitChildPutsText", nullptr};
  // The child gets its copy of the environment when it is spawned, so the variable can go again
  // right after, whether or not the spawn worked.
  setenv("EK_X11_EXIT_CHILD", "1", 1);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(argv), environ);
  unsetenv("EK_X11_EXIT_CHILD");
  ASSERT_EQ(rc, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(X11Windows, ClipboardOutlivesTheProgramOnlyWithAManager) {
  Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  RunExitChild();
  EXPECT_EQ(XGetSelectionOwner(display_, clipboard), static_cast<::Window>(None));  // gone with it

  SelectionOwner manager("CLIPBOARD_MANAGER", {}, true);
  RunExitChild();
  EXPECT_TRUE(manager.Saved());
  std::string got;
  // The child has ended by now, so the answer has to come from the manager that took the text
  // over.
  ASSERT_TRUE(ReadSelection("CLIPBOARD", "UTF8_STRING", &got));
  EXPECT_EQ(got, "kept");
}

TEST(X11UriList, LocalFileUrisBecomePaths) {
  std::string list =
      "# a comment\r\n"
      "file:///tmp/a%20b.txt\r\n"
      "http://x/y\r\n"
      "file://localhost/etc/ok\r\n"
      "file://here/home/m%C3%BCller\r\n"
      "file://elsewhere/remote\r\n"
      "file:relative\r\n"
      "file:///bad%2\r\n"
      "file:///bad%zz\r\n"
      "file:///cut%00name\r\n"
      "FILE:/single";
  // Four of the eleven lines give a path. The host may be empty, localhost or the given name, and
  // the scheme may be in capitals. A broken escape or an escaped zero drops the whole entry; it is
  // not cut short or half decoded.
  std::vector<std::string> want{"/tmp/a b.txt", "/etc/ok", "/home/m\xC3\xBCller", "/single"};
  EXPECT_EQ(x11::FilesOfUriList(list, "here"), want);
}

// A scripted XDND source on its own connection.
class DragSource {
 public:
  DragSource() {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    // After a drop the target asks for the list by converting this selection, and the request goes
    // to its owner. Without the ownership Drop would get no SelectionRequest to answer.
    XSetSelectionOwner(d_, A("XdndSelection"), w_, CurrentTime);
  }
  ~DragSource() { XCloseDisplay(d_); }

  // Enter, position and drop at a screen point; the list is the dragged
  // text/uri-list. Returns whether the target accepted at the position and
  // whether it finished the drop as done (-1 for no answer).
  std::pair<int, int> Drop(::Window target, POINT at, const std::string& list) {
    // The top byte of the first value carries protocol version 5. Its lowest bit is 0, which says
    // that the offered types all fit in the message itself.
    Send(target, "XdndEnter", 5L << 24, static_cast<long>(A("text/uri-list")), static_cast<long>(A("text/plain")));
    // The screen point travels in one value, x in the upper and y in the lower 16 bits: (60, 50)
    // becomes 60 * 65536 + 50 = 3932210.
    Send(target, "XdndPosition", 0, (static_cast<long>(at.x) << 16) | at.y, CurrentTime,
         static_cast<long>(A("XdndActionCopy")));
    int accepted = -1, finished = -1;
    XEvent e;
    if (Wait("XdndStatus", &e)) accepted = e.xclient.data.l[1] & 1;
    // Sent whatever the status said, so a window that refused at the position still has to end the
    // drop, which then reads as finished with 0.
    Send(target, "XdndDrop", 0, CurrentTime);
    auto until = EkTest::GuardEnd();
    while (finished < 0 && std::chrono::steady_clock::now() < until) {
      // XNextEvent blocks on an empty queue and would sit past the guard time, so it is called
      // only when an event is waiting.
      if (!XPending(d_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XNextEvent(d_, &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        // The list must be on the requestor's property before the SelectionNotify goes out,
        // because that event tells the requestor to read it.
        XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = r.property;
        n.xselection.time = r.time;
        XSendEvent(d_, r.requestor, False, NoEventMask, &n);
        XFlush(d_);
      } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
        finished = e.xclient.data.l[1] & 1;
      }
    }
    return {accepted, finished};
  }

 private:
  Atom A(const char* name) { return XInternAtom(d_, name, False); }
  void Send(::Window to, const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(w_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d_, to, False, NoEventMask, &e);
    XFlush(d_);
  }
  bool Wait(const char* type, XEvent* e) {
    auto until = EkTest::GuardEnd();
    while (std::chrono::steady_clock::now() < until) {
      // A client message of another type is taken off the queue here and dropped; events of other
      // kinds stay queued for Drop's own loop.
      if (XCheckTypedEvent(d_, ClientMessage, e) && e->xclient.message_type == A(type)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  Display* d_;
  ::Window w_;
};

TEST_F(X11Windows, FilesDroppedByAnotherProgramArriveAsWmDropFiles) {
  ::Window x;
  Handle h = MakeShown(u"drop", &x);
  Atom aware = XInternAtom(display_, "XdndAware", False);
  std::string bytes;
  Atom type;
  EXPECT_FALSE(EkTest::TakeProperty(display_, x, aware, &bytes, &type));  // not yet a drop target

  std::string folder = std::filesystem::temp_directory_path().string();
  std::string list = "file://" + folder + "/a%20b.txt\r\nhttp://x/y\r\n";
  // Drop does not run the program's message loop, so the host has to answer the source without it.
  // The temporary source closes its connection at the end of this statement, before Drain.
  EXPECT_EQ(DragSource().Drop(x, POINT{60, 50}, list), std::make_pair(0, 0));
  Drain();
  EXPECT_TRUE(SeenBy(h, {WM_DROPFILES}).empty());

  DragAcceptFiles(h, true);
  XSync(display_, False);
  ASSERT_TRUE(EkTest::TakeProperty(display_, x, aware, &bytes, &type));
  XChangeProperty(display_, x, aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), 1);  // put back what was taken
  EXPECT_EQ(*reinterpret_cast<const long*>(bytes.data()), 5);

  EXPECT_EQ(DragSource().Drop(x, POINT{60, 50}, list), std::make_pair(1, 1));
  ASSERT_TRUE(WaitFor(h, WM_DROPFILES));
  Handle drop = reinterpret_cast<Handle>(SeenBy(h, {WM_DROPFILES}).front().wParam);
  // The index 0xFFFFFFFF asks for the number of files. The list has two entries, but the http one
  // is no local file, so it is 1.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
  char16_t name[512];
  ASSERT_GT(DragQueryFile(drop, 0, name, 512), 0u);
  EXPECT_EQ(std::u16string(name), U16(folder + "/a b.txt"));
  POINT p;
  ASSERT_TRUE(DragQueryPoint(drop, &p));
  // The point is relative to the window, which stands at (40, 30): the drop at (60, 50) gives (20,
  // 20).
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 20);
  DragFinish(drop);

  // Refused when nothing local is in the list; the source still hears the end.
  EXPECT_EQ(DragSource().Drop(x, POINT{60, 50}, "http://x/y\r\n"), std::make_pair(1, 0));
}

// The X window carrying the box's text, waiting up to kWaitGuard.
::Window FindBox(Display* d, std::string* text) {
  Atom property = XInternAtom(d, "EK_MESSAGE_TEXT", False);
  for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
    ::Window rootOut, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &rootOut, &parent, &children, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      // A child without the property also returns Success, but with null data, so both are tested.
      // The count is in items, which for 8-bit text is its length in bytes.
      if (XGetWindowProperty(d, children[i], property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                             &data) == Success &&
          data) {
        text->assign(reinterpret_cast<char*>(data), count);
        found = children[i];
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

TEST_F(X11Windows, MessageBoxShowsItsTextAndClosesOnEnter) {
  ::Window ownerX;
  Handle owner = MakeShown(u"box owner", &ownerX);
  // MessageBox returns only once the box is closed, so it runs on its own thread while this one
  // plays the user. Zero means no answer yet and differs from IDOK.
  std::atomic<int32_t> answer{0};
  std::thread box(
      [&] { answer = MessageBox(owner, u"Disque plein : réessayer une fois la place libérée ?", u"Setup", MB_OK); });
  std::string text;
  ::Window w = FindBox(display_, &text);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(U16(text), u"Disque plein : réessayer une fois la place libérée ?");
  ::Window transientFor = 0;
  EXPECT_TRUE(XGetTransientForHint(display_, w, &transientFor));
  EXPECT_EQ(transientFor, ownerX);
  // The box takes the keyboard when it sees itself mapped. Given a key it
  // does not answer to and then that news once more, it takes the keyboard
  // again: it read the key and stayed open.
  auto focused = [&] {
    for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      if (focus == w) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  auto press = [&](KeySym sym) {
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.root = DefaultRootWindow(display_);
    e.xkey.keycode = XKeysymToKeycode(display_, sym);
    e.xkey.same_screen = True;
    SendToWindow(w, e, KeyPressMask);
  };
  ASSERT_TRUE(focused());
  // The focus is moved away first, so finding it on the box again proves that the box handled the
  // second MapNotify, and so the F1 sent before it.
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  press(XK_F1);
  XEvent mapped{};
  mapped.xmap.type = MapNotify;
  mapped.xmap.event = w;
  mapped.xmap.window = w;
  SendToWindow(w, mapped, StructureNotifyMask);
  ASSERT_TRUE(focused());
  EXPECT_EQ(answer, 0);  // still open
  press(XK_Return);
  box.join();
  EXPECT_EQ(answer, IDOK);

  // Without a display the text goes to stderr.
  std::string display = std::getenv("DISPLAY");
  // The value was copied into a string first, since the pointer from getenv may not outlive the
  // change. It is set again below for whatever opens the display later.
  unsetenv("DISPLAY");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, u"No display here", u"Setup", MB_OK), IDOK);
  std::string err = testing::internal::GetCapturedStderr();
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(err.find("No display here"), std::string::npos);
}

}  // namespace
