/*
 * Tests how file names are handed to the media libraries. NeedsWrap picks the names to wrap:
 * WrapFileName turns a name that fits ISO-8859-1 into those bytes and puts "unicode:utf8:" before
 * any other, while URL schemes stay in UTF-8; UnwrapFileName undoes this. The MediaIO tests write
 * and read real files in a temporary folder through OpenOutputIO and OpenInputFile. A loopback
 * HTTP server shows the bytes actually sent, and ErrorToText gives the reported messages.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"
#include "scoped_environment.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// Names that fit ISO-8859-1 are not wrapped; network and pipe schemes are never wrapped even with
// Cyrillic, while "file:" is treated as a file name.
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
  // A wrapped name is the prefix plus the UTF-8 name, unchanged.
  EXPECT_EQ(WrapFileName(cyrillic), "unicode:utf8:" + cyrillic);
  EXPECT_EQ(UnwrapFileName(WrapFileName(cyrillic)), cyrillic);
  // é (U+00E9) becomes the single byte 0xE9, and unwrapping turns it back into UTF-8.
  EXPECT_EQ(WrapFileName("/tmp/caf\u00e9.avi"), "/tmp/caf\xe9.avi");
  EXPECT_EQ(UnwrapFileName("/tmp/caf\xe9.avi"), "/tmp/caf\u00e9.avi");
  EXPECT_EQ(WrapFileName("/tmp/plain.avi"), "/tmp/plain.avi");
  // The bare prefix is a name of its own, not a wrapped empty one.
  EXPECT_EQ(UnwrapFileName("unicode:utf8:"), "unicode:utf8:");
}

// Every scheme here keeps its UTF-8 both ways, whatever its characters.
TEST(UnicodeNames, NeverWrappedUrlsPassInUtf8BothWays) {
  for (const std::string url :
       {"http://host/caf\u00e9.mp4", "https://host/\u0432\u0438\u0434\u0435\u043e.mp4",
        "rtmp://host/live/caf\u00e9", "udp://239.0.0.1:1234?name=\u00e9",
        "rtmps://host/live/caf\u00e9", "srt://host:9000?streamid=caf\u00e9",
        "sftp://host/caf\u00e9.mp4", "mmsh://host/caf\u00e9.asf"}) {
    EXPECT_EQ(WrapFileName(url), url);
    EXPECT_EQ(UnwrapFileName(url), url);
  }
}

class MediaIO : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }

  // Reads the whole file in binary mode, so the bytes compare exactly.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Writes through the helper, then reads back through it.
  static void WriteAndRead(const std::string& path, const std::string& bytes) {
    AVIOContext* io = nullptr;
    // Opening returns 0 on success; the name goes through WrapFileName, as a caller's would.
    ASSERT_EQ(OpenOutputIO(&io, WrapFileName(path), AVIO_FLAG_WRITE), 0) << path;
    lib::avio_write(io, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    CloseOutputIO(&io);
    // Closing sets the caller's pointer to null.
    EXPECT_EQ(io, nullptr);
    EXPECT_EQ(Contents(path), bytes) << path;
  }

  fixture::TTempDir folder_;
};

// The folder ends with exactly three entries, so each name reached its own file and nothing was
// written under a mangled name.
TEST_F(MediaIO, NamesOutsideAndInsideTheCodePageReachTheirFiles) {
  WriteAndRead(folder_.File("\u0432\u0438\u0434\u0435\u043e.bin"), "cyrillic");
  WriteAndRead(folder_.File("caf\u00e9.bin"), "latin");
  WriteAndRead(folder_.File("plain.bin"), "ascii");
  // Nothing was written under a mangled name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST_F(MediaIO, RelativeNamesWithAColonAreFiles) {
  // Relative names are resolved in the test folder for the scope of this object.
  const testing_env::TScopedWorkingFolder here(folder_.Path());
  std::filesystem::create_directory("Season:1");
  // A colon after a word that is no known protocol leaves the name a plain file.
  WriteAndRead("Interview: part 1.bin", "colon");
  WriteAndRead("Season:1/Interview:part2.bin", "folder");
  WriteAndRead("Interview: caf\u00e9.bin", "latin");
  WriteAndRead(":leading.bin", "leading");
  // A protocol the libraries know stays theirs: "file:" names the file after it.
  AVIOContext* io = nullptr;
  // "file:" is a protocol of the library, so it opens known.bin in the working folder.
  ASSERT_EQ(OpenOutputIO(&io, WrapFileName("file:known.bin"), AVIO_FLAG_WRITE), 0);
  lib::avio_write(io, reinterpret_cast<const unsigned char*>("known"), 5);
  CloseOutputIO(&io);
  EXPECT_EQ(Contents("known.bin"), "known");
}

// A one-request HTTP server on the loopback interface: keeps the request, answers 404.
class TLoopbackHttpServer {
 public:
  // Binding to port 0 lets the system pick a free port, which getsockname reads back; the serving
  // thread starts at once.
  TLoopbackHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no loopback socket");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Joining waits for Serve, which gives up after 10 s without a connection.
  ~TLoopbackHttpServer() {
    if (thread_.joinable())
      thread_.join();
    close(listener_);
  }
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The first line of the request, once it has been served.
  std::string RequestLine() {
    thread_.join();
    return request_.substr(0, request_.find("\r\n"));
  }

 private:
  void Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 10000) != 1)
      return;  // nobody came: the test's expectations report it
    const int client = accept(listener_, nullptr, nullptr);
    char buffer[4096];
    ssize_t done;
    // Reads until the blank line that ends the headers, 10 s of silence, end of stream or an
    // error.
    while (request_.find("\r\n\r\n") == std::string::npos &&
           poll(&(waiting = {client, POLLIN, 0}), 1, 10000) == 1 &&
           (done = read(client, buffer, sizeof buffer)) > 0) {
      request_.append(buffer, std::size_t(done));
    }
    const std::string answer =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(write(client, answer.data(), answer.size()), ssize_t(answer.size()));
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

// é must travel as its UTF-8 bytes, percent-encoded C3 A9; a conversion to the 8-bit page would
// have sent %E9.
TEST_F(MediaIO, UrlsReachTheLibraryInUtf8) {
  TLoopbackHttpServer server;
  AVFormatContext* context = nullptr;
  // A name the 8-bit code page could hold, so nothing but the rule keeps it in UTF-8.
  const int result =
      OpenInputFile(&context, WrapFileName(server.Url("/caf\u00e9.mp4")), nullptr, nullptr);
  EXPECT_EQ(server.RequestLine(), "GET /caf%C3%A9.mp4 HTTP/1.1");
  // ErrorToText puts the given name before the library's message.
  EXPECT_EQ(ErrorToText("clip", result), "clip: Server returned 404 Not Found");
  EXPECT_EQ(context, nullptr);
}

TEST_F(MediaIO, MissingInputsReportNoSuchFile) {
  // The names cover the wrapped, the plain and the converted kinds; each gives the same message.
  for (const char* name : {"\u0432\u0438\u0434\u0435\u043e.avi", "plain.avi", "caf\u00e9.avi"}) {
    AVFormatContext* context = nullptr;
    const int result = OpenInputFile(&context, WrapFileName(folder_.File(name)), nullptr, nullptr);
    EXPECT_EQ(ErrorToText(name, result), std::string(name) + ": No such file or directory");
    EXPECT_EQ(context, nullptr);
  }
}

// A text file under a wrapped name fails with a negative result, and the context is released to
// null.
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
  // Loading the set again keeps a single registration, and lookups match only the exact scheme:
  // "unicodex:" is not it.
  ASSERT_TRUE(FFLoader().LoadSet(ConverterLibraries));
  EXPECT_EQ(RegisteredProtocolCount(), 1);
  EXPECT_NE(FindProtocol("unicode:utf8:/x"), nullptr);
  EXPECT_EQ(FindProtocol("unicodex:/x"), nullptr);
}

}  // namespace
}  // namespace qiro
