/*
 * Tests URL parsing and normalisation and the form codec. normalize_url is checked case by case
 * against browser results, and it must give back the same href when its own output is read again.
 * parse_url must split a URL into its parts, derive the origin and default port, and resolve
 * references against a base. The form functions follow the application/x-www-form-urlencoded
 * rules.
 */
#include <gtest/gtest.h>

#include "net/form.hpp"
#include "net/url.hpp"

namespace pellux::net {
namespace {

TEST(UrlAdapter, ParsesAndSerialisesLikeABrowser) {
  struct Case {
    std::string input;
    std::string href;  // "" when the input is refused
  };
  // An empty href marks a refused input. The cases cover scheme and host case, default ports,
  // stripped whitespace, and tabs and newlines removed inside. They also cover backslashes in
  // special schemes, plain and escaped dot segments, percent-encoding, userinfo against host,
  // other schemes, conversion of hosts to ASCII, and drive letters in file URLs.
  const std::vector<Case> cases = {
      {"HTTPS://Example.COM/a", "https://example.com/a"},
      {"http://h", "http://h/"},
      {"http://h:80/x", "http://h/x"},
      {"https://h:443", "https://h/"},
      {"https://h:8443/", "https://h:8443/"},
      {"  https://h/x \n", "https://h/x"},
      {"ht\ttps://h/a\nb", "https://h/ab"},
      {"https:h/x", "https://h/x"},
      {"https:///h/x", "https://h/x"},
      {"https://h\\a\\b?c\\d", "https://h/a/b?c\\d"},
      {"https://h/a/./b/../c", "https://h/a/c"},
      {"https://h/a/%2e%2E/c", "https://h/c"},
      {"https://h/a/.%2e/c", "https://h/c"},
      {"https://h/a/%2E/c", "https://h/a/c"},
      {"https://h/../../x", "https://h/x"},
      {"https://h/a/..", "https://h/"},
      {"https://h/a/.", "https://h/a/"},
      {"https://social.pellux.example/uploads/social/%2e%2e/x.png", "https://social.pellux.example/uploads/x.png"},
      {"https://h/a b/\xC3\xA9", "https://h/a%20b/%C3%A9"},
      {"https://h/{x}`", "https://h/%7Bx%7D%60"},
      {"https://h/%7e", "https://h/%7e"},
      {"https://h/p?q=a b&c=\"x\"", "https://h/p?q=a%20b&c=%22x%22"},
      {"https://h/p?x'y", "https://h/p?x%27y"},
      {"https://h/p?", "https://h/p?"},
      {"https://h/p#f g", "https://h/p#f%20g"},
      {"https://u:p@h/", "https://u:p@h/"},
      {"https://textures.minecraft.net\\@evil.test/x", "https://textures.minecraft.net/@evil.test/x"},
      {"https://textures.minecraft.net@evil.test/", "https://textures.minecraft.net@evil.test/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"DATA:IMAGE/PNG;BASE64,AAAA", "data:IMAGE/PNG;BASE64,AAAA"},
      {"data:image/png;base64,a\x01?q r#f", "data:image/png;base64,a%01?q%20r#f"},
      {"foo:/a/../b", "foo:/b"},
      {"foo://h/x", "foo://h/x"},
      {"foo://u@h:1/x", "foo://u@h:1/x"},
      {"foo:///q%25x//p", "foo:/q%25x//p"},  // an empty authority is no host
      // Escapes in the host of another scheme would be decoded on the next reading.
      {"foo://1%2e27.0/", ""},
      {"foo://%55x/", ""},
      {"foo://h\xC3\xA9/", ""},
      {"web+x:/a/..//evil.example/p", "web+x:/.//evil.example/p"},
      {"web+x:/.//evil.example/p", "web+x:/.//evil.example/p"},
      {"web+x:/a/..//evil.example/p?q#f", "web+x:/.//evil.example/p?q#f"},
      // Hosts to ASCII as browsers do (UTS #46, non-transitional, Bidi and joiner checks, no STD3).
      {"https://b\xC3\xBC" "cher.example/x", "https://xn--bcher-kva.example/x"},
      {"https://b%C3%BC" "cher.example/", "https://xn--bcher-kva.example/"},
      {"https://u:p@B\xC3\xBC" "cher.example:8443/", "https://u:p@xn--bcher-kva.example:8443/"},
      {"https://fa\xC3\x9F.example/", "https://xn--fa-hia.example/"},
      {"https://\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\xA1\xEF\xBC\xAD\xEF\xBC\xB0\xEF\xBC\xAC\xEF\xBC\xA5"
       "\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F\xEF\xBD\x8D/a",
       "https://example.com/a"},  // full-width letters and full stop
      {"https://a_b.example/", "https://a_b.example/"},
      {"https://-a-.example/", "https://-a-.example/"},
      {"https://a..b/", "https://a..b/"},
      {"https://a\xE2\x80\x8D" "b.example/", ""},  // a joiner out of context
      {"https://\xD7\x90" "a.example/", ""},       // a right-to-left label with a left-to-right letter
      {"https://xn--a.example/", ""},
      {"https://h%25/", ""},
      {"https://ex%2Fample/", ""},
      {"https://ex\xEF\xBC\x8F" "ample/", ""},  // a full-width solidus maps to "/"
      {"pas une adresse", ""},
      {"", ""},
      {"https://h o/", ""},
      {"https://", ""},
      {"http://h:99999/", ""},
      {"/relative/only", ""},
      {"file:///tmp/x", "file:///tmp/x"},
      {"file:///t:x", "file:///t:x"},
      // A drive letter is refused off Windows, however it is reached.
      {"file:///c:/x", ""},
      {"file:t:#", ""},
      {"file:/a/../c:", ""},
      {"file:///a/../C|/x?q", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = normalize_url(c.input);
    if (c.href.empty()) {
      // The message after ASSERT_FALSE is evaluated only when the assertion fails, that is when
      // url holds a value, so *url is valid there.
      ASSERT_FALSE(url) << *url;
      EXPECT_EQ(url.kind(), ErrorKind::Invalid);
      EXPECT_FALSE(url.error().empty());
    } else {
      ASSERT_TRUE(url) << url.error();
      EXPECT_EQ(*url, c.href);
      // Written then read again, the URL stays the same.
      auto again = normalize_url(*url);
      ASSERT_TRUE(again) << again.error();
      EXPECT_EQ(*again, *url);
    }
  }
}

TEST(UrlAdapter, Parts) {
  // Scheme and host are lower-cased, while userinfo and path keep their case.
  auto url = parse_url("https://U:P@TEXTURES.minecraft.net:8443/texture/AbC?x=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->user, "U");
  EXPECT_EQ(url->password, "P");
  EXPECT_EQ(url->host, "textures.minecraft.net");
  EXPECT_EQ(url->port, "8443");
  EXPECT_EQ(url->path, "/texture/AbC");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
  // origin() drops userinfo, path, query and fragment and keeps a port that is not the default.
  EXPECT_EQ(url->origin(), "https://textures.minecraft.net:8443");
  EXPECT_EQ(url->effective_port(), 8443);
  auto plain = parse_url("https://h/");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_query);
  // With no port written, effective_port gives the scheme's default, 443.
  EXPECT_EQ(plain->effective_port(), 443);
  // Compares scheme, host and effective port: an explicit :443 equals none, while a different
  // scheme or port does not match.
  EXPECT_TRUE(same_origin(*plain, parse_url("HTTPS://H:443/other").value()));
  EXPECT_FALSE(same_origin(*plain, parse_url("http://h/").value()));
  EXPECT_FALSE(same_origin(*plain, parse_url("https://h:444/").value()));
}

TEST(UrlAdapter, ResolvesAgainstABase) {
  // The base's query is dropped by every relative path here except "?z", which keeps the base
  // path. ".." never climbs above the root.
  auto base = parse_url("https://h/a/b?q").value();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c", "https://h/a/c"},
      {"../x", "https://h/x"},
      {"../../../x", "https://h/x"},
      {"/abs", "https://h/abs"},
      {"\\abs", "https://h/abs"},
      {"//Other:81/p", "https://other:81/p"},
      {"?z", "https://h/a/b?z"},
      {"http://Other/", "http://other/"},
      {"%2e%2e/y", "https://h/y"},
      {"//B\xC3\xBC" "cher.example/p", "https://xn--bcher-kva.example/p"},
      {"\\\\other\\p", "https://other/p"},
  };
  for (const auto& [input, href] : cases) {
    SCOPED_TRACE(input);
    auto url = parse_url(input, base);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), href);
  }
}

TEST(FormCodec, EncodesAndDecodesLikeTheUrlStandard) {
  // A space becomes "+", and "*", "-", "." and "_" stay as they are. "~" is escaped here, although
  // a URL path keeps "%7e" as written.
  EXPECT_EQ(form_encode_component("a b*-._~é/&="), "a+b*-._%7E%C3%A9%2F%26%3D");
  EXPECT_EQ(form_encode({{"client_id", "x y"}, {"scope", "XboxLive.signin offline_access"}}),
            "client_id=x+y&scope=XboxLive.signin+offline_access");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // "+" decodes to a space. A malformed escape such as "%zz" stays as written, and empty pieces
  // between "&&" are skipped. A name without "=" gets an empty value, and repeated names keep
  // their order.
  EXPECT_EQ(form_decode("a=1&b=x+y&c=%41%zz&&d&e=%C3%A9&a=2"),
            (Pairs{{"a", "1"}, {"b", "x y"}, {"c", "A%zz"}, {"d", ""}, {"e", "\xC3\xA9"}, {"a", "2"}}));
  EXPECT_EQ(form_decode(""), Pairs{});
  // A lone "%" at the end stays literal.
  EXPECT_EQ(form_decode("x=%"), (Pairs{{"x", "%"}}));
}

}  // namespace
}  // namespace pellux::net
