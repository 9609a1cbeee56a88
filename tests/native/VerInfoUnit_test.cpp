/*
 * Tests how TVerInfoRes reads a file's version resource through a FakeVersionResource, which
 * records each file name and query path handed to it. Each test builds a fake program resource and
 * may damage it by changing its size, making the read fail, or erasing or shortening blocks. It
 * then constructs TVerInfoRes and checks the version, build and string values, or the exception
 * the constructor raises. CreationError turns the three exception types into text that can be
 * compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop/VerInfoUnit.h"
#include "tests/native/FakeVersionResource.h"

using test::FakeVersionResource;

namespace {

// The exception a creation raises, as "class: message"; "none" when it succeeds.
std::string CreationError(FakeVersionResource& api) {
    // The object is only constructed; any other exception type escapes the helper and fails the
    // test.
    try {
        TVerInfoRes verInfo("C:\\Apps\\Vesperon\\Bin\\Vesperon.exe", api);
    } catch (const ENoVerInfoError& e) {
        return std::string("ENoVerInfoError: ") + e.what();
    } catch (const EVerInfoError& e) {
        return std::string("EVerInfoError: ") + e.what();
    } catch (const eNoFixeVerInfo& e) {
        return std::string("eNoFixeVerInfo: ") + e.what();
    }
    return "none";
}

}  // namespace

TEST(VerInfoUnit, ReadsVersionBuildAndStringsOfTheFirstTranslation) {
    FakeVersionResource api = FakeVersionResource::Program(3, 1, 0, 667);
    TVerInfoRes verInfo("C:\\Apps\\Vesperon\\Bin\\Vesperon.exe", api);
    // Program(3, 1, 0, 667) yields "3.1": the version text holds only the first two parts, while
    // the build number is the fourth.
    EXPECT_EQ(verInfo.GetFileVersion(), "3.1");
    EXPECT_EQ(verInfo.GetBuildNumber(), "667");
    EXPECT_EQ(verInfo.GetStringValue("LegalCopyright"), "Copyright (C) 2026 Travenic");
    // The string lookup goes to the first translation's table, 040904E4.
    EXPECT_EQ(api.queries.back(), "\\StringFileInfo\\040904E4\\LegalCopyright");
    // A key that the table lacks gives an empty string, not an exception.
    EXPECT_EQ(verInfo.GetStringValue("Comments"), "");
    EXPECT_EQ(api.fileNames, (std::vector<std::string>{"C:\\Apps\\Vesperon\\Bin\\Vesperon.exe",
                                                       "C:\\Apps\\Vesperon\\Bin\\Vesperon.exe"}));
}

TEST(VerInfoUnit, VersionPartsAreWholeWords) {
    FakeVersionResource api = FakeVersionResource::Program(65535, 0, 65535, 65535);
    TVerInfoRes verInfo("x.exe", api);
    // Each part is 65535, the largest 16-bit word, so none of them comes out negative or
    // truncated.
    EXPECT_EQ(verInfo.GetFileVersion(), "65535.0");
    EXPECT_EQ(verInfo.GetBuildNumber(), "65535");
}

TEST(VerInfoUnit, CreationFailsWithTheErrorOfTheFirstMissingPart) {
    struct Case {
        const char* what;
        void (*damage)(FakeVersionResource&);
        const char* expected;
    } cases[] = {
        {"no resource", [](FakeVersionResource& a) { a.size = 0; },
         "ENoVerInfoError: No Version Info Available."},
        {"negative size", [](FakeVersionResource& a) { a.size = -1; },
         "ENoVerInfoError: No Version Info Available."},
        {"read fails", [](FakeVersionResource& a) { a.readFails = true; },
         "EVerInfoError: Cannot obtain version info."},
        {"no translation", [](FakeVersionResource& a) { a.blocks.erase(a.kTranslation); },
         "EVerInfoError: No language info."},
        {"translation shorter than an entry",
         [](FakeVersionResource& a) { a.blocks[a.kTranslation].second = 2; },
         "EVerInfoError: No language info."},
        {"no fixed block", [](FakeVersionResource& a) { a.blocks.erase("\\"); },
         "eNoFixeVerInfo: No fixed file info"},
        {"fixed block of 51 bytes", [](FakeVersionResource& a) { a.blocks["\\"].second = 51; },
         "eNoFixeVerInfo: No fixed file info"},
        {"both missing: the translation is looked up first",
         [](FakeVersionResource& a) {
             a.blocks.erase("\\");
             a.blocks.erase(a.kTranslation);
         },
         "EVerInfoError: No language info."},
    };
    // Each case damages a fresh resource, so no damage carries over to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The build number 51 matches the 51-byte case below, which is short of a whole fixed
        // block.
        FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 51);
        c.damage(api);
        EXPECT_EQ(CreationError(api), c.expected);
    }
}

TEST(VerInfoUnit, AFirstTranslationWithoutStringTableGivesEmptyStrings) {
    FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 51);
    // 0x04B00407 is queried as "040704B0": the low word 0407 comes first, then the high word 04B0.
    api.SetTranslation(0x04B00407);  // German, Unicode: the strings are under 040904E4 only
    TVerInfoRes verInfo("x.exe", api);
    for (const char* key : {"LegalCopyright", "CompanyName", "FileDescription"})
        EXPECT_EQ(verInfo.GetStringValue(key), "") << key;
    EXPECT_EQ(api.queries.back(), "\\StringFileInfo\\040704B0\\FileDescription");
}

TEST(VerInfoUnit, AnUnterminatedStringEndsWithTheResource) {
    FakeVersionResource api = FakeVersionResource::Program(2, 0, 0, 51);
    // The last four bytes of the resource, with no terminator after them.
    std::size_t size = api.content.size();
    // The last four resource bytes become "ABCD", with no terminator after them.
    std::memcpy(&api.content[size - 4], "ABCD", 4);
    // The block claims 10 bytes starting 4 bytes before the end; the value stops at the resource's
    // end, giving "ABCD".
    api.blocks["\\StringFileInfo\\040904E4\\Comments"] = {size - 4, 10};
    TVerInfoRes verInfo("x.exe", api);
    EXPECT_EQ(verInfo.GetStringValue("Comments"), "ABCD");
}
