#include "io/lkmiospill.h"

#include <unistd.h>

#include <cstring>
#include <limits>
#include <string_view>

#include "core/lkfilebuffer.h"
#include "platform/classes.h"
#include "platform/sysutils.h"

namespace {

std::uint64_t HashOf(const void* Data, std::size_t Size) {
  return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(Data), Size));
}

}  // namespace

TLKMSpillFile::TLKMSpillFile() = default;

TLKMSpillFile::~TLKMSpillFile() { Clear(); }

void TLKMSpillFile::Clear() {
  FFile.reset();
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FName.empty()) DeleteFile(FName);
  FName.clear();
  FEnd = 0;
  FBroken = false;
  FWritten.clear();
}

bool TLKMSpillFile::Read(Int64 Offset, std::size_t Size, std::vector<Byte>& Data) {
  if (!FFile || Size > static_cast<std::size_t>(std::numeric_limits<Integer>::max())) return false;
  try {
    Data.resize(Size);
    FFile->SetPosition(Offset);
    return FFile->Read(Data.data(), static_cast<Integer>(Size)) == static_cast<Integer>(Size);
  } catch (const std::exception&) {
    return false;
  }
}

bool TLKMSpillFile::Put(const void* Data, std::size_t Size, TPlace& Place) {
  if (FBroken || Size > static_cast<std::size_t>(std::numeric_limits<Integer>::max())) return false;
  const std::uint64_t hash = HashOf(Data, Size);
  // The same bytes written before (a record packed again, or a block many
  // records share) are not written again.
  std::vector<Byte> there;
  const auto [first, last] = FWritten.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second.Size == Size && Read(it->second.Offset, Size, there) &&
        std::memcmp(there.data(), Data, Size) == 0) {
      Place = it->second;
      return true;
    }
  if (!FFile) {
    // Named and locked as the picture buffers are, so that the start-up
    // sweep of stale files removes it when a killed process left it.
    FHandle = LKCreateTempFile("IMG", LKTempFolder(), FName);
    if (FHandle < 0) {
      FBroken = true;  // no file: the parts stay in memory from now on
      return false;
    }
    FFile = std::make_unique<THandleStream>(FHandle);
  }
  try {
    FFile->SetPosition(FEnd);
    FFile->WriteBuffer(Data, static_cast<Int64>(Size));
  } catch (const std::exception&) {
    // No room: the parts stay in memory from now on.
    FBroken = true;
    return false;
  }
  Place = TPlace{FEnd, Size, hash};
  FEnd += static_cast<Int64>(Size);
  FWritten.emplace(hash, Place);
  return true;
}

bool TLKMSpillFile::Get(const TPlace& Place, std::vector<Byte>& Data) {
  return Read(Place.Offset, Place.Size, Data) && HashOf(Data.data(), Data.size()) == Place.Hash;
}
