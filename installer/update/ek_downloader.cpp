/*
 * Downloads a signed index and the files it lists from a set of mirrors, then offers the installer
 * among them. RunDownloader parses the mirror list and hands it to a Downloader, whose Run settles
 * the folder, loads or fetches the state tree, creates the directories and fetches the files one
 * after another. These steps share the state tree: its attributes record how far each file has
 * got, and saving it lets a later run resume. Failures travel as EkException up to RunDownloader,
 * while a cancel noticed after a part comes back from DownloadFile as false.
 */
#include "installer/update/ek_downloader.h"

#include "core/ek_exception.h"
#include "core/ek_file_filter.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_startup.h"
#include "installer/engine/ek_install_operations.h"
#include "os/ek_os.h"
#include "os/ek_os_module.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "streams/net/ek_http_stream.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char kNoMirrors[] = "No mirrors are available. Please check your internet connection.";
const char kNoServer[] = "Could not connect to any download server. Please check your internet connection.";
const char kNotSigned[] =
    "The downloaded file \"{0}\" does not carry the maker's valid signature. The download failed.";
const char kFileFailed[] = "The file \"{0}\" could not be downloaded correctly. The download failed.";
const char kStateFileName[] = "downloader.dat";
constexpr int32_t kBufferSize = 64 * 1024;

// A missing attribute reads as 0, so a fresh index needs no resume attributes: its files start at
// part 0 with 0 bytes on disk.
int64_t Number(const EkXmlItem* item, const char* name) {
  int32_t i = item->FindAttributeIndex(name);
  return i < 0 ? 0 : item->Attributes()[i]->value.ToInteger(10);
}

bool HasAttribute(const EkXmlItem* item, const char* name) { return item->FindAttributeIndex(name) >= 0; }

// The pointers still belong to the tree and dangle once state_ is replaced, so Run must collect
// them after LoadState.
std::vector<EkXmlItem*> Children(EkXmlItem* parent, const char* name) {
  std::vector<EkXmlItem*> out;
  EkXmlItemIterator it(parent, name);
  while (EkXmlItem* item = it.Next()) out.push_back(item);
  return out;
}

// Both sides are made absolute, so a relative program path still matches.
bool SamePath(const EkString& a, const EkString& b) {
  return EkFileSystem::MakeAbsolute(a) == EkFileSystem::MakeAbsolute(b);
}

// The state of one download. Run appends to bases_ without clearing it, so an object serves a
// single run; the windows, dialogs and settings are held by reference and must outlive it.
class Downloader {
 public:
  Downloader(EkProgressUiFactory& windows, EkDialogs& dialogs, const EkDownloaderSettings& settings)
      : windows_(windows), dialogs_(dialogs), settings_(settings), buffer_(kBufferSize) {}

  void Run(EkXmlItem& list, const EkString& programPath);
  // Harmless when no window is open, which RunDownloader relies on when Run throws before
  // OpenProgress.
  void CloseWindow() { progress_.reset(); }

 private:
  uint32_t Now() const { return settings_.tickCount != nullptr ? settings_.tickCount() : ekos::TickCount(); }
  EkXmlItem* Root() { return state_.get(); }

  void LoadState();
  void FetchIndex();
  void CheckNames();
  void SaveState() { state_->SaveZLibFile(stateFile_); }
  void StoreResume(EkXmlItem* file, int64_t partIndex, int64_t partSize, int64_t counted = 0);
  bool DownloadFile(EkXmlItem* file);
  bool FetchPart(const EkString& url, const EkString& md5, EkStdFileStream& out, int64_t limit, int64_t* length);
  void CountSpeed(int64_t length, uint32_t start, int64_t done);
  EkString FileMD5(const EkString& path);
  bool IsRunCandidate(const EkString& path) const;
  bool IsFinishedDownload(const EkString& path);
  bool VerifyAndStrip(const EkString& path);
  void OfferInstaller();

