// Any bytes as a WAV file read by the reader of builds without FFmpeg, as import reads one: the
// first byte picks the clip's channels (one or two) and whether its rate is the file's own; the
// rest is the file. Reading never goes outside the file's bytes, and either gives whole frames of
// the clip's rate and channels, every frame of the file, or a clean AudioError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "audio/AudioError.h"
#include "audio/Wav.h"
#include "clips/WavAudioSource.h"

namespace {

using namespace tessaly;
using fuzzing::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int channels = data[0] & 1 ? 2 : 1;
  const std::span<const uint8_t> bytes(data + 1, size - 1);

  std::optional<PcmAudio> parsed;
  try {
    parsed = ReadWav(bytes);
    Require(parsed->channels >= 1 && parsed->sampleRate >= 1,
            "a parsed WAV has channels and a rate");
    Require(parsed->samples.size() % static_cast<size_t>(parsed->channels) == 0, "whole frames");
    Require(parsed->samples.size() <= bytes.size(), "no more samples than the bytes hold");
  } catch (const AudioError&) {
  }

  const std::string path = fuzzing::ScratchFolder() / "input.wav";
  testing::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  const int rate = parsed && (data[0] & 2) ? parsed->sampleRate : 22050;
  WavAudioSource source;
  try {
    const PcmAudio audio = source.Read(path, rate, channels, nullptr).audio;
    Require(parsed.has_value(), "what import reads is a WAV file the reader parses");
    Require(audio.channels == channels && audio.sampleRate == rate, "the clip's channels and rate");
    Require(audio.Frames() == parsed->Frames(), "every frame of the file");
  } catch (const AudioError&) {
  }
  return 0;
}
