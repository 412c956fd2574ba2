#include "os/ek_os.h"
#include "os/ek_os_lock.h"
#include "os/ek_os_registry.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using ekos::RegistryStatus;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Runs child(c) in `count` processes at once; each must count no failure.
template <class Child>
void InChildren(int count, Child child) {
  std::vector<pid_t> children;
  for (int c = 0; c < count; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(child(c) == 0 ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << pid << " status " << status << " (its failures are on stderr)";
  }
}

// A failed call of a child process, told on stderr: the parent only sees its
// exit status.
bool Told(const ekos::RegistryResult& r, const char* call, const std::string& key) {
  static const char* const kStatus[] = {"Ok", "NotFound", "HasSubKeys", "InvalidHandle", "InvalidName", "StoreFailure"};
  if (!r.Ok())
    std::fprintf(stderr, "[pid %d] %s(%s) failed: %s %s\n", static_cast<int>(getpid()), call, key.c_str(),
                 kStatus[static_cast<int>(r.status)], r.detail.c_str());
  return r.Ok();
}

// Creates the key (with its parents) and sets its DWORD "n"; false on a failure.
bool SetNumber(const std::string& key, int n) {
  ekos::RegistryKey k = 0;
  bool ok = Told(ekos::RegistryCreateKey(ekos::kRegistryLocalMachine, Wide(key), &k), "RegistryCreateKey", key) &&
            Told(ekos::RegistrySetValue(k, u"n", ekos::kRegDword, &n, 4), "RegistrySetValue", key);
  ekos::RegistryCloseKey(k);
  return ok;
}

// The registry store lives below a scratch EK_SYSROOT.
class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ekos::RegistryKey k : opened_) ekos::RegistryCloseKey(k);
  }
  std::string HivePath() const { return root_ + "/var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive"; }

  ekos::RegistryKey Create(const std::u16string& path, ekos::RegistryKey parent = ekos::kRegistryLocalMachine) {
    ekos::RegistryKey k = 0;
    ekos::RegistryResult r = ekos::RegistryCreateKey(parent, path, &k);
    EXPECT_TRUE(r.Ok()) << r.detail;
    opened_.push_back(k);
    return k;
  }
  RegistryStatus Open(const std::u16string& path, ekos::RegistryKey* k = nullptr,
                      ekos::RegistryKey parent = ekos::kRegistryLocalMachine) {
    ekos::RegistryKey key = 0;
    RegistryStatus s = ekos::RegistryOpenKey(parent, path, &key).status;
    if (s == RegistryStatus::Ok) opened_.push_back(key);
    if (k != nullptr) *k = key;
    return s;
  }

  // The key's DWORD "n" is n.
  void ExpectNumber(const std::string& key, int n) {
    ekos::RegistryKey k = 0;
    ASSERT_EQ(Open(Wide(key), &k), RegistryStatus::Ok) << key;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ekos::RegistryQueryValue(k, u"n", &type, &data).Ok());
    EXPECT_EQ(data, Bytes(std::string(reinterpret_cast<const char*>(&n), 4))) << key;
  }

  EkTest::TempSysroot sysroot_{"ek_reg"};
  const std::string& root_ = sysroot_.Root();
  std::vector<ekos::RegistryKey> opened_;
};

TEST_F(Registry, NewStoreHasUninstallListAndLivesBelowSysroot) {
  EXPECT_EQ(ekos::RegistryStoreDirectory(), root_ + "/var/lib/ek/registry");
  EXPECT_EQ(Open(u"software\\microsoft\\windows\\currentversion\\uninstall"), RegistryStatus::Ok);
  EXPECT_EQ(Open(u"SOFTWARE\\Microsoft"), RegistryStatus::Ok);
  EXPECT_EQ(Open(u"software\\microsoft\\windows\\currentversion\\uninstall", nullptr, ekos::kRegistryCurrentUser),
            RegistryStatus::NotFound);
  EXPECT_EQ(Open(u"software\\nothing"), RegistryStatus::NotFound);
  EXPECT_EQ(Open(u"software\\\\microsoft"), RegistryStatus::InvalidName);
  EXPECT_FALSE(fs::exists(HivePath()));  // reading writes nothing

  Create(u"Software\\Maker");
  EXPECT_TRUE(fs::exists(HivePath()));
  EXPECT_EQ(Open(u"software\\microsoft\\windows\\currentversion\\uninstall"), RegistryStatus::Ok);
}

