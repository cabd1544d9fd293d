/*
 * Plays one emitter of a particle library as a sprite. Setup from a property node or a Lua table
 * picks the library and an emitter name, and CreateEmitter makes the emitter instance. Each Update
 * then advances the clock and moves the emitter through MoveEmitter, and releases the emitter once
 * it has stayed inactive longer than the linger time. The emitter's clock is m_Elapsed plus
 * m_InitialTime; m_LastActive records the last clock value at which the emitter was active. Draw
 * lends the drawing context to the manager's device only for the length of the emitter's Render
 * call.
 */
#include "engine/render/ParticleEffect.h"

#include "engine/platform/particles/ParticleKit.h"
#include "engine/render/Graphics.h"
#include "engine/render/ParticleDevice.h"
#include "engine/render/ParticleManager.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"

#include <algorithm>

namespace Ov2 {

namespace {

// Pre-warm step size. AddInitialTime(50) on a live emitter runs steps of 20, 20 and 10 ms, which
// makes three MoveEmitter calls and adds 0.05 s to m_InitialTime.
constexpr int kPrewarmStepMs = 20;

std::shared_ptr<ParticleLibrary> FindLibrary(const std::string& section, const std::string& name)
{
    // Null when the scene services have no library lookup installed.
    const auto& find = SceneServices::Get().getParticleLibrary;
    return find ? find(section, name) : nullptr;
}

// Whether the point mapping of m differs from the identity.
bool IsIdentity(const Matrix3x3& m)
{
    return m.m00 == 1.0f && m.m01 == 0.0f && m.m02 == 0.0f && m.m10 == 0.0f && m.m11 == 1.0f && m.m12 == 0.0f;
}

} // namespace

ParticleEffect::ParticleEffect(const std::shared_ptr<ParticleLibrary>& library) : Sprite(0.0f, 0.0f)
{
    // Without a library no emitter name is selected and Draw has no manager, but the script class
    // is bound in every case.
    if (library) {
        SetLibrary(library);
        SelectEmitter(0);
    }
    BindParticleEffectClass();
}

ParticleEffect::~ParticleEffect()
{
    // The emitter goes before the library that made it.
    m_Emitter.reset();
}

void ParticleEffect::SetLibrary(const std::shared_ptr<ParticleLibrary>& library)
{
    m_Library = library;
    // An empty manager when the library is null, so Draw returns early for such an effect.
    m_Manager = library ? library->GetManager() : std::weak_ptr<ParticleManager>();
}

void ParticleEffect::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    Sprite::SetupFromProperties(node);
    if (node->HasChild("library"))
        SetLibrary(FindLibrary(node->GetString("section"), node->GetString("library")));
    // Both SelectEmitter overloads keep the previous name when the name is unknown or the index is
    // out of range.
    if (node->HasChild("default"))
        SelectEmitter(node->GetString("default"));
    else
        SelectEmitter(0);
}

void ParticleEffect::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    Sprite::SetupFromLua(table);
    std::string section, library;
    if (table.GetString("section", section) && table.GetString("library", library))
        SetLibrary(FindLibrary(section, library));
    // Seeded with the current value, so an absent key leaves the flag as it was.
    bool remove = m_RemoveWhenFinished;
    if (table.TryGetBoolField("removeWhenFinished", remove))
        m_RemoveWhenFinished = remove;
    // Without a library there is nothing to select or play.
    if (!m_Library)
        return;
    const LuaVar emitter = table.Get("emitter|default");
    if (emitter.IsString())
        SelectEmitter(emitter.ToString());
    else
        SelectEmitter(emitter.IsNumber() ? emitter.ToInt() : 0);
    bool play = false;
    // Play happens only when the key is present and true; CreateEmitter restarts from time 0.
    if (table.TryGetBoolField("play|start", play) && play)
        CreateEmitter();
}

void ParticleEffect::SelectEmitter(int index)
{
    if (m_Library && index >= 0 && index < m_Library->GetEmitterCount())
        m_EmitterName = m_Library->GetEmitterName(index);
}

void ParticleEffect::SelectEmitter(const std::string& name)
{
    if (m_Library && m_Library->HasEmitter(name))
        m_EmitterName = name;
}

void ParticleEffect::CreateEmitter()
{
    // Releasing first resets the clocks, so a failed create leaves the effect stopped, and
    // m_Playing is true only when the library returned an emitter.
    ReleaseEmitter();
    if (!m_Library || !m_Library->HasEmitter(m_EmitterName))
        return;
    m_Emitter = m_Library->CreateEmitter(m_EmitterName);
    m_Playing = m_Emitter != nullptr;
}

void ParticleEffect::ReleaseEmitter()
{
    m_Playing = false;
    m_InitialTime = 0.0f;
    m_Elapsed = 0.0f;
    // A negative value means the emitter has not been active yet; Update never releases such an
    // emitter.
    m_LastActive = -1.0f;
    m_Emitter.reset();
}

void ParticleEffect::AddInitialTime(int ms)
{
    if (!m_Emitter) {
        m_InitialTime += static_cast<float>(ms) / 1000.0f;
        return;
    }
    // A zero or negative ms runs no step and adds nothing.
    for (; ms > 0; ms -= kPrewarmStepMs) {
        const float step = static_cast<float>(std::min(ms, kPrewarmStepMs)) / 1000.0f;
        m_InitialTime += step;
        MoveEmitter(step);
    }
}

void ParticleEffect::SetEmitterOffset(float x, float y)
{
    m_EmitterOffsetX = x;
    m_EmitterOffsetY = y;
}

