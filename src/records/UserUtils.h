// The module catalogue: the fixed table of modules the app knows, module key (also the name of the
// module's scene) to display name, in menu order; and the id a user record is filed under.
// Stateless.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

// Keeps insertion order, which is the order the menu and the user editor show the modules in.
class ModuleNameDictionary {
 public:
  using Entry = std::pair<std::string, std::string>;

  void Add(std::string key, std::string displayName) { entries_.emplace_back(std::move(key), std::move(displayName)); }
  [[nodiscard]] const std::string* Find(std::string_view key) const {
    for (const auto& [k, name] : entries_) {
      if (k == key) return &name;
    }
    return nullptr;
  }
  [[nodiscard]] bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
  [[nodiscard]] std::size_t Count() const { return entries_.size(); }
  [[nodiscard]] auto begin() const { return entries_.begin(); }
  [[nodiscard]] auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

class UserUtils {
 public:
  UserUtils() = delete;
  // A new dictionary on every call: callers may change theirs freely.
  [[nodiscard]] static ModuleNameDictionary GetModuleNameDictionary();
  // The id a new user record of `email` is written under: the e-mail as the account service
  // keeps it (ASCII letters lower-cased), so the signed-in account's e-mail finds it. Every
  // writer of a record id goes through here; records already stored are read by their own id.
  [[nodiscard]] static std::string RecordId(std::string_view email);
};

}  // namespace quarvel
