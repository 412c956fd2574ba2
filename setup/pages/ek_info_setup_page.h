// The information pages of the wizard: the introduction, success, abort and
// error pages. The page walks its steps in the wizard's model, the "info"
// and "execute" elements in document order: an "info" is one screen (title and STML body), an "execute" a
// program, document or web address opened when the walk passes it. Executes
// with a text are offered as check boxes at the foot of the page; the
// success page can offer the update search, and its maker's web address is a
// link.
#pragma once

#include "setup/ek_setup_wizard.h"

#include <cstdint>

class EkCheckBox;
class EkStaticMultiLine;

class EkInfoSetupPage : public EkSetupPage {
 public:
  // element (the page in the wizard's model) may be null: a page that is
  // always passed over. offerUpdate adds the update check box, which chooses
  // "executeupdate" (added to the root where missing).
  EkInfoSetupPage(EkSetupWindow* window, const EkString& name, const EkDefinition::InfoPage* element,
                  int32_t offerUpdate);

  // The next "info" after the position, or null; runs the executes on the way.
  const EkDefinition::InfoStep* NextInfo();
  // The title and body of one screen (a built-in type replaces both).
  void ComposeInfo(const EkDefinition::InfoStep& info, EkString& title, EkString& body);
  // A check box changed: "enabled" of its element follows it, in the model too.
  void OnOptionChanged(EkOnNotifyParams& params);

  // Both directions start again at the first sub-element.
  int32_t ShouldSkip(int32_t backward) override;
  // The next screen (0), or 1 when none is left.
  int32_t OnLeaveNext() override;
  // The remaining executes run.
  void OnExit() override;
  // The maker's web address opens in the desktop's browser; when none can be
  // started an information box gives the address.
  void OpenWebAddress();

  EkStaticHeader* header = nullptr;
  EkStaticMultiLine* infoText = nullptr;
  const EkDefinition::InfoPage* element = nullptr;
  int32_t position = 0;  // the next of its steps

 private:
  void Execute(const EkDefinition::InfoStep& action);
};
