/*
 * Runs the installed renderer probe once and, on a failed step, shows a message box built from the
 * text tables. The probe lives in a single process-wide slot that is shared by every HardwareCheck
 * and swapped with SetProbe.
 */
#include "engine/core/app/HardwareCheck.h"

#include "engine/core/base/StringUtils.h"
#include "engine/platform/MessageBox.h"
#include "engine/script/BasicProperties.h"

namespace Ov2 {

namespace {

HardwareCheck::Probe& InstalledProbe()
{
    // A function-local static, so the slot exists before any check or SetProbe first uses it.
    static HardwareCheck::Probe probe;
    return probe;
}

struct StepText {
    const char* key;
    const char* prefix;
    const char* fallback;
};

const StepText& TextOf(HardwareCheck::eStep step)
{
    // Rows are indexed by eStep, so their order must match the enum's. The kPassed row is empty
    // because a passed step shows no box.
    static const StepText kTexts[] = {
        {"", "", ""},
        {"CTEXT_ERROR_NO_DRIVER", "ND", "No suitable display driver was found."},
        {"CTEXT_ERROR_WRONG_DIRECTX", "DX", "The graphics library that the game needs is missing."},
        {"CTEXT_ERROR_NO_HARDWARESUPPORT", "HS",
         "Your graphics hardware does not support the features that the game needs."},
        {"CTEXT_ERROR_WRONG_DRIVER", "WD",
         "Your graphics driver failed a test that the game needs. Please update the driver."},
    };
    return kTexts[step];
}

} // namespace

HardwareCheck::Probe HardwareCheck::SetProbe(Probe probe)
{
    // The old probe is moved out before the new one is moved in, so the caller gets it back
    // intact.
    Probe previous = std::move(InstalledProbe());
    InstalledProbe() = std::move(probe);
    return previous;
}

bool HardwareCheck::HasProbe()
{
    return static_cast<bool>(InstalledProbe());
}

HardwareCheck::HardwareCheck(std::shared_ptr<BasicProperties> tables)
    : m_Tables(std::move(tables))
{
}

HardwareCheck::~HardwareCheck() = default;

bool HardwareCheck::Run(bool usingBuffering)
{
    const Probe& probe = InstalledProbe();
    if (!probe)
        return true;
    const Result result = probe(usingBuffering);
    if (result.step == kPassed)
        return true;
    ShowMessageBox(MessageText(result), MessageCaption());
    return false;
}

std::string HardwareCheck::MessageText(const Result& result) const
{
    const StepText& step = TextOf(result.step);
    std::string code = step.prefix;
    // For kHardwareSupport with code 7, the code reads "HS7". With code 0, it reads just "HS".
    if (result.code != 0)
        code += IntToString(result.code);
    return StringFormat("%s\n\n%s %s", Text(step.key, step.fallback).c_str(),
                        Text("CTEXT_ERROR_HELP", "Please tell the support team this code:").c_str(), code.c_str());
}

std::string HardwareCheck::MessageCaption() const
{
    return Text("CTEXT_ERROR", "Error");
}

std::string HardwareCheck::Text(const std::string& key, const char* fallback) const
{
    // Missing tables and empty lookups both fall back to the built-in English text.
    const std::string text = m_Tables ? m_Tables->getString(key) : std::string();
    return text.empty() ? std::string(fallback) : text;
}

} // namespace Ov2