  EkProgressUiFactory& windows_;
  EkDialogs& dialogs_;
  const EkDownloaderSettings& settings_;
  // Shared by FetchIndex, FetchPart and FileMD5, which each use it up before returning; none may
  // call another while its own bytes are still in it.
  std::vector<uint8_t> buffer_;
  std::vector<EkString> bases_;
  EkString folder_;
  EkString stateFile_;
  std::unique_ptr<EkXmlItem> state_ = std::make_unique<EkXmlItem>();
  std::unique_ptr<EkProgressUi> progress_;
  // Index into bases_ of the mirror in use. It carries over from part to part and file to file,
  // and moves on after a failed try.
  int32_t mirror_ = 0;
  // The index's "Size"; at 0 it sets no bound on the parts.
  int64_t size_ = 0;
  // Bytes of finished files only; the file in progress is counted by partSize in DownloadFile
  // until it finishes.
  int64_t downloaded_ = 0;
  // Sum of the speeds of the samples_ parts measured since the last display, in bytes per second.
  double speed_ = 0;
  int32_t samples_ = 0;
};

void Downloader::Run(EkXmlItem& list, const EkString& programPath) {
  EkString id = list.GetRequiredAttribute("ID");
  for (EkXmlItem* mirror : Children(&list, "Mirror")) bases_.push_back(EkMirrorBase(mirror->GetText(), id));
  if (bases_.empty()) throw EkException(EkTranslate(kNoMirrors));

  progress_ = windows_.OpenProgress(id + EkTranslate(" downloader"), EkTranslate("Connecting the download server..."));
  folder_ = programPath.PathWithoutExtension();
  EkFileSystem::CreatePath(folder_);
  stateFile_ = EkString::CombinePath(folder_, kStateFileName);
  LoadState();

  for (EkXmlItem* directory : Children(Root(), "Directory"))
    EkFileSystem::CreatePath(EkInstallOperations::ContainedPath(folder_, directory->GetText()));

  mirror_ = EkFirstMirror(Now(), static_cast<int32_t>(bases_.size()));
  size_ = Number(Root(), "Size");
  downloaded_ = Number(Root(), "Downloaded");
  progress_->SetLineText(0, EkTranslate("Downloading files..."));
  progress_->SetRange(0, 0, static_cast<double>(size_));
  // A resumed download starts the bar at the bytes already on disk. The statistics are reset after
  // this, so that those bytes do not count towards the time estimate.
  progress_->SetPosition(0, static_cast<double>(Number(Root(), "DownloadedTotal")));
  progress_->ResetStatistics();
  speed_ = 0;
  samples_ = 0;

  for (EkXmlItem* file : Children(Root(), "File")) {
    if (!DownloadFile(file)) {
      CloseWindow();  // cancelled after a part; the state is saved
      return;
    }
  }
  SaveState();
  // The progress window goes before OfferInstaller opens its dialogs.
  CloseWindow();
  OfferInstaller();
}

void Downloader::LoadState() {
  if (EkFileSystem::Exists(stateFile_)) {
    bool loaded = false;
    try {
      state_->LoadZLibFile(stateFile_);
      loaded = !state_->GetName().IsEmpty();
    } catch (const EkException&) {
    }
    if (!loaded) {
      // A failed load may have left the item partly filled, so it is replaced. With the file
      // deleted too, the second existence test below falls through to a fresh index.
      state_ = std::make_unique<EkXmlItem>();
      EkFileSystem::Delete(stateFile_);
    }
  }
  if (EkFileSystem::Exists(stateFile_)) {
    CheckNames();
    return;
  }
  FetchIndex();
  // The names are checked before the save, so an index with a refused name is not kept as the
  // resume file.
  CheckNames();
  SaveState();
}

