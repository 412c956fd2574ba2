// Signed downloads: the trailer written by the packing tool's signing and read
// by the verification, and the window over the signed content.
#include "core/ek_exception.h"
#include "installer/engine/ek_signature.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using EkTest::ReadHost;

namespace {

// Gives each test a fresh folder with two key pairs. The members hold the first pair, and the
// second exists only as files, for the cases where a well-formed key is the wrong one.
class SignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Anything left there by an earlier run with the same id is removed first.
    dir_ = fs::path(testing::TempDir()) / ("ek_sig_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    EkSigning::MakeKeyPair((dir_ / "pub").string(), (dir_ / "sec").string());
    EkSigning::MakeKeyPair((dir_ / "pub2").string(), (dir_ / "sec2").string());
    // The key file ends in a line feed, so this also relies on ParseKey ignoring white space
    // around the digits.
    key_ = *EkSignature::ParseKey(EkString::FromUtf8(ReadHost(dir_ / "pub")));
    secret_ = EkSigning::ReadSecretKey((dir_ / "sec").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Gives the length of the content in front of the trailer, or -1 when verification fails. A
  // result of 0 is therefore a success, for signed empty content.
  int64_t Check(const std::string& bytes) {
    return EkSignature::Verify(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()),
                               key_);
  }

  fs::path dir_;
  EkSignature::PublicKey key_{};
  EkSigning::SecretKey secret_{};
};

}  // namespace

