/*
 * Tests three container formats: the large library, whose index and 28-byte trailer follow its
 * entries; the small library, whose sizes and index precede its data; and the self-extractor, a
 * program followed by a payload and a 16-byte trailer. Files are written into the fixture's
 * directory, by the packer or byte by byte, and then opened through the engine's readers by
 * logical name. Failures are compared as exception texts. The layouts built by hand have to match
 * the readers exactly, so a change of format must be made here too.
 */
#include "core/ek_exception.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using EkTest::ReadHost;

// The process id in the folder's name keeps test programs running side by side apart. Tests within
// one process reuse the same path, which works because TearDown removes the whole folder after
// each.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("ek_lib_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Logical and Host name the same file in two spellings: the engine's classes and the packer take
  // the logical one, the standard library the host one.
  EkString Logical(const std::string& name) { return EkPacker::LogicalFromHost((dir_ / name).string()); }
  std::string Host(const std::string& name) { return (dir_ / name).string(); }

  static void WriteHost(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Packs the bundled sample product with the given flags.
  EkString PackSample(uint32_t flags) {
    EkXmlItem definition;
    definition.LoadFile(EkPacker::LogicalFromHost(std::string(EK_SOURCE_DIR) + "/examples/sample/setup.xml"));
    // The flags are part of the name, so one variant does not overwrite another.
    EkString out = Logical("payload" + std::to_string(flags) + ".dat");
    EkPacker::BuildLibrary(
        definition, EkPacker::LogicalFromHost(std::string(EK_SOURCE_DIR) + "/examples/sample/product"), out, flags);
    return out;
  }

  // Takes a read of fewer than 1000 bytes as the end. Content of exactly 5000 bytes gives five
  // full reads and then a sixth that returns 0.
  static std::string ReadAll(EkStream& s) {
    std::string out;
    char buffer[1000];
    for (;;) {
      int32_t n = s.Read(buffer, sizeof buffer);
      out.append(buffer, n);
      if (n < static_cast<int32_t>(sizeof buffer)) break;
    }
    return out;
  }

  // Returns the text of the EkException that f throws. The fallback text makes an expected error
  // that never came fail the comparison, while exceptions of other types pass through to the test
  // framework.
  static std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const EkException& e) {
      return e.Message().Utf8();
    }
    return "(no error)";
  }

  fs::path dir_;
};

// A raw library (flags 0) around an index text, with no entries.
std::string RawLibrary(const std::string& index, uint32_t flags = 0) {
  std::string out = index;
  EkMemoryStream digest;
  // The digest is taken over the index alone and comes as hex text, which is decoded to the 16 raw
  // bytes the trailer stores.
  EkHex::Decode(MD5OfData(index.data(), static_cast<int32_t>(index.size())), digest);
  out.append(reinterpret_cast<const char*>(digest.Data()), 16);
  uint64_t size = index.size();
  // Low byte first: an index of 300 bytes (0x12C) is stored as 2C 01 and six zero bytes. The four
  // bytes of flags follow in the same order and end the file.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(flags >> (8 * i)));
  return out;
}

}  // namespace

TEST_F(LibraryTest, EveryFlagVariantReadsBackEveryEntry) {
  std::string product = std::string(EK_SOURCE_DIR) + "/examples/sample/product/";
  for (uint32_t flags : {0u, 3u, 7u}) {
    EkString path = PackSample(flags);
    EkLargeResourceLibrary library;
    library.OwnFile().Open(path, EkFileRead);
    library.Open(&library.OwnFile());
    EXPECT_EQ(library.GetName(), "install");
    // Of the three variants 0 stores entries as they are, 3 compresses them without bzip2 and 7
    // uses bzip2.
    EXPECT_EQ(library.EntriesCompressed(), flags != 0);
    EXPECT_EQ(library.UsesBzip2(), flags == 7);
    EkList<EkXmlItem*> all;
    library.CollectByName("file", all);
    ASSERT_EQ(all.Count(), 7);
    // Read every entry in turn on the shared source, and two out of order.
    std::string readme = ReadHost(product + "readme.txt");
    for (EkXmlItem* item : all) {
      std::unique_ptr<EkLargeResourceLibraryStream> entry(library.OpenResource(item));
      std::string content = ReadAll(*entry);
      // "filesize" is the size of the content as read back, not of its stored form, so the same
      // check holds for compressed variants.
      EXPECT_EQ(static_cast<int64_t>(content.size()), item->GetAttribute("filesize").ToInteger());
    }
    // This stream stays alive while the two after it are opened and read. They share one source,
    // so an entry opened later must still find its own start.
    std::unique_ptr<EkLargeResourceLibraryStream> dll(library.OpenResource(all[6]));
    EXPECT_EQ(ReadAll(*dll), ReadHost(product + "bin/SampleSynth.dll"));
    std::unique_ptr<EkLargeResourceLibraryStream> first(library.OpenResource(all[0]));
    EXPECT_EQ(ReadAll(*first), readme);
    std::unique_ptr<EkLargeResourceLibraryStream> licence(library.OpenResource(library.FindSubItem("licence"), true));
    EXPECT_EQ(ReadAll(*licence), ReadHost(product + "licence.txt"));
  }
}

