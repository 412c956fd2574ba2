#include "installer/update/ek_update_installer.h"

#include "streams/net/ek_url_split.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/engine/ek_maker.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os.h"
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "os/ek_os_process.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/net/ek_http_stream.h"
#include "streams/net/ek_url_split.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char kBadDownload[] = "The update has not been downloaded correctly. Please try again.";
const char kRefused[] = "Could not connect the server. Please try again later.";
const char kCancelled[] = "The download has been cancelled.";

EkString Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return EkString::FromUtf8(value != nullptr && *value != 0 ? value : fallback);
}

[[noreturn]] void Fail(const char* message) { throw EkException(EkTranslate(message)); }

// The bad-download message with its cause below it.
[[noreturn]] void FailDownload(const EkString& cause) { throw EkException(EkTranslate(kBadDownload) + "\n\n" + cause); }

// A new last child of parent named name with source's attributes, text and
// children, deeply copied.
void AppendCopy(EkXmlItem* parent, const EkString& name, const EkXmlItem& source) {
  auto* copy = new EkXmlItem(parent, name, source.GetText());
  for (const EkAttribute* a : source.Attributes()) copy->SetAttribute(a->name, a->value);
  copy->CopySubItems(source, parent, copy->GetDepth());
}

// Why a download failed its verification: no trailer, or a signature that
// the key does not verify.
EkString UnverifiedCause(EkStream& download) {
  const int64_t size = download.GetSize();
  char tail[EkSignature::kMagicSize] = {};
  if (size >= EkSignature::kTrailerSize) {
    download.Seek(size - EkSignature::kMagicSize, EkSeekBegin);
    download.Read(tail, EkSignature::kMagicSize);
  }
  if (std::memcmp(tail, EkSignature::kMagic, EkSignature::kMagicSize) != 0)
    return EkTranslate("The file is not signed.");
  return EkTranslate("The signature does not match the product's key.");
}

// The first attribute on which the index item and the download's signed
// information disagree; empty when they agree. Name, time and kind must be
// the same; "showinfo", "execute" and "restart" when the index gives them.
EkString Disagreement(const EkDefinition::UpdateInformation& offered,
                      const EkDefinition::UpdateInformation& signedInfo) {
  if (offered.name != signedInfo.name) return EkDefinition::kName;
  const auto time = [](const EkDefinition::UpdateInformation& information) {
    if (!information.hasTime) return int64_t{-1};
    try {
      return EkDateTime::Parse(information.time).ToSeconds();
    } catch (const EkException&) {
      return int64_t{-1};
    }
  };
  if (time(offered) < 0 || time(offered) != time(signedInfo)) return EkDefinition::kTime;
  if (offered.Package() != signedInfo.Package()) return EkDefinition::kPackage;
  if (offered.hasShowInfo && (!signedInfo.hasShowInfo || offered.showInfo != signedInfo.showInfo)) return "showinfo";
  if (offered.hasExecute && (!signedInfo.hasExecute || offered.execute != signedInfo.execute))
    return EkDefinition::kExecute;
  if (offered.hasRestart && offered.restart != signedInfo.restart) return "restart";
  return EkString();
}

// The time of an update's information, which it must have.
int64_t UpdateTime(const EkDefinition::UpdateInformation& information) {
  return EkDateTime::Parse(EkDefinition::RequiredValue(information.hasTime, information.time, EkDefinition::kTime))
      .ToSeconds();
}

}  // namespace

EkUpdateSettings EkUpdateSettings::FromEnvironment() {
  EkUpdateSettings s;
  s.serverHost = Setting("EK_UPDATE_SERVER", EkMaker::kUpdateServer);
  s.webAddress = Setting("EK_UPDATE_WEB_ADDRESS", EkMaker::kWebAddress);
  s.verificationKey = EkSignature::VerificationKey();
  return s;
}

EkUpdateInstaller::EkUpdateInstaller(EkUpdateWindowUi* ui, EkDialogs* dialogs, EkUpdateSettings settings)
    : ui_(ui), dialogs_(dialogs), settings_(std::move(settings)) {}

