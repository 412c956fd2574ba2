// The mirror downloader: a small build of the program carries, instead of the
// product, a list of download mirrors; the downloader fetches the real
// installer's files from them in numbered parts, checks every part and every
// file by MD5, keeps a resume file, and offers to run the downloaded
// installer. It runs on the GUI thread with a modeless progress window.
//
// Mirror list (the payload; zlib-packed XML, or plain XML):
//   <anyname ID="product">               ID: the product's download name
//     <Mirror>http://host[:port]/path[/]</Mirror>   ... in order
//   </anyname>
// Mirror base = mirror text + "/" (unless it ends with one) + ID + "/".
//
// Download state ("INDEX.ZIP" on each mirror: zlib-packed or plain XML followed
// by the signature trailer of installer/engine/ek_signature.h; kept without the
// trailer as "downloader.dat", zlib-packed UTF-8 XML, in the download folder,
// which is the program's path without its extension):
//   <anyname Size="total bytes" Downloaded="bytes of finished files"
//            DownloadedTotal="finished files + parts of the file in progress">
//     <Directory>relative/folder</Directory>                  ... created first
//     <File ID="server name" md5="32 hex digits of the whole file"
//           NextPartIndex="parts on disk" NextPartSize="their bytes"
//           Finished="1 once complete and checked">relative/path
//       <Part md5="32 hex digits of the part">part name</Part>   ... in order
//     </File>
//   </anyname>
// Numbers are decimal text, 0 when missing. Part URL = mirror base + file ID +
// "." + part name + ".zip". "File" and "Directory" names that are absolute or
// climb out of the download folder are refused.
//
// The file that will be run (the first "*setup*.exe" of the download folder)
// also ends with a signature trailer: it is verified and cut back to its
// content before it is offered; a file that fails is never run.
#pragma once

#include "core/ek_string.h"
#include "installer/update/ek_progress_ui.h"
#include "installer/engine/ek_signature.h"
#include "installer/update/ek_update_ui.h"
#include "streams/ek_stream.h"

#include <cstdint>
#include <optional>

struct EkDownloaderSettings {
  // The maker's key that "INDEX.ZIP" and the installer are verified with;
  // nothing verifies without one.
  std::optional<EkSignature::PublicKey> verificationKey;
  // The longest wait for a mirror at any step of a request.
  int32_t timeoutMs = 30000;
  // Requests of one part, rotating over the mirrors, before the download stops.
  int32_t partTries = 10;
  // Downloads of a whole file again after its MD5 differed.
  int32_t fileRestarts = 3;
  // The most bytes taken for one part; a part is also cut off when it is larger
  // than what the index's "Size" leaves for the rest of the download.
  int64_t maxPartSize = int64_t{256} << 20;
  // The most bytes taken for "INDEX.ZIP", and the most its document may
  // inflate to; a mirror whose index is larger is passed over.
  int64_t maxIndexSize = int64_t{16} << 20;
  // The millisecond clock (the multimedia timer); null for the system's.
  uint32_t (*tickCount)() = nullptr;
  // Starts the verified installer the user chose to run; null starts it as a
  // program (EkFileSystem::Execute) and does not wait for it.
  void (*runInstaller)(const EkString& path) = nullptr;

  // The verification key from EK_UPDATE_PUBLIC_KEY (installer/engine/ek_signature.h).
  static EkDownloaderSettings FromEnvironment();
};

// Runs the whole download with the mirror list read from mirrorList, into the
// folder named after programPath (the running program's file). A mirror list
// that is no XML document throws to the caller; every later failure is shown
// in an error box and ends the downloader.
void RunDownloader(EkStream& mirrorList, const EkString& programPath, EkProgressUiFactory& windows, EkDialogs& dialogs,
                   const EkDownloaderSettings& settings = EkDownloaderSettings::FromEnvironment());

// Mirror text + "/" unless it ends with one + id + "/".
EkString EkMirrorBase(const EkString& mirror, const EkString& id);
// Sets EkRandomState to clock, takes one step and gives (state >> 16) modulo
// mirrorCount: the first mirror a part is asked from.
int32_t EkFirstMirror(uint32_t clock, int32_t mirrorCount);
// A name containing "setup" (ASCII case ignored) with the extension "exe".
bool EkIsInstallerName(const EkString& name);
