// Random sequences of the writing verbs on one small pair, run through the real tessaly-cli (and
// the window's Revert through a small program of the same core), each step left to finish, killed
// at a counted system call, or failed there with a full disk or an I/O error (FaultShim,
// preloaded). After every step the files are checked against a small model of what the user holds:
//
// - every clip imported is in its entry file or in a packed pair (only an unpack --overwrite or a
//   revert, which the user asked for, puts the archive's clip back);
// - a pair and the folder's index copy and table are, once the next writing command in the folder
//   has finished, all the earlier ones or all the new ones of one pack (or unpack);
// - a command that says it succeeded did all it was asked, whatever was injected;
// - nothing outside the pair, its folder and the export folder changes, and once every folder has
//   been written again no hidden file of ours is left anywhere.
//
// TESSALY_CRASH_SEQUENCES=N runs N sequences (default: a bounded run for CI), from the seed
// TESSALY_CRASH_SEED (default a fixed one); a failure names the seed that repeats it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/EntryTable.h"
#include "archive/IndexImage.h"
#include "archive/Listing.h"
#include "audio/StreamDecoder.h"
#include "audio/Wav.h"
#include "base/SilentHost.h"
#include "cli/CliRunner.h"
#include "cli/ClipFixtures.h"
#include "packing/IndexCopyCheck.h"
#include "packing/UnpackFolder.h"

namespace tessaly::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::optional<std::string>;  // a file's bytes, or nullopt when it is missing

constexpr int kEntries = 4;
constexpr int kTakes = 5;
constexpr int kDefaultSequences = 60;

Bytes ReadIfThere(const std::string& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  return ReadBytes(path);
}

std::string Show(const Bytes& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : "missing";
}

// ---- Running one step --------------------------------------------------------------------------

enum class FaultKind { None, Kill, NoSpace, IoError };

struct Fault {
  FaultKind kind = FaultKind::None;
  long at = 0;  // the counted call where it happens
};

struct Outcome {
  int status = -1;      // exit status, -1 when killed
  bool killed = false;  // by the injected SIGKILL
  bool fired = false;   // the fault was reached
  long calls = 0;       // calls counted (a run that exited)
  std::string err;
};

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::None:
      return "runs";
    case FaultKind::Kill:
      return "killed at call";
    case FaultKind::NoSpace:
      return "disk full from call";
    case FaultKind::IoError:
      return "EIO at call";
  }
  return "";
}

// Runs `argv` in `folder` with the fault shim preloaded; a run that takes a minute is a hang.
Outcome RunWithFault(const std::vector<std::string>& argv, const std::string& folder,
                     const Fault& fault, const std::string& scratch) {
  const std::string errPath = scratch + "/err", countPath = scratch + "/count";
  fs::remove(countPath);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  std::fflush(nullptr);  // else the child's freopen writes what this process buffered
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin) ||
        !std::freopen("/dev/null", "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
      ::_exit(127);
    ::setenv("LD_PRELOAD", TESSALY_FAULT_SHIM, 1);
    // A sanitizer build's runtime would refuse a library loaded before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
             1);
    ::setenv("TESSALY_FAULT_COUNT", countPath.c_str(), 1);
    if (fault.kind != FaultKind::None) {
      ::setenv("TESSALY_FAULT_AT", std::to_string(fault.at).c_str(), 1);
      if (fault.kind != FaultKind::Kill)
        ::setenv("TESSALY_FAULT_ERRNO",
                 std::to_string(fault.kind == FaultKind::NoSpace ? ENOSPC : EIO).c_str(), 1);
    }
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  Outcome outcome;
  int wait = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &wait, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait, 0);
      outcome.err = "hung: killed after a minute";
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  outcome.err = ReadBytes(errPath);
  if (WIFSIGNALED(wait)) {
    outcome.killed = WTERMSIG(wait) == SIGKILL && fault.kind == FaultKind::Kill;
    outcome.fired = outcome.killed;
    return outcome;
  }
  outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  if (Bytes count = ReadIfThere(countPath)) outcome.calls = std::atol(count->c_str());
  outcome.fired = fault.kind != FaultKind::None && outcome.calls >= fault.at;
  return outcome;
}