TEST_F(Registry, ValuesOfEveryTypeRoundTripAndNamesIgnoreCase) {
  ekos::RegistryKey k = Create(u"Software\\Maker\\Tool");
  struct {
    std::u16string name;
    uint32_t type;
    std::string data;
  } values[] = {
      {u"Text", ekos::kRegString, std::string("a\0b\0\0\0", 6)},
      {u"Expand", ekos::kRegExpandString, std::string("%\0X\0%\0\0\0", 8)},
      {u"Multi", ekos::kRegMultiString, std::string("a\0\0\0b\0\0\0\0\0", 10)},
      {u"Dword", ekos::kRegDword, std::string("\xff\xff\xff\xff", 4)},
      {u"Qword", ekos::kRegQword, std::string("\1\0\0\0\0\0\0\x80", 8)},
      {u"", ekos::kRegBinary, std::string()},
  };
  for (const auto& v : values)
    ASSERT_TRUE(ekos::RegistrySetValue(k, v.name, v.type, v.data.data(), v.data.size()).Ok());

  ekos::RegistryKey again = 0;
  ASSERT_EQ(Open(u"SOFTWARE\\maker\\TOOL", &again), RegistryStatus::Ok);
  for (const auto& v : values) {
    std::u16string upper = v.name;
    for (char16_t& c : upper) c = static_cast<char16_t>(std::toupper(c));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ekos::RegistryQueryValue(again, upper, &type, &data).Ok());
    EXPECT_EQ(type, v.type);
    EXPECT_EQ(data, Bytes(v.data));
  }
  // Overwriting through another spelling replaces the one value.
  ASSERT_TRUE(ekos::RegistrySetValue(again, u"TEXT", ekos::kRegDword, "\1\0\0\0", 4).Ok());
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(ekos::RegistryQueryValue(k, u"text", &type, &data).Ok());
  EXPECT_EQ(type, ekos::kRegDword);
  EXPECT_EQ(ekos::RegistryQueryValue(k, u"missing", &type, &data).status, RegistryStatus::NotFound);
}

TEST_F(Registry, SeveralValuesAreSetInOneChangeOrNotAtAll) {
  ekos::RegistryKey k = Create(u"Software\\Maker\\Entry");
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"Kept", ekos::kRegString, "k\0\0\0", 4).Ok());
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"Replaced", ekos::kRegString, "o\0\0\0", 4).Ok());
  const std::vector<ekos::RegistryValueData> values = {
      {u"New", ekos::kRegString, Bytes(std::string("n\0\0\0", 4))},
      {u"REPLACED", ekos::kRegDword, Bytes(std::string("\1\0\0\0", 4))},
      {u"Twice", ekos::kRegDword, Bytes(std::string("\1\0\0\0", 4))},
      {u"twice", ekos::kRegDword, Bytes(std::string("\2\0\0\0", 4))},
  };
  ASSERT_TRUE(ekos::RegistrySetValues(k, values).Ok());
  auto value = [&](const std::u16string& name) {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_TRUE(ekos::RegistryQueryValue(k, name, &type, &data).Ok());
    return std::to_string(type) + ":" + std::string(data.begin(), data.end());
  };
  EXPECT_EQ(value(u"kept"), std::string("1:k\0\0\0", 6));
  EXPECT_EQ(value(u"new"), std::string("1:n\0\0\0", 6));
  EXPECT_EQ(value(u"replaced"), std::string("4:\1\0\0\0", 6));
  EXPECT_EQ(value(u"twice"), std::string("4:\2\0\0\0", 6));  // the later of one name wins

  // A key deleted behind the handle: nothing is written.
  ASSERT_TRUE(ekos::RegistryDeleteKey(ekos::kRegistryLocalMachine, u"Software\\Maker\\Entry").Ok());
  const std::string before = EkTest::ReadHost(HivePath());
  EXPECT_EQ(ekos::RegistrySetValues(k, values).status, RegistryStatus::NotFound);
  EXPECT_EQ(EkTest::ReadHost(HivePath()), before);
}

