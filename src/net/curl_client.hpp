#pragma once
// What every libcurl handle of the network layer shares: the process-wide share object (DNS cache,
// TLS sessions, connections), the protocol rule, the time limits and the test seams.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace pellux::net::detail {

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistHandle = std::unique_ptr<curl_slist, SlistFree>;

struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using MimeHandle = std::unique_ptr<curl_mime, MimeFree>;

// A new easy handle with the common options: the shared cache, http and https only (redirects
// too), the connect limit, the no-byte limit, the error buffer, the trusted CA of the test seam.
// `error_buffer` must hold CURL_ERROR_SIZE bytes and outlive the handle's transfers.
EasyHandle new_easy(char* error_buffer);
// The same options on a handle of our own, as new or after curl_easy_reset.
void set_common_options(CURL* e, char* error_buffer);

// "{libcurl message} for url ({url})": the error buffer's detail when libcurl wrote one.
std::string client_error_text(CURLcode code, const char* error_buffer, std::string_view url);

// Appends a request header line; an empty value is sent as "Name;" (libcurl drops "Name:").
curl_slist* append_header(curl_slist* list, std::string_view name, std::string_view value);

}  // namespace pellux::net::detail
