// Integrated loudness of decoded audio, the true-peak limiter, and matching a clip to another's
// loudness, down to imports of recorded speech into the game's codecs.
#include "media/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "audio/StreamDecoder.h"
#include "audio/StreamEncoder.h"
#include "audio/Wav.h"
#include "base/Files.h"
#include "clips/ClipImport.h"
#include "media/AudioFileReader.h"
#include "media/MediaAudioSource.h"
#include "media/PeakLimiter.h"
#include "media/SignalChecks.h"
#include "support/Speech.h"
#include "support/StreamBytes.h"
#include "support/TempFolder.h"

namespace tessaly::testing {
namespace {

constexpr double kSilence = -std::numeric_limits<double>::infinity();

// A 1 kHz sine at `dbfs` peak in every channel.
PcmAudio Sine(double dbfs, int channels, double seconds, int sampleRate = 48000) {
  PcmAudio audio{sampleRate, channels, {}};
  const double amplitude = 32768 * std::pow(10, dbfs / 20);
  const size_t frames = static_cast<size_t>(seconds * sampleRate);
  for (size_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * 1000 * i / sampleRate);
    audio.samples.insert(audio.samples.end(), channels,
                         static_cast<int16_t>(std::lrint(std::clamp(value, -32768.0, 32767.0))));
  }
  return audio;
}

int16_t Peak(const PcmAudio& audio) {
  int peak = 0;
  for (int16_t sample : audio.samples) peak = std::max(peak, std::abs(int{sample}));
  return static_cast<int16_t>(std::min(peak, 32767));
}

// A 1 kHz sine in one channel reads 3.01 dB below its peak level; in two, at its peak level.
TEST(IntegratedLoudness, MeasuresReferenceSines) {
  EXPECT_NEAR(IntegratedLoudness(Sine(-20, 1, 2)), -23.01, 0.05);
  EXPECT_NEAR(IntegratedLoudness(Sine(-20, 2, 2)), -20.0, 0.05);
  EXPECT_NEAR(IntegratedLoudness(Sine(-12, 1, 1, 22050)), -15.01, 0.05);
  // Shorter than a gating block: measured over the whole clip.
  EXPECT_NEAR(IntegratedLoudness(Sine(-20, 1, 0.2)), -23.01, 0.2);
}

TEST(IntegratedLoudness, CallsSilenceMinusInfinity) {
  EXPECT_EQ(IntegratedLoudness(PcmAudio{22050, 1, {}}), kSilence);
  EXPECT_EQ(IntegratedLoudness(PcmAudio{22050, 1, std::vector<int16_t>(22050, 0)}), kSilence);
  EXPECT_EQ(IntegratedLoudness(Sine(-85, 1, 1)), kSilence);
  EXPECT_EQ(IntegratedLoudness(Sine(-85, 1, 0.1)), kSilence);
}

double Dbtp(const PcmAudio& audio) {
  return Db(TruePeak(audio));
}

// The rule on 16-bit audio: a cut or a boost with room lands on the target without the limiter;
// a boost past the ceiling is limited and corrected; what the limiter can't give is reported.
TEST(MatchLoudness, ReachesTheTargetUnderTheCeiling) {
  using Outcome = LoudnessMatch::Outcome;
  const struct {
    double sineDbfs, target;
    Outcome outcome;
    bool limited;
  } cases[] = {
      {-35, -23, Outcome::matched, false},  // a boost with room
      {-6, -20, Outcome::matched, false},   // a cut
      // A steady sine can't get louder than its peak allows: the extra gain is all limited.
      {-6, -3, Outcome::fellShort, true},
  };
  for (const auto& c : cases) {
    PcmAudio audio = Sine(c.sineDbfs, 1, 1, 22050);
    const LoudnessMatch match = MatchLoudness(audio, c.target);
    EXPECT_EQ(match.outcome, c.outcome) << c.sineDbfs << " to " << c.target;
    EXPECT_EQ(match.limiterDb > 0.2, c.limited) << c.sineDbfs << " to " << c.target;
    EXPECT_EQ(audio.Frames(), 22050u);
    EXPECT_LE(Dbtp(audio), kTruePeakCeilingDbtp + 0.05) << c.sineDbfs << " to " << c.target;
    EXPECT_NEAR(IntegratedLoudness(audio), match.resultLufs, 0.05);
    if (c.outcome == Outcome::matched) {
      EXPECT_NEAR(match.resultLufs, c.target, 0.15);
    }
  }
  PcmAudio fellShort = Sine(-6, 1, 1, 22050);
  const LoudnessMatch match = MatchLoudness(fellShort, -3);
  EXPECT_NEAR(match.gainDb, match.wantedGainDb + kMostExtraGainDb, 1e-9);
  EXPECT_NEAR(match.ShortfallDb(), -3 - (kTruePeakCeilingDbtp - 3.01), 0.2);

  PcmAudio silence{22050, 1, std::vector<int16_t>(22050, 0)};
  EXPECT_EQ(MatchLoudness(silence, -20).outcome, Outcome::silent);
  EXPECT_EQ(silence.samples, std::vector<int16_t>(22050, 0));
}

// Float frames through the limiter, all at once.
std::vector<float> Limited(PeakLimiter& limiter, const std::vector<float>& in, int channels = 1) {
  std::vector<float> out;
  const PeakLimiter::Sink keep = [&](const float* samples, size_t frames) {
    out.insert(out.end(), samples, samples + frames * static_cast<size_t>(channels));
  };
  limiter.Process(in.data(), in.size() / static_cast<size_t>(channels), keep);
  limiter.Finish(keep);
  return out;
}

std::vector<float> Tone(double amplitude, double hz, double seconds, int rate = 22050) {
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
  return out;
}

TEST(PeakLimiter, PassesWhatIsUnderTheCeilingUntouched) {
  PeakLimiter limiter(22050, 2);
  std::vector<float> in = Tone(0.8, 440, 0.5);
  in.resize(in.size() * 2);
  for (size_t i = in.size() / 2; i-- > 0;) in[2 * i] = in[i], in[2 * i + 1] = -0.5f * in[2 * i];
  EXPECT_EQ(Limited(limiter, in, 2), in);
  EXPECT_EQ(limiter.DeepestReductionDb(), 0);
}

// A shout in a quiet line: the gain starts falling no earlier than the look-ahead before it,
// keeps every sample and the points between them under the ceiling, and comes back within a
// fifth of a second, so the words after it are not held down.
TEST(PeakLimiter, TakesABurstWithoutTouchingWhatIsAroundIt) {
  constexpr int kRate = 22050;
  std::vector<float> in = Tone(0.1, 440, 1.0, kRate);
  const size_t burst = kRate / 2, burstLength = kRate / 100;
  for (size_t i = burst; i < burst + burstLength; ++i) in[i] *= 30;  // 3.0: far over full scale
  PeakLimiter limiter(kRate, 1);
  const std::vector<float> out = Limited(limiter, in);
  ASSERT_EQ(out.size(), in.size());
  const double ceiling = std::pow(10, kTruePeakCeilingDbtp / 20);
  PcmAudio quantised{kRate, 1, {}};
  AppendSixteenBit(out.data(), out.size(), quantised.samples);
  EXPECT_LE(TruePeak(quantised), ceiling * 1.003);
  EXPECT_NEAR(limiter.DeepestReductionDb(), Db(3.0 / ceiling), 0.3);
  const size_t lookAhead = kRate * 6 / 1000;
  for (size_t i = 0; i + lookAhead < burst; ++i) ASSERT_EQ(out[i], in[i]) << i;
  // Within 1 dB of the input a fifth of a second after the burst.
  const size_t recovered = burst + burstLength + kRate / 5;
  for (size_t i = recovered; i < in.size(); ++i)
    ASSERT_GE(std::abs(out[i]), std::abs(in[i]) * 0.89f - 1e-6f) << i;
}

// A steady loud vowel gets one steady gain: no pumping from period to period.
TEST(PeakLimiter, HoldsASteadyGainOnASteadySound) {
  constexpr int kRate = 22050;
  const std::vector<float> in = Tone(2.0, 150, 1.0, kRate);
  PeakLimiter limiter(kRate, 1);
  const std::vector<float> out = Limited(limiter, in);
  double lowest = 1e9, highest = 0;
  for (size_t i = kRate / 10; i < in.size() - kRate / 10; ++i) {
    if (std::abs(in[i]) < 1.0f) continue;
    const double gain = out[i] / in[i];
    lowest = std::min(lowest, gain), highest = std::max(highest, gain);
  }
  EXPECT_LT(Db(highest / lowest), 0.05);
}

// Real recorded speech, as Debian's alsa-utils (48 kHz) and codec2-examples (8 kHz raw) install
// it; empty when the package is missing.
PcmAudio RecordedSpeech(const std::string& path) {
  if (!std::filesystem::exists(path)) return {};
  if (path.ends_with(".wav")) return ReadAudioFile(path, {.channels = 1}).audio;
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  PcmAudio audio{8000, 1, std::vector<int16_t>(bytes.size() / 2)};
  std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * 2);
  return audio;
}