TEST_F(LibraryTest, IndexSizeLimitDigestAndEntryBounds) {
  const int64_t limit = EkLargeResourceLibrary::kMaxIndexSize;
  std::string head = "<root><e filestart=\"0\" filesize=\"0\"/>";
  std::string tail = "</root>";
  // Spaces pad the index to exactly the limit, which must still be accepted; one more space is
  // refused further down.
  std::string index = head + std::string(limit - head.size() - tail.size(), ' ') + tail;
  ASSERT_EQ(static_cast<int64_t>(index.size()), limit);
  WriteHost(Host("max.dat"), RawLibrary(index));
  {
    EkLargeResourceLibrary library;
    library.OwnFile().Open(Logical("max.dat"), EkFileRead);
    library.Open(&library.OwnFile());
    std::unique_ptr<EkLargeResourceLibraryStream> empty(library.OpenResource(library.SubItems()[0]));
    char c;
    // An entry of size 0 at the start of an empty entries region is valid and is at its end from
    // the first read.
    EXPECT_EQ(empty->Read(&c, 1), 0);
  }
  // Opens the library and then each of its entries, so errors in the index and in an entry's
  // bounds come out of one call. The streams belong to the caller and are deleted at once.
  auto open = [&](const std::string& bytes) {
    WriteHost(Host("t.dat"), bytes);
    return Message([&] {
      EkLargeResourceLibrary library;
      library.OwnFile().Open(Logical("t.dat"), EkFileRead);
      library.Open(&library.OwnFile());
      for (EkXmlItem* e : library.SubItems()) delete library.OpenResource(e);
    });
  };
  EXPECT_EQ(open(RawLibrary(index + " ")), "Invalid large resource library format.");
  std::string changed = RawLibrary("<root><e filestart=\"0\" filesize=\"0\"/></root>");
  // Turns "<root>" into "<roXt>" after the digest was taken. The length is unchanged, so the
  // digest is what gives the change away.
  changed[3] = 'X';
  EXPECT_EQ(open(changed), "Resource library file is corrupt.");
  // Five bytes cannot hold the 28-byte trailer.
  EXPECT_EQ(open("short"), "Could not read required data from stream.");
  // Entries outside the entries region fail with the format's error instead of reading elsewhere.
  EXPECT_EQ(open(RawLibrary("<root><e filestart=\"5\" filesize=\"1\"/></root>")),
            "Invalid large resource library format.");
  // A negative start is refused even though the entry has no bytes to read.
  EXPECT_EQ(open(RawLibrary("<root><e filestart=\"-1\" filesize=\"0\"/></root>")),
            "Invalid large resource library format.");
  // The region holds the four bytes "abcd". The entry starts inside it but would end at 2 + 3 = 5,
  // so the end has to be checked as well as the start.
  EXPECT_EQ(open("abcd" + RawLibrary("<root><e filestart=\"2\" filesize=\"3\"/></root>").substr(0)),
            "Invalid large resource library format.");
  EXPECT_EQ(open(RawLibrary("<root><e filestart=\"0\"/></root>")), "Could not find required attribute (filesize).");
}

