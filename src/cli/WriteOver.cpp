/*
 * Decides whether changed files are written over. --overwrite, and then --keep-changed, answer
 * without asking; otherwise the heading and up to 20 names are shown. The user is asked at a
 * terminal, or told which option to give when standard input is not one. Any answer but yes, or
 * keep when keeping is offered, stops with a failure reported.
 */
#include "cli/WriteOver.h"

#include <cctype>
#include <cstdio>

#include "base/Console.h"

namespace tessaly::cli {

namespace {

// Names listed before "and N more": a folder of thousands of WAV files stays readable.
constexpr size_t kNamesListed = 20;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Over DecideWriteOver(TerminalHost& host, const WriteOverQuestion& question, bool overwrite,
                     bool keep) {
  if (overwrite) return Over::kWrite;
  if (keep) return Over::kKeep;
  std::string text = question.heading;
  // With 25 names, 20 are listed and then "and 5 more".
  for (size_t i = 0; i < question.names.size() && i < kNamesListed; ++i)
    text += "\n  " + question.names[i];
  if (question.names.size() > kNamesListed)
    text += "\n  and " + std::to_string(question.names.size() - kNamesListed) + " more";
  const std::string them = question.names.size() == 1 ? "it" : "them";
  const bool offerKeep = !question.keepDoes.empty();
  const std::string nothing = "tessaly-cli: nothing " + question.verb;
  // With no terminal to answer, the question becomes a failure that names --overwrite, and
  // --keep-changed when keepDoes is non-empty.
  if (!IsTerminal(stdin)) {
    host.ReportFailure(nothing + ": " + text + "\nGive --overwrite to write over " + them +
                       (offerKeep
                            ? ", or --keep-changed to keep " + them + " and " + question.keepDoes
                            : std::string()) +
                       ".");
    return Over::kStop;
  }
  const std::string answer =
      Lower(host.Ask(text + "\nWrite over " + them +
                     (offerKeep ? " (y), keep " + them + " and " + question.keepDoes +
                                      " (k), or stop (N)? [y/k/N] "
                                : " (y) or stop (N)? [y/N] ")));
  if (answer == "y" || answer == "yes") return Over::kWrite;
  if (offerKeep && (answer == "k" || answer == "keep")) return Over::kKeep;
  host.ReportFailure(nothing);
  return Over::kStop;
}

}  // namespace tessaly::cli
