#pragma once
// The declaration of the commands as data: names, kinds and argument forms, known at compile
// time, without the bodies (the description generator links none).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "app/commands/declaration.hpp"
#include "records/codec.hpp"

namespace pellux::app {

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
  std::span<const ArgInfo> args;
  bool bridge_method;  // the bridge has a method for it, named in camelCase
};

namespace detail {

// The form of an argument's value, for the description, named as the page's Part writes it. The
// page's TypeScript form comes from the records' field tables (records/typescript.hpp).
template <class T>
struct ArgForm {
  static_assert(records::Record<T>, "an argument type needs its form here");
  static constexpr std::string_view name = records::RecordDef<T>::name;
};
template <>
struct ArgForm<std::string> {
  static constexpr std::string_view name = "text";
};
template <>
struct ArgForm<bool> {
  static constexpr std::string_view name = "bool";
};
template <>
struct ArgForm<std::uint16_t> {
  static constexpr std::string_view name = "u16";
};
template <>
struct ArgForm<std::uint32_t> {
  static constexpr std::string_view name = "u32";
};
template <>
struct ArgForm<std::vector<std::string>> {
  static constexpr std::string_view name = "text[]";
};
template <>
struct ArgForm<records::LoaderType> {
  static constexpr std::string_view name = "LoaderType";
};

template <class T>
struct Optional {
  using value = T;
  static constexpr bool optional = false;
};
template <class T>
struct Optional<std::optional<T>> {
  using value = T;
  static constexpr bool optional = true;
};

// A key as a template argument: ARG(type, key) becomes Arg<type, "key">.
template <std::size_t N>
struct Key {
  char text[N];
  constexpr Key(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class T, Key K>
struct Arg {
  using type = T;
  static constexpr std::string_view key = K.view();
  static constexpr ArgInfo info{key, ArgForm<typename Optional<T>::value>::name, Optional<T>::optional};
};

template <class... A>
inline constexpr std::array<ArgInfo, sizeof...(A)> kArgInfos{A::info...};

#define PELLUX_NO_METHOD_NAME(name) #name,
inline constexpr std::string_view kWithoutMethod[] = {PELLUX_COMMANDS_WITHOUT_METHOD(PELLUX_NO_METHOD_NAME)};
#undef PELLUX_NO_METHOD_NAME

constexpr bool has_bridge_method(std::string_view name) {
  return std::find(std::begin(kWithoutMethod), std::end(kWithoutMethod), name) == std::end(kWithoutMethod);
}

}  // namespace detail

// ARG(type, key) as a type, for the expansions of PELLUX_COMMANDS.
#define PELLUX_ARG_TYPE(type, key) ::pellux::app::detail::Arg<type, #key>

#define PELLUX_COMMAND_INFO(name, kind, result, ...)                                                                       \
  ::pellux::app::CommandInfo{#name, ::pellux::app::CommandKind::kind, ::pellux::app::detail::kArgInfos<__VA_ARGS__>, \
                             ::pellux::app::detail::has_bridge_method(#name)},

inline constexpr auto kCommandInfos =
    std::to_array<CommandInfo>({PELLUX_COMMANDS(PELLUX_COMMAND_INFO, PELLUX_ARG_TYPE)});

#undef PELLUX_COMMAND_INFO

namespace detail {
constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < kCommandInfos.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandInfos.size(); ++j) {
      if (kCommandInfos[i].name == kCommandInfos[j].name) return false;
    }
  }
  return true;
}
constexpr bool every_unbridged_name_is_declared() {
  for (std::string_view name : kWithoutMethod) {
    if (std::none_of(kCommandInfos.begin(), kCommandInfos.end(),
                     [&](const CommandInfo& c) { return c.name == name; })) {
      return false;
    }
  }
  return true;
}
}  // namespace detail

static_assert(detail::names_are_unique(), "a command is declared twice");
static_assert(detail::every_unbridged_name_is_declared(), "PELLUX_COMMANDS_WITHOUT_METHOD names an undeclared command");

}  // namespace pellux::app
