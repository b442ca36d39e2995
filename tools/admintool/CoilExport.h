// `quarvel-admin coil export EMAIL SUBJECT [--csv FILE] [--json FILE]`: one subject's coil
// targets and attempts under one account, as CSV (RFC 4180, UTF-8, one row per target and per
// attempt) and as JSON, every row naming the frame its numbers are in. Text cells a spreadsheet
// would run as a formula are written as text. Nothing is written when a read fails.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/core/Error.h"
#include "records/CoilTargetRecord.h"

namespace quarvel::admintool {

struct CoilExport {
  std::string email;
  std::string subject;
  std::vector<CoilTargetRecord> targets;    // by number
  std::vector<CoilAttemptRecord> attempts;  // by time
};

// The help lines of the command.
[[nodiscard]] std::string CoilCommandHelp();
// `arguments` follow "coil". Fails on arguments that are bad whatever the data.
[[nodiscard]] Status CheckCoilArguments(const std::vector<std::string>& arguments);
// Returns the tool's exit code.
int RunCoilCommand(const std::vector<std::string>& arguments, DocumentStore& store, std::ostream& out,
                   std::ostream& err);

// Reads what the export holds; faults name the read that failed.
[[nodiscard]] Result<CoilExport> ReadCoilExport(DocumentStore& store, const std::string& email,
                                                const std::string& subject);
[[nodiscard]] std::string CoilExportCsv(const CoilExport& data);
[[nodiscard]] std::string CoilExportJson(const CoilExport& data);
// A CSV cell of text: as CsvField, and a leading =, +, -, @, tab or CR (what a spreadsheet
// takes for a formula) gets a ' in front.
[[nodiscard]] std::string CsvTextCell(const std::string& text);

}  // namespace quarvel::admintool
