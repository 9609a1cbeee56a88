// The version reader on the real version library: the resources the build gives the programs
// (and this test, which links the desktop program's resources), and files without one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Version.h"
#include "desktop/VerInfoUnit.h"
#include "desktop/VesperonRes.h"
#include "platform/Os.h"

namespace {

std::string Folder(const std::string& path) {
    return path.substr(0, path.find_last_of('\\'));
}

// A program of the build, beside this test's folder: build\Vesperon\Bin\<name>.
std::string BuiltProgram(const std::string& name) {
    return Folder(Folder(os::System().ProgramFilePath())) + "\\Vesperon\\Bin\\" + name;
}

// The exception a creation raises, as "class: message"; "none" when it succeeds.
std::string CreationError(const std::string& fileName) {
    try {
        TVerInfoRes verInfo(fileName);
    } catch (const ENoVerInfoError& e) {
        return std::string("ENoVerInfoError: ") + e.what();
    } catch (const EVerInfoError& e) {
        return std::string("EVerInfoError: ") + e.what();
    } catch (const eNoFixeVerInfo& e) {
        return std::string("eNoFixeVerInfo: ") + e.what();
    }
    return "none";
}

bool HasProgramIcon(const std::string& fileName) {
    HMODULE module = ::LoadLibraryExA(fileName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool found = ::FindResourceA(module, MAKEINTRESOURCEA(IDI_VESPERON), RT_GROUP_ICON) != nullptr;
    ::FreeLibrary(module);
    return found;
}

}  // namespace

TEST(VerInfoWin32, ThisProgramCarriesTheBuildsVersion) {
    TVerInfoRes verInfo(os::System().ProgramFilePath());
    EXPECT_EQ(verInfo.GetFileVersion(), std::to_string(VESPERON_VERSION_MAJOR) + "." +
                                            std::to_string(VESPERON_VERSION_MINOR));
    EXPECT_EQ(verInfo.GetBuildNumber(), std::to_string(VESPERON_VERSION_BUILD));
    EXPECT_EQ(verInfo.GetStringValue("LegalCopyright"), VESPERON_LEGAL_COPYRIGHT);
    EXPECT_EQ(verInfo.GetStringValue("CompanyName"), VESPERON_COMPANY_NAME);
    EXPECT_EQ(verInfo.GetStringValue("FileVersion"), VESPERON_FILEVERSION_STRING);
    EXPECT_EQ(verInfo.GetStringValue("NoSuchKey"), "");
    EXPECT_NE(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_VESPERON)), nullptr);
}

TEST(VerInfoWin32, BothProgramsCarryTheSameVersionTheirNamesAndTheIcon) {
    struct Case {
        const char* file;
        const char* description;
    } cases[] = {{"VesperonServiceApplication.exe", "Vesperon Service"},
                 {"Vesperon.exe", "Vesperon shutdown scheduler"}};
    std::string notBuilt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = BuiltProgram(c.file);
        if (!std::filesystem::exists(path)) {
            notBuilt += " " + path;
            continue;
        }
        TVerInfoRes verInfo(path);
        EXPECT_EQ(verInfo.GetFileVersion(), std::to_string(VESPERON_VERSION_MAJOR) + "." +
                                                std::to_string(VESPERON_VERSION_MINOR));
        EXPECT_EQ(verInfo.GetBuildNumber(), std::to_string(VESPERON_VERSION_BUILD));
        EXPECT_EQ(verInfo.GetStringValue("OriginalFilename"), c.file);
        EXPECT_EQ(verInfo.GetStringValue("FileDescription"), c.description);
        EXPECT_EQ(verInfo.GetStringValue("ProductVersion"), VESPERON_FILEVERSION_STRING);
        EXPECT_EQ(verInfo.GetStringValue("LegalCopyright"), VESPERON_LEGAL_COPYRIGHT);
        EXPECT_TRUE(HasProgramIcon(path));
    }
    // The service is always built; the desktop program only once its entry exists.
    ASSERT_EQ(notBuilt.find("VesperonServiceApplication"), std::string::npos) << notBuilt;
    if (!notBuilt.empty()) GTEST_SKIP() << "not built:" << notBuilt;
}

namespace {

// A copy of this program whose version resource is replaced by a hand-made block, so that the
// real version library reads damaged resources. An empty block gives a copy without resources:
// the resource directory entry of its PE header is cleared (Wine's UpdateResource does not delete).
class DamagedCopy {
  public:
    DamagedCopy(const std::string& name, const std::vector<unsigned char>& block)
        : path(Folder(os::System().ProgramFilePath()) + "\\" + name) {
        ok = ::CopyFileA(os::System().ProgramFilePath().c_str(), path.c_str(), FALSE) != FALSE;
        if (ok && block.empty()) {
            ok = ClearResourceDirectory();
        } else if (ok) {
            HANDLE update = ::BeginUpdateResourceA(path.c_str(), FALSE);
            ok = update && ::UpdateResourceA(update, RT_VERSION, MAKEINTRESOURCEA(1),
                                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                             const_cast<unsigned char*>(block.data()),
                                             static_cast<DWORD>(block.size()));
            if (update) ok = ::EndUpdateResourceA(update, !ok) && ok;
        }
    }
    ~DamagedCopy() { ::DeleteFileA(path.c_str()); }
    std::string path;
    bool ok = false;

