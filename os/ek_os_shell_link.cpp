/*
 * Builds two kinds of shortcut, binary shell links and desktop entry texts, and splits command
 * lines into words. Each writer first makes the whole content in memory, then passes it to
 * WriteBesideAndRename, so a failure while building touches no file. The binary builder appends
 * fields in file order and goes back to patch offsets once they are known. Text values pass
 * through EscapeValue, and program words get the quoting of DesktopExecArgument before it.
 */
#include "os/ek_os_shell_link.h"

#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ekos {

namespace {

constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kIsUnicode = 0x80;

constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
// Overwrites four bytes that are already in the buffer, so a placeholder must have been appended
// at this position before.
void Patch32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutUnits(std::string& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, c);
}

// The Latin-1 range as the ANSI code page has it; other characters become "?".
std::string ToAnsi(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? static_cast<char>(c) : '?');
  return out;
}

uint64_t FileTime(const timespec& t) {
  constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
  // The result counts 100 ns steps from 1601: the Unix time 0 gives 11644473600 * 10000000 =
  // 116444736000000000. Times before 1601 cannot be expressed and become 0.
  int64_t seconds = static_cast<int64_t>(t.tv_sec) + kEpochDifference;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

// UTF-8 of UTF-16 with surrogate pairs joined (for host path lookups).
std::string Utf8Of(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Backslashes become slashes here, so the result is a path and not a plain conversion of the
    // text.
    uint32_t c = s[i] == u'\\' ? u'/' : s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
      // A surrogate without its partner skips this step and is written as three bytes like any
      // other unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool Fail(int code) {
  SetLastError(code);
  return false;
}

}  // namespace

bool BuildShellLink(const ShellLinkData& link, std::string* bytes) {
  // These three texts are stored behind a 16-bit count, so 65535 units still fit and 65536 do not.
  // The target is zero-terminated instead and needs no such limit.
  for (const std::u16string* s : {&link.description, &link.workingDirectory, &link.arguments})
    if (s->size() > 0xFFFF) return Fail(EINVAL);
  if (link.target.empty()) return Fail(EINVAL);

  uint32_t attributes = 0x20;  // archive
  uint64_t created = 0, accessed = 0, written = 0;
  uint32_t size = 0;
  std::string host;
  struct stat st;
  // A target that cannot be looked up is no error here: the link then carries the archive
  // attribute with zero times and size.
  if (HostPath(Utf8Of(link.target), &host) && stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) attributes = 0x10;
    // The read-only bit follows the owner's write permission: a file of mode 0444 gets 0x21, a
    // directory of mode 0555 gets 0x11.
    if ((st.st_mode & S_IWUSR) == 0) attributes |= 0x01;
    written = FileTime(st.st_mtim);
    accessed = FileTime(st.st_atim);
    created = written;  // the host keeps no reliable birth time
    if (!S_ISDIR(st.st_mode)) size = static_cast<uint32_t>(st.st_size);
  }

  // A reader learns only from these flags which strings follow, so the tests for empty must agree
  // with the loop that writes the strings.
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.workingDirectory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;

  std::string out;
  Put32(out, 0x4C);
  out.append(reinterpret_cast<const char*>(kLinkClassId), sizeof kLinkClassId);
  Put32(out, flags);
  Put32(out, attributes);
  Put64(out, created);
  Put64(out, accessed);
  Put64(out, written);
  Put32(out, size);
  Put32(out, 0);  // icon index
  Put32(out, 1);  // SW_SHOWNORMAL
  Put16(out, 0);  // hot key
  out.append(10, '\0');

  // LinkInfo.
  const size_t info = out.size();
  Put32(out, 0);  // size, patched below
  // The header is nine 32-bit fields, 36 bytes or 0x24, and the VolumeID offset below is the same
  // number for that reason. Adding a field means changing both.
  Put32(out, 0x24);
  Put32(out, 0x01);
  Put32(out, 0x24);  // VolumeID right after the header
  const size_t localOffsetAt = out.size();
  Put32(out, 0);
  Put32(out, 0);  // no network link
  const size_t suffixOffsetAt = out.size();
  Put32(out, 0);
  const size_t localUnicodeOffsetAt = out.size();
  Put32(out, 0);
  const size_t suffixUnicodeOffsetAt = out.size();
  Put32(out, 0);
  // VolumeID.
  Put32(out, 0x11);
  Put32(out, 3);  // DRIVE_FIXED
  // The serial number is made up from the drive letter repeated in all four bytes: "C" (0x43)
  // gives 0x43434343. Reading the first unit relies on the check for an empty target above.
  Put32(out, static_cast<uint32_t>(link.target[0]) * 0x01010101u);
  // The label starts after four 4-byte fields, at 0x10. Its single zero byte brings the VolumeID
  // to the 0x11 bytes given as its size.
  Put32(out, 0x10);
  out.push_back('\0');
  Patch32(out, localOffsetAt, static_cast<uint32_t>(out.size() - info));
  out += ToAnsi(link.target);
  out.push_back('\0');
  Patch32(out, suffixOffsetAt, static_cast<uint32_t>(out.size() - info));
  out.push_back('\0');
  Patch32(out, localUnicodeOffsetAt, static_cast<uint32_t>(out.size() - info));
  PutUnits(out, link.target);
  Put16(out, 0);
  Patch32(out, suffixUnicodeOffsetAt, static_cast<uint32_t>(out.size() - info));
  Put16(out, 0);
  // The size counts its own field too and is known only now, after the last suffix unit.
  Patch32(out, info, static_cast<uint32_t>(out.size() - info));

  // StringData.
  for (const std::u16string* s : {&link.description, &link.workingDirectory, &link.arguments}) {
    if (s->empty()) continue;
    Put16(out, static_cast<uint32_t>(s->size()));
    PutUnits(out, *s);
  }
  Put32(out, 0);  // terminal block
  *bytes = std::move(out);
  return true;
}