TEST_F(LibraryTest, SmallLibrarySaveLoadFindAndBounds) {
  WriteHost(Host("a.bin"), std::string("alpha bytes"));
  WriteHost(Host("b.bin"), std::string(5000, 'b'));
  // The third field asks for compression: Alpha is stored as it is, beta compressed. Both are
  // later looked up in another letter case.
  EkPacker::WriteResourceLibrary({{"Alpha", Logical("a.bin"), false}, {"beta", Logical("b.bin"), true}}, "solution",
                                 Logical("lib.ekrf"));
  EkResourceLibrary library;
  library.LoadFile(Logical("lib.ekrf"));
  ASSERT_EQ(library.Resources().Count(), 2);
  EXPECT_TRUE(library.Has("ALPHA"));
  EXPECT_FALSE(library.Has("gamma"));
  EXPECT_EQ(ReadAll(library.Find("alpha").GetMemoryStream()), "alpha bytes");
  EXPECT_EQ(ReadAll(library.Find("ALPHA").GetMemoryStream()), "alpha bytes");  // rewound again
  EXPECT_EQ(ReadAll(library.Find("beta").Open()), std::string(5000, 'b'));
  // A memory stream gives out the stored bytes in place, which for a compressed resource are not
  // its content. Open, used above, decompresses them.
  EXPECT_EQ(Message([&] { library.Find("beta").GetMemoryStream(); }),
            "Attempt to attach compressed resource using memory-stream.");
  EXPECT_EQ(Message([&] { library.Find("gamma"); }), "Cannot find requested resource (gamma).");

  // Save and load again keeps every byte and id.
  EkMemoryStream saved;
  library.Save(saved);
  // Saving leaves the position at the end, so the stream is rewound before it is loaded.
  saved.Seek(0, EkSeekBegin);
  EkResourceLibrary again;
  again.Load(saved);
  EXPECT_EQ(again.DataSize(), library.DataSize());
  EXPECT_EQ(0, memcmp(again.DataBlock(), library.DataBlock(), library.DataSize()));
  EXPECT_EQ(again.Resources()[1]->id, "beta");
  EXPECT_EQ(again.Resources()[1]->compressed, 1);

  // Shared loading keeps the data where it lies.
  saved.Seek(0, EkSeekBegin);
  EkResourceLibrary shared;
  shared.LoadShared(saved);
  // The data block is the tail of the saved stream's own memory, not a copy. That stream must
  // therefore outlive the shared library and stay unchanged while it is in use.
  EXPECT_EQ(shared.DataBlock(), saved.Data() + saved.Size() - shared.DataSize());
  EXPECT_EQ(ReadAll(shared.Find("alpha").GetMemoryStream()), "alpha bytes");

  // Plain index with entries of various names; a missing "resources" element is added.
  auto plain = [](const std::string& index, const std::string& data) {
    std::string out;
    auto word = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The header is three words, low byte first: a zero, the index size and the data size. These
    // 12 bytes come before the index, and the data follows it.
    word(0);
    word(static_cast<uint32_t>(index.size()));
    word(static_cast<uint32_t>(data.size()));
    return out + index + data;
  };
  auto load = [&](const std::string& bytes, EkResourceLibrary& lib) {
    EkMemoryStream m;
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.Seek(0, EkSeekBegin);
    lib.Load(m);
  };
  EkResourceLibrary names;
  load(
      plain(
          "<s><resources><resource id=\"a\" offset=\"0\" size=\"1\"/><resourceicon id=\"b\" offset=\"1\" size=\"1\"/>"
          "<xresource id=\"c\" offset=\"0\" size=\"1\"/><myresource id=\"d\" offset=\"0\" size=\"1\"/></resources></s>",
          "xy"),
      names);
  // The element name has to begin with "resource": "resource" and "resourceicon" count,
  // "xresource" and "myresource" do not.
  EXPECT_EQ(names.Resources().Count(), 2);
  EkResourceLibrary none;
  load(plain("<s/>", ""), none);
  EXPECT_EQ(none.Resources().Count(), 0);
  EXPECT_NE(none.Index().FindSubItem("resources"), nullptr);
  EkResourceLibrary outside;
  // Offset 1 plus size 2 ends at 3, one past the two bytes of data.
  EXPECT_EQ(Message([&] {
              load(plain("<s><resources><resource id=\"a\" offset=\"1\" size=\"2\"/></resources></s>", "xy"), outside);
            }),
            "Resource a lies outside the library's data.");
  // Cutting at 14 leaves the 12-byte header and two of the index's four bytes.
  EXPECT_EQ(Message([&] { load(plain("<s/>", "xy").substr(0, 14), outside); }),
            "Could not read required data from stream.");
}

