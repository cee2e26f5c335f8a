// The desktop's trash, as file managers keep it: a name moved there goes
// into the trash's "files" folder and a record "<name>.trashinfo" in its
// "info" folder tells where it came from and when it was deleted, so the
// file manager can put it back. The home trash is $XDG_DATA_HOME/Trash
// (~/.local/share/Trash by default); a name on another file system goes to
// that file system's own trash: "<top folder>/.Trash/<user id>" where the
// administrator made "<top folder>/.Trash" a folder with the sticky bit,
// else "<top folder>/.Trash-<user id>". Such a trash must be a real folder
// of the user's own that no one else may enter (mode 0700): a link or
// another user's folder is refused, and no existing folder's mode is
// changed. The trash folder is opened once, without following a link, the
// folder opened is what is checked, and its entries are made through that
// handle: another user who swaps the folder for a link after the check
// catches nothing.
//
// Threads: any; the calls touch only the file system.
#pragma once

#include <functional>

#include "platform/system.h"

/// Moves Path (a file, a folder with its contents, or a link itself) to the
/// trash. False with the reason in Error when it cannot; Path is then left
/// where it was.
bool MoveToTrash(const String& Path, String& Error);

/// Moves Full (an absolute path) to the trash of the file system whose top
/// folder is Top, as MoveToTrash does for a name on another file system than
/// the home trash's; Top must hold Full on the same file system.
bool MoveToTopTrash(const String& Full, const String& Top, String& Error);

/// The home trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
String HomeTrashFolder();

/// For tests: Hook is called with a trash folder's path after the folder
/// was checked and before anything is made in it, where another user could
/// swap it for a link. Empty (the default): nothing is called.
void SetTrashCheckedHook(std::function<void(const String& Folder)> Hook);
