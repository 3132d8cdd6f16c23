#pragma once
// One command call from the page and its answer, as the dispatcher hands them to the wrappers.
#include <string>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace pellux::app {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // the page's camelCase argument object
  // The window that sent the call ("main", ...) and its webview (a WebKitWebView*, null when the
  // call did not come from a window, e.g. pellux-invoke). Commands that need the application
  // handle take it from here, never from the arguments.
  std::string window_label;
  void* webview = nullptr;
};

// Success: the result's JSON text; failure: the error text (sent to the page as a JSON string).
using Answer = pellux::Result<std::string>;

}  // namespace pellux::app
