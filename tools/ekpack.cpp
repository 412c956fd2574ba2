// ekpack: the packaging tool. Builds payload libraries, self-extracting
// installers, "setup.dat" files and small resource libraries for tests and the
// demonstration. See `ekpack --help` and `ekpack <command> --help`.
//
// Exit codes: 0 done, 1 the work failed (the output is left as it was), 2 the
// command line is wrong (the command's usage is printed).
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_process.h"
#include "streams/ek_xml_item.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tells Parse whether an option takes a value and CheckPaths which test its path must pass. Value
// and Switch are not paths and are not looked up on disk.
enum class Kind { InputFile, InputFolder, OutputFile, OutputFolder, Value, Switch };

struct Option {
  const char* name;
  // Null for a Switch only: Synopsis appends it to the name of every other kind, and a null there
  // would be undefined behaviour.
  const char* placeholder;
  Kind kind;
  // Parse refuses the command line when a required option is missing; Synopsis puts the others in
  // square brackets.
  bool required;
};

// One row of the table that drives parsing, path checks and help. The work itself is chosen by
// name in Run, so a new row also needs a branch there: without one the command would parse, do
// nothing and exit with 0.
struct Command {
  const char* name;
  std::vector<Option> options;
  // Null also makes Parse refuse every argument that is neither an option nor an option's value.
  const char* positional;  // e.g. "FILE" for list; null when none
  const char* text;
};

const std::vector<Command>& Commands() {
  // Built once and kept until the program ends, because main and Args hold pointers to its
  // elements.
  static const std::vector<Command> commands = {
      {"library",
       {{"--definition", "FILE", Kind::InputFile, true},
        {"--source", "DIR", Kind::InputFolder, true},
        {"--output", "FILE", Kind::OutputFile, true},
        {"--flags", "0|3|7", Kind::Value, false}},
       nullptr,
       "Packs the product files named by a setup definition (docs/setup-definition.md)\n"
       "into a large resource library. Entries are stored one after another (flags 7:\n"
       "bzip2, the default; 3: zlib; 0: raw); \"filestart\", \"filesize\" and \"md5\" are\n"
       "filled in on every file element, and the definition becomes the index. The\n"
       "definition is read strictly: a mistake is reported with its line."},
      {"sfx",
       {{"--program", "FILE", Kind::InputFile, true},
        {"--library", "FILE", Kind::InputFile, true},
        {"--output", "FILE", Kind::OutputFile, true}},
       nullptr,
       "Appends the library and the 16-byte \"KSFXKSFX\" trailer to a program; the\n"
       "output is executable. The program must be one of the framework's installer\n"
       "programs as built (eksetup, ek_install_demo), the library a payload the\n"
       "installer accepts (ekpack library) or a mirror list."},
      {"setupdat",
       {{"--library", "FILE", Kind::InputFile, true}, {"--directory", "DIR", Kind::OutputFolder, true}},
       nullptr,
       "Writes DIR/setup.dat and DIR/setup.dat.md5."},
      {"resources",
       {{"--output", "FILE", Kind::OutputFile, true},
        {"--root", "NAME", Kind::Value, false},
        {"--index", "FILE", Kind::InputFile, false}},
       "ID=FILE[:z] ...",
       "Writes a small resource library (\":z\" packs a resource with zlib). With\n"
       "--index the XML file becomes the library's index: each entry of its\n"
       "\"resources\" element names its source in \"file\" (relative to the index;\n"
       "removed in the output), \"compressed\" 1 packs it, and offset and size are\n"
       "filled in; other attributes stay."},
      {"list",
       {{"--json", nullptr, Kind::Switch, false}},
       "FILE",
       "Lists the entries of a large resource library, bare or the payload of a\n"
       "packed program (found from the file's end): installed path (group and\n"
       "place below its destination, as the installer writes it), size, stored\n"
       "size and MD5, under a header line (a link as \"path -> text\", a second\n"
       "name of a file as \"path => first name\"); or of a small resource library: id,\n"
       "offset, size and whether it is packed. --json gives the same as a JSON\n"
       "array, a link's text in \"link\" and a first name in \"hardlink\"."},
      {"keygen",
       {{"--public", "FILE", Kind::OutputFile, true},
        {"--secret", "FILE", Kind::OutputFile, true},
        {"--force", nullptr, Kind::Switch, false}},
       nullptr,
       "Makes a signing key pair: the --public file holds the verification key (64\n"
       "hex digits, the value of EK_UPDATE_PUBLIC_KEY), the --secret file the secret\n"
       "key (mode 0600; keep it out of the repository). An existing secret key file\n"
       "is never replaced without --force: what was signed with it needs it."},
      {"sign",
       {{"--key", "SECRETFILE", Kind::InputFile, true},
        {"--input", "FILE", Kind::InputFile, true},
        {"--output", "FILE", Kind::OutputFile, false}},
       nullptr,
       "Appends the signature trailer (Ed25519 signature and \"EKSIG001\") to a\n"
       "download: an update package, or an installer the mirror downloader fetches\n"
       "(a signed installer still runs as it is); in place without --output, the\n"
       "output keeping the input's mode. A file signed already is refused (its\n"
       "trailer is not replaced): sign the unsigned file."},
      {"verify",
       {},
       "FILE PUBLICKEY",
       "Checks the signature trailer of FILE against the public key file (as keygen\n"
       "writes it). Exit code 0: signed with the key; 1: no signature, or one that\n"
       "does not match the key or the bytes."},
  };
  return commands;
}