// "INDEX.ZIP" from the first mirror, in list order, that delivers a signed XML document.
void Downloader::FetchIndex() {
  // Remembers that some mirror answered with an index that failed verification; that message then
  // wins over the connection message, even if the other mirrors were unreachable.
  bool unsignedSeen = false;
  for (const EkString& base : bases_) {
    EkMemoryStream body;
    try {
      EkHTTPStream http;
      http.SetTimeout(settings_.timeoutMs);
      http.OpenUrl(base + "INDEX.ZIP");
      if (!http.Request(10)) continue;
      bool tooLarge = false;
      for (;;) {
        int32_t n = http.Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
        if (n <= 0) break;
        body.Write(buffer_.data(), n);
        // Tested after each block, so the memory taken exceeds the bound by at most one buffer.
        if (body.GetSize() > settings_.maxIndexSize) {
          tooLarge = true;
          break;
        }
      }
      if (tooLarge) continue;
    } catch (const EkException&) {
      continue;
    }
    // Without a key the result is -1, so each index received counts as unsigned and none is
    // parsed.
    int64_t content = settings_.verificationKey ? EkSignature::VerifyStream(body, *settings_.verificationKey) : -1;
    if (content < 0) {
      unsignedSeen = true;
      continue;
    }
    EkMemoryStream index;
    index.Write(body.Data(), static_cast<int32_t>(content));
    index.Seek(0, EkSeekBegin);
    // Packed or plain; a document that would inflate past the bound is never parsed.
    EkMemoryStream inflated;
    bool tooLarge = false;
    const bool packed = EkInflateLimited(index, inflated, settings_.maxIndexSize, tooLarge);
    if (tooLarge) continue;
    EkStream& document = packed ? static_cast<EkStream&>(inflated) : index;
    // The inflate attempt may have moved either stream, so the chosen one is rewound before
    // parsing.
    document.Seek(0, EkSeekBegin);
    // Parsed into a separate item, so a broken document leaves state_ as it was for the next
    // mirror.
    auto fresh = std::make_unique<EkXmlItem>();
    try {
      fresh->Parse(document);
    } catch (const EkException&) {
      continue;
    }
    if (fresh->GetName().IsEmpty()) continue;  // no document
    state_ = std::move(fresh);
    return;
  }
  if (unsignedSeen) throw EkException(EkFormat(EkTranslate(kNotSigned), "INDEX.ZIP"));
  throw EkException(EkTranslate(kNoServer));
}

// Refuses the state before anything is created from it.
void Downloader::CheckNames() {
  // The returned paths are dropped: ContainedPath is called here only for its refusal of a bad
  // name.
  for (EkXmlItem* directory : Children(Root(), "Directory"))
    EkInstallOperations::ContainedPath(folder_, directory->GetText());
  for (EkXmlItem* file : Children(Root(), "File")) EkInstallOperations::ContainedPath(folder_, file->GetText());
}

// The file's parts on disk and the totals; counted: the file's bytes already in "Downloaded".
void Downloader::StoreResume(EkXmlItem* file, int64_t partIndex, int64_t partSize, int64_t counted) {
  // With 1000 bytes finished and 300 of the current file on disk, "Downloaded" is 1000 and the
  // total 1300. When a 500-byte file finishes, downloaded_ is already 1500, so counted = 500 keeps
  // the total at 1500 instead of 2000. "NextPartSize" stays 500, for subtraction should the file
  // be deleted later.
  file->SetAttributeInteger("NextPartIndex", static_cast<int32_t>(partIndex));
  file->SetAttributeInteger64("NextPartSize", partSize);
  Root()->SetAttributeInteger64("Downloaded", downloaded_);
  Root()->SetAttributeInteger64("DownloadedTotal", downloaded_ + partSize - counted);
}