// `audio` times `gainDb`, saturated at full scale.
PcmAudio Scaled(PcmAudio audio, double gainDb) {
  const double factor = GainFactor(gainDb);
  for (int16_t& sample : audio.samples)
    sample = static_cast<int16_t>(std::clamp(std::lrint(sample * factor), -32768L, 32767L));
  return audio;
}

// The gain that brings `audio`, saturating, to `lufs` (found by halving the interval).
PcmAudio ScaledTo(const PcmAudio& audio, double lufs) {
  double low = -60, high = 60;
  for (int i = 0; i < 40; ++i) {
    const double middle = (low + high) / 2;
    (IntegratedLoudness(Scaled(audio, middle)) < lufs ? low : high) = middle;
  }
  return Scaled(audio, low);
}

int PeakSample(const PcmAudio& audio) {
  int peak = 0;
  for (int16_t sample : audio.samples) peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

// The depth the note gives for the limiter, "" when it says none.
std::string LimiterDepth(const std::string& note) {
  const std::string said = "limiter took up to ";
  const size_t at = note.find(said);
  return at == std::string::npos
             ? ""
             : note.substr(at + said.size(), note.find(" dB", at) - at - said.size());
}

// A game's line is loud and limited: about -12 LUFS with its peaks at full scale. Replacements
// recorded quietly, naturally, or already peaking at full scale all land on it in every codec
// the game's clips use, with nothing clipped; and importing again gives the same bytes.
TEST(ImportWithLoudnessMatch, LandsRecordedSpeechOnALimitedGameLine) {
  const std::string alsa = "/usr/share/sounds/alsa/", codec2 = "/usr/share/codec2/raw/";
  const PcmAudio quiet = RecordedSpeech(codec2 + "hts1a.raw");
  const PcmAudio natural = RecordedSpeech(alsa + "Rear_Center.wav");
  const PcmAudio full = RecordedSpeech(codec2 + "kristoff.raw");
  if (quiet.samples.empty() || natural.samples.empty() || full.samples.empty())
    GTEST_SKIP() << "alsa-utils and codec2-examples are not installed: no recorded speech";

  TempFolder folder;
  const PcmAudio game = ScaledTo(
      ReadAudioFile(alsa + "Front_Center.wav", {.sampleRate = 22050, .channels = 1}).audio, -12);
  ASSERT_GE(PeakSample(game), 32767);
  const struct {
    const char* name;
    Bytes header;
  } codecs[] = {
      {"XA r2", HeaderBody(0, {Field(0x80, 3), Field(0xA0, 0x0A)})},
      {"PCM S16LE", HeaderBody(0, {})},
      {"MicroTalk", {}},
  };
  const struct {
    const char* name;
    PcmAudio audio;
  } sources[] = {
      {"quiet (hts1a, 8 kHz)", ScaledTo(quiet, -27)},
      {"natural (Rear_Center, 48 kHz)", ScaledTo(natural, -20)},
      {"peaks at 0 dBFS (kristoff, 8 kHz)", Scaled(full, Db(32767.0 / PeakSample(full)))},
  };
  std::printf("%-34s %-10s %7s %7s %7s %8s %6s %8s\n", "source", "codec", "source", "clip",
              "result", "limiter", "peak", "true pk");
  for (const auto& codec : codecs) {
    const Bytes templateStream =
        codec.header.empty()
            ? ReadWholeFile(std::string(TESSALY_TEST_DATA) + "/microtalk/mt10_regular.schl")
            : Stream(codec.header, {});
    const Bytes clip = EncodeStream(game, templateStream);
    const double clipLufs = IntegratedLoudness(DecodeStream(clip));
    ASSERT_NEAR(clipLufs, -12, 1) << codec.name;
    for (const auto& source : sources) {
      const std::string wav = folder / "take.wav", entry = folder / "entry.asf";
      const std::vector<uint8_t> wavBytes = WavBytes(source.audio);
      WriteWholeFile(wav, wavBytes.data(), wavBytes.size());
      WriteWholeFile(entry, clip.data(), clip.size());
      MediaAudioSource reader;
      const std::string note = ImportClip(entry, wav, reader, {.matchLoudness = true});
      const Bytes imported = ReadWholeFile(entry);
      const PcmAudio result = DecodeStream(imported);
      const double resultLufs = IntegratedLoudness(result);
      std::printf("%-34s %-10s %7.1f %7.1f %7.1f %8s %6d %8.2f\n", source.name, codec.name,
                  IntegratedLoudness(source.audio), clipLufs, resultLufs,
                  LimiterDepth(note).c_str(), PeakSample(result), Dbtp(result));
      EXPECT_NEAR(resultLufs, clipLufs, 1.0) << source.name << " into " << codec.name;
      if (codec.header.empty()) {
        // What the MicroTalk encoder is given stays under the ceiling; the encoder may
        // overshoot its source's peaks by more than the ceiling's decibel, which its own tests
        // hold it to.
        const PcmAudio given =
            ReadAudioFile(wav, {.sampleRate = 22050, .channels = 1, .loudnessTarget = clipLufs})
                .audio;
        EXPECT_LE(Dbtp(given), kTruePeakCeilingDbtp + 0.1) << source.name;
      } else {
        EXPECT_LT(PeakSample(result), 32767) << source.name << " into " << codec.name;
        EXPECT_LE(Dbtp(result), kTruePeakCeilingDbtp + 0.1)
            << source.name << " into " << codec.name;
      }
      EXPECT_TRUE(note.starts_with("Loudness matched: ")) << note;
      // Quiet speech brought up 15 dB has its peaks cut by far more than 3 dB: said.
      if (source.name[0] == 'q') {
        EXPECT_NE(LimiterDepth(note), "") << note;
      }

      WriteWholeFile(entry, clip.data(), clip.size());
      ImportClip(entry, wav, reader, {.matchLoudness = true});
      EXPECT_EQ(ReadWholeFile(entry), imported) << source.name << " into " << codec.name;
    }
  }
}

// A recording read for a clip it replaces: brought to the clip's loudness.
TEST(ReadAudioFile, MatchesTheLoudnessOfTheReplacedClip) {
  TempFolder folder;
  // The same words as the clip, recorded 18 dB quieter in another format.
  ASSERT_TRUE(SpeakInto("He shoots, he scores, an absolute screamer.", folder / "replaced.wav"));
  Ffmpeg("-i '" + folder / "replaced.wav" +
             "' -af 'volume=-18dB,pan=stereo|c0=c0|c1=c0' -ar 44100 -c:a flac",
         folder / "quiet.flac");
  const PcmAudio replaced = ReadAudioFile(folder / "replaced.wav", {}).audio;
  const double target = IntegratedLoudness(replaced);
  ASSERT_GT(target, -40);

  const AudioFileRequest request{.sampleRate = 22050, .channels = 1, .loudnessTarget = target};
  const AudioFileContents matched = ReadAudioFile(folder / "quiet.flac", request);
  ASSERT_TRUE(matched.loudness);
  EXPECT_EQ(matched.loudness->outcome, LoudnessMatch::Outcome::matched);
  EXPECT_NEAR(matched.loudness->gainDb, 18, 0.2);
  EXPECT_NEAR(IntegratedLoudness(matched.audio), target, 0.5);

  // Far louder than speech can go without crushing it: limited, as near as the extra gain
  // allows, never clipped.
  AudioFileRequest tooLoud = request;
  tooLoud.loudnessTarget = -3;
  const AudioFileContents limited = ReadAudioFile(folder / "quiet.flac", tooLoud);
  EXPECT_GT(limited.loudness->limiterDb, 3);
  EXPECT_LE(Dbtp(limited.audio), kTruePeakCeilingDbtp + 0.05);
  EXPECT_NEAR(IntegratedLoudness(limited.audio), limited.loudness->resultLufs, 0.05);
  EXPECT_EQ(limited.loudness->outcome == LoudnessMatch::Outcome::matched,
            std::abs(limited.loudness->ShortfallDb()) <= kMatchToleranceLu);
}

// The gain is applied before rounding to 16 bits: a floating-point file whose peaks are above
// full scale comes back whole when it is turned down, not clipped.
TEST(ReadAudioFile, TurnsDownAboveFullScaleFloatWithoutClipping) {
  TempFolder folder;
  const std::string path = folder / "hot.wav";
  Ffmpeg(SineSource(1000, {2.0}, 22050, 1) + " -c:a pcm_f32le", path);
  const AudioFileContents contents =
      ReadAudioFile(path, {.sampleRate = 22050, .channels = 1, .loudnessTarget = -23});
  EXPECT_NEAR(contents.loudness->gainDb, -23 - (Db(2.0) - 3.01), 0.1);
  EXPECT_NEAR(IntegratedLoudness(contents.audio), -23, 0.5);
  EXPECT_GE(FitSine(contents.audio, 0, 1000).snrDb, 70);
}

TEST(ReadAudioFile, LeavesSilenceAsItIs) {
  TempFolder folder;
  const std::string path = folder / "silence.wav";
  Ffmpeg("-f lavfi -i anullsrc=r=22050:cl=mono -t 1 -c:a pcm_s16le", path);
  const AudioFileContents contents =
      ReadAudioFile(path, {.sampleRate = 22050, .channels = 1, .loudnessTarget = -23});
  EXPECT_EQ(contents.loudness->outcome, LoudnessMatch::Outcome::silent);
  EXPECT_EQ(contents.loudness->gainDb, 0);
  EXPECT_EQ(Peak(contents.audio), 0);
  EXPECT_EQ(contents.audio.Frames(), 22050u);
}

}  // namespace
}  // namespace tessaly::testing
