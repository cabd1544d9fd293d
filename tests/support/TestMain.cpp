// Test entry: every test process gets its own empty user folders, so tests
// never read or write the real user's settings and saves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Headless drivers unless the caller chose others, for a test program
    // started by itself (CTest sets them for every test).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The signals that end the game as a Ctrl-C or a kill does, with their
    // own meaning: a shell that starts the tests in the background has them
    // ignore SIGINT, which the tests raise.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    char tmpl[] = "/tmp/ov-test-XXXXXX";
    if (const char* root = mkdtemp(tmpl)) {
        const std::string base = root;
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        setenv("OV_TEST_TMP", base.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (const char* root = getenv("OV_TEST_TMP")) {
        const std::string cmd = std::string("rm -rf '") + root + "'";
        if (std::system(cmd.c_str()) != 0) {
            // leftovers in /tmp are harmless
        }
    }
    return rc;
}
