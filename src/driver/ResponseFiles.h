// Response files: an argument @FILE stands for the words of FILE.
#pragma once

#include <string>
#include <vector>

#include "base/LinkContext.h"

namespace qrx {

// Response files may name further response files, this deep at most.
inline constexpr int kMaxResponseFileDepth = 16;

// The arguments with every @FILE replaced by the words of FILE, read as a
// shell would split them: blanks separate words; single quotes keep
// everything up to the next single quote; double quotes keep everything up
// to the next double quote, where a backslash escapes a double quote or a
// backslash; elsewhere a backslash keeps the next character as it is. A
// word @NAME inside a file is itself a response file, read relative to the
// working directory. False, with a message printed, when a file cannot be
// read, names itself through any chain of files, or nests too deep.
bool ExpandResponseFiles(LinkContext& ctx, const std::vector<std::string>& arguments,
                         std::vector<std::string>& expanded);

// The words of one response file's text (exposed for the tests).
std::vector<std::string> SplitResponseText(const std::string& text);

}  // namespace qrx
