// General, file and timing options.
#include <cmath>

#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "media/logger.h"

namespace qiro {
namespace {

using namespace handlers;
using S = TOptionState;

// Options that are accepted but have no effect in the engine land here. Only the option name is
// logged at info level, and the value is never read.
void DoNothing(TCustomFFmpeg& engine, const std::string& name, const std::string&) {
  TFFLogger::Instance().Log(&engine, llInfo, "Do nothing: option - " + name);
}

void TimeLimit(TCustomFFmpeg& engine, const std::string&, const std::string&) {
  TFFLogger::Instance().Log(&engine, llWarning, "Warning: -timelimit not implemented on Windows");
}

void Threads(TCustomFFmpeg&, const std::string& name, const std::string&) {
  throw FFmpegException("TODO: option - " + name);
}

void LogLevel(TCustomFFmpeg&, const std::string&, const std::string& value) {
  TFFLogger::Instance().SetLogLevelByName(value);
}

void FormatName(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // An empty value leaves any earlier -f choice in place.
  if (value.empty())
    return;
  // "pgmyuv" is stored as "image2" with the pgmyuv flag set. Any other name is stored exactly as
  // given and is not checked here.
  if (value == "pgmyuv") {
    engine.State().formatName = "image2";
    engine.State().pgmyuv = true;
    TFFLogger::Instance().Log(&engine, llInfo, "pgmyuv format is deprecated, use image2");
  } else {
    engine.State().formatName = value;
  }
}

// Reads "a<any>b" where <any> is one character whatever it is; a missing part reads as 0.
int ReadNumberAndSkip(const char*& at) {
  // Example: "1:2" returns 1 and leaves `at` on "2". "3" returns 3 and leaves `at` on the
  // terminator, so a following ReadInt reads 0.
  const int number = ReadInt(at);
  // The pointer never steps past the terminator, so further reads on a short value stay inside the
  // string.
  if (*at != '\0')
    ++at;
  return number;
}

void StreamMap(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  std::vector<TStreamMap>& maps = engine.State().streamMaps;
  // The limit is checked before parsing, so once the table is full every further -map is rejected,
  // however it is written.
  if (int(maps.size()) >= kMaxStreamMaps)
    throw FFmpegException(Format("Too many stream maps (at most %d)", kMaxStreamMaps));
  const char* at = value.c_str();
  TStreamMap map;
  // Trace for "0:1,2:3": file 0 is read and ':' skipped, stream 1 is read, ',' is skipped below,
  // then sync file 2 and sync stream 3 are read. "0:1" alone maps file 0, stream 1, which syncs to
  // itself.
  map.file = ReadNumberAndSkip(at);
  map.stream = ReadInt(at);
  // Anything left after the stream index starts the sync part. Its first character is skipped
  // whatever it is.
  if (*at != '\0') {
    ++at;
    map.syncFile = ReadNumberAndSkip(at);
    map.syncStream = ReadInt(at);
  } else {
    map.syncFile = map.file;
    map.syncStream = map.stream;
  }
  maps.push_back(map);
}

void MetaDataMap(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  std::vector<TMetaDataMap>& maps = engine.State().metaDataMaps;
  if (int(maps.size()) >= kMaxMetaDataMaps)
    throw FFmpegException(Format("Too many metadata maps (at most %d)", kMaxMetaDataMaps));
  const char* at = value.c_str();
  TMetaDataMap map;
  // The output file comes first: "1:0" maps the metadata of input file 0 to output file 1.
  map.outFile = ReadNumberAndSkip(at);
  map.inFile = ReadInt(at);
  maps.push_back(map);
}

void RecordingTime(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  // One parse feeds both fields, so -t sets the recording limit and the total duration together.
  // If ParseDuration raises, both keep their earlier values.
  const std::int64_t time = ParseDuration(name, value);
  engine.State().recordingTime = time;
  engine.State().totalDuration = time;
}

void FileSizeLimit(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // StrToInt64 is strict, so a value that is not a number raises invalid_argument and the limit
  // stays as it was.
  engine.State().limitFileSize = StrToInt64(value);
}

void TimestampScale(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const char* at = value.c_str();
  // Example: "1:0.5" gives stream 1 and scale 0.5. The stream index is checked only after both
  // numbers are read.
  const int stream = ReadNumberAndSkip(at);
  const double scale = ReadDouble(at);
  if (stream < 0 || stream >= kMaxStreams)
    throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  // Kept for the input opened next; no further input can be opened once the table is full.
  const int input = engine.InputCount();
  if (input >= kMaxFiles)
    throw FFmpegException(Format("Too many input files (at most %d)", kMaxFiles));
  engine.State().tsScale[input][stream] = scale;
}

void RecordingTimestamp(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  const std::int64_t microseconds = ParseDate(name, value);
  // ParseDate yields microseconds; whole seconds are stored here. nearbyint rounds under the
  // current rounding mode, which by default sends ties to even: 1500000 gives 2, and 2500000 also
  // gives 2.
  engine.State().recordingTimestamp = std::int64_t(std::nearbyint(double(microseconds) / 1e6));
}

void MetaData(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // The split is at the first "=", so "title=a=b" stores key "title" with value "a=b". An empty
  // key or value is accepted.
  const std::size_t equals = value.find('=');
  if (equals == std::string::npos)
    throw FFmpegException("Missing =");
  // Pairs pile up in order. OpenOutput applies them to the next output and then clears the list.
  engine.State().metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));
}

