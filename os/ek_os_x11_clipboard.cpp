// The clipboard store as the X CLIPBOARD selection. A hidden window owns the
// selection and requests other programs' data; the reader thread answers
// requests (TARGETS, TIMESTAMP, the text targets, registered formats by name,
// INCR for blocks above the server's request size) and collects replies, which
// the reading thread waits for with a time-out. At exit a running clipboard
// manager is handed the contents through SAVE_TARGETS.
#include "os/ek_os_clipboard.h"
#include "os/ek_os_clipboard_host.h"
#include "os/ek_os_files.h"
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ekos::x11 {
namespace {

using Clock = std::chrono::steady_clock;
// Another program that does not answer a request within this is taken to have
// nothing: a hung owner must not hang a paste. Tests may raise it.
std::atomic<int64_t> answerMs{2000};
Clock::duration AnswerTime() { return std::chrono::milliseconds(answerMs.load()); }
constexpr size_t kMaxFetch = size_t{16} << 20;  // as much as the clipboard reader takes
constexpr auto kStaleTransfer = std::chrono::seconds(10);

// A reply coming in, possibly in INCR pieces.
struct Pending {
  Atom selection = None;
  Atom target = None;
  bool incremental = false;
  bool done = false;
  bool ok = false;
  Property data;
};

// An INCR transfer to another program: the next piece goes when it deletes the property.
struct Transfer {
  ::Window requestor;
  Atom property;
  Atom type;
  std::vector<unsigned char> bytes;
  size_t offset = 0;
  Clock::time_point started;
};

class Clipboard final : public Part, public cliphost::Bridge {
 public:
  explicit Clipboard(const Connection& c) : c_(c), d_(c.display) {
    ConnectionLock l(c_);
    auto atom = [&](const char* name) { return c_.AtomNamed(name); };
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    timestamp_ = atom("TIMESTAMP");
    incr_ = atom("INCR");
    utf8_ = atom("UTF8_STRING");
    plain_ = atom("text/plain;charset=utf-8");
    text_ = atom("TEXT");
    manager_ = atom("CLIPBOARD_MANAGER");
    saveTargets_ = atom("SAVE_TARGETS");
    property_ = atom("EK_SELECTION");
    clock_ = atom("EK_TIME");
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    a.override_redirect = True;
    window_ = XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWEventMask | CWOverrideRedirect, &a);
    // Requests larger than the core limit go in pieces.
    chunk_ = std::max<size_t>(4096, static_cast<size_t>(XMaxRequestSize(d_)) * 4 - 1024);
    XFlush(d_);
    cliphost::SetBridge(this);
    self_ = this;
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit([] {
        if (self_) self_->HandOver();
      });
    }
  }
  ~Clipboard() override {
    cliphost::SetBridge(nullptr);
    self_ = nullptr;
  }

  // ---------------------------------------------------------------- bridge

  bool Foreign() override {
    ConnectionLock l(c_);
    ::Window owner = XGetSelectionOwner(d_, clipboard_);
    return owner != None && owner != window_;
  }

  bool Fetch(uint32_t format, std::vector<uint8_t>* bytes) override {
    std::lock_guard<std::mutex> g(fetchLock_);
    auto until = Clock::now() + AnswerTime();
    for (Atom target : TargetsOf(format)) {
      Property p;
      if (!Request(clipboard_, target, property_, until, &p)) continue;
      if (p.format != 8) continue;
      *bytes = ToStore(format, target, p);
      return true;
    }
    SetLastError(ENODATA);
    return false;
  }

  bool Offers(uint32_t format) override {
    std::lock_guard<std::mutex> g(fetchLock_);
    Property p;
    if (!Request(clipboard_, targets_, property_, Clock::now() + AnswerTime(), &p) || p.format != 32) return false;
    const long* atoms = reinterpret_cast<const long*>(p.bytes.data());
    for (Atom target : TargetsOf(format))
      if (std::find(atoms, atoms + p.items, static_cast<long>(target)) != atoms + p.items) return true;
    return false;
  }

  void Claim() override {
    Time t = ServerTime();
    ConnectionLock l(c_);
    XSetSelectionOwner(d_, clipboard_, window_, t);
    owned_ = t;
    XFlush(d_);
  }

  // ---------------------------------------------------------------- reader thread

  bool OnEvent(const XEvent& e) override {
    switch (e.type) {
      case SelectionRequest:
        if (e.xselectionrequest.owner != window_) return false;
        Answer(e.xselectionrequest);
        return true;
      case SelectionClear:
        if (e.xselectionclear.window != window_ || e.xselectionclear.selection != clipboard_) return false;
        if (XGetSelectionOwner(d_, clipboard_) != window_) cliphost::Forget();
        return true;
      case SelectionNotify:
        if (e.xselection.requestor != window_) return false;
        Arrived(e.xselection);
        return true;
      case PropertyNotify:
        if (e.xproperty.window == window_) {
          if (e.xproperty.atom == clock_) {
            std::lock_guard<std::mutex> g(lock_);
            clockTime_ = e.xproperty.time;
            changed_.notify_all();
          } else if (e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue) {
            Piece();
          }
          return true;
        }
        return Continue(e.xproperty);
      default: return false;
    }
  }

  int Tick() override {
    auto now = Clock::now();
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return now - t.started > kStaleTransfer; }),
                     transfers_.end());
    return transfers_.empty() ? -1 : 1000;
  }

 private:
  // The X targets a format is read as, best first.
  std::vector<Atom> TargetsOf(uint32_t format) {
    if (format == CF_UNICODETEXT) return {utf8_, plain_};
    if (format == CF_TEXT) return {XA_STRING};
    std::u16string name = cliphost::FormatName(format);
    if (name.empty()) return {};
    ConnectionLock l(c_);
    return {XInternAtom(d_, Utf8(name).c_str(), False)};
  }

  // Another program's bytes in the store's form: CF_UNICODETEXT as UTF-16 and
  // CF_TEXT as UTF-8 (from Latin-1), both with a terminating zero.
  static std::vector<uint8_t> ToStore(uint32_t format, Atom target, const Property& p) {
    const auto* text = reinterpret_cast<const char*>(p.bytes.data());
    size_t size = p.bytes.size();
    if (format == CF_UNICODETEXT) {
      size = std::find(text, text + size, '\0') - text;
      std::u16string units = Utf16(text, size);
      units.push_back(u'\0');
      std::vector<uint8_t> out(units.size() * 2);
      std::memcpy(out.data(), units.data(), out.size());
      return out;
    }
    if (format == CF_TEXT && target == XA_STRING) {
      std::string out;
      for (size_t i = 0; i < size && text[i]; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
          out += static_cast<char>(b);
        } else {
          out += static_cast<char>(0xC0 | (b >> 6));
          out += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      return std::vector<uint8_t>(out.begin(), out.end() + 1);  // with the zero
    }
    return std::vector<uint8_t>(p.bytes.begin(), p.bytes.end());
  }

  // The store's bytes of a format as a target's bytes; false when it has none.
  bool FromStore(Atom target, std::vector<unsigned char>* out) {
    std::vector<uint8_t> bytes;
    if (target == utf8_ || target == plain_) {
      if (!cliphost::CopyFormat(CF_UNICODETEXT, &bytes)) return false;
      std::u16string units(bytes.size() / 2, u'\0');
      std::memcpy(units.data(), bytes.data(), units.size() * 2);
      units.resize(std::find(units.begin(), units.end(), u'\0') - units.begin());
      std::string text = Utf8(units);
      out->assign(text.begin(), text.end());
      return true;
    }
    if (target == XA_STRING || target == text_) {
      if (!cliphost::CopyFormat(CF_TEXT, &bytes)) return false;
      bytes.resize(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
      out->clear();
      // UTF-8 to Latin-1; what Latin-1 lacks becomes '?'.
      std::u16string units = Utf16(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      for (char16_t u : units) out->push_back(u < 0x100 ? static_cast<unsigned char>(u) : '?');
      return true;
    }
    for (uint32_t format : cliphost::Formats()) {
      if (format < 0xC000) continue;
      std::u16string name = cliphost::FormatName(format);
      if (!name.empty() && XInternAtom(d_, Utf8(name).c_str(), True) == target)
        return cliphost::CopyFormat(format, out);
    }
    return false;
  }

  void Answer(const XSelectionRequestEvent& r) {
    Atom property = r.property != None ? r.property : r.target;  // obsolete requestors give none
    bool ok = false;
    if (r.selection == clipboard_) {
      if (r.target == targets_) {
        std::vector<long> list{static_cast<long>(targets_), static_cast<long>(timestamp_)};
        for (uint32_t format : cliphost::Formats())
          for (Atom target : OfferedAs(format)) list.push_back(static_cast<long>(target));
        XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
        ok = true;
      } else if (r.target == timestamp_) {
        long t = static_cast<long>(owned_.load());
        XChangeProperty(d_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&t), 1);
        ok = true;
      } else if (std::vector<unsigned char> bytes; FromStore(r.target, &bytes)) {
        Atom type = r.target == text_ ? XA_STRING : r.target;
        if (bytes.size() > chunk_) {
          XSelectInput(d_, r.requestor, PropertyChangeMask);
          long size = static_cast<long>(bytes.size());
          XChangeProperty(d_, r.requestor, property, incr_, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&size), 1);
          transfers_.push_back(Transfer{r.requestor, property, type, std::move(bytes), 0, Clock::now()});
        } else {
          XChangeProperty(d_, r.requestor, property, type, 8, PropModeReplace, bytes.data(),
                          static_cast<int>(bytes.size()));
        }
        ok = true;
      }
    }
    XEvent n{};
    n.xselection.type = SelectionNotify;
    n.xselection.requestor = r.requestor;
    n.xselection.selection = r.selection;
    n.xselection.target = r.target;
    n.xselection.property = ok ? property : None;
    n.xselection.time = r.time;
    XSendEvent(d_, r.requestor, False, NoEventMask, &n);
    XFlush(d_);
  }

  std::vector<Atom> OfferedAs(uint32_t format) {
    if (format == CF_UNICODETEXT) return {utf8_, plain_};
    if (format == CF_TEXT) return {XA_STRING, text_};
    std::u16string name = cliphost::FormatName(format);
    if (name.empty()) return {};
    return {XInternAtom(d_, Utf8(name).c_str(), False)};
  }

  // The requestor of an INCR transfer deleted the property: the next piece.
  bool Continue(const XPropertyEvent& e) {
    if (e.state != PropertyDelete) return false;
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == e.window && t.property == e.atom; });
    if (it == transfers_.end()) return false;
    size_t n = std::min(chunk_, it->bytes.size() - it->offset);
    XChangeProperty(d_, it->requestor, it->property, it->type, 8, PropModeReplace, it->bytes.data() + it->offset,
                    static_cast<int>(n));
    it->offset += n;
    it->started = Clock::now();
    if (n == 0) {  // the empty piece ends it
      XSelectInput(d_, it->requestor, NoEventMask);
      transfers_.erase(it);
    }
    XFlush(d_);
    return true;
  }

  // Converts the selection to the target on the hidden window and waits for
  // the whole reply.
  bool Request(Atom selection, Atom target, Atom property, Clock::time_point until, Property* out) {
    {
      std::lock_guard<std::mutex> g(lock_);
      pending_ = Pending{};
      pending_.selection = selection;
      pending_.target = target;
    }
    {
      ConnectionLock l(c_);
      XDeleteProperty(d_, window_, property_);
      XConvertSelection(d_, selection, target, property, window_, CurrentTime);
    }
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait_until(g, until, [&] { return pending_.done; });
    bool ok = pending_.done && pending_.ok;
    if (ok) *out = std::move(pending_.data);
    pending_ = Pending{};
    return ok;
  }

  void Arrived(const XSelectionEvent& e) {
    std::lock_guard<std::mutex> g(lock_);
    if (pending_.done || e.selection != pending_.selection || e.target != pending_.target) return;
    if (e.property == None) {
      pending_.done = true;
      changed_.notify_all();
      return;
    }
    Property p;
    if (!ReadProperty(d_, window_, e.property, true, &p)) {
      pending_.done = true;
    } else if (p.type == incr_) {
      pending_.incremental = true;  // pieces follow as new values
      pending_.data = Property{};
    } else {
      pending_.data = std::move(p);
      pending_.done = pending_.ok = true;
    }
    changed_.notify_all();
  }

  void Piece() {
    std::lock_guard<std::mutex> g(lock_);
    if (!pending_.incremental || pending_.done) return;
    Property p;
    if (!ReadProperty(d_, window_, property_, true, &p)) return;
    if (p.bytes.empty()) {
      pending_.done = pending_.ok = true;
    } else if (pending_.data.bytes.size() + p.bytes.size() > kMaxFetch) {
      pending_.done = true;  // refused: more than a reader takes
    } else {
      pending_.data.type = p.type;
      pending_.data.format = p.format;
      pending_.data.bytes.insert(pending_.data.bytes.end(), p.bytes.begin(), p.bytes.end());
      pending_.data.items += p.items;
    }
    if (pending_.done) changed_.notify_all();
  }

  // A server time stamp, from an empty change to a property of the hidden window.
  Time ServerTime() {
    {
      std::lock_guard<std::mutex> g(lock_);
      clockTime_ = CurrentTime;
    }
    {
      ConnectionLock l(c_);
      XChangeProperty(d_, window_, clock_, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    }
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait_for(g, AnswerTime(), [&] { return clockTime_ != CurrentTime; });
    return clockTime_;
  }

  // At exit: a clipboard manager takes what the store holds.
  void HandOver() {
    {
      ConnectionLock l(c_);
      if (XGetSelectionOwner(d_, clipboard_) != window_ || XGetSelectionOwner(d_, manager_) == None) return;
    }
    if (cliphost::Formats().empty()) return;
    std::lock_guard<std::mutex> g(fetchLock_);
    // No list of targets: the manager saves every one offered.
    Property ignored;
    Request(manager_, saveTargets_, None, Clock::now() + AnswerTime(), &ignored);
  }

  static inline Clipboard* self_ = nullptr;
  const Connection& c_;
  Display* d_;
  ::Window window_ = 0;
  size_t chunk_ = 0;
  std::atomic<Time> owned_{CurrentTime};
  Atom clipboard_, targets_, timestamp_, incr_, utf8_, plain_, text_, manager_, saveTargets_, property_, clock_;
  std::mutex fetchLock_;  // one request at a time
  std::mutex lock_;
  std::condition_variable changed_;
  Pending pending_;
  Time clockTime_ = CurrentTime;
  std::vector<Transfer> transfers_;  // reader thread only
};

}  // namespace

std::unique_ptr<Part> MakeClipboard(const Connection& c) { return std::make_unique<Clipboard>(c); }

void SetClipboardAnswerTime(std::chrono::milliseconds time) { answerMs = time.count(); }

}  // namespace ekos::x11
