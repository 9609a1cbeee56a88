// The version reader on the real version library: the resources the build gives the programs
// (and this test, which links the desktop program's resources), and files without one.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Version.h"
#include "desktop/VerInfoUnit.h"
#include "desktop/VesperonIcon.h"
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

TEST(VerInfoWin32, FilesWithoutAVersionResource) {
    std::string text = Folder(os::System().ProgramFilePath()) + "\\verinfo_plain.txt";
    std::ofstream(text) << "no resources here\n";
    const std::string files[] = {
        Folder(os::System().ProgramFilePath()) + "\\instance_guard.exe",  // a helper: no .rc
        text, Folder(text) + "\\no such file.exe"};
    for (const auto& file : files)
        EXPECT_EQ(CreationError(file), "ENoVerInfoError: No Version Info Available.") << file;
    std::filesystem::remove(text);
}
