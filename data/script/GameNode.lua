-- Class script of scene nodes: functions stored in ovx.GameNode become
-- methods of every node and take the place of native methods of that name.
ovx.GameNode = ovx.GameNode or {}
