#pragma once

// The numbers of a saved game, as a hostile file may hold them: every
// numeric field with the range the game writes, texts that no save of the
// game holds, a saved text spoilt with one of them, and the check that a
// saved text holds only numbers in range.
#include "engine/script/PropertyStore.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace test {

inline const char* const kHostileNumbers[] = {"2147483647", "-2147483648", "nan",        "inf",
                                              "-inf",       "1e300",       "-1e300",     "-0",
                                              "1e-300",     "0x7fffffff",  "99999999999999999999",
                                              "",           "-nan"};

// A numeric field of the saved game: the type of the node that holds it, its
// key and the range the game writes; a position's range comes from the level.
struct SavedNumericField
{
    const char* nodeType;
    const char* key;
    double min;
    double max;
    bool position;
};

inline const SavedNumericField kSavedNumericFields[] = {
    {"Cutscene", "cutsceneVolume", 0, 1, false},
    {"ShoppingList", "state", -1, 2, false},
    {"ShoppingList", "position", 0, INT_MAX, false},
    {"Inventory", "state", -1, 2, false},
    {"Inventory", "position", 0, INT_MAX, false},
    {"Layout", "state", 1, 4, false},
    {"Layout", "showCount", 0, INT_MAX, false},
    {"Layout", "hideCount", 0, INT_MAX, false},
    {"Layout", "scrollLeftCount", 0, INT_MAX, false},
    {"Layout", "scrollRightCount", 0, INT_MAX, false},
    {"Layout", "x", 0, 0, true},
    {"Layout", "y", 0, 0, true},
    {"Layout", "tipsTimer", -1, INT_MAX, false},
    {"ParticleEffect", "time", 0, 60000, false},
    {"Object", "x", 0, 0, true},
    {"Object", "y", 0, 0, true},
    {"Object", "rotation", -FLT_MAX, FLT_MAX, false},
    {"Object", "colorA", 0, 1, false},
    {"Object", "colorR", 0, 1, false},
    {"Object", "colorG", 0, 1, false},
    {"Object", "colorB", 0, 1, false},
    {"Object", "anchorPointType", 0, 9, false},
    {"Object", "anchorPointX", 0, 0, true},
    {"Object", "anchorPointY", 0, 0, true},
    {"Object", "pivotPointType", 0, 9, false},
    {"Object", "pivotPointX", 0, 0, true},
    {"Object", "pivotPointY", 0, 0, true},
    {"Object", "currentFrame", 0, INT_MAX, false},
    {"Object", "stateCurrent", 0, 8, false},
    {"Object", "statePrevious", -1, 8, false},
    {"Goal", "startID", -1, INT_MAX, false},
    {"Goal", "startTime", 0, INT_MAX, false},
    {"Goal", "finishTime", 0, INT_MAX, false},
    {"Level", "timePlayed", 0, INT_MAX, false},
    {"Level", "timeGoal", 0, INT_MAX, false},
    {"Level", "flies", 0, Level::kMaxFlies, false},
    {"Index", "index", 0, INT_MAX, false},
};

inline const SavedNumericField* FindSavedNumericField(const std::string& nodeType, const std::string& key)
{
    for (const SavedNumericField& field : kSavedNumericFields)
        if (nodeType == field.nodeType && key == field.key)
            return &field;
    return nullptr;
}

// Calls visit(node, value, field) for every numeric field below root.
template <class Visit>
void ForEachSavedNumber(const Ov2::PropertyNode& root, Visit visit)
{
    for (const Ov2::PropertyPtr& child : root.GetChildren()) {
        if (auto value = std::dynamic_pointer_cast<Ov2::PropertyValue>(child)) {
            if (const SavedNumericField* field = FindSavedNumericField(root.GetType(), value->GetId()))
                visit(root, *value, *field);
        } else if (auto node = std::dynamic_pointer_cast<Ov2::PropertyNode>(child)) {
            ForEachSavedNumber(*node, visit);
        } else if (auto vector = std::dynamic_pointer_cast<Ov2::PropertyVector>(child)) {
            for (const Ov2::PropertyPtr& element : vector->GetElements())
                if (auto inner = std::dynamic_pointer_cast<Ov2::PropertyNode>(element))
                    ForEachSavedNumber(*inner, visit);
        }
    }
}

