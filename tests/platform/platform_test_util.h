// A windows module for platform tests: its Run is a test's function, and it
// reports its own deletion.
#pragma once

#include "platform/ek_module.h"

#include <functional>

namespace EkTest {

class TestModule : public EkWindowsModule {
 public:
  static inline std::function<int32_t(TestModule&)> run;
  static inline bool deleted = false;
  static inline EkList<EkString> lastArguments;
  static inline EkString lastStyleRequest;
  static inline int32_t registerStyleCalls = 0;

  TestModule() { deleted = false; }
  ~TestModule() override {
    lastArguments = arguments;
    deleted = true;
  }
  int32_t Run() override { return run ? run(*this) : 0; }
  EkObject* CreateStyle(const EkString& styleName) override {
    lastStyleRequest = styleName;
    return styleName == "made" ? new EkObject() : nullptr;
  }
  void RegisterStyle(bool enable) override { registerStyleCalls += enable ? 1 : 100; }
  void RegisterAllPlugins(const EkString& path) override { pluginPath = path; }

  EkString pluginPath;
};

}  // namespace EkTest
