#include "cli/Usage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <vector>

#include "cli/Suggest.h"

namespace tessaly::cli {

namespace {

// Where CLI11 starts the description of an option or a verb (its formatter's default).
constexpr size_t kDescriptionColumn = 30;
constexpr size_t kNarrowest = 50;

// The column a continuation of `line` starts in.
size_t ContinuationIndent(const std::string& line) {
  const size_t leading = line.find_first_not_of(' ');
  if (leading == std::string::npos) return 0;
  if (leading >= 2 && leading < kDescriptionColumn && line.size() > kDescriptionColumn &&
      line[kDescriptionColumn - 1] == ' ' && line[kDescriptionColumn] != ' ')
    return kDescriptionColumn;
  return leading;
}

// The words of `text`, split at spaces.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The positional arguments of `verb` as its usage line names them: "ARCHIVE",
// "FOLDER [ENTRY] [AUDIOFILE]".
std::string Positionals(const CLI::App& verb) {
  std::string names;
  for (const CLI::Option* option : verb.get_options()) {
    if (!option->get_positional()) continue;
    const std::string name = option->get_name();
    if (!names.empty()) names += ' ';
    names += option->get_required() ? name : "[" + name + "]";
  }
  return names;
}

// The description of `verb`'s option or argument called `name`, its first letter in lower case.
std::string DescriptionOf(const CLI::App& verb, const std::string& name) {
  for (const CLI::Option* option : verb.get_options())
    if (option->get_name() == name || option->check_name(name)) {
      std::string text = option->get_description();
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
          !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text;
    }
  return "";
}

// "a", "'a' and 'b'", "'a', 'b' and 'c'".
std::string QuotedList(const std::vector<std::string>& words) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " and " : ", ";
    list += SingleQuoted(words[i]);
  }
  return list;
}

// `text` after its first "prefix", or "" when it has none.
std::string After(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  return at == std::string::npos ? "" : text.substr(at + prefix.size());
}

// What is wrong, in words, without the program's name.
std::string Mistake(const CLI::ParseError& error, const CLI::App& app, const CLI::App* verb) {
  const std::string what = error.what();
  const std::string verbName = verb ? verb->get_name() : "";
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (!verb) {
      std::vector<std::string> names;
      for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
      std::string list;
      for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
      return "give a command: " + list;
    }
    // "ARCHIVE is required", "--to is required".
    const std::string name = what.substr(0, what.find(' '));
    const std::string description = DescriptionOf(*verb, name);
    const CLI::Option* option = verb->get_option_no_throw(name);
    const std::string value =
        option && !option->get_positional() ? " " + option->get_type_name() : "";
    return verbName + " needs " + name + value + (description.empty() ? "" : ": " + description);
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    const std::vector<std::string> extras = Words(what.substr(what.find(':') + 1));
    const std::string taken = verb ? Positionals(*verb) : "";
    return QuotedList(extras) + (extras.size() == 1 ? " is one argument" : " are arguments") +
           " too many" +
           (verb ? ": " + verbName + " takes " + (taken.empty() ? "options only" : taken)
                 : std::string());
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // "--to: 1 required TEXT missing".
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = verb ? verb->get_option_no_throw(name) : nullptr;
    const std::string description = verb ? DescriptionOf(*verb, name) : "";
    return name + " needs a value" +
           (option
                ? ", " + option->get_type_name() + (description.empty() ? "" : ": " + description)
                : std::string());
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    // "--overwrite excludes --keep-changed".
    const std::vector<std::string> words = Words(what);
    if (words.size() == 3) return words[0] + " and " + words[2] + " can't be given together";
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    // "--quality: best2 not in {clip,best,plain}".
    const std::string set = After(what, " not in {");
    if (!set.empty()) {
      const std::string name = what.substr(0, what.find(':'));
      const size_t valueStart = name.size() + 2;
      const std::string value = what.substr(valueStart, what.find(" not in {") - valueStart);
      std::vector<std::string> choices;
      std::string choice;
      for (char c : set.substr(0, set.find('}'))) {
        if (c == ',') {
          choices.push_back(choice);
          choice.clear();
        } else {
          choice += c;
        }
      }
      choices.push_back(choice);
      std::string list;
      for (size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
      return SingleQuoted(value) + " is not a value of " + name + ": it takes " + list;
    }
  }
  // Our own checks' texts ("an empty argument names no file or folder"), and anything else the
  // parser says, its first letter in lower case.
  std::string text = what;
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

size_t HelpWidth() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return std::max<size_t>(kNarrowest,
                            static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1));
#else
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return std::max<size_t>(kNarrowest, size.ws_col);
#endif
  return 80;
}

std::string WrapHelp(const std::string& text, size_t width) {
  std::string wrapped;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (line.size() > width) {
      const size_t indent = ContinuationIndent(line);
      // The last space that ends a word within the width, past the indent and the first word.
      size_t cut = line.rfind(' ', width);
      const size_t firstWordEnd = line.find(' ', line.find_first_not_of(' ', indent));
      if (cut == std::string::npos || cut <= indent || cut < firstWordEnd) {
        cut = line.find(' ', width);  // a word longer than the room: it stays whole
        if (cut == std::string::npos) break;
      }
      const size_t keep = line.find_last_not_of(' ', cut);
      wrapped += line.substr(0, keep + 1) + '\n';
      const size_t next = line.find_first_not_of(' ', cut);
      if (next == std::string::npos) {
        line.clear();
        break;
      }
      line = std::string(indent, ' ') + line.substr(next);
    }
    wrapped += line + '\n';
  }
  return wrapped;
}

std::string HelpText(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  return WrapHelp(parent ? command.help(parent->get_name()) : command.help(), HelpWidth());
}

std::string UsageMessage(const CLI::ParseError& error, const CLI::App& app, const CLI::App* verb) {
  std::string message = "tessaly-cli: " + Mistake(error, app, verb);
  if (message.back() != '.' && message.back() != '?') message += '.';
  return message + "\nRun 'tessaly-cli " + (verb ? verb->get_name() + " " : std::string()) +
         "--help' for " + (verb ? "the options." : "what each does.");
}

}  // namespace tessaly::cli
