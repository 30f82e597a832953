// tessaly-cli as a script sees it: output, exit status and the files each verb leaves.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "support/ArchiveBuilder.h"
#include "support/TempFolder.h"

namespace tessaly::testing {
namespace {

// Two blocks: entries at 0 and 4096 in block 0, one at 10240 in block 1 (its Offset). With a
// data file of 12000 bytes the streams are 4096, 6144 and 1760 bytes long.
ArchiveBuilder ThreeEntries() {
  ArchiveBuilder archive;
  // Entry starts are counted in units of 256 bytes plus the block's offset: {0, 16} gives 0 and
  // 4096. The id 0x1234 is the 4660 in the rows below, and unknwn1 to unknwn4 are their 1 2 3 4
  // columns.
  archive.Block({.units = {0, 16},
                 .offset = 0,
                 .id = 0x1234,
                 .digitIndex = 3,
                 .unknwn1 = 1,
                 .unknwn2 = 2,
                 .unknwn3 = 3,
                 .unknwn4 = 4});
  // Unit 0 plus offset 10240 puts the third entry at 10240. The fields left out appear as 0 in
  // kRow3's digit and unknwn columns.
  archive.Block({.units = {0}, .offset = 10240, .id = 7});
  return archive;
}
// The data file's length, which fixes the last stream's size: 12000 − 10240 = 1760.
constexpr size_t kDataSize = 12000;

// The titles as list prints them: UTF-8 (the index's own Latin-1 "\xE5" converted).
const std::string kHeader =
    "#\tName\tID\tBlock #\tASF count\tDigit Ind\xC3\xA5x\tReal Address\tAddress\tOffset\tPos in "
    "Block\tOffset Pos\tBlock Pos\tUnknwn1\tUnknwn2\tUnknwn3\tUnknwn4\tSize\n";
// Each row ends in an empty Size column ("\t\n"). The list test inserts the size before the
// newline, while the cut-short listing expects row 1 exactly as written here.
const std::string kRow1 =
    "1\tspeech_00001.asf\t4660\t0\t2\t3\t0\t0\t0\t132\t100\t120\t1\t2\t3\t4\t\n";
// Block 0 holds two entries, hence ASF count 2. Real Address 4096 is Address 4096 plus the block's
// Offset 0.
const std::string kRow2 =
    "2\tspeech_00002.asf\t4660\t0\t2\t3\t4096\t4096\t0\t137\t100\t120\t1\t2\t3\t4\t\n";
// Real Address 10240 is Address 0 plus block 1's Offset 10240. The block holds one entry, so its
// ASF count is 1.
const std::string kRow3 =
    "3\tspeech_00003.asf\t7\t1\t1\t0\t10240\t0\t10240\t154\t116\t142\t0\t0\t0\t0\t\n";

// WritePair is given the base name "speech"; the tests then use speech.idx and speech.big.
void WriteThreeEntries(const TempFolder& folder) {
  ArchiveBuilder archive = ThreeEntries();
  WritePair(folder, "speech", archive.Index(), archive.Data(kDataSize));
}

// The first stream starts at 256: the sizes add up to 11744, not 12000.
void WriteLateFirstEntry(const TempFolder& folder) {
  ArchiveBuilder archive = ThreeEntries();
  // Unit 1 moves the first start to 256, so the sizes are 3840, 6144 and 1760. They add to 11744,
  // 256 short of the data file.
  archive.blocks[0].units = {1, 16};
  WritePair(folder, "speech", archive.Index(), archive.Data(kDataSize));
}

// The second entry's start holds no "SCHl".
void WriteMissingSchl(const TempFolder& folder) {
  // SCHl is placed only at 0 and 10240, so the check fails at the second entry's 4096.
  WritePair(folder, "speech", ThreeEntries().Index(),
            ArchiveBuilder::DataWithSchl(kDataSize, {0, 10240}));
}

void WriteEmptyData(const TempFolder& folder) {
  // The index is left intact; the expected message shows the very first check, at offset 0,
  // failing.
  WritePair(folder, "speech", ThreeEntries().Index(), "");
}

// The third entry starts at 256, before the second: the sizes still add up to 12000, but the
// second one's (4294963456) is too large to be read back.
void WriteBackwardsEntry(const TempFolder& folder) {
  ArchiveBuilder archive = ThreeEntries();
  // The third start becomes 1 × 256 + 0 = 256, so the second size is 256 − 4096 = −3840. As an
  // unsigned 32-bit value that is 4294963456. The sum is still 4096 − 3840 + 11744 = 12000.
  archive.blocks[1] = {.units = {1}, .offset = 0};
  WritePair(folder, "speech", archive.Index(), archive.Data(kDataSize));
}

void WriteUnpackedWithoutSecondEntry(const TempFolder& folder) {
  WriteThreeEntries(folder);
  ASSERT_EQ(RunCli({"unpack", "speech.idx"}, folder.Path()).status, 0);
  // With one stream file gone, pack's expected message names exactly that path.
  std::filesystem::remove(folder / "speech_/speech_00002.asf");
}

#ifndef _WIN32
// The data file is a pipe.
void WritePipeData(const TempFolder& folder) {
  ArchiveBuilder archive = ThreeEntries();
  WriteBytes(folder / "speech.idx", archive.Index());
  // A named pipe replaces speech.big; nothing ever writes to it. The expected message shows unpack
  // refusing it by its kind.
  ASSERT_EQ(::mkfifo((folder / "speech.big").c_str(), 0666), 0);
}
#endif

void MakeEmptyFolder(const TempFolder& folder) {
  // The folder ends in an underscore like one unpack writes, but holds none of the resource files
  // pack looks for.
  std::filesystem::create_directory(folder / "x_");
}

// "@/name" in expected texts stands for a path in the test's folder, up to the next blank or
// quotation mark.
std::string Expand(std::string text, const TempFolder& folder) {
  // For example, "File: @/missing.idx not found.\n" has "@/missing.idx" replaced by the folder's
  // path joined with "missing.idx", stopping at the blank.
  for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + 1)) {
    // When no blank, newline or quotation mark follows, find returns npos and min clamps the end
    // to the text's length.
    size_t end = std::min(text.find_first_of(" \n\"", at), text.size());
    std::string path = folder / text.substr(at + 2, end - at - 2);
    text.replace(at, end - at, path);
    // With the next find starting at at + 1, the search resumes just past the inserted path, so an
    // "@/" inside the folder's own path is never expanded again.
    at += path.size() - 1;
  }
  return text;
}

