#pragma once

#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

#include <memory>
#include <string>

struct lua_State;

namespace ParticleKit {
class IEmitter;
}

namespace Ov2 {

class ParticleLibrary;
class ParticleManager;

// A sprite that plays one emitter of a particle library. Every frame it
// advances the emitter, draws it through the drawing context, and once the
// emitter has died down it stops, calls its callback slot and, unless told
// otherwise, marks itself obsolete. Its script class is "ovx.ParticleEffect".
class ParticleEffect : public Sprite, public iGuiMethod {
public:
    // Made by the object factory ("ParticleEffect") without a library.
    class _Factory : public SetupNodeFactory<ParticleEffect> {};

    // With a library: its manager, and the library's first emitter selected.
    explicit ParticleEffect(const std::shared_ptr<ParticleLibrary>& library = nullptr);
    ~ParticleEffect() override;

    // The sprite's keys; then "library" (with "section") picks the library,
    // "default" the emitter by name (index 0 without it).
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    // The sprite's keys; then "section" and "library", "emitter|default" (a
    // name, else an index), "removeWhenFinished" and "play|start". Without a
    // library the emitter and play keys are skipped.
    void SetupFromLua(const LuaVar& table) override;
    void Draw(iDrawContext& context) override;
    bool Update(int ms) override;

    // Starts the selected emitter from time 0 (stopped when the library has
    // no emitter of that name).
    void CreateEmitter();
    void ReleaseEmitter();
    // Pre-warms the emitter in steps of at most 20 ms; without an emitter
    // the time is only added (and reset by the next CreateEmitter).
    void AddInitialTime(int ms);
    // By index (ignored outside 0 .. count - 1) or by name (ignored when the file has none).
    void SelectEmitter(int index);
    void SelectEmitter(const std::string& name);

    // The position setter of location steps aimed at a particle effect: the
    // emitter moves, the node stays. Null for any other node.
    static ParticleEffect* SetEmitterLocation(GameNode& node, float x, float y, bool setX, bool setY);

    // The game's script function "newChildParticle": a new effect set up
    // from the table, appended as the parent's last child; its self table.
    static LuaVar NewChildParticle(Sprite* parent, const LuaVar& table);

    // When alive, the particles are simulated and drawn in this node's space.
    void SetSpaceNode(GameNode* node);
    GameNode* GetSpaceNode() const;

    const std::shared_ptr<ParticleKit::IEmitter>& GetEmitter() const { return m_Emitter; }
    const std::shared_ptr<ParticleLibrary>& GetLibrary() const { return m_Library; }
    const std::string& GetEmitterName() const { return m_EmitterName; }
    bool IsPlaying() const { return m_Playing; }
    bool GetRemoveWhenFinished() const { return m_RemoveWhenFinished; }
    void SetRemoveWhenFinished(bool remove) { m_RemoveWhenFinished = remove; }
    void SetMoveFlag(bool move) { m_MoveFlag = move; }
    float GetInitialTime() const { return m_InitialTime; }
    float GetElapsed() const { return m_Elapsed; }
    float GetLinger() const { return m_Linger; }
    void SetLinger(float seconds) { m_Linger = seconds; }
    float GetEmitterOffsetX() const { return m_EmitterOffsetX; }
    float GetEmitterOffsetY() const { return m_EmitterOffsetY; }
    void SetEmitterOffset(float x, float y);

    // For native methods: the effect of the self table at a stack index;
    // raises the Lua argument errors otherwise.
    static ParticleEffect* CheckParticleEffect(lua_State* interpreter, int index);

private:
    void SetLibrary(const std::shared_ptr<ParticleLibrary>& library);
    void MoveEmitter(float dt);
    void BindParticleEffectClass();

    std::shared_ptr<ParticleKit::IEmitter> m_Emitter;
    std::shared_ptr<ParticleLibrary> m_Library;
    std::weak_ptr<ParticleManager> m_Manager;
    std::string m_EmitterName;
    bool m_Playing = false;
    bool m_MoveFlag = true;
    bool m_RemoveWhenFinished = true;
    float m_InitialTime = 0.0f;
    float m_Elapsed = 0.0f;
    float m_LastActive = -1.0f;
    float m_Linger = 0.1f;
    float m_EmitterOffsetX = 0.0f;
    float m_EmitterOffsetY = 0.0f;
    WeakPtr<GameNode> m_SpaceNode;
};

} // namespace Ov2