void EkUpdateInstaller::LoadInstallationLog(const EkString& directory) {
  try {
    EkLoadInstallationState(log_, directory);
  } catch (const EkException& e) {
    throw EkException(EkTranslate("Software definition file has not been found. Please reinstall the application.") +
                      "\n\n" + e.Message());
  }
  stateFile_ = EkStatePath(directory);
  installationTime_ = EkDateTime();
  try {
    installationTime_ = EkDateTime::Parse(log_.GetRequiredAttribute(EkDefinition::kTime));
  } catch (const EkException&) {
    installationTime_ = EkDateTime(0);
  }
  mainDirectory_ = log_.GetAttribute(EkDefinition::kMainPath);
}

void EkUpdateInstaller::SetUpdatePackage(EkXmlItem* information, EkStream* payload) {
  packageInformation_ = information;
  packagePayload_ = payload;
}

bool EkUpdateInstaller::Cancel() {
  bool stopsDownload = false;
  {
    EkSynchronizerLocker hold(lock_);
    cancel_ = true;
    stopsDownload = downloading_;
  }
  netCancel_.Cancel();
  return stopsDownload;
}

bool EkUpdateInstaller::SetDownloading(bool on) {
  EkSynchronizerLocker hold(lock_);
  downloading_ = on && !cancel_;
  return !cancel_;
}

bool EkUpdateInstaller::Cancelled() {
  EkSynchronizerLocker hold(lock_);
  return cancel_;
}

EkString EkUpdateInstaller::ConnectFailureMessage() const {
  return EkTranslate(
             "Could not connect to the update server. The computer probably does not have internet access. Please "
             "check ") +
         settings_.webAddress + EkTranslate(" for potential updates.");
}

// ---- Search

void EkUpdateInstaller::SetServerAddress() {
  // "host[:port]/path": without a port the configured one is used. An
  // address whose port Split refuses is refused with the cause.
  const auto split = [this](const EkString& address, EkString& path) {
    uint16_t port = 80;
    bool explicitPort = false;
    try {
      EkUrl::Split(address, serverHost_, path, port, &explicitPort);
    } catch (const EkException& e) {
      refusal_ = e.Message();
      throw;
    }
    serverPort_ = explicitPort ? port : settings_.serverPort;
  };
  if (log_.HasAttribute(EkDefinition::kUpdateAddress)) {
    split(log_.GetAttribute(EkDefinition::kUpdateAddress), serverPath_);
    if (serverPath_[serverPath_.Length() - 1] != u'/') serverPath_.Append(u'/');
    serverPath_.Append(u'?');
  } else {
    // No address of its own and no default server: no search.
    if (settings_.serverHost.IsEmpty()) throw EkException(EkTranslate("No update server."));
    EkString unusedPath;
    split(settings_.serverHost, unusedPath);
    serverPath_ = EkFormat("/downloadupdate/?name={0}&", log_.GetRequiredAttribute(EkDefinition::kId));
  }
}

bool EkUpdateInstaller::SearchUpdates() {
  if (!BeginSearch()) {
    RefuseSearch();
    return false;
  }
  FetchIndex();
  return OfferResults();
}

bool EkUpdateInstaller::BeginSearch() {
  try {
    SetServerAddress();
  } catch (const EkException&) {
    return false;
  }
  return true;
}

void EkUpdateInstaller::RefuseSearch() {
  const EkString sorry = EkTranslate("Sorry. This software does not support automatic updates.");
  dialogs_->ShowError(refusal_.IsEmpty() ? sorry : sorry + "\n\n" + refusal_, EkString());
  ui_->Close(1);
}

void EkUpdateInstaller::FetchIndex(EkUpdateProgressBar* bar) {
  EkMemoryStream reply;
  Download("op=getindex", reply, bar, settings_.indexDeadlineMs, settings_.maxIndexBytes, kRefused, &netCancel_);
  reply.Seek(0, EkSeekBegin);
  ReadIndex(reply);
}