namespace {

// Written beside the file and renamed over it when complete, so a link is never
// left cut short.
bool WriteBesideAndRename(const std::string& logical, const std::string& bytes, unsigned mode) {
  std::string host;
  if (!HostPath(logical, &host)) return false;
  std::string partial = host + ".ekpart";
  // Clears a partial file left by an interrupted run, which O_EXCL below would otherwise refuse.
  // The result is ignored since there is usually nothing to remove.
  unlink(partial.c_str());
  int fd = WriteStepFails() ? -1 : open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Fail(errno);
  int error = fchmod(fd, mode) != 0 ? errno : 0;  // the mode whatever the umask
  if (error == 0) error = WriteAllToDescriptor(fd, bytes);
  // close stands first in the condition so that the descriptor is given back even after an earlier
  // error, and that earlier error is the one kept.
  if ((close(fd) != 0 || WriteStepFails()) && error == 0) error = errno;
  if (error == 0 && (WriteStepFails() || rename(partial.c_str(), host.c_str()) != 0)) error = errno;
  if (error != 0) {
    unlink(partial.c_str());
    return Fail(error);
  }
  return true;
}

// The string escapes of a desktop entry value.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

}  // namespace

bool WriteShellLink(const std::string& linkPath, const ShellLinkData& link) {
  uint32_t attributes;
  // BuildShellLink accepts a missing target, so its existence has to be checked here.
  if (link.target.empty() || !GetAttributes(Utf8Of(link.target), &attributes)) return Fail(ENOENT);
  std::string bytes;
  if (!BuildShellLink(link, &bytes)) return false;
  return WriteBesideAndRename(linkPath, bytes, kMadeFileMode);
}

std::string DesktopExecArgument(const std::string& argument) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string word;
  // An empty argument is quoted as well, since it would otherwise vanish from the Exec line. The
  // explicit length leaves the terminating zero out of the reserved set.
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved, 0, sizeof kReserved - 1) != std::string::npos;
  for (char c : argument) {
    // A single "%" would start a field code in an Exec key.
    if (c == '%') {
      word += "%%";
      continue;
    }
    // A backslash is itself reserved, so it always meets quote as true. It becomes two here and
    // four after EscapeValue: a\b ends up as "a\\\\b" in the file.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
    word += c;
  }
  if (quote) word = "\"" + word + "\"";
  // The quoting rule applies to the value after its string escapes are undone.
  return EscapeValue(word);
}

std::string DesktopEntryText(const DesktopEntry& entry) {
  // Keys hold one line: line breaks in texts are escaped, never written.
  std::string text = "[Desktop Entry]\n";
  text += "Type=" + std::string(entry.url.empty() ? "Application" : "Link") + "\n";
  text += "Name=" + EscapeValue(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + EscapeValue(entry.comment) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + EscapeValue(entry.icon) + "\n";
  // A link entry ends here: program, arguments and working directory are ignored once a url is
  // set.
  if (!entry.url.empty()) {
    text += "URL=" + EscapeValue(entry.url) + "\n";
    return text;
  }
  std::string exec = DesktopExecArgument(entry.program);
  for (const std::string& argument : entry.arguments) exec += " " + DesktopExecArgument(argument);
  // The words were escaped one by one in DesktopExecArgument. Escaping the joined text again would
  // double their backslashes.
  text += "Exec=" + exec + "\n";
  if (!entry.workingDirectory.empty()) text += "Path=" + EscapeValue(entry.workingDirectory) + "\n";
  text += "Terminal=false\n";
  return text;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
  return WriteBesideAndRename(path, DesktopEntryText(entry), kMadeProgramMode);
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word being empty so that "" yields an empty word. The line a "b c"d
  // "" splits into a, b cd and an empty word.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // A doubled quote counts as a character only inside quotes: "a""b" gives a"b.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        word += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // A quote left open runs to the end of the line, and its text is kept as the last word.
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace ekos
