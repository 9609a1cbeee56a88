// The version reader on the system's version library (GetFileVersionInfoSizeA,
// GetFileVersionInfoA, VerQueryValueA).
#include <windows.h>

#include "desktop/VerInfoUnit.h"

namespace {

// Forwards each call to the system's version library, converting between DWORD or UINT and the
// interface's fixed-width types.
class TWin32VersionResourceApi final : public TVersionResourceApi {
  public:
    std::int32_t InfoSize(const std::string& fileName, std::uint32_t& handle) override {
        DWORD h = 0;
        DWORD size = ::GetFileVersionInfoSizeA(fileName.c_str(), &h);
        handle = h;
        // GetFileVersionInfoSizeA gives 0 when the file has no resource, which LoadVersionInfo
        // takes as no version info.
        return static_cast<std::int32_t>(size);
    }
    bool Read(const std::string& fileName, std::uint32_t handle, std::int32_t size,
              void* buffer) override {
        return ::GetFileVersionInfoA(fileName.c_str(), handle, static_cast<DWORD>(size), buffer) !=
               FALSE;
    }
    bool Query(const void* buffer, const std::string& subBlock, const void*& value,
               std::uint32_t& length) override {
        LPVOID found = nullptr;
        UINT len = 0;
        // On failure, value and length keep whatever the caller had put in them.
        if (!::VerQueryValueA(buffer, subBlock.c_str(), &found, &len)) return false;
        value = found;
        length = len;
        return true;
    }
};

}  // namespace

TVersionResourceApi& VersionResourceSystem() {
    // A single function-local static serves every reader, and C++ makes its first construction
    // thread-safe.
    static TWin32VersionResourceApi api;
    return api;
}

TVerInfoRes::TVerInfoRes(const std::string& fileName)
    : TVerInfoRes(fileName, VersionResourceSystem()) {}
