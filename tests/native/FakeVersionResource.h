/*
 * Serves an in-memory version resource to the version reader through TVersionResourceApi, with
 * Program building a typical one. Each sub-block is appended to content on a 4-byte boundary, and
 * blocks records its path with an offset and length. InfoSize reports the size and a fixed handle.
 * Read copies content into the caller's buffer only when that handle and size come back. Query
 * then resolves a path to an offset in that buffer, so calls must go InfoSize, Read, Query, and
 * the recorded file names and queries let tests check them.
 */
#pragma once
// A version resource in memory for the version reader: a fixed block, a translation table and
// strings under 040904E4, each sub-block an offset and a length into the content.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "desktop/VerInfoUnit.h"

namespace test {

class FakeVersionResource : public TVersionResourceApi {
  public:
    // One path shared by Program, which appends the translation, and SetTranslation, which
    // overwrites it in place.
    const std::string kTranslation = "\\VarFileInfo\\Translation";
    // Handed out by InfoSize; Read refuses any other handle, so a reader must pass it through
    // unchanged.
    static constexpr std::uint32_t kHandle = 0x5A17;

    // Append keeps this equal to content.size(), so Read succeeds with the reported count unless a
    // test overrides it.
    std::int32_t size = 0;  // reported by InfoSize
    bool readFails = false;
    std::vector<unsigned char> content;
    // Sub-block path to offset and byte length in content; Query applies the offset to the
    // caller's buffer, not to content.
    std::map<std::string, std::pair<std::size_t, std::size_t>> blocks;
    std::vector<std::string> fileNames;  // of InfoSize and Read
    std::vector<std::string> queries;

    // Version major.minor.patch.build, translation 0409/04E4 with LegalCopyright, CompanyName
    // and FileDescription.
    static FakeVersionResource Program(std::uint16_t major, std::uint16_t minor,
                                       std::uint16_t patch, std::uint16_t build) {
        FakeVersionResource r;
        TFixedFileInfo fixed{};
        fixed.dwSignature = 0xFEEF04BD;
        // Major in the high 16 bits and minor in the low ones: version 1.2 gives 0x00010002; the
        // LS word packs patch and build the same way.
        fixed.dwFileVersionMS = (std::uint32_t{major} << 16) | minor;
        fixed.dwFileVersionLS = (std::uint32_t{patch} << 16) | build;
        // The root path holds the fixed info and, being appended first, starts at offset 0.
        r.Append("\\", &fixed, sizeof fixed);
        std::uint32_t translation = 0x04E40409;
        r.Append(r.kTranslation, &translation, sizeof translation);
        r.AppendString("LegalCopyright", "Copyright (C) 2026 Travenic");
        r.AppendString("CompanyName", "Travenic");
        r.AppendString("FileDescription", "Vesperon");
        return r;
    }

    // Needs the translation block to exist, as after Program; it rewrites those 4 bytes and leaves
    // their offset unchanged.
    void SetTranslation(std::uint32_t translation) {
        std::memcpy(&content[blocks[kTranslation].first], &translation, sizeof translation);
    }

    std::int32_t InfoSize(const std::string& fileName, std::uint32_t& handle) override {
        fileNames.push_back(fileName);
        handle = kHandle;
        return size;
    }
    bool Read(const std::string& fileName, std::uint32_t handle, std::int32_t bytes,
              void* buffer) override {
        fileNames.push_back(fileName);
        // Fails when readFails is set, on a handle other than kHandle, or on a byte count other
        // than size.
        if (readFails || handle != kHandle || bytes != size) return false;
        std::memcpy(buffer, content.data(), content.size());
        return true;
    }
    bool Query(const void* buffer, const std::string& subBlock, const void*& value,
               std::uint32_t& length) override {
        queries.push_back(subBlock);
        auto found = blocks.find(subBlock);
        if (found == blocks.end()) return false;
        // Points into the buffer Read filled, so the reader sees the copied bytes at the same
        // offsets as in content.
        value = static_cast<const unsigned char*>(buffer) + found->second.first;
        length = static_cast<std::uint32_t>(found->second.second);
        return true;
    }

  private:
    void Append(const std::string& subBlock, const void* data, std::size_t bytes) {
        while (content.size() % 4) content.push_back(0);
        blocks[subBlock] = {content.size(), bytes};
        const auto* p = static_cast<const unsigned char*>(data);
        content.insert(content.end(), p, p + bytes);
        size = static_cast<std::int32_t>(content.size());
    }
    void AppendString(const std::string& key, const std::string& text) {
        // The length counts the terminating NUL, and every string sits under the single 040904E4
        // table.
        Append("\\StringFileInfo\\040904E4\\" + key, text.c_str(), text.size() + 1);
    }
};

}  // namespace test
