// A small fuzz driver of our own (the compiler has no libFuzzer): deterministic mutations of a
// seed corpus, bounded by a number of runs and a time.
//   engine_fuzz [--seconds S] [--runs N] [--seed X]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/presets.h"
#include "media/loader.h"

// Defined by the option fuzz target linked with this driver, which is called once per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Cap on the length of every mutant, applied at the end of Mutate.
constexpr std::size_t kMaxInput = 4096;

// Xorshift64 generator with shifts 13, 7 and 17. The same seed replays the same sequence, so any
// run can be reproduced with --seed.
class TRandom {
 public:
  // A zero state would stay zero forever under xorshift, so seed 0 is replaced by a fixed nonzero
  // constant.
  explicit TRandom(std::uint64_t seed) : state_(seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Reduces Next() modulo the limit. A limit of 0 returns 0 rather than dividing by zero.
  std::size_t Below(std::size_t limit) { return limit == 0 ? 0 : std::size_t(Next() % limit); }

 private:
  std::uint64_t state_;
};

// Parser selector byte followed by the text.
std::string Input(char parser, const std::string& text) {
  // The target chooses its parser by data[0] % 3: 0 is input option lines, 1 is output option
  // lines, and 2 is preset text.
  return std::string(1, parser) + text;
}

std::vector<std::string> SeedCorpus() {
  std::vector<std::string> corpus;
  // Built-in presets go only to the preset parser.
  for (const qiro::TOptionsPreset& preset : qiro::BuiltInPresets())
    corpus.push_back(Input(2, preset.text));
  const char* lines[] = {
      "ar=48000<CRLF>ac=1",
      "vcodec=libx264\nvpre=fast\nacodec=copy",
      "target=pal-dvd\nr=25",
      "r=30000/1001\ntarget=vcd\naspect=16:9",
      "flags2=+wpred-dct8x8\npartitions=+parti4x4-partb8x8\nflags=+loop+scan_offset",
      "map=0.1:0.0\nmap_meta_data=0:0\nstreamid=1:2\nitsscale=1:0.5",
      "intra_matrix=8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,"
      "22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,"
      "56,69,27,29,35,38,46,56,69,83",
      "metadata=title=a=b\nmetadata=x\ntimestamp=2010-01-01 10:00:00",
      "s=320x240\ncroptop=8\ncropleft=400\npadtop=2",
      "b=128\nab=64k\nvb=1M\nqscale=3\npass=2",
      "vtag=XVID\natag=mp4a\nstag=x\nvbsf=h264_mp4toannexb\nabsf=noise=1",
      "t=00:01:30.5\nss=12\nitsoffset=-1\nfs=1000000",
      "pix_fmt=yuv420p\nsample_fmt=s16\nvhook=a.so|b",
      "me_method=umh\ncoder=ac\ncqp=0\nwpredp=2\ndirectpred=3\nmuxrate=1411200",
  };
  // Every option line seed is tried under both the input and the output skip rules.
  for (const char* text : lines) {
    corpus.push_back(Input(0, text));
    corpus.push_back(Input(1, text));
  }
  // A preset seed with a blank line, leading spaces, mixed line endings, a name split from its '='
  // by a newline, and an upper-case name.
  corpus.push_back(Input(2, "qmin=10\n\n  bf=2\r\nqmax\n=1\nVCODEC=copy"));
  return corpus;
}

// Fragments that mutation 3 inserts: separators, signs, a value just past the 32-bit signed range,
// option names with '=', format specifiers and a non-ASCII byte.
const char* const kTokens[] = {
    "=",           "\n",        "\r\n",       "<CRLF>",   "+",
    "-",           ":",         ",",          ".",        "x",
    "0",           "-1",        "2147483648", "copy",     "pal-",
    "vcd",         "f=",        "s=",         "vpre=",    "flags2=",
    "partitions=", "map=",      "aspect=",    "croptop=", "intra_matrix=",
    "target=",     "metadata=", "streamid=",  "libx264-", "%s%n",
    "\xff"};

std::string Mutate(std::string input, const std::vector<std::string>& corpus, TRandom& random) {
  // Between one and four edits per mutant. Each edit picks a position in [0, size], so inserting
  // at the end is possible.
  const int steps = 1 + int(random.Below(4));
  for (int step = 0; step < steps; ++step) {
    const std::size_t at = random.Below(input.size() + 1);
    switch (random.Below(6)) {
      case 0:
        if (at < input.size())
          input[at] = char(input[at] ^ (1 << random.Below(8)));
        break;
      case 1:
        input.insert(at, 1, char(random.Next()));
        break;
      case 2:
        // Erases between 1 and 8 characters; erase clamps at the end of the string.
        if (at < input.size())
          input.erase(at, 1 + random.Below(8));
        break;
      case 3:
        input.insert(at, kTokens[random.Below(std::size(kTokens))]);
        break;
      case 4: {
        // Splices up to 63 characters from any corpus entry; Below(0) makes an empty entry start
        // at 0.
        const std::string& other = corpus[random.Below(corpus.size())];
        const std::size_t from = random.Below(other.size());
        input.insert(at, other.substr(from, random.Below(64)));
        break;
      }
      default:
        if (at < input.size())
          input.insert(at, input.substr(at, random.Below(32)));
        break;
    }
  }
  // The target returns at once on size 0. A single NUL instead selects parser 0 with empty text.
  if (input.empty())
    input.push_back('\0');
  input.resize(std::min(input.size(), kMaxInput));
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  long runs = 1000000;
  std::uint64_t seed = 1;
  // Arguments are read in pairs; unknown flags and a trailing flag without a value are ignored.
  // atof and atol give 0 on non-numbers, so "--runs x" runs only the seed corpus.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
  }
  qiro::TFFmpegLoader& loader = qiro::FFLoader();
  // The media libraries must be loaded before the first input reaches the engine.
  if (!loader.LoadSet(qiro::ConverterLibraries)) {
    std::fprintf(stderr, "cannot load the media libraries: %s\n", loader.LastError().c_str());
    return 1;
  }
  std::vector<std::string> corpus = SeedCorpus();
  TRandom random(seed);
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(seconds);
  long done = 0;
  // Every seed runs once, counting toward --runs but ignoring the time limit.
  for (const std::string& input : corpus) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    ++done;
  }
  // Stops at whichever comes first, the run count or the time limit.
  while (done < runs && std::chrono::steady_clock::now() - start < limit) {
    const std::string input = Mutate(corpus[random.Below(corpus.size())], corpus, random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    // Some mutants join the corpus, so mutations build on each other.
    if (random.Below(16) == 0 && corpus.size() < 4096)
      corpus.push_back(input);
    ++done;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The process only gets here if every input returned; a crash or abort in the target ends it
  // before this line.
  std::printf("%ld runs in %.1f s, seed %llu, corpus %zu inputs: no findings\n", done, elapsed,
              static_cast<unsigned long long>(seed), corpus.size());
  return 0;
}
