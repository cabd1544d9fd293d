#pragma once
// A test fixture that switches the process to a locale with a decimal comma,
// built with localedef into the test's own folder (the machine need not have
// it installed). Skips when the locale sources are missing.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("OV_TEST_TMP");
        if (!tmp)
            GTEST_SKIP() << "no test folder";
        const std::string dir = std::string(tmp) + "/locale";
        const std::string build = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                                  "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(build.c_str()) != 0 && std::system(("test -d '" + dir + "/de_DE.UTF-8'").c_str()) != 0)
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
};
