// The asset index: every hash it lists becomes objects/{first two hex}/{hash} below the assets
// folder, once. Properties: each hash is planned once, each planned file lands inside the objects
// folder, is named by its hash (40 lower-case hex digits) under the folder of its first two
// digits, and its digest is that hash.
//
// Speed: each input is parsed as JSON and every object becomes a path and an address, all under
// ASan; about 830 executions per second were measured with the machine fully loaded.
#include <set>
#include <string>

#include "fuzz_support.hpp"
#include "minecraft/json_members.hpp"
#include "minecraft/vanilla_install.hpp"
#include "records/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pellux::fuzz::require;
  auto index = pellux::records::parse_tree(pellux::fuzz::text_of(data, size));
  if (!index) return 0;
  const std::filesystem::path assets = "/fuzz-game/assets";
  std::vector<pellux::net::Download> list;
  // Small batches, so that an object lost between two of them would show.
  auto listed = pellux::minecraft::detail::for_asset_objects(*index, assets, 3, [&](std::vector<pellux::net::Download> batch) {
    require(!batch.empty() && batch.size() <= 3, "batches of at most the size asked");
    list.insert(list.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  });
  if (listed.ok()) {
    using pellux::minecraft::detail::member;
    using pellux::minecraft::detail::text_member;
    std::set<std::string> named, listed_hashes;
    if (const nlohmann::json* objects = member(*index, "objects"); objects && objects->is_object()) {
      for (const auto& object : *objects) {
        if (const std::string* hash = text_member(object, "hash")) named.insert(*hash);
      }
    }
    for (const auto& download : list) listed_hashes.insert(download.sha1.value_or(""));
    require(list.size() == named.size() && listed_hashes == named, "every hash is listed once");
  }
  for (const auto& download : list) {
    require(pellux::fuzz::strictly_inside(assets / "objects", download.destination), "object inside its folder");
    const std::string name = download.destination.filename().string();
    require(name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos, "named by its hash");
    require(download.destination.parent_path().filename() == name.substr(0, 2), "below its two-digit folder");
    require(download.sha1 == name, "checked against its hash");
  }
  return 0;
}
