// Any bytes as the blocks of a MicroTalk stream (MicroTalkStream.h) of up to two MicroTalk frames
// (the second one's excitation follows the first's), decoded: decoding never reads outside the
// input and gives the header's channels and at most its sample count, or a clean AudioError.
// Decoding alone, so that a run tries thousands of inputs a second; re-encoding what decodes is
// fuzz_microtalk_encode's.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "MicroTalkStream.h"
#include "audio/AudioError.h"
#include "audio/MicroTalk.h"
#include "audio/StreamDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  using fuzzing::Require;
  if (size < 1) return 0;
  const fuzzing::MicroTalkInput input = fuzzing::MicroTalkStreamOf(data, size, 2 * kMtFrameSamples);
  PcmAudio audio;
  try {
    audio = DecodeStream(input.stream);
  } catch (const AudioError&) {
    return 0;
  }
  Require(audio.channels == input.channels, "the header's channels");
  Require(audio.Frames() <= input.samples, "no more samples than the header counts");
  return 0;
}
