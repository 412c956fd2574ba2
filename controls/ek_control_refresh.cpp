// Bringing windows in line with a style that changed while they were open.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"

void EkControl::ApplyPendingLayout() {
  ReleaseStyleData();
  InvalidateStyle();
}

void EkRefreshWindows(EkStyle* style) {
  EkControlHost* host = EkGetControlHost();
  if (host == nullptr) return;
  EkStyle* defaultStyle = host->GetDefaultStyle();
  if (style == nullptr) style = defaultStyle;
  // A refreshed window may open or close others: the count is read each time.
  for (int32_t i = 0; i < host->GetWindowCount(); ++i) {
    auto* window = dynamic_cast<EkControl*>(host->GetWindowAt(i));
    if (window == nullptr) continue;
    EkStyle* own = window->style != nullptr ? window->style : defaultStyle;
    if (own == style) window->ApplyPendingLayout();
  }
}
