// pellux-fixture-server: the fixture-server kit as a program, for the browser flows.
//
//   pellux-fixture-server [--https] [--port-file FILE] [--log FILE] SCENARIO.json
//
// Serves the routes of the scenario on 127.0.0.1 and a free port, prints the port on its own line,
// and runs until SIGTERM or SIGINT. With --log, each request is appended to FILE as one JSON line
// ({"method","path","query","headers":[[name,value]...],"body"}).
//
// Scenario: {"https": false, "dnsNames": [], "routes": [ROUTE...]}; a ROUTE:
//   "method"      "GET" (default), "POST", ... or "*"
//   "path"        exact path, or a prefix ending with "*"
//   "status"      200 (default)
//   "headers"     {"Name": "value", ...}
//   "contentType" the body's type (default application/json for "json", else application/octet-stream)
//   "body" text | "json" any JSON value | "file" a path, relative to the scenario's folder
//   "template"    true: "${base}" in the body becomes the server's base URL
//   "delayMs"     wait before answering
//   "fault"       "stall" | "stallBody" | "closeMidBody"
//   "chunked"     true: the body goes without a Content-Length
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/fixture_server.hpp"
#include "tool_support.hpp"

namespace {

using pellux::testing::Fault;
using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;

int usage(const std::string& why) {
  std::cerr << "pellux-fixture-server: " << why
            << "\nusage: pellux-fixture-server [--https] [--port-file FILE] [--log FILE] SCENARIO.json\n";
  return 2;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

Reply reply_of(const nlohmann::json& route, const std::filesystem::path& folder, const std::string& base) {
  Reply reply;
  reply.status = route.value("status", 200);
  if (route.contains("json")) {
    reply.body = route["json"].dump();
    reply.content_type = "application/json";
  } else if (route.contains("file")) {
    reply.body = pellux::tools::read_all(folder / route["file"].get<std::string>());
  } else {
    reply.body = route.value("body", "");
  }
  reply.content_type = route.value("contentType", reply.content_type);
  if (route.value("template", false)) replace_all(reply.body, "${base}", base);
  const nlohmann::json headers = route.value("headers", nlohmann::json::object());
  for (auto& [name, value] : headers.items()) {
    reply.headers.emplace_back(name, value.get<std::string>());
  }
  reply.delay = std::chrono::milliseconds(route.value("delayMs", 0));
  std::string fault = route.value("fault", "");
  if (fault == "stall") reply.fault = Fault::Stall;
  else if (fault == "stallBody") reply.fault = Fault::StallBody;
  else if (fault == "closeMidBody") reply.fault = Fault::CloseMidBody;
  else if (!fault.empty()) throw std::runtime_error("unknown fault " + fault);
  reply.chunked = route.value("chunked", false);
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  bool https = false;
  std::string port_file;
  std::string log_file;
  std::string scenario_path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--https") https = true;
    else if (arg == "--port-file" && i + 1 < argc) port_file = argv[++i];
    else if (arg == "--log" && i + 1 < argc) log_file = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && scenario_path.empty()) scenario_path = arg;
    else return usage("unexpected argument " + arg);
  }
  if (scenario_path.empty()) return usage("no scenario file");

  // The servers' threads inherit this mask; the main thread alone waits for the signals.
  sigset_t stop_signals = pellux::tools::block_stop_signals();

  try {
    nlohmann::json scenario = nlohmann::json::parse(pellux::tools::read_all(scenario_path));
    https = https || scenario.value("https", false);
    std::vector<std::string> names = scenario.value("dnsNames", std::vector<std::string>{});
    FixtureServer server(https ? FixtureServer::Scheme::Https : FixtureServer::Scheme::Http, names);
    std::filesystem::path folder = std::filesystem::path(scenario_path).parent_path();
    std::mutex log_mutex;
    auto log = [&](const LoggedRequest& r) {
      if (log_file.empty()) return;
      nlohmann::json line = {{"method", r.method}, {"path", r.path}, {"query", r.query},
                             {"headers", r.headers}, {"body", r.body}};
      std::lock_guard lock(log_mutex);
      std::ofstream(log_file, std::ios::app) << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                                             << "\n";
    };
    // Later routes win: this one only takes what the scenario does not route.
    server.route("*", "*", [&](const LoggedRequest& r) {
      log(r);
      return Reply::status_only(404, "no route");
    });
    for (const nlohmann::json& route : scenario.value("routes", nlohmann::json::array())) {
      Reply reply = reply_of(route, folder, server.base_url());
      server.route(route.value("method", "GET"), route.at("path").get<std::string>(),
                   [reply, &log](const LoggedRequest& r) {
                     log(r);
                     return reply;
                   });
    }
    if (!port_file.empty()) std::ofstream(port_file) << server.port() << "\n";
    std::cout << server.port() << std::endl;
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "pellux-fixture-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