// False when the user cancelled after a part.
bool Downloader::DownloadFile(EkXmlItem* file) {
  EkString name = file->GetText();
  EkString local = EkInstallOperations::ContainedPath(folder_, name);
  int32_t finished = file->FindAttributeIndex("Finished");
  if (finished >= 0 && EkFileSystem::Exists(local)) return true;
  EkString id = file->GetRequiredAttribute("ID");
  EkString md5 = file->GetRequiredAttribute("md5");
  std::vector<EkXmlItem*> parts = Children(file, "Part");
  int64_t partIndex = Number(file, "NextPartIndex");
  int64_t partSize = Number(file, "NextPartSize");
  if (finished >= 0) {
    // Finished once and deleted since: its bytes leave "Downloaded" and it is fetched anew.
    file->Attributes().RemoveAt(finished);
    downloaded_ -= partSize;
    partIndex = partSize = 0;
  }
  // An index equal to the number of parts is valid: all parts are on disk and only the checks
  // remain, so the part loop is skipped.
  if (partIndex < 0 || partIndex > static_cast<int64_t>(parts.size()) || partSize < 0) partIndex = partSize = 0;

  // The first pass may resume, later ones start from nothing. With fileRestarts at 3 there are up
  // to four passes: restarts 0, 1 and 2 go round again, 3 throws.
  for (int32_t restarts = 0;; ++restarts) {
    EkStdFileStream out;
    out.OpenForAppend(local);
    // Parts saved as written but no longer all on disk: start the file again.
    if (out.GetSize() < partSize) partIndex = partSize = 0;
    // Bytes past the recorded size come from a part that was never recorded as complete. With 300
    // recorded and 350 on disk, the last 50 are cut off.
    out.Seek(partSize, EkSeekBegin);
    out.Truncate();

    for (size_t i = static_cast<size_t>(partIndex); i < parts.size(); ++i) {
      EkXmlItem* part = parts[i];
      EkString partMD5 = part->GetRequiredAttribute("md5");
      // Taken before the tries, so time lost on failed mirrors lowers the speed shown.
      uint32_t start = Now();
      int64_t limit = settings_.maxPartSize;
      // With a size of 1000, 600 bytes in finished files and 100 in this one, the part may bring
      // at most 300. A negative result makes FetchPart refuse the part.
      if (size_ > 0) limit = std::min(limit, size_ - downloaded_ - partSize);
      int64_t length = 0;
      bool good = false;
      for (int32_t tries = 0; tries < settings_.partTries && !good; ++tries) {
        EkString url = bases_[mirror_] + id + "." + part->GetText() + ".zip";
        good = FetchPart(url, partMD5, out, limit, &length);
        if (!good) {
          // FetchPart may have written some of the bad part; cutting back to partSize keeps the
          // good parts before it intact.
          out.Seek(partSize, EkSeekBegin);
          out.Truncate();
          mirror_ = (mirror_ + 1) % static_cast<int32_t>(bases_.size());
        }
      }
      if (!good) {
        out.Close();
        // Records the failed part as the next one, so a later run resumes with it and keeps the
        // parts before it.
        StoreResume(file, static_cast<int64_t>(i), partSize);
        SaveState();
        throw EkException(EkTranslate(kNoMirrors));
      }
      partIndex = static_cast<int64_t>(i) + 1;
      partSize += length;
      progress_->SetPosition(0, static_cast<double>(downloaded_ + partSize));
      CountSpeed(length, start, downloaded_ + partSize);
      // Tested here, ahead of the next SetLineText, which would throw on a cancel before the
      // progress was saved.
      if (progress_->CancelPressed()) {
        out.Close();
        StoreResume(file, partIndex, partSize);
        SaveState();
        return false;
      }
    }
    out.Close();

    progress_->SetLineText(0, EkTranslate("Checking file integrity..."));
    // The file is read back from disk because parts from an earlier run never passed through a
    // digest in this one.
    if (!FileMD5(local).EqualsNoCase(md5)) {
      partIndex = partSize = 0;
      StoreResume(file, 0, 0);
      if (restarts >= settings_.fileRestarts) {
        SaveState();
        throw EkException(EkFormat(EkTranslate(kFileFailed), name));
      }
      progress_->SetLineText(0, EkTranslate("Download failed, retrying..."));
      continue;
    }
    // Must follow the MD5 check: the index's MD5 covers the file as downloaded, with the trailer
    // that VerifyAndStrip cuts off.
    if (IsRunCandidate(local) && !VerifyAndStrip(local)) {
      EkFileSystem::Delete(local);
      StoreResume(file, 0, 0);
      SaveState();
      throw EkException(EkFormat(EkTranslate(kNotSigned), name));
    }
    progress_->SetLineText(0, EkTranslate("Downloading..."));
    file->SetAttribute("Finished", "1");
    // Added before StoreResume, which is told through counted that these bytes are already in the
    // sum.
    downloaded_ += partSize;
    StoreResume(file, partIndex, partSize, partSize);
    SaveState();
    return true;
  }
}