// ---- The fixture: one pair of four PCM clips and five takes to import --------------------------

struct Fixture {
  TempFolder proto;                   // game/, takes/ and the folders a sequence starts with
  std::vector<std::string> names;     // entry file names, by row - 1
  std::vector<std::string> original;  // each entry file as unpack writes it
  std::string sourceIndex;

  Fixture() {
    for (const char* folder :
         {"game", "takes", "takes/set0", "takes/set1", "mods", "out", "wavs", "music"})
      fs::create_directories(proto / folder);
    std::vector<std::string> streams;
    for (int row = 1; row <= kEntries; ++row)
      streams.push_back(
          Encode(Tone(8000, 2, 1200 + 700 * row, 200.0 + 90 * row), PcmStereoTemplate(8000)));
    sourceIndex = ReadBytes(WriteClipPair(proto, "game/speech", streams).indexPath);
    // Takes of other lengths than the clips: a pack moves the entries after them.
    for (int take = 0; take < kTakes; ++take) {
      std::vector<uint8_t> wav = WavBytes(Tone(8000, 2, 500 + 1900 * take, 150.0 + 61 * take));
      WriteBytes(proto / ("takes/t" + std::to_string(take) + ".wav"),
                 std::string(wav.begin(), wav.end()));
    }
    // Files of the user's that no verb may touch.
    WriteBytes(proto / "game/readme.txt", "the game's own notes");
    WriteBytes(proto / "music/track.wav", "not ours");
    for (const char* folder : {"mods", "out", "wavs"})
      WriteBytes(proto / (std::string(folder) + "/keep.txt"), "the user's");

    // The entry files as unpack writes them, and --from sets named after them.
    TempFolder reference;
    fs::copy(proto / "game", reference / "game", fs::copy_options::recursive);
    CliRun unpack = RunCli({"-q", "unpack", "game/speech.idx"}, reference.Path());
    EXPECT_EQ(unpack.status, 0) << unpack.err;
    for (int row = 1; row <= kEntries; ++row) {
      char name[32];
      std::snprintf(name, sizeof name, "speech_%05d.asf", row);
      names.push_back(name);
      original.push_back(ReadBytes(reference / ("game/speech_/" + std::string(name))));
      const std::string wav = std::string(name, 12) + ".wav";
      if (row != 2) fs::copy(proto / "takes/t1.wav", proto / ("takes/set0/" + wav));
      if (row != 1) fs::copy(proto / "takes/t3.wav", proto / ("takes/set1/" + wav));
    }
  }
};

// ---- A sequence --------------------------------------------------------------------------------

enum class Verb {
  Unpack,
  Import,
  ImportFrom,
  ExportOut,
  ExportIn,
  ExportBeside,
  Revert,
  Pack,
  PackTo
};
constexpr int kVerbs = 9;
const char* kVerbNames[] = {"unpack",
                            "import",
                            "import --from",
                            "export --to wavs",
                            "export --to folder",
                            "export beside the folder",
                            "revert",
                            "pack",
                            "pack --to out"};

struct Totals {
  long sequences = 0, steps = 0, kills = 0, errors = 0, finished = 0;
  std::map<int, long> callEstimate;  // most calls a finished step of each verb counted
  // The calls of each verb in one run of every verb without faults (Sequence::Calibrate): where
  // faults are placed. Measured once, so that a seed repeats its sequence.
  std::map<int, long> calibrated;
};

// A pack or an unpack that did not finish: what the pair it writes and the folder's files were,
// and the entry files it packed.
struct Pending {
  bool unpack = false;
  std::string pairFolder;
  Bytes index, data, indexCopy, table;
  std::vector<Bytes> entries;
};

