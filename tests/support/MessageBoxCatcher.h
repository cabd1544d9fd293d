#pragma once
// Catches the message boxes shown while a BoxCatcher lives.

#include "engine/platform/MessageBox.h"

#include <string>
#include <vector>

namespace test {

// Catches every message box while it lives.
class BoxCatcher
{
public:
    BoxCatcher()
    {
        m_Previous = Ov2::Platform::SetMessageBoxHook(
            [this](const std::string& text, const std::string& caption) { boxes.push_back({text, caption}); });
    }
    ~BoxCatcher() { Ov2::Platform::SetMessageBoxHook(m_Previous); }

    struct Box
    {
        std::string text;
        std::string caption;
    };
    std::vector<Box> boxes;

private:
    Ov2::Platform::MessageBoxHook m_Previous;
};

} // namespace test
