/*
 * Declares the instance record kept in each instance's file and returned by commands, and three
 * inputs the page sends, each paired with a RecordDef specialization whose tuple names every JSON
 * key in member order and marks it required, optional or defaulted for the shared codec in
 * codec.hpp. Extra markers refine that: omittable_at_end covers keys later files gained, and
 * sent_always_by_page covers keys whose absence would clear a stored value. The closing macro
 * lists each record, and a list of instances, with a codec name, and expands PELLUX_EXTERN_CODEC
 * over them so every codec is declared here but compiled once in the records library.
 */
#pragma once
// `MinecraftInstance` (each instance's `instance.json`, and the instance in command results) and
// the three inputs the page sends to create or edit an instance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/codec.hpp"
#include "records/loader_type.hpp"

namespace pellux::records {

// Field order here matches the key order in RecordDef below; the defaults given here are the
// values of a fresh instance.
struct MinecraftInstance {
  std::string id;
  std::string name;
  std::string minecraftVersion;
  LoaderType loader = LoaderType::Vanilla;
  std::optional<std::string> loaderVersion;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> sourceProfileId;
  std::optional<std::string> sourceProfileVersion;
  std::optional<std::string> serverHost;
  // Sixteen bits, so any port outside 0 to 65535 cannot be held; holding nothing falls back to the
  // default port, as PersonalProfileInput describes.
  std::optional<std::uint16_t> serverPort;
  // Megabytes; holding nothing means automatic memory, which InstancePreferencesInput writes when
  // the page sends null.
  std::optional<std::uint32_t> memoryMinMb;
  std::optional<std::uint32_t> memoryMaxMb;
  bool autoConnect = false;
  bool preservePersonalFiles = true;
  std::uint64_t playTimeSeconds = 0;
  std::optional<std::string> customIcon;
  bool pinned = false;
  std::optional<std::string> customDescription;
  std::optional<std::string> customBanner;
  std::optional<std::string> customAccent;

  // Defaulted comparison checks every field in declaration order, optionals included, so two
  // instances differing only in play time are unequal.
  bool operator==(const MinecraftInstance&) const = default;
};

template <>
struct RecordDef<MinecraftInstance> {
  // preservePersonalFiles is the one defaulted key given a lambda, returning true to match the
  // member's own initializer; autoConnect, playTimeSeconds and pinned pass none.
  static constexpr std::string_view name = "MinecraftInstance";
  // Fields from memoryMinMb on came later: older files may end their array form before them.
  static constexpr auto fields = std::tuple{
      required("id", &MinecraftInstance::id),
      required("name", &MinecraftInstance::name),
      required("minecraftVersion", &MinecraftInstance::minecraftVersion),
      required("loader", &MinecraftInstance::loader),
      optional("loaderVersion", &MinecraftInstance::loaderVersion),
      required("createdAt", &MinecraftInstance::createdAt),
      required("updatedAt", &MinecraftInstance::updatedAt),
      optional("sourceProfileId", &MinecraftInstance::sourceProfileId),
      optional("sourceProfileVersion", &MinecraftInstance::sourceProfileVersion),
      optional("serverHost", &MinecraftInstance::serverHost),
      optional("serverPort", &MinecraftInstance::serverPort),
      optional("memoryMinMb", &MinecraftInstance::memoryMinMb).omittable_at_end(),
      optional("memoryMaxMb", &MinecraftInstance::memoryMaxMb).omittable_at_end(),
      defaulted("autoConnect", &MinecraftInstance::autoConnect),
      defaulted("preservePersonalFiles", &MinecraftInstance::preservePersonalFiles, [] { return true; }),
      defaulted("playTimeSeconds", &MinecraftInstance::playTimeSeconds),
      optional("customIcon", &MinecraftInstance::customIcon).omittable_at_end(),
      defaulted("pinned", &MinecraftInstance::pinned),
      optional("customDescription", &MinecraftInstance::customDescription).omittable_at_end(),
      optional("customBanner", &MinecraftInstance::customBanner).omittable_at_end(),
      optional("customAccent", &MinecraftInstance::customAccent).omittable_at_end(),
  };
};

// Argument `input` of `create_instance`.
struct CreateInstanceInput {
  std::string name;
  std::string minecraftVersion;
  LoaderType loader = LoaderType::Vanilla;
  // Optional, unlike loader, which is required.
  std::optional<std::string> loaderVersion;