void Target(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  std::string type = Trim(value);
  // "auto" stays when no norm prefix is present. "pal-dvd" gives norm "pal" and type "dvd", while
  // "dvd" keeps norm "auto".
  std::string norm = "auto";
  // Only the first matching prefix is taken, matched case-sensitively on the trimmed value.
  for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
    const std::string_view start(prefix);
    if (type.starts_with(start)) {
      norm = std::string(start.substr(0, start.size() - 1));
      type.erase(0, start.size());
      break;
    }
  }
  engine.ApplyTarget(type, norm, "ntsc");
}

void StreamId(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  std::string rest = value;
  const std::string index = SplitFirst(rest, ":", true);
  // After the split, `index` holds the text before the first ":" and `rest` the text after it.
  // "2:301" gives stream 2 and id 301, while "2" or ":301" fails this check.
  if (index.empty() || rest.empty()) {
    throw FFmpegException(
        Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
               value.c_str(), name.c_str()));
  }
  const int stream = StrToInt(index);
  const int id = StrToInt(rest);
  if (stream < 0 || stream >= kMaxStreams)
    throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  // The id is kept per output stream index. NewStream copies a non-zero entry onto the stream, and
  // OpenOutput zeroes the whole table after each output.
  engine.State().streamIds[stream] = id;
}

// Maps each option name to its handler. Several names share one handler, which may then branch on
// the name. The templated handlers receive their target field of TOptionState as a member pointer.
constexpr TOptionEntry kGeneralOptions[] = {
    {"L", DoNothing},
    {"h", DoNothing},
    {"version", DoNothing},
    {"formats", DoNothing},
    {"codecs", DoNothing},
    {"bsfs", DoNothing},
    {"protocols", DoNothing},
    {"filters", DoNothing},
    {"i", DoNothing},
    {"y", DoNothing},
    {"benchmark", DoNothing},
    {"timelimit", TimeLimit},
    {"threads", Threads},
    {"loglevel", LogLevel},
    {"f", FormatName},
    {"map", StreamMap},
    {"map_meta_data", MetaDataMap},
    {"t", RecordingTime},
    {"fs", FileSizeLimit},
    {"ss", Duration<&S::startTime>},
    {"itsoffset", Duration<&S::inputTsOffset>},
    {"itsscale", TimestampScale},
    {"timestamp", RecordingTimestamp},
    {"metadata", MetaData},
    {"dframes", MaxFrames<AVMEDIA_TYPE_DATA>},
    {"dump", Flag<&S::packetDump>},
    {"hex", Flag<&S::hexDump>},
    {"re", Flag<&S::rateEmulation>},
    {"loop_input", Flag<&S::loopInput>},
    {"loop_output", Int<&S::loopOutput>},
    {"v", Int<&S::verbose>},
    {"target", Target},
    {"vsync", Int<&S::videoSyncMethod>},
    {"async", Int<&S::audioSyncMethod>},
    {"adrift_threshold", Float<&S::audioDriftThreshold>},
    {"vglobal", Int<&S::videoGlobalHeader>},
    {"copyts", SetTrue<&S::copyTimestamps>},
    {"shortest", Flag<&S::shortest>},
    {"dts_delta_threshold", Float<&S::dtsDeltaThreshold>},
    {"programid", Int<&S::programId>},
    {"xerror", SetTrue<&S::exitOnError>},
    {"copyinkf", Int<&S::copyInitialNonKeyFrames>},
    {"isync", Flag<&S::inputSync>},
    {"muxdelay", Float<&S::muxMaxDelay>},
    {"muxpreload", Float<&S::muxPreload>},
    {"streamid", StreamId},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const TOptionEntry> GeneralOptions() {
  return kGeneralOptions;
}

}  // namespace qiro
