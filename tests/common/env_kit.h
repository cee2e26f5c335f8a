// Environment variables set for the length of a scope and put back after,
// for tests whose answer depends on the session they run in.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace envkit {

/// Sets each variable (a null value unsets it) and restores all of them,
/// as they were, when the scope ends.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> Vars) {
    for (const auto& [Name, Value] : Vars) {
      const char* Old = std::getenv(Name);
      FSaved.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
      Set(Name, Value);
    }
  }
  ~ScopedEnv() {
    for (auto It = FSaved.rbegin(); It != FSaved.rend(); ++It)
      Set(It->first.c_str(), It->second ? It->second->c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  static void Set(const char* Name, const char* Value) {
    if (Value) setenv(Name, Value, 1);
    else unsetenv(Name);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

/// A session at the machine itself: none of the variables the remote-session
/// check reads (no X display named, no SSH shell, no login session to ask).
class LocalSession : public ScopedEnv {
 public:
  LocalSession()
      : ScopedEnv({{"DISPLAY", nullptr},
                   {"SSH_CONNECTION", nullptr},
                   {"SSH_CLIENT", nullptr},
                   {"SSH_TTY", nullptr},
                   {"XDG_SESSION_ID", nullptr}}) {}
};

}  // namespace envkit
