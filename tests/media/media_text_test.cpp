/*
 * Unit tests for the text helpers that format durations, seconds, byte sizes, error codes, media
 * types, codec names, metadata values, local times and integers, plus the file-size and
 * whole-file-read helpers. Each table-driven test walks an array of input and expected-output
 * pairs and streams the input into the failure message, so a failing row names itself. The codec,
 * metadata and file tests call fixture::EnsureLibrariesLoaded first because those helpers go
 * through the loaded libraries.
 */
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/file_util.h"
#include "media/media_text.h"
#include "scoped_environment.h"
#include "temp_dir.h"

namespace qiro {
namespace {

TEST(MediaText, DurationToText) {
  // 3723004000 us is 3600e6 + 120e6 + 3e6 + 4000, that is 1 h 2 min 3 s 4 ms; 999 us is under a
  // millisecond and is cut off rather than rounded; INT64_MAX us is 9223372036854 s, or 2562047788
  // h with 54 s left over, so hours must not be held in 32 bits.
  const std::pair<std::int64_t, const char*> cases[] = {
      {3723004000LL, "01:02:03.004"},
      {100LL * 3600 * 1000000, "100:00:00.000"},
      {0, "00:00:00.000"},
      {999, "00:00:00.000"},
      {AV_NOPTS_VALUE, "N/A"},
      // One sign in front of the magnitude.
      {-1500000, "-00:00:01.500"},
      {-3723004000LL, "-01:02:03.004"},
      // Hours beyond 32 bits.
      {INT64_MAX, "2562047788:00:54.775"},
      {-INT64_MAX, "-2562047788:00:54.775"},
  };
  for (auto [us, text] : cases)
    EXPECT_EQ(DurationToText(us), text) << us;
}

TEST(MediaText, SecondsToText) {
  // Seconds always show six decimals, and a negative value below one second keeps its sign before
  // the leading zero, as in -0.007000.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.000000"},         {1500000, "1.500000"},
      {-7000, "-0.007000"},  // an Opus stream's start
      {-2500000, "-2.500000"}, {3000000000LL * 1000000, "3000000000.000000"},
  };
  for (auto [us, text] : cases)
    EXPECT_EQ(SecondsToText(us), text) << us;
}

TEST(MediaText, SizeToText) {
  // 1024 stays in bytes and 1025 moves to KB, so a unit is chosen only when the size is strictly
  // above its threshold; 1073741824 is exactly 1024 MB and so prints as MB, while 1536 MiB is
  // above it and prints as 1.50 GB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {1024, "1024 Byte"},
      {1025, "1.00 KB"},
      {-1, "-1 Byte"},
      {1048577, "1.00 MB"},
      {1536LL * 1048576, "1.50 GB"},
      {1073741824LL, "1024.00 MB"},
  };
  for (auto [bytes, text] : cases)
    EXPECT_EQ(SizeToText(bytes), text) << bytes;
}

TEST(MediaText, ErrorToTextKeysTodaysCodesByMeaning) {
  // Each message is the file name, a colon and the code's meaning; E2BIG has no text of its own,
  // so it falls back to a generic sentence carrying the negated error number.
  const std::pair<int, const char*> cases[] = {
      {AVERROR(ENOENT), "a.avi: No such file or directory"},
      {AVERROR(E2BIG), "a.avi: Error number -7 occurred"},
      {AVERROR_EOF, "a.avi: End of file"},
      {AVERROR_INVALIDDATA, "a.avi: Invalid data found when processing input"},
      {AVERROR(ENOMEM), "a.avi: Not enough memory"},
      {AVERROR(EIO), "a.avi: I/O error"},
      {AVERROR_PATCHWELCOME, "a.avi: Not yet implemented in FFmpeg"},
      {AVERROR_PROTOCOL_NOT_FOUND, "a.avi: Unsupported network protocol"},
      {AVERROR_DEMUXER_NOT_FOUND, "a.avi: Unknown format"},
      {AVERROR_HTTP_BAD_REQUEST, "a.avi: Server returned 400 Bad Request"},
      {AVERROR_HTTP_UNAUTHORIZED, "a.avi: Server returned 401 Unauthorized"},
      {AVERROR_HTTP_FORBIDDEN, "a.avi: Server returned 403 Forbidden"},
      {AVERROR_HTTP_NOT_FOUND, "a.avi: Server returned 404 Not Found"},
      {AVERROR_HTTP_OTHER_4XX, "a.avi: Server returned 4XX Client Error"},
      {AVERROR_HTTP_SERVER_ERROR, "a.avi: Server returned 5XX Server Error"},
  };
  for (auto [code, text] : cases)
    EXPECT_EQ(ErrorToText("a.avi", code), text) << code;
}

TEST(MediaText, MediaTypeToText) {
  // Index type + 1 maps -1 to the first entry, and both -1 and the out-of-range 5 expect
  // "Unknown".
  const char* expected[] = {"Unknown",  "Video",      "Audio",  "Data",
                            "Subtitle", "Attachment", "Unknown"};
  for (int type = -1; type <= 5; ++type)
    EXPECT_EQ(MediaTypeToText(type), expected[type + 1]);
}

