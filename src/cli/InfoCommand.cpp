/*
 * Prints each entry of an archive or unpack folder with its codec, channels, rate, sample count
 * and length, then a summary grouping the readable clips by codec, channels and rate. InfoCommand
 * reads every clip's header through ReadAllClipInfo and releases the target's state. It then
 * prints either a JSON document or tab-separated rows followed by the group totals. In both forms,
 * entries that can't be read or that end early are reported on the error output after the listing.
 * The exit status is success only when the target was complete and every clip was readable.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "cli/ClipTarget.h"
#include "cli/Commands.h"
#include "cli/Json.h"

namespace tessaly::cli {

namespace {

// Three decimal places: 1.5 seconds prints as 1.500.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The running totals for one codec, channels and rate combination in the summary.
struct Group {
  int clips = 0;
  double seconds = 0;
};

// Entries whose header can't be read, and clips that end early or hold no sound.
void ReportUnreadable(TerminalHost& host, const EntryStreams& streams,
                      const std::vector<ClipInfo>& infos) {
  for (int row = 1; row <= streams.Count(); ++row) {
    // infos is indexed from 0 while rows count from 1, so row 1 reads infos[0]; infos must hold at
    // least Count elements.
    const ClipInfo& info = infos[static_cast<size_t>(row - 1)];
    // A readable clip is reported only when it carries a short note, an unreadable one by its
    // reason; an empty text gives no line.
    const std::string& what = info.readable ? info.shortNote : info.reason;
    if (!what.empty())
      host.ReportFailure("tessaly-cli: entry " + std::to_string(row) + " (" + streams.Name(row) +
                         "): " + what);
  }
}

nlohmann::ordered_json InfoDocument(const EntryStreams& streams,
                                    const std::vector<ClipInfo>& infos) {
  nlohmann::ordered_json clips = nlohmann::ordered_json::array();
  for (int row = 1; row <= streams.Count(); ++row) {
    const ClipInfo& info = infos[static_cast<size_t>(row - 1)];
    nlohmann::ordered_json clip = {{"number", row}};
    PutName(clip, "name", streams.Name(row));
    clip["readable"] = info.readable;
    // Readable clips carry the audio fields and a note or null, unreadable ones only a reason, so
    // a script checks readable first.
    if (info.readable) {
      clip["codec"] = info.codecName;
      clip["channels"] = info.channels;
      clip["rate"] = info.sampleRate;
      clip["samples"] = info.samples;
      clip["seconds"] = info.Seconds();
      clip["note"] = TextOrNull(info.shortNote);
    } else {
      clip["reason"] = Utf8Text(info.reason);
    }
    clips.push_back(std::move(clip));
  }
  return {{"clips", clips}};
}

}  // namespace

int InfoCommand(TerminalHost& host, const std::string& archiveOrFolder) {
  ClipTarget target;
  if (!OpenClipTarget(host, archiveOrFolder, target, true)) return kExitFailure;
  const EntryStreams& streams = *target.streams;
  std::vector<ClipInfo> infos = ReadAllClipInfo(streams, host, true);
  target.state.Release();

  if (JsonRequested()) {
    PrintJson(InfoDocument(streams, infos), host.Out());
    // Failures go to the error output after the document, so the standard output holds only the
    // JSON.
    ReportUnreadable(host, streams, infos);
    return ExitStatusFor(
        target.complete &&
            std::all_of(infos.begin(), infos.end(), [](const ClipInfo& i) { return i.readable; }),
        host);
  }
  // The rows go straight out, as result lines do (none under --quiet).
  auto write = [&host](const std::string& text) {
    if (!host.SuccessSilenced()) std::fwrite(text.data(), 1, text.size(), host.Out());
  };
  std::string line = "#\tName\tCodec\tChannels\tRate\tSamples\tSeconds\n";
  write(line);
  // The map orders groups by codec name, then channels, then rate, and clips with the same three
  // values add into one group.
  std::map<std::tuple<std::string, int, int>, Group> groups;
  int unreadable = 0;
  for (int row = 1; row <= streams.Count(); ++row) {
    const ClipInfo& info = infos[static_cast<size_t>(row - 1)];
    line = std::to_string(row) + '\t' + streams.Name(row);
    if (info.readable) {
      line += '\t' + info.codecName + '\t' + std::to_string(info.channels) + '\t' +
              std::to_string(info.sampleRate) + '\t' + std::to_string(info.samples) + '\t' +
              Seconds(info.Seconds()) + (info.shortNote.empty() ? "" : '\t' + info.shortNote) +
              '\n';
      Group& group = groups[{info.codecName, info.channels, info.sampleRate}];
      ++group.clips;
      group.seconds += info.Seconds();
    } else {
      // Five empty fields line an unreadable row up with the heading's Codec to Seconds columns.
      line += "\t\t\t\t\t\n";
      ++unreadable;
    }
    write(line);
  }

  // An empty line separates the per-clip rows from the group summary.
  host.PrintResult("");
  host.PrintResult("Clips\tCodec\tChannels\tRate\tSeconds");
  for (const auto& [key, group] : groups)
    host.PrintResult(std::to_string(group.clips) + '\t' + std::get<0>(key) + '\t' +
                     std::to_string(std::get<1>(key)) + '\t' + std::to_string(std::get<2>(key)) +
                     '\t' + Seconds(group.seconds));
  // All unreadable clips share one summary line with their count in the Clips column, such as "2"
  // followed by "unreadable".
  if (unreadable > 0) host.PrintResult(std::to_string(unreadable) + "\tunreadable\t\t\t");
  ReportUnreadable(host, streams, infos);
  return ExitStatusFor(target.complete && unreadable == 0, host);
}

}  // namespace tessaly::cli
