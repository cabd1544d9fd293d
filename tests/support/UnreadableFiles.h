#pragma once
// Player files made unreadable in each way the game meets them, and the
// files that the game keeps aside in their place.
#include "engine/core/base/Cipher.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace test {

struct UnreadableWay {
    const char* what;
    // Spoils the stored (enciphered) file of that path.
    std::function<void(const std::string& stored)> spoil;
};

inline const std::vector<UnreadableWay>& UnreadableWays()
{
    static const std::vector<UnreadableWay> ways = {
        {"cut off in the middle",
         [](const std::string& stored) {
             const std::string text = ReadText(stored);
             WriteText(stored, text.substr(0, text.size() / 2));
         }},
        {"enciphered under another key",
         [](const std::string& stored) {
             std::string text = ReadText(stored);
             Ov2::CipherBuffer(&text[0], text.size());
             Ov2::SetCipherKey("another key");
             Ov2::CipherBuffer(&text[0], text.size());
             Ov2::SetCipherKey(Ov2::GetDefaultCipherKey());
             WriteText(stored, text);
         }},
        {"past the size bound",
         [](const std::string& stored) {
             // Past the largest kind's bound; sparse, so it takes no room on
             // the disk.
             const size_t past = Ov2::PlayerManager::kSavedGameBounds.fileBytes + 1;
             ASSERT_EQ(truncate(stored.c_str(), static_cast<off_t>(past)), 0);
         }},
    };
    return ways;
}

// The names of the files kept aside in the folder, in order.
inline std::vector<std::string> KeptAside(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).find(".unreadable-") != std::string::npos)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace test
