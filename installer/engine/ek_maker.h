// The maker who ships the product: settings of the build (the CMake cache
// variables EK_MAKER_NAME, EK_MAKER_WEB_ADDRESS, EK_MAKER_NOTE_SERVER and
// EK_MAKER_UPDATE_SERVER, checked at configure time; see
// cmake/EkMakerSettings.cmake). Their defaults are the sample maker's.
#pragma once

#include "core/ek_string.h"

struct EkMaker {
  // The name on the success page and the uninstall entry's Publisher.
  static const char* const kName;
  // host[/path] or an http(s) address: the success page's link, the update
  // search's server-down box and the uninstall entry's URLInfoAbout.
  static const char* const kWebAddress;
  // host[:port] that receives the uninstaller's feedback note; empty: none is sent.
  static const char* const kNoteServer;
  // host[:port] of the update server of a product whose definition names no
  // update address (port 80 when none); empty: such a product offers no
  // update search.
  static const char* const kUpdateServer;
};

// An address as a browser takes it: a bare host gets "https://".
inline EkString EkBrowserAddress(const EkString& address) {
  return address.Find(EkString("://")) >= 0 ? address : EkString("https://") + address;
}
