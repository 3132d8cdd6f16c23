// Friends' pictures by an address of the application scheme: the core reads one with every check,
// keeps it for the page's fetch, and reads it again once no longer kept.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/social_pictures.hpp"
#include "net/form.hpp"
#include "support/fixture_server.hpp"
#include "support/picture_heads.hpp"

namespace pellux::app {
namespace {

using pellux::testing::FixtureServer;
using pellux::testing::png_head;
using pellux::testing::Reply;
using pellux::testing::ScopedServiceUrl;

constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// What the page's fetch of `path_and_query` gets; nullopt when the route does not take it.
std::optional<platform::SchemeResponse> fetch(std::string_view path_and_query) {
  auto answered = std::make_shared<std::promise<platform::SchemeResponse>>();
  auto future = answered->get_future();
  if (!serve_social_picture(path_and_query, [answered](platform::SchemeResponse r) { answered->set_value(std::move(r)); })) {
    return std::nullopt;
  }
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return future.get();
}

std::string path_of(std::string_view address) { return std::string(address.substr(platform::kAppOrigin.size())); }

class SocialPictures : public ::testing::Test {
 protected:
  FixtureServer social;
  ScopedServiceUrl base{net::Service::Social, social.base_url()};
};

TEST_F(SocialPictures, APictureIsKeptForThePagesFetchAndReadAgainOnceNoLongerKept) {
  const auto picture = [](int i) { return "/uploads/social/" + std::to_string(i) + ".png"; };
  for (int i = 0; i <= 40; ++i) social.route("GET", picture(i), Reply::bytes(png_head(64 + i, 64), "image/png"));
  auto address = social_picture_address(social.url(picture(0)));
  ASSERT_TRUE(address.ok()) << address.error();
  EXPECT_EQ(*address, "pellux://localhost/social-picture?url=" + net::form_encode_component(social.url(picture(0))));

  auto fetched = fetch(path_of(*address));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, png_head(64, 64));
  EXPECT_EQ(fetched->content_type, "image/png");
  EXPECT_TRUE(fetched->no_store);
  // Asked again by a row the page drew again: nothing is read again while it is kept.
  EXPECT_EQ(social_picture_address(social.url(picture(0))).value(), *address);
  EXPECT_EQ(social.count(picture(0)), 1u);

  // Forty pictures later it is no longer kept: read again, with the same checks.
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(social_picture_address(social.url(picture(i))).ok());
  fetched = fetch(path_of(*address));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, png_head(64, 64));
  EXPECT_EQ(social.count(picture(0)), 2u);
}

TEST_F(SocialPictures, APictureReadAgainIsHeldToTheChecksAndARefusalIsAnsweredAsText) {
  social.route("GET", "/uploads/social/huge.png", Reply::bytes(png_head(16385, 16385), "image/png"));
  social.route("GET", "/other/p.png", Reply::bytes(png_head(64, 64), "image/png"));
  const struct {
    std::string url, refusal;
  } cases[] = {
      {social.url("/uploads/social/none.png"), "Impossible de charger l'image (404 Not Found)"},
      {social.url("/uploads/social/huge.png"), "Image trop grande pour être affichée."},
      {social.url("/other/p.png"), "Image invalide"},
      {"", "Image invalide"},
  };
  for (const auto& c : cases) {
    auto fetched = fetch("/social-picture?url=" + net::form_encode_component(c.url));
    ASSERT_TRUE(fetched) << c.url;
    EXPECT_EQ(fetched->status, 502) << c.url;
    EXPECT_EQ(fetched->body, c.refusal) << c.url;
    EXPECT_EQ(fetched->content_type, kTextType) << c.url;
  }
  EXPECT_EQ(social.count("/other/p.png"), 0u);
  for (std::string_view other : {"/", "/index.html", "/social-picture", "/social-pictures?url=x", "/assets/social-picture?url=x"}) {
    EXPECT_FALSE(fetch(other)) << other;
  }
}

}  // namespace
}  // namespace pellux::app
