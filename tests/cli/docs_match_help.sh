#!/usr/bin/env bash
# The documents and completions say what tessaly-cli --help says. Every option --help lists (the
# program's and each verb's) is named in README.md and the manual page, and is completed for
# exactly the verbs that take it by bash, zsh, fish and PowerShell, with the words it takes
# (--quality clip|best|plain); `help` completes the verbs. The other way round, none of them names
# an option --help doesn't list. Everything is read from --help at each run.
# Usage: docs_match_help.sh PATH_TO_tessaly-cli SOURCE_ROOT
set -uo pipefail
cli=$1
root=$2
completions=$root/packaging/completions
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# Words, one set: sorted, unique, space-separated.
set_of() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
same() { [ "$(set_of <<<"$1")" = "$(set_of <<<"$2")" ]; }

# The option names of the Options section of a help text: "-q,--quiet ..." gives -q and --quiet.
help_options() {
  "$cli" "$@" --help | awk '/^Options:/ { s = 1; next } /^[A-Za-z][A-Za-z ]*:$/ { s = 0 }
                            s && /^  -/ { print $1 }' | tr ',' '\n' | set_of
}
# The words an option takes, as its help line gives them: "--quality TEXT:{clip,best,plain}".
help_values() {
  "$cli" "$1" --help | awk -v o="$2" '$1 == o { print $2 }' | sed -n 's/.*{\(.*\)}.*/\1/p' |
    tr ',' ' ' | set_of
}

