// The "Website" button: the configured web address and opening it in the
// user's browser through xdg-open. The address is passed as one argument of
// an argument vector, never through a shell, and only http:// and https://
// addresses are opened; anything else (file://, javascript:, a bare path,
// text with blanks or control characters) is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings/settings_store.h"

namespace lumen {

// The address is a string value under the saver's key; without it the maker's page is used.
inline constexpr std::string_view kWebsiteAddressValue = "Website";
inline constexpr std::string_view kDefaultWebsiteAddress = "https://www.brightmoor.example/lumen-scene-studio/";
inline constexpr size_t kMaxWebsiteAddressLength = 2048;

// The stored address, or the default when none is stored (or the value is not a string).
std::string WebsiteAddress(const SettingsStore& store);

// The program that opens the address.
inline constexpr std::string_view kBrowserOpener = "xdg-open";

struct BrowserLaunch {
  std::vector<std::string> arguments;  // {"xdg-open", address} when accepted
  std::string error;                   // why the address was refused, for the user

  bool Accepted() const { return error.empty(); }
};

// Checks the address and builds the argument vector that opens it. Accepted
// are "http://" or "https://" (scheme in any case) followed by a host, at
// most kMaxWebsiteAddressLength characters, without blanks or control characters.
BrowserLaunch BrowserLaunchArguments(std::string_view address);

// Starts a program with an argument vector, found through PATH (no shell),
// and does not wait for it; a background thread collects its exit status.
// False (and the reason in *error) when it could not be started.
using ProgramStarter = std::function<bool(const std::vector<std::string>& arguments, std::string* error)>;
bool StartProgram(const std::vector<std::string>& arguments, std::string* error);

// Checks the address and starts the browser opener for it through `start`.
// False when the address was refused or the program could not be started.
bool OpenInBrowser(std::string_view address, const ProgramStarter& start, std::string* error);

}  // namespace lumen
