// The script class "ovx.ParticleEffect": native methods and the binding.
#include "engine/render/ParticleEffect.h"

#include "engine/scene/LuaClass.h"

#include <lauxlib.h>
#include <lua.h>

namespace Ov2 {

namespace {

// addInitialTime(self, ms): more than two arguments raise an error, and luaL_checkinteger raises
// one when ms is missing or not an integer.
int AddInitialTime(lua_State* L)
{
    ParticleEffect* self = ParticleEffect::CheckParticleEffect(L, 1);
    CheckArgCount(L, 2, "too many arguments");
    self->AddInitialTime(static_cast<int>(luaL_checkinteger(L, 2)));
    return 0;
}

// Restarts from time 0 even while playing, because CreateEmitter releases first.
int Play(lua_State* L)
{
    ParticleEffect* self = ParticleEffect::CheckParticleEffect(L, 1);
    CheckArgCount(L, 1, "too many arguments");
    self->CreateEmitter();
    return 0;
}

// Only releases the emitter; unlike the end of play in Update, it neither calls the callback nor
// marks the effect obsolete.
int Stop(lua_State* L)
{
    ParticleEffect* self = ParticleEffect::CheckParticleEffect(L, 1);
    CheckArgCount(L, 1, "too many arguments");
    self->ReleaseEmitter();
    return 0;
}

// "start" is another name for play; the null pair ends the table for luaL_Reg.
const luaL_Reg kParticleEffectMethods[] = {
    {"addInitialTime", AddInitialTime},
    {"play", Play},
    {"start", Play},
    {"stop", Stop},
    {nullptr, nullptr},
};

} // namespace

ParticleEffect* ParticleEffect::CheckParticleEffect(lua_State* interpreter, int index)
{
    // The cast rejects script objects of other classes, which then raise the argument error.
    auto* effect = dynamic_cast<ParticleEffect*>(LuaObject::CheckObject(interpreter, index, index));
    if (!effect)
        luaL_argerror(interpreter, index, "not a ParticleEffect");
    return effect;
}

void ParticleEffect::BindParticleEffectClass()
{
    // No class script: an empty ovx.ParticleEffect is made when none exists.
    BindLuaClass("ovx.ParticleEffect", "ParticleEffect", kParticleEffectMethods, this, "ovx.Sprite", nullptr);
}

} // namespace Ov2
