// The exit while an install command is in the middle of a transfer: the command's job carries the
// runtime's stop, so the install ends within the grace and leaves no temporary file.
#include <string>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "app_test_env.hpp"
#include "records/instance.hpp"
#include "storage/instance_store.hpp"
#include "support/exit_during_transfer.hpp"
#include "support/mojang_fixture.hpp"

namespace pellux::app {
namespace {

using pellux::testing::FixtureServer;
using pellux::testing::MojangFixture;
using JobExit = testing::TempHome;

TEST_F(JobExit, AnExitDuringAnInstallEndsItWithinTheGraceWithoutTemporaryFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [this] {
    FixtureServer server;
    MojangFixture mojang(server);
    mojang.add_real_version("mojang-version-1.20.1.json");
    server.route("GET", "/client/1.20.1.jar", pellux::testing::mid_transfer());
    auto instance = storage::create_instance_body({"Survie", "1.20.1", records::LoaderType::Vanilla, std::nullopt});
    if (!instance) std::_Exit(2);
    pellux::testing::exit_during_transfer(
        [&] { dispatch({"install_instance", {{"id", instance->id}}}, [](const Answer&) {}); }, data_folder());
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pellux::app
