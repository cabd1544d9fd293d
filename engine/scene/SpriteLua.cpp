// The script class "ovx.Sprite": native methods and the binding of sprites.
#include "engine/scene/Sprite.h"

#include "engine/scene/Image.h"
#include "engine/scene/LuaClass.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/SpriteAnimation.h"
#include "engine/script/ObjectFactory.h"

#include <lauxlib.h>
#include <lua.h>

#include <string>
#include <vector>

namespace Ov2 {

namespace {

// Every method reads its sprite from argument 1, the receiver of a colon call.
Sprite* SpriteSelf(lua_State* L)
{
    return checkSprite(L, 1);
}

// A number or a numeric string field of the table at index; keeps value otherwise.
void NumberField(lua_State* L, int index, const char* key, float& value)
{
    // lua_isnumber accepts numeric strings too, so {x = "2.5"} gives 2.5, while "abc", a boolean
    // or a missing key leaves value as it was.
    lua_getfield(L, index, key);
    if (lua_isnumber(L, -1))
        value = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

int Alpha(lua_State* L)
{
    // Getters check no argument count; values after the receiver are ignored.
    lua_pushnumber(L, SpriteSelf(L)->GetAlpha());
    return 1;
}

int FirstFrame(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 1, "too many arguments");
    self->SetFrame(0);
    return 0;
}

int Frame(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetFrame());
    return 1;
}

int FrameCount(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetFrameCount());
    return 1;
}

int Height(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetHeight());
    return 1;
}

int IsInside(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    float x = 0.0f, y = 0.0f;
    // Accepts two numbers or one table with x and y; other counts raise an error. lua_tonumber
    // yields 0 for non-numbers, so isInside("a", 5) or a table without y tests 0 on that axis.
    const int count = lua_gettop(L);
    if (count == 3) {
        x = float(lua_tonumber(L, 2));
        y = float(lua_tonumber(L, 3));
    } else if (count == 2 && lua_istable(L, 2)) {
        lua_getfield(L, 2, "x");
        x = float(lua_tonumber(L, -1));
        lua_getfield(L, 2, "y");
        y = float(lua_tonumber(L, -1));
        lua_pop(L, 2);
    } else {
        // luaL_argerror does not return, so the zero point is never tested.
        luaL_argerror(L, 2, "too few arguments");
    }
    lua_pushboolean(L, self->IsInside(x, y));
    return 1;
}

int LastFrame(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 1, "too many arguments");
    // 4 frames give frame 3; without an image it falls back to 0 rather than -1.
    self->SetFrame(self->GetImage() ? self->GetFrameCount() - 1 : 0);
    return 0;
}

int Left(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetLeft());
    return 1;
}

int New(lua_State* L)
{
    // Only a number in argument 1 sets x. A colon call Sprite:new(5), whose argument 1 is the
    // receiver, therefore starts at x 0; y always starts at 0.
    const float x = lua_type(L, 1) == LUA_TNUMBER ? float(lua_tonumber(L, 1)) : 0.0f;
    // Held by nothing until it is linked: the first link takes the first
    // reference (Detach), so that its purge destroys it.
    Sprite* sprite = new Sprite(x, 0.0f);
    LuaDetail::PushObject(L, sprite);
    return 1;
}

int NewChildSprite(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "must have one table argument");
    luaL_checktype(L, 2, LUA_TTABLE);
    auto factory = SceneServices::Get().objectFactory.lock();
    std::shared_ptr<LuaState> state = self->GetLuaSelf().GetState();
    // The LuaVar below is tied to the sprite's own state, so the call must run on that state's
    // interpreter. No state, another interpreter or no factory all give this error.
    if (!factory || !state || state->GetInterpreter() != L)
        return luaL_error(L, "no object factory");
    // FromStack reads the copy of argument 2 at index -1.
    lua_pushvalue(L, 2);
    LuaVar table = LuaVar::FromStack(state, -1);
    SmartPtr<GameNode> node = factory->CreateNodeFromLua(table);
    Sprite* child = dynamic_cast<Sprite*>(node.Get());
    // No node, or a node that is not a Sprite, returns nil and adds no child.
    if (!child) {
        lua_pushnil(L);
        return 1;
    }
    GameNode::AddChild(child, self);
    LuaDetail::PushObject(L, child);
    return 1;
}

// Reads the anchor arguments of the anchor and pivot methods: a name (type
// >= 0) or a custom point. current is the point the table form starts from.
struct AnchorArgument
{
    // -1 means a custom point in x and y; 0 or more is an index into AnchorPoint::s_Names.
    int type = -1;
    float x = 0.0f;
    float y = 0.0f;
};