TEST(MediaText, CodecToText) {
  fixture::EnsureLibrariesLoaded();
  // A known codec id prints its short name with the long name in parentheses when there is one, as
  // for mpeg4 but not mpeg2ts.
  EXPECT_EQ(CodecToText(AV_CODEC_ID_MPEG4, 0, false), "mpeg4(MPEG-4 part 2)");
  EXPECT_EQ(CodecToText(AV_CODEC_ID_MPEG2TS, 0, false), "mpeg2ts");
  // With no codec id the tag is printed instead; with the last argument true, only the four-digit
  // hex form is expected.
  EXPECT_EQ(CodecToText(AV_CODEC_ID_NONE, 0x44495658, false), "XVID / 0x44495658");
  EXPECT_EQ(CodecToText(AV_CODEC_ID_NONE, 0x01, true), "0x0001");
}

TEST(MediaText, MetadataValue) {
  fixture::EnsureLibrariesLoaded();
  AVDictionary* tags = nullptr;
  lib::av_dict_set(&tags, "title", "Clip", 0);
  EXPECT_EQ(MetadataValue(tags, "title", "-"), "Clip");
  EXPECT_EQ(MetadataValue(tags, "artist", "-"), "-");
  // A null dictionary yields the fallback just as a missing key does.
  EXPECT_EQ(MetadataValue(nullptr, "title", "none"), "none");
  lib::av_dict_free(&tags);
}

TEST(MediaText, SplitFirst) {
  struct TCase {
    const char* text;
    bool remove;
    const char* head;
    const char* rest;
  };
  // With remove set, the text is left holding what follows the first delimiter, or nothing if
  // there is none; without it, the text is untouched. A leading delimiter gives an empty head.
  const TCase cases[] = {
      {"a=b=c", true, "a", "b=c"},
      {"a=b", false, "a", "a=b"},
      {"abc", true, "abc", ""},
      {"=x", true, "", "x"},
  };
  for (const TCase& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(SplitFirst(text, "=", c.remove), c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(MediaText, LocalTimesUseTheOffsetInForceAndWholeSeconds) {
  struct TCase {
    const char* zone;
    std::int64_t seconds;
    const char* text;
  };
  // EST5EDT is UTC-4 in July, so 09:46:40 UTC becomes 05:46:40, and UTC-5 in January, so New
  // Year's midnight UTC becomes 19:00 the day before; CEST is UTC+2.
  const TCase cases[] = {
      {"UTC0", 0, "1970-01-01 00:00:00"},
      // A day fraction that comes back just below the whole second.
      {"UTC0", 1720036214, "2024-07-03 19:50:14"},
      {"UTC0", 1700000001, "2023-11-14 22:13:21"},
      // Daylight-saving time in July, standard time in January.
      {"EST5EDT,M3.2.0,M11.1.0", 1720000000, "2024-07-03 05:46:40"},
      {"EST5EDT,M3.2.0,M11.1.0", 1704067200, "2023-12-31 19:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1720036214, "2024-07-03 21:50:14"},
  };
  for (const TCase& c : cases) {
    // Each case installs its own zone, and the scope restores the previous TZ when the iteration
    // ends.
    const testing_env::TScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatLocalTime("yyyy-mm-dd hh:nn:ss", c.seconds), c.text) << c.zone << c.seconds;
    // Both the direct formatter and the route through a day count must agree, including the second
    // that a floating-point day fraction could round down.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", UnixTimeToLocal(c.seconds)), c.text)
        << c.zone << c.seconds;
  }
  const testing_env::TScopedTimeZone utc("UTC0");
  // The day count puts the Unix epoch at 25569, so one day later is 25570.0; in the format string,
  // nn is minutes and zzz is milliseconds, and 0.25 s past noon prints .250.
  EXPECT_DOUBLE_EQ(UnixTimeToLocal(86400), 25570.0);
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", 25569.5 + 0.25 / 86400), "12:00:00.250");
}

TEST(MediaText, StrToIntRejectsWhatIsNotAnInteger) {
  EXPECT_EQ(StrToInt("-42"), -42);
  // An empty string, trailing junk, letters and a value beyond 32 bits all throw, each with the
  // text quoted in the message.
  for (const char* text : {"", "4x", "abc", "99999999999"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(FileUtil, FileSizeOfAndReadWholeFile) {
  fixture::EnsureLibrariesLoaded();
  fixture::TTempDir folder;
  // The content is eight bytes, counting the 0x01 byte and the newline.
  std::ofstream(folder.File("stats.log"), std::ios::binary) << "pass-1\x01\n";
  EXPECT_EQ(FileSizeOf(folder.File("stats.log")), 8);
  // A folder and a missing file both report -1 rather than a size.
  EXPECT_EQ(FileSizeOf(folder.Path()), -1);
  EXPECT_EQ(FileSizeOf(folder.File("missing")), -1);

  const TFileContents contents = ReadWholeFile(folder.File("stats.log"));
  EXPECT_EQ(contents.result, 0);
  // The buffer holds one byte more than the file, a terminating NUL after the data.
  ASSERT_EQ(contents.size, 9);
  EXPECT_EQ(std::string(contents.data.get(), 8), "pass-1\x01\n");
  EXPECT_EQ(contents.data.get()[8], '\0');
  EXPECT_EQ(ReadWholeFile(folder.File("missing")).result, -1);
}

}  // namespace
}  // namespace qiro
