#pragma once
// Shared by the scene tests that run scripts: a fresh Lua state with the
// "ovx" table and an object factory for nodes and sprites, both published as
// scene services; log lines collected; the class scripts read from a data
// folder (the demo's unless a test picks another).

#include "engine/platform/Log.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace test {

class SceneLuaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char cwd[4096];
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        m_PreviousSink = Ov2::Platform::SetLogSink([this](const std::string& entry) { log += entry; });
        UseDataFolder(std::string(OV_TEST_SOURCE_DIR) + "/../data");
        state = std::make_shared<Ov2::LuaState>();
        state->DoString("ovx = {}");
        factory = std::make_shared<Ov2::ObjectFactory>();
        factory->RegisterFactory("Sprite", std::make_shared<Ov2::Sprite::_Factory>());
        factory->RegisterFactory("GameNode", std::make_shared<Ov2::GameNode::_Factory>());
        Ov2::SceneServices& services = Ov2::SceneServices::Get();
        services.luaState = state;
        services.objectFactory = factory;
    }

    void TearDown() override
    {
        nodes.clear();
        Ov2::SceneServices::Get() = Ov2::SceneServices();
        state.reset();
        Ov2::Platform::SetLogSink(m_PreviousSink);
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    void UseDataFolder(const std::string& folder)
    {
        ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
    }

    std::string Text(const std::string& code) { return state->DoString(code).ToString(); }
    bool Truth(const std::string& code) { return state->DoString(code).ToBool(); }
    double Number(const std::string& code) { return state->DoString(code).ToNumber(); }
    // The error message of running code, empty when it ran.
    std::string Error(const std::string& code)
    {
        return Text("local ok, e = pcall(function() " + code + " end) if ok then return '' end return e");
    }

    std::shared_ptr<Ov2::LuaState> state;
    std::shared_ptr<Ov2::ObjectFactory> factory;
    // Nodes the test holds until its end.
    std::vector<Ov2::SmartPtr<Ov2::GameNode>> nodes;
    std::string log;

private:
    std::string m_OldFolder;
    Ov2::Platform::LogSink m_PreviousSink;
};

} // namespace test
