-- Class script of sprites: functions stored in ovx.Sprite become methods of
-- every sprite (native methods of the same name take precedence).
ovx.Sprite = ovx.Sprite or {}
