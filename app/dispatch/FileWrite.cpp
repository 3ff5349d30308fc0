// WriteFileFully: WriteFile takes 32-bit counts, so a large block is written piece by piece.
#include "dispatch/FileWrite.h"

uint64_t WriteFileFully(HANDLE file, const void* data, uint64_t bytes) noexcept {
  if (bytes == 0) {
    return 0;
  }
  if (file == nullptr || file == INVALID_HANDLE_VALUE || data == nullptr) {
    return 0;
  }
  constexpr uint64_t kPiece = 1ull << 30;
  const auto* at = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < bytes) {
    const DWORD piece = static_cast<DWORD>(bytes - done < kPiece ? bytes - done : kPiece);
    DWORD written = 0;
    if (!WriteFile(file, at + done, piece, &written, nullptr) || written != piece) {
      return 0;
    }
    done += written;
  }
  return done;
}