// Builds the one-line form used by both the general help and a command's usage. For "list" it
// gives `ekpack list [--json] FILE`: a switch has no placeholder, an optional option is bracketed,
// and the positional part comes last.
std::string Synopsis(const Command& c) {
  std::string line = std::string("ekpack ") + c.name;
  for (const Option& o : c.options) {
    const std::string word = o.kind == Kind::Switch ? std::string(o.name) : std::string(o.name) + " " + o.placeholder;
    line += o.required ? " " + word : " [" + word + "]";
  }
  if (c.positional != nullptr) line += std::string(" ") + c.positional;
  return line;
}

std::string Usage(const Command& c) {
  std::string text = "usage: " + Synopsis(c) + "\n\n";
  for (const char* p = c.text; *p != 0; ++p) {
    // Indents the first character and each one that follows a line break. The test for the start
    // comes first so that p[-1] is never read before the text.
    if (p == c.text || p[-1] == '\n') text += "  ";
    text += *p;
  }
  return text + "\n";
}

std::string Help() {
  std::string text = "usage: ekpack <command> [options]   (ekpack <command> --help for one command)\n\n";
  for (const Command& c : Commands()) text += "  " + Synopsis(c) + "\n";
  return text;
}

// A wrong command line: the message and the command's usage, exit code 2.
struct UsageError {
  std::string message;
};

// A parsed command line. Options are kept as name and value pairs in the order given, a switch
// with the value "1"; the command points into the static table.
struct Args {
  const Command* command = nullptr;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positional;

  // Returns the value, else the fallback, else an empty string. Callers take an empty result as
  // "not given", which holds because Parse refuses empty values and stores "1" for a switch.
  std::string Get(const char* name, const char* fallback = nullptr) const {
    for (const auto& [n, v] : options)
      if (n == name) return v;
    return fallback != nullptr ? fallback : std::string();
  }
};

// Paths as typed go through here before they reach EkFileSystem or EkPacker. The EkSigning calls
// take the typed path unchanged.
EkString Logical(const std::string& host) { return EkPacker::LogicalFromHost(host); }

// For work that cannot be done, as opposed to a wrong command line: main turns the exception into
// the message alone and exit code 1, without the usage.
[[noreturn]] void Fail(const std::string& message) { throw EkException(EkString::FromUtf8(message)); }