// One request of a part, written to out as it arrives. False for any failure
// of the mirror: no connection, a status other than 2xx, a body longer than
// limit or than its "Content-length", a short body, a wrong MD5. Failures of
// the local file throw.
bool Downloader::FetchPart(const EkString& url, const EkString& md5, EkStdFileStream& out, int64_t limit,
                           int64_t* length) {
  EkHTTPStream http;
  http.SetTimeout(settings_.timeoutMs);
  int64_t declared = 0;
  try {
    http.OpenUrl(url);
    if (!http.Request(0)) return false;
    declared = http.GetSize();
  } catch (const EkException&) {
    return false;
  }
  if (limit < 0 || declared > limit) return false;
  EkMD5Stream digest;
  int64_t got = 0;
  for (;;) {
    // Asks for up to one byte more than is allowed, so that an oversized body shows itself. With a
    // limit of 100 and 100 bytes read, it asks for 1: nothing more ends the part, one more byte
    // fails it.
    auto want = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(buffer_.size()), limit - got + 1));
    int32_t n = 0;
    try {
      n = http.Read(buffer_.data(), want);
    } catch (const EkException&) {
      return false;
    }
    if (n <= 0) break;
    got += n;
    if (got > limit) return false;
    digest.Write(buffer_.data(), n);
    out.Write(buffer_.data(), n);
  }
  // A size of 0 counts as undeclared, leaving the MD5 to catch a short body.
  if (declared > 0 && got != declared) return false;
  // The length is stored even if the MD5 then differs; the caller uses it only after true.
  digest.Finish();
  *length = got;
  return digest.ToHexText().EqualsNoCase(md5);
}

// Every fourth part shows the mean speed of the last four.
void Downloader::CountSpeed(int64_t length, uint32_t start, int64_t done) {
  // The unsigned difference stays right when the clock wraps between the two readings. The floor
  // of 0.0001 seconds avoids dividing by zero when a part arrives within one tick.
  double seconds = std::max(static_cast<double>(Now() - start) * 0.001, 0.0001);
  speed_ += static_cast<double>(length) / seconds;
  if (++samples_ < 4) return;
  // A mean of the four speeds, not total bytes over total time: 100, 200, 300 and 400 give 250
  // however long each part took.
  double mean = speed_ / 4;
  speed_ = 0;
  samples_ = 0;
  progress_->SetCustomStatistics(EkFormat(EkTranslate("Speed: {0}/s\nDownloaded: {1}\nTotal size: {2}"),
                                          FormatByteSize(static_cast<int64_t>(mean)), FormatByteSize(done),
                                          FormatByteSize(size_)));
}

EkString Downloader::FileMD5(const EkString& path) {
  EkStdFileStream in(path, EkFileRead);
  EkMD5Stream digest;
  for (;;) {
    int32_t n = in.Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    if (n <= 0) break;
    digest.Write(buffer_.data(), n);
  }
  digest.Finish();
  return digest.ToHexText();
}

// A file the downloader would offer to run: directly in the download folder, named as an installer.
bool Downloader::IsRunCandidate(const EkString& path) const {
  // A file in a subfolder is no candidate, whatever its name, and finishes on its MD5 alone.
  return EkIsInstallerName(path.FileName()) && SamePath(path.FileDirectory(), folder_);
}

// A finished file of the index: candidates among them were verified when they finished.
bool Downloader::IsFinishedDownload(const EkString& path) {
  // Needed because a finished candidate has lost its trailer: verifying it a second time would
  // fail.
  for (EkXmlItem* file : Children(Root(), "File"))
    if (HasAttribute(file, "Finished") && SamePath(EkInstallOperations::ContainedPath(folder_, file->GetText()), path))
      return true;
  return false;
}