TEST_F(Registry, DeletingKeys) {
  ekos::RegistryKey maker = Create(u"Software\\Maker");
  Create(u"Inner\\Deep", maker);
  EXPECT_EQ(ekos::RegistryDeleteKey(maker, u"inner").status, RegistryStatus::HasSubKeys);
  // A sibling whose name sorts between the key and its children does not hide them.
  Create(u"Inner Two", maker);
  EXPECT_EQ(ekos::RegistryDeleteKey(maker, u"Inner").status, RegistryStatus::HasSubKeys);
  EXPECT_TRUE(ekos::RegistryDeleteKey(maker, u"INNER\\deep").Ok());
  EXPECT_TRUE(ekos::RegistryDeleteKey(maker, u"inner").Ok());
  EXPECT_EQ(ekos::RegistryDeleteKey(maker, u"inner").status, RegistryStatus::NotFound);
  EXPECT_EQ(ekos::RegistryDeleteKey(ekos::kRegistryLocalMachine, u"").status, RegistryStatus::InvalidName);
  EXPECT_EQ(Open(u"Software\\Maker\\Inner Two"), RegistryStatus::Ok);

  // A handle to a deleted key fails from then on.
  ekos::RegistryKey gone = Create(u"Software\\Gone");
  ASSERT_TRUE(ekos::RegistryDeleteKey(ekos::kRegistryLocalMachine, u"software\\gone").Ok());
  EXPECT_EQ(ekos::RegistrySetValue(gone, u"x", ekos::kRegDword, "\0\0\0\0", 4).status, RegistryStatus::NotFound);
  ekos::RegistryCloseKey(gone);
  EXPECT_EQ(ekos::RegistrySetValue(gone, u"x", ekos::kRegDword, "\0\0\0\0", 4).status, RegistryStatus::InvalidHandle);
}

TEST_F(Registry, ConcurrentProcessesLoseNoChange) {
  constexpr int kChildren = 4;
  constexpr int kKeys = 12;
  auto name = [](int c, int i) { return "Software\\P" + std::to_string(c) + "\\K" + std::to_string(i); };
  InChildren(kChildren, [&](int c) {
    int failures = 0;
    for (int i = 0; i < kKeys; ++i) failures += SetNumber(name(c, i), i) ? 0 : 1;
    return failures;
  });
  for (int c = 0; c < kChildren; ++c)
    for (int i = 0; i < kKeys; ++i) ExpectNumber(name(c, i), i);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(root_ + "/var/lib/ek/registry"))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// Every file and folder below the sysroot, relative to it.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.push_back(e.path().string().substr(root.size()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Registry, AHiveLeftAsANewOneLeavesNothingBehind) {
  const std::vector<std::string> before = Tree(root_);
  const std::u16string entry = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";
  // An uninstall entry, and a user key, come and go.
  ekos::RegistryKey k = Create(entry);
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"DisplayName", ekos::kRegString, "M\0\0", 4).Ok());
  ekos::RegistryKey user = Create(u"Software\\Maker", ekos::kRegistryCurrentUser);
  ASSERT_TRUE(ekos::RegistrySetValue(user, u"n", ekos::kRegDword, "\1\0\0\0", 4).Ok());
  ASSERT_TRUE(ekos::RegistryDeleteKey(ekos::kRegistryLocalMachine, entry).Ok());
  EXPECT_FALSE(fs::exists(HivePath()));
  EXPECT_FALSE(fs::exists(HivePath() + ".lock"));
  EXPECT_TRUE(fs::exists(root_ + "/var/lib/ek/registry"));  // the user hive is still there
  // Reading the emptied hive beside it makes no lock file that would stay.
  EXPECT_EQ(Open(u"software\\microsoft"), RegistryStatus::Ok);
  EXPECT_FALSE(fs::exists(HivePath() + ".lock"));

  // A key that only lost its value is still more than a new hive holds.
  ASSERT_TRUE(ekos::RegistryDeleteValue(user, u"n").Ok());
  EXPECT_TRUE(fs::exists(root_ + "/var/lib/ek/registry/HKEY_CURRENT_USER.hive"));
  ASSERT_TRUE(ekos::RegistryDeleteKey(ekos::kRegistryCurrentUser, u"software\\maker").Ok());
  ASSERT_TRUE(ekos::RegistryDeleteKey(ekos::kRegistryCurrentUser, u"software").Ok());
  EXPECT_EQ(Tree(root_), before);

  // Reading and writing go on as on a store never used.
  EXPECT_EQ(Open(u"software\\microsoft\\windows\\currentversion\\uninstall"), RegistryStatus::Ok);
  EXPECT_EQ(Open(entry), RegistryStatus::NotFound);
  Create(entry);
  EXPECT_TRUE(fs::exists(HivePath()));
}

