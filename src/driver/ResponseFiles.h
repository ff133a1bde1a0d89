// Response files: an argument @FILE stands for the words of FILE.
#pragma once

#include <string>
#include <vector>

#include "base/Diagnostics.h"

namespace qrx {

// Response files may name further response files, this deep at most.
inline constexpr int kMaxResponseFileDepth = 16;
// Files that name others many times over multiply: the words they give in
// all, and the bytes of those words, are bounded far beyond any real
// command line.
inline constexpr size_t kMaxResponseWords = 1000000;
inline constexpr size_t kMaxResponseBytes = size_t(64) << 20;

// The arguments with every @FILE replaced by the words of FILE, read as a
// shell would split them: blanks separate words; single quotes keep
// everything up to the next single quote; double quotes keep everything up
// to the next double quote, where a backslash escapes a double quote or a
// backslash; elsewhere a backslash keeps the next character as it is. A
// word @NAME inside a file is itself a response file, read relative to the
// working directory. False, with a message printed, when a file cannot be
// read, holds a NUL byte, names itself through any chain of files, nests
// too deep, or when the words exceed their bounds. `read`, when not null,
// receives the name of every response file read, as it was written, once
// each.
bool ExpandResponseFiles(Diagnostics& diag, const std::vector<std::string>& arguments,
                         std::vector<std::string>& expanded, std::vector<std::string>* read = nullptr);

// The words of one response file's text (exposed for the tests).
std::vector<std::string> SplitResponseText(const std::string& text);

}  // namespace qrx
