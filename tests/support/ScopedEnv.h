/*
 * Remembers a variable's old value, then sets or removes it; the destructor puts the old value
 * back, or removes the variable if it had none.
 */
#pragma once
// Sets or clears an environment variable and restores it afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        // Copied, since setenv may invalidate getenv's pointer.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    // Not copyable, so the restore runs once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

} // namespace test
