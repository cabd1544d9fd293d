#pragma once
// Shared fixture of the Lua binding tests: a fresh interpreter per test and
// the log entries written while it runs.

#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Previous = Ov2::Platform::SetLogSink([this](const std::string& entry) { log.push_back(entry); });
        state = std::make_shared<Ov2::LuaState>();
        ASSERT_NE(state->GetInterpreter(), nullptr);
    }

    void TearDown() override
    {
        state.reset();
        Ov2::Platform::SetLogSink(m_Previous);
    }

    Ov2::LuaVar Run(const std::string& code) { return state->DoString(code); }

    std::string Log() const
    {
        std::string all;
        for (const std::string& entry : log)
            all += entry;
        return all;
    }

    std::shared_ptr<Ov2::LuaState> state;
    std::vector<std::string> log;

private:
    Ov2::Platform::LogSink m_Previous;
};
