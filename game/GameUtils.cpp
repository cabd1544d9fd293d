/*
 * Implements the shared helpers: ASCII case conversion, pixel-level and node-tree hit tests,
 * readers of saved properties that clamp or reject values, folder listing, data-file lookup, a
 * builder for the Lua sprite class table, and accessors for the floater node and the current
 * layout. The save readers never touch out when the key is missing, so callers keep their
 * defaults. The helpers keep no state of their own, and each archive query takes the archive's
 * lock.
 */
#include "game/GameUtils.h"

#include "engine/core/base/Archive.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Scene.h"
#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableIterator.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/MistLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <dirent.h>

using namespace Ov2;

LuaVar NewSpriteScriptClass(LuaState& state)
{
    LuaVar cls = state.NewTable();
    const LuaVar ovx = state.Global("ovx").Value();
    const LuaVar sprite = ovx.IsTable() ? ovx.Get("Sprite") : LuaVar();
    const LuaVar node = ovx.IsTable() ? ovx.Get("GameNode") : LuaVar();
    // The four sources are copied in this order, so a key found in more than one keeps the value
    // of the last. GameNode's metatable entries therefore win over Sprite's. A source that is not
    // a table, such as a missing ovx or a class without a metatable, is skipped.
    for (const LuaVar& source : {sprite, node, sprite.GetMetatable(), node.GetMetatable()}) {
        if (!source.IsTable())
            continue;
        for (LuaTableIterator it = source.Begin(); it != source.End(); ++it)
            cls[it.key].Set(it.Value());
    }
    // Pointing __index at the table itself lets it serve as the metatable of instances, which then
    // find the copied entries by lookup.
    cls["__index"].Set(cls);
    return cls;
}

std::string ToLower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string ToUpper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool IsInsideAlpha(Sprite& sprite, float x, float y, float threshold)
{
    if (!sprite.IsInside(x, y))
        return false;
    const std::shared_ptr<Image> image = sprite.GetImage();
    if (!image)
        return !dynamic_cast<MistLayer*>(&sprite); // an imageless mist lets clicks through
    // This check comes after the imageless case, so an imageless sprite that is not a mist still
    // hits with a negative threshold.
    if (threshold < 0)
        return false;
    const std::shared_ptr<ImageFrame> frame = image->GetFrame(sprite.GetFrame());
    ImageData* data = frame ? frame->GetImageData().get() : nullptr;
    if (!data)
        return false;
    const PointF local = sprite.GlobalToLocal(x, y);
    if (!std::isfinite(local.x) || !std::isfinite(local.y))
        return false;
    // Flooring before the range checks maps a local x of -0.5 to column -1, which is rejected.
    // Truncating would instead have turned it into column 0 and counted a hit.
    const float localX = std::floor(local.x);
    const float localY = std::floor(local.y);
    if (localX < 0 || localY < 0 || localX >= frame->GetWidth() || localY >= frame->GetHeight())
        return false;
    // The frame's offset places it inside the shared texture. For example, a frame at (64, 0) with
    // local point (10, 5) reads texel (74, 5), which must also lie inside the texture.
    const int px = frame->GetX() + static_cast<int>(localX);
    const int py = frame->GetY() + static_cast<int>(localY);
    if (px < 0 || py < 0 || px >= static_cast<int>(data->GetTextureWidth()) ||
        py >= static_cast<int>(data->GetTextureHeight()))
        return false;
    // The pixels are read only between Lock and Unlock, and a failed lock counts as a miss.
    if (!data->Lock(true))
        return false;
    const bool readable = data->GetPixels() != nullptr;
    const uint32_t pixel = readable ? *data->PixelAddress(px, py) : 0;
    data->Unlock();
    // The top byte of the 32-bit pixel is taken as alpha. With a threshold of 0.5, alpha must
    // exceed 127.5, so values from 128 up hit.
    return readable && static_cast<float>(pixel >> 24) > threshold * 255.0f;
}

bool HitTestNodeSprites(GameNode* node, float x, float y)
{
    if (!node)
        return false;
    // The search is depth-first in sibling order and the first hit ends it. A child that is not a
    // sprite still has its own children searched.
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->IsObsolete() || !child->IsVisible())
            continue;
        auto* sprite = dynamic_cast<Sprite*>(child);
        if ((sprite && sprite->IsInside(x, y)) || HitTestNodeSprites(child, x, y))
            return true;
    }
    return false;
}

void ReadSavedBool(const PropertyNode& node, const char* key, bool& out)
{
    if (node.GetValue(key))
        out = node.GetBool(key);
}

bool ReadSavedInt(const PropertyNode& node, const char* key, int& out, int min, int max)
{
    const std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (!value)
        return false;
    // For example, a saved 500 read with max 100 becomes 100 and still counts as read.
    out = std::clamp(value->GetInt(), min, max);
    return true;
}

bool ReadSavedFloat(const PropertyNode& node, const char* key, float& out, float min, float max)
{
    const std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (!value)
        return false;
    // Clamped as a double: a finite double beyond the float range stays finite.
    const double read = value->ToDouble();
    if (!std::isfinite(read))
        return false;
    out = static_cast<float>(std::clamp(read, static_cast<double>(min), static_cast<double>(max)));
    return true;
}

bool ReadSavedChoice(const PropertyNode& node, const char* key, int& out, int min, int max)
{
    const std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (!value)
        return false;
    const int read = value->GetInt();
    if (read < min || read > max)
        return false;
    out = read;
    return true;
}

int AddClamped(int a, int b)
{
    // Widening to 64 bits makes the sum exact. INT_MAX + 1 gives 2147483648, which the clamp
    // returns as INT_MAX.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back(name);
    }
    closedir(dir);
    // readdir gives no particular order, so the names are sorted here. Only the new names are
    // sorted; entries already in names stay ahead of them.
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

namespace {

bool InDataArchive(const std::string& name)
{
    const std::shared_ptr<FileArchive> archive = GetDataArchive();
    if (!archive)
        return false;
    // The archive's lock is held for the whole lookup.
    ScopedLock lock(archive->GetLock());
    return archive->LocateFile(name);
}

bool StoredFileExists(const std::string& path)
{
    return FileExists(path) || InDataArchive(path);
}

} // namespace

bool DataFileExists(const std::string& path)
{
    // Each of the two names is tried first as a loose file, then in the archive.
    return StoredFileExists(path) || StoredFileExists(path + ".!");
}

GameNode* GetNodeFloaters()
{
    GameNode* scene = GameServices::GameScene();
    return scene ? scene->FindChild("NODE_FLOATERS", true) : nullptr;
}

Layout* GetCurrentLayout()
{
    Level* level = Game::GetCurrentLevel();
    return level ? level->GetCurrentLayout() : nullptr;
}
