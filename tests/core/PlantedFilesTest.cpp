// Files someone else put where the program reads or writes: a hidden commit record naming other
// files, links at an entry's name or to another folder, folders where an output goes, and pipes
// where a file is read. None of them makes a command touch anything but the pair's own files.
#ifndef _WIN32
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Listing.h"
#include "base/Errors.h"
#include "base/FileCommit.h"
#include "base/Files.h"
#include "clips/EntryStreams.h"
#include "clips/WavAudioSource.h"
#include "packing/Packing.h"
#include "packing/Unpacking.h"
#include "support/CommitRecord.h"
#include "support/ErrorText.h"
#include "support/PackFolder.h"
#include "support/RecordingHost.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::CommitRecord;
using testing::FilesUnder;
using testing::PackFolder;
using testing::ReadBytes;
using testing::RecordingHost;
using testing::TempFolder;
using testing::WriteBytes;

bool AnyMessageHas(const RecordingHost& host, const std::string& part) {
  for (const auto& message : host.messages)
    if (message.text.find(part) != std::string::npos) return true;
  return false;
}

// A packed folder beside its pair, a user's notes and a folder of theirs beside it, and another
// folder elsewhere.
class PlantedRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveBuilder archive;
    archive.Block({.units = {0, 10}, .offset = 0});
    archive.Block({.units = {0, 4}, .offset = 4096});
    FillFromArchive(pack, archive, 4096 + 1024 + 600);
    pack.Write();
    RecordingHost packHost;
    EntryTable table;
    ASSERT_EQ(Pack(pack.folder, table, packHost).end, PackEnd::Success);
    WriteBytes(pack.root / "mynotes.txt", "the user's notes");
    fs::create_directories(fs::path(pack.root / "d") / "inside");
    WriteBytes(pack.root / "d/inside/kept", "kept");
    WriteBytes(pack.root / ".d.1-2.tmp", "planted");
    WriteBytes(elsewhere / "speech_.tbl", "another folder's file");
  }

  PackFolder pack;
  TempFolder elsewhere;
};

TEST_F(PlantedRecord, NamingOtherFilesItIsIgnoredAndReportedAndNothingMoves) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> replaced;
  };
  std::vector<Case> cases = {
      // The roll forward fails at the folder, and the roll back once took the notes with it.
      {"a user's file beside the pair",
       {{".mynotes.txt.1-1.tmp", "mynotes.txt"}, {".d.1-2.tmp", "d"}}},
      {"the pair's own file name in another folder",
       {{"sub/.speech_.tbl.1-1.tmp", "sub/speech_.tbl"}, {".d.1-2.tmp", "d"}}},
  };
#ifndef _WIN32
  // The pair's own folder replaced by a link to another one: its file there is not the pair's.
  cases.push_back({"the pair's table through a linked folder",
                   {{"speech_/.speech_.tbl.1-1.tmp", "speech_/speech_.tbl"}, {".d.1-2.tmp", "d"}}});
#endif
  // PackInto: pack --to out, whose pair is committed under a record in out.
  enum class Verb { List, Unpack, Pack, PackInto };
  for (const Case& planted : cases)
    for (Verb verb : {Verb::List, Verb::Unpack, Verb::Pack, Verb::PackInto}) {
      SCOPED_TRACE(std::string(planted.name) + ", verb " + std::to_string(static_cast<int>(verb)));
      const bool linked = std::string(planted.name).find("linked") != std::string::npos;
      // Through the link the folder has no table: pack stops before it looks at out.
      if (linked && verb == Verb::PackInto) continue;
      TempFolder root;
      for (const auto& item : fs::directory_iterator(pack.root.Path()))
        fs::copy(item.path(), fs::path(root.Path()) / item.path().filename(),
                 fs::copy_options::recursive);
#ifndef _WIN32
      fs::create_symlink(elsewhere.Path(), fs::path(root.Path()) / "sub");
      if (linked) {
        fs::rename(fs::path(root.Path()) / "speech_", fs::path(root.Path()) / "speech_real");
        fs::create_symlink(fs::path(elsewhere.Path()), fs::path(root.Path()) / "speech_");
      }
#endif
      fs::create_directory(fs::path(root.Path()) / "out");
      for (const char* name : {".speech_.commit", ".speech__.commit", "out/.speech_.commit"})
        WriteBytes(root / name, CommitRecord(planted.replaced));
      auto userFiles = [&] {
        return std::vector<std::string>{ReadBytes(root / "mynotes.txt"),
                                        ReadBytes(root / "d/inside/kept"),
                                        ReadBytes(elsewhere / "speech_.tbl")};
      };
      const auto before = userFiles();

      RecordingHost host;
      ArchiveState state;
      EntryTable table;
      try {
        if (verb == Verb::Pack || verb == Verb::PackInto) {
          Pack(root / "speech_", table, host, verb == Verb::PackInto ? root / "out" : "");
        } else {
          if (verb == Verb::List)
            ListArchive(root / "speech_.idx", state, table, host);
          else
            Unpack(root / "speech_.idx", state, table, host);
        }
      } catch (const FrameworkError&) {
      }
      state.Release();
      EXPECT_EQ(userFiles(), before);
      EXPECT_TRUE(fs::is_directory(fs::path(root.Path()) / "d"));
      EXPECT_EQ(ReadBytes(root / ".d.1-2.tmp"), "planted");
      const std::string record = verb == Verb::PackInto ? "out/.speech_.commit" : ".speech_.commit";
      EXPECT_TRUE(AnyMessageHas(host, "Ignored \"" + root / record + "\""))
          << (host.messages.empty() ? "no message" : host.messages.back().text);
      // Ignored means left for the user: no command replaces or removes it.
      EXPECT_EQ(ReadBytes(root / record), CommitRecord(planted.replaced));
    }
}