TEST_F(LibraryTest, SfxTrailerAndProgramImage) {
  // The 16 bytes taken off are the trailer: an eight-byte tag and the payload size in eight bytes,
  // low byte first. The image is whatever lies before payload and trailer.
  const int64_t total = 13418718, payload = 8721614, image = total - payload - 16;
  ASSERT_EQ(image, 4697088);
  {
    std::string bytes(total, '\0');
    for (int64_t i = 0; i < total; i += 4099) bytes[i] = static_cast<char>(i & 0xFF);
    // Written after the pattern, which could otherwise overwrite a byte of the trailer.
    std::memcpy(&bytes[total - 16], "KSFXKSFX", 8);
    for (int i = 0; i < 8; ++i) bytes[total - 8 + i] = static_cast<char>(static_cast<uint64_t>(payload) >> (8 * i));
    WriteHost(Host("big.exe"), bytes);
  }
  EkSfx sfx(Logical("big.exe"));
  EXPECT_TRUE(sfx.IsOpen());
  EXPECT_EQ(sfx.start, image);
  EXPECT_EQ(sfx.GetSize(), payload);
  std::unique_ptr<EkStream> program(sfx.OpenProgramImage());
  int64_t read = 0;
  char buffer[65536];
  // The stream has to end at the image's last byte instead of running on into the payload.
  for (int32_t n; (n = program->Read(buffer, sizeof buffer)) > 0;) read += n;
  EXPECT_EQ(read, image);
  EXPECT_EQ(Message([&] { program->Seek(0, EkSeekBegin); }), "Seeking operation is forbidden for the size-stream.");

  // The last letter of the tag differs, so there is no payload and all 14 + 8 + 8 = 30 bytes count
  // as the program.
  WriteHost(Host("plain.exe"), std::string("plain program KSFXKSFY") + std::string(8, '\x01'));
  EkSfx plainSfx(Logical("plain.exe"));
  EXPECT_FALSE(plainSfx.IsOpen());
  std::unique_ptr<EkStream> whole(plainSfx.OpenProgramImage());
  EXPECT_EQ(ReadAll(*whole).size(), 30u);
  WriteHost(Host("tag.exe"), std::string("KSFXABCD") + std::string(8, '\0'));
  EXPECT_FALSE(EkSfx(Logical("tag.exe")).IsOpen());

  // The packed sample as a real self-extracting installer; the default
  // constructor reads the program's own file.
  EkString library = PackSample(7);
  WriteHost(Host("stub.exe"), "#!/bin/sh\nexit 0\n");
  EkPacker::AppendPayload(Logical("stub.exe"), library, Logical("setup.exe"));
  // The module path is state of the whole process, so it is set just before the construction and
  // emptied right after. By then own has its file open and no longer needs it.
  ekos::SetModuleFilePath(Logical("setup.exe").Utf8());
  EkSfx own;
  ekos::SetModuleFilePath("");
  ASSERT_TRUE(own.IsOpen());
  EkLargeResourceLibrary payloadLibrary;
  payloadLibrary.Open(&own);
  EXPECT_EQ(payloadLibrary.GetAttribute("name"), "Sample Synth");
  std::unique_ptr<EkStream> stub(own.OpenProgramImage());
  EXPECT_EQ(ReadAll(*stub), "#!/bin/sh\nexit 0\n");
  // Only the start of the message is compared, since what follows it is left open. The drive
  // letter does not appear in the reported path.
  EXPECT_EQ(Message([] {
              EkSfx missing(EkString("C:/no/such/file.exe"));
            }).rfind("File \"/no/such/file.exe\" could not be open.", 0),
            0u);
}

// Where a program's ELF image ends (this test program's): its whole file as
// built, a file longer or shorter than that without a payload is damaged,
// and a file that is no ELF image never is.
TEST_F(LibraryTest, AProgramLongerOrShorterThanItsImageIsDamaged) {
  // On Linux this link leads to the running test program, an ELF file that is certain to exist.
  const std::string self = ReadHost("/proc/self/exe");
  ASSERT_GT(self.size(), 4096u);
  WriteHost(Host("self.exe"), self);
  {
    EkStdFileStream file(Logical("self.exe"), EkFileRead);
    EXPECT_EQ(EkSfx::ElfImageEnd(file, file.GetSize()), static_cast<int64_t>(self.size()));
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"as built", self, false},
      {"with bytes after it", self + std::string(100, 'x'), true},
      {"with half a trailer after it", self + "KSFXKSFX", true},
      {"cut inside its section table", self.substr(0, self.size() - 10), true},
      {"cut to its header", self.substr(0, 64), true},
      {"no ELF image", "plain program " + std::string(200, 'p'), false},
  };
  // Half a trailer has the tag but no size, so it counts as stray bytes after the image. The cut
  // of 64 bytes is the length of a 64-bit ELF header, which still says where the missing tables
  // should be.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHost(Host("cut.exe"), c.bytes);
    EkSfx sfx(Logical("cut.exe"));
    // Damage is reported apart from the payload: none of these files opens as a self-extractor,
    // whether damaged or not.
    EXPECT_FALSE(sfx.IsOpen());
    EXPECT_EQ(sfx.Damaged(), c.damaged);
  }
}