verbs=$("$cli" --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [a-z]/ { print $1 }' | set_of)
[ -n "$verbs" ] || { echo "FAILED: no verbs in tessaly-cli --help"; exit 1; }
top=$(help_options)
declare -A options values
every="$top"
for verb in $verbs; do
  options[$verb]=$(help_options "$verb")
  every+=" ${options[$verb]}"
  for option in ${options[$verb]}; do
    words=$(help_values "$verb" "$option")
    [ -n "$words" ] && values[$verb $option]=$words
  done
done
every=$(set_of <<<"$every")

# --- README.md and the manual page: each option named; no other option named.
readme=$(cat "$root/README.md")
manual=$(sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\(em/-/g' "$root/docs/man/tessaly-cli.1")
names() { grep -oE -- "(^|[^A-Za-z0-9-])$1" | sed 's/^[^-]*//'; }
for option in $every; do
  pattern="(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)"
  grep -qE -- "$pattern" <<<"$readme" || fail "README.md doesn't name $option"
  grep -qE -- "$pattern" <<<"$manual" || fail "docs/man/tessaly-cli.1 doesn't name $option"
done
for verb in $verbs; do
  grep -q "tessaly-cli $verb" <<<"$readme" || fail "README.md shows no 'tessaly-cli $verb'"
done
# Options the README gives tessaly-cli (on its lines, after the program's name) and every long
# option of the manual page.
stated_readme=$(grep 'tessaly-cli ' <<<"$readme" | sed 's/^.*tessaly-cli //' | names '--[a-z][a-z-]*')
stated_manual=$(names '--[a-z][a-z-]*' <<<"$manual")
for option in $(set_of <<<"$stated_readme"); do
  [[ " $every " == *" $option "* ]] || fail "README.md gives tessaly-cli $option, which --help doesn't list"
done
for option in $(set_of <<<"$stated_manual"); do
  [[ " $every " == *" $option "* ]] || fail "docs/man/tessaly-cli.1 names $option, which --help doesn't list"
done

# --- bash: run the completion (bash-completion's helpers stood in for).
_init_completion() {
  words=("${COMP_WORDS[@]}") cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
}
_filedir() { COMPREPLY=(); }
# shellcheck source=/dev/null
source "$completions/tessaly-cli.bash"
bash_offers() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessaly_cli
  echo "${COMPREPLY[*]}"
}
same "$(bash_offers "tessaly-cli ")" "$verbs help $top" ||
  fail "bash: 'tessaly-cli <TAB>' offers $(bash_offers "tessaly-cli ")"
same "$(bash_offers "tessaly-cli -")" "$top" ||
  fail "bash: 'tessaly-cli -<TAB>' offers $(bash_offers "tessaly-cli -"), --help lists $top"
same "$(bash_offers "tessaly-cli help ")" "$verbs" ||
  fail "bash: 'tessaly-cli help <TAB>' offers $(bash_offers "tessaly-cli help ")"
for verb in $verbs; do
  offered=$(bash_offers "tessaly-cli $verb x -")
  same "$offered" "${options[$verb]}" ||
    fail "bash: $verb completes $(set_of <<<"$offered")but --help lists ${options[$verb]}"
done
for key in "${!values[@]}"; do
  offered=$(bash_offers "tessaly-cli $key ")
  same "$offered" "${values[$key]}" || fail "bash: '$key' completes '$offered', not ${values[$key]}"
done

# --- fish: each `complete` line's scope (no verb yet, some verbs, all) and what it adds.
declare -A fish_options fish_values
while IFS= read -r line; do
  [[ $line == "complete -c tessaly-cli "* ]] || continue
  scope="top $verbs"
  if [[ $line =~ -n\ \"not\ __fish_seen_subcommand_from\ \$verbs\" ]]; then
    scope=top
  elif [[ $line =~ -n\ \"not\ __fish_seen_subcommand_from\ help\" ]]; then
    scope="top $verbs"
  elif [[ $line =~ __fish_seen_subcommand_from\ ([a-z ]+)[\;\"] ]]; then
    scope=${BASH_REMATCH[1]}
  fi
  added=""
  [[ $line =~ \ -s\ ([A-Za-z]) ]] && added+=" -${BASH_REMATCH[1]}"
  [[ $line =~ \ -l\ ([a-z-]+) ]] && added+=" --${BASH_REMATCH[1]}"
  words=""
  [[ $line =~ \ -a\ \'([a-z ]+)\' ]] && words=${BASH_REMATCH[1]}
  for s in $scope; do
    fish_options[$s]+="$added"
    [ -n "$words" ] && [ -n "$added" ] && fish_values[$s ${added##* }]=$words
    [ -n "$words" ] && [ -z "$added" ] && [ "$s" = help ] && fish_values[help]=$words
  done
done <"$completions/tessaly-cli.fish"
same "${fish_options[top]}" "$top" || fail "fish: with no verb it completes ${fish_options[top]}"
for verb in $verbs; do
  same "${fish_options[$verb]:-}" "${options[$verb]}" ||
    fail "fish: $verb completes $(set_of <<<"${fish_options[$verb]:-}")but --help lists ${options[$verb]}"
done
for key in "${!values[@]}"; do
  same "${fish_values[$key]:-}" "${values[$key]}" || fail "fish: '$key' completes '${fish_values[$key]:-}'"
done
same "${fish_values[help]:-}" "$verbs" || fail "fish: 'help' completes '${fish_values[help]:-}'"

# --- zsh: the options of each `verb) _arguments ...` branch, $common and $json spelled out.
zsh=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$completions/_tessaly-cli")
zsh_names() { grep -oE -- "(^|[ '(\)])--?[A-Za-z][A-Za-z-]*\[" | sed 's/^[^-]*//; s/\[$//'; }
common=$(grep '^local -a common=' <<<"$zsh" | zsh_names)
json=$(grep '^local json=' <<<"$zsh" | zsh_names)
zsh_of() {
  local branch=$1 found
  found=$(zsh_names <<<"$branch")
  [[ $branch == *'$common'* ]] && found+=" $common"
  [[ $branch == *'$json'* ]] && found+=" $json"
  echo "$found"
}
same "$(zsh_of "$(grep "_arguments '(-V --version)" <<<"$zsh")")" "$top" || fail "zsh: the options with no verb differ from --help"
declare -A zsh_options
while IFS= read -r line; do
  [[ $line =~ ^\ *([a-z|]+)\)\ _arguments ]] || continue
  for verb in ${BASH_REMATCH[1]//|/ }; do zsh_options[$verb]=$(zsh_of "$line"); done
done <<<"$zsh"
for verb in $verbs; do
  same "${zsh_options[$verb]:-}" "${options[$verb]}" ||
    fail "zsh: $verb completes $(set_of <<<"${zsh_options[$verb]:-}")but --help lists ${options[$verb]}"
done
for key in "${!values[@]}"; do
  option=${key#* }
  words=$(grep -oE -- "$option\[[^]]*\]:[^:]*:\([^)]*\)" <<<"$zsh" | sed 's/.*:(\(.*\))$/\1/')
  same "$words" "${values[$key]}" || fail "zsh: '$key' completes '$words'"
done
zsh_verbs=$(sed -n "/^local -a verbs=(/,/)$/p" <<<"$zsh" | grep -oE "^ *'[a-z]+:" | tr -d " ':")
same "$zsh_verbs" "$verbs" || fail "zsh: the verbs are $zsh_verbs"
grep -qE '^ *help\) .*verbs' <<<"$zsh" || fail "zsh: 'help' completes no verbs"

# --- PowerShell: the `switch ($verb)` lines add options to the base set; `switch ($previous)`
# gives the words an option takes.
ps1=$(cat "$completions/tessaly-cli.ps1")
quoted() { grep -oE "'[^']*'" | tr -d "'"; }
base=$(grep -E '^ *\$options = ' <<<"$ps1" | quoted)
ps_verbs=$(grep -E '^ *\$verbs = ' <<<"$ps1" | quoted)
same "$ps_verbs" "$verbs" || fail "PowerShell: the verbs are $ps_verbs"
same "$base $(grep -E '^ *\$null \{ \$options' <<<"$ps1" | quoted | grep '^-')" "$top" ||
  fail "PowerShell: the options with no verb differ from --help"
declare -A ps_options
while IFS= read -r line; do
  [[ $line == *'{ $options += '* ]] || continue
  for verb in $(sed 's/{ \$options += .*//' <<<"$line" | quoted); do
    ps_options[$verb]="$base $(sed 's/.*{ \$options += //' <<<"$line" | quoted)"
  done
done <<<"$ps1"
for verb in $verbs; do
  same "${ps_options[$verb]:-$base}" "${options[$verb]}" ||
    fail "PowerShell: $verb completes $(set_of <<<"${ps_options[$verb]:-$base}")but --help lists ${options[$verb]}"
done
for key in "${!values[@]}"; do
  words=$(grep -E "^ *'${key#* }' \{" <<<"$ps1" | sed 's/^[^{]*{//' | quoted)
  same "$words" "${values[$key]}" || fail "PowerShell: '$key' completes '$words'"
done
grep -qE "^ *'help' \{ \\\$verbs \}" <<<"$ps1" || fail "PowerShell: 'help' completes no verbs"

[ "$failed" -eq 0 ] && echo "README.md, docs/man/tessaly-cli.1 and the four completions match --help"
exit $failed