#ifndef _WIN32
// A record that names the folder's own files is trusted, but what it would put in place must be
// one of ours: a link under a temporary's name never becomes the source note (which would then
// lead the next unpack's note elsewhere), and a link or folder in the record's place is reported
// by name instead of blocking with an unexplained error.
TEST_F(PlantedRecord, ALinkIsNeverPutInPlaceAndARecordThatIsNoFileIsNamed) {
  {
    TempFolder root;
    fs::copy(pack.root.Path(), root.Path(), fs::copy_options::recursive);
    fs::create_symlink(root / "mynotes.txt", fs::path(root / "speech_/.speech_.source.1-1.tmp"));
    WriteBytes(root / ".speech_.commit",
               CommitRecord({{"speech_/.speech_.source.1-1.tmp", "speech_/speech_.source"}}));
    SettleFolder(root / "speech_");
    EXPECT_FALSE(fs::is_symlink(fs::path(root / "speech_/speech_.source")));
    EXPECT_EQ(ReadBytes(root / "mynotes.txt"), "the user's notes");
  }
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a link");
    TempFolder root;
    fs::copy(pack.root.Path(), root.Path(), fs::copy_options::recursive);
    if (folder)
      fs::create_directory(fs::path(root / ".speech_.commit"));
    else
      fs::create_symlink(root / "mynotes.txt", fs::path(root / ".speech_.commit"));
    RecordingHost host;
    EntryTable table;
    std::string failure;
    try {
      Pack(root / "speech_", table, host);
    } catch (const FrameworkError& error) {
      failure = error.what();
    }
    EXPECT_NE((failure + (host.messages.empty() ? "" : host.messages[0].text))
                  .find(root / ".speech_.commit"),
              std::string::npos)
        << failure;
    EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(root / ".speech_.commit"))));
    EXPECT_EQ(ReadBytes(root / "mynotes.txt"), "the user's notes");
  }
  // A path ending in a separator names the link, not the folder it leads to.
  TempFolder root;
  fs::create_directory(fs::path(root / "real"));
  fs::create_symlink(root / "real", fs::path(root / "link"));
  EXPECT_FALSE(IsFolderNotLink(root / "link/"));
  EXPECT_TRUE(IsFolderNotLink(root / "real/"));
}
#endif

// What a command says it ignored stays where it is; what it drops unsaid is a record of its own
// cut short. A user's file at the record's name was once deleted without a word.
TEST_F(PlantedRecord, WhatIsSaidToBeIgnoredStaysAndOnlyARecordCutShortGoesUnsaid) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ours;  // a record of this program's cut short: dropped without a word
  } cases[] = {
      {"a user's file", "the user's own notes, in a file with that name", false},
      {"a record naming other files", CommitRecord({{".mynotes.txt.1-1.tmp", "mynotes.txt"}}),
       false},
      {"a record cut short", CommitRecord({}).substr(0, 20), true},
      {"a record cut short in its first line", "tessaly com", true},
      {"an empty record", "", true},
      {"a record whose bytes never reached the device", std::string(40, '\0'), true},
  };
  const std::string record = pack.root / ".speech_.commit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(record, c.bytes);
    RecordingHost host;
    EntryTable table;
    try {
      Pack(pack.folder, table, host);
    } catch (const FrameworkError&) {
    }
    const bool said = AnyMessageHas(host, "Ignored \"" + record + "\"");
    EXPECT_EQ(said, !c.ours);
    EXPECT_EQ(fs::exists(record), said);
    if (said) {
      EXPECT_EQ(ReadBytes(record), c.bytes);
    }
    fs::remove(record);
  }
}