bool EkUpdateInstaller::OfferResults() {
  if (!updates_.empty() || !packages_.empty()) {
    ui_->ListsChanged();
    ui_->Show();
    return true;
  }
  dialogs_->ShowInformation(EkTranslate("No updates or packages are available at the moment."), EkString());
  ui_->Close(1);
  return false;
}

void EkUpdateInstaller::ReadIndex(EkStream& reply) {
  updates_.clear();
  packages_.clear();
  // Only a whole index is read: an "updates" document parsed strictly, so
  // that one cut short (an element never closed) or another page (an error
  // page in HTML, say) offers nothing.
  bool parsed = false;
  try {
    EkXmlLines lines;
    parsed = index_.Parse(reply, &lines) && index_.GetName().CompareNoCase(EkString("updates")) == 0;
  } catch (const EkException&) {
  }
  if (!parsed) Fail(kRefused);

  // Every item is whole before any is offered: a missing attribute names
  // the item and the attribute.
  int32_t number = 0;
  EkXmlItemIterator checked(&index_, EkDefinition::kUpdate);
  while (EkXmlItem* item = checked.Next()) {
    ++number;
    for (const char* name : {EkDefinition::kName, "filename", EkDefinition::kTime, "size"}) {
      if (item->HasAttribute(name)) continue;
      const EkString which = item->HasAttribute(EkDefinition::kName)
                                 ? EkFormat(EkString("{0} (\"{1}\")"), number, item->GetAttribute(EkDefinition::kName))
                                 : EkString::FromInt32(number);
      throw EkException(EkFormat(EkTranslate("The update server's index is incomplete: its item {0} has no attribute "
                                             "\"{1}\"."),
                                 which, EkString(name)));
    }
  }

  EkXmlItemIterator items(&index_, EkDefinition::kUpdate);
  while (EkXmlItem* item = items.Next()) {
    EkDateTime time = EkDateTime::Parse(item->GetRequiredAttribute(EkDefinition::kTime));
    if (EkInstallOperations::Number(item, EkDefinition::kPackage, 0) != 0) {
      EkString text = item->GetAttribute(EkDefinition::kTime);
      bool installed = false;
      EkXmlItemIterator logged(&log_, EkDefinition::kPackage);
      while (EkXmlItem* package = logged.Next()) {
        if (text.CompareNoCase(package->GetRequiredAttribute(EkDefinition::kTime)) == 0) {
          installed = true;
          break;
        }
      }
      if (!installed) packages_.push_back(item);
    } else if (time.ToSeconds() > installationTime_.ToSeconds()) {
      updates_.push_back(item);
    }
  }
}

int64_t EkUpdateInstaller::DownloadFromUpdateServer(const EkString& query, EkStream& output, EkUpdateProgressBar* bar,
                                                    int32_t deadlineMs, int64_t maxBytes, const char* tooLong) {
  return Download(query, output, bar, deadlineMs, maxBytes, tooLong, nullptr);
}

