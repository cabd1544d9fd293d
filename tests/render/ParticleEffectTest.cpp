// Particle effect nodes over a scripted stand-in of the kit: pre-warming,
// lingering and finishing, emitter selection, the space node, the script
// class and its set-up keys.
#include "GLTestRenderer.h"
#include "scene/SceneLuaFixture.h"

#include "engine/render/Graphics.h"
#include "engine/render/ParticleDevice.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/ParticleManager.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "tests/support/DrawScene.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// What the stand-in emitters were asked to do, and what they answer.
struct Script {
    // Names of the emitter calls in the order they were made.
    std::vector<std::string> calls;
    std::vector<float> steps;        // dt of every Move
    // Answers IsActive from the emitter's own clock; by default the emitter is always active.
    std::function<bool(float time)> active = [](float) { return true; };
    float x = 0.0f, y = 0.0f;        // the last place moved to
    // Both stay null unless a test sets them, and then Render draws a real square.
    ParticleKit::IDevice* device = nullptr;
    ParticleKit::IVertexBuffer* quad = nullptr;
};

// Emitter that logs every call into the shared Script and keeps the time of its last Move as the
// clock IsActive asks about.
class StandInEmitter : public ParticleKit::IEmitter {
public:
    explicit StandInEmitter(Script& script) : m_Script(script) {}
    // Draws a white 6 x 6 square where it was moved to.
    void Render() override
    {
        m_Script.calls.push_back("render");
        // Without a device and a buffer the call is only logged.
        if (!m_Script.device || !m_Script.quad)
            return;
        const float x = m_Script.x, y = m_Script.y;
        // The four corners of a 6 x 6 square centred on the last Move position, each with colour
        // ~0u and texture coordinates running from 0 to 1.
        const ParticleKit::Vertex v[4] = {{x - 3, y - 3, 0, 1, ~0u, 0, 0}, {x + 3, y - 3, 0, 1, ~0u, 1, 0},
                                          {x + 3, y + 3, 0, 1, ~0u, 1, 1}, {x - 3, y + 3, 0, 1, ~0u, 0, 1}};
        m_Script.quad->Write(0, v, sizeof(v));
        // No texture is bound, so the square comes out in its vertex colour.
        m_Script.device->SetTexture(0, nullptr);
        m_Script.device->DrawQuads(m_Script.quad, 1, nullptr);
    }
    void Move(float time, float dt, float x, float y, float, bool) override
    {
        // This time is what IsActive passes to the Script's predicate.
        m_Time = time;
        m_Script.x = x;
        m_Script.y = y;
        m_Script.steps.push_back(dt);
        m_Script.calls.push_back("move");
    }
    void Prepare(float, float) override { m_Script.calls.push_back("prepare"); }
    bool IsActive() const override { return m_Script.active(m_Time); }
    // Emitters are freed through Destroy, which deletes the object itself.
    void Destroy() override { delete this; }
    int GetParticleCount() const override { return 0; }
    bool GetParticlePosition(int, float&, float&) const override { return false; }

private:
    Script& m_Script;
    float m_Time = 0.0f;
};

// Template that carries only its name.
class StandInTemplate : public ParticleKit::IEmitterTemplate {
public:
    explicit StandInTemplate(std::string name) : m_Name(std::move(name)) {}
    const std::string& GetName() const override { return m_Name; }

private:
    std::string m_Name;
};

// File whose templates are the given names in order; the emitters it makes all share one Script.
class StandInFile : public ParticleKit::IFile {
public:
    StandInFile(Script& script, const std::vector<std::string>& names) : m_Script(script)
    {
        for (const std::string& name : names)
            m_Templates.emplace_back(name);
    }
    bool CreateDeviceObjects() override { return true; }
    void ReleaseDeviceObjects() override {}
    ParticleKit::IEmitter* CreateEmitter(const std::string& name) override
    {
        // An unknown name makes no emitter and returns null.
        return GetEmitterTemplate(name) ? new StandInEmitter(m_Script) : nullptr;
    }
    int GetEmitterCount() const override { return static_cast<int>(m_Templates.size()); }
    const ParticleKit::IEmitterTemplate* GetEmitterTemplate(const std::string& name) const override
    {
        // Templates are only added in the constructor, so the returned pointers stay valid as long
        // as the file exists.
        for (const StandInTemplate& t : m_Templates)
            if (t.GetName() == name)
                return &t;
        return nullptr;
    }
    const ParticleKit::IEmitterTemplate* GetEmitterTemplate(int index) const override
    {
        // An index outside 0 to count - 1 gives null instead of reading past the vector.
        return index >= 0 && index < GetEmitterCount() ? &m_Templates[static_cast<size_t>(index)] : nullptr;
    }
    void Destroy() override { delete this; }

private:
    Script& m_Script;
    std::vector<StandInTemplate> m_Templates;
};

