#include "dialogs/TarnwoodCursorManager.h"

#include "engine/platform/Log.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "game/GameServices.h"
#include "game/TarnwoodObject.h"

#include <algorithm>

using namespace Ov2;

namespace {
std::shared_ptr<TarnwoodCursorManager> g_Instance;
} // namespace

TarnwoodCursorManager::TarnwoodCursorManager(const std::shared_ptr<LuaState>& state) : m_Properties(state) {}

TarnwoodCursorManager::~TarnwoodCursorManager() = default;

std::shared_ptr<TarnwoodCursorManager> TarnwoodCursorManager::CreateInstance(const std::shared_ptr<LuaState>& state)
{
    g_Instance = std::make_shared<TarnwoodCursorManager>(state);
    GameServices& services = GameServices::Get();
    services.isClickFrenzy = [] { return g_Instance && g_Instance->m_Frenzy; };
    services.isDragPickup = [] { return g_Instance && g_Instance->m_Properties.m_Dragged; };
    return g_Instance;
}

std::shared_ptr<TarnwoodCursorManager> TarnwoodCursorManager::GetInstance()
{
    return g_Instance;
}

void TarnwoodCursorManager::DestroyInstance()
{
    g_Instance.reset();
}

void TarnwoodCursorManager::LoadCursors(ObjectFactory& factory, const DataManager* setups,
                                        const std::string& fileName)
{
    PropertyStore store(fileName);
    store.Load();
    if (setups)
        store.ApplySetups(*setups);
    const std::shared_ptr<PropertyVector> list = store.GetVector("cursors");
    if (!list)
        return;
    for (const PropertyPtr& entry : list->GetElements()) {
        if (!entry || !entry->IsNode())
            continue;
        auto cursor = std::dynamic_pointer_cast<TarnwoodCustomCursor>(factory.CreateShared(entry));
        if (!cursor) {
            LogPrintf("%s: a list entry is no TarnwoodCustomCursor\n", fileName.c_str());
            continue;
        }
        m_Cursors.Add(cursor->m_Name, cursor);
    }
}

std::shared_ptr<TarnwoodCustomCursor> TarnwoodCursorManager::FindCursor(const std::string& name)
{
    std::shared_ptr<TarnwoodCustomCursor> cursor = m_Cursors.Get(name);
    if (!cursor && m_ReportedMissing.insert(name).second)
        LogPrintf("No cursor named \"%s\"\n", name.c_str());
    return cursor;
}

void TarnwoodCursorManager::OnObjectStateSwitched(TarnwoodObject* object)
{
    if (!object)
        return;
    if (object->GetState() == SELECTED && object->GetInventoryData())
        m_Properties.SetSelection(object);
    else if (object == m_Properties.GetSelection())
        m_Properties.SetSelection(nullptr);
}

TarnwoodCursorManager::Feedback TarnwoodCursorManager::JudgeClicks(uint32_t now)
{
    const bool green = m_Properties.m_Green;
    const bool red = m_Properties.m_Red;
    if (red && HasVariant("_NEGATIVE")) {
        m_WrongClicks.PushBack(static_cast<long>(now));
        std::rotate(m_WrongClicks.begin(), m_WrongClicks.end() - 1, m_WrongClicks.end());
        if (m_WrongClicks.Size() > kFrenzyClicks)
            m_WrongClicks.Erase(m_WrongClicks.begin() + kFrenzyClicks, m_WrongClicks.end());
    }
    if (m_WrongClicks.Size() == kFrenzyClicks &&
        static_cast<int32_t>(m_WrongClicks[0] - m_WrongClicks[kFrenzyClicks - 1]) < kFrenzyWindowMs) {
        m_Frenzy = true;
        m_WrongClicks.Clear();
        return Feedback::Frenzy;
    }
    if (green) {
        m_WrongClicks.Clear();
        return HasVariant("_POSITIVE") ? Feedback::Positive : Feedback::None;
    }
    if (red) {
        if (!HasVariant("_NEGATIVE")) {
            m_WrongClicks.Clear();
            return Feedback::None;
        }
        return Feedback::Negative;
    }
    return Feedback::None;
}