int64_t EkUpdateInstaller::Download(const EkString& query, EkStream& output, EkUpdateProgressBar* bar,
                                    int32_t deadlineMs, int64_t maxBytes, const char* tooLong, EkNetCancel* cancel) {
  EkHTTPStream http;
  http.SetCancel(cancel);
  http.SetTimeout(settings_.timeoutMs);
  // The head and the body together: a server that drips its reply ends at the
  // deadline like one that stops.
  const uint32_t start = ekos::TickCount();
  if (deadlineMs > 0 && (http.HeadDeadline() <= 0 || deadlineMs < http.HeadDeadline()))
    http.SetHeadDeadline(deadlineMs);
  // Each read of the body waits for its whole buffer: the deadline bounds
  // its waits too, not only the steps between reads.
  if (deadlineMs > 0) http.SetDeadline(deadlineMs);
  if (bar != nullptr) bar->SetRange(0, 100, 0);
  // A cancelled wait ends the download as cancelled, whatever step it was.
  const auto cancelled = [cancel] {
    if (cancel != nullptr && cancel->Cancelled()) throw EkException(EkTranslate(kCancelled), EkErrSocket);
  };
  try {
    http.OpenGet(serverHost_, serverPath_ + query, nullptr, serverPort_);
  } catch (const EkException& e) {
    cancelled();
    // The cause below: refused, timed out, a name that does not resolve.
    throw EkException(ConnectFailureMessage() + "\n\n" + e.Message(), EkErrSocket);
  }
  int64_t total = 0;
  try {
    if (!http.Request(5)) Fail("Could not download a file from the update server.");
    total = http.GetSize();
    if (maxBytes > 0 && total > maxBytes) Fail(tooLong);
    int64_t done = 0;
    uint8_t buffer[1024];
    for (;;) {
      // A reply that streams without a pause meets no wait past the deadline.
      if (deadlineMs > 0 && static_cast<int64_t>(ekos::TickCount() - start) >= deadlineMs)
        throw EkException(ConnectFailureMessage(), EkErrSocket);
      int32_t got = http.Read(buffer, sizeof buffer);
      if (got <= 0) break;
      done += got;
      if (maxBytes > 0 && done > maxBytes) Fail(tooLong);
      output.Write(buffer, got);
      if (bar != nullptr) bar->SetRange(0, static_cast<double>(total), static_cast<double>(done));
    }
  } catch (const EkException& e) {
    cancelled();
    // A server that stops answering, drops the connection or runs past the
    // deadline (the head's included) is unreachable.
    const bool late = (deadlineMs > 0 && static_cast<int64_t>(ekos::TickCount() - start) >= deadlineMs) ||
                      e.Message() == EkTranslate("The HTTP reply head did not arrive in time.");
    if (e.Code() == EkErrSocket || late) throw EkException(ConnectFailureMessage(), EkErrSocket);
    throw;
  }
  return total;
}

// ---- Processing

int32_t EkUpdateInstaller::ProcessSelected() {
  planned_ = 0;
  finished_ = 0;
  try {
    EkInstallOperations::RequireOwnFolder(mainDirectory_);
    EkRunLock lock;
    lock.Acquire(log_);
    if (packageInformation_ != nullptr) {
      planned_ = 1;
      InstallPackage(packageInformation_, packagePayload_);
      finished_ = 1;
      return 0;
    }
    // The rows are read once: the count and the installed set are the same
    // ticked rows, whatever else a row's flags say.
    std::vector<EkXmlItem*> chosen(updates_);
    for (int32_t row = 0; row < static_cast<int32_t>(packages_.size()); ++row)
      if ((ui_->PackageRowFlags(row) & EkUpdateWindowUi::kRowTicked) != 0) chosen.push_back(packages_[row]);
    planned_ = static_cast<int32_t>(chosen.size());
    ui_->TotalProgress()->SetRange(0, planned_, 0);

    for (EkXmlItem* item : chosen) {
      if (Cancelled()) return 0;
      const bool exit = DownloadAndInstall(item);
      ++finished_;
      if (exit) return 1;
    }
  } catch (const EkException& e) {
    if (!Cancelled()) errorText_ = e.Message();
  }
  return 0;
}

void EkUpdateInstaller::ShowInfo(const EkString& stml) {
  ui_->InfoLabel()->SetText(stml, kEkInstallLabelAlignment, false);
}

void EkUpdateInstaller::ShowFile(const EkString& text) {
  ui_->FileInfoLabel()->SetText(text, kEkInstallLabelAlignment, true);
}

