// tessaly-cli: the window's Unpack and Pack commands, the listing on its own, and the clip verbs
// (info, export, import, status), for scripts.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Console.h"
#include "base/Errors.h"
#include "cli/ArgumentPaths.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/Mistakes.h"
#include "cli/Suggest.h"
#include "cli/Usage.h"

namespace {

using tessaly::cli::ClipArguments;
using tessaly::cli::TerminalHost;

// Each verb takes exactly one positional path; `argument` is its placeholder in the help and
// `argumentDescription` its help text.
struct Verb {
  const char* name;
  const char* description;
  const char* argument;
  const char* argumentDescription;
};

// Shared help texts for the path argument, reused by several rows of kVerbs.
constexpr const char* kArchive = "The index (.idx) or the data file (.big) of the pair";
constexpr const char* kArchiveOrFolder =
    "The index (.idx) or the data file (.big) of a pair, or a folder written by unpack";
constexpr const char* kFolder = "A folder written by unpack";

// main adds one subcommand per row, in this order, and looks up verb-specific options later by
// these names.
constexpr Verb kVerbs[] = {
    {"unpack", "Write every stream of an archive pair into a folder beside it (or in --to DIR)",
     "ARCHIVE", kArchive},
    {"pack", "Rebuild an archive pair from an unpacked folder, beside that folder (or in --to DIR)",
     "FOLDER", "A folder written by unpack, with some .asf files replaced"},
    {"list", "Print the entry table of an archive pair as TAB-separated lines; writes nothing",
     "ARCHIVE", kArchive},
    {"verify", "Check that an archive pair can be unpacked; writes nothing", "ARCHIVE", kArchive},
    {"info", "Print every clip's codec, channels, rate and duration; writes nothing",
     "ARCHIVE|FOLDER", kArchiveOrFolder},
    {"export", "Write clips as 16-bit WAV files", "ARCHIVE|FOLDER", kArchiveOrFolder},
    {"import", "Replace clips of an unpacked folder with audio files, converted to their format",
     "FOLDER", kFolder},
    {"status", "List the entries of an unpacked folder that differ from its pair, and problems",
     "FOLDER", kFolder},
};

}  // namespace