  private:
    bool ClearResourceDirectory() {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        IMAGE_DOS_HEADER dos{};
        IMAGE_NT_HEADERS64 nt{};
        if (!file.read(reinterpret_cast<char*>(&dos), sizeof dos)) return false;
        file.seekg(dos.e_lfanew);
        if (!file.read(reinterpret_cast<char*>(&nt), sizeof nt) ||
            nt.Signature != IMAGE_NT_SIGNATURE)
            return false;
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE] = {0, 0};
        file.seekp(dos.e_lfanew);
        return static_cast<bool>(file.write(reinterpret_cast<const char*>(&nt), sizeof nt));
    }
};

// One node of a version resource: lengths, type, key, value and children, each 4-aligned.
std::vector<unsigned char> Node(const std::wstring& key, const std::vector<unsigned char>& value,
                                WORD type,
                                const std::vector<std::vector<unsigned char>>& children) {
    std::vector<unsigned char> node(6, 0);
    for (wchar_t c : key + L'\0') {
        node.push_back(static_cast<unsigned char>(c & 0xFF));
        node.push_back(static_cast<unsigned char>(c >> 8));
    }
    auto align = [&node] {
        while (node.size() % 4) node.push_back(0);
    };
    align();
    node.insert(node.end(), value.begin(), value.end());
    for (const auto& child : children) {
        align();
        node.insert(node.end(), child.begin(), child.end());
    }
    WORD header[3] = {static_cast<WORD>(node.size()), static_cast<WORD>(value.size()), type};
    std::memcpy(node.data(), header, sizeof header);
    return node;
}

// A version resource of file version 3.1.0.667 with or without its fixed block and its
// translation table (U.S. English, code page 1252), and with no string table.
std::vector<unsigned char> VersionBlock(bool withFixed, bool withTranslation) {
    std::vector<unsigned char> fixed;
    if (withFixed) {
        VS_FIXEDFILEINFO info{};
        info.dwSignature = 0xFEEF04BD;
        info.dwStrucVersion = 0x10000;
        info.dwFileVersionMS = info.dwProductVersionMS = 0x00030001;
        info.dwFileVersionLS = info.dwProductVersionLS = 667;
        info.dwFileOS = VOS_NT_WINDOWS32;
        info.dwFileType = VFT_APP;
        const auto* p = reinterpret_cast<const unsigned char*>(&info);
        fixed.assign(p, p + sizeof info);
    }
    std::vector<std::vector<unsigned char>> children;
    if (withTranslation)
        children.push_back(
            Node(L"VarFileInfo", {}, 1, {Node(L"Translation", {0x09, 0x04, 0xE4, 0x04}, 0, {})}));
    return Node(L"VS_VERSION_INFO", fixed, 0, children);
}

}  // namespace

TEST(VerInfoWin32, DamagedResourcesRaiseTheirErrors) {
    struct Case {
        const char* file;
        std::vector<unsigned char> block;
        const char* expected;
    } cases[] = {
        {"verinfo_none.exe", {}, "ENoVerInfoError: No Version Info Available."},
        {"verinfo_no_translation.exe", VersionBlock(true, false),
         "EVerInfoError: No language info."},
        {"verinfo_no_fixed.exe", VersionBlock(false, true), "eNoFixeVerInfo: No fixed file info"},
        {"verinfo_no_strings.exe", VersionBlock(true, true), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DamagedCopy copy(c.file, c.block);
        ASSERT_TRUE(copy.ok) << "could not rewrite the resources of " << copy.path;
        EXPECT_EQ(CreationError(copy.path), c.expected);
    }
    // A resource without a string table: the version and build are read, every string is empty.
    DamagedCopy copy("verinfo_no_strings.exe", VersionBlock(true, true));
    TVerInfoRes verInfo(copy.path);
    EXPECT_EQ(verInfo.GetFileVersion(), "3.1");
    EXPECT_EQ(verInfo.GetBuildNumber(), "667");
    EXPECT_EQ(verInfo.GetStringValue("LegalCopyright"), "");
}

TEST(VerInfoWin32, FilesThatAreNoProgram) {
    std::string text = Folder(os::System().ProgramFilePath()) + "\\verinfo_plain.txt";
    std::ofstream(text) << "no resources here\n";
    for (const auto& file : {text, Folder(text) + "\\no such file.exe"})
        EXPECT_EQ(CreationError(file), "ENoVerInfoError: No Version Info Available.") << file;
    std::filesystem::remove(text);
}
