// Files a command would write over (changed entry files for unpack, WAV files already in the
// folder for export): what the options say, else a question on a terminal, else a refusal in a
// script that names the files and the options. One wording for every verb.
#pragma once

#include <string>
#include <vector>

#include "cli/TerminalHost.h"

namespace tessaly::cli {

enum class Over { kWrite, kKeep, kStop };

struct WriteOverQuestion {
  std::string verb;     // past participle after "nothing ": "unpacked", "exported"
  std::string heading;  // what the files are, ending in ":"; the names follow, one a line
  std::vector<std::string> names;
  // What keeping them does ("unpack the rest"), offered as --keep-changed and (k); empty: not
  // offered.
  std::string keepDoes;
};

// kWrite with `overwrite`, kKeep with `keep`; otherwise asks on a terminal, or refuses (a script,
// or the answer "stop") with a failure reported on the error output, returning kStop.
Over DecideWriteOver(TerminalHost& host, const WriteOverQuestion& question, bool overwrite,
                     bool keep);

}  // namespace tessaly::cli