ParticleEffect* ParticleEffect::SetEmitterLocation(GameNode& node, float x, float y, bool setX, bool setY)
{
    // Works on any node, so callers test the result for null.
    auto* effect = dynamic_cast<ParticleEffect*>(&node);
    if (!effect)
        return nullptr;
    if (setX)
        effect->m_EmitterOffsetX = x;
    if (setY)
        effect->m_EmitterOffsetY = y;
    return effect;
}

void ParticleEffect::SetSpaceNode(GameNode* node)
{
    m_SpaceNode = node;
}

GameNode* ParticleEffect::GetSpaceNode() const
{
    // Null once the space node is gone.
    return m_SpaceNode.Lock().Get();
}

void ParticleEffect::MoveEmitter(float dt)
{
    float x = m_EmitterOffsetX, y = m_EmitterOffsetY;
    SmartPtr<GameNode> space = m_SpaceNode.Lock();
    // Without a space node or a common ancestor, the offset reaches the emitter unchanged, in the
    // effect's own space.
    if (GameNode* ancestor = space ? FindCommonAncestor(this, space.Get()) : nullptr) {
        // From the effect's space up to the common ancestor, then down into
        // the space node's.
        Matrix3x3 up, down;
        GetLocalToGlobalMatrix(up, ancestor, true);
        space->GetGlobalToLocalMatrix(down, ancestor, true);
        // Maps a point of the effect's space into the space node's space.
        const Matrix3x3 m(down, up);
        // x is kept because it is overwritten before y is computed from it.
        const float px = x;
        x = m.m00 * px + m.m01 * y + m.m02;
        y = m.m10 * px + m.m11 * y + m.m12;
    }
    // With 50 ms of pre-warm and two 16 ms updates, t = 0.05 + 0.032 = 0.082 s.
    const float t = m_Elapsed + m_InitialTime;
    m_Emitter->Prepare(t, dt);
    m_Emitter->Move(t, dt, x, y, 0.0f, m_MoveFlag);
    if (m_Emitter->IsActive())
        m_LastActive = t;
}

bool ParticleEffect::Update(int ms)
{
    if (!m_Emitter)
        return false;
    const float dt = static_cast<float>(ms) / 1000.0f;
    m_Elapsed += dt;
    MoveEmitter(dt);
    // Update returns false in every case; only the emitter's state changes.
    if (m_Emitter->IsActive())
        return false;
    // Both values are truncated to whole milliseconds. With a linger of 0.1 s and the emitter last
    // active at t = 2.0, a clock of 2.15 gives idleMs 150 > 100, so the emitter is released.
    const int lingerMs = static_cast<int>(m_Linger * 1000.0f);
    const int idleMs = static_cast<int>((m_Elapsed + m_InitialTime - m_LastActive) * 1000.0f);
    if (m_LastActive >= 0.0f && lingerMs < idleMs) {
        // Released before the callback, so the callback sees the effect stopped; obsolescence is
        // set afterwards.
        ReleaseEmitter();
        CallNative(this);
        if (m_RemoveWhenFinished)
            SetObsolete(true);
    }
    return false;
}

void ParticleEffect::Draw(iDrawContext& context)
{
    std::shared_ptr<ParticleManager> manager = m_Manager.lock();
    auto* context2d = dynamic_cast<Graphics*>(&context);
    const auto graphics =
        context2d ? std::static_pointer_cast<Graphics>(context2d->weak_from_this().lock()) : nullptr;
    if (!m_Emitter || !manager || !manager->GetDevice() || !graphics)
        return;
    bool pushed = false;
    SmartPtr<GameNode> space = m_SpaceNode.Lock();
    GameNode* ancestor = space ? FindCommonAncestor(this, space.Get()) : nullptr;
    if (ancestor) {
        // The context stands in the parent's space: map the space node's
        // space into it, and let nothing of the effect's own state move the
        // particles.
        Matrix3x3 toAncestor, fromAncestor;
        space->GetLocalToGlobalMatrix(toAncestor, ancestor, true);
        // When the effect is itself the common ancestor, its own transform carries the space
        // node's matrix into the parent's space.
        if (ancestor == this)
            GetTransform(fromAncestor);
        else
            GetGlobalToLocalMatrix(fromAncestor, ancestor, false);
        const Matrix3x3 m(fromAncestor, toAncestor);
        // The identity is not pushed, and pushed records whether a matrix must be popped.
        if (!IsIdentity(m)) {
            graphics->PushMatrix(m);
            pushed = true;
        }
        // Position 0,0 and the neutral rotation, scale and skew leave the placement to the pushed
        // matrix alone.
        graphics->TakeNodeState(*this, 0.0f, 0.0f);
        graphics->SetRotation(0.0f);
        graphics->SetScaleX(1.0f);
        graphics->SetScaleY(1.0f);
        graphics->SetSkewX(0.0f);
        graphics->SetSkewY(0.0f);
    } else {
        graphics->TakeNodeState(*this, GetX(), GetY());
    }
    graphics->SetCurrentQuad(GetQuad(), false);
    const std::shared_ptr<ParticleDevice>& device = manager->GetDevice();
    // The device's DrawQuads writes into this context only during Render; it is unbound afterwards
    // so the device holds no context between frames.
    device->SetGraphics(graphics);
    m_Emitter->Render();
    device->SetGraphics(nullptr);
    graphics->SetChangedByNode();
    if (pushed)
        graphics->PopMatrix();
}

LuaVar ParticleEffect::NewChildParticle(Sprite* parent, const LuaVar& table)
{
    // Made without a library; SetupFromLua picks the library from the table.
    SmartPtr<ParticleEffect> effect(new ParticleEffect());
    effect->SetupFromLua(table);
    // With a null parent the effect stays unattached, but its self table is still returned.
    if (parent)
        AddChild(effect.Get(), parent);
    return effect->GetLuaSelf();
}

} // namespace Ov2
