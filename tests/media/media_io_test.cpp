#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"
#include "temp_dir.h"

namespace qiro {
namespace {

TEST(UnicodeNames, WrapOnlyWhatTheEightBitCodePageCannotHold) {
  struct TCase {
    const char* name;
    bool wrapped;
  };
  const TCase cases[] = {
      {"/tmp/video.avi", false},
      {"C:\\video.avi", false},
      {"/tmp/caf\u00e9.avi", false},  // in ISO-8859-1
      {"/tmp/\u0432\u0438\u0434\u0435\u043e.avi", true},
      {"/tmp/\xff\xfe.avi", true},  // bytes that are no UTF-8 at all
      {"http://host/\u0432\u0438\u0434\u0435\u043e.avi", false},
      {"udp://239.0.0.1:1234", false},
      {"pipe:\u0432", false},
      {"rtp://\u0432", false},
      {"file:/tmp/\u0432.avi", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(NeedsWrap(c.name), c.wrapped) << c.name;
}

TEST(UnicodeNames, WrapAndUnwrapRoundTrip) {
  const std::string cyrillic = "/tmp/\u0432\u0438\u0434\u0435\u043e.avi";
  EXPECT_EQ(WrapFileName(cyrillic), "unicode:utf8:" + cyrillic);
  EXPECT_EQ(UnwrapFileName(WrapFileName(cyrillic)), cyrillic);
  EXPECT_EQ(WrapFileName("/tmp/caf\u00e9.avi"), "/tmp/caf\xe9.avi");
  EXPECT_EQ(UnwrapFileName("/tmp/caf\xe9.avi"), "/tmp/caf\u00e9.avi");
  EXPECT_EQ(WrapFileName("/tmp/plain.avi"), "/tmp/plain.avi");
  // The bare prefix is a name of its own, not a wrapped empty one.
  EXPECT_EQ(UnwrapFileName("unicode:utf8:"), "unicode:utf8:");
}

class MediaIO : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Writes through the helper, then reads back through it.
  static void WriteAndRead(const std::string& path, const std::string& bytes) {
    AVIOContext* io = nullptr;
    ASSERT_EQ(OpenOutputIO(&io, WrapFileName(path), AVIO_FLAG_WRITE), 0) << path;
    lib::avio_write(io, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    CloseOutputIO(&io);
    EXPECT_EQ(io, nullptr);
    EXPECT_EQ(Contents(path), bytes) << path;
  }

  fixture::TTempDir folder_;
};

TEST_F(MediaIO, NamesOutsideAndInsideTheCodePageReachTheirFiles) {
  WriteAndRead(folder_.File("\u0432\u0438\u0434\u0435\u043e.bin"), "cyrillic");
  WriteAndRead(folder_.File("caf\u00e9.bin"), "latin");
  WriteAndRead(folder_.File("plain.bin"), "ascii");
  // Nothing was written under a mangled name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST_F(MediaIO, MissingInputsReportNoSuchFile) {
  for (const char* name : {"\u0432\u0438\u0434\u0435\u043e.avi", "plain.avi", "caf\u00e9.avi"}) {
    AVFormatContext* context = nullptr;
    const int result = OpenInputFile(&context, WrapFileName(folder_.File(name)), nullptr, nullptr);
    EXPECT_EQ(ErrorToText(name, result), std::string(name) + ": No such file or directory");
    EXPECT_EQ(context, nullptr);
  }
}

TEST_F(MediaIO, UnreadableInputIsReportedAndReleased) {
  const std::string path = folder_.File("\u0442\u0435\u043a\u0441\u0442.avi");
  std::ofstream(path) << "this is text, not media\n";
  AVFormatContext* context = nullptr;
  const int result = OpenInputFile(&context, WrapFileName(path), nullptr, nullptr);
  EXPECT_LT(result, 0);
  EXPECT_EQ(context, nullptr);
}

TEST_F(MediaIO, ProtocolIsRegisteredOnce) {
  EXPECT_EQ(RegisteredProtocolCount(), 1);
  ASSERT_TRUE(FFLoader().LoadSet(ConverterLibraries));
  EXPECT_EQ(RegisteredProtocolCount(), 1);
  EXPECT_NE(FindProtocol("unicode:utf8:/x"), nullptr);
  EXPECT_EQ(FindProtocol("unicodex:/x"), nullptr);
}

}  // namespace
}  // namespace qiro