// How often OnFinished ran and the sender of its last call; SetUp resets both before each test.
int g_Finished = 0;
BaseObject* g_FinishedWith = nullptr;
int OnFinished(BaseObject*, BaseObject* sender)
{
    ++g_Finished;
    g_FinishedWith = sender;
    return 0;
}

class ParticleEffectTest : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        // Without this registration the class key in a Lua set-up table could not create an
        // effect.
        factory->RegisterFactory("ParticleEffect", std::make_shared<ParticleEffect::_Factory>());
        manager = std::make_shared<ParticleManager>();
        manager->Init(Ov2::Test::GLTestRenderer());
        library = Library({"A", "B"});
        // Only section "fx" with name "two" finds the library; any other pair gets null, which the
        // missing-library cases use.
        SceneServices::Get().getParticleLibrary = [this](const std::string& section, const std::string& name) {
            return section == "fx" && name == "two" ? library : nullptr;
        };
        g_Finished = 0;
        g_FinishedWith = nullptr;
    }
    void TearDown() override
    {
        // The quad is only created in the space-node test; in the other tests it is null, and
        // deleting null does nothing.
        delete script.quad;
        SceneLuaFixture::TearDown();
    }

    std::shared_ptr<ParticleLibrary> Library(const std::vector<std::string>& names)
    {
        return std::make_shared<ParticleLibrary>(
            manager, std::shared_ptr<ParticleKit::IFile>(new StandInFile(script, names),
                                                         [](ParticleKit::IFile* f) { f->Destroy(); }));
    }

    // Each effect made here is also put in the fixture's nodes list.
    SmartPtr<ParticleEffect> Effect()
    {
        SmartPtr<ParticleEffect> effect(new ParticleEffect(library));
        nodes.push_back(effect);
        return effect;
    }

    Script script;
    std::shared_ptr<ParticleManager> manager;
    std::shared_ptr<ParticleLibrary> library;
};

} // namespace

// 45 ms are fed as steps of at most 20 ms, so 20 + 20 + 5, given to Move in seconds, with one
// Prepare before each Move.
TEST_F(ParticleEffectTest, PrewarmingStepsAtMostTwentyMilliseconds)
{
    SmartPtr<ParticleEffect> effect = Effect();
    EXPECT_EQ(effect->GetEmitterName(), "A") << "the first emitter is selected";
    effect->AddInitialTime(45);
    // With no emitter the time is kept in seconds: 45 ms reads 0.045.
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.045f) << "without an emitter the time is only kept";
    effect->CreateEmitter();
    EXPECT_TRUE(effect->IsPlaying());
    // CreateEmitter does not replay the stored time to the new emitter, which is why no step has
    // been logged yet.
    EXPECT_EQ(effect->GetInitialTime(), 0.0f) << "a new emitter starts from time 0";
    EXPECT_TRUE(script.steps.empty());

    effect->AddInitialTime(45);
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_FLOAT_EQ(script.steps[0], 0.020f);
    EXPECT_FLOAT_EQ(script.steps[1], 0.020f);
    EXPECT_FLOAT_EQ(script.steps[2], 0.005f);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"prepare", "move", "prepare", "move", "prepare", "move"}));
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.045f);
    script.steps.clear();
    // Zero and negative times make no steps.
    effect->AddInitialTime(0);
    effect->AddInitialTime(-5);
    EXPECT_TRUE(script.steps.empty());
}

