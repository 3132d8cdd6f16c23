#pragma once
// Test-only seams of the network layer. Only test code calls these: no setting or environment
// variable reaches them.
#include <chrono>
#include <string>
#include <vector>

namespace pellux::net::testing {

// Shortens (or restores, with the defaults) the connect limit and the limit without a byte.
// libcurl counts the second in whole seconds (at least 1).
void set_time_limits(std::chrono::milliseconds connect, std::chrono::seconds idle);
void reset_time_limits();

// Trusts this PEM certificate authority (in place of the system's) for every https request;
// an empty text goes back to the system's store.
void set_trusted_ca(std::string pem);

// libcurl CONNECT_TO entries ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"), so that test names
// reach a local server; an empty list removes them and frees every list set so far, so it comes
// once the test's transfers are over.
void set_connect_to(std::vector<std::string> entries);

}  // namespace pellux::net::testing
