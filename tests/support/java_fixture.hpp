#pragma once
// Java doubles: fake `java` scripts, and Mojang's Java runtime on a fixture server (the real index
// with its "linux" manifests pointing at the server, over a synthetic manifest of 25 files whose
// bin/java answers -version as Java 21 and hands every other call to the machine's OpenJDK 17).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "net/base_urls.hpp"
#include "support/fixture_server.hpp"
#include "support/real_fixtures.hpp"
#include "util/hash.hpp"

// The machine's OpenJDK 17, which the suites that run Java code name at build time.
#ifndef PELLUX_JAVA17
#define PELLUX_JAVA17 "java"
#endif

namespace pellux::testing {

// Writes an executable shell script.
inline void write_script(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// A `java` whose -version prints `line` on standard error.
inline void write_fake_java(const std::filesystem::path& path, const std::string& line) {
  write_script(path, "printf '%s\\n' '" + line + "' >&2\n");
}

class JavaRuntimeFixture {
 public:
  static constexpr int kFiles = 25;

  // Points Mojang's launcher metadata host at `server`.
  explicit JavaRuntimeFixture(FixtureServer& server)
      : server_(server), meta_(net::Service::MojangLauncherMeta, server.base_url()) {
    index_ = real_fixture("mojang-java-runtime-all.json");
    for (auto& [component, offers] : index_["linux"].items()) {
      for (auto& offer : offers) offer["manifest"]["url"] = server.url("/runtime/" + component + ".json");
    }
    server.route("GET", "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
                 [this](const LoggedRequest&) { return Reply::json(index_); });
  }

  // The synthetic manifest for `component`: folders, kFiles files (bin/java first in key order of
  // its folder, executable), a link inside and one leading out. `extra` entries are added as given.
  // `java`, when given, replaces the bin/java script.
  nlohmann::json serve_runtime(const std::string& component, const nlohmann::json& extra = nlohmann::json::object(),
                               const std::string& java = "") {
    nlohmann::json files = nlohmann::json::object();
    files["bin"] = {{"type", "directory"}};
    files["lib"] = {{"type", "directory"}};
    add_file(files, component, "bin/java", java.empty() ? java_script() : java, true);
    for (int i = 1; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "lib/file%02d.txt", i);
      add_file(files, component, name, std::string("content ") + name, false);
    }
    files["lib/inside-link"] = {{"type", "link"}, {"target", "file01.txt"}};
    files["legal/base-link"] = {{"type", "link"}, {"target", "../lib/file02.txt"}};
    files["lib/outside-link"] = {{"type", "link"}, {"target", "../../../outside"}};
    files["lib/absolute-link"] = {{"type", "link"}, {"target", "/etc/passwd"}};
    for (auto& [key, entry] : extra.items()) files[key] = entry;
    nlohmann::json manifest = {{"files", files}};
    server_.route("GET", "/runtime/" + component + ".json", Reply::json(manifest));
    return manifest;
  }

  // What the runtime's bin/java runs: -version answers with `version` (Java 21 by default),
  // anything else goes to Java 17.
  static std::string java_script(const std::string& version = "21.0.3") {
    return "#!/bin/sh\n"
           "if [ \"$1\" = -version ]; then echo 'openjdk version \"" + version + "\" 2024-04-16' >&2; exit 0; fi\n"
           "exec '" PELLUX_JAVA17 "' \"$@\"\n";
  }

  nlohmann::json& index() { return index_; }

 private:
  void add_file(nlohmann::json& files, const std::string& component, const std::string& key, const std::string& body,
                bool executable) {
    const std::string path = "/runtime-files/" + component + "/" + key;
    const std::string sha1 = util::digest_hex(util::DigestKind::Sha1, body);
    server_.route("GET", path, Reply::bytes(body));
    files[key] = {{"type", "file"},
                  {"executable", executable},
                  {"downloads",
                   {{"raw", {{"url", server_.url(path)}, {"sha1", sha1}, {"size", body.size()}}},
                    {"lzma", {{"url", server_.url(path + ".lzma")}, {"sha1", sha1}, {"size", 1}}}}}};
  }

  FixtureServer& server_;
  ScopedServiceUrl meta_;
  nlohmann::json index_;
};

}  // namespace pellux::testing