AnchorArgument ReadAnchorArgument(lua_State* L, const AnchorPoint& current, bool checkYFirst)
{
    AnchorArgument argument;
    const int count = lua_gettop(L);
    if (count == 2) {
        if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
            // luaL_checkoption reads a number as its text, so a number matches only a name with
            // that text; unknown names raise an error.
            argument.type = luaL_checkoption(L, 2, nullptr, AnchorPoint::s_Names);
        } else if (lua_istable(L, 2)) {
            // Starts from the current point, so {y = 10} moves only y.
            argument.x = current.x;
            argument.y = current.y;
            NumberField(L, 2, "x", argument.x);
            NumberField(L, 2, "y", argument.y);
        } else {
            luaL_typerror(L, 2, "table");
        }
    } else if (count == 3) {
        // Both are read either way; the order only decides which bad value is reported first, y
        // for the set methods and x for the relocate ones.
        if (checkYFirst) {
            argument.y = float(luaL_checknumber(L, 3));
            argument.x = float(luaL_checknumber(L, 2));
        } else {
            argument.x = float(luaL_checknumber(L, 2));
            argument.y = float(luaL_checknumber(L, 3));
        }
    } else {
        // No value, or more than two, is reported against argument 4.
        luaL_argerror(L, 4, "wrong number of arguments");
    }
    return argument;
}

AnchorPoint CustomPoint(const AnchorArgument& argument)
{
    return AnchorPoint(AnchorPoint::Custom, argument.x, argument.y, true);
}

int RelocateAnchorPoint(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const AnchorArgument argument = ReadAnchorArgument(L, self->GetAnchorPoint(), false);
    // Relocation takes a custom point as an AnchorPoint, while the set methods below take x and y
    // directly.
    if (argument.type >= 0)
        self->RelocateAnchorPoint(argument.type);
    else
        self->RelocateAnchorPoint(CustomPoint(argument));
    return 0;
}

int RelocatePivotPoint(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const AnchorArgument argument = ReadAnchorArgument(L, self->GetPivotPoint(), false);
    if (argument.type >= 0)
        self->RelocatePivotPoint(argument.type);
    else
        self->RelocatePivotPoint(CustomPoint(argument));
    return 0;
}

int SetAnchorPoint(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const AnchorArgument argument = ReadAnchorArgument(L, self->GetAnchorPoint(), true);
    if (argument.type >= 0)
        self->SetAnchorPoint(argument.type);
    else
        self->SetAnchorPoint(argument.x, argument.y);
    return 0;
}

int SetPivotPoint(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const AnchorArgument argument = ReadAnchorArgument(L, self->GetPivotPoint(), true);
    if (argument.type >= 0)
        self->SetPivotPoint(argument.type);
    else
        self->SetPivotPoint(argument.x, argument.y);
    return 0;
}

int Rotation(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetRotation());
    return 1;
}

void PushPair(lua_State* L, float x, float y)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
}

int Scale(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    PushPair(L, self->GetScaleX(), self->GetScaleY());
    return 1;
}

int Skew(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    PushPair(L, self->GetSkewX(), self->GetSkewY());
    return 1;
}

int SetAlpha(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    self->SetAlpha(float(luaL_checknumber(L, 2)));
    return 0;
}

int SetColor(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "must have one table argument");
    luaL_checktype(L, 2, LUA_TTABLE);
    // Channels start from the current color, so setColor({red = 1}) changes red alone.
    const Color& current = self->GetColor();
    float a = current.GetAlpha(), r = current.GetRed(), g = current.GetGreen(), b = current.GetBlue();
    NumberField(L, 2, "alpha", a);
    NumberField(L, 2, "red", r);
    NumberField(L, 2, "green", g);
    NumberField(L, 2, "blue", b);
    self->SetColor(Color(a, r, g, b));
    return 0;
}

int SetFlipImageHorizontal(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    // Only nil and false read as false, so setFlipImageHorizontal(0) turns flipping on.
    self->SetFlipHorizontal(lua_toboolean(L, 2) != 0);
    return 0;
}

int SetFlipImageVertical(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    self->SetFlipVertical(lua_toboolean(L, 2) != 0);
    return 0;
}

int SetFrame(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    // int() truncates toward zero: 2.7 gives 2, -0.5 gives 0. No range is checked here.
    self->SetFrame(int(luaL_checknumber(L, 2)));
    return 0;
}

int SetObsolete(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 1, "too many arguments");
    // No method in this list sets the flag back.
    self->SetObsolete(true);
    return 0;
}

int SetRotation(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    self->SetRotation(float(luaL_checknumber(L, 2)));
    return 0;
}

int SetScale(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const int count = lua_gettop(L);
    if (count > 3)
        luaL_argerror(L, 4, "too many arguments");
    // With no value these defaults stand, so setScale() resets both axes to 1.
    float x = 1.0f, y = 1.0f;
    if (count == 2) {
        // Only a real number scales both axes alike, e.g. setScale(2) gives 2 and 2; a string such
        // as "2" ends in the type error.
        if (lua_type(L, 2) == LUA_TNUMBER) {
            x = y = float(lua_tonumber(L, 2));
        } else if (lua_istable(L, 2)) {
            // A missing field keeps the current scale, so {y = 3} leaves x alone.
            x = self->GetScaleX();
            y = self->GetScaleY();
            NumberField(L, 2, "x", x);
            NumberField(L, 2, "y", y);
        } else {
            luaL_typerror(L, 2, "table");
        }
    } else if (count == 3) {
        x = float(luaL_checknumber(L, 2));
        y = float(luaL_checknumber(L, 3));
    }
    self->SetScaleX(x);
    self->SetScaleY(y);
    return 0;
}