bool EkUpdateInstaller::DownloadAndInstall(EkXmlItem* item) {
  EkString name = item->GetRequiredAttribute(EkDefinition::kName);
  ShowInfo(EkFormat(EkTranslate("<b>Installing {0}..."), name));
  ShowFile(EkFormat(EkTranslate("Downloading {0}..."), name));
  EkMemoryStream download;
  // A cancel before the download ends stops it, and nothing of it is
  // installed; one after it lets the item install whole.
  const EkString stopped = EkTranslate("The download has been stopped.");
  if (!SetDownloading(true)) throw EkException(stopped);
  int64_t announced = 0;
  try {
    announced = Download(EkString("op=getupdate&updatename=") + item->GetRequiredAttribute("filename").FileBaseName(),
                         download, ui_->OperationProgress(), settings_.downloadDeadlineMs, settings_.maxDownloadBytes,
                         kRefused, &netCancel_);
  } catch (...) {
    SetDownloading(false);
    throw;
  }
  if (!SetDownloading(false)) throw EkException(stopped);
  if (announced > 0 && download.GetSize() < announced)
    FailDownload(
        EkFormat(EkTranslate("The download is truncated: {0} of {1} bytes arrived."), download.GetSize(), announced));
  return InstallPackage(item, &download);
}

bool EkUpdateInstaller::InstallPackage(EkXmlItem* item, EkStream* stream) {
  // An update the index dates no later than the installation is not fetched
  // for nothing; the signed information is checked again below.
  const EkDefinition::UpdateInformation offered = EkDefinition::ReadUpdateInformation(*item);
  if (!offered.Package() && UpdateTime(offered) <= installationTime_.ToSeconds())
    Fail("This update is already installed.");
  ShowInfo(EkFormat(EkTranslate("<b>Installing <i>{0}</i>..."),
                    EkDefinition::RequiredValue(offered.hasName, offered.name, EkDefinition::kName)));

  // A download is verified whole before any byte of it is opened, and then
  // read through a window that ends before its signature trailer; a packed
  // program's payload is found from its end. The update-package mode
  // installs the program's own payload.
  const bool downloaded = packageInformation_ == nullptr;
  std::unique_ptr<EkSizeStream> content, payload;
  EkStream* source = stream;
  if (downloaded) {
    if (!settings_.verificationKey.has_value())
      FailDownload(EkTranslate("The product has no valid key to verify downloads."));
    content = EkSignature::OpenVerified(*stream, *settings_.verificationKey);
    if (!content) FailDownload(UnverifiedCause(*stream));
    source = content.get();
    try {
      int64_t start = 0, size = 0;
      if (EkSfx::FindPayload(*content, content->GetSize(), &start, &size) == 0) {
        content->Seek(start, EkSeekBegin);
        payload = std::make_unique<EkSizeStream>(content.get(), false, true, size);
        source = payload.get();
      }
    } catch (const EkException&) {
      FailDownload(EkTranslate("The signed file holds no update."));
    }
  }
  EkLargeResourceLibrary library;
  try {
    source->Seek(0, EkSeekBegin);
    library.Open(source);
  } catch (const EkException&) {
    if (downloaded) FailDownload(EkTranslate("The signed file holds no update."));
    Fail(kBadDownload);
  }
  // The signed information decides what a download is and does; the
  // unsigned index only offered it.
  EkDefinition::UpdateInformation information = offered;
  if (downloaded) {
    if (!EkDefinition::ReadPackageInformation(library, &information))
      FailDownload(EkTranslate("The signed file carries no update information."));
    const EkString disagreement = Disagreement(offered, information);
    if (!disagreement.IsEmpty())
      FailDownload(
          EkFormat(EkTranslate("The update server's index and the signed file disagree on \"{0}\"."), disagreement));
    // Signed with the same key, another product's update is still not this one's.
    if (!EkIsSameProduct(log_, library))
      FailDownload(EkFormat(EkTranslate("The signed file is for \"{0}\", not for \"{1}\"."), EkProductIdentity(library),
                            EkProductIdentity(log_)));
    // The id names the product to a server: one name under two ids is two products.
    const EkString id = library.GetAttribute(EkDefinition::kId), ownId = log_.GetAttribute(EkDefinition::kId);
    if (!id.IsEmpty() && !ownId.IsEmpty() && id.Compare(ownId) != 0)
      FailDownload(EkFormat(EkTranslate("The signed file is for the product id \"{0}\", not for \"{1}\"."), id, ownId));
  }
  const bool update = !information.Package();
  if (update && UpdateTime(information) <= installationTime_.ToSeconds()) Fail("This update is already installed.");
  const EkString name = EkDefinition::RequiredValue(information.hasName, information.name, EkDefinition::kName);
  // The package is read as the packer read it, with a package's rules: what
  // the model refuses is refused here before anything is written.
  EkDefinition::RefuseInvalidDefinition(library, false);

  // The paired groups with the package's entries are applied; the
  // installation then records them over its own.
  EkXmlItem changed;
  changed.CopyFrom(log_);
  ChangedFileLists(changed, library);
  ShowFile(EkFormat(EkTranslate("Installing {0}..."), name));
  // A package that fails part way is undone: its files and the state stay as
  // they were before it.
  EkInstallJournal journal;
  operations_.SetJournal(&journal);
  operations_.SetProtectedFolder(mainDirectory_);
  try {
    journal.KeepOnDisk(EkRunLock::JournalPath(log_));
    operations_.Run(&changed, &library, nullptr, ui_->FileInfoLabel(), ui_->OperationProgress(), ui_->TotalProgress(),
                    false);

    ShowFile(EkTranslate("Updating installation state..."));
    MergeFileLists(log_, library);
    if (update)
      log_.SetAttribute(EkDefinition::kTime, information.time);
    else
      AppendCopy(&log_, EkDefinition::kPackage, *information.item);
    // The folders the package made go with the product.
    EkRecordCreatedFolders(log_, journal.CreatedDirectories());
    journal.BeforeWrite(stateFile_);
    EkSaveInstallationState(log_, stateFile_);
    EkInterrupt::TestPoint();
    EkInterrupt::ThrowIfStopRequested();
    journal.Commit();
  } catch (...) {
    operations_.SetJournal(nullptr);
    journal.Undo();
    throw;
  }
  operations_.SetJournal(nullptr);
  ui_->TotalProgress()->Advance(1);

  if (information.hasShowInfo) dialogs_->ShowInformation(information.showInfo, EkString());
  const bool restart = information.restart;
  if (restart && downloaded)
    dialogs_->ShowInformation(
        EkTranslate("The update requires the installer to exit. Please run the update installer again later."),
        EkString());
  if (information.hasExecute) RunProgram(information.execute, !restart);
  return restart;
}

