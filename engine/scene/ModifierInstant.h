#pragma once

#include "engine/scene/Modifier.h"

#include <memory>

namespace Ov2 {

// Shows, hides or flips the visibility of its target once.
class ModifierVisible : public Modifier
{
public:
    enum { kHide = 0, kShow = 1, kFlip = 2 };

    explicit ModifierVisible(int mode) : m_Mode(mode) {}

    void Update(int ms) override;
    void Finish() override;
    std::string ToString() const override;

    static std::shared_ptr<ModifierVisible> Create(GameNode* node, bool visible);
    // Mode 0 hides, 1 shows, any other value flips.
    static std::shared_ptr<ModifierVisible> Create(GameNode* node, int mode);

private:
    int m_Mode;
};

// Marks its target obsolete once (it leaves the scene tree at the purge).
class ModifierObsolete : public Modifier
{
public:
    void Update(int ms) override;
    void Finish() override;

    static std::shared_ptr<ModifierObsolete> Create(GameNode* node);
};

// Waits.
class ModifierDelay : public Modifier
{
public:
    explicit ModifierDelay(int ms) : m_Remaining(ms < 0 ? 0 : ms) {}

    void Update(int ms) override;
    std::string ToString() const override;

    int GetRemaining() const { return m_Remaining; }

    // Negative times count as 0; no target.
    static std::shared_ptr<ModifierDelay> Create(int ms);

private:
    int m_Remaining;
};

} // namespace Ov2
