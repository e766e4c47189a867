/*
 * Seals and opens secrets through CryptProtectData and CryptUnprotectData for the current Windows
 * user. A fixed entropy blob is passed on both calls, so data sealed without those same bytes will
 * not open here. CRYPTPROTECT_UI_FORBIDDEN keeps DPAPI from prompting; any failure throws
 * settings::SecretError instead.
 */
#include "platform/windows/dpapi_secret_protector.h"

#include <windows.h>
#include <dpapi.h>

namespace brevant::platform {
namespace {

// Binds the sealed data to this program's purpose; another program's DPAPI data will not open here.
const wchar_t kDescription[] = L"Brevant DataSnap";
BYTE kEntropy[] = {'B', 'r', 'e', 'v', 'a', 'n', 't', 'D', 'a', 't', 'a', 'S', 'n', 'a', 'p'};

// Copies the buffer DPAPI allocated, wipes it with SecureZeroMemory and frees it with LocalFree,
// so neither sealed nor opened bytes linger in the freed block.
std::vector<std::uint8_t> takeBlob(DATA_BLOB& blob) {
  std::vector<std::uint8_t> bytes(blob.pbData, blob.pbData + blob.cbData);
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> DpapiSecretProtector::protect(std::string_view secret) {
  DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB entropy{sizeof kEntropy, kEntropy};
  DATA_BLOB out{};
  // GetLastError is read straight after the failed call, before anything else can overwrite it.
  if (!CryptProtectData(&in, kDescription, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    throw settings::SecretError("A password could not be sealed (CryptProtectData error " +
                                std::to_string(GetLastError()) + ")");
  return takeBlob(out);
}

std::string DpapiSecretProtector::unprotect(std::span<const std::uint8_t> sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
  DATA_BLOB entropy{sizeof kEntropy, kEntropy};
  DATA_BLOB out{};
  // A different user, different entropy or damaged bytes all end in this same error, which points
  // the user to setting the password again.
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    throw settings::SecretError(
        "A stored password cannot be opened for this Windows user; set it again with brevant-config");
  const std::vector<std::uint8_t> bytes = takeBlob(out);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace brevant::platform
