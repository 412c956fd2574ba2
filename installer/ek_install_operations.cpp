/*
 * Applies the file tree of an installation log to the disk, or takes it away again. Run goes over
 * the log twice: the first pass checks destinations, makes their directories when installing and
 * sums up files and bytes; the second sends enabled groups and copies through ApplyFileOperations,
 * which recurses into directories and passes files to be created to WriteFile. Totals, labels and
 * the library are members set at the start of Run and shared by both passes. The "currentpath" of
 * enabled groups and copies must be set before Run, and file and directory changes are noted in
 * the journal when there is one.
 */
#include "installer/ek_install_operations.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/ek_install_journal.h"
#include "os/ek_os_files.h"
#include "os/ek_os_replace.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"

#include <memory>
#include <string>

namespace {

const char kCannotCreate[] = "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.";

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// True when name is absolute ("/x", "\x", "C:...") or has a ".." component.
bool EscapesDestination(const EkString& name) {
  if (name.IsEmpty()) return false;
  if (IsSeparator(name.CharAt(0)) || (name.Length() >= 2 && name.CharAt(1) == u':')) return true;
  int32_t start = 0;
  // Runs one step past the end so that the last component is tested too: for "a/.." it is closed
  // at i = 4 with start = 2, and the length 2 matches. A name such as "..a" has length 3 and
  // passes.
  for (int32_t i = 0; i <= name.Length(); ++i) {
    if (i == name.Length() || IsSeparator(name.CharAt(i))) {
      if (i - start == 2 && name.CharAt(start) == u'.' && name.CharAt(start + 1) == u'.') return true;
      start = i + 1;
    }
  }
  return false;
}

// A group's or copy's "currentpath": a folder on a drive. A drive's root or a
// path on no drive is refused before any file is touched.
EkString Destination(const EkXmlItem* item) {
  EkString path = item->GetRequiredAttribute("currentpath");
  std::string absolute;
  char16_t drive = path.IsEmpty() ? 0 : path.CharAt(0);
  bool onDrive = path.Length() >= 2 && path.CharAt(1) == u':' &&
                 ((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z')) &&
                 ekos::ResolveLogical(path.Utf8(), &absolute);
  if (!onDrive || absolute.size() <= 2)
    throw EkException(
        EkFormat(EkTranslate("The destination \"{0}\" is a drive's root or on no drive; its files are not touched."), path));
  return path;
}

[[noreturn]] void ThrowCorrupt() { throw EkException(EkTranslate("Resource library file is corrupt."), EkErrStream); }

}  // namespace

EkInstallOperations::EkInstallOperations() { buffer_.Resize(kBufferSize); }

int64_t EkInstallOperations::Number(const EkXmlItem* item, const char* name, int64_t defaultValue) {
  int32_t i = item->FindAttributeIndex(name);
  if (i < 0) return defaultValue;
  return item->Attributes()[i]->value.ToInteger(10);
}

// The test is on the text alone, so "a/../b" is refused although it would stay inside, while "a/b"
// is allowed and reaches a subdirectory.
EkString EkInstallOperations::ContainedPath(const EkString& destination, const EkString& name) {
  if (EscapesDestination(name))
    throw EkException(EkFormat(EkTranslate("The name \"{0}\" leaves its destination directory and is refused."), name));
  return EkString::CombinePath(destination, name);
}

void EkInstallOperations::ShowInfo(const char* text) {
  if (infoLabel_ != nullptr) infoLabel_->SetText(EkTranslate(text), kEkInstallLabelAlignment, false);
}

void EkInstallOperations::ShowFile(const char* format, const EkString& path) {
  if (fileLabel_ != nullptr)
    fileLabel_->SetText(EkFormat(EkTranslate(format), path, doneCount_, totalCount_), kEkInstallLabelAlignment, true);
}

void EkInstallOperations::SetTotalBar(double maximum, double position) {
  if (totalBar_ != nullptr) totalBar_->SetRange(0, maximum, position);
}

void EkInstallOperations::CreatePath(const EkString& path) {
  if (journal_ != nullptr)
    journal_->CreatePath(path);
  else
    EkFileSystem::CreatePath(path);
}

// A removal that fails with an EkException is counted, not thrown, so the run goes on. It is not
// counted for keptDirectory_, compared as absolute paths without regard to case. The journal is
// told after the removal, so a failure leaves no record.
void EkInstallOperations::RemoveDirectoryCounted(const EkString& path) {
  try {
    EkFileSystem::RemoveDirectory(path);
    if (journal_ != nullptr) journal_->RemovedDirectory(path);
  } catch (const EkException&) {
    if (keptDirectory_.IsEmpty() || EkFileSystem::MakeAbsolute(path).CompareNoCase(EkFileSystem::MakeAbsolute(keptDirectory_)) != 0)
      ++failureCount_;
  }
}

// library may be null when uninstalling, because just WriteFile reads it and that path is not
// taken then. Labels and bars may be null in both cases.
void EkInstallOperations::Run(EkXmlItem* log, EkLargeResourceLibrary* library, EkInstallLabel* infoLabel,
                              EkInstallLabel* fileLabel, EkInstallProgressBar* fileBar, EkInstallProgressBar* totalBar,
                              bool uninstall) {
  library_ = library;
  infoLabel_ = infoLabel;
  fileLabel_ = fileLabel;
  fileBar_ = fileBar;
  totalBar_ = totalBar;
  totalBytes_ = bytesDone_ = currentSize_ = currentDone_ = 0;
  totalCount_ = doneCount_ = failureCount_ = 0;
  ShowInfo("Checking installation...");

  // Counting pass: totals for the bars, destinations created.
  EkXmlItemIterator groups(log, "files");
  while (EkXmlItem* group = groups.Next()) {
    if (uninstall && !Flag(group, "uninstall", true)) continue;
    EkList<EkXmlItem*> files;
    group->CollectByName("file", files);
    int32_t count = 0;
    int64_t bytes = 0;
    for (EkXmlItem* file : files) {
      if (uninstall) {
        ++count;
        continue;
      }
      EkString op = file->GetAttribute("op");
      if (op.CompareNoCase("leave") == 0) continue;
      ++count;
      if (op.CompareNoCase("create") == 0 || op.CompareNoCase("update") == 0)
        bytes += file->GetRequiredAttribute("filesize").ToInteger(10);
    }
    // The group's sums are added once per destination: 10 files in an enabled group with two
    // enabled copies count as 30.
    if (Flag(group, "enabled", false)) {
      EkString path = Destination(group);
      if (!uninstall && Flag(group, "createpath", true)) CreatePath(path);
      totalCount_ += count;
      totalBytes_ += bytes;
    }
    EkXmlItemIterator copies(group, "copy");
    while (EkXmlItem* copy = copies.Next()) {
      if (!Flag(copy, "enabled", false)) continue;
      EkString path = Destination(copy);
      if (!uninstall && Flag(copy, "createpath", true)) CreatePath(path);
      if (Flag(copy, "windows", true)) {
        totalCount_ += count;
        totalBytes_ += bytes;
      }
    }
  }

  ShowInfo("Copying files...");

  // Applying pass.
  groups.Init(log, "files");
  while (EkXmlItem* group = groups.Next()) {
    if (uninstall && !Flag(group, "uninstall", true)) continue;
    if (Flag(group, "enabled", false)) {
      EkString path = group->GetRequiredAttribute("currentpath");
      Options options;
      options.uninstall = uninstall;
      // A dot anywhere in the destination turns flattening off: "C:\App" can be flattened,
      // "C:\App.1" cannot.
      options.flatten = Flag(group, "ignoresubdirs", false) && path.IndexOf(u'.') < 0;
      ApplyFileOperations(path, group, true, options);
      if (uninstall && Flag(group, "createpath", true)) RemoveDirectoryCounted(path);
    }
    EkXmlItemIterator copies(group, "copy");
    while (EkXmlItem* copy = copies.Next()) {
      if (!Flag(copy, "enabled", false) || !Flag(copy, "windows", true)) continue;
      EkString path = copy->GetRequiredAttribute("currentpath");
      Options options;
      options.uninstall = uninstall;
      options.flatten = Flag(copy, "ignoresubdirs", false) && path.IndexOf(u'.') < 0;
      EkXmlItemIterator extensions(copy, "extension");
      while (EkXmlItem* extension = extensions.Next()) {
        options.extensionSources.Add(extension->GetRequiredAttribute("src"));
        options.extensionTargets.Add(extension->GetRequiredAttribute("dst"));
      }
      // Passes the group, not the copy: the copy supplies just the destination and options, and
      // the group's files are repeated there.
      ApplyFileOperations(path, group, true, options);
      if (uninstall && Flag(copy, "createpath", true)) RemoveDirectoryCounted(path);
    }
  }
}

// Handles the direct children of element and recurses for "dir" elements. options is shared by the
// whole recursion, so flatten is changed for a subtree and put back afterwards.
void EkInstallOperations::ApplyFileOperations(const EkString& destination, EkXmlItem* element, bool rewritable,
                                              Options& options) {
  // Once a level is not rewritable, the levels below it are not either; a child's own flag cannot
  // switch it on again.
  bool levelRewritable = rewritable && Flag(element, "rewritable", true);
  for (int32_t index = 0; index < element->SubItems().Count(); ++index) {
    EkXmlItem* child = element->SubItems()[index];
    bool isFile = child->Name().CompareNoCase("file") == 0;
    bool isDir = child->Name().CompareNoCase("dir") == 0;
    if (!isFile && !isDir) continue;

    EkString name = child->GetRequiredAttribute("name");
    if (name.IsEmpty()) name = element->GetRequiredAttribute("path").FileName();
    // Applies to directory names as well. The first matching pair wins and its result is not
    // looked up again: with pairs a to b and b to c, an "a" becomes "b".
    if (!options.extensionSources.IsEmpty()) {
      EkString extension = name.FileExtension();
      for (int32_t i = 0; i < options.extensionSources.Count(); ++i) {
        if (extension.CompareNoCase(options.extensionSources[i]) == 0) {
          name = EkString::ReplaceExtension(name, options.extensionTargets[i]);
          break;
        }
      }
    }
    EkString target = ContainedPath(destination, name);
    EkString op = child->GetRequiredAttribute("op");
    currentSize_ = currentDone_ = 0;

    if (isFile) {
      if (options.uninstall || op.CompareNoCase("delete") == 0) {
        if (options.uninstall)
          SetTotalBar(totalCount_, doneCount_);
        else
          ShowFile("deleting file {0} ({1} of {2})", target);
        // Raised before the file is looked for, so that missing or undeletable files still count
        // as progress.
        ++doneCount_;
        if (options.uninstall) EkInstallJournal::RemoveLeftovers(target);
        if (levelRewritable && EkFileSystem::Exists(target)) {
          try {
            if (journal_ != nullptr)
              journal_->Delete(target);
            else
              EkFileSystem::Delete(target);
          } catch (const EkException&) {
            ++failureCount_;
          }
        }
      } else if (op.CompareNoCase("create") == 0 || op.CompareNoCase("update") == 0) {
        ShowFile("creating file {0} ({1} of {2})", target);
        CreatePath(target.FileDirectory());
        if (!levelRewritable && EkFileSystem::Exists(target)) continue;
        WriteFile(target, child);
        ++doneCount_;
      }
      continue;
    }

    // A "dir" element.
    bool flatten = options.flatten;
    // With flattening, a directory without a dot in its name is dissolved: "lib" holding "a.dll"
    // under "C:\App" gives "C:\App\a.dll". A name with a dot, such as "x.res", stays a directory,
    // and everything below it keeps its structure.
    if (flatten && name.IndexOf(u'.') < 0) {
      ApplyFileOperations(destination, child, levelRewritable, options);
      continue;
    }
    if (flatten) options.flatten = false;
    if (!options.uninstall && op.CompareNoCase("create") == 0) {
      ShowFile("creating directory {0} ({1} of {2})", target);
      CreatePath(target);
    }
    // Contents come first, so that the directory can be empty when its removal is tried below.
    ApplyFileOperations(target, child, levelRewritable, options);
    if (options.uninstall || op.CompareNoCase("delete") == 0) {
      if (options.uninstall)
        SetTotalBar(totalCount_, doneCount_);
      else
        ShowFile("deleting directory {0} ({1} of {2})", target);
      if (EkFileSystem::Exists(target)) RemoveDirectoryCounted(target);
    }
    options.flatten = flatten;
  }
}

// Unpacks the entry into a ".ekpart" file beside the target and swaps it in once size and digest
// are verified, so the target is not replaced by partial data. Unlike a failed deletion, a failure
// here throws and ends the run.
void EkInstallOperations::WriteFile(const EkString& target, EkXmlItem* entryItem) {
  // A read-only file is write-protected, as the platform's file creation treats it.
  uint32_t attributes = 0;
  if (ekos::GetAttributes(target.Utf8(), &attributes) && (attributes & ekos::kAttrReadOnly) != 0)
    throw EkException(EkFormat(EkTranslate(kCannotCreate), target),
                      EkErrOpen);
  // Must come before the target changes, and follows the read-only test so that a refused target
  // leaves no journal entry.
  if (journal_ != nullptr) journal_->BeforeWrite(target);
  EkString partial = target + ".ekpart";
  std::unique_ptr<EkLargeResourceLibraryStream> entry;
  {
    EkStdFileStream file;
    try {
      file.Open(partial, EkFileWrite | EkFileCreate | EkFileTemporary);
    } catch (const EkException&) {
      throw EkException(EkFormat(EkTranslate(kCannotCreate), target), EkErrOpen);
    }
    // The handle is given up before the deletion, because an open file may not be deletable.
    // Errors while deleting are swallowed so that the first error is the one reported.
    auto discard = [&] {
      file.Abandon();
      entry.reset();
      EkCatchAll("EkInstallOperations::WriteFile", [&] { EkFileSystem::Delete(partial); });
    };
    try {
      entry.reset(library_->OpenResource(entryItem, false));
      currentSize_ = entry->GetSize();
      uint8_t* block = buffer_.WritableData();
      int64_t written = 0;
      EkMD5Stream md5;
      for (;;) {
        // Set before each read, so the last round, which reads nothing, shows the bars at their
        // final positions.
        SetTotalBar(static_cast<double>(totalBytes_), static_cast<double>(bytesDone_));
        if (fileBar_ != nullptr) fileBar_->SetRange(0, static_cast<double>(currentSize_), static_cast<double>(currentDone_));
        int32_t n = 0;
        // Just read errors are turned into the "corrupt" message; a failing Write, such as on a
        // full disk, keeps its own message and code.
        try {
          n = entry->Read(block, kBufferSize);
        } catch (const EkException&) {
          ThrowCorrupt();  // the unpacking stream found damaged data
        }
        if (n < 1) break;
        file.Write(block, n);
        md5.Write(block, n);
        written += n;
        bytesDone_ += n;
        currentDone_ += n;
      }
      // A stream that ends before "filesize", or bytes whose digest differs from
      // the entry's "md5" (when it has one), is a damaged library.
      if (written != currentSize_) ThrowCorrupt();
      // GetCachedAttribute takes no name: it returns the attribute HasAttribute has just found, so
      // no other lookup may come between.
      if (entryItem->HasAttribute("md5")) {
        md5.Finish();
        if (md5.ToHexText().CompareNoCase(entryItem->GetCachedAttribute()) != 0) ThrowCorrupt();
      }
      file.Close();
    } catch (const EkException& e) {
      discard();
      // The partial file is an inner detail: the message names the target.
      EkString message = e.Message();
      message.Replace(partial, target);
      throw EkException(e.SecondText(), message, e.Code());
    } catch (...) {
      discard();
      throw;
    }
  }
  entry.reset();
  // The file and the entry are closed by now. If the swap fails, the partial file is removed and
  // the error is reported as for a file that cannot be created.
  if (!ekos::ReplaceFile(partial.Utf8(), target.Utf8())) {
    EkCatchAll("EkInstallOperations::WriteFile", [&] { EkFileSystem::Delete(partial); });
    throw EkException(EkFormat(EkTranslate(kCannotCreate), target),
                      EkErrOpen);
  }
}
