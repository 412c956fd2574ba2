// ekpack: the packaging tool. Builds payload libraries, self-extracting
// installers, "setup.dat" files and small resource libraries for tests and the
// demonstration. See `ekpack --help`.
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "usage: ekpack <command> [options]\n"
    "\n"
    "  library  --definition FILE --source DIR --output FILE [--flags 0|3|7]\n"
    "      Packs the product files named by a setup definition into a large\n"
    "      resource library. Entries are stored one after another (flags 7:\n"
    "      bzip2, the default; 3: zlib; 0: raw), \"filestart\" and \"filesize\" are\n"
    "      filled in on every file element, and the definition becomes the index.\n"
    "  sfx      --program FILE --library FILE --output FILE\n"
    "      Appends the library and the 16-byte \"KSFXKSFX\" trailer to a program.\n"
    "  setupdat --library FILE --directory DIR\n"
    "      Writes DIR/setup.dat and DIR/setup.dat.md5.\n"
    "  resources --output FILE [--root NAME] ID=FILE[:z] ...\n"
    "      Writes a small resource library (\":z\" packs a resource with zlib).\n"
    "  list     FILE\n"
    "      Lists the entries of a large or a small resource library.\n"
    "  keygen   --public FILE --secret FILE\n"
    "      Makes a signing key pair: FILE of --public holds the verification key\n"
    "      (64 hex digits, the value of EK_UPDATE_PUBLIC_KEY), FILE of --secret\n"
    "      the secret key (mode 0600; keep it out of the repository).\n"
    "  sign     --key SECRETFILE --input FILE [--output FILE]\n"
    "      Appends the signature trailer (Ed25519 signature and \"EKSIG001\") to\n"
    "      a download such as an update package; in place without --output.\n";

struct Args {
  std::vector<std::string> words;
  std::string Option(const char* name, const char* fallback = nullptr) const {
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == name) return words[i + 1];
    if (fallback != nullptr) return fallback;
    throw EkException(EkString("missing option ") + EkString::FromUtf8(name));
  }
};

EkString Logical(const std::string& host) { return EkPacker::LogicalFromHost(host); }

int Run(const std::string& command, const Args& args) {
  if (command == "library") {
    EkXmlItem definition;
    definition.LoadFile(Logical(args.Option("--definition")));
    uint32_t flags = static_cast<uint32_t>(std::stoul(args.Option("--flags", "7")));
    if (flags != 0 && flags != 3 && flags != 7) throw EkException("--flags must be 0, 3 or 7");
    EkPacker::BuildLibrary(definition, Logical(args.Option("--source")), Logical(args.Option("--output")), flags);
  } else if (command == "sfx") {
    EkPacker::AppendPayload(Logical(args.Option("--program")), Logical(args.Option("--library")),
                            Logical(args.Option("--output")));
  } else if (command == "setupdat") {
    EkPacker::WriteSetupDat(Logical(args.Option("--library")), Logical(args.Option("--directory")));
  } else if (command == "resources") {
    std::vector<EkPacker::Resource> resources;
    for (size_t i = 0; i < args.words.size(); ++i) {
      const std::string& w = args.words[i];
      if (w.rfind("--", 0) == 0) {
        ++i;
        continue;
      }
      size_t eq = w.find('=');
      if (eq == std::string::npos) throw EkException(EkString("expected ID=FILE, got ") + EkString::FromUtf8(w));
      std::string file = w.substr(eq + 1);
      bool packed = file.size() > 2 && file.compare(file.size() - 2, 2, ":z") == 0;
      if (packed) file.resize(file.size() - 2);
      resources.push_back({EkString::FromUtf8(w.substr(0, eq)), Logical(file), packed});
    }
    EkPacker::WriteResourceLibrary(resources, EkString::FromUtf8(args.Option("--root", "solution")),
                                   Logical(args.Option("--output")));
  } else if (command == "list") {
    if (args.words.empty()) throw EkException("list needs a file");
    EkString path = Logical(args.words[0]);
    std::vector<std::string> lines;
    try {
      lines = EkPacker::ListLargeLibrary(path);
    } catch (const EkException&) {
      lines = EkPacker::ListResourceLibrary(path);
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  } else if (command == "keygen") {
    EkSigning::MakeKeyPair(args.Option("--public"), args.Option("--secret"));
  } else if (command == "sign") {
    std::string input = args.Option("--input");
    EkSigning::SignFile(input, args.Option("--output", input.c_str()), args.Option("--key"));
  } else {
    std::fprintf(stderr, "ekpack: unknown command %s\n\n%s", command.c_str(), kHelp);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kHelp, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  Args args;
  for (int i = 2; i < argc; ++i) args.words.push_back(argv[i]);
  try {
    return Run(argv[1], args);
  } catch (const EkException& e) {
    std::fprintf(stderr, "ekpack: %s\n", e.Message().Utf8().c_str());
    return 1;
  }
}
