/*
 * Builds the two failure texts for command arguments and finds an argument's value by key.
 */
#include "records/args.hpp"

namespace pellux::records {

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view failure) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(failure);
}

namespace detail {

const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key) {
  // A non-object, such as null or an array, reads as if every key were missing.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  // The pointer refers into args, so it is valid only while args lives.
  return it == args.end() ? nullptr : &*it;
}

}  // namespace detail
}  // namespace pellux::records
