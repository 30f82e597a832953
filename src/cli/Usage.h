// How the command line explains itself: the help fitted to the terminal, and usage mistakes the
// argument parser finds said in the program's own voice ("tessaly-cli: ...", then where the help
// is), as the mistakes Suggest.h and Mistakes.h find are.
#pragma once

#include <cstddef>
#include <string>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace tessaly::cli {

// The columns help is wrapped to: the terminal's width when standard output is one, else 80.
size_t HelpWidth();

// `text` with every line longer than `width` broken at spaces. A continuation starts in the column
// where its line's description starts (an option's or a verb's), or under the line's first word.
std::string WrapHelp(const std::string& text, size_t width);

// The help of `command` (the program or one verb), wrapped to HelpWidth().
std::string HelpText(const CLI::App& command);

// The message for a mistake the parser found on the command line of `app`, in `verb` (nullptr when
// no verb was given): what is wrong, in words, then a line naming the help to read.
std::string UsageMessage(const CLI::ParseError& error, const CLI::App& app, const CLI::App* verb);

}  // namespace tessaly::cli
