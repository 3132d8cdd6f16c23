#pragma once
// The TypeScript form of the values the record writer sends, derived from the field tables so the
// page's types cannot drift from what the core writes. Every field is written (an empty optional
// as null), so each key is present; an optional field reads `T | null`.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "records/loader_type.hpp"
#include "records/null.hpp"

namespace pellux::records {

class TypeScriptForms {
 public:
  // The form of a value of type T; the records it reaches get their interface.
  template <class T>
  std::string form() {
    if constexpr (std::is_same_v<T, std::string>) {
      return "string";
    } else if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (std::is_integral_v<T>) {
      return "number";
    } else if constexpr (std::is_same_v<T, Null>) {
      return "null";
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      return "unknown";
    } else if constexpr (std::is_same_v<T, LoaderType>) {
      add_loader_type();
      return "LoaderType";
    } else if constexpr (detail::is_optional<T>::value) {
      return form<typename T::value_type>() + " | null";
    } else if constexpr (is_vector<T>::value) {
      std::string item = form<typename T::value_type>();
      return item.find(' ') == std::string::npos ? item + "[]" : "Array<" + item + ">";
    } else if constexpr (is_text_map<T>::value) {
      return "Record<string, " + form<typename T::mapped_type>() + ">";
    } else {
      static_assert(Record<T>, "a value type without a TypeScript form");
      return add_record<T>();
    }
  }

  // Every declaration reached so far, in the order first reached.
  std::string declarations() const {
    std::string out;
    for (const auto& [name, text] : declared_) out += text + "\n";
    return out;
  }

 private:
  template <class T>
  struct is_vector : std::false_type {};
  template <class T, class A>
  struct is_vector<std::vector<T, A>> : std::true_type {};
  template <class T>
  struct is_text_map : std::false_type {};
  template <class T, class C, class A>
  struct is_text_map<std::map<std::string, T, C, A>> : std::true_type {};

  // A name may be declared once; a second record under the same name would shadow the first.
  bool claim(const std::string& name, const void* identity) {
    auto [it, added] = owners_.emplace(name, identity);
    if (!added && it->second != identity) throw std::runtime_error("two records are named " + name);
    if (!added) return false;
    declared_.emplace_back(name, "");
    return true;
  }
  void fill(const std::string& name, std::string text) {
    for (auto& [n, t] : declared_)
      if (n == name) t = std::move(text);
  }

  template <class R>
  std::string add_record() {
    static const char identity = 0;
    const std::string name(RecordDef<R>::name);
    if (!claim(name, &identity)) return name;
    std::string body = "export interface " + name + " {\n";
    detail::for_each_field<R>([&](auto, const auto& field) {
      using V = typename std::remove_cvref_t<decltype(field)>::value_type;
      body += "  " + std::string(field.key) + ": " + form<V>() + ";\n";
    });
    fill(name, body + "}\n");
    return name;
  }

  void add_loader_type() {
    static const char identity = 0;
    if (!claim("LoaderType", &identity)) return;
    std::string alternatives;
    // The loaders count up from Vanilla; past the last one the text falls back to Vanilla's.
    for (int i = 0;; ++i) {
      std::string_view text = loader_type_json_text(static_cast<LoaderType>(i));
      if (i > 0 && text == loader_type_json_text(LoaderType::Vanilla)) break;
      alternatives += (alternatives.empty() ? "" : " | ") + json_string(text);
    }
    fill("LoaderType", "export type LoaderType = " + alternatives + ";\n");
  }

  std::map<std::string, const void*> owners_;
  std::vector<std::pair<std::string, std::string>> declared_;
};

}  // namespace pellux::records
