// `quarvel-admin usage`: the usage report with its filters, printed as a table, written as CSV
// (RFC 4180, UTF-8, ISO 8601 days in UTC) and drawn as charts (PNG or SVG); and
// `quarvel-admin usage generate`, which writes demo visits. The arguments are checked before
// the backend opens; an unknown client is found after the records are read and, like every
// bad input, ends with a message and nothing written.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/core/Error.h"

namespace quarvel::admintool {

// The lines the tool's help shows for the two commands.
[[nodiscard]] std::string UsageCommandHelp();
// `arguments` follow "usage". Fails on arguments that are bad whatever the data.
[[nodiscard]] Status CheckUsageArguments(const std::vector<std::string>& arguments);
// Returns the tool's exit code.
int RunUsageCommand(const std::vector<std::string>& arguments, DocumentStore& store, std::ostream& out,
                    std::ostream& err);

// One CSV field as RFC 4180 writes it: quoted when it holds a comma, a quote, CR or LF (or
// starts with a blank), quotes doubled.
[[nodiscard]] std::string CsvField(const std::string& text);

}  // namespace quarvel::admintool
