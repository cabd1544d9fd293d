#pragma once
// Binds the game layer's service members that the story's messages, goals
// and help dialogs use to the running application: the current player, the
// current scene and its dialogs, the property lists and the sounds. Each
// looks the application up when called and answers null without it.

void BindStoryServices();
