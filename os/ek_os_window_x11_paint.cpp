// The X11 window host: window surfaces put into the X windows, through shared
// memory when the server offers it.
#include "os/ek_os_window_x11.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace ekos::winhost {

void X11::Present(Handle h, const RECT& rect) {
  // A child's area is shown through its top-level window, at its offset there.
  Handle top = h;
  while (top && IsChild(top)) top = GetParent(top);
  ::Window x = top ? XOf(top) : 0;
  if (!x) return;
  RECT self{}, topRect{};
  GetWindowRect(h, &self);
  GetWindowRect(top, &topRect);
  Put(h, x, rect, self.left - topRect.left, self.top - topRect.top);
}

void X11::ForgetSurface(Handle h) {
  std::lock_guard<std::mutex> g(putLock_);
  auto it = segments_.find(h);
  if (it == segments_.end()) return;
  x11::ConnectionLock lock(conn_);
  DropShared(&it->second);
  segments_.erase(it);
}

// Whether the server takes images through shared memory: it has MIT-SHM and
// can attach a segment of ours (a local server).
bool X11::ProbeShared() {
  int opcode, event, error;
  if (!XShmQueryExtension(display_) || !XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error)) return false;
  shmOpcode = opcode;
  Shared probe;
  if (!MakeShared(1, 1, &probe)) return false;
  DropShared(&probe);
  return true;
}

bool X11::MakeShared(int32_t width, int32_t height, Shared* out) {
  XShmSegmentInfo& info = out->info;
  XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return false;
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = True;
  shmFailed = false;
  bool attached = info.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &info);
  XSync(display_, False);
  shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (!attached || shmFailed) {
    if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  out->image = image;
  return true;
}

void X11::DropShared(Shared* shared) {
  if (!shared->image) return;
  XShmDetach(display_, &shared->info);
  XSync(display_, False);
  shmdt(shared->info.shmaddr);
  shared->image->data = nullptr;
  XDestroyImage(shared->image);
  shared->image = nullptr;
}

// Puts an area of a window's surface into the X window at an offset. BGRA
// rows are the ZPixmap layout of a 24/32-bit TrueColor visual on little-endian.
// Through shared memory when the server offers it: the area is copied into
// the window's segment and put from there.
void X11::Put(Handle h, ::Window x, const RECT& rect, int32_t dx, int32_t dy) {
  SurfaceLock s(h);
  if (!s.Valid()) return;
  int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  int32_t right = std::min(rect.right, s.width), bottom = std::min(rect.bottom, s.height);
  if (right <= left || bottom <= top) return;
  auto w = static_cast<unsigned>(right - left), hgt = static_cast<unsigned>(bottom - top);
  std::lock_guard<std::mutex> g(putLock_);
  x11::ConnectionLock lock(conn_);
  GC gc = DefaultGC(display_, screen_);
  if (shared_) {
    Shared& shared = segments_[h];
    if (shared.image && (shared.image->width != s.width || shared.image->height != s.height)) DropShared(&shared);
    if (shared.image || MakeShared(s.width, s.height, &shared)) {
      int32_t stride = shared.image->bytes_per_line / 4;
      for (int32_t y = top; y < bottom; ++y)
        std::memcpy(reinterpret_cast<uint32_t*>(shared.image->data) + y * stride + left, s.pixels + y * s.stride + left,
                    w * 4);
      XShmPutImage(display_, x, gc, shared.image, left, top, left + dx, top + dy, w, hgt, False);
      XSync(display_, False);  // the segment may be written again once the server has it
      return;
    }
  }
  XImage* image =
      XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(s.pixels),
                   static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32, s.stride * 4);
  if (image) {
    XPutImage(display_, x, gc, image, left, top, left + dx, top + dy, w, hgt);
    image->data = nullptr;  // the surface's memory, not the image's
    XDestroyImage(image);
  }
}

// The surfaces hold what was painted last: the window's and then its
// visible children's (older first) are shown again where they meet the area.
void X11::Exposed(Handle h, ::Window x, const RECT& area) {
  Put(h, x, area, 0, 0);
  std::vector<Handle> children;
  {
    std::lock_guard<std::mutex> g(lock_);
    children = children_;
  }
  RECT top{};
  GetWindowRect(h, &top);
  for (Handle c : children) {
    Handle root = c;
    while (root && IsChild(root)) root = GetParent(root);
    if (root != h || !IsWindowVisible(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    int32_t dx = r.left - top.left, dy = r.top - top.top;  // the child's offset in the window
    RECT inChild{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy};
    Put(c, x, inChild, dx, dy);
  }
}

}  // namespace ekos::winhost