class Sequence {
 public:
  Sequence(const Fixture& fixture, Totals& totals, uint64_t seed)
      : fixture_(fixture), totals_(totals) {
    std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    random_.seed(seeds);
    fs::copy(fixture.proto.Path(), root_.Path(), fs::copy_options::recursive);
    elsewhere_ = random_() % 2 == 1;
    folder_ = root_ / (elsewhere_ ? "mods/speech_" : "game/speech_");
    parent_ = root_ / (elsewhere_ ? "mods" : "game");
    held_.resize(kEntries);
    outside_ = Outside();
    log_ << "layout: folder " << (elsewhere_ ? "unpacked --to mods" : "beside the pair") << "\n";
  }

  // Runs the steps and the final ones; false with Failure() set at the first broken rule.
  bool Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      // The first step unpacks: everything else works on its folder.
      const Verb verb = step == 0 ? Verb::Unpack : static_cast<Verb>(random_() % kVerbs);
      if (!Step(verb, ChooseFault(verb), step)) return false;
    }
    // Every folder written once more, without faults: all must succeed and leave nothing behind.
    log_ << "final steps:\n";
    for (Verb verb : {Verb::Unpack, Verb::Pack, Verb::PackTo, Verb::ExportOut, Verb::ExportIn,
                      Verb::ExportBeside}) {
      if (!Step(verb, {}, steps, "--keep-changed")) return false;
      if (last_.status != 0) return Fail("a final step failed: " + last_.err);
    }
    for (const auto& item : fs::recursive_directory_iterator(root_.Path()))
      if (item.path().filename().string()[0] == '.')
        return Fail("left behind: " + item.path().string());
    return true;
  }

  // Every verb once, without faults, in an order where each has work to do.
  bool Calibrate() {
    for (Verb verb : {Verb::Unpack, Verb::ImportFrom, Verb::Import, Verb::ExportOut, Verb::ExportIn,
                      Verb::ExportBeside, Verb::Pack, Verb::PackTo, Verb::Revert})
      if (!Step(verb, {}, 0, "--overwrite") || last_.status != 0)
        return Fail("a step without faults failed: " + last_.err);
    return true;
  }

  std::string Failure() const { return failure_ + "\nsteps:\n" + log_.str(); }

 private:
  Fault ChooseFault(Verb verb) {
    Fault fault;
    const unsigned pick = random_() % 100;
    fault.kind = pick < 30   ? FaultKind::None
                 : pick < 75 ? FaultKind::Kill
                 : pick < 88 ? FaultKind::NoSpace
                             : FaultKind::IoError;
    // Up to a quarter past the calls a run of the verb made in the calibration (runs vary with
    // what there is to do), so that some runs finish before the fault; every other fault falls in
    // the second half, where the commits are.
    const long calls = totals_.calibrated.at(static_cast<int>(verb));
    const long from = random_() % 2 ? calls / 2 : 0;
    fault.at = 1 + from +
               static_cast<long>(random_() % static_cast<unsigned long>(calls + calls / 4 - from));
    return fault;
  }

  std::string Entry(int row) const { return folder_ + "/" + fixture_.names[row]; }
  std::string Pair(const std::string& folder, const char* extension) const {
    return folder + "/speech_" + extension;
  }
  std::string Own(const char* extension) const { return folder_ + "/speech_" + extension; }

  std::vector<Bytes> Entries() const {
    std::vector<Bytes> entries;
    for (int row = 0; row < kEntries; ++row) entries.push_back(ReadIfThere(Entry(row)));
    return entries;
  }

  // Every file and folder under the root but the pair's, the folder's and the export folders'
  // own: path to bytes ("<folder>" for folders).
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> files;
    const std::set<std::string> ours = {parent_, root_ / "out", root_ / "wavs"};
    for (auto it = fs::recursive_directory_iterator(root_.Path());
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string(), name = it->path().filename().string();
      if (path == folder_) {
        it.disable_recursion_pending();
        continue;
      }
      if (ours.count(it->path().parent_path().string()) &&
          (name.starts_with("speech_") || name[0] == '.'))
        continue;
      files[path] = it->is_directory() ? "<folder>" : ReadBytes(path);
    }
    return files;
  }

  bool Fail(const std::string& text) {
    failure_ = text;
    // TESSALY_CRASH_KEEP=DIR keeps the files as the failure found them.
    if (const char* keep = std::getenv("TESSALY_CRASH_KEEP"); keep && *keep)
      fs::copy(root_.Path(), keep, fs::copy_options::recursive);
    return false;
  }

  std::vector<std::string> Arguments(Verb verb, const std::string& unpackFlag) {
    const std::string cli = CliPath(), folder = folder_;
    switch (verb) {
      case Verb::Unpack: {
        std::vector<std::string> args{cli, "-q", "unpack", "game/speech.idx"};
        if (elsewhere_) args.insert(args.end(), {"--to", "mods"});
        if (!unpackFlag.empty()) args.push_back(unpackFlag);
        return args;
      }
      case Verb::Import:
        importRow_ = static_cast<int>(random_() % kEntries);
        return {cli,
                "-q",
                "import",
                folder,
                random_() % 2 ? fixture_.names[importRow_] : std::to_string(importRow_ + 1),
                "takes/t" + std::to_string(random_() % kTakes) + ".wav"};
      case Verb::ImportFrom:
        importSet_ = static_cast<int>(random_() % 2);
        return {cli, "-q", "import", folder, "--from", "takes/set" + std::to_string(importSet_)};
      case Verb::ExportOut:
        return {cli, "-q", "export", folder, "--to", "wavs", "--overwrite"};
      case Verb::ExportIn:
        return {cli, "-q", "export", folder, "--to", folder, "--overwrite"};
      case Verb::ExportBeside:
        return {cli, "-q", "export", folder, "--to", parent_, "--overwrite"};
      case Verb::Revert:
        return {TESSALY_REVERT_TOOL, folder};
      case Verb::Pack:
        return {cli, "-q", "pack", folder};
      case Verb::PackTo:
        return {cli, "-q", "pack", folder, "--to", "out"};
    }
    return {};
  }

  // The rows a step may change, and to what: the archive's clip (Revert, unpack) or a new one.
  std::set<int> RowsImported(Verb verb) const {
    std::set<int> rows;
    if (verb == Verb::Import) rows.insert(importRow_);
    if (verb == Verb::ImportFrom)
      for (int row = 0; row < kEntries; ++row)
        if (row != (importSet_ == 0 ? 1 : 0)) rows.insert(row);
    return rows;
  }

  bool Step(Verb verb, Fault fault, int number, std::string unpackFlag = "") {
    if (verb == Verb::Unpack && unpackFlag.empty()) {
      const unsigned pick = random_() % 3;
      unpackFlag = pick == 0 ? "" : pick == 1 ? "--overwrite" : "--keep-changed";
    }
    const std::vector<std::string> args = Arguments(verb, unpackFlag);
    if (verb != Verb::Unpack) unpackFlag.clear();
    log_ << "  " << number << ": " << kVerbNames[static_cast<int>(verb)] << " "
         << (verb == Verb::Unpack ? unpackFlag + " " : "")
         << (verb == Verb::Import ? args[4] + " " + args[5] + " " : "") << FaultName(fault.kind);
    if (fault.kind != FaultKind::None) log_ << " " << fault.at;

    const std::vector<Bytes> before = Entries();
    const Bytes indexCopy = ReadIfThere(Own(".id")), table = ReadIfThere(Own(".tbl"));
    const std::map<std::string, Bytes> wavsBefore = Wavs();
    const std::string packFolder = verb == Verb::PackTo ? root_ / "out" : parent_;
    Pending pending{verb == Verb::Unpack,
                    packFolder,
                    ReadIfThere(Pair(packFolder, ".idx")),
                    ReadIfThere(Pair(packFolder, ".big")),
                    indexCopy,
                    table,
                    before};

    last_ = RunWithFault(args, root_.Path(), fault, scratch_.Path());
    ++totals_.steps;
    totals_.kills += last_.killed;
    totals_.errors += last_.fired && !last_.killed;
    const bool finished = last_.status == 0;
    if (finished && !last_.fired) {
      ++totals_.finished;
      long& estimate = totals_.callEstimate[static_cast<int>(verb)];
      estimate = std::max(estimate, last_.calls);
    }
    log_ << " -> " << (last_.killed ? "killed" : "exit " + std::to_string(last_.status));
    if (last_.status > 0) {
      std::string err = last_.err;
      while (!err.empty() && err.back() == '\n') err.pop_back();
      std::replace(err.begin(), err.end(), '\n', '|');
      log_ << ": " << err;
    }
    log_ << "\n";
    if (last_.err.starts_with("hung")) return Fail(last_.err);

    if (Outside() != outside_) return Fail("a file outside the pair, its folder and wavs changed");
    if (!CheckEntries(verb, unpackFlag, before)) return false;
    if (!CheckWavs(verb, wavsBefore, finished)) return false;
    if (finished && !CheckFinished(verb, unpackFlag, before)) return false;
    // The folder's own files are settled by every command that writes in it; an export elsewhere
    // does not touch it.
    if (finished && verb != Verb::ExportOut) {
      if (!CheckPending(verb)) return false;
      pending_.clear();
    }
    if (finished || !(verb == Verb::Unpack || verb == Verb::Pack || verb == Verb::PackTo))
      return true;
    // A pack or unpack that failed (not killed) and left no record has undone all it did at once.
    const bool settledNow = !last_.killed && pending_.empty() && !HasRecord();
    pending_.push_back(std::move(pending));
    if (!settledNow) return true;
    if (!CheckPending(Verb::Import)) return false;  // as after a command that keeps those files
    pending_.clear();
    return true;
  }

  // A commit record is kept beside the folder or in the folder a pack --to writes in.
  bool HasRecord() const {
    return fs::exists(parent_ + "/.speech_.commit") || fs::exists(root_ / "out/.speech_.commit");
  }

  // Entry files: each whole, the one before or what the step writes; imported clips kept.
  bool CheckEntries(Verb verb, const std::string& unpackFlag, const std::vector<Bytes>& before) {
    const std::vector<Bytes> after = Entries();
    const std::set<int> imported = RowsImported(verb);
    for (int row = 0; row < kEntries; ++row) {
      const std::string what = "entry " + std::to_string(row + 1) + ": ";
      const bool original = after[row] == fixture_.original[row];
      if (after[row] == before[row]) {
      } else if (imported.count(row)) {
        if (!after[row] || after[row]->size() < 64 || after[row]->compare(0, 4, "SCHl") != 0)
          return Fail(what + "an import left " + Show(after[row]));
        held_[row] = after[row];
      } else if (original && (verb == Verb::Revert || verb == Verb::Unpack)) {
        if (verb == Verb::Unpack && held_[row] && unpackFlag != "--overwrite")
          return Fail(what + "unpack " + unpackFlag + " wrote over an imported clip");
        held_[row].reset();
      } else {
        return Fail(what + kVerbNames[static_cast<int>(verb)] + " changed it from " +
                    Show(before[row]) + " to " + Show(after[row]));
      }
    }
    // Every clip the user imported is in its entry file or in a packed pair.
    for (int row = 0; row < kEntries; ++row) {
      if (!held_[row] || after[row] == held_[row]) continue;
      bool packed = false;
      for (const std::string& folder : {parent_, root_ / "out"})
        if (Bytes data = ReadIfThere(Pair(folder, ".big")))
          packed = packed || data->find(*held_[row]) != std::string::npos;
      if (!packed)
        return Fail("entry " + std::to_string(row + 1) + ": the clip imported is lost (" +
                    Show(after[row]) + " now)");
    }
    return true;
  }

  // The WAV files of an export: whole, the earlier ones or the entry's clip decoded.
  std::map<std::string, Bytes> Wavs() const {
    std::map<std::string, Bytes> wavs;
    for (const std::string& folder : {root_ / "wavs", folder_, parent_})
      for (int row = 0; row < kEntries; ++row) {
        const std::string path = folder + "/" + fixture_.names[row].substr(0, 12) + ".wav";
        wavs[path] = ReadIfThere(path);
      }
    return wavs;
  }

  // The WAV an export writes of the entry's clip; "" when it doesn't decode.
  std::string Decoded(int row) const {
    std::string entry = ReadBytes(Entry(row));
    try {
      std::vector<uint8_t> wav = WavBytes(
          DecodeStream(std::span(reinterpret_cast<const uint8_t*>(entry.data()), entry.size())));
      return std::string(wav.begin(), wav.end());
    } catch (const std::exception&) {
      return "";
    }
  }

  bool CheckWavs(Verb verb, const std::map<std::string, Bytes>& before, bool finished) {
    const bool exporting =
        verb == Verb::ExportOut || verb == Verb::ExportIn || verb == Verb::ExportBeside;
    const std::string into = verb == Verb::ExportOut      ? root_ / "wavs"
                             : verb == Verb::ExportBeside ? parent_
                                                          : folder_;
    for (const auto& [path, bytes] : Wavs()) {
      const bool target = exporting && fs::path(path).parent_path() == into;
      const int row = std::stoi(path.substr(path.size() - 9, 5)) - 1;
      if (bytes == before.at(path) && !(target && finished)) continue;
      // An unpack --overwrite or a revert of a folder that holds exported WAVs leaves them.
      if (!target) return Fail(path + " changed by " + kVerbNames[static_cast<int>(verb)]);
      if (!bytes || *bytes != Decoded(row))
        return Fail(path + ": " + Show(bytes) + ", not the clip exported");
    }
    return true;
  }

  // The pair at `folder` is a pack of `entries`: it lists whole, and each stream is the entry
  // file followed by padding.
  std::optional<std::string> PackOf(const std::string& folder, const std::vector<Bytes>& entries) {
    const Bytes data = ReadIfThere(Pair(folder, ".big"));
    if (!data || !ReadIfThere(Pair(folder, ".idx"))) return "the pair is missing";
    ArchiveState state;
    EntryTable table;
    SilentHost host;
    if (ListArchive(Pair(folder, ".idx"), state, table, host) != ListingEnd::Complete ||
        table.RowCount() - 1 != kEntries)
      return "the pair doesn't list";
    for (int row = 1; row <= kEntries; ++row) {
      const uint64_t start = std::stoull(std::string(table.Cell(kColRealAddress, row)));
      const uint64_t end = row < kEntries
                               ? std::stoull(std::string(table.Cell(kColRealAddress, row + 1)))
                               : data->size();
      const std::string stream = data->substr(start, end - start);
      const Bytes& entry = entries[row - 1];
      if (!entry || !stream.starts_with(*entry) ||
          stream.find_first_not_of('\0', entry->size()) != std::string::npos)
        return "entry " + std::to_string(row) + " is not the entry file packed";
    }
    return std::nullopt;
  }

  // The folder's table fits its index copy.
  std::optional<std::string> TableFitsIndexCopy() {
    if (!fs::exists(Own(".tbl")) || !fs::exists(Own(".id")))
      return "the folder's table or index copy is missing";
    try {
      EntryTable table = LoadFolderTable(UnpackFolder::Chosen(folder_));
      if (auto mismatch = CheckTableAgainstIndexCopy(table, IndexImage::ReadFrom(Own(".id"))))
        return *mismatch;
    } catch (const std::exception& error) {
      return error.what();
    }
    return std::nullopt;
  }

  // What a step that exited 0 must have done.
  bool CheckFinished(Verb verb, const std::string& unpackFlag, const std::vector<Bytes>& before) {
    const std::vector<Bytes> after = Entries();
    if (verb == Verb::Pack || verb == Verb::PackTo) {
      const std::string folder = verb == Verb::PackTo ? root_ / "out" : parent_;
      if (auto problem = PackOf(folder, before)) return Fail("pack said it succeeded: " + *problem);
      if (ReadIfThere(Own(".id")) != ReadIfThere(Pair(folder, ".idx")))
        return Fail("pack said it succeeded, the folder's index copy is not the new index");
    }
    if (verb == Verb::Unpack) {
      if (ReadIfThere(Own(".id")) != fixture_.sourceIndex)
        return Fail("unpack said it succeeded, the index copy is not the archive's");
      for (int row = 0; row < kEntries; ++row)
        if ((!held_[row] || unpackFlag == "--overwrite") && after[row] != fixture_.original[row])
          return Fail("unpack said it succeeded, entry " + std::to_string(row + 1) + " is " +
                      Show(after[row]));
    }
    if (verb == Verb::Revert)
      for (int row = 0; row < kEntries; ++row)
        if (after[row] != fixture_.original[row])
          return Fail("revert said it succeeded, entry " + std::to_string(row + 1) + " is " +
                      Show(after[row]));
    for (int row : RowsImported(verb))
      if (!held_[row] || after[row] != held_[row])
        return Fail("import said it succeeded, entry " + std::to_string(row + 1) + " is " +
                    Show(after[row]));
    // A folder no unpack has finished may have neither file: a stopped unpack was rolled back.
    if (verb == Verb::Unpack || verb == Verb::Pack || verb == Verb::PackTo) tableWritten_ = true;
    if (!tableWritten_ && !fs::exists(Own(".tbl")) && !fs::exists(Own(".id"))) return true;
    // An export elsewhere only reads the folder: a stopped commit there stays for the next
    // command that writes in it, and the export reads its new files.
    if (verb == Verb::ExportOut && !pending_.empty()) return true;
    if (auto problem = TableFitsIndexCopy()) return Fail("after a finished step: " + *problem);
    return true;
  }

  // After a finished command in the folder: the pairs and the folder's files of stopped packs and
  // unpacks are all the earlier ones or all the new ones.
  bool CheckPending(Verb verb) {
    if (pending_.empty()) return true;
    const bool rewritesFolderFiles =
        verb == Verb::Unpack || verb == Verb::Pack || verb == Verb::PackTo;
    const std::string rewrittenPair = verb == Verb::Pack     ? parent_
                                      : verb == Verb::PackTo ? root_ / "out"
                                                             : "";
    // The index copies the folder may hold: the first stopped command's, or a later one's that
    // got as far as its commit.
    const Pending& first = pending_.front();
    std::set<Bytes> indexCopies = {first.indexCopy};
    std::map<std::string, const Pending*> firstInto;
    for (const Pending& stopped : pending_) {
      if (stopped.unpack)
        indexCopies.insert(fixture_.sourceIndex);
      else
        firstInto.emplace(stopped.pairFolder, &stopped);
    }
    for (const auto& [pairFolder, earliest] : firstInto) {
      if (pairFolder == rewrittenPair) continue;
      const Bytes index = ReadIfThere(Pair(pairFolder, ".idx"));
      if (index == earliest->index && ReadIfThere(Pair(pairFolder, ".big")) == earliest->data) {
        // A stopped pack whose entries pack to the same bytes may have been finished: the folder
        // then holds that pair's index copy.
        for (const Pending& stopped : pending_)
          if (!stopped.unpack && stopped.pairFolder == pairFolder &&
              !PackOf(pairFolder, stopped.entries))
            indexCopies.insert(index);
        continue;
      }
      std::optional<std::string> problem;
      bool packed = false;
      for (const Pending& stopped : pending_)
        if (!stopped.unpack && stopped.pairFolder == pairFolder) {
          problem = PackOf(pairFolder, stopped.entries);
          packed = packed || !problem;
        }
      if (!packed)
        return Fail("after a stopped pack, " + pairFolder +
                    " holds neither its earlier pair nor a new one: " + *problem);
      indexCopies.insert(index);
    }
    if (rewritesFolderFiles) return true;
    const Bytes indexCopy = ReadIfThere(Own(".id"));
    if (!indexCopies.count(indexCopy))
      return Fail("after a stopped command, the folder's index copy (" + Show(indexCopy) +
                  ") belongs to no pair of it");
    // One stopped pack: its pair and the folder's files are all earlier or all new.
    if (pending_.size() == 1 && !first.unpack) {
      const Bytes index = ReadIfThere(Pair(first.pairFolder, ".idx"));
      // (A new pair byte for byte the earlier one counts as new when the folder's files are.)
      const bool earlier =
          index == first.index && !(indexCopy == index && !PackOf(first.pairFolder, first.entries));
      if (earlier && (indexCopy != first.indexCopy || ReadIfThere(Own(".tbl")) != first.table))
        return Fail("after a stopped pack, its pair is the earlier one and the folder's files new");
      if (!earlier && indexCopy != index)
        return Fail("after a stopped pack, its pair is new and the folder's index copy earlier");
    }
    return true;
  }

  const Fixture& fixture_;
  Totals& totals_;
  std::mt19937_64 random_;
  TempFolder root_, scratch_;
  bool elsewhere_ = false;
  std::string folder_, parent_;
  std::map<std::string, std::string> outside_;
  std::vector<Bytes> held_;  // the clip imported into each entry, while the user holds one
  std::vector<Pending> pending_;
  bool tableWritten_ = false;  // an unpack or a pack finished
  Outcome last_;
  int importRow_ = 0, importSet_ = 0;
  std::ostringstream log_;
  std::string failure_;
};

