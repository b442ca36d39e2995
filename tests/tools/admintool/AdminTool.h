// quarvel-admin run in-process for tests, on a settings file and a data folder of its own.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admintool/AdminCommands.h"
#include "support/TempFolder.h"

namespace quarvel {

// A settings file and a data folder of its own for each test.
class AdminTool {
 public:
  explicit AdminTool(const std::string& folderPrefix = "quarvel-admin") {
    folder_ = testing::NewTempFolder(folderPrefix);
    std::ofstream(folder_ / "settings.json") << R"({
      "defaultAccount": {"email": "padrao@quarvel.example", "password": "pw-padrao-1"},
      "companyPassword": "pw-company-1",
      "serviceAccountPath": ")" << QUARVEL_SOURCE_DIR
                                             << R"(/config/demo-service-account.json",
      "kiosk": {"email": ""},
      "projectsReaderDocumentId": "padrao@quarvel.example"
    })";
    env_ = {{"QUARVEL_DATA", (folder_ / "data").string()}};
  }
  // The folder goes when the program ends: the backend's thread may still be closing its
  // database (and removing the write-ahead log) just after a command returned.
  ~AdminTool() = default;
  std::filesystem::path Folder() const { return folder_; }
  std::filesystem::path DataFolder() const { return folder_ / "data"; }
  AdminTool(const AdminTool&) = delete;
  AdminTool& operator=(const AdminTool&) = delete;

  struct Outcome {
    int code;
    std::string out;
    std::string err;
  };
  Outcome Run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--config", (folder_ / "settings.json").string()});
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = admintool::Run(args, in, out, err, [this](const char* name) -> const char* {
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    });
    return {code, out.str(), err.str()};
  }
  // Everything a person could see of the store: accounts with records, and the storage objects.
  std::string State() const {
    Outcome users = Run({"users", "list"});
    Outcome files = Run({"storage", "ls"});
    return users.out + files.out;
  }

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::string> env_;
};

}  // namespace quarvel
