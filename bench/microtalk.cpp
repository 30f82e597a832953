// bench_microtalk [--reference PROGRAM] SOURCE...: the MicroTalk encoder on real speech, measured
// as a listener would judge it (tests/support/AudioMeasures.h) at 10:1 (half band, 32 kbit/s at
// 22050 Hz), 5:1 Revision 3 (full band, 64 kbit/s at 22050 Hz) and 10:1 Revision 3 at 16 kHz
// (25.6 kbit/s), five import -> export generations, and the encoding speed on one core. A SOURCE
// is a WAV file or "FILE.raw@RATE" (16-bit mono); ffmpeg converts it to each setting's rate. With
// --reference, a MicroTalk encoder program taking "[-F] [-b BITRATE] [-r RATE] in.raw out.bits"
// (16-bit mono in, the bare bitstream out) runs on the same input in the same run, and ours
// encodes to its byte size; without it, ours spends the nominal rate.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/MicroTalk.h"
#include "audio/MicroTalkEncoder.h"
#include "base/Files.h"
#include "support/AudioMeasures.h"
#include "support/TempFolder.h"

namespace {

using namespace tessaly;
using Samples = std::vector<int16_t>;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

Samples ReadRaw(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  Samples out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

void WriteRaw(const std::string& path, const Samples& s) {
  std::vector<uint8_t> bytes;
  for (int16_t v : s) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  WriteWholeFile(path, bytes.data(), bytes.size());
}

struct Setting {
  const char* name;
  bool halfBand;
  bool rev3;
  double bitsPerSecond;
  int rate;  // the source is converted to this rate
};

// Decodes a bare bitstream (codec header, then frames without alignment) into `count` samples.
Samples DecodeBare(const std::vector<uint8_t>& bytes, size_t count) {
  MtBitReader bits(bytes);
  bits.Fill();
  MtSynth synth;
  synth.SetHeader(ReadMtCodecHeader(bits));
  Samples out;
  MtFrame frame;
  while (out.size() < count) {
    if (!synth.Parse(bits, frame)) break;
    synth.Synthesize(frame);
    for (int i = 0; i < kMtFrameSamples && out.size() < count; ++i)
      out.push_back(MtSample(synth.Output()[i]));
  }
  out.resize(count);
  return out;
}

struct Ours {
  Samples decoded;
  size_t bytes = 0;
};

// Our encoder's frames, their size as a stream writes them (Revision 3: marker, whole bytes,
// patches) and what a decoder makes of them.
Ours EncodeOurs(const Samples& source, const Setting& s, double bitsPerFrame, double* seconds) {
  MtEncodeSettings settings;
  settings.header = MtEncoderHeader(s.halfBand);
  settings.rev3 = s.rev3;
  settings.bitsPerFrame = bitsPerFrame;
  // Timed: the fastest of three runs (the machine may be shared).
  std::vector<MtCodedFrame> frames;
  for (int run = 0; run < (seconds ? 3 : 1); ++run) {
    const double t0 = ThreadSeconds();
    frames = EncodeMicroTalk(source.data(), source.size(), 1, settings);
    if (seconds)
      *seconds = run == 0 ? ThreadSeconds() - t0 : std::min(*seconds, ThreadSeconds() - t0);
  }
  Ours out;
  size_t bits = 15;
  MtSynth synth;
  synth.SetHeader(settings.header);
  for (const MtCodedFrame& coded : frames) {
    if (s.rev3)
      bits = (bits + 7) / 8 * 8 + 8 + (coded.bits.Bits() + 7) / 8 * 8 +
             (coded.patch.empty() ? 0 : 32 + 16 * coded.patch.size());
    else
      bits += coded.bits.Bits();
    MtBitReader reader(coded.bits.Bytes());
    reader.Fill();
    MtFrame frame;
    synth.Parse(reader, frame);
    synth.Synthesize(frame);
    float* o = synth.MutableOutput();
    for (size_t i = 0; i < coded.patch.size(); ++i)
      o[static_cast<size_t>(coded.patchOffset) + i] = coded.patch[i];
    for (int i = 0; i < kMtFrameSamples && out.decoded.size() < source.size(); ++i)
      out.decoded.push_back(MtSample(o[i]));
  }
  out.bytes = (bits + 7) / 8;
  return out;
}

struct Reference {
  std::string program;
  testing::TempFolder folder;

  // Encodes and decodes `source`; the bytes of its bitstream and the CPU seconds it took.
  Samples Run(const Samples& source, const Setting& s, size_t* bytes, double* seconds) {
    const std::string in = folder / "in.raw", out = folder / "out.bits";
    WriteRaw(in, source);
    const std::string command = "'" + program + "' " + (s.halfBand ? "" : "-F ") + "-b " +
                                std::to_string(static_cast<int>(s.bitsPerSecond)) + " -r " +
                                std::to_string(s.rate) + " '" + in + "' '" + out + "'";
    for (int run = 0; run < (seconds ? 3 : 1); ++run) {
      const double t0 = ChildSeconds();
      if (std::system(command.c_str()) != 0) return {};
      if (seconds)
        *seconds = run == 0 ? ChildSeconds() - t0 : std::min(*seconds, ChildSeconds() - t0);
    }
    std::vector<uint8_t> bits = ReadWholeFile(out);
    if (bytes) *bytes = bits.size();
    return DecodeBare(bits, source.size());
  }
};

void Row(const char* source, const Setting& setting, const char* who, size_t bytes,
         const Samples& original, const Samples& decoded) {
  testing::SpectralMeasures m = testing::MeasureSpectra(original, decoded, setting.rate);
  std::printf("| %s | %s | %s | %zu | %.2f | %.2f | %.2f | %.2f | %.1f %% |", source, setting.name,
              who, bytes, testing::SnrDb(original, decoded),
              testing::SegmentalSnrDb(original, decoded), m.lsd, m.mcd, 100 * m.loudHighShare);
  for (double b : m.bandLsd) std::printf(" %.1f", b);
  std::printf(" | %d |\n", testing::OvershootFrames(original, decoded));
}

}  // namespace

int main(int argc, char** argv) {
  Reference reference;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--reference" && i + 1 < argc)
      reference.program = argv[++i];
    else
      sources.push_back(a);
  }
  // 10:1 Revision 3 at 16 kHz: 25.6 kbit/s, the frames' markers and byte padding counted in ours
  // (a clip laid out one frame per block leaves the encoder no more than that).
  constexpr int kSettings = 3;
  const Setting settings[kSettings] = {{"10:1", true, false, 32000, 22050},
                                       {"5:1 Rev.3", false, true, 64000, 22050},
                                       {"10:1 Rev.3 16 kHz", true, true, 25600, 16000}};
  testing::TempFolder folder;
  std::printf(
      "| source | setting | encoder | bytes | SNR dB | seg. SNR dB | LSD dB | MCD dB | loud high "
      "bins | band LSD 0-1/1-2/2-3/3-4/4-5.5/5.5+ kHz | overshoot frames |\n|---|---|---|---|---|"
      "---|---|---|---|---|---|\n");
  double ourSeconds = 0, theirSeconds = 0, audioSeconds[kSettings] = {};
  double ours1Seconds[kSettings] = {}, theirs1Seconds[kSettings] = {};
  std::vector<std::string> generations;
  for (const std::string& spec : sources) {
    const std::string raw = folder / "source.raw";
    std::string input, name = spec.substr(spec.find_last_of('/') + 1);
    const size_t at = spec.find('@');
    if (at != std::string::npos) {
      input = "-f s16le -ar " + spec.substr(at + 1) + " -ac 1 -i '" + spec.substr(0, at) + "'";
      name = name.substr(0, name.find('@'));
    } else {
      input = "-i '" + spec + "'";
    }
    for (int k = 0; k < kSettings; ++k) {
      const Setting& s = settings[k];
      if (std::system(("ffmpeg -v error -y " + input + " -ar " + std::to_string(s.rate) +
                       " -ac 1 -f s16le '" + raw + "'")
                          .c_str()) != 0) {
        std::fprintf(stderr, "can't read %s\n", spec.c_str());
        break;
      }
      const Samples source = ReadRaw(raw);
      const double seconds = static_cast<double>(source.size()) / s.rate;
      const double frames = std::ceil(static_cast<double>(source.size()) / kMtFrameSamples);
      size_t theirBytes = 0;
      double t = 0;
      Samples theirs;
      if (!reference.program.empty()) {
        theirs = reference.Run(source, s, &theirBytes, &t);
        theirSeconds += t;
        theirs1Seconds[k] += t;
      }
      const double bitsPerFrame = theirBytes ? static_cast<double>(theirBytes) * 8 / frames
                                             : s.bitsPerSecond * kMtFrameSamples / s.rate;
      Ours ours = EncodeOurs(source, s, bitsPerFrame, &t);
      ourSeconds += t;
      ours1Seconds[k] += t;
      audioSeconds[k] += seconds;
      Row(name.c_str(), s, "ours", ours.bytes, source, ours.decoded);
      if (!theirs.empty()) Row(name.c_str(), s, "reference", theirBytes, source, theirs);

      // Five generations: decode, encode again at the same size.
      char line[400];
      Samples ourGen = ours.decoded, theirGen = theirs;
      int ourClips = testing::ClippedSamples(ourGen), theirClips = 0;
      if (!theirs.empty()) theirClips = testing::ClippedSamples(theirGen);
      for (int g = 2; g <= 5; ++g) {
        ourGen = EncodeOurs(ourGen, s, bitsPerFrame, nullptr).decoded;
        ourClips += testing::ClippedSamples(ourGen);
        if (!theirs.empty()) {
          theirGen = reference.Run(theirGen, s, nullptr, nullptr);
          theirClips += testing::ClippedSamples(theirGen);
        }
      }
      std::snprintf(line, sizeof line, "| %s | %s | ours | %.2f | %.2f | %.2f | %d |", name.c_str(),
                    s.name, testing::SnrDb(source, ourGen), testing::SegmentalSnrDb(source, ourGen),
                    testing::MeasureSpectra(source, ourGen, s.rate).lsd, ourClips);
      generations.push_back(line);
      if (!theirs.empty()) {
        std::snprintf(line, sizeof line, "| %s | %s | reference | %.2f | %.2f | %.2f | %d |",
                      name.c_str(), s.name, testing::SnrDb(source, theirGen),
                      testing::SegmentalSnrDb(source, theirGen),
                      testing::MeasureSpectra(source, theirGen, s.rate).lsd, theirClips);
        generations.push_back(line);
      }
    }
  }
  std::printf(
      "\nGeneration 5 against the source (clipped samples summed over generations 1-5):\n\n| "
      "source | setting | encoder | SNR dB | seg. SNR dB | LSD dB | clipped |\n|---|---|---|---|---"
      "|---|---|\n");
  for (const std::string& line : generations) std::printf("%s\n", line.c_str());
  std::printf("\nEncode speed, x real time on one core (generation 1, fastest of 3 runs):\n\n");
  double allAudio = 0;
  for (int k = 0; k < kSettings; ++k) {
    allAudio += audioSeconds[k];
    std::printf("- %s: ours %.1fx", settings[k].name, audioSeconds[k] / ours1Seconds[k]);
    if (theirs1Seconds[k] > 0)
      std::printf(", reference %.1fx", audioSeconds[k] / theirs1Seconds[k]);
    std::printf("\n");
  }
  std::printf("- all: ours %.1fx", allAudio / ourSeconds);
  if (theirSeconds > 0) std::printf(", reference %.1fx", allAudio / theirSeconds);
  std::printf("\n");
  return 0;
}