// One failing run: an optional setup that writes files into a fresh folder, then the arguments and
// the exact output and error texts, both passed through Expand.
struct FailureCase {
  const char* name;
  // Null for cases that need an empty folder.
  void (*setup)(const TempFolder&);
  std::vector<std::string> args;
  std::string out;
  std::string err;
  std::vector<std::string> present;  // paths that must exist afterwards
  std::vector<std::string> absent;   // paths that must not
};

TEST(CliFailures, ExitOneWithTheWindowsMessagesOnStandardError) {
  // In the unpack cases, "present" and "absent" pin down how far each failure got before it
  // stopped. Examples are the folder without its first stream, and the first stream without the
  // second or the table. The verify case that fails the SCHl check reports one entry, the one
  // before the failed check. The list case still prints its status lines after the cut-short
  // table.
  const std::vector<FailureCase> cases = {
      {"unpack: missing archive",
       nullptr,
       {"unpack", "missing.big"},
       "",
       "File: @/missing.idx not found.\n",
       {},
       {"missing_"}},
      {"unpack: sizes don't add up",
       WriteLateFirstEntry,
       {"unpack", "speech.idx"},
       "",
       "Error with filesize extracting.\n",
       {"speech_"},
       {"speech_/speech_00001.asf"}},
      {"unpack: failed SCHl check writes nothing",
       WriteMissingSchl,
       {"unpack", "speech.idx"},
       "",
       "SCHl not found in 4096\nin speech.big, entry 2 of 3\n"
       "tessaly-cli: nothing unpacked: the listing was cut short at an entry whose start holds "
       "no SCHl\n",
       {},
       {"speech_"}},
      {"unpack --to: failed SCHl check makes no folder",
       WriteMissingSchl,
       {"unpack", "speech.big", "--to", "out"},
       "",
       "SCHl not found in 4096\nin speech.big, entry 2 of 3\n"
       "tessaly-cli: nothing unpacked: the listing was cut short at an entry whose start holds "
       "no SCHl\n",
       {},
       {"out", "speech_"}},
      {"unpack: silent stop on an empty data file",
       WriteEmptyData,
       {"unpack", "speech.idx"},
       "",
       "SCHl not found in 0\nin speech.big, entry 1 of 3\n"
       "tessaly-cli: nothing unpacked: the data file or the index file is empty\n",
       {},
       {"speech_"}},
      {"unpack: framework error",
       WriteBackwardsEntry,
       {"unpack", "speech.idx"},
       "",
       // The error box's text, in the program's voice.
       "tessaly-cli: '4294963456' is not a valid integer value.\n",
       {"speech_/speech_00001.asf"},
       {"speech_/speech_00002.asf", "speech_/speech_.tbl"}},
#ifndef _WIN32
      // The archive is the cause, not the folder beside it.
      {"unpack: a pipe as the data file",
       WritePipeData,
       {"unpack", "speech.idx"},
       "",
       "tessaly-cli: Cannot open file \"@/speech.big\". It is a pipe, not a regular file.\n",
       {},
       {"speech_"}},
#endif
      {"verify: sizes don't add up",
       WriteLateFirstEntry,
       {"verify", "speech.idx"},
       "not consistent\nentries: 3\ndata size: 12000\n",
       "tessaly-cli: the entry sizes add up to 11744 bytes, the data file holds 12000\n",
       {},
       {"speech_"}},
      {"verify: failed SCHl check",
       WriteMissingSchl,
       {"verify", "speech.big"},
       "not consistent\nentries: 1\ndata size: 12000\n",
       "SCHl not found in 4096\nin speech.big, entry 2 of 3\n",
       {},
       {"speech_"}},
      {"verify: a size unpack can't read back",
       WriteBackwardsEntry,
       {"verify", "speech.idx"},
       "not consistent\nentries: 3\ndata size: 12000\n",
       "tessaly-cli: entry 2 has the size 4294963456, more than a stream can hold (its start "
       "lies before the entry above it)\n",
       {},
       {"speech_"}},
      {"list: failed SCHl check",
       WriteMissingSchl,
       {"list", "speech.idx"},
       kHeader + kRow1 + "\nspeech.idx - speech.big\nAsf count: 2\nRead 142 bytes of 156\n",
       "SCHl not found in 4096\nin speech.big, entry 2 of 3\n"
       "tessaly-cli: the listing was cut short: only the entries before the failed one are "
       "shown\n",
       {},
       {"speech_"}},
      {"list: missing archive",
       nullptr,
       {"list", "missing.idx"},
       "",
       "File: @/missing.idx not found.\n",
       {},
       {}},
      {"pack: resources missing",
       MakeEmptyFolder,
       {"pack", "x_"},
       "",
       "Resource files not found in @/x_\n",
       {},
       {"x_.idx", "x_.big"}},
      {"pack: entry file missing",
       WriteUnpackedWithoutSecondEntry,
       {"pack", "speech_"},
       "",
       "File not found @/speech_/speech_00002.asf\n",
       {},
       {"speech_.idx"}},
  };
  // Each case gets its own TempFolder, so files one case leaves cannot change another's outcome.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.setup) c.setup(folder);
    CliRun run = RunCli(c.args, folder.Path());
    // Every case here exits 1, including the list and verify ones that still print a report on
    // standard output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Expand(c.out, folder));
    EXPECT_EQ(run.err, Expand(c.err, folder));
    for (const std::string& path : c.present)
      EXPECT_TRUE(std::filesystem::exists(folder / path)) << path;
    for (const std::string& path : c.absent)
      EXPECT_FALSE(std::filesystem::exists(folder / path)) << path;
  }
}

