// The clip verbs end to end: info, export, import, status and pack's check, on a pair of real
// clips (speech, a PCM tone) and one stream whose header can't be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/ClipInfo.h"
#include "cli/CliRunner.h"
#include "cli/ClipFixtures.h"
#include "support/CommitRecord.h"

namespace tessaly::testing {
namespace {

namespace fs = std::filesystem;

// Formats seconds with three decimals, as the Seconds columns print them: 0.25 becomes "0.250".
// The 32-byte buffer holds any value these clips produce.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Reads the whole entry file into a string and hands its bytes to ReadClipInfo as an unsigned-byte
// span. Tests use it to check an entry's codec, rate, channels and sample count after an import
// rewrites it.
ClipInfo InfoOfFile(const std::string& path) {
  std::string bytes = ReadBytes(path);
  return ReadClipInfo(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Each test starts in a fresh TempFolder holding the speech.idx/speech.big pair from SetUp.
// Members are initialised before SetUp runs, so kHostile is ready when SetUp writes it as the
// third entry.
class ClipVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Speak leaves line.wav in the folder, and later imports take it as their recording. Fewer
    // than 22050 frames means speech synthesis is unavailable, and the ASSERT in SetUp then stops
    // the test before its body runs.
    speech = Speak("Goal! What a strike from the edge of the box.", folder / "line.wav");
    ASSERT_GT(speech.Frames(), 22050u) << "espeak-ng must be installed";
    // 8000 stereo frames at 32000 Hz last 0.250 s, which is the duration the info rows for entry 2
    // expect.
    tone = Tone(32000, 2, 8000, 440);
    // The pair holds entries 1, 2 and 3 in this order: the speech as XA r2 mono, the tone as
    // 16-bit PCM stereo, and kHostile as raw bytes written without encoding.
    WriteClipPair(
        folder, "speech",
        {Encode(speech, XaR2MonoTemplate()), Encode(tone, PcmStereoTemplate(32000)), kHostile});
  }
  // The folder is the working directory, so relative names such as "speech.idx" and "wavs" resolve
  // inside it.
  CliRun Run(const std::vector<std::string>& args) { return RunCli(args, folder.Path()); }
  // An ASSERT inside a void helper returns only from the helper. A failed unpack is recorded as a
  // failure, but the calling test still runs on.
  void Unpack() { ASSERT_EQ(Run({"unpack", "speech.idx"}).status, 0); }
  // Pads by prefix, not by width. Row 2 gives "speech_/speech_00002.asf", which holds only for
  // rows 1 to 9.
  std::string Entry(int row) {
    return folder / ("speech_/speech_0000" + std::to_string(row) + ".asf");
  }

  // An SCHl chunk that claims to run far past its stream.
  const std::string kHostile =
      std::string("SCHl\xF0\xFF\xFF\x7F", 8) + "PT" + std::string(246, '\0');
  TempFolder folder;
  PcmAudio speech, tone;
};

#ifndef _WIN32
// A pack stopped while it renamed the folder's table and index copy in: reading verbs read the
// new files, say so, and succeed (they used to exit 1 on the note alone). The record is made by
// hand with POSIX separators.
TEST_F(ClipVerbTest, AFolderAStoppedCommitLeftIsReadWithANoteAndNoFailure) {
  // Unpack writes speech_/speech_.tbl and speech_/speech_.id. These renames then put both files
  // under their temporary names, as a stopped pack leaves them.
  Unpack();
  namespace fs = std::filesystem;
  fs::rename(fs::path(folder / "speech_/speech_.tbl"),
             fs::path(folder / "speech_/.speech_.tbl.1-1.tmp"));
  fs::rename(fs::path(folder / "speech_/speech_.id"),
             fs::path(folder / "speech_/.speech_.id.1-2.tmp"));
  // The record pairs each temporary name with its final name. A reading verb that finds it reads
  // the files the record points to.
  WriteBytes(folder / ".speech_.commit",
             CommitRecord({{"speech_/.speech_.tbl.1-1.tmp", "speech_/speech_.tbl"},
                           {"speech_/.speech_.id.1-2.tmp", "speech_/speech_.id"}}));
  // Entries 1 and 2 are chosen so the unreadable entry 3 cannot account for a failing status. Any
  // failure here can only come from the stopped commit.
  const CliRun run = Run({"export", "speech_", "--entries", "1,2", "--to", "wavs"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("was stopped while it replaced its table file"), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(folder / "wavs/speech_00002.wav")));
  // Under -q the stopped-commit note is not printed: err stays empty.
  EXPECT_EQ(Run({"-q", "export", "speech_", "--entries", "1", "--to", "wavs2"}).err, "");
}
#endif

TEST_F(ClipVerbTest, InfoListsEveryClipOfAnArchiveOrFolderAndNamesTheUnreadableOne) {
  // Worked through: speechLine is "XA r2\t1\t22050\t<frames>\t<seconds>". Its first tab at or
  // after index 12 sits at 13, right after "22050", so the substr below yields "XA r2\t1\t22050"
  // for the summary row.
  const std::string speechLine =
      "XA r2\t1\t22050\t" + std::to_string(speech.Frames()) + "\t" + Seconds(speech.Seconds());
  // A per-entry table is followed by a blank line and a summary that counts clips by codec,
  // channels and rate. The unreadable entry 3 has empty fields above and its own "unreadable" row
  // below.
  const std::string expected =
      "#\tName\tCodec\tChannels\tRate\tSamples\tSeconds\n"
      "1\tspeech_00001.asf\t" +
      speechLine +
      "\n"
      "2\tspeech_00002.asf\tPCM S16LE\t2\t32000\t8000\t0.250\n"
      "3\tspeech_00003.asf\t\t\t\t\t\n"
      "\nClips\tCodec\tChannels\tRate\tSeconds\n"
      "1\tPCM S16LE\t2\t32000\t0.250\n"
      "1\t" +
      speechLine.substr(0, speechLine.find('\t', 12)) + "\t" + Seconds(speech.Seconds()) +
      "\n1\tunreadable\t\t\t\n";
  // The archive runs first, before any folder exists; Unpack only happens for the second target.
  // Both must print the same text, and exit 1 because of entry 3.
  for (const char* target : {"speech.big", "speech_"}) {
    SCOPED_TRACE(target);
    if (std::string(target) == "speech_") Unpack();
    CliRun run = Run({"info", target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.starts_with("tessaly-cli: entry 3 (speech_00003.asf): ")) << run.err;
  }
}

TEST_F(ClipVerbTest, FolderVerbsOnAFolderWithoutItsTableSayWhatPackSays) {
  // The folder exists but has no table file. Every folder verb must fail with the same one-line
  // message.
  fs::create_directory(folder / "x_");
  for (std::vector<std::string> args : {std::vector<std::string>{"info", "x_"},
                                        {"export", "x_", "--to", "wavs"},
                                        {"import", "x_", "1", "line.wav"},
                                        {"status", "x_"}}) {
    SCOPED_TRACE(args[0]);
    CliRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Resource files not found in " + folder / "x_" + "\n");
  }
}

TEST_F(ClipVerbTest, InfoOfReadableClipsSucceeds) {
  // A pair with only a readable clip, as a control: status 0 and an empty err, where the speech
  // pair's hostile entry gives 1.
  WriteClipPair(folder, "clean", {Encode(tone, PcmStereoTemplate(32000))});
  CliRun run = Run({"info", "clean.idx"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The summary row: one PCM clip, 2 channels, 32000 Hz, 0.250 s.
  EXPECT_NE(run.out.find("\n1\tPCM S16LE\t2\t32000\t0.250\n"), std::string::npos) << run.out;
}

// The listing reads 512 bytes at each entry's start, running on into the next entry: a header
// chunk that claims more bytes than its entry has is judged on the entry's own bytes, as in its
// unpacked file. Here a 300-byte chunk (its last fields long ones to skip) in a 256-byte entry.
TEST_F(ClipVerbTest, InfoOfAnArchiveJudgesAHeaderLongerThanItsEntryAsTheFolderDoes) {
  // Only the stated total of 300 bytes is checked here. The bytes are laid out as the comment
  // above describes.
  std::string header = std::string("SCHl\x2C\x01\0\0PT\0\0\x82\x01\x02\x84\x02\x7D\0", 19) +
                       "\x10\xFA" + std::string(250, 'x') + "\x11\x1B" + std::string(27, 'x');
  ASSERT_EQ(header.size(), 300u);
  // Only the first 256 bytes become entry 1, so in the data file the tone's bytes come right after
  // it. Those are the bytes a 512-byte read from entry 1's start runs into.
  WriteClipPair(folder, "cut", {header.substr(0, 256), Encode(tone, PcmStereoTemplate(32000))});
  CliRun archive = Run({"info", "cut.idx"});
  ASSERT_EQ(Run({"unpack", "cut.idx"}).status, 0);
  CliRun unpacked = Run({"info", "cut_"});
  EXPECT_EQ(archive.status, 1);
  // Empty fields after the name mark entry 1 as unreadable, even though the following bytes are a
  // valid stream.
  EXPECT_NE(archive.out.find("\n1\tcut_00001.asf\t\t\t\t\t\n"), std::string::npos) << archive.out;
  // The archive and the unpacked folder must agree on both streams.
  EXPECT_EQ(archive.out, unpacked.out);
  EXPECT_EQ(archive.err, unpacked.err);
}

// The first entry shares the second one's start: Unpack writes it empty, and an untouched folder
// has no changes for status or pack to refuse.
TEST_F(ClipVerbTest, AnEntrySharingTheNextOnesStartIsThatClipAndNoChange) {
  // An empty first entry, which per the comment above starts where the tone does.
  WriteClipPair(folder, "alias", {"", Encode(tone, PcmStereoTemplate(32000))});
  CliRun info = Run({"info", "alias.idx"});
  EXPECT_EQ(info.status, 0) << info.err;
  // A summary row of 2 clips at 0.500 s: both entries read as the 0.250 s tone.
  EXPECT_NE(info.out.find("\n2\tPCM S16LE\t2\t32000\t0.500\n"), std::string::npos) << info.out;
  ASSERT_EQ(Run({"unpack", "alias.idx"}).status, 0);
  // The untouched folder answers as the archive does: `unpack && export` works in scripts.
  for (const char* target : {"alias.idx", "alias_"}) {
    SCOPED_TRACE(target);
    CliRun folderInfo = Run({"info", target});
    EXPECT_EQ(folderInfo.status, 0) << folderInfo.err;
    // Entry 1 is listed as the tone itself, 8000 frames, and not as empty.
    EXPECT_NE(folderInfo.out.find("\n1\talias_00001.asf\tPCM S16LE\t2\t32000\t8000\t0.250\n"),
              std::string::npos)
        << folderInfo.out;
    // Each target exports into its own folder, "wavs-alias.idx" or "wavs-alias_", so the second
    // run never meets the first run's files.
    CliRun exported = Run({"export", target, "--to", std::string("wavs-") + target});
    EXPECT_EQ(exported.status, 0) << exported.err;
  }
  // The folder's export of entry 1 equals the tone sample for sample.
  EXPECT_EQ(ReadWavFile(folder / "wavs-alias_/alias_00001.wav").samples, tone.samples);
  CliRun status = Run({"status", "alias_"});
  EXPECT_EQ(status.status, 0);
  // The empty entry counts as unchanged, so status reports 0 of 2 and pack below is not refused.
  EXPECT_EQ(status.out, "Compared with " + folder / "alias.big" +
                            "\n0 of 2 entries changed, 0 with a problem\n");
  EXPECT_EQ(Run({"pack", "alias_"}).status, 0);
}

TEST_F(ClipVerbTest, ExportWritesTheChosenEntriesAsWav) {
  // The entry list mixes a number and a file name; both forms pick an entry.
  CliRun run = Run({"export", "speech.idx", "--entries", "2,speech_00001.asf", "--to", "wavs"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Exported 2 of 2 clips to " + folder / "wavs" + "\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "wavs"))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"speech_00001.wav", "speech_00002.wav"}));
  PcmAudio exportedTone = ReadWavFile(folder / "wavs/speech_00002.wav");
  EXPECT_EQ(exportedTone.samples, tone.samples);  // PCM streams are lossless
  EXPECT_EQ(exportedTone.sampleRate, 32000);
  PcmAudio exportedSpeech = ReadWavFile(folder / "wavs/speech_00001.wav");
  // The XA r2 speech is compared by frame count only; its samples are not checked.
  EXPECT_EQ(exportedSpeech.Frames(), speech.Frames());
}

// WAV files already in the folder are written over only with --overwrite. Without it a script is
// refused with the files and the option named, and nothing at all is exported; with it they are
// replaced, leaving no file written aside.
TEST_F(ClipVerbTest, ExportWritesOverWavFilesAlreadyThereOnlyWithOverwrite) {
  const std::string wavs = folder / "wavs";
  // Each case sets up which WAV files exist beforehand, whether --overwrite is given, and the
  // exact err expected. An empty err means success.
  const struct {
    const char* name;
    std::vector<std::string> there;  // in the folder before the export
    bool overwrite;
    std::string err;  // empty: both clips exported
  } cases[] = {
      {"none there", {}, false, ""},
      {"one there",
       {"speech_00002.wav"},
       false,
       "tessaly-cli: nothing exported: A WAV file is already in " + wavs +
           ":\n  speech_00002.wav\nGive --overwrite to write over it.\n"},
      {"both there",
       {"speech_00001.wav", "speech_00002.wav"},
       false,
       "tessaly-cli: nothing exported: 2 WAV files are already in " + wavs +
           ":\n  speech_00001.wav\n  speech_00002.wav\nGive --overwrite to write over them.\n"},
      {"both there, --overwrite", {"speech_00001.wav", "speech_00002.wav"}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's output, so "none there" starts with no wavs folder at all.
    fs::remove_all(wavs);
    for (const std::string& name : c.there) {
      fs::create_directories(wavs);
      WriteBytes(wavs + "/" + name, "an older file");
    }
    // A snapshot of every file under the temp folder. On refusal the run must leave it identical,
    // with not even one clip written.
    const auto before = FilesUnder(folder.Path());
    std::vector<std::string> args{"export", "speech.idx", "--entries", "1,2", "--to", "wavs"};
    if (c.overwrite) args.push_back("--overwrite");
    CliRun run = Run(args);
    if (!c.err.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(FilesUnder(folder.Path()), before);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Exported 2 of 2 clips to " + wavs + "\n");
    EXPECT_EQ(ReadWavFile(wavs + "/speech_00001.wav").Frames(), speech.Frames());
    EXPECT_EQ(ReadWavFile(wavs + "/speech_00002.wav").samples, tone.samples);
    // Exactly two files: replacing them leaves nothing written aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(wavs), fs::directory_iterator()), 2);
  }
}

#ifndef _WIN32
// On a terminal export asks, as unpack does; stopping is the default and the only other answer.
TEST_F(ClipVerbTest, ExportOverWavFilesAsksOnATerminal) {
  const std::string wav = folder / "wavs/speech_00002.wav";
  fs::create_directory(folder / "wavs");
  const struct {
    std::string typed;
    int status;
  } cases[] = {{"\n", 1}, {"k\n", 1}, {"y\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("typed: " + c.typed);
    // Rewritten every case, so each answer meets the old file.
    WriteBytes(wav, "an older file");
    CliRun run = RunOnTerminal({"-q", "export", "speech.idx", "--entries", "2", "--to", "wavs"},
                               folder.Path(), c.typed);
    EXPECT_EQ(run.status, c.status) << run.out;
    // On a terminal the prompt's lines end in "\r\n", and the question names the single file with
    // "it".
    EXPECT_NE(run.out.find("A WAV file is already in " + folder / "wavs" +
                           ":\r\n  speech_00002.wav\r\nWrite over it (y) or stop (N)? [y/N] "),
              std::string::npos)
        << run.out;
    // A "y" replaces the file with the tone. Either stopping answer leaves the old bytes.
    if (c.status == 0)
      EXPECT_EQ(ReadWavFile(wav).samples, tone.samples);
    else
      EXPECT_TRUE(ReadBytes(wav) == "an older file");
  }
}
#endif

TEST_F(ClipVerbTest, AMicroTalkClipExportsAndImportsBackInItsOwnFormat) {
  // A one-entry pair whose clip is the speech encoded as MicroTalk.
  WriteClipPair(folder, "talk", {Encode(speech, MicroTalkTemplate())});
  CliRun run = Run({"export", "talk.idx", "--to", "wavs"});
  ASSERT_EQ(run.status, 0) << run.err;
  PcmAudio exported = ReadWavFile(folder / "wavs/talk_00001.wav");
  EXPECT_EQ(exported.Frames(), speech.Frames());
  EXPECT_EQ(exported.sampleRate, 22050);

  ASSERT_EQ(Run({"unpack", "talk.idx"}).status, 0);
  // The entry is named by file name, with the WAV just exported as the recording.
  run = Run({"import", "talk_", "talk_00001.asf", "wavs/talk_00001.wav"});
  EXPECT_EQ(run.status, 0) << run.err;
  ClipInfo info = InfoOfFile(folder / "talk_/talk_00001.asf");
  // The import kept the entry's codec, MicroTalk 5:1, rather than taking another.
  EXPECT_EQ(info.codecName, "MicroTalk 5:1");
  EXPECT_EQ(info.samples, speech.Frames());
  CliRun status = Run({"status", "talk_"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("talk_00001.asf\tok"), std::string::npos) << status.out;
  // Packing and exporting again must still decode to the speech's frame count.
  ASSERT_EQ(Run({"pack", "talk_"}).status, 0);
  EXPECT_EQ(Run({"export", "talk.idx", "--to", "again"}).status, 0);
  EXPECT_EQ(ReadWavFile(folder / "again/talk_00001.wav").Frames(), speech.Frames());
}

TEST_F(ClipVerbTest, ExportOfAFolderSkipsTheUndecodableEntryAndSaysWhy) {
  Unpack();
  // The whole folder is exported, including the hostile entry 3.
  CliRun run = Run({"export", "speech_", "--to", "wavs"});
  EXPECT_EQ(run.status, 1);
  // Two of three clips are written, and the exit status is 1 for the skipped one.
  EXPECT_EQ(run.out, "Exported 2 of 3 clips to " + folder / "wavs" + "\n");
  EXPECT_TRUE(run.err.starts_with("tessaly-cli: entry 3 (speech_00003.asf) not exported: "))
      << run.err;
  EXPECT_TRUE(fs::exists(folder / "wavs/speech_00002.wav"));
  EXPECT_FALSE(fs::exists(folder / "wavs/speech_00003.wav"));
}

// The PCM tone's clip with its header's count of 8,000 frames and only `held` of them in its
// block: a stream cut short.
std::string CutTone(const PcmAudio& tone, uint32_t held, uint32_t promised = 8000) {
  // The block opens with a 32-bit count, then held × 2 interleaved 16-bit values. With held 4000
  // that is 8000 values, the tone's first 4000 stereo frames, which is 0.125 s of the promised
  // 0.250 s.
  Bytes block;
  Add32(block, held);
  for (size_t i = 0; i < held * 2u; ++i) Add16(block, static_cast<uint16_t>(tone.samples[i]));
  // The header fields carry 2, 32000 and promised. When held is 0, no data block follows the
  // header at all.
  return AsString(Stream(HeaderBody(0, {Field(0x82, 2), Field(0x84, 32000), Field(0x85, promised)}),
                         held ? std::vector<Bytes>{block} : std::vector<Bytes>{}));
}

// A clip whose data ends before its header's count: info and status note it, export writes what
// decodes and fails with the note; a clip of no samples "holds no sound".
TEST_F(ClipVerbTest, AClipCutShortIsSaidByInfoStatusAndExport) {
  Unpack();
  const std::string note = "ends early: 0.125 of 0.250 s";
  const std::string said = "tessaly-cli: entry 2 (speech_00002.asf): " + note + "\n";
  // Entry 2 is replaced in the unpacked folder by the tone cut to half its frames.
  WriteBytes(Entry(2), CutTone(tone, 4000));

  CliRun info = Run({"info", "speech_"});
  // Info keeps the header's counts, 8000 and 0.250, and adds the note as an extra column.
  EXPECT_NE(
      info.out.find("\n2\tspeech_00002.asf\tPCM S16LE\t2\t32000\t8000\t0.250\t" + note + "\n"),
      std::string::npos)
      << info.out;
  EXPECT_NE(info.err.find(said), std::string::npos) << info.err;
  CliRun status = Run({"status", "speech_"});
  // A cut-short entry makes status exit 1.
  EXPECT_EQ(status.status, 1);
  EXPECT_NE(status.out.find("\n2\tspeech_00002.asf\t" + note + "\n"), std::string::npos)
      << status.out;

  CliRun exported = Run({"export", "speech_", "--entries", "2", "--to", "wavs"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, said);
  // The clip is still counted as exported, though the run exits 1 with the note.
  EXPECT_EQ(exported.out, "Exported 1 of 1 clips to " + folder / "wavs" + "\n");
  // The WAV holds what decoded: the first 8000 int16 values, 4000 stereo frames.
  EXPECT_EQ(ReadWavFile(folder / "wavs/speech_00002.wav").samples,
            std::vector<int16_t>(tone.samples.begin(), tone.samples.begin() + 8000));
  // With "--to -" the audio goes to standard output, and the note and status are the same.
  CliRun piped = Run({"export", "speech_", "--entries", "2", "--to", "-"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, said);

  // No samples and a count of 0. --overwrite is needed because the earlier export left
  // speech_00002.wav.
  WriteBytes(Entry(2), CutTone(tone, 0, 0));
  exported = Run({"export", "speech_", "--entries", "2", "--to", "wavs", "--overwrite"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "tessaly-cli: entry 2 (speech_00002.asf): holds no sound\n");
  // A zero-frame WAV is still written.
  EXPECT_EQ(ReadWavFile(folder / "wavs/speech_00002.wav").Frames(), 0u);
  // In --json output the note appears as a "note" field.
  info = Run({"info", "speech_", "--json"});
  EXPECT_NE(info.out.find("\"note\": \"holds no sound\""), std::string::npos) << info.out;
}

TEST_F(ClipVerbTest, ExportRefusesBadEntryListsAndAnUnusableFolderWritingNothing) {
  WriteBytes(folder / "afile", "x");
  // Each case gives the arguments after "export speech.idx" and the expected start of err.
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{"--entries", "4", "--to", "wavs"}, "tessaly-cli: --entries: \"4\" is not an entry number"},
      {{"--entries", "3-1", "--to", "wavs"}, "tessaly-cli: --entries: \"3-1\" is a range that"},
      {{"--entries", "1-9", "--to", "wavs"}, "tessaly-cli: --entries: \"1-9\" is not a range"},
      {{"--entries", "nosuch.asf", "--to", "wavs"}, "tessaly-cli: --entries: \"nosuch.asf\" names"},
      {{"--entries", "1,,2", "--to", "wavs"}, "tessaly-cli: --entries: an empty item"},
      {{"--entries", "1", "--to", "afile"}, "tessaly-cli: export stopped: Cannot create folder"},
  };
  for (const Case& c : cases) {
    // Indexes 1 and 3 are the --entries value and the --to value.
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    std::vector<std::string> args{"export", "speech.idx"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
    // No case creates the wavs folder: every check fails before anything is written.
    EXPECT_FALSE(fs::exists(folder / "wavs"));
  }
}

TEST_F(ClipVerbTest, ImportReplacesAnEntryWithTheRecordingInTheClipsFormat) {
  Unpack();
  // A new recording, shorter than line.wav, so its sample count shows it was the one imported.
  PcmAudio save = Speak("Saved!", folder / "save.wav");
  CliRun run = Run({"import", "speech_", "speech_00001.asf", "save.wav"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Imported " + folder / "save.wav" + " into " + Entry(1) + "\n");
  ClipInfo info = InfoOfFile(Entry(1));
  // The entry keeps its clip's format, XA r2 mono at 22050 Hz, and takes the recording's length.
  EXPECT_EQ(info.codecName, "XA r2");
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samples, save.Frames());

  CliRun status = Run({"status", "speech_"});
  EXPECT_EQ(status.status, 0);
  // Only entry 1 differs from speech.big, and it passes the checks.
  EXPECT_EQ(status.out,
            "Compared with " + folder / "speech.big" +
                "\n1\tspeech_00001.asf\tok\n1 of 3 entries changed, 0 with a problem\n");
}

// The same recording again: by default no more bytes per second than the clip (plain ADPCM, so
// the same size), with --quality best escape frames up to 5 % above it.
TEST_F(ClipVerbTest, ImportQualityGivesEscapeFramesRoomAboveTheClipsBytesPerSecond) {
  Unpack();
  // Size of entry 1 as unpacked, before any import.
  const size_t own = ReadBytes(Entry(1)).size();  // the stream and its padding in the data file
  std::vector<size_t> sizes;
  // Three imports of line.wav into entry 1: no option, "plain" and "best". Each records the size
  // of the resulting entry file.
  for (std::vector<std::string> quality :
       {std::vector<std::string>{}, {"--quality", "plain"}, {"--quality", "best"}}) {
    std::vector<std::string> args = {"import", "speech_", "1", "line.wav"};
    args.insert(args.end(), quality.begin(), quality.end());
    CliRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    sizes.push_back(ReadBytes(Entry(1)).size());
  }
  // Default and plain give equal sizes, never more than the original entry.
  EXPECT_LE(sizes[0], own);
  EXPECT_EQ(sizes[1], sizes[0]);
#ifndef _WIN32  // the voiced stand-in of Windows may have no frame an escape pays for
  EXPECT_GT(sizes[2], sizes[0]);
#endif
  // Integer arithmetic: a default of 10000 bytes allows best up to 10500.
  EXPECT_LE(sizes[2], sizes[0] * 105 / 100);
  // An unknown quality name exits with 2, unlike the 1 of the other failures in this file.
  EXPECT_EQ(Run({"import", "speech_", "1", "line.wav", "--quality", "loud"}).status, 2);
}

// A recording at another rate and channel count, louder than the clip it replaces.
TEST_F(ClipVerbTest, ImportConvertsAnotherRateAndChannelCountAndMatchesLoudness) {
  Unpack();
  // One second of 44100 Hz stereo at 220 Hz, unlike the clip's 22050 Hz mono.
  std::vector<uint8_t> wav = WavBytes(Tone(44100, 2, 44100, 220));
  WriteBytes(folder / "take.wav", std::string(wav.begin(), wav.end()));
  CliRun run = Run({"import", "speech_", "1", "take.wav", "--loudness", "match"});
  // The result depends on whether this build has FFmpeg.
  if (CliHasMedia()) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nLoudness matched: "), std::string::npos) << run.out;
    ClipInfo info = InfoOfFile(Entry(1));
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.channels, 1);
    // One second at 22050 Hz is 22050 samples, so the length survived conversion.
    EXPECT_EQ(info.samples, 22050u);
  } else {
    // Without FFmpeg both are refused, the folder left as it was.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tessaly-cli: loudness matching needs FFmpeg, which this build of the program "
              "lacks.\n");
    // The snapshot is taken after the refused --loudness run, then compared after the plain import
    // is also refused.
    const auto before = FilesUnder(folder / "speech_", Folders::Listed);
    run = Run({"import", "speech_", "1", "take.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessaly-cli: Cannot import \"" + folder / "take.wav" +
                           "\": its sample rate is 44100 Hz and the clip's 22050 Hz. This build "
                           "has no FFmpeg to convert it: convert the file to 22050 Hz first.\n");
    EXPECT_EQ(FilesUnder(folder / "speech_", Folders::Listed), before);
  }
}

// A missing or damaged entry file: import takes the archive's clip as the template, as the
// window's Replace does, and writes the entry.
TEST_F(ClipVerbTest, ImportIntoAMissingOrDamagedEntryTakesTheArchivesClip) {
  Unpack();
  PcmAudio save = Speak("Saved!", folder / "save.wav");
  // Entry 1 is removed first, then replaced by bytes that are not a clip. The first iteration's
  // import rewrites the entry, so the second damages a working file.
  for (const char* damage : {"missing", "damaged"}) {
    SCOPED_TRACE(damage);
    if (std::string(damage) == "missing")
      fs::remove(Entry(1));
    else
      WriteBytes(Entry(1), "not a clip");
    CliRun run = Run({"import", "speech_", "1", "save.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The output says when the archive's clip, not the entry file, supplied the format.
    EXPECT_EQ(run.out, "Imported " + folder / "save.wav" + " into " + Entry(1) +
                           "\n  the entry file was missing or damaged: the archive's clip was the "
                           "template\n");
    ClipInfo info = InfoOfFile(Entry(1));
    EXPECT_EQ(info.codecName, "XA r2");
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.samples, save.Frames());
  }
}

TEST_F(ClipVerbTest, AFailedImportLeavesTheFolderAsItWas) {
  Unpack();
  WriteBytes(folder / "notes.txt", "not audio");
  // 45 bytes whose odd-sized last chunk ends the file: the reader without FFmpeg once ran off it.
  std::string odd = "RIFF" + std::string("\x25\0\0\0", 4) + "WAVEfmt " +
                    std::string("\x10\0\0\0", 4) +
                    std::string("\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0", 16) + "LIST" +
                    std::string("\x01\0\0\0", 4) + "x";
  ASSERT_EQ(odd.size(), 45u);
  WriteBytes(folder / "odd.wav", odd);
  // One snapshot for all cases: every failed import must leave speech_ exactly as unpacked.
  auto before = FilesUnder(folder / "speech_", Folders::Listed);
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{"2", "notes.txt"}, "tessaly-cli: Cannot read"},
      {{"3", "line.wav"}, "tessaly-cli: the entry file holds no clip to replace: "},
      {{"9", "line.wav"}, "tessaly-cli: no entry \"9\" in " + folder / "speech_"},
      {{"1", "missing.wav"}, "tessaly-cli: Cannot "},
      {{"1", "odd.wav"}, "tessaly-cli: Cannot read audio file"},
  };
  // The entry is given as its number here, and the file name is resolved from the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    CliRun run = Run({"import", "speech_", c.args[0], c.args[1]});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
    EXPECT_EQ(FilesUnder(folder / "speech_", Folders::Listed), before);
  }
}

TEST_F(ClipVerbTest, ImportFromAFolderMatchesFilesByNameAndReportsWhatItSkipped) {
  Unpack();
  fs::create_directory(folder / "takes");
  // Files are matched to entries by base name: 00001 gets speech, and 00002 gets a 4000-frame tone
  // at the clip's 32000 Hz stereo.
  Speak("Saved!", folder / "takes/speech_00001.wav");
  std::vector<uint8_t> wav = WavBytes(Tone(32000, 2, 4000, 330));
  WriteBytes(folder / "takes/speech_00002.wav", std::string(wav.begin(), wav.end()));
  // Entry 3 is the hostile one, so its WAV is skipped, not imported.
  fs::copy_file(folder / "line.wav", folder / "takes/speech_00003.wav");
  WriteBytes(folder / "takes/notes.txt", "");

  CliRun run = Run({"import", "speech_", "--from", "takes"});
  EXPECT_EQ(run.status, 1);
  // notes.txt and speech_00003.wav are the two skipped files, and the skip makes the run exit 1.
  EXPECT_EQ(run.out,
            "Imported speech_00001.wav into speech_00001.asf\n"
            "Imported speech_00002.wav into speech_00002.asf\n"
            "Skipped notes.txt: its name matches no entry\n"
            "Imported 2 files, skipped 2\n");
  EXPECT_TRUE(
      run.err.starts_with("tessaly-cli: skipped speech_00003.wav: the entry file holds "
                          "no clip to replace"))
      << run.err;
  EXPECT_EQ(InfoOfFile(Entry(2)).samples, 4000u);
  // The skipped entry file keeps its bytes unchanged.
  EXPECT_EQ(ReadBytes(Entry(3)), kHostile);
}

TEST_F(ClipVerbTest, StatusAndPackRefuseReplacementsOfAnotherKindUnlessForced) {
  Unpack();
  // An entry that does not begin with "SCHl".
  WriteBytes(Entry(1), "RIFF, not a stream");
  // A valid stream at 44100 Hz, replacing a 32000 Hz clip, with 30000 frames, which makes the file
  // too large for the slot.
  WriteBytes(Entry(2), Encode(Tone(44100, 2, 30000, 440), PcmStereoTemplate(44100)));
  // Entry 2 has two problems on one line, separated by a tab; the slot note includes the file's
  // actual size.
  const std::string problems =
      "1\tspeech_00001.asf\tnot a stream: it doesn't begin with \"SCHl\"\n"
      "2\tspeech_00002.asf\tanother sample rate: 44100 Hz, the clip it replaces has 32000 Hz\t"
      "longer than its slot (" +
      std::to_string(fs::file_size(Entry(2))) +
      " bytes, slot 32256): packing moves later entries\n";

  CliRun status = Run({"status", "speech_"});
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.out, "Compared with " + folder / "speech.big" + "\n" + problems +
                            "2 of 3 entries changed, 2 with a problem\n");

  auto before = FilesUnder(folder.Path(), Folders::Listed);
  CliRun refused = Run({"pack", "speech_"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  // The refusal lists only the blocking problems: entry 2's slot note is absent from err.
  EXPECT_EQ(refused.err,
            Entry(1) + ": not a stream: it doesn't begin with \"SCHl\"\n" + Entry(2) +
                ": another sample rate: 44100 Hz, the clip it replaces has 32000 Hz\n"
                "tessaly-cli: nothing packed: replaced entries have problems (2); pack --force "
                "packs them as they are\n");
  // A refused pack leaves every file and folder as before.
  EXPECT_EQ(FilesUnder(folder.Path(), Folders::Listed), before);

  CliRun forced = Run({"pack", "speech_", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // A forced pack writes speech_.big beside the folder despite the problems.
  EXPECT_TRUE(fs::exists(folder / "speech_.big"));
}

TEST_F(ClipVerbTest, StatusWithoutThePairJudgesBySize) {
  Unpack();
  // With speech.big renamed, the folder's pair is gone.
  fs::rename(folder / "speech.big", folder / "elsewhere.big");
  WriteBytes(Entry(2), "RIFF");
  CliRun status = Run({"status", "speech_"});
  EXPECT_EQ(status.status, 1);
  // Without the pair, status compares against the recorded sizes. Only the rewritten entry 2 is
  // counted.
  EXPECT_EQ(status.out,
            "Judged by the recorded sizes: there is no speech.idx and speech.big beside the "
            "folder\n2\tspeech_00002.asf\tnot a stream: it doesn't begin with \"SCHl\"\n"
            "1 of 3 entries changed, 1 with a problem\n");
}

}  // namespace
}  // namespace tessaly::testing

namespace tessaly::testing {
namespace {

// The writing verbs' --json summaries (fields as the manual page gives them), and --quiet: the
// same work, nothing but errors said.
TEST_F(ClipVerbTest, WritingVerbsSummariseInJsonAndSayNothingWhenQuiet) {
  using nlohmann::json;
  // The first unpack, so all 3 entries are written and none kept.
  CliRun unpack = Run({"unpack", "speech.idx", "--json"});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(json::parse(unpack.out), json({{"unpacked", true},
                                           {"folder", folder / "speech_"},
                                           {"entries", 3},
                                           {"written", 3},
                                           {"kept", json::array()}}));
  CliRun exported = Run({"export", "speech_", "--entries", "1-2", "--to", "wavs", "--json"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // "stopped" is null and both lists are empty when every chosen clip is exported.
  EXPECT_EQ(json::parse(exported.out), json({{"folder", folder / "wavs"},
                                             {"chosen", 2},
                                             {"exported", 2},
                                             {"not_exported", json::array()},
                                             {"cut_short", json::array()},
                                             {"stopped", nullptr}}));
  CliRun imported = Run({"import", "speech_", "1", "line.wav", "--json"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const json importDocument = json::parse(imported.out);
  EXPECT_EQ(importDocument["imported"][0]["file"], folder / "line.wav");
  EXPECT_EQ(importDocument["imported"][0]["entry"], "speech_00001.asf");
  EXPECT_EQ(importDocument["skipped"], json::array());
  // Packing to "out" names the new pair after the folder: speech_.idx and speech_.big.
  CliRun packed = Run({"pack", "speech_", "--to", "out", "--json"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(json::parse(packed.out), json({{"packed", true},
                                           {"folder", folder / "speech_"},
                                           {"index", folder / "out/speech_.idx"},
                                           {"data", folder / "out/speech_.big"},
                                           {"entries", 3}}));

  // The order matters. The unpack needs --overwrite because speech_ already exists, and pack
  // writes quiet/speech_.idx into the folder export made. Verify and list then read that pair.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"unpack", "-q", "speech.idx", "--overwrite"},
        {"export", "speech_", "--quiet", "--entries", "2", "--to", "quiet"},
        {"import", "speech_", "1", "line.wav", "-q"},
        {"pack", "speech_", "--to", "quiet", "-q"},
        {"verify", "quiet/speech_.idx", "-q"},
        {"status", "speech_", "-q"},
        {"list", "quiet/speech_.idx", "-q"}}) {
    SCOPED_TRACE(args[0]);
    CliRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  // The quiet export still wrote its file.
  EXPECT_TRUE(fs::exists(folder / "quiet/speech_00002.wav"));
  // Errors still come.
  CliRun missing = Run({"verify", "missing.idx", "-q"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(missing.err.empty());
}

}  // namespace
}  // namespace tessaly::testing
