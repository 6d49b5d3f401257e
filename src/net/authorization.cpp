/*
 * Builds the Authorization header value for a credential by visiting its variant. A bearer token
 * is sent as it stands, while a user and key are joined with a colon and Base64 encoded.
 */
#include "net/authorization.hpp"

#include <string_view>

namespace vlk {
namespace {

// Standard Base64 with padding and no line breaks.
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four output characters per started group of three bytes, e.g. 4 input bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes is 24 bits, split into four 6-bit indices into the alphabet.
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[b0 >> 2];
    out += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out += alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
    out += alphabet[b2 & 0x3F];
  }
  // A tail of one byte gives two characters and two pad signs, and a tail of two bytes gives three
  // characters and one pad sign. The output length is therefore always a multiple of four.
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    out += alphabet[b0 >> 2];
    out += alphabet[(b0 & 0x03) << 4];
    out += "==";
  } else if (rest == 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out += alphabet[b0 >> 2];
    out += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out += alphabet[(b1 & 0x0F) << 2];
    out += '=';
  }
  return out;
}

struct AuthorizationOf {
  std::string operator()(const BearerCredential& bearer) const { return "Bearer " + bearer.token; }
  std::string operator()(const BasicCredential& basic) const {
    return "Basic " + base64(basic.user + ":" + basic.key);
  }
};

}  // namespace

std::string authorization_value(const Credential& credential) {
  return std::visit(AuthorizationOf{}, credential);
}

}  // namespace vlk
