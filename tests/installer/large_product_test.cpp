// A product over 4 GiB (one raw entry beyond every 32-bit offset) packed by
// ekpack, installed from the self-extractor byte-identical, and uninstalled.
// Large: it writes about 14 GB, so it runs only with EK_TEST_LARGE=1.
#include "core/ek_exception.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_sfx.h"
#include "streams/ek_large_resource_library.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compares in pieces of 1 MiB, so memory use does not grow with the file. A shorter file shows as
// a different gcount, and the files are equal once both reads return nothing. For a length that is
// a multiple of 1 MiB this takes one more, empty read.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0) return false;
    if (x.gcount() == 0) return true;
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TEST(LargeProduct, PacksInstallsAndUninstallsBeyondFourGiB) {
  if (std::getenv("EK_TEST_LARGE") == nullptr) GTEST_SKIP() << "set EK_TEST_LARGE=1 to run (writes about 14 GB)";
  EkTest::TempSysroot sysroot("ek_large");
  const fs::path root = sysroot.Root();
  // 4096 + 300 = 4396 MiB, or 4,609,540,096 bytes, which is past the 4,294,967,296 that 32 bits
  // can count. As a whole number of MiB it is written exactly by the loop below.
  const int64_t big = (int64_t{4} << 30) + (int64_t{300} << 20);
  {
    fs::create_directories(root / "src");
    // The enclosing scope closes the stream, so the data is flushed before ekpack reads the file.
    std::ofstream out(root / "src/big.bin", std::ios::binary);
    std::vector<uint64_t> block((1 << 20) / 8);
    for (int64_t written = 0; written < big; written += 1 << 20) {
      // Multiplying the offset by an odd constant gives each 1 MiB block a different start. A
      // block read from a wrong place, such as an offset wrapped at 4 GiB, then fails the
      // comparison.
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint64_t>(written) * 0x9E3779B97F4A7C15ull + i;
      out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
    EkTest::WriteHost(root / "src/small.txt", "small");
    EkTest::WriteHost(root / "program", "program image EK-INSTALLER-PROGRAM:test");
    EkTest::WriteHost(
        root / "setup.xml",
        "<install name=\"Large\"><files name=\"All\" destination=\"{programfiles}/Large\" enabled=\"1\">"
        "<file name=\"big.bin\" op=\"create\"/><file name=\"small.txt\" op=\"create\"/></files></install>\n");
  }
  // The command runs inside the sysroot, which is why the arguments can be plain relative names. A
  // command that did not exit normally gives -1, which the checks for 0 reject.
  auto ekpack = [&](const std::string& arguments) {
    std::string command = "cd '" + root.string() + "' && '" + EK_BINARY_DIR + "/tools/ekpack' " + arguments;
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ekpack("library --definition setup.xml --source src --output payload.dat --flags 0"), 0);
  ASSERT_EQ(ekpack("sfx --program program --library payload.dat --output Setup.exe"), 0);
  double packed = Seconds(start);
  // Setup.exe holds the payload by now. Removing this copy makes room for the installed one, so
  // three copies of about 4.6 GB lie on disk at a time instead of four.
  fs::remove(root / "payload.dat");

  start = std::chrono::steady_clock::now();
  EkSfx sfx(EkString("C:/Setup.exe"));
  EkLargeResourceLibrary library;
  library.Open(&sfx);
  EkXmlItem* group = library.FindSubItem("files");
  ASSERT_NE(group, nullptr);
  // Sets the group's folder directly, in place of the {programfiles} destination in the
  // definition. The checks below look for it under the sysroot as opt/Large.
  group->SetAttribute("currentpath", "C:/opt/Large");
  EkInstallOperations operations;
  operations.Run(&library, &library, nullptr, nullptr, nullptr, nullptr, false);
  double installed = Seconds(start);
  EXPECT_EQ(fs::file_size(root / "opt/Large/big.bin"), static_cast<uintmax_t>(big));
  EXPECT_TRUE(SameBytes(root / "src/big.bin", root / "opt/Large/big.bin"));
  EXPECT_EQ(EkTest::ReadHost(root / "opt/Large/small.txt"), "small");

  start = std::chrono::steady_clock::now();
  // The last argument turns the run into an uninstall, which gets the definition but no library to
  // read contents from.
  operations.Run(&library, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  double uninstalled = Seconds(start);
  EXPECT_EQ(operations.FailureCount(), 0);
  EXPECT_FALSE(fs::exists(root / "opt/Large"));
  std::printf("pack %.1f s, install %.1f s, uninstall %.1f s for %.2f GiB\n", packed, installed, uninstalled,
              static_cast<double>(big) / (1 << 30));
}