// Each case sets removeWhenFinished, the expected obsolete flag and a pre-warm time in ms.
TEST_F(ParticleEffectTest, AnInactiveEmitterLingersThenStopsCallsBackAndIsRemoved)
{
    // Activity and linger are measured on the emitter's clock, which a
    // pre-warm moves ahead of the frames played.
    struct Case {
        bool removeWhenFinished;
        bool obsolete;
        int initialMs;
    };
    // In the 5000 ms case the pre-warm puts the clock at 5.0 s and the limit at 5.195 s, so the
    // same 30 frames are expected.
    for (const Case& c : {Case{true, true, 0}, Case{false, false, 0}, Case{true, true, 5000}}) {
        SCOPED_TRACE(c.initialMs);
        g_Finished = 0;
        SmartPtr<ParticleEffect> effect = Effect();
        effect->SetRemoveWhenFinished(c.removeWhenFinished);
        effect->m_NativeFunction = &OnFinished;
        // The emitter reports itself active while its clock is below this limit, which lies 195 ms
        // past the pre-warm.
        const float activeUntil = static_cast<float>(c.initialMs) / 1000.0f + 0.195f;
        script.active = [activeUntil](float time) { return time < activeUntil; };
        effect->CreateEmitter();
        effect->AddInitialTime(c.initialMs);
        int frames = 0;
        // The cap of 100 frames turns an effect that never stops into a failed count instead of an
        // endless loop.
        while (effect->IsPlaying() && frames < 100) {
            effect->Update(10);
            ++frames;
        }
        // Active up to 0.19 s; stopped on the first frame more than 100 ms later (0.30 s).
        EXPECT_EQ(frames, 30);
        EXPECT_FALSE(effect->GetEmitter());
        EXPECT_EQ(g_Finished, 1);
        EXPECT_EQ(g_FinishedWith, effect.Get());
        // Only an effect set to be removed when finished is marked obsolete.
        EXPECT_EQ(effect->IsObsolete(), c.obsolete);
        effect->Update(10);
        EXPECT_EQ(g_Finished, 1) << "stopped: updates do nothing";
        // An effect that was kept can still make a new emitter and play again.
        if (!c.removeWhenFinished) {
            effect->CreateEmitter();
            EXPECT_TRUE(effect->IsPlaying()) << "a kept effect plays again";
        }
    }
}

// 100 updates of 50 ms each make 5 s during which the emitter never reports itself active, and the
// effect keeps playing the whole time.
TEST_F(ParticleEffectTest, AnEmitterThatNeverReportsItselfActiveIsNeverStopped)
{
    SmartPtr<ParticleEffect> effect = Effect();
    script.active = [](float) { return false; };
    effect->CreateEmitter();
    for (int i = 0; i < 100; ++i)
        effect->Update(50);
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_FALSE(effect->IsObsolete());
}

TEST_F(ParticleEffectTest, EmittersAreSelectedByIndexOrName)
{
    SmartPtr<ParticleEffect> effect = Effect();
    // Lua emitter keys: a number picks by zero-based index and a string picks by name; an index
    // out of range, a negative index or an unknown name falls back to the first emitter; "emitter"
    // wins over "default", and no key selects "A".
    struct Case {
        const char* table; // fields after the library keys
        const char* selected;
    };
    const Case cases[] = {
        {"emitter = 1", "B"}, {"emitter = 2", "A"}, {"emitter = -1", "A"}, {"emitter = 'B'", "B"},
        {"emitter = 'C'", "A"}, {"default = 'B'", "B"}, {"emitter = 'B', default = 'A'", "B"}, {"", "A"},
    };
    for (const Case& c : cases) {
        LuaVar table = state->DoString(std::string("return {section = 'fx', library = 'two', ") + c.table + "}");
        SmartPtr<ParticleEffect> fresh(new ParticleEffect(library));
        nodes.push_back(fresh);
        fresh->SetupFromLua(table);
        EXPECT_EQ(fresh->GetEmitterName(), c.selected) << c.table;
        // None of these tables has a play key, so nothing plays.
        EXPECT_FALSE(fresh->IsPlaying());
    }
    // Index 2 and an unknown name select nothing new, and "A" stays.
    effect->SelectEmitter(2);
    effect->SelectEmitter("none");
    EXPECT_EQ(effect->GetEmitterName(), "A");

    // Property files: "library" with "section", then "default" by name or index 0.
    struct PropertyCase {
        std::map<std::string, std::string> values;
        bool library;
        const char* selected;
    };
    const PropertyCase properties[] = {
        {{{"section", "fx"}, {"library", "two"}, {"default", "B"}}, true, "B"},
        {{{"section", "fx"}, {"library", "two"}}, true, "A"},
        {{{"section", "fx"}, {"library", "two"}, {"default", "Z"}}, true, ""},
        {{{"section", "fx"}, {"library", "none"}, {"default", "B"}}, false, ""},
    };
    for (const PropertyCase& c : properties) {
        auto node = std::make_shared<PropertyNode>("", "ParticleEffect");
        for (const auto& [id, text] : c.values)
            node->AddValue(PropertyValue::FromString(id, text, true));
        SmartPtr<ParticleEffect> fromFile(new ParticleEffect());
        nodes.push_back(fromFile);
        fromFile->SetupFromProperties(node);
        EXPECT_EQ(fromFile->GetLibrary() != nullptr, c.library);
        EXPECT_EQ(fromFile->GetEmitterName(), c.selected);
        EXPECT_FALSE(fromFile->IsPlaying()) << "property files have no play key";
    }
}

