// The start-up test that the machine can run the game's renderer. A
// renderer that needs it installs a probe; without one the check passes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {

class BasicProperties;

class HardwareCheck {
public:
    // The step that failed; each has its message key and code prefix.
    enum eStep { kPassed, kDisplayDriver, kGraphicsLibrary, kHardwareSupport, kTexturesAndDrawing };

    struct Result {
        eStep step = kPassed;
        // 0: the step has no code.
        int code = 0;
    };

    using Probe = std::function<Result(bool usingBuffering)>;

    // Installs the probe of the renderer (an empty one removes it); returns
    // the previous probe.
    static Probe SetProbe(Probe probe);
    static bool HasProbe();

    // The tables give the message texts.
    explicit HardwareCheck(std::shared_ptr<BasicProperties> tables);
    virtual ~HardwareCheck();

    // True when every step passed; otherwise false after the failed step's
    // message box was shown.
    bool Run(bool usingBuffering);

    // The box of a failed step: "<message>\n\n<help> <prefix><code>" and the
    // caption, from the text table, else built-in English texts.
    std::string MessageText(const Result& result) const;
    std::string MessageCaption() const;

private:
    std::string Text(const std::string& key, const char* fallback) const;

    std::shared_ptr<BasicProperties> m_Tables;
};

} // namespace Ov2
