-- The main menu's script, run each time the menu shows: the high-score
-- button opens the high-score dialog.
function initSelectionScene(scene)
    scene.handleCommand = function(self, command)
        if command == "BUTTON_HIGHSCORE" then
            if not self:child("DIALOG_HIGHSCORE", false) then
                self.createDialog("DIALOG_HIGHSCORE")
                self.openDialog("DIALOG_HIGHSCORE")
            end
        end
    end
end
