#pragma once
// The TypeScript form of the values the record writer sends, derived from the field tables so the
// page's types cannot drift from what the core writes. Every field is written (an empty optional
// as null), so each key is present; an optional field reads `T | null`.
// Command arguments take the form the readers accept instead: a key the reader takes missing (an
// optional or defaulted field) may be left out, unless its absence clears or resets a stored value
// (`sent_always_by_page`): the page then sends it, null when it has no value. A record only read is declared in that form under
// its own name; one also sent keeps its name for the sent form, and its read form, where it
// differs, is `<name>Input`.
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
#include "records/written.hpp"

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
    } else if constexpr (is_written<T>::value) {
      return form<typename is_written<T>::value_type>();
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

  // The form of a value of type T as the readers take it (command arguments). Call it once every
  // sent form is reached: a record sent after its read form was declared is refused.
  template <class T>
  std::string read_form() {
    if constexpr (detail::is_optional<T>::value) {
      return read_form<typename T::value_type>() + " | null";
    } else if constexpr (is_vector<T>::value) {
      std::string item = read_form<typename T::value_type>();
      return item.find(' ') == std::string::npos ? item + "[]" : "Array<" + item + ">";
    } else if constexpr (is_text_map<T>::value) {
      return "Record<string, " + read_form<typename T::mapped_type>() + ">";
    } else if constexpr (Record<T>) {
      return add_read_record<T>();
    } else {
      return form<T>();
    }
  }

  // Declares a record in its sent form unless it is declared already (in either form): the records
  // the page never receives.
  template <class T>
  void declare() {
    if constexpr (is_vector<T>::value || detail::is_optional<T>::value) {
      declare<typename T::value_type>();
    } else if constexpr (Record<T>) {
      if (!owners_.contains(std::string(RecordDef<T>::name))) (void)form<T>();
    } else {
      (void)form<T>();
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
  struct is_written : std::false_type {};
  template <class T>
  struct is_written<Written<T>> : std::true_type {
    using value_type = T;
  };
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
  static const void* sent_identity() {
    static const char identity = 0;
    return &identity;
  }
  template <class R>
  static const void* read_identity() {
    static const char identity = 0;
    return &identity;
  }

  template <class R>
  std::string add_record() {
    const std::string name(RecordDef<R>::name);
    if (!claim(name, sent_identity<R>())) return name;
    fill(name, "export interface " + name + " {\n" + sent_fields<R>() + "}\n");
    return name;
  }

  template <class R>
  std::string sent_fields() {
    std::string body;
    detail::for_each_field<R>([&](auto, const auto& field) {
      using V = typename std::remove_cvref_t<decltype(field)>::value_type;
      body += "  " + std::string(field.key) + ": " + form<V>() + ";\n";
    });
    return body;
  }

  template <class R>
  std::string read_fields() {
    std::string body;
    detail::for_each_field<R>([&](auto, const auto& field) {
      using V = typename std::remove_cvref_t<decltype(field)>::value_type;
      const bool may_miss = field.absent != Absent::Required && !field.page_sends;
      body += "  " + std::string(field.key) + (may_miss ? "?: " : ": ") + read_form<V>() + ";\n";
    });
    return body;
  }

  // Whether the readers take a T exactly as the writer sends it: no key may be left out, down to
  // the nested records.
  template <class T>
  static bool read_as_sent() {
    if constexpr (detail::is_optional<T>::value || is_vector<T>::value) {
      return read_as_sent<typename T::value_type>();
    } else if constexpr (is_text_map<T>::value) {
      return read_as_sent<typename T::mapped_type>();
    } else if constexpr (Record<T>) {
      bool same = true;
      detail::for_each_field<T>([&](auto, const auto& field) {
        using V = typename std::remove_cvref_t<decltype(field)>::value_type;
        same = same && (field.absent == Absent::Required || field.page_sends) && read_as_sent<V>();
      });
      return same;
    } else {
      return true;
    }
  }

  // A record read as it is written has one interface; otherwise its read form gets its own.
  template <class R>
  std::string add_read_record() {
    if (read_as_sent<R>()) return form<R>();
    const std::string name(RecordDef<R>::name);
    const auto owner = owners_.find(name);
    if (owner == owners_.end() || owner->second == read_identity<R>()) {
      if (claim(name, read_identity<R>())) fill(name, "export interface " + name + " {\n" + read_fields<R>() + "}\n");
      return name;
    }
    if (owner->second != sent_identity<R>()) throw std::runtime_error("two records are named " + name);
    const std::string input = name + "Input";
    if (claim(input, read_identity<R>())) fill(input, "export interface " + input + " {\n" + read_fields<R>() + "}\n");
    return input;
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
