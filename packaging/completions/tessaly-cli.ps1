# PowerShell completion for tessaly-cli.exe: verbs, each verb's options, the words an option
# takes, and archive files. The tests check the options and words against tessaly-cli --help.
# Load it in a session (or from $PROFILE):  . .\tessaly-cli.ps1
Register-ArgumentCompleter -Native -CommandName 'tessaly-cli', 'tessaly-cli.exe' -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)
  $verbs = 'unpack', 'pack', 'list', 'verify', 'info', 'export', 'import', 'status'
  $words = @($commandAst.CommandElements | Select-Object -Skip 1 | ForEach-Object { $_.ToString() })
  if ($wordToComplete -ne '' -and $words.Count -gt 0) { $words = @($words | Select-Object -SkipLast 1) }
  $verb = $words | Where-Object { $verbs -contains $_ -or $_ -eq 'help' } | Select-Object -First 1
  $previous = if ($words.Count -gt 0) { $words[-1] } else { '' }
  $values = switch ($previous) {
    '--loudness' { 'match' }
    '--quality' { 'clip', 'best', 'plain' }
    'help' { $verbs }
    default { $null }
  }
  if ($values) {
    $values | Where-Object { $_ -like "$wordToComplete*" } |
      ForEach-Object { [System.Management.Automation.CompletionResult]::new($_) }
    return
  }
  $options = '-h', '--help', '-q', '--quiet'
  switch ($verb) {
    $null { $options = @($verbs) + @('help', '-V', '--version') + $options }
    'unpack' { $options += '--json', '--to', '--overwrite', '--keep-changed' }
    'pack' { $options += '--json', '--force', '--to' }
    { $_ -in 'list', 'verify', 'info', 'status' } { $options += '--json' }
    'export' { $options += '--json', '--entries', '--to', '--overwrite' }
    'import' { $options += '--json', '--from', '--loudness', '--quality' }
  }
  $found = @($options | Where-Object { $_ -like "$wordToComplete*" })
  if (-not $verb -or $wordToComplete -like '-*') {
    $found | ForEach-Object { [System.Management.Automation.CompletionResult]::new($_) }
    return
  }
  $patterns = switch ($verb) {
    { $_ -in 'unpack', 'list', 'verify' } { '*.idx', '*.big' }
    { $_ -in 'info', 'export' } { '*.idx', '*.big', '*.asf' }
    default { '*' }
  }
  Get-ChildItem -Path "$wordToComplete*" -ErrorAction SilentlyContinue |
    Where-Object { $name = $_.Name; $_.PSIsContainer -or ($patterns | Where-Object { $name -like $_ }) } |
    ForEach-Object { [System.Management.Automation.CompletionResult]::new($_.Name) }
}
