// The commands of quarvel-admin over the backend the settings name (embedded or hosted): seed, users
// list|create|set-role|set-modules|delete, records get|set, storage put|ls, usage, and obj-stats (no
// backend: it reads OBJ files a person means to upload). Bad input gives a
// message on `err` and a non-zero result before anything is written. Runs on the calling
// thread and waits for each backend call.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/Settings.h"

namespace quarvel::admintool {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;  // the backend refused or failed
inline constexpr int kUsage = 2;   // bad command line or input

// `arguments` excludes the program name. New passwords are read from the first line of `in`.
int Run(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
        const EnvironmentLookup& environment);

}  // namespace quarvel::admintool
