// The shell link service: writes a ".lnk" file in the Shell Link binary format,
// in the place of the shell's link object. Only what the installer sets is
// written: the target as a local base path, the description, the working
// directory and the arguments. All integers are little-endian.
//
//   ShellLinkHeader (76 bytes)
//     +0   4  header size 0x4C
//     +4  16  class id 00021401-0000-0000-C000-000000000046
//     +20  4  link flags: 0x02 HasLinkInfo, 0x04 HasName, 0x10 HasWorkingDir,
//             0x20 HasArguments, 0x80 IsUnicode
//     +24  4  file attributes of the target (0x10 directory, 0x20 archive)
//     +28  8  creation time   (FILETIME: 100 ns since 1601-01-01 UTC)
//     +36  8  access time
//     +44  8  write time
//     +52  4  file size (low 32 bits)
//     +56  4  icon index 0
//     +60  4  show command 1 (SW_SHOWNORMAL)
//     +64  2  hot key 0
//     +66 10  reserved, zero
//   LinkInfo (at 76; offsets below are from its start)
//     +0   4  LinkInfo size
//     +4   4  header size 0x24 (the Unicode offsets are present)
//     +8   4  flags 0x01 VolumeIDAndLocalBasePath
//     +12  4  VolumeID offset (0x24)
//     +16  4  LocalBasePath offset
//     +20  4  CommonNetworkRelativeLink offset 0
//     +24  4  CommonPathSuffix offset
//     +28  4  LocalBasePathUnicode offset
//     +32  4  CommonPathSuffixUnicode offset
//     +36     VolumeID: size 4, drive type 4 (3 fixed), serial 4, label offset
//             4 (0x10), label "" (one zero byte)
//             LocalBasePath: the target in Windows-1252, "?" for other
//             characters, zero-terminated
//             CommonPathSuffix: "" (one zero byte)
//             LocalBasePathUnicode: UTF-16LE, zero-terminated
//             CommonPathSuffixUnicode: one zero unit
//   StringData, each a 16-bit count of UTF-16 units and the units without a
//   terminator, only when its flag is set, in this order: description (name),
//   working directory, arguments
//   ExtraData: the terminal block, four zero bytes
//
// What the installer writes today are freedesktop desktop entries
// (WriteDesktopEntry); the ".lnk" writer stays for reading and testing links an
// older version made.
#pragma once

#include <string>
#include <vector>

namespace ekos {

struct ShellLinkData {
  std::u16string target;            // absolute Windows-style path "C:\Dir\app.exe"
  std::u16string workingDirectory;  // "" leaves it out
  std::u16string arguments;         // "" leaves it out
  std::u16string description;       // "" leaves it out
};

// The bytes of a link to the target; attributes, times and size are those of
// the target when it exists. False (last error EINVAL) when a text does not fit
// its 16-bit count.
bool BuildShellLink(const ShellLinkData& link, std::string* bytes);

// Writes the link file at the logical path linkPath (replacing a file there).
// The target must exist (last error ENOENT otherwise). Nothing is left behind
// when writing fails.
bool WriteShellLink(const std::string& linkPath, const ShellLinkData& link);

// A freedesktop desktop entry: an application (Exec from the host path of the
// program and its arguments) or, with url set, a link.
struct DesktopEntry {
  std::string name;
  std::string comment;                 // "" leaves it out
  std::string icon;                    // "" leaves it out
  std::string program;                 // host path
  std::vector<std::string> arguments;  // one word each
  std::string workingDirectory;        // host path; "" leaves it out
  std::string url;                     // set: Type=Link
};

// One argument of an Exec key, quoted when it holds a reserved character,
// with "%" doubled and the string escapes of the entry file applied.
std::string DesktopExecArgument(const std::string& argument);
// The text of the entry file (UTF-8, one "[Desktop Entry]" group).
std::string DesktopEntryText(const DesktopEntry& entry);
// Writes the entry at the logical path (replacing a file there), executable
// (kMadeProgramMode whatever the umask), through a partial file renamed over
// it; nothing is left behind when writing fails.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

// Splits a command line in the form the definitions write it: words apart at
// blanks, double quotes holding blanks together ("" inside quotes is one quote).
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace ekos
