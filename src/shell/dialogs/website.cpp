/*
 * Finds the configured web address, checks it and hands it to a browser opener as a separate
 * process. The check yields either an argument vector or a refusal text, and the starter is called
 * only with an accepted vector. Starting reports whether the process was launched, not whether a
 * page was shown.
 */
#include "shell/dialogs/website.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "shell/settings/user_settings.h"

// POSIX leaves this declaration to the program; it passes our own environment on to the child.
extern char** environ;

namespace lumen {
namespace {

// Only `text` is folded to lower case, so `prefix` must already be lower case. The folding covers
// ASCII letters and does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string Refusal(std::string_view address, std::string_view reason) {
  std::string shown(address.substr(0, 200));
  if (address.size() > 200) shown += "...";
  return "The website address \"" + shown + "\" was not opened: " + std::string(reason);
}

}  // namespace

// A stored empty string is returned as it is, not replaced by the default; BrowserLaunchArguments
// then refuses it for having no scheme.
std::string WebsiteAddress(const SettingsStore& store) {
  if (auto value = store.Read(kSaverKeyPath, kWebsiteAddressValue)) {
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  }
  return std::string(kDefaultWebsiteAddress);
}

BrowserLaunch BrowserLaunchArguments(std::string_view address) {
  BrowserLaunch launch;
  size_t schemeLength = 0;
  if (StartsWithNoCase(address, "https://")) {
    schemeLength = 8;
  } else if (StartsWithNoCase(address, "http://")) {
    schemeLength = 7;
  } else {
    launch.error = Refusal(address, "only http:// and https:// addresses can be opened.");
    return launch;
  }
  // The limit counts the scheme too: 2048 characters pass, 2049 do not.
  if (address.size() > kMaxWebsiteAddressLength) {
    launch.error = Refusal(address, "the address is too long.");
    return launch;
  }
  for (char c : address) {
    // Without the cast, UTF-8 bytes from 0x80 up could be negative and be refused as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      launch.error = Refusal(address, "the address contains blanks or control characters.");
      return launch;
    }
  }
  const std::string_view rest = address.substr(schemeLength);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    launch.error = Refusal(address, "the address names no host.");
    return launch;
  }
  launch.arguments = {std::string(kBrowserOpener), std::string(address)};
  return launch;
}

bool StartProgram(const std::vector<std::string>& arguments, std::string* error) {
  if (arguments.empty() || arguments.front().empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers refer to the strings in `arguments`, which must stay unchanged until the spawn
  // call returns. The cast only satisfies the signature.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be executed (ENOENT, EACCES) as its result.
  const int result = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error) *error = "cannot start " + arguments.front() + ": " + std::strerror(result);
    return false;
  }
  // Collect the exit status so no zombie is left behind; nobody waits for the thread.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenInBrowser(std::string_view address, const ProgramStarter& start, std::string* error) {
  BrowserLaunch launch = BrowserLaunchArguments(address);
  if (!launch.Accepted()) {
    if (error) *error = launch.error;
    return false;
  }
  return start(launch.arguments, error);
}

}  // namespace lumen
