// EBU R128 integrated loudness of decoded audio, and bringing a new clip to the loudness of the
// clip it replaces.
//
// The rule for matching, in order:
//  - Either clip silent (quieter than kSilenceLufs, or empty): no gain.
//  - Otherwise the gain is target minus source loudness, and a true-peak limiter (PeakLimiter.h)
//    takes whatever the gain pushes above kTruePeakCeilingDbtp, so nothing clips. Limiting lowers
//    the loudness; the result is measured and the gain raised by what it lacks (a few renderings,
//    by at most kMostExtraGainDb in all), so the clip lands on the target. What it still lacks
//    then is reported as the shortfall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/Pcm.h"

namespace tessaly {

// The absolute gate of EBU R128: anything quieter counts as silence.
inline constexpr double kSilenceLufs = -70.0;
// How far above the wanted gain the corrections for the limiter's loss may go.
inline constexpr double kMostExtraGainDb = 20.0;
// How near the target a match counts as reached; a result further off is reported as short.
inline constexpr double kMatchToleranceLu = 1.0;

// Integrated loudness in LUFS, minus infinity for silence. Clips shorter than one 400 ms gating
// block (short names and calls are common) are measured as one block spanning the whole clip.
double IntegratedLoudness(const PcmAudio& audio);

// The true peak of `audio` as the measuring library's oversampling finds it, 1.0 being full
// scale: what a limit in dBTP holds against.
double TruePeak(const PcmAudio& audio);

struct LoudnessMatch {
  enum class Outcome {
    matched,    // the result is within kMatchToleranceLu of the target
    fellShort,  // the limiter would have had to take more than the extra gain allows
    silent,     // one of the clips is silent: no gain
  };
  Outcome outcome = Outcome::silent;
  double sourceLufs = 0;    // the new clip before the gain
  double targetLufs = 0;    // the clip it replaces
  double wantedGainDb = 0;  // target minus source; 0 when silent
  double gainDb = 0;        // what was applied before the limiter
  double limiterDb = 0;     // the deepest the limiter cut into the peaks
  double resultLufs = 0;    // the clip after the gain and the limiter

  double ShortfallDb() const { return outcome == Outcome::silent ? 0 : targetLufs - resultLufs; }
};

// One rendering of a clip at a gain through a fresh limiter: the result's loudness and how deep
// the limiter cut.
struct LimitedRendering {
  double lufs = 0;
  double limiterDb = 0;
};

// The rule above, for a clip of `sourceLufs`: calls `render` with each gain tried (the last call
// leaves the result), and says what it did.
LoudnessMatch MatchByRendering(double sourceLufs, double targetLufs,
                               const std::function<LimitedRendering(double gainDb)>& render);

// Brings `audio` to `targetLufs` by the rule above, on its 16-bit samples (rounded).
LoudnessMatch MatchLoudness(PcmAudio& audio, double targetLufs);

// Measures audio as it streams past: integrated loudness and sample peak.
class LoudnessMeter {
 public:
  LoudnessMeter(int sampleRate, int channels);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void Add(const int16_t* samples, size_t frames);
  void Add(const float* samples, size_t frames);  // full scale is 1.0

  // Integrated loudness in LUFS of everything added, minus infinity for silence.
  double Integrated() const;
  // The largest absolute sample of any channel, 1.0 being full scale.
  double SamplePeak() const;

 private:
  struct State;  // the measuring library's state
  std::unique_ptr<State> state_;
  int sampleRate_;
  int channels_;
  size_t frames_ = 0;
};

// 10^(dB/20): the factor a gain in decibels multiplies samples by.
double GainFactor(double gainDb);

// Appends `count` samples of full scale 1.0 to `out` as 16-bit samples, rounded and saturated.
void AppendSixteenBit(const float* samples, size_t count, std::vector<int16_t>& out);

}  // namespace tessaly
