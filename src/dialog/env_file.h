// The settings file: for each data set, the output path last executed with, one line
// "KEY:VALUE" ended by LF, in no fixed order (a rewritten entry moves to the end). An entry is
// found only at the start of a line, so a key that also stands inside another line (a longer
// key, a path) never takes that line. The file is rewritten whole through a temporary file
// renamed over it, so it is never left half-written.
//
// Limits: a key is at most 40 bytes and holds no ':', CR, LF or NUL; a value is at most 255
// characters (the edit's limit) and holds no CR, LF or NUL. An entry outside them is not
// stored and an old entry of the key stays as it was; a line in the file whose value is longer
// counts as no entry. Nothing is ever cut.
// Errors: the results say it (nothing remembered, not stored); nothing is reported to the user
// (a settings file that is there but not read is noted on standard error).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/records.h"

namespace dialog {

inline constexpr std::size_t kEnvKeyMaxBytes = 40;
inline constexpr std::size_t kEnvValueMaxChars = 255;
// A larger settings file is not read (nor rewritten): some 28000 entries of the longest kind.
inline constexpr std::size_t kEnvFileMaxBytes = 8 * 1024 * 1024;

// The value of key's entry in content (the text after "key:" up to the line feed or the end;
// a CR before the line feed is dropped); nullopt when there is none, or its value is over the
// limit.
std::optional<std::string> FindEnvValue(std::string_view content, std::string_view key);

// content without key's first entry and with "key:value\n" at the end (after a line feed
// added to a last line that has none); nullopt when the key or the value cannot be stored.
std::optional<std::string> RewriteEnvContent(std::string_view content, std::string_view key,
                                             std::string_view value);

// The settings file's path for the edition, its folder created when missing: editions 10 and
// above "<library folder 2>VA12ToVD19_G.env", the others "<documents folder>Vorlane/DA12/
// DA12ToVD19_G.env", or where there is no documents folder "<the private per-user folder
// Vorlane>/DA12/DA12ToVD19_G.env" (never the shared temporary folder). Empty when there is no
// place for it at all: then nothing is remembered.
std::string EnvFilePath(int edition);

// The folder the default output file goes to, ending in a separator: the documents folder,
// else the home folder.
std::string DefaultOutputFolder();

// The name proposed for the data set's interchange file, without folder (native): the title
// "法人税(減価償却用)", the company name and the year the fiscal period begins in, as
// CXMLEdit::MakeInitFName makes it. The conditions dialog proposes it, and the batch export
// writes each data set's file under it.
std::string DefaultOutputName(const S_KANRI& kanri);

// 1 and *out = the value when file holds an entry for key; 0 (out unchanged) when the file is
// missing or unreadable or holds none. Only a plain file of the user's, of at most
// kEnvFileMaxBytes, is read; another (a symbolic link, a device, another user's file) counts
// as unreadable and is reported on standard error.
int ReadEnvValue(const std::string& file, std::string* out, std::string_view key);

// Stores value for key (replacing its entry, at the end of the file): 1 when stored, 0 when
// the entry cannot be stored, the existing file cannot be read as ReadEnvValue reads it, or
// writing fails (the file then stays as it was).
int WriteEnvValue(const std::string& file, std::string_view value, std::string_view key);

}  // namespace dialog
