// The desktop's trash, as file managers keep it: a name moved there goes
// into the trash's "files" folder and a record "<name>.trashinfo" in its
// "info" folder tells where it came from and when it was deleted, so the
// file manager can put it back. The home trash is $XDG_DATA_HOME/Trash
// (~/.local/share/Trash by default); a name on another file system goes to
// that file system's own trash, "<top folder>/.Trash-<user id>".
//
// Threads: any; the calls touch only the file system.
#pragma once

#include "platform/system.h"

/// Moves Path (a file, a folder with its contents, or a link itself) to the
/// trash. False with the reason in Error when it cannot; Path is then left
/// where it was.
bool MoveToTrash(const String& Path, String& Error);

/// The home trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
String HomeTrashFolder();
