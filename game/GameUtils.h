#pragma once
// Small helpers shared by the game's subsystems.

#include <string>
#include <vector>

namespace Ov2 {
class GameNode;
class PropertyNode;
class LuaState;
class LuaVar;
class Sprite;
}

class Layout;

// Saved state: out takes the node's value of key when the node has one.
void ReadSavedBool(const Ov2::PropertyNode& node, const char* key, bool& out);
// Saved numbers, each within the range the game writes; true when out took
// the value. Ints read as Ov2::ParseInt reads them, floats as
// Ov2::ParseDouble. A count, time or position outside min .. max becomes the
// nearest bound; a float that is no finite number is a damaged field and
// leaves out alone.
bool ReadSavedInt(const Ov2::PropertyNode& node, const char* key, int& out, int min, int max);
bool ReadSavedFloat(const Ov2::PropertyNode& node, const char* key, float& out, float min, float max);
// A state, type or index: a number outside min .. max names nothing and
// leaves out alone.
bool ReadSavedChoice(const Ov2::PropertyNode& node, const char* key, int& out, int min, int max);

// a + b stopping at the ends of the int range: the clocks and counts that
// play adds to never wrap.
int AddClamped(int a, int b);

// ASCII letters only, whatever the locale: bytes of UTF-8 sequences stay as
// they are. The length is unchanged.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

// Whether the global point hits the sprite where its current frame's alpha
// is above threshold * 255. A sprite without an image hits by its geometry;
// a negative threshold, a point outside the frame's pixels or a frame that
// cannot be read never hits.
bool IsInsideAlpha(Ov2::Sprite& sprite, float x, float y, float threshold);

// Whether the global point hits a visible sprite below the node (hidden or
// obsolete branches left out); false without a node.
bool HitTestNodeSprites(Ov2::GameNode* node, float x, float y);
// Appends the names (no path) of the folder's entries, "." and ".." left
// out, sorted. False, with the list unchanged, when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

// Whether the data file exists loose, in the archive or in its enciphered
// form (the name followed by ".!").
bool DataFileExists(const std::string& path);

// A new script class table holding the entries of "ovx.Sprite" and
// "ovx.GameNode" and their metatables, indexing itself.
Ov2::LuaVar NewSpriteScriptClass(Ov2::LuaState& state);

// The game scene's node "NODE_FLOATERS" (found below it), or null.
Ov2::GameNode* GetNodeFloaters();
// The current level's current layout, or null.
Layout* GetCurrentLayout();
