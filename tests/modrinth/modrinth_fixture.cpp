/*
 * Holds the out-of-line parts of the Modrinth test fixture. It provides digest helpers, decodes
 * recorded progress events into readable lines, trusts the test CA and joins background threads
 * around each test, and builds the install environment. In that environment the game-install hook
 * records each requested instance and answers with a status the test can set.
 */
#include "modrinth_fixture.hpp"

#include "util/hash.hpp"

namespace pellux::modrinth::testing {

std::string sha1_of(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }
std::string sha512_of(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha512, bytes); }

// Decodes each payload recorded under `event` as a progress payload. A payload that fails to
// decode fails the test but is left out, so the list holds only decoded events, e.g. stage "done",
// 1 of 1 gives "done 1/1 Instance prête.".
std::vector<std::string> EventLog::lines(std::string_view event) const {
  std::vector<std::string> out;
  for (const std::string& payload : texts(event)) {
    auto p = records::from_text<records::ProgressPayload>(payload);
    EXPECT_TRUE(p.ok()) << payload;
    if (p) out.push_back(p->stage + " " + std::to_string(p->current) + "/" + std::to_string(p->total) + " " + p->message);
  }
  return out;
}

// Each test trusts the test CA, so the client accepts the HTTPS fixture server's certificate.
void ModrinthTest::SetUp() { pellux::testing::trust_test_ca(); }

// Joined here, before the members are destroyed, so no background body outlives the server or
// timer it uses; a std::thread still joinable at destruction would terminate the process.
void ModrinthTest::TearDown() {
  for (auto& t : threads_) t.join();
}

InstallEnv ModrinthTest::env() {
  InstallEnv e;
  e.job = jobs::Job(events_.sink(), kProgressEvent);
  e.schedule = timer_.scheduler();
  // As the launcher's own: the game install reports on the game's event.
  e.install_job = [this](const records::MinecraftInstance& instance, const jobs::Job& job) {
    // Records "version loader loaderVersion", with "-" when no loader version is set.
    installed_.push_back(instance.minecraftVersion + " " + std::string(records::loader_type_json_text(instance.loader)) +
                         " " + instance.loaderVersion.value_or("-"));
    // This progress goes under the game-install event, not the Modrinth one that EventLog::lines
    // reads by default.
    job.under(records::kInstallProgressEvent).progress({"done", 1, 1, "Instance prête."});
    // Answers whatever the test stored in install_result_, so a test can make the game install
    // fail.
    return install_result_;
  };
  return e;
}

records::MinecraftInstance ModrinthTest::make_instance(std::string version, records::LoaderType loader) {
  // A failure to create fails the test and yields a default-constructed instance.
  auto made = storage::create_instance_body({"Survie", std::move(version), loader, std::nullopt});
  EXPECT_TRUE(made.ok()) << (made ? "" : made.error());
  return made ? *made : records::MinecraftInstance{};
}

}  // namespace pellux::modrinth::testing
