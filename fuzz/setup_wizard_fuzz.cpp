// The setup wizard over a definition from the input: the bytes after the
// first two are the index of a library built in memory, whose entries hold a
// small licence text (filestart 0, filesize 64) and a 4 x 4 TGA (filestart 64,
// filesize 66). The wizard is built on the headless host under a scratch
// EK_SYSROOT with an empty PATH (no program can start), every box is answered
// (questions No), then the first two bytes choose up to eight presses of Next,
// Previous, Exit or a close request. An EkException ends a run; a hang (a box
// nobody answered) or anything else is a failure. Entering the processing
// page fails at once (EkInstallHold::SetRefused): nothing is installed.
// Dictionary: xml
// Links: ek_setup ek_window
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "fuzz/fuzz_library.h"
#include "fuzz/fuzz_sysroot.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_module.h"
#include "platform/ek_platform_startup.h"
#include "raster/ek_window_system.h"
#include "setup/ek_setup_wizard.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_streams_startup.h"
#include "styles/ek_textured_style.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_widgets_xml.h"
#include "window/ek_control_invalidator.h"
#include "window/ek_windows.h"
#include "window/ek_windows_control_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FuzzModule : EkWindowsModule {
  int32_t Run() override { return 0; }
};

// Answers the boxes as their buttons would: questions No, the others their
// one button. Triggers fire again and again while a box shows, so each one
// answers one box and hides it at once; TopUpAnswers keeps enough of them
// waiting before every step.
int g_waiting[3] = {};

void Answer(int kind, ekos::Handle hwnd) {
  --g_waiting[kind];
  EkWindows* windows = EkWindows::Instance();
  for (int32_t i = 0; i < windows->WindowCount(); ++i) {
    auto* box = dynamic_cast<EkMessageDialogWindow*>(windows->WindowAt(i));
    if (box == nullptr || windows->GetWindowSystem()->GetNativeHandle(box) != hwnd) continue;
    EkButton* button = box->buttons[kind == 0 && box->buttonCount > 1 ? 1 : 0];
    box->CloseWithResult(button->modalValue);
    box->HideWindowTree();
  }
}

void TopUpAnswers() {
  static const char16_t* const kTitles[] = {u"Question", u"Error", u"Information"};
  // A step asks at most two questions; every failing execute of a page is an error box.
  static const int kEnough[] = {4, 320, 4};
  for (int kind = 0; kind < 3; ++kind) {
    for (; g_waiting[kind] < kEnough[kind]; ++g_waiting[kind]) {
      ekos::script::Match match;
      match.caption = kTitles[kind];
      ekos::script::Action answer(ekos::script::Action::Run);
      answer.run = [kind](ekos::Handle hwnd) { Answer(kind, hwnd); };
      ekos::script::AddTrigger(match, {answer});
    }
  }
}

// The program's skin, as the build made it (EK_SKIN_FILE).
EkTexturedStyle* LoadSkin() {
  auto* style = new EkTexturedStyle;
  std::ifstream in(EK_SKIN_FILE, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read the skin %s\n", EK_SKIN_FILE);
    std::abort();
  }
  EkMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(0, EkSeekBegin);
  style->LoadResources(stream);
  return style;
}

struct World {
  World() {
    ekfuzz::Sysroot();
    setenv("PATH", "", 1);
    std::string error;
    if (!ekos::script::InstallTestHost(
            [](const std::string& why) {
              std::fprintf(stderr, "hang: %s\n", why.c_str());
              std::abort();
            },
            &error))
      std::abort();
    ekos::script::SetWatchdog(5000, [](const std::string& why) {
      std::fprintf(stderr, "hang: %s\n", why.c_str());
      std::abort();
    });
    // The program's steps but its built-in resources (the skin comes from its file).
    std::vector<EkStartupStep> steps;
    for (auto&& part : {EkFrameworkStartupSteps(), EkPlatformStartupSteps(), EkWindowStartupSteps(),
                        EkControlsStartupSteps(), EkWidgetsStartupSteps()})
      steps.insert(steps.end(), part.begin(), part.end());
    globals = std::make_unique<EkStartupGlobals>(steps);
    style = LoadSkin();
    EkWindows::CreateInstance(&module, style);
    previous = EkSetControlHost(&host);
    EkInstallHold::SetRefused(true);
  }

  // Before each input: the glyphs the last one cached go, and unnamed control
  // ids start from "0" again, so that what an input covers depends on that
  // input alone (a merged corpus then covers what the whole did).
  void Restart() {
    for (EkFont& font : style->fonts) font.ClearGlyphCaches();
    EkRestartUnnamedControlIds();
  }

  FuzzModule module;
  EkTexturedStyle* style = nullptr;
  std::unique_ptr<EkStartupGlobals> globals;
  EkWindowsControlHost<EkControlHost> host;
  EkControlHost* previous = nullptr;
};

// A licence text (filestart 0, filesize 64) and a 4 x 4 TGA (64, 66).
const std::string& Entries() {
  static const std::string entries = [] {
    std::string bytes = "Licence terms for the fuzzed product.\r\nSecond line of the licence";
    bytes.resize(64, '.');
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 24;
    tga.resize(18 + 48, '\x7f');
    return bytes + tga;
  }();
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static World* world = new World();
  world->Restart();
  ekfuzz::EmptySysroot();
  const uint16_t presses = static_cast<uint16_t>(data[0] | data[1] << 8);
  EkMemoryStream bytes;
  ekfuzz::WrapLibrary(data + 2, size - 2, bytes, &Entries());
  EkLargeResourceLibrary library;
  try {
    library.Open(&bytes);
  } catch (const EkException&) {
    return 0;
  }
  try {
    TopUpAnswers();
    EkSetupWindow wizard(&library);
    wizard.ShowWindowTree();
    for (int i = 0; i < 8 && wizard.EndedWith() == 0 && wizard.currentPage != nullptr; ++i) {
      TopUpAnswers();
      switch ((presses >> (2 * i)) & 3) {
        case 0: wizard.currentPage->GoNext(); break;
        case 1: wizard.currentPage->GoBack(); break;
        case 2: wizard.currentPage->ConfirmExit(); break;
        default: wizard.QueryClose(); break;
      }
    }
    wizard.DestroyWindowTree();
  } catch (const EkException&) {
  }
  return 0;
}