void EkUpdateInstaller::RunProgram(const EkString& name, bool wait) {
  // The program must lie inside the main directory, reached without a link
  // leading out of it (the walk the update's own writes are held to), and
  // what that walk found is what runs.
  const EkString program = EkInstallOperations::ContainedPath(mainDirectory_, name);
  const ekos::BelowEntry found =
      ekos::FindBelow(mainDirectory_.Utf8(), EkDefinition::NormalName(name).Utf8(), false, true);
  if (found.kind == ekos::BelowEntry::kLeaves)
    throw EkException(EkFormat(EkTranslate("\"{0}\" lies outside the folder \"{1}\" through a link there, and is not "
                                           "run."),
                               EkFileSystem::MessagePath(program), EkFileSystem::MessagePath(mainDirectory_)));
  if (found.kind == ekos::BelowEntry::kFile && (found.mode & 0100) != 0) {
    const int32_t started = ekos::SpawnOpenedProgram(found.descriptor, {}, mainDirectory_.Utf8(), wait);
    const int cause = ekos::LastError();
    ekos::CloseDescriptor(found.descriptor);
    if (started != -1) return;
    ekos::SetLastError(cause);
  } else {
    if (found.kind == ekos::BelowEntry::kFile) ekos::CloseDescriptor(found.descriptor);
    // A document or a folder is opened with the desktop's opener.
    if (found.kind == ekos::BelowEntry::kFile || found.kind == ekos::BelowEntry::kFolder) {
      EkFileSystem::Execute(program, nullptr, mainDirectory_, wait);
      return;
    }
    ekos::SetLastError(found.kind == ekos::BelowEntry::kFailed ? found.error : ENOENT);
  }
  throw EkException(EkFormat(EkTranslate("Could not execute file \"{0}\"."), EkFileSystem::MessagePath(program)) + " " +
                    EkSystem::LastErrorText());
}