// Each test starts from the three-entry pair written by SetUp in its own folder.
class CliVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteThreeEntries(folder);
    index = ReadBytes(folder / "speech.idx");
    // The original bytes, kept so streams and copies can be compared byte for byte.
    data = ReadBytes(folder / "speech.big");
  }
  CliRun Run(const std::vector<std::string>& args) { return RunCli(args, folder.Path()); }

  TempFolder folder;
  std::string index, data;
};

TEST_F(CliVerbTest, UnpackWritesEveryStreamAndReportsTheFolderOnStandardOutput) {
  CliRun run = Run({"unpack", "speech.big"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Successfully extracted to " + folder / "speech_" + "\n");
  EXPECT_EQ(run.err, "");
  // Each stream is the exact slice from its start to the next start: 0–4096, 4096–10240 and 10240
  // to the end.
  EXPECT_EQ(ReadBytes(folder / "speech_/speech_00001.asf"), data.substr(0, 4096));
  EXPECT_EQ(ReadBytes(folder / "speech_/speech_00002.asf"), data.substr(4096, 6144));
  EXPECT_EQ(ReadBytes(folder / "speech_/speech_00003.asf"), data.substr(10240));
  // The .id file in the unpack folder is a byte copy of the index.
  EXPECT_EQ(ReadBytes(folder / "speech_/speech_.id"), index);
  std::string table = ReadBytes(folder / "speech_/speech_.tbl");
  // Only the presence of each CRLF-ended line is checked, not their order. The sizes are the 4096,
  // 6144 and 1760 worked out in ThreeEntries.
  for (const char* size : {"16,1,4096\r\n", "16,2,6144\r\n", "16,3,1760\r\n"})
    EXPECT_NE(table.find(size), std::string::npos) << size;
}

TEST_F(CliVerbTest, PathsAreResolvedAsTheDialogsWouldGiveThem) {
  std::filesystem::create_directory(folder / "sub");
  // The five spellings cover relative, dot, parent, absolute and doubled-slash forms. Each must
  // name the same folder in the output. From the second run on, speech_ already exists, and unpack
  // still exits 0.
  for (const std::string& argument :
       {std::string("speech.idx"), std::string("./speech.big"), std::string("sub/../speech.idx"),
        folder / "speech.idx", folder.Path() + "//sub/./../speech.big"}) {
    SCOPED_TRACE(argument);
    CliRun run = Run({"unpack", argument});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Successfully extracted to " + folder / "speech_" + "\n");
  }
}

TEST_F(CliVerbTest, UnpackOfAnUpperCasePairFindsTheIndex) {
  std::filesystem::rename(folder / "speech.idx", folder / "SPEECH.IDX");
  std::filesystem::rename(folder / "speech.big", folder / "SPEECH.BIG");
  // Given only the .BIG name, unpack has to find the upper-case .IDX. Its folder and entry names
  // keep the upper-case base: SPEECH_ and SPEECH_00003.asf.
  CliRun run = Run({"unpack", "SPEECH.BIG"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Successfully extracted to " + folder / "SPEECH_" + "\n");
  EXPECT_EQ(ReadBytes(folder / "SPEECH_/SPEECH_00003.asf"), data.substr(10240));
  EXPECT_EQ(ReadBytes(folder / "SPEECH_/SPEECH_.id"), index);
}

// Names are UTF-8 inside the program whatever the system: on Windows they reach the system as
// UTF-16, so a pair whose folder and name aren't ASCII unpacks and packs like any other.
TEST_F(CliVerbTest, NamesOutsideAsciiUnpackAndPack) {
  const std::string place = "Kommentar \xC3\xA9t\xC3\xA9", name = "\xE5\xAE\x9F\xE6\xB3\x81";
  std::filesystem::create_directory(FsPath(folder / place));
  for (const char* ext : {".idx", ".big"})
    std::filesystem::rename(FsPath(folder / ("speech" + std::string(ext))),
                            FsPath(folder / (place + "/" + name + ext)));

  // The pair is moved into a folder and renamed, both with non-ASCII names, before unpack runs on
  // it.
  CliRun unpack = Run({"unpack", place + "/" + name + ".big"});
  EXPECT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(unpack.out, "Successfully extracted to " + folder / (place + "/" + name + "_") + "\n");
  // Only the last stream's size is checked: everything from 10240 to the end.
  EXPECT_EQ(std::filesystem::file_size(
                FsPath(folder / (place + "/" + name + "_/" + name + "_00003.asf"))),
            data.size() - 10240);
  CliRun pack = Run({"pack", place + "/" + name + "_"});
  EXPECT_EQ(pack.status, 0) << pack.err;
  // No stream changed, so the packed data file is as long as the original.
  EXPECT_EQ(std::filesystem::file_size(FsPath(folder / (place + "/" + name + "_.big"))),
            data.size());
}

TEST_F(CliVerbTest, ListPrintsTheTableThenTheStatusTextsAndWritesNothing) {
  // A snapshot of the folder's files, compared afterwards to show list wrote nothing.
  auto before = FilesUnder(folder.Path(), Folders::Listed);
  CliRun run = Run({"list", "speech.idx"});
  EXPECT_EQ(run.status, 0);
  // Each row's size as unpack's table file has it: to the next start, the last to the data's end.
  auto sized = [](std::string row, const char* size) { return row.insert(row.size() - 1, size); };
  EXPECT_EQ(run.out, kHeader + sized(kRow1, "4096") + sized(kRow2, "6144") + sized(kRow3, "1760") +
                         "\nspeech.idx - speech.big\nAsf count: 3\nRead 156 bytes of 156\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FilesUnder(folder.Path(), Folders::Listed), before);
}

TEST_F(CliVerbTest, VerifyReportsAConsistentPairAndWritesNothing) {
  auto before = FilesUnder(folder.Path(), Folders::Listed);
  CliRun run = Run({"verify", "speech.big"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "consistent\nentries: 3\ndata size: 12000\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FilesUnder(folder.Path(), Folders::Listed), before);
}

// --json: one document per run, with the documented field names and types.
TEST_F(CliVerbTest, JsonDocumentsOfListVerifyInfoAndStatus) {
  using nlohmann::json;
  CliRun list = Run({"list", "--json", "speech.idx"});
  EXPECT_EQ(list.status, 0) << list.err;
  const json listed = json::parse(list.out);
  EXPECT_EQ(listed["complete"], true);
  ASSERT_EQ(listed["entries"].size(), 3u);
  EXPECT_EQ(listed["entries"][1]["name"], "speech_00002.asf");
  // A name that is valid UTF-8 carries no name_bytes field.
  EXPECT_FALSE(listed["entries"][1].contains("name_bytes"));
  EXPECT_EQ(listed["entries"][1]["id"], 4660);
  EXPECT_EQ(listed["entries"][2]["real_address"], 10240);
  EXPECT_EQ(listed["entries"][0]["size"], 4096);
  EXPECT_EQ(listed["entries"][2]["size"], 1760);
  EXPECT_EQ(listed["status"],
            json({"speech.idx - speech.big", "Asf count: 3", "Read 156 bytes of 156"}));

  // --json is accepted after the archive as well as before it.
  CliRun verify = Run({"verify", "speech.big", "--json"});
  EXPECT_EQ(verify.status, 0);
  EXPECT_EQ(
      json::parse(verify.out),
      json({{"consistent", true}, {"entries", 3}, {"data_size", 12000}, {"problem", nullptr}}));
  // The same folder's pair is overwritten with the late-first-entry one, so verify now fails with
  // exit 1. The problem text names the 11744 total.
  WriteLateFirstEntry(folder);
  verify = Run({"verify", "--json", "speech.big"});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(json::parse(verify.out)["consistent"], false);
  EXPECT_NE(json::parse(verify.out)["problem"].get<std::string>().find("11744"), std::string::npos);

  // The consistent pair is restored before unpack, so status has a clean unpack to compare
  // against.
  WriteThreeEntries(folder);
  ASSERT_EQ(Run({"unpack", "speech.idx"}).status, 0);
  // "SCHl and more" is 13 bytes, the length status reports for the changed second entry.
  WriteBytes(folder / "speech_/speech_00002.asf", "SCHl and more");
  CliRun status = Run({"status", "--json", "speech_"});
  const json changes = json::parse(status.out);
  EXPECT_EQ(changes["compared_with"], folder / "speech.big");
  EXPECT_EQ(changes["entries"], 3);
  EXPECT_EQ(changes["changed"], 1);
  ASSERT_EQ(changes["changes"].size(), 1u);
  EXPECT_EQ(changes["changes"][0]["number"], 2);
  EXPECT_EQ(changes["changes"][0]["length"], 13);
  EXPECT_TRUE(changes["changes"][0]["problems"].is_array());

  CliRun info = Run({"info", "--json", "speech.idx"});
  const json clips = json::parse(info.out);
  ASSERT_EQ(clips["clips"].size(), 3u);
  EXPECT_EQ(clips["clips"][0]["number"], 1);
  // Each clip still gets an entry, with readable false and a reason string instead of audio
  // details.
  EXPECT_EQ(clips["clips"][0]["readable"], false);  // these streams hold no audio header
  EXPECT_TRUE(clips["clips"][0]["reason"].is_string());
}

// A pair named in Latin-1 (not UTF-8): each JSON name shows U+FFFD for the byte that is no UTF-8
// and carries its exact bytes in hexadecimal, which name the file; UTF-8 names carry none.
TEST(CliJson, ANameThatIsNotUtf8KeepsItsBytes) {
#ifdef _WIN32
  // Windows has no way to make a file name that is not UTF-8, so the case cannot arise there.
  GTEST_SKIP() << "Windows file names are Unicode: every name is UTF-8 here";
#endif
  using nlohmann::json;
  TempFolder folder;
  // The literal is split because a hex escape takes every hex digit that follows. Written as one
  // piece, "\xE9ech" would run the 'e' and 'c' into the escape.
  const std::string base =
      "sp\xE9"
      "ech";
  ArchiveBuilder archive = ThreeEntries();
  WritePair(folder, base, archive.Index(), archive.Data(kDataSize));
  // Each byte becomes two lowercase hex digits, high half first. For example, 0xE9 gives 14 → 'e'
  // and 9 → '9', so "e9".
  auto hex = [](const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
      text += "0123456789abcdef"[c >> 4];
      text += "0123456789abcdef"[c & 0xF];
    }
    return text;
  };
  // \xEF\xBF\xBD is U+FFFD in UTF-8, standing where the Latin-1 byte was. It is split off like
  // base for the same hex-escape reason.
  const std::string shown =
                        "sp\xEF\xBF\xBD"
                        "ech_00002.asf",
                    entry = base + "_00002.asf";

  CliRun list = RunCli({"list", "--json", base + ".idx"}, folder.Path());
  ASSERT_EQ(list.status, 0) << list.err;
  const json listed = json::parse(list.out)["entries"][1];
  EXPECT_EQ(listed["name"], shown);
  EXPECT_EQ(listed["name_bytes"], hex(entry));

  ASSERT_EQ(RunCli({"unpack", base + ".idx"}, folder.Path()).status, 0);
  const std::string unpacked = folder / (base + "_");
  // The unpacked file is named with the original bytes, not the U+FFFD text.
  EXPECT_TRUE(std::filesystem::exists(unpacked + "/" + entry));
  WriteBytes(unpacked + "/" + entry, "SCHl and more");
  const json status = json::parse(RunCli({"status", "--json", base + "_"}, folder.Path()).out);
  EXPECT_EQ(status["changes"][0]["name"], shown);
  EXPECT_EQ(status["changes"][0]["name_bytes"], hex(entry));
  // The compared path's bytes are given too, since the folder path holds the Latin-1 base name.
  EXPECT_EQ(status["compared_with_bytes"], hex(folder / (base + ".big")));

  const json info = json::parse(RunCli({"info", "--json", base + "_"}, folder.Path()).out);
  EXPECT_EQ(info["clips"][1]["name"], shown);
  EXPECT_EQ(info["clips"][1]["name_bytes"], hex(entry));
}

TEST_F(CliVerbTest, OutputThatCanNotBeWrittenIsAFailure) {
  // Writing to /dev/full always fails for lack of space, so the tool's flush of standard output
  // fails. Because a stdout path is given, run.out is not read.
  CliRun run = RunCli({"list", "speech.idx"}, folder.Path(), "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tessaly-cli: can't write the standard output\n");
}

// The second entry (6144 bytes, the last of its block) is replaced by 6300 bytes: it is stored
// as 6400, and the third entry, in the next block, moves up by 256.
TEST_F(CliVerbTest, PackBuildsAPairThatListsAndVerifiesWithTheMovedEntry) {
  ASSERT_EQ(Run({"unpack", "speech.idx"}).status, 0);
  // 4 bytes of SCHl plus 6296 filler bytes make 6300.
  std::string replacement = "SCHl" + std::string(6296, '\x42');
  WriteBytes(folder / "speech_/speech_00002.asf", replacement);

  CliRun run = Run({"pack", "speech_/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Successfully saved to " + folder / "speech_.idx" + "\nand " +
                         folder / "speech_.big" + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(folder / "speech_.big"),
            data.substr(0, 4096) + replacement + std::string(100, '\0') + data.substr(10240));

  CliRun verify = Run({"verify", "speech_.idx"});
  EXPECT_EQ(verify.status, 0);
  // The new size: 4096 + 6400 + 1760 = 12256.
  EXPECT_EQ(verify.out, "consistent\nentries: 3\ndata size: 12256\n");
  CliRun list = Run({"list", "speech_.big"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nspeech_.idx - speech_.big\n"), std::string::npos);
  // The packed base is "speech_", so entries are named "speech__…". The third starts at 4096 +
  // 6400 = 10496, carried in its block's Offset with Address 0.
  EXPECT_NE(list.out.find("3\tspeech__00003.asf\t7\t1\t1\t0\t10496\t0\t10496\t"), std::string::npos)
      << list.out;
}

// A root folder has no name to pack to: said at once, not after waiting for a lock.
TEST(CliFailures, PackOfARootFolderFindsNoResourceFiles) {
  TempFolder folder;
  // "/" has no last name component for pack to name its output after.
  CliRun run = RunCli({"pack", "/"}, folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("Resource files not found in ")) << run.err;
  // The lock wait's message must not appear: the failure comes before any lock is tried.
  EXPECT_EQ(run.err.find("Another pack"), std::string::npos);
}

TEST(CliUsage, UsageErrorsExitTwoWithoutRunningAnything) {
  TempFolder folder;
  WriteThreeEntries(folder);
  // Each case is a usage mistake: a missing or unknown verb, a missing or extra argument, an
  // unknown option, or an empty argument where a path or value belongs.
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"frobnicate"},
                                                       {"unpack"},
                                                       {"list", "speech.idx", "extra"},
                                                       {"verify", "--bogus", "speech.idx"},
                                                       // An empty argument names nothing.
                                                       {"list", ""},
                                                       {"verify", ""},
                                                       {"unpack", ""},
                                                       {"pack", ""},
                                                       {"info", ""},
                                                       {"status", ""},
                                                       {"export", "speech.idx", "--to", ""},
                                                       {"import", "speech_", "1", ""},
                                                       {"import", "speech_", "--from", ""}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ...");
    CliRun run = RunCli(args, folder.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tessaly-cli: ")) << run.err;
  }
  // Even the cases that run unpack on the pair's folder must leave no unpack folder behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "speech_"));
}

// Mistyped verbs and options, and what users of other tools type first, get an answer that says
// what to type instead.
TEST(CliUsage, MistakesGetADidYouMeanOrTheHelp) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"unpak", "speech.idx"},
       2,
       "",
       "tessaly-cli: 'unpak' is not a command. Did you mean 'unpack'?\n"
       "Run 'tessaly-cli --help' for what each does.\n"},
      {{"staus"}, 2, "", "tessaly-cli: 'staus' is not a command. Did you mean 'status'?\n"},
      {{"zip"}, 2, "", "The commands are: unpack pack list verify info export import status."},
      {{"help"}, 0, "Usage: tessaly-cli [OPTIONS] SUBCOMMAND", ""},
      {{"-V"}, 0, "tessaly-cli ", ""},
      {{"-v"}, 2, "", "tessaly-cli: '-v' is not an option. Did you mean '-V'?\n"},
      {{"--bogus"}, 2, "", "tessaly-cli: '--bogus' is not an option. The options are: "},
      {{"export", "speech.idx", "--entires", "2", "--to", "x"},
       2,
       "",
       "tessaly-cli: '--entires' is not an option of export. Did you mean '--entries'?\n"
       "Run 'tessaly-cli export --help' for the options.\n"},
      {{"unpack", "speech.idx", "--overwirte"},
       2,
       "",
       "tessaly-cli: '--overwirte' is not an option of unpack. Did you mean '--overwrite'?\n"},
      // A word cut short is taken for the one option it begins.
      {{"unpack", "speech.idx", "--keep"}, 2, "", "Did you mean '--keep-changed'?\n"},
      // Other archivers' folder option is --to; another letter is no slip for -h.
      {{"unpack", "-o", "d", "speech.idx"}, 2, "", "of unpack. Did you mean '--to'?\n"},
      {{"pack", "speech_", "-C", "d"}, 2, "", "of pack. Did you mean '--to'?\n"},
      {{"unpack", "-x", "speech.idx"}, 2, "", "'-x' is not an option of unpack. The options are:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CliRun run = RunCli(c.args, folder.Path());
    EXPECT_EQ(run.status, c.status);
    // The expected texts are fragments. An empty one is found in any output, so it checks nothing
    // on standard output.
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    // An empty expected error means the error stream must be empty exactly; otherwise only the
    // fragment must appear.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// A file of the wrong kind gets a message that names it and says what to type instead, and
// nothing runs.
TEST(CliUsage, WrongKindsOfFileAreNamedWithWhatToTypeInstead) {
  TempFolder folder;
  WriteThreeEntries(folder);
  // The file starts with a RIFF WAVE header under an .idx name, so the tool must look at its
  // contents, not its extension.
  WriteBytes(folder / "take.idx", "RIFF\x24\0\0\0WAVEfmt ");
  ASSERT_EQ(RunCli({"unpack", "speech.idx"}, folder.Path()).status, 0);
  std::filesystem::create_directory(folder / "plain");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"unpack", "take.idx"},
       "take.idx' is a WAV file, not an archive's index (.idx) or data file (.big). To put a "
       "recording in the place of a clip, unpack the archive and use 'tessaly-cli import FOLDER "
       "ENTRY take.idx'.\n"},
      {{"pack", "speech.idx"},
       "speech.idx' is a file: pack takes the folder that unpack wrote: 'tessaly-cli pack "
       "speech_'.\n"},
      {{"pack", "take.big"}, ""},  // no such file: pack's own message
      {{"status", "speech_/speech_00001.asf"}, "is a file: status takes the folder that unpack"},
      {{"unpack", "speech_"},
       "speech_' is a folder: unpack takes an archive's index (.idx) or data file (.big). A "
       "folder that unpack wrote is packed with 'tessaly-cli pack speech_'.\n"},
      // A folder unpack never wrote gets no such advice.
      {{"list", "plain"},
       "plain' is a folder: list takes an archive's index (.idx) or data file "
       "(.big).\n"},
      {{"verify", "speech_/speech_00003.asf"},
       "speech_00003.asf' is a single clip, not an archive: verify takes the pair's index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    CliRun run = RunCli(c.args, folder.Path());
    // An empty expected text marks a path that does not exist. That is a plain failure (exit 1)
    // with pack's own message, not a usage error.
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 1) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    // Each usage message names the file by its full path, starting with the test folder.
    EXPECT_TRUE(run.err.starts_with("tessaly-cli: '" + folder.Path())) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // Neither pack nor unpack may have run: no packed pair of speech_ and no unpack folder for take.
  EXPECT_FALSE(std::filesystem::exists(folder / "speech_.idx"));
  EXPECT_FALSE(std::filesystem::exists(folder / "take_"));
}

TEST(CliUsage, HelpForEveryVerbAndVersion) {
  TempFolder folder;
  for (const char* verb : {"unpack", "pack", "list", "verify"}) {
    CliRun run = RunCli({verb, "--help"}, folder.Path());
    EXPECT_EQ(run.status, 0) << verb;
    EXPECT_NE(run.out.find(std::string("Usage: tessaly-cli ") + verb), std::string::npos)
        << run.out;
    // Every verb's help lists --quiet.
    EXPECT_NE(run.out.find("--quiet"), std::string::npos) << verb;
  }
  CliRun help = RunCli({"--help"}, folder.Path());
  EXPECT_EQ(help.status, 0);
  for (const char* verb : {"unpack", "pack", "list", "verify"})
    EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
  CliRun version = RunCli({"--version"}, folder.Path());
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 can only match at the start, so this is a starts-with check.
  EXPECT_EQ(version.out.rfind("tessaly-cli ", 0), 0u) << version.out;
}

// What the argument parser rejects is said in the program's voice: what is wrong in words, then
// where the help is.
TEST(CliUsage, ParserMistakesAreSaidInTheProgramsVoice) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{},
       "tessaly-cli: give a command: unpack, pack, list, verify, info, export, import or status.\n"
       "Run 'tessaly-cli --help' for what each does.\n"},
      {{"unpack"},
       "tessaly-cli: unpack needs ARCHIVE: the index (.idx) or the data file (.big) of the pair.\n"
       "Run 'tessaly-cli unpack --help' for the options.\n"},
      {{"export", "speech.idx"}, "tessaly-cli: export needs --to DIR: the folder for the WAV"},
      {{"list", "a.idx", "b.idx"},
       "tessaly-cli: 'b.idx' is one argument too many: list takes ARCHIVE.\n"},
      {{"import", "f_", "1", "a.wav", "b.wav"},
       "tessaly-cli: 'b.wav' is one argument too many: import takes FOLDER [ENTRY] [AUDIOFILE].\n"},
      {{"unpack", "speech.idx", "--to"},
       "tessaly-cli: --to needs a value, DIR: the folder to write the unpack folder in"},
      {{"import", "f_", "1", "a.wav", "--quality", "best2"},
       "tessaly-cli: 'best2' is not a value of --quality: it takes clip, best or plain.\n"
       "Run 'tessaly-cli import --help' for the options.\n"},
      {{"unpack", "speech.idx", "--overwrite", "--keep-changed"},
       "tessaly-cli: --overwrite and --keep-changed can't be given together.\n"},
      {{"import", "f_"}, "tessaly-cli: import: give either ENTRY and AUDIOFILE, or --from DIR.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size()));
    CliRun run = RunCli(c.args, folder.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Only the first line is compared as a prefix. find returns npos for a one-line text, and
    // substr then keeps the whole string.
    EXPECT_TRUE(run.err.starts_with(c.err.substr(0, c.err.find('\n')))) << run.err;
    // A text ending in a newline is complete and must appear in full; the cut-short ones are
    // checked by their first line only.
    if (c.err.ends_with('\n')) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

// `help VERB` is `VERB --help`, and help fits 80 columns when the output is no terminal.
TEST(CliUsage, HelpOfAVerbEitherWayFittedToEightyColumns) {
  TempFolder folder;
  // The forms come in pairs: even index "help VERB", the next one "VERB --help". The first pair is
  // bare help and --help.
  std::vector<std::vector<std::string>> pairs = {{"help"}, {"--help"}};
  for (const char* verb :
       {"unpack", "pack", "list", "verify", "info", "export", "import", "status"})
    pairs.push_back({"help", verb}), pairs.push_back({verb, "--help"});
  for (size_t i = 0; i < pairs.size(); i += 2) {
    // Names the verb, or "--help" for the first pair.
    SCOPED_TRACE(pairs[i + 1][0]);
    // Output goes to a file, not a terminal, so the 80-column width applies.
    CliRun help = RunCli(pairs[i], folder.Path());
    CliRun dashes = RunCli(pairs[i + 1], folder.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, dashes.out);
    EXPECT_NE(help.out.find("Usage: tessaly-cli"), std::string::npos) << help.out;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
}  // namespace tessaly::testing
