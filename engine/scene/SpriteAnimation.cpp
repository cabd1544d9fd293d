// Animation description tables (Sprite::Animate) and the builder methods of
// "ovx.Sprite".
#include "engine/scene/SpriteAnimation.h"

#include "engine/core/base/Color.h"
#include "engine/core/base/Polygon.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/LuaClass.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierLua.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ov2 {

namespace {

// Factor applied to every angle read from a description ("rotation", "drotation") before it
// reaches a rotation step.
const float kDegrees = 0.017453292f;
// The description is argument 3 of "addSequentialAnimation"; errors about
// its contents name that argument.
const int kDescriptionArg = 3;
// Upper bound of the smoothing steps between two path points.
const int kMaxSmoothSteps = 1000;

// An option's position in its list is the value used: the style index is the easing kind, and in
// kFrameTypes index 1 means "pingpong".
const char* const kStyles[] = {"linear", "easeInOut", "easeIn", "easeOut", nullptr};
const char* const kAnimationDirections[] = {"forward", "backward", nullptr};
const char* const kFrameTypes[] = {"loop", "pingpong", nullptr};

int Round(double value)
{
    // NaN is the only value unequal to itself; it becomes 0 instead of reaching lround.
    if (!(value == value))
        return 0;
    // Clamping first keeps huge numbers such as 1e20 at the int limits.
    return int(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// a * b, held to the int range.
int Times(long long a, long long b)
{
    // Multiplying as long long avoids overflow before clamping: 3 loops of 1000 ms give 3000,
    // while 100000 times 100000 gives 2147483647.
    return int(std::clamp(a * b, -2147483648LL, 2147483647LL));
}

// Reads the fields of the description table at an absolute stack index.
class Description
{
public:
    // The table index must be absolute, since every read pushes onto the stack and a relative
    // index would then point elsewhere.
    Description(lua_State* L, int index) : L(L), m_Index(index) {}

    // Pushes the field; the caller pops it.
    int Push(const char* key) const
    {
        lua_getfield(L, m_Index, key);
        return lua_type(L, -1);
    }
    bool Present(const char* key) const
    {
        // A field set to false still counts as present; only nil is absent.
        const bool present = Push(key) != LUA_TNIL;
        lua_pop(L, 1);
        return present;
    }
    int Type(const char* key) const
    {
        const int type = Push(key);
        lua_pop(L, 1);
        return type;
    }
    // The Lua number conversion: numeric strings count, anything else is 0.
    double Number(const char* key) const
    {
        Push(key);
        // lua_tonumber gives 0 for values that are neither numbers nor numeric strings, so a bad
        // field reads as 0.
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    float Float(const char* key) const { return float(Number(key)); }
    // Rounded to the nearest integer and held to the int range, so 2.5 gives 3 and NaN gives 0.
    int Int(const char* key) const { return Round(Number(key)); }
    bool IsNumeric(const char* key) const
    {
        Push(key);
        const bool numeric = lua_isnumber(L, -1) != 0;
        lua_pop(L, 1);
        return numeric;
    }
    bool True(const char* key) const
    {
        Push(key);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    // A string, or a number as its text; false for any other value.
    bool Text(const char* key, std::string& out) const
    {
        const int type = Push(key);
        const bool text = type == LUA_TSTRING || type == LUA_TNUMBER;
        if (text) {
            size_t length = 0;
            // lua_tolstring converts a number in place, which here touches only the pushed copy,
            // never the table; the length keeps embedded zeros.
            const char* chars = lua_tolstring(L, -1, &length);
            out.assign(chars, length);
        }
        lua_pop(L, 1);
        return text;
    }
    // The first key when it is not nil, else the second.
    const char* Either(const char* first, const char* second) const { return Present(first) ? first : second; }
    // The field as a value handle.
    LuaVar Value(const char* key) const
    {
        Push(key);
        return LuaVar::FromStack(LuaState::Wrap(L), -1);
    }
    // An option name of the field (a string, or a number as its text); the
    // Lua option error for any other name. -1 when the field holds no text.
    int Option(const char* key, const char* const* names) const
    {
        std::string text;
        // An absent field, or one that is neither string nor number, gives -1 without an error.
        if (!Text(key, text))
            return -1;
        for (int i = 0; names[i]; ++i)
            if (text == names[i])
                return i;
        // luaL_argerror raises a Lua error and does not return, so the final return only satisfies
        // the compiler.
        luaL_argerror(L, kDescriptionArg, lua_pushfstring(L, "invalid option '%s'", text.c_str()));
        return -1;
    }

    lua_State* const L;

private:
    int m_Index;
};

// section ":" name; without ":" the whole text is the name.
void SplitSoundName(const std::string& text, std::string& section, std::string& name)
{
    // "sfx:click" gives section "sfx" and name "click"; only the first colon splits, and "click"
    // alone gives an empty section.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        section.clear();
        name = text;
    } else {
        section = text.substr(0, colon);
        name = text.substr(colon + 1);
    }
}

int SoundLength(const std::string& section, const std::string& name)
{
    const auto& getSound = SceneServices::Get().getSound;
    // No sound service or no such sound gives length 0, which also makes a play-and-wait step take
    // no time.
    std::shared_ptr<iPlayableSound> sound = getSound ? getSound(section, name) : nullptr;
    return sound ? sound->GetLength() : 0;
}

// Reads a point table entry by name or, when that is no number, by position.
float PointCoordinate(lua_State* L, int entry, const char* name, int position)
{
    // Accepts both {x = 1, y = 2} and {1, 2}; the positional read uses lua_rawgeti, which skips
    // metatables.
    lua_getfield(L, entry, name);
    if (!lua_isnumber(L, -1)) {
        lua_pop(L, 1);
        lua_rawgeti(L, entry, position);
    }
    const float value = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// The points of the path table at an absolute index; entries that are no
// tables are skipped.
std::shared_ptr<PolygonF> ReadPath(lua_State* L, int table)
{
    auto path = std::make_shared<PolygonF>();
    lua_pushnil(L);
    // Points are added in the order lua_next visits the entries; popping the value keeps the key
    // on top for the next lua_next call.
    while (lua_next(L, table)) {
        const int entry = lua_gettop(L);
        if (lua_istable(L, entry))
            path->AddPoint(VertexPoint(PointCoordinate(L, entry, "x", 1), PointCoordinate(L, entry, "y", 2)));
        lua_pop(L, 1);
    }
    // Marked dirty after all points are added so derived data of the polygon is rebuilt before
    // use.
    path->SetDirty();
    return path;
}

// A blink parameter by name or, when that is no number, by position.
double BlinkValue(lua_State* L, int table, const char* name, int position, double fallback)
{
    lua_getfield(L, table, name);
    if (!lua_isnumber(L, -1)) {
        lua_pop(L, 1);
        lua_rawgeti(L, table, position);
    }
    // Unlike PointCoordinate, a missing value falls back to the given default instead of 0.
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
    lua_pop(L, 1);
    return value;
}

// Builds and places the steps of one description.
class Animator
{
public:
    // The sprite, builder and description are held by reference, so an Animator may live only for
    // the Animate call that creates it.
    Animator(Sprite& sprite, const std::shared_ptr<AnimTree>& builder, const Description& description, int duration)
        : m_Sprite(sprite)
        , m_Builder(builder)
        , m_Description(description)
        , L(description.L)
        , m_Duration(duration)
    {
    }

    ModifierPtr Run()
    {
        // An absent style gives -1 and is treated as index 0, "linear"; an unknown name raises the
        // option error.
        const int style = m_Description.Option("style", kStyles);
        m_EasingKind = style < 0 ? 0 : style;
        m_Easing = GetEasingCurves(m_EasingKind);
        // Steps are placed in this fixed order, and since Path and Blink can enlarge m_Duration,
        // every step placed after them uses the enlarged duration.
        Position();
        Alpha();
        ColorStep();
        Rotation();
        DeltaRotation();
        Scale();
        Skew();
        Frame();
        FrameAnimation();
        Path();
        Blink();
        Instants();
        Sounds();
        Script();
        // Empty when the description asked for no step.
        return m_Last;
    }

private:
    // Each placed step becomes the last one, which Animate returns and the caller makes current.
    void Place(const ModifierPtr& step, int duration) { m_Last = m_Builder->AddAnimation(&m_Sprite, step, duration); }
    void Place(const ModifierPtr& step) { Place(step, m_Duration); }

    void Position()
    {
        float x = m_Sprite.GetX();
        float y = m_Sprite.GetY();
        bool xGiven = false, yGiven = false, relative = false;
        if (m_Description.Present("x")) {
            x = m_Description.Float("x");
            xGiven = true;
        }
        if (m_Description.Present("y")) {
            y = m_Description.Float("y");
            yGiven = true;
        }
        // Relative keys replace absolute ones: {dx = 5} moves by (5, 0) on x only, and {x = 10, dy
        // = 3} becomes a relative move by (0, 3) on both axes.
        const bool dx = m_Description.Present("dx");
        if (dx) {
            x = m_Description.Float("dx");
            y = 0.0f;
            xGiven = relative = true;
        }
        if (m_Description.Present("dy")) {
            if (!dx)
                x = 0.0f;
            y = m_Description.Float("dy");
            yGiven = relative = true;
        }
        if (!xGiven && !yGiven)
            return;
        auto step = ModifierLocationLine::Create(&m_Sprite, x, y, m_Duration, relative, m_EasingKind);
        // Only the axes a key named are moved; the other keeps whatever it has when the step runs.
        step->SetMoveAxes(xGiven, yGiven);
        Place(step);
    }

    void Alpha()
    {
        if (!m_Description.Present("alpha"))
            return;
        auto step = ModifierAlpha::Create(&m_Sprite, m_Description.Float("alpha"), m_Duration);
        step->SetEasing(m_Easing);
        Place(step);
    }

    void ColorStep()
    {
        // Push leaves the field on the stack in both branches, so each one pops it.
        if (m_Description.Push("color") != LUA_TTABLE) {
            lua_pop(L, 1);
            return;
        }
        // The colour table is read through a second Description at its absolute stack position
        // before it is popped.
        const Description channels(L, lua_gettop(L));
        // Missing channels default to 1.0, so {red = 0} keeps full alpha, green and blue.
        auto channel = [&](const char* key) { return channels.Present(key) ? channels.Float(key) : 1.0f; };
        const Color color(channel("alpha"), channel("red"), channel("green"), channel("blue"));
        lua_pop(L, 1);
        Place(ModifierMethodParam<GraphicsSettings, uint32_t>::Create(&m_Sprite, color.ToARGB(),
                                                                      &GraphicsSettings::SetColor32));
    }

    void Rotation()
    {
        const int type = m_Description.Type("rotation");
        if (type == LUA_TNUMBER) {
            const float angle = m_Description.Float("rotation") * kDegrees;
            // A zero duration sets the rotation immediately instead of animating to it.
            if (m_Duration != 0)
                Place(ModifierRotation::Create(&m_Sprite, angle, m_Duration, false, m_Easing));
            else
                Place(ModifierMethodParam<GraphicsSettings, float>::Create(&m_Sprite, angle,
                                                                           &GraphicsSettings::SetRotation));
        } else if (type == LUA_TSTRING && m_Duration > 0) {
            // A spin needs a period; with none there is no step.
            std::string direction;
            // Any text other than "clockwise" passes false as the direction.
            m_Description.Text("rotation", direction);
            Place(ModifierRotation::CreateContinuous(&m_Sprite, m_Duration, direction == "clockwise", 0.0f,
                                                     EasingPair()));
        }
    }

    void DeltaRotation()
    {
        if (!m_Description.Present("drotation"))
            return;
        const float delta = m_Description.Float("drotation") * kDegrees;
        if (m_Duration != 0)
            Place(ModifierRotation::Create(&m_Sprite, delta, m_Duration, true, m_Easing));
        else
            Place(ModifierMethodParam<GraphicsSettings, float>::Create(&m_Sprite, m_Sprite.GetRotation() + delta,
                                                                       &GraphicsSettings::SetRotation));
    }

    // A step of the kind Step (scale or skew) to the values of the keys
    // name (both axes), name + "x" or "X", and name + "y" or "Y"; an axis no
    // key names keeps the sprite's value (x or y) and is left alone.
    template <class Step>
    void AxesStep(const std::string& name, float x, float y)
    {
        bool xGiven = false, yGiven = false;
        if (m_Description.Present(name.c_str())) {
            x = y = m_Description.Float(name.c_str());
            xGiven = yGiven = true;
        }
        // The upper-case key is checked after the lower-case one and wins, and both override the
        // joint key: {scale = 2, scaleY = 3} gives x 2 and y 3.
        for (const std::string& key : {name + "x", name + "X"})
            if (m_Description.Present(key.c_str())) {
                x = m_Description.Float(key.c_str());
                xGiven = true;
            }
        for (const std::string& key : {name + "y", name + "Y"})
            if (m_Description.Present(key.c_str())) {
                y = m_Description.Float(key.c_str());
                yGiven = true;
            }
        if (!xGiven && !yGiven)
            return;
        auto step = Step::CreateTo(&m_Sprite, x, y, m_Duration, m_EasingKind);
        step->SetAxes(xGiven, yGiven);
        Place(step);
    }

    void Scale() { AxesStep<ModifierScale>("scale", m_Sprite.GetScaleX(), m_Sprite.GetScaleY()); }

    void Skew() { AxesStep<ModifierSkew>("skew", m_Sprite.GetSkewX(), m_Sprite.GetSkewY()); }

    void Frame()
    {
        // A numeric string counts, and the frame is rounded, so "2.6" selects frame 3.
        if (!m_Description.IsNumeric("frame"))
            return;
        Place(ModifierMethodParam<Sprite, int>::Create(&m_Sprite, m_Description.Int("frame"), &Sprite::SetFrame));
    }

    // The second key wins when both are present.
    int IntOf(const char* first, const char* second, int fallback) const
    {
        // The fallback stands only when neither spelling is present.
        int value = fallback;
        for (const char* key : {first, second})
            if (m_Description.Present(key))
                value = m_Description.Int(key);
        return value;
    }

    void FrameAnimation()
    {
        const char* startKey = m_Description.Either("startframe", "startFrame");
        if (!m_Description.Present(startKey))
            return;
        const int start = m_Description.Int(startKey);
        // Without an end frame the animation runs to the last frame; a sprite without image has a
        // frame count of 1, so the end is 0.
        const int end = IntOf("endframe", "endFrame", m_Sprite.GetFrameCount() - 1);
        const int frameTime = IntOf("frametime", "frameTime", 40);
        int loops = 1;
        std::string text;
        // A numeric "loops" is taken as is; "forever" or "infinite" gives -1, and any other value
        // keeps 1.
        if (m_Description.Type("loops") == LUA_TNUMBER)
            loops = m_Description.Int("loops");
        else if (m_Description.Text("loops", text) && (text == "forever" || text == "infinite"))
            loops = -1;
        // An absent direction or type gives -1: direction then becomes 0, and type means no
        // ping-pong.
        const int direction = m_Description.Option("direction", kAnimationDirections);
        const int type = m_Description.Option("type", kFrameTypes);
        Place(ModifierFrame::Create(&m_Sprite, frameTime, start, end, loops, direction < 0 ? 0 : direction,
                                    type == 1));
    }

    void Path()
    {
        if (m_Description.Push("path") != LUA_TTABLE) {
            lua_pop(L, 1);
            return;
        }
        std::shared_ptr<PolygonF> path = ReadPath(L, lua_gettop(L));
        lua_pop(L, 1);
        // An empty path raises a Lua error naming the description argument.
        if (path->GetPointCount() == 0)
            luaL_argerror(L, kDescriptionArg, "the path has no points");
        path->SetClosed(m_Description.True("closed"));
        // A closed path can end at index count, one step past the last point.
        const int lastIndex = path->IsClosed() ? path->GetPointCount() : path->GetPointCount() - 1;
        const char* startKey = m_Description.Either("pathstart", "pathStart");
        const char* endKey = m_Description.Either("pathend", "pathEnd");
        const int first = m_Description.Present(startKey) ? m_Description.Int(startKey) : 0;
        const int last = m_Description.Present(endKey) ? m_Description.Int(endKey) : lastIndex;
        // The default of 10 steps is used without the key; a value of 0 or less keeps the raw
        // points, and larger values are capped at kMaxSmoothSteps.
        const int smooth = m_Description.Present("smooth") ? m_Description.Int("smooth") : 10;
        if (smooth > 0) {
            auto smoothed = std::make_shared<PolygonF>();
            SmoothPath(*path, *smoothed, first, last, std::min(smooth, kMaxSmoothSteps), m_Description.True("sharp"));
            path = smoothed;
        }
        const int loops = m_Description.Present("pathLoops") ? m_Description.Int("pathLoops") : 1;
        const int loopDuration = m_Duration;
        // The path step gets one loop's duration, while its placement and every later step use the
        // total: 500 ms with pathLoops = 4 places the step with 2000 ms.
        if (loops >= 1)
            m_Duration = Times(loops, m_Duration);
        Place(ModifierLocationPolygonicPath::Create(&m_Sprite, path, loopDuration, loops, m_EasingKind));
    }

    void Blink()
    {
        if (m_Description.Push("blink") != LUA_TTABLE) {
            lua_pop(L, 1);
            return;
        }
        const int t = lua_gettop(L);
        // Each parameter may be named or given by position 1 to 7.
        const float startAlpha = float(BlinkValue(L, t, "startAlpha", 1, 1.0));
        const float endAlpha = float(BlinkValue(L, t, "endAlpha", 2, 0.0));
        const int fadeIn = Round(BlinkValue(L, t, "fadeIn", 3, 0));
        const int fadeOut = Round(BlinkValue(L, t, "fadeOut", 4, 0));
        const int fadedIn = Round(BlinkValue(L, t, "fadedIn", 5, 0));
        const int fadedOut = Round(BlinkValue(L, t, "fadedOut", 6, 0));
        const int blinks = Round(BlinkValue(L, t, "loops", 7, -1));
        lua_pop(L, 1);
        // Only a positive loop count fixes the total: fade-in 100, fade-out 100, faded-in 200,
        // faded-out 0 and 3 loops give 1200 ms; the default of -1 leaves the duration unchanged.
        if (blinks > 0)
            m_Duration = Times((long long)fadeIn + fadeOut + fadedIn + fadedOut, blinks);
        Place(ModifierBlink::Create(&m_Sprite, startAlpha, endAlpha, fadeIn, fadeOut, fadedIn, fadedOut, blinks));
    }

    void Instants()
    {
        if (m_Description.True("obsolete"))
            Place(ModifierObsolete::Create(&m_Sprite));
        if (m_Description.Present("visible")) {
            std::string text;
            int mode = ModifierVisible::kShow;
            // Only a boolean false hides and only "flip" or "invert" flips; true, numbers and
            // other texts show.
            if (m_Description.Type("visible") == LUA_TBOOLEAN && !m_Description.True("visible"))
                mode = ModifierVisible::kHide;
            else if (m_Description.Text("visible", text) && (text == "flip" || text == "invert"))
                mode = ModifierVisible::kFlip;
            Place(ModifierVisible::Create(&m_Sprite, mode));
        }
    }

    void Sounds()
    {
        // One "loop" flag sets the mode of both sound forms.
        const bool loop = m_Description.True("loop");
        std::string text, section, name;
        if (m_Description.Text(m_Description.Either("play", "sound"), text)) {
            SplitSoundName(text, section, name);
            Place(std::make_shared<ModifierSound>(section, name, loop ? ModifierSound::kLoop : ModifierSound::kOnce));
        }
        if (m_Description.Text(m_Description.Either("playandwait", "playAndWait"), text)) {
            SplitSoundName(text, section, name);
            const int mode = loop ? ModifierSound::kLoopUntilCancelled : ModifierSound::kOnceAndWait;
            // Placed with the sound's length instead of the description duration, so the next step
            // follows when playback ends.
            Place(std::make_shared<ModifierSound>(section, name, mode), SoundLength(section, name));
        }
    }

    void Script()
    {
        if (m_Description.Present("newChild"))
            Place(std::make_shared<ModifierLuaNewChild>(m_Description.Value("newChild")));
        if (m_Description.Present("call"))
            Place(ModifierLuaFunction::Create(&m_Sprite, m_Description.Value("call")));
        GameNode* receiver = &m_Sprite;
        if (m_Description.Push("target") != LUA_TNIL)
            receiver = LuaObject::CheckArg<GameNode>(L, lua_gettop(L), kDescriptionArg);
        lua_pop(L, 1);
        std::string command;
        if (m_Description.Text("command", command)) {
            auto step = std::make_shared<ModifierLuaSendCommand>(UTF8String(command), &m_Sprite);
            // The command step is placed on the receiver rather than the sprite, with the sprite
            // given to it; it becomes the last step all the same.
            m_Last = m_Builder->AddAnimation(receiver, step, m_Duration);
        }
        const int delayType = m_Description.Type("delay");
        // A function is kept as a delay function; any other non-nil value becomes a fixed delay,
        // which reads as 0 when it is no number.
        if (delayType == LUA_TFUNCTION)
            Place(std::make_shared<ModifierLuaFunctionDelay>(m_Description.Value("delay")));
        else if (delayType != LUA_TNIL)
            Place(ModifierDelay::Create(m_Description.Int("delay")));
    }

    Sprite& m_Sprite;
    const std::shared_ptr<AnimTree>& m_Builder;
    const Description& m_Description;
    lua_State* const L;
    int m_Duration;
    int m_EasingKind = 0;
    EasingPair m_Easing;
    ModifierPtr m_Last;
};

// The builder methods.

std::shared_ptr<AnimTree> Builder(lua_State* L)
{
    std::shared_ptr<AnimTree> tree = AnimTree::GetApplicationTree();
    // luaL_error raises and does not return, so callers always get a tree.
    if (!tree)
        luaL_error(L, "there is no animation tree");
    return tree;
}

int BeginAnimation(lua_State* L)
{
    checkGameNode(L, 1);
    const int count = lua_gettop(L);
    // Counts of 1 or 2 are accepted, the second argument being an optional name.
    if (count < 1 || count > 2)
        luaL_argerror(L, 3, "wrong number of arguments");
    std::string name = "Lua animations";
    // Only a string or number names the animation; any other value keeps the default name.
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER)
        name = lua_tostring(L, 2);
    std::shared_ptr<AnimTree> tree = Builder(L);
    const auto& currentSceneGroup = SceneServices::Get().getCurrentSceneGroup;
    ModifierPtr parent = currentSceneGroup ? currentSceneGroup() : nullptr;
    // A new animation is begun under the current scene group, and there must be one.
    if (!parent)
        luaL_error(L, "beginAnimation: there is no current scene");
    tree->BeginAnimation(name, parent);
    return 0;
}

int AddSequentialAnimation(lua_State* L)
{
    Sprite* self = checkSprite(L, 1);
    // Exactly three arguments are required, with the description third.
    if (lua_gettop(L) != 3)
        luaL_argerror(L, 1, "wrong number of arguments");
    // A nil description is a no-op, not an error.
    if (lua_isnil(L, 3))
        return 0;
    luaL_checktype(L, 3, LUA_TTABLE);
    std::shared_ptr<AnimTree> tree = Builder(L);
    // A step can be added only after beginAnimation has made a current animation.
    if (!tree->GetCurrent())
        luaL_error(L, "addSequentialAnimation: no animation begun (call beginAnimation first)");
    Sprite* target = self;
    lua_getfield(L, 3, "sprite");
    // A "sprite" field animates that sprite instead of self and must be a sprite.
    if (!lua_isnil(L, -1))
        target = LuaObject::CheckArg<Sprite>(L, lua_gettop(L), kDescriptionArg);
    lua_getfield(L, 3, "duration");
    // A missing or non-numeric duration gives 0, which makes rotation and drotation steps instant.
    const int duration = lua_isnumber(L, -1) ? Round(lua_tonumber(L, -1)) : 0;
    // Pops both fields read above, the sprite and the duration.
    lua_pop(L, 2);
    // Animate reads the description from the stack top, so a copy is pushed and popped again
    // after.
    lua_pushvalue(L, 3);
    ModifierPtr step = target->Animate(tree, L, duration);
    lua_pop(L, 1);
    // Making the last step current lets the next addSequentialAnimation follow it.
    if (step)
        tree->SetCurrent(step);
    return 0;
}

int BeginSimultaneousAnimation(lua_State* L)
{
    checkGameNode(L, 1);
    CheckArgCount(L, 1, "wrong number of arguments");
    Builder(L)->BeginSimultaneous();
    return 0;
}

int EndSimultaneousAnimation(lua_State* L)
{
    GameNode* self = checkGameNode(L, 1);
    CheckArgCount(L, 1, "wrong number of arguments");
    // Closing a block that received no step is an error.
    if (!Builder(L)->EndSimultaneous(self))
        luaL_error(L, "endSimultaneousAnimation: the block has no animation");
    return 0;
}

// Null-terminated as luaL_Reg lists must be.
const luaL_Reg kMethods[] = {
    {"addSequentialAnimation", AddSequentialAnimation},
    {"beginAnimation", BeginAnimation},
    {"beginSimultaneousAnimation", BeginSimultaneousAnimation},
    {"endSimultaneousAnimation", EndSimultaneousAnimation},
    {nullptr, nullptr},
};

} // namespace

const luaL_Reg* SpriteAnimationMethods()
{
    return kMethods;
}

ModifierPtr Sprite::Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter, int duration)
{
    // Without a builder or a table on the stack top nothing is built and the stack is left as it
    // was.
    if (!builder || !lua_istable(interpreter, -1))
        return nullptr;
    // A copy of the table is pushed so the Description gets a fixed absolute index on top of the
    // stack.
    lua_pushvalue(interpreter, -1);
    const Description description(interpreter, lua_gettop(interpreter));
    ModifierPtr last = Animator(*this, builder, description, duration).Run();
    // Pops the copy on normal return; an option error raised during Run leaves cleanup to Lua's
    // error handling.
    lua_pop(interpreter, 1);
    return last;
}

} // namespace Ov2
