// pellux-fixture-server serves a scenario file until it is stopped by its pid.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "net/http.hpp"
#include "support/temp_data_home.hpp"
#include "util/io_error.hpp"

extern char** environ;

namespace {

// The tool is started as a separate process, with this process's environment passed to posix_spawn
// through `environ`, declared above.
TEST(FixtureServerTool, ServesAScenarioAndStopsOnSigterm) {
  pellux::testing::TempDataHome home;
  auto dir = home.root();
  // The "${base}" here is replaced with the server's own base URL because its route sets
  // "template", so the listed version URL points back at the same server, as checked below.
  std::ofstream(dir / "manifest.json") << R"({"latest":{},"versions":[{"url":"${base}/v.json"}]})";
  std::ofstream(dir / "scenario.json") << R"({"routes":[
    {"path":"/mc/game/version_manifest_v2.json","file":"manifest.json","template":true,"contentType":"application/json"},
    {"path":"/v.json","json":{"id":"1.20.1"}},
    {"method":"POST","path":"/api/*","status":201,"body":"créé","headers":{"X-Fake":"1"}},
    {"path":"/gone","status":404}
  ]})";
  std::string log = (dir / "requests.log").string();
  std::string scenario = (dir / "scenario.json").string();
  // The child's standard output goes into this pipe so the test can read the port the tool prints
  // on its first line; the child closes its copy of the read end.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {PELLUX_FIXTURE_SERVER_TOOL, "--log", log.c_str(), scenario.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Reading stops at the first newline, because reading to end of file would wait until the server
  // exits; an empty line means the tool exited or failed before printing a port.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  ASSERT_FALSE(line.empty());
  std::string base = "http://127.0.0.1:" + line;

  auto manifest = pellux::net::http_get_json(base + "/mc/game/version_manifest_v2.json");
  ASSERT_TRUE(manifest) << manifest.error();
  std::string version_url = (*manifest)["versions"][0]["url"];
  EXPECT_EQ(version_url, base + "/v.json");
  EXPECT_EQ(pellux::net::http_get_json(version_url).value()["id"], "1.20.1");
  pellux::net::Request post;
  post.method = "POST";
  post.url = base + "/api/x?k=v";
  post.body = pellux::net::json_body({{"a", 1}});
  auto created = pellux::net::send(post);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->status, 201);
  EXPECT_EQ(created->body, "créé");
  EXPECT_EQ(created->header("x-fake"), "1");
  // The /gone route answers 404 with an empty body, which http_get_text turns into an error naming
  // the status and the full URL.
  EXPECT_EQ(pellux::net::http_get_text(base + "/gone").error(), "HTTP 404 Not Found — " + base + "/gone");
  // No scenario route matches /unrouted, so the catch-all route the tool registers first answers
  // 404; send reports that status instead of failing.
  EXPECT_EQ(pellux::net::send({"GET", base + "/unrouted"}).value().status, 404);

  // The tool waits for SIGTERM with sigwait, so it stops its server and exits normally with status
  // 0 instead of being killed by the signal.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream lines(log);
  std::vector<nlohmann::json> logged;
  for (std::string l; std::getline(lines, l);) logged.push_back(nlohmann::json::parse(l));
  // Five requests were made, in this order: manifest, v.json, the POST, /gone and /unrouted. So
  // index 2 is the POST and index 4 the unrouted one, and the log keeps the query apart from the
  // path.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[2]["method"], "POST");
  EXPECT_EQ(logged[2]["path"], "/api/x");
  EXPECT_EQ(logged[2]["query"], "k=v");
  EXPECT_EQ(logged[2]["body"], "{\"a\":1}");
  EXPECT_EQ(logged[4]["path"], "/unrouted");
}

}  // namespace