TEST_F(ParticleEffectTest, LuaSetUpPlaysKeepsOrSkipsSafely)
{
    SmartPtr<GameNode> parent(new Sprite());
    nodes.push_back(parent);
    // "default = 1" picks "B" by zero-based index, and "start = true" makes the new child play.
    LuaVar table = state->DoString(
        "return {name = 'PARTICLE_A', section = 'fx', library = 'two', default = 1, removeWhenFinished = false,"
        " start = true, x = 12}");
    // NewChildParticle adds the effect to the parent under the name in the table and returns the
    // effect's Lua self.
    LuaVar self = ParticleEffect::NewChildParticle(static_cast<Sprite*>(parent.Get()), table);
    ASSERT_TRUE(self.IsTable());
    auto* effect = dynamic_cast<ParticleEffect*>(parent->FindChild("PARTICLE_A", false));
    ASSERT_TRUE(effect) << "appended to the parent";
    EXPECT_EQ(self.ToCppObject(), effect->GetLuaSelf().ToCppObject());
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_FALSE(effect->GetRemoveWhenFinished());
    EXPECT_EQ(effect->GetEmitterName(), "B");
    EXPECT_EQ(effect->GetX(), 12.0f) << "the sprite's keys first";

    // A section and library that name no library: no emitter, no play, no crash.
    LuaVar missing = state->DoString("return {section = 'fx', library = 'none', emitter = 'A', play = true}");
    SmartPtr<ParticleEffect> orphan(new ParticleEffect());
    nodes.push_back(orphan);
    orphan->SetupFromLua(missing);
    EXPECT_FALSE(orphan->GetLibrary());
    EXPECT_FALSE(orphan->IsPlaying());
    EXPECT_EQ(orphan->GetEmitterName(), "");
    orphan->CreateEmitter();
    orphan->Update(16);
    EXPECT_FALSE(orphan->IsPlaying());

    // Made from a Lua table by class name, as a child of a set-up table.
    LuaVar tree = state->DoString("return {children = {{class = 'ParticleEffect', name = 'fx', section = 'fx',"
                                  " library = 'two', play = true}}}");
    parent->SetupFromLua(tree);
    auto* child = dynamic_cast<ParticleEffect*>(parent->FindChild("fx", false));
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->IsPlaying());
}

