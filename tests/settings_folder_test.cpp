// Where the settings file of a module lives: beside the module where it was
// built (and always on Windows), in the user's configuration folder when the
// native library is installed in a lib folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/settings_folder.h"

#ifdef _WIN32
TEST(SettingsFolder, BesideTheModuleOnWindows) {
    EXPECT_EQ(SettingsFolderOf("C:\\Program Files\\Host\\lib"), "C:\\Program Files\\Host\\lib");
}
#else
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/lumivo-home-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "/tmp";
    }
    ~TempDir() {
        if (path != "/tmp")
            std::filesystem::remove_all(path);
    }
};

// Sets an environment variable for the life of the object.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(SettingsFolder, InstalledLibrariesKeepItInTheUsersConfiguration) {
    TempDir home;
    Environment homeVar("HOME", home.path.c_str());
    {
        Environment config("XDG_CONFIG_HOME", (home.path + "/conf").c_str());
        struct Case {
            const char* module;
            bool installed;
        };
        for (const Case& c :
             {Case{"/usr/lib", true}, Case{"/usr/local/lib64", true},
              Case{"/opt/x/lib/x86_64-linux-gnu", true}, Case{"/work/lumivo/build/native", false},
              Case{"/tmp/pytest-1/cli0", false}, Case{"/usr/library", false}}) {
            std::string want = c.installed ? home.path + "/conf/lumivo" : c.module;
            EXPECT_EQ(SettingsFolderOf(c.module), want) << c.module;
        }
    }
    // A relative XDG_CONFIG_HOME counts as none: ~/.config, made when missing.
    Environment relative("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(SettingsFolderOf("/usr/lib"), home.path + "/.config/lumivo");
    struct stat st;
    EXPECT_EQ(stat((home.path + "/.config/lumivo").c_str(), &st), 0);
    Environment noHome("HOME", nullptr);
    EXPECT_EQ(SettingsFolderOf("/usr/lib"), "/usr/lib");
}
#endif