TEST_F(PlantedRecord, AFolderWhereThePairGoesIsRefusedByName) {
  fs::remove(pack.indexPath);
  fs::create_directories(fs::path(pack.indexPath) / "mine");
  RecordingHost host;
  EntryTable table;
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { Pack(pack.folder, table, host); }),
            "Cannot create file \"" + pack.indexPath + "\". " + std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(fs::path(pack.indexPath) / "mine"));
}

class UnpackOver : public ::testing::Test {
 protected:
  void SetUp() override {
    archive.Block({.units = {0, 4, 9}});
    data = archive.Data(9 * 256 + 700);
    testing::WritePair(folder, "speech", archive.Index(), data);
  }
  UnpackEnd Run() {
    RecordingHost host;
    ArchiveState state;
    EntryTable table;
    return Unpack(folder / "speech.idx", state, table, host).end;
  }

  TempFolder folder;
  ArchiveBuilder archive;
  std::string data;
};

TEST_F(UnpackOver, AFolderWhereTheTableFileGoesIsRefusedByName) {
  const std::string tableFile = folder / "speech_/speech_.tbl";
  fs::create_directories(fs::path(tableFile) / "mine");
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { Run(); }),
            "Cannot create file \"" + tableFile + "\". " + std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(fs::path(tableFile) / "mine"));
}

#ifndef _WIN32
// Readers (info, status, export) hold entries and the table file open for reading: an unpack
// replaces them all the same.
TEST_F(UnpackOver, FilesOpenForReadingDoNotStopAnUnpack) {
  ASSERT_EQ(Run(), UnpackEnd::Success);
  File entry = File::OpenRead(folder / "speech_/speech_00001.asf");
  File tableFile = File::OpenRead(folder / "speech_/speech_.tbl");
  EXPECT_EQ(Run(), UnpackEnd::Success);
}

TEST_F(UnpackOver, ALinkAtAnEntrysNameIsReplacedNotWrittenThrough) {
  ASSERT_EQ(Run(), UnpackEnd::Success);
  TempFolder other;
  WriteBytes(other / "victim", "a file elsewhere");
  const std::string entry = folder / "speech_/speech_00001.asf";
  fs::remove(entry);
  fs::create_symlink(other / "victim", entry);
  ASSERT_EQ(Run(), UnpackEnd::Success);
  EXPECT_EQ(ReadBytes(other / "victim"), "a file elsewhere");
  EXPECT_FALSE(fs::is_symlink(entry));
  EXPECT_EQ(ReadBytes(entry), data.substr(0, 4 * 256));
}

TEST_F(UnpackOver, APairWithALongNameUnpacks) {
  // 240 bytes: the entry names are 250 bytes long, their temporaries would be longer still.
  const std::string base(240, 'n');
  testing::WritePair(folder, base, archive.Index(), data);
  RecordingHost host;
  ArchiveState state;
  EntryTable table;
  EXPECT_EQ(Unpack(folder / (base + ".idx"), state, table, host).end, UnpackEnd::Success)
      << (host.messages.empty() ? "" : host.messages.back().text);
  EXPECT_EQ(ReadBytes(folder / (base + "_/" + base + "_00003.asf")), data.substr(9 * 256));
}

// A folder or a link where a command keeps its commit record: list goes on and names it; unpack
// and pack name it as the cause and write nothing (unpack once wrote every entry file first and
// then failed at the table).
TEST_F(UnpackOver, AFolderOrALinkAtTheRecordsNameIsNamedAndNothingIsWritten) {
  TempFolder other;
  struct Kind {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* said;
  } kinds[] = {
      {"folder", [](const std::string& at) { fs::create_directory(at); }, "it is a folder"},
      {"link to a file",
       [&](const std::string& at) {
         WriteBytes(other / "target", "x");
         fs::create_symlink(other / "target", at);
       },
       "it is a link or a special file"},
      {"dangling link", [](const std::string& at) { fs::create_symlink("/nonexistent", at); },
       "it is a link or a special file"},
  };
  enum class Verb { List, Unpack, Pack };
  for (const Kind& kind : kinds)
    for (Verb verb : {Verb::List, Verb::Unpack, Verb::Pack}) {
      SCOPED_TRACE(std::string(kind.name) + ", verb " + std::to_string(static_cast<int>(verb)));
      fs::remove_all(folder / "speech_");
      for (const char* name : {".speech.commit", ".speech_.commit"}) fs::remove(folder / name);
      if (verb == Verb::Pack) {
        ASSERT_EQ(Run(), UnpackEnd::Success);
      }
      const std::string record =
          folder / (verb == Verb::List ? ".speech.commit" : ".speech_.commit");
      kind.plant(record);
      const auto before = FilesUnder(folder.Path(), testing::Folders::Listed);
      const std::string named = "Ignored \"" + record + "\": " + kind.said;
      RecordingHost host;
      ArchiveState state;
      EntryTable table;
      if (verb == Verb::List) {
        EXPECT_EQ(ListArchive(folder / "speech.idx", state, table, host), ListingEnd::Complete);
        state.Release();
        EXPECT_TRUE(AnyMessageHas(host, named));
      } else {
        EXPECT_TRUE(testing::ThrowsWith<FrameworkError>(
            [&] {
              if (verb == Verb::Unpack)
                Unpack(folder / "speech.idx", state, table, host);
              else
                Pack(folder / "speech_", table, host);
            },
            named));
      }
      EXPECT_EQ(FilesUnder(folder.Path(), testing::Folders::Listed), before);
      EXPECT_TRUE(fs::exists(fs::symlink_status(record)));
    }
}

