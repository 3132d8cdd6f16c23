// The social service's replies: the envelope ({ok, data, error}) and the records read from its
// data (a user, the friend list, a conversation, a sent message). The first byte picks the HTTP
// status (success or refusal) and the record. Properties: every error text is valid UTF-8 (it
// reaches the page); a refused status never yields data; what reads writes back the same.
#include "fuzz_support.hpp"
#include "round_trip.hpp"
#include "social/client.hpp"

namespace {

using namespace pellux;

template <class T>
void read_data(const nlohmann::json& data, const char* property) {
  auto value = records::from_tree<T>(data);
  if (value) fuzz::require_round_trip(*value, property);
  else fuzz::require_utf8(value.error(), "a record's error text is valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  if (size == 0) return 0;
  net::Response response;
  response.status = (data[0] & 1) != 0 ? 200 : 401;
  response.body = std::string(fuzz::text_of(data + 1, size - 1));
  auto reply = social::read_social_reply(response, "refusé");
  if (!reply) {
    fuzz::require_utf8(reply.error(), "an error text is valid UTF-8");
    return 0;
  }
  require(response.success(), "a refused status never yields data");
  switch ((data[0] >> 1) % 3) {
    case 0: read_data<records::SocialUser>(*reply, "user round trip"); break;
    case 1: read_data<std::vector<records::FriendEntry>>(*reply, "friends round trip"); break;
    default: read_data<std::vector<records::SocialMessage>>(*reply, "messages round trip"); break;
  }
  return 0;
}