TEST_F(SignatureTest, KeyFiles) {
  // Masking with perms::all leaves the nine permission bits, so the comparison demands exactly
  // mode 0600: one more bit for group or others fails it.
  EXPECT_EQ((fs::status(dir_ / "sec").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(EkSigning::PublicKeyOf(secret_), key_);
  EXPECT_EQ(EkSignature::KeyText(key_).Utf8() + "\n", ReadHost(dir_ / "pub"));
  EXPECT_NE(ReadHost(dir_ / "pub"), ReadHost(dir_ / "pub2"));
  // A public key is no secret key, and a secret key is no public key.
  EXPECT_THROW(EkSigning::ReadSecretKey((dir_ / "pub").string()), EkException);
  EXPECT_FALSE(EkSignature::ParseKey(EkString::FromUtf8(ReadHost(dir_ / "sec"))).has_value());
  // Empty text, text that is too short and text with characters that are no hex digits must each
  // give no key.
  for (const char* text : {"", "00",
                           "zz"
                           "00000000000000000000000000000000000000000000000000000000000000"})
    EXPECT_FALSE(EkSignature::ParseKey(text).has_value()) << text;
  // Upper-case digits with a space before and a line feed after must still give the same key.
  std::string upper = EkSignature::KeyText(key_).Utf8();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(*EkSignature::ParseKey(EkString::FromUtf8(" " + upper + "\n")), key_);
}

TEST_F(SignatureTest, EveryChangedByteFailsVerification) {
  std::string content = "library bytes \x00\x01\x02 and more";
  content += std::string(300, 'x');
  std::string signed_ = content + EkSigning::Trailer(content, secret_);
  ASSERT_EQ(signed_.size(), content.size() + EkSignature::kTrailerSize);
  // The trailer ends in this eight-byte marker, so the marker is also the end of the signed file.
  ASSERT_EQ(signed_.substr(signed_.size() - 8), "EKSIG001");
  EXPECT_EQ(Check(signed_), static_cast<int64_t>(content.size()));
  // The empty item can be signed too.
  EXPECT_EQ(Check(EkSigning::Trailer("", secret_)), 0);

  // Tries every seventh byte to save time. A step of seven cannot skip the eight-byte marker, so
  // content, signature and marker are all hit. The XOR flips one bit, so the byte is sure to
  // differ.
  for (size_t i = 0; i < signed_.size(); i += 7) {
    std::string bad = signed_;
    bad[i] ^= 0x20;
    EXPECT_EQ(Check(bad), -1) << "byte " << i;
  }
  // The cases differ in what breaks. Without its last byte, or with one added, the file no longer
  // ends in the marker. Without its first byte the trailer is whole but the content is not what
  // was signed. The bare marker is shorter than a trailer.
  EXPECT_EQ(Check(signed_.substr(0, signed_.size() - 1)), -1);
  EXPECT_EQ(Check(signed_.substr(1)), -1);
  EXPECT_EQ(Check(content), -1);
  EXPECT_EQ(Check(signed_ + "x"), -1);
  EXPECT_EQ(Check("EKSIG001"), -1);
  EXPECT_EQ(EkSignature::Verify(nullptr, 0, key_), -1);
  EkSigning::SecretKey other = EkSigning::ReadSecretKey((dir_ / "sec2").string());
  EXPECT_EQ(Check(content + EkSigning::Trailer(content, other)), -1);
}

TEST_F(SignatureTest, SignedFileOpensAsWindowOverItsContent) {
  // A real library, signed in place by the tool's function, read from a file.
  fs::path src = dir_ / "src";
  fs::create_directories(src);
  std::ofstream(src / "a.txt") << "alpha";
  EkMemoryStream m;
  std::string xml = R"(<install><files><file name="a.txt" op="create"/></files></install>)";
  m.Write(xml.data(), static_cast<int32_t>(xml.size()));
  m.Seek(0, EkSeekBegin);
  EkXmlItem definition;
  definition.Parse(m);
  EkString lib = EkPacker::LogicalFromHost((dir_ / "p.lib").string());
  EkPacker::BuildLibrary(definition, EkPacker::LogicalFromHost(src.string()), lib, EkPacker::kBzip2);
  // Read before signing, because SignFile is given the same path for input and output and the
  // unsigned bytes are then gone.
  std::string unsignedBytes = ReadHost(dir_ / "p.lib");
  EkSigning::SignFile((dir_ / "p.lib").string(), (dir_ / "p.lib").string(), (dir_ / "sec").string());
  ASSERT_EQ(ReadHost(dir_ / "p.lib").size(), unsignedBytes.size() + 72);

  EkStdFileStream file(lib, EkFileRead);
  auto window = EkSignature::OpenVerified(file, key_);
  ASSERT_NE(window, nullptr);
  // The window ends where the trailer begins, so the library sees its own bytes only, as if it had
  // never been signed.
  EXPECT_EQ(window->GetSize(), static_cast<int64_t>(unsignedBytes.size()));
  EkLargeResourceLibrary library;
  library.Open(window.get());
  EkXmlItem* entry = library.GetRequiredSubItem("files")->GetRequiredSubItem("file");
  std::unique_ptr<EkStream> content(library.OpenResource(entry));
  char text[16] = {};
  // Sixteen bytes are asked for and five come back, as the read stops at the end of the resource.
  // The zeroed buffer ends the text for the comparison below.
  EXPECT_EQ(content->Read(text, sizeof text), 5);
  EXPECT_STREQ(text, "alpha");

  // The wrong key opens nothing.
  auto other = EkSignature::ParseKey(EkString::FromUtf8(ReadHost(dir_ / "pub2")));
  EXPECT_EQ(EkSignature::OpenVerified(file, *other), nullptr);
  file.Close();

  // A changed byte in the file on disk fails the check made on the file itself.
  std::string changed = ReadHost(dir_ / "p.lib");
  changed[changed.size() / 2] ^= 0x01;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened again below.
  std::ofstream(dir_ / "p.lib", std::ios::binary) << changed;
  EkStdFileStream again(lib, EkFileRead);
  EXPECT_EQ(EkSignature::VerifyStream(again, key_), -1);
}

TEST_F(SignatureTest, VerificationKeySetting) {
  const char* old = std::getenv("EK_UPDATE_PUBLIC_KEY");
  // Copied at once, since the pointer from getenv may not outlive the changes to the environment
  // that follow.
  std::string saved = old != nullptr ? old : "";
  ::unsetenv("EK_UPDATE_PUBLIC_KEY");
  EXPECT_EQ(EkSignature::KeyText(*EkSignature::VerificationKey()).Utf8(), EkSignature::kDefaultPublicKey);
  ::setenv("EK_UPDATE_PUBLIC_KEY", EkSignature::KeyText(key_).Utf8().c_str(), 1);
  // The variable is read on each call: the new setting takes effect within the same process.
  EXPECT_EQ(*EkSignature::VerificationKey(), key_);
  // An invalid setting verifies nothing rather than falling back.
  ::setenv("EK_UPDATE_PUBLIC_KEY", "not a key", 1);
  EXPECT_FALSE(EkSignature::VerificationKey().has_value());
  // The environment belongs to the whole process, so later tests would see what is left here. A
  // variable that was unset is unset again, not set to empty text.
  if (old != nullptr)
    ::setenv("EK_UPDATE_PUBLIC_KEY", saved.c_str(), 1);
  else
    ::unsetenv("EK_UPDATE_PUBLIC_KEY");
}