TEST(NonRegularFiles, APipeIsRefusedByNameInsteadOfWaitedOn) {
  TempFolder folder;
  const std::string pipe = folder / "speech_00001.asf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string refused = "Cannot open file \"" + pipe + "\". It is a pipe, not a regular file";
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { File::OpenRead(pipe); }), refused);
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { ReadWholeFile(pipe); }), refused);
  // An entry read for export, info or import; an audio file read for import.
  EntryTable table;
  table.SetRowCount(2);
  table.SetCell(kColName, 1, "speech_00001.asf");
  EntryStreams streams = EntryStreams::InFolder(folder.Path(), table);
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { streams.Bytes(1); }), refused);
  EXPECT_FALSE(streams.Info(1).readable);
  WavAudioSource source;
  EXPECT_EQ(testing::ErrorText<FrameworkError>([&] { source.Read(pipe, 22050, 1, nullptr); }),
            refused);
}
#endif

TEST(TemporaryNames, StayWithinAFileNamesLengthAndAreKnownAgain) {
  std::vector<std::string> targets;
  for (size_t length : {1, 200, 230, 240, 250, 255}) {
    targets.push_back(std::string(length, 'a'));
    std::string accented(length % 2, 'a');  // "é" is two bytes: one may be cut in two
    while (accented.size() < length) accented += "\xC3\xA9";
    targets.push_back(accented);
  }
  for (const std::string& target : targets) {
    SCOPED_TRACE(target.size());
    std::string temporary = TemporaryName(target, "123456-7890", ".tmp");
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(IsTemporaryName(temporary, target, ".tmp"));
    EXPECT_FALSE(IsTemporaryName(temporary, "other" + target, ".tmp"));
    size_t lead = temporary.find_last_of('\xC3');
    if (lead != std::string::npos) {
      EXPECT_EQ(temporary[lead + 1], '\xA9');
    }
  }
  EXPECT_FALSE(IsTemporaryName(".notes.txt.tmp", "notes.txt", ".tmp"));
  EXPECT_FALSE(IsTemporaryName(".notes.txt.12-3-4.tmp", "notes.txt", ".tmp"));
}

#ifndef _WIN32
// What the next command removes of what no record names: only temporaries of this program's
// files whose writer is gone. A command running beside it (another process, or this one's own
// writer holding its file locked) keeps its temporaries, and nothing else is touched.
TEST(Leftovers, OnlyTemporariesOfOurFilesWhoseWriterIsGoneAreRemoved) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string running = std::to_string(::getppid()), self = std::to_string(::getpid());
  TempFolder folder;
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".speech_00001.asf." + std::to_string(gone) + "-1.tmp", true},
      {".speech_.tbl." + std::to_string(gone) + "-2.tmp", true},
      {".speech_.id." + std::to_string(gone) + "-3.old", true},
      {".speech_00001.wav." + self + "-4.tmp", true},  // this process's, not being written
      {".speech_00002.asf." + running + "-5.tmp", false},
      {".speech_.tbl." + running + "-6.tmp", false},
      {".speech_00003.asf." + self + "-7.tmp", false},  // held locked: being written
      {".notes.txt." + std::to_string(gone) + "-8.tmp", false},
      {".hidden", false},
  };
  for (const auto& c : cases) WriteBytes(folder / c.name, "bytes");
  const int held = ::open((folder / cases[6].name).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  SettleFolder(folder.Path());
  ::close(held);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(fs::path(folder / c.name)), !c.removed);
  }
}
#endif

}  // namespace
}  // namespace tessaly
