#pragma once
// A stand-in for the platform's secret protector: reversible, visibly not clear text, and able to fail.

#include "settings/secret_protector.h"

namespace brevant::testing {

class FakeSecretProtector final : public settings::SecretProtector {
 public:
  bool failUnprotect = false;

  std::vector<std::uint8_t> protect(std::string_view secret) override {
    std::vector<std::uint8_t> sealed{'S', 'E', 'A', 'L'};
    for (char c : secret) sealed.push_back(static_cast<std::uint8_t>(c) ^ 0x5A);
    return sealed;
  }

  std::string unprotect(std::span<const std::uint8_t> sealed) override {
    if (failUnprotect || sealed.size() < 4 || sealed[0] != 'S')
      throw settings::SecretError("injected unprotect failure");
    std::string secret;
    for (std::uint8_t b : sealed.subspan(4)) secret.push_back(static_cast<char>(b ^ 0x5A));
    return secret;
  }
};

}  // namespace brevant::testing