int SetSkew(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    const int count = lua_gettop(L);
    if (count > 3)
        luaL_argerror(L, 4, "too many arguments");
    // Unlike setScale, calling with no value at all is an error here.
    luaL_checkany(L, 2);
    // Table fields that are missing keep the current skew.
    float x = self->GetSkewX(), y = self->GetSkewY();
    if (count == 2) {
        if (!lua_istable(L, 2))
            luaL_typerror(L, 2, "table");
        NumberField(L, 2, "x", x);
        NumberField(L, 2, "y", y);
    } else {
        x = float(luaL_checknumber(L, 2));
        y = float(luaL_checknumber(L, 3));
    }
    self->SetSkewX(x);
    self->SetSkewY(y);
    return 0;
}

int Top(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetTop());
    return 1;
}

int Width(lua_State* L)
{
    lua_pushnumber(L, SpriteSelf(L)->GetWidth());
    return 1;
}

int GetImage(lua_State* L)
{
    // The light userdata carries only the address and holds no reference, so it does not keep the
    // image alive.
    std::shared_ptr<Image> image = SpriteSelf(L)->GetImage();
    if (image)
        lua_pushlightuserdata(L, image.get());
    else
        lua_pushnil(L);
    return 1;
}

int SetImage(lua_State* L)
{
    Sprite* self = SpriteSelf(L);
    std::shared_ptr<LuaState> state = self->GetLuaSelf().GetState();
    std::shared_ptr<Image> image;
    // Argument 2 is converted only on the sprite's own interpreter. Otherwise, or when
    // ImageFromLua yields nothing, the empty pointer clears the sprite's image.
    if (state && state->GetInterpreter() == L) {
        lua_pushvalue(L, 2);
        image = Sprite::ImageFromLua(LuaVar::FromStack(state, -1));
    }
    self->SetImage(image);
    return 0;
}

// Ends in the null entry that luaL_Reg lists need; SpriteMethods takes it to be the last element.
const luaL_Reg kSpriteMethods[] = {
    {"alpha", Alpha},
    {"firstFrame", FirstFrame},
    {"frame", Frame},
    {"frameCount", FrameCount},
    {"height", Height},
    {"isInside", IsInside},
    {"lastFrame", LastFrame},
    {"left", Left},
    {"new", New},
    {"newChildSprite", NewChildSprite},
    {"relocateAnchorPoint", RelocateAnchorPoint},
    {"relocatePivotPoint", RelocatePivotPoint},
    {"rotation", Rotation},
    {"scale", Scale},
    {"setAlpha", SetAlpha},
    {"setAnchorPoint", SetAnchorPoint},
    {"setColor", SetColor},
    {"setFlipImageHorizontal", SetFlipImageHorizontal},
    {"setFlipImageVertical", SetFlipImageVertical},
    {"setFrame", SetFrame},
    {"setObsolete", SetObsolete},
    {"setPivotPoint", SetPivotPoint},
    {"setRotation", SetRotation},
    {"setScale", SetScale},
    {"setSkew", SetSkew},
    {"skew", Skew},
    {"top", Top},
    {"width", Width},
    {"getImage", GetImage},
    {"setImage", SetImage},
    {nullptr, nullptr},
};

// The native methods with the animation builder's appended.
const luaL_Reg* SpriteMethods()
{
    // Built on the first call and kept for the program's life, so the returned pointer stays
    // valid.
    static const std::vector<luaL_Reg> methods = [] {
        // end - 1 drops this list's terminator so the animation methods follow, and one terminator
        // closes the merged list.
        std::vector<luaL_Reg> all(std::begin(kSpriteMethods), std::end(kSpriteMethods) - 1);
        for (const luaL_Reg* m = SpriteAnimationMethods(); m->name; ++m)
            all.push_back(*m);
        all.push_back(luaL_Reg{nullptr, nullptr});
        return all;
    }();
    return methods.data();
}

} // namespace

Sprite* checkSprite(lua_State* interpreter, int index)
{
    return LuaObject::CheckArg<Sprite>(interpreter, index, index);
}

void Sprite::BindSpriteClass()
{
    // Binds the merged list as "ovx.Sprite", passing "ovx.GameNode" and script/Sprite.lua along.
    BindLuaClass("ovx.Sprite", "Sprite", SpriteMethods(), this, "ovx.GameNode", "script/Sprite.lua");
}

} // namespace Ov2