TEST_F(ParticleEffectTest, ScriptMethodsAndTheirErrors)
{
    SmartPtr<ParticleEffect> effect = Effect();
    state->Global("effect").Set(effect->GetLuaSelf());
    SmartPtr<Sprite> sprite(new Sprite());
    nodes.push_back(sprite);
    state->Global("sprite").Set(sprite->GetLuaSelf());

    // Play, start and stop switch IsPlaying, and the script's addInitialTime splits 45 ms into the
    // same three steps as the C++ call.
    EXPECT_TRUE(Truth("return type(ovx.ParticleEffect) == 'table'")) << "an empty class table is made";
    EXPECT_EQ(Error("effect:play()"), "");
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_EQ(Error("effect:addInitialTime(45)"), "");
    EXPECT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(Error("effect:stop()"), "");
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_EQ(Error("effect:start()"), "");
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_EQ(Error("effect:setX(3)"), "") << "the sprite's methods too";

    struct Case {
        const char* code;
        const char* error;
    };
    // Each call made with "." instead of ":" checks self as argument 1 and then the count and
    // types of the rest.
    const Case cases[] = {
        {"effect.addInitialTime(5, 1)", "bad argument #1 to 'addInitialTime' (table expected, got number)"},
        {"effect.play({})", "bad argument #1 to 'play' (not a C++ object)"},
        {"effect.stop(sprite)", "bad argument #1 to 'stop' (not a ParticleEffect)"},
        {"effect.addInitialTime(effect, 5, 6)", "bad argument #3 to 'addInitialTime' (too many arguments)"},
        {"effect.addInitialTime(effect)", "bad argument #3 to 'addInitialTime' (too many arguments)"},
        {"effect.addInitialTime(effect, 'x')", "bad argument #2 to 'addInitialTime' (number expected, got string)"},
        {"effect.play(effect, 1)", "bad argument #2 to 'play' (too many arguments)"},
    };
    // Only a substring is compared, so whatever text Error puts around the message is allowed.
    for (const Case& c : cases) {
        const std::string error = Error(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
    }
}

TEST_F(ParticleEffectTest, EmitterLocationMovesTheEmitterNotTheNode)
{
    SmartPtr<ParticleEffect> effect = Effect();
    effect->SetPosition(10.0f, 10.0f);
    // SetEmitterLocation returns the node when it is a ParticleEffect and writes only the axes
    // whose flags are true; for other nodes it returns null.
    EXPECT_EQ(ParticleEffect::SetEmitterLocation(*effect.Get(), 4.0f, 5.0f, true, false), effect.Get());
    EXPECT_EQ(effect->GetEmitterOffsetX(), 4.0f);
    EXPECT_EQ(effect->GetEmitterOffsetY(), 0.0f) << "only the axes asked for";
    ParticleEffect::SetEmitterLocation(*effect.Get(), 7.0f, 8.0f, false, true);
    EXPECT_EQ(effect->GetEmitterOffsetX(), 4.0f);
    EXPECT_EQ(effect->GetEmitterOffsetY(), 8.0f);
    EXPECT_EQ(effect->GetX(), 10.0f);
    SmartPtr<Sprite> sprite(new Sprite());
    nodes.push_back(sprite);
    EXPECT_EQ(ParticleEffect::SetEmitterLocation(*sprite.Get(), 1.0f, 1.0f, true, true), nullptr);

    // The emitter is moved to the offset (4, 8) alone, not to the node position plus the offset
    // (14, 18).
    effect->CreateEmitter();
    effect->Update(16);
    EXPECT_EQ(script.x, 4.0f) << "the emitter is moved in the effect's own space";
    EXPECT_EQ(script.y, 8.0f);
}

// The particles of an effect with a rotated, scaled space node are simulated
// in that node's space and still drawn where the emitter is on the screen.
TEST_F(ParticleEffectTest, ASpaceNodeHoldsTheParticlesUnderRotationAndScale)
{
    auto renderer = Ov2::Test::GLTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    script.device = manager->GetDevice().get();
    script.device->CreateVertexBuffer(&script.quad, 4, sizeof(ParticleKit::Vertex), 0);

    SmartPtr<GameNode> root(new GameNode("root"));
    SmartPtr<Sprite> space(new Sprite(40.0f, 10.0f));
    // A quarter turn in radians with a scale of 2, so the space node's frame differs from the
    // screen in both angle and size.
    space->SetRotation(1.5707964f);
    space->SetScale(2.0f);
    SmartPtr<GameNode> holder(new GameNode("holder"));
    holder->SetPosition(15.0f, 5.0f);
    GameNode::AddChild(space.Get(), root.Get());
    GameNode::AddChild(holder.Get(), root.Get());
    SmartPtr<ParticleEffect> effect = Effect();
    GameNode::AddChild(effect.Get(), holder.Get());
    effect->SetPosition(5.0f, 10.0f);
    effect->SetEmitterOffset(5.0f, 5.0f); // on the screen: (15 + 5 + 5, 5 + 10 + 5) = (25, 20)
    effect->SetSpaceNode(space.Get());
    effect->CreateEmitter();
    effect->Update(16);

    // The emitter should be moved to the screen point (25, 20) expressed in the space node's local
    // coordinates.
    const PointF expected = space->GlobalToLocal(25.0f, 20.0f);
    EXPECT_NEAR(script.x, expected.x, 0.001f) << "simulated in the space node's space";
    EXPECT_NEAR(script.y, expected.y, 0.001f);

    std::shared_ptr<Graphics> g = renderer->GetScreenGraphics();
    test::DrawOnBlack(*g, *root.Get());
    auto pixel = [&](int x, int y) { return renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFFu; };
    // The stand-in's 6 x 6 square, scaled by 2 with the space, around (25, 20).
    EXPECT_EQ(pixel(25, 20), 0xFFFFFFu);
    // Scaled by 2 the square is 12 pixels wide, spanning x 19 to 31 around 25, so x 30 is lit
    // while x 36 and x 14 lie outside it.
    EXPECT_EQ(pixel(30, 20), 0xFFFFFFu);
    EXPECT_EQ(pixel(36, 20), 0u);
    EXPECT_EQ(pixel(14, 20), 0u);
    EXPECT_EQ(g->GetMatrixDepth(), 0u) << "the pushed matrix is popped";

    // Alpha 0 and a hidden effect draw nothing.
    for (int variant = 0; variant < 2; ++variant) {
        effect->SetAlpha(variant == 0 ? 0.0f : 1.0f);
        effect->SetVisible(variant != 0 ? false : true);
        test::DrawOnBlack(*g, *root.Get());
        EXPECT_EQ(pixel(25, 20), 0u) << variant;
    }
    g->Reset();
}
