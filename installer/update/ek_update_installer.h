// EkUpdateInstaller, the engine of the update installer window: it finds the
// updates and packages that the maker's update server offers for an
// installation ("setup.state"), downloads the chosen ones, verifies their
// signatures (installer/engine/ek_signature.h), merges their file lists into the
// installation log, installs their files and records them.
//
// Server queries are HTTP/1.0 GETs of <server path><query> from the server
// host: "op=getindex" for the index, "op=getupdate&updatename=<base name>" for
// one item. The index is XML; its root's "update" children are the items
// ("name", "filename", "time" and "size" required; "package", "showinfo",
// "restart", "execute"; the text is the description). docs/update-server.md
// describes the protocol for makers.
#pragma once

#include "core/ek_datetime.h"
#include "core/ek_string.h"
#include "core/ek_sync.h"
#include "core/ek_thread.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_signature.h"
#include "installer/update/ek_update_ui.h"
#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"
#include "streams/net/ek_socket.h"

#include <cstdint>
#include <optional>
#include <vector>

// The product's update settings. The environment overrides the build's
// (installer/engine/ek_maker.h):
//   EK_UPDATE_SERVER       the maker's update server, "host[:port]"
//   EK_UPDATE_WEB_ADDRESS  the maker's web address named when it cannot be reached
//   EK_UPDATE_PUBLIC_KEY   the verification key (see installer/engine/ek_signature.h)
struct EkUpdateSettings {
  EkString serverHost;  // "host[:port]"; without a port, serverPort
  EkString webAddress;
  std::optional<EkSignature::PublicKey> verificationKey;
  uint16_t serverPort = 80;
  int32_t timeoutMs = 30000;  // the longest wait for the server at any step
  // The longest time a whole reply may take, head and body: the index, and
  // each downloaded update or package.
  int32_t indexDeadlineMs = 60000;
  int32_t downloadDeadlineMs = 600000;
  // The largest index reply read, and the largest update or package
  // download (held in memory until it is verified); a longer one is refused
  // before it is parsed.
  int32_t maxIndexBytes = 2 * 1024 * 1024;
  int64_t maxDownloadBytes = int64_t{1} << 30;

  static EkUpdateSettings FromEnvironment();
};

class EkUpdateInstaller {
 public:
  // The window's worker thread: runs ProcessSelected.
  class EkProcessingThread : public EkThread {
   public:
    explicit EkProcessingThread(EkUpdateInstaller& owner) : owner_(owner) {}
    int32_t Run() override { return owner_.ProcessSelected(); }

   private:
    EkUpdateInstaller& owner_;
  };

  // ui and dialogs are borrowed and must outlive the installer.
  EkUpdateInstaller(EkUpdateWindowUi* ui, EkDialogs* dialogs,
                    EkUpdateSettings settings = EkUpdateSettings::FromEnvironment());

  // Loads "setup.state" from directory, the installation folder's absolute
  // path (where the state is saved again), the installation time (the
  // earliest time when it is missing or unreadable) and the main directory.
  // Throws "Software definition file has not been found. Please reinstall the
  // application.", then the file and the cause, when it cannot be loaded.
  void LoadInstallationLog(const EkString& directory);
  // The update-package mode: installs this one package (its
  // "updateinformation" element and the program's own payload, both borrowed)
  // without a download and without a signature check.
  void SetUpdatePackage(EkXmlItem* information, EkStream* payload);

  // Builds the server address, downloads the index, fills the two lists and
  // shows the window. False when the window was closed without being shown
  // (no automatic updates, or nothing new).
  bool SearchUpdates();
  // SearchUpdates in its steps, for a window that waits for the server off
  // its GUI thread. BeginSearch builds the server address: false when the
  // state allows no search, which RefuseSearch then says (an error box) and
  // closes the window. FetchIndex downloads and reads the index, bar (may be
  // null) following the bytes; any thread; throws as SearchUpdates does.
  // OfferResults fills the lists and shows the window, or says that nothing
  // is new and closes the window, never shown (false).
  bool BeginSearch();
  void RefuseSearch();
  void FetchIndex(EkUpdateProgressBar* bar = nullptr);
  bool OfferResults();
  // Ends the search's network wait at once, from any thread: FetchIndex
  // throws, and SearchCancelled tells that this was why.
  void CancelSearch() { netCancel_.Cancel(); }
  bool SearchCancelled() const { return netCancel_.Cancelled(); }
  // Reads the server's index from reply: the updates newer than the installation
  // and the packages it does not have yet. Throws when the reply holds no
  // index, or names the item and the attribute when one lacks "name",
  // "filename", "time" or "size".
  void ReadIndex(EkStream& reply);
  // Fetches server path + query into output; bar (may be null) follows the bytes.
  // The reply to query into output within deadlineMs; more than maxBytes (when
  // not 0) fails with tooLong. Returns the size the reply announced (0: none).
  int64_t DownloadFromUpdateServer(const EkString& query, EkStream& output, EkUpdateProgressBar* bar,
                                   int32_t deadlineMs, int64_t maxBytes = 0, const char* tooLong = nullptr);