TEST_F(Registry, WritersAndRunLocksLoseNothingWhileTheStoreComesAndGoes) {
  constexpr int kChildren = 4;
  constexpr int kRounds = 25;
  InChildren(kChildren, [&](int c) {
    int failures = 0;
    const std::string key = "Software\\P" + std::to_string(c);
    for (int i = 0; i <= kRounds; ++i) {
      failures += SetNumber(key, i) ? 0 : 1;
      // Every round but the last takes the key away again, which leaves the
      // hive as a new one whenever the others hold nothing; a run lock beside
      // the store comes and goes with its folders meanwhile.
      if (i < kRounds &&
          !Told(ekos::RegistryDeleteKey(ekos::kRegistryLocalMachine, Wide(key)), "RegistryDeleteKey", key))
        ++failures;
      ekos::RunLock lock;
      const std::string product = "Product " + std::to_string(c);
      if (int e = lock.Acquire(product)) {
        std::fprintf(stderr, "[pid %d] RunLock::Acquire(%s) at %s: errno %d (%s)\n", static_cast<int>(getpid()),
                     product.c_str(), ekos::RunLock::PathOf(product).c_str(), e, std::strerror(e));
        ++failures;
      }
    }
    return failures;
  });
  for (int c = 0; c < kChildren; ++c) ExpectNumber("Software\\P" + std::to_string(c), kRounds);
}

// The store is where it is while another process empties it and its folders
// go, and while they are made again: a folder removed between looking and
// checking rights must not move the store (nor the lock folder beside it).
TEST_F(Registry, TheStoreStaysWhereItIsWhileItsFoldersComeAndGo) {
  const std::string store = root_ + "/var/lib/ek/registry";
  const std::string locks = root_ + "/var/lib/ek/locks";
  std::atomic<bool> done{false};
  std::thread churn([&] {
    for (int i = 0; i < 200; ++i) {
      fs::create_directories(store);
      ekos::RemoveStoreFoldersWhenEmpty(store);
    }
    done = true;
  });
  int moved = 0;
  std::string elsewhere;
  while (!done) {
    const std::string seen = ekos::RegistryStoreDirectory();
    if (seen != store) ++moved, elsewhere = seen;
    if (ekos::LockDirectory() != locks) ++moved;
  }
  churn.join();
  EXPECT_EQ(moved, 0) << elsewhere;
}

// The store's folders, its hive and a run lock have their modes whatever
// the umask of the user who makes them: others read them, none writes them.
TEST_F(Registry, TheStoreAndTheLocksHaveTheirModesWhateverTheUmask) {
  for (const mode_t mask : {077, 000, 022}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    fs::remove_all(root_ + "/var");
    const mode_t saved = ::umask(mask);
    Create(u"Software\\Maker");
    ekos::RunLock lock;
    const int locked = lock.Acquire("Tool");
    ::umask(saved);
    ASSERT_EQ(locked, 0);
    struct Case {
      std::string path;
      unsigned mode;
    } cases[] = {{"/var", 0755},
                 {"/var/lib/ek", 0755},
                 {"/var/lib/ek/registry", 0755},
                 {"/var/lib/ek/locks", 0755},
                 {"/var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive", 0644},
                 {ekos::RunLock::PathOf("Tool").substr(root_.size()), 0644}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(static_cast<unsigned>(fs::status(root_ + c.path).permissions()), c.mode);
    }
  }
}

