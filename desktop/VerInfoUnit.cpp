/*
 * Loads a file's version resource through a TVersionResourceApi into an owned buffer and answers
 * queries from it. The constructor reads the whole resource, then the translation, then the fixed
 * block, in that order: each later step queries InfoBuffer, and any failure throws before the
 * object exists. FixedInfo and the values Query returns point into InfoBuffer, so the buffer must
 * not be reassigned after loading.
 */
#include "desktop/VerInfoUnit.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// memcpy reads the four bytes at any alignment, since a pointer into the resource need not be
// aligned.
std::uint32_t ReadWord32(const void* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t FixedField(const unsigned char* fixedInfo, std::size_t offset) {
    return ReadWord32(fixedInfo + offset);
}

}  // namespace

std::string StringSubBlock(std::uint32_t translation, const std::string& Key) {
    char prefix[40];
    // The low word comes first: translation 0x04B00409 gives "\StringFileInfo\040904B0\".
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\",
                  static_cast<unsigned>(translation & 0xFFFFu),
                  static_cast<unsigned>(translation >> 16));
    return prefix + Key;
}

TVerInfoRes::TVerInfoRes(const std::string& fileName, TVersionResourceApi& api)
    : Api(api), FileName(fileName) {
    LoadVersionInfo();
    LoadFixedFileInfo();
}

void TVerInfoRes::LoadVersionInfo() {
    InfoSize = Api.InfoSize(FileName, InfoHandle);
    if (InfoSize <= 0) throw ENoVerInfoError("No Version Info Available.");
    InfoBuffer.assign(static_cast<std::size_t>(InfoSize), 0);
    if (!Api.Read(FileName, InfoHandle, InfoSize, InfoBuffer.data()))
        throw EVerInfoError("Cannot obtain version info.");
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!Api.Query(InfoBuffer.data(), "\\VarFileInfo\\Translation", value, length) || !value ||
        length < sizeof(std::uint32_t))
        throw EVerInfoError("No language info.");
    Translation = ReadWord32(value);
}

void TVerInfoRes::LoadFixedFileInfo() {
    const void* value = nullptr;
    std::uint32_t length = 0;
    // The length must cover all 52 bytes of TFixedFileInfo, because later fields are read from
    // FixedInfo without further checks.
    if (!Api.Query(InfoBuffer.data(), "\\", value, length) || !value || length <= 51)
        throw eNoFixeVerInfo("No fixed file info");
    FixedInfo = static_cast<const unsigned char*>(value);
}

std::string TVerInfoRes::GetFileVersion() const {
    std::uint32_t ms = FixedField(FixedInfo, offsetof(TFixedFileInfo, dwFileVersionMS));
    // The high word is the major number and the low word the minor: 0x00030002 gives "3.2".
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFFu);
}

std::string TVerInfoRes::GetBuildNumber() const {
    std::uint32_t ls = FixedField(FixedInfo, offsetof(TFixedFileInfo, dwFileVersionLS));
    // Only the low word of the less significant half is used; its high word, the third part, is
    // dropped.
    return std::to_string(ls & 0xFFFFu);
}

std::string TVerInfoRes::GetStringValue(const std::string& Key) const {
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!Api.Query(InfoBuffer.data(), StringSubBlock(Translation, Key), value, length) || !value)
        return std::string();
    // The text ends at its terminator, and never beyond the resource when it lies inside it.
    const char* text = static_cast<const char*>(value);
    const unsigned char* begin = InfoBuffer.data();
    const unsigned char* end = begin + InfoBuffer.size();
    const unsigned char* at = static_cast<const unsigned char*>(value);
    // Outside the buffer, only the length Query reported bounds the search for the terminator.
    std::size_t limit = (at >= begin && at < end) ? static_cast<std::size_t>(end - at) : length;
    return std::string(text, std::find(text, text + limit, '\0'));
}
