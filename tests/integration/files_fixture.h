// The wired fixture of the file controls' suites: a scratch drive D: in a
// sysroot of its own, shell icons off, removals counted by the write-failure
// hook, measured texts (so that the boxes' buttons have their sizes) and a
// DialogResponder for the prompts, questions and boxes.
#pragma once

#include "core/ek_enum_tables.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_icon.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_test_files.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_dialogs.h"

#include <filesystem>
#include <string>

namespace EkTest {

class FilesFixture : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    d = sysroot.Host("d");
    std::filesystem::create_directories(d);
    ekos::MapDrive('D', d);
    ekos::EnableShellIcons(false);
    ekos::CountRemovals(true);
    style->metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    style->metrics[EkStdSize::DefaultListBoxItemHeight] = 16;
    style->typeDefaultSize[EkControlType::VScrollBar] = {12, 12};
    style->typeDefaultSize[EkControlType::Button] = {40, 16};
    style->typeDefaultSize[EkControlType::Edit] = {100, 14};
    style->fonts[EkStdFont::Normal] = &font;
    style->fonts[EkStdFont::Bold] = &font;
    style->fonts[EkStdFont::Italic] = &font;
    style->colors[EkStdColor::Text] = EkColor{0xE0, 0xE0, 0xE0, 0xFF};
    measurer.style = style;
    renderer.drawer = &measurer;
  }
  void TearDown() override {
    ekos::FailWriteStep(0);
    ekos::CountRemovals(false);
    ekos::EnableShellIcons(true);
    WiredFixture::TearDown();
  }

  void Dir(const std::string& relative) { std::filesystem::create_directories(d + "/" + relative); }
  void File(const std::string& relative) { WriteHost(d + "/" + relative, "x"); }
  bool Exists(const std::string& relative) {
    return std::filesystem::exists(std::filesystem::symlink_status(d + "/" + relative));
  }
  // The "Info" text of the last answered dialog.
  std::string LastInfo() {
    const auto infos = responder.Infos();
    return infos.empty() ? std::string() : infos.back();
  }

  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  EkFontDouble font{4, 8};
  TempSysroot sysroot{"ek_files"};
  DialogResponder responder;
  std::string d;
};

}  // namespace EkTest
