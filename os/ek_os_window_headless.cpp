// The headless window host: nothing is shown; input comes only from the script.
#include "os/ek_os_window_backend.h"

#include <cstdio>

namespace ekos::winhost {
namespace {

class Headless final : public Backend {
 public:
  std::string Kind() const override { return "headless"; }
  int32_t ShowMessageBox(Handle, const std::u16string&, const std::u16string&, uint32_t) override { return IDOK; }
};

}  // namespace

std::unique_ptr<Backend> MakeBackend(const std::string& kind, std::string* error) {
  if (kind == "headless") return std::make_unique<Headless>();
  if (kind == "x11") return MakeX11Backend(error);
  if (error) *error = "unknown window host \"" + kind + "\" (EK_WINDOW_HOST takes headless or x11)";
  return nullptr;
}

}  // namespace ekos::winhost
