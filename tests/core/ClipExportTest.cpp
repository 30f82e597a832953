// Export when the disk fills: it stops with the system's reason, and every WAV file it leaves is
// whole; none is half-written and nothing is left aside.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Listing.h"
#include "audio/Wav.h"
#include "base/SystemCalls.h"
#include "cli/ClipFixtures.h"
#include "clips/ClipExport.h"
#include "clips/EntryStreams.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(ClipExport, AFullDiskStopsTheExportLeavingOnlyWholeFiles) {
  TempFolder folder;
  // Every clip is the same encoded tone, so each whole WAV file must decode to exactly
  // tone.samples, and a file that was cut off would differ.
  const PcmAudio tone = Tone(32000, 2, 4000, 440);
  WriteClipPair(folder, "speech",
                std::vector<std::string>(8, Encode(tone, PcmStereoTemplate(32000))));
  RecordingHost host;
  ArchiveState state;
  EntryTable table;
  ASSERT_EQ(ListArchive(folder / "speech.idx", state, table, host), ListingEnd::Complete);
  EntryStreams streams = EntryStreams::InArchive(state.dataStream, table);

  // With failing = 1 the very first write fails; with failing = 4 three writes get through first,
  // so the export is stopped part way.
  for (int failing : {1, 4}) {
    SCOPED_TRACE(failing);
    const std::string wavs = folder / ("wavs" + std::to_string(failing));
    std::atomic<int> writes{0};
    SetSystemCallFault([&](SystemCall call) {
      // The counter keeps growing past failing, so every write from that one on returns ENOSPC, as
      // on a full disk, not just a single write.
      return call == SystemCall::Write && ++writes >= failing ? ENOSPC : 0;
    });
    ExportResult result = ExportClips(streams, {1, 2, 3, 4, 5, 6, 7, 8}, wavs, host);
    // The hook is cleared before the checks, so reading the WAV files back is not affected by it.
    SetSystemCallFault(nullptr);

    EXPECT_NE(result.stopped.find(std::strerror(ENOSPC)), std::string::npos) << result.stopped;
    EXPECT_LT(result.written, 8);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(wavs)) {
      ++files;
      EXPECT_EQ(entry.path().extension(), ".wav") << entry.path();
      EXPECT_EQ(ReadWavFile(entry.path().string()).samples, tone.samples) << entry.path();
    }
    // Counting every directory entry, not just the WAV files, shows that no partial or set-aside
    // file is left beside the ones reported written.
    EXPECT_EQ(files, result.written);
  }
}

// A clip whose data ends before its header's count is written as far as it decodes and listed
// with the note; so is one of no samples, as an empty WAV file.
TEST(ClipExport, WritesAClipCutShortAsFarAsItGoesAndListsIt) {
  TempFolder folder;
  const PcmAudio tone = Tone(32000, 2, 2200, 440);
  // Each block holds a 32-bit frame count of 1100, then 1100 interleaved stereo frames of the
  // tone, starting at firstFrame.
  auto block = [&](size_t firstFrame) {
    Bytes bytes;
    Add32(bytes, 1100);
    for (size_t i = firstFrame * 2; i < (firstFrame + 1100) * 2; ++i)
      Add16(bytes, static_cast<uint16_t>(tone.samples[i]));
    return bytes;
  };
  auto header = [](uint32_t count) {
    return HeaderBody(0, {Field(0x82, 2), Field(0x84, 32000), Field(0x85, count)});
  };
  // Two blocks cover all 2200 frames the header announces. The resize drops the last 8 bytes and
  // then 3000 of the second block's 4400 sample bytes (1100 frames * 2 channels * 2 bytes).
  Bytes cut = Stream(header(2200), {block(0), block(1100)});
  cut.resize(cut.size() - 8 - 3000);  // no SCEl, and the second block cut deep
  WriteClipPair(
      folder, "speech",
      {Encode(tone, PcmStereoTemplate(32000)), AsString(cut), AsString(Stream(header(0), {}))});
  RecordingHost host;
  ArchiveState state;
  EntryTable table;
  ASSERT_EQ(ListArchive(folder / "speech.idx", state, table, host), ListingEnd::Complete);
  const EntryStreams streams = EntryStreams::InArchive(state.dataStream, table);

  const ExportResult result = ExportClips(streams, {1, 2, 3}, folder / "wavs", host);
  EXPECT_EQ(result.written, 3);
  EXPECT_TRUE(result.skipped.empty());
  ASSERT_EQ(result.cutShort.size(), 2u);
  EXPECT_EQ(result.cutShort[0].row, 2);
  // Only the first block's 1100 frames come out: 1100 / 32000 = 0.034 s of the header's 2200 /
  // 32000 = 0.069 s. The sample check below shows the cut second block adds nothing.
  EXPECT_EQ(result.cutShort[0].reason, "ends early: 0.034 of 0.069 s");
  EXPECT_EQ(result.cutShort[1].row, 3);
  EXPECT_EQ(result.cutShort[1].reason, "holds no sound");
  const PcmAudio written = ReadWavFile(folder / ("wavs/" + WavNameFor(streams.Name(2))));
  EXPECT_EQ(written.samples,
            std::vector<int16_t>(tone.samples.begin(), tone.samples.begin() + 2200));
  // The clip with a zero count and no blocks still yields a WAV file, of zero frames.
  EXPECT_EQ(ReadWavFile(folder / ("wavs/" + WavNameFor(streams.Name(3)))).Frames(), 0u);
}

#ifndef _WIN32
// A kill at any write: what carries a WAV's name is whole, and the next export removes what the
// killed one left aside.
TEST(ClipExport, AKillLeavesOnlyWholeFilesAndTheNextExportClearsTheRest) {
  TempFolder folder;
  const PcmAudio tone = Tone(32000, 2, 4000, 440);
  WriteClipPair(folder, "speech",
                std::vector<std::string>(4, Encode(tone, PcmStereoTemplate(32000))));
  RecordingHost host;
  ArchiveState state;
  EntryTable table;
  ASSERT_EQ(ListArchive(folder / "speech.idx", state, table, host), ListingEnd::Complete);
  EntryStreams streams = EntryStreams::InArchive(state.dataStream, table);

  for (int killedAt : {1, 2, 3}) {
    SCOPED_TRACE(killedAt);
    const std::string wavs = folder / ("wavs" + std::to_string(killedAt));
    // The export runs in a forked child, so the kill ends a whole process part way through a
    // write, with no destructors, cleanup or later tests running in it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> writes{0};
      SetSystemCallFault([&](SystemCall call) {
        // _exit at the killedAt-th write stops the child at once and leaves on disk whatever the
        // export had in progress.
        if (call == SystemCall::Write && ++writes == killedAt) ::_exit(0);
        return 0;
      });
      ExportClips(streams, {1, 2, 3, 4}, wavs, host);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Files without the .wav extension may remain here; only the ones named as WAV files must
    // decode whole.
    for (const auto& entry : fs::directory_iterator(wavs)) {
      if (entry.path().extension() == ".wav") {
        EXPECT_EQ(ReadWavFile(entry.path().string()).samples, tone.samples) << entry.path();
      }
    }

    // A fresh export into the same folder clears what the killed child left aside, so afterwards
    // every entry carries the .wav extension.
    EXPECT_EQ(ExportClips(streams, {1}, wavs, host).written, 1);
    for (const auto& entry : fs::directory_iterator(wavs))
      EXPECT_EQ(entry.path().extension(), ".wav") << entry.path();
  }
}
#endif

}  // namespace
}  // namespace tessaly