// Gives the folder part as text, without looking at the disk: "out/a.lib" gives "out", "a.lib"
// gives "." and "/a.lib" gives "/", so the result is never empty.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Every path is checked as given before any work starts, so a message names
// the path the user typed and what is wrong with it.
void CheckPaths(const Args& args) {
  // Goes by the command's option table, so positional files are not covered; the "resources",
  // "list" and "verify" branches of Run check their own.
  for (const Option& o : args.command->options) {
    std::string value = args.Get(o.name);
    // An optional option that was not given has nothing to check.
    if (value.empty()) continue;
    std::string quoted = std::string(o.name) + " \"" + value + "\"";
    switch (o.kind) {
      case Kind::InputFile:
        // Asked before the existence test so that a folder gets a message of its own.
        if (EkFileSystem::DirectoryExists(Logical(value))) Fail(quoted + ": is a folder, not a file");
        if (!EkFileSystem::Exists(Logical(value))) Fail(quoted + ": no such file");
        break;
      case Kind::InputFolder:
      case Kind::OutputFolder:
        if (!EkFileSystem::DirectoryExists(Logical(value))) Fail(quoted + ": no such folder");
        break;
      case Kind::OutputFile:
        if (EkFileSystem::DirectoryExists(Logical(value))) Fail(quoted + ": is a folder, not a file");
        // The file itself may be there or not; only the folder it goes into has to exist. For
        // "out/a.lib" that is "out", for a bare "a.lib" the current folder.
        if (!EkFileSystem::DirectoryExists(Logical(FolderOf(value))))
          Fail(quoted + ": the folder \"" + FolderOf(value) + "\" does not exist");
        break;
      case Kind::Value:
      case Kind::Switch: break;
    }
  }
}

