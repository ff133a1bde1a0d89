// The Make dependency file of --dependency-file: the output as the target,
// every object file and the command file as its prerequisites, and an empty
// rule for each prerequisite so that a deleted input does not stop Make (or
// Ninja with deps = gcc) with "no rule to make target".
#pragma once

#include <string>
#include <vector>

namespace qrx {

// Whether Make and Ninja both read `name` back as it is once escaped: not
// when it holds a line end or another control character, one of
// " ' * ; < > ? [ ^ ` | & = %, has a backslash before '#' or ':', begins
// with '~' or ends with a backslash.
bool WritableInDependencyFile(const std::string& name);

// `name` for a message on one line: control characters as \n, \r, \t or
// \xHH, a backslash doubled.
std::string PrintableName(const std::string& name);

// A file name as it must appear in a Make rule: a blank (and the
// backslashes right before it), '#' and ':' escaped with a backslash, '$'
// doubled.
std::string EscapeForMake(const std::string& name);

std::string FormatDependencyFile(const std::string& target, const std::vector<std::string>& prerequisites);

}  // namespace qrx