TEST_F(Registry, DamagedHiveIsReportedAndNeverOverwritten) {
  ekos::RegistryKey k = Create(u"Software\\Maker\\Tool");
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"Name", ekos::kRegString, "T\0\0\0", 4).Ok());
  std::string good;
  {
    std::ifstream in(HivePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    good = s.str();
  }
  auto expectDamaged = [&](const std::string& bytes, const char* what) {
    std::ofstream(HivePath(), std::ios::binary | std::ios::trunc) << bytes;
    ekos::RegistryKey other = 0;
    ekos::RegistryResult r = ekos::RegistryOpenKey(ekos::kRegistryLocalMachine, u"software", &other);
    ASSERT_EQ(r.status, RegistryStatus::StoreFailure) << what;
    // Named in the POSIX form, as every message names files.
    EXPECT_NE(r.detail.find("\"/var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive\""), std::string::npos) << r.detail;
    EXPECT_NE(r.detail.find("damaged"), std::string::npos) << r.detail;
    EXPECT_EQ(ekos::RegistryCreateKey(ekos::kRegistryLocalMachine, u"Software\\New", &other).status,
              RegistryStatus::StoreFailure);
    EXPECT_EQ(ekos::RegistrySetValue(k, u"Other", ekos::kRegDword, "\0\0\0\0", 4).status, RegistryStatus::StoreFailure);
    EXPECT_EQ(fs::file_size(HivePath()), bytes.size()) << what;  // left as it was
  };
  // Cut short anywhere, the hive is refused rather than read in part.
  for (size_t n = 0; n < good.size(); n += n < 40 ? 1 : 3) expectDamaged(good.substr(0, n), "cut short");
  {
    std::ofstream(HivePath(), std::ios::binary | std::ios::trunc) << good.substr(0, good.size() - 3);
    ekos::RegistryKey other = 0;
    EXPECT_NE(ekos::RegistryOpenKey(ekos::kRegistryLocalMachine, u"software", &other).detail.find("cut short"),
              std::string::npos);
  }
  std::string flipped = good;
  flipped[flipped.size() - 5] ^= 0x20;
  expectDamaged(flipped, "flipped byte");
  expectDamaged(good + "x", "trailing byte");

  std::ofstream(HivePath(), std::ios::binary | std::ios::trunc) << good;
  EXPECT_EQ(Open(u"software\\maker\\tool"), RegistryStatus::Ok);
}

}  // namespace

// The temporary hive is created afresh: a link planted under any name it may
// take is replaced, and the file it points to stays as it was.
TEST_F(Registry, TheTemporaryHiveIsNeverWrittenThroughALink) {
  fs::create_directories(root_ + "/var/lib/ek/registry");
  std::string outside = root_ + "/outside.txt";
  std::ofstream(outside) << "outside";
  for (int n = 1; n <= 1000; ++n)
    fs::create_symlink(outside, HivePath() + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp");
  Create(u"Software\\Maker\\One");
  Create(u"Software\\Maker\\Two");
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(HivePath())));
  EXPECT_EQ(Open(u"Software\\Maker\\Two"), RegistryStatus::Ok);
}

// A writer killed while it wrote left its temporary hive; the next change
// under the hive's lock removes it. Values can be deleted one by one.
TEST_F(Registry, StaleTemporaryHivesGoAndValuesAreDeleted) {
  ekos::RegistryKey k = Create(u"Software\\Stale");
  fs::path stale = HivePath() + ".4194303.7.tmp";
  std::ofstream(stale) << "cut short";
  fs::path otherHive = root_ + "/var/lib/ek/registry/HKEY_CURRENT_USER.hive.4194303.8.tmp";
  std::ofstream(otherHive) << "not this hive's";
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"Kept", ekos::kRegDword, "\1\0\0\0", 4).Ok());
  ASSERT_TRUE(ekos::RegistrySetValue(k, u"Gone", ekos::kRegDword, "\2\0\0\0", 4).Ok());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(otherHive));
  EXPECT_TRUE(ekos::RegistryDeleteValue(k, u"GONE").Ok());
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_EQ(ekos::RegistryQueryValue(k, u"Gone", &type, &data).status, RegistryStatus::NotFound);
  EXPECT_TRUE(ekos::RegistryQueryValue(k, u"Kept", &type, &data).Ok());
  EXPECT_EQ(ekos::RegistryDeleteValue(k, u"Gone").status, RegistryStatus::NotFound);
}