TEST(CrashModel, EveryVerbStoppedAnywhereKeepsWhatTheUserHolds) {
  const char* count = std::getenv("TESSALY_CRASH_SEQUENCES");
  const char* seedText = std::getenv("TESSALY_CRASH_SEED");
  const long sequences = count && *count ? std::atol(count) : kDefaultSequences;
  const uint64_t firstSeed = seedText && *seedText ? std::stoull(seedText) : 20261212;
  Fixture fixture;
  ASSERT_EQ(fixture.original.size(), size_t{kEntries});
  Totals totals;
  {
    Totals calibration;
    Sequence calibrating(fixture, calibration, 0);
    ASSERT_TRUE(calibrating.Calibrate()) << calibrating.Failure();
    totals.calibrated = calibration.callEstimate;
  }
  const auto start = Clock::now();
  for (long i = 0; i < sequences; ++i) {
    const uint64_t seed = firstSeed + static_cast<uint64_t>(i);
    Sequence sequence(fixture, totals, seed);
    std::mt19937_64 lengths(seed ^ 0x5eedULL);
    const bool passed = sequence.Run(4 + static_cast<int>(lengths() % 11));
    ++totals.sequences;
    if (std::getenv("TESSALY_CRASH_VERBOSE"))
      std::printf("seed %llu\n%s\n", static_cast<unsigned long long>(seed),
                  sequence.Failure().c_str());
    if (!passed) {
      ADD_FAILURE() << "seed " << seed << " (repeat: TESSALY_CRASH_SEED=" << seed
                    << " TESSALY_CRASH_SEQUENCES=1): " << sequence.Failure();
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& [verb, calls] : totals.callEstimate)
    std::printf("%s: %ld calls calibrated, up to %ld seen\n", kVerbNames[verb],
                totals.calibrated[verb], calls);
  std::printf(
      "crash model: %ld sequences from seed %llu, %ld steps (%ld finished without a fault), %ld "
      "kills, %ld injected errors, %.1f s\n",
      totals.sequences, static_cast<unsigned long long>(firstSeed), totals.steps, totals.finished,
      totals.kills, totals.errors, seconds);
}

}  // namespace
}  // namespace tessaly::testing
