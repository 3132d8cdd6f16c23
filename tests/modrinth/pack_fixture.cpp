/*
 * Builds the modpack fixture. Zip archives are written with libzip to a scratch file and read back
 * as bytes. A recorded real index has its file entries repointed at small served bodies, and a
 * project version list offers the archive. SetUp must run before serve_pack, since serve_pack
 * dumps index_ as rewritten by SetUp and any later set_file calls. install runs the real modpack
 * install against these routes and waits for its single answer.
 */
#include "pack_fixture.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <utility>

#include "support/real_fixtures.hpp"

namespace pellux::modrinth::testing {

// Names ending in '/' become directory entries; the others are added from their bytes. If the
// archive cannot be opened, the test fails and an empty string is returned.
std::string zip_bytes(const std::filesystem::path& scratch, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* za = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(za, nullptr);
  if (za == nullptr) return {};
  for (const ZipEntry& e : entries) {
    zip_int64_t at = 0;
    if (e.name.ends_with('/')) {
      at = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // With freep 0 libzip does not own the buffer, and it reads it at zip_close; `entries`
      // outlives the call, so the bytes stay valid.
      zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
      at = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    EXPECT_GE(at, 0) << e.name;
    if (e.symlink) {
      // The upper 16 bits of the external attributes hold the Unix mode; 0120777 is the
      // symbolic-link file type with all permission bits.
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
  }
  EXPECT_EQ(zip_close(za), 0);
  return read_file(scratch);
}

void ModpackTest::SetUp() {
  ModrinthTest::SetUp();
  index_ = pellux::testing::real_fixture("modrinth.index-128mbpack.json");
  auto& files = index_["files"];
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Each body names its index and path, so every file gets distinct bytes and distinct digests,
    // served at "/cdn/<index>".
    std::string bytes = "pack file " + std::to_string(i) + " " + files[i]["path"].get<std::string>();
    set_file(files[i], "/cdn/" + std::to_string(i), bytes);
  }
  // One file the client does not need.
  files[3]["env"]["client"] = "unsupported";
}

void ModpackTest::set_file(nlohmann::json& entry, const std::string& route, const std::string& bytes) {
  // The first download address is plain http on another host, which is_https_url refuses; only the
  // second points at the fixture server.
  entry["downloads"] = {"http://insecure.example/x", server_.url(route)};
  entry["hashes"] = {{"sha1", sha1_of(bytes)}, {"sha512", sha512_of(bytes)}};
  entry["fileSize"] = bytes.size();
  server_.route("GET", route, Reply::bytes(bytes));
  // Keyed by the index path, so a test can compare the installed files with what was served.
  bodies_[entry["path"].get<std::string>()] = bytes;
}

// Without the index the archive holds only `extra`. A non-empty `archive` is served as given,
// skipping zip_bytes, while the version list still states its size and SHA1.
void ModpackTest::serve_pack(const std::vector<ZipEntry>& extra, bool with_index, std::string archive) {
  std::vector<ZipEntry> entries;
  if (with_index) entries.push_back({"modrinth.index.json", index_.dump()});
  entries.insert(entries.end(), extra.begin(), extra.end());
  if (archive.empty()) archive = zip_bytes(home_.root() / "scratch.zip", entries);
  // Version "old" targets 1.20.1 with forge. "v1" targets 1.20.2 with fabric and has a primary
  // file named readme.MRPACK at "/readme.txt" plus a non-primary pack.mrpack. No route is set here
  // for "/old.mrpack" or "/readme.txt".
  nlohmann::json versions = nlohmann::json::array(
      {{{"id", "old"}, {"name", "Pack 0.9"}, {"game_versions", {"1.20.1"}}, {"loaders", {"forge"}},
        {"files", {{{"url", server_.url("/old.mrpack")}, {"filename", "old.mrpack"}, {"primary", true}, {"size", 1}}}}},
       {{"id", "v1"}, {"name", "Pack 1.0"}, {"game_versions", {"1.20.2"}}, {"loaders", {"fabric"}},
        {"files", {{{"url", server_.url("/readme.txt")}, {"filename", "readme.MRPACK"}, {"primary", true}, {"size", 1}},
                   {{"url", server_.url("/pack.mrpack")}, {"filename", "pack.mrpack"}, {"primary", false},
                    {"size", archive.size()}, {"hashes", {{"sha1", sha1_of(archive)}}}}}}}});
  // The default title has surrounding spaces and the icon address is JSON null.
  server_.route("GET", "/v2/project/pack", Reply::json({{"title", title_}, {"icon_url", icon_url_}}));
  server_.route("GET", "/v2/project/pack/version", Reply::json(versions));
  server_.route("GET", "/pack.mrpack", Reply::bytes(archive));
}

Result<records::ModpackInstallResult> ModpackTest::install(std::optional<std::string> version,
                                                           std::optional<std::string> loader) {
  Answer<records::ModpackInstallResult> answer;
  // Blocks until the install calls back, bounded by Answer::get's wait.
  run_modpack_install(env(), "pack", std::move(version), std::move(loader), answer.done());
  return answer.get();
}

}  // namespace pellux::modrinth::testing