  // Installs every update and every ticked package; 1 when an item demands
  // that the installer exit. A failure ends the processing with its message
  // in ErrorText() (result 0); a cancel during a download ends it with
  // none. PlannedItems and FinishedItems tell, after it, how many items it
  // was to install and how many it did.
  int32_t ProcessSelected();
  int32_t PlannedItems() const { return planned_; }
  int32_t FinishedItems() const { return finished_; }
  bool DownloadAndInstall(EkXmlItem* item);
  // Installs one item: a download (stream) is verified, its payload found
  // (a library, or a packed program's payload), and its own signed
  // "updateinformation" decides its time, kind and follow-up actions; an
  // index item (item) that disagrees with it refuses the download. In the
  // update-package mode item is the program's own information.
  bool InstallPackage(EkXmlItem* item, EkStream* stream);

  // The cancel flag, looked at between items; it also ends a download's
  // network wait at once. True when it stopped a running download, of which
  // nothing is then installed; false when an item being installed (if any)
  // finishes first.
  bool Cancel();
  bool Cancelled();

  EkXmlItem& Log() { return log_; }
  const EkDateTime& InstallationTime() const { return installationTime_; }
  const EkString& MainDirectory() const { return mainDirectory_; }
  const EkString& ServerHost() const { return serverHost_; }
  const EkString& ServerPath() const { return serverPath_; }
  uint16_t ServerPort() const { return serverPort_; }
  EkXmlItem& Index() { return index_; }
  const std::vector<EkXmlItem*>& Updates() const { return updates_; }
  const std::vector<EkXmlItem*>& Packages() const { return packages_; }
  const EkString& ErrorText() const { return errorText_; }
  EkUpdateSettings& Settings() { return settings_; }
  EkInstallOperations& Operations() { return operations_; }

  // "Could not connect to the update server. ..." with the web address.
  EkString ConnectFailureMessage() const;
  // The "files" groups of log and of a package's library index pair by
  // position; each installed group gets its package group's
  // "removelastfilefrompath" step. MergeFileLists then records the package
  // in log: an entry the package names replaces the recorded entry of the
  // same path (its steps, EkDefinition::NameSteps, compared without case;
  // folders merge entry by entry), every other recorded entry
  // stays; an installed group past the package's last stays as it is.
  // ChangedFileLists turns log into what the package applies: the paired
  // groups only, each holding the package's entries.
  static void MergeFileLists(EkXmlItem& log, EkXmlItem& libraryIndex);
  static void ChangedFileLists(EkXmlItem& log, EkXmlItem& libraryIndex);

 private:
  void SetServerAddress();
  // DownloadFromUpdateServer, its waits ended by cancel (may be null).
  int64_t Download(const EkString& query, EkStream& output, EkUpdateProgressBar* bar, int32_t deadlineMs,
                   int64_t maxBytes, const char* tooLong, EkNetCancel* cancel);
  // Marks a download as running (on) or over; false when cancelled already.
  bool SetDownloading(bool on);
  void ShowInfo(const EkString& stml);
  void ShowFile(const EkString& text);
  void RunProgram(const EkString& name, bool wait);

  EkUpdateWindowUi* ui_;
  EkDialogs* dialogs_;
  EkUpdateSettings settings_;
  EkXmlItem log_;
  EkDateTime installationTime_;
  EkString mainDirectory_;
  EkString stateFile_;  // the loaded "setup.state", by absolute path
  EkString serverHost_;
  EkString serverPath_;
  uint16_t serverPort_ = 80;
  EkString refusal_;  // why BeginSearch refused: an address's fault; empty: no server
  EkXmlItem index_;
  std::vector<EkXmlItem*> updates_;
  std::vector<EkXmlItem*> packages_;
  EkInstallOperations operations_;
  EkXmlItem* packageInformation_ = nullptr;
  EkStream* packagePayload_ = nullptr;
  EkNetCancel netCancel_;  // the search's and the downloads' network waits
  EkLock lock_;            // guards cancel_
  bool cancel_ = false;
  bool downloading_ = false;  // guarded by lock_: a cancel now stops a download
  EkString errorText_;
  int32_t planned_ = 0;
  int32_t finished_ = 0;
};
