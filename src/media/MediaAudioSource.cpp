/*
 * Reads an audio file for a replacement through ReadAudioFile and returns the converted audio.
 * When a reference clip is given, its integrated loudness becomes the target, and the match result
 * is turned into a one-line note for the user.
 */
#include "media/MediaAudioSource.h"

#include <cmath>
#include <cstdio>

#include "media/AudioFileReader.h"

namespace tessaly {

namespace {

std::string Decibels(double value) {
  char text[32];
  // The plus flag always prints a sign, so 6.04 prints as "+6.0 dB".
  std::snprintf(text, sizeof text, "%+.1f dB", value);
  return text;
}

std::string Lufs(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f LUFS", value);
  return text;
}

// The limiter's part, said when it cut deeper than a listener would take for granted.
constexpr double kLimiterWorthSayingDb = 3.0;

std::string Describe(const LoudnessMatch& match) {
  std::string limiter;
  // The limiter remark is added only above 3 dB of reduction. It is appended to both the matched
  // and the short-fall sentences.
  if (match.limiterDb > kLimiterWorthSayingDb) {
    char depth[32];
    std::snprintf(depth, sizeof depth, "%.1f dB", match.limiterDb);
    limiter = std::string("; the limiter took up to ") + depth + " off its peaks";
  }
  switch (match.outcome) {
    case LoudnessMatch::Outcome::matched:
      return "Loudness matched: " + Lufs(match.sourceLufs) + " to " + Lufs(match.targetLufs) +
             " (gain " + Decibels(match.gainDb) + limiter + ")";
    case LoudnessMatch::Outcome::fellShort:
      return "Loudness raised by " + Decibels(match.gainDb) + " to " + Lufs(match.resultLufs) +
             ", " + Decibels(match.ShortfallDb()) + " short of " + Lufs(match.targetLufs) +
             " to keep the limiter from crushing it" + limiter;
    case LoudnessMatch::Outcome::silent:
      break;
  }
  // A silent outcome breaks out of the switch and reaches this sentence.
  return "Loudness left as it is: one of the clips is silent";
}

}  // namespace

ConvertedAudio MediaAudioSource::Read(const std::string& path, int sampleRate, int channels,
                                      const PcmAudio* loudnessReference) {
  AudioFileRequest request;
  request.sampleRate = sampleRate;
  request.channels = channels;
  // With no reference, loudnessTarget stays empty. No matching is done, and loudnessNote stays the
  // empty string.
  if (loudnessReference) request.loudnessTarget = IntegratedLoudness(*loudnessReference);
  AudioFileContents contents = ReadAudioFile(path, request);
  ConvertedAudio converted{std::move(contents.audio), ""};
  if (contents.loudness) converted.loudnessNote = Describe(*contents.loudness);
  return converted;
}

}  // namespace tessaly
