/*
 * Splits and rebuilds path text around the position of the last folder delimiter, whose set
 * depends on the host: Windows also takes "/" and a drive's ":". The extension helpers share
 * ExtensionStart, which takes a "." only when it lies after that delimiter. The rest quotes and
 * joins paths, checks plain file names, and converts between UTF-8 strings and std::filesystem
 * paths through u8string, so the narrow code page never applies.
 */
#include "base/Paths.h"

namespace tessaly {

bool IsFolderDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

// Scans from the end and returns the index of the last delimiter, e.g. 3 for "a/b/c.txt", or npos
// when there is none.
static size_t LastDelimiter(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsFolderDelimiter(path[i - 1])) return i - 1;
  return std::string::npos;
}

// Position of the extension's "." in the last component, or npos.
static size_t ExtensionStart(const std::string& path) {
  size_t delimiter = LastDelimiter(path);
  size_t from = delimiter == std::string::npos ? 0 : delimiter + 1;
  size_t dot = path.rfind('.');
  // rfind searches the whole path, so a dot in a folder part is rejected here: for "a.d/b" the dot
  // is at 1 and `from` is 4, giving npos. A leading dot counts, so "x/.profile" has the extension
  // ".profile".
  return dot != std::string::npos && dot >= from ? dot : std::string::npos;
}

std::string ExtractFileName(const std::string& path) {
  size_t delimiter = LastDelimiter(path);
  return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

std::string ExtractFilePath(const std::string& path) {
  size_t delimiter = LastDelimiter(path);
  // The delimiter is kept, so ExtractFilePath(p) + ExtractFileName(p) gives back p.
  return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

std::string ExtractFileExt(const std::string& path) {
  size_t dot = ExtensionStart(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  // A path without an extension stays whole in RemoveFileExt, so "a/b" with ".wav" becomes
  // "a/b.wav".
  return RemoveFileExt(path) + ext;
}

std::string RemoveFileExt(const std::string& path) {
  size_t dot = ExtensionStart(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string Quoted(std::string_view path) {
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '"';
  quoted += path;
  quoted += '"';
  return quoted;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append(1, kPathSeparator).append(name);
  return path;
}

bool IsPlainFileName(std::string_view name) {
  // Each of these would name no file or step out of the folder when joined to one.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\0' || IsFolderDelimiter(c)) return false;
  return true;
}

std::filesystem::path Utf8Path(std::string_view utf8) {
  // Going through u8string makes the bytes read as UTF-8 rather than in the system's narrow
  // encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tessaly
