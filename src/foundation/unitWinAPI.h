#pragma once
// Small helpers over the platform that the application shares. All of them are silent: they answer
// a fallback value instead of failing.

#include "platform/Text.h"

namespace kestrin {

// Physical processor cores + 1 (the number of translation workers); 1 when nothing can be read.
int GetProcessorCount();

// The user's private temporary folder, ending with the path separator.
UnicodeString GetTempDir();

// Creates the folder named by the text before every separator at or after the 1-based position
// Start, so a path meant as a folder ends with a separator. Failures (mostly "exists") are ignored.
void CreatePathDirs(std::u16string_view Path, int Start);

// The folder (with or without a separator at its end) and every folder above it, created where
// missing; 0 when the folder exists afterwards, otherwise the system's reason.
int ForceFolders(std::u16string_view Folder);

// The text after the last separator; the whole path when there is none (a separator in the first
// position does not count); empty for a path that ends with a separator.
UnicodeString ExtractName(std::u16string_view Path);

// True when the file can be opened for reading.
bool FileCanOpen(std::u16string_view Path);

} // namespace kestrin
