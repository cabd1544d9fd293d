#pragma once
// A test fixture that switches the process to a locale with a decimal comma,
// built with localedef (the machine need not have it installed). Skips when
// the locale sources are missing.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gnu/libc-version.h>
#include <string>
#include <unistd.h>

class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("OV_TEST_TMP");
        if (!tmp)
            GTEST_SKIP() << "no test folder";
        const std::string dir = LocaleFolder(tmp);
        if (dir.empty())
            GTEST_SKIP() << "cannot build a test locale";
        setenv("LOCPATH", dir.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "test locale not loadable";
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5");
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

private:
    // Building the locale takes seconds, so the test processes share one
    // per user and C library (its files are in that library's format): it is
    // built in the process's own folder and renamed into place, and a
    // process that loses the race takes the winner's.
    static std::string LocaleFolder(const std::string& processTmp)
    {
        const std::string shared = "/tmp/ov-test-locale-" + std::to_string(getuid()) + "-" + gnu_get_libc_version();
        if (std::system(("test -d '" + shared + "/de_DE.UTF-8'").c_str()) == 0)
            return shared;
        const std::string own = processTmp + "/locale";
        const std::string build = "mkdir -p '" + own + "' && localedef -i de_DE -f UTF-8 '" + own +
                                  "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(build.c_str()) != 0 && std::system(("test -d '" + own + "/de_DE.UTF-8'").c_str()) != 0)
            return std::string();
        if (std::rename(own.c_str(), shared.c_str()) == 0 ||
            std::system(("test -d '" + shared + "/de_DE.UTF-8'").c_str()) == 0)
            return shared;
        return own;
    }
};