// The text as the whole of a finite number, or NaN.
inline double WholeFiniteNumber(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    return text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) ? NAN : value;
}

// The saved text with the text of every numeric field replaced; with custom
// points the point types are custom instead, so that the points are read.
inline std::string SpoiltSavedNumbers(const std::string& xml, const std::string& text, bool customPoints)
{
    Ov2::PropertyStore store;
    EXPECT_TRUE(Ov2::PropertyStore::LoadText(store, xml));
    std::vector<std::pair<Ov2::PropertyNode*, std::string>> fields;
    ForEachSavedNumber(store, [&](const Ov2::PropertyNode& node, const Ov2::PropertyValue& value,
                                  const SavedNumericField&) {
        fields.emplace_back(const_cast<Ov2::PropertyNode*>(&node), value.GetId());
    });
    for (const auto& field : fields) {
        const bool pointType = field.second == "anchorPointType" || field.second == "pivotPointType";
        field.first->Add(
            Ov2::PropertyValue::FromString(field.second, customPoints && pointType ? "9" : text, true));
    }
    return store.ToXml();
}

// Every numeric field of the saved text is the whole of a finite number in
// its range; a room's place lets it cover the screen or lie on it, an
// object lies in its room (or where the room's data put it) and its points
// in its box. The fields met are
// added to seen.
inline void ExpectSavedNumbersInRange(const std::string& xml, Level& level, std::set<std::string>* seen = nullptr)
{
    Ov2::PropertyStore store;
    ASSERT_TRUE(Ov2::PropertyStore::LoadText(store, xml));
    const GameServices& services = GameServices::Get();
    ForEachSavedNumber(store, [&](const Ov2::PropertyNode& node, const Ov2::PropertyValue& value,
                                  const SavedNumericField& field) {
        const std::string where = node.GetType() + " " + node.GetId() + " " + value.GetId();
        if (seen)
            seen->insert(std::string(field.nodeType) + "." + field.key);
        double min = field.min, max = field.max;
        if (field.position) {
            const bool isX = value.GetId().back() == 'x' || value.GetId().back() == 'X';
            if (node.GetType() == "Layout") {
                Layout* layout = level.GetLayout(node.GetId());
                ASSERT_TRUE(layout) << where;
                const float screen = static_cast<float>(isX ? services.screenWidth : services.screenHeight);
                const float size = isX ? layout->GetWidth() : layout->GetHeight();
                min = std::min(0.0f, screen - size);
                max = std::max(0.0f, screen - size);
            } else if (value.GetId().size() == 1) {
                // In a room not yet initialised, the object keeps its place
                // of the room's data.
                TarnwoodObject* object = level.GetObject(node.GetId());
                ASSERT_TRUE(object && object->GetLayout() && object->GetLayoutData()) << where;
                const float placed = isX ? object->GetLayoutData()->x : object->GetLayoutData()->y;
                const Layout& room = *object->GetLayout();
                min = std::min(0.0f, placed);
                max = std::max(isX ? room.GetWidth() : room.GetHeight(), placed);
            } else {
                TarnwoodObject* object = level.GetObject(node.GetId());
                ASSERT_TRUE(object) << where;
                min = 0.0;
                max = isX ? object->GetWidth() : object->GetHeight();
            }
        }
        const double number = WholeFiniteNumber(value.GetString());
        EXPECT_FALSE(std::isnan(number)) << where << "=\"" << value.GetString() << "\"";
        EXPECT_GE(number, min) << where;
        EXPECT_LE(number, max) << where;
    });
}

} // namespace test