// The rows under their header in columns: text to the left, numbers to the
// right; unaligned, one blank between the fields.
std::string ListColumns(const std::vector<std::vector<std::string>>& rows, bool aligned) {
  // The header row sets the number of columns, so there must be at least one row; cells beyond the
  // header's are left out. Each width is the longest cell of its column, header included, which
  // keeps the padding subtraction below from going under zero.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < rows[r].size() && c < widths.size(); ++c) {
      const std::string& cell = rows[r][c];
      // A cell counts as a number when it is all digits; the header row is never tested.
      const bool number = r > 0 && !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos;
      const std::string pad(aligned ? widths[c] - cell.size() : 0, ' ');
      if (c > 0) line += aligned ? "  " : " ";
      // Headers between the first and the last column go to the right to stand over their numbers.
      // With widths 6 for SIZE, "SIZE" becomes "  SIZE" over " 12345", while PATH and MD5 stay at
      // the left.
      line += number || (r == 0 && c > 0 && c + 1 < widths.size()) ? pad + cell : cell + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The rows as a JSON array of objects keyed by the header in lower case.
std::string ListJson(const std::vector<std::vector<std::string>>& rows) {
  auto quoted = [](const std::string& text) {
    std::string q = "\"";
    // Unsigned matters: where char is signed, the bytes of a UTF-8 sequence would be negative and
    // fall into the control character branch.
    for (const unsigned char ch : text) {
      if (ch == '"' || ch == '\\') {
        q += '\\';
        q += static_cast<char>(ch);
      } else if (ch < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
        q += escaped;
      } else {
        q += static_cast<char>(ch);
      }
    }
    return q + "\"";
  };
  std::string out = "[";
  // Row 0 holds the keys and is not an object itself; with no further rows the result is "[]".
  for (size_t r = 1; r < rows.size(); ++r) {
    out += r == 1 ? "\n  {" : ",\n  {";
    for (size_t c = 0; c < rows[r].size() && c < rows[0].size(); ++c) {
      std::string key = rows[0][c];
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const std::string& cell = rows[r][c];
      if (cell.empty() && (key == "link" || key == "hardlink")) continue;  // only where there is one
      // Digits become a JSON number except under keys that hold text: an id of "007" would not be
      // valid JSON as a number, and a path or MD5 may happen to be all digits.
      const bool number = !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos && key != "id" &&
                          key != "md5" && key != "path";
      // The comma depends on the column number, which works because the first column, the path or
      // the id, is never skipped.
      out += (c > 0 ? ", " : "") + quoted(key) + ": " + (number ? cell : quoted(cell));
    }
    out += "}";
  }
  return out + (rows.size() > 1 ? "\n]\n" : "]\n");
}

// Sorts the words after the command name into options and positionals by the command's table, then
// checks what the words can only show together. It throws UsageError at the first mistake and
// touches no file; CheckPaths does that later.
Args Parse(const Command& command, const std::vector<std::string>& words) {
  Args args;
  args.command = &command;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) != 0) {
      // Words without leading dashes are positional, and they may stand before, between or after
      // the options.
      if (command.positional == nullptr) throw UsageError{"unexpected argument \"" + w + "\""};
      args.positional.push_back(w);
      continue;
    }
    const Option* option = nullptr;
    for (const Option& o : command.options)
      if (w == o.name) option = &o;
    if (option == nullptr) throw UsageError{"unknown option " + w};
    if (option->kind == Kind::Switch) {
      if (!args.Get(option->name).empty()) throw UsageError{w + " is given twice"};
      // The value only has to be non-empty, since presence is tested with Get(...).empty().
      args.options.emplace_back(w, "1");
      continue;
    }
    // A following word that starts with "--" is taken as the next option, not as the value, so
    // `--output --flags 7` is reported as a missing value.
    if (i + 1 >= words.size() || words[i + 1].rfind("--", 0) == 0) throw UsageError{w + " needs a value"};
    if (!args.Get(option->name).empty()) throw UsageError{w + " is given twice"};
    // Steps over the value, so that the loop does not take it for a positional argument.
    args.options.emplace_back(w, words[++i]);
    // An empty value, as from `--output ""`, would later look like an option that was not given.
    if (args.options.back().second.empty()) throw UsageError{w + " needs a value"};
  }
  for (const Option& o : command.options)
    if (o.required && args.Get(o.name).empty()) throw UsageError{std::string("missing option ") + o.name};
  // "resources" has two forms: ID=FILE arguments, or --index, which takes their place. Exactly one
  // of them has to be present.
  const bool indexed = std::string(command.name) == "resources" && !args.Get("--index").empty();
  if (command.positional != nullptr && args.positional.empty() && !indexed)
    throw UsageError{std::string("missing ") + command.positional};
  if (indexed && !args.positional.empty()) throw UsageError{"--index takes no ID=FILE arguments"};
  // Run indexes the positionals of "list" and "verify" without asking how many there are, so the
  // counts are settled here.
  if (std::string(command.name) == "list" && args.positional.size() != 1) throw UsageError{"list takes one FILE"};
  if (std::string(command.name) == "verify" && args.positional.size() != 2)
    throw UsageError{"verify takes FILE and PUBLICKEY"};
  // Runs for every command; one without --flags gets the default "7" and passes.
  std::string flags = args.Get("--flags", "7");
  if (flags != "0" && flags != "3" && flags != "7") throw UsageError{"--flags takes 0, 3 or 7, not \"" + flags + "\""};
  return args;
}

// Progress on a terminal: entries and megabytes done and the rate, one line
// rewritten at most ten times a second and once at the end.
std::function<void(const EkPacker::PackProgress&)> ProgressLine() {
  const auto start = std::chrono::steady_clock::now();
  // Set one second back so that the first call prints at once.
  auto shown = start - std::chrono::seconds(1);
  // The lambda is mutable because it carries the time of the last output from call to call.
  return [start, shown](const EkPacker::PackProgress& p) mutable {
    const auto now = std::chrono::steady_clock::now();
    // Calls within 100 ms of the last output are dropped, except once all entries are done, so the
    // final figures are not lost.
    if (now - shown < std::chrono::milliseconds(100) && p.entriesDone < p.entries) return;
    shown = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double mb = static_cast<double>(p.bytesDone) / (1 << 20);
    // The carriage return rewrites the same line, and the trailing blanks cover what a slightly
    // longer line left behind. The megabytes are units of 2^20 bytes.
    std::fprintf(stderr, "\r%lld/%lld entries, %.1f/%.1f MB, %.1f MB/s   ", static_cast<long long>(p.entriesDone),
                 static_cast<long long>(p.entries), mb, static_cast<double>(p.bytes) / (1 << 20),
                 seconds > 0 ? mb / seconds : 0.0);
    std::fflush(stderr);
  };
}

