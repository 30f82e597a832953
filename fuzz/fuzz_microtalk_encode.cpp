// Any bytes as the blocks of a MicroTalk stream (MicroTalkStream.h) of up to four MicroTalk frames:
// what decodes re-encodes, with the stream as its template, into a stream that decodes to the
// same shape. Encoding costs about a second for 20,000 frames under the sanitizers, so the clip
// is kept that short: with the template's blocks of three or four frames that is one or two
// blocks, the first frame with its codec header, and every path of the encoder's frame search.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "MicroTalkStream.h"
#include "audio/AudioError.h"
#include "audio/MicroTalk.h"
#include "audio/StreamDecoder.h"
#include "audio/StreamEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  using fuzzing::Require;
  constexpr uint32_t kFrames = 4 * kMtFrameSamples;
  if (size < 1) return 0;
  const fuzzing::MicroTalkInput input = fuzzing::MicroTalkStreamOf(data, size, kFrames);
  PcmAudio audio;
  try {
    audio = DecodeStream(input.stream);
  } catch (const AudioError&) {
    return 0;
  }
  PcmAudio again = DecodeStream(EncodeStream(audio, input.stream));
  Require(again.channels == audio.channels && again.sampleRate == audio.sampleRate &&
              again.samples.size() == audio.samples.size(),
          "a re-encoded stream decodes to the same shape");
  return 0;
}
