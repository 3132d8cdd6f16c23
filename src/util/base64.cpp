/*
 * Encodes with OpenSSL's EVP_EncodeBlock and decodes with libsodium's original-alphabet decoder,
 * in strict form. Each decode first checks every byte against the alphabet and "=", then requires
 * libsodium to succeed and to stop exactly at the end of the text. Any failure takes its message
 * from describe_fault.
 */
#include "util/base64.hpp"

#include <openssl/evp.h>
#include <sodium.h>

namespace pellux::util {
namespace {

bool is_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// libsodium 1.0.18 reads some bytes above 0x7F as letters of the alphabet ("\xFF" as "/"), so
// every byte is checked here first.
bool only_alphabet_and_padding(std::string_view text) {
  for (char c : text) {
    if (c != '=' && !is_alphabet(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// libsodium only says "no"; this names the fault for the player.
std::string describe_fault(std::string_view text) {
  // Finds the first "=" and reports the first fault in this order: a foreign byte before it, a
  // non-"=" after it, a length that is not a multiple of 4, more than two pads, then the symbol
  // before the padding. For example "QR==" is padded correctly, but 'R' leaves unused bits set,
  // which gives "Invalid last symbol 82, offset 1."
  std::size_t pad_start = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      pad_start = i;
      break;
    }
    if (!is_alphabet(c)) {
      return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".";
    }
  }
  for (std::size_t i = pad_start; i < text.size(); ++i) {
    if (text[i] != '=') return "Invalid padding";
  }
  if (text.size() % 4 != 0) return "Invalid input length.";
  std::size_t pads = text.size() - pad_start;
  if (pads > 2) return "Invalid padding";
  if (pads > 0) {
    std::size_t last = pad_start - 1;
    return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
           ", offset " + std::to_string(last) + ".";
  }
  return "Invalid input";
}

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
  if (bytes.empty()) return;
  std::size_t at = out.size();
  // Room for 4 characters for each started group of 3 bytes, so 5 bytes take 8.
  out.resize(at + 4 * ((bytes.size() + 2) / 3));
  // EVP_EncodeBlock takes an int length: encode in chunks that are a multiple of 3 bytes.
  constexpr std::size_t kChunk = 3 * (1u << 26);
  std::size_t in = 0;
  while (in < bytes.size()) {
    // Each chunk of 3·2^26 = 201,326,592 bytes fits an int and is a multiple of 3, so only the
    // last chunk can carry padding.
    std::size_t n = std::min(kChunk, bytes.size() - in);
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                  reinterpret_cast<const unsigned char*>(bytes.data() + in),
                                  static_cast<int>(n));
    in += n;
    at += static_cast<std::size_t>(written);
  }
  out.resize(at);
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

// The padding is dropped before the alphabet swap, so "+/8=" becomes "-_8".
std::string base64url_encode_nopad(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return text;
}

Result<std::string> base64_decode(std::string_view text) {
  if (!only_alphabet_and_padding(text)) return fail(ErrorKind::Invalid, describe_fault(text));
  // Enough room for every full group plus one partial group: 8 characters get 9 bytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                             text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL);
  // A nullptr ignore set means no white space is skipped; libsodium stops at a byte it can't use,
  // and anything left unread makes the decode fail.
  if (rc != 0 || end != text.data() + text.size()) return fail(ErrorKind::Invalid, describe_fault(text));
  out.resize(len);
  return out;
}

Result<std::size_t> base64_decode(std::string_view text, std::span<unsigned char> out) {
  if (!only_alphabet_and_padding(text)) return fail(ErrorKind::Invalid, describe_fault(text));
  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  // When the length is a multiple of 4 the decoded size is known up front: 44 characters with one
  // "=" make 32 bytes, too many for a 31-byte `out`.
  if (text.size() % 4 == 0 && text.size() / 4 * 3 - pads > out.size()) {
    return fail(ErrorKind::Invalid, "Decoded data longer than " + std::to_string(out.size()) + " bytes");
  }
  std::size_t len = 0;
  const char* end = nullptr;
  // libsodium wants a real address even for no room at all.
  unsigned char no_room = 0;
  int rc = sodium_base642bin(out.empty() ? &no_room : out.data(), out.size(), text.data(), text.size(), nullptr,
                             &len, &end, sodium_base64_VARIANT_ORIGINAL);
  if (rc != 0 || end != text.data() + text.size()) return fail(ErrorKind::Invalid, describe_fault(text));
  return len;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  std::string out;
  // Reserves the exact final length so appending the Base64 never reallocates.
  out.reserve(data_url_size(mime, bytes.size()));
  out.append("data:").append(mime).append(";base64,");
  append_base64(out, bytes);
  return out;
}

}  // namespace pellux::util