// Does the work of one parsed command. Failures leave as EkException, and a malformed ID=FILE as
// UsageError, for main to turn into an exit code.
void Run(const Args& args) {
  const std::string command = args.command->name;
  CheckPaths(args);
  if (command == "library") {
    EkXmlItem definition;
    EkString source = Logical(args.Get("--source"));
    try {
      EkPacker::LoadDefinition(Logical(args.Get("--definition")), source, definition);
    } catch (const EkException& e) {
      // Puts the definition's path in front of the message. Errors from BuildLibrary are outside
      // this block and pass on as they are.
      Fail(args.Get("--definition") + ": " + e.Message().Utf8());
    }
    EkPacker::PackOptions options;
    // Without a terminal the callback stays empty, so redirected output gets no progress line.
    if (ekos::StandardErrorIsTerminal()) options.progress = ProgressLine();
    // The conversion cannot fail, since Parse let only 0, 3 or 7 through.
    EkPacker::BuildLibrary(definition, source, Logical(args.Get("--output")),
                           static_cast<uint32_t>(std::stoul(args.Get("--flags", "7"))), options);
    // Ends the progress line, which is written without a line break.
    if (options.progress) std::fputc('\n', stderr);
  } else if (command == "sfx") {
    // Both inputs are checked before AppendPayload is called, and a refusal names the option and
    // the path it is about.
    for (const char* option : {"--program", "--library"}) {
      try {
        if (std::strcmp(option, "--program") == 0)
          EkPacker::CheckInstallerProgram(Logical(args.Get(option)));
        else
          EkPacker::CheckPayload(Logical(args.Get(option)));
      } catch (const EkException& e) {
        Fail(std::string(option) + " \"" + args.Get(option) + "\": " + e.Message().Utf8());
      }
    }
    EkPacker::AppendPayload(Logical(args.Get("--program")), Logical(args.Get("--library")),
                            Logical(args.Get("--output")));
  } else if (command == "setupdat") {
    EkPacker::WriteSetupDat(Logical(args.Get("--library")), Logical(args.Get("--directory")));
  } else if (command == "resources" && !args.Get("--index").empty()) {
    try {
      EkPacker::WriteIndexedResourceLibrary(Logical(args.Get("--index")), Logical(args.Get("--output")));
    } catch (const EkException& e) {
      Fail(args.Get("--index") + ": " + e.Message().Utf8());
    }
  } else if (command == "resources") {
    std::vector<EkPacker::Resource> resources;
    for (const std::string& w : args.positional) {
      // Splits at the first "=", so the file name may contain more of them. "logo=img/a.png:z"
      // gives the id "logo", the file "img/a.png" and packed.
      size_t eq = w.find('=');
      if (eq == std::string::npos) throw UsageError{"expected ID=FILE, got \"" + w + "\""};
      std::string file = w.substr(eq + 1);
      // Something has to stand before the suffix: a file given as just ":z" is taken as a name.
      bool packed = file.size() > 2 && file.compare(file.size() - 2, 2, ":z") == 0;
      if (packed) file.resize(file.size() - 2);
      if (!EkFileSystem::Exists(Logical(file))) Fail("\"" + file + "\": no such file");
      resources.push_back({EkString::FromUtf8(w.substr(0, eq)), Logical(file), packed});
    }
    EkPacker::WriteResourceLibrary(resources, EkString::FromUtf8(args.Get("--root", "solution")),
                                   Logical(args.Get("--output")));
  } else if (command == "list") {
    const std::string& file = args.positional[0];
    if (!EkFileSystem::Exists(Logical(file))) Fail("\"" + file + "\": no such file");
    const bool json = !args.Get("--json").empty();
    std::vector<std::vector<std::string>> rows;
    bool large = true;
    // Tries the large format first and falls back to the small one on any EkException. If the file
    // is neither, the exception of the second attempt reaches main and the exit code is 1.
    try {
      // The columns show a link's text and a second name's first name after
      // the path; JSON gives each its own field.
      rows.push_back({"PATH", "SIZE", "STORED", "MD5"});
      if (json) rows[0].insert(rows[0].end(), {"LINK", "HARDLINK"});
      for (const EkPacker::ListedEntry& e : EkPacker::ListLargeLibrary(Logical(file))) {
        // A link is shown with zero sizes and "-" for the MD5; its text is added below.
        std::vector<std::string> row =
            e.link.empty() ? std::vector<std::string>{e.where, std::to_string(e.size), std::to_string(e.stored), e.md5}
                           : std::vector<std::string>{e.where, "0", "0", "-"};
        if (json)
          row.insert(row.end(), {e.link, e.hardLink});
        else if (!e.link.empty())
          row[0] += " -> " + e.link;
        else if (!e.hardLink.empty())
          row[0] += " => " + e.hardLink;
        rows.push_back(std::move(row));
      }
    } catch (const EkException&) {
      large = false;
      // Replaces the header and any rows of the first attempt.
      rows = {{"ID", "OFFSET", "SIZE", "COMPRESSED"}};
      for (const std::string& l : EkPacker::ListResourceLibrary(Logical(file))) {
        std::vector<std::string> row;
        // Cuts a line at its blanks into at most four cells, the fourth taking the rest: "5 0 12
        // 1" gives "5", "0", "12" and "1". After the last cell next is the line's length, so the
        // step to next + 1 ends the loop.
        for (size_t at = 0, next; at <= l.size(); at = next + 1) {
          next = l.find(' ', at);
          if (next == std::string::npos || row.size() == 3) next = l.size();
          row.push_back(l.substr(at, next - at));
        }
        rows.push_back(row);
      }
    }
    // Only the large listing is set in columns; the small one keeps single blanks between its
    // fields.
    std::fputs((json ? ListJson(rows) : ListColumns(rows, large)).c_str(), stdout);
  } else if (command == "keygen") {
    EkSigning::MakeKeyPair(args.Get("--public"), args.Get("--secret"), !args.Get("--force").empty());
  } else if (command == "sign") {
    std::string input = args.Get("--input");
    // Without --output the input path is passed as the output too, which signs in place.
    EkSigning::SignFile(input, args.Get("--output", input.c_str()), args.Get("--key"));
  } else if (command == "verify") {
    // CheckPaths sees options only, so the file and the key file are checked here.
    for (const std::string& file : args.positional) {
      if (EkFileSystem::DirectoryExists(Logical(file))) Fail("\"" + file + "\": is a folder, not a file");
      if (!EkFileSystem::Exists(Logical(file))) Fail("\"" + file + "\": no such file");
    }
    // Any size that comes back is reported as a good signature, so a failed check has to arrive as
    // an exception.
    const int64_t size = EkSigning::VerifyFile(args.positional[0], args.positional[1]);
    std::printf("\"%s\": good signature (%lld bytes signed)\n", args.positional[0].c_str(),
                static_cast<long long>(size));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    // Help that was asked for goes to stdout with exit code 0; a call without arguments is an
    // error and gets the same text on stderr with 2.
    std::fputs(Help().c_str(), argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const Command* command = nullptr;
  for (const Command& c : Commands())
    if (std::strcmp(argv[1], c.name) == 0) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "ekpack: unknown command %s\n\n%s", argv[1], Help().c_str());
    return 2;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  // Looked for before parsing, so that the usage can be had without the required options.
  for (const std::string& w : words)
    if (w == "--help" || w == "-h") {
      std::fputs(Usage(*command).c_str(), stdout);
      return 0;
    }
  try {
    // Parse finishes before Run starts, so the mistakes it finds are reported before any work.
    Run(Parse(*command, words));
    return 0;
  } catch (const UsageError& e) {
    // Reached from Parse and also from Run, for an argument of "resources" without "=".
    std::fprintf(stderr, "ekpack %s: %s\n\n%s", command->name, e.message.c_str(), Usage(*command).c_str());
    return 2;
  } catch (const EkException& e) {
    std::fprintf(stderr, "ekpack %s: %s\n", command->name, e.Message().Utf8().c_str());
    return 1;
  }
}
