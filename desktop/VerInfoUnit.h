#pragma once
// Reading a file's version resource: the file version and build number of its fixed block and the
// strings of its first translation. The reader owns a copy of the whole resource; the translation
// and the fixed block refer into that copy.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The file has no version resource: "No Version Info Available.".
class ENoVerInfoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The resource could not be read ("Cannot obtain version info.") or has no translation table
// ("No language info.").
class EVerInfoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The resource has no fixed block of full length: "No fixed file info".
class eNoFixeVerInfo : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The fixed block of a version resource, laid out as the system's VS_FIXEDFILEINFO.
struct TFixedFileInfo {
    std::uint32_t dwSignature, dwStrucVersion;
    std::uint32_t dwFileVersionMS, dwFileVersionLS;
    std::uint32_t dwProductVersionMS, dwProductVersionLS;
    std::uint32_t dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype;
    std::uint32_t dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(TFixedFileInfo) == 52, "the fixed block has 52 bytes");

// The system's three version-library calls the reader uses. VersionResourceSystem() is the Win32
// one; tests pass their own.
class TVersionResourceApi {
  public:
    virtual ~TVersionResourceApi() = default;
    // Size in bytes of the file's version resource, 0 or less when it has none; handle gets the
    // value to pass to Read.
    virtual std::int32_t InfoSize(const std::string& fileName, std::uint32_t& handle) = 0;
    // Reads the resource into buffer, which holds size bytes; false on failure.
    virtual bool Read(const std::string& fileName, std::uint32_t handle, std::int32_t size,
                      void* buffer) = 0;
    // Looks up subBlock in a resource that Read filled; value points into buffer and length is
    // in bytes (characters for strings). False when the block is not there.
    virtual bool Query(const void* buffer, const std::string& subBlock, const void*& value,
                       std::uint32_t& length) = 0;
};
TVersionResourceApi& VersionResourceSystem();  // Win32 builds only

class TVerInfoRes {
  public:
    // Reads the version resource of fileName through the system's version library (Win32
    // builds only). Throws ENoVerInfoError, EVerInfoError or eNoFixeVerInfo; a failed creation
    // keeps nothing.
    explicit TVerInfoRes(const std::string& fileName);
    // The same through api, which must outlive the reader.
    TVerInfoRes(const std::string& fileName, TVersionResourceApi& api);
    TVerInfoRes(const TVerInfoRes&) = delete;
    TVerInfoRes& operator=(const TVerInfoRes&) = delete;

    // Major and minor number of the file version, "%d.%d".
    std::string GetFileVersion() const;
    // The build number of the file version (its fourth part), "%d".
    std::string GetBuildNumber() const;
    // The string Key of the first translation's string table; empty when it is not there.
    std::string GetStringValue(const std::string& Key) const;

  private:
    void LoadVersionInfo();
    void LoadFixedFileInfo();

    TVersionResourceApi& Api;
    std::string FileName;
    std::uint32_t InfoHandle = 0;
    std::int32_t InfoSize = 0;
    std::vector<unsigned char> InfoBuffer;
    std::uint32_t Translation = 0;  // language in the low word, code page in the high word
    const unsigned char* FixedInfo = nullptr;
};

// The sub-block name of a string of the given translation:
// \StringFileInfo\<language><code page>\<Key>, each as four uppercase hexadecimal digits.
std::string StringSubBlock(std::uint32_t translation, const std::string& Key);