  bool operator==(const CreateInstanceInput&) const = default;
};

template <>
struct RecordDef<CreateInstanceInput> {
  static constexpr std::string_view name = "CreateInstanceInput";
  // All four keys appear here, with only loaderVersion optional.
  static constexpr auto fields = std::tuple{
      required("name", &CreateInstanceInput::name),
      required("minecraftVersion", &CreateInstanceInput::minecraftVersion),
      required("loader", &CreateInstanceInput::loader),
      optional("loaderVersion", &CreateInstanceInput::loaderVersion),
  };
};

// Argument `input` of `update_personal_profile`. `autoConnect` holding nothing keeps the stored value;
// the other keys, missing, clear theirs (the port goes back to the default), so the page sends them.
struct PersonalProfileInput {
  std::string id;
  bool pinned = false;
  std::optional<std::string> description;
  std::optional<std::string> banner;
  std::optional<std::string> accent;
  std::optional<std::string> serverHost;
  std::optional<std::uint16_t> serverPort;
  // Three states: true, false, or nothing.
  std::optional<bool> autoConnect;

  bool operator==(const PersonalProfileInput&) const = default;
};

template <>
struct RecordDef<PersonalProfileInput> {
  static constexpr std::string_view name = "PersonalProfileInput";
  // The five keys marked sent_always_by_page are those whose absence clears the stored value;
  // autoConnect lacks the mark because its absence keeps the stored one.
  static constexpr auto fields = std::tuple{
      required("id", &PersonalProfileInput::id),
      required("pinned", &PersonalProfileInput::pinned),
      optional("description", &PersonalProfileInput::description).sent_always_by_page(),
      optional("banner", &PersonalProfileInput::banner).sent_always_by_page(),
      optional("accent", &PersonalProfileInput::accent).sent_always_by_page(),
      optional("serverHost", &PersonalProfileInput::serverHost).sent_always_by_page(),
      optional("serverPort", &PersonalProfileInput::serverPort).sent_always_by_page(),
      optional("autoConnect", &PersonalProfileInput::autoConnect),
  };
};

// Argument `input` of `update_instance_preferences`. Memory holding nothing means automatic, so a
// missing key clears the stored memory: the page sends both, null for automatic.
struct InstancePreferencesInput {
  std::string id;
  std::optional<std::uint32_t> memoryMinMb;
  std::optional<std::uint32_t> memoryMaxMb;
  bool autoConnect = false;
  bool preservePersonalFiles = true;

  bool operator==(const InstancePreferencesInput&) const = default;
};

template <>
struct RecordDef<InstancePreferencesInput> {
  static constexpr std::string_view name = "InstancePreferencesInput";
  // autoConnect and preservePersonalFiles are required here, while MinecraftInstance lists them as
  // defaulted, so this input must carry both.
  static constexpr auto fields = std::tuple{
      required("id", &InstancePreferencesInput::id),
      optional("memoryMinMb", &InstancePreferencesInput::memoryMinMb).sent_always_by_page(),
      optional("memoryMaxMb", &InstancePreferencesInput::memoryMaxMb).sent_always_by_page(),
      required("autoConnect", &InstancePreferencesInput::autoConnect),
      required("preservePersonalFiles", &InstancePreferencesInput::preservePersonalFiles),
  };
};

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_INSTANCE_RECORDS(X) \
  X(MinecraftInstance, "MinecraftInstance") \
  X(std::vector<MinecraftInstance>, "MinecraftInstanceList") \
  X(CreateInstanceInput, "CreateInstanceInput") \
  X(PersonalProfileInput, "PersonalProfileInput") \
  X(InstancePreferencesInput, "InstancePreferencesInput")
// Expands to one extern codec declaration per pair above, five in all, including the list type
// named MinecraftInstanceList.
PELLUX_INSTANCE_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