// Interrupts are watched before anything else, so that a signal during any later step reaches
// InterruptStop and InterruptExitStatus.
int main(int argc, char** argv) {
  tessaly::cli::WatchInterrupts();
  tessaly::PrepareConsole(argc, argv);
  CLI::App app{"Unpacks and packs the commentary audio archives of a sports game.", "tessaly-cli"};
  app.set_version_flag("-V,--version", std::string("tessaly-cli ") + TESSALY_VERSION);
  // Exactly one verb: none, or a second one, is a ParseError, reported below as a usage error.
  app.require_subcommand(1);
  bool quiet = false;
  const char* quietHelp = "Print nothing but errors: no progress bar, no success lines";
  // The same `quiet` is bound on the program and on each verb, so -q works before or after the
  // verb.
  app.add_flag("-q,--quiet", quiet, quietHelp);

  // Every verb writes its positional argument into this one string; only one subcommand is parsed,
  // so they never clash.
  std::string path;
  ClipArguments clip;
  bool force = false;
  std::string loudness;
  // Verb options below are added through this map by name. operator[] on a name missing from
  // kVerbs would insert a null pointer.
  std::map<std::string, CLI::App*> commands;
  for (const Verb& verb : kVerbs) {
    CLI::App* command = app.add_subcommand(verb.name, verb.description);
    command->add_option(verb.argument, path, verb.argumentDescription)->required();
    command->add_flag("-q,--quiet", quiet, quietHelp);
    commands[verb.name] = command;
  }
  const char* jsonHelp = "Print one JSON document instead of text (fields: man tessaly-cli)";
  for (const char* name : {"list", "info", "status", "verify"})
    commands[name]->add_flag("--json", tessaly::cli::JsonRequested(), jsonHelp);
  const char* summaryHelp =
      "Print a JSON summary instead of the success lines (fields: man tessaly-cli)";
  for (const char* name : {"unpack", "pack", "import", "export"})
    commands[name]->add_flag("--json", tessaly::cli::JsonRequested(), summaryHelp);
  commands["pack"]->add_flag("--force", force,
                             "Pack even when replaced entries have problems (see status)");
  tessaly::cli::UnpackArguments unpacking;
  std::string packInto;
  commands["unpack"]
      ->add_option("--to", unpacking.into,
                   "The folder to write the unpack folder in, made when missing (default: beside "
                   "the archive)")
      ->type_name("DIR");
  commands["pack"]
      ->add_option("--to", packInto,
                   "The folder to write the new pair in, made when missing (default: beside "
                   "FOLDER)")
      ->type_name("DIR");
  // The two answers to changed entry files are exclusive: excludes makes giving both a parse
  // error.
  CLI::Option* overwrite = commands["unpack"]->add_flag(
      "--overwrite", unpacking.overwrite,
      "Write over entry files changed since the folder was unpacked, without asking");
  CLI::Option* keepChanged = commands["unpack"]->add_flag(
      "--keep-changed", unpacking.keepChanged,
      "Keep entry files changed since the folder was unpacked as they are; write the rest");
  overwrite->excludes(keepChanged);
  commands["export"]->add_option(
      "--entries", clip.entries,
      "Numbers, ranges and names: 3,10-20,speech_00042.asf (default: all)");
  commands["export"]
      ->add_option("--to", clip.to,
                   "The folder for the WAV files, or - to write one entry's WAV to the "
                   "standard output")
      ->required()
      ->type_name("DIR");
  commands["export"]->add_flag("--overwrite", clip.overwrite,
                               "Write over WAV files already in the folder, without asking");
  CLI::App* import = commands["import"];
  import->add_option("ENTRY", clip.entry, "The entry to replace: its row number or its name");
  import->add_option("AUDIOFILE", clip.audioFile,
                     tessaly::cli::ImportReadsAnyFormat()
                         ? "The audio file to put in its place"
                         : "The WAV file to put in its place, at the clip's sample rate");
  import
      ->add_option("--from", clip.from,
                   "Replace every entry whose name matches a file in this folder "
                   "(speech_00042.wav for speech_00042.asf)")
      ->type_name("DIR");
  import
      ->add_option("--loudness", loudness,
                   tessaly::cli::ImportReadsAnyFormat()
                       ? "match: bring each file to the loudness of the clip it replaces"
                       : "match: bring each file to the loudness of the clip it replaces (needs "
                         "the build with FFmpeg, refused by this one)")
      ->check(CLI::IsMember({"match"}));
  // The default "clip" is turned into kClipRate after parsing.
  std::string quality = "clip";
  import
      ->add_option("--quality", quality,
                   "XA r2/r3 escape frames where they pay, up to 5 % above plain ADPCM: clip: no "
                   "more bytes per second than the clip replaced (default); best: even above "
                   "it; plain: none")
      ->check(CLI::IsMember({"clip", "best", "plain"}));

  // `help VERB` is `VERB --help`.
  std::vector<const char*> words(argv, argv + argc);
  // Only the verb after `help` is kept: `help export foo` becomes {program, export, --help},
  // dropping "foo". `help` alone is left for CheckWords.
  if (argc >= 3 && std::string_view(argv[1]) == "help") words = {argv[0], argv[2], "--help"};
  // The count of the possibly rewritten words, not argc: 3 after a `help VERB` rewrite.
  const int wordCount = static_cast<int>(words.size());
  // A mistyped verb or option, or `help`: say what was meant instead of CLI11's general message.
  if (auto suggestion = tessaly::cli::CheckWords(app, wordCount, words.data())) {
    // A request for help prints it on the standard output and succeeds; any other suggestion is a
    // usage error on the error output.
    if (suggestion->wantsHelp) {
      std::fputs(tessaly::cli::HelpText(app).c_str(), stdout);
      return tessaly::cli::kExitSuccess;
    }
    std::fprintf(stderr, "%s\n", suggestion->message.c_str());
    return tessaly::cli::kExitUsage;
  }
  try {
    // Parsing runs on the rewritten words; the empty-argument check after it reads argv.
    app.parse(wordCount, words.data());
    // An empty argument names no file or folder: a usage error, as a missing one is.
    for (int i = 1; i < argc; ++i)
      if (argv[i][0] == '\0')
        throw CLI::ValidationError("an empty argument names no file or folder");
    // Checked after parsing: CLI11 alone can't require ENTRY with AUDIOFILE, or --from DIR instead
    // of them.
    if (import->parsed()) {
      bool single = !clip.entry.empty() || !clip.audioFile.empty();
      // Traces: `3 a.wav` passes; `3` alone lacks AUDIOFILE; `--from D 3 a.wav` gives both forms;
      // neither form gives single false and from empty, equal, so it fails.
      if (single == !clip.from.empty() || (single && clip.audioFile.empty()))
        throw CLI::ValidationError("import", "give either ENTRY and AUDIOFILE, or --from DIR");
    }
  } catch (const CLI::CallForHelp&) {
    // The help of the verb given, or the program's, fitted to the terminal.
    std::fputs(tessaly::cli::HelpText(app).c_str(), stdout);
    // --help on the program or a verb: HelpText prints the help in place of CLI11's own output.
    return tessaly::cli::kExitSuccess;
  } catch (const CLI::Success& e) {
    // app.exit prints the version text carried by the Success that --version raised.
    app.exit(e);  // --version
    return tessaly::cli::kExitSuccess;
  } catch (const CLI::ParseError& e) {
    // The verb parsed so far, if any, so UsageMessage can speak of that verb's usage.
    const auto chosen = app.get_subcommands();
    std::fprintf(
        stderr, "%s\n",
        tessaly::cli::UsageMessage(e, app, chosen.empty() ? nullptr : chosen.front()).c_str());
    return tessaly::cli::kExitUsage;
  }
  // IsMember already limited these strings; any quality other than best or plain is "clip", given
  // or by default.
  clip.matchLoudness = loudness == "match";
  clip.quality = quality == "best"    ? tessaly::EncodeQuality::kBest
                 : quality == "plain" ? tessaly::EncodeQuality::kPlain
                                      : tessaly::EncodeQuality::kClipRate;

  // require_subcommand(1) holds after a successful parse, so front() exists.
  const std::string chosen = app.get_subcommands().front()->get_name();
  // Each path argument made absolute; a mistake in one is a usage error, said in words.
  auto absolute = [](std::string& argument) {
    try {
      // On a throw the assignment never happens, so the message quotes the argument as typed.
      argument = tessaly::cli::DialogPath(argument);
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessaly-cli: \"%s\" can't be used as a path: %s\n", argument.c_str(),
                   e.what());
      return false;
    }
  };
  // Prints the mistake, when there is one, and tells the caller whether to stop.
  auto mistaken = [](const std::optional<std::string>& mistake) {
    if (mistake) std::fprintf(stderr, "%s\n", mistake->c_str());
    return mistake.has_value();
  };
  // The copy is what the commands receive once made absolute. MistakeIn sees the absolute form,
  // while MistakeInTo below sees --to as typed, before absolute runs.
  std::string given = path;
  // A file of the wrong kind: say what it is and what to type instead.
  if (!absolute(given) || mistaken(tessaly::cli::MistakeIn(chosen, given)))
    return tessaly::cli::kExitUsage;
  // unpack and pack --to: a folder to write in.
  for (std::string* into : {&unpacking.into, &packInto})
    if (!into->empty() && (mistaken(tessaly::cli::MistakeInTo(chosen, *into)) || !absolute(*into)))
      return tessaly::cli::kExitUsage;
  // Progress is drawn only when -q is absent and the error output is a terminal; the interrupt
  // stop becomes the host's stop.
  TerminalHost host(!quiet && tessaly::IsTerminal(stderr), stdout, stderr,
                    tessaly::cli::InterruptStop());
  // --quiet: errors alone. --json: the document alone on the standard output.
  host.SilenceSuccess(quiet || tessaly::cli::JsonRequested());
  using namespace tessaly::cli;
  // Each lambda captures the parsed values by reference and runs only when chosen; the keys repeat
  // kVerbs' names.
  const std::map<std::string, std::function<int()>> run = {
      {"unpack", [&] { return UnpackCommand(host, given, unpacking); }},
      {"pack", [&] { return PackCommand(host, given, force, packInto); }},
      {"list", [&] { return ListCommand(host, given); }},
      {"verify", [&] { return VerifyCommand(host, given); }},
      {"info", [&] { return InfoCommand(host, given); }},
      {"export", [&] { return ExportCommand(host, given, clip); }},
      {"import", [&] { return ImportCommand(host, given, clip); }},
      {"status", [&] { return StatusCommand(host, given); }},
  };
  // Kept as the result when the command throws before returning.
  int status = kExitFailure;
  try {
    // A name missing from `run` would make at() throw, which is caught and reported like any
    // command failure.
    status = run.at(chosen)();
  } catch (const std::exception& e) {
    // Framework errors and anything else that ends an operation: the error box's text.
    host.ReportFailure("tessaly-cli: " + tessaly::DisplayText(e.what()));
    // Any exception ends the operation as a failure; its text goes through DisplayText before it
    // is shown.
    status = kExitFailure;
  }
  // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // fflush failing, or the stream's error flag set by an earlier write, turns even a successful
    // command into a failure.
    host.ReportFailure("tessaly-cli: can't write the standard output");
    status = kExitFailure;
  }
  // Stopped by a signal: what was not committed is rolled back by now.
  if (int interrupted = InterruptExitStatus()) return interrupted;
  // The command's status, or the failure from the exception or the standard-output check above.
  return status;
}