// Checks the signature trailer, then cuts the file back to its content and
// makes it runnable. False, the file untouched, when the check fails.
bool Downloader::VerifyAndStrip(const EkString& path) {
  if (!settings_.verificationKey) return false;
  int64_t content = -1;
  {
    // The block closes the reading stream before the file is opened for writing.
    EkStdFileStream in(path, EkFileRead);
    content = EkSignature::VerifyStream(in, *settings_.verificationKey);
  }
  if (content < 0) return false;
  {
    EkStdFileStream file(path, EkFileWrite);
    file.Seek(content, EkSeekBegin);
    file.Truncate();
    file.Close();
  }
  ekos::MakeExecutable(path.Utf8());
  return true;
}

void Downloader::OfferInstaller() {
  EkFileFilterList filters;
  auto* exe = new EkFileFilter;
  exe->AddPattern("exe");
  filters.Add(exe);
  EkList<EkString> names;
  EkFileSystem::ListFiles(false, true, folder_, folder_, false, names, &filters);
  // Goes by the files on disk, not the index, so an installer the index does not list as finished
  // must pass VerifyAndStrip first. The first matching name decides: it is refused or offered, and
  // later ones are not looked at.
  for (int32_t i = 0; i < names.Count(); ++i) {
    const EkString& name = names[i];
    if (!EkIsInstallerName(name)) continue;
    EkString path = EkString::CombinePath(folder_, name);
    if (!IsFinishedDownload(path) && !VerifyAndStrip(path)) {
      dialogs_.ShowError(EkFormat(EkTranslate(kNotSigned), name), EkString());
      return;
    }
    if (dialogs_.AskQuestion(
            EkTranslate("The software has successfuly been downloaded. Do you want to run the installer now?"), 1,
            EkString())) {
      if (settings_.runInstaller != nullptr)
        settings_.runInstaller(path);
      else
        EkFileSystem::Execute(path, nullptr, EkString(), false);
    }
    return;
  }
  dialogs_.ShowInformation(EkTranslate("The software has successfuly been downloaded."), EkString());
}

}  // namespace

EkDownloaderSettings EkDownloaderSettings::FromEnvironment() {
  EkDownloaderSettings settings;
  settings.verificationKey = EkSignature::VerificationKey();
  return settings;
}

EkString EkMirrorBase(const EkString& mirror, const EkString& id) {
  EkString base = mirror;
  // The empty test comes first because an empty text has no last character. "host/p" and "host/p/"
  // with the id "app" both give "host/p/app/".
  if (base.IsEmpty() || base[base.Length() - 1] != u'/') base.Append(u'/');
  return base.Append(id).Append(u'/');
}

// mirrorCount must be above 0, which Run ensures by refusing an empty list. The same clock gives
// the same mirror: a step of 0x00050000 with three mirrors gives 5 % 3 = 2.
int32_t EkFirstMirror(uint32_t clock, int32_t mirrorCount) {
  EkRandomState = clock;
  return static_cast<int32_t>((EkRandomStep() >> 16) % static_cast<uint32_t>(mirrorCount));
}

bool EkIsInstallerName(const EkString& name) {
  return name.Find("setup") >= 0 && name.FileExtension().CompareNoCase("exe") == 0;
}

void RunDownloader(EkStream& mirrorList, const EkString& programPath, EkProgressUiFactory& windows, EkDialogs& dialogs,
                   const EkDownloaderSettings& settings) {
  EkXmlItem list;
  // Outside the try block, so a list that cannot be read reaches the caller instead of an error
  // box.
  list.LoadZLib(mirrorList);
  if (list.GetName().IsEmpty()) throw EkException(EkTranslate("The mirror list holds no XML document."), EkErrStream);
  Downloader downloader(windows, dialogs, settings);
  try {
    downloader.Run(list, programPath);
  } catch (const EkException& e) {
    // Closed first, so the progress window does not stay open behind the error box.
    downloader.CloseWindow();
    dialogs.ShowError(e.Message(), EkString());
  }
}
